/*
 * Cuts a span out of a PCM WAV file and writes it as a new WAV, either blended so that it repeats
 * without a jump or trimmed with a fade at each end. Prepare takes the settings from an article's
 * audio object, but only when they were made for the named file, and passes them to Render. Render
 * locates the samples with Read, turns fractions and milliseconds into frames with Selection, and
 * checks the fades before it writes anything. Peaks uses the same Read to summarise loudness. Each
 * function works on its arguments alone.
 */
#include "editor/article/LoopAudio.h"

#include "editor/article/NativeSound.h"
#include "editor/article/WavFile.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace kitmoor {

namespace {

constexpr std::array<std::string_view, 8> SupportedKinds = {"projectile", "explosion", "tombstone", "cannon",
                                                            "engine",     "nitro",     "sound",     "wheel"};
constexpr std::array<std::string_view, 3> RepeatingKinds = {"engine", "wheel", "nitro"};
// Reset removes just these keys, and they cover the settings that Applies, PrepareLoop and Prepare
// look up. A new setting left out of the list would survive a reset.
constexpr std::array<std::string_view, 7> ParameterKeys = {"loopSource", "loopStart", "loopEnd", "loopFadeMs",
                                                           "trimLoop", "trimFadeInMs", "trimFadeOutMs"};

// An article without a kind matches no list.
bool OneOf(std::optional<std::string_view> kind, std::span<const std::string_view> kinds)
{
    return kind && std::find(kinds.begin(), kinds.end(), *kind) != kinds.end();
}

// The view points into the article's own text, so it must not outlive the article.
std::optional<std::string_view> KindOf(const NativeArticle& article)
{
    if (!article.Kind) return std::nullopt;
    return std::string_view(*article.Kind);
}

// Audio frame arithmetic rounds to nearest, ties to even, saturating out-of-range values.
std::int32_t Nearest(double value) { return Numbers::SaturateToInt32(Numbers::Round(value)); }

// 5 ms at 44100 Hz is 220.5 frames, a tie that goes to the even 220.
std::int32_t FramesOf(double ms, std::int32_t rate) { return Nearest(ms * rate / 1000); }

// A blended or faded sample stays within the samples it comes from, so it needs no saturation.
// Adding and taking away 1.5 * 2^52 rounds to nearest, ties to even, exactly as nearbyint does in
// the default rounding mode, without a library call per sample of a long fade.
int NearestSample(double value)
{
    // Between 2^52 and 2^53 neighbouring doubles are 1 apart, so the addition itself drops the
    // fraction: 2.5 becomes 2 and 3.5 becomes 4. The extra half keeps sums with negative values in
    // that range. Compiler options that let floating-point sums be regrouped would cancel the
    // pair.
    constexpr double Shift = 6755399441055744.0;
    return static_cast<int>((value + Shift) - Shift);
}

// The value is centred on zero at both widths. Eight-bit samples are stored with 128 added, so
// -128 becomes 0 and silence becomes 128.
inline void StoreSample(std::uint8_t* at, int bits, std::int32_t value)
{
    if (bits == 16)
        WavFile::PutU16(at, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -32768, 32767))));
    else
        at[0] = static_cast<std::uint8_t>(std::clamp(value + 128, 0, 255));
}

// Scales frames [from, to) by gain(frame) in place, one loop per sample width.
template <int Bits, class Gain>
void ScaleFrames(std::uint8_t* frames, int channels, std::int32_t from, std::int32_t to, const Gain& gain)
{
    constexpr int SampleBytes = Bits / 8;
    std::uint8_t* sample = frames + static_cast<std::size_t>(from) * channels * SampleBytes;
    for (std::int32_t i = from; i < to; ++i) {
        // Taken once per frame, so the channels of a frame keep their balance.
        const double g = gain(i);
        for (int c = 0; c < channels; ++c, sample += SampleBytes)
            StoreSample(sample, Bits, NearestSample(WavFile::Sample(sample, Bits) * g));
    }
}

// Chooses the width once, outside the loop. Any width other than 16 is handled as 8.
template <class Gain>
void ScaleFrames(std::uint8_t* frames, int bits, int channels, std::int32_t from, std::int32_t to, const Gain& gain)
{
    if (bits == 16)
        ScaleFrames<16>(frames, channels, from, to, gain);
    else
        ScaleFrames<8>(frames, channels, from, to, gain);
}

} // namespace

bool LoopAudio::Supported(std::optional<std::string_view> kind) { return OneOf(kind, SupportedKinds); }

bool LoopAudio::Repeats(std::optional<std::string_view> kind) { return OneOf(kind, RepeatingKinds); }

// Engine, wheel and nitro repeat whatever their settings say. A sound repeats only when trimLoop
// is the boolean true; a text or a number there counts as no.
bool LoopAudio::PrepareLoop(const NativeArticle& article)
{
    const std::optional<std::string_view> kind = KindOf(article);
    if (Repeats(kind)) return true;
    if (kind != "sound" || !article.Audio || !article.Audio->IsObject()) return false;
    const JsonNode* trimLoop = article.Audio->Get("trimLoop");
    return trimLoop && trimLoop->IsBoolean() && trimLoop->GetBoolean();
}

double LoopAudio::Number(const JsonNode* audio, std::string_view key, double fallback)
{
    if (!audio) return fallback;
    audio->RequireKind(JsonKind::Object);
    const JsonNode* value = audio->Get(key);
    if (!value || value->IsObject() || value->IsArray()) return fallback;
    // Read at full width because a float has 24 significant bits, too few to name a single frame
    // as a fraction of a file with tens of millions of them.
    if (value->IsNumber() && value->NumberWidth() != JsonNumberWidth::Float32) return value->GetDouble();
    // Floats, and the strings and booleans it refuses, take the catalog's own reader.
    return ArticleKinds::F(audio, key, static_cast<float>(fallback));
}

// Settings belong to the file named in loopSource. The comparison is exact, including case, and if
// any piece is missing Prepare ignores the span and fade settings.
bool LoopAudio::Applies(const NativeArticle& article, std::optional<std::string_view> wavName)
{
    if (!Supported(KindOf(article)) || !wavName || !article.Audio || !article.Audio->IsObject()) return false;
    const JsonNode* source = article.Audio->Get("loopSource");
    return source && source->IsString() && source->GetString() == *wavName;
}

void LoopAudio::Reset(JsonNode& audio)
{
    for (std::string_view key : ParameterKeys) audio.Remove(key);
}

LoopAudio::Pcm LoopAudio::Read(std::span<const std::uint8_t> bytes)
{
    // Runs first because the walk below reads fields of the format chunk without checking its
    // length.
    NativeSound::Validate(bytes);
    int channels = 0;
    int rate = 0;
    int blockAlign = 0;
    int bits = 0;
    std::int64_t dataOffset = 0;
    std::int64_t dataSize = 0;
    WavFile::Walk(bytes, [&](const WavFile::Chunk& chunk) {
        const std::uint8_t* payload = bytes.data() + chunk.Payload();
        if (chunk.Is("fmt ")) {
            channels = WavFile::U16(payload + 2);
            rate = static_cast<int>(WavFile::U32(payload + 4));
            blockAlign = WavFile::U16(payload + 12);
            bits = WavFile::U16(payload + 14);
        } else if (chunk.Is("data")) {
            dataOffset = chunk.Payload();
            dataSize = chunk.Size;
        }
        return true;
    });
    const int frameBytes = channels * bits / 8;
    // The zero test comes first and protects the division. The comparison with blockAlign refuses
    // widths that do not fill whole bytes: mono at 12 bits computes to 1 byte against a declared
    // 2.
    if (frameBytes == 0 || frameBytes != blockAlign || dataSize % frameBytes != 0 || dataSize / frameBytes < 2)
        throw InvalidDataError("El WAV tiene muestras incompletas o es demasiado corto.");
    return Pcm{rate, channels, bits, static_cast<std::int32_t>(dataOffset), static_cast<std::int32_t>(dataSize / frameBytes)};
}

LoopAudio::Frames LoopAudio::Selection(const Pcm& pcm, double start, double end, double crossfadeMs)
{
    // Finiteness is tested explicitly because comparisons with NaN are false and would let it
    // through.
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(crossfadeMs) || start < 0 || end > 1 ||
        start >= end || crossfadeMs < 0 || crossfadeMs > 50)
        throw InvalidDataError("Elegí un inicio anterior al fin y un suavizado entre 0 y 50 ms.");
    // The span is half-open. With 44100 frames at 44100 Hz, 0.25 to 0.75 gives frames 11025 to
    // 33075; a crossfade of 10 ms takes 441, leaving 21609.
    const std::int32_t first = Nearest(start * pcm.Frames);
    const std::int32_t last = Nearest(end * pcm.Frames);
    const std::int32_t crossfade = FramesOf(crossfadeMs, pcm.Rate);
    if (last - first < 2) throw InvalidDataError("El tramo debe contener al menos dos muestras.");
    // Up to half the span, the head and tail frames that get blended do not overlap.
    if (crossfade > (last - first) / 2)
        throw InvalidDataError("El suavizado no puede superar la mitad del tramo. Reducilo o ampliá el recorte.");
    // The crossfade takes its frames out of the span: fewer than two left make a file Read refuses.
    if (last - first - crossfade < 2) throw InvalidDataError("El tramo debe contener al menos dos muestras.");
    return Frames{first, last, crossfade};
}

// Here frames is the length after the crossfade is taken out. Each fade is measured alone, so the
// two together may exceed the span and overlap.
void LoopAudio::ValidateFades(const Pcm& pcm, std::int32_t frames, double fadeInMs, double fadeOutMs)
{
    for (double ms : {fadeInMs, fadeOutMs}) {
        if (!std::isfinite(ms) || ms < 0 || ms > 5000) throw InvalidDataError("Cada fundido debe estar entre 0 y 5000 ms.");
        if (FramesOf(ms, pcm.Rate) > frames)
            throw InvalidDataError("El fundido no puede durar más que el tramo. Reducilo o ampliá el recorte.");
    }
}

std::vector<std::uint8_t> LoopAudio::Render(std::span<const std::uint8_t> bytes, double start, double end,
                                            double crossfadeMs, double fadeInMs, double fadeOutMs)
{
    const Pcm pcm = Read(bytes);
    const auto [s, e, x] = Selection(pcm, start, end, crossfadeMs);
    // The crossfade merges x tail frames with x head frames, so the result is x shorter than the
    // span. For s = 0, e = 10 and x = 2 it has 8 frames: source frames 2 to 7, then 8 blended with
    // 0 and 9 blended with 1, after which a repeat continues at 2.
    const std::int32_t n = e - s - x;
    const std::int32_t frameBytes = pcm.FrameBytes();
    const auto dataBytes = static_cast<std::uint32_t>(frameBytes) * static_cast<std::uint32_t>(n);
    ValidateFades(pcm, n, fadeInMs, fadeOutMs);

    const std::int32_t fadeIn = FramesOf(fadeInMs, pcm.Rate);
    const std::int32_t fadeOut = FramesOf(fadeOutMs, pcm.Rate);
    // A fade of 5 frames gives 0, 0.25, 0.5, 0.75 and 1, and the fade out mirrors it down to 0 on
    // the last frame. A fade of one frame is a plain 0, as the formula would divide by zero. Where
    // the fades overlap their gains multiply.
    const auto gain = [&](std::int32_t i) {
        double g = 1;
        if (i < fadeIn) g = fadeIn == 1 ? 0 : static_cast<double>(i) / (fadeIn - 1);
        if (i >= n - fadeOut) g *= fadeOut == 1 ? 0 : static_cast<double>(n - 1 - i) / (fadeOut - 1);
        return g;
    };
    // Only the faded frames are touched, each once where the two fades overlap.
    const std::int32_t fadeInEnd = std::min(fadeIn, n);
    // With n = 10 and both fades 6 long, the first run is frames 0 to 5 and the second 6 to 9.
    // Starting the second at 4 would apply the gain to two frames twice.
    const std::int32_t fadeOutStart = std::max(fadeIn, n - fadeOut);

    std::vector<std::uint8_t> out = WavFile::Start(pcm.Channels, pcm.Rate, pcm.Bits, dataBytes);
    const std::uint8_t* source = bytes.data() + pcm.Offset;
    const auto frameAt = [&](std::int32_t frame) { return source + static_cast<std::size_t>(frame) * frameBytes; };
    // Takes out.data() anew on each call, because appending may move the buffer.
    const auto scale = [&](std::int32_t from, std::int32_t to) {
        ScaleFrames(out.data() + WavFile::HeaderBytes, pcm.Bits, pcm.Channels, from, to, gain);
    };
    // Output frames [0, copied) are the source's; a faded run is scaled while it is still in cache.
    const std::int32_t copied = n - x;
    const auto copy = [&](std::int32_t from, std::int32_t to, bool faded) {
        constexpr std::int32_t Run = 4096;
        for (std::int32_t at = from; at < to;) {
            const std::int32_t runEnd = faded ? std::min(to, at + Run) : to;
            out.insert(out.end(), frameAt(s + x + at), frameAt(s + x + runEnd));
            if (faded) scale(at, runEnd);
            at = runEnd;
        }
    };
    // Fades may reach past the copied frames into the blended ones, so both limits are cut at
    // copied. For n = 8, x = 2 and a fade out of 3, frames 0 to 4 are copied plain, 5 is scaled
    // here, and 6 and 7 wait until they are blended.
    const std::int32_t plainStart = std::min(fadeInEnd, copied);
    const std::int32_t plainEnd = std::max(plainStart, std::min(fadeOutStart, copied));
    copy(0, plainStart, true);
    copy(plainStart, plainEnd, false);
    copy(plainEnd, copied, true);

    // The tail fades into the head, so that the last blends lead into the first copied frame.
    const int sampleBytes = pcm.Bits / 8;
    std::array<std::uint8_t, 4> blend{};
    for (std::int32_t i = 0; i < x; ++i) {
        // The half step keeps the weights symmetric and off 0 and 1: x = 2 gives 0.25 and 0.75.
        const double p = (i + 0.5) / x;
        for (int c = 0; c < pcm.Channels; ++c) {
            const int tail = WavFile::Sample(frameAt(e - x + i) + c * sampleBytes, pcm.Bits);
            const int head = WavFile::Sample(frameAt(s + i) + c * sampleBytes, pcm.Bits);
            StoreSample(blend.data() + c * sampleBytes, pcm.Bits, NearestSample(tail * (1 - p) + head * p));
        }
        out.insert(out.end(), blend.begin(), blend.begin() + frameBytes);
    }
    // Scales the blended frames that a fade reaches. Both ranges are empty when there are no
    // fades, and they cannot overlap because fadeOutStart is never below fadeInEnd.
    scale(copied, std::max(copied, fadeInEnd));
    scale(std::max(copied, fadeOutStart), n);
    // RIFF chunks are padded to an even length, and the pad byte is not counted in dataBytes.
    if (dataBytes & 1) out.push_back(0);
    return out;
}

std::vector<std::uint8_t> LoopAudio::Prepare(const NativeArticle& article, std::span<const std::uint8_t> bytes,
                                             std::optional<std::string_view> wavName)
{
    // Without applicable settings the whole file goes through Render with no fades. The crossfade
    // is read only for loops and the fades only for the rest, since a fade to silence would be
    // heard at every repeat.
    const bool applies = Applies(article, wavName);
    const bool loop = PrepareLoop(article);
    const JsonNode* audio = article.Audio.get();
    const double start = applies ? Number(audio, "loopStart", 0) : 0;
    const double end = applies ? Number(audio, "loopEnd", 1) : 1;
    const double crossfade = applies && loop ? Number(audio, "loopFadeMs", 0) : 0;
    const double fadeIn = applies && !loop ? Number(audio, "trimFadeInMs", 0) : 0;
    const double fadeOut = applies && !loop ? Number(audio, "trimFadeOutMs", 0) : 0;
    return Render(bytes, start, end, crossfade, fadeIn, fadeOut);
}

std::vector<float> LoopAudio::Peaks(std::span<const std::uint8_t> bytes, int bins)
{
    if (bins < 1) throw InvalidArgumentError("The bin count must be at least 1.");
    const Pcm pcm = Read(bytes);
    std::vector<float> peaks(static_cast<std::size_t>(bins));
    const std::uint8_t* source = bytes.data() + pcm.Offset;
    const int sampleBytes = pcm.Bits / 8;
    for (std::int64_t f = 0; f < pcm.Frames; ++f) {
        // The 64-bit product keeps long files from overflowing. Ten frames in 4 bins go 0 to 2, 3
        // to 4, 5 to 7 and 8 to 9; with fewer frames than bins, the bins in between stay 0. The
        // loudest channel sets the peak.
        float& peak = peaks[static_cast<std::size_t>(std::min<std::int64_t>(bins - 1, f * bins / pcm.Frames))];
        for (int c = 0; c < pcm.Channels; ++c)
            peak = std::max(peak, WavFile::Level(source + (f * pcm.Channels + c) * sampleBytes, pcm.Bits));
    }
    return peaks;
}

} // namespace kitmoor

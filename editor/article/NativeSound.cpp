/*
 * Checks WAV files against the accepted format, reduces them to waveform levels, and synthesizes a
 * tone as a new WAV. Validate walks the chunks and throws at the first fault; Peaks calls it
 * first, so its own walk can read the format and samples without repeating the bounds checks.
 * Generate stands apart: it takes its settings from a JSON object with a default for each, checks
 * the resulting size, then writes sample by sample. No state survives a call.
 */
#include "editor/article/NativeSound.h"

#include "editor/article/WavFile.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace kitmoor {

namespace {

constexpr const char* TruncatedMessage = "WAV truncado";
constexpr const char* FormatMessage = "WAV PCM mono/estéreo, 8/16 bits y 8–48 kHz.";
constexpr const char* SilentMessage = "WAV sin audio";

constexpr int GeneratedRate = 44100;
// 20 ms at 44.1 kHz: the ramp that lets every generated sound end, and a loop start, without a click.
constexpr float RampFrames = 882.0f;

bool FormatAccepted(const std::uint8_t* payload, std::int64_t size)
{
    // The bit depth is the last field read, two bytes at offset 14, so a shorter payload would be
    // read past its end.
    if (size < 16) return false;
    const int tag = WavFile::U16(payload);
    const int channels = WavFile::U16(payload + 2);
    const std::uint32_t rate = WavFile::U32(payload + 4);
    const int bits = WavFile::U16(payload + 14);
    // Tag 1 is plain integer PCM; float (3) and extensible (0xFFFE) files are refused whatever
    // their other fields say.
    return tag == 1 && (channels == 1 || channels == 2) && rate >= 8000 && rate <= 48000 && (bits == 8 || bits == 16);
}

// A float-to-integer conversion that is defined for every input: truncated, saturated, NaN as 0.
std::int32_t Truncate(float value) { return Numbers::SaturateToInt32(std::trunc(static_cast<double>(value))); }

} // namespace

void NativeSound::Validate(std::span<const std::uint8_t> bytes)
{
    // The size test has to come first, because the two comparisons read up to byte 12.
    if (bytes.size() < WavFile::HeaderBytes || bytes.size() > WavFile::MaxBytes || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw InvalidDataError(std::string(SizeMessage));
    const auto length = static_cast<std::int64_t>(bytes.size());
    bool format = false;
    bool audio = false;
    WavFile::Walk(bytes, [&](const WavFile::Chunk& chunk) {
        // This bounds check must precede the format check, which reads inside the payload.
        if (chunk.Size < 0 || chunk.Payload() + chunk.Size > length) throw InvalidDataError(TruncatedMessage);
        if (chunk.Is("fmt ")) {
            if (!FormatAccepted(bytes.data() + chunk.Payload(), chunk.Size)) throw InvalidDataError(FormatMessage);
            format = true;
        } else if (chunk.Is("data") && chunk.Size > 0) {
            audio = true;
        }
        // Walking on after both chunks are found means a truncated later chunk still refuses the
        // file.
        return true;
    });
    if (!format || !audio) throw InvalidDataError(SilentMessage);
}

std::array<float, NativeSound::PeakBins> NativeSound::Peaks(std::span<const std::uint8_t> bytes)
{
    Validate(bytes);
    int bits = 16;
    std::int64_t payload = -1;
    std::int64_t size = 0;
    WavFile::Walk(bytes, [&](const WavFile::Chunk& chunk) {
        if (chunk.Is("fmt ")) bits = WavFile::U16(bytes.data() + chunk.Payload() + 14);
        if (!chunk.Is("data")) return true;
        payload = chunk.Payload();
        size = chunk.Size;
        return false;
    });
    std::array<float, PeakBins> peaks{};
    const std::int64_t sampleBytes = bits / 8;
    // Only whole samples count, so an odd last byte of 16-bit data is dropped. An empty first data
    // chunk gives 0 samples, and the loop with its division never runs.
    const std::int64_t samples = size / sampleBytes;
    const std::uint8_t* data = bytes.data() + payload;
    for (std::int64_t i = 0; i < samples; ++i) {
        const float level = WavFile::Level(data + i * sampleBytes, bits);
        // Of 1000 samples, number 500 falls in bin 64 and number 999 in bin 127. The product needs
        // 64 bits: 20 MiB of 8-bit samples times 128 exceeds 2^31.
        float& peak = peaks[static_cast<std::size_t>(std::min<std::int64_t>(PeakBins - 1, i * PeakBins / samples))];
        peak = std::max(peak, level);
    }
    return peaks;
}

std::vector<std::uint8_t> NativeSound::Generate(const JsonNode* audio, bool loop)
{
    const float duration = ArticleKinds::F(audio, "duration", 1.0f);
    const float tone = ArticleKinds::F(audio, "tone", 120.0f);
    const std::int32_t wave = Truncate(ArticleKinds::F(audio, "wave", 0.0f));
    const float attack = ArticleKinds::F(audio, "attack", 0.01f);
    const float decay = ArticleKinds::F(audio, "decay", 2.0f);
    const float noise = ArticleKinds::F(audio, "noise", 0.2f);

    // A duration at or below zero makes an empty sound rather than a header with a negative size.
    const std::int64_t n = std::max(0, Truncate(duration * static_cast<float>(GeneratedRate)));
    // Checked in 64 bits and before allocating; the limit falls just under 238 seconds.
    if (static_cast<std::int64_t>(WavFile::HeaderBytes) + 2 * n > static_cast<std::int64_t>(WavFile::MaxBytes))
        throw InvalidDataError(std::string(SizeMessage));

    const auto dataBytes = static_cast<std::uint32_t>(2 * n);
    std::vector<std::uint8_t> out = WavFile::Start(1, GeneratedRate, 16, dataBytes);
    out.resize(WavFile::HeaderBytes + dataBytes);
    std::uint8_t* samples = out.data() + WavFile::HeaderBytes;
    // The fixed seed makes the noise repeatable, and the unsigned step below wraps modulo 2^32 by
    // definition.
    std::uint32_t state = 123;
    for (std::int64_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(GeneratedRate);
        const float phase = t * tone;
        const float frac = phase - std::floor(phase);
        float s;
        if (wave == 1)
            s = 2.0f * frac - 1.0f;
        else if (wave == 2)
            s = frac < 0.5f ? 1.0f : -1.0f;
        else
            s = std::sin(6.2831855f * phase);
        state = state * 1664525u + 1013904223u;
        const float r = static_cast<float>(state) * 0x1p-32f * 2.0f - 1.0f;
        // The loop envelope is 0 at its first and last sample, 0.5 at sample 441 and 1 from 882
        // on, so the ends meet in silence. A loop shorter than about 40 ms never reaches full
        // level.
        const float envelope = loop ? std::min(static_cast<float>(std::min(i, n - 1 - i)) / RampFrames, 1.0f)
                                    : std::min(t / attack, 1.0f) * std::exp(-decay * t) *
                                          std::min(static_cast<float>(n - 1 - i) / RampFrames, 1.0f);
        // With noise between 0 and 1 the mix peaks at 0.6; the clamp matters for values outside
        // that range, which could otherwise overflow the 16-bit sample.
        const float v = std::clamp(((1.0f - noise) * s + noise * r) * envelope * 0.6f, -1.0f, 1.0f);
        WavFile::PutU16(samples + 2 * i, static_cast<std::uint16_t>(static_cast<std::int16_t>(Truncate(v * 32767.0f))));
    }
    return out;
}

} // namespace kitmoor

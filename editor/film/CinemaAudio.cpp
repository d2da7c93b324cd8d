/*
 * Mixes a film's sound one video frame at a time and streams it to a WAV file. The constructor
 * gathers a bank of clips for visible actors whose view has data, then reserves room for the
 * header. Frame turns the cues passed since its last call into voices, mixes loops and voices into
 * one float buffer and appends that as 16-bit samples. Cue cursors, loop positions and running
 * voices carry over between calls, so frames must be asked for in film order. Dispose then writes
 * the real header over the reserved bytes, because the length is known only at the end.
 */
#include "editor/film/CinemaAudio.h"

#include "core/Vehicle.h"
#include "editor/film/CinemaActorView.h"
#include "editor/film/CinemaSession.h"
#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/GameAudio.h"
#include "shared/render/VehicleAudioClips.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Numbers.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace kitmoor {

namespace {

// Mix applies MixGainShare on top of this, so a loop of volume 1 and placement gain 1 reaches at
// most 0.35 × 0.24 = 0.084 of full scale.
constexpr float LoopGainShare = 0.35f;
// Headroom for sounds that overlap: four full-scale voices at gain 1 add up to 0.96, and a fifth
// would be clamped in ToSample.
constexpr float MixGainShare = 0.24f;
// Frame compares "engine" and "skid" by name and gives whatever else stands here the boost rule,
// so a new loop needs its own branch there.
constexpr std::array<std::string_view, 3> LoopNames{"engine", "skid", "nitro"};

CinemaAudio::Clip Synthesised(bool jump)
{
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(VehicleAudioClips::Pcm(jump));
    LoopAudio::Pcm pcm;
    pcm.Rate = VehicleAudioClips::SampleRate;
    pcm.Channels = 1;
    pcm.Bits = 16;
    pcm.Offset = 0;
    // Two bytes make one mono frame, so 9600 bytes are 4800 frames. The size has to be read before
    // the bytes are moved into the clip.
    pcm.Frames = static_cast<std::int32_t>(bytes->size() / 2);
    return {std::move(bytes), pcm, 1.0f, 1.0f, 1.0f};
}

// Writes the low byte first whatever the host's byte order, as WAV wants: 0x1234 becomes 34 12.
void PutU16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Reads errno, so it must be called before another library call can change it.
IoError WriteFailure(const std::filesystem::path& path)
{
    return IoError("No se pudo escribir el audio " + path.string() + ": " + std::strerror(errno));
}

} // namespace

// Does not check the frame; Sample passes only indices from 0 to Frames - 1.
float CinemaAudio::Clip::At(std::int32_t frame, int channel) const
{
    // A mono clip answers for channel 1 with its channel 0, so it is heard on both sides.
    const int c = std::min(channel, Pcm.Channels - 1);
    const std::size_t at = static_cast<std::size_t>(Pcm.Offset) +
                           static_cast<std::size_t>(frame) * static_cast<std::size_t>(Pcm.FrameBytes()) +
                           static_cast<std::size_t>(c * Pcm.Bits / 8);
    const std::vector<std::uint8_t>& data = *Bytes;
    // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
    // 0.992.
    if (Pcm.Bits == 8) return (static_cast<float>(data[at]) - 128.0f) / 128.0f;
    // Joined low byte first and then reinterpreted as signed, so the bytes 00 80 become -32768 and
    // so -1.0.
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)));
    return static_cast<float>(value) / 32768.0f;
}

float CinemaAudio::Clip::Sample(double position, int channel, bool loop) const
{
    const std::int32_t frames = Pcm.Frames;
    // A synthesised clip may have no frames at all; the modulo below would divide by zero.
    if (frames <= 0 || !Bytes) return 0.0f;
    if (loop) {
        position = std::fmod(position, static_cast<double>(frames));
        // fmod keeps the sign of its argument: -1 in a clip of 100 frames stays -1 and becomes 99
        // here.
        if (position < 0.0) position += frames;
    }
    // Written as a negation so that a position that is not a number is also silent instead of
    // reaching the cast to an integer.
    if (!(position >= 0.0 && position < static_cast<double>(frames))) return 0.0f;
    const auto i = static_cast<std::int32_t>(position);
    // A loop blends its last frame into its first, so the seam does not click; a one-shot holds
    // its last frame.
    const std::int32_t next = loop ? (i + 1) % frames : std::min(i + 1, frames - 1);
    const float a = At(i, channel);
    const float b = At(next, channel);
    return a + (b - a) * static_cast<float>(position - i);
}

CinemaAudio::CinemaAudio(const CinemaSession& stage, const std::filesystem::path& wavPath) : path_(wavPath)
{
    for (const CinemaActor& actor : stage.Project.Actors) {
        if (!actor.Visible || !actor.Id) continue;
        const auto view = stage.Views.find(*actor.Id);
        if (view == stage.Views.end() || !view->second->Data) continue;
        const CatalogData& data = *view->second->Data;
        Bank bank;
        // Sharing the manifest keeps the raw Engine pointer below valid for as long as the bank
        // lives.
        bank.Manifest = data.AudioManifest;
        if (const JsonNode* manifest = bank.Manifest.get()) {
            bank.Engine = manifest->Get("engine");
            if (const JsonNode* sounds = manifest->Get("sounds"))
                for (const JsonMember& member : sounds->Members()) {
                    // A "jump" in the manifest is not even read, since the synthesised one takes
                    // its place below.
                    if (member.Name == "jump") continue;
                    const JsonNode* entry = member.Value.get();
                    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
                        Files::ReadAllBytes(data.AudioAssetPath(WireProtocol::S(entry, "file", ""))));
                    // Parsed before the clip below takes the bytes over by move.
                    const LoopAudio::Pcm pcm = LoopAudio::Read(*bytes);
                    bank.Clips.insert_or_assign(member.Name,
                                                Clip{std::move(bytes), pcm,
                                                     static_cast<float>(WireProtocol::N(entry, "volume", 1.0)),
                                                     static_cast<float>(WireProtocol::N(entry, "rate", 1.0)),
                                                     static_cast<float>(WireProtocol::N(entry, "baseRate", 1.0))});
                }
        }
        bank.Clips.insert_or_assign("jump", Synthesised(true));
        bank.Clips.insert_or_assign("body-impact", Synthesised(false));
        Banks.insert_or_assign(*actor.Id, std::move(bank));
    }

    // Opened after all clips are read, so an unreadable clip leaves a file already at this path
    // untouched.
    writer_ = std::fopen(wavPath.c_str(), "w+b");
    if (writer_ == nullptr) throw IoError("No se pudo crear el audio " + wavPath.string() + ": " + std::strerror(errno));
    std::setvbuf(writer_, nullptr, _IOFBF, 4096);
    const std::array<std::uint8_t, HeaderBytes> zeros{};
    // A constructor that throws does not run the destructor, so the file is closed here. The error
    // is built first because fclose may change errno.
    if (std::fwrite(zeros.data(), 1, zeros.size(), writer_) != zeros.size()) {
        const IoError failure = WriteFailure(wavPath);
        std::fclose(writer_);
        writer_ = nullptr;
        throw failure;
    }
}

CinemaAudio::~CinemaAudio()
{
    try {
        Dispose();
    } catch (...) {
        // The file is closed either way; nothing can be reported from here.
    }
}

std::span<const std::string_view> CinemaAudio::Sounds(int cueKind)
{
    // The arrays are static because the caller receives a span over them. A Fire cue starts two
    // voices, one for each name.
    static constexpr std::array<std::string_view, 2> Fire{"fire", "travel"};
    static constexpr std::array<std::string_view, 1> Impact{"impact"};
    static constexpr std::array<std::string_view, 1> Explosion{"explosion"};
    static constexpr std::array<std::string_view, 1> Tombstone{"tombstone"};
    static constexpr std::array<std::string_view, 1> Pickup{"pickup"};
    static constexpr std::array<std::string_view, 1> Activate{"activate"};
    static constexpr std::array<std::string_view, 1> Jump{"jump"};
    static constexpr std::array<std::string_view, 1> BodyImpact{"body-impact"};
    switch (static_cast<FeedbackKind>(cueKind)) {
    case FeedbackKind::Fire: return Fire;
    case FeedbackKind::Impact:
    case FeedbackKind::Shield: return Impact;
    case FeedbackKind::Explosion: return Explosion;
    case FeedbackKind::Tombstone: return Tombstone;
    case FeedbackKind::Pickup: return Pickup;
    case FeedbackKind::Activate: return Activate;
    case FeedbackKind::Jump: return Jump;
    case FeedbackKind::BodyImpact: return BodyImpact;
    // A shockwave has no sound of its own and ends in the empty span, as does a kind not listed
    // above.
    case FeedbackKind::Shockwave: break;
    }
    return {};
}

// Adds to what the buffer already holds and moves position on, so the next video frame continues
// where this one stopped.
void CinemaAudio::Mix(std::span<float> buffer, const Clip& clip, double& position, float gain, float pan, float step,
                      bool loop)
{
    const float g = clip.Volume * MixGainShare * gain;
    // Panning only weakens the far side: a pan of 0.5 halves the left and leaves the right at full
    // gain.
    const float left = pan > 0.0f ? g * (1.0f - pan) : g;
    const float right = pan < 0.0f ? g * (1.0f + pan) : g;
    // Resamples to the output rate: a 24000 Hz clip at step 1 moves half a clip frame per output
    // frame.
    const double increment = static_cast<double>(clip.Pcm.Rate) / SampleRate * step;
    for (std::size_t k = 0; k + 1 < buffer.size(); k += 2) {
        buffer[k] += clip.Sample(position, 0, loop) * left;
        buffer[k + 1] += clip.Sample(position, 1, loop) * right;
        position += increment;
    }
}

std::int16_t CinemaAudio::ToSample(float x)
{
    const float scaled = Numbers::Round(x * 32767.0f);
    // Checked before the cast, because clamp lets a value that is not a number through and
    // converting it to an integer is undefined.
    if (std::isnan(scaled)) return 0;
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void CinemaAudio::Frame(const CinemaSession& stage, double from, double to)
{
    if (writer_ == nullptr) throw InvalidOperationError("El audio de la película ya está cerrado.");
    const CinemaPose pose = stage.Pose();
    Vector3 right = Vector3::Normalize(Vector3::Cross(pose.Target - pose.Position, Vector3::Up));
    // Looking straight up or down leaves no usable cross product, so the X axis stands in for the
    // listener's right.
    if (!std::isfinite(right.X) || !std::isfinite(right.Y) || !std::isfinite(right.Z)) right = {1.0f, 0.0f, 0.0f};

    std::array<float, FramesPerVideoFrame * 2> buffer{};
    // Film time relative to 1/60 s: a step of 1/120 s gives 0.5 and plays everything at half
    // speed. The floor keeps voices advancing, and so ending, when film time stands still.
    const auto speed = static_cast<float>(std::max((to - from) * 60.0, 0.01));

    for (const CinemaActor& actor : stage.Project.Actors) {
        if (!actor.Visible || actor.Frames.empty() || !actor.Id) continue;
        const auto found = Banks.find(*actor.Id);
        if (found == Banks.end()) continue;
        Bank& bank = found->second;

        const auto lastIndex = static_cast<std::int64_t>(actor.Frames.size()) - 1;
        // Takes hold 60 frames a second. The small addend keeps a product just under a whole
        // number, such as 5.99999999, on frame 6.
        const std::int64_t last = std::min(static_cast<std::int64_t>(std::floor(from * 60.0 + 1e-7)), lastIndex);
        // Covers frames the film skipped: from cursor 10 to frame 13 it starts the cues of 11, 12
        // and 13.
        for (std::int64_t i = bank.Cursor + 1; i <= last; ++i) {
            if (i < 0) continue;
            for (const CinemaCue& cue : *actor.Frames[static_cast<std::size_t>(i)].Cues)
                for (const std::string_view sound : Sounds(static_cast<int>(cue.Kind))) {
                    const auto clip = bank.Clips.find(sound);
                    if (clip != bank.Clips.end()) Voices.push_back({clip->second, 0.0, cue.Gain, cue.Position});
                }
        }
        // The cursor does not move back, so a cue is not started twice if film time does.
        bank.Cursor = std::max(bank.Cursor, last);

        Vehicle car;
        if (const std::optional<CinemaFrame> sample = actor.Sample(from)) sample->Apply(car);
        const GameAudio::Placement placement = GameAudio::Spatial(false, car.Position, pose.Position, right);
        const float base = placement.Gain * LoopGainShare;
        for (const std::string_view name : LoopNames) {
            const auto clip = bank.Clips.find(name);
            if (clip == bank.Clips.end()) continue;
            float gain = 0.0f;
            if (!car.Disabled) {
                // The engine idles at 0.72 and reaches full gain at a speed of 24 either way; at
                // 12 it is 0.86.
                if (name == "engine")
                    gain = (0.72f + 0.28f * std::min(std::fabs(car.ForwardSpeed) / 24.0f, 1.0f)) * base;
                else if (name == "skid")
                    gain = car.OnWheels ? base * std::clamp(car.Skid, 0.0f, 1.0f) : 0.0f;
                else
                    gain = car.Boosting ? base : 0.0f;
            }
            double& position = bank.Loops[std::string(name)];
            // Also catches a gain that is not a number. A silent loop rewinds, so it starts from
            // its beginning when next heard.
            if (!(gain > 0.0f)) {
                position = 0.0;
                continue;
            }
            const float rate = name == "engine" ? GameAudio::EngineRate(bank.Engine, car.ForwardSpeed, car.Boosting) : 1.0f;
            // The pitch is limited to 0.5 to 2 before the film speed is applied, so slow motion
            // can go below that range.
            const float step = std::clamp(rate / std::max(clip->second.BaseRate, 0.001f), 0.5f, 2.0f) * speed;
            Mix(buffer, clip->second, position, gain, placement.Pan, step, true);
            const std::int32_t frames = clip->second.Pcm.Frames;
            // A clip of no frames keeps its position at 0 rather than dividing by zero.
            position = frames > 0 ? std::fmod(position, static_cast<double>(frames)) : 0.0;
        }
    }

    while (Voices.size() > MaxVoices) Voices.pop_front();
    for (Voice& voice : Voices) {
        const GameAudio::Placement placement = GameAudio::Spatial(false, voice.Position, pose.Position, right);
        const float step =
            std::clamp(voice.Sound.Rate / std::max(voice.Sound.BaseRate, 0.001f), 0.5f, 2.0f) * speed;
        Mix(buffer, voice.Sound, voice.Offset, voice.Gain * placement.Gain, placement.Pan, step, false);
    }
    // Tested after mixing, so a voice sounds in the frame that starts it; a clip of no frames is
    // dropped here at offset 0.
    std::erase_if(Voices, [](const Voice& voice) { return voice.Offset >= voice.Sound.Pcm.Frames; });

    std::array<std::uint8_t, FramesPerVideoFrame * 4> bytes{};
    for (std::size_t i = 0; i < buffer.size(); ++i)
        PutU16(bytes.data() + i * 2, static_cast<std::uint16_t>(ToSample(buffer[i])));
    if (std::fwrite(bytes.data(), 1, bytes.size(), writer_) != bytes.size()) throw WriteFailure(path_);
    // Counted only after a full write, so the header does not claim samples of a failed one.
    SampleFrames += FramesPerVideoFrame;
}

void CinemaAudio::WriteHeader()
{
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(SampleFrames) * 4u;
    std::array<std::uint8_t, HeaderBytes> header{};
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header less 8, plus the samples.
    PutU32(header.data() + 4, 36u + dataBytes);
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    PutU32(header.data() + 16, 16);
    PutU16(header.data() + 20, 1);
    PutU16(header.data() + 22, 2);
    PutU32(header.data() + 24, SampleRate);
    // Bytes per second: 48000 frames of two 16-bit channels make 192000.
    PutU32(header.data() + 28, SampleRate * 4);
    PutU16(header.data() + 32, 4);
    PutU16(header.data() + 34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    PutU32(header.data() + 40, dataBytes);
    // The samples are flushed before seeking back, and the header after it, so a full disk shows
    // up here as a failure.
    if (std::fflush(writer_) != 0 || std::fseek(writer_, 0, SEEK_SET) != 0 ||
        std::fwrite(header.data(), 1, header.size(), writer_) != header.size() || std::fflush(writer_) != 0)
        throw WriteFailure(path_);
}

void CinemaAudio::Dispose()
{
    if (writer_ == nullptr) return;
    bool written = false;
    try {
        WriteHeader();
        written = true;
    } catch (...) {
        // Closed and cleared before the error passes on, so a later call, such as the
        // destructor's, finds nothing to do.
        std::fclose(writer_);
        writer_ = nullptr;
        throw;
    }
    const int closed = std::fclose(writer_);
    writer_ = nullptr;
    if (written && closed != 0) throw WriteFailure(path_);
}

} // namespace kitmoor

#pragma once

#include "editor/article/LoopAudio.h"
#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class CinemaSession;

// The offline sound track of an exported film: the cars' loops and the takes' recorded cues, heard
// from the stage camera, mixed into a 48 kHz 16-bit stereo WAV, 800 sample frames per video frame.
class CinemaAudio {
public:
    static constexpr int SampleRate = 48000;
    static constexpr int FramesPerVideoFrame = 800;
    static constexpr std::size_t MaxVoices = 128;
    static constexpr int HeaderBytes = 44;

    struct Clip {
        std::shared_ptr<const std::vector<std::uint8_t>> Bytes;
        LoopAudio::Pcm Pcm;
        float Volume = 1.0f;
        float Rate = 1.0f;
        float BaseRate = 1.0f;

        // Linear interpolation between frames; a clip of no frames is silent.
        float Sample(double position, int channel, bool loop) const;
        float At(std::int32_t frame, int channel) const;

        bool operator==(const Clip& other) const
        {
            const bool sameBytes = Bytes == other.Bytes || (Bytes && other.Bytes && *Bytes == *other.Bytes);
            return sameBytes && Pcm == other.Pcm && Volume == other.Volume && Rate == other.Rate &&
                   BaseRate == other.BaseRate;
        }
    };

    struct Bank {
        std::map<std::string, Clip, std::less<>> Clips;
        std::map<std::string, double, std::less<>> Loops;
        // The manifest's "engine" object; the manifest is kept alive by Manifest.
        const JsonNode* Engine = nullptr;
        std::shared_ptr<const JsonNode> Manifest;
        std::int64_t Cursor = -1;
    };

    struct Voice {
        Clip Sound;
        double Offset = 0.0;
        float Gain = 0.0f;
        Vector3 Position;
    };

    // Reads every clip of the visible actors and writes the placeholder header; a clip that cannot be
    // read fails here.
    CinemaAudio(const CinemaSession& stage, const std::filesystem::path& wavPath);
    ~CinemaAudio();
    CinemaAudio(const CinemaAudio&) = delete;
    CinemaAudio& operator=(const CinemaAudio&) = delete;

    // The sound of one video frame, from film time `from` to the next frame's `to`.
    void Frame(const CinemaSession& stage, double from, double to);
    // Writes the header and closes the file; safe to call twice.
    void Dispose();

    static std::span<const std::string_view> Sounds(int cueKind);
    static void Mix(std::span<float> buffer, const Clip& clip, double& position, float gain, float pan, float step,
                    bool loop);
    // x × 32767 rounded half to even and clamped; not a number gives 0.
    static std::int16_t ToSample(float x);

    std::map<std::string, Bank, std::less<>> Banks;
    std::deque<Voice> Voices;
    std::int32_t SampleFrames = 0;

private:
    void WriteHeader();

    std::FILE* writer_ = nullptr;
    std::filesystem::path path_;
};

} // namespace kitmoor

#pragma once

#include "shared/catalog/NativeArticle.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// The WAV an article hands to the game: the author's kept span of the imported file, faded in and
// out for a one-shot, or with its tail crossfaded into its head for a loop. The imported file is
// never changed; the parameters live in the article's audio object and are rendered on demand.
struct LoopAudio {
    // The PCM layout of one WAV.
    struct Pcm {
        std::int32_t Rate = 0;
        std::int32_t Channels = 0;
        std::int32_t Bits = 0;
        // Where the first sample lies in the file.
        std::int32_t Offset = 0;
        std::int32_t Frames = 0;

        std::int32_t FrameBytes() const { return Channels * Bits / 8; }
        double Duration() const { return static_cast<double>(Frames) / Rate; }
        bool operator==(const Pcm&) const = default;
    };

    // The frames a selection keeps: [First, End) of the source, Crossfade of them blended.
    struct Frames {
        std::int32_t First = 0;
        std::int32_t End = 0;
        std::int32_t Crossfade = 0;
        bool operator==(const Frames&) const = default;
    };

    // Every kind but pack carries trimmable audio.
    static bool Supported(std::optional<std::string_view> kind);
    // Engines, wheels and nitros always loop.
    static bool Repeats(std::optional<std::string_view> kind);
    static bool PrepareLoop(const NativeArticle& article);
    // The member at full double precision (a float member widened), the fallback when it is absent
    // or no plain value; a string or boolean is an InvalidDataError "Número inválido: <key>".
    static double Number(const JsonNode* audio, std::string_view key, double fallback);
    // The stored parameters were made for exactly this WAV.
    static bool Applies(const NativeArticle& article, std::optional<std::string_view> wavName);
    // Drops the trim and loop parameters, so that they never apply to a newly imported file.
    static void Reset(JsonNode& audio);

    // Validates the WAV and describes its samples; the last fmt and data chunks count.
    static Pcm Read(std::span<const std::uint8_t> bytes);
    static Frames Selection(const Pcm& pcm, double start, double end, double crossfadeMs);
    static void ValidateFades(const Pcm& pcm, std::int32_t frames, double fadeInMs, double fadeOutMs);
    // A new WAV of the selection with only the 44-byte header: the kept frames, then the crossfade
    // blends, then the fades applied in place.
    static std::vector<std::uint8_t> Render(std::span<const std::uint8_t> bytes, double start, double end,
                                            double crossfadeMs, double fadeInMs, double fadeOutMs);
    // The WAV the game receives for the article: a loop never gets fades, a one-shot never a
    // crossfade, and parameters made for another file leave the whole WAV (still normalised).
    static std::vector<std::uint8_t> Prepare(const NativeArticle& article, std::span<const std::uint8_t> bytes,
                                             std::optional<std::string_view> wavName);
    // The loudest level 0..1 of each of `bins` equal parts of the frames, channels together.
    static std::vector<float> Peaks(std::span<const std::uint8_t> bytes, int bins);
};

} // namespace kitmoor

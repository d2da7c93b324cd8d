#pragma once

#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// The sounds of articles: which WAV files are accepted, the studio's waveform, and the tone
// synthesizer of articles without a recorded sound.
struct NativeSound {
    static constexpr int PeakBins = 128;
    // The refusal of a file that is too small or larger than WavFile::MaxBytes.
    static constexpr std::string_view SizeMessage = "Usá WAV PCM de hasta 20 MB.";

    // Accepts 8- or 16-bit integer PCM, mono or stereo, 8 to 48 kHz, up to 20 MiB; anything else is
    // an InvalidDataError with the sentence shown to the author.
    static void Validate(std::span<const std::uint8_t> bytes);
    // Levels 0..1 of every sample of every channel, in 128 bins over the first data chunk.
    static std::array<float, PeakBins> Peaks(std::span<const std::uint8_t> bytes);
    // A 44.1 kHz mono 16-bit WAV of the audio object's tone; the same parameters give the same bytes.
    // A loop ramps in and out over 20 ms and does not decay; a one-shot has its attack and decay.
    static std::vector<std::uint8_t> Generate(const JsonNode* audio, bool loop);
};

} // namespace kitmoor

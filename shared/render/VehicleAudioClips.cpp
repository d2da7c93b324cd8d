/*
 * Synthesises each sound sample by sample from a sine tone, smoothed noise and a quickly fading
 * share of raw noise, shapes the mix with an envelope and appends it as two bytes, low byte first.
 */
#include "shared/render/VehicleAudioClips.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kitmoor {

std::vector<std::uint8_t> VehicleAudioClips::Pcm(bool jump)
{
    constexpr double Rate = SampleRate;
    const double duration = jump ? 0.13 : 0.22;
    const double decay = jump ? 5.0 : 6.0;
    const double attack = jump ? 0.0015 : 0.003;
    // The cast drops the fraction: a jump gives 0.13 × 22050 = 2866.5, so 2866 samples and 5732
    // bytes.
    const auto count = static_cast<int>(duration * Rate);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(count) * 2);
    std::uint32_t state = 9550589u;
    double smoothed = 0.0;
    double phase = 0.0;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed seed makes the noise repeatable.
        state = state * 1664525u + 1013904223u;
        const double white = state / 2147483648.0 - 1.0;
        smoothed += (white - smoothed) * 0.24;

        const double t = i / Rate;
        const double frequency = jump ? 115.0 : 72.0 + 100.0 * std::exp(-35.0 * t);
        // Phase is accumulated because the thud's frequency falls from 172 towards 72.
        phase += 2.0 * std::numbers::pi * frequency / Rate;
        // The attack ramp starts at zero and the last 12 ms fade out, so neither end of the clip
        // clicks.
        const double envelope = std::exp(-decay * t / duration) * std::min(t / attack, 1.0) *
                                std::min((duration - t) / 0.012, 1.0);
        const double mix = jump ? 0.42 * std::sin(phase) + 0.8 * smoothed + 0.24 * white * std::exp(-90.0 * t)
                                : 0.64 * std::sin(phase) + 0.65 * smoothed + 0.18 * white * std::exp(-65.0 * t);
        const double clamped = std::clamp(envelope * mix, -0.98, 0.98);
        const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped * 32767.0));
        bytes.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    return bytes;
}

} // namespace kitmoor

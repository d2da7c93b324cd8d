#pragma once

#include <cstdint>
#include <vector>

namespace kitmoor {

// The two car sounds made in code rather than shipped: a short hop and a falling body thud.
struct VehicleAudioClips {
    static constexpr int SampleRate = 22050;

    // Signed 16-bit little-endian mono samples at SampleRate; the same bytes on every call.
    static std::vector<std::uint8_t> Pcm(bool jump);
};

} // namespace kitmoor

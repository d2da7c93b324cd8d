#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// The RIFF plumbing shared by the WAV validator, the loop reader and the writers: little-endian
// fields, the chunk walk, and the one 44-byte header every written WAV starts with.
struct WavFile {
    static constexpr std::size_t HeaderBytes = 44;
    static constexpr std::size_t MaxBytes = 20 * 1024 * 1024;

    // One chunk met by the walk: where it starts, its id and its declared (signed) size.
    struct Chunk {
        std::int64_t Position;
        std::string_view Id;
        std::int64_t Size;

        std::int64_t Payload() const { return Position + 8; }
        bool Is(std::string_view id) const { return Id == id; }
    };

    // The chunks from byte 12 while 8 bytes remain, each step 8 + size + (size and 1) on, so odd
    // chunks skip their pad byte. Positions are 64-bit: no declared size can wrap them. Sizes are
    // not checked here (Validate does), but a negative one ends the walk rather than turn it back;
    // the visitor returns false to stop it.
    template <typename Visit>
    static void Walk(std::span<const std::uint8_t> bytes, Visit&& visit)
    {
        const auto length = static_cast<std::int64_t>(bytes.size());
        std::int64_t at = 12;
        while (length - at >= 8) {
            const auto* chunk = bytes.data() + at;
            const Chunk found{at, std::string_view(reinterpret_cast<const char*>(chunk), 4),
                              static_cast<std::int32_t>(U32(chunk + 4))};
            if (!visit(found) || found.Size < 0) return;
            at += 8 + found.Size + (found.Size & 1);
        }
    }

    static std::uint16_t U16(const std::uint8_t* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
    static std::uint32_t U32(const std::uint8_t* at)
    {
        return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
               static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    }
    // The signed value of one sample: 16-bit as stored, 8-bit around its silence of 128.
    static int Sample(const std::uint8_t* at, int bits)
    {
        return bits == 16 ? static_cast<std::int16_t>(U16(at)) : at[0] - 128;
    }
    // Its loudness 0..1: full scale is 32768 or 128, so the most negative sample is exactly 1.
    static float Level(const std::uint8_t* at, int bits)
    {
        const int value = Sample(at, bits);
        return static_cast<float>(value < 0 ? -value : value) / (bits == 16 ? 32768.0f : 128.0f);
    }
    static void PutU16(std::uint8_t* at, std::uint16_t value)
    {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }

    // A buffer sized for the header, dataBytes of samples and the pad byte an odd block needs,
    // holding the header: PCM, the RIFF size counting the pad, the data size not.
    static std::vector<std::uint8_t> Start(int channels, int rate, int bits, std::uint32_t dataBytes);
};

} // namespace kitmoor

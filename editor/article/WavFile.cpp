/*
 * Writes the header fields at fixed offsets, low byte first whatever the host's own order.
 */
#include "editor/article/WavFile.h"

#include <cstring>

namespace kitmoor {

namespace {

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<std::uint8_t> WavFile::Start(int channels, int rate, int bits, std::uint32_t dataBytes)
{
    const int frameBytes = channels * bits / 8;
    const std::uint32_t pad = dataBytes & 1;
    std::vector<std::uint8_t> out;
    // Only the capacity covers the samples: the vector returns 44 bytes long, and appending the
    // data and pad needs no reallocation.
    out.reserve(HeaderBytes + dataBytes + pad);
    out.resize(HeaderBytes);
    std::uint8_t* header = out.data();
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 5 data bytes give 36 + 5 + 1 = 42.
    PutU32(header + 4, 36 + dataBytes + pad);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    PutU16(header + 20, 1);
    PutU16(header + 22, static_cast<std::uint16_t>(channels));
    PutU32(header + 24, static_cast<std::uint32_t>(rate));
    PutU32(header + 28, static_cast<std::uint32_t>(rate * frameBytes));
    PutU16(header + 32, static_cast<std::uint16_t>(frameBytes));
    PutU16(header + 34, static_cast<std::uint16_t>(bits));
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, dataBytes);
    return out;
}

} // namespace kitmoor

/*
 * Appends numbers to a growing byte vector, lowest byte first whatever the host's own order, and
 * gives the reader one out-of-line place to throw from when bytes run out.
 */
#include "network/WireProtocol.h"

#include "network/WireProtocolErrors.h"

#include <bit>

namespace kitmoor {

void WireProtocol::Reader::OutOfData() { throw EndOfDataError(); }

void WireProtocol::Writer::U16(std::uint16_t value)
{
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void WireProtocol::Writer::U32(std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
}

void WireProtocol::Writer::F32(float value) { U32(std::bit_cast<std::uint32_t>(value)); }

void WireProtocol::Writer::F64(double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Low half first, so the eight bytes together read as one little-endian 64-bit value.
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

} // namespace kitmoor

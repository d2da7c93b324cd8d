#include "network/WireProtocol.h"

#include "network/WireProtocolErrors.h"

#include <bit>

namespace kitmoor {

const std::uint8_t* WireProtocol::Reader::Take(std::size_t count)
{
    if (count > Remaining()) throw EndOfDataError();
    const std::uint8_t* at = bytes_.data() + position_;
    position_ += count;
    return at;
}

std::uint8_t WireProtocol::Reader::U8() { return *Take(1); }

std::uint16_t WireProtocol::Reader::U16()
{
    const std::uint8_t* b = Take(2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t WireProtocol::Reader::U32()
{
    const std::uint8_t* b = Take(4);
    return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

float WireProtocol::Reader::F32() { return std::bit_cast<float>(U32()); }

double WireProtocol::Reader::F64()
{
    const std::uint64_t low = U32();
    const std::uint64_t high = U32();
    return std::bit_cast<double>(low | (high << 32));
}

std::span<const std::uint8_t> WireProtocol::Reader::Bytes(std::size_t count) { return {Take(count), count}; }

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
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
}

} // namespace kitmoor

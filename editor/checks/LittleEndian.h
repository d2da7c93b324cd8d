#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace kitmoor::LittleEndian {

// Appends the value's four bytes, lowest first, as glTF binary files store them.
inline void Put(std::vector<std::uint8_t>& out, std::uint32_t word)
{
    out.insert(out.end(), {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                           static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)});
}

inline void Put(std::vector<std::uint8_t>& out, float value) { Put(out, std::bit_cast<std::uint32_t>(value)); }

} // namespace kitmoor::LittleEndian

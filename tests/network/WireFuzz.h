#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {

// One fuzz input: its first byte picks the call (0 a snapshot without a base, 1 a snapshot over
// a decoded base, 2 an input message read as JSON text), the rest is the argument. Returns ""
// when the call ended well, or said no in one of the codec's own ways; else what went wrong.
std::string WireFuzzOne(const std::uint8_t* data, std::size_t size);

// Inputs for every call from the packet writer: full and delta snapshots, input messages.
std::vector<std::vector<std::uint8_t>> WireFuzzSeeds();

} // namespace kitmoor::testing

#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kitmoor {

// How many bytes a zlib stream inflates to, read from its codes without writing any byte out:
// a length and distance pair costs what a literal does, whatever it copies.
struct InflatedSize {
    // Whether the data gives at least `bytes`; data that ends before its stream does gives what
    // it holds. Reading stops once they are reached, or once the bits left could not make them up
    // even at deflate's densest. None when the data is not a stream this reading can follow (an
    // unknown header, a preset dictionary, codes that do not decode, a copy from before the first
    // byte out): the real inflater judges it.
    static std::optional<bool> Reaches(std::span<const std::uint8_t> zlib, std::uint64_t bytes);
};

} // namespace kitmoor

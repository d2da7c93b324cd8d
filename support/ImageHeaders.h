#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kitmoor {

struct ImageSize {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;

    bool operator==(const ImageSize&) const = default;
};

// Picture sizes read from the file headers alone, so a texture can be refused before it is decoded.
struct ImageHeaders {
    // The IHDR size of a PNG: signature, then the IHDR chunk type at byte 12; nothing otherwise.
    static std::optional<ImageSize> Png(std::span<const std::uint8_t> bytes);
    // The size in the first baseline, extended or progressive frame header (SOF0, SOF1, SOF2) of a
    // JPEG; nothing when the walk meets the scan, the end, a damaged segment or runs short.
    static std::optional<ImageSize> Jpeg(std::span<const std::uint8_t> bytes);
    // The same walk as the game's promotion image check makes it: the first SOF0, SOF1 or SOF2
    // marker ends the walk even when its segment is too short for a frame header, and the size is
    // read where a frame header keeps it, 0 x 0 when those bytes run past the data. Editor and
    // game must agree on every downloaded picture, so this one does not step over short frames.
    static std::optional<ImageSize> JpegFirstFrame(std::span<const std::uint8_t> bytes);
};

} // namespace kitmoor

#include "support/ImageHeaders.h"

#include <array>
#include <cstddef>

namespace kitmoor {

namespace {

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           std::uint32_t{bytes[at + 3]};
}

std::uint32_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 8) | std::uint32_t{bytes[at + 1]};
}

// What a start-of-frame segment too short to hold a frame header does to the walk.
enum class ShortFrame { StepOver, EndsTheWalk };

std::optional<ImageSize> WalkJpeg(std::span<const std::uint8_t> bytes, ShortFrame shortFrame)
{
    const std::size_t size = bytes.size();
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (size - at >= 9 && bytes[at] == 0xFF) {
        // Any number of fill bytes may come before the marker.
        ++at;
        while (at < size && bytes[at] == 0xFF) ++at;
        if (at >= size) return std::nullopt;
        const std::uint8_t marker = bytes[at];
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            ++at;
            continue;
        }
        // The length counts its own two bytes and the rest of the segment.
        const std::size_t lengthAt = at + 1;
        if (size - lengthAt < 2) return std::nullopt;
        const std::size_t length = BigEndian16(bytes, lengthAt);
        if (length < 2 || length > size - lengthAt) return std::nullopt;
        const bool frame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
        if (frame && (length >= 8 || shortFrame == ShortFrame::EndsTheWalk)) {
            // Precision, then height and width; a short segment leaves them to the bytes after it.
            if (size - lengthAt < 7) return ImageSize{0, 0};
            return ImageSize{BigEndian16(bytes, lengthAt + 5), BigEndian16(bytes, lengthAt + 3)};
        }
        at = lengthAt + length;
    }
    return std::nullopt;
}

} // namespace

std::optional<ImageSize> ImageHeaders::Png(std::span<const std::uint8_t> bytes)
{
    static constexpr std::array<std::uint8_t, 8> Signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::array<std::uint8_t, 4> Header = {'I', 'H', 'D', 'R'};
    if (bytes.size() < 24) return std::nullopt;
    for (std::size_t i = 0; i < Signature.size(); ++i)
        if (bytes[i] != Signature[i]) return std::nullopt;
    for (std::size_t i = 0; i < Header.size(); ++i)
        if (bytes[12 + i] != Header[i]) return std::nullopt;
    return ImageSize{BigEndian32(bytes, 16), BigEndian32(bytes, 20)};
}

std::optional<ImageSize> ImageHeaders::Jpeg(std::span<const std::uint8_t> bytes)
{
    return WalkJpeg(bytes, ShortFrame::StepOver);
}

std::optional<ImageSize> ImageHeaders::JpegFirstFrame(std::span<const std::uint8_t> bytes)
{
    return WalkJpeg(bytes, ShortFrame::EndsTheWalk);
}

} // namespace kitmoor

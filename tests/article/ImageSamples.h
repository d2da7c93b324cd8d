#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace kitmoor::testing {

// Image files built byte by byte: only the headers are real, the picture data is filler.
struct ImageSamples {
    using Bytes = std::vector<std::uint8_t>;

    static void Put16(Bytes& bytes, std::uint32_t value)
    {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value));
    }

    static void Put32(Bytes& bytes, std::uint32_t value)
    {
        Put16(bytes, value >> 16);
        Put16(bytes, value & 0xFFFF);
    }

    // Signature, the IHDR chunk (with a dummy CRC) and an IEND chunk.
    static Bytes Png(std::uint32_t width, std::uint32_t height)
    {
        Bytes bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
        Put32(bytes, 13);
        bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
        Put32(bytes, width);
        Put32(bytes, height);
        bytes.insert(bytes.end(), {8, 6, 0, 0, 0});
        Put32(bytes, 0);
        Put32(bytes, 0);
        bytes.insert(bytes.end(), {'I', 'E', 'N', 'D'});
        Put32(bytes, 0xAE426082);
        return bytes;
    }

    // A marker segment: FF, the marker, the length (counting itself) and the payload.
    static void Segment(Bytes& bytes, std::uint8_t marker, const Bytes& payload)
    {
        bytes.push_back(0xFF);
        bytes.push_back(marker);
        Put16(bytes, static_cast<std::uint32_t>(payload.size() + 2));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }

    static Bytes Frame(std::uint32_t width, std::uint32_t height)
    {
        Bytes payload = {8};
        Put16(payload, height);
        Put16(payload, width);
        payload.insert(payload.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
        return payload;
    }

    static Bytes JfifHeader() { return {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}; }

    // SOI, APP0, a quantisation table, the frame header of `frameMarker`, a scan and EOI.
    static Bytes Jpeg(std::uint32_t width, std::uint32_t height, std::uint8_t frameMarker = 0xC0)
    {
        Bytes bytes = {0xFF, 0xD8};
        Segment(bytes, 0xE0, JfifHeader());
        Segment(bytes, 0xDB, Bytes(65, 1));
        Segment(bytes, frameMarker, Frame(width, height));
        Scan(bytes);
        return bytes;
    }

    static void Scan(Bytes& bytes)
    {
        Segment(bytes, 0xDA, {1, 1, 0, 0, 63, 0});
        bytes.insert(bytes.end(), {0x12, 0x34, 0x56, 0x78, 0xFF, 0xD9});
    }
};

} // namespace kitmoor::testing

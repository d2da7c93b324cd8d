#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kitmoor {

// PNG and JPEG to and from four-byte RGBA rows, top row first; PNG also to and from one-byte grey rows.
struct ImageCodec {
    struct Image {
        int Width = 0;
        int Height = 0;
        std::vector<std::uint8_t> Rgba;
    };

    // The format is told by the signature. The header's size is checked against maxSide before any
    // pixel is decoded: ImageTooLargeError. A stream that is not a readable PNG or JPEG throws
    // InvalidDataError.
    static Image Decode(std::span<const std::uint8_t> bytes, int maxSide);

    // One byte a pixel, as a coverage mask is stored.
    struct GreyImage {
        int Width = 0;
        int Height = 0;
        std::vector<std::uint8_t> Pixels;
    };
    // A grey PNG without transparency, kept at one byte a pixel (a 16-bit one keeps its high bytes);
    // any other image throws InvalidDataError, a size above maxSide ImageTooLargeError.
    static GreyImage DecodeGrey(std::span<const std::uint8_t> bytes, int maxSide);
    static std::vector<std::uint8_t> EncodeGreyPng(const std::uint8_t* grey, int width, int height);
    static std::vector<std::uint8_t> EncodePng(const std::uint8_t* rgba, int width, int height);
    // Alpha is dropped.
    static std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* rgba, int width, int height, int quality);
};

} // namespace kitmoor

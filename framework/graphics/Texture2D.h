#pragma once

#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/Texture.h"
#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"
#include "support/Errors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kitmoor {

// An image refused because its header gives a size above the caller's limit; nothing was decoded.
class ImageTooLargeError : public InvalidDataError {
public:
    ImageTooLargeError(int width, int height, int limit);

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    int width_;
    int height_;
};

// Runs over the decoded RGBA bytes, four per pixel, before they reach the texture.
using ColorProcessor = std::function<void(std::span<std::uint8_t> rgba)>;

struct DefaultColorProcessors {
    // Pixels with alpha 0 get colour 0; others stay as stored (straight alpha). The loader's default.
    static void ZeroTransparentPixels(std::span<std::uint8_t> rgba);
    // Each colour channel c becomes the integer part of c × (alpha / 255), in single precision.
    static void PremultiplyAlpha(std::span<std::uint8_t> rgba);
};

// A 2D texture of four-byte RGBA pixels, or of one-byte coverage (SurfaceFormat::Coverage). Pixel
// data is row by row, top row first, in the texture's own bytes per pixel; GetPixels gives RGBA.
class Texture2D : public Texture {
public:
    // Throws InvalidArgumentError for a size outside 1 .. the device's maximum texture size.
    Texture2D(kitmoor::GraphicsDevice& device, int width, int height);
    Texture2D(kitmoor::GraphicsDevice& device, int width, int height, bool mipMap, SurfaceFormat format);
    ~Texture2D() override;

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rectangle Bounds() const { return {0, 0, width_, height_}; }

    // The whole of level 0, or a rectangle of a level. The byte size must match exactly.
    void SetData(const void* data, std::size_t byteCount);
    void SetData(int level, std::optional<Rectangle> rect, const void* data, std::size_t byteCount);
    template <class T>
    void SetData(const std::vector<T>& data)
    {
        SetData(data.data(), data.size() * sizeof(T));
    }
    template <class T>
    void SetData(int level, std::optional<Rectangle> rect, const std::vector<T>& data)
    {
        SetData(level, rect, data.data(), data.size() * sizeof(T));
    }

    void GetData(void* data, std::size_t byteCount) const;
    void GetData(int level, std::optional<Rectangle> rect, void* data, std::size_t byteCount) const;
    // Fills data, which must already have the size of the area.
    template <class T>
    void GetData(std::vector<T>& data) const
    {
        GetData(data.data(), data.size() * sizeof(T));
    }
    template <class T>
    void GetData(int level, std::optional<Rectangle> rect, std::vector<T>& data) const
    {
        GetData(level, rect, data.data(), data.size() * sizeof(T));
    }
    std::vector<Color> GetPixels() const;

    // Decodes a PNG or JPEG stream. The size in the image's header is checked against maxSide before
    // any pixel is decoded (ImageTooLargeError); a stream that is not a readable PNG or JPEG throws
    // InvalidDataError.
    static constexpr int DefaultMaxSide = 8192;
    static std::unique_ptr<Texture2D> FromStream(kitmoor::GraphicsDevice& device, std::istream& stream,
                                                 const ColorProcessor& colorProcessor =
                                                     DefaultColorProcessors::ZeroTransparentPixels,
                                                 int maxSide = DefaultMaxSide);
    // The pixels FromStream would fill a texture with, for callers that make more than one of them.
    static ImageCodec::Image ReadImage(const kitmoor::GraphicsDevice& device, std::istream& stream,
                                       const ColorProcessor& colorProcessor =
                                           DefaultColorProcessors::ZeroTransparentPixels,
                                       int maxSide = DefaultMaxSide);
    // Level 0 of a new texture without mip levels.
    static std::unique_ptr<Texture2D> FromImage(kitmoor::GraphicsDevice& device, const ImageCodec::Image& image);

    // Level 0 as an 8-bit RGBA PNG, or a JPEG of quality 90; width and height must be the texture's.
    void SaveAsPng(std::ostream& stream, int width, int height) const;
    void SaveAsJpeg(std::ostream& stream, int width, int height) const;

protected:
    // Render targets resolve pending drawing before their pixels are read.
    virtual void PrepareRead() const {}

private:
    // The area of a level that a transfer of byteCount bytes covers; whatever does not fit throws.
    Rectangle TransferArea(int level, std::optional<Rectangle> rect, std::size_t byteCount,
                           const char* sizeMessage) const;

    int width_;
    int height_;
};

} // namespace kitmoor

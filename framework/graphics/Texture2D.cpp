/*
 * Creates 2D textures, moves pixels in and out of them, and loads and saves them as images.
 * SetData and GetData both go through TransferArea, which turns a level, an optional rectangle and
 * a byte count into a checked area before OpenGL is called. Loading runs from ReadImage, which
 * decodes the stream and applies the colour processor, to FromImage, which makes a texture of that
 * size and fills level 0. Saving takes its pixels from GetPixels, which widens coverage to RGBA,
 * so both formats reach the encoders in the same shape.
 */
#include "framework/graphics/Texture2D.h"

#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/PackAlignment.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <string>

namespace kitmoor {

namespace {

// Checks the size as well as counting levels, because it runs while the arguments of the base
// constructor are worked out: a bad size throws before an OpenGL name is made.
int LevelCountFor(const GraphicsDevice& device, int width, int height, bool mipMap)
{
    if (width <= 0 || height <= 0 || width > device.MaxTextureSize() || height > device.MaxTextureSize())
        throw InvalidArgumentError("A texture of " + std::to_string(width) + "x" + std::to_string(height) +
                                   " pixels cannot be made; each side must be 1 to " +
                                   std::to_string(device.MaxTextureSize()) + ".");
    if (!mipMap) return 1;
    int levels = 1;
    // The longer side is halved, rounding down, until it is 1: 256x64 gives 9 levels (256 down to
    // 1), and 5x3 gives 3 (5, 2, 1).
    for (int side = std::max(width, height); side > 1; side /= 2) ++levels;
    return levels;
}

// The shorter side of an oblong texture reaches 1 first and must stay there: 64 at level 7 shifts
// to 0 and is held at 1.
int LevelSide(int side, int level) { return std::max(1, side >> level); }

GLenum PixelFormat(SurfaceFormat format) { return format == SurfaceFormat::Coverage ? GL_RED : GL_RGBA; }

} // namespace

ImageTooLargeError::ImageTooLargeError(int width, int height, int limit)
    : InvalidDataError("The image is " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels; at most " + std::to_string(limit) + " a side is accepted."),
      width_(width), height_(height)
{
}

void DefaultColorProcessors::ZeroTransparentPixels(std::span<std::uint8_t> rgba)
{
    // Testing i + 3 leaves an incomplete last pixel untouched and, unlike size() - 3, cannot wrap
    // round on an empty span.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
}

void DefaultColorProcessors::PremultiplyAlpha(std::span<std::uint8_t> rgba)
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const float alpha = static_cast<float>(rgba[i + 3]) / 255.0f;
        // The cast drops the fraction: 200 at alpha 128 is 100.39 and becomes 100. Alpha 255 gives
        // a factor of exactly 1, so opaque pixels keep their colour. Alpha itself is not changed.
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<std::uint8_t>(static_cast<float>(rgba[i + c]) * alpha);
    }
}

Texture2D::Texture2D(kitmoor::GraphicsDevice& device, int width, int height)
    : Texture2D(device, width, height, false, SurfaceFormat::Color)
{
}

Texture2D::Texture2D(kitmoor::GraphicsDevice& device, int width, int height, bool mipMap, SurfaceFormat format)
    : Texture(device, format, LevelCountFor(device, width, height, mipMap)), width_(width), height_(height)
{
    device.BindTexture(0, handle_);
    const bool coverage = format == SurfaceFormat::Coverage;
    // The null pointer allots storage without filling it, so a level has undefined contents until
    // SetData writes it. Filling level 0 does not derive the smaller ones; each needs its own
    // SetData.
    for (int level = 0; level < LevelCount(); ++level)
        glTexImage2D(GL_TEXTURE_2D, level, coverage ? GL_R8 : GL_RGBA8, LevelSide(width, level),
                     LevelSide(height, level), 0, PixelFormat(format), GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // Under a mipmapping filter OpenGL treats a texture as incomplete if a level within its range
    // is absent, so the range ends at the last level allotted above.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, LevelCount() - 1);
    if (coverage) {
        // A one-channel texture would otherwise be sampled as (r, 0, 0, 1), which is opaque red
        // rather than white of that coverage.
        const GLint white[] = {GL_RED, GL_RED, GL_RED, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white);
    }
}

Texture2D::~Texture2D() { Dispose(); }

Rectangle Texture2D::TransferArea(int level, std::optional<Rectangle> rect, std::size_t byteCount,
                                  const char* sizeMessage) const
{
    // Comes first, so that callers do not go on to use the device and handle of a disposed
    // texture.
    ThrowIfDisposed();
    if (level < 0 || level >= LevelCount()) throw InvalidArgumentError("The texture has no such mip level.");
    const Rectangle levelBounds{0, 0, LevelSide(width_, level), LevelSide(height_, level)};
    const Rectangle area = rect.value_or(levelBounds);
    // Contains alone would not settle the matter of empty rectangles, so sides of 0 or less are
    // refused separately.
    if (area.Width <= 0 || area.Height <= 0 || !levelBounds.Contains(area))
        throw InvalidArgumentError("The rectangle lies outside the texture.");
    // Each factor is widened before multiplying, so the product is not limited to the range of
    // int. A 4x4 area needs 64 bytes as Color and 16 as Coverage.
    if (byteCount != static_cast<std::size_t>(area.Width) * static_cast<std::size_t>(area.Height) *
                         static_cast<std::size_t>(BytesPerPixel(Format())))
        throw InvalidArgumentError(sizeMessage);
    return area;
}

void Texture2D::SetData(const void* data, std::size_t byteCount) { SetData(0, std::nullopt, data, byteCount); }

void Texture2D::SetData(int level, std::optional<Rectangle> rect, const void* data, std::size_t byteCount)
{
    const Rectangle area = TransferArea(level, rect, byteCount, "The data does not have the size of the area it fills.");
    device_->BindTexture(0, handle_);
    glTexSubImage2D(GL_TEXTURE_2D, level, area.X, area.Y, area.Width, area.Height, PixelFormat(Format()),
                    GL_UNSIGNED_BYTE, data);
}

void Texture2D::GetData(void* data, std::size_t byteCount) const { GetData(0, std::nullopt, data, byteCount); }

void Texture2D::GetData(int level, std::optional<Rectangle> rect, void* data, std::size_t byteCount) const
{
    const Rectangle area =
        TransferArea(level, rect, byteCount, "The data does not have the size of the area it is read from.");
    const Rectangle levelBounds{0, 0, LevelSide(width_, level), LevelSide(height_, level)};
    // Done before the bind, so that whatever an override binds while resolving cannot be what gets
    // read below.
    PrepareRead();
    device_->BindTexture(0, handle_);
    // Rows of one-byte pixels come unpadded only at an alignment of 1.
    const PackAlignment unpadded(1);
    const GLenum format = PixelFormat(Format());
    const auto pixelBytes = static_cast<std::size_t>(BytesPerPixel(Format()));
    // TransferArea has already matched byteCount to the area, so a full level can go straight into
    // the caller's buffer.
    if (area == levelBounds) {
        glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, data);
        return;
    }
    // glGetTexImage reads whole levels only, so a smaller area is cut out of a temporary copy of
    // its level.
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(levelBounds.Width) *
                                    static_cast<std::size_t>(levelBounds.Height) * pixelBytes);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, whole.data());
    const std::size_t rowBytes = static_cast<std::size_t>(area.Width) * pixelBytes;
    for (int y = 0; y < area.Height; ++y) {
        // Byte offset of the row's first pixel in the full level. With a Color level 8 wide and an
        // area at X 2, Y 3, row 1 starts at (4 × 8 + 2) × 4 = 136.
        const std::size_t from =
            (static_cast<std::size_t>(area.Y + y) * static_cast<std::size_t>(levelBounds.Width) +
             static_cast<std::size_t>(area.X)) * pixelBytes;
        std::memcpy(static_cast<std::uint8_t*>(data) + static_cast<std::size_t>(y) * rowBytes, whole.data() + from,
                    rowBytes);
    }
}

std::vector<Color> Texture2D::GetPixels() const
{
    std::vector<Color> pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
    // Reading straight into Color objects relies on a Color being exactly four bytes; any other
    // size would fail the byte count check in TransferArea.
    if (Format() != SurfaceFormat::Coverage) {
        GetData(pixels);
        return pixels;
    }
    std::vector<std::uint8_t> coverage(pixels.size());
    GetData(coverage);
    // The swizzle set in the constructor affects sampling, not reading back, so the stored byte is
    // repeated here to match what a shader sees: 128 becomes (128, 128, 128, 128).
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = Color(coverage[i], coverage[i], coverage[i], coverage[i]);
    return pixels;
}

std::unique_ptr<Texture2D> Texture2D::FromStream(kitmoor::GraphicsDevice& device, std::istream& stream,
                                                 const ColorProcessor& colorProcessor, int maxSide)
{
    return FromImage(device, ReadImage(device, stream, colorProcessor, maxSide));
}

ImageCodec::Image Texture2D::ReadImage(const kitmoor::GraphicsDevice& device, std::istream& stream,
                                       const ColorProcessor& colorProcessor, int maxSide)
{
    // Stream buffer iterators skip no whitespace, which binary data needs. Reading starts at the
    // stream's current position and runs to its end.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (stream.bad()) throw IoError("Could not read the image stream.");
    // The stricter limit wins: a maxSide of 8192 on a device that allows 4096 passes 4096 to the
    // decoder.
    ImageCodec::Image image = ImageCodec::Decode(bytes, std::min(maxSide, device.MaxTextureSize()));
    // An empty processor means the pixels stay as decoded; calling an empty std::function would
    // throw.
    if (colorProcessor) colorProcessor(image.Rgba);
    return image;
}

std::unique_ptr<Texture2D> Texture2D::FromImage(kitmoor::GraphicsDevice& device, const ImageCodec::Image& image)
{
    auto texture = std::make_unique<Texture2D>(device, image.Width, image.Height);
    // The byte count check in SetData also guards this path: an image whose Rgba is not Width ×
    // Height × 4 bytes throws, and the unique_ptr then frees the new texture.
    texture->SetData(image.Rgba);
    return texture;
}

void Texture2D::SaveAsPng(std::ostream& stream, int width, int height) const
{
    // No scaling is done, so any other size is refused rather than ignored.
    if (width != width_ || height != height_)
        throw InvalidArgumentError("The image must be saved at the texture's own size.");
    const std::vector<Color> pixels = GetPixels();
    // The encoder gets the address of the first pixel's R and reads on from there, so Color must
    // stay four packed bytes with R first. There is always a first pixel, as each side is at least
    // 1.
    const auto encoded = ImageCodec::EncodePng(&pixels.data()->R, width_, height_);
    stream.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    if (!stream) throw IoError("Could not write the PNG image.");
}

void Texture2D::SaveAsJpeg(std::ostream& stream, int width, int height) const
{
    if (width != width_ || height != height_)
        throw InvalidArgumentError("The image must be saved at the texture's own size.");
    const std::vector<Color> pixels = GetPixels();
    // JPEG has no alpha channel, so transparency does not survive this format.
    const auto encoded = ImageCodec::EncodeJpeg(&pixels.data()->R, width_, height_, 90);
    stream.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    if (!stream) throw IoError("Could not write the JPEG image.");
}

} // namespace kitmoor

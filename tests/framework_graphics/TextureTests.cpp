/*
 * Checks textures through the graphics device: pixels go in with SetData and come back through
 * GetData, GetPixels, a draw into a render target, or a round trip through PNG or JPEG bytes. The
 * fixture supplies a pixel pattern, an encoder that saves a texture to a string and a decoder that
 * loads one from such a string. Two more helpers rewrite header fields and checksums in place, so
 * that damaged images can be made from valid ones. Pack alignment is GL state shared with other
 * code, so one test compares it around the reads.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/graphics/PixelReadback.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>

namespace kitmoor::testing {
namespace {

class TextureTest : public GraphicsTest {
protected:
    // Distinct colours with a spread of alphas, some fully transparent with colour left in them.
    static std::vector<Color> Pattern(int width, int height)
    {
        std::vector<Color> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The first condition forces zero alpha on some diagonals; elsewhere alpha steps
                // by 60 from 0 to 240. Pixel (0, 0) becomes (3, 5, 0, 0), colour under zero alpha,
                // while (1, 0) becomes (20, 5, 0, 60).
                const int alpha = (x + y) % 4 == 0 ? 0 : 60 * ((x + 2 * y) % 5);
                pixels.emplace_back(17 * x + 3, 29 * y + 5, (x * y * 7) % 256, alpha);
            }
        return pixels;
    }

    std::string Encode(const std::vector<Color>& pixels, int width, int height, bool jpeg)
    {
        // Texture and save share the same width and height, because saving at a size other than
        // the texture's own throws.
        Texture2D texture(Device(), width, height);
        texture.SetData(pixels);
        std::ostringstream stream;
        if (jpeg)
            texture.SaveAsJpeg(stream, width, height);
        else
            texture.SaveAsPng(stream, width, height);
        return stream.str();
    }

    // A null processor leaves the decoded pixels as they are; maxSide is the limit that the sizes
    // in the image header are held to.
    std::unique_ptr<Texture2D> Decode(const std::string& bytes, const ColorProcessor& processor =
                                                                    DefaultColorProcessors::ZeroTransparentPixels,
                                      int maxSide = Texture2D::DefaultMaxSide)
    {
        std::istringstream stream(bytes);
        return Texture2D::FromStream(Device(), stream, processor, maxSide);
    }

    // Computes the CRC-32 that PNG stores after a chunk, over count bytes starting at from. The
    // bytes are indexed unchecked, so the range must lie inside the string.
    static std::uint32_t Crc32(const std::string& bytes, std::size_t from, std::size_t count)
    {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = from; i < from + count; ++i) {
            crc ^= static_cast<std::uint8_t>(bytes[i]);
            // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch. The constant is the bit-reversed form, which
            // goes with shifting right.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    }

    // Overwrites size bytes in place, most significant first, and leaves the string's length
    // alone: 3000 in 4 bytes becomes 00 00 0B B8. The target bytes must already exist.
    static void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * (size - 1 - i))) & 0xFFu);
    }
};

TEST_F(TextureTest, SetDataAndGetDataKeepRowsTopFirst)
{
    const auto pixels = Pattern(5, 3);
    Texture2D texture(Device(), 5, 3);
    texture.SetData(pixels);
    EXPECT_EQ(texture.GetPixels(), pixels);

    std::vector<Color> area(2 * 2);
    // Index is y * 5 + x, so the area at (3, 1) covers 8 and 9 in row 1, then 13 and 14 in row 2.
    // A flipped row order would give other pixels.
    texture.GetData(0, Rectangle(3, 1, 2, 2), area);
    EXPECT_EQ(area, (std::vector<Color>{pixels[8], pixels[9], pixels[13], pixels[14]}));

    const std::vector<Color> patch = {Color::Red, Color::Green};
    // The patch starts at 2 * 5 + 1 = 11; index 10, just left of it, must keep its old pixel.
    texture.SetData(0, Rectangle(1, 2, 2, 1), patch);
    const auto after = texture.GetPixels();
    EXPECT_EQ(after[11], Color::Red);
    EXPECT_EQ(after[12], Color::Green);
    EXPECT_EQ(after[10], pixels[10]);

    // One pixel short of the 15 needed, then an area reaching x = 6 in a texture 5 wide, then a
    // zero width.
    EXPECT_THROW(texture.SetData(std::vector<Color>(14)), InvalidArgumentError);
    EXPECT_THROW(texture.SetData(0, Rectangle(4, 0, 2, 1), patch), InvalidArgumentError);
    EXPECT_THROW(Texture2D(Device(), 0, 4), InvalidArgumentError);
}

TEST_F(TextureTest, MipLevelsHaveTheirOwnData)
{
    Texture2D texture(Device(), 8, 4, true, SurfaceFormat::Color);
    // Halving down to one pixel gives 8x4, 4x2, 2x1 and 1x1. Level 2 therefore holds two pixels,
    // and the last valid index is 3.
    EXPECT_EQ(texture.LevelCount(), 4);
    const std::vector<Color> level2(2 * 1, Color::Gold);
    texture.SetData(2, std::nullopt, level2);
    std::vector<Color> read(2);
    texture.GetData(2, std::nullopt, read);
    EXPECT_EQ(read, level2);
    EXPECT_THROW(texture.SetData(4, std::nullopt, level2), InvalidArgumentError);
}

// One byte a pixel, in rows of any width, sampled as premultiplied white of that coverage.
TEST_F(TextureTest, ACoverageTextureKeepsOneByteAPixelAndSamplesAsWhite)
{
    // Five bytes a row is not a multiple of 4, so a transfer that assumed padded rows would shift
    // the second and third rows.
    const std::vector<std::uint8_t> coverage = {0, 40, 80, 120, 160, 200, 255, 10, 20, 30, 50, 70, 90, 110, 130};
    Texture2D texture(Device(), 5, 3, false, SurfaceFormat::Coverage);
    texture.SetData(coverage);
    std::vector<std::uint8_t> read(coverage.size());
    texture.GetData(read);
    EXPECT_EQ(read, coverage);
    std::vector<std::uint8_t> area(2 * 2);
    texture.GetData(0, Rectangle(3, 1, 2, 2), area);
    EXPECT_EQ(area, (std::vector<std::uint8_t>{coverage[8], coverage[9], coverage[13], coverage[14]}));
    std::vector<Color> white;
    for (std::uint8_t c : coverage) white.emplace_back(c, c, c, c);
    EXPECT_EQ(texture.GetPixels(), white);
    // The count matches the pixels, so it is the four-byte element type that is refused for a
    // one-byte format.
    EXPECT_THROW(texture.SetData(std::vector<Color>(coverage.size())), InvalidArgumentError);

    RenderTarget2D target(Device(), 5, 3);
    SpriteBatch batch(Device());
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Transparent);
    // Opaque blending stores the sampled value unmixed, and point sampling at the same 5 x 3 size
    // maps one texel to one pixel, so the target can be compared exactly.
    batch.Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::PointClamp);
    batch.Draw(texture, Vector2::Zero, Color::White);
    batch.End();
    Device().SetRenderTarget(nullptr);
    EXPECT_EQ(target.GetPixels(), white);
}

// Rows of one byte a pixel read back whole, within the caller's bytes, whatever alignment the pixel
// reads before left; each read puts back the alignment it found.
TEST_F(TextureTest, ACoverageTextureOfAnyWidthReadsBackAfterOtherReadBacks)
{
    // Asks GL itself for the current row alignment of pixel reads, so a change made by any code on
    // this context is seen.
    const auto alignment = [] {
        GLint value = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &value);
        return value;
    };
    struct Case {
        const char* Before;
        std::function<void()> Read;
    };
    // Rows of five four-byte pixels, which an alignment of 8 would pad.
    RenderTarget2D other(Device(), 5, 2);
    PixelReadback readback(Device(), 5, 2, 1);
    // Each read-back its own colour, so that one that wrote nothing does not show the last one's.
    const auto readBack = [&](Color color) {
        other.SetData(std::vector<Color>(10, color));
        const GLint found = alignment();
        readback.Start(other);
        // Checked straight after Start, before Take, so a changed alignment is pinned on starting
        // the read.
        EXPECT_EQ(alignment(), found) << "the read-back left another alignment";
        std::vector<std::uint8_t> frame(readback.FrameBytes());
        readback.Take(frame);
        std::vector<std::uint8_t> expected;
        // The frame is expected as tightly packed R, G, B, A bytes: 10 pixels make 40, with no gap
        // between the two rows.
        for (int i = 0; i < 10; ++i) expected.insert(expected.end(), {color.R, color.G, color.B, color.A});
        EXPECT_EQ(frame, expected) << "the read-back's rows";
    };
    // The alignment outlives a case, so the order matters: the last case sets 8 again itself
    // instead of relying on what the case before it left.
    const std::vector<Case> cases = {
        {"a read-back of another target", [&] { readBack(Color::Gold); }},
        {"an alignment of 4 left by other code", [] { glPixelStorei(GL_PACK_ALIGNMENT, 4); }},
        {"an alignment of 8 left by other code", [] { glPixelStorei(GL_PACK_ALIGNMENT, 8); }},
        {"a read-back of another target after an alignment of 8",
         [&] {
             glPixelStorei(GL_PACK_ALIGNMENT, 8);
             readBack(Color(20, 90, 160, 255));
         }},
    };
    const std::vector<std::uint8_t> coverage = {0, 40, 80, 120, 160, 200, 255, 10, 20, 30, 50, 70, 90, 110, 130};
    Texture2D texture(Device(), 5, 3, false, SurfaceFormat::Coverage);
    texture.SetData(coverage);
    // This value, 165, does not occur in the coverage data, so a stray copy of a pixel cannot pass
    // for an untouched guard byte.
    constexpr std::uint8_t Guard = 0xA5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        c.Read();
        const GLint found = alignment();
        // The caller's bytes, then bytes of no one that must stay as they are.
        std::vector<std::uint8_t> read(coverage.size() + 16, Guard);
        // With rows padded to 8 bytes the read would span 8 + 8 + 5 = 21 bytes instead of 15. The
        // 16 guard bytes are enough to catch that overrun inside the vector.
        texture.GetData(read.data(), coverage.size());
        EXPECT_EQ(std::vector<std::uint8_t>(read.begin(), read.begin() + 15), coverage);
        EXPECT_EQ(std::vector<std::uint8_t>(read.begin() + 15, read.end()), std::vector<std::uint8_t>(16, Guard))
            << "the read wrote past the caller's bytes";
        std::vector<std::uint8_t> area(2 * 2);
        texture.GetData(0, Rectangle(3, 1, 2, 2), area);
        EXPECT_EQ(area, (std::vector<std::uint8_t>{coverage[8], coverage[9], coverage[13], coverage[14]}));
        EXPECT_EQ(alignment(), found) << "the read left another alignment";
    }
}

TEST_F(TextureTest, PngSavedThenLoadedIsIdentical)
{
    const auto pixels = Pattern(7, 5);
    const std::string png = Encode(pixels, 7, 5, false);
    // A PNG opens with a non-text byte, so the letters start at index 1.
    ASSERT_EQ(png.substr(1, 3), "PNG");

    // Without processing every byte comes back.
    EXPECT_EQ(Decode(png, nullptr)->GetPixels(), pixels);

    // The loader's default clears the colour of fully transparent pixels and keeps the rest straight.
    auto expected = pixels;
    for (Color& c : expected)
        if (c.A == 0) c = Color(0, 0, 0, 0);
    const auto loaded = Decode(png);
    EXPECT_EQ(loaded->Width(), 7);
    EXPECT_EQ(loaded->Height(), 5);
    EXPECT_EQ(loaded->GetPixels(), expected);

    // Premultiplying: c × (alpha / 255), truncated.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The division comes first and in float, as rounding could differ in another order. Pixel
        // (1, 0) has red 20 and alpha 60: 20 * 60 / 255 is about 4.7, which becomes 4.
        const float alpha = pixels[i].A / 255.0f;
        const auto scale = [alpha](std::uint8_t c) { return static_cast<int>(static_cast<float>(c) * alpha); };
        expected[i] = Color(scale(pixels[i].R), scale(pixels[i].G), scale(pixels[i].B), pixels[i].A);
    }
    EXPECT_EQ(Decode(png, DefaultColorProcessors::PremultiplyAlpha)->GetPixels(), expected);
}

TEST_F(TextureTest, JpegKeepsTheColoursApproximatelyAndDropsAlpha)
{
    std::vector<Color> pixels;
    // A gentle gradient, since JPEG is lossy and sharp changes between neighbours would stray
    // further than the tolerance of 8. The alpha of 77 is there to be lost: loaded pixels must
    // have 255.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) pixels.emplace_back(100 + 4 * x, 50 + 2 * y, 200, 77);
    const std::string jpeg = Encode(pixels, 16, 16, true);
    // FF D8 is the marker that starts a JPEG stream.
    ASSERT_EQ(static_cast<std::uint8_t>(jpeg[0]), 0xFF);
    ASSERT_EQ(static_cast<std::uint8_t>(jpeg[1]), 0xD8);
    const auto loaded = Decode(jpeg)->GetPixels();
    ASSERT_EQ(loaded.size(), pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        ASSERT_TRUE(Near(loaded[i], Color(pixels[i], 255), 8)) << i;
}

TEST_F(TextureTest, ImageWhoseHeaderExceedsTheLimitIsRefusedBeforeDecoding)
{
    // A real 2 x 2 PNG whose header claims 3000 x 2500: its pixel data is far too short for that size.
    std::string png = Encode(Pattern(2, 2), 2, 2, false);
    // After the 8-byte signature and the 4-byte chunk length, the header chunk's type is at 12,
    // its width at 16, its height at 20 and its checksum at 29.
    PutBigEndian(png, 16, 3000, 4);
    PutBigEndian(png, 20, 2500, 4);
    // The checksum covers the 4 type bytes and 13 data bytes. Left stale, it could get the image
    // refused as corrupt, and the size limit would go untested.
    PutBigEndian(png, 29, Crc32(png, 12, 17), 4);
    try {
        Decode(png, DefaultColorProcessors::ZeroTransparentPixels, 2048);
        FAIL() << "the image was accepted";
    } catch (const ImageTooLargeError& error) {
        EXPECT_EQ(error.Width(), 3000);
        EXPECT_EQ(error.Height(), 2500);
    }
    // Within the limit the same bytes reach the decoder, which finds the data short.
    try {
        // ImageTooLargeError is caught ahead of InvalidDataError, so a refusal by size fails the
        // test even if one type derives from the other.
        Decode(png, DefaultColorProcessors::ZeroTransparentPixels, 4096);
        FAIL() << "the image was accepted";
    } catch (const ImageTooLargeError&) {
        FAIL() << "refused by size within the limit";
    } catch (const InvalidDataError&) {
    }

    std::string jpeg = Encode(Pattern(2, 2), 2, 2, true);
    // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow it,
    // which puts the height at +5 and the width at +7.
    const auto frame = jpeg.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    // Height precedes width here. Just the width of 5000 passes the limit of 4096, so one side
    // over it must be enough for a refusal.
    PutBigEndian(jpeg, frame + 5, 1200, 2);
    PutBigEndian(jpeg, frame + 7, 5000, 2);
    try {
        Decode(jpeg, DefaultColorProcessors::ZeroTransparentPixels, 4096);
        FAIL() << "the image was accepted";
    } catch (const ImageTooLargeError& error) {
        EXPECT_EQ(error.Width(), 5000);
        EXPECT_EQ(error.Height(), 1200);
    }
}

TEST_F(TextureTest, UnreadableStreamsAreInvalidData)
{
    EXPECT_THROW(Decode("GIF89a and more"), InvalidDataError);
    EXPECT_THROW(Decode(""), InvalidDataError);
    std::string png = Encode(Pattern(3, 3), 3, 3, false);
    // Byte 30 lies in the header chunk's checksum, so the sizes stay plausible and the mismatch
    // alone makes the image invalid.
    png[30] = static_cast<char>(png[30] ^ 0x55);
    EXPECT_THROW(Decode(png), InvalidDataError);
    std::string jpeg = Encode(Pattern(3, 3), 3, 3, true);
    // The cut keeps the opening marker, so the stream is still recognisable as a JPEG but ends
    // early.
    EXPECT_THROW(Decode(jpeg.substr(0, 40)), InvalidDataError);
}

TEST_F(TextureTest, SavingAtAnotherSizeIsRefused)
{
    Texture2D texture(Device(), 4, 4);
    std::ostringstream stream;
    EXPECT_THROW(texture.SaveAsPng(stream, 8, 8), InvalidArgumentError);
}

} // namespace
} // namespace kitmoor::testing

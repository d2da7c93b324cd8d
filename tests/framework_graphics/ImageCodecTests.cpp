/*
 * Feeds ImageCodec well-formed and damaged PNG and JPEG data and checks pixels, sizes, error
 * messages and, for many refusals, the largest block allocated. The files come from CraftedImages,
 * from the codec's own encoders or from libpng through LibpngFile, and some have bytes altered
 * afterwards. Refusal pairs the message with the allocation, so a test can tell an early check
 * from a failure during decoding. The libpng and libjpeg helpers leave errors by longjmp, so the
 * functions that call setjmp work through pointers, while their callers own the vectors and turn a
 * failure into an exception.
 */
#include "framework/graphics/ImageCodec.h"
#include "support/Base64.h"
#include "support/Errors.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures_alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <optional>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace kitmoor {
namespace {

using testing::CraftedImages;

// The RGBA bytes of an 8192 by 8192 image: 268,435,456, or 256 MiB.
constexpr std::size_t FullImage = std::size_t{8192} * 8192 * 4;

// The message of the decoder's refusal, and the largest block it asked for on the way.
std::pair<std::string, std::size_t> Refusal(const std::vector<std::uint8_t>& bytes)
{
    // Constructed before the decode and read before it goes out of scope, so the decoder's
    // allocations fall within its lifetime.
    const testing::AllocationCounter counter;
    std::string message = testing::MessageOf<InvalidDataError>([&] { ImageCodec::Decode(bytes, 8192); });
    return {message, counter.Largest()};
}

TEST(ImageCodec, ATruncatedPngOfTheLargestSizeFailsBeforeItsPixelsAreAllocated)
{
    const std::vector<std::uint8_t> zero = CraftedImages::Png(8192, 8192, 0, 16);
    // The prefix keeps 109 bytes, so the crafted file must be at least that long.
    const auto [message, allocated] = Refusal(std::vector<std::uint8_t>(zero.begin(), zero.begin() + 109));
    EXPECT_EQ(message, "Could not decode the PNG image: the image data is shorter than its size needs.");
    // One MiB is far below the 256 MiB of the full image, so a pixel buffer made before the length
    // check would fail here.
    EXPECT_LT(allocated, std::size_t{1} << 20);

    // Long enough to pass for its size, but its data ends after 900 rows: only the rows that arrived
    // are paid for.
    const auto [cutMessage, cutAllocated] = Refusal(CraftedImages::Png(8192, 8192, 400, 900));
    EXPECT_NE(cutMessage.find("PNG"), std::string::npos) << cutMessage;
    // The absence of this text shows that the file got past the plain length check and was refused
    // by a later one.
    EXPECT_EQ(cutMessage.find("shorter than its size needs"), std::string::npos) << cutMessage;
    // The limit is 67,108,864 bytes. The 900 rows would need 900 * 8192 * 4 = 29,491,200 as RGBA,
    // so it leaves room for them but not for the whole image.
    EXPECT_LT(cutAllocated, FullImage / 4);
}

TEST(ImageCodec, AWholePngStillDecodesRowByRow)
{
    const ImageCodec::Image image = ImageCodec::Decode(CraftedImages::Png(300, 700), 8192);
    EXPECT_EQ(image.Width, 300);
    EXPECT_EQ(image.Height, 700);
    EXPECT_EQ(image.Rgba, std::vector<std::uint8_t>(std::size_t{300} * 700 * 4, 0));
}

TEST(ImageCodec, APngWhoseDataChecksumIsWrongStillDecodes)
{
    // One opaque white pixel, grey with alpha, whose IDAT checksum does not match its data: the
    // suites' thumbnail.
    const std::vector<std::uint8_t> png = Base64::Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+aPj8AAAAASUVORK5CYII=");
    const ImageCodec::Image image = ImageCodec::Decode(png, 8192);
    EXPECT_EQ(image.Width, 1);
    EXPECT_EQ(image.Height, 1);
    EXPECT_EQ(image.Rgba, (std::vector<std::uint8_t>{255, 255, 255, 255}));

    // Data that does not inflate is still refused.
    std::vector<std::uint8_t> broken = png;
    // After the 8-byte signature, the 25-byte IHDR chunk and the 8 bytes of IDAT length and type,
    // offset 41 is the first byte of the zlib stream. Inverting it turns compression method 8 into
    // 7, which zlib does not accept.
    broken[41] ^= 0xFF;
    EXPECT_NE(testing::MessageOf<InvalidDataError>([&] { ImageCodec::Decode(broken, 8192); }).find("PNG"),
              std::string::npos);
}

TEST(ImageCodec, ATruncatedJpegClaimingTheLargestSizeFailsFast)
{
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const auto cut = CraftedImages::ClaimingJpeg(CraftedImages::Jpeg(64, 64, progressive), 8192, 8192, 600);
        const auto [message, allocated] = Refusal(cut);
        EXPECT_NE(message.find("shorter than its size needs"), std::string::npos) << message;
        // A buffer for 8192 by 8192 pixels would exceed this limit 256 times over, so the refusal
        // has to come before one is made.
        EXPECT_LT(allocated, std::size_t{1} << 20);
    }
}

TEST(ImageCodec, AJpegCutInItsScanDataIsRefusedNotFilledWithGrey)
{
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const std::vector<std::uint8_t> whole = CraftedImages::Jpeg(512, 512, progressive);
        // The whole file must decode first, so that the refusal below can be put down to the cut
        // alone.
        EXPECT_EQ(ImageCodec::Decode(whole, 8192).Width, 512);
        const auto [message, allocated] = Refusal(std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
        // This is a different message from that of the length check: half of the file is still
        // long enough for its size, and the missing data is noticed later.
        EXPECT_NE(message.find("ends early"), std::string::npos) << message;
    }
}

TEST(ImageCodec, ProgressiveJpegsAreDecodedUpToAHundredScans)
{
    // A progressive file of the same size decodes, so the refusal below comes from what the last
    // argument changes and not from the format or the dimensions.
    const ImageCodec::Image real = ImageCodec::Decode(CraftedImages::Jpeg(96, 80, true), 8192);
    EXPECT_EQ(real.Width, 96);
    EXPECT_EQ(real.Height, 80);
    const auto [message, allocated] = Refusal(CraftedImages::Jpeg(96, 80, true, true));
    EXPECT_NE(message.find("more scans"), std::string::npos) << message;
}

// How a PNG is written: the libpng writer's layout and compression choices.
struct PngLayout {
    // The defaults describe plain 8-bit RGBA, so a test sets just the choices it is about.
    int ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int BitDepth = 8;
    bool Interlaced = false;
    int Level = Z_DEFAULT_COMPRESSION;
    int Strategy = Z_DEFAULT_STRATEGY;
    // The image data is split into chunks of at most this many bytes.
    std::size_t ChunkSize = 8192;
    // Left empty, no PLTE chunk is written.
    std::vector<png_color> Palette;
    // Alpha for the first palette entries; entries beyond its end are opaque. It shares the tRNS
    // chunk with ColorKey, so a layout sets at most one of the two.
    std::vector<png_byte> PaletteAlpha;
    // The colour to make transparent, in samples of the file's own bit depth.
    std::optional<png_color_16> ColorKey;
};

// The growing output, which libpng hands back to AppendPng as its I/O pointer.
struct PngWriting {
    std::vector<std::uint8_t> File;
};

void AppendPng(png_structp png, png_bytep data, png_size_t count)
{
    auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
    // libpng delivers the file in pieces and in order, so appending them rebuilds it.
    writing->File.insert(writing->File.end(), data, data + count);
}

// The rows are the file's own samples, packed as the layout says (16-bit samples big-endian).
bool WritePngRows(PngWriting* writing, const PngLayout* layout, std::uint32_t width, std::uint32_t height, png_bytepp rows)
{
    // With no error handlers given, a libpng error prints its message and jumps to the setjmp
    // below. The parameters and locals here are plain pointers, so the jump skips no destructor in
    // this function, and png and info keep their values because they are not reassigned after
    // setjmp.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, writing, AppendPng, nullptr);
    png_set_compression_level(png, layout->Level);
    png_set_compression_strategy(png, layout->Strategy);
    png_set_compression_buffer_size(png, layout->ChunkSize);
    png_set_IHDR(png, info, width, height, layout->BitDepth, layout->ColorType,
                 layout->Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // png_write_info emits PLTE and tRNS together with the header, so both have to be set before
    // it is called.
    if (!layout->Palette.empty())
        png_set_PLTE(png, info, layout->Palette.data(), static_cast<int>(layout->Palette.size()));
    if (!layout->PaletteAlpha.empty())
        png_set_tRNS(png, info, layout->PaletteAlpha.data(), static_cast<int>(layout->PaletteAlpha.size()), nullptr);
    // A colour key passes no alpha array and a count of 0; the palette form above passes the array
    // and no colour.
    if (layout->ColorKey) png_set_tRNS(png, info, nullptr, 0, &*layout->ColorKey);
    png_write_info(png, info);
    // This call runs the Adam7 passes itself when the layout is interlaced, so the rows are
    // full-width rows in either case.
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::vector<std::uint8_t> LibpngFile(const PngLayout& layout, std::uint32_t width, std::uint32_t height,
                                     std::vector<std::uint8_t> samples)
{
    // The stride comes from the samples, so they must hold whole rows and height must not be zero.
    // At 61 RGBA pixels a row is 244 bytes; two rows of two 2-bit pixels are 2 bytes, giving a
    // stride of 1.
    const std::size_t stride = samples.size() / height;
    std::vector<png_bytep> rows(height);
    // The rows point into samples, which is taken by value because libpng wants mutable pointers
    // and which outlives the write.
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = samples.data() + y * stride;
    PngWriting writing;
    if (!WritePngRows(&writing, &layout, width, height, rows.data())) throw std::runtime_error("libpng could not write");
    return writing.File;
}

// The file with its header's height replaced (and the header's checksum with it).
std::vector<std::uint8_t> ClaimingHeight(std::vector<std::uint8_t> file, std::uint32_t height)
{
    // IHDR comes first, so its height is at 8 (signature) + 8 (length and type) + 4 (width) = 20,
    // big-endian: 8192 becomes 00 00 20 00.
    for (int i = 0; i < 4; ++i) file[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    // The checksum covers the chunk's type and its 13 data bytes, 17 bytes from offset 12, but not
    // the length field. It is stored right after them, at 29.
    const auto crc = static_cast<std::uint32_t>(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return file;
}

// Flat areas, gradients and noise, so that every kind of deflate block is written.
std::vector<std::uint8_t> BusyRgba(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    // A fixed seed gives the same image on every run. The generator wraps modulo 2^32 by unsigned
    // arithmetic, and the top byte is taken because the low bits of such a generator repeat
    // quickly.
    std::uint32_t random = 11;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        random = random * 1664525u + 1013904223u;
        const std::size_t y = i / (std::size_t{width} * 4);
        // Rows cycle through noise, the constant 40 and a gradient of the pixel index modulo 256.
        // At width 61, byte 300 is in row 1 and gives 40, and byte 500 is in row 2 and gives 500 /
        // 4 = 125.
        rgba[i] = y % 3 == 0 ? static_cast<std::uint8_t>(random >> 24) : y % 3 == 1 ? std::uint8_t{40} : static_cast<std::uint8_t>(i / 4);
    }
    return rgba;
}

TEST(ImageCodec, GreyPngsKeepOneBytePerPixelAndOnlyThey)
{
    std::vector<std::uint8_t> grey;
    // The values run from 0 to 20 * 12 = 240, so none wraps and all differ, which exposes a
    // swapped or shifted pixel.
    for (int i = 0; i < 7 * 3; ++i) grey.push_back(static_cast<std::uint8_t>(i * 12));
    const auto png = ImageCodec::EncodeGreyPng(grey.data(), 7, 3);
    const ImageCodec::GreyImage decoded = ImageCodec::DecodeGrey(png, 8192);
    EXPECT_EQ(decoded.Width, 7);
    EXPECT_EQ(decoded.Height, 3);
    EXPECT_EQ(decoded.Pixels, grey);
    // As any other PNG, it decodes to opaque RGBA of its greys.
    const ImageCodec::Image rgba = ImageCodec::Decode(png, 8192);
    ASSERT_EQ(rgba.Rgba.size(), grey.size() * 4);
    for (std::size_t i = 0; i < grey.size(); ++i)
        EXPECT_EQ((std::array<std::uint8_t, 4>{rgba.Rgba[i * 4], rgba.Rgba[i * 4 + 1], rgba.Rgba[i * 4 + 2],
                                               rgba.Rgba[i * 4 + 3]}),
                  (std::array<std::uint8_t, 4>{grey[i], grey[i], grey[i], 255}));
    // Only the width of 7 exceeds the limit of 6; the height of 3 is within it.
    EXPECT_THROW(ImageCodec::DecodeGrey(png, 6), ImageTooLargeError);

    // Four RGBA pixels with every channel at 200. Equal red, green and blue do not make the
    // encoded file a plain grey one.
    const std::vector<std::uint8_t> colour(4 * 4, 200);
    const auto colourPng = ImageCodec::EncodePng(colour.data(), 2, 2);
    EXPECT_NE(testing::MessageOf<InvalidDataError>([&] { ImageCodec::DecodeGrey(colourPng, 8192); }).find("not plain grey"),
              std::string::npos);
    EXPECT_THROW(ImageCodec::DecodeGrey(ImageCodec::EncodeJpeg(colour.data(), 2, 2, 90), 8192), InvalidDataError);
}

TEST(ImageCodec, PngsOfEveryLayoutAndCompressionDecodeToTheirPixels)
{
    // Neither side is a multiple of 8, so the Adam7 grid is cut off at the right and bottom edges.
    constexpr std::uint32_t Width = 61;
    constexpr std::uint32_t Height = 37;
    const std::vector<std::uint8_t> rgba = BusyRgba(Width, Height);
    // The settings steer which deflate blocks appear: level 0 stores the bytes, Z_FIXED uses the
    // fixed codes, Z_HUFFMAN_ONLY writes no matches and Z_RLE matches only at distance one.
    const struct {
        bool Interlaced;
        int Level;
        int Strategy;
        std::size_t ChunkSize;
    } cases[] = {
        {false, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, 8192}, {true, Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, 8192},
        {false, 0, Z_DEFAULT_STRATEGY, 8192},                     {true, 9, Z_FILTERED, 64},
        {false, 9, Z_RLE, 100},                                   {true, 1, Z_HUFFMAN_ONLY, 8192},
        {false, 6, Z_FIXED, 1},
    };
    for (const auto& c : cases) {
        // Names the failing case by its numbers, such as "1 9 1 64" for the interlaced Z_FILTERED
        // one.
        SCOPED_TRACE(std::to_string(c.Interlaced) + " " + std::to_string(c.Level) + " " + std::to_string(c.Strategy) + " " +
                     std::to_string(c.ChunkSize));
        PngLayout layout;
        layout.Interlaced = c.Interlaced;
        layout.Level = c.Level;
        layout.Strategy = c.Strategy;
        layout.ChunkSize = c.ChunkSize;
        const std::vector<std::uint8_t> file = LibpngFile(layout, Width, Height, rgba);
        const ImageCodec::Image image = ImageCodec::Decode(file, 8192);
        EXPECT_EQ(image.Width, static_cast<int>(Width));
        EXPECT_EQ(image.Height, static_cast<int>(Height));
        EXPECT_EQ(image.Rgba, rgba);

        // Far more rows than the data holds: refused before any row is decoded. (A claim of only a
        // little more is left to the decoder, which fails on the missing rows.)
        const auto [message, allocated] = Refusal(ClaimingHeight(file, 8192));
        // Uninterlaced, the data inflates to 37 rows of 1 filter byte and 244 sample bytes, 9,065
        // in all, while 8192 rows would need 2,007,040.
        EXPECT_EQ(message, "Could not decode the PNG image: the image data ends before its last row.");
        EXPECT_LT(allocated, std::size_t{1} << 20);
        // With one row too many the test asks just for a PNG error, without fixing which step
        // reports it.
        EXPECT_NE(Refusal(ClaimingHeight(file, Height + 1)).first.find("PNG"), std::string::npos);
    }
}

TEST(ImageCodec, APngCompressedNearDeflatesDensestStillDecodes)
{
    // The file is tiny beside its 16,777,216 bytes of pixels, so a length check that is too strict
    // would wrongly refuse it.
    const ImageCodec::Image image = ImageCodec::Decode(CraftedImages::Png(2048, 2048), 8192);
    EXPECT_EQ(image.Width, 2048);
    EXPECT_EQ(image.Rgba, std::vector<std::uint8_t>(std::size_t{2048} * 2048 * 4, 0));
}

// So narrow that an interlace pass has no columns, and so flat that its data is counted before
// decoding: the empty pass adds no rows to what the data must give.
TEST(ImageCodec, AnInterlacedPngWithAnEmptyPassStillDecodes)
{
    constexpr std::uint32_t Height = 4096;
    constexpr std::uint8_t Colour[] = {200, 30, 90, 255};
    // Adam7's second pass starts at column 4, its fourth at column 2 and its sixth at column 1.
    // Widths 3 and 4 therefore leave one pass empty, width 2 leaves two and width 1 leaves three.
    for (const std::uint32_t width : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(width);
        std::vector<std::uint8_t> rgba(std::size_t{width} * Height * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = Colour[i % 4];
        PngLayout layout;
        layout.Interlaced = true;
        const std::vector<std::uint8_t> file = LibpngFile(layout, width, Height, rgba);
        // Guards the premise that the file is very flat: at width 1 the pixels take 16,384 bytes,
        // so the file must stay under 512.
        ASSERT_LT(file.size() * 32, rgba.size());
        const ImageCodec::Image image = ImageCodec::Decode(file, 8192);
        EXPECT_EQ(image.Width, static_cast<int>(width));
        EXPECT_EQ(image.Height, static_cast<int>(Height));
        EXPECT_EQ(image.Rgba, rgba);
    }
}

TEST(ImageCodec, APngCutAfter900RowsOfTheLargestSizeIsRefusedBeforeItsRowsAreDecoded)
{
    const auto [message, allocated] = Refusal(CraftedImages::Png(8192, 8192, 400, 900));
    EXPECT_EQ(message, "Could not decode the PNG image: the image data ends before its last row.");
    // Tighter than the bound in the first test for the same crafted file: 900 decoded rows would
    // not fit in one MiB.
    EXPECT_LT(allocated, std::size_t{1} << 20);
}

// Transparency from tRNS becomes alpha, and 16-bit samples keep their high byte.
TEST(ImageCodec, PngTransparencyAndSixteenBitSamplesDecodeToEightBitRgba)
{
    using Rgba = std::vector<std::uint8_t>;
    const auto layout = [](int colorType, int bitDepth, std::optional<png_color_16> key = std::nullopt) {
        PngLayout chosen;
        chosen.ColorType = colorType;
        chosen.BitDepth = bitDepth;
        chosen.ColorKey = key;
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            chosen.Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
            // Two alphas for three colours: red is fully transparent, green half so, and blue has
            // no entry and stays opaque.
            chosen.PaletteAlpha = {0, 128};
        }
        return chosen;
    };
    const PngLayout palette = layout(PNG_COLOR_TYPE_PALETTE, 8);
    const PngLayout palette2 = layout(PNG_COLOR_TYPE_PALETTE, 2);
    // The members of png_color_16 are index, red, green, blue and grey, so a grey key goes last
    // and a colour key in the middle three.
    const PngLayout grey = layout(PNG_COLOR_TYPE_GRAY, 8, png_color_16{0, 0, 0, 0, 50});
    // The key is the raw 2-bit sample 1, which decodes to 85 because the four levels are spread
    // over 0 to 255 in steps of 85.
    const PngLayout grey2 = layout(PNG_COLOR_TYPE_GRAY, 2, png_color_16{0, 0, 0, 0, 1});
    const PngLayout rgb = layout(PNG_COLOR_TYPE_RGB, 8, png_color_16{0, 10, 20, 30, 0});
    const PngLayout rgb16 = layout(PNG_COLOR_TYPE_RGB, 16, png_color_16{0, 0x1234, 0x5678, 0x9ABC, 0});
    const PngLayout rgba16 = layout(PNG_COLOR_TYPE_RGB_ALPHA, 16);
    const PngLayout greyAlpha16 = layout(PNG_COLOR_TYPE_GRAY_ALPHA, 16);
    const struct {
        const char* Name;
        PngLayout Layout;
        // Packed rows start at the high bits and are padded to a whole byte: 0b00010000 holds the
        // 2-bit samples 0 and 1, and 0b10110000 holds 2 and 3.
        std::vector<std::uint8_t> Samples; // two rows of two pixels, as the file holds them
        Rgba Expected;
    } cases[] = {
        {"palette", palette, {0, 1, 2, 1}, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 255, 0, 128}},
        {"palette of 2 bits", palette2, {0b00010000, 0b10010000}, {255, 0, 0, 0, 0, 255, 0, 128, 0, 0, 255, 255, 0, 255, 0, 128}},
        {"grey key", grey, {50, 51, 0, 255}, {50, 50, 50, 0, 51, 51, 51, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey key of 2 bits", grey2, {0b00010000, 0b10110000}, {0, 0, 0, 255, 85, 85, 85, 0, 170, 170, 170, 255, 255, 255, 255, 255}},
        {"colour key", rgb, {10, 20, 30, 10, 20, 31, 0, 0, 0, 30, 20, 10},
         {10, 20, 30, 0, 10, 20, 31, 255, 0, 0, 0, 255, 30, 20, 10, 255}},
        // The key matches all sixteen bits: the second pixel differs only in its low byte.
        {"colour key of 16 bits", rgb16,
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD, 0x12, 0xFF, 0x00, 0x80, 0xFF, 0xFF,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         {0x12, 0x56, 0x9A, 0, 0x12, 0x56, 0x9A, 255, 0x12, 0x00, 0xFF, 255, 0, 0, 0, 255}},
        {"RGBA of 16 bits", rgba16,
         {0x12, 0xFF, 0xAB, 0xCD, 0x00, 0xFF, 0x80, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x7F, 0xFF, 0x01, 0x00,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF, 0xFE, 0xFF},
         {0x12, 0xAB, 0x00, 0x80, 0xFF, 0x00, 0x7F, 0x01, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE}},
        {"grey and alpha of 16 bits", greyAlpha16, {0x12, 0xFF, 0x80, 0x01, 0xFF, 0x00, 0x00, 0xFF, 0, 0, 0, 0, 0x7F, 0x80, 0x7F, 0x80},
         {0x12, 0x12, 0x12, 0x80, 0xFF, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Two rows of two pixels.
        const ImageCodec::Image image = ImageCodec::Decode(LibpngFile(c.Layout, 2, 2, c.Samples), 8192);
        EXPECT_EQ(image.Width, 2);
        EXPECT_EQ(image.Height, 2);
        // The 16-bit cases tell cutting from rounding: 0x12FF must give 0x12, where scaling to the
        // nearest value would give 0x13.
        EXPECT_EQ(image.Rgba, c.Expected);
    }
}

// The pixels libjpeg gives the file on its own, as RGBA.
struct LibjpegErrors {
    // Must stay the first member: LibjpegFails casts the address of the manager back to the whole
    // struct.
    jpeg_error_mgr Manager{};
    std::jmp_buf Jump{};
};

// libjpeg's error_exit must not return to its caller, so it jumps back into LibjpegRows.
void LibjpegFails(j_common_ptr info) { std::longjmp(reinterpret_cast<LibjpegErrors*>(info->err)->Jump, 1); }

bool LibjpegRows(LibjpegErrors* errors, const std::vector<std::uint8_t>* file, std::vector<std::uint8_t>* rgba)
{
    // Zeroed so that destroying it does no harm if creation itself fails and jumps.
    jpeg_decompress_struct info{};
    info.err = jpeg_std_error(&errors->Manager);
    // Set after jpeg_std_error, which installs a default handler that ends the process.
    errors->Manager.error_exit = LibjpegFails;
    if (setjmp(errors->Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(&info, TRUE);
    // Reading the header picks a default output colour space, so the override goes between that
    // and the start of decompression. This format fills the alpha byte with 255.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output size is settled by jpeg_start_decompress, so the buffer cannot be sized earlier.
    // The vector belongs to the caller and is released there even after a jump.
    rgba->resize(std::size_t{info.output_width} * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        // libjpeg advances output_scanline with each row read, so it also serves as the row index:
        // at width 96, row 10 starts at byte 3,840.
        JSAMPROW row = rgba->data() + std::size_t{info.output_scanline} * info.output_width * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

std::vector<std::uint8_t> LibjpegPixels(const std::vector<std::uint8_t>& file)
{
    LibjpegErrors errors;
    std::vector<std::uint8_t> rgba;
    if (!LibjpegRows(&errors, &file, &rgba)) throw std::runtime_error("libjpeg could not read");
    return rgba;
}

// A comment segment right after the start marker whose bytes look like scan markers.
std::vector<std::uint8_t> WithScanLikeComment(std::vector<std::uint8_t> file)
{
    // FF FE is the comment marker; the two zeros hold the place of the length filled in below.
    std::vector<std::uint8_t> comment = {0xFF, 0xFE, 0, 0};
    // FF DA is the start-of-scan marker. Two hundred of them exceed the cap of a hundred, so a
    // search that does not step over segments would refuse the file.
    for (int i = 0; i < 200; ++i) comment.insert(comment.end(), {0xFF, 0xDA, 0x00, 0x08});
    // The length counts its own two bytes but not the marker: 4 + 800 - 2 = 802, stored as 03 22.
    const std::size_t length = comment.size() - 2;
    comment[2] = static_cast<std::uint8_t>(length >> 8);
    comment[3] = static_cast<std::uint8_t>(length);
    file.insert(file.begin() + 2, comment.begin(), comment.end());
    return file;
}

TEST(ImageCodec, JpegsDecodeToWhatLibjpegGivesThemUpToAHundredScans)
{
    // A baseline file, a progressive one, one exactly at the scan cap and one with misleading
    // comment bytes. Each is compared with libjpeg's own decoding of the same bytes.
    const std::vector<std::uint8_t> files[] = {
        CraftedImages::Jpeg(96, 80, false),
        CraftedImages::Jpeg(96, 80, true),
        CraftedImages::JpegOfScans(96, 80, 100),
        WithScanLikeComment(CraftedImages::Jpeg(96, 80, true)),
    };
    for (const std::vector<std::uint8_t>& file : files) {
        const ImageCodec::Image image = ImageCodec::Decode(file, 8192);
        EXPECT_EQ(image.Width, 96);
        EXPECT_EQ(image.Height, 80);
        EXPECT_EQ(image.Rgba, LibjpegPixels(file));
    }
}

TEST(ImageCodec, AJpegOfMoreScansThanTheCapIsRefusedBeforeItsScansAreRead)
{
    // The second scan names a component the frame does not have: reading the scans would fail on it.
    std::vector<std::uint8_t> file = CraftedImages::JpegOfScans(96, 80, 101);
    // Counts the scan markers while looking for the second, and keeps counting after it for the
    // assertion below.
    int scans = 0;
    // After the marker come two length bytes and the component count, so the first component's id
    // is at offset 5. The loop bound keeps that write inside the file.
    for (std::size_t at = 2; at + 5 < file.size(); ++at)
        if (file[at] == 0xFF && file[at + 1] == 0xDA && ++scans == 2) file[at + 5] = 9;
    // Makes sure the file really is over the cap; otherwise the refusal would prove nothing about
    // it.
    ASSERT_GE(scans, 101);
    const auto [message, allocated] = Refusal(file);
    // The exact text shows that the count was checked first, as the bad component would have
    // produced another error.
    EXPECT_EQ(message, "Could not decode the JPEG image: the image has more scans than a real file.");
}

} // namespace
} // namespace kitmoor

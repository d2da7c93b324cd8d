/*
 * Checks how ImageHeaders reads a picture's width and height from the leading bytes of PNG and
 * JPEG data, and when it gives no size. ImageSamples builds the sample files; the tests then cut
 * them or overwrite single bytes at fixed offsets, so a change to the layout it writes also moves
 * those offsets. Sizes are compared as width then height, although a JPEG frame stores the height
 * first.
 */
#include "support/ImageHeaders.h"

#include "tests/fixtures/ImageSamples.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

using testing::ImageSamples;
using Bytes = ImageSamples::Bytes;

TEST(ImageHeaders, PngSizeComesFromIhdr)
{
    EXPECT_EQ(ImageHeaders::Png(ImageSamples::Png(1024, 7)), (ImageSize{1024, 7}));
    // Four different bytes reveal a wrong byte order, and 0xFFFFFFFF shows that a size uses the
    // full unsigned 32 bits.
    EXPECT_EQ(ImageHeaders::Png(ImageSamples::Png(0x01020304, 0xFFFFFFFF)), (ImageSize{0x01020304, 0xFFFFFFFF}));
    // The bare minimum: signature, chunk length, type and the two sizes.
    const Bytes png = ImageSamples::Png(3, 4);
    EXPECT_EQ(ImageHeaders::Png(Bytes(png.begin(), png.begin() + 24)), (ImageSize{3, 4}));
}

TEST(ImageHeaders, PngRefusesOtherHeaders)
{
    const Bytes png = ImageSamples::Png(3, 4);
    // One byte short of the minimum: 8 signature + 4 length + 4 type + 8 sizes = 24.
    EXPECT_FALSE(ImageHeaders::Png(Bytes(png.begin(), png.begin() + 23)));
    Bytes badSignature = png;
    badSignature[7] = 0x0B;
    EXPECT_FALSE(ImageHeaders::Png(badSignature));
    Bytes otherChunk = png;
    // Byte 12 is the first letter of the chunk type, after 8 signature and 4 length bytes; the
    // type must match in case too.
    otherChunk[12] = 'i';
    EXPECT_FALSE(ImageHeaders::Png(otherChunk));
    EXPECT_FALSE(ImageHeaders::Png(ImageSamples::Jpeg(3, 4)));
    EXPECT_FALSE(ImageHeaders::Png(Bytes{}));
}

TEST(ImageHeaders, JpegSizeComesFromTheFirstFrameHeader)
{
    for (const std::uint8_t marker : {0xC0, 0xC1, 0xC2})
        EXPECT_EQ(ImageHeaders::Jpeg(ImageSamples::Jpeg(640, 480, marker)), (ImageSize{640, 480})) << int{marker};
    EXPECT_EQ(ImageHeaders::Jpeg(ImageSamples::Jpeg(0xFFFF, 1)), (ImageSize{0xFFFF, 1}));
}

TEST(ImageHeaders, JpegFrameRightAfterTheStart)
{
    Bytes bytes = {0xFF, 0xD8};
    ImageSamples::Segment(bytes, 0xC0, ImageSamples::Frame(16, 9));
    EXPECT_EQ(ImageHeaders::Jpeg(bytes), (ImageSize{16, 9}));
}

TEST(ImageHeaders, JpegWalkSkipsFillBytesMarkersWithoutLengthAndShortFrames)
{
    Bytes bytes = {0xFF, 0xD8};
    ImageSamples::Segment(bytes, 0xE1, Bytes(20, 0));
    // Fill bytes before a marker, then restart and TEM markers that carry no length.
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF, 0xD3, 0xFF, 0x01});
    // A frame header too short to hold a size is stepped over.
    ImageSamples::Segment(bytes, 0xC0, {8, 0, 5, 0});
    // 0xC4 lies among the frame marker values but announces a Huffman table, so the walk has to
    // step over it by its length.
    ImageSamples::Segment(bytes, 0xC4, Bytes(30, 0));
    ImageSamples::Segment(bytes, 0xC2, ImageSamples::Frame(100, 200));
    ImageSamples::Scan(bytes);
    EXPECT_EQ(ImageHeaders::Jpeg(bytes), (ImageSize{100, 200}));
}

TEST(ImageHeaders, JpegWithoutAReadableFrameHasNoSize)
{
    struct Case {
        const char* Name;
        Bytes Data;
    };
    const Bytes good = ImageSamples::Jpeg(64, 32);
    // SOI + APP0 (18) + DQT (69) put the frame header at byte 89.
    const std::size_t frameAt = 2 + 18 + 69;
    std::vector<Case> cases;
    {
        Bytes c3 = good;
        c3[frameAt + 1] = 0xC3;
        cases.push_back({"lossless frame C3", c3});
    }
    {
        // The walk ends at the scan, so the well-formed 64x32 frame behind it does not count.
        Bytes bytes = {0xFF, 0xD8};
        ImageSamples::Scan(bytes);
        ImageSamples::Segment(bytes, 0xC0, ImageSamples::Frame(64, 32));
        cases.push_back({"scan before the frame", bytes});
    }
    {
        Bytes bytes = {0xFF, 0xD8, 0xFF, 0xD9};
        ImageSamples::Segment(bytes, 0xC0, ImageSamples::Frame(64, 32));
        cases.push_back({"end of image before the frame", bytes});
    }
    // Eight bytes of the frame segment (marker 2, length 2, precision 1, height 2, width 1) leave
    // out the low byte of the width.
    cases.push_back({"truncated inside the frame", Bytes(good.begin(), good.begin() + frameAt + 8)});
    cases.push_back({"truncated before the frame", Bytes(good.begin(), good.begin() + frameAt)});
    {
        Bytes shortLength = good;
        // APP0 starts at byte 2, so its length is in bytes 4 and 5. It becomes 1, less than the
        // two bytes the length itself takes.
        shortLength[2 + 2] = 0;
        shortLength[2 + 3] = 1;
        cases.push_back({"segment length below 2", shortLength});
    }
    {
        Bytes longLength = good;
        // The length 0x0010 becomes 0x7F10, 32528 bytes, far more than the file holds.
        longLength[2 + 2] = 0x7F;
        cases.push_back({"segment length past the end", longLength});
    }
    {
        Bytes noMarker = good;
        noMarker[2] = 0x00;
        cases.push_back({"no marker after the start", noMarker});
    }
    cases.push_back({"no start of image", Bytes(good.begin() + 2, good.end())});
    cases.push_back({"only the start", Bytes{0xFF, 0xD8}});
    cases.push_back({"fill bytes to the end", Bytes{0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}});
    cases.push_back({"a png", ImageSamples::Png(64, 32)});
    for (const Case& c : cases) EXPECT_FALSE(ImageHeaders::Jpeg(c.Data)) << c.Name;
}

TEST(ImageHeaders, JpegSmallestFrameMustFitInsideTheFile)
{
    // Length 8 covers itself (2), precision (1), height 2 (2), width 3 (2) and the component count
    // (1).
    Bytes bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0, 8, 8, 0, 2, 0, 3, 1};
    EXPECT_EQ(ImageHeaders::Jpeg(bytes), (ImageSize{3, 2}));
    // Only the component count goes. Both sizes are still there, but the segment now ends past the
    // file.
    bytes.pop_back();
    EXPECT_FALSE(ImageHeaders::Jpeg(bytes));
}

} // namespace
} // namespace kitmoor

/*
 * Checks the steps of the optimizer that work on plain bytes and numbers, without a graphics
 * device. Dimensions reads a picture's size from its header, TargetSize and PassSizes plan the way
 * down to the limit, and StraightenAlpha repairs the colours read back after drawing. The header
 * cases are mostly small made-up files, each aimed at one branch of the marker walk or one limit.
 */
#include "editor/article/ParticleTextureOptimizer.h"
#include "support/Errors.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Optimizer = ParticleTextureOptimizer;

// A JPEG of nothing but markers: start of image, the given segments, then zeros so the walk has room.
Bytes MarkerJpeg(std::initializer_list<std::uint8_t> segments)
{
    Bytes file = {0xFF, 0xD8};
    file.insert(file.end(), segments);
    // With 24 more bytes even a file of few markers is longer than the 23 bytes refused below, so
    // a refusal is due to the markers and not to the length.
    file.resize(file.size() + 24, 0);
    return file;
}

TEST(ParticleTextureOptimizerTest, DimensionsReadTheHeaderOfTheNamedFormat)
{
    struct Case {
        const char* Title;
        Bytes File;
        const char* Name;
        ImageSize Size;
    };
    // A JPEG frame holds its length, one precision byte, then the height before the width: 01 00
    // 02 00 reads as 256 high and 512 wide. A segment's length includes its own two bytes, so
    // length 4 skips just AA BB. Marker D0 has no length at all.
    const Case cases[] = {
        {"png", CraftedImages::Png(2048, 1024, 0, 1), "a.png", {2048, 1024}},
        {"encoded baseline jpeg, frame after APP0 and DQT", CraftedImages::Jpeg(40, 24, false), "a.jpg", {40, 24}},
        {"progressive jpeg", CraftedImages::Jpeg(24, 40, true), "a.jpg", {24, 40}},
        {"bare frame", MarkerJpeg({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x00, 0x02, 0x00}), "a.jpg", {512, 256}},
        {"fill bytes", MarkerJpeg({0xFF, 0xFF, 0xFF, 0xC1, 0x00, 0x08, 0x08, 0x00, 0x10, 0x00, 0x20}), "a.jpg", {32, 16}},
        {"standalone marker then segment then frame",
         MarkerJpeg({0xFF, 0xD0, 0xFF, 0xE1, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC2, 0x00, 0x08, 0x08, 0x00, 0x03, 0x00,
                     0x05}),
         "a.jpg", {5, 3}},
        {"largest side", CraftedImages::Png(8192, 1, 0, 1), "a.png", {8192, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(Optimizer::Dimensions(c.File, c.Name), c.Size);
    }
}

TEST(ParticleTextureOptimizerTest, DimensionsRefuseWhatTheyCannotRead)
{
    const std::string side(Optimizer::SourceSideMessage);
    const std::string bytes(Optimizer::SourceBytesMessage);
    struct Case {
        const char* Title;
        Bytes File;
        const char* Name;
        std::string Message;
    };
    const Bytes png = CraftedImages::Png(16, 16);
    // The suffix alone picks the reader, and it must match exactly in lower case. A PNG needs 24
    // bytes to reach the end of its height, so 23 are too few, and 33,554,433 is one byte over 32
    // MiB. A frame of length 7 is refused where 8 is accepted above, and length 0x4000 would jump
    // 16,384 bytes ahead.
    const Case cases[] = {
        {"png named jpg", png, "a.jpg", side},
        {"jpeg named png", CraftedImages::Jpeg(16, 16, false), "a.png", side},
        {"upper-case suffix", png, "a.PNG", side},
        {"other suffix", png, "a.jpeg", side},
        {"23 bytes", Bytes(png.begin(), png.begin() + 23), "a.png", bytes},
        {"over 32 MiB", Bytes(33'554'433, 0), "a.png", bytes},
        {"8193 wide", CraftedImages::Png(8193, 16, 0, 1), "a.png", side},
        {"8193 high", CraftedImages::Png(16, 8193, 0, 1), "a.png", side},
        {"zero wide", CraftedImages::Png(0, 16, 0, 0), "a.png", side},
        {"SOF3 is no frame it takes", MarkerJpeg({0xFF, 0xC3, 0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x10}), "a.jpg", side},
        {"short frame", MarkerJpeg({0xFF, 0xC0, 0x00, 0x07, 0x08, 0x00, 0x10, 0x00, 0x10}), "a.jpg", side},
        {"segment past the end", MarkerJpeg({0xFF, 0xE0, 0x40, 0x00}), "a.jpg", side},
        {"scan before any frame", MarkerJpeg({0xFF, 0xDA, 0x00, 0x08}), "a.jpg", side},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Title);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { Optimizer::Dimensions(c.File, c.Name); }), c.Message);
    }
}

TEST(ParticleTextureOptimizerTest, PassesAtMostHalveEachSideDownToTheTarget)
{
    EXPECT_EQ(Optimizer::TargetSize(2048, 1024, 512), (Point{512, 256}));
    // Several small passes rather than one large jump: 2048 to 1024 to 512, with the height
    // following.
    EXPECT_EQ(Optimizer::PassSizes({2048, 1024}, {512, 256}), (std::vector<Point>{{1024, 512}, {512, 256}}));
    // Odd sides round up when halved, and a side already at its target stays.
    EXPECT_EQ(Optimizer::PassSizes({5, 3}, {1, 3}), (std::vector<Point>{{3, 3}, {2, 3}, {1, 3}}));
    // No passes at all when the size already fits.
    EXPECT_TRUE(Optimizer::PassSizes({600, 600}, {600, 600}).empty());
    // Half way sizes round to even; a side never falls below one pixel.
    EXPECT_EQ(Optimizer::TargetSize(1024, 5, 512), (Point{512, 2}));
    // 7 * 512 / 1024 is 3.5 and becomes 4, while the 2.5 above becomes 2.
    EXPECT_EQ(Optimizer::TargetSize(1024, 7, 512), (Point{512, 4}));
    EXPECT_EQ(Optimizer::TargetSize(8192, 1, 512), (Point{512, 1}));
    // A picture under the limit keeps its size; it is never enlarged.
    EXPECT_EQ(Optimizer::TargetSize(300, 200, 1024), (Point{300, 200}));
}

TEST(ParticleTextureOptimizerTest, ReadBackGoesBackToStraightAlpha)
{
    // Each colour is multiplied by 255 and divided by its alpha: 100 at alpha 200 gives 127.5,
    // rounded to 128. Alpha 0 leaves the pixel as it is, which avoids a division by zero, and at
    // alpha 1 the 2 would become 510 and is held at 255.
    Bytes pixels = {128, 0, 0, 128, 7, 9, 11, 0, 255, 255, 255, 255, 1, 2, 3, 1, 100, 50, 25, 200};
    Optimizer::StraightenAlpha(pixels);
    EXPECT_EQ(pixels, (Bytes{255, 0, 0, 128, 7, 9, 11, 0, 255, 255, 255, 255, 255, 255, 255, 1, 128, 64, 32, 200}));
}

} // namespace
} // namespace kitmoor::testing

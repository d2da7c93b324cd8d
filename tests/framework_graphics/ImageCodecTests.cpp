#include "framework/graphics/ImageCodec.h"
#include "support/Base64.h"
#include "support/Errors.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures_alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

using testing::CraftedImages;

constexpr std::size_t FullImage = std::size_t{8192} * 8192 * 4;

// The message of the decoder's refusal, and the largest block it asked for on the way.
std::pair<std::string, std::size_t> Refusal(const std::vector<std::uint8_t>& bytes)
{
    const testing::AllocationCounter counter;
    std::string message = testing::MessageOf<InvalidDataError>([&] { ImageCodec::Decode(bytes, 8192); });
    return {message, counter.Largest()};
}

TEST(ImageCodec, ATruncatedPngOfTheLargestSizeFailsBeforeItsPixelsAreAllocated)
{
    const std::vector<std::uint8_t> zero = CraftedImages::Png(8192, 8192, 0, 16);
    const auto [message, allocated] = Refusal(std::vector<std::uint8_t>(zero.begin(), zero.begin() + 109));
    EXPECT_EQ(message, "Could not decode the PNG image: the image data is shorter than its size needs.");
    EXPECT_LT(allocated, std::size_t{1} << 20);

    // Long enough to pass for its size, but its data ends after 900 rows: only the rows that arrived
    // are paid for.
    const auto [cutMessage, cutAllocated] = Refusal(CraftedImages::Png(8192, 8192, 400, 900));
    EXPECT_NE(cutMessage.find("PNG"), std::string::npos) << cutMessage;
    EXPECT_EQ(cutMessage.find("shorter than its size needs"), std::string::npos) << cutMessage;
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
        EXPECT_LT(allocated, std::size_t{1} << 20);
    }
}

TEST(ImageCodec, AJpegCutInItsScanDataIsRefusedNotFilledWithGrey)
{
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive);
        const std::vector<std::uint8_t> whole = CraftedImages::Jpeg(512, 512, progressive);
        EXPECT_EQ(ImageCodec::Decode(whole, 8192).Width, 512);
        const auto [message, allocated] = Refusal(std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2));
        EXPECT_NE(message.find("ends early"), std::string::npos) << message;
    }
}

TEST(ImageCodec, ProgressiveJpegsAreDecodedUpToAHundredScans)
{
    const ImageCodec::Image real = ImageCodec::Decode(CraftedImages::Jpeg(96, 80, true), 8192);
    EXPECT_EQ(real.Width, 96);
    EXPECT_EQ(real.Height, 80);
    const auto [message, allocated] = Refusal(CraftedImages::Jpeg(96, 80, true, true));
    EXPECT_NE(message.find("more scans"), std::string::npos) << message;
}

} // namespace
} // namespace kitmoor

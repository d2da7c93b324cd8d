#include "framework/graphics/ImageCodec.h"
#include "support/Errors.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

// The largest single block asked of operator new while a test watches: the decoder's image buffer
// is one block, so this is what a bad file makes the decoder pay.
namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

void* Allocate(std::size_t size)
{
    if (watching.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {}
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace kitmoor {
namespace {

using testing::CraftedImages;

constexpr std::size_t FullImage = std::size_t{8192} * 8192 * 4;

// The message of the decoder's refusal, and the largest block it asked for on the way.
std::pair<std::string, std::size_t> Refusal(const std::vector<std::uint8_t>& bytes)
{
    largest = 0;
    watching = true;
    std::string message = testing::MessageOf<InvalidDataError>([&] { ImageCodec::Decode(bytes, 8192); });
    watching = false;
    return {message, largest.load()};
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

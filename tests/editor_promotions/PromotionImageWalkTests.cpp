#include "services/promotions/HomePromotionDocument.h"

#include "JpegWalkSamples.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/ImageSamples.h"

#include "support/Errors.h"
#include "support/ImageHeaders.h"
#include "support/Sha256.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kitmoor {
namespace {

using testing::ImageSamples;
using testing::ShortFrameAtTheEndAfterFill;
using testing::ShortFrameBeforeAGoodOne;
using Bytes = ImageSamples::Bytes;

const char* const WrongSize = "La imagen debe ser PNG/JPG de hasta 2048 × 2048.";

// "" when the promotions check takes the bytes as a JPEG named after them, else its message.
std::string PromotionCheck(const Bytes& bytes)
{
    return testing::MessageOf<InvalidDataError>(
        [&] { HomePromotionDocument::ValidateImage(bytes, Sha256::Hash(bytes) + ".jpg"); });
}

struct WalkCase {
    const char* Name;
    Bytes Data;
    std::optional<ImageSize> Shared;    // what the texture walk reads
    std::optional<ImageSize> FirstFrame; // what the promotions walk reads
    const char* Check;                   // the promotions check's message, "" when it passes
};

std::vector<WalkCase> Cases()
{
    return {
        // Offsets 3 and 5 of the short segment's length field reach into the next segment:
        // height 01 FF, width C0 00.
        {"ShortFrameBeforeAGoodOne", ShortFrameBeforeAGoodOne(), ImageSize{640, 480}, ImageSize{0xC000, 0x01FF}, WrongSize},
        {"ShortFrameAtTheEndAfterFill", ShortFrameAtTheEndAfterFill(), std::nullopt, ImageSize{0, 0}, WrongSize},
        {"Baseline", ImageSamples::Jpeg(640, 480, 0xC0), ImageSize{640, 480}, ImageSize{640, 480}, ""},
        {"Extended", ImageSamples::Jpeg(640, 480, 0xC1), ImageSize{640, 480}, ImageSize{640, 480}, ""},
        {"Progressive", ImageSamples::Jpeg(2048, 2048, 0xC2), ImageSize{2048, 2048}, ImageSize{2048, 2048}, ""},
        {"Lossless", ImageSamples::Jpeg(640, 480, 0xC3), std::nullopt, std::nullopt, WrongSize},
    };
}

TEST(PromotionImageWalk, TextureWalkAndPromotionWalkPartAtShortFrames)
{
    for (const WalkCase& c : Cases()) {
        EXPECT_EQ(ImageHeaders::Jpeg(c.Data), c.Shared) << c.Name;
        EXPECT_EQ(ImageHeaders::JpegFirstFrame(c.Data), c.FirstFrame) << c.Name;
        EXPECT_EQ(PromotionCheck(c.Data), c.Check) << c.Name;
    }
}

} // namespace
} // namespace kitmoor

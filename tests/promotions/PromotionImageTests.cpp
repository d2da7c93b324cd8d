/*
 * Checks image validation against PNG and JPEG bytes built by hand, so that each case differs from
 * a valid picture in a known way. A table row makes the bytes and derives a file name from them,
 * usually their hash plus an extension. The parameterized test then expects either no exception or
 * an InvalidDataError with the exact text. A last test covers the name pattern alone.
 */
#include "services/promotions/HomePromotionDocument.h"

#include "support/Errors.h"
#include "support/Sha256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// In the table, Refused goes with a bad byte count, a bad extension or a name that does not match
// the bytes. WrongSize goes with well-named bytes whose header gives no acceptable width and
// height.
const char* const Refused = "Imagen de promoción inválida.";
const char* const WrongSize = "La imagen debe ser PNG/JPG de hasta 2048 × 2048.";

// High byte first, the order both PNG and JPEG use: 2048 becomes 08 00. The second cast keeps the
// low eight bits.
void Append16(Bytes& bytes, std::uint32_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

void Append32(Bytes& bytes, std::uint32_t value)
{
    Append16(bytes, value >> 16);
    Append16(bytes, value & 0xFFFF);
}

// Signature and IHDR chunk, then zero bytes up to the total size.
Bytes Png(std::uint32_t width, std::uint32_t height, std::size_t size = 64, const char* chunk = "IHDR")
{
    Bytes bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The chunk length counts data only: 4 bytes of width, 4 of height and the 5 single-byte
    // fields that follow.
    Append32(bytes, 13);
    bytes.insert(bytes.end(), chunk, chunk + 4);
    Append32(bytes, width);
    Append32(bytes, height);
    // Depth 8, colour type 6 and three zero settings, then four zeros where the chunk checksum
    // belongs. The checksum is not computed, so a validator that verified it would fail the
    // accepted cases.
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    // This also cuts. The height ends at byte 8 + 4 + 4 + 4 + 4 = 24, so a size of 24 still holds
    // both sides, while 23 loses the last byte of the height.
    bytes.resize(size, 0);
    return bytes;
}

// The defaults give a plain baseline file; a case names only the field it changes.
struct JpegLayout {
    // Second byte of the frame marker: C0 is baseline, C1 extended, C2 progressive and C3
    // lossless. The table accepts the first three.
    std::uint8_t Frame = 0xC0;
    bool Application = true; // a JFIF segment before the frame header
    int Fill = 0;            // extra FF bytes before the frame marker
    bool ScanFirst = false;  // the scan starts before any frame header
};

Bytes Jpeg(std::uint32_t width, std::uint32_t height, JpegLayout layout = {})
{
    Bytes bytes = {0xFF, 0xD8};
    if (layout.Application) {
        bytes.insert(bytes.end(), {0xFF, 0xE0});
        // A segment length counts its own two bytes but not the marker: 2 + 14 bytes of payload.
        Append16(bytes, 16);
        bytes.insert(bytes.end(), {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    }
    if (layout.ScanFirst) bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0});
    bytes.insert(bytes.end(), static_cast<std::size_t>(layout.Fill), 0xFF);
    bytes.insert(bytes.end(), {0xFF, layout.Frame});
    // 2 for the length, 1 for precision, 4 for the sides, 1 for the component count and 3 × 3 for
    // the components make 17.
    Append16(bytes, 17);
    bytes.push_back(8);
    // JPEG stores the height first, the reverse of PNG.
    Append16(bytes, height);
    Append16(bytes, width);
    bytes.insert(bytes.end(), {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    bytes.insert(bytes.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9});
    return bytes;
}

std::string NameOf(const Bytes& bytes, const char* extension)
{
    return Sha256::Hash(bytes) + extension;
}

struct ImageCase {
    const char* Name;
    std::function<Bytes()> Make;
    // The name given to the check, from the bytes.
    std::function<std::string(const Bytes&)> Named;
    const char* Failure; // null when accepted
};

// GoogleTest finds this by argument lookup and prints the case name instead of a dump of the
// object's bytes.
void PrintTo(const ImageCase& c, std::ostream* out)
{
    *out << c.Name;
}

auto As(const char* extension)
{
    return [=](const Bytes& bytes) { return NameOf(bytes, extension); };
}

class ImageCheck : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageCheck, AcceptsOrRefuses)
{
    const ImageCase& c = GetParam();
    const Bytes bytes = c.Make();
    const std::string name = c.Named(bytes);
    if (!c.Failure) {
        EXPECT_NO_THROW(HomePromotionDocument::ValidateImage(bytes, name));
        return;
    }
    // An exception of another type is not caught here, and GoogleTest reports it as a failure.
    try {
        HomePromotionDocument::ValidateImage(bytes, name);
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(c.Failure, error.what());
    }
}

// Limits are tested on both sides: 2048 passes and 2049 fails for a side, and 2097152 bytes (2 ×
// 1024 × 1024) pass where one more fails. The bytes must also match the extension, since a valid
// JPEG named .png is refused and so is the reverse. Case names become test names, so they must be
// unique and hold only letters and digits.
const ImageCase ImageCases[] = {
    {"Png2048Square", [] { return Png(2048, 2048); }, As(".png"), nullptr},
    {"PngOnePixel", [] { return Png(1, 1, 24); }, As(".png"), nullptr},
    {"PngWide2049", [] { return Png(2049, 10); }, As(".png"), WrongSize},
    {"PngTall2049", [] { return Png(10, 2049); }, As(".png"), WrongSize},
    {"PngZeroWidth", [] { return Png(0, 10); }, As(".png"), WrongSize},
    {"PngHugeSide", [] { return Png(0x80000000u, 10); }, As(".png"), WrongSize},
    {"PngWithoutHeaderChunk", [] { return Png(10, 10, 64, "IDAT"); }, As(".png"), WrongSize},
    {"PngAtSizeCap", [] { return Png(10, 10, 2097152); }, As(".png"), nullptr},
    {"PngOverSizeCap", [] { return Png(10, 10, 2097153); }, As(".png"), Refused},
    {"TwentyThreeBytes", [] { return Png(10, 10, 23); }, As(".png"), Refused},
    {"NameOfOtherBytes", [] { return Png(10, 10); }, [](const Bytes&) { return NameOf(Png(10, 11), ".png"); }, Refused},
    {"UpperCaseName",
     [] { return Png(10, 10); },
     [](const Bytes& bytes) {
         // Only the 64 hash characters are raised, so the extension stays valid and letter case is
         // the one thing wrong.
         std::string name = NameOf(bytes, ".png");
         for (std::size_t i = 0; i < 64; ++i)
             if (name[i] >= 'a') name[i] = static_cast<char>(name[i] - 'a' + 'A');
         return name;
     },
     Refused},
    {"JpegExtension", [] { return Jpeg(10, 10); }, As(".jpeg"), Refused},
    {"GifExtension", [] { return Png(10, 10); }, As(".gif"), Refused},
    {"JpegBaseline", [] { return Jpeg(640, 480); }, As(".jpg"), nullptr},
    {"JpegExtended", [] { return Jpeg(640, 480, {.Frame = 0xC1}); }, As(".jpg"), nullptr},
    {"JpegProgressive", [] { return Jpeg(2048, 2048, {.Frame = 0xC2}); }, As(".jpg"), nullptr},
    {"JpegLossless", [] { return Jpeg(640, 480, {.Frame = 0xC3}); }, As(".jpg"), WrongSize},
    {"JpegFillBytes", [] { return Jpeg(640, 480, {.Fill = 3}); }, As(".jpg"), nullptr},
    {"JpegWithoutApplication", [] { return Jpeg(640, 480, {.Application = false}); }, As(".jpg"), nullptr},
    {"JpegScanBeforeFrame", [] { return Jpeg(640, 480, {.ScanFirst = true}); }, As(".jpg"), WrongSize},
    {"JpegSide2049", [] { return Jpeg(2049, 480); }, As(".jpg"), WrongSize},
    {"JpegUnderPngName", [] { return Jpeg(640, 480); }, As(".png"), WrongSize},
    {"PngUnderJpgName", [] { return Png(10, 10); }, As(".jpg"), WrongSize},
    {"JpegTruncatedFrame",
     [] {
         Bytes bytes = Jpeg(640, 480);
         // The start marker takes 2 bytes and the JFIF segment 2 + 16. The 6 left are the frame
         // marker, its length, the precision and half of the height. At 26 bytes the file is
         // longer than the smallest accepted PNG, so the failure is about dimensions, not byte
         // count.
         bytes.resize(2 + 18 + 6); // cut inside the frame header
         return bytes;
     },
     As(".jpg"), WrongSize},
};

INSTANTIATE_TEST_SUITE_P(Images, ImageCheck, ::testing::ValuesIn(ImageCases),
                         [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.Name); });

TEST(HomePromotionDocument, ImageNames)
{
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(HomePromotionDocument::IsImageName(hex + ".png"));
    EXPECT_TRUE(HomePromotionDocument::IsImageName(hex + ".jpg"));
    // One digit short, one too many, an upper-case extension, then a letter outside hexadecimal at
    // the right length.
    EXPECT_FALSE(HomePromotionDocument::IsImageName(hex.substr(1) + ".png"));
    EXPECT_FALSE(HomePromotionDocument::IsImageName(hex + "0.png"));
    EXPECT_FALSE(HomePromotionDocument::IsImageName(hex + ".PNG"));
    EXPECT_FALSE(HomePromotionDocument::IsImageName(hex.substr(0, 63) + "g.png"));
    EXPECT_FALSE(HomePromotionDocument::IsImageName(""));
}

} // namespace
} // namespace kitmoor

/*
 * Checks the binary GLB files that ImportTests::Write produces by reading the bytes back and
 * comparing them with a layout worked out in the test. The expected file has a 12-byte header,
 * then a JSON chunk and a BIN chunk, each with 8 bytes of its own header and padded to a multiple
 * of 4. A second test covers a target that can't be written.
 */
#include "editor/checks/ImportTests.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Reads a little-endian 32-bit value. at() throws when the file is too short, so a truncated file
// fails the test.
std::uint32_t Word(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes.at(offset)) | static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8 |
           static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16 | static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

TEST(ImportTestsWrite, PadsJsonWithSpacesAndAlwaysWritesTheBinChunk)
{
    struct Case {
        std::string Json;
        std::vector<std::uint8_t> Bin;
    };
    // {"a":1} is 7 bytes, padded to 8; {"ab":1} is 8 bytes, a multiple of 4 already.
    const Case cases[] = {{R"({"a":1})", {}}, {R"({"ab":1})", {}}, {R"({"a":1})", {1, 2, 3, 4, 5}}};
    const TempFolder folder;
    for (const Case& c : cases) {
        // The cases share one path, so Write also has to replace an existing file.
        const std::filesystem::path path = folder.Path() / "out.glb";
        const JsonPtr document = JsonReader::Parse(c.Json);
        ImportTests::Write(*document, path, c.Bin);
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);

        const std::string json = JsonWriter::Compact(document.get());
        const std::uint32_t j = static_cast<std::uint32_t>((json.size() + 3) / 4 * 4);
        // Both lengths round up to a multiple of 4: 5 bytes of data take 8, so the third file has
        // 8 + 8 + 28 = 44 bytes.
        const std::uint32_t b = static_cast<std::uint32_t>((c.Bin.size() + 3) / 4 * 4);
        ASSERT_EQ(bytes.size(), j + b + 28) << c.Json;
        EXPECT_EQ(Word(bytes, 0), 0x46546C67u);
        EXPECT_EQ(Word(bytes, 4), 2u);
        EXPECT_EQ(Word(bytes, 8), j + b + 28);
        EXPECT_EQ(Word(bytes, 12), j);
        EXPECT_EQ(Word(bytes, 16), 0x4E4F534Au);
        EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 20 + static_cast<long>(json.size())), json);
        for (std::size_t i = 20 + json.size(); i < 20 + j; ++i) EXPECT_EQ(bytes[i], ' ');
        // With no data this length is 0, but the chunk header must still be there.
        EXPECT_EQ(Word(bytes, 20 + j), b);
        EXPECT_EQ(Word(bytes, 24 + j), 0x004E4942u);
        const std::vector<std::uint8_t> bin(bytes.begin() + 28 + j, bytes.end());
        std::vector<std::uint8_t> padded = c.Bin;
        padded.resize(b, 0);
        EXPECT_EQ(bin, padded);
    }
}

TEST(ImportTestsWrite, AnUnwritablePathFailsWithoutAFile)
{
    // The parent folder doesn't exist, and Write must throw instead of creating it.
    const TempFolder folder;
    const std::filesystem::path path = folder.Path() / "missing" / "out.glb";
    EXPECT_THROW(ImportTests::Write(*JsonReader::Parse("{}"), path, {}), IoError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
} // namespace kitmoor::testing

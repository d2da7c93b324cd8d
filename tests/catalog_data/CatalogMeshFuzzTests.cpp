/*
 * Feeds ten thousand random or damaged mesh files to the mesh reader and checks how each one ends.
 * The generator builds bytes from one seeded random engine, either as noise or as a valid file
 * with a few mutations. The test writes those bytes to disk, reads them back and tallies the
 * outcome by its error text. After the loop, the tally must hold a successful read and each
 * expected message, and nothing else.
 */
#include "shared/catalog/CatalogMeshReader.h"
#include "support/Errors.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace kitmoor {
namespace {

using testing::CatalogMeshWriter;
using Bytes = std::vector<std::uint8_t>;

constexpr int Runs = 10'000;
// Compared exactly with the text of an IoError, so a change of wording in the stream layer fails
// the test.
constexpr const char* EndOfFile = "Unable to read beyond the end of the stream.";

// Values that sit on the reader's limits, for the int32 fields a mutation overwrites.
const std::int32_t Boundaries[] = {
    0, 1, 2, 3, 4, -1, -3, 255, 256, 257, 511, 512, 513, 2'999'997, 3'000'000, 3'000'003,
    std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
    std::bit_cast<std::int32_t>(std::numeric_limits<float>::quiet_NaN()),
    std::bit_cast<std::int32_t>(std::numeric_limits<float>::infinity()),
    std::bit_cast<std::int32_t>(-std::numeric_limits<float>::infinity()),
};

// Makes one input per call to Next. The same seed gives the same sequence with the same standard
// library, so the run number in a failure message is enough to find the input again.
class MeshFuzzer {
public:
    explicit MeshFuzzer(std::uint32_t seed) : random_(seed) {}

    Bytes Next()
    {
        // One input in four is pure noise. The other three start from a valid file, because noise
        // seldom gets past the first fields.
        switch (Pick(4)) {
        case 0: return Noise();
        default: return Mutate(Valid());
        }
    }

private:
    // The count must be at least 1, since the distribution needs a lower bound that is not above
    // its upper one.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(Pick(256)); }

    // Random bytes, often behind a correct magic so the reader gets past it.
    Bytes Noise()
    {
        Bytes bytes;
        // The magic and the part count are chosen independently, so a quarter of the noise has
        // both and another quarter has a count where the magic belongs.
        if (Pick(2) == 0) bytes = {'V', 'S', 'M', '1'};
        if (Pick(2) == 0) {
            CatalogMeshWriter writer;
            writer.Int32(1 + Pick(3));
            bytes.insert(bytes.end(), writer.Bytes().begin(), writer.Bytes().end());
        }
        const int length = Pick(160);
        for (int i = 0; i < length; ++i) bytes.push_back(Byte());
        return bytes;
    }

    Bytes Valid()
    {
        std::vector<CatalogMeshWriter::Part> parts;
        const int partCount = 1 + Pick(3);
        for (int p = 0; p < partCount; ++p) {
            std::string texture;
            // A third of the names are forced empty and the rest have 0 to 11 bytes. The bytes are
            // arbitrary, so many names are not well-formed UTF-8.
            const int nameLength = Pick(3) == 0 ? 0 : Pick(12);
            for (int i = 0; i < nameLength; ++i) texture.push_back(static_cast<char>(Byte()));
            CatalogMeshWriter::Part part = CatalogMeshWriter::Triangles(1 + Pick(3), texture);
            // Draws 0, 1 or 2, so the flag also takes a value that is neither of the usual two.
            part.Lit = Pick(3);
            parts.push_back(std::move(part));
        }
        return CatalogMeshWriter::File(parts);
    }

    Bytes Mutate(Bytes bytes)
    {
        const int mutations = 1 + Pick(3);
        // Truncation can leave no bytes at all. The loop must stop then, because size() - 1 would
        // wrap around to a huge upper bound.
        for (int m = 0; m < mutations && !bytes.empty(); ++m) {
            const auto at = static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random_));
            switch (Pick(6)) {
            case 0: bytes[at] = Byte(); break;
            case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << Pick(8)); break;
            case 2: {
                // Rounds down to a multiple of four, where the int32 fields lie while the names
                // before them are empty or a multiple of four long. For example, 14 becomes 12.
                // The check below skips a word cut off by the end of the file.
                const std::size_t word = at & ~std::size_t{3};
                if (word + 4 <= bytes.size())
                    CatalogMeshWriter::PatchInt32(bytes, word, Boundaries[Pick(static_cast<int>(std::size(Boundaries)))]);
                break;
            }
            // The position is below the size, so this shortens the file by at least one byte.
            case 3: bytes.resize(at); break;
            case 4: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), Byte()); break;
            default: bytes.push_back(Byte()); break;
            }
        }
        return bytes;
    }

    // Every draw comes from this engine, so adding, removing or reordering a draw changes all the
    // inputs that follow it.
    std::mt19937 random_;
};

// Random and damaged files never crash the reader, never make it allocate on a damaged count, and
// only ever fail with the reader's own refusals or an end of file.
TEST(CatalogMeshFuzzTest, RefusesEveryBadFileWithItsOwnErrors)
{
    testing::TempFolder folder;
    MeshFuzzer fuzzer(20261216);
    std::map<std::string, int> outcomes;

    for (int run = 0; run < Runs; ++run) {
        const Bytes bytes = fuzzer.Next();
        // A new file each run: rewriting one file in place makes some file systems flush it every time.
        const std::filesystem::path path = folder / ("fuzz-" + std::to_string(run) + ".mesh");
        CatalogMeshWriter::Write(path, bytes);
        // Removes the file at the end of each iteration, also when a failed ASSERT returns from
        // the test. It holds a reference, so it must be declared after the path.
        const struct Remove {
            const std::filesystem::path& Path;
            ~Remove()
            {
                // The overload with an error code keeps a failed removal from throwing out of the
                // destructor.
                std::error_code ignored;
                std::filesystem::remove(Path, ignored);
            }
        } remove{path};
        try {
            const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(path);
            ASSERT_FALSE(parts.empty());
            for (const CatalogMeshPart& part : parts) {
                ASSERT_TRUE(part.Vertices);
                ASSERT_EQ(part.Vertices->size() % 3, 0u);
                ASSERT_FALSE(part.Vertices->empty());
            }
            ++outcomes["read"];
        } catch (const InvalidDataError& error) {
            // Any message is accepted here. An unexpected one becomes an extra key, which the size
            // check at the end detects.
            ++outcomes[error.what()];
        } catch (const IoError& error) {
            ASSERT_STREQ(error.what(), EndOfFile) << "run " << run;
            ++outcomes[error.what()];
        } catch (const std::exception& error) {
            FAIL() << "run " << run << " failed with a foreign error: " << error.what();
        }
    }

    // The runs reach every refusal, so the reader was exercised past its first fields.
    for (const char* expected : {"read", "Unsupported mesh format", "Invalid mesh part count", "Invalid texture filename",
                                 "Invalid triangle data", "Non-finite mesh value", "Unexpected mesh trailing data", EndOfFile})
        EXPECT_GT(outcomes[expected], 0) << expected;
    // The loop above looks up with operator[], which inserts missing keys, so all eight are
    // present by now. A larger size means a refusal with an unlisted message.
    EXPECT_EQ(outcomes.size(), 8u);
}

} // namespace
} // namespace kitmoor

/*
 * Checks the mesh reader against files made by the test writer, both well-formed and malformed.
 * The fixture writes bytes to a temporary file and reads them back. The accepting tests then
 * compare parts and vertices with what was written. The refusing tests run over a table whose rows
 * build a damaged file and name the message and the kind of error expected. Most rows patch or cut
 * a file of one triangle at fixed offsets, so those offsets must stay in step with the file
 * format.
 */
#include "shared/catalog/CatalogMeshReader.h"
#include "support/Errors.h"
#include "tests/catalog_data/CatalogDataPrinters.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::CatalogMeshWriter;
using testing::TempFolder;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* EndOfFile = "Unable to read beyond the end of the stream.";
// Offsets of the first part's fields when its texture name is empty.
constexpr std::size_t NameLengthAt = CatalogMeshWriter::FirstPartOffset;
// The name length is an int32 and an empty name adds no bytes. With a name, every later offset
// moves by its length.
constexpr std::size_t DiffuseAt = NameLengthAt + 4;
// Diffuse is three floats, hence 12 bytes.
constexpr std::size_t AlphaAt = DiffuseAt + 12;
// Three floats again: alpha, roughness, then metalness, which is why the table patches metalness
// at AlphaAt + 8.
constexpr std::size_t LitAt = AlphaAt + 12;
constexpr std::size_t VertexCountAt = LitAt + 4;
// A vertex takes 48 bytes in the file: position at 0, normal at 12, texture coordinate at 24 and
// four colour floats at 32. The patches below rely on this, as with 2 * 48 + 44 for the last
// colour channel of the third vertex.
constexpr std::size_t FirstVertexAt = VertexCountAt + 4;

Bytes OneTriangle() { return CatalogMeshWriter::File({CatalogMeshWriter::Triangles(1)}); }

// Truncates instead of rounding: 0.5 gives 127.5 and so 127. The cast comes before the clamp, so
// the scaled channel must fit in an int.
std::uint8_t ExpectedByte(float channel)
{
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(channel * 255.0f), 0, 255));
}

// A failed ASSERT returns from this helper only, and the calling test goes on. The size check has
// to precede the loop, which indexes both arrays together.
void ExpectVerticesMatch(const CatalogMeshWriter::Part& written, const CatalogMeshPart& read)
{
    ASSERT_TRUE(read.Vertices);
    ASSERT_EQ(read.Vertices->size(), written.Vertices.size());
    for (std::size_t i = 0; i < written.Vertices.size(); ++i) {
        const CatalogMeshWriter::Vertex& w = written.Vertices[i];
        const CatalogVertex& r = (*read.Vertices)[i];
        ASSERT_EQ(r.Position, w.Position) << "vertex " << i;
        ASSERT_EQ(r.Normal, w.Normal) << "vertex " << i;
        ASSERT_EQ(r.TextureCoordinate, w.TextureCoordinate) << "vertex " << i;
        ASSERT_EQ(r.Color, Color(ExpectedByte(w.Color.X), ExpectedByte(w.Color.Y),
                                 ExpectedByte(w.Color.Z), ExpectedByte(w.Color.W)))
            << "vertex " << i;
    }
}

class CatalogMeshReaderTest : public ::testing::Test {
protected:
    // Overwrites the fixture's single file on each call. Errors from the reader pass through to
    // the caller, which the refusal tests depend on.
    std::vector<CatalogMeshPart> ReadBytes(const Bytes& bytes)
    {
        CatalogMeshWriter::Write(path_, bytes);
        return CatalogMeshReader::Read(path_);
    }

    TempFolder folder_;
    // Initialized from folder_, so it must stay declared after it.
    std::filesystem::path path_ = folder_ / "model.mesh";
};

// The 36 bytes are 12 + 12 + 8 + 4. A vertex is smaller in memory than in the file because its
// colour is packed into four bytes instead of four floats.
TEST(CatalogVertexTest, LaysOutThirtySixBytesInFieldOrder)
{
    const VertexDeclaration& declaration = CatalogVertex::VertexDeclaration;
    EXPECT_EQ(declaration.VertexStride(), 36);
    const std::vector<VertexElement> expected = {
        {0, VertexElementFormat::Vector3, VertexElementUsage::Position, 0},
        {12, VertexElementFormat::Vector3, VertexElementUsage::Normal, 0},
        {24, VertexElementFormat::Vector2, VertexElementUsage::TextureCoordinate, 0},
        {32, VertexElementFormat::Color, VertexElementUsage::Color, 0},
    };
    const auto elements = declaration.GetVertexElements();
    EXPECT_EQ(std::vector<VertexElement>(elements.begin(), elements.end()), expected);
    // The declaration only states offsets. These checks tie it to where the compiler really places
    // the fields.
    EXPECT_EQ(offsetof(CatalogVertex, Normal), 12u);
    EXPECT_EQ(offsetof(CatalogVertex, TextureCoordinate), 24u);
    EXPECT_EQ(offsetof(CatalogVertex, Color), 32u);
}

TEST(CatalogMeshPartTest, ComparesVerticesByIdentity)
{
    const std::vector<CatalogVertex> vertices(3);
    // Both parts are built from the same vector, yet each ends up with an array of its own, so
    // they differ although every field has equal contents.
    const CatalogMeshPart a("body.png", {1.0f, 0.5f, 0.25f}, 1.0f, 0.4f, 0.1f, true, vertices);
    const CatalogMeshPart b("body.png", {1.0f, 0.5f, 0.25f}, 1.0f, 0.4f, 0.1f, true, vertices);
    EXPECT_NE(a, b) << "equal contents in two arrays are two arrays";
    // A copy shares the array of its source, so it compares equal until another field changes.
    CatalogMeshPart c = a;
    EXPECT_EQ(a, c);
    c.Roughness = 0.5f;
    EXPECT_NE(a, c);
    // Searching backwards from position 0 can only match at the start, so this tests a prefix and
    // leaves the rest of the text unchecked.
    EXPECT_EQ(a.ToString().rfind("CatalogMeshPart { Texture = body.png, Diffuse = {X:1 Y:0.5 Z:0.25}, Alpha = 1", 0), 0u)
        << a.ToString();
}

TEST_F(CatalogMeshReaderTest, ReadsOnePartWithoutTexture)
{
    const CatalogMeshWriter::Part written = CatalogMeshWriter::Triangles(1);
    const std::vector<CatalogMeshPart> parts = ReadBytes(CatalogMeshWriter::File({written}));
    ASSERT_EQ(parts.size(), 1u);
    const CatalogMeshPart& part = parts[0];
    EXPECT_EQ(part.Texture, "");
    EXPECT_EQ(part.Diffuse, written.Diffuse);
    EXPECT_EQ(part.Alpha, written.Alpha);
    EXPECT_EQ(part.Roughness, written.Roughness);
    EXPECT_EQ(part.Metalness, written.Metalness);
    EXPECT_TRUE(part.Lit);
    ExpectVerticesMatch(written, part);
}

TEST_F(CatalogMeshReaderTest, ReadsPartsInFileOrderWithTheirMaterials)
{
    CatalogMeshWriter::Part first = CatalogMeshWriter::Triangles(2, "body.png");
    first.Diffuse = {0.2f, 0.4f, 0.6f};
    first.Alpha = 0.5f;
    first.Roughness = 0.9f;
    first.Metalness = 0.7f;
    // Exactly at the limit of 256 bytes. The table of refusals covers 257.
    CatalogMeshWriter::Part second = CatalogMeshWriter::Triangles(1, std::string(256, 'n'));
    second.Lit = 2;
    // This name has 11 characters but 12 bytes in UTF-8, so a length counted in characters would
    // misplace the fields after it.
    CatalogMeshWriter::Part third = CatalogMeshWriter::Triangles(3, "rueda-ñ.png");
    third.Lit = 0;

    const std::vector<CatalogMeshPart> parts = ReadBytes(CatalogMeshWriter::File({first, second, third}));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].Texture, "body.png");
    EXPECT_EQ(parts[0].Diffuse, Vector3(0.2f, 0.4f, 0.6f));
    EXPECT_EQ(parts[0].Alpha, 0.5f);
    EXPECT_EQ(parts[0].Roughness, 0.9f);
    EXPECT_EQ(parts[0].Metalness, 0.7f);
    EXPECT_TRUE(parts[0].Lit);
    EXPECT_EQ(parts[1].Texture, std::string(256, 'n')) << "a name of 256 bytes is the longest accepted";
    EXPECT_FALSE(parts[1].Lit) << "only exactly 1 means lit";
    EXPECT_EQ(parts[2].Texture, "rueda-ñ.png");
    EXPECT_FALSE(parts[2].Lit);
    ExpectVerticesMatch(first, parts[0]);
    ExpectVerticesMatch(second, parts[1]);
    ExpectVerticesMatch(third, parts[2]);
}

TEST_F(CatalogMeshReaderTest, ConvertsColourChannelsToTruncatedClampedBytes)
{
    CatalogMeshWriter::Part part = CatalogMeshWriter::Triangles(1);
    // Scaled by 255 these become 255, 127.5, -51 and 510, which truncate and clamp to 255, 127, 0
    // and 255.
    part.Vertices[1].Color = {1.0f, 0.5f, -0.2f, 2.0f};
    // 0.999 scales to about 254.7 and must give 254, not 255. The channels of 1e30 lie far outside
    // the range of an int, so the reader has to limit them without relying on a plain cast.
    part.Vertices[2].Color = {0.999f, 0.0f, 1e30f, -1e30f};
    const std::vector<CatalogMeshPart> parts = ReadBytes(CatalogMeshWriter::File({part}));
    EXPECT_EQ((*parts[0].Vertices)[1].Color, Color(255, 127, 0, 255));
    EXPECT_EQ((*parts[0].Vertices)[2].Color, Color(254, 0, 255, 0));
}

TEST_F(CatalogMeshReaderTest, DecodesIllFormedTextureNamesWithReplacementCharacters)
{
    CatalogMeshWriter writer;
    // The literal is split because a hex escape takes every hex digit that follows, and the b
    // would become part of it. The stated length of 3 counts the raw bytes.
    writer.Magic().Int32(1).Int32(3).Raw("a\xFF" "b");
    CatalogMeshWriter::Part part = CatalogMeshWriter::Triangles(1);
    Bytes tail = CatalogMeshWriter::File({part});
    // Drops the magic, the part count and the empty name's length from a complete file, leaving
    // the fields from diffuse onwards to follow the handmade name.
    writer.Bytes().insert(writer.Bytes().end(), tail.begin() + static_cast<std::ptrdiff_t>(DiffuseAt), tail.end());
    const std::vector<CatalogMeshPart> parts = ReadBytes(writer.Bytes());
    // The single bad byte becomes the three bytes of U+FFFD, so the decoded name is longer than
    // the stored one.
    EXPECT_EQ(parts[0].Texture, "a\xEF\xBF\xBD" "b");
}

TEST_F(CatalogMeshReaderTest, ReadsAHundredThousandVertices)
{
    // 20,000 triangles are 60,000 vertices and the 13,334 of the next part are 40,002, which makes
    // 100,002 over both.
    const CatalogMeshWriter::Part large = CatalogMeshWriter::Triangles(20'000);
    const CatalogMeshWriter::Part larger = CatalogMeshWriter::Triangles(13'334, "wheel.png");
    const std::vector<CatalogMeshPart> parts = ReadBytes(CatalogMeshWriter::File({large, larger}));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].Vertices->size() + parts[1].Vertices->size(), 100'002u);
    ExpectVerticesMatch(large, parts[0]);
    ExpectVerticesMatch(larger, parts[1]);
}

TEST_F(CatalogMeshReaderTest, AcceptsTheLargestVertexCountWhenTheBytesAreThere)
{
    // All-zero vertices are valid, so a sparse file holds the largest part without writing it.
    Bytes header = OneTriangle();
    // Keeps everything up to and including the vertex count, which is the last field before the
    // vertices, so the patch below still lands inside the buffer.
    header.resize(FirstVertexAt);
    CatalogMeshWriter::PatchInt32(header, VertexCountAt, CatalogMeshReader::MaxVertices);
    CatalogMeshWriter::Write(path_, header);
    // Growing a file this way fills it with zeros. The length must match the count exactly,
    // 144,000,000 bytes after the header, or the reader would refuse the file for missing or
    // trailing data.
    std::filesystem::resize_file(path_, FirstVertexAt + 48ull * CatalogMeshReader::MaxVertices);

    const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(path_);
    ASSERT_EQ(parts.size(), 1u);
    ASSERT_EQ(parts[0].Vertices->size(), 3'000'000u);
    EXPECT_EQ(parts[0].Vertices->back(), CatalogVertex{});
}

// A malformed file: how it is made and how the reader must refuse it.
struct Refusal {
    // Becomes the test's suffix, so names must remain distinct after their punctuation and spaces
    // turn into underscores.
    const char* Name;
    // Called inside the test body, so building the table creates no files in memory.
    std::function<Bytes()> Make;
    const char* Message;
    // True when an IoError is expected instead of an InvalidDataError.
    bool Io = false;
};

// Offsets refer to a file with one triangle and no texture name. The other fields stay valid, so
// the patched one alone causes the refusal.
Bytes Patched(std::size_t offset, std::int32_t value)
{
    Bytes bytes = OneTriangle();
    CatalogMeshWriter::PatchInt32(bytes, offset, value);
    return bytes;
}

Bytes PatchedFloat(std::size_t offset, float value)
{
    Bytes bytes = OneTriangle();
    CatalogMeshWriter::PatchFloat(bytes, offset, value);
    return bytes;
}

// The length should be below the file's size, since a larger one would pad the file with zeros
// instead of cutting it.
Bytes Truncated(std::size_t length)
{
    Bytes bytes = OneTriangle();
    bytes.resize(length);
    return bytes;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Infinity = std::numeric_limits<float>::infinity();

// Most rows break one rule. Rows with two faults fix which check comes first: a count of 6 needs
// 288 vertex bytes where 144 remain, so it is refused before the NaN in the first vertex is met.
// Missing vertex bytes count as invalid triangle data, whereas a cut in an earlier field is an end
// of file.
const Refusal Refusals[] = {
    {"empty file", [] { return Bytes{}; }, "Unsupported mesh format"},
    {"short magic", [] { return Truncated(3); }, "Unsupported mesh format"},
    {"lower-case magic", [] { Bytes b = OneTriangle(); b[0] = 'v'; return b; }, "Unsupported mesh format"},
    {"other magic", [] { Bytes b = OneTriangle(); b[3] = '2'; return b; }, "Unsupported mesh format"},
    {"part count 0", [] { return Patched(CatalogMeshWriter::PartCountOffset, 0); }, "Invalid mesh part count"},
    {"too many parts", [] { return Patched(CatalogMeshWriter::PartCountOffset, 513); }, "Invalid mesh part count"},
    {"negative part count", [] { return Patched(CatalogMeshWriter::PartCountOffset, -1); }, "Invalid mesh part count"},
    {"name of 257 bytes", [] { return Patched(NameLengthAt, 257); }, "Invalid texture filename"},
    {"negative name length", [] { return Patched(NameLengthAt, -1); }, "Invalid texture filename"},
    {"infinite diffuse", [] { return PatchedFloat(DiffuseAt + 4, Infinity); }, "Non-finite mesh value"},
    {"NaN alpha", [] { return PatchedFloat(AlphaAt, NaN); }, "Non-finite mesh value"},
    {"NaN metalness", [] { return PatchedFloat(AlphaAt + 8, NaN); }, "Non-finite mesh value"},
    {"vertex count 0", [] { return Patched(VertexCountAt, 0); }, "Invalid triangle data"},
    {"vertex count 4", [] { return Patched(VertexCountAt, 4); }, "Invalid triangle data"},
    // The bytes of four vertices are all there, so only the whole-triangle rule refuses it.
    {"four vertices with their bytes",
     [] {
         Bytes b = OneTriangle();
         b.insert(b.end(), 48, 0);
         CatalogMeshWriter::PatchInt32(b, VertexCountAt, 4);
         return b;
     },
     "Invalid triangle data"},
    {"negative vertex count", [] { return Patched(VertexCountAt, -3); }, "Invalid triangle data"},
    {"vertex count over the limit", [] { return Patched(VertexCountAt, 3'000'003); }, "Invalid triangle data"},
    {"largest count without its bytes", [] { return Patched(VertexCountAt, 3'000'000); }, "Invalid triangle data"},
    {"one vertex byte missing", [] { return Truncated(OneTriangle().size() - 1); }, "Invalid triangle data"},
    {"NaN position", [] { return PatchedFloat(FirstVertexAt + 4, NaN); }, "Non-finite mesh value"},
    {"NaN normal", [] { return PatchedFloat(FirstVertexAt + 48 + 16, NaN); }, "Non-finite mesh value"},
    {"infinite colour", [] { return PatchedFloat(FirstVertexAt + 2 * 48 + 44, -Infinity); }, "Non-finite mesh value"},
    {"trailing byte", [] { Bytes b = OneTriangle(); b.push_back(0); return b; }, "Unexpected mesh trailing data"},
    {"a part more than counted",
     [] {
         // Both parts are well-formed, but with the count lowered to 1 the second is just bytes
         // left over.
         Bytes b = CatalogMeshWriter::File({CatalogMeshWriter::Triangles(1), CatalogMeshWriter::Triangles(1)});
         CatalogMeshWriter::PatchInt32(b, CatalogMeshWriter::PartCountOffset, 1);
         return b;
     },
     "Unexpected mesh trailing data"},
    // Refusals come in the order the fields are read.
    {"bad count before trailing data", [] { Bytes b = Patched(CatalogMeshWriter::PartCountOffset, 0); b.push_back(1); return b; },
     "Invalid mesh part count"},
    {"material before vertex count", [] { Bytes b = PatchedFloat(DiffuseAt, NaN); CatalogMeshWriter::PatchInt32(b, VertexCountAt, 4); return b; },
     "Non-finite mesh value"},
    {"vertex count before vertices", [] { Bytes b = PatchedFloat(FirstVertexAt, NaN); CatalogMeshWriter::PatchInt32(b, VertexCountAt, 6); return b; },
     "Invalid triangle data"},
    {"second part's name",
     [] {
         // The second part starts right after the three vertices of the first, with its name
         // length. The value 300 is over the limit of 256.
         Bytes b = CatalogMeshWriter::File({CatalogMeshWriter::Triangles(1), CatalogMeshWriter::Triangles(1)});
         CatalogMeshWriter::PatchInt32(b, FirstVertexAt + 3 * 48, 300);
         return b;
     },
     "Invalid texture filename"},
    // Ending inside a header field or a texture name is an end of file.
    {"truncated part count", [] { return Truncated(6); }, EndOfFile, true},
    {"truncated part header", [] { return Truncated(DiffuseAt + 6); }, EndOfFile, true},
    {"truncated vertex count", [] { return Truncated(VertexCountAt + 2); }, EndOfFile, true},
    {"truncated texture name",
     [] {
         // Cuts the file after five of the name's nine bytes. The stated length is valid, so the
         // failure comes from reading the name.
         Bytes b = CatalogMeshWriter::File({CatalogMeshWriter::Triangles(1, "wheel.png")});
         b.resize(NameLengthAt + 4 + 5);
         return b;
     },
     EndOfFile, true},
    {"fewer parts than counted", [] { return Patched(CatalogMeshWriter::PartCountOffset, 2); }, EndOfFile, true},
};

// Adds only the parameter interface, because TestWithParam would bring in a second Test base
// beside the fixture's.
class CatalogMeshRefusalTest : public CatalogMeshReaderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CatalogMeshRefusalTest, RefusesWithItsMessage)
{
    const Refusal& refusal = GetParam();
    const char* message = refusal.Message;
    // Each handler checks the flag as well as the text, so the right message on the wrong type of
    // error still fails. Other types are not caught here and reach the test framework as failures.
    try {
        ReadBytes(refusal.Make());
        FAIL() << "read without failing";
    } catch (const InvalidDataError& error) {
        EXPECT_FALSE(refusal.Io) << error.what();
        EXPECT_STREQ(error.what(), message);
    } catch (const IoError& error) {
        EXPECT_TRUE(refusal.Io) << error.what();
        EXPECT_STREQ(error.what(), message);
    }
}

INSTANTIATE_TEST_SUITE_P(MalformedFiles, CatalogMeshRefusalTest, ::testing::ValuesIn(Refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "part count 0" becomes "part_count_0".
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(CatalogMeshReaderTest, AMissingFileFailsAsTheFileSystemReports)
{
    try {
        CatalogMeshReader::Read(folder_ / "missing.mesh");
        FAIL() << "read a missing file";
    } catch (const IoError& error) {
        // The message must name the file as well as the cause. The cause is the system's own
        // wording for a missing file, so this check depends on the platform.
        EXPECT_NE(std::string(error.what()).find("missing.mesh"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file"), std::string::npos) << error.what();
    }
}

TEST_F(CatalogMeshReaderTest, AFolderIsNotAMesh)
{
    // Only the type is checked, as the text for a folder is left open.
    EXPECT_THROW(CatalogMeshReader::Read(folder_.Path()), IoError);
}

} // namespace
} // namespace kitmoor

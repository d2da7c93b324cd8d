/*
 * Checks how MapArtData reads a map's manifest, its optional lighting file and the chunk and
 * texture files beside them. The fixture writes a sound folder with two chunks before each test;
 * most tests then damage something on disk and build a new MapArtData. Faults in the manifest
 * surface in the constructor, faults in an asset file later, in Read or ReadVerified. Refusals are
 * compared by exact message, so the edits keep the other checks satisfied where one of them could
 * answer first.
 */
#include "shared/render/MapArtData.h"

#include "support/Errors.h"
#include "tests/map_art/MapArtFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

namespace kitmoor::testing {
namespace {

// GoogleTest builds a new fixture object for each test, so damage done to the folder does not
// reach the next one.
class MapArtDataTest : public ::testing::Test {
protected:
    void SetUp() override { art_.Write(); }

    // Given no folder, MapArtData finds the art itself under the runtime path. With lighting off,
    // a lighting.json is not used even if it matches.
    MapArtData Load(bool lighting = true) { return MapArtData(art_.Map(), std::nullopt, lighting); }

    MapArtFolder art_;
};

TEST_F(MapArtDataTest, LoadsTheManifestFromTheMapsFolder)
{
    const MapArtData data = Load();
    EXPECT_EQ(data.Folder, art_.Runtime.Path() / "garden-art");
    EXPECT_EQ(data.Objects, 2);
    EXPECT_EQ(data.Triangles, 4);
    EXPECT_FALSE(data.BakedShadows);
    // The bounds are the manifest's own figures, not the union of the chunk boxes, which span just
    // x -3 to 3.
    EXPECT_EQ(data.Bounds, BoundingBox({-20.0f, -1.0f, -20.0f}, {20.0f, 5.0f, 20.0f}));
    ASSERT_EQ(data.Textures.size(), 1u);
    EXPECT_EQ(data.Textures[0].first, "t.png");
    EXPECT_EQ(data.Textures[0].second, MapArtWriter::Hash(art_.Writer.Textures[0].Bytes));

    ASSERT_EQ(data.Chunks.size(), 2u);
    const MapChunk expected{"a.mesh", 0, 2, false, BoundingBox({-3.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 1.0f}), 2, 4,
                            MapArtWriter::Hash(MapArtWriter::ChunkBytes(art_.Writer.Chunks[0]))};
    EXPECT_EQ(data.Chunks[0], expected);
    EXPECT_EQ(data.Chunks[1].File, "b.mesh");
    EXPECT_EQ(data.Chunks[1].Texture, -1);
    EXPECT_EQ(expected.ToString(),
              "MapChunk { File = a.mesh, Texture = 0, Side = 2, Lit = False, Bounds = {Min:{X:-3 Y:0 Z:-1} "
              "Max:{X:-1 Y:0 Z:1}}, Triangles = 2, VertexCount = 4, Hash = " +
                  expected.Hash + " }");
}

TEST_F(MapArtDataTest, ReadsAChunkVertexByVertex)
{
    const MapArtData data = Load();
    const MapChunkMesh mesh = data.Read(data.Chunks[1]);
    const MapArtWriter::Chunk& written = art_.Writer.Chunks[1];
    ASSERT_EQ(mesh.Vertices.size(), written.Vertices.size());
    for (std::size_t i = 0; i < mesh.Vertices.size(); ++i) {
        EXPECT_EQ(mesh.Vertices[i].Position, written.Vertices[i].Position);
        EXPECT_EQ(mesh.Vertices[i].Normal, written.Vertices[i].Normal);
        EXPECT_EQ(mesh.Vertices[i].TextureCoordinate, written.Vertices[i].TextureCoordinate);
        EXPECT_EQ(mesh.Vertices[i].Color, Color(0, 200, 0, 255));
    }
    EXPECT_EQ(mesh.Indices, written.Indices);
}

TEST_F(MapArtDataTest, AnExplicitFolderIsUsedAsIs)
{
    const std::filesystem::path elsewhere = art_.Runtime / "elsewhere";
    // The rename leaves nothing at the default place, so the last Load, which names no folder,
    // ends in IoError.
    std::filesystem::rename(art_.Art, elsewhere);
    const MapArtData data(art_.Map(), elsewhere, true);
    EXPECT_EQ(data.Folder, elsewhere);
    EXPECT_EQ(data.Chunks.size(), 2u);
    EXPECT_THROW(Load(), IoError) << "the default folder is gone";
}

// One manifest member and the value that makes it disagree with the map. For "version" the test
// ignores Value and writes 6 into the nested release object.
struct MismatchCase {
    const char* Name;
    const char* Member;
    const char* Value;
};

// GoogleTest finds PrintTo by argument-dependent lookup; without it a failure would show the
// struct's raw bytes.
void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.Name; }

class MapArtMismatchTest : public MapArtDataTest, public ::testing::WithParamInterface<MismatchCase> {};

TEST_P(MapArtMismatchTest, ArtOfOtherPhysicsIsRefused)
{
    const MismatchCase c = GetParam();
    art_.EditManifest([&](JsonNode& manifest) {
        if (std::string(c.Member) == "version") manifest.Get("release")->Set("version", 6);
        else manifest.Set(c.Member, c.Value);
    });
    ExpectRefused([&] { Load(); }, "Map art/physics release mismatch");
}

// "Garden" shows that the map id is compared with its letter case. The string "7" in place of the
// release object has to count as a mismatch, not as a reading error. The last argument names the
// cases, and GoogleTest accepts just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Members, MapArtMismatchTest,
                         ::testing::Values(MismatchCase{"Schema", "schema", "vokra-spyre-map-art@2"},
                                           MismatchCase{"MapId", "mapId", "Garden"},
                                           MismatchCase{"OlderPhysics", "physicsRevision", "r2"},
                                           MismatchCase{"Release", "version", ""},
                                           MismatchCase{"ReleaseNotAnObject", "release", "7"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MapArtDataTest, ALightingFileOfThisManifestReplacesTheChunks)
{
    // A lighting file carries the hash of the manifest's text, so the text is taken from disk as
    // written. Editing the manifest afterwards would leave the lighting unused.
    const std::string manifest = Files::ReadAllText(art_.Art / "manifest.json");
    MapArtWriter::Chunk baked = MapArtWriter::Quad("baked.mesh", {-3.0f, 0.0f, -3.0f}, {3.0f, 0.0f, 3.0f}, -1);
    baked.Lit = true;
    MapArtWriter::WriteBytes(art_.Art / "baked.mesh", MapArtWriter::ChunkBytes(baked));
    WriteJson(art_.Art / "lighting.json", *MapArtWriter::Lighting(manifest, {baked}));

    const MapArtData data = Load();
    EXPECT_TRUE(data.BakedShadows);
    EXPECT_EQ(data.Triangles, 2);
    ASSERT_EQ(data.Chunks.size(), 1u);
    EXPECT_EQ(data.Chunks[0].File, "baked.mesh");
    EXPECT_TRUE(data.Chunks[0].Lit);
    EXPECT_EQ(data.Read(data.Chunks[0]).Vertices.size(), 4u);

    const MapArtData unlit = Load(false);
    EXPECT_FALSE(unlit.BakedShadows);
    EXPECT_EQ(unlit.Chunks.size(), 2u);
}

struct LightingCase {
    const char* Name;
    std::function<void(JsonNode&, const std::string& manifest)> Edit;
};

void PrintTo(const LightingCase& c, std::ostream* os) { *os << c.Name; }

class IgnoredLightingTest : public MapArtDataTest, public ::testing::WithParamInterface<LightingCase> {};

TEST_P(IgnoredLightingTest, IsLeftOutQuietly)
{
    const std::string manifest = Files::ReadAllText(art_.Art / "manifest.json");
    // The lighting describes a.mesh, a chunk that exists. If it were applied, 1 chunk and 2
    // triangles would be loaded; leaving it out gives 2 and 4.
    JsonPtr lighting = MapArtWriter::Lighting(manifest, {art_.Writer.Chunks[0]});
    GetParam().Edit(*lighting, manifest);
    WriteJson(art_.Art / "lighting.json", *lighting);
    const MapArtData data = Load();
    EXPECT_FALSE(data.BakedShadows);
    EXPECT_EQ(data.Chunks.size(), 2u);
    EXPECT_EQ(data.Triangles, 4);
}

std::string Upper(std::string text)
{
    // toupper is undefined for most negative values, so the char goes through unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// One added space is enough to make the hash that of another manifest. The upper-case hash is
// ignored too: this comparison respects letter case, unlike the one for a chunk's sha256.
INSTANTIATE_TEST_SUITE_P(
    Files, IgnoredLightingTest,
    ::testing::Values(
        LightingCase{"OlderManifest",
                     [](JsonNode& l, const std::string& m) { l.Set("sourceHash", MapArtWriter::Hash(m + " ")); }},
        LightingCase{"UpperCaseHash",
                     [](JsonNode& l, const std::string& m) { l.Set("sourceHash", Upper(MapArtWriter::Hash(m))); }},
        LightingCase{"OtherVersion", [](JsonNode& l, const std::string&) { l.Set("version", 3); }},
        LightingCase{"OtherSchema", [](JsonNode& l, const std::string&) { l.Set("schema", "vokra-spyre-map-art@1"); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MapArtDataTest, AnAppliedLightingFileNeedsItsTriangleTotal)
{
    const std::string manifest = Files::ReadAllText(art_.Art / "manifest.json");
    JsonPtr lighting = MapArtWriter::Lighting(manifest, {art_.Writer.Chunks[0]});
    // The source hash still matches, so the file is applied and its missing total is an error.
    // Quietly leaving the lighting out is for a hash, version or schema that does not match.
    lighting->Remove("triangles");
    WriteJson(art_.Art / "lighting.json", *lighting);
    EXPECT_THROW(Load(), InvalidDataError);
}

TEST_F(MapArtDataTest, VerifiesChunksAndTexturesByTheirHash)
{
    art_.EditManifest([](JsonNode& manifest) {
        JsonNode* chunk = manifest.Get("chunks")->At(0);
        chunk->Set("sha256", Upper(chunk->Get("sha256")->GetString()));
    });
    // This one object serves the rest of the test. It keeps the hashes from loading, while the
    // files are read again at each call, so later damage is noticed.
    const MapArtData data = Load();
    EXPECT_EQ(data.Read(data.Chunks[0]).Indices.size(), 6u) << "letter case of the hash does not matter";

    std::vector<std::uint8_t> chunk = Files::ReadAllBytes(art_.Art / "a.mesh");
    // After 4 bytes of magic and two 4-byte counts, byte 20 lies inside the first vertex. Length
    // and magic stay right, which leaves the hash to notice the flipped bit.
    chunk[20] ^= 1;
    MapArtWriter::WriteBytes(art_.Art / "a.mesh", chunk);
    ExpectRefused([&] { data.Read(data.Chunks[0]); }, "Map asset hash mismatch: a.mesh");

    std::vector<std::uint8_t> texture = Files::ReadAllBytes(art_.Art / "t.png");
    texture.push_back(0);
    MapArtWriter::WriteBytes(art_.Art / "t.png", texture);
    ExpectRefused([&] { data.ReadVerified(data.Textures[0].first, data.Textures[0].second); },
                  "Map asset hash mismatch: t.png");
}

class AssetNameTest : public MapArtDataTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AssetNameTest, OnlyBareFileNamesAreRead)
{
    const MapArtData data = Load();
    // The expected message is about the name, so the name has to be checked before the file is
    // opened or its hash compared.
    ExpectRefused([&] { data.ReadVerified(GetParam(), data.Chunks[0].Hash); }, "Invalid map asset filename");
}

// The empty name, "." and ".." contain no separator, so looking for one is not enough. Without a
// name generator the cases are numbered; these strings would not be legal test names.
INSTANTIATE_TEST_SUITE_P(Names, AssetNameTest,
                         ::testing::Values("../x.mesh", "a\\x.mesh", "sub/a.mesh", "/etc/passwd", "", ".", ".."));

struct ChunkCase {
    const char* Name;
    const char* Member;
    int Value;
    bool Accepted;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.Name; }

class ChunkLimitTest : public MapArtDataTest, public ::testing::WithParamInterface<ChunkCase> {};

TEST_P(ChunkLimitTest, ChecksEveryChunkDescription)
{
    const ChunkCase c = GetParam();
    art_.EditManifest([&](JsonNode& manifest) {
        JsonNode* chunk = manifest.Get("chunks")->At(1);
        chunk->Set(c.Member, c.Value);
        // The other chunk keeps its 2 triangles, so the total becomes 2 + Value, 1000002 for
        // MostTriangles. Without this the sum would be wrong and the accepted case would be
        // refused as well.
        if (std::string(c.Member) == "triangles") manifest.Set("triangles", 2 + c.Value);
    });
    if (c.Accepted) {
        // b.mesh still holds 4 vertices when 60000 are described. Loading accepts that, because a
        // file is compared with its description in Read.
        EXPECT_NO_THROW(Load());
    } else {
        ExpectRefused([&] { Load(); }, "Invalid map chunk");
    }
}

// Limits are tried on both sides: 60000 vertices pass and 60001 fail, 1000000 triangles pass and
// 1000001 fail. Texture -1 stands for none, and 1 fails because the manifest lists one texture,
// index 0.
INSTANTIATE_TEST_SUITE_P(
    Limits, ChunkLimitTest,
    ::testing::Values(ChunkCase{"MostVertices", "vertices", 60000, true},
                      ChunkCase{"TooManyVertices", "vertices", 60001, false},
                      ChunkCase{"TooFewVertices", "vertices", 2, false},
                      ChunkCase{"MostTriangles", "triangles", 1000000, true},
                      ChunkCase{"TooManyTriangles", "triangles", 1000001, false},
                      ChunkCase{"NoTriangles", "triangles", 0, false},
                      ChunkCase{"Untextured", "texture", -1, true}, ChunkCase{"BelowUntextured", "texture", -2, false},
                      ChunkCase{"PastTheTextures", "texture", 1, false}, ChunkCase{"CullsNothing", "side", 2, true},
                      ChunkCase{"UnknownSide", "side", 3, false}, ChunkCase{"NegativeSide", "side", -1, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MapArtDataTest, TheChunksMustAddUpToTheWholeMap)
{
    art_.EditManifest([](JsonNode& manifest) { manifest.Set("triangles", 5); });
    ExpectRefused([&] { Load(); }, "Incomplete map geometry");

    art_.EditManifest([](JsonNode& manifest) {
        // A total of 0 agrees with an empty chunk list, yet a map without geometry has to be
        // refused.
        manifest.Set("triangles", 0);
        manifest.Set("chunks", JsonNode::Array());
    });
    ExpectRefused([&] { Load(); }, "Incomplete map geometry");

    const JsonPtr one = MapArtWriter::ChunkJson(art_.Writer.Chunks[1]);
    art_.EditManifest([&](JsonNode& manifest) {
        JsonPtr chunks = JsonNode::Array();
        for (int i = 0; i < 2049; ++i) chunks->Push(one->Clone());
        // 2049 chunks of 2 triangles make 4098, so the sum is right and is not what causes the
        // refusal.
        manifest.Set("triangles", 2 * 2049);
        manifest.Set("chunks", std::move(chunks));
    });
    ExpectRefused([&] { Load(); }, "Incomplete map geometry");
}

TEST_F(MapArtDataTest, MissingListsFailTheReader)
{
    for (const char* member : {"objects", "textures", "chunks", "bounds"}) {
        // Each round starts from a sound manifest; otherwise the members removed earlier would
        // still be missing.
        art_.Write();
        art_.EditManifest([&](JsonNode& manifest) { manifest.Remove(member); });
        EXPECT_THROW(Load(), InvalidDataError) << member;
    }
    // The text stops inside a member name. Malformed content gives InvalidDataError, a missing
    // file IoError.
    MapArtWriter::WriteBytes(art_.Art / "manifest.json", std::vector<std::uint8_t>{'{', '"'});
    EXPECT_THROW(Load(), InvalidDataError) << "malformed JSON";
    std::filesystem::remove(art_.Art / "manifest.json");
    EXPECT_THROW(Load(), IoError);
}

TEST(MapArtBoxTest, ReadsAndChecksBounds)
{
    const auto box = [](const char* text) { return MapArtData::Box(JsonReader::Parse(text).get()); };
    EXPECT_EQ(box(R"({"min": [1, 2, 3, 9], "max": [4, 5, 6]})"), BoundingBox({1, 2, 3}, {4, 5, 6}));
    EXPECT_EQ(box(R"({"min": [1, 2, 3], "max": [1, 2, 3]})"), BoundingBox({1, 2, 3}, {1, 2, 3}));
    // 1e39 is valid JSON but lies beyond the largest float, about 3.4e38, so it cannot be held as
    // a finite bound.
    ExpectRefused([&] { box(R"({"min": [0, 0, 0], "max": [1, 1e39, 1]})"); }, "Non-finite map bounds");
    ExpectRefused([&] { box(R"({"min": [0, 2, 0], "max": [1, 1, 1]})"); }, "Inverted map bounds");
    EXPECT_THROW(box(R"({"min": [0, 0], "max": [1, 1, 1]})"), InvalidDataError);
    EXPECT_THROW(box(R"({"max": [1, 1, 1]})"), InvalidDataError);
}

// A chunk file field by field, so each can be damaged.
std::vector<std::uint8_t> ChunkFile(std::int32_t vertices, std::int32_t indices, int vertexCount,
                                    const std::vector<std::uint16_t>& indexList, float x = 0.0f)
{
    // The counts in the header are arguments of their own, apart from the data that follows, so
    // the two can disagree: the Truncated case states 6 indices and writes 5.
    std::vector<std::uint8_t> bytes{'V', 'W', 'P', '1'};
    const auto word = [&](std::uint32_t w) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
    };
    word(static_cast<std::uint32_t>(vertices));
    word(static_cast<std::uint32_t>(indices));
    for (int v = 0; v < vertexCount; ++v) {
        // A vertex takes 36 bytes, eight floats and a four-byte colour. With 4 vertices and 6
        // indices the file has 12 + 144 + 12 = 168 bytes.
        word(std::bit_cast<std::uint32_t>(x));
        for (int f = 1; f < 8; ++f) word(std::bit_cast<std::uint32_t>(static_cast<float>(f)));
        word(0xffffffffu);
    }
    for (std::uint16_t index : indexList) {
        bytes.push_back(static_cast<std::uint8_t>(index));
        bytes.push_back(static_cast<std::uint8_t>(index >> 8));
    }
    return bytes;
}

// A null Message marks a file that must be read without complaint.
struct FileCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    const char* Message;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.Name; }

class ChunkFileTest : public MapArtDataTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ChunkFileTest, RefusesAFileThatDoesNotFitItsDescription)
{
    // The manifest also receives the hash of the new bytes, so the hash check passes and the
    // checks on the content are reached.
    art_.ReplaceChunkFile(1, GetParam().Bytes);
    const MapArtData data = Load();
    if (!GetParam().Message) {
        EXPECT_EQ(data.Read(data.Chunks[1]).Vertices.size(), 4u);
        return;
    }
    ExpectRefused([&] { data.Read(data.Chunks[1]); }, GetParam().Message);
}

std::vector<std::uint8_t> Longer()
{
    std::vector<std::uint8_t> bytes = ChunkFile(4, 6, 4, {0, 1, 2, 0, 2, 3});
    bytes.push_back(0);
    return bytes;
}

std::vector<std::uint8_t> BadMagic()
{
    std::vector<std::uint8_t> bytes = ChunkFile(4, 6, 4, {0, 1, 2, 0, 2, 3});
    bytes[3] = '2';
    return bytes;
}

// MoreVerticesThanDescribed is consistent in itself, with 5 vertices stated and written; it fails
// because the manifest says 4. With 4 vertices the largest index is 3, so 4 is one too far. A file
// of two bytes is reported as a wrong format, so that check has to come before the one on length.
INSTANTIATE_TEST_SUITE_P(
    Damage, ChunkFileTest,
    ::testing::Values(
        FileCase{"Sound", ChunkFile(4, 6, 4, {0, 1, 2, 0, 2, 3}), nullptr},
        FileCase{"OneByteLonger", Longer(), "Invalid map mesh length"},
        FileCase{"MoreVerticesThanDescribed", ChunkFile(5, 6, 5, {0, 1, 2, 0, 2, 3}), "Invalid map mesh length"},
        FileCase{"MoreTrianglesThanDescribed", ChunkFile(4, 9, 4, {0, 1, 2, 0, 2, 3, 0, 1, 2}),
                 "Invalid map mesh length"},
        FileCase{"Truncated", ChunkFile(4, 6, 4, {0, 1, 2, 0, 2}), "Invalid map mesh length"},
        FileCase{"OtherMagic", BadMagic(), "Invalid map mesh format"},
        FileCase{"TooShortForAMagic", {'V', 'W'}, "Invalid map mesh format"},
        FileCase{"IndexPastTheVertices", ChunkFile(4, 6, 4, {0, 1, 2, 0, 2, 4}), "Map index outside vertex buffer"},
        FileCase{"NotANumber", ChunkFile(4, 6, 4, {0, 1, 2, 0, 2, 3}, std::numeric_limits<float>::quiet_NaN()),
                 "Non-finite map vertex"},
        FileCase{"Infinite", ChunkFile(4, 6, 4, {0, 1, 2, 0, 2, 3}, std::numeric_limits<float>::infinity()),
                 "Non-finite map vertex"}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kitmoor::testing

/*
 * Runs GLB files built in memory through GlbImporter::Parse and checks what happens at the edges
 * of float range, image size and free memory. Unindexed makes single triangles with extreme
 * corners, normals or scales; the Windows overloads make one textured triangle per stretch of a
 * byte run, with Scrambled supplying the bytes. The remaining files come from the shared fixtures.
 * Results are judged by the parts, textures and bounds returned, by the exact refusal sentence, or
 * by the allocations a probe counted. The tests share no state, so they can run in any order.
 */
#include "editor/article/GlbImporter.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/OutOfMemory.h"
#include "tests/editor_article/AllocationProbe.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GlbBodies.h"
#include "tests/fixtures/GlbWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::GlbModel;
using testing::MessageOf;
using Bytes = std::vector<std::uint8_t>;

// Compared whole with the thrown message, so a sentence reworded in the importer has to be changed
// here too.
const std::string NoDimensions = "El modelo no tiene dimensiones válidas.";
const std::string ImageTooLarge = "Textura demasiado grande.";

// One triangle under a node of the given uniform scale.
Bytes Unindexed(const std::vector<float>& positions, const std::vector<float>& normals = {}, float scale = 1.0f)
{
    GlbModel model;
    const int mesh = model.Mesh(model.Floats(positions, "VEC3"));
    // Without normals the attribute is left out entirely, which makes the importer derive them
    // from the face.
    if (!normals.empty())
        model.Primitive(static_cast<std::size_t>(mesh)).Get("attributes")->Set("NORMAL", static_cast<std::int32_t>(model.Floats(normals, "VEC3")));
    JsonPtr node = JsonNode::Object();
    node->Set("mesh", static_cast<std::int32_t>(mesh));
    // At a scale of 1 the node carries no scale property at all.
    if (scale != 1.0f) {
        JsonPtr scales = JsonNode::Array();
        for (int axis = 0; axis < 3; ++axis) scales->Push(JsonNode::Number(scale));
        node->Set("scale", std::move(scales));
    }
    model.Scene(model.Node(std::move(node)));
    return model.Bytes();
}

bool Finite(Vector3 v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

TEST(GlbImporterLimits, FarApartCornersAndLongNormalsImportAsNumbersTheMeshReaderTakes)
{
    // Each value is finite but overflows a float, whose limit is about 3.4e38, in a different
    // step. Edges of 1e20 give a cross product of 1e40. Edges of 1e12 give one of 1e24, which
    // fits, but its squared length of 1e48 does not. Near the limit the edges are only about 4e37
    // long, yet adding two coordinates, as for a midpoint, gives 6.4e38.
    constexpr float Far = 1e20f, Wide = 1e12f, High = 3e38f, Top = 3.4e38f;
    struct Case {
        const char* Name;
        std::vector<float> Positions;
        std::vector<float> Normals;
        // Expected at all three corners, including those that came with a usable normal of their
        // own.
        Vector3 Normal;
        float Scale = 1.0f;
    };
    const std::vector<Case> cases = {
        {"corners 1e20 apart without normals", {0, 0, 0, Far, 0, 0, 0, Far, 0}, {}, Vector3::UnitZ},
        {"corners 1e12 apart without normals", {0, 0, 0, Wide, 0, 0, 0, Wide, 0}, {}, Vector3::UnitZ},
        {"positions near the float limit", {High, High, High, Top, High, High, High, Top, High}, {}, Vector3::UnitZ},
        {"normals 1e30 long", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1e30f, 0, 0, 1e30f, 0, 0, 1e30f, 0}, Vector3::UnitY},
        // A zero normal has no direction: the face's normal stands in, as without normals.
        {"zero normals", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, Vector3::UnitZ},
        {"one zero normal", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0, 0, 1}, Vector3::UnitZ},
        // The inverse transpose of a millionfold scale shrinks unit normals to a millionth.
        {"unit normals under a scale of 1e6", {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 0, 0, 1, 0}, Vector3::UnitY, 1e6f},
    };
    const testing::TempFolder folder;
    for (const Case& c : cases) {
        const ImportedBody body = GlbImporter::Parse(Unindexed(c.Positions, c.Normals, c.Scale));
        ASSERT_EQ(body.Parts.size(), 1u) << c.Name;
        for (const CatalogVertex& vertex : *body.Parts[0].Vertices) {
            EXPECT_TRUE(Finite(vertex.Position)) << c.Name;
            EXPECT_NEAR(vertex.Normal.X, c.Normal.X, 1e-6f) << c.Name;
            EXPECT_NEAR(vertex.Normal.Y, c.Normal.Y, 1e-6f) << c.Name;
            EXPECT_NEAR(vertex.Normal.Z, c.Normal.Z, 1e-6f) << c.Name;
        }
        const Vector3 extent = body.Bounds.Max - body.Bounds.Min;
        // Whatever the input size, 1e20 or 1, the longest side of the box ends at NormalSize and
        // its underside at NormalFloor.
        EXPECT_NEAR(std::max(extent.X, std::max(extent.Y, extent.Z)), GlbImporter::NormalSize, 1e-4f) << c.Name;
        EXPECT_NEAR(body.Bounds.Min.Y, GlbImporter::NormalFloor, 1e-4f) << c.Name;
        // The round trip through a file shows that the written mesh is one the catalogue's own
        // reader accepts, not just that the parsed numbers look right.
        const auto mesh = folder / "body.mesh";
        Files::WriteAllBytes(mesh, GlbImporter::MeshBytes(body.Parts));
        const std::vector<CatalogMeshPart> read = CatalogMeshReader::Read(mesh);
        ASSERT_EQ(read.size(), 1u) << c.Name;
        EXPECT_EQ(read[0].Vertices->size(), 3u) << c.Name;
        for (const CatalogVertex& vertex : *read[0].Vertices) EXPECT_NEAR(vertex.Normal.Length(), 1.0f, 1e-6f) << c.Name;
    }
}

TEST(GlbImporterLimits, ABoxWiderThanTheFloatRangeIsRefusedWithItsSentence)
{
    // Both corners are finite, but the width from -3e38 to 3e38 is 6e38, which no float holds.
    EXPECT_EQ(MessageOf<InvalidDataError>([] { GlbImporter::Parse(Unindexed({-3e38f, 0, 0, 3e38f, 0, 0, 0, 1, 0})); }),
              NoDimensions);
}

// Offset counts from the start of the run, not of the BIN data; Windows adds the difference.
struct Window {
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

// Textured triangles whose images are the given windows of one run of bytes, each window a view
// of its own.
Bytes Windows(const std::vector<Window>& windows, const Bytes& run)
{
    GlbModel model;
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    // All the triangles share these two accessors, so the parts differ in nothing but their
    // texture.
    const int position = model.Floats(positions, "VEC3");
    const int uv = model.Floats(uvs, "VEC2");
    Bytes& bin = model.BinData();
    // Taken after both Floats calls, because the run lands behind the positions and UVs already in
    // the BIN data.
    const std::size_t base = bin.size();
    bin.insert(bin.end(), run.begin(), run.end());
    JsonPtr primitives = JsonNode::Array();
    for (std::size_t k = 0; k < windows.size(); ++k) {
        JsonNode& views = *model.Root().Get("bufferViews");
        JsonPtr view = JsonNode::Object();
        view->Set("buffer", std::int32_t{0});
        view->Set("byteOffset", static_cast<std::int32_t>(base + windows[k].Offset));
        view->Set("byteLength", static_cast<std::int32_t>(windows[k].Length));
        views.Push(std::move(view));
        // Image k reads the view just pushed, hence Count() - 1: the views of the positions and
        // UVs come before it, so k itself would be wrong.
        model.Item("images", k).Set("bufferView", static_cast<std::int32_t>(views.Count() - 1)).Set("mimeType", "image/png");
        const int texture = model.Texture(static_cast<int>(k));
        JsonPtr material = JsonReader::Parse(R"({"pbrMetallicRoughness": {"baseColorTexture": {}}})");
        material->Get("pbrMetallicRoughness")->Get("baseColorTexture")->Set("index", static_cast<std::int32_t>(texture));
        JsonPtr primitive = JsonReader::Parse(R"({"attributes": {}})");
        primitive->Get("attributes")->Set("POSITION", static_cast<std::int32_t>(position)).Set("TEXCOORD_0", static_cast<std::int32_t>(uv));
        primitive->Set("material", static_cast<std::int32_t>(model.Material(std::move(material))));
        primitives->Push(std::move(primitive));
    }
    JsonPtr mesh = JsonNode::Object();
    mesh->Set("primitives", std::move(primitives));
    model.Root().Get("meshes")->Push(std::move(mesh));
    JsonPtr node = JsonNode::Object();
    node->Set("mesh", std::int32_t{0});
    model.Scene(model.Node(std::move(node)));
    return model.Bytes();
}

// Windows of one length at the given offsets.
Bytes Windows(std::size_t window, const std::vector<std::size_t>& offsets, const Bytes& run)
{
    std::vector<Window> windows;
    for (const std::size_t offset : offsets) windows.push_back({offset, window});
    return Windows(windows, run);
}

// Bytes that differ wherever a window starts.
Bytes Scrambled(std::size_t length)
{
    Bytes run(length);
    std::uint32_t state = 1;
    for (std::uint8_t& byte : run) {
        // Unsigned arithmetic wraps at 2^32 by definition, so each run has the same bytes
        // everywhere. The top byte is used because the lowest one repeats every 256 steps: windows
        // 4096 apart would then hold equal bytes and count as one image. The first byte is
        // 1015568748 >> 24 = 60.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return run;
}

constexpr std::size_t MiB = 1 << 20;

TEST(GlbImporterLimits, ImagesCountTogetherAgainstTheImageLimit)
{
    // Eight overlapping windows of 12 MiB: the third takes the images past 32 MiB.
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < 8; ++k) offsets.push_back(k * 4096);
    // The last window starts at 7 * 4096 and needs 12 MiB from there, so the run covers it.
    const Bytes overlapping = Windows(12 * MiB, offsets, Scrambled(12 * MiB + 8 * 4096));
    std::uint64_t allocated = 0;
    {
        // Copied before the probe starts, so that the file's own bytes stay out of the count.
        Bytes file = overlapping;
        const testing::AllocationProbe probe;
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { GlbImporter::Parse(std::move(file)); }), ImageTooLarge);
        allocated = probe.Bytes();
    }
    // Copies of the first two windows, 24 MiB, fit in this bound; a copy of the third would bring
    // them to 36 MiB. The limit therefore has to be checked before copying.
    EXPECT_LE(allocated, static_cast<std::uint64_t>(GlbImporter::MaxImageBytes));

    // Two images of the same 20 MiB at different places are one texture.
    const Bytes run = Scrambled(20 * MiB);
    Bytes twice = run;
    twice.insert(twice.end(), run.begin(), run.end());
    // Counted separately they would be 40 MiB and refused, so acceptance shows that equal content
    // counts once.
    const ImportedBody body = GlbImporter::Parse(Windows(20 * MiB, {0, 20 * MiB}, twice));
    ASSERT_EQ(body.Textures.size(), 1u);
    ASSERT_EQ(body.Parts.size(), 2u);
    EXPECT_EQ(body.Parts[0].Texture, body.Textures[0].Name);
    EXPECT_EQ(body.Parts[1].Texture, body.Textures[0].Name);
    // Below the limit together, distinct images are each kept.
    EXPECT_EQ(GlbImporter::Parse(Windows(10 * MiB, {0, 4096, 8192}, Scrambled(10 * MiB + 8192))).Textures.size(), 3u);
}

TEST(GlbImporterLimits, ImagesUpToTheImageLimitExactlyAreKeptAndOneByteMoreIsRefused)
{
    constexpr std::size_t Limit = GlbImporter::MaxImageBytes;
    // The cases below mix Limit with a fixed 20 MiB; this stops the build if the limit moves and
    // their sums no longer mean the same.
    static_assert(Limit == 32 * MiB);
    struct Case {
        const char* Name;
        std::vector<Window> Images;
        // The textures kept, or 0 for the refusal.
        std::size_t Kept;
    };
    // Limit - 20 MiB is 12 MiB, so the pairs come to 32 MiB exactly or one byte more. In the last
    // case the second image is the first 12 MiB of the first one: equal beginnings must not merge
    // images of different length.
    const std::vector<Case> cases = {
        {"one image of exactly the limit", {{0, Limit}}, 1},
        {"one image a byte over", {{0, Limit + 1}}, 0},
        {"two images of exactly the limit together", {{0, 20 * MiB}, {20 * MiB, Limit - 20 * MiB}}, 2},
        {"two images a byte over together", {{0, 20 * MiB}, {20 * MiB, Limit - 20 * MiB + 1}}, 0},
        {"two images from one byte on, of different lengths", {{0, 20 * MiB}, {0, Limit - 20 * MiB}}, 2},
    };
    // Both refused cases end at Limit + 1, the furthest byte a window reaches.
    const Bytes run = Scrambled(Limit + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Kept == 0) {
            EXPECT_EQ(MessageOf<InvalidDataError>([&] { GlbImporter::Parse(Windows(c.Images, run)); }), ImageTooLarge);
            continue;
        }
        // Declared outside the macro, whose statement has a scope of its own.
        ImportedBody body;
        ASSERT_NO_THROW(body = GlbImporter::Parse(Windows(c.Images, run)));
        ASSERT_EQ(body.Textures.size(), c.Kept) << c.Name;
        for (std::size_t k = 0; k < c.Kept; ++k) {
            const Window& image = c.Images[k];
            // With both ends given, std::equal also fails on a length difference, so a truncated
            // texture is caught.
            EXPECT_TRUE(std::equal(body.Textures[k].Bytes.begin(), body.Textures[k].Bytes.end(), run.begin() + static_cast<std::ptrdiff_t>(image.Offset),
                                   run.begin() + static_cast<std::ptrdiff_t>(image.Offset + image.Length)))
                << c.Name;
            EXPECT_EQ(body.Parts[k].Texture, body.Textures[k].Name) << c.Name;
        }
    }
}

TEST(GlbImporterLimits, ManyImageEntriesOfOneViewAreTheOneTexture)
{
    // Counted per entry, the images would come to 512 * 32 MiB = 16 GiB; only the shared view
    // keeps them within the limit.
    constexpr int Entries = 512;
    const ImportedBody body = GlbImporter::Parse(testing::SharedImageGlb(Entries, 32 * MiB).Bytes());
    const ImportedBody one = GlbImporter::Parse(testing::SharedImageGlb(1, 32 * MiB).Bytes());
    ASSERT_EQ(body.Textures.size(), 1u);
    ASSERT_EQ(body.Parts.size(), static_cast<std::size_t>(Entries));
    EXPECT_EQ(body.Textures[0].Name, one.Textures[0].Name);
    EXPECT_EQ(body.Textures[0].Bytes, one.Textures[0].Bytes);
    for (const CatalogMeshPart& part : body.Parts) {
        EXPECT_EQ(part.Texture, one.Parts[0].Texture);
        EXPECT_EQ(*part.Vertices, *one.Parts[0].Vertices);
    }
}

TEST(GlbImporterLimits, AnAllocationThatFailsAnywhereSaysMemoryRanOutAndJudgesNothing)
{
    const Bytes file = testing::OrdinaryGlbBody().Bytes();
    std::uint64_t allocations = 0;
    {
        Bytes copy = file;
        const testing::AllocationProbe probe;
        GlbImporter::Parse(std::move(copy));
        allocations = probe.Count();
    }
    // Keeps the loop below from passing with next to nothing to fail.
    ASSERT_GT(allocations, 20u);
    // Fails the first allocation, then the second, up to the last one counted. This relies on
    // Parse allocating in the same sequence for the same file, and on the copy being made before
    // the failing region.
    for (std::uint64_t failing = 1; failing <= allocations; ++failing) {
        Bytes copy = file;
        const testing::FailingRead result = testing::UnderFailingAllocation(failing, 0, [&] { GlbImporter::Parse(std::move(copy)); });
        ASSERT_TRUE(result.Failed) << failing;
        EXPECT_EQ(result.Outcome, OutOfMemoryError::Message) << failing;
    }

    // Reading the file itself: the first large block is its bytes.
    const testing::TempFolder folder;
    const auto path = folder / "body.glb";
    Files::WriteAllBytes(path, file);
    // The size threshold lets smaller allocations, such as those for opening the file, go through.
    const testing::FailingRead read = testing::UnderFailingAllocation(1, file.size(), [&] { GlbImporter::Read(path); });
    ASSERT_TRUE(read.Failed);
    EXPECT_EQ(read.Outcome, OutOfMemoryError::Message);
}

TEST(GlbImporterLimits, PrimitivesOverOneLargeAccessorImportAsTheirTrianglesInOne)
{
    // The same 96 triangles, split over 16 primitives here and kept in one below.
    const ImportedBody many = GlbImporter::Parse(testing::SharedAccessorGlb(16, 96, 20000).Bytes());
    const ImportedBody one = GlbImporter::Parse(testing::SharedAccessorGlb(1, 96, 20000).Bytes());
    ASSERT_EQ(many.Parts.size(), 16u);
    ASSERT_EQ(one.Parts.size(), 1u);
    std::vector<CatalogVertex> joined;
    for (const CatalogMeshPart& part : many.Parts) joined.insert(joined.end(), part.Vertices->begin(), part.Vertices->end());
    // Equal in order as well as content: splitting may neither repeat, drop nor reorder a vertex.
    EXPECT_EQ(joined, *one.Parts[0].Vertices);
    EXPECT_EQ(many.Bounds, one.Bounds);
    EXPECT_EQ(many.Triangles, 96);
}

} // namespace
} // namespace kitmoor

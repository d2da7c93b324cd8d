/*
 * Builds small GLB files in memory, runs them through GlbImporter and checks the body or the
 * refusal text that comes back. Many tests start from a one-triangle model, edit its JSON tree or
 * add accessors, and serialise it last. Positions are compared after normalisation, which scales
 * the longest side of the whole body's box to 1.3, centres it on X and Z and puts its bottom at Y
 * 0.08, so expected values depend on all parts together. Refusals are compared word for word. The
 * last test sends imported parts through MeshBytes and back through CatalogMeshReader.
 */
#include "editor/article/GlbImporter.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GlbWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::GlbModel;
using testing::GlbWriter;
using Bytes = std::vector<std::uint8_t>;

JsonPtr Json(const char* text) { return JsonReader::Parse(text); }

// Takes doubles for node indices as well as for factors: the 128-node chain below imports only
// because a whole double is accepted as a child index.
JsonPtr Numbers(std::initializer_list<double> values)
{
    JsonPtr array = JsonNode::Array();
    for (double value : values) array->Push(value);
    return array;
}

// The edit runs before Bytes() serialises the model, so whatever it changes in the JSON tree or
// the buffer ends up in the file.
Bytes Triangle(const std::function<void(GlbModel&)>& edit)
{
    GlbModel model = GlbModel::Triangle();
    edit(model);
    return model.Bytes();
}

// Catches InvalidDataError alone and hands back its sentence, so a test can compare the exact text
// and not just the fact of a refusal.
std::string Refusal(const Bytes& file)
{
    return testing::MessageOf<InvalidDataError>([&] { GlbImporter::Parse(file); });
}

Vector3 Extent(const BoundingBox& box) { return box.Max - box.Min; }

// The tolerance is absolute, which suits normalised positions and unit normals, whose components
// stay around 1 or below. Raw coordinates in the thousands would need a larger one.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Returns a reference into the body, so the body has to be kept in a variable while the result is
// in use; a temporary passed here would leave the reference dangling. A part index out of range
// throws through at() instead of reading past the list.
const std::vector<CatalogVertex>& Vertices(const ImportedBody& body, std::size_t part = 0) { return *body.Parts.at(part).Vertices; }

// A node holding mesh 0 under the given parent (or in the scene); returns its index.
int MeshNode(GlbModel& model, JsonPtr node, int parent = -1)
{
    node->Set("mesh", std::int32_t{0});
    // The node is appended first and the parent looked up afterwards, so the owner reference is
    // taken from the list as it stands after the append.
    const int index = model.Node(std::move(node));
    if (parent < 0) model.Scene(index);
    else {
        JsonNode& owner = model.Item("nodes", static_cast<std::size_t>(parent));
        // A node without children has no such key yet, and a second child must join the existing
        // array instead of replacing it.
        if (!owner.Get("children")) owner.Set("children", JsonNode::Array());
        owner.Get("children")->Push(static_cast<std::int32_t>(index));
    }
    return index;
}

TEST(GlbImporter, ReadsOneTriangleAndNormalisesIt)
{
    const Bytes file = GlbModel::Triangle().Bytes();
    const ImportedBody body = GlbImporter::Parse(file);
    // The body keeps the input file byte for byte, and its hash is the catalogue store's hash of
    // those same bytes, not of anything decoded.
    EXPECT_EQ(body.Source, file);
    EXPECT_EQ(body.SourceHash, LocalCatalogStore::Hash(std::span<const std::uint8_t>(file)));
    ASSERT_EQ(body.Parts.size(), 1u);
    EXPECT_EQ(body.Triangles, 1);
    EXPECT_EQ(body.OmittedPbrMaps, 0);
    EXPECT_TRUE(body.Textures.empty());

    // These are glTF's own defaults: a white base colour, full alpha, and roughness and metalness
    // both 1. An empty texture name stands for no texture.
    const CatalogMeshPart& part = body.Parts[0];
    EXPECT_EQ(part.Texture, "");
    EXPECT_EQ(part.Diffuse, Vector3::One);
    EXPECT_EQ(part.Alpha, 1.0f);
    EXPECT_EQ(part.Roughness, 1.0f);
    EXPECT_EQ(part.Metalness, 1.0f);
    EXPECT_TRUE(part.Lit);
    const auto& v = Vertices(body);
    ASSERT_EQ(v.size(), 3u);
    // (0,0,0) (1,0,0) (0,1,0): centred on X and Z, scaled by 1.3, lifted to 0.08.
    ExpectNear(v[0].Position, {-0.65f, 0.08f, 0.0f});
    ExpectNear(v[1].Position, {0.65f, 0.08f, 0.0f});
    ExpectNear(v[2].Position, {-0.65f, 1.38f, 0.0f});
    for (const CatalogVertex& vertex : v) {
        EXPECT_EQ(vertex.Normal, Vector3::UnitZ);
        EXPECT_EQ(vertex.Color, Color::White);
        EXPECT_EQ(vertex.TextureCoordinate, Vector2());
    }
    ExpectNear(body.Bounds.Min, {-0.65f, 0.08f, 0.0f});
    ExpectNear(body.Bounds.Max, {0.65f, 1.38f, 0.0f});
}

TEST(GlbImporter, ReadChecksTheSizeBeforeReading)
{
    testing::TempFolder folder;
    const std::string sizeMessage = "El GLB debe ocupar entre 28 bytes y 128 MB.";
    const auto readMessage = [](const std::filesystem::path& path) {
        return testing::MessageOf<InvalidDataError>([&] { GlbImporter::Read(path); });
    };
    // 27 and 28 bytes sit on either side of the lower limit. Both files are all zeros, so the
    // second gets past the size check and is refused for its content, which shows that the size is
    // looked at first.
    Files::WriteAllBytes(folder / "27.glb", Bytes(27, 0));
    Files::WriteAllBytes(folder / "28.glb", Bytes(28, 0));
    EXPECT_EQ(readMessage(folder / "27.glb"), sizeMessage);
    EXPECT_EQ(readMessage(folder / "28.glb"), "Se necesita un archivo GLB 2.0 válido.");
    // A missing file and a folder have no usable size, and both end in the size sentence instead
    // of a filesystem error.
    EXPECT_EQ(readMessage(folder / "missing.glb"), sizeMessage);
    EXPECT_EQ(readMessage(folder.Path()), sizeMessage);

    // Sparse: refused by its size without a byte read.
    { std::ofstream(folder / "huge.glb"); }
    std::filesystem::resize_file(folder / "huge.glb", 134'217'728 + 1);
    EXPECT_EQ(readMessage(folder / "huge.glb"), sizeMessage);

    GlbModel::Triangle().Save(folder / "body.glb");
    const ImportedBody body = GlbImporter::Read(folder / "body.glb");
    // Going through a path gives the same Source as parsing the bytes directly: the file
    // unchanged.
    EXPECT_EQ(body.Source, Files::ReadAllBytes(folder / "body.glb"));
    EXPECT_EQ(body.Triangles, 1);
}

TEST(GlbImporter, SkipsUnknownChunksAndAcceptsTheUnlitExtension)
{
    GlbModel model = GlbModel::Triangle();
    // A file that lists an extension as required may only be loaded by a reader that knows it, so
    // this also proves the importer accepts the unlit one there and not just on the material.
    model.Root().Set("extensionsRequired", Json(R"(["KHR_materials_unlit"])"));
    model.Primitive().Set("material", static_cast<std::int32_t>(model.Material(Json(R"({"extensions": {"KHR_materials_unlit": {}}})"))));
    model.Bytes();
    const Bytes extra{1, 2, 3, 4, 5, 6, 7, 8};
    // The extra chunk follows JSON and BIN and has a type the importer does not use. It must be
    // stepped over by its length without disturbing the two before it.
    const Bytes file = GlbWriter().Json(model.Root()).Bin(model.BinData()).Chunk(0x54534554, extra).Bytes();
    const ImportedBody body = GlbImporter::Parse(file);
    ASSERT_EQ(body.Parts.size(), 1u);
    EXPECT_FALSE(body.Parts[0].Lit);

    // An empty BIN chunk holds no bytes, so a later one is the buffer.
    const Bytes late = GlbWriter().Json(model.Root()).Chunk(GlbWriter::BinType, {}).Bin(model.BinData()).Bytes();
    EXPECT_EQ(GlbImporter::Parse(late).Triangles, 1);
}

TEST(GlbImporter, RefusesDeeperThan128Nodes)
{
    // Builds a single line of nodes. Node 0, already in the scene, gives up its mesh and the last
    // node gets it, so the triangle is found only if the walk reaches the full depth. The length
    // counts node 0: chain(128) has 127 links.
    const auto chain = [](int length) {
        return Triangle([&](GlbModel& m) {
            m.Item("nodes", 0).Remove("mesh");
            int parent = 0;
            for (int i = 1; i < length; ++i) {
                JsonPtr node = JsonNode::Object();
                if (i == length - 1) node->Set("mesh", std::int32_t{0});
                const int index = m.Node(std::move(node));
                m.Item("nodes", static_cast<std::size_t>(parent)).Set("children", Numbers({static_cast<double>(index)}));
                parent = index;
            }
        });
    };
    // The deepest accepted chain still yields its triangle, and one node more is refused with the
    // sentence also used for cycles and repeated nodes.
    EXPECT_EQ(GlbImporter::Parse(chain(128)).Triangles, 1);
    EXPECT_EQ(Refusal(chain(129)), "Jerarquía GLB cíclica o repetida.");
    // A node reached from two parents is refused like a cycle.
    EXPECT_EQ(Refusal(Triangle([](GlbModel& m) {
                  m.Node(Json(R"({"children": [0]})"));
                  m.Node(Json(R"({"children": [0]})"));
                  // Nodes 1 and 2 become the only roots and both list node 0 as a child. There is
                  // no loop here, only a second visit to node 0.
                  m.Root().Get("scenes")->At(0)->Set("nodes", Numbers({1, 2}));
              })),
              "Jerarquía GLB cíclica o repetida.");
}

// Next to an untransformed copy at the origin, so the normalisation keeps the comparison exact.
TEST(GlbImporter, ChildrenTakeTheirParentsTransforms)
{
    GlbModel model = GlbModel::Triangle();
    const int parent = model.Node(Json(R"({"translation": [2, 3, 4]})"));
    model.Scene(parent);
    MeshNode(model, Json(R"({"scale": [2, 2, 2]})"), parent);
    const ImportedBody body = GlbImporter::Parse(model.Bytes());
    // Part 0 is the original triangle and part 1 the child; the parent has no mesh and adds no
    // part.
    ASSERT_EQ(body.Parts.size(), 2u);
    // Before normalisation the child is (2,3,4) (4,3,4) (2,5,4); the box is (0,0,0) to (4,5,4).
    const float s = 1.3f / 5.0f;
    // Repeats the importer's normalisation by hand: the box centre is 2 on both X and Z, and the
    // longest side, 5 on Y, sets the factor to 0.26. The corner (4,3,4) becomes (0.52, 0.86,
    // 0.52).
    const auto normal = [&](Vector3 p) { return Vector3((p.X - 2.0f) * s, p.Y * s + 0.08f, (p.Z - 2.0f) * s); };
    ExpectNear(Vertices(body, 1)[0].Position, normal({2, 3, 4}));
    ExpectNear(Vertices(body, 1)[1].Position, normal({4, 3, 4}));
    ExpectNear(Vertices(body, 1)[2].Position, normal({2, 5, 4}));
    ExpectNear(Vertices(body, 0)[2].Position, normal({0, 1, 0}));
}

TEST(GlbImporter, MatrixArrayIsTheSameTransformAsItsParts)
{
    // Each call keeps the untransformed triangle as part 0 and adds the node under test as part 1.
    // Both bodies then have the same box if the transforms agree, so their normalised positions
    // can be compared directly.
    const auto twoNodes = [](const char* node) {
        GlbModel model = GlbModel::Triangle();
        MeshNode(model, Json(node));
        return GlbImporter::Parse(model.Bytes());
    };
    // Rotated a quarter turn about Y, scaled 2 and moved (5, 1, -3); the matrix in glTF's column-major order.
    const ImportedBody parts = twoNodes(R"({"rotation": [0, 0.70710678, 0, 0.70710678], "scale": [2, 2, 2], "translation": [5, 1, -3]})");
    // Read four numbers at a time, as columns: X goes to (0,0,-2), Y to (0,2,0), Z to (2,0,0), and
    // the last column is the translation. The corner (1,0,0) therefore lands on (5,1,-5), as it
    // does with rotation, scale and translation given apart.
    const ImportedBody matrix = twoNodes(R"({"matrix": [0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 5, 1, -3, 1]})");
    for (std::size_t i = 0; i < 3; ++i) {
        ExpectNear(Vertices(matrix, 1)[i].Position, Vertices(parts, 1)[i].Position);
        ExpectNear(Vertices(matrix, 1)[i].Normal, Vertices(parts, 1)[i].Normal);
    }
    // The rotated triangle faces +X: (1,0,0) went to (0,0,-1) and (0,1,0) stayed.
    ExpectNear(Vertices(parts, 1)[0].Normal, Vector3::UnitX);
}

TEST(GlbImporter, NormalisesEverySizeToTheSameBox)
{
    // The sizes run from a thousandth to 25,000, and the translation grows with them on X and Y,
    // so both the scaling and the recentring have to cancel out whatever the file uses.
    for (double scale : {0.001, 1.0, 37.0, 25000.0}) {
        SCOPED_TRACE(scale);
        const ImportedBody body = GlbImporter::Parse(Triangle([&](GlbModel& m) {
            // The sides become scale, scale / 2 and 0, so X is the longest and is the one that
            // reaches 1.3.
            m.Item("nodes", 0).Set("scale", Numbers({scale, scale * 0.5, scale * 0.25}));
            m.Item("nodes", 0).Set("translation", Numbers({-7 * scale, 40 * scale, 3}));
        }));
        const Vector3 extent = Extent(body.Bounds);
        EXPECT_NEAR(std::max(extent.X, std::max(extent.Y, extent.Z)), 1.3f, 1e-4f);
        EXPECT_NEAR(body.Bounds.Min.Y, 0.08f, 1e-4f);
        // Min and Max add up to 0 only when the box is centred on X.
        EXPECT_NEAR(body.Bounds.Min.X + body.Bounds.Max.X, 0.0f, 1e-4f);
    }
}

TEST(GlbImporter, DecodesStridesNormalizedColoursAndNormals)
{
    GlbModel model;
    // Each corner takes four floats with a stride of 16 bytes, while VEC3 uses only the first 12.
    // The 999 would stretch the box or shift the corners if the stride were ignored.
    const float positions[] = {0, 0, 0, 999, 1, 0, 0, 999, 0, 1, 0, 999};
    const int view = model.View(testing::BytesOf(positions), 16);
    const std::uint8_t colours[] = {0, 1, 128, 255, 254, 7, 66, 200, 255, 255, 0, 3};
    const std::uint16_t indices[] = {0, 1, 2};
    const int mesh = model.Mesh(model.Accessor(view, GlbModel::Float, 3, "VEC3"), model.Indices(indices));
    const int colour = model.Accessor(model.View(colours), GlbModel::UnsignedByte, 3, "VEC4", 0, true);
    model.Primitive().Get("attributes")->Set("COLOR_0", static_cast<std::int32_t>(colour));
    // Three cases, one per corner: a slanted normal that the uneven node scale must bend, one of
    // length 3 that must come out with length 1, and a zero one that has no direction to keep.
    const float normals[] = {1, 1, 0, 0, 0, 3, 0, 0, 0};
    model.Primitive().Get("attributes")->Set("NORMAL", static_cast<std::int32_t>(model.Floats(normals, "VEC3")));
    JsonPtr node = Json(R"({"scale": [2, 1, 1]})");
    node->Set("mesh", static_cast<std::int32_t>(mesh));
    model.Scene(model.Node(std::move(node)));

    const ImportedBody body = GlbImporter::Parse(model.Bytes());
    const auto& v = Vertices(body);
    ASSERT_EQ(v.size(), 3u);
    // Scaled (2,1,1) the box is 2 wide and 1 high; the fourth float of each element is skipped.
    ExpectNear(v[1].Position, {0.65f, 0.08f, 0.0f});
    ExpectNear(v[2].Position, {-0.65f, 0.73f, 0.0f});
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(v[i].Color, Color(colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], colours[4 * i + 3]));
    // By the inverse transpose: (1,1,0) scaled (1/2,1,1) and normalised; a zero normal takes the
    // face's, of the corners (0,0,0), (2,0,0) and (0,1,0).
    ExpectNear(v[0].Normal, Vector3::Normalize({0.5f, 1.0f, 0.0f}));
    ExpectNear(v[1].Normal, Vector3::UnitZ);
    ExpectNear(v[2].Normal, Vector3::UnitZ);
}

// Signed types divide by their largest positive value and are then limited to -1, because they
// reach one step further below zero: -128 / 127 is about -1.008. Unsigned types divide by their
// full range, as in 51 / 255 = 0.2.
TEST(GlbImporter, NormalizedIntegersScaleByTheirType)
{
    struct Row {
        std::int32_t Type;
        std::vector<std::uint8_t> Bytes;
        float Expected;
    };
    const Row rows[] = {
        {GlbModel::Byte, {0x81}, -1.0f},               // -127
        {GlbModel::Byte, {0x80}, -1.0f},               // -128, limited
        {GlbModel::UnsignedByte, {51}, 0.2f},
        {GlbModel::Short, {0x00, 0x80}, -1.0f},        // -32768, limited
        {GlbModel::Short, {0xFF, 0x3F}, 16383.0f / 32767.0f},
        {GlbModel::UnsignedShort, {0xFF, 0xFF}, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Type);
        GlbModel model = GlbModel::Triangle();
        std::vector<std::uint8_t> uvs;
        // Three VEC2 elements need six components, and all of them get the same bytes, low byte
        // first. The check below reads the last one.
        for (int i = 0; i < 6; ++i) uvs.insert(uvs.end(), row.Bytes.begin(), row.Bytes.end());
        const int accessor = model.Accessor(model.View(uvs), row.Type, 3, "VEC2", 0, true);
        model.Primitive().Get("attributes")->Set("TEXCOORD_0", static_cast<std::int32_t>(accessor));
        const ImportedBody body = GlbImporter::Parse(model.Bytes());
        EXPECT_FLOAT_EQ(Vertices(body)[2].TextureCoordinate.Y, row.Expected);
    }
}

TEST(GlbImporter, FlatNormalsPerTriangleAndUpForADegenerateOne)
{
    GlbModel model;
    // Without indices the six corners form two triangles in order. For the first, (1,0,0) ×
    // (0,0,1) is (0,-1,0), so it faces down. The second lies on one line, its cross product is
    // zero, and it takes +Y instead of a division by zero.
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 2, 2, 2};
    model.Mesh(model.Floats(positions, "VEC3"));
    MeshNode(model, JsonNode::Object());
    const ImportedBody body = GlbImporter::Parse(model.Bytes());
    const auto& v = Vertices(body);
    ASSERT_EQ(v.size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) ExpectNear(v[i].Normal, Vector3::Down);
    for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(v[i].Normal, Vector3::UnitY);
}

TEST(GlbImporter, MaterialFactorsAreLimitedAndMapsCountedOnce)
{
    GlbModel model = GlbModel::Triangle();
    // Each factor tests one limit: roughness 1.5 comes down to 1, metalness -0.2 comes up to 0,
    // and a null alpha counts as 1.
    const int normalMapped = model.Material(Json(R"({"normalTexture": {"index": 0},
        "pbrMetallicRoughness": {"baseColorFactor": [0.25, 0.5, 0.75, null], "roughnessFactor": 1.5, "metallicFactor": -0.2}})"));
    const int occluded = model.Material(Json(R"({"occlusionTexture": {"index": 0}, "normalTexture": null,
        "pbrMetallicRoughness": {"baseColorFactor": [1, 0, 0, 0.5], "metallicRoughnessTexture": {"index": 0}}})"));
    JsonNode& primitives = *model.Item("meshes", 0).Get("primitives");
    primitives.At(0)->Set("material", static_cast<std::int32_t>(normalMapped));
    // The clones are made after the material is set, so primitives 0 and 1 share the first one;
    // the third is then switched to the other.
    primitives.Push(primitives.At(0)->Clone());
    primitives.Push(primitives.At(0)->Clone());
    primitives.At(2)->Set("material", static_cast<std::int32_t>(occluded));

    const ImportedBody body = GlbImporter::Parse(model.Bytes());
    ASSERT_EQ(body.Parts.size(), 3u);
    EXPECT_EQ(body.Parts[0].Diffuse, Vector3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(body.Parts[0].Alpha, 1.0f);
    EXPECT_EQ(body.Parts[0].Roughness, 1.0f);
    EXPECT_EQ(body.Parts[0].Metalness, 0.0f);
    EXPECT_EQ(body.Parts[2].Alpha, 0.5f);
    // normalTexture of the first material once for both primitives; occlusion and
    // metallic-roughness of the second; its null normal map is not a map.
    EXPECT_EQ(body.OmittedPbrMaps, 3);
    EXPECT_EQ(body.Triangles, 3);
}

TEST(GlbImporter, SharedTexturesAreStoredOnceUnderTheirContentName)
{
    GlbModel model = GlbModel::Triangle();
    // Only the first bytes of each format, with no image behind them. They import because the
    // textures are stored as they are and named by hash, without being decoded.
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10};
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0};
    const int pngTexture = model.Texture(model.Image(png, "image/png"));
    const int jpegTexture = model.Texture(model.Image(jpeg, "image/jpeg"));
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    model.Primitive().Get("attributes")->Set("TEXCOORD_0", static_cast<std::int32_t>(model.Floats(uvs, "VEC2")));
    // Each call adds a new material, so two materials pointing at the same texture are tested and
    // not one material used twice.
    const auto textured = [&](int texture) {
        JsonPtr material = Json(R"({"pbrMetallicRoughness": {"baseColorTexture": {}}})");
        material->Get("pbrMetallicRoughness")->Get("baseColorTexture")->Set("index", static_cast<std::int32_t>(texture));
        return model.Material(std::move(material));
    };
    // Black with an emissive texture: unlit, coloured by the emissive factor.
    JsonPtr glowing = Json(R"({"pbrMetallicRoughness": {"baseColorFactor": [0, 0, 0, 1]}, "emissiveFactor": [0.5, 0.25, 1], "emissiveTexture": {}})");
    glowing->Get("emissiveTexture")->Set("index", static_cast<std::int32_t>(jpegTexture));
    const int materials[] = {textured(pngTexture), textured(pngTexture), model.Material(std::move(glowing))};
    JsonNode& primitives = *model.Item("meshes", 0).Get("primitives");
    for (int i = 0; i < 3; ++i) {
        if (i > 0) primitives.Push(primitives.At(0)->Clone());
        primitives.At(static_cast<std::size_t>(i))->Set("material", static_cast<std::int32_t>(materials[i]));
    }

    const ImportedBody body = GlbImporter::Parse(model.Bytes());
    const std::string pngName = LocalCatalogStore::Hash(std::span<const std::uint8_t>(png)) + ".png";
    const std::string jpegName = LocalCatalogStore::Hash(std::span<const std::uint8_t>(jpeg)) + ".jpg";
    // Three primitives but two stored images, in the order in which they are first used.
    ASSERT_EQ(body.Textures.size(), 2u);
    EXPECT_EQ(body.Textures[0].Name, pngName);
    EXPECT_EQ(body.Textures[0].Bytes, Bytes(std::begin(png), std::end(png)));
    EXPECT_EQ(body.Textures[1].Name, jpegName);
    // Looking a texture up by its content name returns the stored bytes, which is how a part's
    // Texture leads to its image.
    ASSERT_NE(body.Texture(jpegName), nullptr);
    EXPECT_EQ(*body.Texture(jpegName), Bytes(std::begin(jpeg), std::end(jpeg)));
    EXPECT_EQ(body.Parts[0].Texture, pngName);
    EXPECT_EQ(body.Parts[1].Texture, pngName);
    EXPECT_TRUE(body.Parts[1].Lit);
    EXPECT_EQ(body.Parts[2].Texture, jpegName);
    EXPECT_EQ(body.Parts[2].Diffuse, Vector3(0.5f, 0.25f, 1.0f));
    EXPECT_FALSE(body.Parts[2].Lit);
}

// Each primitive becomes a part of its own even when it repeats the same mesh data and material,
// so the limit counts primitives and not distinct materials.
TEST(GlbImporter, Takes512PrimitivesAndNoMore)
{
    const auto primitives = [](std::size_t count) {
        return Triangle([&](GlbModel& m) {
            JsonNode& list = *m.Item("meshes", 0).Get("primitives");
            while (list.Count() < count) list.Push(list.At(0)->Clone());
        });
    };
    const ImportedBody body = GlbImporter::Parse(primitives(512));
    EXPECT_EQ(body.Parts.size(), 512u);
    EXPECT_EQ(body.Triangles, 512);
    EXPECT_EQ(Refusal(primitives(513)), "Demasiados materiales.");
}

TEST(GlbImporter, CountsCornersOverTheWholeFile)
{
    // Two primitives of 750,000 corners each reach the limit exactly; one corner more is refused.
    const auto file = [](int extraTriangles) {
        return Triangle([&](GlbModel& m) {
            std::vector<std::uint16_t> indices(750'000, 0);
            // Repeating 0, 1, 2 keeps every index within the three vertices, so the file reaches
            // the limit with indices alone.
            for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint16_t>(i % 3);
            m.Primitive().Set("indices", static_cast<std::int32_t>(m.Indices(indices)));
            JsonNode& list = *m.Item("meshes", 0).Get("primitives");
            // The clone points at the same index accessor, yet its corners count again: 2 *
            // 750,000 = 1,500,000 corners, or 500,000 triangles.
            list.Push(list.At(0)->Clone());
            if (extraTriangles > 0) {
                // One extra triangle brings the total to 1,500,003. Neither primitive is over the
                // limit alone, so the sum has to carry across primitives.
                const std::vector<std::uint16_t> more(3 * static_cast<std::size_t>(extraTriangles), 0);
                JsonPtr third = list.At(0)->Clone();
                third->Set("indices", static_cast<std::int32_t>(m.Indices(more)));
                list.Push(std::move(third));
            }
        });
    };
    EXPECT_EQ(GlbImporter::Parse(file(0)).Triangles, 500'000);
    EXPECT_EQ(Refusal(file(1)), "Cantidad de triángulos no soportada.");
}

// Ties the writer to the reader: a change to the layout in MeshBytes has to be matched in
// CatalogMeshReader, and the exact size check catches a field added or dropped on the writing
// side.
TEST(GlbImporter, MeshBytesReadBackThroughTheMeshReader)
{
    GlbModel model = GlbModel::Triangle();
    const std::uint8_t colours[] = {10, 20, 30, 40, 255, 0, 128, 7, 1, 2, 3, 254};
    const int colour = model.Accessor(model.View(colours), GlbModel::UnsignedByte, 3, "VEC4", 0, true);
    model.Primitive().Get("attributes")->Set("COLOR_0", static_cast<std::int32_t>(colour));
    const float uvs[] = {0.25f, 0.5f, 1, 0, 0, 1};
    model.Primitive().Get("attributes")->Set("TEXCOORD_0", static_cast<std::int32_t>(model.Floats(uvs, "VEC2")));
    const ImportedBody body = GlbImporter::Parse(model.Bytes());

    const Bytes mesh = GlbImporter::MeshBytes(body.Parts);
    EXPECT_EQ(mesh.size(), 188u);
    testing::TempFolder folder;
    // The reader takes a path, so the bytes go through a temporary file.
    Files::WriteAllBytes(folder / "body.mesh", mesh);
    const std::vector<CatalogMeshPart> read = CatalogMeshReader::Read(folder / "body.mesh");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Texture, "");
    EXPECT_EQ(read[0].Diffuse, body.Parts[0].Diffuse);
    EXPECT_EQ(read[0].Roughness, body.Parts[0].Roughness);
    EXPECT_TRUE(read[0].Lit);
    ASSERT_EQ(read[0].Vertices->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const CatalogVertex& a = (*read[0].Vertices)[i];
        const CatalogVertex& b = Vertices(body)[i];
        // Positions, normals and texture coordinates must return bit for bit, while a colour
        // channel may come back one step off.
        EXPECT_EQ(a.Position, b.Position);
        EXPECT_EQ(a.Normal, b.Normal);
        EXPECT_EQ(a.TextureCoordinate, b.TextureCoordinate);
        EXPECT_NEAR(a.Color.R, b.Color.R, 1);
        EXPECT_NEAR(a.Color.G, b.Color.G, 1);
        EXPECT_NEAR(a.Color.B, b.Color.B, 1);
        EXPECT_NEAR(a.Color.A, b.Color.A, 1);
    }
}

} // namespace
} // namespace kitmoor

#include "editor/article/GlbImporter.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/JsonReader.h"
#include "tests/fixtures/GlbBodies.h"
#include "tests/fixtures/GlbWriter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::BytesOf;
using testing::GlbModel;
using Bytes = std::vector<std::uint8_t>;

int Attribute(JsonNode& primitive, const char* key, int accessor)
{
    primitive.Get("attributes")->Set(key, static_cast<std::int32_t>(accessor));
    return accessor;
}

JsonPtr TexturedMaterial(const char* json, const char* owner, const char* key, int texture)
{
    JsonPtr material = JsonReader::Parse(json);
    JsonPtr reference = JsonNode::Object();
    reference->Set("index", static_cast<std::int32_t>(texture));
    JsonNode* at = std::string_view(owner).empty() ? material.get() : material->Get(owner);
    at->Set(key, std::move(reference));
    return material;
}

// Every way a vertex is written, in one file: indices of each width and none, given and flat
// normals, packed, strided and normalized attributes, a rotated, scaled and translated parent
// with a mirroring matrix child, and textured, emissive, unlit and plain materials.
Bytes MixedBody()
{
    GlbModel model;
    constexpr int Columns = 6;
    constexpr int Rows = 5;
    std::vector<float> positions, normals, uvs;
    std::vector<std::uint8_t> colours;
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column) {
            positions.insert(positions.end(), {column * 0.37f, static_cast<float>((column * 7 + row * 3) % 5) * 0.11f, row * 0.41f});
            normals.insert(normals.end(), {0.1f * static_cast<float>(column) - 0.2f, 1.0f + static_cast<float>(row) * 0.5f, -0.05f * static_cast<float>(row)});
            uvs.insert(uvs.end(), {static_cast<float>(column) / 5.0f, static_cast<float>(row) / 4.0f});
            colours.insert(colours.end(), {static_cast<std::uint8_t>(column * 40), static_cast<std::uint8_t>(row * 60),
                                           static_cast<std::uint8_t>(255 - column * row), 200});
        }
    std::vector<std::uint32_t> grid;
    for (std::uint32_t row = 0; row + 1 < Rows; ++row)
        for (std::uint32_t column = 0; column + 1 < Columns; ++column) {
            const std::uint32_t i = row * Columns + column;
            grid.insert(grid.end(), {i, i + Columns, i + 1, i + 1, i + Columns, i + Columns + 1});
        }
    const int position = model.Floats(positions, "VEC3");
    const int normal = model.Floats(normals, "VEC3");
    const int uv = model.Floats(uvs, "VEC2");
    const int colour = model.Accessor(model.View(colours), GlbModel::UnsignedByte, Columns * Rows, "VEC4", 0, true);

    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 1, 2, 3};
    const std::uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 9, 8, 7};
    const int pngTexture = model.Texture(model.Image(png, "image/png"));
    const int jpegTexture = model.Texture(model.Image(jpeg, "image/jpeg"));
    const int textured = model.Material(TexturedMaterial(
        R"({"pbrMetallicRoughness": {"baseColorFactor": [0.9, 0.8, 0.7, 0.6], "roughnessFactor": 0.3, "metallicFactor": 0.2}})",
        "pbrMetallicRoughness", "baseColorTexture", pngTexture));
    const int unlit = model.Material(JsonReader::Parse(
        R"({"pbrMetallicRoughness": {"baseColorFactor": [0.2, 0.4, 0.6, 1]}, "extensions": {"KHR_materials_unlit": {}}})"));
    const int emissive = model.Material(TexturedMaterial(
        R"({"pbrMetallicRoughness": {"baseColorFactor": [0, 0, 0, 1]}, "emissiveFactor": [0.5, 0.25, 1]})", "",
        "emissiveTexture", jpegTexture));

    // Mesh 0: the grid by 32-bit indices, textured; half of it by 16-bit indices, flat and coloured.
    const int wide = model.Accessor(model.View(BytesOf(grid)), GlbModel::UnsignedInt, static_cast<int>(grid.size()), "SCALAR");
    model.Mesh(position, wide);
    JsonNode& first = model.Primitive(0, 0);
    Attribute(first, "NORMAL", normal);
    Attribute(first, "TEXCOORD_0", uv);
    first.Set("material", static_cast<std::int32_t>(textured));
    const std::vector<std::uint16_t> half(grid.begin(), grid.begin() + 60);
    JsonPtr second = JsonReader::Parse(R"({"attributes": {}})");
    Attribute(*second, "POSITION", position);
    Attribute(*second, "COLOR_0", colour);
    second->Set("indices", static_cast<std::int32_t>(model.Indices(half)));
    second->Set("material", static_cast<std::int32_t>(unlit));
    model.Item("meshes", 0).Get("primitives")->Push(std::move(second));

    // Mesh 1: three unindexed triangles, one degenerate, from a strided view with normalized UVs
    // and float colours; then the grid by 8-bit indices with 16-bit colours and no material.
    std::vector<float> strided;
    const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0, 1, 2, 1, 1, 3, 0.5f, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    for (int i = 0; i < 9; ++i) strided.insert(strided.end(), {corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2], 999.0f});
    const int loose = model.Accessor(model.View(BytesOf(strided), 16), GlbModel::Float, 9, "VEC3");
    const std::uint16_t shortUvs[] = {0, 0, 65535, 0, 0, 65535, 1000, 2000, 30000, 40000, 50000, 60000, 7, 8, 9, 10, 11, 12};
    const float floatColours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f, 0.25f, 0.75f, 1, 0, 0, 0, 1, 1, 1, 0.1f, 0.2f, 0.3f, 0.9f, 0.8f, 0.7f};
    model.Mesh(loose);
    JsonNode& third = model.Primitive(1, 0);
    Attribute(third, "TEXCOORD_0", model.Accessor(model.View(BytesOf(shortUvs)), GlbModel::UnsignedShort, 9, "VEC2", 0, true));
    Attribute(third, "COLOR_0", model.Floats(floatColours, "VEC3"));
    third.Set("material", static_cast<std::int32_t>(emissive));
    std::vector<std::uint8_t> narrow(grid.begin() + 30, grid.end());
    std::vector<std::uint16_t> shortColours;
    for (int i = 0; i < Columns * Rows * 4; ++i) shortColours.push_back(static_cast<std::uint16_t>(i * 541));
    JsonPtr fourth = JsonReader::Parse(R"({"attributes": {}})");
    Attribute(*fourth, "POSITION", position);
    Attribute(*fourth, "NORMAL", normal);
    Attribute(*fourth, "COLOR_0", model.Accessor(model.View(BytesOf(shortColours)), GlbModel::UnsignedShort, Columns * Rows, "VEC4", 0, true));
    fourth->Set("indices", static_cast<std::int32_t>(model.Accessor(model.View(narrow), GlbModel::UnsignedByte, static_cast<int>(narrow.size()), "SCALAR")));
    model.Item("meshes", 1).Get("primitives")->Push(std::move(fourth));

    const int parent = model.Node(JsonReader::Parse(
        R"({"mesh": 0, "children": [1], "rotation": [0, 0.38268343, 0, 0.92387953], "scale": [2, 0.5, 1.5], "translation": [0.25, -1, 3]})"));
    model.Node(JsonReader::Parse(R"({"mesh": 1, "matrix": [-1, 0, 0, 0, 0, 1, 0.2, 0, 0, 0, 1, 0, -3, 0.5, 1, 1]})"));
    model.Scene(parent);
    return model.Bytes();
}

void Put(std::string& out, const void* data, std::size_t size) { out.append(static_cast<const char*>(data), size); }

// The stored bytes of an import: the mesh file, the texture files under their names, and the
// numbers kept with the body.
std::string Stored(const ImportedBody& body)
{
    const Bytes mesh = GlbImporter::MeshBytes(body.Parts);
    std::string out(mesh.begin(), mesh.end());
    for (const ImportedTexture& texture : body.Textures) {
        out += texture.Name;
        Put(out, texture.Bytes.data(), texture.Bytes.size());
    }
    for (const float value : {body.Bounds.Min.X, body.Bounds.Min.Y, body.Bounds.Min.Z, body.Bounds.Max.X, body.Bounds.Max.Y, body.Bounds.Max.Z})
        Put(out, &value, sizeof value);
    Put(out, &body.Triangles, sizeof body.Triangles);
    Put(out, &body.OmittedPbrMaps, sizeof body.OmittedPbrMaps);
    return out;
}

// The digest of what this file imported to when the mesh format was settled: any change to a
// stored byte, a rounding included, shows here.
TEST(GlbImporterBytes, StoredBytesOfAMixedBodyStayTheSame)
{
    const ImportedBody body = GlbImporter::Parse(MixedBody());
    ASSERT_EQ(body.Parts.size(), 4u);
    EXPECT_EQ(body.Triangles, 40 + 20 + 3 + 30);
    ASSERT_EQ(body.Textures.size(), 2u);
    EXPECT_EQ(LocalCatalogStore::Hash(Stored(body)), "56853e69d8879f727c8e6f8728e20d0a7179b66a80df457ff65e5e976f3367a8");
}

// Bodies whose primitives use a few vertices of large accessors, as they imported when each
// primitive read its whole accessor.
TEST(GlbImporterBytes, StoredBytesOfBodiesThatUseFewVerticesOfTheirAccessorsStayTheSame)
{
    const ImportedBody ordinary = GlbImporter::Parse(testing::OrdinaryGlbBody().Bytes());
    ASSERT_EQ(ordinary.Parts.size(), 5u);
    EXPECT_EQ(LocalCatalogStore::Hash(Stored(ordinary)), "fc8a78f17833cd45bbe9248c08474cee3918e0d87d67390dbe4d060428b64eb9");
    const ImportedBody shared = GlbImporter::Parse(testing::SharedAccessorGlb(8, 100, 5000).Bytes());
    ASSERT_EQ(shared.Parts.size(), 8u);
    EXPECT_EQ(LocalCatalogStore::Hash(Stored(shared)), "25a4575b566406264f06e79649c000f89f2667959bc9fe73324b4bf68e0b8caf");
}

// A mesh of one unindexed primitive for each list of positions.
Bytes Unindexed(const std::vector<std::vector<float>>& parts)
{
    GlbModel model;
    model.Mesh(model.Floats(parts.at(0), "VEC3"));
    for (std::size_t k = 1; k < parts.size(); ++k) {
        JsonPtr primitive = model.Primitive().Clone();
        primitive->Get("attributes")->Set("POSITION", static_cast<std::int32_t>(model.Floats(parts[k], "VEC3")));
        model.Item("meshes", 0).Get("primitives")->Push(std::move(primitive));
    }
    JsonPtr node = JsonNode::Object();
    node->Set("mesh", std::int32_t{0});
    model.Scene(model.Node(std::move(node)));
    return model.Bytes();
}

// The body's box is the box of its corners in order, to the bit: a side at zero keeps the sign
// of the zero the corners give it.
TEST(GlbImporterBytes, BoundsAreTheCornersBoxBitForBit)
{
    const float z = -0.0f;
    // Flat in x or z with signed zeros, x offsets that the scaling to size makes zeros, and a flat
    // body of parts apart, whose box none of them holds alone.
    const float tiny = 1e-44f;
    const std::vector<std::vector<float>> edges[] = {
        {{z, 0, 0, 0, 1, 0, z, 0, 1}},
        {{0, 0, 0, z, 1, 0, 0, 0, 1}},
        {{0, 0, z, 1, 0, 0, 1, 1, z}},
        {{-tiny, 0, 0, tiny, 3e4f, 0, 0, 0, 1}},
        {{-3, 0, 0, -2, 1, 0, -3, 1, 0}, {0, 4, 0, 1, 4, 0, 0, 5, 0}, {5, 0, 0, 6, 0, 0, 5, 1, 0}},
    };
    std::vector<Bytes> files{MixedBody()};
    for (const std::vector<std::vector<float>>& parts : edges) files.push_back(Unindexed(parts));
    int zeroSides = 0;
    for (const Bytes& file : files) {
        const ImportedBody body = GlbImporter::Parse(file);
        constexpr float Infinity = std::numeric_limits<float>::infinity();
        BoundingBox box(Vector3(Infinity), Vector3(-Infinity));
        for (const CatalogMeshPart& part : body.Parts)
            for (const CatalogVertex& vertex : *part.Vertices) {
                box.Min = Vector3::Min(box.Min, vertex.Position);
                box.Max = Vector3::Max(box.Max, vertex.Position);
            }
        for (const auto& [actual, expected] : {std::pair(body.Bounds.Min, box.Min), std::pair(body.Bounds.Max, box.Max)})
            for (const auto& [a, e] : {std::pair(actual.X, expected.X), std::pair(actual.Y, expected.Y), std::pair(actual.Z, expected.Z)}) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(e));
                zeroSides += e == 0.0f;
            }
    }
    EXPECT_GE(zeroSides, 6);
}

} // namespace
} // namespace kitmoor

/*
 * Writes tiny binary glTF models to disk for the import checks and supplies the PNG they carry.
 * Fixture appends vertex data and pictures to one byte vector, then fills the gaps in a parsed
 * JSON skeleton with the offsets, lengths and counts that result. The order of the appends
 * therefore fixes the numbering of the buffer views, and the buffer's length can only be written
 * once the last append is done.
 */
#include "editor/checks/ParticleModelTests.h"

#include "editor/checks/ImportTests.h"
#include "editor/checks/LittleEndian.h"
#include "framework/math/Vector3.h"
#include "support/Base64.h"
#include "support/JsonReader.h"

#include <array>
#include <string>

namespace kitmoor {

namespace {

// Incomplete on purpose: the views are empty objects, the buffer has no length and the accessors
// have no count until Fixture sets them. Views 0, 1 and 2 are positions, texture coordinates and
// the first image, which the accessors and the image entry already refer to.
constexpr std::string_view FixtureJson =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],"materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1,0.5,0.1,1],"baseColorTexture":{"index":0}}}],"textures":[{"source":0}],"images":[{"bufferView":2,"mimeType":"image/png"}],"buffers":[{}],"bufferViews":[{},{},{}],"accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3"},{"bufferView":1,"componentType":5126,"type":"VEC2"}]})";

constexpr std::size_t PbrImageBytes = 3'145'728;

// The unindexed octahedron: per side, a triangle to the top and one to the bottom.
std::vector<Vector3> Octahedron()
{
    const std::array<Vector3, 4> corners = {Vector3{1, 0, 0}, Vector3{0, 0, 1}, Vector3{-1, 0, 0}, Vector3{0, 0, -1}};
    const Vector3 top{0, 1, 0};
    const Vector3 bottom{0, -1, 0};
    std::vector<Vector3> vertices;
    for (std::size_t i = 0; i < 4; ++i) {
        // The modulo closes the ring: for i = 3 the next corner is corner 0.
        const Vector3& next = corners[(i + 1) % 4];
        // The lower triangle takes corner and next in the opposite order so that both faces wind
        // counter-clockwise seen from outside. For i = 0 the edge products give (1, 1, 1) and (1,
        // -1, 1), both pointing outward. Four sides of six vertices make 24 per octahedron.
        vertices.insert(vertices.end(), {top, next, corners[i], bottom, corners[i], next});
    }
    return vertices;
}

JsonPtr View(std::size_t offset, std::size_t length)
{
    JsonPtr view = JsonNode::Object();
    view->Set("buffer", 0);
    view->Set("byteOffset", static_cast<std::int64_t>(offset));
    view->Set("byteLength", static_cast<std::int64_t>(length));
    return view;
}

JsonPtr Index(int index)
{
    JsonPtr reference = JsonNode::Object();
    reference->Set("index", index);
    return reference;
}

} // namespace

const std::vector<std::uint8_t>& ParticleModelTests::Png()
{
    // Decoded on the first call and shared from then on, so the returned reference stays valid; a
    // check that needs altered bytes works on a copy.
    static const std::vector<std::uint8_t> png = Base64::Decode(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+aPj8AAAAASUVORK5CYII=");
    return png;
}

std::filesystem::path ParticleModelTests::Fixture(const std::filesystem::path& folder, int groups, bool animated,
                                                  const std::optional<std::vector<std::uint8_t>>& png,
                                                  std::string_view mimeType, bool pbr, bool sharedMaps, bool emissive)
{
    std::filesystem::create_directories(folder);
    std::vector<Vector3> positions;
    for (int group = 0; group < groups; ++group) {
        const std::vector<Vector3> octahedron = Octahedron();
        positions.insert(positions.end(), octahedron.begin(), octahedron.end());
    }
    const std::size_t n = positions.size();

    std::vector<std::uint8_t> bin;
    for (const Vector3& p : positions)
        for (float value : {p.X, p.Y, p.Z}) LittleEndian::Put(bin, value);
    // Texture coordinates are x and y moved from -1..1 to 0..1, so x = -1 gives 0 and x = 1 gives
    // 1.
    for (const Vector3& p : positions)
        for (float value : {(p.X + 1.0f) / 2.0f, (p.Y + 1.0f) / 2.0f}) LittleEndian::Put(bin, value);
    const std::vector<std::uint8_t>& image = png ? *png : Png();
    // Read before the image is appended, while the size is still the image's start.
    const std::size_t imageOffset = bin.size();
    bin.insert(bin.end(), image.begin(), image.end());

    JsonPtr document = JsonReader::Parse(FixtureJson);
    document->Set("bufferViews", JsonNode::Array());
    JsonNode& views = *document->Get("bufferViews");
    // Three floats per position and two per texture coordinate give 12 and 8 bytes a vertex. One
    // group has n = 24, so positions fill bytes 0 to 287, coordinates 288 to 479, and the image
    // starts at 480.
    views.Push(View(0, 12 * n));
    views.Push(View(12 * n, 8 * n));
    views.Push(View(imageOffset, image.size()));
    document->Get("images")->At(0)->Set("mimeType", mimeType);

    if (pbr) {
        const std::size_t mapOffset = bin.size();
        bin.resize(bin.size() + PbrImageBytes, 0);
        views.Push(View(mapOffset, PbrImageBytes));
        JsonPtr mapImage = JsonNode::Object();
        mapImage->Set("bufferView", 3);
        mapImage->Set("mimeType", "image/png");
        document->Get("images")->Push(std::move(mapImage));
        JsonPtr mapTexture = JsonNode::Object();
        mapTexture->Set("source", 1);
        document->Get("textures")->Push(std::move(mapTexture));

        JsonNode& material = *document->Get("materials")->At(0);
        // With sharedMaps the three maps point at texture 0, the base-colour picture; the second
        // image is still in the file.
        const int map = sharedMaps ? 0 : 1;
        material.Set("normalTexture", Index(map));
        material.Set("occlusionTexture", Index(map));
        JsonNode& metallic = *material.Get("pbrMetallicRoughness");
        metallic.Set("metallicRoughnessTexture", Index(map));
        if (emissive) {
            JsonPtr black = JsonNode::Array();
            for (int channel : {0, 0, 0, 1}) black->Push(JsonNode::Number(channel));
            metallic.Set("baseColorFactor", std::move(black));
            // The two pictures swap roles: the base colour, now black, reads the zero-filled image
            // while the original picture becomes the emissive map.
            metallic.Get("baseColorTexture")->Set("index", 1);
            material.Set("emissiveTexture", Index(0));
            JsonPtr white = JsonNode::Array();
            for (int channel : {1, 1, 1}) white->Push(JsonNode::Number(channel));
            material.Set("emissiveFactor", std::move(white));
        }
        JsonNode& primitives = *document->Get("meshes")->At(0)->Get("primitives");
        primitives.Push(primitives.At(0)->Clone());
    }
    // Has to follow the pbr block, which can lengthen the buffer by 3 MiB.
    document->Get("buffers")->At(0)->Set("byteLength", static_cast<std::int64_t>(bin.size()));
    for (const JsonPtr& accessor : document->Get("accessors")->Items()) accessor->Set("count", static_cast<std::int64_t>(n));
    if (animated) {
        JsonPtr animations = JsonNode::Array();
        animations->Push(JsonNode::Object());
        document->Set("animations", std::move(animations));
    }

    // Only the group count and the animated flag enter the name, so variants that differ in
    // picture or pbr options need folders of their own.
    const std::filesystem::path path =
        folder / ("model-" + std::to_string(groups) + "-" + (animated ? "True" : "False") + ".glb");
    ImportTests::Write(*document, path, bin);
    return path;
}

} // namespace kitmoor

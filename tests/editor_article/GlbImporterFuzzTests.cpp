/*
 * Feeds the GLB importer thousands of damaged files and requires each to give either a consistent
 * body or an InvalidDataError with a message. Small valid models are kept as JSON text and BIN
 * data, so that a mutation can damage the container, the JSON or the data on its own and have the
 * rest rebuilt around it. The random generator is passed by reference through the helpers, so
 * every draw shifts all later cases.
 */
#include "editor/article/GlbImporter.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/GlbWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace kitmoor {
namespace {

using testing::GlbModel;
using testing::GlbWriter;
using Bytes = std::vector<std::uint8_t>;

// Both parts must be non-empty, because Mutant picks positions by a remainder of their sizes.
struct Seed {
    std::string Json;
    Bytes Bin;
};

Seed Of(GlbModel model)
{
    // The result is dropped; the call is made for its effect on the model and has to come before
    // the JSON and the data are read.
    model.Bytes();
    return {JsonWriter::Compact(&model.Root()), model.BinData()};
}

// Small valid files that between them reach every stage of the reader.
std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds{Of(GlbModel::Triangle())};

    GlbModel textured = GlbModel::Triangle();
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    const int texture = textured.Texture(textured.Image(png, "image/png"));
    const float uvs[] = {0, 0, 1, 0, 0, 1};
    const float normals[] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
    const std::uint8_t colours[] = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0};
    JsonNode& attributes = *textured.Primitive().Get("attributes");
    attributes.Set("TEXCOORD_0", static_cast<std::int32_t>(textured.Floats(uvs, "VEC2")));
    attributes.Set("NORMAL", static_cast<std::int32_t>(textured.Floats(normals, "VEC3")));
    attributes.Set("COLOR_0", static_cast<std::int32_t>(textured.Accessor(textured.View(colours), GlbModel::UnsignedByte, 3, "VEC4", 0, true)));
    JsonPtr material = JsonReader::Parse(R"({"normalTexture": {"index": 0}, "pbrMetallicRoughness": {"baseColorFactor": [1, 0.5, 0.25, 1], "roughnessFactor": 0.5, "baseColorTexture": {}}})");
    // The index is filled in here because the literal above leaves baseColorTexture empty.
    material->Get("pbrMetallicRoughness")->Get("baseColorTexture")->Set("index", static_cast<std::int32_t>(texture));
    textured.Primitive().Set("material", static_cast<std::int32_t>(textured.Material(std::move(material))));
    seeds.push_back(Of(std::move(textured)));

    GlbModel tree = GlbModel::Triangle();
    // The children are named before they exist. The two Node calls below must follow in this order
    // to become nodes 1 and 2 after the triangle's node 0.
    tree.Item("nodes", 0).Set("children", JsonReader::Parse("[1, 2]"));
    // A quaternion for 45 degrees about Y: 0.38268343 is the sine and 0.92387953 the cosine of
    // 22.5 degrees.
    tree.Item("nodes", 0).Set("rotation", JsonReader::Parse("[0, 0.38268343, 0, 0.92387953]"));
    tree.Node(JsonReader::Parse(R"({"mesh": 0, "translation": [2, 3, 4], "scale": [2, 2, 2]})"));
    tree.Node(JsonReader::Parse(R"({"mesh": 0, "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 0, 1, 1]})"));
    seeds.push_back(Of(std::move(tree)));
    return seeds;
}

void PutWord(Bytes& file, std::size_t offset, std::uint32_t word)
{
    // A file cut shorter than the word's end is left as it is; one cut to 10 bytes, for example,
    // has no room for the length at offset 8.
    if (offset + 4 <= file.size()) std::memcpy(file.data() + offset, &word, 4);
}

// Pasted into the text as they stand, so some change the type and not just the value. 2147483648
// is one above the largest 32-bit signed integer, and 1e39 is beyond the range of a float.
const char* const Replacements[] = {"-1", "0", "1", "2", "3", "4", "7", "16", "255", "5120", "5123", "5124", "5126",
                                    "2147483647", "2147483648", "-2147483648", "1500000", "1.5", "1e39", "-0",
                                    "null", "\"VEC3\"", "[]", "{}", "true"};

// Replaces one number of the JSON text with an edge value.
std::string EditNumber(std::string json, std::mt19937& random)
{
    std::vector<std::size_t> starts;
    // A number starts at a digit or minus sign that does not continue another: in -0.5 only the
    // minus counts. Digits inside quoted names match too, so an edit can also change a key or a
    // type such as VEC3.
    for (std::size_t i = 0; i < json.size(); ++i)
        if ((std::isdigit(static_cast<unsigned char>(json[i])) || json[i] == '-') &&
            (i == 0 || (!std::isdigit(static_cast<unsigned char>(json[i - 1])) && json[i - 1] != '.' && json[i - 1] != '-')))
            starts.push_back(i);
    if (starts.empty()) return json;
    const std::size_t start = starts[random() % starts.size()];
    std::size_t end = start + 1;
    while (end < json.size() && (std::isdigit(static_cast<unsigned char>(json[end])) || json[end] == '.' || json[end] == 'e' || json[end] == '-'))
        ++end;
    return json.replace(start, end - start, Replacements[random() % std::size(Replacements)]);
}

Bytes Mutant(const Seed& seed, std::mt19937& random)
{
    const auto file = [&](const std::string& json) {
        return GlbWriter().Json(json).Bin(seed.Bin).Bytes();
    };
    // Draws are reduced by remainder instead of a standard distribution, whose results may differ
    // between libraries, so the same case number gives the same choices everywhere.
    switch (random() % 6) {
    case 0: { // byte flips anywhere
        Bytes bytes = file(seed.Json);
        for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips)
            bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        return bytes;
    }
    case 1: { // cut short, the header length following or not
        Bytes bytes = file(seed.Json);
        // The remainder is at most one less than the size, so at least one byte is lost and the
        // file may end up empty.
        bytes.resize(random() % bytes.size());
        if (random() % 2 == 0) PutWord(bytes, 8, static_cast<std::uint32_t>(bytes.size()));
        return bytes;
    }
    case 2: { // a chunk length word changed
        Bytes bytes = file(seed.Json);
        // The JSON chunk is padded to a multiple of four. With 101 bytes of text it takes 104, so
        // the second chunk's length is at 20 + 104 = 124, while the first one's is at 12.
        const std::uint32_t jsonLength = static_cast<std::uint32_t>((seed.Json.size() + 3) / 4 * 4);
        const std::size_t at = random() % 2 == 0 ? 12 : 20 + jsonLength;
        // The large values test the bounds arithmetic: 20 + 0xFFFFFFFC wraps to 16 in 32 bits and
        // would look like a valid end.
        const std::uint32_t words[] = {0, 4, 8, jsonLength, jsonLength + 4, 0x7FFFFFFC, 0x80000000u, 0xFFFFFFFCu,
                                       static_cast<std::uint32_t>(random())};
        PutWord(bytes, at, words[random() % std::size(words)]);
        return bytes;
    }
    case 3: { // JSON numbers and indices edited
        std::string json = seed.Json;
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) json = EditNumber(json, random);
        return file(json);
    }
    case 4: { // the BIN data damaged under a valid document
        Bytes bin = seed.Bin;
        for (int flips = 1 + static_cast<int>(random() % 8); flips > 0; --flips)
            bin[random() % bin.size()] = static_cast<std::uint8_t>(random());
        return GlbWriter().Json(seed.Json).Bin(bin).Bytes();
    }
    default: { // JSON text damaged byte by byte
        std::string json = seed.Json;
        json[random() % json.size()] = static_cast<char>(random());
        return file(json);
    }
    }
}

TEST(GlbImporterFuzz, EveryMutantIsABodyOrARefusal)
{
    const std::vector<Seed> seeds = Seeds();
    // The untouched seeds must import, or a refusal further down would say nothing about the
    // mutation.
    for (const Seed& seed : seeds) ASSERT_NO_THROW(GlbImporter::Parse(GlbWriter().Json(seed.Json).Bin(seed.Bin).Bytes()));

    std::mt19937 random(20261217);
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 6000; ++i) {
        const Bytes file = Mutant(seeds[static_cast<std::size_t>(i) % seeds.size()], random);
        try {
            const ImportedBody body = GlbImporter::Parse(file);
            ++accepted;
            std::size_t vertices = 0;
            for (const CatalogMeshPart& part : body.Parts) vertices += part.Vertices->size();
            // Vertices are stored per corner without sharing, so two triangles give six.
            EXPECT_EQ(vertices, static_cast<std::size_t>(body.Triangles) * 3) << "case " << i;
            const Vector3 extent = body.Bounds.Max - body.Bounds.Min;
            // An accepted body is scaled so that its longest side is 1.3, whatever size the
            // damaged file gave it; a NaN or infinite extent fails here as well.
            EXPECT_NEAR(std::max(extent.X, std::max(extent.Y, extent.Z)), 1.3f, 1e-3f) << "case " << i;
        } catch (const InvalidDataError& error) {
            ++refused;
            EXPECT_GT(std::strlen(error.what()), 0u);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "case " << i << " escaped as " << typeid(error).name() << ": " << error.what();
        }
    }
    // Both outcomes are exercised, so the mutations neither all break nor all miss the reader.
    EXPECT_GT(accepted, 300);
    // When nothing escapes, the two counts add up to 6000.
    EXPECT_GT(refused, 3000);
}

} // namespace
} // namespace kitmoor

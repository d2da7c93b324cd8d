#pragma once

#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/CatalogData.h"
#include "shared/match/OnlineMap.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/JsonBuilders.h"
#include "tests/fixtures/MapArtWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kitmoor::testing {

// A PNG of one colour.
inline std::vector<std::uint8_t> SolidPng(int width, int height, std::array<std::uint8_t, 4> rgba)
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return ImageCodec::EncodePng(pixels.data(), width, height);
}

// The art of "garden" at r3, release 7, in a fresh runtime folder: a textured chunk at x −3..−1 and
// an untextured green one at x 1..3, both two triangles on the ground, and a red 2 × 2 texture.
class MapArtFolder {
public:
    MapArtFolder()
    {
        Writer.Chunks = {MapArtWriter::Quad("a.mesh", {-3.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, 1.0f}, 0),
                         MapArtWriter::Quad("b.mesh", {1.0f, 0.0f, -1.0f}, {3.0f, 0.0f, 1.0f}, -1, {0, 200, 0, 255})};
        Writer.Textures = {{"t.png", SolidPng(2, 2, {255, 0, 0, 255})}};
        CatalogData::SetDefaultPathForTesting(Runtime.Path());
    }
    ~MapArtFolder() { CatalogData::SetDefaultPathForTesting(std::nullopt); }
    MapArtFolder(const MapArtFolder&) = delete;
    MapArtFolder& operator=(const MapArtFolder&) = delete;

    std::filesystem::path Write() { return Art = Writer.Write(Runtime.Path()); }
    OnlineMap Map() const { return OnlineMap(Writer.MapId, Runtime.Path()); }

    // Rewrites the manifest after changing its tree; returns its text.
    std::string EditManifest(const std::function<void(JsonNode&)>& edit)
    {
        JsonPtr manifest = JsonReader::Parse(Files::ReadAllText(Art / "manifest.json"));
        edit(*manifest);
        return WriteJson(Art / "manifest.json", *manifest);
    }

    // Replaces a chunk file and records its hash in the manifest, so only its content is wrong.
    void ReplaceChunkFile(std::size_t chunk, const std::vector<std::uint8_t>& bytes)
    {
        const std::string file = Writer.Chunks[chunk].File;
        MapArtWriter::WriteBytes(Art / file, bytes);
        EditManifest([&](JsonNode& manifest) {
            manifest.Get("chunks")->At(chunk)->Set("sha256", MapArtWriter::Hash(bytes));
        });
    }

    TempFolder Runtime;
    MapArtWriter Writer;
    std::filesystem::path Art;
};

// Runs the call and expects an invalid-data failure with exactly this message.
template <class Call>
void ExpectRefused(Call&& call, const std::string& message)
{
    try {
        call();
        ADD_FAILURE() << "expected \"" << message << "\"";
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
}

} // namespace kitmoor::testing

#pragma once

#include "editor/vehicle/EquipmentAudition.h"
#include "shared/catalog/CatalogData.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace kitmoor::testing {

// The shipped car, with its effects tree and audio manifest held in memory so a test can change
// them, and its sounds replaced by generated WAVs in a temporary audio folder.
class AuditionTest : public ::testing::Test {
protected:
    AuditionTest() : data(std::filesystem::path(KITMOOR_RUNTIME_CONTENT))
    {
        data.Effects = JsonReader::Parse(Files::ReadAllText(data.AssetPath("effects.json")));
        data.AudioRoot = folder.Path();
        Files::WriteAllText(folder.Path() / "loop.wav", ToneWav(0.5));
        Files::WriteAllText(folder.Path() / "long.wav", ToneWav(3.0));
        Files::WriteAllText(folder.Path() / "text.wav", "not a sound");
        manifest = JsonReader::Parse(R"({
          "engine": {"sampleIdleRate": 1, "sampleSpeedRate": 0.04, "sampleBoostRate": 0.35},
          "sounds": {
            "engine": {"file": "loop.wav", "loop": true, "volume": 0.5},
            "nitro": {"file": "loop.wav", "loop": true},
            "travel": {"file": "long.wav", "rate": 2, "baseRate": 1},
            "explosion": {"file": "long.wav"}
          }
        })");
        data.AudioManifest = manifest;
    }

    // Replaces one of the effects tree's designs ("nitro", "explosion", "projectile").
    void Design(const std::string& slot, const std::string& json)
    {
        JsonPtr tree = data.Effects->Clone();
        tree->Get("items")->Get(slot)->Set("design", JsonReader::Parse(json));
        data.Effects = std::move(tree);
    }

    JsonNode& Sound(const char* key) { return *manifest->Get("sounds")->Get(key); }

    EquipmentAudition Audition(int slot) const { return EquipmentAudition(slot, data, Vector3::Zero); }

    TempFolder folder;
    CatalogData data;
    std::shared_ptr<JsonNode> manifest;
};

} // namespace kitmoor::testing

#pragma once

#include "shared/catalog/CatalogData.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/WavFixture.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/SampleCatalog.h"
#include "tests/fixtures/TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kitmoor::testing {

// Every sound the player uses, from generated WAVs: long one-shots so voices stay alive while a
// test looks at them, a short "horn" that ends by itself, and rate variants for pitch.
inline const char* const CarManifest = R"({
  "schema": "vokra-spyre-audio@1",
  "vehicleId": "vokra-test_01",
  "release": 7,
  "engine": {"sampleIdleRate": 1, "sampleSpeedRate": 0.04, "sampleBoostRate": 0.35},
  "sounds": {
    "engine": {"file": "loop.wav", "loop": true, "volume": 0.5},
    "nitro": {"file": "loop.wav", "loop": true},
    "skid": {"file": "loop.wav", "loop": true},
    "fire": {"file": "long.wav"},
    "travel": {"file": "long.wav"},
    "impact": {"file": "long.wav", "volume": 0.5},
    "explosion": {"file": "long.wav"},
    "tombstone": {"file": "long.wav"},
    "pickup": {"file": "long.wav"},
    "activate": {"file": "long.wav"},
    "body-impact": {"file": "long.wav"},
    "jump": {"file": "missing.wav"},
    "horn": {"file": "short.wav"},
    "octave": {"file": "long.wav", "rate": 2, "baseRate": 1},
    "limited": {"file": "long.wav", "rate": 8},
    "low": {"file": "long.wav", "rate": 0.25}
  }
})";

// The sample catalog's car with the WAV files in its audio folder and a manifest that can be
// changed before a player is built.
class AudioCar {
public:
    AudioCar() : Data(folder_.Path(), SampleCatalog().get())
    {
        std::filesystem::create_directories(Data.AudioRoot);
        Files::WriteAllText(Data.AudioRoot / "loop.wav", ToneWav(0.5));
        Files::WriteAllText(Data.AudioRoot / "long.wav", ToneWav(3.0));
        Files::WriteAllText(Data.AudioRoot / "short.wav", ToneWav(0.05));
        Files::WriteAllText(Data.AudioRoot / "text.wav", "not a sound");
        Manifest = JsonReader::Parse(CarManifest);
    }

    // The catalog data with the current manifest.
    const CatalogData& WithManifest()
    {
        Data.AudioManifest = Manifest ? std::shared_ptr<const JsonNode>(Manifest->Clone()) : nullptr;
        return Data;
    }

    JsonNode& Sound(const char* name) { return *Manifest->Get("sounds")->Get(name); }

private:
    TempFolder folder_;

public:
    CatalogData Data;
    JsonPtr Manifest;
};

} // namespace kitmoor::testing

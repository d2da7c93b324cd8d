#pragma once

#include "support/JsonNode.h"
#include "support/JsonReader.h"

#include <string>

namespace kitmoor::testing {

inline const std::string CatalogHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A small shipped catalog: the front axle names its radius and width, the rear axle takes the
// normalised width times its scale.
inline JsonPtr SampleCatalog()
{
    return JsonReader::Parse(R"({
  "schema": "vokra-spyre-native-catalog@1",
  "releaseNumber": 7,
  "items": {
    "vehicle": {"id": "vokra-test_01", "name": "Vokra de prueba"},
    "wheel": {"id": "wheel-street", "name": null},
    "cannon": {"id": "cannon-basic", "name": "Cañón"},
    "tombstone": {"id": "tomb-stone", "name": "Lápida"}
  },
  "collider": {"size": [1.8, 1.2, 4.2], "offset": [0, 0.6, 0], "radius": 0.9},
  "wheelRadius": 0.35,
  "weapon": [0, 1.1, -0.4],
  "nitro": [0, 0.5, 2.1],
  "wheelNormalizedWidth": 0.25,
  "wheels": [
    {"mesh": "wheel", "position": [-0.8, 0.35, -1.3], "front": true, "radius": 0.38, "width": 0.3},
    {"mesh": "wheel", "position": [0.8, 0.35, -1.3], "front": true, "yaw": 3.14159274},
    {"mesh": "wheel-rear", "position": [-0.81, 0.4, 1.25], "front": false, "scale": [2, 1, 1]},
    {"mesh": "wheel-rear", "position": [0.81, 0.4, 1.25], "front": false, "scale": [2, 1, 1], "yaw": 3.14159274}
  ]
})");
}

// The wheel object at `index` of a catalog document.
inline JsonNode& Wheel(JsonNode& catalog, std::size_t index) { return *catalog.Get("wheels")->At(index); }

} // namespace kitmoor::testing

#pragma once

#include <string>
#include <string_view>

namespace kitmoor::testing {

// The runtime catalog document of a car whose meshes are "body", "cannon", "tombstone",
// "projectile", "wheel" on the front axle and the given mesh on the rear one.
inline std::string CarDocument(std::string_view rearWheel)
{
    const std::string rear(rearWheel);
    return R"({
      "schema": "vokra-spyre-native-catalog@1", "releaseNumber": 1,
      "items": {"vehicle": {"id": "car", "name": "Auto"}, "wheel": {"id": "w", "name": "Rueda"},
                "cannon": {"id": "c", "name": "Cañón"}, "tombstone": {"id": "t", "name": "Lápida"}},
      "collider": {"size": [1.8, 1.2, 4.2], "offset": [0, 0.6, 0], "radius": 0.9},
      "wheelRadius": 0.35, "weapon": [0, 1.1, -0.4], "nitro": [0, 0.5, 2.1],
      "wheels": [
        {"mesh": "wheel", "position": [-0.8, 0.35, -1.3], "front": true, "width": 0.3},
        {"mesh": "wheel", "position": [0.8, 0.35, -1.3], "front": true},
        {"mesh": ")" + rear + R"(", "position": [-0.8, 0.4, 1.25], "front": false, "width": 0.3},
        {"mesh": ")" + rear + R"(", "position": [0.8, 0.4, 1.25], "front": false}
      ]})";
}

} // namespace kitmoor::testing

#pragma once

#include "core/PhysicsWorld.h"
#include "framework/math/Vector3.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor {

// Authoring data the art needs beyond the physics: colours of each piece and the floor's look.
struct MapArtStyle {
    using Rgb = std::array<std::uint8_t, 3>;

    // "planks", "carpet", "grass" or "rock".
    std::string FloorTexture;
    Rgb FloorBase{128, 128, 128};
    Rgb FloorLine{96, 96, 96};
    Rgb Trim{200, 200, 200};
    // Plain arenas have a floor and walls; rupture floors float in the void.
    bool Void = false;
    // One per physics obstacle, in world order.
    std::vector<std::string> ObstacleNames;
    std::vector<Rgb> ObstacleColors;
    // Rupture floors: the platform centres and the half size of a platform.
    std::vector<Vector3> StageCenters;
    float StageHalfSize = 0.0f;
};

// Writes "<map id>-art" for a map: manifest, baked lighting, chunk files and textures.
struct MapArtBuilder {
    static void Write(const std::filesystem::path& folder, const std::string& mapId, const std::string& physicsRevision,
                      int releaseVersion, const PhysicsWorld& world, const MapArtStyle& style);
};

} // namespace kitmoor

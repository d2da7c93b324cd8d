#pragma once

#include "content/tools/runtime/RuntimeContent.h"

#include <vector>

// The procedural shapes, each from its entry of the source files.
namespace kitmoor::content {

// A wheel of unit diameter around the x axis; its width is the tread.
std::vector<MeshPart> WheelModel(const JsonNode& wheel);

struct CannonModel {
    std::vector<MeshPart> Parts;
    Vector3 Muzzle; // the barrels' mouth in model space
};
CannonModel MakeCannon(const JsonNode& cannon);

std::vector<MeshPart> TombstoneModel(const JsonNode& tombstone);
std::vector<MeshPart> ProjectileModel(const JsonNode& projectile);

struct CarModel {
    std::vector<MeshPart> Parts;
    float Height = 0.0f; // top of the roof above the ground
    Vector3 Weapon;      // on the roof
    Vector3 Nitro;       // below the rear bumper
};
CarModel MakeCar(const JsonNode& car, const JsonNode& palette, const JsonNode& lights);

} // namespace kitmoor::content

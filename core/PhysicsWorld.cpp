/*
 * Holds the arena's static geometry, checks its boxes on construction and answers how high the
 * surface is at a point. The lists are public and checked only by Validate, so call it again after
 * changing obstacles or filling a default-built world. Only the ground and the ramps count towards
 * the height; obstacles and trampolines do not.
 */
#include "core/PhysicsWorld.h"

#include "framework/math/MathHelper.h"
#include "support/Errors.h"

#include <cmath>
#include <string>
#include <utility>

namespace kitmoor {

PhysicsWorld::PhysicsWorld(float width, float depth, float groundHeight, std::vector<PhysicsObstacle> obstacles,
                           std::vector<Ramp> ramps, std::vector<Trampoline> trampolines)
    : Obstacles(std::move(obstacles)), Ramps(std::move(ramps)), Trampolines(std::move(trampolines)), Width(width),
      Depth(depth), GroundHeight(groundHeight)
{
    Validate();
}

void PhysicsWorld::Validate() const
{
    for (std::size_t i = 0; i < Obstacles.size(); ++i) {
        const BoundingBox& bounds = Obstacles[i].Bounds;
        // Only a box uses its x and z range as its shape; a cylinder has its own.
        if (Obstacles[i].IsCircle) continue;
        const bool badX = bounds.Min.X > bounds.Max.X;
        if (!badX && !(bounds.Min.Z > bounds.Max.Z)) continue;
        const char* axis = badX ? "x" : "z";
        throw InvalidDataError("Obstacle " + std::to_string(i) + " is a box whose minimum exceeds its maximum on " +
                               axis + ".");
    }
}

float PhysicsWorld::HeightAt(Vector3 position) const
{
    float h = GroundHeight;
    for (const Ramp& ramp : Ramps) {
        const float dx = position.X - ramp.X;
        const float dz = position.Z - ramp.Z;
        // Turning the offset by −RotationY brings it into the ramp's own axes, where the footprint
        // is a plain rectangle.
        const float c = std::cos(-ramp.RotationY);
        const float s = std::sin(-ramp.RotationY);
        const float lx = dx * c - dz * s;
        const float lz = dx * s + dz * c;
        if (std::fabs(lx) <= ramp.Width / 2.0f && std::fabs(lz) <= ramp.Depth / 2.0f) {
            // With Depth 10 and Height 4, lz = 5 gives 0, lz = 0 gives 2 and lz = −5 gives 4. Ramp
            // heights count from 0, not from GroundHeight, and the highest surface wins where
            // ramps overlap.
            h = MathHelper::Max(h, ramp.Height * MathHelper::Clamp((ramp.Depth / 2.0f - lz) / ramp.Depth, 0.0f, 1.0f));
        }
    }
    return h;
}

} // namespace kitmoor

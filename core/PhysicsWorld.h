#pragma once

#include "core/PhysicsObstacle.h"
#include "core/Ramp.h"
#include "core/Trampoline.h"
#include "framework/math/Vector3.h"

#include <vector>

namespace kitmoor {

// The static geometry of one arena.
class PhysicsWorld {
public:
    std::vector<PhysicsObstacle> Obstacles;
    std::vector<Ramp> Ramps;
    std::vector<Trampoline> Trampolines;
    float Width = 1000.0f;
    float Depth = 1000.0f;
    float GroundHeight = 0.0f;

    PhysicsWorld() = default;
    // A built world is checked at once (see Validate), so a bad map fails when it loads, not mid-match.
    PhysicsWorld(float width, float depth, float groundHeight, std::vector<PhysicsObstacle> obstacles,
                 std::vector<Ramp> ramps, std::vector<Trampoline> trampolines);

    // Throws InvalidDataError naming the first box obstacle whose Min exceeds its Max on x or z.
    void Validate() const;

    // Surface height under the position's x and z; y is ignored.
    float HeightAt(Vector3 position) const;
};

} // namespace kitmoor

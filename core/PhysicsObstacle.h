#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/Vector3.h"

#include <optional>

namespace kitmoor {

// How deep a vertical cylinder reaches into an obstacle; the normal is horizontal, out of the obstacle.
struct ObstacleContact {
    float Depth = 0.0f;
    Vector3 Normal;
};

// First touch along a move: the fraction in [0, 1] and the horizontal normal.
struct ObstacleHit {
    float Fraction = 0.0f;
    Vector3 Normal;
};

// A vertical cylinder (X, Z, Radius) or the axis-aligned box Bounds; Bounds also gives a cylinder's
// vertical range.
struct PhysicsObstacle {
    float X = 0.0f;
    float Z = 0.0f;
    float Radius = 0.0f;
    bool IsCircle = false;
    bool Solid = true;
    BoundingBox Bounds;

    // Throws InvalidArgumentError for a box whose Min exceeds its Max on x or z.
    std::optional<ObstacleContact> CircleContact(Vector3 centre, float radius) const;
    // A cylinder of the given radius and height whose bottom centre moves from `from` to `to`.
    std::optional<ObstacleHit> Sweep(Vector3 from, Vector3 to, float radius, float height) const;

private:
    std::optional<ObstacleHit> SweepCircle(Vector3 a, Vector3 b, float r) const;
    std::optional<ObstacleHit> SweepBox(Vector3 a, Vector3 b, float r) const;
};

} // namespace kitmoor

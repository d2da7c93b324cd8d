#pragma once

#include "framework/math/Matrix.h"
#include "shared/catalog/InteriorCalibration.h"
#include "support/JsonNode.h"

#include <optional>
#include <string>

namespace kitmoor {

// Transform and finish of a car's body mesh. A default-constructed body is the default body used
// wherever a calibration has none.
struct BodyCalibration {
    float Scale = 1.0f;
    float Height = 0.0f;
    float Yaw = 0.0f;   // degrees
    float Pitch = 0.0f; // degrees
    float Roll = 0.0f;  // degrees
    // Weight of the custom finish, 0 to 1; 0.5 or more means the finish is on.
    float Finish = 0.0f;
    float Metalness = 0.15f;
    float Roughness = 0.45f;
    float Red = 1.0f;
    float Green = 1.0f;
    float Blue = 1.0f;
    // The game's common finish instead of Metalness and Roughness.
    bool GameFinish = false;
    std::optional<InteriorCalibration> Interiors;

    // Scale, then the yaw-pitch-roll rotation, then the height offset.
    Matrix Transform() const;

    // Indexes 0 to 10 are the float fields in order; any other is an InvalidArgumentError.
    float Value(int index) const;
    // No clamping. Replacing Metalness or Roughness leaves the game's common finish.
    BodyCalibration With(int index, float value) const;

    JsonPtr Json() const;
    // An absent node gives the default body.
    static BodyCalibration Parse(const JsonNode* node);

    std::string ToString() const;
    bool operator==(const BodyCalibration& other) const;
};

} // namespace kitmoor

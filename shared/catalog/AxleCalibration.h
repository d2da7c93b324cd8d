#pragma once

#include "support/JsonNode.h"

#include <string>

namespace kitmoor {

// One axle of a car: front axles sit at negative Z, rear axles at positive Z.
struct AxleCalibration {
    float Z = 0.0f;
    float Height = 0.0f;
    float Track = 0.0f;
    float Radius = 0.0f;
    float Width = 0.0f;

    // Fields 0 to 4 are Z, Height, Track, Radius, Width; any other is an InvalidArgumentError.
    float Value(int field) const;
    // No clamping: callers validate the calibration afterwards.
    AxleCalibration With(int field, float value) const;

    // {"z", "height", "track", "radius", "width"}.
    JsonPtr Json() const;
    // All five members are required numbers.
    static AxleCalibration Parse(const JsonNode* node);

    std::string ToString() const;
    bool operator==(const AxleCalibration& other) const;
};

} // namespace kitmoor

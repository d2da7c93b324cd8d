#pragma once

#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <functional>
#include <string>

namespace kitmoor {

// One plain coloured box placed in the space of the body mesh.
struct InteriorBox {
    std::string Id;
    std::string Name;
    bool Enabled = true;
    Vector3 Position;
    Vector3 Size;
    Vector3 Rotation; // degrees about X, Y and Z
    std::string Color; // "#RRGGBB"

    // The default box with a fresh 32-digit id.
    static InteriorBox Create();

    // A unit cube centred at the origin becomes this box.
    Matrix Transform() const;
    // An InvalidDataError when Color is not "#" and six hexadecimal digits.
    kitmoor::Color Tint() const;

    // Fields 0 to 8 are Position, Size and Rotation, x, y, z each; any other is an
    // InvalidArgumentError. With does not clamp: the editor validates afterwards.
    float Value(int field) const;
    InteriorBox With(int field, float value) const;

    JsonPtr Json() const;
    // Missing members take the values of Create(); the box is not validated.
    static InteriorBox Parse(const JsonNode* node);
    void Validate() const;

    std::string ToString() const;
    bool operator==(const InteriorBox& other) const;
};

} // namespace kitmoor

template <>
struct std::hash<kitmoor::InteriorBox> {
    std::size_t operator()(const kitmoor::InteriorBox& box) const noexcept;
};

#pragma once

#include "framework/math/Matrix.h"
#include "shared/catalog/InteriorBox.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// The interior boxes of a car's body: at most 16, ids unique, placed as a group by Mount, which
// applies after each box's transform and before the body's.
struct InteriorCalibration {
    bool Enabled = true;
    std::vector<InteriorBox> Boxes;
    Matrix Mount = Matrix::Identity;

    // Enabled, no boxes, the identity mount.
    static InteriorCalibration Empty();

    // {"enabled", "boxes", "mount": the 16 elements row by row}.
    JsonPtr Json() const;
    // An absent node gives Empty(); nothing is validated here.
    static InteriorCalibration Parse(const JsonNode* node);
    void Validate() const;

    // The interiors of a legacy car profile in this model; nothing when the profile has no boxes.
    // The boxes are not validated.
    static std::optional<InteriorCalibration> FromLegacy(const JsonNode* profile);

    std::string ToString() const;
    // Boxes compare in order: the same boxes in another order are another group.
    bool operator==(const InteriorCalibration& other) const;
};

} // namespace kitmoor

template <>
struct std::hash<kitmoor::InteriorCalibration> {
    std::size_t operator()(const kitmoor::InteriorCalibration& interiors) const noexcept;
};

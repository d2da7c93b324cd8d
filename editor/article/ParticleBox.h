#pragma once

#include "framework/math/BoundingBox.h"

#include <optional>

namespace kitmoor {

class CatalogEffects;

// The box around an effect's live particles, each widened by its reach (EquipmentAudition::Reach),
// never below minimum.
struct ParticleBox {
    // None while no particle lives.
    static std::optional<BoundingBox> Live(const CatalogEffects& effects, float minimum);
};

} // namespace kitmoor

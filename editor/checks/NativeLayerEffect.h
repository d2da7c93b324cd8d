#pragma once

#include "shared/render/CatalogEffects.h"
#include "support/JsonNode.h"

#include <string_view>

namespace kitmoor {

// The particle system of the shipped runtime data without selection, with the layers as the
// "nativeLayers" of one effect slot's design ("nitro", "explosion" or "projectile"), seeded 17.
CatalogEffects NativeLayerEffect(JsonPtr layers, std::string_view slot);

} // namespace kitmoor

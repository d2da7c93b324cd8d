#pragma once

#include "editor/vehicle/EquipmentAudio.h"
#include "editor/vehicle/EquipmentAudition.h"
#include "framework/math/BoundingBox.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/render/EffectsRenderer.h"

#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

// The factory equipment screen: the selected slot, the page and search of its piece list, and the
// animated preview of the chosen piece. Whether it is open and typing are frame modes.
struct EquipmentState {
    int slot = 1;
    int page = 0;
    std::string search;
    bool explosionShowsCar = false;
    // The accessory offers of the workspace articles, read on first use; they point into the
    // browser's article list, so they go whenever that list does.
    std::optional<CatalogReadiness::Offers> offers;
    std::unique_ptr<EquipmentAudition> audition;
    std::unique_ptr<EquipmentAudio> equipmentAudio;
    // Made on first use and kept.
    std::unique_ptr<EffectsRenderer> equipmentEffects;
    BoundingBox previewBounds;
};

} // namespace kitmoor

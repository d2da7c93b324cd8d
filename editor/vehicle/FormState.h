#pragma once

#include "editor/vehicle/VehicleDataForm.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/NativeArticle.h"

#include <optional>
#include <vector>

namespace kitmoor {

// The car data form's screen state: the staged values, and the catalog's accessory offers, made
// once for the conversion preview. The offers point into offerArticles, which they keep alive.
struct FormState {
    VehicleDataForm fields;
    std::vector<NativeArticle> offerArticles;
    std::optional<CatalogReadiness::Offers> accessoryOffers;
};

} // namespace kitmoor

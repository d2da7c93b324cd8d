#pragma once

#include "framework/math/BoundingBox.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/VehicleCalibration.h"

namespace kitmoor {

// The box collider of a car fitted to the real vertices of its body and wheels, on request only:
// the cannon, the other equipment and the interior boxes do not count.
struct VehicleColliderFit {
    static BoundingBox Bounds(const CatalogData& data);
    // The validated calibration with the collider's size and centre fitted, its bottom not below
    // the floor; everything else stays.
    static VehicleCalibration Fit(const VehicleCalibration& calibration, const CatalogData& data);
};

} // namespace kitmoor

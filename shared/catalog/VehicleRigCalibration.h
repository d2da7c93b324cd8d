#pragma once

#include "framework/math/Vector3.h"
#include "shared/catalog/AxleCalibration.h"

#include <string>

namespace kitmoor {

// The axles of a car and its cannon and nitro points.
struct VehicleRigCalibration {
    AxleCalibration Front;
    AxleCalibration Rear;
    Vector3 Weapon;
    Vector3 Nitro;

    std::string ToString() const;
    bool operator==(const VehicleRigCalibration& other) const;
};

} // namespace kitmoor

/*
 * Spells a rig as text and compares two rigs, leaving the axles to their own methods and the
 * points to RecordValues; a field added to the struct has to be added to both.
 */
#include "shared/catalog/VehicleRigCalibration.h"

#include "shared/catalog/RecordValues.h"

namespace kitmoor {

std::string VehicleRigCalibration::ToString() const
{
    return "VehicleRigCalibration { Front = " + Front.ToString() + ", Rear = " + Rear.ToString() +
           ", Weapon = " + RecordValues::Text(Weapon) + ", Nitro = " + RecordValues::Text(Nitro) + " }";
}

bool VehicleRigCalibration::operator==(const VehicleRigCalibration& other) const
{
    return Front == other.Front && Rear == other.Rear && RecordValues::Same(Weapon, other.Weapon) &&
           RecordValues::Same(Nitro, other.Nitro);
}

} // namespace kitmoor

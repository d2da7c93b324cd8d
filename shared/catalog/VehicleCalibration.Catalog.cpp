/*
 * Carries the tunable geometry between catalog data and a calibration record. From takes a
 * snapshot and does not validate it; Apply validates first, then writes the values back.
 */
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"

#include <utility>

namespace kitmoor {

VehicleCalibration VehicleCalibration::From(const CatalogData& data, std::string sourceHash)
{
    VehicleCalibration calibration;
    calibration.VehicleId = data.VehicleId;
    calibration.SourceRelease = data.ReleaseNumber;
    calibration.SourceHash = std::move(sourceHash);
    calibration.Size = data.ColliderSize;
    calibration.Center = data.ColliderOffset;
    calibration.Radius = data.Radius;
    calibration.Rig = VehicleRigCalibration{data.Front, data.Rear, data.WeaponPoint, data.NitroPoint};
    calibration.Body = data.Body;
    return calibration;
}

void VehicleCalibration::Apply(CatalogData& data) const
{
    Validate();
    // Checked before the first write, so a refused calibration leaves the data unchanged.
    if (data.VehicleId != VehicleId || data.ReleaseNumber != SourceRelease)
        throw InvalidDataError("La calibracion corresponde a otro auto/release");
    data.ColliderSize = Size;
    data.ColliderOffset = Center;
    data.Radius = Radius;
    // Without a rig the data keeps its own, whereas a missing body is replaced by the default one.
    if (Rig) data.ApplyRig(*Rig);
    data.Body = Body.value_or(BodyCalibration{});
}

} // namespace kitmoor

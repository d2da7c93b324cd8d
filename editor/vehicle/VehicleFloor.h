#pragma once

#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/CatalogMeshPart.h"
#include "shared/catalog/VehicleCalibration.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// Keeps a calibration at or above the floor plane y = 0: body, wheels, cannon, nitro point,
// interior boxes and collider are moved up, never down. Also measures the floor heights of the
// grounding commands. Meshes are read once and kept as their distinct points, for slider drags.
class VehicleFloor {
public:
    static constexpr std::size_t CacheLimit = 32;

    // The distinct vertex positions of one mesh and the lowest height under the last orientation
    // and scale asked for, so a drag that only moves the mesh up or down reads no vertex.
    class MeshFloor {
    public:
        explicit MeshFloor(std::vector<Vector3> points);

        // The M12, M22, M32 column of the last transform; NaN before the first.
        const Vector3& LastColumn() const { return lastColumn_; }
        float Minimum(const Matrix& transform);

    private:
        std::vector<Vector3> points_;
        float lastMinimum_ = 0.0f;
        Vector3 lastColumn_{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::quiet_NaN()};
    };

    // The lowest y of the mesh "<name>.mesh" under the transform, without the baked interior part.
    float Minimum(const CatalogData& data, std::string_view name, const Matrix& transform,
                  std::int32_t bakedInteriorVertices);
    float BodyMinimum(const CatalogData& data);
    // The axle height at which that axle's wheels touch the floor; at least 0.01.
    float AxleHeight(const CatalogData& data, bool front);
    // The validated calibration with everything at or above the floor. The body and rig used are
    // put into the data.
    VehicleCalibration Constrain(const VehicleCalibration& calibration, CatalogData& data);

    std::size_t CacheCount() const { return cache_.size(); }

    // The calibration's rig, or the data's axles and points when it has none.
    static VehicleRigCalibration RigOf(const VehicleCalibration& calibration, const CatalogData& data);
    // The mesh parts without the last one when it holds exactly the baked interior vertices and
    // no texture.
    static std::vector<CatalogMeshPart> WithoutBakedPart(std::vector<CatalogMeshPart> parts,
                                                         std::int32_t bakedInteriorVertices);

private:
    std::map<std::pair<std::filesystem::path, std::int32_t>, MeshFloor> cache_;
};

} // namespace kitmoor

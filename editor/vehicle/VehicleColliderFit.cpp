/*
 * Sizes a car's box collider from its geometry. The body mesh and the mesh of each wheel mount are
 * placed by their transforms and folded vertex by vertex into one box, whose extents and middle
 * then replace the calibration's size and centre. Missing or non-finite geometry throws
 * InvalidDataError before any calibration is changed.
 */
#include "editor/vehicle/VehicleColliderFit.h"

#include "editor/vehicle/VehicleFloor.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr float MinimumSize = 0.05f;

class BoxBuilder {
public:
    void Add(const std::vector<CatalogMeshPart>& parts, const Matrix& transform)
    {
        for (const CatalogMeshPart& part : parts) {
            if (!part.Vertices) continue;
            for (const CatalogVertex& vertex : *part.Vertices) {
                const Vector3 point = Vector3::Transform(vertex.Position, transform);
                // Tested after the transform, so a bad matrix is caught as well as a bad vertex.
                if (!std::isfinite(point.X) || !std::isfinite(point.Y) || !std::isfinite(point.Z))
                    throw InvalidDataError("Geometría inválida al calcular el collider.");
                box_.Min = Vector3::Min(box_.Min, point);
                box_.Max = Vector3::Max(box_.Max, point);
                ++count_;
            }
        }
    }

    BoundingBox Box() const
    {
        if (count_ == 0) throw InvalidDataError("No hay geometría para calcular el collider.");
        return box_;
    }

private:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first point becomes both Min and Max.
    BoundingBox box_{{Infinity, Infinity, Infinity}, {-Infinity, -Infinity, -Infinity}};
    long long count_ = 0;
};

} // namespace

BoundingBox VehicleColliderFit::Bounds(const CatalogData& data)
{
    BoxBuilder builder;
    builder.Add(VehicleFloor::WithoutBakedPart(CatalogMeshReader::Read(data.AssetPath("body.mesh")),
                                               data.BakedInteriorVertices),
                data.Body.Transform());

    // Wheels that name the same mesh share one read of its file.
    std::map<std::string, std::vector<CatalogMeshPart>, std::less<>> wheelMeshes;
    for (const WheelMount& wheel : data.Wheels) {
        auto found = wheelMeshes.find(wheel.Mesh);
        if (found == wheelMeshes.end())
            found = wheelMeshes.emplace(wheel.Mesh, CatalogMeshReader::Read(data.AssetPath(wheel.Mesh + ".mesh"))).first;
        builder.Add(found->second, wheel.Transform(0.0f, 0.0f));
    }
    return builder.Box();
}

VehicleCalibration VehicleColliderFit::Fit(const VehicleCalibration& calibration, const CatalogData& data)
{
    const BoundingBox box = Bounds(data);
    VehicleCalibration fitted = calibration;
    fitted.Size = {std::max(box.Max.X - box.Min.X, MinimumSize), std::max(box.Max.Y - box.Min.Y, MinimumSize),
                   std::max(box.Max.Z - box.Min.Z, MinimumSize)};
    fitted.Center = (box.Min + box.Max) / 2.0f;
    // A box from y = -0.1 to 1.1 has height 1.2 and centre 0.5; the centre rises to 0.6, which
    // puts the bottom at 0. The size must already be clamped here, because half of it sets the
    // limit.
    fitted.Center.Y = std::max(fitted.Center.Y, fitted.Size.Y / 2.0f);
    fitted.Validate();
    return fitted;
}

} // namespace kitmoor

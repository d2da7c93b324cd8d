/*
 * Finds how low meshes reach and lifts the parts of a calibration that would sink below y = 0.
 * Constrain drives the work: it puts the body and rig into the data, because the measuring methods
 * read them there, then raises body, interiors, axles, cannon, nitro point and collider, and
 * validates the result. Measurements go through a cache of meshes reduced to distinct points, and
 * each cached mesh also remembers its last result.
 */
#include "editor/vehicle/VehicleFloor.h"

#include "shared/catalog/CatalogMeshReader.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace kitmoor {

namespace {

constexpr float MinimumAxleHeight = 0.01f;

bool IsFinite(const Vector3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

bool Before(const Vector3& a, const Vector3& b) { return std::tie(a.X, a.Y, a.Z) < std::tie(b.X, b.Y, b.Z); }

std::vector<Vector3> DistinctPoints(const std::vector<CatalogMeshPart>& parts)
{
    std::vector<Vector3> points;
    for (const CatalogMeshPart& part : parts) {
        if (!part.Vertices) continue;
        for (const CatalogVertex& vertex : *part.Vertices) {
            // Has to be refused before the sort, since NaN breaks the strict ordering that
            // std::sort relies on.
            if (!IsFinite(vertex.Position)) throw InvalidDataError("Geometría inválida para apoyar en el piso.");
            points.push_back(vertex.Position);
        }
    }
    if (points.empty()) throw InvalidDataError("Geometría inválida para apoyar en el piso.");
    std::sort(points.begin(), points.end(), Before);
    // std::unique drops only neighbouring duplicates, hence the sort first.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    points.shrink_to_fit();
    return points;
}

// The interior boxes moved up so that no corner lies below the floor, in the group's space.
InteriorCalibration RaisedInteriors(const InteriorCalibration& interiors, const Matrix& bodyTransform)
{
    const Matrix world = interiors.Mount * bodyTransform;
    // Box positions are in the group's space while the floor is in world space; the inverse
    // carries the lift back.
    const Matrix inverse = Matrix::Invert(world);
    InteriorCalibration raised = interiors;
    for (InteriorBox& box : raised.Boxes) {
        const Matrix corners = box.Transform() * world;
        float lowest = std::numeric_limits<float>::infinity();
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) lowest = std::min(lowest, Vector3::Transform({x, y, z}, corners).Y);
        // With the lowest corner at -0.2 the lift is 0.2 in world space; if the group is scaled by
        // 2, that becomes 0.1 in its own space. TransformNormal leaves out the translation, as
        // this is an offset and not a point.
        if (lowest < 0.0f) box.Position = box.Position + Vector3::TransformNormal({0.0f, -lowest, 0.0f}, inverse);
    }
    return raised;
}

} // namespace

VehicleFloor::MeshFloor::MeshFloor(std::vector<Vector3> points) : points_(std::move(points)) {}

VehicleRigCalibration VehicleFloor::RigOf(const VehicleCalibration& calibration, const CatalogData& data)
{
    if (calibration.Rig) return *calibration.Rig;
    return {data.Front, data.Rear, data.WeaponPoint, data.NitroPoint};
}

float VehicleFloor::MeshFloor::Minimum(const Matrix& transform)
{
    // A point's height is its dot product with this column plus M42, so the costly search depends
    // on the column alone. With a stored minimum of -0.4, a change of M42 from 0.3 to 0.5 moves
    // the answer from -0.1 to 0.1 without a new search. The initial NaN column equals nothing,
    // which forces the first search.
    const Vector3 column{transform.M12, transform.M22, transform.M32};
    if (!(column == lastColumn_)) {
        float lowest = std::numeric_limits<float>::infinity();
        for (const Vector3& point : points_) lowest = std::min(lowest, Vector3::Dot(point, column));
        lastMinimum_ = lowest;
        lastColumn_ = column;
    }
    return lastMinimum_ + transform.M42;
}

std::vector<CatalogMeshPart> VehicleFloor::WithoutBakedPart(std::vector<CatalogMeshPart> parts,
                                                            std::int32_t bakedInteriorVertices)
{
    if (bakedInteriorVertices > 0 && !parts.empty()) {
        const CatalogMeshPart& last = parts.back();
        // A part without vertices counts as 0 and cannot match, because the expected count is
        // above 0 here.
        const std::size_t count = last.Vertices ? last.Vertices->size() : 0;
        if (count == static_cast<std::size_t>(bakedInteriorVertices) && last.Texture.empty()) parts.pop_back();
    }
    return parts;
}

float VehicleFloor::Minimum(const CatalogData& data, std::string_view name, const Matrix& transform,
                            std::int32_t bakedInteriorVertices)
{
    // The baked count belongs to the key, as the same file yields different points with and
    // without its last part.
    std::pair<std::filesystem::path, std::int32_t> key{data.AssetPath(std::string(name) + ".mesh"),
                                                       bakedInteriorVertices};
    auto found = cache_.find(key);
    if (found == cache_.end()) {
        MeshFloor mesh(
            DistinctPoints(WithoutBakedPart(CatalogMeshReader::Read(key.first), bakedInteriorVertices)));
        // Emptied as a whole at 32 entries, and before the insertion, so the new entry and the
        // iterator to it survive. A mesh that fails to read throws earlier and leaves the cache
        // intact.
        if (cache_.size() >= CacheLimit) cache_.clear();
        found = cache_.emplace(std::move(key), std::move(mesh)).first;
    }
    return found->second.Minimum(transform);
}

float VehicleFloor::BodyMinimum(const CatalogData& data)
{
    return Minimum(data, "body", data.Body.Transform(), data.BakedInteriorVertices);
}

float VehicleFloor::AxleHeight(const CatalogData& data, bool front)
{
    bool any = false;
    float height = MinimumAxleHeight;
    for (const WheelMount& wheel : data.Wheels) {
        if (wheel.Front != front) continue;
        any = true;
        WheelMount hub = wheel;
        // Measured as if the hub stood at height 0, so the result does not depend on the current
        // axle height. A wheel reaching down to -0.35 needs an axle at 0.35, and the wheel that
        // reaches lowest decides for the axle.
        hub.Position.Y = 0.0f;
        height = std::max(height, -Minimum(data, wheel.Mesh, hub.Transform(0.0f, 0.0f), 0));
    }
    if (!any) throw InvalidDataError("No hay ruedas en este eje.");
    return height;
}

VehicleCalibration VehicleFloor::Constrain(const VehicleCalibration& calibration, CatalogData& data)
{
    BodyCalibration body = calibration.Body.value_or(BodyCalibration{});
    VehicleRigCalibration rig = RigOf(calibration, data);
    data.Body = body;
    data.ApplyRig(rig);

    const float bodyMinimum = BodyMinimum(data);
    if (bodyMinimum < 0.0f) {
        // A lowest point of -0.12 turns a height of 0.5 into 0.62.
        body.Height = body.Height - bodyMinimum;
        data.Body = body;
    }
    if (body.Interiors && !body.Interiors->Boxes.empty()) {
        // Needs the body's final height: boxes measured before the lift would be raised too far.
        body.Interiors = RaisedInteriors(*body.Interiors, body.Transform());
        data.Body = body;
    }

    rig.Front.Height = std::max(rig.Front.Height, AxleHeight(data, true));
    rig.Rear.Height = std::max(rig.Rear.Height, AxleHeight(data, false));
    // Measured with the identity matrix, so this is the cannon's reach below its own origin; the
    // outer limit keeps the mount at 0 or higher even when the mesh lies wholly above it.
    rig.Weapon.Y = std::max(std::max(rig.Weapon.Y, -Minimum(data, "cannon", Matrix::Identity, 0)), 0.0f);
    rig.Nitro.Y = std::max(rig.Nitro.Y, 0.0f);

    VehicleCalibration constrained = calibration;
    constrained.Body = body;
    constrained.Rig = rig;
    constrained.Center.Y = std::max(constrained.Center.Y, constrained.Size.Y / 2.0f);
    try {
        // The lifts can push a value past its permitted range, so the refusal is reworded to tell
        // the author what to adjust.
        constrained.Validate();
    } catch (const InvalidDataError&) {
        throw InvalidDataError(
            "No hay espacio sobre el piso dentro de los límites. Reducí el tamaño o ajustá la rotación de la pieza.");
    }
    return constrained;
}

} // namespace kitmoor

/*
 * Tests how a calibrated car is kept above the floor at y = 0 and how its collider is fitted. The
 * fixture writes meshes to a temporary folder, builds catalog data over them and takes a
 * calibration from it; VehicleFloor then raises what sinks and VehicleColliderFit measures the
 * body and wheels. VehicleFloor caches meshes by path and baked count, so a test that rewrites a
 * mesh it has already measured needs a new instance to see the change.
 */
#include "editor/vehicle/VehicleColliderFit.h"
#include "editor/vehicle/VehicleFloor.h"

#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/editor_vehicle/MeshParts.h"
#include "tests/fixtures/AssetNames.h"
#include "tests/fixtures/CarDocument.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Parts = std::vector<CatalogMeshWriter::Part>;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const std::string NoRoom =
    "No hay espacio sobre el piso dentro de los límites. Reducí el tamaño o ajustá la rotación de la pieza.";

// A car of CarDocument over meshes written into a temporary folder: a body box from y = 0 to 0.8,
// wheels reaching 0.3 below their hubs (axles at 0.35 and 0.4), a cannon above its origin.
class FloorTest : public ::testing::Test {
protected:
    // Editing this map changes nothing on disk. A test alters an entry first and then calls
    // Data(), which writes the files again.
    std::map<std::string, Parts> Meshes = {
        {"body", {BoxMesh({-0.9f, 0.0f, -2.0f}, {0.9f, 0.8f, 2.0f})}},
        {"cannon", {BoxMesh({-0.1f, 0.0f, -0.5f}, {0.1f, 0.2f, 0.5f})}},
        {"wheel", {BoxMesh({-0.15f, -0.3f, -0.3f}, {0.15f, 0.3f, 0.3f})}},
        {"wheel-rear", {BoxMesh({-0.15f, -0.3f, -0.3f}, {0.15f, 0.3f, 0.3f})}},
    };

    // Writes all meshes and parses a new document on each call, so two results can be changed
    // independently. It can be const because the map is just read and the changes happen on disk.
    CatalogData Data() const
    {
        for (const auto& [name, parts] : Meshes) CatalogMeshWriter::Write(folder / (name + ".mesh"), parts);
        const JsonPtr document = JsonReader::Parse(CarDocument("wheel-rear"));
        return CatalogData(folder.Path(), document.get());
    }

    static VehicleCalibration Calibration(const CatalogData& data) { return VehicleCalibration::From(data, SampleHash); }

    // Works on its own catalog data, so the caller's stays as it was, but shares the fixture's
    // floor and with it the meshes cached earlier in the same test.
    VehicleCalibration Constrained(const VehicleCalibration& calibration)
    {
        CatalogData data = Data();
        return floor.Constrain(calibration, data);
    }

    TempFolder folder;
    // Each test gets a new fixture and so starts with an empty cache.
    VehicleFloor floor;
};

TEST_F(FloorTest, BodyIsRaisedOutOfTheFloorButNeverLowered)
{
    struct Case {
        float Bottom;
        float Height;
    };
    // A bottom at -0.1 needs a height of 0.1 to touch the floor. A bottom at 0.3 keeps height 0
    // rather than getting -0.3, since a floating body may be intended.
    for (const Case c : {Case{-0.1f, 0.1f}, Case{0.3f, 0.0f}, Case{0.0f, 0.0f}}) {
        Meshes["body"] = {BoxMesh({-0.9f, c.Bottom, -2.0f}, {0.9f, c.Bottom + 0.8f, 2.0f})};
        // All three cases write the same path, so a shared floor would keep answering with the
        // first case's mesh.
        VehicleFloor fresh;
        CatalogData data = Data();
        const VehicleCalibration constrained = fresh.Constrain(Calibration(data), data);
        EXPECT_EQ(constrained.Body->Height, c.Height) << c.Bottom;
    }
}

TEST_F(FloorTest, EverythingElseIsKeptAboveTheFloor)
{
    // The cannon reaches 0.2 below its origin. Mounted at 0.05 its lowest point is at -0.15, so
    // the mount must come up to 0.2.
    Meshes["cannon"] = {BoxMesh({-0.1f, -0.2f, -0.5f}, {0.1f, 0.1f, 0.5f})};
    const CatalogData data = Data();
    VehicleCalibration calibration = Calibration(data);
    calibration.Rig->Weapon = {0.3f, 0.05f, -0.4f};
    // The nitro is handled as a point without a mesh, so its height is simply brought up to 0.
    calibration.Rig->Nitro = {0.1f, -0.5f, 2.0f};
    // Half of the height 0.6 is 0.3, so a centre at 0.1 puts the collider's bottom at -0.2. The
    // centre rises to 0.3 and the size is not cut.
    calibration.Size = {1.8f, 0.6f, 4.2f};
    calibration.Center = {0.2f, 0.1f, -0.3f};

    const VehicleCalibration constrained = Constrained(calibration);
    EXPECT_EQ(constrained.Rig->Weapon, Vector3(0.3f, 0.2f, -0.4f));
    EXPECT_EQ(constrained.Rig->Nitro, Vector3(0.1f, 0.0f, 2.0f));
    EXPECT_EQ(constrained.Center, Vector3(0.2f, 0.3f, -0.3f));
    EXPECT_EQ(constrained.Size, calibration.Size);
    EXPECT_EQ(constrained.Rig->Front, calibration.Rig->Front);
    EXPECT_EQ(constrained.Rig->Rear, calibration.Rig->Rear);
    EXPECT_EQ(constrained.Reference, calibration.Reference);
}

TEST_F(FloorTest, GrowingAWheelRaisesItsAxleAndShrinkingKeepsIt)
{
    const CatalogData data = Data();
    const VehicleCalibration calibration = Calibration(data);
    const float height = calibration.Rig->Front.Height;

    // Parameter 10 enlarges the front wheels here, so their larger reach must lift the front axle
    // while the rear one keeps its values.
    const VehicleCalibration grown = Constrained(calibration.Change(10, 0.3f));
    // Apply changes the data it is given, so the grown calibration goes into a separate copy.
    CatalogData grownData = Data();
    grown.Apply(grownData);
    EXPECT_GT(grown.Rig->Front.Height, height);
    EXPECT_EQ(grown.Rig->Front.Height, floor.AxleHeight(grownData, true));
    EXPECT_EQ(grown.Rig->Rear, calibration.Rig->Rear);
    // The tyre's lowest point now rests on the floor.
    for (const WheelMount& wheel : grownData.Wheels) {
        // The rear axle was not moved and may stand clear of the floor, so resting at 0 can be
        // expected of the front wheels alone.
        if (!wheel.Front) continue;
        EXPECT_NEAR(floor.Minimum(grownData, wheel.Mesh, wheel.Transform(0.0f, 0.0f), 0), 0.0f, 1e-6f);
    }

    // The smaller wheel now hangs above the floor; the axle is not lowered to meet it, as with the
    // body.
    const VehicleCalibration shrunk = Constrained(calibration.Change(10, -0.2f));
    EXPECT_EQ(shrunk.Rig->Front.Height, height);
}

TEST_F(FloorTest, AxleHeightOfTheWheelsReach)
{
    CatalogData data = Data();
    // The wheel mesh reaches 0.3 below its hub, and the mount's vertical scale stretches that
    // reach.
    EXPECT_FLOAT_EQ(floor.AxleHeight(data, true), 0.3f * data.Wheels[0].Scale.Y);

    // This mesh's lowest point is level with the hub, so its reach is 0 and the result is the
    // smallest height, 0.01.
    Meshes["wheel-rear"] = {BoxMesh({-0.15f, 0.0f, -0.3f}, {0.15f, 0.3f, 0.3f})};
    EXPECT_EQ(floor.AxleHeight(Data(), false), 0.01f) << "a wheel whose bottom is above its hub";

    // An axle without wheels has no reach to measure and is reported as an error rather than given
    // a default height.
    std::erase_if(data.Wheels, [](const WheelMount& wheel) { return !wheel.Front; });
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { floor.AxleHeight(data, false); }), "No hay ruedas en este eje.");
}

TEST_F(FloorTest, RotatedInteriorBoxComesUpByWhatItSankInWorldTerms)
{
    CatalogData data = Data();
    VehicleCalibration calibration = Calibration(data);
    BodyCalibration body = *calibration.Body;
    body.Scale = 1.3f;
    body.Pitch = 12.0f;
    body.Yaw = 30.0f;
    // High enough for the pitched and scaled body to clear the floor. If the body were raised too,
    // it would carry the box along and hide the box's own correction.
    body.Height = 1.0f;
    InteriorCalibration interiors = InteriorCalibration::Empty();
    // The mount scales, turns and shifts its boxes, so up in the box's space is not up in the
    // world, and adding 0.05 to its local Y would give a wrong result.
    interiors.Mount = Matrix::CreateScale(0.8f) * Matrix::CreateRotationZ(0.4f) * Matrix::CreateTranslation(0.1f, 0.3f, 0.0f);
    InteriorBox box = InteriorBox::Create();
    box.Size = {0.4f, 0.3f, 0.5f};
    box.Rotation = {20.0f, 35.0f, 10.0f};
    InteriorBox high = InteriorBox::Create();
    high.Position = {0.0f, 0.6f, 0.0f};
    high.Size = {0.2f, 0.2f, 0.2f};
    body.Interiors = interiors;

    // With row vectors the product reads left to right: box, then interior mount, then body.
    const auto world = [&](const InteriorBox& b) { return b.Transform() * interiors.Mount * body.Transform(); };
    // Transforms the eight corners of a unit cube, since the box's own transform already holds its
    // size. The lowest corner depends on the rotations, so all are tried.
    const auto lowest = [&](const InteriorBox& b) {
        float low = std::numeric_limits<float>::infinity();
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f}) low = std::min(low, Vector3::Transform({x, y, z}, world(b)).Y);
        return low;
    };
    // Place the box so that its lowest corner is 0.05 below the floor.
    const Matrix inverse = Matrix::Invert(interiors.Mount * body.Transform());
    // The wanted shift is a world displacement. TransformNormal leaves out the translation, which
    // would otherwise be added to the shift, and the inverse brings it into the mount's space,
    // where Position is expressed.
    box.Position = box.Position + Vector3::TransformNormal({0.0f, -0.05f - lowest(box), 0.0f}, inverse);
    ASSERT_NEAR(lowest(box), -0.05f, 1e-5f);
    body.Interiors->Boxes = {box, high};
    calibration.Body = body;

    const VehicleCalibration constrained = Constrained(calibration);
    const std::vector<InteriorBox>& boxes = constrained.Body->Interiors->Boxes;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NEAR(lowest(boxes[0]), 0.0f, 1e-5f);
    // The box's origin must rise by 0.05 and stay put in X and Z, which shows that the correction
    // was made along the world's up axis.
    const Vector3 before = Vector3::Transform(Vector3::Zero, world(box));
    const Vector3 after = Vector3::Transform(Vector3::Zero, world(boxes[0]));
    EXPECT_NEAR(after.X - before.X, 0.0f, 1e-5f);
    EXPECT_NEAR(after.Y - before.Y, 0.05f, 1e-5f);
    EXPECT_NEAR(after.Z - before.Z, 0.0f, 1e-5f);
    // This box already stands clear of the floor and must come back exactly equal, without
    // rounding from a trip through the matrices.
    EXPECT_EQ(boxes[1], high);
    EXPECT_EQ(constrained.Body->Interiors->Mount, interiors.Mount);
    EXPECT_EQ(constrained.Body->Height, 1.0f) << "the body itself stands above the floor";
}

TEST_F(FloorTest, RefusalsKeepTheirMessages)
{
    const CatalogMeshWriter::Part box = BoxMesh({-0.9f, 0.0f, -2.0f}, {0.9f, 0.8f, 2.0f});
    struct Case {
        const char* Name;
        std::string Mesh;
        Parts Geometry;
        std::int32_t Baked;
        std::string Message;
    };
    // The first case would need the body raised by 2.5, which is out of range. In the second, the
    // single 36-vertex box counts as the baked interior, so no body geometry is left to measure.
    const Case cases[] = {
        {"raised beyond range", "body", {BoxMesh({-0.9f, -2.5f, -2.0f}, {0.9f, 0.8f, 2.0f})}, 0, NoRoom},
        {"only the baked part", "body", {box}, 36, "Geometría inválida para apoyar en el piso."},
        // The mesh reader refuses a non-finite vertex before any point is measured.
        {"NaN body vertex", "body", {PointsMesh({{0.0f, 0.0f, 0.0f}, {NaN, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}})}, 0,
         "Non-finite mesh value"},
    };
    for (const Case& c : cases) {
        // Data() writes the whole map, so the broken mesh is taken out again before the next case.
        const std::map<std::string, Parts> saved = Meshes;
        Meshes[c.Mesh] = c.Geometry;
        VehicleFloor fresh;
        CatalogData data = Data();
        data.BakedInteriorVertices = c.Baked;
        const VehicleCalibration calibration = Calibration(data);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { fresh.Constrain(calibration, data); }), c.Message) << c.Name;
        Meshes = saved;
    }
}

TEST_F(FloorTest, BakedInteriorPartNeverCounts)
{
    const CatalogMeshWriter::Part sunk = BoxMesh({-0.5f, -1.0f, -0.5f}, {0.5f, -0.5f, 0.5f});
    // The sunk box is the last part of the body, has no texture and has 36 vertices. Those three
    // things together mark it as baked interior once the data gives that count.
    Meshes["body"].push_back(sunk);
    CatalogData data = Data();
    data.BakedInteriorVertices = 36;
    EXPECT_EQ(floor.BodyMinimum(data), 0.0f);
    // Removed so that the bounds show the body alone; a wheel reaching lower would set the minimum
    // instead.
    data.Wheels.clear();
    EXPECT_EQ(VehicleColliderFit::Bounds(data).Min.Y, 0.0f);

    // A last part of another count, or a textured one, is body geometry.
    data.BakedInteriorVertices = 35;
    // The same floor can be used, because another baked count makes another cache entry.
    EXPECT_EQ(floor.BodyMinimum(data), -1.0f);
    CatalogMeshWriter::Part textured = sunk;
    textured.Texture = "paint.png";
    Meshes["body"].back() = textured;
    data = Data();
    data.BakedInteriorVertices = 36;
    // The path and the count 36 were already measured on the fixture's floor, which would return
    // the earlier 0, so this needs a new one.
    EXPECT_EQ(VehicleFloor().BodyMinimum(data), -1.0f);
    data.Wheels.clear();
    EXPECT_EQ(VehicleColliderFit::Bounds(data).Min.Y, -1.0f);
}

TEST_F(FloorTest, MeshesAreReadOnceAndTheMinimumReusedPerOrientation)
{
    CatalogData data = Data();
    EXPECT_EQ(floor.BodyMinimum(data), 0.0f);
    EXPECT_EQ(floor.CacheCount(), 1u);

    // Later changes of the file are not seen: the cache answers for (path, baked count).
    Meshes["body"] = {BoxMesh({-0.9f, -5.0f, -2.0f}, {0.9f, 0.8f, 2.0f})};
    // Called to rewrite the file; the returned data is not needed.
    Data();
    data.Body.Height = 0.25f;
    EXPECT_EQ(floor.BodyMinimum(data), 0.25f);
    // Scaling keeps the bottom at 0, so the height alone decides the result, 0.25. With the new
    // file's bottom of -5 it would be 2 x -5 + 0.25 = -9.75.
    data.Body.Scale = 2.0f;
    EXPECT_EQ(floor.BodyMinimum(data), 0.25f);
    EXPECT_EQ(floor.CacheCount(), 1u);

    VehicleFloor::MeshFloor mesh({{0.0f, -1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}});
    // NaN equals nothing, itself included, so the first matrix can never be mistaken for one
    // already measured.
    EXPECT_TRUE(std::isnan(mesh.LastColumn().X));
    EXPECT_EQ(mesh.Minimum(Matrix::CreateTranslation(0.0f, 0.5f, 0.0f)), -0.5f);
    // These are the matrix terms that turn a point into its world Y. The translation is left out,
    // so moving a mesh does not force its vertices to be measured again.
    EXPECT_EQ(mesh.LastColumn(), Vector3(0.0f, 1.0f, 0.0f));
    // The column is unchanged, so the stored minimum -1 serves again: -1 + 1.5 = 0.5. The half
    // turn below changes it, and the vertex at y = 2 becomes the lowest, at -2.
    EXPECT_EQ(mesh.Minimum(Matrix::CreateTranslation(3.0f, 1.5f, 0.0f)), 0.5f);
    EXPECT_FLOAT_EQ(mesh.Minimum(Matrix::CreateRotationZ(3.14159265f)), -2.0f);
}

TEST_F(FloorTest, CacheHoldsAtMost32Meshes)
{
    const CatalogData data = Data();
    floor.BodyMinimum(data);
    // The body's own entry and counts 1 to 31 make 32 entries, although all of them read the same
    // file.
    for (std::int32_t baked = 1; baked < 32; ++baked) floor.Minimum(data, "body", Matrix::Identity, baked);
    EXPECT_EQ(floor.CacheCount(), 32u);
    // One more entry empties the full cache instead of replacing a single mesh, so just the cannon
    // remains.
    floor.Minimum(data, "cannon", Matrix::Identity, 0);
    EXPECT_EQ(floor.CacheCount(), 1u);
}

TEST_F(FloorTest, ColliderFitsBodyAndWheelsOnly)
{
    // The oversized cannon and the interior box at a height of 3 would both enlarge the collider
    // visibly if they were counted.
    Meshes["cannon"] = {BoxMesh({-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f})};
    CatalogData data = Data();
    VehicleCalibration calibration = Calibration(data);
    BodyCalibration body = *calibration.Body;
    InteriorCalibration interiors = InteriorCalibration::Empty();
    InteriorBox box = InteriorBox::Create();
    box.Position = {0.0f, 3.0f, 0.0f};
    box.Size = {0.5f, 0.5f, 0.5f};
    interiors.Boxes = {box};
    body.Interiors = interiors;
    calibration.Body = body;
    calibration.Apply(data);

    const VehicleCalibration fitted = VehicleColliderFit::Fit(calibration, data);
    // The body spans y 0 to 0.8 and z -2 to 2; the wheels' reach comes from their mounts.
    float low = 0.0f;
    // Starting from infinities lets the first vertex set both ends.
    float front = std::numeric_limits<float>::infinity();
    float back = -std::numeric_limits<float>::infinity();
    for (const WheelMount& wheel : data.Wheels) {
        const Matrix transform = wheel.Transform(0.0f, 0.0f);
        for (const auto& vertex : Meshes[wheel.Mesh].front().Vertices) {
            const Vector3 point = Vector3::Transform(vertex.Position, transform);
            low = std::min(low, point.Y);
            front = std::min(front, point.Z);
            back = std::max(back, point.Z);
        }
    }
    EXPECT_FLOAT_EQ(fitted.Size.Y, 0.8f - low);
    EXPECT_FLOAT_EQ(fitted.Size.Z, std::max(back, 2.0f) - std::min(front, -2.0f));
    // Where the wheels reach below 0 the fitted box would too, so its centre is raised to rest on
    // the floor. The tolerance covers the rounding of halving and adding back.
    EXPECT_GE(fitted.Center.Y - fitted.Size.Y / 2.0f, -1e-6f);
    // Fitting sets the size and centre; the other calibration values must come through untouched.
    EXPECT_EQ(fitted.Radius, calibration.Radius);
    EXPECT_EQ(fitted.Rig, calibration.Rig);
    EXPECT_EQ(fitted.Body, calibration.Body);
}

TEST_F(FloorTest, ColliderUsesRealVerticesOfARotatedBody)
{
    Meshes["body"] = {PointsMesh({{1.0f, 0.5f, 0.0f}, {-1.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 1.0f},
                                  {0.0f, 0.5f, -1.0f}, {0.0f, 1.5f, 0.0f}, {0.0f, 0.5f, 0.0f}})};
    CatalogData data = Data();
    data.Wheels.clear();
    // Turning the four points by 45 degrees puts them at a distance of about 0.707 along each
    // axis. Turning the corners of the mesh's bounding box instead would give about 1.414.
    data.Body.Yaw = 45.0f;
    const BoundingBox bounds = VehicleColliderFit::Bounds(data);
    EXPECT_NEAR(bounds.Max.X, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(bounds.Min.Z, -std::sqrt(0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(bounds.Min.Y, 0.5f);
    EXPECT_FLOAT_EQ(bounds.Max.Y, 1.5f);
}

TEST_F(FloorTest, FlatBodyGetsTheThinnestColliderRestingOnTheFloor)
{
    for (float y : {0.0f, 0.4f}) {
        Meshes["body"] = {PointsMesh({{-1.0f, y, -2.0f}, {1.0f, y, -2.0f}, {1.0f, y, 2.0f}})};
        CatalogData data = Data();
        data.Wheels.clear();
        const VehicleCalibration fitted = VehicleColliderFit::Fit(Calibration(data), data);
        // A body without thickness gets a height of 0.05. At y = 0 the centre must rise to half of
        // that, 0.025, while at y = 0.4 the box is already clear and stays centred on the body.
        EXPECT_EQ(fitted.Size, Vector3(2.0f, 0.05f, 4.0f)) << y;
        EXPECT_EQ(fitted.Center, Vector3(0.0f, std::max(y, 0.025f), 0.0f)) << y;
    }
}

TEST_F(FloorTest, ColliderRefusals)
{
    const std::string invalid = "Geometría inválida al calcular el collider.";
    CatalogData data = Data();
    // A NaN scale spoils each body vertex. NaN loses all comparisons, so a plain minimum and
    // maximum could pass over it unless it is checked for.
    data.Body.Scale = NaN;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { VehicleColliderFit::Bounds(data); }), invalid);

    data = Data();
    data.Wheels.back().Position.Y = std::numeric_limits<float>::infinity();
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { VehicleColliderFit::Bounds(data); }), invalid);

    // With the wheels gone and the one body part counted as baked interior nothing is left to
    // measure, which has its own message.
    data.Wheels.clear();
    data.BakedInteriorVertices = 36;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { VehicleColliderFit::Bounds(data); }),
              "No hay geometría para calcular el collider.");
}

} // namespace
} // namespace kitmoor::testing

/*
 * Drives an editor workspace through one long chain of edits on an imported fixture vehicle and
 * checks along the way that nothing ends below the floor at Y = 0. The steps in Body build on each
 * other, since most start from the calibration the previous ones left, so their order matters.
 * CheckFloor and WheelBottom compose the document afresh at each call and measure body, wheels and
 * cannon by their mesh vertices, while collider, nitro mount and interior boxes are judged from
 * calibration values. A failed check throws, and Run turns that into error text and status 1.
 */
#include "editor/checks/VehicleFloorTests.h"

#include "editor/article/GlbImporter.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "editor/vehicle/VehicleColliderFit.h"
#include "editor/vehicle/VehicleFloor.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/InteriorBox.h"
#include "shared/catalog/InteriorCalibration.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Check{"VEHICLE_FLOOR: "};
// Slack for float rounding in transformed vertices: Near uses it for equality, and CheckFloor
// accepts vertices this far below zero. The collider and nitro comparisons get no slack.
constexpr float Tolerance = 0.00002f;

// Calibration fields by index.
enum Field : int {
    // The same numbers go to SetValue with text and to Change with a float, so they must match the
    // calibration's own numbering; a shifted index would edit another field.
    ColliderHeight = 1,
    ColliderCenterY = 4,
    FrontHeight = 8,
    FrontRadius = 10,
    RearHeight = 13,
    RearRadius = 15,
    CannonY = 18,
    NitroY = 21,
    BodyScale = 23,
    BodyHeight = 24,
    BodyYaw = 25,
    BodyPitch = 26,
    BodyRoll = 27,
};
constexpr int WheelSlot = 1;
constexpr int CannonSlot = 2;

ImportedBody ReadBody(const std::filesystem::path& path) { return GlbImporter::Read(path); }

// Starts from infinity, so a mesh without vertices passes a "not below the floor" check but fails
// Near against zero. The raise is added after the transform: a vertex that lands at -0.2 with a
// raise of 0.5 counts as 0.3.
float Lowest(const std::vector<CatalogMeshPart>& parts, const Matrix& transform, float raise = 0.0f)
{
    float lowest = std::numeric_limits<float>::infinity();
    for (const CatalogMeshPart& part : parts) {
        if (!part.Vertices) continue;
        for (const CatalogVertex& vertex : *part.Vertices)
            lowest = std::min(lowest, Vector3::Transform(vertex.Position, transform).Y + raise);
    }
    return lowest;
}

// Hands out a reference, so the scenario copies the value wherever it later compares with the
// state before an edit.
const VehicleCalibration& Current(const EditorWorkspace& workspace) { return workspace.Document().Current(); }

bool Near(float a, float b) { return std::abs(a - b) <= Tolerance; }

void Edit(EditorWorkspace& workspace, int field, const char* text)
{
    if (!workspace.SetValue(field, text))
        throw IoError("VEHICLE_FLOOR: rejected valid edit " + std::to_string(field) + ": " + workspace.Message());
}

// The box sits at Y = -1 and is turned on three axes, so its lowest point is a corner; its centre
// and half height alone would not tell how deep it reaches.
InteriorCalibration Group(const Matrix& mount)
{
    InteriorBox box = InteriorBox::Create();
    box.Position = {0.0f, -1.0f, 0.0f};
    box.Size = {0.4f, 0.5f, 0.7f};
    box.Rotation = {27.0f, 36.0f, 43.0f};
    InteriorCalibration group = InteriorCalibration::Empty();
    group.Enabled = true;
    group.Mount = mount;
    group.Boxes = {box};
    return group;
}

// Works on its own copy and keeps the other body fields; a calibration without a body starts from
// a default one.
VehicleCalibration WithInteriors(VehicleCalibration calibration, const InteriorCalibration& interiors)
{
    BodyCalibration body = calibration.Body.value_or(BodyCalibration{});
    body.Interiors = interiors;
    calibration.Body = body;
    return calibration;
}

int Body()
{
    // Declared before the workspaces, so it is destroyed after them, also when a check throws.
    const SuiteFolder folder("vokra-floor-");
    EditorWorkspace workspace(folder / "workspace", true);
    const std::filesystem::path fixture = ParticleModelTests::Fixture(folder.Path(), 1, false, ParticleModelTests::Png());

    // 1. to 8. Axles and their grounding buttons.
    const std::string id = workspace.Import(fixture, ReadBody);
    VehicleFloorTests::CheckFloor(workspace);
    Check(workspace.SetValue(FrontHeight, "1"), "raise front");
    // The decimal comma has to be accepted here, just as the point is in other edits.
    Check(workspace.SetValue(FrontRadius, "0,1"), "shrink front");
    // A smaller wheel at the same height leaves a gap above the floor, which is allowed: the axle
    // must stay at 1 until its button is pressed.
    Check(Near(Current(workspace).Rig->Front.Height, 1.0f), "shrinking wheel unexpectedly lowered axle");

    const VehicleCalibration ungrounded = Current(workspace);
    workspace.GroundAxle(true);
    const VehicleCalibration grounded = Current(workspace);
    Check(Near(VehicleFloorTests::WheelBottom(workspace, true), 0.0f), "front button did not ground mesh");
    // With the old front axle put back, equality with the earlier calibration proves that the
    // button touched nothing else.
    VehicleCalibration others = grounded;
    others.Rig->Front = ungrounded.Rig->Front;
    Check(others == ungrounded, "front button changed other fields");
    workspace.Undo();
    Check(Current(workspace) == ungrounded, "grounding not a single undo");
    // The true argument turns the call into a redo.
    workspace.Undo(true);
    Check(Current(workspace) == grounded, "grounding redo");

    workspace.SetValue(RearHeight, "1");
    workspace.SetValue(RearRadius, "0.13");
    const AxleCalibration front = Current(workspace).Rig->Front;
    workspace.GroundAxle(false);
    Check(Near(VehicleFloorTests::WheelBottom(workspace, false), 0.0f) && Current(workspace).Rig->Front == front,
          "rear button changed front axle");

    // 9. and 10. A slider drag is one undo step, its floor corrections included.
    const VehicleCalibration beforeDrag = Current(workspace);
    // The twenty replacements share one gesture, so the single Undo below must land on beforeDrag.
    // If a step or a floor correction were recorded by itself, it would stop partway.
    workspace.Document().BeginGesture();
    for (int step = 0; step < 20; ++step)
        workspace.ReplaceCalibration(Current(workspace).Change(FrontRadius, 0.04f), false);
    workspace.Document().EndGesture();
    VehicleFloorTests::CheckFloor(workspace);
    Check(Current(workspace).Rig->Front.Height > beforeDrag.Rig->Front.Height, "growing wheel did not raise axle");
    workspace.Undo();
    Check(Current(workspace) == beforeDrag, "slider correction requires multiple undo steps");
    workspace.Undo(true);

    // 11. Edits that would go below the floor are corrected, not refused.
    const std::pair<int, const char*> edits[] = {
        {FrontHeight, "0.01"}, {RearHeight, "0.01"}, {ColliderHeight, "4"}, {ColliderCenterY, "-3"},
        {BodyHeight, "-2"},    {BodyScale, "1.3"},   {BodyYaw, "32"},       {BodyPitch, "42"},
        {BodyRoll, "29"},      {CannonY, "-4"},      {NitroY, "-4"},
    };
    // The edits pile up: roll, for example, is set on a body already scaled, yawed and pitched, so
    // the corrections must cope with the combined transform.
    for (const auto& [field, text] : edits) {
        Edit(workspace, field, text);
        VehicleFloorTests::CheckFloor(workspace);
    }

    // 12. and 13. Interior boxes are raised as a group, unless no raise can fit them.
    const InteriorCalibration turned = Group(Matrix::CreateRotationZ(0.3f));
    Check(workspace.ReplaceCalibration(WithInteriors(Current(workspace), turned), true), "interior correction failed");
    VehicleFloorTests::CheckFloor(workspace);
    const VehicleCalibration placed = Current(workspace);
    const InteriorCalibration buried = Group(Matrix::CreateRotationZ(0.3f) * Matrix::CreateTranslation(0.0f, -100.0f, 0.0f));
    // The mount lies 100 units down, and the replacement has to be refused as a whole; comparing
    // with placed afterwards would also reveal a correction applied in part.
    Check(!workspace.ReplaceCalibration(WithInteriors(placed, buried), true), "impossible placement silently accepted");
    Check(Current(workspace) == placed, "failed correction changed document");

    // 14. to 17. Body grounding, the collider, and a save that keeps the corrections.
    workspace.GroundBody();
    VehicleFloorTests::CheckFloor(workspace);
    VehicleFloor floor;
    // Stricter than CheckFloor, which would also accept a body hovering above the floor.
    Check(Near(floor.BodyMinimum(workspace.Compose()), 0.0f), "body grounding missed real vertices");
    workspace.RecalculateCollider();
    VehicleFloorTests::CheckFloor(workspace);
    Check(workspace.Save(ParticleModelTests::Png()), "save failed");
    const VehicleCalibration saved = Current(workspace);

    // A second workspace on the same folder has to get its values from what was saved, so equality
    // also shows that loading does not correct them again.
    EditorWorkspace reopened(folder / "workspace", true);
    reopened.Select(id);
    Check(Current(reopened) == saved, "save/reopen lost corrected geometry");
    VehicleFloorTests::CheckFloor(reopened);
    reopened.ReopenAuthoring({id});
    Check(Current(reopened) == saved, "load changed saved values");

    // 18. A body scaled to a thousandth still gets the smallest collider, on the floor.
    CatalogData data = workspace.Compose();
    std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(data.AssetPath("body.mesh"));
    for (CatalogMeshPart& part : parts) {
        std::vector<CatalogVertex> vertices = part.Vertices ? *part.Vertices : std::vector<CatalogVertex>();
        for (CatalogVertex& vertex : vertices) vertex.Position = vertex.Position * 0.001f;
        part = CatalogMeshPart(part.Texture, part.Diffuse, part.Alpha, part.Roughness, part.Metalness, part.Lit,
                               std::move(vertices));
    }
    const std::filesystem::path tinyMesh = folder / "tiny.mesh";
    Files::WriteAllBytes(tinyMesh, GlbImporter::MeshBytes(parts));
    // Only this composed copy points to the shrunken mesh; the workspace keeps its own body.
    data.AssetPaths.insert_or_assign("body.mesh", tinyMesh);
    VehicleCalibration tiny = saved;
    tiny.Body = BodyCalibration{};
    VehicleRigCalibration rig = *saved.Rig;
    for (AxleCalibration* axle : {&rig.Front, &rig.Rear}) {
        axle->Height = 0.01f;
        axle->Radius = 0.01f;
    }
    tiny.Rig = rig;
    // Fit takes the calibration and the composed data separately, so the same body and rig must go
    // into both.
    data.Body = *tiny.Body;
    data.ApplyRig(rig);
    const VehicleCalibration smallest = VehicleColliderFit::Fit(tiny, data);
    // With a height of 0.05 the centre must be at 0.025 or higher; a box centred on a body only
    // thousandths tall could reach under the floor.
    Check(Near(smallest.Size.Y, 0.05f) && smallest.Center.Y >= smallest.Size.Y / 2.0f,
          "minimum-size collider penetrated floor");

    // 19. The catalog's own cars.
    for (const std::string& car : workspace.Vehicles()) {
        if (car == id) continue;
        workspace.Select(car);
        workspace.ReplaceCalibration(Current(workspace).Change(FrontRadius, 0.01f), true);
        VehicleFloorTests::CheckFloor(workspace);
    }

    // 20. and 21. Every catalog wheel grounded on the last of them, then a cannon pushed down.
    const GarageCatalog& catalog = workspace.Catalog();
    int fits = 0;
    for (std::size_t index = 0; index < catalog.Count(WheelSlot); ++index) {
        workspace.SetEquipment(WheelSlot, catalog.Id(WheelSlot, index).value_or(""));
        workspace.GroundAxle(true);
        workspace.GroundAxle(false);
        VehicleFloorTests::CheckFloor(workspace);
        // CheckFloor lets a wheel hang in the air, so both axles must also measure zero before the
        // wheel counts as a fit.
        Check(Near(VehicleFloorTests::WheelBottom(workspace, true), 0.0f) &&
                  Near(VehicleFloorTests::WheelBottom(workspace, false), 0.0f),
              "grounded wheel gap");
        ++fits;
    }
    workspace.SetEquipment(CannonSlot, catalog.Id(CannonSlot, 0).value_or(""));
    workspace.SetValue(CannonY, "-1");
    VehicleFloorTests::CheckFloor(workspace);

    SuiteRun::Pass("VEHICLE_FLOOR_PASS: " + std::to_string(fits) +
                   " catalog wheel fits; independent axle buttons, growth/shrink, body scale/rotation, collider, "
                   "cannon/nitro, transformed interiors, range rejection, gesture undo/redo and save/reopen. No runtime "
                   "physics changes.");
    return 0;
}

} // namespace

// Takes the lowest vertex over the wheels of one axle, each with its own mesh and mount. An axle
// without wheels is an error, because the infinity left over would pass as above the floor.
float VehicleFloorTests::WheelBottom(const EditorWorkspace& workspace, bool front)
{
    const CatalogData data = workspace.Compose();
    bool any = false;
    float lowest = std::numeric_limits<float>::infinity();
    for (const WheelMount& wheel : data.Wheels) {
        if (wheel.Front != front) continue;
        any = true;
        lowest = std::min(lowest, Lowest(CatalogMeshReader::Read(data.AssetPath(wheel.Mesh + ".mesh")), wheel.Transform(0.0f, 0.0f)));
    }
    if (!any) throw InvalidOperationError("No hay ruedas en este eje.");
    return lowest;
}

void VehicleFloorTests::CheckFloor(const EditorWorkspace& workspace)
{
    const CatalogData data = workspace.Compose();
    const Matrix body = data.Body.Transform();
    // Baked interior vertices are left out so that the body is judged by its own; interiors are
    // checked as boxes further down.
    Check(Lowest(VehicleFloor::WithoutBakedPart(CatalogMeshReader::Read(data.AssetPath("body.mesh")), data.BakedInteriorVertices),
                 body) >= -Tolerance,
          "body below floor");
    Check(WheelBottom(workspace, true) >= -Tolerance && WheelBottom(workspace, false) >= -Tolerance, "wheel below floor");
    const VehicleCalibration& calibration = Current(workspace);
    // Size.Y is the full height, so a collider 4 high needs its centre at 2 or more.
    Check(calibration.Center.Y - calibration.Size.Y / 2.0f >= 0.0f, "collider below floor");
    // The cannon is only lifted by its mount height, not rotated: a mesh reaching 0.3 below its
    // origin needs the mount at 0.3 or higher.
    Check(Lowest(CatalogMeshReader::Read(data.AssetPath("cannon.mesh")), Matrix::Identity, data.WeaponPoint.Y) >= -Tolerance,
          "cannon below floor");
    Check(data.NitroPoint.Y >= 0.0f, "nitro mount below floor");
    if (!data.Body.Interiors) return;
    for (const InteriorBox& box : data.Body.Interiors->Boxes) {
        // Applied from left to right: the box's own placement, the group's mount, then the body.
        // Testing the eight corners of the unit cube is enough, since the lowest point of a
        // transformed box is at a corner.
        const Matrix transform = box.Transform() * data.Body.Interiors->Mount * body;
        for (float x : {-0.5f, 0.5f})
            for (float y : {-0.5f, 0.5f})
                for (float z : {-0.5f, 0.5f})
                    Check(Vector3::Transform({x, y, z}, transform).Y >= -Tolerance, "interior below floor");
    }
}

int VehicleFloorTests::Run()
{
    return SuiteRun::Catching(Body);
}

} // namespace kitmoor

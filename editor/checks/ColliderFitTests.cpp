/*
 * Imports a generated body into temporary workspaces and follows its collision box through
 * fitting, hand edits, undo, saving and duplication. The main workspace lives through nearly all
 * the steps, so their order matters: the fit made in step 6 is the one that saving, reopening, the
 * runtime catalog and the duplicate are compared with. Steps 7 to 9 work on composed copies of the
 * car and leave the document alone. CheckFit computes the expected box anew from the composed car,
 * and a failed check stops the run.
 */
#include "editor/checks/ColliderFitTests.h"

#include "editor/article/GlbImporter.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "editor/vehicle/VehicleColliderFit.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/InteriorBox.h"
#include "shared/catalog/InteriorCalibration.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Check{"COLLIDER_FIT: "};

constexpr std::string_view PassLine =
    "COLLIDER_FIT_PASS: initial body + equipped wheels, transformed vertices, independent axles, accessories/interiors "
    "excluded, manual edits preserved, explicit fit, single undo/redo, save/reopen/serialization/duplicate/runtime and "
    "atomic range rejection.";

constexpr int WheelSlot = 1;

ImportedBody ReadBody(const std::filesystem::path& path) { return GlbImporter::Read(path); }

bool SameCollider(const VehicleCalibration& a, const VehicleCalibration& b)
{
    return a.Size == b.Size && a.Center == b.Center;
}

int Body()
{
    const SuiteFolder folder("vokra-collider-fit-");

    // 1. Opening a car never refits it.
    EditorWorkspace workspace(folder / "workspace", true);
    // A copy, not a reference, so that it still holds the old values after the car is reopened.
    const VehicleCalibration opened = workspace.Document().Current();
    workspace.ReopenAuthoring({workspace.Selection().Vehicle});
    Check(workspace.Document().Current() == opened, "opening an existing car recalculated it");

    // 2. The import fits the body and the wheels equipped at the time.
    workspace.Select(workspace.Vehicles().back());
    const GarageCatalog& catalog = workspace.Catalog();
    // The last wheel in the catalog is equipped before the import, so the fit has to measure it.
    // Step 5 later switches to the first wheel, index 0.
    const std::string wheel = catalog.Id(WheelSlot, catalog.Count(WheelSlot) - 1).value_or("");
    workspace.SetEquipment(WheelSlot, wheel);
    const std::filesystem::path fixture = ParticleModelTests::Fixture(folder.Path(), 1, false, ParticleModelTests::Png());
    const ImportedBody body = GlbImporter::Read(fixture);
    const std::string id = workspace.Import(fixture, ReadBody);
    ColliderFitTests::CheckFit(workspace);
    const VehicleCalibration& imported = workspace.Document().Current();
    // The calibration must remember the wheel it was fitted with, and the document's base must
    // equal the fitted state, so the fit belongs to the new car's starting point and is not a
    // later edit.
    Check(workspace.Selection().At(WheelSlot) == wheel && imported.Reference && imported.Reference->At(WheelSlot) == wheel &&
              workspace.Document().Base() == imported,
          "initial fit lost equipped wheels or baseline");

    // 3. The same body on other template cars.
    for (std::size_t index : {std::size_t{1}, std::size_t{2}}) {
        const std::string car = catalog.Id(0, index).value_or("");
        // Each car gets a workspace folder of its own, so its drafts and imports cannot mix with
        // those of the main workspace.
        EditorWorkspace other(folder / car, true);
        other.Select(car);
        other.SetEquipment(WheelSlot, wheel);
        other.Import(fixture, ReadBody);
        ColliderFitTests::CheckFit(other);
    }

    // 4.
    const VehicleCalibration& fittedImport = workspace.Document().Current();
    // The centre height less half the height is the bottom of the box. The small negative limit
    // allows for rounding.
    Check(fittedImport.Center.Y - fittedImport.Size.Y / 2.0f >= -0.00001f, "imported collider crosses floor");

    // 5. Manual collider values survive look and equipment edits.
    workspace.SetValue(0, "0,321");
    workspace.SetValue(4, "0.654");
    const VehicleCalibration manual = workspace.Document().Current();
    // Each pair is a field number and the text entered there. Fields 7 and 12 come back in step
    // 14.
    const std::pair<int, const char*> edits[] = {
        {23, "1.3"}, {24, "0.25"}, {25, "37"}, {26, "21"},  {27, "13"},  {7, "-1.1"},  {8, "0.42"}, {9, "1.6"},
        {10, "0.4"}, {11, "0.32"}, {12, "0.9"}, {13, "0.2"}, {14, "1.3"}, {15, "0.25"}, {16, "0.23"},
    };
    // Every entry must be accepted. A refused one would leave the collider alone for the wrong
    // reason, and the check below would prove nothing.
    for (const auto& [field, text] : edits) Check(workspace.SetValue(field, text), "invalid test calibration");
    workspace.SetEquipment(WheelSlot, catalog.Id(WheelSlot, 0).value_or(""));
    Check(SameCollider(workspace.Document().Current(), manual), "visual/equipment edits replaced manual collider");

    // 6. An explicit fit is one undo step and touches only the collider.
    const VehicleCalibration before = workspace.Document().Current();
    workspace.RecalculateCollider();
    const VehicleCalibration fitted = workspace.Document().Current();
    ColliderFitTests::CheckFit(workspace);
    // Takes the fitted calibration and puts the old size and centre back. If the result equals the
    // state before the fit, nothing else in the comparison has changed, and no list of fields is
    // needed here.
    VehicleCalibration restored = fitted;
    restored.Size = before.Size;
    restored.Center = before.Center;
    Check(restored == before, "fit changed rig/body/contact radius or metadata");
    // False steps back and true steps forward again. A single step each way must restore the whole
    // state.
    workspace.Undo(false);
    Check(workspace.Document().Current() == before, "fit needs more than one undo");
    workspace.Undo(true);
    Check(workspace.Document().Current() == fitted, "redo changed fit");

    // 7. Accessories and interior boxes never count.
    CatalogData data = workspace.Compose();
    // The reference box for steps 7 and 8. The changes to data below pile up, and the result must
    // stay exactly equal to this one.
    const BoundingBox first = VehicleColliderFit::Bounds(data);
    // Points this far out would stretch the box plainly if the fit counted them. The two mesh
    // paths lead to files that do not exist, so the fit must manage without reading them.
    data.WeaponPoint = {99.0f, 99.0f, 99.0f};
    data.NitroPoint = {99.0f, 99.0f, 99.0f};
    data.AssetPaths.insert_or_assign("cannon.mesh", folder / "missing-cannon.mesh");
    data.AssetPaths.insert_or_assign("tombstone.mesh", folder / "missing-tombstone.mesh");
    InteriorBox box = InteriorBox::Create();
    box.Position = {4.0f, 4.0f, 4.0f};
    box.Size = {3.0f, 3.0f, 3.0f};
    InteriorCalibration interiors = InteriorCalibration::Empty();
    interiors.Enabled = true;
    interiors.Boxes = {box};
    data.Body.Interiors = interiors;
    Check(VehicleColliderFit::Bounds(data) == first, "accessories/interiors affect collider");

    // 8. Nor does a legacy filler part baked into the body.
    std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(data.AssetPath("body.mesh"));
    std::vector<CatalogVertex> shifted = *parts.at(0).Vertices;
    // Moving the copy by 50 on each axis makes it impossible to overlook if the fit counts it.
    for (CatalogVertex& vertex : shifted) vertex.Position = vertex.Position + Vector3{50.0f, 50.0f, 50.0f};
    const CatalogMeshPart& model = parts[0];
    // Counted here because the vector is moved into the new part on the next line and no longer
    // holds its vertices afterwards.
    const std::int32_t fillerVertices = static_cast<std::int32_t>(shifted.size());
    parts.emplace_back("", model.Diffuse, model.Alpha, model.Roughness, model.Metalness, model.Lit, std::move(shifted));
    // The enlarged mesh goes to a file of its own and only this composed copy points to it, so the
    // car's stored body stays as it was.
    const std::filesystem::path baked = folder / "baked.mesh";
    Files::WriteAllBytes(baked, GlbImporter::MeshBytes(parts));
    data.AssetPaths.insert_or_assign("body.mesh", baked);
    // Tells the fit how many vertices at the end of the mesh are filler. The part was appended
    // last to match that.
    data.BakedInteriorVertices = fillerVertices;
    Check(VehicleColliderFit::Bounds(data) == first, "legacy interior filler inflated collider");

    // 9. A rotated body is fitted from its vertices, not from its rotated box.
    CatalogData rotated = workspace.Compose();
    BodyCalibration turned;
    turned.Scale = 2.0f;
    // At 45 degrees the two methods differ clearly: a round body 2 wide stays 2 wide, while its
    // square bounding box turned the same way would measure about 2.83.
    turned.Yaw = 45.0f;
    rotated.Body = turned;
    VehicleRigCalibration tiny;
    // Axles and wheels of a few hundredths stay within the body, so the X extent comes from the
    // body's vertices alone.
    tiny.Front = AxleCalibration{-0.01f, 0.01f, 0.05f, 0.01f, 0.01f};
    tiny.Rear = AxleCalibration{0.01f, 0.01f, 0.05f, 0.01f, 0.01f};
    tiny.Weapon = rotated.WeaponPoint;
    tiny.Nitro = rotated.NitroPoint;
    rotated.ApplyRig(tiny);
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    // Starting from opposite infinities lets the first vertex set both ends.
    float minimumX = Infinity;
    float maximumX = -Infinity;
    for (const CatalogMeshPart& part : body.Parts)
        for (const CatalogVertex& vertex : *part.Vertices) {
            const float x = Vector3::Transform(vertex.Position, turned.Transform()).X;
            minimumX = std::min(minimumX, x);
            maximumX = std::max(maximumX, x);
        }
    const BoundingBox fit = VehicleColliderFit::Bounds(rotated);
    // Combines the errors at the left and right ends, so a shift of either one fails the check.
    Check(std::hypot(fit.Min.X - minimumX, fit.Max.X - maximumX) < 0.00001f, "rotation uses inflated AABB instead of vertices");

    // 10. to 13. The fit survives saving, reopening, serialising, the runtime and duplication.
    Check(workspace.Save(ParticleModelTests::Png()), "save failed");
    EditorWorkspace reopened(folder / "workspace", true);
    reopened.Select(id);
    Check(reopened.Document().Current() == fitted, "save/reopen recalculated collider");

    const std::vector<LocalVehicle> saved = workspace.LocalStore().Load(false);
    Check(saved.size() == 1 &&
              LocalVehicle::Parse(JsonWriter::Compact(saved[0].Json().get())).Calibration == fitted,
          "serialization changed fit");

    // This catalog reads the saved directory with no workspace behind it, so the collider it
    // composes can come only from what was stored.
    const GarageCatalog runtime(std::nullopt, workspace.LocalStore().DirectoryPath());
    const CatalogData composed = runtime.Compose(runtime.Default().With(0, id));
    Check(composed.ColliderSize == fitted.Size && composed.ColliderOffset == fitted.Center, "runtime ignores saved collider");

    workspace.DuplicateVehicle();
    Check(SameCollider(workspace.Document().Current(), fitted), "duplicate recalculated collider");

    // 14. A fit beyond the collider's range changes nothing.
    workspace.SetValue(7, "-4");
    workspace.SetValue(12, "4");
    const VehicleCalibration wide = workspace.Document().Current();
    bool refused = false;
    try {
        // Only this kind of refusal counts. Any other exception passes through and fails the
        // suite.
        workspace.RecalculateCollider();
    } catch (const InvalidDataError&) {
        refused = true;
    }
    if (!refused) throw IoError("oversize collider silently truncated");
    Check(workspace.Document().Current() == wide, "failed fit altered manual collider");

    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace

// Builds the expected collider from the measured bounds by the rules a fit must follow, then
// compares it with the current one. No side may be smaller than 0.05, so a flat body still gets a
// solid box.
void ColliderFitTests::CheckFit(const EditorWorkspace& workspace)
{
    const BoundingBox box = VehicleColliderFit::Bounds(workspace.Compose());
    constexpr float MinimumSize = 0.05f;
    const Vector3 size{std::max(box.Max.X - box.Min.X, MinimumSize), std::max(box.Max.Y - box.Min.Y, MinimumSize),
                       std::max(box.Max.Z - box.Min.Z, MinimumSize)};
    Vector3 center = (box.Min + box.Max) / 2.0f;
    // Lifts the centre, not the size. Bounds from -0.2 to 1.0 give a height of 1.2 and a centre of
    // 0.4, which is raised to 0.6 so that the bottom rests at 0.
    center.Y = std::max(center.Y, size.Y / 2.0f);
    const VehicleCalibration& current = workspace.Document().Current();
    Check(Vector3::Distance(current.Size, size) <= 0.00001f && Vector3::Distance(current.Center, center) <= 0.00001f,
          "collider does not match body and wheels");
}

int ColliderFitTests::Run()
{
    return SuiteRun::Catching(Body);
}

} // namespace kitmoor

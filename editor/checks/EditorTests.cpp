/*
 * Exercises the car editor from its inspector layout to its files, then drives the edited cars in
 * the real arena. The layout is checked alone first. After that a single workspace passes through
 * the remaining groups, except the failed write, which opens its own. The untouched calibration is
 * taken before any edit and serves as the source to compare with, and the value typed in the
 * numeric group is the draft that the recovery group expects to find. Failed checks throw, and Run
 * turns them into one line on standard error and a result of 1.
 */
#include "editor/checks/EditorTests.h"

#include "core/Controls.h"
#include "core/Vehicle.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "editor/vehicle/InspectorLayout.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/InteriorCalibration.h"
#include "shared/match/Arena.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

// A general error, as the suite reports it: "EDITOR_FAIL: Exception: " and the text.
constexpr SuiteCheck<std::runtime_error> Check{""};
constexpr int VehicleSlot = 0;
constexpr int WheelSlot = 1;
constexpr int ColliderWidth = 0;
constexpr int ColliderHeight = 1;
constexpr int FrontAxleZ = 7;
// The rig fields begin with the front axle's position, so a loop from here to the end leaves the
// collider fields alone.
constexpr int FirstRigField = 7;
constexpr float Frame = 1.0f / 60.0f;
constexpr const char* LegacyId = "local-interior-test";

constexpr const char* LegacyProfile =
    R"({"body":{"scale":1.14,"offset":{"x":0,"y":0.23,"z":0},"rotationDegrees":{"x":0,"y":180,"z":0},)"
    R"("interiors":{"enabled":true,"boxes":[{"id":"original-box","name":"Tapa central","enabled":true,)"
    R"("color":"#202126","position":{"x":0,"y":0.48,"z":0},"size":{"x":1.4,"y":0.59,"z":3.27},)"
    R"("rotationDegrees":{"x":0,"y":0,"z":0}}]}}})";

// The rectangle must lie wholly within the part of the inspector that shows, whose last row is
// 676. The pointer test below uses 677, one pixel beyond it.
bool InsideClip(const Rectangle& r)
{
    return r.Left() >= 927 && r.Right() <= 1246 && r.Top() >= 190 && r.Bottom() <= 676;
}

// A missing body or missing interiors count as zero boxes, so a check on the count fails plainly
// and never reads an empty optional.
std::size_t BoxCount(const std::optional<BodyCalibration>& body)
{
    return body && body->Interiors ? body->Interiors->Boxes.size() : 0;
}

void InspectorGeometry()
{
    InspectorLayout layout;
    for (int key = 0; key < InspectorLayout::FieldTotal; ++key) {
        // The reveal may change the scroll, so the field's rectangle is read after it.
        layout.RevealField(key);
        const Rectangle r = layout.Field(key);
        Check(InsideClip(r), "Keyboard field reveal clipped content");
        const Point centre{r.X + r.Width / 2, r.Y + r.Height / 2};
        Check(InspectorLayout::Hit(centre, r), "Visible numeric field cannot receive pointer");
        Check(!InspectorLayout::Hit({centre.X, 677}, r), "Pointer leaked through inspector clip");
    }
    layout.Set(99999.0f);
    Check(layout.Scroll.Current == layout.MaxScroll(), "Inspector scroll upper bound");
    // The scroll stands at its maximum here. With every section folded nothing is left to scroll,
    // so the limit and the current position must both drop to 0.
    for (int s = 0; s < InspectorLayout::SectionTotal; ++s) layout.Toggle(s);
    Check(layout.Scroll.Current == 0.0f && layout.MaxScroll() == 0.0f, "Folding sections left stale scroll");
    // Field 22 belongs to section 3, which was just folded, so the reveal has to open the section
    // before it can bring the field into view.
    layout.RevealField(22);
    Check(layout.Expanded[3] && InsideClip(layout.Field(22)), "Reveal did not reopen folded section");
    for (int s : InspectorLayout::SectionOrder) {
        layout.Jump(s);
        Check(layout.Expanded[s] && InsideClip(layout.Header(s)), "Section jump left title clipped");
    }
    // Far below zero whatever the current scroll is, so the result must be held at 0.
    layout.Set(layout.Scroll.Current - 99999.0f);
    Check(layout.Scroll.Current == 0.0f, "Inspector scroll lower bound");
    SuiteRun::Pass(
        "EDITOR_LAYOUT_PASS: all 34 fields, clip hit testing, scroll bounds, fold/reopen and keyboard reveal.");
}

InteriorBox FixtureBox()
{
    InteriorBox box = InteriorBox::Create();
    // The three coordinates differ from each other, as do the three sizes, so swapped axes would
    // show in the roundtrip.
    box.Position = {1.0f, 0.4f, -0.5f};
    box.Size = {0.8f, 0.2f, 2.0f};
    box.Rotation = {0.0f, 15.0f, 0.0f};
    return box;
}

// Builds a car record as an older import would have left it, with the profile kept under its
// migration data. Nothing here copies the profile's box into the calibration; parsing the record
// has to do that.
LocalVehicle LegacyCar(const VehicleCalibration& base, const JsonNode& profile)
{
    LocalVehicle car;
    car.Id = LegacyId;
    car.Name = "Legacy";
    car.SourceHash = base.SourceHash;
    car.Mesh = std::string(64, 'a') + ".mesh";
    car.Baseline = base;
    // The identity is set on the baseline before the calibration is copied from it, so both carry
    // the car's own id.
    car.Baseline.VehicleId = LegacyId;
    car.Calibration = car.Baseline;
    auto migration = JsonNode::Object();
    // Writing the profile out and parsing it again gives the migration data its own copy, since
    // the node passed in still belongs to the caller.
    migration->Set("sourceProfile", JsonReader::Parse(JsonWriter::Compact(&profile)));
    car.Migration = std::shared_ptr<const JsonNode>(std::move(migration));
    return car;
}

void InteriorDocuments(const VehicleCalibration& base, const SuiteFolder& folder)
{
    InteriorCalibration interiors = InteriorCalibration::Empty();
    interiors.Boxes.push_back(FixtureBox());
    VehicleCalibration copy = base;
    // A car may have no body calibration, and then the box is added to a default one. The base
    // itself is not changed.
    BodyCalibration body = base.Body.value_or(BodyCalibration());
    body.Interiors = interiors;
    copy.Body = body;
    Check(VehicleCalibration::Parse(JsonWriter::Compact(copy.Json().get())) == copy,
          "Interior box document did not roundtrip");

    const JsonPtr profile = JsonReader::Parse(LegacyProfile);
    const std::optional<InteriorCalibration> legacy = InteriorCalibration::FromLegacy(profile.get());
    bool placed = legacy && legacy->Boxes.size() == 1 && legacy->Boxes[0].Name == "Tapa central";
    if (placed) {
        // The origin goes through the box's own transform first and the mount second, which gives
        // the box's centre in the car. The lookup of the first box is guarded by the test above.
        const Vector3 origin = Vector3::Transform(Vector3::Zero, legacy->Boxes[0].Transform() * legacy->Mount);
        placed = std::abs(origin.Y - 0.20021f) <= 0.001f;
    }
    Check(placed, "Legacy interior placement changed");

    // Goes through text because parsing is the step that restores the box, once in the baseline
    // and once in the calibration, and sets the baked vertex count.
    LocalVehicle migrated = LocalVehicle::Parse(JsonWriter::Compact(LegacyCar(base, *profile).Json().get()));
    Check(migrated.BakedInteriorVertices() == 36 && BoxCount(migrated.Baseline.Body) == 1 &&
              BoxCount(migrated.Calibration.Body) == 1,
          "Migrated article did not restore editable box or baked-mesh marker");

    const GarageCatalog shipped;
    const CatalogData data = shipped.Compose(shipped.Default());
    const std::filesystem::path meshPath = data.AssetPath("body.mesh");
    const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(meshPath);
    // The baked count says how many vertices to leave out but not where they are, so the filler
    // has to be the last part of the mesh.
    Check(!parts.empty() && parts.back().Vertices && parts.back().Vertices->size() == 36 &&
              parts.back().Texture.empty(),
          "Legacy filler is no longer the last mesh part");

    const LocalCatalogStore store(folder / "legacy-catalog");
    // The store returns the name under which it keeps the file, and the record must use that name
    // for its mesh to be found.
    migrated.Mesh = store.Put(Files::ReadAllBytes(meshPath), ".mesh");
    migrated.Textures.clear();
    for (const CatalogMeshPart& part : parts) {
        if (part.Texture.empty()) continue;
        const std::string extension = std::filesystem::path(part.Texture).extension().string();
        const std::string name = store.Put(Files::ReadAllBytes(data.AssetPath(part.Texture)), extension);
        // Several parts may share a texture, so a name already in the list is not added again.
        if (std::find(migrated.Textures.begin(), migrated.Textures.end(), name) == migrated.Textures.end())
            migrated.Textures.push_back(name);
    }
    GarageCatalog local(std::nullopt, store.DirectoryPath());
    // The car has to be registered before a selection with its id can be composed.
    local.Register(migrated, store);
    const CatalogData composed = local.Compose(local.Default().With(VehicleSlot, LegacyId));
    Check(composed.BakedInteriorVertices == 36 && composed.Body.Interiors && composed.Body.Interiors->Boxes.size() == 1,
          "Native catalog lost editable legacy filler or failed to suppress its baked copy");
    SuiteRun::Pass("INTERIOR_DOCUMENT_PASS: native roundtrip, legacy profile placement and migration hydration.");
}

VehicleCalibration NumericEntry(EditorWorkspace& w1)
{
    // The comma is a decimal mark: the result is 1.234, not 1234.
    Check(w1.SetValue(ColliderWidth, "1,234") && w1.Document().Current().Size.X == 1.234f, "Direct decimal entry");
    const VehicleCalibration edited = w1.Document().Current();
    // Empty, not a number, infinite, below the range, above the range and malformed. Each must be
    // refused and leave the document exactly as it was. The accepted value is returned for the
    // recovery checks.
    for (const char* text : {"", "NaN", "Infinity", "-1", "6", "1.2.3"})
        Check(!w1.SetValue(ColliderWidth, text) && w1.Document().Current() == edited, "Invalid input changed document");
    return edited;
}

// Leaves unsaved drafts on two cars in the first workspace, then opens a second one on the same
// folder to see what was kept. From there the second workspace does the saving, reloading and
// resetting.
void DraftsAndRecovery(EditorWorkspace& w1, const std::filesystem::path& folder, const std::string& firstCar,
                       const VehicleCalibration& base, const VehicleCalibration& edited)
{
    const std::vector<std::string> cars = w1.Vehicles();
    const auto other = std::find_if(cars.begin(), cars.end(), [&](const std::string& id) { return id != firstCar; });
    // Checked before the iterator is used, because a garage with a single car has no other one to
    // switch to.
    if (other == cars.end()) throw InvalidOperationError("Sequence contains no matching element");
    w1.Select(*other);
    w1.Change(ColliderHeight, 0.1f, true);
    w1.Select(firstCar);
    Check(w1.Document().Current() == edited && w1.DirtyCount() == 2, "Switch lost drafts");

    EditorWorkspace w2(folder, true);
    w2.Select(firstCar);
    Check(w2.Document().Current() == edited && w2.Document().Dirty(), "Recovery was not restored as unsaved");
    const CalibrationStore store(folder);
    std::string status;
    // The store holds what the game reads. It must still answer with the source calibration while
    // the edit exists only as a recovered draft.
    Check(store.Load(base, status) == base, "Recovery applied to game before Save");
    Check(w2.Save(std::nullopt) && !w2.Document().Dirty(), "Save failed");
    CatalogData data = w2.Catalog().Compose(w2.Selection());
    // Applies the saved file to freshly composed data, so the size compared below comes from the
    // store and not from the open document.
    store.Load(base, status).Apply(data);
    Check(data.ColliderSize == edited.Size, "Game and editor did not share calibration");
    // This edit is dropped by the reload, which brings back the saved state. The reload counts as
    // an undo step itself, so undoing it returns to the unsaved edit.
    w2.Change(ColliderWidth, 0.2f, true);
    w2.Reload();
    Check(w2.Document().Current() == edited && !w2.Document().Dirty(), "Reload failed");
    w2.Undo();
    Check(w2.Document().Dirty(), "Reload must remain undoable");
    w2.Reset();
    Check(w2.Document().Current() == base, "Restore source");
}

void RealDriving(EditorWorkspace& w1)
{
    Controls controls;
    controls.Throttle = 0.5f;
    controls.AccelerationScale = 1.0f;
    controls.SpeedScale = 1.0f;
    for (const std::string& id : w1.Vehicles()) {
        w1.Select(id);
        // The small change in width makes the car differ from its source, so the width found on
        // the player later shows that the edited data reached the physics.
        w1.ReplaceCalibration(w1.Document().Current().Change(ColliderWidth, 0.01f), true);
        auto data = std::make_shared<CatalogData>(w1.Compose());
        Arena arena;
        arena.UseCatalog(data);
        arena.Reset();
        // Cleared after the reset, which could bring them back, so that the drive does not depend
        // on targets in the way.
        arena.Targets.clear();
        for (int step = 0; step < 120; ++step) {
            // True for step 35 alone and false again on the next one. The 120 steps make two
            // seconds of driving.
            controls.Jump = step == 35;
            arena.Step(controls, Frame);
        }
        const Vehicle& player = *arena.Player;
        Check(player.Distance > 1.0f && std::isfinite(player.Position.Y) &&
                  player.ColliderWidth == w1.Document().Current().Size.X,
              "Trial lost collider/physics");
    }
}

// Rewrites a calibration as a document of the older schema, which had no rig. Json() builds a
// separate tree, so the calibration passed in keeps its own.
std::string WithoutRig(const VehicleCalibration& calibration)
{
    JsonPtr json = calibration.Json();
    json->Set("schema", "vokra-spyre-vehicle-calibration@1");
    json->Remove("rig");
    return JsonWriter::Compact(json.get());
}

// Measures a wheel as it would be drawn, from its transformed vertices. The box starts inside out
// at infinity; a mesh without vertices leaves it so, and the width check then fails.
BoundingBox WheelBox(const CatalogData& data, const WheelMount& mount)
{
    const Matrix transform = mount.Transform(0.0f, 0.0f);
    Vector3 min(std::numeric_limits<float>::infinity());
    Vector3 max(-std::numeric_limits<float>::infinity());
    for (const CatalogMeshPart& part : CatalogMeshReader::Read(data.AssetPath(mount.Mesh + ".mesh"))) {
        if (!part.Vertices) continue;
        for (const CatalogVertex& vertex : *part.Vertices) {
            const Vector3 p = Vector3::Transform(vertex.Position, transform);
            min = Vector3::Min(min, p);
            max = Vector3::Max(max, p);
        }
    }
    return {min, max};
}

// For every car, checks the rig through the files, then with each wheel in the catalog, then
// through a drag. The result is the number of car and wheel pairs that passed.
int RigAndWheels(EditorWorkspace& w1, const std::filesystem::path& folder)
{
    const CalibrationStore store(folder);
    std::string status;
    int fits = 0;
    for (const std::string& id : w1.Vehicles()) {
        w1.Select(id);
        // Earlier groups left drafts on these cars. The reset makes c the source calibration that
        // the older document is completed from.
        w1.Reset();
        const VehicleCalibration c = w1.Document().Current();
        Files::WriteAllText(store.FilePath(c), WithoutRig(c));
        Check(store.Load(c, status) == c, "Legacy collider document lost original axle/mount data");

        // Moves every field from the front axle onwards, so any one that the file loses shows up
        // when it is loaded again.
        for (int field = FirstRigField; field < VehicleCalibration::FieldCount; ++field)
            w1.ReplaceCalibration(w1.Document().Current().Change(field, 0.007f), true);
        const VehicleCalibration s = w1.Document().Current();
        Check(w1.Save(std::nullopt), "Rig save failed");
        Check(store.Load(c, status) == s, "Rig did not roundtrip");

        const GarageCatalog& catalog = w1.Catalog();
        for (std::size_t i = 0; i < catalog.Count(WheelSlot); ++i) {
            const std::optional<std::string> wheel = catalog.Id(WheelSlot, i);
            if (!wheel) continue;
            CatalogData data = catalog.Compose(w1.Selection().With(WheelSlot, *wheel));
            // Checked before the edited calibration is applied, while the width must still be the
            // source's whatever wheel was chosen.
            Check(std::abs(data.Front.Width - c.Rig->Front.Width) <= 1e-5f, "Wheel choice changed physical width");
            s.Apply(data);
            // Copied after the first pass, because applying changes the mounts in place. If a
            // scale of 1.1 were multiplied in again, the second pass would make it 1.21.
            const std::vector<WheelMount> once = data.Wheels;
            s.Apply(data);
            Check(data.Wheels == once, "Repeated preview accumulated wheel scale");
            Check(data.WeaponPoint == s.Rig->Weapon && data.NitroPoint == s.Rig->Nitro,
                  "Mounts not consumed by game data");
            for (const WheelMount& mount : data.Wheels) {
                const BoundingBox box = WheelBox(data, mount);
                const AxleCalibration& axle = mount.Front ? s.Rig->Front : s.Rig->Rear;
                Check(std::abs((box.Max.X - box.Min.X) - axle.Width) < 0.002f,
                      "Rendered wheel width disagrees with calibration");
                // The height of an upright wheel is its diameter, so it is compared with twice the
                // radius.
                Check(std::abs((box.Max.Y - box.Min.Y) - 2.0f * axle.Radius) < 0.002f,
                      "Rendered wheel radius disagrees with calibration");
            }
            Vehicle vehicle;
            data.Apply(vehicle);
            // The vehicle has one radius for both axles and takes the larger: 0.34 and 0.36 give
            // 0.36.
            Check(vehicle.WheelRadius == std::max(s.Rig->Front.Radius, s.Rig->Rear.Radius),
                  "Wheel animation radius did not follow rig");
            ++fits;
        }

        CalibrationDocument& document = w1.Document();
        // The eight small moves add up to -0.008 but lie between the start and the end of one
        // gesture, so a single undo must return to the saved rig.
        document.BeginGesture();
        for (int i = 0; i < 8; ++i)
            document.ReplaceState(document.Current().Change(FrontAxleZ, -0.001f), document.MetadataState());
        document.EndGesture();
        document.Undo();
        Check(document.Current() == s, "Drag requires multiple undos");
    }
    return fits;
}

void FailedWrite(const SuiteFolder& folder)
{
    // A plain file sits where the workspace needs a folder, so nothing can be written below it.
    // The save must report failure and keep the draft marked as unsaved, or the edit would be lost
    // unnoticed.
    const std::filesystem::path occupied = folder / "occupied";
    Files::WriteAllText(occupied, "file");
    EditorWorkspace w3(occupied, true);
    w3.Change(ColliderWidth, 0.1f, true);
    Check(!w3.Save(std::nullopt) && w3.Document().Dirty(), "Failed save marked draft clean");
}

int Body()
{
    InspectorGeometry();
    const SuiteFolder folder("vokra-editor-test-", SuiteFolder::Creation::PathOnly);
    EditorWorkspace w1(folder.Path(), true);
    // The id and the calibration are copied before the groups below switch cars and edit them.
    const std::string firstCar = w1.Selection().Vehicle;
    const VehicleCalibration base = w1.Document().Current();
    InteriorDocuments(base, folder);
    const VehicleCalibration edited = NumericEntry(w1);
    DraftsAndRecovery(w1, folder.Path(), firstCar, base, edited);
    RealDriving(w1);
    const int fits = RigAndWheels(w1, folder.Path());
    FailedWrite(folder);
    SuiteRun::Pass("EDITOR_RIG_PASS: " + std::to_string(fits) +
                   " vehicle/wheel fits; measured mesh width/radius, idempotent transforms, source widths, sockets, "
                   "old-document hydration, save/reopen and gesture undo.");
    SuiteRun::Pass("EDITOR_PASS: " + std::to_string(w1.Vehicles().size()) +
                   " cars; numeric validation, multi-car drafts, recovery without game mutation, save/game "
                   "consumption, reload/undo/reset, isolated real driving and failed writes.");
    return 0;
}

} // namespace

// Catches for itself so that failures carry this suite's own prefix. Both handlers continue to the
// return of 1, and the second one covers anything thrown that is not a standard exception.
int EditorTests::Run()
{
    try {
        return Body();
    } catch (const std::exception& failure) {
        std::cerr << "EDITOR_FAIL: " + SuiteRun::ErrorText(failure) + "\n" << std::flush;
    } catch (...) {
        std::cerr << "EDITOR_FAIL: Exception: unknown failure\n" << std::flush;
    }
    return 1;
}

} // namespace kitmoor

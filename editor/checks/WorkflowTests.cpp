/*
 * Drives the undo history of the car and article workspaces without a window, then checks numeric
 * parameter rules and camera presets. Run builds both workspaces in one temporary folder and hands
 * them from check to check, so the order counts: the metadata check duplicates the car the gesture
 * check edited, and the saved version check goes on with the article the drag check created. Every
 * expectation goes through Check, whose exception ends the run at the first failure.
 */
#include "editor/checks/WorkflowTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/EditorParameter.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/StudioOrbitCamera.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace kitmoor {

namespace {

constexpr std::string_view PassLine =
    "WORKFLOW_PASS: gesture undo/redo, branch invalidation, metadata, saved revisions, numeric units/limits and "
    "camera presets; temporary data only.";

constexpr auto Check = WorkflowTests::Check;
constexpr int CarCategory = 0;
constexpr int RotationParameter = 25;
constexpr float Tolerance = 0.0001f;

// Viewer presets of the studio cameras.
enum ViewerPreset : int { LateralView = 1, TopView = 3, FitView = 4 };

// The tolerance is absolute, 0.0001 either way, which suits the small values compared here. A NaN
// on either side compares as not near, so it fails the check.
bool Near(float a, float b) { return std::abs(a - b) <= Tolerance; }

// A selection the catalog has no name for reads as an empty string instead of throwing.
std::string CarName(const EditorWorkspace& cars)
{
    return cars.Catalog().ItemName(CarCategory, cars.Selection().Vehicle).value_or("");
}

// Replaces the document's state by the calibration, keeping its metadata.
void Replace(CalibrationDocument& document, const VehicleCalibration& calibration)
{
    document.ReplaceState(calibration, document.MetadataState());
}

// Needs an open article, which ArticleGesture provides by creating one before its first read.
float Volume(const ArticleWorkspace& articles)
{
    return ArticleKinds::F(articles.Current()->Audio.get(), "volume", 0.0f);
}

// Exactly one field must carry the key: none or a duplicate throws before the search below could
// return an end iterator or silently pick the first of two. The result refers into the field table
// itself.
const ArticleField& AudioField(std::string_view key)
{
    const std::vector<ArticleField>& fields = ArticleKinds::AudioFields();
    const auto matches = [key](const ArticleField& field) { return field.Key == key; };
    if (std::count_if(fields.begin(), fields.end(), matches) != 1)
        throw InvalidOperationError("La tabla de audio no tiene un solo campo " + std::string(key));
    return *std::find_if(fields.begin(), fields.end(), matches);
}

void Save(ArticleWorkspace& articles) { articles.Save(articles.Compile(true), ParticleModelTests::Png()); }

void CarGesture(EditorWorkspace& cars)
{
    CalibrationDocument& document = cars.Document();
    // A copy, so the edits below cannot alter the state that the undo is compared with.
    const VehicleCalibration s0 = document.Current();
    document.BeginGesture();
    // Writes the unchanged state first, as a drag does on its first click. This must neither add
    // an undo step of its own nor cost the gesture its starting point.
    Replace(document, s0);
    const VehicleCalibration s1 = s0.Change(0, 0.01f);
    Replace(document, s1);
    Replace(document, s1.Change(0, 0.02f));
    document.EndGesture();
    const VehicleCalibration s2 = document.Current();

    // The argument picks the direction: false undoes, true redoes. Three writes were made inside
    // the gesture, yet one undo must reach s0 and leave nothing more to undo.
    cars.Undo(false);
    Check(cars.Document().Current() == s0 && !cars.Document().CanUndo() && cars.Document().CanRedo(),
          "car drag not one undo");
    cars.Undo(true);
    Check(cars.Document().Current() == s2, "car redo");

    // Dirtiness must follow the state, not the number of operations: with s2 marked saved,
    // stepping back to s0 is dirty and stepping forward to s2 is clean again.
    cars.Document().MarkSaved();
    cars.Undo(false);
    Check(cars.Document().Dirty(), "undo after save is not dirty");
    cars.Undo(true);
    Check(!cars.Document().Dirty(), "redo saved state is dirty");

    // The undo puts s2 on the redo branch, so the new edit has a branch to discard.
    cars.Undo(false);
    cars.Change(1, 0.1f, true);
    Check(!cars.Document().CanRedo(), "new edit retained redo branch");
}

void MetadataHistory(EditorWorkspace& cars)
{
    // From here the history takes two steps of different kinds, first the name and then the
    // calibration. They must come back one at a time in reverse order: the first undo leaves the
    // new name in place, the second returns n0.
    cars.DuplicateVehicle();
    const std::string n0 = CarName(cars);
    cars.Metadata("Nombre probado", "Descripción", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, false);
    cars.Change(0, 0.05f, true);
    const VehicleCalibration s3 = cars.Document().Current();

    cars.Undo(false);
    Check(CarName(cars) == "Nombre probado", "calibration undo reverted metadata too");
    cars.Undo(false);
    Check(CarName(cars) == n0, "metadata undo missing");
    cars.Undo(true);
    cars.Undo(true);
    Check(cars.Document().Current() == s3 && CarName(cars) == "Nombre probado", "interleaved metadata redo");

    // Saving must not empty the history, so two undos after it still reach the name from before
    // both edits. The redos then return to the saved state, and a second save must still be
    // accepted.
    Check(cars.Save(ParticleModelTests::Png()), "save car");
    cars.Undo(false);
    cars.Undo(false);
    Check(CarName(cars) == n0, "save cleared metadata history");
    cars.Undo(true);
    cars.Undo(true);
    Check(cars.Save(ParticleModelTests::Png()), "history changed saved version");
}

void ArticleGesture(ArticleWorkspace& articles)
{
    articles.Create("sound");
    Save(articles);
    const float startingVolume = Volume(articles);

    // The drag is opened by hand through these two flags. The edits up to the closing of the
    // gesture must share one undo step, although the first of them changes nothing.
    articles.GestureOpen = true;
    articles.GestureRecorded = false;
    // The first click of a drag writes the value it starts from.
    articles.Edit([&startingVolume](NativeArticle& article) { article.Audio->Set("volume", startingVolume); }, true);
    articles.Edit([](NativeArticle& article) { article.Audio->Set("volume", 0.2f); }, false);
    articles.Edit([](NativeArticle& article) { article.Audio->Set("volume", 0.3f); }, false);
    articles.GestureOpen = false;
    articles.GestureRecorded = false;

    // One undo crosses the whole drag, back past 0.2 to the starting volume, and the redo lands on
    // its last value, 0.3, not on the one between.
    articles.Undo(false);
    Check(Near(Volume(articles), startingVolume) && articles.UndoCount() == 0 && articles.RedoCount() > 0,
          "unchanged first click lost article drag history");
    articles.Undo(true);
    Check(Near(Volume(articles), 0.3f), "article redo");
}

void SavedVersions(ArticleWorkspace& articles)
{
    // Relies on the undo step that ArticleGesture left behind.
    Save(articles);
    const std::int32_t version = articles.Current()->Version;
    // Undo brings back older content but must keep the version of the last save. If that save gave
    // version 5, the undone article still says 5 and is dirty, and the save after the redo gives
    // 6; an older number would get that save refused.
    articles.Undo(false);
    Check(articles.Current()->Version == version && articles.Dirty(), "undo restored stale version");
    articles.Undo(true);
    Save(articles);
    Check(articles.Current()->Version == version + 1, "save after undo/redo rejected");

    articles.Undo(false);
    articles.Edit([](NativeArticle& article) { article.Name = "Otra rama"; }, true);
    Check(articles.RedoCount() == 0, "article redo survived new edit");
}

void UnitsAndLimits()
{
    const ArticleField& rate = AudioField("rate");
    const ArticleField& decay = AudioField("decay");
    Check(EditorParameter::Unit(rate, EditorParameter::AudioTab) == "×", "audio rate units");
    Check(EditorParameter::Unit(decay, EditorParameter::AudioTab) == "/s", "decay is not a duration");
    // Stepping up from the maximum or down from the minimum must return the limit itself, hence
    // the exact comparison.
    Check(EditorParameter::Step(rate, 1, false, rate.Max) == rate.Max &&
          EditorParameter::Step(rate, -1, false, rate.Min) == rate.Min,
          "numeric step escaped limits");
    Check(EditorParameter::VehicleStep(RotationParameter, false) == 1.0f &&
          EditorParameter::VehicleUnit(RotationParameter) == "°",
          "rotation step/units");
}

// One camera passes through the presets in turn. The lateral yaw is a quarter turn, π/2, and the
// top view must pitch beyond 1.3 radians, about 74 degrees. Fit is applied on top of that view, so
// it has to reset the zoom to 1 without touching the yaw.
void CameraPresets()
{
    StudioOrbitCamera camera;
    CatalogEditorGame::ApplyViewerPreset(camera, LateralView);
    Check(Near(camera.Yaw, 1.5707964f), "lateral camera");
    CatalogEditorGame::ApplyViewerPreset(camera, TopView);
    Check(camera.Pitch > 1.3f, "top camera");
    const float yaw = camera.Yaw;
    CatalogEditorGame::ApplyViewerPreset(camera, FitView);
    Check(camera.Yaw == yaw && camera.Zoom.Current == 1.0f, "fit changed orientation");
}

} // namespace

void WorkflowTests::Check(bool condition, std::string_view label)
{
    constexpr SuiteCheck<IoError> check{"WORKFLOW_TEST: "};
    check(condition, label);
}

int WorkflowTests::Run()
{
    {
        // Left for the workspaces to create; gone however the checks end.
        const SuiteFolder folder("vokra-workflow-", SuiteFolder::Creation::PathOnly);
        // The workspaces are declared after the folder and so are destroyed before it, which means
        // neither is still alive when its files are removed.
        EditorWorkspace cars(folder.Path(), true);
        CarGesture(cars);
        MetadataHistory(cars);

        ArticleWorkspace articles(folder / "articles");
        ArticleGesture(articles);
        SavedVersions(articles);
    }
    // These two need no files, so they run once the folder is gone.
    UnitsAndLimits();
    CameraPresets();
    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace kitmoor

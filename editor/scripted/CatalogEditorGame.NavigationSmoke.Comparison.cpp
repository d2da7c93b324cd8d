/*
 * Drives the comparison picker, its side-by-side and superimposed modes, and then the first edits
 * in the interior editor, one step per call. Input whose result is needed at once goes straight to
 * ComparisonInput, while a returned click is checked by the following step. The calibration text
 * stored in ScriptedState before the first of these steps is the reference for showing that
 * comparing changes nothing. The interior steps build on one another: the box count goes from zero
 * to three, is saved, and the boxes are then reshaped for the steps that follow.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "shared/render/GarageThumbnails.h"
#include "support/JsonWriter.h"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

using Picker = ComparisonPicker;

constexpr std::string_view Tag = "NAVIGATION_GPU";
constexpr int Overlay = 47;
constexpr int HideComparison = 48;
constexpr int OpenInteriors = 49;
// The control ids whose centres must not reach the camera while a comparison is shown.
constexpr std::array<int, 3> ComparisonToolbar{46, Overlay, HideComparison};
// The interior editor's buttons.
constexpr Rectangle AddBox{930, 147, 318, 36};
constexpr Rectangle DuplicateBox{930, 379, 99, 31};
constexpr Rectangle MirrorBox{1037, 379, 109, 31};
constexpr Rectangle SaveInteriors{1006, 25, 248, 44};
constexpr char32_t Backspace = 8;

// Holds just the three values that step 47 copies over existing boxes, so their ids and other
// fields stay as they were.
struct NamedBox {
    std::string_view Name;
    Vector3 Position;
    Vector3 Size;
};
// The two side pieces mirror each other at X -0.21 and 0.21 with equal sizes. The entry count sets
// how many boxes step 47 leaves.
const std::array<NamedBox, 3> Overview{{
    {"Fondo del chasis", {0.0f, 0.17f, 0.0f}, {0.38f, 0.07f, 0.62f}},
    {"Pasarruedas izquierdo", {-0.21f, 0.24f, 0.0f}, {0.06f, 0.12f, 0.5f}},
    {"Pasarruedas derecho", {0.21f, 0.24f, 0.0f}, {0.06f, 0.12f, 0.5f}},
}};

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

MenuInput PressAt(Rectangle rectangle) { return ScriptedRun::Press(rectangle); }

// The result refers into the caller's vector, which must therefore outlive it. Numbers in the
// failure message count from one, so index 0 is reported as card 1.
const std::string& CardAt(const std::vector<std::string>& items, std::size_t index)
{
    Check(index < items.size(), "comparison card " + std::to_string(index + 1) + " missing: the picker lists " +
                                    std::to_string(items.size()));
    return items[index];
}

// Turns the whole calibration into one string, in the same compact form that was stored in
// comparedCalibration, so plain equality detects a change in any written value.
std::string CalibrationText(const CatalogEditorGame& game)
{
    return JsonWriter::Compact(game.Context().carModel->Document().Current().Json().get());
}

bool NoToolbarScenePoint(const CatalogEditorGame& game)
{
    for (const int id : ComparisonToolbar) {
        const Vector2 centre = ScriptedRun::Centre(game.Bounds(id));
        if (game.ScenePointer(centre.X, centre.Y)) return false;
    }
    return true;
}

} // namespace

// Steps 34 to 47: the comparison picker and its two modes, then the interior editor's basics.
MenuInput NavigationComparisonStep(CatalogEditorGame& game, int step)
{
    EditorContext& c = game.Context();
    const ScriptedState& s = game.Scripted();
    const EditorModes& modes = game.Modes();
    ComparisonState& comparison = game.Comparison();
    switch (step) {
    case 34: {
        // Taken before paging and searching, so its indexes still refer to the full, unsearched
        // list.
        const std::vector<std::string> items = game.ComparisonItems();
        Check(modes.comparisonPickerOpen && items.size() > static_cast<std::size_t>(Picker::PageSize),
              "comparison grid missing");
        Check(c.thumbnails && c.thumbnails->Get(0, CardAt(items, 0)) != nullptr, "comparison card missing thumbnail");
        game.ComparisonInput(PressAt(Picker::ZoneBounds(Picker::NextPage)), 0.0f);
        // Pages count from zero, so the second page is 1 and its first card has index PageSize.
        // The strict size check above guarantees that this card exists.
        Check(comparison.comparisonPage == 1 && comparison.comparisonMarked == CardAt(items, Picker::PageSize),
              "comparison pagination failed");
        game.ComparisonInput(PressAt(Picker::ZoneBounds(Picker::Search)), 0.0f);
        ScriptedRun::Type(game, "no such car");
        Check(comparison.comparisonSearch == "no such car" && game.ComparisonItems().empty(),
              "comparison search treated letters as shortcuts");
        c.pendingCapture = "compare-empty";
        break;
    }
    // Clears the query through the same text path that typed it. The loop ends only because each
    // Backspace shortens the text.
    case 35:
        while (!comparison.comparisonSearch.empty()) game.TextInput(Backspace);
        // Puts the mark on a known card before moving it one to the right, as paging and the empty
        // search came before.
        comparison.Mark(0, game.ComparisonItems());
        game.ComparisonInput(MenuInput::Moved(1, 0), 0.0f);
        game.ComparisonInput(PressAt(Picker::ZoneBounds(Picker::Beside)), 0.0f);
        return ScriptedRun::Click(Picker::ZoneBounds(Picker::Compare));
    case 36: {
        Check(modes.comparisonShown && comparison.comparisonSideBySide && !modes.comparisonPickerOpen,
              "side-by-side did not apply");
        // The shifted reference must start to the right of the preview's right edge. With a
        // preview ending at X 1 and a reference starting at -1, the offset has to exceed 2. Y and
        // Z must be exactly zero, so height and depth stay aligned.
        const Vector3 offset = game.ComparisonOffset();
        Check(game.ReferenceBounds().Min.X + offset.X > game.PreviewBounds().Max.X && offset.Y == 0.0f &&
                  offset.Z == 0.0f,
              "comparison overlaps or changes height/origin");
        Check(CalibrationText(game) == s.comparedCalibration, "comparison mutated calibration");
        Check(NoToolbarScenePoint(game), "comparison toolbar captured camera drag");
        c.pendingCapture = "compare-beside";
        break;
    }
    case 37: return ScriptedRun::Click(game, Overlay);
    case 38:
        Check(modes.comparisonShown && !comparison.comparisonSideBySide && game.ComparisonOffset() == Vector3(),
              "superimposed comparison did not align");
        c.pendingCapture = "compare-overlay";
        break;
    case 39:
        // Reopens the picker from superimposed mode, presses the side-by-side zone and cancels.
        // The choice must not apply without Compare, so the shown mode has to stay superimposed.
        game.ChooseComparison();
        game.ComparisonInput(PressAt(Picker::ZoneBounds(Picker::Beside)), 0.0f);
        game.ComparisonInput(MenuInput::Cancelled(), 0.0f);
        Check(modes.comparisonShown && !comparison.comparisonSideBySide && !modes.comparisonPickerOpen,
              "comparison cancel changed mode");
        return ScriptedRun::Click(game, HideComparison);
    case 40:
        // A null renderer shows that the reference car's resources were let go and not merely
        // hidden.
        Check(!modes.comparisonShown && !comparison.referenceRenderer && CalibrationText(game) == s.comparedCalibration,
              "hiding comparison changed calibration or retained buffers");
        SuiteRun::Pass("COMPARISON_UI_PASS: thumbnails, paging, search, empty state, side-by-side separation, overlay, "
                       "toolbar hit regions, cancel/hide and unchanged calibration.");
        return ScriptedRun::Click(game, OpenInteriors);
    case 41:
        // Starting from no boxes is what makes the exact counts of 1, 2 and 3 in the next steps
        // meaningful.
        Check(modes.interiorEditorOpen && game.Interiors().Boxes.empty(), "interior editor did not open");
        c.pendingCapture = "interiors-empty";
        return ScriptedRun::Click(AddBox);
    case 42:
        Check(game.Interiors().Boxes.size() == 1 && game.SelectedInterior().has_value(), "add interior box failed");
        c.pendingCapture = "interiors-one";
        // The field's bounds depend on the open tab, so the current tab is read rather than
        // assumed.
        return ScriptedRun::Click(InteriorEditing::NumberBounds(0, game.Interior().interiorTab));
    case 43:
        Check(modes.interiorField == 0, "interior numeric field did not open");
        ScriptedRun::Type(game, "1");
        return MenuInput::Confirmed();
    case 44:
        Check(game.SelectedInterior() && game.SelectedInterior()->Position.X == 1.0f,
              "interior numeric value did not change");
        return ScriptedRun::Click(DuplicateBox);
    case 45: {
        const std::vector<InteriorBox> boxes = game.Interiors().Boxes;
        // The copy must carry the edited X of 1, not a default position.
        Check(boxes.size() == 2 && boxes[1].Position.X == 1.0f, "duplicate interior box failed");
        return ScriptedRun::Click(MirrorBox);
    }
    case 46: {
        const std::vector<InteriorBox> boxes = game.Interiors().Boxes;
        // A set drops repeated ids, so three entries prove that duplicating and mirroring both
        // gave new ones. Mirroring turns X from 1 into -1 and selects the new box.
        std::set<std::string> ids;
        for (const InteriorBox& box : boxes) ids.insert(box.Id);
        Check(boxes.size() == 3 && game.SelectedInterior() && game.SelectedInterior()->Position.X == -1.0f &&
                  ids.size() == 3,
              "mirror interior box failed");
        c.pendingCapture = "interiors-mirrored";
        return ScriptedRun::Click(SaveInteriors);
    }
    case 47: {
        EditorWorkspace& cars = *c.carModel;
        std::string status;
        // Reads the calibration back from the store, since the document in memory would look right
        // even if nothing had been written.
        const VehicleCalibration stored = cars.Calibrations().Load(cars.Document().Base(), status);
        // Body and Interiors are optional, so they are tested before the box count is read through
        // them.
        Check(!cars.CurrentDirty() && stored.Body && stored.Body->Interiors && stored.Body->Interiors->Boxes.size() == 3,
              "interior save/reload failed");
        SuiteRun::Pass("INTERIOR_UI_PASS: add, numeric edit, duplicate, mirror, scene render and persisted calibration "
                       "in temporary workspace.");
        // Runs after the save check, so these sizes differ from what was just stored. The lambda
        // edits its own copy and returns it.
        game.ChangeInteriors(
            [](InteriorCalibration interiors) {
                interiors.Boxes.resize(Overview.size());
                for (std::size_t i = 0; i < Overview.size(); ++i) {
                    interiors.Boxes[i].Name = std::string(Overview[i].Name);
                    interiors.Boxes[i].Position = Overview[i].Position;
                    interiors.Boxes[i].Size = Overview[i].Size;
                }
                return interiors;
            },
            true);
        // Later steps begin with this box selected and expect its width of 0.38.
        game.SelectInterior(0);
        game.Reframe();
        c.pendingCapture = "interiors-overview";
        break;
    }
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor

/*
 * Walks an imported car through its metadata form, calibration, two saves, a test drive, draft
 * recovery and the catalog, one step at a time. smokeStep says which case runs, and a case moves
 * it on only through advance, so returning plain input repeats the same case on the next call. The
 * click or confirmation a step returns is handled by the editor afterwards, and its effect is
 * therefore checked at the start of the next step. Drafts are compared with a freshly read game
 * catalog to show that only saved work reaches the game.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/vehicle/DriveState.h"

#include <filesystem>
#include <iostream>
#include <string>

namespace kitmoor {

namespace {

using Id = ControlId;

constexpr ScriptedGate Gate{"LC", 1800, "Import smoke timeout"};
// The default case is step 8. It moves the counter to 9, after which every call returns empty
// input.
constexpr int LastStep = 8;
constexpr std::string_view SavedName = "Auto importado ARM";

// The catalog the game builds over the workspace's local catalog folder, read afresh.
GarageCatalog GameCatalog(const EditorWorkspace& cars) { return GarageCatalog(std::nullopt, cars.LocalStore().DirectoryPath()); }

std::int32_t GameVersion(const GarageCatalog& catalog, const std::string& id)
{
    // Zero stands for a car with no local entry, so the first save is expected to give 1 and the
    // second 2.
    const LocalVehicle* entry = catalog.LocalVehicleOf(id);
    return entry ? entry->Version : 0;
}

} // namespace

MenuInput CatalogEditorGame::ImportSmokeMenu()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ScriptedState& s = *scripted_;
    const int step = s.smokeStep;
    if (step > LastStep) return MenuInput();
    EditorContext& c = context_;
    EditorWorkspace& cars = *c.carModel;
    // Every failure also shows what the editor told the author.
    const auto check = [&cars](bool condition, std::string_view message) {
        ScriptedRun::Check("IMPORT_GPU", condition, std::string(message) + " / " + cars.Message());
    };
    const auto advance = [&s](MenuInput input) {
        ScriptedRun::Advance(s.smokeStep);
        return input;
    };
    // A reference on purpose: step 0 assigns smokeTarget after this line and then reads the new id
    // through target. A copy would still hold the old value there.
    const std::string& target = s.smokeTarget;
    switch (step) {
    case 0: {
        if (ScriptedRun::WarmingUp(*this)) return MenuInput();
        s.smokeTarget = cars.Selection().Vehicle;
        check(modes_.formOpen, "import/metadata did not open");
        check(!GameCatalog(cars).Contains(0, target), "draft visible in game");
        VehicleDataForm& form = form_.fields;
        form.formName = SavedName;
        form.formDescription = "El GLB se importó, se calibró y se guardó desde el código.";
        // Enter applies the form from its apply button.
        form.formFocus = VehicleDataForm::ApplyField;
        c.pendingCapture = "metadata";
        return advance(MenuInput::Confirmed());
    }
    case 1:
        check(!modes_.formOpen, "metadata did not apply");
        cars.SetValue(23, "1.1");
        cars.SetValue(24, "0.03");
        cars.SetValue(25, "180");
        ApplyDraft();
        Reframe();
        inspector_.layout.RevealField(23);
        c.pendingCapture = "body";
        return advance(ScriptedRun::Click(*this, Id::SaveCar));
    case 2: {
        check(!cars.CurrentDirty(), "save failed");
        const GarageCatalog game = GameCatalog(cars);
        check(GameVersion(game, target) == 1 && game.ItemName(0, target) == SavedName, "saved metadata");
        // Composes the game's default loadout with the saved car in slot 0, then compares its body
        // with the one on screen. The null test on previewData has to come first.
        const CatalogData composed = game.Compose(game.Default().With(0, target));
        check(c.previewData && composed.Body == c.previewData->Body, "saved body transform");
        const std::optional<std::filesystem::path> thumbnail = game.ThumbnailPath(target);
        check(thumbnail && std::filesystem::exists(*thumbnail), "thumbnail missing");
        c.pendingCapture = "saved";
        return advance(ScriptedRun::Click(*this, Id::TestDrive));
    }
    case 3:
        check(modes_.driveActive, "drive did not start");
        // Returns without advancing, so this step repeats until the arena has run for two seconds
        // and the car has had time to pick up speed.
        if (drive_->Arena.Elapsed < 2.0f) return MenuInput();
        check(drive_->Arena.Player->Speed() > 1.0f, "car not moving");
        c.pendingCapture = "drive";
        return advance(MenuInput());
    case 4:
        // A scripted drive ends itself on its next update.
        drive_->EndRequested = true;
        return advance(MenuInput());
    case 5: {
        check(!modes_.driveActive, "return from drive");
        // These edits stay unsaved until the click at the end of the step, so the checks between
        // can tell the draft from the saved car.
        cars.Change(25, -90.0f, true);
        cars.Metadata("A importado guardado", "Aún no guardar", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, false);
        ApplyDraft();
        // A separate workspace over the same folder shares no memory with cars, so finding the
        // same dirty document there shows that the draft was stored.
        EditorWorkspace second(cars.LocalStore().DirectoryPath().parent_path(), true);
        second.Select(target);
        check(second.CurrentDirty() && second.Document().Current() == cars.Document().Current(), "draft recovery");
        check(GameCatalog(cars).ItemName(0, target) == SavedName, "draft modified game");
        return advance(ScriptedRun::Click(*this, Id::SaveCar));
    }
    case 6:
        check(GameVersion(GameCatalog(cars), target) == 2 && !cars.CurrentDirty(), "second save");
        // The failed import must leave the selection alone, as target is still the car being
        // tested.
        ImportAuto((cars.LocalStore().DirectoryPath().parent_path() / "missing.glb").string());
        check(cars.Selection().Vehicle == target, "invalid import changed selection");
        // The name given in the previous step narrows the catalog to this car, which is why the
        // next step expects exactly one entry.
        home_.searchQuery = "A importado guardado";
        home_.browserPage = 0;
        return advance(ScriptedRun::Click(*this, Id::BackToCatalog));
    case 7:
        check(modes_.catalogHomeOn && Cars().size() == 1, "catalog missing new car");
        c.pendingCapture = "catalog";
        return advance(MenuInput());
    default:
        SuiteRun::Pass("IMPORT_GPU_PASS: embedded GLB loaded on GPU, metadata form, calibrated body, generated PNG, two "
                     "atomic saves, game catalog discovery, draft recovery/isolation, imported vehicle driving and "
                     "catalog thumbnail.");
        ScriptedRun::Advance(s.smokeStep);
        Exit();
        return MenuInput();
    }
}

} // namespace kitmoor

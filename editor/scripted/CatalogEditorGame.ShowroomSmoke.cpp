/*
 * Plays a session in the test drive room, one step per call, and proves that it leaves the
 * editor's work untouched. Step 0 prepares wheels, a factory calibration and an unsaved size, then
 * records the selection, calibration and files in ShowroomSmokeState. The steps between choose
 * equipment, drive, fire, explode, reset and test input handling; step 13 compares the editor and
 * the folder with the record. A returned press is delivered after the call, so its result is
 * checked at the start of the next step. A failed check stops the scenario.
 */
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/DriveRules.h"
#include "editor/vehicle/DriveState.h"
#include "framework/game/GameTime.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"
#include "support/Files.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"LWC", 2400, "Showroom smoke timeout"};
constexpr std::string_view Tag = "SHOWROOM_GPU";
// The catalog home's "SALÓN DE PRUEBA" and the drive's buttons, in the layout.
constexpr Rectangle HomeShortcut{854, 27, 244, 40};
constexpr Rectangle NextPage{930, 666, 170, 42};
constexpr Rectangle FactoryButton{18, 726, 304, 43};
constexpr Rectangle ReturnButton{18, 24, 304, 48};
// Put into the open document but not saved, so finding it in the drive model, and again after the
// return, shows that the live draft was used.
constexpr float UnsavedSize = 1.47f;
// Enough new wheels, together with those in the catalog, to fill more than one picker page; step 3
// fails otherwise.
constexpr int TestWheels = 8;
// 120 steps of 1/60 second make two seconds of driving.
constexpr int DriveSteps = 120;
constexpr float FrameTime = 1.0f / 60.0f;

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

// Maps each path to its bytes, so comparing two results finds added, removed and changed files
// alike. A missing folder gives an empty map, so files created there later still show as a
// difference.
std::map<std::filesystem::path, std::vector<std::uint8_t>> AllFiles(const std::filesystem::path& folder)
{
    std::map<std::filesystem::path, std::vector<std::uint8_t>> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.emplace(entry.path(), Files::ReadAllBytes(entry.path()));
    return files;
}

// Only the scales of full speed, and whatever the step names.
kitmoor::Controls Neutral()
{
    kitmoor::Controls controls;
    controls.AccelerationScale = 1.0f;
    controls.SpeedScale = 1.0f;
    return controls;
}

// Stream formatting keeps the figure short: 1.5 stays 1.5, where std::to_string would give
// 1.500000.
std::string Figure(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

} // namespace

MenuInput CatalogEditorGame::ShowroomSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    ShowroomSmokeState& s = scripted_->showroom;
    DriveState& d = *drive_;
    EditorWorkspace& cars = *c.carModel;
    const std::filesystem::path folder = cars.Calibrations().Folder();
    // Reads through Loadout at the moment of the call, so it follows each change of equipment.
    // Loadout must exist by then, which is why step 1 tests it first.
    const auto selection = [&]() -> const GarageSelection& { return d.Loadout->Selection(); };

    switch (ScriptedRun::Consume(s.step)) {
    case 0: {
        std::string otherCar;
        for (const std::string& id : cars.Vehicles())
            if (id != cars.Selection().Vehicle) {
                otherCar = id;
                break;
            }
        Check(!otherCar.empty(), "no other car in the catalog");

        // This workspace writes to the store behind the editor's catalog, so the wheels can be
        // found only after RefreshCatalog below.
        ArticleWorkspace articles(cars.LocalStore().DirectoryPath(), garageFolder_);
        for (int i = 1; i <= TestWheels; ++i) {
            articles.Create("wheel");
            char name[32];
            std::snprintf(name, sizeof name, "Rueda de prueba %02d", i);
            articles.Edit([&](NativeArticle& article) { article.Name = name; }, true);
            articles.Save(articles.Compile(true), ParticleModelTests::Png());
        }
        cars.RefreshCatalog();

        s.selection = cars.Selection();
        VehicleCalibration unsaved = cars.Document().Current();
        unsaved.Size.X = UnsavedSize;
        // The metadata is passed back unchanged, so the size is the sole difference. The record is
        // then read from the document rather than from the local copy, because step 13 compares it
        // with the document.
        cars.Document().ReplaceState(unsaved, cars.Document().MetadataState());
        s.calibration = cars.Document().Current();

        s.otherCar = otherCar;
        const GarageCatalog& catalog = cars.Catalog();
        s.factory = catalog.Default();
        s.factory.Vehicle = otherCar;
        // Takes the last wheel of the refreshed catalog, so that the factory loadout is more than
        // the default with another car.
        s.factory.Wheel = catalog.Id(1, catalog.Count(1) - 1).value_or("");
        VehicleCalibration factory =
            VehicleCalibration::From(catalog.Compose(s.factory), catalog.VehicleHash(otherCar).value_or(""));
        // The calibration carries its whole loadout as reference; step 9 expects choosing this car
        // to bring back exactly that loadout.
        factory.Reference = s.factory;
        std::string status;
        Check(cars.Calibrations().Save(factory, status), "fixture factory calibration");

        RefreshBrowser();
        // Recorded after the fixtures are written; any earlier and step 13 would report them as
        // files the room had written.
        s.files = AllFiles(folder);
        return ScriptedRun::Press(HomeShortcut);
    }
    case 1:
        Check(modes_.driveActive && d.Loadout && selection() == s.selection, "catalog entry / initial equipment");
        Check(d.Data->ColliderSize.X == UnsavedSize, "unsaved calibration lost");
        c.pendingCapture = "showroom";
        return MenuInput();
    case 2: return ScriptedRun::Press(DriveSlot(1));
    case 3:
        // Kept while the wheel picker is open. Step 4 demands the very same value, which holds
        // only if the simulation stands still behind the picker.
        s.driveTime = d.Arena.Elapsed;
        Check(d.PickerSlot == 1 && DriveItems().size() > DriveState::CardsPerPage,
              "wheel selector missing saved catalog items");
        c.pendingCapture = "showroom-wheels";
        return ScriptedRun::Press(NextPage);
    case 4: {
        const std::vector<std::string> items = DriveItems();
        // Card 0 on the second page is item number CardsPerPage of the full list, counted from 0.
        // Step 5 checks that the press chose this wheel and not item 0.
        s.wheelId = items.size() > DriveState::CardsPerPage ? items[DriveState::CardsPerPage] : std::string();
        Check(d.PickerPage == 1 && d.Arena.Elapsed == s.driveTime, "pagination / paused simulation");
        return ScriptedRun::Press(DriveCard(0));
    }
    case 5:
        // A negative PickerSlot means that no picker is open.
        Check(d.PickerSlot < 0 && selection().Wheel == s.wheelId, "page selection chose wrong wheel");
        Check(selection().Vehicle == s.selection.Vehicle && cars.Selection() == s.selection,
              "piece changed vehicle or document");
        OpenDrivePicker(1);
        ScriptedRun::Type(*this, "no-such-wheel");
        Check(DriveItems().empty() && d.PickerPage == 0, "empty search/reset");
        c.pendingCapture = "showroom-empty";
        return MenuInput();
    case 6:
        // Typing adds to the search text, so the failed search has to be cleared before the id
        // goes in.
        d.PickerSearch.clear();
        ScriptedRun::Type(*this, s.wheelId);
        Check(DriveItems() == std::vector<std::string>{s.wheelId}, "ID search");
        return MenuInput::Cancelled();
    case 7:
        Check(d.PickerSlot < 0 && selection().Wheel == s.wheelId, "cancel changed selection");
        return ScriptedRun::Press(DriveSlot(0));
    case 8: {
        ScriptedRun::Type(*this, s.otherCar);
        const std::vector<std::string> items = DriveItems();
        const auto at = std::find(items.begin(), items.end(), s.otherCar);
        Check(at != items.end(), "car search");
        // Selects the car by its index in the filtered list and turns to the page that holds it,
        // so that the confirm returned here takes this car and not the first result.
        d.PickerSelection = static_cast<int>(at - items.begin());
        d.PickerPage = d.PickerSelection / DriveState::CardsPerPage;
        return MenuInput::Confirmed();
    }
    case 9: {
        // Choosing a car replaces the whole loadout, unlike the wheel in step 5, which left the
        // vehicle as it was.
        Check(selection() == s.factory, "car did not load its entire factory loadout");
        Check(d.Data->VehicleId == s.otherCar && d.Data->CannonId == s.factory.At(2), "model not composed");
        const GarageCatalog& catalog = d.Loadout->Catalog();
        // Slot 0, the car, was covered by the picker, so slots 1 to 7 remain. Taking the last item
        // tests the far end of each list.
        for (int slot = 1; slot < 8; ++slot) {
            const std::string id = catalog.Id(slot, catalog.Count(slot) - 1).value_or("");
            ChooseDriveItem(slot, id);
            Check(d.PickerSlot < 0 && d.PickerNotice.empty() && selection().At(slot) == id,
                  "slot failed: " + std::to_string(slot));
        }
        kitmoor::Controls controls = Neutral();
        controls.Throttle = 0.7f;
        controls.Boost = true;
        controls.Fire = true;
        std::size_t shots = 0;
        for (int i = 0; i < DriveSteps; ++i) {
            StepDrive(controls, FrameTime, i / 60.0);
            // Keeps the highest count seen, because shots may be gone again by the last step.
            shots = std::max(shots, d.Arena.Shots.size());
        }
        const float distance = d.Arena.Player->Distance;
        // Effects may be null, and this text is built before the check runs, so the pointer is
        // tested here as well.
        const std::string nitro = d.Effects ? std::to_string(d.Effects->Boosts()) : std::string();
        Check(distance > 1.0f && shots > 0 && d.Effects && d.Effects->Boosts() > 0,
              "drive / projectile / nitro missing: distance=" + Figure(distance) + ", shots=" + std::to_string(shots) +
                  ", nitro=" + nitro);
        c.pendingCapture = "showroom-driving";
        return MenuInput();
    }
    case 10: {
        kitmoor::Controls knockOut = Neutral();
        knockOut.TestKo = true;
        // Continues the clock of the drive: its last step ran at 119/60 seconds, this one at
        // 120/60 = 2.
        StepDrive(knockOut, FrameTime, DriveSteps / 60.0);
        Check(d.Arena.Player->Disabled && d.Arena.Tombstones.size() == 1 && d.Effects &&
                  d.Effects->Eliminations() == 1,
              "explosion / tombstone");
        c.pendingCapture = "showroom-explosion";
        return MenuInput();
    }
    case 11:
        ResetDrive();
        Check(d.Arena.Shots.empty() && d.Arena.Tombstones.empty() && d.Effects && d.Effects->Count() == 0,
              "reset retained effects");
        // Moves away from the factory wheel, which was the last in the list, so that the factory
        // button has something to restore.
        ChooseDriveItem(1, d.Loadout->Catalog().Id(1, 0).value_or(""));
        return ScriptedRun::Press(FactoryButton);
    case 12: {
        Check(selection() == s.factory, "factory restore failed");
        // Scene input and interface input stay apart.
        const GameTime frame(TimeSpan::FromSeconds(1.0), TimeSpan::FromSeconds(1.0 / 60.0));
        // Calls the room's own update with made-up devices, so several frames can be played within
        // this one step.
        const auto update = [&](const MenuInput& input, const GamePadState& pad) {
            UpdateDrive(input, KeyboardState(), pad, MouseState(), frame);
        };
        // The first click in the scene gives it the focus and must not fire as well.
        update(ScriptedRun::Press(DriveRules::Viewport), GamePadState());
        Check(d.Engaged && d.Arena.Shots.empty(), "focus click fired");
        update(ScriptedRun::Press(DriveSlot(4)), GamePadState());
        Check(d.PickerSlot == 4 && !d.Engaged && d.Arena.Shots.empty(), "UI click fired");
        DrivePickerInput(MenuInput::Cancelled());
        // Opening the picker took the focus away, so it is set by hand for the gamepad test.
        d.Engaged = true;
        // The B button arrives both as a menu cancel and as a pad button; while driving it must
        // not release the scene.
        update(MenuInput::Cancelled(), GamePadState(Vector2(), Vector2(), 0.0f, 0.0f, {Buttons::B}));
        Check(d.Engaged, "gamepad boost paused the room");
        kitmoor::Controls pad = Neutral();
        pad.Fire = true;
        pad.LookX = 1.0f;
        pad.Gamepad = true;
        // The pointer at (0, 0) lies outside the scene. Gamepad fire and aim must pass regardless,
        // while the same controls marked as mouse input must lose their fire.
        const kitmoor::Controls aimed = DriveSceneControls(pad, Vector2(0.0f, 0.0f), true);
        Check(aimed.Fire && aimed.LookX == 1.0f, "mouse position blocked gamepad fire/aim");
        kitmoor::Controls mouse = pad;
        mouse.Gamepad = false;
        Check(!DriveSceneControls(mouse, Vector2(0.0f, 0.0f), true).Fire, "mouse fired outside scene");
        d.Engaged = false;
        return ScriptedRun::Press(ReturnButton);
    }
    case 13:
        // The document must still be dirty: a clean one would mean the room had saved or dropped
        // the draft.
        Check(!modes_.driveActive && modes_.catalogHomeOn && cars.Selection() == s.selection &&
                  cars.Document().Current() == s.calibration && cars.Document().Dirty(),
              "return modified draft or location");
        // The preview has to be the first car again, with the unsaved size, and not the one driven
        // last.
        Check(c.previewData && c.previewData->VehicleId == s.selection.Vehicle &&
                  c.previewData->ColliderSize.X == UnsavedSize,
              "editor model not restored");
        Check(AllFiles(folder) == s.files, "test room wrote authoring files");
        SuiteRun::Pass("SHOWROOM_GPU_PASS: catalog entry, all eight slots, factory loadout, search/empty/page/cancel, "
                     "physics/audio/effects, input isolation, reset, untouched drafts/files and editor restoration.");
        Exit();
        return MenuInput();
    default: return MenuInput();
    }
}

} // namespace kitmoor

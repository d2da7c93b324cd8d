/*
 * Runs the editor's test drive in a window and checks its driving, input, item picker, thumbnails
 * and drawn colours. A test opens the car studio, begins a drive and then either runs whole frames
 * with Frames or feeds one input straight to UpdateDrive through the fixture's Drive. Results are
 * read from the DriveState that game->Drive() returns by reference; it belongs to the game, so the
 * same reference serves across several drives, while its Loadout is emptied when a drive ends.
 * Without a display the tests skip.
 */
#include "editor/shell/ControlIds.h"
#include "shared/render/EffectDesign.h"
#include "tests/editor_drive/DriveTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Colours expected on screen; the pixel checks compare them through Distance with a small
// tolerance.
constexpr Color Column{23, 23, 41};
constexpr Color SlotFill{36, 29, 55};
constexpr Color Ink{21, 17, 38};

// The largest difference of any one channel: (23, 23, 41) and (24, 23, 38) are 3 apart.
int Distance(Color a, Color b) { return std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)}); }

// The position is in the same logical coordinates as the rectangles of DriveSlot.
MenuInput ClickAt(float x, float y)
{
    MenuInput input;
    input.PointerPosition = Vector2(x, y);
    input.Click = true;
    return input;
}

// One step of the arrows; a positive y goes down a row in the picker.
MenuInput Move(int x, int y)
{
    MenuInput input;
    input.MoveX = x;
    input.MoveY = y;
    return input;
}

KeyboardState Holding(Keys key) { return KeyboardState({key}); }

class DriveWindowTest : public DriveTest {
protected:
    // The car studio of the shipped catalog's default car.
    std::unique_ptr<CatalogEditorGame> OpenStudio()
    {
        auto game = OpenShipped();
        if (!game) return nullptr;
        game->Modes().catalogHomeOn = false;
        game->RebuildModel();
        return game;
    }

    // One interactive frame straight into the drive, with the frame's own time.
    void Drive(CatalogEditorGame& game, const MenuInput& input, const KeyboardState& keyboard = KeyboardState(),
               const GamePadState& pad = GamePadState())
    {
        // The clock and the frame's time advance by the same step, so code that reads either one
        // sees the same frame. The mouse state stays at its default, and clicks arrive through the
        // menu input alone.
        clock_->Advance(game.TargetElapsedTime());
        GameTime time;
        time.ElapsedGameTime = game.TargetElapsedTime();
        game.UpdateDrive(input, keyboard, pad, MouseState(), time);
    }

    static Color LogicalPixel(const CatalogEditorGame& game, int x, int y)
    {
        // UiRect turns the logical unit square into window pixels, and its top left pixel is the
        // one read.
        const Rectangle r = game.Context().surface->UiRect({x, y, 1, 1});
        return UiPixel(game, r.X, r.Y);
    }

    // Straight distance from the start, not the length of the path: a car that circled back would
    // give about 0.
    static float Moved(const CatalogEditorGame& game, Vector3 start)
    {
        return Vector3::Distance(game.Drive().Arena.Player->Position, start);
    }
};

// A macro, because it declares the variable in the test's own scope and GTEST_SKIP has to return
// from the test itself. Use it as the first statement of the body.
#define STUDIO_OR_SKIP(game)                                                                                     \
    auto game = OpenStudio();                                                                                    \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(DriveWindowTest, TheScriptDrivesFiresAndTheDriveHasNoTargetsOrCrate)
{
    STUDIO_OR_SKIP(game);
    const GarageSelection before = game->Context().carModel->Selection();
    game->ActivateControl(ControlId::TestDrive);
    ASSERT_TRUE(game->Modes().driveActive);
    DriveState& drive = game->Drive();
    const Vector3 start = drive.Arena.Player->Position;
    EXPECT_TRUE(drive.Arena.Targets.empty());

    Frames(*game, 120);
    EXPECT_GT(Moved(*game, start), 1.0f);
    EXPECT_TRUE(drive.Arena.Targets.empty());
    // A cooldown this large cannot run out during a drive, so no crate comes.
    EXPECT_GT(drive.Arena.CrateCooldown, 1e30f);

    // Fire starts once the arena clock passes 1.65 s; its muzzle burst is in the accent colour.
    const Color accent = drive.Effects->Design().Accent();
    // Looks at the first Count() particles alone, since the rest of the array is not in use.
    const auto accentParticles = [&] {
        int n = 0;
        for (int i = 0; i < drive.Effects->Count(); ++i)
            if (drive.Effects->Particles()[static_cast<std::size_t>(i)].CurrentColor == accent) ++n;
        return n;
    };
    bool burst = false;
    // Runs for at most 120 more frames and stops early once both a shot and a burst have been
    // seen.
    for (int i = 0; i < 120 && (drive.Arena.Shots.empty() || !burst); ++i) {
        const int before = accentParticles();
        Frames(*game, 1);
        // At least three more accent particles within a single frame count as a burst. The result
        // is kept once true, because the particles may be gone by the time a shot is seen.
        burst = burst || accentParticles() >= before + 3;
    }
    EXPECT_GT(drive.Arena.Elapsed, 1.65f);
    EXPECT_FALSE(drive.Arena.Shots.empty());
    EXPECT_TRUE(burst);

    // A reset sets up the arena again, so the absence of targets and crate is checked anew, at
    // once and after 30 frames.
    game->ResetDrive();
    EXPECT_TRUE(drive.Arena.Targets.empty());
    EXPECT_GT(drive.Arena.CrateCooldown, 1e30f);
    Frames(*game, 30);
    EXPECT_TRUE(drive.Arena.Targets.empty());

    // The choice is made in the drive's own loadout; the studio's selection is compared afterwards
    // to show that it did not reach it.
    game->ChooseDriveItem(1, drive.Loadout->Items(1, "").back());
    game->EndDrive();
    EXPECT_FALSE(game->Modes().driveActive);
    EXPECT_EQ(game->Context().carModel->Selection(), before);
    EXPECT_FALSE(drive.Loadout.has_value());
    ASSERT_NE(game->Context().previewRenderer, nullptr);
    // The preview has to show the studio's car again, not the one left from the drive.
    EXPECT_EQ(game->Context().previewRenderer->Data().VehicleId, before.Vehicle);
}

TEST_F(DriveWindowTest, EscapeWhileEngagedOnlyDisengagesAndASecondLeaves)
{
    STUDIO_OR_SKIP(game);
    game->BeginDrive();
    DriveState& drive = game->Drive();
    // This point lies in the scene, to the right of the left column, so the click engages.
    Drive(*game, ClickAt(800.0f, 400.0f));
    EXPECT_TRUE(drive.Engaged);
    Drive(*game, MenuInput(), Holding(Keys::Escape));
    EXPECT_FALSE(drive.Engaged);
    EXPECT_TRUE(game->Modes().driveActive);
    // The two Escape frames follow each other with no released frame between them, unlike the pad
    // presses in the next test.
    Drive(*game, MenuInput(), Holding(Keys::Escape));
    EXPECT_FALSE(game->Modes().driveActive);

    // Confirm engages; a click outside the view lets go.
    game->BeginDrive();
    MenuInput confirm;
    confirm.ConfirmPressed = true;
    Drive(*game, confirm);
    EXPECT_TRUE(drive.Engaged);
    Drive(*game, ClickAt(100.0f, 95.0f));
    EXPECT_FALSE(drive.Engaged);
    MenuInput cancel;
    cancel.CancelPressed = true;
    Drive(*game, cancel);
    EXPECT_FALSE(game->Modes().driveActive);
}

TEST_F(DriveWindowTest, PadStartOrBackWhileEngagedOnlyDisengagesAndAFreshSecondPressLeaves)
{
    STUDIO_OR_SKIP(game);
    // One window serves both buttons: each pass begins a new drive and ends with it closed.
    for (const Buttons button : {Buttons::Start, Buttons::Back}) {
        SCOPED_TRACE(button == Buttons::Start ? "Start" : "Back");
        const GamePadState pressed(Vector2(), Vector2(), 0, 0, {button});
        game->BeginDrive();
        DriveState& drive = game->Drive();
        Drive(*game, ClickAt(800.0f, 400.0f));
        ASSERT_TRUE(drive.Engaged);
        Drive(*game, MenuInput(), KeyboardState(), pressed);
        EXPECT_FALSE(drive.Engaged);
        // Held on, it is no second press.
        Drive(*game, MenuInput(), KeyboardState(), pressed);
        EXPECT_TRUE(game->Modes().driveActive);
        // A frame with the button up comes first, so that the next press counts as a new one.
        Drive(*game, MenuInput());
        Drive(*game, MenuInput(), KeyboardState(), pressed);
        EXPECT_FALSE(game->Modes().driveActive);
    }
}

TEST_F(DriveWindowTest, TheMouseNeverFiresFromTheLeftColumn)
{
    STUDIO_OR_SKIP(game);
    Controls fire;
    fire.Fire = true;
    fire.LookX = 1.0f;
    // The height is 400 in all three calls, so the x position alone decides: at 100 both fire and
    // look are dropped, at 800 fire passes.
    EXPECT_FALSE(game->DriveSceneControls(fire, Vector2(100.0f, 400.0f), true).Fire);
    EXPECT_EQ(game->DriveSceneControls(fire, Vector2(100.0f, 400.0f), true).LookX, 0.0f);
    EXPECT_TRUE(game->DriveSceneControls(fire, Vector2(800.0f, 400.0f), true).Fire);
}

TEST_F(DriveWindowTest, WithThePickerOpenTheCarStandsAndIsSilent)
{
    STUDIO_OR_SKIP(game);
    game->BeginDrive();
    DriveState& drive = game->Drive();
    // The script gets the car going first, so that standing still afterwards is a real change.
    Frames(*game, 20);
    const Rectangle wheels = CatalogEditorGame::DriveSlot(1);
    Drive(*game, ClickAt(static_cast<float>(wheels.X + 10), static_cast<float>(wheels.Y + 10)));
    ASSERT_EQ(drive.PickerSlot, 1);
    EXPECT_FALSE(drive.Engaged);
    const Vector3 still = drive.Arena.Player->Position;
    Frames(*game, 30);
    // Exact equality is meant: with the picker open the car may not even drift.
    EXPECT_EQ(drive.Arena.Player->Position, still);
    ASSERT_NE(game->Context().previewAudio, nullptr);
    EXPECT_EQ(game->Context().previewAudio->ActiveLoops(), 0);
    EXPECT_TRUE(game->Context().previewAudio->Voices().empty());
}

TEST_F(DriveWindowTest, ASearchThatMatchesNothingLeavesNothingToChoose)
{
    STUDIO_OR_SKIP(game);
    game->BeginDrive();
    DriveState& drive = game->Drive();
    game->OpenDrivePicker(1);
    for (char32_t c : std::u32string(U"zzqqxx")) game->DriveText(c);
    EXPECT_TRUE(game->DriveItems().empty());
    const GarageSelection selection = drive.Loadout->Selection();
    // With no items there is no last index to stop at. The selection must stay at 0 rather than
    // fall to -1, and confirming must neither fit anything nor close the picker.
    Drive(*game, Move(1, 1));
    MenuInput confirm;
    confirm.ConfirmPressed = true;
    Drive(*game, confirm);
    EXPECT_EQ(drive.PickerSelection, 0);
    EXPECT_EQ(drive.PickerPage, 0);
    EXPECT_EQ(drive.PickerSlot, 1);
    EXPECT_EQ(drive.Loadout->Selection(), selection);
    // The page buttons do nothing either.
    Drive(*game, ClickAt(1000.0f, 680.0f));
    EXPECT_EQ(drive.PickerPage, 0);
    Frames(*game, 1);

    // Backspace and typing go back to the first page and clear the notice.
    drive.PickerPage = 1;
    drive.PickerNotice = "x";
    game->DriveText(8);
    EXPECT_EQ(drive.PickerPage, 0);
    EXPECT_TRUE(drive.PickerNotice.empty());
    // Letters left from the earlier search would count towards the limit, so the field is emptied
    // first.
    drive.PickerSearch.clear();
    // The search holds 70 characters: of 71 typed letters the last is dropped.
    for (int i = 0; i < 71; ++i) game->DriveText(U'a');
    EXPECT_EQ(drive.PickerSearch, std::string(70, 'a'));
    game->DriveText(7);
    EXPECT_EQ(drive.PickerSearch.size(), 70u);
}

TEST_F(DriveWindowTest, ArrowsMoveByOneAndThreeAndStopAtTheEnds)
{
    STUDIO_OR_SKIP(game);
    game->BeginDrive();
    DriveState& drive = game->Drive();
    game->OpenDrivePicker(0);
    const int count = static_cast<int>(game->DriveItems().size());
    // The steps below reach index 7, which takes eight items.
    ASSERT_GE(count, 8);
    Drive(*game, Move(1, 0));
    EXPECT_EQ(drive.PickerSelection, 1);
    Drive(*game, Move(0, 1));
    EXPECT_EQ(drive.PickerSelection, 4);
    Drive(*game, Move(0, 1));
    // From 1 the two steps down lead to 4 and 7. A page holds six items, so 7 / 6 puts the
    // selection on page 1.
    EXPECT_EQ(drive.PickerSelection, 7);
    EXPECT_EQ(drive.PickerPage, 1);
    // Left and up together take off 1 and 3: 7 becomes 3, which is back on page 0.
    Drive(*game, Move(-1, -1));
    EXPECT_EQ(drive.PickerSelection, 3);
    EXPECT_EQ(drive.PickerPage, 0);
    for (int i = 0; i < count; ++i) Drive(*game, Move(0, -1));
    EXPECT_EQ(drive.PickerSelection, 0);
    // Each step adds 4, so count steps go well past the end and the selection has to stop at the
    // last item. With 14 items that is index 13 on page 13 / 6 = 2.
    for (int i = 0; i < count; ++i) Drive(*game, Move(1, 1));
    EXPECT_EQ(drive.PickerSelection, count - 1);
    EXPECT_EQ(drive.PickerPage, (count - 1) / 6);
}

TEST_F(DriveWindowTest, ACarComesWithItsFactoryEquipmentAndTheFactoryButtonRestoresIt)
{
    STUDIO_OR_SKIP(game);
    game->BeginDrive();
    DriveState& drive = game->Drive();
    const GarageCatalog& catalog = drive.Loadout->Catalog();
    const std::string first = drive.Loadout->Selection().Vehicle;
    std::string other;
    // Ends with the last car that is not the current one; the test needs a catalog of at least
    // two.
    for (const std::string& id : drive.Loadout->Items(0, ""))
        if (id != first) other = id;
    ASSERT_FALSE(other.empty());

    game->OpenDrivePicker(0);
    game->ChooseDriveItem(0, other);
    // A PickerSlot of -1 means that no picker is open.
    EXPECT_EQ(drive.PickerSlot, -1);
    EXPECT_EQ(drive.Loadout->Selection(), catalog.Reference(other, catalog.Default()));
    EXPECT_EQ(drive.Data->VehicleId, other);

    const std::vector<std::string> wheels = drive.Loadout->Items(1, "");
    // A wheel other than the fitted one is needed, or the factory button would have nothing to
    // undo.
    const auto changed = std::find_if(wheels.begin(), wheels.end(),
                                      [&](const std::string& id) { return id != drive.Loadout->Selection().Wheel; });
    ASSERT_NE(changed, wheels.end());
    game->ChooseDriveItem(1, *changed);
    EXPECT_EQ(drive.Loadout->Selection().Wheel, *changed);
    Frames(*game, 10);
    // Where the factory button is drawn, in logical coordinates; it has to follow the layout if
    // the button moves.
    const Rectangle factory{18, 726, 304, 43};
    Drive(*game, ClickAt(static_cast<float>(factory.X + 20), static_cast<float>(factory.Y + 20)));
    EXPECT_EQ(drive.Loadout->Selection(), catalog.Reference(other, catalog.Default()));
    // Ten frames have run since the wheel was changed, so a clock this close to zero shows that
    // the arena started over.
    EXPECT_LT(drive.Arena.Elapsed, 0.1f);

    // An item that left its category keeps the picker open with the reason.
    game->OpenDrivePicker(1);
    game->ChooseDriveItem(1, "no-such-wheel");
    EXPECT_EQ(drive.PickerSlot, 1);
    EXPECT_EQ(drive.PickerNotice,
              "No se pudo cargar este artículo: El artículo ya no está disponible en esta categoría.");
}

TEST_F(DriveWindowTest, DriveThumbnailsListThePickersPageFirstThenTheSevenRows)
{
    STUDIO_OR_SKIP(game);
    EXPECT_TRUE(game->DriveThumbnails().empty());
    game->BeginDrive();
    const GarageSelection& selection = game->Drive().Loadout->Selection();
    std::vector<std::pair<int, std::string>> rows;
    // Rows 0 to 6 have a thumbnail each; slot 7, the engine, has none.
    for (int row = 0; row <= 6; ++row) rows.emplace_back(row, selection.At(row));
    EXPECT_EQ(game->DriveThumbnails(), rows);

    game->OpenDrivePicker(1);
    const std::vector<std::string> wheels = game->DriveItems();
    ASSERT_GT(wheels.size(), 6u) << "the shipped catalog needs a second page of wheels";
    game->Drive().PickerPage = 1;
    std::vector<std::pair<int, std::string>> paged;
    // Page 1 covers the indices 6 to 11, or fewer when the list ends sooner: with 8 wheels just 6
    // and 7.
    for (std::size_t k = 6; k < wheels.size() && k < 12; ++k) paged.emplace_back(1, wheels[k]);
    // The order matters to the comparison: the page of the open picker comes before the rows.
    paged.insert(paged.end(), rows.begin(), rows.end());
    EXPECT_EQ(game->DriveThumbnails(), paged);

    // The engine slot shows the engine picture, not a page of thumbnails.
    game->OpenDrivePicker(7);
    EXPECT_EQ(game->DriveThumbnails(), rows);
}

TEST_F(DriveWindowTest, TheColumnTheSlotsAndTheBannerAreDrawnInTheirColours)
{
    STUDIO_OR_SKIP(game);
    game->Properties.ShowroomSmoke = true;
    game->BeginDrive();
    DriveState& drive = game->Drive();
    Frames(*game, 30);
    EXPECT_LE(Distance(LogicalPixel(*game, 330, 95), Column), 1);
    const Rectangle slot = CatalogEditorGame::DriveSlot(0);
    EXPECT_LE(Distance(LogicalPixel(*game, slot.X + slot.Width - 4, slot.Y + 10), SlotFill), 1);

    // The banner shows while the drive is not engaged. Setting the flag by hand lets the same
    // point be read without it and then with it.
    drive.Engaged = true;
    Frames(*game, 1);
    const Color scene = LogicalPixel(*game, 500, 600);
    drive.Engaged = false;
    Frames(*game, 1);
    const Color banner = LogicalPixel(*game, 500, 600);
    // The banner covers the scene at 90 percent: a scene channel of 100 under an ink of 21 gives
    // 18.9 + 10 = 28.9, rounded to 29. The two readings are a frame apart, so the scene may differ
    // slightly beneath.
    const auto mix = [](int ink, int under) { return static_cast<int>(std::lround(ink * 0.9 + under * 0.1)); };
    EXPECT_LE(Distance(banner, Color(mix(Ink.R, scene.R), mix(Ink.G, scene.G), mix(Ink.B, scene.B))), 4)
        << "scene " << scene.R << "," << scene.G << "," << scene.B;
}

TEST_F(DriveWindowTest, ADriveThatCannotBeComposedLeavesTheStudioAsItWas)
{
    // The small garage's cars carry no playable sound set: the studio edits them silently, the
    // drive cannot open. A scripted run ends on the failure; a window shows it as its notice.
    auto game = Make(Start(true));
    // The check is written out because this window opens through Make and not through OpenStudio.
    if (!game) GTEST_SKIP() << "No display to open a window on";
    game->RunOneFrame();
    game->Modes().catalogHomeOn = false;
    game->RebuildModel();
    EXPECT_THROW(game->BeginDrive(), KitmoorError);
    EXPECT_FALSE(game->Modes().driveActive);
    // The loadout has to be empty again, or later code would take the drive for an open one.
    EXPECT_FALSE(game->Drive().Loadout.has_value());
    ASSERT_NE(game->Context().previewRenderer, nullptr);
    EXPECT_EQ(game->Context().previewRenderer->Data().VehicleId, game->Context().carModel->Selection().Vehicle);
    // The studio must go on running after the failure, without the drive opening by itself.
    Frames(*game, 2);
    EXPECT_FALSE(game->Modes().driveActive);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Drives the vehicle equipment screen with made-up clicks, vertical steps, cancels and typed
 * characters, then checks the game's state or the drawn pixels. Modes() tells whether the screen
 * and its search are active, Equipment() holds the slot, page, search text and preview, and the
 * car model holds the selection and the message. Cars or effects that a test needs are written
 * before the game opens, and pixels are read only after Frames has run.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/LocalVehicle.h"
#include "support/JsonReader.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/editor_shell/ReadableEffects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Runs during static initialisation, before any test can open an audio device. The overwrite
// argument of 0 keeps a driver already chosen in the environment.
const bool NullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Logical screen positions: a point inside the search box, and the height of the first item card.
// The cards below it follow every 127 units.
constexpr float SearchX = 1000.0f, SearchY = 110.0f;
constexpr float CardY = 210.0f;

class EquipmentWindowTest : public EditorGameTest {
protected:
    // Gives the garage's cars effects that can be read before a game is opened; with unreadable
    // ones the screen has no audition, as the last test shows.
    EquipmentWindowTest()
    {
        UseReadableEffects(garage);
    }

    static void OpenScreen(CatalogEditorGame& game)
    {
        game.Modes().catalogHomeOn = false;
        game.OpenVehicleEquipment();
    }

    // Each char is sent as one code point, so the text must be ASCII; a UTF-8 letter of several
    // bytes would arrive as several wrong characters.
    static void Type(CatalogEditorGame& game, const std::string& text)
    {
        for (const char c : text) game.TextInput(static_cast<char32_t>(c));
    }

    static void Select(CatalogEditorGame& game, const std::string& car)
    {
        game.Context().carModel->Select(car);
        game.RebuildModel();
    }

    // Whether any pixel of the logical rectangle is within a few levels of the colour.
    static bool Shows(const CatalogEditorGame& game, Rectangle r, Color colour)
    {
        for (int y = r.Y; y < r.Y + r.Height; ++y)
            for (int x = r.X; x < r.X + r.Width; ++x) {
                const Color p = UiPixel(game, x, y);
                // The three channel differences are added up, so (252, 102, 133) still matches
                // (255, 100, 134): 3 + 2 + 1 = 6.
                if (std::abs(p.R - colour.R) + std::abs(p.G - colour.G) + std::abs(p.B - colour.B) <= 6) return true;
            }
        return false;
    }
};

TEST_F(EquipmentWindowTest, OpensOnTheWheelSlotWithAnEmptySearch)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    // Row, page and search are all moved away from their defaults, so the second opening passes
    // only if it resets each of them.
    game->SelectEquipmentRow(3);
    game->Equipment().page = 2;
    game->Equipment().search = "x";
    game->CloseVehicleEquipment();
    EXPECT_FALSE(game->Modes().equipmentOpen);
    OpenScreen(*game);
    const EquipmentState& e = game->Equipment();
    EXPECT_TRUE(game->Modes().equipmentOpen);
    EXPECT_EQ(e.slot, 1);
    EXPECT_EQ(e.page, 0);
    EXPECT_EQ(e.search, "");
    EXPECT_FALSE(game->Modes().equipmentTyping);
    ASSERT_TRUE(e.audition) << game->Context().carModel->Message();
    EXPECT_EQ(e.audition->SlotKind(), 1);
    EXPECT_FLOAT_EQ(game->EquipmentCamera().Yaw, -0.65f);
    EXPECT_FLOAT_EQ(game->EquipmentCamera().Pitch, StudioOrbitCamera::DefaultPitch());
}

TEST_F(EquipmentWindowTest, TheNitroIsSeenFromBehindOnce)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    game->SelectEquipmentRow(5);
    EXPECT_FLOAT_EQ(game->EquipmentCamera().Yaw, 2.4915929f);
    EXPECT_FLOAT_EQ(game->EquipmentCamera().Pitch, 0.45f);
    ASSERT_TRUE(game->Equipment().audition);
    EXPECT_TRUE(game->Equipment().audition->Playing());
    // The camera is turned by hand so that choosing the same row again can be told apart: it must
    // keep 0.5 and not jump back to the rear view.
    game->EquipmentCamera().LookFrom(0.5f, 0.2f);
    game->SelectEquipmentRow(5);
    EXPECT_FLOAT_EQ(game->EquipmentCamera().Yaw, 0.5f);
}

TEST_F(EquipmentWindowTest, VerticalStepsWrapAroundTheSlots)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    // The slots run from 1 to 7, so one step up from the first lands on 7 and one step down from
    // there returns to 1.
    game->VehicleEquipmentInput(Move(-1));
    EXPECT_EQ(game->Equipment().slot, 7);
    game->VehicleEquipmentInput(Move(1));
    EXPECT_EQ(game->Equipment().slot, 1);
    game->VehicleEquipmentInput(Move(1));
    EXPECT_EQ(game->Equipment().slot, 2);
}

TEST_F(EquipmentWindowTest, SearchTypingIsBoundedAndIgnoresCase)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    // Until the search box is clicked, typed characters must not reach the search.
    Type(*game, "ignored");
    EXPECT_EQ(game->Equipment().search, "");
    game->VehicleEquipmentInput(ClickAt(Vector2(SearchX, SearchY)));
    EXPECT_TRUE(game->Modes().equipmentTyping);
    // Character 8 is a backspace, here on an empty search, which must stay empty.
    game->TextInput(8);
    EXPECT_EQ(game->Equipment().search, "");
    Type(*game, "RUEDA");
    const std::vector<std::string> upper = game->EquipmentItems();
    game->Equipment().search.clear();
    // A page other than the first is set so that the reset to 0 caused by typing can be seen.
    game->Equipment().page = 1;
    Type(*game, "rueda");
    EXPECT_EQ(game->Equipment().page, 0);
    EXPECT_EQ(game->EquipmentItems(), upper);
    // Every item of slot 1 matches the word, so the filtered list is as long as the catalogue's
    // whole count for that slot.
    EXPECT_EQ(upper.size(), game->Context().carModel->Catalog().Count(1));
    EXPECT_FALSE(upper.empty());
    // Character 7 is a control character, not text, and must leave the search as it was.
    game->TextInput(7);
    EXPECT_EQ(game->Equipment().search, "rueda");
    game->Equipment().search.clear();
    // The search holds 50 characters: the 51st is dropped and the rest stays.
    Type(*game, std::string(51, 'a'));
    EXPECT_EQ(game->Equipment().search, std::string(50, 'a'));
    EXPECT_TRUE(game->EquipmentItems().empty());
}

TEST_F(EquipmentWindowTest, EscapeLeavesTheSearchThenCloses)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    game->VehicleEquipmentInput(ClickAt(Vector2(SearchX, SearchY)));
    // The first cancel only ends the typing; the second one closes the screen and releases the
    // audition.
    game->VehicleEquipmentInput(Cancel());
    EXPECT_FALSE(game->Modes().equipmentTyping);
    EXPECT_TRUE(game->Modes().equipmentOpen);
    game->VehicleEquipmentInput(Cancel());
    EXPECT_FALSE(game->Modes().equipmentOpen);
    EXPECT_FALSE(game->Equipment().audition);
}

TEST_F(EquipmentWindowTest, ChoosingAPieceIsOneUndoStep)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    EditorWorkspace& cars = *game->Context().carModel;
    const std::string before = cars.Selection().At(1);
    const std::vector<std::string> items = game->EquipmentItems();
    ASSERT_GE(items.size(), 2u);
    // Picks a card that is not the current choice, since clicking the current one could not show a
    // change. If the first item is current, the click goes to the second card, at 210 + 127 = 337.
    const int other = items[0] == before ? 1 : 0;
    game->VehicleEquipmentInput(ClickAt(Vector2(1000.0f, CardY + 127.0f * static_cast<float>(other))));
    EXPECT_EQ(cars.Selection().At(1), items[static_cast<std::size_t>(other)]);
    EXPECT_TRUE(game->Equipment().audition);
    // This click undoes the choice and the one at x = 520 redoes it. A single undo must bring back
    // the old piece, so choosing may not leave more than one step.
    game->VehicleEquipmentInput(ClickAt(Vector2(380.0f, 675.0f)));
    EXPECT_EQ(cars.Selection().At(1), before);
    game->VehicleEquipmentInput(ClickAt(Vector2(520.0f, 675.0f)));
    EXPECT_EQ(cars.Selection().At(1), items[static_cast<std::size_t>(other)]);
}

TEST_F(EquipmentWindowTest, OnlyALocalCarTakesTheReviewStamp)
{
    WriteLocal("local-car", StandingBody());
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    EditorWorkspace& cars = *game->Context().carModel;
    ASSERT_EQ(game->EditingCar(), nullptr);
    // The message is emptied so that a reaction to the click on a car that is not local would
    // show.
    cars.Notice("");
    game->VehicleEquipmentInput(ClickAt(Vector2(150.0f, 667.0f)));
    EXPECT_EQ(cars.Message(), "");

    Select(*game, "local-car");
    ASSERT_NE(game->EditingCar(), nullptr);
    game->VehicleEquipmentInput(ClickAt(Vector2(150.0f, 667.0f)));
    EXPECT_EQ(cars.Message(), "EQUIPO DE FÁBRICA REVISADO / GUARDÁ EL AUTO");
    // The car is looked up again after the click instead of reusing an earlier pointer.
    ASSERT_NE(game->EditingCar(), nullptr);
    EXPECT_TRUE(game->EditingCar()->EquipmentReview.has_value());
}

TEST_F(EquipmentWindowTest, TheCurrentChoiceCardIsLighter)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    const std::string current = game->Context().carModel->Selection().At(1);
    const std::vector<std::string> items = game->EquipmentItems();
    ASSERT_GE(items.size(), 2u);
    Frames(*game, 2);
    for (std::size_t row = 0; row < 2; ++row) {
        // Samples one point in each of the first two cards: y is 211 for the first row and 338 for
        // the second.
        const int y = 154 + 127 * static_cast<int>(row) + 57;
        const Color expected = items[row] == current ? Color(49, 39, 67) : Color(21, 17, 38);
        EXPECT_EQ(UiPixel(*game, 1236, y), expected) << items[row];
    }
}

TEST_F(EquipmentWindowTest, ASlotWithAProblemShowsItInsteadOfThePreview)
{
    LocalVehicle offered = WriteLocal("offered-car", StandingBody());
    // These fields make the car one sold with body options, which is what lets slot 1 report a
    // problem. They are stored before the game opens.
    offered.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    offered.Acquisition = "spyres";
    offered.Price = 100;
    Store().Write(Store().ItemPath("offered-car", "items"), offered);
    OPEN_OR_SKIP(game, true);
    Select(*game, "offered-car");
    ASSERT_TRUE(game->OptionalAccessories());
    OpenScreen(*game);
    ASSERT_TRUE(game->SlotProblem(1));
    Frames(*game, 3);
    // No scene: the preview keeps the screen's background, and the preview does not run.
    EXPECT_EQ(UiPixel(*game, 600, 250), Color(23, 23, 41));
    // Three frames have passed, so a preview that was running would have moved beyond zero.
    EXPECT_EQ(game->Equipment().audition->Time(), 0.0f);
    EXPECT_TRUE(Shows(*game, {42, 163, 200, 14}, Color(255, 100, 134)));
}

TEST_F(EquipmentWindowTest, ThePreviewPlaysWhileTheScreenIsOpen)
{
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    // Row 5 is the nitro, whose audition plays as soon as it is selected and produces effects to
    // count.
    game->SelectEquipmentRow(5);
    Frames(*game, 10);
    ASSERT_TRUE(game->Equipment().audition);
    EXPECT_GT(game->Equipment().audition->Time(), 0.0f);
    EXPECT_GT(game->Equipment().audition->Effects().Count(), 0);
    // Seen from behind, over the preview's background.
    EXPECT_NE(UiPixel(*game, 600, 330), Color(23, 23, 41));
}

TEST_F(EquipmentWindowTest, ACarWhoseEffectsCannotBeReadIsStillEquipped)
{
    // Replaces the readable effects set by the constructor with ones written for another car, on
    // each vehicle, so whichever car is selected has no usable preview.
    for (const JsonPtr& car : garage.Document->Get("vehicles")->Items())
        car->Set("effects", JsonReader::Parse(ReadableEffects("another-car")));
    garage.Save();
    OPEN_OR_SKIP(game, true);
    OpenScreen(*game);
    EditorWorkspace& cars = *game->Context().carModel;
    EXPECT_FALSE(game->Equipment().audition);
    // rfind limited to position 0 is a prefix test; the cause that follows the prefix is left
    // open.
    EXPECT_EQ(cars.Message().rfind("NO SE PUDO PREPARAR LA VISTA PREVIA / ", 0), 0u) << cars.Message();
    Frames(*game, 2);
    const std::vector<std::string> items = game->EquipmentItems();
    ASSERT_FALSE(items.empty());
    // Choosing a piece must work with no audition present and leave the screen open.
    game->VehicleEquipmentInput(ClickAt(Vector2(1000.0f, CardY)));
    EXPECT_TRUE(game->Modes().equipmentOpen);
}

} // namespace
} // namespace kitmoor::testing

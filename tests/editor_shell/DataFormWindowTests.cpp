/*
 * Drives the data form of a local car through a CatalogEditorGame, using the same key, press and
 * text input that the running editor takes. A test writes the car to the store, opens the game on
 * it, opens the form and feeds input; values stay staged in the form until the apply button is
 * used. Choices such as status or rarity go through the one choice dialog held by the game's
 * context. The checks read the form's fields, the modes that say what is open, and the stored car.
 * The car has to be written before the game opens on it.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "editor/vehicle/VehicleDataForm.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/fixtures/GlbWriter.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Form = VehicleDataForm;

// One id names the item file, the selected car and the later lookups, so all of them have to use
// this same string.
constexpr const char* CarId = "local-muscle";

// A press near a field's bottom-right corner, away from its centred text.
MenuInput Press(int field)
{
    // The field is used as an index with no range check here, so it must be one of the form's own
    // field ids. A negative value would become a huge index through the cast.
    const Rectangle r = Form::Bounds[static_cast<std::size_t>(field)];
    return ClickAt({static_cast<float>(r.X + r.Width - 4), static_cast<float>(r.Y + r.Height - 4)});
}

class DataFormWindowTest : public EditorGameTest {
protected:
    // A saved local car, changed by the test before the window opens.
    LocalVehicle WriteCar(const std::function<void(LocalVehicle&)>& change = {})
    {
        // The car from WriteLocal is changed in memory only, so it is written again under the same
        // id; without this second write the changes would not reach the store. The returned copy
        // lets a test compare against what was written.
        LocalVehicle car = WriteLocal(CarId, StandingBody());
        car.Name = "Muscle local";
        car.Description = "Un auto del taller";
        // The default argument is an empty std::function, and calling one throws
        // std::bad_function_call.
        if (change) change(car);
        const LocalCatalogStore store = Store();
        store.Write(store.ItemPath(CarId, "items"), car);
        return car;
    }

    // The game on the car screen of the local car.
    std::unique_ptr<CatalogEditorGame> OpenOnCar()
    {
        auto game = Open(true);
        // A null game is handed on, so that the test body can skip itself; a helper cannot do that
        // for its caller.
        if (!game) return nullptr;
        // The car is selected before the model is rebuilt, and catalogHomeOn is cleared directly,
        // so no menu input is needed to reach the car screen.
        game->Context().carModel->Select(CarId);
        game->RebuildModel();
        game->Modes().catalogHomeOn = false;
        return game;
    }

    // Returns a reference into the catalog, so tests call it again after a change and take a copy
    // when they need the earlier state. A missing car throws instead of dereferencing null.
    static const LocalVehicle& Stored(const CatalogEditorGame& game)
    {
        const LocalVehicle* car = game.Context().carModel->Catalog().LocalVehicleOf(CarId);
        if (!car) throw InvalidOperationError("the local car is gone");
        return *car;
    }

    // Sends one call per code point, so an accented letter is a single input. It goes to the field
    // that has the focus, and right after a field is focused it replaces the old value: typing
    // "Furia" over "Muscle local" leaves "Furia".
    static void Type(CatalogEditorGame& game, std::u32string_view text)
    {
        for (char32_t c : text) game.TextInput(c);
    }

    // Moves the open choice dialog to the row and confirms it.
    static void Choose(CatalogEditorGame& game, int row)
    {
        NativeChoiceDialog& dialog = game.Context().choiceDialog;
        // A failed ASSERT returns from this helper only; the calling test goes on. The row must
        // exist in the dialog, because the loop below ends only when it is selected. From row 0 to
        // row 5 it sends five downward moves, then the confirm.
        ASSERT_TRUE(dialog.IsOpen());
        while (dialog.SelectedIndex() != row) dialog.Update(Move(dialog.SelectedIndex() < row ? 1 : -1), 0);
        dialog.Update(Confirm(), 0);
    }

    static const Form& Fields(const CatalogEditorGame& game) { return game.DataForm().fields; }
};

// This is a macro because GTEST_SKIP returns from the function it stands in, which has to be the
// test itself. It also declares the game variable in the test's scope.
#define OPEN_ON_CAR_OR_SKIP(game)                                                                                \
    auto game = OpenOnCar();                                                                                     \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(DataFormWindowTest, ADollarCarShowsItsPriceAndAppliesEitherSeparatorAsCents)
{
    WriteCar([](LocalVehicle& car) {
        car.Acquisition = "money";
        // The amount is in cents: 499 is shown with a decimal comma as "4,99".
        car.Commerce = CatalogCommerce(CarId, 499, "USD");
    });
    OPEN_ON_CAR_OR_SKIP(game);
    game->OpenMetadata();
    ASSERT_TRUE(game->Modes().formOpen);
    EXPECT_EQ(Fields(*game).formPriceText, "4,99");

    // The four rounds store 125, 499, 250 and 499 cents. Each value differs from the one stored
    // before it, so every round is a real change with its own undo step.
    for (std::u32string_view typed : {U"1.25", U"4.99", U"2,5", U"4,99"}) {
        game->OpenMetadata();
        game->MetadataInput(Press(Form::PriceField));
        Type(*game, typed);
        game->MetadataInput(Confirm());
        ASSERT_EQ(Fields(*game).formFocus, Form::ApplyField) << "Enter on the price goes to the apply button";
        game->MetadataInput(Confirm());
        EXPECT_FALSE(game->Modes().formOpen) << Fields(*game).formError;
        ASSERT_TRUE(Stored(*game).Commerce);
        EXPECT_EQ(Stored(*game).Acquisition, "money");
    }
    EXPECT_EQ(Stored(*game).Commerce->Amount, 499);
    // The last two rounds stored 250 and then 499, so a single undo has to land on 250.
    game->Context().carModel->Undo();
    EXPECT_EQ(Stored(*game).Commerce->Amount, 250) << "each apply is one undo step";
}

TEST_F(DataFormWindowTest, EscapeAndCancelDropEveryStagedValue)
{
    const LocalVehicle written = WriteCar([](LocalVehicle& car) {
        car.Acquisition = "spyres";
        car.Price = 800;
    });
    OPEN_ON_CAR_OR_SKIP(game);
    const EditorWorkspace& cars = *game->Context().carModel;
    const LocalVehicle before = Stored(*game);
    const VehicleCalibration calibration = cars.Document().Current();

    // The same edits are dropped once by the key and once by a press on the cancel button. The
    // name is typed without a press first, since the form opens with the focus on it.
    for (const MenuInput& close : {Cancel(), Press(Form::CancelField)}) {
        game->OpenMetadata();
        Type(*game, U"Otro nombre");
        game->MetadataInput(Press(Form::AcquisitionField));
        Choose(*game, 5);
        EXPECT_EQ(Fields(*game).formAcquisition, "money");
        game->MetadataInput(Press(Form::RarityField));
        Choose(*game, 3);
        EXPECT_EQ(Fields(*game).formRarity, "legendario");
        game->MetadataInput(close);
        EXPECT_FALSE(game->Modes().formOpen);
        EXPECT_EQ(Stored(*game), before);
        EXPECT_EQ(cars.Document().Current(), calibration);
        EXPECT_FALSE(cars.CurrentDirty());
    }
    // Opening once more shows the stored values, so nothing staged earlier is carried into a new
    // form. A price in spyres has no cents: 800 is shown as "800".
    game->OpenMetadata();
    EXPECT_EQ(Fields(*game).formName, written.Name);
    EXPECT_EQ(Fields(*game).formPriceText, "800");
}

TEST_F(DataFormWindowTest, AnAppliedFormChangesTheCarOnceAndARefusalKeepsTheFormOpen)
{
    WriteCar([](LocalVehicle& car) {
        car.Acquisition = "spyres";
        car.Price = 800;
    });
    OPEN_ON_CAR_OR_SKIP(game);
    const LocalVehicle before = Stored(*game);

    struct Case {
        std::u32string_view Name;
        std::u32string_view Price;
        std::string Error;
    };
    // The first two prices fail as text: one holds a letter, the other is larger than a 32-bit
    // integer can hold. The last two rows read as numbers or names but break a rule of the stored
    // article, so they give the other message.
    const Case refusals[] = {
        {U"Furia", U"12a", "Ingresá un precio válido en espyras."},
        {U"Furia", U"99999999999", "Ingresá un precio válido en espyras."},
        // The workspace refuses a blank name and a price above a million.
        {U" ", U"900", "Datos del artículo inválidos."},
        {U"Furia", U"2000000", "Datos del artículo inválidos."},
    };
    for (const Case& c : refusals) {
        game->OpenMetadata();
        Type(*game, c.Name);
        game->MetadataInput(Press(Form::PriceField));
        Type(*game, c.Price);
        game->MetadataInput(Press(Form::ApplyField));
        EXPECT_TRUE(game->Modes().formOpen);
        EXPECT_EQ(Fields(*game).formError, c.Error);
        // In three of the rows the typed name is valid, yet the car stays equal to the copy: a
        // refusal must not apply half of the form.
        EXPECT_EQ(Stored(*game), before);
        // Closing drops the refused text, so the next round starts from the stored values again.
        game->MetadataInput(Cancel());
    }

    game->OpenMetadata();
    Type(*game, U"Furia");
    game->MetadataInput(Press(Form::StatusField));
    Choose(*game, 0);
    game->MetadataInput(Press(Form::PriceField));
    // Spaces around the number and a leading plus sign are accepted, so this reads as 950.
    Type(*game, U" +950 ");
    game->MetadataInput(Press(Form::ApplyField));
    ASSERT_FALSE(game->Modes().formOpen) << Fields(*game).formError;
    EXPECT_EQ(Stored(*game).Name, "Furia");
    EXPECT_EQ(Stored(*game).Price, 950);
    EXPECT_EQ(Stored(*game).Status, "draft");
    EXPECT_EQ(game->BrowserRows().at(CarId).Name, "Furia") << "the catalog rows are built again";
}

TEST_F(DataFormWindowTest, TheConversionIsStagedUntilApplied)
{
    WriteCar([](LocalVehicle& car) {
        car.Acquisition = "spyres";
        car.Price = 700;
    });
    OPEN_ON_CAR_OR_SKIP(game);
    game->OpenMetadata();
    ASSERT_TRUE(game->CanConvert());
    game->MetadataInput(Press(Form::ConvertField));
    // A reference to the context's dialog, so it also shows the state after the dialog is opened
    // again below.
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    ASSERT_EQ(dialog.Options().size(), 9u);
    EXPECT_EQ(dialog.Options()[2].Label, "RUEDAS · revisar");
    Choose(*game, 4);
    EXPECT_TRUE(dialog.IsOpen()) << "a slot row shows the preview again";
    // Row 1 accepts the conversion. BodyPrice turns true in the form at once, while the stored
    // PurchaseModel stays empty until the apply press.
    Choose(*game, 1);
    EXPECT_TRUE(game->BodyPrice());
    EXPECT_FALSE(Stored(*game).PurchaseModel);
    game->MetadataInput(Press(Form::ApplyField));
    ASSERT_FALSE(game->Modes().formOpen) << Fields(*game).formError;
    EXPECT_EQ(Stored(*game).PurchaseModel, std::string(LocalVehicle::BodyOptionsModel));
}

TEST_F(DataFormWindowTest, TheArchiveAsksFirstAndThenReturnsHome)
{
    WriteCar();
    OPEN_ON_CAR_OR_SKIP(game);
    game->OpenMetadata();
    game->MetadataInput(Press(Form::ArchiveField));
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    EXPECT_EQ(dialog.Title(), "¿ARCHIVAR ESTE AUTO?");
    // The dialog starts on row 0, the row that keeps the car, so a stray Enter archives nothing.
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    EXPECT_EQ(dialog.Options()[1].Description, "Muscle local");
    Choose(*game, 0);
    EXPECT_TRUE(game->Modes().formOpen);
    EXPECT_TRUE(game->Context().carModel->Catalog().LocalVehicleOf(CarId));

    game->MetadataInput(Press(Form::ArchiveField));
    // Archiving closes the form, returns to the home, and takes the car out of the catalog, the
    // selection and the browser rows. Its file is then found under "trash".
    Choose(*game, 1);
    EXPECT_FALSE(game->Modes().formOpen);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    EXPECT_FALSE(game->Context().carModel->Catalog().LocalVehicleOf(CarId));
    EXPECT_NE(game->Context().carModel->Selection().Vehicle, CarId);
    EXPECT_FALSE(game->BrowserRows().contains(CarId));
    EXPECT_TRUE(fs::exists(Store().ItemPath(CarId, "trash")));
}

TEST_F(DataFormWindowTest, TheEditMenuOpensTheFormAndTheFinishChoiceAndTheFormTakesItsInput)
{
    WriteCar();
    OPEN_ON_CAR_OR_SKIP(game);
    // A reference into the context, so the assignments below move the game's own focus.
    int& focus = game->Context().focusId;
    focus = ControlId::CarData;
    game->EditMenu(Confirm(), false);
    ASSERT_TRUE(game->Modes().formOpen);
    // With the form open, EditMenu passes the move to it: the form goes from the name to the
    // description and focusId does not change.
    game->EditMenu(Move(1), false);
    EXPECT_EQ(Fields(*game).formFocus, Form::DescriptionField);
    EXPECT_EQ(focus, ControlId::CarData) << "the studio's focus stays while the form is open";
    game->EditMenu(Cancel(), false);
    EXPECT_FALSE(game->Modes().formOpen);
    EXPECT_FALSE(game->Modes().catalogHomeOn) << "Esc closed the form, not the car screen";

    focus = ControlId::FirstField + 28;
    // A move along the other axis, not a confirm, opens the finish choice from this field.
    game->EditMenu(Move(0, 1), false);
    EXPECT_TRUE(game->Context().choiceDialog.IsOpen());
    EXPECT_EQ(game->Context().choiceDialog.Title(), "ACABADO DE LA CARROCERÍA");
}

TEST_F(DataFormWindowTest, AShippedCarNeverOpensTheForm)
{
    OPEN_OR_SKIP(game, true);
    game->Context().carModel->Select("car-a");
    // The call skips the menu, so this shows that OpenMetadata itself turns down a car that is not
    // local.
    game->OpenMetadata();
    EXPECT_FALSE(game->Modes().formOpen);
}

TEST_F(DataFormWindowTest, AnImportedBodyOpensTheFormOnItsName)
{
    OPEN_OR_SKIP(game, true);
    const fs::path body = folder / "nuevo.glb";
    GlbModel::Triangle().Save(body);
    game->ImportAuto(body.string());
    ASSERT_TRUE(game->Modes().formOpen) << game->Context().carModel->Message();
    EXPECT_EQ(Fields(*game).formFocus, Form::NameField);
    // With replaceText set, the first typed character replaces the proposed name. The new id is
    // read from the selection, because the import picks it.
    EXPECT_TRUE(Fields(*game).replaceText);
    const std::string id = game->Context().carModel->Selection().Vehicle;
    EXPECT_EQ(Fields(*game).formName, game->Context().carModel->Catalog().LocalVehicleOf(id)->Name);
}

TEST_F(DataFormWindowTest, TheFinishChoiceIsOneUndoStepThatKeepsTheStoredMaterial)
{
    WriteCar([](LocalVehicle& car) {
        BodyCalibration body;
        // These values differ from the game finish of 0.15 and 0.45, so the dialog has to mark the
        // car as custom.
        body.Finish = 1.0f;
        body.Metalness = 0.7f;
        body.Roughness = 0.2f;
        body.Red = 0.5f;
        car.Calibration.Body = body;
    });
    OPEN_ON_CAR_OR_SKIP(game);
    EditorWorkspace& cars = *game->Context().carModel;
    const BodyCalibration custom = *cars.Document().Current().Body;
    ASSERT_FALSE(custom.GameFinish);

    game->ChooseBodyFinish();
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    EXPECT_EQ(dialog.Title(), "ACABADO DE LA CARROCERÍA");
    EXPECT_EQ(dialog.Options()[static_cast<std::size_t>(dialog.CurrentIndex())].Label, "Personalizado");
    // Row 1 sets the game's metalness and roughness but leaves the colour: red stays 0.5.
    Choose(*game, 1);
    const BodyCalibration game1 = *cars.Document().Current().Body;
    EXPECT_TRUE(game1.GameFinish);
    EXPECT_EQ(game1.Finish, 1.0f);
    EXPECT_EQ(game1.Metalness, 0.15f);
    EXPECT_EQ(game1.Roughness, 0.45f);
    EXPECT_EQ(game1.Red, 0.5f);
    cars.Undo();
    EXPECT_EQ(*cars.Document().Current().Body, custom) << "one undo step brings the custom finish back";

    game->ChooseBodyFinish();
    // Row 0 only turns the finish off; 0.7 and 0.2 stay stored. The undo above is needed first, or
    // the values kept here would be 0.15 and 0.45.
    Choose(*game, 0);
    const BodyCalibration original = *cars.Document().Current().Body;
    EXPECT_EQ(original.Finish, 0.0f);
    EXPECT_EQ(original.Metalness, 0.7f);
    EXPECT_EQ(original.Roughness, 0.2f);
    EXPECT_EQ(original.Red, 0.5f);
    EXPECT_TRUE(fs::exists(Store().ItemPath(CarId, "drafts"))) << "the change is protected at once";
}

TEST_F(DataFormWindowTest, TheFormDrawsOverTheDimmedCarScreen)
{
    WriteCar();
    OPEN_ON_CAR_OR_SKIP(game);
    // The camera stops easing, so only the form changes the picture.
    SmoothValue& zoom = game->Studio().camera.Zoom;
    zoom.Target = zoom.Current;
    Frames(*game, 1);
    // This point lies outside the form, so it is sampled before and after opening to measure the
    // dimming.
    const std::pair<int, int> outside{120, 300};
    const Color under = UiPixel(*game, outside.first, outside.second);

    game->OpenMetadata();
    Frames(*game, 1);
    EXPECT_TRUE(Near(UiPixel(*game, 330, 400), Color(36, 29, 55), 1));
    EXPECT_TRUE(Near(UiPixel(*game, 900, 282), Color(49, 45, 68), 1)) << "the focused name box";
    EXPECT_TRUE(Near(UiPixel(*game, 900, 405), Color(21, 17, 38), 1)) << "the description box";
    // Mixes 94% of the dimming colour with 6% of the earlier pixel; adding 0.5 makes the cast
    // round. A red of 100 gives 19.74 + 6 + 0.5 = 26.24, so 26.
    const auto dimmed = [&](int dim, int back) { return static_cast<int>(dim * 0.94f + back * 0.06f + 0.5f); };
    EXPECT_TRUE(Near(UiPixel(*game, outside.first, outside.second),
                     Color(dimmed(21, under.R), dimmed(17, under.G), dimmed(38, under.B)), 2));
}

} // namespace
} // namespace kitmoor::testing

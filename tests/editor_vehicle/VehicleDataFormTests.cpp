/*
 * Tests the vehicle data form as plain state, without drawing it: a form is opened from a record
 * or set up by hand, characters, focus moves or a new acquisition are fed in, and its fields are
 * read back. Focus and the replace flag link these calls, since a focus change arms replacement
 * and the next edit uses it up. Prices stay text until ParsePrices turns them into whole spyres or
 * dollar cents, or throws InvalidDataError. The last tests cover the line and slot row builders
 * and the body finish, which work on values passed to them.
 */
#include "editor/vehicle/BodyFinish.h"
#include "editor/vehicle/VehicleDataForm.h"

#include "support/Errors.h"
#include "support/Text.h"
#include "tests/calibration/CalibrationSamples.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using Form = VehicleDataForm;
using testing::MessageOf;
using testing::ScopedEnvironment;

// A form already past its first character, so typing appends.
Form Typing(int field, std::string text)
{
    // The chained conditional below yields a reference to one of three strings, so a field number
    // other than the name or description writes the price text.
    Form form;
    form.formFocus = field;
    form.replaceText = false;
    (field == Form::NameField ? form.formName : field == Form::DescriptionField ? form.formDescription : form.formPriceText) =
        std::move(text);
    return form;
}

// Uses the same mapping as Typing, so a test can write and read one field by number. The reference
// points into the form and lasts only as long as it does.
const std::string& TextOf(const Form& form)
{
    return form.formFocus == Form::NameField          ? form.formName
           : form.formFocus == Form::DescriptionField ? form.formDescription
                                                      : form.formPriceText;
}

// With the price left at 0 the record counts as unpriced, which decides how "auto" is resolved on
// opening.
LocalVehicle Car(std::string acquisition, std::int32_t price = 0)
{
    LocalVehicle car;
    car.Id = "local-car";
    car.Name = "Furia";
    car.Description = "Rápido";
    car.Rarity = "epico";
    car.Status = "ready";
    car.Acquisition = std::move(acquisition);
    car.Price = price;
    return car;
}

TEST(VehicleDataForm, TheFirstCharacterAfterAFocusChangeReplacesTheText)
{
    Form form = Form::Open(Car("spyres", 1200));
    EXPECT_EQ(form.formFocus, Form::NameField);
    EXPECT_TRUE(form.replaceText);
    // Opening arms replacement, so 'Z' discards "Furia" and 'a' is then appended, giving "Za".
    form.Type(U'Z');
    form.Type(U'a');
    EXPECT_EQ(form.formName, "Za");

    form.MoveFocus(1);
    EXPECT_EQ(form.formFocus, Form::DescriptionField);
    // With replacement armed, Backspace clears all of "Rápido" instead of its last letter, and it
    // uses up the flag. The x and y that follow are therefore appended, and the second Backspace
    // removes just the y.
    form.Type(Form::Backspace);
    EXPECT_EQ(form.formDescription, "") << "a Backspace right after the focus change empties the text";
    form.Type(U'x');
    form.Type(U'y');
    form.Type(Form::Backspace);
    EXPECT_EQ(form.formDescription, "x");

    // Tab moves on like the focus walk; the price comes after the acquisition.
    form.Type(Form::Tab);
    EXPECT_EQ(form.formFocus, Form::RarityField);
    form.Type(U'q');
    EXPECT_EQ(form.formRarity, "epico") << "a select field takes no typing";
    // From the rarity, field 3, the three Tabs pass fields 4 and 5 and land on the price, field 2.
    // The walk does not follow the numbers.
    for (int i = 0; i < 3; ++i) form.Type(Form::Tab);
    ASSERT_EQ(form.formFocus, Form::PriceField);
    // The opened price was "1200"; arriving by Tab armed replacement, so a single '7' is all that
    // remains.
    form.Type(U'7');
    EXPECT_EQ(form.formPriceText, "7");
}

TEST(VehicleDataForm, CharactersBeyondEachLimitAreDropped)
{
    struct Case {
        int Field;
        std::size_t Limit;
    };
    for (const Case& c : {Case{Form::NameField, 64}, Case{Form::DescriptionField, 400}, Case{Form::PriceField, 32}}) {
        // Starts one short of the limit, so '2' takes the last place and '3' is dropped. For the
        // name, 63 ones and a '2' make 64, and the text must still end in '2' afterwards.
        Form form = Typing(c.Field, std::string(c.Limit - 1, '1'));
        form.Type(U'2');
        EXPECT_EQ(Text::Length(TextOf(form)), c.Limit);
        form.Type(U'3');
        EXPECT_EQ(TextOf(form), std::string(c.Limit - 1, '1') + "2") << c.Field;
    }
}

TEST(VehicleDataForm, OnlyPrintableCharactersAreTyped)
{
    struct Case {
        char32_t Character;
        const char* Typed;
    };
    // The refused values include both ends of the control range 0x80 to 0x9F and a lone surrogate,
    // which has no valid UTF-8 form. 0xA0, the first value past that range, is accepted.
    const Case cases[] = {
        {0x1F, ""}, {0x7F, ""}, {0x80, ""}, {0x9F, ""}, {0x0D, ""}, {0xD800, ""},
        {U' ', " "}, {0xA0, "\u00A0"}, {U'ñ', "ñ"}, {0x1F697, "\U0001F697"},
    };
    for (const Case& c : cases) {
        Form form = Typing(Form::NameField, "");
        form.Type(c.Character);
        // The cast prints the code point as a hexadecimal number; a char32_t has no usable stream
        // output of its own.
        EXPECT_EQ(form.formName, c.Typed) << std::hex << static_cast<unsigned>(c.Character);
    }
}

TEST(VehicleDataForm, ACharacterOutsideTheBasicPlaneGoesInWholeOrNotAtAll)
{
    // Limits count UTF-16 units, and this character takes two. With 63 used, 65 would exceed 64,
    // so the text stays as it was rather than gaining half a pair.
    Form full = Typing(Form::NameField, std::string(63, 'a'));
    full.Type(0x1F697);
    EXPECT_EQ(full.formName, std::string(63, 'a'));

    Form room = Typing(Form::NameField, std::string(62, 'a'));
    room.Type(0x1F697);
    EXPECT_EQ(Text::Length(room.formName), 64u);
    // In the UTF-8 string the character is four bytes long. Removing fewer would leave a broken
    // sequence, which the validity check below would catch.
    room.Type(Form::Backspace);
    EXPECT_EQ(room.formName, std::string(62, 'a')) << "Backspace removes the pair whole";
    EXPECT_TRUE(Text::IsValidUtf8(room.formName));
}

TEST(VehicleDataForm, TheFocusOrderSkipsTheConversionUnlessItIsOffered)
{
    // The form is taken by value, so each walk starts from the name field and leaves the caller's
    // form where it was.
    const auto walk = [](Form form, int direction) {
        std::vector<int> seen;
        for (int i = 0; i < 10; ++i) {
            form.MoveFocus(direction);
            seen.push_back(form.formFocus);
        }
        return seen;
    };
    const Form offered = Form::Open(Car("spyres", 100));
    ASSERT_TRUE(offered.CanConvert());
    // Ten fields are reachable here, so the tenth step is back at 0. The backward walk is the same
    // ring read the other way.
    EXPECT_EQ(walk(offered, 1), (std::vector<int>{1, 3, 4, 5, 2, 6, 9, 7, 8, 0}));
    EXPECT_EQ(walk(offered, -1), (std::vector<int>{8, 7, 9, 6, 2, 5, 4, 3, 1, 0}));

    const Form free = Form::Open(Car("free"));
    EXPECT_FALSE(free.CanConvert());
    // Without field 9 the ring has nine stops: the ninth step returns to 0 and the tenth is
    // already at 1 again.
    EXPECT_EQ(walk(free, 1), (std::vector<int>{1, 3, 4, 5, 2, 6, 7, 8, 0, 1}));
    EXPECT_EQ(walk(free, -1), (std::vector<int>{8, 7, 6, 2, 5, 4, 3, 1, 0, 8}));

    // Neither can a press reach it.
    const Vector2 onConversion(700.0f, 560.0f);
    EXPECT_EQ(offered.FieldAt(onConversion), Form::ConvertField);
    EXPECT_EQ(free.FieldAt(onConversion), std::nullopt);
    // The name field's left edge lies between x = 340 and x = 360; a press outside it finds no
    // field rather than the nearest one.
    EXPECT_EQ(free.FieldAt({360.0f, 260.0f}), Form::NameField);
    EXPECT_EQ(free.FieldAt({340.0f, 260.0f}), std::nullopt);

    Form moved = offered;
    // Cleared by hand, so that the flag seen after the move can only come from MoveFocus.
    moved.replaceText = false;
    moved.MoveFocus(1);
    EXPECT_TRUE(moved.replaceText);
}

TEST(VehicleDataForm, SpyresPricesAreWholeNumbersOfTheCurrentCulture)
{
    // LC_ALL and LC_NUMERIC take precedence over LANG, so a value from the machine running the
    // test would otherwise hide the culture chosen in the loop.
    const ScopedEnvironment all("LC_ALL", nullptr);
    const ScopedEnvironment numeric("LC_NUMERIC", nullptr);
    struct Case {
        const char* Text;
        std::optional<std::int32_t> Spyres;
    };
    // Surrounding spaces and a sign are accepted. 99999999999 is beyond the 32-bit range, and
    // "1.000" is refused even under es_AR, where the point groups thousands, so it is read neither
    // as 1 nor as 1000.
    const Case cases[] = {{" -5 ", -5}, {"+7", 7}, {"1200", 1200}, {"12a", std::nullopt},
                          {"99999999999", std::nullopt}, {"", std::nullopt}, {"1.000", std::nullopt}};
    // The cast gives both list elements the type const char*; a bare nullptr beside a string would
    // leave the list without a common type.
    for (const char* lang : {static_cast<const char*>(nullptr), "es_AR.UTF-8"}) {
        const ScopedEnvironment locale("LANG", lang);
        for (const Case& c : cases) {
            Form form = Form::Open(Car("spyres"));
            form.formPriceText = c.Text;
            if (c.Spyres) {
                const Form::Prices prices = form.ParsePrices("local-car");
                EXPECT_EQ(prices.Spyres, *c.Spyres) << c.Text;
                EXPECT_FALSE(prices.Commerce);
            } else {
                EXPECT_EQ(MessageOf<InvalidDataError>([&] { form.ParsePrices("local-car"); }),
                          "Ingresá un precio válido en espyras.")
                    << c.Text;
            }
        }
    }
}

TEST(VehicleDataForm, DollarPricesAreCentsOfTheCar)
{
    LocalVehicle car = Car("money");
    // The amount is held in cents: 499 is shown as "4,99" with a comma, and text with either a
    // comma or a point reads back as 499.
    car.Commerce = CatalogCommerce("local-car", 499, "USD");
    Form form = Form::Open(car);
    EXPECT_EQ(form.formPriceText, "4,99");
    EXPECT_EQ(form.PriceCaption(), "PRECIO BASE EN USD");
    for (const char* typed : {"4.99", "4,99"}) {
        form.formPriceText = typed;
        const Form::Prices prices = form.ParsePrices("local-car");
        EXPECT_EQ(prices.Spyres, 0);
        EXPECT_EQ(prices.Commerce, CatalogCommerce("local-car", 499, "USD")) << typed;
    }
    // A third decimal would be a fraction of a cent, so the text is refused instead of being
    // rounded to 5,00.
    form.formPriceText = "4.999";
    EXPECT_NE(MessageOf<InvalidDataError>([&] { form.ParsePrices("local-car"); }), "");
    // A blank dollar price is not an error, unlike a blank price in spyres: it yields no commerce
    // record.
    form.formPriceText = " ";
    EXPECT_EQ(form.ParsePrices("local-car").Commerce, std::nullopt);
}

TEST(VehicleDataForm, SwitchingToDollarsEmptiesThePriceAndMakesADraft)
{
    Form form = Form::Open(Car("spyres", 1500));
    EXPECT_EQ(form.formPriceText, "1500");
    EXPECT_EQ(form.formStatus, "ready");
    // 1500 spyres must not turn into 1500 dollars, so the text is emptied, and a ready car without
    // a price falls back to draft.
    form.ChooseAcquisition("money");
    EXPECT_EQ(form.formAcquisition, "money");
    EXPECT_EQ(form.formPriceText, "");
    EXPECT_EQ(form.formStatus, "draft");
    form.formPriceText = "3,50";
    form.ChooseAcquisition("money");
    EXPECT_EQ(form.formPriceText, "3,50") << "the same mode changes nothing";
    form.ChooseAcquisition("reward");
    EXPECT_EQ(form.formPriceText, "0");
    // Choosing "reward" set the text to "0". Going from there to "spyres" keeps what the field
    // holds, so of these changes just the one to dollars empties it.
    form.formPriceText = "40";
    form.ChooseAcquisition("spyres");
    EXPECT_EQ(form.formPriceText, "40");
    EXPECT_EQ(form.AcquisitionRow(), 2);
}

TEST(VehicleDataForm, TheConversionPricesTheBodyBeforeAnythingIsApplied)
{
    Form form = Form::Open(Car("spyres", 900));
    EXPECT_EQ(form.PriceCaption(), "PRECIO EN ESPYRAS");
    EXPECT_EQ(form.PriceShown(false), "900");
    // Set directly, without a press on the field. Once the conversion is pending it is no longer
    // offered, and the caption and the shown price switch to the body.
    form.convertToBody = true;
    EXPECT_TRUE(form.BodyPrice());
    EXPECT_FALSE(form.CanConvert());
    EXPECT_EQ(form.PriceCaption(), "PRECIO DE LA CARROCERÍA");
    // The argument adds the caret "|", and a body price also carries its unit in front; the same
    // text was shown as plain "900" before the conversion.
    EXPECT_EQ(form.PriceShown(true), "Espyras 900|");
    form.ChooseAcquisition("money");
    EXPECT_EQ(form.PriceShown(false), "USD ");
    form.ChooseAcquisition("free");
    EXPECT_FALSE(form.BodyPrice()) << "only a sale prices the body";
    EXPECT_FALSE(form.CanConvert());

    // A car whose purchase model already sells body options prices the body from the start, so
    // there is nothing left to convert.
    LocalVehicle bodyOnly = Car("money");
    bodyOnly.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    EXPECT_TRUE(Form::Open(bodyOnly).BodyPrice());
    EXPECT_FALSE(Form::Open(bodyOnly).CanConvert());
    EXPECT_FALSE(Form::Open(Car("free")).CanConvert());
}

TEST(VehicleDataForm, TheOpenedFormResolvesTheStoredAcquisition)
{
    // "auto" is resolved by the price: 300 opens as a sale in spyres, and 0 opens as free.
    const Form automatic = Form::Open(Car("auto", 300));
    EXPECT_EQ(automatic.formAcquisition, "spyres");
    EXPECT_EQ(Form::Open(Car("auto")).formAcquisition, "free");
    EXPECT_EQ(automatic.formName, "Furia");
    EXPECT_EQ(automatic.formDescription, "Rápido");
    EXPECT_EQ(automatic.RarityRow(), 2);
    EXPECT_EQ(automatic.StatusRow(), 1);
    EXPECT_FALSE(automatic.convertToBody);
    EXPECT_EQ(automatic.formError, "");
}

TEST(VehicleDataForm, DescriptionLinesHoldEightyOneUnitsAndStopAtFive)
{
    EXPECT_TRUE(Form::DescriptionLines("").empty());
    // 486 units would fill six lines, and the sixth is dropped. A description at its limit of 400
    // plus a caret is 401 units, within the 405 that five full lines hold.
    const std::vector<std::string> lines = Form::DescriptionLines(std::string(81 * 6, 'd'));
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 81u);
    // One unit is left on the first line but the pair needs two, so it moves whole to the next
    // line and the first stays at 80.
    const std::vector<std::string> pair = Form::DescriptionLines(std::string(80, 'd') + "\U0001F697|");
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], std::string(80, 'd'));
    EXPECT_EQ(pair[1], "\U0001F697|");
}

TEST(VehicleDataForm, SlotRowsTellWhichFactoryPiecesCanBeOffered)
{
    NativeArticle wheel;
    wheel.Id = "wheel-ok";
    wheel.Kind = "wheel";
    wheel.Status = "ready";
    wheel.Acquisition = "spyres";
    wheel.Price = 50;
    wheel.Description = "Llantas livianas";
    std::vector<NativeArticle> articles;
    // The article is stored before its address is taken below. Adding another one afterwards could
    // reallocate the vector and leave the offer pointing at freed memory.
    articles.push_back(std::move(wheel));
    const CatalogReadiness::Offers offers{{"wheel-ok", &articles[0]}};
    GarageSelection equipment;
    equipment.Wheel = "wheel-ok";
    equipment.Cannon = "cannon-missing";
    const std::vector<UiChoice> rows = Form::SlotRows("spyres", equipment, offers, articles);
    ASSERT_EQ(rows.size(), 7u);
    // A compatible row carries the article's own description; a row to check carries the reason
    // instead. An equipped piece with no offer and an empty slot give different reasons.
    EXPECT_EQ(rows[0], (UiChoice{"RUEDAS · compatible", "Llantas livianas"}));
    EXPECT_EQ(rows[1], (UiChoice{"CAÑÓN · revisar", "falta una pieza publicable del catálogo"}));
    EXPECT_EQ(rows[2], (UiChoice{"LÁPIDA · revisar", "falta elegir una pieza"}));
    EXPECT_EQ(rows[6].Label, "MOTOR · revisar");
    // The same wheel has just a spyres price, so under "money" it stops being compatible.
    EXPECT_EQ(Form::SlotRows("money", equipment, offers, articles)[0],
              (UiChoice{"RUEDAS · revisar", "requiere un precio en USD"}));
}

TEST(BodyFinish, ChoosingAFinishSetsTheSwitchAndOnlyTheGameFinishItsMaterial)
{
    // The material values differ from the game finish's 0.15 and 0.45, so the checks can tell kept
    // values from overwritten ones.
    BodyCalibration custom;
    custom.Finish = 1.0f;
    custom.Metalness = 0.8f;
    custom.Roughness = 0.2f;
    custom.Red = 0.3f;
    EXPECT_EQ(BodyFinish::Current(custom), BodyFinish::Custom);
    EXPECT_EQ(BodyFinish::Current(BodyCalibration{}), BodyFinish::Original);

    const BodyCalibration game = BodyFinish::Chosen(custom, BodyFinish::Game);
    EXPECT_EQ(game.Finish, 1.0f);
    EXPECT_TRUE(game.GameFinish);
    EXPECT_EQ(game.Metalness, 0.15f);
    EXPECT_EQ(game.Roughness, 0.45f);
    EXPECT_EQ(game.Red, 0.3f);
    EXPECT_EQ(BodyFinish::Current(game), BodyFinish::Game);

    const BodyCalibration original = BodyFinish::Chosen(game, BodyFinish::Original);
    EXPECT_EQ(original.Finish, 0.0f);
    EXPECT_FALSE(original.GameFinish);
    // Choosing Original turns the switches off and leaves the material alone. After a detour
    // through Game the custom 0.8 is therefore gone, while going there straight from custom keeps
    // it.
    EXPECT_EQ(original.Metalness, 0.15f);
    const BodyCalibration kept = BodyFinish::Chosen(custom, BodyFinish::Original);
    EXPECT_EQ(kept.Metalness, 0.8f);
    EXPECT_EQ(kept.Roughness, 0.2f);
    EXPECT_EQ(kept.Red, 0.3f);

    const BodyCalibration again = BodyFinish::Chosen(custom, BodyFinish::Custom);
    EXPECT_EQ(again, custom);
    ASSERT_EQ(BodyFinish::Choices().size(), 3u);
    EXPECT_EQ(BodyFinish::Choices()[2].Label, "Personalizado");
}

} // namespace
} // namespace kitmoor

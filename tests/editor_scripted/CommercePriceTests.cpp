/*
 * Commits a price text in the article studio or in the car's data form and compares what is stored
 * with a row of the case table. A run picks the acquisition row in the choice dialog first, then
 * types and commits the text, then reads the model and the form's error. Priced runs reopen the
 * field at the end to see how the price is shown back. The studio branch returns before the car
 * branch begins, so a case exercises one form.
 */
#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/VehicleDataForm.h"
#include "tests/editor_scripted/ScenarioTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kitmoor::testing {
namespace {

using Form = VehicleDataForm;

enum class Where { Studio, Car };

// One run of the test. Where Cents is empty, Accepted tells two outcomes apart: a refused text, or
// an accepted commit that leaves no commerce.
struct PriceCase {
    // Becomes the test's name suffix once spaces turn into underscores, so it must be unique and
    // hold just letters, digits and spaces.
    const char* Name;
    Where Field;
    // The acquisition row chosen first: 5 dollars, 2 spyres.
    int Mode;
    // Committed before the text, when given.
    std::optional<std::string_view> Before;
    std::string_view Text;
    bool Accepted;
    // Cents in dollars; none for no commerce.
    std::optional<int> Cents;
    // Compared in the car branch alone, for an accepted text without cents.
    std::int32_t Spyres;
};

// Both are indexes passed to the dialog's Row, so they depend on the order in which the dialog
// lists its choices.
constexpr int MoneyRow = 5;
constexpr int SpyresRow = 2;

const PriceCase Cases[]{
    {"studio comma", Where::Studio, MoneyRow, std::nullopt, "4,99", true, 499, 0},
    {"car comma", Where::Car, MoneyRow, std::nullopt, "4,99", true, 499, 0},
    {"car point", Where::Car, MoneyRow, std::nullopt, "4.99", true, 499, 0},
    {"studio three decimals", Where::Studio, MoneyRow, std::nullopt, "4.999", false, std::nullopt, 0},
    {"car three decimals", Where::Car, MoneyRow, std::nullopt, "4.999", false, std::nullopt, 0},
    {"studio emptied", Where::Studio, MoneyRow, "4,99", "", true, std::nullopt, 0},
    {"car spyres", Where::Car, SpyresRow, std::nullopt, "1200", true, std::nullopt, 1200},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const PriceCase& c, std::ostream* out) { *out << c.Name; }

class CommercePrice : public ScenarioTest, public ::testing::WithParamInterface<PriceCase> {
protected:
    // Clicks the centre of a dialog row. The ASSERT returns from this helper, not from the test,
    // so the caller still runs its own checks after a dialog that was not open.
    static void Pick(CatalogEditorGame& game, int row)
    {
        NativeChoiceDialog& dialog = game.Context().choiceDialog;
        ASSERT_TRUE(dialog.IsOpen());
        const Rectangle r = dialog.Row(row);
        dialog.Update(MenuInput::PointedAt({static_cast<float>(r.Center().X), static_cast<float>(r.Center().Y)}, true),
                      0.0f);
    }

    static void Press(CatalogEditorGame& game, int field)
    {
        const Rectangle r = Form::Bounds[static_cast<std::size_t>(field)];
        game.MetadataInput(MenuInput::PointedAt({static_cast<float>(r.Center().X), static_cast<float>(r.Center().Y)}, true));
    }

    // The price entry of the studio's data tab, opened so the next character replaces its text.
    static void StudioCommit(CatalogEditorGame& game, std::string_view text)
    {
        // A fixed point on the data tab. The ASSERT below reports a layout in which it no longer
        // opens the price entry.
        game.ArticleClick(1000.0f, 354.0f);
        ASSERT_EQ(game.ArticleStudio().textField, "price");
        // An empty text has no first character to replace the old price, so one Backspace does it:
        // "4,99" becomes "" before the commit.
        if (text.empty()) game.ArticleText(Form::Backspace);
        for (const char c : text) game.ArticleText(static_cast<char32_t>(c));
        game.CommitArticleInput();
    }

    static void CarCommit(CatalogEditorGame& game, std::string_view text)
    {
        Press(game, Form::PriceField);
        for (const char c : text) game.MetadataText(static_cast<char32_t>(c));
        Press(game, Form::ApplyField);
    }
};

TEST_P(CommercePrice, TheCommitOfTheTypedPrice)
{
    const PriceCase& c = GetParam();
    // The shipped garage: the studio's preview composes its articles on a shipped car.
    const std::unique_ptr<CatalogEditorGame> game = Window(Start(false));
    if (!game) GTEST_SKIP() << "No display to open a window on";
    game->RunOneFrame();
    if (c.Field == Where::Studio) {
        game->EnterArticleStudio();
        game->ArticleModel().Create("wheel");
        game->RebuildArticle();
        game->SetArticleTab(ArticleTab::Data);
        // Opens the dialog that Pick requires, so the two calls belong together and in this order.
        game->ChooseAcquisition(*game->ArticleModel().Current());
        Pick(*game, c.Mode);
        if (c.Before) StudioCommit(*game, *c.Before);
        StudioCommit(*game, c.Text);

        const ArticleStudioState& a = game->ArticleStudio();
        const NativeArticle& article = *game->ArticleModel().Current();
        EXPECT_EQ(!a.textField, c.Accepted) << "an accepted price closes the entry";
        EXPECT_EQ(a.studioError.empty(), c.Accepted) << a.studioError;
        // Asserted rather than expected, because the next lines dereference the commerce when the
        // case has cents.
        ASSERT_EQ(article.Commerce.has_value(), c.Cents.has_value());
        if (c.Cents) {
            EXPECT_EQ(*article.Commerce, CatalogCommerce(*article.Id, *c.Cents, "USD"));
            // The accepted commit closed the entry, so a second click has to reopen it before the
            // buffer is read.
            game->ArticleClick(1000.0f, 354.0f);
            EXPECT_EQ(a.textBuffer, "4,99") << "shown back";
        } else if (c.Accepted) {
            EXPECT_EQ(article.Status, "draft");
        } else {
            EXPECT_EQ(a.textBuffer, c.Text) << "the refused text stays in the open field";
        }
        return;
    }

    // Works on a duplicate of the car and keeps its id, from which the expected commerce is built
    // below.
    const std::string id = game->Context().carModel->DuplicateVehicle();
    game->OpenMetadata();
    ASSERT_TRUE(game->Modes().formOpen);
    game->ChooseVehicleAcquisition();
    Pick(*game, c.Mode);
    CarCommit(*game, c.Text);

    const LocalVehicle& car = *game->EditingCar();
    EXPECT_EQ(!game->Modes().formOpen, c.Accepted);
    EXPECT_EQ(game->DataForm().fields.formError.empty(), c.Accepted) << game->DataForm().fields.formError;
    ASSERT_EQ(car.Commerce.has_value(), c.Cents.has_value());
    // A refused text enters neither branch: the open form, its error and the absent commerce are
    // its whole check.
    if (c.Cents) {
        EXPECT_EQ(*car.Commerce, CatalogCommerce(id, *c.Cents, "USD"));
        game->OpenMetadata();
        // The comma comes back even for the typed "4.99". The literal fits the 499 cents that the
        // priced rows share, so a row with another price would need its own text.
        EXPECT_EQ(game->DataForm().fields.formPriceText, "4,99") << "shown back";
    } else if (c.Accepted) {
        EXPECT_EQ(car.Price, c.Spyres);
        EXPECT_EQ(car.Acquisition, "spyres");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, CommercePrice, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<PriceCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in a parameter
                             // name, so "car comma" is registered as "car_comma".
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

} // namespace
} // namespace kitmoor::testing

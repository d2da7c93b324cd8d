/*
 * Compares the car being edited with a second one in the studio, from choosing the reference in
 * the picker to placing, framing and hiding it. The picker's list leaves out the selected car, and
 * applying the marked one builds a renderer for it that lives until the comparison is hidden or
 * another car takes its place. The tests go in through the picker's input, the toolbar's controls
 * or the window's methods, and read the shared state in Comparison() and Modes(). Most draw a
 * frame as well, so that the drawing code runs in that state.
 */
#include "editor/shell/ControlIds.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Picker = ComparisonPicker;

// The car screen of the small garage's first car ("car-a"), drawn once.
class ComparisonWindowTest : public EditorGameTest {
protected:
    // Returns null when no window can be opened, which STUDIO_OR_SKIP turns into a skipped test.
    std::unique_ptr<CatalogEditorGame> OpenStudio()
    {
        auto game = Open(true);
        if (!game) return nullptr;
        game->Modes().catalogHomeOn = false;
        // The home was left by setting its flag, so the car's model is rebuilt by hand before the
        // first frame draws it.
        game->RebuildModel();
        Frames(*game, 1);
        return game;
    }

    // Picks the car from the picker and applies it in the given mode.
    static void Compare(CatalogEditorGame& game, const std::string& id, bool beside)
    {
        // Follows the user's path, so a reference that cannot be built leaves the picker open just
        // as it would on the screen. A failed ASSERT ends only this helper, and the calling test
        // goes on.
        game.ChooseComparison();
        ASSERT_TRUE(game.Modes().comparisonPickerOpen);
        const std::vector<std::string> items = game.ComparisonItems();
        const auto at = std::find(items.begin(), items.end(), id);
        ASSERT_NE(at, items.end()) << id;
        // Mark takes a position in the list, and that has to be the same list the id was looked up
        // in.
        game.Comparison().Mark(static_cast<int>(at - items.begin()), items);
        game.Comparison().comparisonPickerMode = beside;
        game.ApplyComparison();
    }

    // Takes a point in layout units. UiRect turns it into surface pixels, and the top left corner
    // of the result is read.
    static Color LogicalPixel(const CatalogEditorGame& game, int x, int y)
    {
        const Rectangle r = game.Context().surface->UiRect({x, y, 1, 1});
        return UiPixel(game, r.X, r.Y);
    }

    static bool Inside(const BoundingBox& outer, const BoundingBox& inner)
    {
        // Leaves room for rounding, so boxes that share a side count as inside.
        const float e = 1e-4f;
        return inner.Min.X >= outer.Min.X - e && inner.Min.Y >= outer.Min.Y - e && inner.Min.Z >= outer.Min.Z - e &&
               inner.Max.X <= outer.Max.X + e && inner.Max.Y <= outer.Max.Y + e && inner.Max.Z <= outer.Max.Z + e;
    }
};

// A macro and not a function, because it declares the game in the test's own scope and GTEST_SKIP
// returns from the function it stands in.
#define STUDIO_OR_SKIP(game)                                                                                     \
    auto game = OpenStudio();                                                                                    \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(ComparisonWindowTest, TheSelectedCarIsNeverACandidateAndAnEmptyListComparesNothing)
{
    STUDIO_OR_SKIP(game);
    EXPECT_EQ(game->ComparisonItems(), (std::vector<std::string>{"car-b", "car-fit"}));
    game->ChooseComparison();
    for (const char c : std::string("zzz")) game->ComparisonText(static_cast<unsigned char>(c));
    EXPECT_EQ(game->Comparison().comparisonSearch, "") << "typing counts only in the search";
    // Tab moves on to the search; the same letters typed before it went nowhere.
    game->ComparisonText('\t');
    for (const char c : std::string("zzz")) game->ComparisonText(static_cast<unsigned char>(c));
    EXPECT_TRUE(game->ComparisonItems().empty());
    EXPECT_EQ(game->Comparison().comparisonMarked, std::nullopt);
    // Puts the focus straight on the compare button. With nothing marked, confirming there must
    // leave the picker open.
    game->Comparison().comparisonZone = Picker::Compare;
    game->ComparisonInput(Confirm(), 0.0f);
    EXPECT_TRUE(game->Modes().comparisonPickerOpen);
    EXPECT_FALSE(game->Modes().comparisonShown);
    Frames(*game, 1);
}

TEST_F(ComparisonWindowTest, ReopeningThePickerMarksTheCurrentReference)
{
    STUDIO_OR_SKIP(game);
    Compare(*game, "car-fit", true);
    ASSERT_TRUE(game->Modes().comparisonShown);
    EXPECT_FALSE(game->Modes().comparisonPickerOpen);
    EXPECT_EQ(game->Context().focusId, ControlId::Compare);
    game->ChooseComparison();
    EXPECT_EQ(game->Comparison().comparisonMarked, "car-fit");
    // The candidates are car-b and car-fit, so car-fit is at index 1, and not at the 0 a fresh
    // picker starts from.
    EXPECT_EQ(game->Comparison().comparisonSelection, 1);
    EXPECT_TRUE(game->Comparison().comparisonPickerMode);
    // Escape closes it and leaves the reference alone.
    game->ComparisonInput(Cancel(), 0.0f);
    EXPECT_FALSE(game->Modes().comparisonPickerOpen);
    EXPECT_TRUE(game->Modes().comparisonShown);
}

// The reference is moved so that its left side lies one gap to the right of the edited car's right
// side. The gap is 18 % of the wider car but at least 0.3. With a right side at 0.9, a left side
// at -0.8 and a wider car of 1.8, the gap is 0.324 and the offset 2.024, which puts the
// reference's left side at 1.224.
TEST_F(ComparisonWindowTest, BesideTheGapFollowsTheWiderCarAndShowingWheelsWidensIt)
{
    STUDIO_OR_SKIP(game);
    game->Studio().showWheels = false;
    Compare(*game, "car-b", true);
    const BoundingBox edited = game->PreviewBounds();
    const BoundingBox body = game->ReferenceBounds();
    EXPECT_EQ(body, game->Comparison().referenceRenderer->MeshBounds("body"));
    const float wider = std::max(edited.Max.X - edited.Min.X, body.Max.X - body.Min.X);
    EXPECT_NEAR(game->ComparisonOffset().X, edited.Max.X - body.Min.X + std::max(0.3f, 0.18f * wider), 1e-4f);

    game->Studio().showWheels = true;
    const BoundingBox withWheels = game->ReferenceBounds();
    EXPECT_LT(withWheels.Min.X, body.Min.X) << "the small garage's wheels stand out of the body";
    // The right-hand side still uses the bounds taken without wheels, so the offset has to grow by
    // what the wheels add.
    EXPECT_GT(game->ComparisonOffset().X, edited.Max.X - body.Min.X + std::max(0.3f, 0.18f * wider));
    Frames(*game, 1);
}

TEST_F(ComparisonWindowTest, OverlaidTheReferenceIsCentredAndTheFramingCoversBoth)
{
    STUDIO_OR_SKIP(game);
    Compare(*game, "car-b", false);
    EXPECT_EQ(game->ComparisonOffset(), Vector3::Zero);
    const BoundingBox scene = game->ComparisonSceneBounds(game->PreviewBounds());
    EXPECT_TRUE(Inside(scene, game->ReferenceBounds()));
    EXPECT_TRUE(Inside(scene, game->PreviewBounds()));
    Frames(*game, 1);

    // Only the flag is set, without applying again, so the offset and the bounds must be worked
    // out from the current mode on each call.
    game->Comparison().comparisonSideBySide = true;
    const BoundingBox beside = game->ComparisonSceneBounds(game->PreviewBounds());
    // Beside the edited car, the framing has to cover the reference where it is drawn, that is,
    // after the offset.
    EXPECT_TRUE(Inside(beside, Picker::Moved(game->ReferenceBounds(), game->ComparisonOffset())));
}

TEST_F(ComparisonWindowTest, TheSameReferenceAgainSwitchesTheModeAndKeepsItsRenderer)
{
    STUDIO_OR_SKIP(game);
    Compare(*game, "car-b", true);
    // Kept only to compare addresses: a change of mode alone must not build the renderer again.
    // The Comparison state owns it, so the pointer must not be used once another reference is
    // applied.
    const CatalogRenderer* first = game->Comparison().referenceRenderer.get();
    ASSERT_NE(first, nullptr);
    Compare(*game, "car-b", false);
    EXPECT_EQ(game->Comparison().referenceRenderer.get(), first);
    EXPECT_FALSE(game->Comparison().comparisonSideBySide);
    Compare(*game, "car-fit", false);
    EXPECT_EQ(game->Comparison().referenceId, "car-fit");

    game->HideComparison();
    EXPECT_FALSE(game->Modes().comparisonShown);
    EXPECT_EQ(game->Comparison().referenceRenderer, nullptr);
    EXPECT_EQ(game->Comparison().referenceId, std::nullopt);
}

TEST_F(ComparisonWindowTest, AReferenceThatCannotBeBuiltKeepsThePickerAndThePreviousReference)
{
    STUDIO_OR_SKIP(game);
    Compare(*game, "car-fit", true);
    // Takes away the body's mesh after the window is open, so car-b is still listed and fails only
    // when its renderer is built.
    std::filesystem::remove(garage.Garage() / "car-b-body.mesh");
    Compare(*game, "car-b", true);
    EXPECT_TRUE(game->Modes().comparisonPickerOpen);
    EXPECT_TRUE(game->Comparison().comparisonNotice.starts_with("No se pudo cargar la referencia: "))
        << game->Comparison().comparisonNotice;
    // The new renderer has to be complete before the old one is let go; otherwise this failure
    // would leave no reference at all.
    EXPECT_EQ(game->Comparison().referenceId, "car-fit");
    EXPECT_TRUE(game->Modes().comparisonShown);
    EXPECT_NE(game->Comparison().referenceRenderer, nullptr);
}

// A car is not compared with itself, so rebuilding the model for the car that was the reference
// ends the comparison and frees its renderer.
TEST_F(ComparisonWindowTest, SelectingTheReferenceCarClosesTheComparison)
{
    STUDIO_OR_SKIP(game);
    Compare(*game, "car-b", true);
    game->Context().carModel->Select("car-b");
    game->RebuildModel();
    EXPECT_FALSE(game->Modes().comparisonShown);
    EXPECT_EQ(game->Comparison().referenceRenderer, nullptr);
}

TEST_F(ComparisonWindowTest, TheMarkedCardIsFramedInCyan)
{
    STUDIO_OR_SKIP(game);
    game->ChooseComparison();
    ASSERT_EQ(game->Comparison().comparisonMarked, "car-b");
    Frames(*game, 1);
    const Rectangle marked = Picker::Card(0);
    const Rectangle other = Picker::Card(1);
    // One unit left of the card, as the frame is drawn outside its bounds. The second card is read
    // at the same place to show that the colour depends on the mark.
    EXPECT_EQ(LogicalPixel(*game, marked.X - 1, marked.Y + marked.Height / 2), Color(57, 217, 238));
    EXPECT_EQ(LogicalPixel(*game, other.X - 1, other.Y + other.Height / 2), Color(64, 58, 84));
}

TEST_F(ComparisonWindowTest, ClicksMarkCardsAndTheButtonsActAtOnce)
{
    STUDIO_OR_SKIP(game);
    game->ChooseComparison();
    // Sends one click at the middle of the rectangle. A single click is enough for a button, with
    // no confirm after it.
    const auto click = [&](Rectangle r) { game->ComparisonInput(ClickAt(Middle(r)), 0.0f); };
    click(Picker::Card(1));
    EXPECT_EQ(game->Comparison().comparisonMarked, "car-fit");
    click(Picker::ZoneBounds(Picker::Overlaid));
    EXPECT_FALSE(game->Comparison().comparisonPickerMode);
    click(Picker::ZoneBounds(Picker::Compare));
    EXPECT_TRUE(game->Modes().comparisonShown);
    EXPECT_EQ(game->Comparison().referenceId, "car-fit");
    EXPECT_FALSE(game->Comparison().comparisonSideBySide);
    EXPECT_EQ(game->Context().carModel->Message(), "Comparando con " +
                                                       game->Context().carModel->Catalog().ItemName(0, "car-fit").value() +
                                                       " · misma escala");
    Frames(*game, 1);
}

TEST_F(ComparisonWindowTest, TheToolbarSwitchesTheModeAndHidesTheReference)
{
    STUDIO_OR_SKIP(game);
    game->ActivateControl(ControlId::Compare);
    ASSERT_TRUE(game->Modes().comparisonPickerOpen);
    // Nothing is marked by hand: opening the picker without a reference marks the first candidate,
    // which is car-b.
    game->ApplyComparison();
    ASSERT_TRUE(game->Modes().comparisonShown);
    EXPECT_EQ(game->Comparison().referenceId, "car-b");
    game->ActivateControl(ControlId::CompareOverlaid);
    EXPECT_FALSE(game->Comparison().comparisonSideBySide);
    game->ActivateControl(ControlId::CompareSideBySide);
    EXPECT_TRUE(game->Comparison().comparisonSideBySide);
    Frames(*game, 1);
    game->ActivateControl(ControlId::HideComparison);
    EXPECT_FALSE(game->Modes().comparisonShown);
    EXPECT_EQ(game->Comparison().referenceRenderer, nullptr);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Draws parts of the editor's interface into its off-screen target and compares single pixels with
 * expected colours, then drives typing, number entry, focus order, sliders and opacity through the
 * game object and checks the state left behind. Each test opens its own game, or is skipped when
 * no window can be opened, and sets the mode flags that decide what is drawn and where input goes.
 * Pixel tests go through Render, which also records the target's width; At and the calls of
 * Brightest rely on it.
 */
#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "editor/shell/TextEntry.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/SpriteBatch.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

using Id = ControlId;

bool Has(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

class EditorControlsWindow : public EditorGameTest {
protected:
    // Counts the entries directly inside the recovery folder. directory_iterator throws on a
    // missing path, so a folder that has not been created yet is answered with 0 first.
    std::size_t RecoveryFiles() const
    {
        const fs::path recovery = Workspace() / EditorWorkspace::RecoveryFolder;
        if (!fs::exists(recovery)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(recovery), fs::directory_iterator()));
    }

    // One interface pass over a known clear colour, read back.
    template <class Draw>
    std::vector<Color> Render(CatalogEditorGame& game, Color clear, Draw draw)
    {
        EditorContext& c = game.Context();
        c.surface->Begin(2, 4);
        game.GraphicsDevice().Clear(clear);
        game.BeginUi();
        draw();
        // The batch is closed before the read: a sprite batch may hold its draws until End, and
        // GetData would then return pixels without them.
        c.spriteBatch->End();
        const RenderTarget2D& target = *c.surface->UiTarget();
        std::vector<Color> pixels(static_cast<std::size_t>(target.Width()) * target.Height());
        target.GetData(pixels);
        width_ = target.Width();
        return pixels;
    }

    // Needs a Render first, since width_ starts at 0, and a point inside the target, because the
    // index is not checked. On a target 1280 wide, (10, 2) is index 2 * 1280 + 10 = 2570.
    Color At(const std::vector<Color>& pixels, int x, int y) const
    {
        return pixels[static_cast<std::size_t>(y) * width_ + x];
    }

    int width_ = 0;
};

// The brightest pixel of an area, by its red channel.
Color Brightest(const std::vector<Color>& pixels, int width, Rectangle area)
{
    // The comparison below is strict, so an empty area gives black, and so does one whose pixels
    // all have red 0, whatever their green and blue.
    Color best(0, 0, 0);
    for (int y = area.Y; y < area.Y + area.Height; ++y)
        for (int x = area.X; x < area.X + area.Width; ++x) {
            const Color p = pixels[static_cast<std::size_t>(y) * width + x];
            if (p.R > best.R) best = p;
        }
    return best;
}

TEST_F(EditorControlsWindow, StudioButtonsShowFocusPrimaryAndDisabledAndATickedBoxIsCyanWithItsMark)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    game->Context().focusId = Id::Undo;
    const auto pixels = Render(*game, Color(0, 0, 0), [&] {
        // The flags after the label are primary, active and enabled, as the pixels below show:
        // accent fill for SaveCar, yellow frame and muted label for BaseCalibration.
        game->StudioButton(Id::Undo, "DESHACER", false, false, true);
        game->StudioButton(Id::SaveCar, "GUARDAR", true, false, true);
        game->StudioButton(Id::BaseCalibration, "BASE", false, true, false);
        game->CheckBox(Id::ShowBody, "CARROCERÍA", true);
    });
    // Frames are one pixel outside the button, half covered by the rounded mask over black.
    EXPECT_TRUE(Near(At(pixels, 927, 710), Color(28, 108, 119), 3));
    EXPECT_TRUE(Near(At(pixels, 935, 700), EditorPalette::StudioFill, 1));
    EXPECT_TRUE(Near(At(pixels, 933, 47), Color(32, 29, 42), 3));
    EXPECT_TRUE(Near(At(pixels, 940, 30), EditorPalette::Accent, 1));
    // An active frame is yellow; a disabled label is the muted colour at 40 % over the fill.
    EXPECT_TRUE(Near(At(pixels, 1089, 710), Color(128, 108, 31), 3));
    // Glyph edges blend into the fill, so the brightest pixel comes closest to the label's own
    // colour. Above 60 means that text was drawn at all; at most 90 keeps it well under the 150
    // that an enabled label passes in the next test.
    const Color label = Brightest(pixels, width_, Rectangle(1100, 702, 55, 18));
    EXPECT_GT(label.R, 60);
    EXPECT_LE(label.R, 90);
    EXPECT_TRUE(Near(At(pixels, 29, 750), EditorPalette::Focus, 1));
    EXPECT_TRUE(Near(At(pixels, 33, 746), EditorPalette::Focus, 1));
    EXPECT_TRUE(Near(At(pixels, 36, 748), EditorPalette::Light, 2));
}

TEST_F(EditorControlsWindow, TheCarsUndoAndRedoEnableWithItsHistory)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    EditorWorkspace& cars = *game->Context().carModel;
    // The labels of "DESHACER" (928, 695, 73, 31) and "REHACER" (1009, 695, 73, 31): muted at 40 %
    // while disabled, light while enabled.
    const auto enabled = [&](Rectangle button) {
        const auto pixels = Render(*game, Color(0, 0, 0), [&] { game->DrawEditorUi(); });
        return Brightest(pixels, width_, button).R > 150;
    };
    // The button rectangles drawn in by 2 pixels at the sides and 7 at the top, so a bright frame
    // cannot pass for an enabled label.
    const Rectangle undo(930, 702, 69, 18);
    const Rectangle redo(1011, 702, 69, 18);
    EXPECT_FALSE(enabled(undo));
    EXPECT_FALSE(enabled(redo));
    ASSERT_TRUE(cars.Change(0, 0.01f, false));
    EXPECT_TRUE(enabled(undo));
    EXPECT_FALSE(enabled(redo));
    cars.Undo();
    EXPECT_FALSE(enabled(undo));
    EXPECT_TRUE(enabled(redo));
}

TEST_F(EditorControlsWindow, TheBigHomeButtonsShowDisabledWhileTheSharedCatalogRefreshes)
{
    OPEN_OR_SKIP(game, true);
    ASSERT_TRUE(game->Modes().catalogHomeOn);
    game->Context().focusId = Id::CloseEditor;
    const auto draw = [&] {
        game->Button(Id::NewItem, "NUEVO", true);
        game->Button(Id::CloseEditor, "CERRAR", false);
    };
    // New item (1025, 103, 229, 46) and close (1116, 27, 138, 40), near their top-left corners.
    const auto normal = Render(*game, Color(0, 0, 0), draw);
    EXPECT_TRUE(Near(At(normal, 1035, 106), EditorPalette::Accent, 1));
    EXPECT_TRUE(Near(At(normal, 1126, 30), EditorPalette::Fill, 1));
    EXPECT_TRUE(Near(At(normal, 1130, 26), Color(28, 108, 119), 4));

    game->Modes().loadingMessage = "Actualizando el catálogo compartido";
    const auto loading = Render(*game, Color(0, 0, 0), draw);
    EXPECT_TRUE(Near(At(loading, 1035, 106), EditorPalette::Fill, 1));
    // Close has the same fill in both states. What tells them apart is the frame pixel below,
    // which falls back to the black clear colour although focusId has not changed.
    EXPECT_TRUE(Near(At(loading, 1126, 30), EditorPalette::Fill, 1));
    EXPECT_TRUE(Near(At(loading, 1130, 26), Color(0, 0, 0), 1));
}

TEST_F(EditorControlsWindow, TheCloseConfirmationDimsTheScreenAndShowsItsButtons)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    game->Modes().closeConfirm = true;
    game->Context().focusId = Id::KeepEditing;
    game->Context().carModel->Notice("");
    // Unequal channels make the mix easy to check: 200 * 0.12 + 21 * 0.88 is about 42, 100 * 0.12
    // + 17 * 0.88 about 27, and 50 * 0.12 + 38 * 0.88 about 39.
    const Color clear(200, 100, 50);
    const auto pixels = Render(*game, clear, [&] { game->DrawStatus(); });
    // (21, 17, 38) at 88 % over the clear colour.
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{1270, 790}, std::pair{640, 100}})
        EXPECT_TRUE(Near(At(pixels, x, y), Color(42, 27, 39), 1)) << x << ", " << y;
    EXPECT_TRUE(Near(At(pixels, 340, 300), EditorPalette::Fill, 1));
    EXPECT_TRUE(Near(At(pixels, 400, 477), EditorPalette::Accent, 1));
    EXPECT_TRUE(Near(At(pixels, 690, 477), EditorPalette::Fill, 1));
    EXPECT_TRUE(Near(At(pixels, 400, 473), EditorPalette::Focus, 1));

    // Another overlay open first hides it: the data form dims with its own 94 %.
    game->Modes().formOpen = true;
    const auto covered = Render(*game, clear, [&] { game->DrawStatus(); });
    // closeConfirm is still set. One layer at 94 % leaves red at 200 * 0.06 + 21 * 0.94, about 32;
    // with the confirmation's own dimming as well it would be about 22.
    EXPECT_TRUE(Near(At(covered, 10, 10), Color(32, 22, 39), 2));
    EXPECT_TRUE(Near(At(covered, 400, 500), EditorPalette::Fill, 1)) << "no confirmation button";
}

TEST_F(EditorControlsWindow, TheCarScreenNoticeTurnsToTheErrorColourOnAFailure)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    const Rectangle line(22, 784, 400, 16);
    struct NoticeCase {
        const char* Notice;
        bool Error;
    };
    for (const NoticeCase& c : {NoticeCase{"VALOR INVÁLIDO: 0,05 A 5,00", true},
                                NoticeCase{"NO SE PUDO GUARDAR / DISCO LLENO", true},
                                NoticeCase{"BORRADOR PROTEGIDO / GUARDAR PARA APLICAR", false}}) {
        game->Context().carModel->Notice(c.Notice);
        const auto pixels = Render(*game, Color(0, 0, 0), [&] { game->DrawStatus(); });
        const Color brightest = Brightest(pixels, width_, line);
        ASSERT_GT(brightest.R, 60) << c.Notice;
        // Error text is far redder than green; the muted colour is nearly grey.
        EXPECT_EQ(brightest.G * 10 < brightest.R * 6, c.Error) << c.Notice;
    }
}

TEST_F(EditorControlsWindow, TypingIntoTheSearchReturnsToTheFirstPageAndOffersTheClearControl)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    HomeState& home = game->Home();
    ASSERT_TRUE(modes.catalogHomeOn);
    EXPECT_FALSE(Has(game->ControlIds(), Id::ClearSearch));

    modes.searchActive = true;
    home.browserPage = 2;
    game->TextInput(U'm');
    EXPECT_EQ(home.searchQuery, "m");
    EXPECT_EQ(home.browserPage, 0);
    EXPECT_TRUE(Has(game->ControlIds(), Id::ClearSearch));

    // Backspace on an empty search changes only the page.
    game->TextInput(TextEntry::Backspace);
    home.browserPage = 1;
    game->TextInput(TextEntry::Backspace);
    EXPECT_EQ(home.searchQuery, "");
    EXPECT_EQ(home.browserPage, 0);

    // A full search drops the character but still returns to the first page.
    home.searchQuery = std::string(60, 'a');
    home.browserPage = 3;
    game->TextInput(U'b');
    EXPECT_EQ(home.searchQuery, std::string(60, 'a'));
    EXPECT_EQ(home.browserPage, 0);

    // An open overlay takes the typing before the search.
    home.searchQuery.clear();
    modes.closeConfirm = true;
    game->TextInput(U'x');
    // The first overlay is closed before the second opens, so each is shown to hold back the
    // typing by itself while searchActive stays on.
    modes.closeConfirm = false;
    modes.categoryPickerOpen = true;
    game->TextInput(U'y');
    EXPECT_EQ(home.searchQuery, "");
}

TEST_F(EditorControlsWindow, TypedDigitsGoToTheNumberFieldAndCommittingTakesAValidValueOnly)
{
    OPEN_OR_SKIP(game, true);
    // Stays in force to the end of the test: "1,25" has to commit as 1.25, with a decimal comma.
    const CultureScope spanish("es_AR.UTF-8");
    EditorModes& modes = game->Modes();
    EditorWorkspace& cars = *game->Context().carModel;
    modes.catalogHomeOn = false;
    modes.numberField = Id::FirstField;
    modes.numberText = "1.000";
    modes.replaceNumber = true;
    // With replaceNumber set, the first digit takes the place of "1.000" instead of being added to
    // it, and the 'x' is dropped.
    for (char32_t c : {U'1', U'x', U',', U'2', U'5'}) game->TextInput(c);
    EXPECT_EQ(modes.numberText, "1,25");
    ASSERT_TRUE(game->CommitNumber());
    EXPECT_EQ(modes.numberField, -1);
    EXPECT_FLOAT_EQ(cars.Document().Current().Value(0), 1.25f);

    modes.numberField = Id::FirstField;
    modes.numberText = "abc";
    // A refused commit keeps the field open with its text, so the entry can be corrected, and
    // leaves the car at the last valid value.
    EXPECT_FALSE(game->CommitNumber());
    EXPECT_EQ(modes.numberField, Id::FirstField);
    EXPECT_EQ(modes.numberText, "abc");
    EXPECT_EQ(cars.Message(), "VALOR INVÁLIDO: 0,05 A 5,00");
    EXPECT_FLOAT_EQ(cars.Document().Current().Value(0), 1.25f);

    modes.numberField = -1;
    EXPECT_TRUE(game->CommitNumber());
}

TEST_F(EditorControlsWindow, TheDataFormTakesTheFocusFirstOnALocalCarOnly)
{
    WriteLocal("local-car", StandingBody());
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    game->Modes().catalogHomeOn = false;
    cars.Select("car-a");
    std::vector<int> ids = game->ControlIds();
    EXPECT_FALSE(Has(ids, Id::CarData));
    EXPECT_EQ(ids.front(), Id::SectionList);
    // Bounds answers even for a control that ControlIds leaves out, so a rectangle alone does not
    // mean that the control is on offer.
    EXPECT_EQ(game->Bounds(Id::CarData), Rectangle(18, 96, 162, 36));

    cars.Select("local-car");
    ids = game->ControlIds();
    EXPECT_EQ(ids.front(), Id::CarData);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), Id::CarData), 1);

    game->Modes().comparisonShown = true;
    ids = game->ControlIds();
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.begin() + 5), (std::vector<int>{34, 46, 47, 48, 45}));

    // The catalog home answers its own table.
    game->Modes().catalogHomeOn = true;
    EXPECT_EQ(game->Bounds(Id::CatalogSearch), Rectangle(288, 103, 506, 46));
    EXPECT_TRUE(game->Bounds(Id::SaveCar).IsEmpty());
    EXPECT_TRUE(game->Hit(Id::CatalogSearch, {288.0f, 103.0f}));
    // 288 + 506 = 794: the left edge belongs to the control, the right edge does not.
    EXPECT_FALSE(game->Hit(Id::CatalogSearch, {794.0f, 103.0f}));
}

TEST_F(EditorControlsWindow, EndingASliderClosesItsUndoStepAndWritesTheRecoveryCopy)
{
    OPEN_OR_SKIP(game, true);
    EditorModes& modes = game->Modes();
    EditorWorkspace& cars = *game->Context().carModel;
    modes.catalogHomeOn = false;
    modes.sliderField = Id::FirstField;
    // Opens the gesture that EndSlider closes. Both changes below fall inside it, and no recovery
    // file is written until it ends.
    cars.Document().BeginGesture();
    ASSERT_TRUE(cars.Change(0, 0.1f, false));
    ASSERT_TRUE(cars.Change(0, 0.1f, false));
    EXPECT_EQ(RecoveryFiles(), 0u);
    game->EndSlider();
    EXPECT_EQ(modes.sliderField, -1);
    EXPECT_EQ(RecoveryFiles(), 1u);
    const float end = cars.Document().Current().Value(0);
    cars.Undo();
    // Undo(true) redoes, so the value must come back to the one the drag ended on.
    cars.Undo(true);
    EXPECT_FLOAT_EQ(cars.Document().Current().Value(0), end);

    // A second end, with no drag, writes nothing more and keeps the notice.
    cars.Notice("x");
    game->EndSlider();
    EXPECT_EQ(cars.Message(), "x");
}

TEST_F(EditorControlsWindow, TheOpacityNeverGoesBelowItsFloor)
{
    OPEN_OR_SKIP(game, true);
    game->Modes().catalogHomeOn = false;
    game->SetOpacity(-900.0f);
    EXPECT_FLOAT_EQ(game->Opacity(), 0.15f);
    // The argument is not the opacity itself: 389.5 gives 0.5, while values far out on either side
    // stop at 0.15 and 1.
    game->SetOpacity(389.5f);
    EXPECT_FLOAT_EQ(game->Opacity(), 0.5f);
    game->SetOpacity(2000.0f);
    EXPECT_FLOAT_EQ(game->Opacity(), 1.0f);
}

} // namespace
} // namespace kitmoor::testing

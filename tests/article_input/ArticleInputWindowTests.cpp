/*
 * Plays a user at the article studio: a window is opened on one new article, synthetic clicks,
 * keys, mouse states and characters are fed in, and the article model, the studio state and the
 * files in the store are then compared with what that input should leave. Clicks and keys go
 * through Frame, which runs one studio update, while characters go straight to the window's text
 * input. Some tests set up their state by editing the model directly, so they rebuild the studio
 * where it has to follow. The later tests cover saving, archiving and dropped files, and those
 * that depend on the window's own loop run whole frames instead.
 */
#include "editor/article/ArticleControls.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/shell/CatalogEditorGame.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Files.h"
#include "support/ImageHeaders.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Text.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/MenuInputs.h"
#include "tests/editor_shell/ReadableEffects.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Rules = ArticleStudioRules;

// The article studio of a scripted window, open on one new article of a kind, driven a frame at a
// time with synthetic input.
class ArticleInputTest : public EditorGameTest {
protected:
    // Prepares the garage before a test opens its window on it.
    ArticleInputTest() { UseReadableEffects(garage); }

    // Null when no window could be opened, which STUDIO_OR_SKIP turns into a skip. The order
    // matters: the kind is selected before the article of that kind is created, and because Create
    // acts on the model alone, RebuildArticle has to follow before the studio's state is used.
    std::unique_ptr<CatalogEditorGame> StudioOn(int kind)
    {
        auto game = Open(true);
        if (!game) return nullptr;
        game->EnterArticleStudio();
        game->SelectArticleKind(kind);
        game->ArticleModel().Create(Rules::Kind(kind));
        game->RebuildArticle();
        EXPECT_EQ(game->ArticleStudio().studioError, "");
        return game;
    }

    // Runs a single studio update. The keyboard and mouse are copied to the previous state
    // afterwards, so a key passed in two successive calls counts as held the second time, and one
    // left out of a call counts as released. The input is then cleared so that a click cannot be
    // seen again by a later whole frame.
    static void Frame(CatalogEditorGame& game, const MenuInput& input, KeyboardState keyboard = {},
                      MouseState mouse = {})
    {
        EditorContext& c = game.Context();
        c.input = input;
        c.keyboard = keyboard;
        c.mouse = mouse;
        game.UpdateArticleStudio();
        c.previousKeyboard = c.keyboard;
        c.previousMouse = c.mouse;
        c.input = MenuInput();
    }

    static void Press(CatalogEditorGame& game, float x, float y) { Frame(game, ClickAt({x, y})); }
    static void Press(CatalogEditorGame& game, Rectangle r) { Frame(game, ClickAt(Middle(r))); }

    // Sends the characters one by one without running a frame, so the buffer can be checked before
    // anything confirms or cancels the entry.
    static void Type(CatalogEditorGame& game, std::u32string_view text)
    {
        for (const char32_t c : text) game.TextInput(c);
    }

    // Dereferences without a check, so an article must be open.
    static const NativeArticle& Current(CatalogEditorGame& game) { return *game.ArticleModel().Current(); }

    // The whole article as one line of JSON. Comparing it before and after an action catches a
    // change to any stored value, not just to the one under test.
    static std::string Text(CatalogEditorGame& game) { return JsonWriter::Compact(Current(game).Json().get()); }

    // The mouse at an interface point, mapped into the window.
    static MouseState MouseAt(CatalogEditorGame& game, float x, float y, bool left)
    {
        // Interface points lie on a 1280 by 800 plane whatever the window's size. In a window 640
        // wide, x = 950 becomes 950 * 640 / 1280 = 475; fractions are cut off by the cast.
        const Point window = game.Context().surface->WindowSize();
        MouseState mouse;
        mouse.X = static_cast<int>(x * static_cast<float>(window.X) / 1280.0f);
        mouse.Y = static_cast<int>(y * static_cast<float>(window.Y) / 800.0f);
        mouse.LeftButton = left ? ButtonState::Pressed : ButtonState::Released;
        return mouse;
    }

    // Rows are counted within the open tab, so the right tab must be set first. A missing key
    // fails the test but still returns row 0, which lets the caller run on.
    static int RowOf(CatalogEditorGame& game, std::string_view key)
    {
        const std::vector<ArticleField> fields = game.ActiveArticleFields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].Key == key) return static_cast<int>(i);
        }
        ADD_FAILURE() << "no field " << key;
        return 0;
    }

    // The current value of a field of the open tab.
    static float Value(CatalogEditorGame& game, std::string_view key)
    {
        // A missing key reads as -1, so it cannot pass for a stored zero.
        return ArticleKinds::F(game.ActiveArticleValues(), key, -1.0f);
    }

    // Opens the typed entry of a row of the open tab, scrolled into the list.
    static void OpenEntry(CatalogEditorGame& game, std::string_view key)
    {
        ArticleStudioState& a = game.ArticleStudio();
        const int row = RowOf(game, key);
        // Rows are 59 apart, so row 3 asks for a scroll of 177, which Clamp then cuts to what the
        // list allows. Current and Target are set together so that no scrolling is left to play
        // out before the press. The row's position is read only afterwards, since it depends on
        // the scroll.
        a.articleFieldScroll.Current = a.articleFieldScroll.Target = static_cast<float>(59 * row);
        a.articleFieldScroll.Clamp(0.0f, game.ArticleMaxScroll());
        Press(game, 1150.0f, static_cast<float>(game.ArticleFieldY(row) + 40));
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(a.textField, std::string(key));
    }

    // Replaces the whole emitter list with copies of the first preset, in one edit, and rebuilds
    // so the studio works on the new count.
    static void SetLayers(CatalogEditorGame& game, int count)
    {
        game.ArticleModel().Edit(
            [&](NativeArticle& article) {
                article.Emitters = JsonNode::Array();
                for (int i = 0; i < count; ++i) article.Emitters->Push(ArticleWorkspace::Preset(0));
            },
            true);
        game.RebuildArticle();
    }

    static std::size_t Layers(CatalogEditorGame& game) { return Current(game).Emitters->Count(); }
};

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// must be the test itself. It declares the variable in the caller's scope, so a second use in one
// test needs its own block.
#define STUDIO_OR_SKIP(game, kind)                                                                               \
    auto game = StudioOn(kind);                                                                                  \
    if (!game) GTEST_SKIP() << "No display to open a window on"

TEST_F(ArticleInputTest, TypedValuesAreCheckedAgainstTheFieldAndRoundedForWholeSteps)
{
    // Set before the window opens and kept for the whole test: both the parsing of the typed text
    // and the wording of the error depend on it.
    const CultureScope culture("es-AR");
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    ASSERT_EQ(a.articleTab, ArticleTab::Effects);
    struct Case {
        const char* key;
        std::u32string text;
        float stored;
    };
    // Comma and point are both read as the decimal mark, and surrounding spaces are dropped. The
    // size keeps its fraction, while the rate is rounded to a whole number with halves going to
    // the even neighbour: 2.5 gives 2 but 3.5 gives 4.
    for (const Case& c : {Case{"size", U"1,5", 1.5f}, Case{"size", U" 0.25 ", 0.25f}, Case{"rate", U"2.6", 3.0f},
                          Case{"rate", U"2,5", 2.0f}, Case{"rate", U"3.5", 4.0f}}) {
        OpenEntry(*game, c.key);
        Type(*game, c.text);
        Frame(*game, Confirm());
        EXPECT_FALSE(a.textField) << c.key << " " << Text::ToUtf8(std::u16string(c.text.begin(), c.text.end()));
        EXPECT_EQ(Value(*game, c.key), c.stored) << c.key;
    }
    // The last case left 4, and it is stored as a whole number, with no decimals in its text.
    EXPECT_EQ(game->ActiveArticleValues()->Get("rate")->NumberText(), "4");

    // 2.0001 is just past the upper limit of 2. A refused entry stays open with its text as typed,
    // the article keeps the old size, and the limits are shown with the culture's decimal comma.
    const float size = Value(*game, "size");
    OpenEntry(*game, "size");
    Type(*game, U"2,0001");
    Frame(*game, Confirm());
    EXPECT_EQ(a.textField, "size");
    EXPECT_EQ(a.textBuffer, "2,0001");
    EXPECT_EQ(a.studioError, "Valor entre 0,005 y 2");
    EXPECT_EQ(Value(*game, "size"), size);

    // Apply, then cancel by its button, as the overlay shows them.
    Press(*game, ArticleControls::EntryApply);
    // The text is still out of range, so the button is refused just as the key was.
    EXPECT_EQ(a.textField, "size");
    Press(*game, ArticleControls::EntryCancel);
    EXPECT_FALSE(a.textField);
    EXPECT_EQ(a.studioError, "");
    // -1 stands for no field being edited.
    EXPECT_EQ(game->Modes().articleField, -1);
}

// The right button raises the volume by 0.01 and the left one lowers it. From 0.99 one press
// reaches 1, a second stays there, and a press on the left button returns to 0.99, so the press at
// the limit left nothing to take back.
TEST_F(ArticleInputTest, StepButtonsStayInsideTheRange)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    game->SetArticleTab(ArticleTab::Audio);
    const int row = RowOf(*game, "volume");
    // Starts one step below the limit, so that the first press reaches it exactly.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Audio->Set("volume", 0.99f); }, true);
    const float top = static_cast<float>(game->ArticleFieldY(row));
    Press(*game, 1225.0f, top + 5.0f);
    EXPECT_EQ(Value(*game, "volume"), 1.0f);
    Press(*game, 1225.0f, top + 5.0f);
    EXPECT_EQ(Value(*game, "volume"), 1.0f);
    Press(*game, 1200.0f, top + 5.0f);
    EXPECT_EQ(Value(*game, "volume"), 0.99f);
}

TEST_F(ArticleInputTest, LayersStopAtEightAndTheLastOneStays)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    SetLayers(*game, 8);
    const std::string eight = Text(*game);
    // At the limit the press changes nothing in the article and only leaves a notice.
    Press(*game, ArticleControls::AddLayer);
    EXPECT_EQ(Text(*game), eight);
    EXPECT_EQ(game->ArticleModel().Notice(), "MÁXIMO DE 8 CAPAS · EDITÁ UNA EXISTENTE");

    SetLayers(*game, 1);
    // An article keeps at least one layer, so removing the only one has no effect.
    Press(*game, ArticleControls::RemoveLayer);
    EXPECT_EQ(Layers(*game), 1u);

    SetLayers(*game, 2);
    // The new layer goes to the end and becomes the selected one: with two present it gets index
    // 2. Removing it moves the selection back to index 1, which keeps it inside the shorter list.
    Press(*game, ArticleControls::AddLayer);
    EXPECT_EQ(Layers(*game), 3u);
    EXPECT_EQ(a.selectedLayer, 2);
    Press(*game, ArticleControls::RemoveLayer);
    EXPECT_EQ(Layers(*game), 2u);
    EXPECT_EQ(a.selectedLayer, 1);
}

TEST_F(ArticleInputTest, APressOnARowPartOutsideTheListDoesNothing)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    // Without more than 40 of scroll range, row 0 could not be pushed partly out of the list.
    ASSERT_GT(game->ArticleMaxScroll(), 40.0f);
    a.articleFieldScroll.Current = a.articleFieldScroll.Target = 40.0f;
    const float top = static_cast<float>(game->ArticleFieldY(0));
    ASSERT_LT(top, 270.0f);
    // Inside row 0's rectangle, above the list: neither its value nor its step buttons.
    const std::string before = Text(*game);
    Press(*game, 1150.0f, 265.0f);
    Press(*game, 1225.0f, 262.0f);
    EXPECT_FALSE(a.textField);
    EXPECT_EQ(Text(*game), before);
    // The same part inside the list opens the value.
    Press(*game, 1150.0f, static_cast<float>(game->ArticleFieldY(1)) + 40.0f);
    EXPECT_TRUE(a.textField);
}

// The click starts the drag, the held mouse button keeps it going, and the release ends it. The
// value is written along the way, yet the undo history grows by one entry for the whole gesture.
TEST_F(ArticleInputTest, ASliderDragIsOneUndoStep)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    game->SetArticleTab(ArticleTab::Audio);
    const float band = static_cast<float>(game->ArticleFieldY(RowOf(*game, "volume"))) + 35.0f;
    // Taken before the click, since the press itself already belongs to the gesture.
    const std::size_t undo = game->ArticleModel().UndoCount();
    // Both kinds of input are needed: the click picks the slider, and the pressed button in the
    // mouse state tells the studio that it is still held.
    Frame(*game, ClickAt({950.0f, band}), {}, MouseAt(*game, 950.0f, band, true));
    EXPECT_EQ(a.activeSlider, "volume");
    // These frames carry no click, so the value follows only because the slider is still active.
    // The last point, 1107, reaches the full volume of 1.
    for (const float x : {980.0f, 1020.0f, 1060.0f, 1107.0f}) Frame(*game, Hover({x, band}), {}, MouseAt(*game, x, band, true));
    EXPECT_EQ(Value(*game, "volume"), 1.0f);
    // The same point with the button up: the value stays and the gesture closes.
    Frame(*game, Hover({1107.0f, band}), {}, MouseAt(*game, 1107.0f, band, false));
    EXPECT_FALSE(a.activeSlider);
    EXPECT_FALSE(game->ArticleModel().GestureOpen);
    EXPECT_EQ(game->ArticleModel().UndoCount(), undo + 1);
    // One undo goes back past all the intermediate positions to the 0.5 from before the click.
    game->ArticleModel().Undo(false);
    EXPECT_EQ(Value(*game, "volume"), 0.5f);
}

TEST_F(ArticleInputTest, TypingReplacesFirstIgnoresControlsAndStopsAtFourHundred)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    Press(*game, game->ArticleControl("name"));
    ASSERT_EQ(a.textField, "name");
    EXPECT_TRUE(game->Modes().Typing());
    // The entry opens holding the current name, and the first character takes the place of all of
    // it.
    Type(*game, U"Z");
    EXPECT_EQ(a.textBuffer, "Z");
    // Tab, carriage return, escape, delete and a control code above the ASCII range are all left
    // out of the buffer.
    Type(*game, U"\t\r\x1b\x7f\x85");
    EXPECT_EQ(a.textBuffer, "Z");
    // The Z and 399 more make exactly 400 characters, so the c that follows is dropped and the
    // last one is still a b.
    Type(*game, std::u32string(399, U'b'));
    Type(*game, U"c");
    EXPECT_EQ(Text::Length(a.textBuffer), 400u);
    EXPECT_EQ(a.textBuffer.back(), 'b');
    Frame(*game, Cancel());

    Press(*game, game->ArticleControl("name"));
    // On a freshly opened entry Backspace clears the whole text, not just its last character.
    Type(*game, U"\b");
    EXPECT_EQ(a.textBuffer, "");
    // The spaces at both ends are removed when the entry is confirmed; the one inside the name
    // stays.
    Type(*game, U" Rueda ñ ");
    Frame(*game, Confirm());
    EXPECT_EQ(Current(*game).Name, "Rueda ñ");

    // A description already at the limit takes nothing until Backspace empties it.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Description = std::string(400, 'a'); }, true);
    game->SetArticleTab(ArticleTab::Data);
    Press(*game, ArticleControls::Description);
    ASSERT_EQ(a.textField, "description");
    // The full buffer refuses the x even though the entry was just opened, so the limit wins over
    // replacing the old text.
    Type(*game, U"x");
    EXPECT_EQ(a.textBuffer, std::string(400, 'a'));
    Type(*game, U"\bx");
    EXPECT_EQ(a.textBuffer, "x");
}

TEST_F(ArticleInputTest, CommandKeysRedoAndSave)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    const float size = Value(*game, "size");
    // Edits the model directly, which gives the shortcuts one step to undo and redo.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Emitters->At(0)->Set("size", 1.25f); }, true);
    Frame(*game, MenuInput(), {Keys::LeftControl, Keys::Z});
    EXPECT_EQ(Value(*game, "size"), size);
    // A frame without Z comes in between because Z was down in the frame before. Going straight to
    // the next combination would make it a held key, and the redo would not fire.
    Frame(*game, MenuInput(), {Keys::LeftControl, Keys::LeftShift});
    Frame(*game, MenuInput(), {Keys::LeftControl, Keys::LeftShift, Keys::Z});
    EXPECT_EQ(Value(*game, "size"), 1.25f);
    // Held keys fire once.
    Frame(*game, MenuInput(), {Keys::LeftControl, Keys::LeftShift, Keys::Z});
    EXPECT_EQ(game->ArticleModel().RedoCount(), 0u);

    ASSERT_TRUE(game->ArticleModel().Dirty());
    // The right Control key works as well as the left. Saving clears the dirty mark and gives the
    // article the name of its thumbnail.
    Frame(*game, MenuInput(), {Keys::RightControl, Keys::S});
    EXPECT_FALSE(game->ArticleModel().Dirty());
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    EXPECT_TRUE(Current(*game).Thumbnail);
}

TEST_F(ArticleInputTest, PlayOnACannonAndContextOnAnEngineDoNothing)
{
    {
        // Each block opens a window of its own, and the first is closed before the second opens.
        STUDIO_OR_SKIP(game, Rules::Cannon);
        ArticleStudioState& a = game->ArticleStudio();
        const bool playing = a.previewPlaying;
        Press(*game, game->ArticleControl("play"));
        EXPECT_EQ(a.previewPlaying, playing);
    }
    {
        STUDIO_OR_SKIP(game, Rules::Engine);
        ArticleStudioState& a = game->ArticleStudio();
        ASSERT_TRUE(a.showContext);
        // An engine article is shown in its context to begin with, and the press must not switch
        // that off.
        Press(*game, game->ArticleControl("context"));
        EXPECT_TRUE(a.showContext);
        Press(*game, game->ArticleControl("engineSpeed"));
        EXPECT_EQ(a.engineSpeedStep, 8.0f);
        // The first press gave 8, and four more come round to 0, so the button cycles through its
        // speeds instead of stopping at the last.
        for (int i = 0; i < 4; ++i) Press(*game, game->ArticleControl("engineSpeed"));
        EXPECT_EQ(a.engineSpeedStep, 0.0f);
    }
}

TEST_F(ArticleInputTest, SingleStepsRunAPausedExplosionOn)
{
    STUDIO_OR_SKIP(game, Rules::Explosion);
    ArticleStudioState& a = game->ArticleStudio();
    ASSERT_TRUE(a.articleAudition);
    // Counted before stepping, to show that advancing the paused preview does not set off the
    // explosion again.
    const int fired = a.articleEffects->Eliminations();
    // Each press pauses the preview and asks for one step, and the empty frame after it gives the
    // studio an update to finish it in. Two rounds advance the clock by 2/60 of a second, however
    // much real time passes.
    for (int i = 0; i < 2; ++i) {
        Press(*game, game->ArticleControl("step"));
        EXPECT_FALSE(a.previewPlaying);
        Frame(*game, MenuInput());
    }
    EXPECT_FALSE(a.stepOnce);
    EXPECT_FLOAT_EQ(a.previewClock, 2.0f / 60.0f);
    // Stepping moves the picture only; the sound stays stopped.
    EXPECT_FALSE(a.articleAudition->Playing());
    EXPECT_EQ(a.articleEffects->Eliminations(), fired);
    // Paused, the preview stays where it is.
    Frame(*game, MenuInput());
    EXPECT_FLOAT_EQ(a.previewClock, 2.0f / 60.0f);
}

TEST_F(ArticleInputTest, NewTakesItsBaseFromTheKindsCategory)
{
    STUDIO_OR_SKIP(game, Rules::Projectile);
    const GarageCatalog& catalog = game->ArticleModel().Catalog();
    const int row = ArticleKinds::Row("projectile");
    // The category holds a single entry, so the index of 3 set below lies past its end and has to
    // wrap to 0.
    ASSERT_EQ(catalog.Count(row), 1u);
    // Any base index wraps into the category.
    game->ArticleStudio().templateIndex = 3;
    const std::string first = Current(*game).Id.value_or("");
    Press(*game, game->ArticleControl("new"));
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    // A different id shows that a new article was made and the old one not merely reset.
    EXPECT_NE(Current(*game).Id.value_or(""), first);
    EXPECT_EQ(Current(*game).Kind, "projectile");
    EXPECT_EQ(Current(*game).Mesh.has_value(), true);
}

TEST_F(ArticleInputTest, NewWithoutACategoryStartsFromTheKindsDefaults)
{
    STUDIO_OR_SKIP(game, Rules::Sound);
    // There is no category for this index to choose from, and it must not keep the new article
    // from being created.
    game->ArticleStudio().templateIndex = 2;
    const std::string first = Current(*game).Id.value_or("");
    Press(*game, game->ArticleControl("new"));
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    EXPECT_NE(Current(*game).Id.value_or(""), first);
    EXPECT_EQ(Current(*game).Kind, "sound");
}

// ---- Saving ----------------------------------------------------------------------------------------

TEST_F(ArticleInputTest, TheThumbnailIsItsOwnSizeAndRepeatsForAnUnchangedNitro)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    kitmoor::GraphicsDevice& device = game->GraphicsDevice();
    // Kept for comparison, because drawing the thumbnail needs a target and viewport of its own
    // and must give the window's back.
    const Viewport viewport = device.Viewport;
    const std::vector<std::uint8_t> first = game->ArticleThumbnail();
    const std::optional<ImageSize> size = ImageHeaders::Png(first);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->Width, 600);
    EXPECT_EQ(size->Height, 408);
    // A second drawing must match byte for byte, so nothing that moves with time may reach the
    // image.
    EXPECT_EQ(game->ArticleThumbnail(), first);
    EXPECT_EQ(device.Viewport.Bounds(), viewport.Bounds());
    EXPECT_TRUE(device.GetRenderTargets().empty());
    // The effects are borrowed from the audition, so after the drawing the pointer must lead to
    // the current audition's effects, or be null when there is none.
    EXPECT_EQ(game->ArticleStudio().articleEffects,
              game->ArticleStudio().articleAudition ? &game->ArticleStudio().articleAudition->Effects() : nullptr);

    game->SaveArticle();
    ASSERT_EQ(game->ArticleStudio().studioError, "");
    const std::optional<std::string> name = Current(*game).Thumbnail;
    ASSERT_TRUE(name);
    // The article stores just the asset's name; the store turns it into a path. The file must hold
    // the same image that was drawn before the save.
    const std::vector<std::uint8_t> saved = Files::ReadAllBytes(Store().Asset(*name));
    EXPECT_EQ(saved, first);
}

TEST_F(ArticleInputTest, AnOutOfRangeEntryBlocksTheSave)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    OpenEntry(*game, "size");
    Type(*game, U"9");
    // Saving first tries to apply the open entry. 9 is above the limit of 2, so the save stops
    // there: the entry stays open, the article stays dirty and no thumbnail is recorded.
    game->SaveArticle();
    EXPECT_EQ(a.textField, "size");
    EXPECT_EQ(a.studioError, "Valor entre 0.005 y 2");
    EXPECT_TRUE(game->ArticleModel().Dirty());
    EXPECT_FALSE(Current(*game).Thumbnail);
}

TEST_F(ArticleInputTest, AFailingSaveKeepsTheGraphicsStateAndMarksTheItem)
{
    STUDIO_OR_SKIP(game, Rules::Wheel);
    // A wheel without its mesh cannot be saved, which makes the failure certain.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Mesh.reset(); }, true);
    game->RebuildArticle();
    ASSERT_FALSE(Current(*game).Mesh);
    kitmoor::GraphicsDevice& device = game->GraphicsDevice();
    // A small target and an offset viewport, so that putting back the window's defaults would not
    // pass for restoring the state.
    RenderTarget2D target(device, 64, 48);
    device.SetRenderTarget(&target);
    device.Viewport = kitmoor::Viewport(3, 4, 20, 10);
    game->SaveArticle();
    const std::string id = Current(*game).Id.value_or("");
    EXPECT_NE(game->ArticleStudio().studioError, "");
    // The error is also kept under the article's id, with the same text as the studio shows.
    ASSERT_TRUE(game->SaveErrors().contains(id));
    EXPECT_EQ(game->SaveErrors().at(id), game->ArticleStudio().studioError);
    ASSERT_EQ(device.GetRenderTargets().size(), 1u);
    EXPECT_EQ(device.GetRenderTargets()[0].RenderTarget, &target);
    EXPECT_EQ(device.Viewport.Bounds(), Rectangle(3, 4, 20, 10));
    // The target is destroyed before the window, so it is unbound first and the device is not left
    // pointing at it.
    device.SetRenderTarget(nullptr);
}

// ---- Archiving -------------------------------------------------------------------------------------

TEST_F(ArticleInputTest, ConfirmedArchivingReturnsHomeOnTheKind)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    // The window's own frame sees the studio open.
    Frames(*game, 1);
    ArticleStudioState& a = game->ArticleStudio();
    Press(*game, game->ArticleControl("archive"));
    ASSERT_TRUE(a.archiveConfirmOpen);
    // Cancelling closes only the question; the studio and its article stay open.
    Press(*game, ArticleControls::ArchiveCancel);
    EXPECT_FALSE(a.archiveConfirmOpen);
    EXPECT_TRUE(game->Modes().articleStudioOpen);

    Press(*game, game->ArticleControl("archive"));
    Frame(*game, Confirm());
    EXPECT_FALSE(a.archiveConfirmOpen);
    EXPECT_FALSE(game->Modes().articleStudioOpen);
    EXPECT_TRUE(game->Modes().catalogHomeOn);
    // The home's categories are numbered one above the studio's kinds.
    EXPECT_EQ(game->Home().browserCategory, Rules::Nitro + 1);
    EXPECT_EQ(game->Notice(), "Artículo archivado localmente. El catálogo online no cambia.");
    // What the studio told the home on its way out stays over the studio's own last line.
    Frames(*game, 1);
    EXPECT_EQ(game->HomeStatusLine(), "Artículo archivado localmente. El catálogo online no cambia.");
}

TEST_F(ArticleInputTest, BackOnTheHomeTheStudiosLastLineIsTheNewest)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    // An older notice of the window, seen by one whole frame before the review leaves a newer one
    // in the article model.
    game->Context().notice = "Copia creada como borrador local.";
    Frames(*game, 1);
    Press(*game, game->ArticleControl("review"));
    ASSERT_EQ(game->ArticleModel().Notice(), "REVISIÓN REGISTRADA / GUARDÁ EL ARTÍCULO");
    // Leaving also reopens the selected car, and the car workspace tells of it.
    Press(*game, game->ArticleControl("back"));
    ASSERT_TRUE(game->Modes().catalogHomeOn);
    // The home's line is read after a whole frame, once the window has had the chance to compare
    // the messages.
    Frames(*game, 1);
    EXPECT_EQ(game->HomeStatusLine(), "REVISIÓN REGISTRADA / GUARDÁ EL ARTÍCULO");
}

TEST_F(ArticleInputTest, ArchivingAnArticleAPackUsesIsRefused)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    ArticleStudioState& a = game->ArticleStudio();
    NativeArticle pack;
    pack.Id = "article-pack";
    pack.Kind = "pack";
    pack.Name = "Pack";
    pack.Version = 1;
    pack.Links = JsonNode::Object();
    // The link to the open article's id is what makes the pack a user of it.
    pack.Links->Set("nitro", Current(*game).Id.value_or(""));
    const ArticleStore store(Store());
    // Written straight to the store, past the studio's model, so the refusal has to come from
    // looking at the stored articles.
    store.Write(store.PathFor("article-pack", "articles"), pack);

    // Opens the question by its flag, to go directly to the confirming button.
    a.archiveConfirmOpen = true;
    Press(*game, ArticleControls::ArchiveConfirm);
    EXPECT_FALSE(a.archiveConfirmOpen);
    EXPECT_NE(a.studioError, "");
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_TRUE(game->ArticleModel().Current());
}

// ---- Dropped files ---------------------------------------------------------------------------------

TEST_F(ArticleInputTest, ADroppedWavInCapitalsBecomesTheSound)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    // The extension is matched without regard to case.
    const std::filesystem::path wav = folder / "tone.WAV";
    Files::WriteAllBytes(wav, PcmWav(std::vector<int>(2205, 1200)));
    game->ArticleDrop(wav.string());
    EXPECT_EQ(game->ArticleStudio().studioError, "");
    EXPECT_TRUE(Current(*game).Sound);
}

TEST_F(ArticleInputTest, ARefusedDropLeavesTheArticleAsItWas)
{
    STUDIO_OR_SKIP(game, Rules::Wheel);
    const std::filesystem::path png = folder / "paint.png";
    // Eight bytes hold no picture, whatever the file's name promises, so the import has to fail.
    Files::WriteAllBytes(png, std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26, 10});
    // Compared as a whole, so a drop that fails halfway cannot leave part of its changes behind.
    const std::string before = Text(*game);
    game->ArticleDrop(png.string());
    EXPECT_NE(game->ArticleStudio().studioError, "");
    EXPECT_EQ(Text(*game), before);
}

TEST_F(ArticleInputTest, TheFrameHandsADroppedFileToTheStudio)
{
    STUDIO_OR_SKIP(game, Rules::Nitro);
    const std::filesystem::path wav = folder / "tone.wav";
    Files::WriteAllBytes(wav, PcmWav(std::vector<int>(2205, 1200)));
    // The drop is only handed to the window here; the next whole frame passes it to the studio.
    // Frame would not do, as it runs the studio's update alone.
    game->FileDrop({wav.string()});
    Frames(*game, 1);
    EXPECT_FALSE(game->Context().pendingImport);
    EXPECT_TRUE(Current(*game).Sound);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks what the article studio really paints by reading the pixels of its interface target and
 * comparing them with expected colours, labels and state. OpenKind puts the game on a kind with a
 * fresh article, Frames draws it, and a Frame then copies the target, so pictures taken before and
 * after a change can be compared. State set directly through ArticleStudio() or ArticleModel() is
 * followed by another Frames call before its picture is read, and the tests rebuild the article
 * after a model edit.
 */
#include "editor/article/ArticleControls.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/article/ArticleStudioTexts.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/EditorPalette.h"
#include "shared/catalog/ArticleKinds.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/RenderTarget2D.h"
#include "support/JsonNode.h"
#include "support/JsonReader.h"
#include "tests/editor_drive/DriveTest.h"
#include "tests/editor_shell/FakeCloud.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor::testing {

namespace {

using Rules = ArticleStudioRules;
using Names = std::vector<std::string>;

// The background colour a scene pixel keeps when nothing is drawn on it. Tests compare with it
// exactly, in the studio frame and in the decoded thumbnail, so a new clear colour in the studio
// has to be matched here.
constexpr Color Clear{23, 23, 41};
// Inside the scene, clear of the lighting selector in its lower right corner.
constexpr Rectangle SceneArea{20, 160, 580, 380};

// Every pixel of one frame, addressed in the interface's logical space.
class Frame {
public:
    // Copies the whole target at once, so later frames leave this picture untouched and two of
    // them can be compared. Only the surface is held by reference, which means the game has to
    // outlive the Frame.
    explicit Frame(const CatalogEditorGame& game) : surface_(*game.Context().surface)
    {
        const RenderTarget2D& target = *surface_.UiTarget();
        width_ = target.Width();
        pixels_.resize(static_cast<std::size_t>(target.Width()) * target.Height());
        target.GetData(pixels_);
    }

    Color At(int x, int y) const
    {
        // The logical point is mapped as a one-pixel rectangle and the top left pixel of the
        // result stands for it. Nothing checks the range here, so the point must lie inside the
        // interface.
        const Rectangle r = surface_.UiRect(Rectangle(x, y, 1, 1));
        return pixels_[static_cast<std::size_t>(r.Y) * width_ + r.X];
    }

    // The mean x of the logical area's pixels that pass the test; -1 without any.
    template <typename Test> float MeanX(Rectangle area, Test test) const
    {
        double sum = 0.0;
        int count = 0;
        for (int y = area.Y; y < area.Y + area.Height; ++y)
            for (int x = area.X; x < area.X + area.Width; ++x)
                if (test(At(x, y))) {
                    sum += x;
                    ++count;
                }
        return count == 0 ? -1.0f : static_cast<float>(sum / count);
    }

    // The pixels of the logical area that pass the test.
    template <typename Test> int Count(Rectangle area, Test test) const
    {
        int count = 0;
        for (int y = area.Y; y < area.Y + area.Height; ++y)
            for (int x = area.X; x < area.X + area.Width; ++x) count += test(At(x, y)) ? 1 : 0;
        return count;
    }

private:
    const RenderSurface& surface_;
    int width_ = 0;
    std::vector<Color> pixels_;
};

// The cyan of the bars and the muzzle under any face shading, and its blends with the clear colour.
bool CyanShade(Color c) { return c.R <= 60 && c.G >= c.R && c.B >= c.G; }
// Separates drawn cyan from the background, which passes CyanShade as well: Clear is 23, 23, 41,
// so R <= 60, G >= R and B >= G all hold, but its G of 23 is far below 100.
bool Bright(Color c) { return c.G > 100; }
bool Cyan(Color c) { return CyanShade(c) && Bright(c); }

class ArticleDrawTest : public DriveTest {
protected:
    // The studio on a kind with a new article of it, rebuilt and drawn.
    void OpenKind(CatalogEditorGame& game, int kind)
    {
        game.EnterArticleStudio();
        game.SelectArticleKind(kind);
        ArticleWorkspace& articles = game.ArticleModel();
        const std::string_view name = Rules::Kind(kind);
        const int row = ArticleKinds::Row(name);
        // A kind with a catalog row starts from that row's first item; a kind without a row, or
        // with an empty one, starts without a base. The row is tested before Count and Id use it
        // as an index.
        if (row >= 0 && articles.Catalog().Count(row) > 0) articles.Create(name, *articles.Catalog().Id(row, 0));
        else articles.Create(name);
        game.RebuildArticle();
        Frames(game, 1);
    }

    static Names ButtonNames(const CatalogEditorGame& game)
    {
        Names names;
        for (const ArticleStudioTexts::BarButton& button : game.ArticlePreviewButtons()) names.push_back(button.Name);
        return names;
    }

    // The save's picture of the article, decoded.
    static std::vector<Color> Thumbnail(CatalogEditorGame& game)
    {
        const std::vector<std::uint8_t> png = game.ArticleThumbnail();
        const ImageCodec::Image image = ImageCodec::Decode(png, 4096);
        std::vector<Color> pixels;
        // Four bytes make a pixel and the alpha byte is dropped, so the colours can be compared
        // with Clear directly. The bound i + 3 keeps an incomplete last pixel from being read.
        for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
            pixels.emplace_back(image.Rgba[i], image.Rgba[i + 1], image.Rgba[i + 2]);
        return pixels;
    }
};

TEST_F(ArticleDrawTest, ASoundArticleShowsOnlyItsCyanBars)
{
    OPEN_OR_SKIP(game, true);
    OpenKind(*game, Rules::Sound);
    ArticleStudioState& a = game->ArticleStudio();
    // A silent stretch still shows its bars.
    a.waveformPeaks.assign(128, 0.4f);
    // The first quarter of the 128 peaks is silent and the rest stays at 0.4. The column at x =
    // 160 checked below falls in the silent part, the one at x = 457 in the loud part.
    for (std::size_t i = 0; i < 32; ++i) a.waveformPeaks[i] = 0.0f;
    Frames(*game, 1);

    const Frame frame(*game);
    // CyanShade also accepts the background, so a count of zero rules out other hues but does not
    // prove that bars are drawn; the next check does that.
    EXPECT_EQ(frame.Count(SceneArea, [](Color c) { return !CyanShade(c); }), 0);
    EXPECT_GT(frame.Count(SceneArea, Cyan), 2000);
    // The middle bar lies on the scene's centre line; above the silent bars there is nothing.
    EXPECT_TRUE(Cyan(frame.At(457, 366)));
    EXPECT_EQ(frame.At(160, 300), Clear);
    EXPECT_TRUE(Cyan(frame.At(160, 366)));
}

TEST_F(ArticleDrawTest, TheCannonsMuzzleShowsInTheStudioNotInItsThumbnail)
{
    SHIPPED_OR_SKIP(game);
    OpenKind(*game, Rules::Cannon);
    game->ArticleStudio().showContext = false;
    Frames(*game, 1);
    const Rectangle scene{0, 146, 906, 400};
    const Frame studio(*game);
    // Without a cyan pixel MeanX would return -1, and the distance measured later could pass with
    // no muzzle in the picture; hence both frames are counted first.
    EXPECT_GT(studio.Count(scene, Cyan), 0);

    // Moved off to the side, the cube's pixels go with it.
    game->ArticleModel().Edit([](NativeArticle& article) { article.Model->Set("muzzleX", 3.0); },
                              true);
    game->RebuildArticle();
    game->ArticleStudio().showContext = false;
    Frames(*game, 1);
    const Frame moved(*game);
    EXPECT_GT(moved.Count(scene, Cyan), 0);
    EXPECT_GT(std::abs(moved.MeanX(scene, Cyan) - studio.MeanX(scene, Cyan)), 5.0f);

    // The thumbnail draws the cannon without its muzzle.
    const std::vector<Color> thumbnail = Thumbnail(*game);
    // Proves that the thumbnail is not blank; otherwise the missing cyan below would mean nothing.
    EXPECT_GT(std::count_if(thumbnail.begin(), thumbnail.end(), [](Color c) { return c != Clear; }), 0);
    EXPECT_EQ(std::count_if(thumbnail.begin(), thumbnail.end(), Cyan), 0);
}

TEST_F(ArticleDrawTest, AnExplosionWithoutLiveParticlesFramesTheDefaultBox)
{
    SHIPPED_OR_SKIP(game);
    OpenKind(*game, Rules::Explosion);
    ArticleStudioState& a = game->ArticleStudio();
    ASSERT_NE(a.articleEffects, nullptr) << a.studioError;
    ASSERT_GT(a.articleEffects->Count(), 0);
    // A live explosion frames its particles in the thumbnail, the default box in the studio.
    EXPECT_NE(game->ArticleSceneBox(true), BoundingBox(Vector3(-1.2f), Vector3(1.2f)));
    EXPECT_EQ(game->ArticleSceneBox(false), BoundingBox(Vector3(-1.2f), Vector3(1.2f)));

    // Playback stops first, so that drawing the next frame does not let a running effect fill the
    // emptied set again.
    a.previewPlaying = false;
    a.articleEffects->Clear();
    EXPECT_EQ(game->ArticleSceneBox(true), BoundingBox(Vector3(-1.2f), Vector3(1.2f)));
    Frames(*game, 1);
    const Frame unframed(*game);

    // The same picture as an explicit box of that size; another box moves the camera.
    a.effectFrame = BoundingBox(Vector3(-1.2f), Vector3(1.2f));
    Frames(*game, 1);
    const Frame framed(*game);
    a.effectFrame = BoundingBox(Vector3(-0.3f), Vector3(0.3f));
    Frames(*game, 1);
    const Frame closer(*game);
    // Both counters count differing pixels: same compares the default framing with the explicit
    // box of equal size and must stay 0, moved compares it with a box a quarter as wide and must
    // not.
    int same = 0;
    int moved = 0;
    for (int y = SceneArea.Y; y < SceneArea.Y + SceneArea.Height; y += 3)
        for (int x = SceneArea.X; x < SceneArea.X + SceneArea.Width; x += 3) {
            same += unframed.At(x, y) == framed.At(x, y) ? 0 : 1;
            moved += unframed.At(x, y) == closer.At(x, y) ? 0 : 1;
        }
    EXPECT_EQ(same, 0);
    EXPECT_GT(moved, 0);
}

TEST_F(ArticleDrawTest, WithoutAnArticleOnlyTheFrameHintAndNoticeAreDrawn)
{
    OPEN_OR_SKIP(game, true);
    game->EnterArticleStudio();
    game->SelectArticleKind(Rules::Sound);
    Frames(*game, 1);
    ASSERT_EQ(game->OpenArticle(), nullptr);
    EXPECT_EQ(ArticleStudioTexts::HeaderName(game->OpenArticle()), "Nuevo artículo");
    EXPECT_FALSE(game->ArticleDriveEnabled());
    EXPECT_TRUE(game->ArticlePreviewButtons().empty());

    const Frame frame(*game);
    const auto drawn = [](Color c) { return c != Clear; };
    // No preview bar, history buttons, review button or field rows.
    EXPECT_EQ(frame.Count({10, 693, 894, 61}, drawn), 0);
    // The review button would lie on the side column, whose fill differs from Clear, so emptiness
    // is measured against the column's own colour here.
    constexpr Color column{33, 29, 50};
    EXPECT_EQ(frame.Count({926, 699, 318, 31}, [&](Color c) { return c != column; }), 0);
    EXPECT_EQ(frame.Count({18, 646, 598, 30}, drawn), 0);
    // The hint and the start notice are still there.
    EXPECT_GT(frame.Count({18, 767, 300, 12}, drawn), 0);
    EXPECT_GT(frame.Count({18, 679, 300, 11}, drawn), 0);
}

TEST_F(ArticleDrawTest, PreviewControlsByKind)
{
    OPEN_OR_SKIP(game, true);
    OpenKind(*game, Rules::Pack);
    EXPECT_EQ(game->ArticleReviewLabel(), "CONFIRMAR REVISIÓN DEL CONTENIDO");
    EXPECT_EQ(ButtonNames(*game), Names{"frame"});

    OpenKind(*game, Rules::Sound);
    // The extra parentheses are needed because the preprocessor splits macro arguments at a comma
    // inside braces; a list of one name does without them.
    EXPECT_EQ(ButtonNames(*game), (Names{"play", "restart"}));
    EXPECT_EQ(ArticleStudioTexts::Hint(game->ArticleKind()), "Vista de la forma de onda del audio");
    EXPECT_EQ(game->ArticleReviewLabel(), "CONFIRMAR REVISIÓN VISUAL Y DE AUDIO");

    OpenKind(*game, Rules::Wheel);
    EXPECT_EQ(ButtonNames(*game), (Names{"play", "restart", "context", "audio", "frame"}));
    // Index 2 is the context button, as the order checked just above fixes. Its label names the
    // view it switches to, so VER ARTÍCULO means that the wheel opened with its context shown.
    EXPECT_EQ(game->ArticlePreviewButtons()[2].Label, "VER ARTÍCULO");
    EXPECT_TRUE(game->ArticleDriveEnabled());
}

TEST_F(ArticleDrawTest, PriceAndLinksOfTheDataForm)
{
    OPEN_OR_SKIP(game, true);
    OpenKind(*game, Rules::Pack);
    NativeArticle pack = game->OpenArticle()->Clone();
    EXPECT_EQ(ArticleStudioTexts::PriceLabel(pack), "PRECIO: 0 ESPYRAS");
    if (!pack.Links) pack.Links = JsonReader::Parse("{}");
    pack.Links->Set("wheel", "wheel-b");
    pack.Links->Set("cannon", "article-nobody");
    EXPECT_EQ(game->ArticleLinkedName(pack, "wheel"), "Rueda B");
    EXPECT_EQ(game->ArticleLinkedName(pack, "cannon"), "NO DISPONIBLE");
    EXPECT_EQ(game->ArticleLinkedName(pack, "engine"), "PROPIO / NINGUNO");
    // A local article of the workspace is found by its id.
    const std::string packId = pack.Id.value_or("");
    // The pack's own id goes into the engine slot: a local article is found by its id, so its kind
    // does not have to match the slot.
    pack.Links->Set("engine", packId);
    EXPECT_EQ(game->ArticleLinkedName(pack, "engine"), game->OpenArticle()->Name.value_or(""));
}

TEST_F(ArticleDrawTest, TheSaveButtonWaitsForSavesButNotForTheCatalogRefresh)
{
    OPEN_OR_SKIP(game, true);
    auto cloud = std::make_unique<FakeCloud>();
    // The reference is taken before the pointer is moved away and stays valid as long as the game
    // keeps the cloud, which lets the test steer its flags afterwards.
    FakeCloud& fake = *cloud;
    game->UseEditorCloud(std::move(cloud));
    Frames(*game, 1);
    if (fake.busy) fake.Succeed();
    OpenKind(*game, Rules::Wheel);

    fake.busy = true;
    // A busy cloud counts as saving only while refreshing is false: both flags together give no
    // running save, busy alone gives one and also disables the drive.
    fake.refreshing = true;
    EXPECT_FALSE(game->ArticleSaveRunning());
    EXPECT_TRUE(game->ArticleDriveEnabled());
    fake.refreshing = false;
    EXPECT_TRUE(game->ArticleSaveRunning());
    EXPECT_FALSE(game->ArticleDriveEnabled());
    fake.busy = false;
    EXPECT_FALSE(game->ArticleSaveRunning());
}

TEST_F(ArticleDrawTest, EffectControlsReadTheCurrentCulture)
{
    const CultureScope culture("es_AR.UTF-8");
    OPEN_OR_SKIP(game, true);
    OpenKind(*game, Rules::Nitro);
    game->ArticleStudio().previewSpeed = 0.5f;
    Frames(*game, 1);
    EXPECT_EQ(ArticleStudioTexts::SpeedLabel(game->ArticleStudio().previewSpeed), "VELOCIDAD 0,5x");
}

TEST_F(ArticleDrawTest, SliderKnobsSpanTheirTrack)
{
    OPEN_OR_SKIP(game, true);
    OpenKind(*game, Rules::Wheel);
    ASSERT_EQ(game->ArticleStudio().articleTab, ArticleTab::Model);
    const std::vector<ArticleField> fields = game->ActiveArticleFields();
    ASSERT_FALSE(fields.empty());
    const ArticleField field = fields.front();
    // The first row's knob, 31 below the row's top at 274.
    const auto knobAt = [&](float value) {
        game->ArticleModel().Edit([&](NativeArticle& article) { article.Model->Set(field.Key, value); }, true);
        game->RebuildArticle();
        Frames(*game, 1);
        const Frame frame(*game);
        // Both ends are sampled 4 pixels into the knob: KnobX gives 935 for the minimum and 1104
        // for the maximum, hence 939 and 1108. Only the end where the knob stands may be cyan.
        return std::pair(Cyan(frame.At(939, 311)), Cyan(frame.At(1108, 311)));
    };
    EXPECT_EQ(knobAt(field.Min), std::pair(true, false));
    EXPECT_EQ(knobAt(field.Max), std::pair(false, true));
}

// Sums the distances of the three channels, 0 for equal colours. For 23, 23, 41 and 33, 29, 50 it
// is 10 + 6 + 9 = 25.
int Contrast(Color a, Color b) { return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B); }

TEST_F(ArticleDrawTest, EveryNumericFieldsStepButtonsShowTheirSigns)
{
    OPEN_OR_SKIP(game, true);
    // A sign reads when its stroke reaches half the contrast of its light colour on the button's fill
    // over more than a couple of pixels.
    constexpr Color Fill = EditorPalette::StudioFill;
    const int needed = Contrast(EditorPalette::Light, Fill) / 2;
    struct Case {
        int Kind, Tab;
    };
    for (const Case c : {Case{Rules::Wheel, ArticleTab::Model}, Case{Rules::Explosion, ArticleTab::Effects},
                         Case{Rules::Sound, ArticleTab::Audio}}) {
        OpenKind(*game, c.Kind);
        game->SetArticleTab(c.Tab);
        Frames(*game, 1);
        const Frame frame(*game);
        const std::vector<ArticleField> fields = game->ActiveArticleFields();
        int rows = 0;
        for (std::size_t j = 0; j < fields.size(); ++j) {
            const int y = game->ArticleFieldY(static_cast<int>(j));
            // The first row that no longer fits in the list ends the loop, since its buttons
            // cannot be expected in the picture.
            if (y + 15 > Rules::FieldList.Bottom()) break;
            if (game->ArticleParameterOptions(fields[j].Key)) continue;
            ++rows;
            for (const int x : {ArticleControls::StepButtonsLeft, ArticleControls::PlusButtonLeft}) {
                const int stroke =
                    frame.Count({x, y - 3, 22, 18}, [&](Color pixel) { return Contrast(pixel, Fill) >= needed; });
                EXPECT_GT(stroke, 2) << Rules::Kind(c.Kind) << " " << fields[j].Label << " "
                                     << (x == ArticleControls::StepButtonsLeft ? "-" : "+");
            }
        }
        // Keeps the test from passing when the loop skipped its rows or broke off early and so
        // checked hardly anything.
        EXPECT_GE(rows, 3) << Rules::Kind(c.Kind);
    }
}

} // namespace

} // namespace kitmoor::testing

/*
 * Checks what the promotions panel draws by recording canvas calls and looking them up by
 * position, kind or label. A test builds a PanelSetup, brings the panel to a state through cards,
 * activations or a clock change, draws into a fresh RecordingCanvas and reads the calls back.
 * Positions are exact layout coordinates, so moving an element in the panel breaks the lookups by
 * point. Work on the workspace runs as a task, so a test either holds it behind a gate to look at
 * the busy state or waits for it to end before checking the outcome.
 */
#include "PanelSamples.h"

#include <gtest/gtest.h>

#include <future>

namespace kitmoor::testing {
namespace {

using C = PromotionControls;
using Kind = RecordingCanvas::Kind;
using Lines = std::vector<std::string>;

constexpr Color Light{255, 248, 231};
constexpr Color Muted{188, 179, 207};
constexpr Color Accent{57, 217, 238};

// Makes a character one unit wide, so a width of 7 in the wrap cases means seven characters. A
// byte count would break the accented case: "ñandú" is 5 characters but 7 bytes in UTF-8.
float Characters(std::string_view text) { return static_cast<float>(Text::Length(text)); }

TEST(PromotionsPanelWrap, WordsBreakBetweenAndInsideWhenTooWide)
{
    struct Case {
        std::string Text;
        float Width;
        Lines Expected;
    };
    // A word wider than the line is cut into full-width pieces, and it starts on a line of its
    // own: at width 4, "ab abcdefg" gives "ab", "abcd", "efg" rather than filling up the first
    // line. Runs of blanks collapse, and text with no words gives no lines at all.
    for (const Case& c : {Case{"uno dos tres", 7, {"uno dos", "tres"}}, Case{"abcdefghijk", 4, {"abcd", "efgh", "ijk"}},
                          Case{"", 10, {}}, Case{"   ", 10, {}}, Case{"  a  b ", 10, {"a b"}},
                          Case{"ab abcdefg", 4, {"ab", "abcd", "efg"}}, Case{"ñandú ñu", 5, {"ñandú", "ñu"}}})
        EXPECT_EQ(HomePromotionsPanel::WrapLines(c.Text, c.Width, Characters), c.Expected) << c.Text;
}

TEST(PromotionsPanelWrap, TheLastRoomyLineEndsInAnEllipsis)
{
    RecordingCanvas canvas;
    const UiCanvas& measure = canvas;
    // Line height is the font size plus 5, here 23. The area is 2 * 23 + 10 = 56 high, so two
    // lines fit (46) and a third (69) does not; the six words need three lines, which forces the
    // ellipsis on the second.
    const float height = 18 + 5;
    const std::string text = "palabra palabra palabra palabra palabra palabra";
    const float width = measure.Measure("palabra palabra", 18);
    const float bottom =
        HomePromotionsPanel::Wrap(canvas, text, {10, 20, static_cast<int>(width) + 1, 2 * 23 + 10}, 18, Light);
    ASSERT_EQ(canvas.Calls.size(), 2u);
    EXPECT_EQ(canvas.Calls[0].Label, "palabra palabra");
    EXPECT_EQ(canvas.Calls[1].Y, 20 + height);
    EXPECT_TRUE(canvas.Calls[1].Label.ends_with("…"));
    EXPECT_LE(measure.Measure(canvas.Calls[1].Label, 18), width + 1);
    EXPECT_EQ(bottom, 20 + 2 * height);

    RecordingCanvas empty;
    // The returned value is the Y below the last line drawn, so callers can stack text. With no
    // text, or with 10 pixels of height for a 17-pixel line, nothing is drawn and the starting Y
    // of 50 comes back unchanged.
    EXPECT_EQ(HomePromotionsPanel::Wrap(empty, "", {0, 50, 100, 100}, 12, Light), 50);
    EXPECT_EQ(HomePromotionsPanel::Wrap(empty, "algo", {0, 50, 100, 10}, 12, Light), 50);
    EXPECT_TRUE(empty.Calls.empty());
}

TEST(PromotionsPanelDraw, TheStatusLineFollowsTheSnapshot)
{
    PanelSetup unloaded(false);
    RecordingCanvas first;
    unloaded.Panel->Draw(first);
    ASSERT_NE(first.TextAt(202, 72), nullptr);
    EXPECT_EQ(first.TextAt(202, 72)->Label, "Consultá el borrador compartido para comenzar.");

    PanelSetup setup;
    RecordingCanvas clean;
    setup.Panel->Draw(clean);
    EXPECT_EQ(clean.TextAt(202, 72)->Label, "Borrador r0 · Publicación r0 · Borrador guardado");
    EXPECT_EQ(clean.TextAt(202, 72)->Colour, Accent);
    // Adding a card changes the local draft but saves nothing, so both revisions stay at r0 and
    // just the last part of the line changes.
    setup.AddCards({ShopDraft()});
    RecordingCanvas dirty;
    setup.Panel->Draw(dirty);
    EXPECT_EQ(dirty.TextAt(202, 72)->Label, "Borrador r0 · Publicación r0 · Cambios locales sin guardar");
}

TEST(PromotionsPanelDraw, WhileBusyOnlyTheHeaderAndTheLoadingButtonAreDrawn)
{
    // The task blocks on this gate, which keeps the panel busy for as long as the test needs to
    // draw it. The lambda holds its own copy of the shared future.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    PanelSetup setup;
    // Moves the tick clock off its starting value, so the time handed to the loading button can be
    // told apart from a default.
    setup.Ticks.Advance(std::chrono::milliseconds(1500));
    setup.Panel->Run([open](PromotionWorkspace&) { open.wait(); }, "");
    RecordingCanvas canvas;
    setup.Panel->Draw(canvas);
    // Opened before the assertions: a failing ASSERT returns from the test at once and would leave
    // the worker waiting.
    gate->set_value();
    setup.Finish();
    ASSERT_EQ(canvas.Calls.size(), 5u);
    EXPECT_EQ(canvas.Calls[0].What, Kind::Panel);
    EXPECT_EQ(canvas.Calls[1].Label, "CATÁLOGO");
    EXPECT_EQ(canvas.Calls[2].Label, "PROMOCIONES DEL HOME");
    EXPECT_EQ(canvas.Calls[4].What, Kind::LoadingButton);
    EXPECT_EQ(canvas.Calls[4].Label, "CONSULTANDO PROMOCIONES…");
    EXPECT_EQ(canvas.Calls[4].Area, Rectangle(330, 340, 620, 50));
    const double seconds = std::chrono::duration<double>(setup.Ticks.Function()().time_since_epoch()).count();
    EXPECT_NEAR(canvas.Calls[4].Seconds, seconds, 0.001);
}

TEST(PromotionsPanelDraw, RowsMarkTheSelectionAndTheFocusBar)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft(), WishlistDraft()});
    // Focus goes to the second row while the selection stays on the first, so the two markings can
    // be checked apart. Rows are 66 apart: the first at Y 174, the second at 240.
    setup.Panel->SetFocus(C::CardRow + 1);
    RecordingCanvas canvas;
    setup.Panel->Draw(canvas);
    const auto panelAt = [&](Rectangle area) -> const RecordingCanvas::Call* {
        for (const auto& call : canvas.Calls)
            if (call.What == Kind::Panel && call.Area == area) return &call;
        return nullptr;
    };
    ASSERT_NE(panelAt({24, 174, 270, 58}), nullptr);
    EXPECT_EQ(panelAt({24, 174, 270, 58})->Colour, Color(49, 39, 67));
    EXPECT_EQ(panelAt({24, 240, 270, 58})->Colour, Color(36, 29, 55));
    // The focus bar is a separate panel, 3 wide, over the left edge of the focused row; the
    // selected row is told by its fill colour alone.
    EXPECT_EQ(panelAt({24, 240, 3, 58})->Colour, Accent);
    EXPECT_EQ(panelAt({24, 174, 3, 58}), nullptr);
    EXPECT_EQ(canvas.TextAt(36, 184)->Label, "1. Nuevo auto");
    EXPECT_EQ(canvas.TextAt(36, 276)->Label, "Activa · Demo");
    EXPECT_EQ(canvas.TextAt(36, 276)->Colour, Muted);
    EXPECT_NE(canvas.Find(Kind::Button, "OCULTAR SI COMPRADO: SÍ"), nullptr);
    EXPECT_NE(canvas.Find(Kind::Text, "TÍTULO · 60"), nullptr);
}

TEST(PromotionsPanelDraw, AShopCardHasItsPictureOnTopAndTheStoreFooter)
{
    PanelSetup setup;
    std::vector<std::pair<std::string, Rectangle>> pictures;
    const HomePromotionsPanel::Picture picture = [&](const PromotionCardDraft& card, Rectangle area) {
        pictures.emplace_back(*card.Id, area);
    };
    RecordingCanvas canvas;
    setup.Panel->DrawCard(canvas, ShopDraft(), {100, 100, 300, 360}, picture);
    ASSERT_EQ(pictures.size(), 1u);
    // The picture is inset by 14 on the left, top and right: 300 - 2 * 14 = 272 wide, with a fixed
    // place above the text. Text and button use an inset of 20, which leaves 260 for the button.
    EXPECT_EQ(pictures[0].second, Rectangle(114, 114, 272, 120));
    EXPECT_EQ(canvas.Calls[0].Area, Rectangle(100, 100, 300, 360));
    EXPECT_EQ(canvas.Calls[0].Radius, 16);
    EXPECT_EQ(canvas.TextAt(120, 248)->Label, "NUEVO");
    EXPECT_EQ(canvas.TextAt(120, 273)->Label, "Nuevo auto");
    EXPECT_TRUE(canvas.TextAt(120, 273)->Title);
    EXPECT_EQ(canvas.TextAt(120, 392)->Label, "Precio de la carrocería · accesorios opcionales");
    const auto* button = canvas.Find(Kind::Button, "VER EN TIENDA");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Area, Rectangle(120, 416, 260, 32));
    EXPECT_TRUE(button->Primary && button->Enabled);
}

TEST(PromotionsPanelDraw, APictureOfAnotherCardIsVeiledAtEightyFivePercent)
{
    PanelSetup setup;
    PromotionCardDraft card = WishlistDraft();
    card.Image = std::string(64, 'b') + ".png";
    int drawn = 0;
    RecordingCanvas canvas;
    // The callback draws nothing on the canvas, so the call recorded right after the card's
    // background is the veil over the picture.
    setup.Panel->DrawCard(canvas, card, {0, 0, 350, 360}, [&](const PromotionCardDraft&, Rectangle area) {
        ++drawn;
        EXPECT_EQ(area, Rectangle(10, 10, 330, 298));
    });
    EXPECT_EQ(drawn, 1);
    ASSERT_EQ(canvas.Calls[1].What, Kind::Panel);
    EXPECT_EQ(canvas.Calls[1].Area, Rectangle(10, 10, 330, 298));
    // Alpha 216 is 85 percent of 255 (216.75) with the fraction dropped.
    EXPECT_EQ(canvas.Calls[1].Colour, Color(17, 14, 32, 216));
    EXPECT_EQ(canvas.Calls[1].Radius, 8);
    EXPECT_EQ(canvas.TextAt(20, 18)->Label, "DEMO");
    EXPECT_EQ(canvas.TextAt(20, 292)->Label, "Steam · app principal 4391862");

    RecordingCanvas plain;
    card.Image.reset();
    setup.Panel->DrawCard(plain, card, {0, 0, 350, 360}, {});
    // Without an image there is no veil, so the badge moves up to second place in the calls while
    // keeping its position on the card.
    EXPECT_EQ(plain.Calls[1].Label, "DEMO");
    EXPECT_EQ(plain.Calls[1].Y, 18);
}

TEST(PromotionsPanelDraw, ALiveEventGoesOnlineAndEventsShowTheirSchedule)
{
    PanelSetup setup;
    RecordingCanvas live;
    // The setup's clock lies inside the sample event's hours. While it runs, the card's own title
    // and button text give way to the live ones.
    setup.Panel->DrawCard(live, EventDraft(), {0, 0, 350, 360}, {});
    EXPECT_TRUE(live.HasLabelContaining("ESTAMOS JUGANDO"));
    EXPECT_FALSE(live.HasLabelContaining("Encuentro"));
    EXPECT_NE(live.Find(Kind::Button, "IR A ONLINE"), nullptr);
    ASSERT_NE(live.TextAt(20, 290), nullptr);
    EXPECT_EQ(live.TextAt(20, 269)->Label, EventDraft().Runtime().LocalSchedule(setup.Panel->Zone()));
    EXPECT_TRUE(live.TextAt(20, 290)->Label.starts_with("EN CURSO"));

    // One hour back falls before the 02:00 start, so the card shows its own button text again and
    // the state line switches to the lead-up wording.
    setup.Clock->Advance(-std::chrono::hours(1));
    RecordingCanvas before;
    setup.Panel->DrawCard(before, EventDraft(), {0, 0, 350, 360}, {});
    EXPECT_EQ(before.Find(Kind::Button, "IR A ONLINE"), nullptr);
    EXPECT_NE(before.Find(Kind::Button, "VER DETALLES"), nullptr);
    EXPECT_TRUE(before.TextAt(20, 290)->Label.starts_with("PREVIO"));

    PromotionCardDraft unfinished = EventDraft();
    // A schedule cannot be formatted without an end, so the line asks for the missing data
    // instead.
    unfinished.EndsAt.reset();
    RecordingCanvas incomplete;
    setup.Panel->DrawCard(incomplete, unfinished, {0, 0, 350, 360}, {});
    EXPECT_EQ(incomplete.TextAt(20, 269)->Label, "Completá el horario");
}

TEST(PromotionsPanelDraw, TheConflictColumnSaysWhenTheServerLacksACard)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft(), WishlistDraft()});
    // Raises the server's revision behind the panel's back. The save still builds on r0, meets r1
    // and is turned into a conflict; the server's side has no cards, so its column has nothing to
    // show at position 1.
    ++setup.Backend->DraftRevision;
    setup.Panel->Activate(C::SaveDraft);
    setup.Finish();
    ASSERT_EQ(setup.Panel->View(), "conflict");
    RecordingCanvas canvas;
    setup.Panel->Draw(canvas);
    EXPECT_EQ(canvas.TextAt(660, 316)->Label, "Sin tarjeta en esta posición");
    EXPECT_EQ(canvas.TextAt(200, 312)->Label, "Posición 1 · Nuevo auto");
    EXPECT_EQ(canvas.TextAt(200, 343)->Label, "Artículo: Auto uno");
    EXPECT_EQ(canvas.TextAt(660, 272)->Label, "SERVIDOR · 0 tarjetas · r1");
    EXPECT_EQ(canvas.TextAt(500, 660)->Label, "Posición 1 de 2");
    EXPECT_EQ(canvas.Find(Kind::Button, "VOLVER")->Area, HomePromotionsPanel::Bounds(C::ConflictBack));
}

TEST(PromotionsPanelDraw, ThePreviewPageIsClampedWhileDrawing)
{
    PanelSetup setup;
    // Needed for the notice checked at the end, which tells that the default welcome is off.
    setup.Workspace->SetDemoIntro(false);
    std::vector<PromotionCardDraft> cards(3, WishlistDraft());
    for (auto& card : cards) card.Audience = "all";
    setup.AddCards(cards);
    setup.Panel->Activate(C::Preview);
    setup.Panel->Activate(C::PreviewNext);
    setup.Panel->Activate(C::PreviewNext);
    // Three cards at two to a page make pages 0 and 1, so the second PreviewNext has nowhere to
    // go.
    EXPECT_EQ(setup.Panel->PreviewPage(), 1);
    setup.Panel->Activate(C::PreviewAudience);
    setup.Panel->Activate(C::PreviewAudience);
    setup.Panel->Activate(C::PreviewNext);
    // Deletes through the workspace, so the panel isn't told and its page number goes stale. Two
    // cards fill page 0 alone, and Draw has to pull the number back before it picks the cards to
    // show.
    setup.Workspace->Delete(2);
    RecordingCanvas canvas;
    setup.Panel->Draw(canvas);
    EXPECT_EQ(setup.Panel->PreviewPage(), 0);
    int cardsDrawn = 0;
    for (const auto& call : canvas.Calls)
        if (call.What == Kind::Panel && call.Radius == 16 && call.Area.Y == 206) ++cardsDrawn;
    EXPECT_EQ(cardsDrawn, 2);
    EXPECT_NE(canvas.Find(Kind::Text, "Bienvenida predeterminada desactivada."), nullptr);
}

TEST(PromotionsPanelDraw, EveryViewDrawsWithoutTouchingTheBackend)
{
    PanelSetup setup;
    setup.AddCards({EventDraft()});
    const int saves = setup.Backend->Saves;
    for (int open : {C::Preview, C::Schedule, C::Type, C::Target, C::Title, C::Delete}) {
        setup.Panel->Activate(open);
        RecordingCanvas canvas;
        setup.Panel->Draw(canvas);
        EXPECT_GT(canvas.Calls.size(), 8u) << open;
        // Back has to end in the main view, since the next activation in the loop starts from
        // there.
        setup.Panel->Update(Back());
        EXPECT_EQ(setup.Panel->View(), "") << open;
    }
    EXPECT_EQ(setup.Backend->Saves, saves);
}

// Frames drawn and input given while a gated Load runs on a worker: the panel reads only the
// workspace's status meanwhile, so a ThreadSanitizer build reports nothing here.
TEST(PromotionsPanelDraw, FramesDuringAGatedLoadReadOnlyTheSnapshot)
{
    struct GatedTransport final : ScriptedTransport {
        using ScriptedTransport::ScriptedTransport;
        // Holds the worker inside the load until the gate opens, then answers as the base class
        // does.
        JsonPtr Draft() override
        {
            Open.wait();
            return ScriptedTransport::Draft();
        }
        std::shared_future<void> Open;
    };
    auto backend = std::make_shared<PromotionFixture>();
    backend->Save(0, *DocumentOf({PlainShop("a"), PlainShop("b")}));
    auto transport = std::make_shared<GatedTransport>(backend);
    std::promise<void> gate;
    // Set before Load starts the worker, which waits on this future; assigning it later would race
    // with that wait.
    transport->Open = gate.get_future().share();
    auto workspace = std::make_shared<PromotionWorkspace>(transport);
    HomePromotionsPanel panel(workspace, {}, {}, {});
    panel.Load();
    for (int frame = 0; frame < 50; ++frame) {
        // The first 25 frames meet a load that is surely blocked; the later ones overlap its
        // completion, which is where an unguarded read would show.
        if (frame == 25) gate.set_value();
        panel.Update(Step(1));
        panel.Text(U'a');
        RecordingCanvas canvas;
        panel.Draw(canvas);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The end of a task is taken in by polling on this thread. The loop gives up after at least 30
    // seconds, so a stuck load fails the test rather than hanging it.
    for (int i = 0; i < 30000 && panel.Busy(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        panel.Poll();
    }
    ASSERT_FALSE(panel.Busy());
    EXPECT_EQ(workspace->Cards().size(), 2u);
    RecordingCanvas canvas;
    panel.Draw(canvas);
    EXPECT_EQ(canvas.TextAt(202, 72)->Label, "Borrador r1 · Publicación r0 · Borrador guardado");
}

} // namespace
} // namespace kitmoor::testing

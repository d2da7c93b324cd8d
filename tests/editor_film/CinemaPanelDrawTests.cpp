/*
 * Draws the panel onto a RecordingCanvas, which keeps a list of calls instead of painting, and
 * compares labels, rectangles, colours and flags with fixed values. A test opens a project,
 * changes the stage or activates controls by id, then draws again and searches the calls by kind,
 * position or label. Each recording shows one moment, so a state change needs a new canvas before
 * it can be checked. Positions are in the panel's 1280 by 800 layout, and exact matches mean that
 * moving a control by one unit breaks these tests.
 */
#include "tests/editor_film/PanelFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using P = CinemaPanel;
using Kind = RecordingCanvas::Kind;
using Call = RecordingCanvas::Call;

constexpr Color Ink{21, 17, 38};
constexpr Color Cyan{57, 217, 238};

// Keeps the panels whose rectangle equals the area exactly, as copies, so the result outlives the
// recording. Callers use at(0) where a panel must exist: if it is missing, that throws and fails
// the test instead of reading past the end.
std::vector<Call> Panels(const std::vector<Call>& calls, Rectangle area)
{
    std::vector<Call> found;
    for (const Call& call : calls)
        if (call.What == Kind::Panel && call.Area == area) found.push_back(call);
    return found;
}

TEST_F(PanelTest, StatusLineAndModeWords)
{
    CultureScope culture("es_AR.UTF-8");
    Open(Project({301}));
    Stage().Project.Times.push_back(CinemaTime());
    Stage().Project.Times[0].Start = 2;
    Stage().Project.Times[0].End = 3;
    Stage().Seek(2.5, false, 0.0);
    struct Case {
        std::string_view Mode;
        std::string Word;
    };
    // The last entry is not a known mode and must fall back to the review word.
    const std::vector<Case> cases{{CinemaModes::Review, "REVISIÓN"},      {CinemaModes::Recording, "GRABANDO"},
                                  {CinemaModes::Rehearse, "ENSAYO LIBRE"}, {CinemaModes::Playing, "REPRODUCIENDO"},
                                  {CinemaModes::Countdown, "PREPARATE"},  {"other", "REVISIÓN"}};
    for (const Case& c : cases) {
        Stage().Mode = std::string(c.Mode);
        RecordingCanvas canvas;
        Panel().Draw(canvas);
        ASSERT_NE(canvas.TextAt(340, 618), nullptr);
        EXPECT_EQ(canvas.TextAt(340, 618)->Label, "2,50 / 5,00 s · " + c.Word + " · 25%");
        EXPECT_EQ(canvas.TextAt(340, 618)->Size, 13);
    }
    Stage().Mode = std::string(CinemaModes::Review);
    // 0.29f is stored slightly below 0.29, so widening it to double, multiplying by 100 and
    // cutting off the fraction would print 28. The label has to round.
    Stage().Project.Times[0].Speed = 0.29f;
    RecordingCanvas canvas;
    Panel().Draw(canvas);
    EXPECT_EQ(canvas.TextAt(340, 618)->Label, "2,50 / 5,00 s · REVISIÓN · 29%");
}

TEST_F(PanelTest, TheThreeHintsGiveWayToTheNotice)
{
    Open(Project({121}));
    // Returns the label by value, because the canvas holding the recorded call is destroyed when
    // the lambda returns.
    const auto hint = [this] {
        RecordingCanvas canvas;
        Panel().Draw(canvas);
        const Call* call = canvas.TextAt(18, 780);
        return call == nullptr ? std::string() : call->Label;
    };
    EXPECT_EQ(hint(), "Clic en escena para controlar · Tab / flechas / mando: navegar · Enter / A: elegir");
    Panel().SceneFocus = true;
    EXPECT_EQ(hint(), "WASD / mando: conducir · Espacio: salto · Shift: nitro · F: disparar · Esc: pausar");
    // SceneFocus is still true here, so this also fixes the precedence: the free camera hint beats
    // the driving hint, and a notice beats both.
    Stage().FreeCamera = true;
    EXPECT_EQ(hint(), "Vista libre: arrastrar / rueda · WASD + QE: mover · mando: sticks · Esc: panel");
    Panel().Notice = "Máximo 200 planos.";
    EXPECT_EQ(hint(), "Máximo 200 planos.");
}

TEST_F(PanelTest, TheCountdownIsCentredOnTheStage)
{
    Open(Project({0}));
    Panel().Activate(P::RecordId);
    Run(Stage(), 10);
    RecordingCanvas canvas;
    Panel().Draw(canvas);
    const Call* count = canvas.Find(Kind::Center, "3");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->Area, P::Stage);
    EXPECT_EQ(count->Size, 96);
    EXPECT_TRUE(count->Title);
    EXPECT_EQ(count->Colour, Color(255, 216, 61));
}

TEST_F(PanelTest, TimelineRectanglesAndButtonStyles)
{
    Open(PictureFilm(Project({0})));
    Stage().Project.Times.push_back(CinemaTime());
    // The track starts at x 340, is 916 wide and covers 4 s, so a second takes 229 units. This
    // segment starts at 340 + 3.5 * 229 = 1141.5, cut to 1141, and its 0.0001 s would be about
    // 0.02 wide without the minimum of 2.
    Stage().Project.Times[1].Start = 3.5;
    Stage().Project.Times[1].End = 3.5001;
    const std::vector<Call> calls = Draw();
    EXPECT_EQ(Panels(calls, {340, 642, 916, 24}).at(0).Radius, 5);
    const std::vector<Call> segment = Panels(calls, {569, 642, 229, 24});
    ASSERT_EQ(segment.size(), 1u);
    EXPECT_EQ(segment[0].Colour, Cyan * 0.3f);
    EXPECT_EQ(segment[0].Radius, 2);
    EXPECT_EQ(Panels(calls, {1141, 642, 2, 24}).size(), 1u) << "a segment is at least 2 wide";
    EXPECT_EQ(Panels(calls, {798, 642, 3, 24}).size(), 1u);
    EXPECT_EQ(Panels(calls, {1027, 646, 2, 16}).size(), 1u);
    EXPECT_EQ(Panels(calls, {569, 662, 2, 4}).size(), 1u);
    EXPECT_EQ(Panels(calls, {340, 640, 4, 28}).size(), 1u);
    // The left column, top bar and bottom strip leave x 328 to 1280 and y 90 to 610 uncovered,
    // which is where the stage shows through.
    for (const Rectangle area : {Rectangle(0, 0, 328, 800), Rectangle(0, 0, 1280, 90), Rectangle(328, 610, 952, 190)})
        EXPECT_EQ(Panels(calls, area).at(0).Colour, Ink);

    const Call* title = nullptr;
    for (const Call& call : calls) {
        // The title is drawn as a select field, so the same label must not turn up among the
        // buttons as well.
        if (call.What == Kind::SelectField) title = &call;
        if (call.What == Kind::Button) {
            EXPECT_EQ(call.Primary, call.Label == "GRABAR TOMA") << call.Label;
            EXPECT_NE(call.Label, "REELMOOR");
        }
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Label, "REELMOOR");
    EXPECT_EQ(title->Area, Rectangle(18, 46, 300, 40));

    Open(Project({0}));
    const std::vector<Call> empty = Draw();
    for (const Call& call : empty)
        if (call.What == Kind::Button && (call.Label == "REPRODUCIR" || call.Label == "EXPORTAR VIDEO")) {
            EXPECT_FALSE(call.Enabled) << call.Label;
        }
}

TEST_F(PanelTest, EachModalDrawsItsItems)
{
    Open(Project({121}));
    Panel().Activate(P::ProjectNameId);
    std::vector<Call> calls = Draw();
    EXPECT_EQ(Panels(calls, {0, 0, 1280, 800}).at(0).Colour, Ink);
    RecordingCanvas text;
    Panel().Draw(text);
    ASSERT_NE(text.TextAt(264, 80), nullptr);
    EXPECT_EQ(text.TextAt(264, 80)->Label, "NOMBRE DEL PROYECTO");
    EXPECT_TRUE(text.TextAt(264, 80)->Title);
    EXPECT_EQ(text.TextAt(280, 320)->Label, "Mi película|");
    EXPECT_TRUE(text.Find(Kind::Button, "APLICAR")->Primary);
    EXPECT_FALSE(text.Find(Kind::Button, "CANCELAR")->Primary);
    EXPECT_TRUE(text.Find(Kind::Button, "APLICAR")->Focused);
    Panel().CloseModal();

    Panel().Activate(P::RestoreId);
    RecordingCanvas confirm;
    Panel().Draw(confirm);
    // In this dialog the accent and the focus sit on different buttons: confirming is accented,
    // but cancelling holds the focus when it opens.
    EXPECT_EQ(confirm.TextAt(280, 340)->Label, "Esta acción solo afecta el proyecto cinematográfico local.");
    EXPECT_TRUE(confirm.Find(Kind::Button, "CONFIRMAR")->Primary);
    EXPECT_TRUE(confirm.Find(Kind::Button, "CANCELAR")->Focused);
    Panel().CloseModal();

    Panel().Activate(P::MapId);
    RecordingCanvas picker;
    Panel().Draw(picker);
    for (const char* label : {"Buscar por nombre o ID…", "PRÁCTICA", "ANTERIOR", "SIGUIENTE", "VOLVER"})
        EXPECT_NE(picker.Find(Kind::Button, label), nullptr) << label;
    Panel().Text(u'g');
    RecordingCanvas typed;
    Panel().Draw(typed);
    EXPECT_NE(typed.Find(Kind::Button, "g|"), nullptr);
    // The project already has a take, so the map cannot change. The picker stays open and shows
    // the refusal inside the modal, at another place than the hint line of the main screen.
    Panel().Activate(P::PickerRowId);
    RecordingCanvas refused;
    Panel().Draw(refused);
    ASSERT_NE(refused.TextAt(264, 755), nullptr);
    EXPECT_EQ(refused.TextAt(264, 755)->Label, Panel().Notice);
    EXPECT_FALSE(Panel().Notice.empty());
    Panel().CloseModal();

    Panel().Activate(P::TimeTabId);
    Panel().Activate(P::AddTimeId);
    RecordingCanvas form;
    Panel().Draw(form);
    EXPECT_NE(form.Find(Kind::Button, "Velocidad (%): 25"), nullptr);
    EXPECT_NE(form.Find(Kind::Button, "Eliminar: Quitar tramo"), nullptr);
    EXPECT_NE(form.Find(Kind::Button, "VOLVER"), nullptr);
}

TEST_F(PanelTest, TheCleanPreviewDrawsOnlyItsTwoButtons)
{
    Open(Project({121}));
    Panel().Activate(P::PreviewId);
    const std::vector<Call> calls = Draw();
    // The exact count matters: a backdrop, timeline or status line drawn during the preview would
    // add a call and fail here.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Label, "SALIR · ESC");
    EXPECT_EQ(calls[1].Label, "REPRODUCIR");
    EXPECT_TRUE(calls[1].Focused);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Drives the panel through Activate(), Update() and Text() and checks the effect on the stage's
 * project, on the panel's own state and on the command words it sends out. Open() puts a project
 * on the stage with a panel over it, and the words arrive in the shared commands list, which some
 * tests clear between steps to isolate one action. Row ids are positions in whatever tab, form
 * page or picker is showing, so that view has to be opened before a row is activated. Refused
 * input is recognised by its notice and by the unchanged project.
 */
#include "tests/editor_film/PanelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using P = CinemaPanel;

MenuInput Press(float x, float y) { return ClickAt(x, y); }

// The numbers given to Project() are frame counts, one per actor, and n frames last (n - 1) / 60
// s: 1 frame is 0 s long, 2 frames 1/60 s and 5 frames 4/60 s. The limits are probed with projects
// on both sides of them.
TEST_F(PanelTest, EnabledRulesAtTheirBoundaries)
{
    // Duration 0 and 1/60: play, preview and export.
    Open(Project({1}));
    EXPECT_FALSE(Enabled(P::PlayId));
    EXPECT_FALSE(Enabled(P::PreviewId));
    EXPECT_FALSE(Enabled(P::ExportId));
    EXPECT_TRUE(Enabled(P::RecordId));
    EXPECT_FALSE(Enabled(P::DeleteActorId));
    // A single frame has no duration to play, yet it already counts as a take and blocks the
    // rehearsal. The actors without frames further down may rehearse.
    EXPECT_TRUE(Enabled(P::RehearseId) == false) << "one frame is a take";
    Open(Project({2}));
    EXPECT_TRUE(Enabled(P::PlayId));
    EXPECT_TRUE(Enabled(P::PreviewId));
    EXPECT_TRUE(Enabled(P::ExportId));
    // 3/60 and 4/60: the slow-motion segment.
    Open(Project({4}));
    Panel().Activate(P::TimeTabId);
    // 4 frames last 3/60 = 0.05 s, exactly the length of the segment made at the end of a film in
    // a later test, and that is still too short. One more frame is enough.
    EXPECT_FALSE(Enabled(P::AddTimeId));
    EXPECT_FALSE(Enabled(P::EditTimeId));
    Open(Project({5}));
    Panel().Activate(P::TimeTabId);
    EXPECT_TRUE(Enabled(P::AddTimeId));
    // 1 / 2 and 7 / 8 actors.
    Open(Project({0, 0}));
    EXPECT_TRUE(Enabled(P::DeleteActorId));
    EXPECT_TRUE(Enabled(P::RehearseId)) << "no take";
    Open(Project({0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(Enabled(P::AddActorId));
    Open(Project({0, 0, 0, 0, 0, 0, 0, 0}));
    // Eight actors is the limit: with seven one more can be added, with eight the control is
    // disabled. At the other end, the last remaining actor cannot be deleted.
    EXPECT_FALSE(Enabled(P::AddActorId));
    // Live and countdown.
    Open(Project({0}));
    Panel().Activate(P::RecordId);
    EXPECT_EQ(Stage().Mode, CinemaModes::Countdown);
    EXPECT_FALSE(Enabled(P::RecordId));
    EXPECT_FALSE(Enabled(P::PlayId));
    Open(Project({120}));
    // A rehearsal blocks playing and exporting but may lead straight into a recording, whereas the
    // countdown above also blocks recording.
    Stage().Mode = std::string(CinemaModes::Rehearse);
    EXPECT_FALSE(Enabled(P::PlayId));
    EXPECT_FALSE(Enabled(P::ExportId));
    EXPECT_TRUE(Enabled(P::RecordId));
    // Selection present or not.
    Open(Project({120}));
    Panel().Activate(P::CamerasTabId);
    EXPECT_FALSE(Enabled(P::EditCameraId));
    EXPECT_FALSE(Enabled(P::KeysId));
    // Adding a cut also selects it, which is what enables editing. The keyframe list stays
    // disabled until the shot has at least one key.
    Panel().Activate(P::AddCutId);
    EXPECT_TRUE(Enabled(P::EditCameraId));
    EXPECT_FALSE(Enabled(P::KeysId));
    Panel().Activate(P::AddKeyId);
    EXPECT_TRUE(Enabled(P::KeysId));
    EXPECT_EQ(Label(P::KeysId), "KEYFRAMES · 1");
}

// The Argentine locale prints a decimal comma. Actor rows show the take length with one decimal,
// so 301 frames give 300 / 60 = 5,0 s, while shot rows show their start with two. The mark "> "
// stands before the selected row.
TEST_F(PanelTest, LabelsInTheUsersLocale)
{
    CultureScope culture("es_AR.UTF-8");
    CinemaProject project = Project({301, 121});
    project.Map = "practice";
    CinemaCamera camera;
    camera.Name = "PLANO 01";
    camera.At = 2.5;
    camera.Actor = project.Actors[0].Id;
    project.Cameras.push_back(camera);
    project.Times.push_back(CinemaTime());
    Open(std::move(project));
    EXPECT_EQ(Label(P::ListRowId), "> ACTOR 01 · 5,0s");
    EXPECT_EQ(Label(P::ListRowId + 1), "ACTOR 02 · 2,0s");
    EXPECT_EQ(Label(P::MapId), "MAPA: PRÁCTICA");
    EXPECT_EQ(Label(P::MaxSecondsId), "MÁX. 90 SEG.");
    Panel().Activate(P::CamerasTabId);
    // The same row id now names a shot, because list rows belong to the tab that is open.
    EXPECT_EQ(Label(P::ListRowId), "> PLANO 01 · 2,50");
    EXPECT_EQ(Label(P::KeysId), "KEYFRAMES · 0");
    Panel().Activate(P::TimeTabId);
    EXPECT_EQ(Label(P::ListRowId), "CÁMARA LENTA · 25%");
}

TEST_F(PanelTest, CutsKeysAndSegments)
{
    Open(Project({241}));
    Panel().Activate(P::CamerasTabId);
    Stage().Seek(2.5, false, 0.0);
    // Three cuts at the same instant are all accepted. Shots may share a start time, and each new
    // one is named after its place in the list and becomes the selection.
    Panel().Activate(P::AddCutId);
    Panel().Activate(P::AddCutId);
    Panel().Activate(P::AddCutId);
    ASSERT_EQ(Stage().Project.Cameras.size(), 3u);
    EXPECT_EQ(Stage().Project.Cameras[2].Name, "PLANO 03");
    EXPECT_DOUBLE_EQ(Stage().Project.Cameras[2].At, 2.5);
    EXPECT_EQ(Stage().Project.Cameras[2].Actor, Stage().ActiveId);
    EXPECT_EQ(Panel().SelectedCamera, 2);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "recover"), 3);

    // The selected shot starts at 2.5 s, so a key at 1.0 s would lie before it and is refused
    // without touching the list.
    Stage().Seek(1.0, false, 0.0);
    Panel().Activate(P::AddKeyId);
    EXPECT_EQ(Panel().Notice, "El keyframe no puede estar antes del plano.");
    EXPECT_TRUE(Stage().Project.Cameras[2].Keys.empty());

    // Names are padded to two digits but not cut to them, so the shot after the 99th is called
    // 100.
    Stage().Project.Cameras.resize(99);
    Panel().Activate(P::AddCutId);
    EXPECT_EQ(Stage().Project.Cameras.back().Name, "PLANO 100");
    Stage().Project.Cameras.resize(200);
    // The list is full at 200. The request is dropped and the reason appears in the hint line,
    // where the drawing below looks for it.
    Panel().Activate(P::AddCutId);
    EXPECT_EQ(Stage().Project.Cameras.size(), 200u);
    EXPECT_TRUE(Draw().size() > 0);
    RecordingCanvas canvas;
    Panel().Draw(canvas);
    ASSERT_NE(canvas.TextAt(18, 780), nullptr);
    EXPECT_EQ(canvas.TextAt(18, 780)->Label, "Máximo 200 planos.");

    // A segment near the end spans its last 0.05 s.
    Open(Project({241}));
    Panel().Activate(P::TimeTabId);
    Stage().Seek(4.0, false, 0.0);
    Panel().Activate(P::AddTimeId);
    // With the cursor on the last instant there is no room after it, so the start moves back to
    // 4.0 - 0.05 = 3.95 and the end stays within the film. The new segment's form opens at once.
    ASSERT_EQ(Stage().Project.Times.size(), 1u);
    EXPECT_NEAR(Stage().Project.Times[0].Start, 3.95, 1e-9);
    EXPECT_DOUBLE_EQ(Stage().Project.Times[0].End, 4.0);
    EXPECT_EQ(Panel().Modal, "form");
    EXPECT_EQ(Panel().Title, "CÁMARA LENTA");
}

TEST_F(PanelTest, TimelineAndStagePresses)
{
    Open(Project({241}));
    Stage().Seek(2.0, false, 0.0);
    Panel().Update(Press(340, 650));
    EXPECT_DOUBLE_EQ(Stage().Time, 0.0);
    // A press maps to (x - 340) / 916 of the 4 s film: 458 / 916 * 4 = 2.0 s. The tolerance of one
    // frame allows for the time landing on a frame.
    Panel().Update(Press(798, 650));
    EXPECT_NEAR(Stage().Time, 2.0, 1.0 / 60.0);
    const double before = Stage().Time;
    // 340 + 916 = 1256 is the first position past the track, so the right edge does not count as a
    // hit and the time stays.
    Panel().Update(Press(1256, 650));
    EXPECT_DOUBLE_EQ(Stage().Time, before);
    // A pointer that is merely held down, with no new press, must not seek. At x 400 a seek would
    // have moved the time to about 0.26 s.
    MenuInput hold;
    hold.PointerPosition = Vector2(400, 650);
    hold.PointerDown = true;
    Panel().Update(hold);
    EXPECT_DOUBLE_EQ(Stage().Time, before);

    // A press on the stage hands the input to the scene but leaves the panel's focused control as
    // it was, so the focus is still there on return.
    const int focus = Panel().Focus;
    Panel().Update(Press(600, 300));
    EXPECT_TRUE(Panel().SceneFocus);
    EXPECT_EQ(Panel().Focus, focus);
    EXPECT_TRUE(commands.empty());

    // A disabled control takes the focus only.
    Open(Project({0}));
    // This lands on the play button, which is disabled because the actor has no frames.
    Panel().Update(Press(700, 40));
    EXPECT_EQ(Panel().Focus, P::PlayId);
    EXPECT_EQ(Stage().Mode, CinemaModes::Review);
}

TEST_F(PanelTest, FocusWalkWrapsAndTakesTheHorizontalStep)
{
    Open(Project({0}));
    const std::vector<int> ids = Ids();
    Panel().Focus = ids.back();
    Panel().Update(Step(1));
    EXPECT_EQ(Panel().Focus, ids.front());
    // 999 is not the id of a control on screen. A backward step from it lands on the last control,
    // so a focus whose control has vanished can still move.
    Panel().Focus = 999;
    Panel().Update(Step(-1));
    EXPECT_EQ(Panel().Focus, ids.back());
    MenuInput sideways;
    sideways.MoveX = 1;
    Panel().Focus = ids[0];
    Panel().Update(sideways);
    EXPECT_EQ(Panel().Focus, ids[1]);
    // MoveX still asks for a step forward while MoveY asks for one back. The horizontal value
    // counts only when there is no vertical one.
    sideways.MoveY = -1;
    Panel().Update(sideways);
    EXPECT_EQ(Panel().Focus, ids[0]) << "the vertical step wins";
}

// What Esc does depends on the state: on the idle main screen it asks for the studio, during
// playback it stops, in the clean preview it restores the panel and in a modal it closes that
// modal. The list is cleared in between so that each branch shows its own words.
TEST_F(PanelTest, TheFourEscBranches)
{
    Open(Project({241}));
    Panel().Update(Back());
    EXPECT_EQ(commands, std::vector<std::string>{"studio"});
    commands.clear();
    Panel().Activate(P::PlayId);
    EXPECT_EQ(Stage().Mode, CinemaModes::Playing);
    Panel().Update(Back());
    EXPECT_EQ(Stage().Mode, CinemaModes::Review);
    EXPECT_EQ(commands, std::vector<std::string>{"recover"});
    commands.clear();
    Panel().Activate(P::PreviewId);
    EXPECT_TRUE(Panel().CleanPreview);
    EXPECT_EQ(Ids(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Panel().Focus, P::PlayId);
    Panel().Update(Back());
    EXPECT_FALSE(Panel().CleanPreview);
    // Entering and leaving the preview changes nothing in the project and sends no word at all.
    EXPECT_TRUE(commands.empty());
    Panel().Activate(P::ProjectNameId);
    Panel().Update(Back());
    EXPECT_TRUE(Panel().Modal.empty());
    EXPECT_EQ(commands, std::vector<std::string>{"recover"});
}

// Three controls send their word at once. The other three first open a confirmation with the focus
// on cancel, send nothing until it is applied, and then send their word followed by "recover".
TEST_F(PanelTest, CommandWordsFromTheirControls)
{
    struct Case {
        int Id;
        std::string Word;
        bool Confirmed;
    };
    const std::vector<Case> cases{{P::TitleId, "studio", false}, {P::SaveId, "save", false},
                                  {P::ExportId, "video", false}, {P::NewProjectId, "new", true},
                                  {P::OpenId, "open", true},     {P::RestoreId, "restore", true}};
    for (const Case& c : cases) {
        Open(Project({121}));
        Panel().Activate(c.Id);
        if (c.Confirmed) {
            EXPECT_EQ(Panel().Modal, "confirm");
            EXPECT_EQ(Panel().Focus, P::CancelId);
            EXPECT_TRUE(commands.empty());
            Panel().Activate(P::ApplyId);
            EXPECT_EQ(commands, (std::vector<std::string>{c.Word, "recover"})) << c.Id;
        } else {
            EXPECT_EQ(commands, std::vector<std::string>{c.Word}) << c.Id;
        }
    }
}

TEST_F(PanelTest, AControlDuringARecordingStopsItFirst)
{
    Open(Project({0}));
    Panel().Activate(P::RecordId);
    Countdown(Stage());
    ASSERT_EQ(Stage().Mode, CinemaModes::Recording);
    // The control still does its own work after the recording has ended: the mode is back in
    // review and the 4K output is switched on by the same activation.
    Panel().Activate(P::OutputId);
    EXPECT_EQ(Stage().Mode, CinemaModes::Review);
    EXPECT_EQ(commands, std::vector<std::string>{"recover"});
    EXPECT_TRUE(Panel().Export4K);
}

TEST_F(PanelTest, MarkersAreScannedIncrementally)
{
    CinemaProject project = Project({0});
    project.Actors[0].Frames = CueTake(30, {{3, FeedbackKind::Fire},
                                            {5, FeedbackKind::Explosion},
                                            {7, FeedbackKind::BodyImpact},
                                            {9, FeedbackKind::Impact}});
    Open(std::move(project));
    CinemaActor& actor = Stage().Project.Actors[0];
    // Shots fired and both kinds of impact are marked, while the explosion at frame 5 is not.
    EXPECT_EQ(Panel().Markers(actor), (std::vector<int>{3, 7, 9}));
    const std::vector<CinemaFrame> more = CueTake(40, {{35, FeedbackKind::Fire}});
    // Appends frames 30 to 39 of a longer take, so the new cue keeps index 35. The panel has
    // already scanned the first 30 frames, and its extended result must equal that of a new panel
    // scanning all 40.
    actor.Frames.insert(actor.Frames.end(), more.begin() + 30, more.end());
    const std::vector<int> grown = Panel().Markers(actor);
    auto fresh = CinemaPanel::Create(Stage(), workspace->Catalog(), [](const std::string&) {});
    EXPECT_EQ(grown, fresh->Markers(actor));
    EXPECT_EQ(grown, (std::vector<int>{3, 7, 9, 35}));
    // The take is now shorter than what was scanned, 5 frames against 40. Markers kept from the
    // old take would point past its end, so the scan has to start over.
    actor.Frames = CueTake(5, {{1, FeedbackKind::Impact}});
    EXPECT_EQ(Panel().Markers(actor), std::vector<int>{1});
}

TEST_F(PanelTest, TypedCharactersInAnEntry)
{
    Open(Project({0}));
    Panel().Activate(P::MaxSecondsId);
    EXPECT_EQ(Entry(), "90");
    // A newly opened entry is Fresh: the first character replaces the whole preset instead of
    // extending it, and Backspace empties it in one go.
    Panel().Text(u'7');
    EXPECT_EQ(Entry(), "7");
    Panel().CloseModal();
    Panel().Activate(P::MaxSecondsId);
    Panel().Text(BackspaceKey);
    EXPECT_EQ(Entry(), "");
    Panel().CloseModal();
    Panel().Activate(P::MaxSecondsId);
    // A refused control character must not use up the Fresh state, otherwise the next digit would
    // be added to the preset.
    Panel().Text(u'\x1f');
    EXPECT_TRUE(Panel().Fresh);
    Panel().Text(TabKey);
    EXPECT_EQ(Entry(), "90");
    // These lie on the edges of the two control ranges, up to 31 and from 127 to 159. Their
    // neighbours 32, 126 and 160 are accepted below.
    for (char16_t c : {char16_t(31), char16_t(127), char16_t(159)}) {
        Panel().Text(c);
        EXPECT_EQ(Entry(), "90") << int(c);
    }
    Panel().Entry.clear();
    for (char16_t c : {char16_t(32), char16_t(126), char16_t(160)}) Panel().Text(c);
    EXPECT_EQ(Panel().Entry, (std::u16string{32, 126, 160}));

    // The limit is 160 UTF-16 units: the first character fills the last place and the second is
    // dropped.
    Panel().Entry = std::u16string(159, u'a');
    Panel().Text(u'b');
    Panel().Text(u'c');
    EXPECT_EQ(Panel().Entry.size(), 160u);
    EXPECT_EQ(Panel().Entry.back(), u'b');
    // A pair that does not fit leaves no half behind; Backspace takes a pair whole.
    Panel().Entry = std::u16string(159, u'a');
    // This character takes two UTF-16 units, and 159 + 2 = 161 is over the limit, so both halves
    // have to be refused although the first alone would fit.
    Type(u"\U0001F600");
    EXPECT_EQ(Panel().Entry, std::u16string(159, u'a'));
    Panel().Entry = u"a\U0001F600";
    Panel().Text(BackspaceKey);
    EXPECT_EQ(Panel().Entry, u"a");
}

TEST_F(PanelTest, TypedCharactersInAPicker)
{
    Open(Project({0}));
    Panel().Activate(P::MapId);
    ASSERT_EQ(Panel().Modal, "picker");
    // The search text is limited to 80 units, half the room of an entry: with 79 in place, y still
    // fits and z does not.
    Panel().Query = std::u16string(79, u'x');
    Panel().PickerPage = 2;
    Panel().Text(TabKey);
    EXPECT_EQ(Panel().PickerPage, 2);
    Panel().Text(u'y');
    Panel().Text(u'z');
    EXPECT_EQ(Panel().Query.size(), 80u);
    EXPECT_EQ(Panel().Query.back(), u'y');
    // Backspace, another control character and a letter all return the list to its first page; Tab
    // above left the page alone.
    for (char16_t c : {char16_t(8), char16_t(1), char16_t(u'q')}) {
        Panel().PickerPage = 1;
        Panel().Text(c);
        EXPECT_EQ(Panel().PickerPage, 0) << int(c);
    }
}

TEST_F(PanelTest, NumberEntriesInBothCultures)
{
    struct Case {
        std::u16string Typed;
        std::optional<double> Value;
    };
    // Comma and dot both mark decimals in either locale, so 1.000 is one and not a thousand.
    // Exponents and surrounding blanks are accepted, while hexadecimal, infinity, NaN and the
    // overflowing 1e400 are refused. 3.5 is a proper number but lies above the fade's maximum of
    // 3, so it has no accepted value here.
    const std::vector<Case> cases{{u"1,5", 1.5}, {u"1.5", 1.5},     {u"1e1", 10.0},   {u"1.000", 1.0},
                                  {u"", {}},     {u"abc", {}},      {u"0x10", {}},    {u"inf", {}},
                                  {u"NaN", {}},  {u"1e400", {}},    {u" 2 ", 2.0},    {u"3.5", {}}};
    for (const char* locale : {"es_AR.UTF-8", "C"}) {
        CultureScope culture(locale);
        const bool spanish = std::string(locale) != "C";
        Open(Project({0}));
        Stage().Project.Cameras.push_back(CinemaCamera());
        Panel().Activate(P::CamerasTabId);
        Panel().Activate(P::EditCameraId);
        ASSERT_EQ(Panel().Title, "PROPIEDADES DE CÁMARA");
        for (const Case& c : cases) {
            // Row ids count from the top of the current form page, so the page has to be set
            // before a row is picked.
            Panel().FormPage = 0;
            // Accepted numbers go to "Distancia", refused ones to "Fundido (seg.)".
            Panel().Activate(P::FormRowId + (c.Value ? 7 : 6));
            ASSERT_EQ(Panel().Modal, "text");
            Panel().Text(BackspaceKey);
            Type(c.Typed);
            Panel().Activate(P::ApplyId);
            if (c.Value) {
                EXPECT_EQ(Panel().Modal, "form") << locale;
                EXPECT_FLOAT_EQ(Stage().Project.Cameras[0].Distance, static_cast<float>(*c.Value));
            } else {
                EXPECT_EQ(Panel().Modal, "text");
                // The limits in the notice follow the locale even though both separators can be
                // typed.
                EXPECT_EQ(Panel().Notice, spanish ? "Valor entre 0,05 y 3." : "Valor entre 0.05 y 3.");
                EXPECT_EQ(Panel().Entry, c.Typed);
                // Closing the entry goes back to the form, whose rows the next case needs.
                Panel().CloseModal();
            }
        }
        if (spanish) {
            Panel().FormPage = 1;
            Panel().Activate(P::FormRowId + 7); // Ángulo orbital
            // No Backspace is needed here, since the first character replaces the preset.
            Type(u"x");
            Panel().Activate(P::ApplyId);
            EXPECT_EQ(Panel().Notice, "Valor entre -6,283 y 6,283.");
        }
    }
}

TEST_F(PanelTest, EntryEdgeCases)
{
    // Opens an entry, replaces its text and applies it. The outcome is read before the cleanup: an
    // accepted value has closed the modal by then, while a refused one leaves it open and it must
    // be closed for the next call.
    const auto apply = [this](int opener, std::u16string typed) {
        Panel().Activate(opener);
        Panel().Text(BackspaceKey);
        Type(typed);
        Panel().Activate(P::ApplyId);
        const bool closed = Panel().Modal.empty();
        Panel().CloseModal();
        Panel().Modal.clear();
        return closed;
    };
    Open(Project({0}));
    EXPECT_TRUE(apply(P::MaxSecondsId, u"12.9"));
    // The fraction is cut off, not rounded, and the range is checked before that: 300.01 is
    // refused although it would have been cut to a permitted 300.
    EXPECT_EQ(Stage().Project.MaxSeconds, 12);
    EXPECT_FALSE(apply(P::MaxSecondsId, u"4.99"));
    EXPECT_FALSE(apply(P::MaxSecondsId, u"300.01"));
    EXPECT_EQ(Stage().Project.MaxSeconds, 12);
    EXPECT_TRUE(apply(P::ProjectNameId, std::u16string(80, u'n')));
    EXPECT_FALSE(apply(P::ProjectNameId, std::u16string(81, u'n')));
    EXPECT_FALSE(apply(P::ProjectNameId, u"   "));
    EXPECT_EQ(Panel().Notice, "Nombre de 1 a 80 caracteres.");
    EXPECT_TRUE(apply(P::ProjectNameId, u"  Film  "));
    // A name of blanks alone counts as empty, but the spaces around a real name are stored as
    // typed.
    EXPECT_EQ(Stage().Project.Name, "  Film  ");
    EXPECT_TRUE(Stage().Dirty);
}

TEST_F(PanelTest, SegmentBoundsAndCursorRows)
{
    CinemaProject project = Project({301});
    CinemaTime time;
    time.Start = 2;
    time.End = 3;
    project.Times.push_back(time);
    Open(std::move(project));
    Panel().Activate(P::TimeTabId);
    // Edits one row of the segment form and reports whether the value was taken, which shows in
    // the form coming back. Clearing Modal and Remembered by hand returns to the main screen, so
    // every call starts from the same place.
    const auto set = [this](int row, std::u16string typed) {
        Panel().Activate(P::EditTimeId);
        Panel().Activate(P::FormRowId + row);
        Panel().Text(BackspaceKey);
        Type(typed);
        Panel().Activate(P::ApplyId);
        const bool accepted = Panel().Modal == "form";
        Panel().Modal.clear();
        Panel().Remembered.reset();
        return accepted;
    };
    // Start and end may not be equal: 3 is refused against an end of 3, while 2.99 passes. The end
    // row keeps the same rule from its side.
    EXPECT_FALSE(set(1, u"3"));
    EXPECT_TRUE(set(1, u"2.99"));
    EXPECT_DOUBLE_EQ(Stage().Project.Times[0].Start, 2.99);
    Stage().Project.Times[0].Start = 2;
    EXPECT_FALSE(set(2, u"2"));
    EXPECT_TRUE(set(2, u"2.01"));
    EXPECT_DOUBLE_EQ(Stage().Project.Times[0].End, 2.01);

    Stage().Project.Times[0].End = 3;
    Stage().Seek(3.5, false, 0.0);
    Panel().Activate(P::EditTimeId);
    // Rows 4 and 5 copy the cursor time to the start and the end. At 3.5 s the cursor is past the
    // end of 3, and at 1.0 s it is before the start of 2, so both are refused and the form stays
    // open. The same 1.0 s is then valid as a start.
    Panel().Activate(P::FormRowId + 4);
    EXPECT_EQ(Panel().Notice, "El inicio debe ser anterior al fin.");
    Stage().Seek(1.0, false, 0.0);
    Panel().Activate(P::FormRowId + 5);
    EXPECT_EQ(Panel().Notice, "El fin debe ser posterior al inicio.");
    Panel().Activate(P::FormRowId + 4);
    EXPECT_DOUBLE_EQ(Stage().Project.Times[0].Start, 1.0);
}

TEST_F(PanelTest, PickerPagesAndSearch)
{
    CinemaProject project = Project({121});
    CinemaCamera camera;
    camera.Actor = project.Actors[0].Id;
    // 13 keys at six rows a page make pages of 6, 6 and 1, so page 2 is the last and lists a
    // single row between the search field and the navigation buttons.
    for (int i = 0; i < 13; ++i) {
        CinemaKey key;
        key.At = 0.1 * i;
        camera.Keys.push_back(key);
    }
    project.Cameras.push_back(camera);
    Open(std::move(project));
    Panel().Activate(P::CamerasTabId);
    Panel().Activate(P::KeysId);
    ASSERT_EQ(Panel().Title, "KEYFRAMES");
    EXPECT_TRUE(Enabled(P::PickerNextId));
    Panel().Activate(P::PickerNextId);
    Panel().Activate(P::PickerNextId);
    EXPECT_EQ(Panel().PickerPage, 2);
    EXPECT_FALSE(Enabled(P::PickerNextId));
    EXPECT_EQ(Ids(), (std::vector<int>{80, 60, 66, 67, 68}));
    Panel().Text(u'K');
    EXPECT_EQ(Panel().PickerPage, 0);

    // The picker row opens the keyframe form when the activation ends.
    Panel().Activate(P::PickerRowId + 1);
    EXPECT_EQ(Panel().Title, "KEYFRAME");
    EXPECT_EQ(Panel().SelectedKey, 1);
    EXPECT_EQ(commands.back(), "recover");

    Panel().CloseModal();
    Panel().Activate(P::MapId);
    // The search ignores case, accented letters included, and looks at the subtitle as well as the
    // title, so a map can also be found by its id.
    Type(u"práctica");
    ASSERT_EQ(Panel().Matches().size(), 1u);
    EXPECT_EQ(Panel().Matches()[0]->Title, "PRÁCTICA");
    Panel().Query = u"garden";
    ASSERT_EQ(Panel().Matches().size(), 1u);
    EXPECT_EQ(Panel().Matches()[0]->Subtitle, "garden");
    Panel().Activate(P::PickerRowId);
    EXPECT_EQ(Panel().Notice, "El mapa pertenece a toda la escena. Creá un proyecto nuevo para cambiarlo después de grabar.") << "a take blocks the map";
    EXPECT_EQ(Panel().Modal, "picker");
    EXPECT_EQ(Stage().Project.Map, "living");
}

TEST_F(PanelTest, EquipmentChoices)
{
    Open(Project({0}));
    const GarageCatalog& catalog = workspace->Catalog();
    Panel().Activate(P::EquipmentId);
    ASSERT_EQ(Panel().Title, "EQUIPAMIENTO DEL ACTOR");
    ASSERT_EQ(Panel().Rows.size(), 8u);
    Panel().Update(Press(300, 220));
    EXPECT_EQ(Panel().Title, "ELEGIR Ruedas");
    // The search below for a wheel other than the fitted one relies on there being a second item
    // to find.
    ASSERT_GE(Panel().Items.size(), 2u);
    const GarageSelection before = Stage().Active().Loadout;
    int other = 0;
    while (Panel().Items[static_cast<std::size_t>(other)].Subtitle == before.Wheel) ++other;
    const std::string wheel = Panel().Items[static_cast<std::size_t>(other)].Subtitle;
    // Searching for the exact id brings the wanted wheel to the first row, so the test does not
    // depend on its place or page in the catalog.
    Panel().Query = kitmoor::Text::ToUtf16(wheel);
    commands.clear();
    Panel().Activate(P::PickerRowId);
    EXPECT_EQ(Stage().Active().Loadout, before.With(1, wheel));
    EXPECT_EQ(commands, (std::vector<std::string>{"recover", "recover"}));
    EXPECT_EQ(Panel().Title, "EQUIPAMIENTO DEL ACTOR");
    // The picker returns to the form it was opened from, with the focus on the row it was opened
    // for.
    EXPECT_EQ(Panel().Focus, P::FormRowId + 1);

    Panel().Activate(P::FormRowId);
    Panel().Query = kitmoor::Text::ToUtf16(before.Vehicle);
    Panel().Activate(P::PickerRowId);
    // Choosing a vehicle replaces the whole loadout with the catalog's reference set for it, even
    // when the vehicle is the one already fitted. The other parts change just their own slot.
    EXPECT_EQ(Stage().Active().Loadout, catalog.Reference(before.Vehicle, catalog.Default()));

    // A wheel the catalog lacks shows its id.
    Stage().Active().Loadout.Wheel = "rueda-futura";
    EXPECT_EQ(Label(P::FormRowId + 1), "Ruedas: rueda-futura");

    Panel().CloseModal();
    // Once the actor has frames its equipment is locked: the form does not open and a notice says
    // why.
    Stage().Active().Frames = StageTake(10, {});
    Panel().Activate(P::EquipmentId);
    EXPECT_TRUE(Panel().Modal.empty());
    EXPECT_EQ(Panel().Notice, "Usá Regrabar para cambiar el equipamiento de este actor.");
}

TEST_F(PanelTest, CameraFormRows)
{
    CinemaProject project = Project({301});
    CinemaCamera camera;
    camera.Actor = project.Actors[0].Id;
    for (double at : {0.5, 1.5, 2.5}) {
        CinemaKey key;
        key.At = at;
        camera.Keys.push_back(key);
    }
    project.Cameras.push_back(camera);
    project.Cameras.push_back(camera);
    Open(std::move(project));
    Stage().Project.Cameras[0].Actor = "nadie";
    Panel().Activate(P::CamerasTabId);
    Panel().Activate(P::EditCameraId);
    ASSERT_EQ(Panel().Rows.size(), 17u);
    // A target that matches no actor is shown as an empty name, and the form still opens.
    EXPECT_EQ(Label(P::FormRowId + 3), "Actor objetivo: ");
    EXPECT_EQ(Label(P::FormRowId + 2), "Tipo: Seguimiento");
    // Transition is a two-way switch that opens no entry: the first activation gives the smooth
    // one and the second returns to the cut.
    Panel().Activate(P::FormRowId + 5);
    EXPECT_EQ(Label(P::FormRowId + 5), "Transición: Suave");
    Panel().Activate(P::FormRowId + 5);
    EXPECT_EQ(Stage().Project.Cameras[0].Transition, "cut");

    // The form keeps its shot after the selection moves on.
    Stage().Project.Cameras[1].Name = "OTRO";
    Panel().SelectedCamera = 1;
    EXPECT_EQ(Label(P::FormRowId), "Nombre: PLANO");
    Panel().Activate(P::FormRowId + 1);
    Panel().Text(u'2');
    Panel().Activate(P::ApplyId);
    // Moving the shot's start to 2.0 s removes the keys that now lie before it: 0.5 and 1.5 go and
    // 2.5 stays. The edit reaches shot 0 although shot 1 is selected.
    EXPECT_DOUBLE_EQ(Stage().Project.Cameras[0].At, 2.0);
    ASSERT_EQ(Stage().Project.Cameras[0].Keys.size(), 1u);
    EXPECT_DOUBLE_EQ(Stage().Project.Cameras[0].Keys[0].At, 2.5);

    // Esc in an entry opened from the second page returns to that page and row.
    Panel().Activate(P::FormNextId);
    // Activate() is called without a press, so the focus is placed on the row by hand to give Esc
    // something to return to.
    Panel().Focus = P::FormRowId + 2;
    Panel().Activate(P::FormRowId + 2);
    EXPECT_EQ(Panel().Title, "Mirada adelante");
    Panel().Update(Back());
    EXPECT_EQ(Panel().Modal, "form");
    EXPECT_EQ(Panel().FormPage, 1);
    EXPECT_EQ(Panel().Focus, P::FormRowId + 2);

    Panel().FormPage = 0;
    Panel().Activate(P::FormRowId + 3);
    Panel().Activate(P::PickerRowId);
    EXPECT_EQ(Stage().Project.Cameras[0].Actor, Stage().ActiveId);
}

TEST_F(PanelTest, ACommandThatReplacesThePanelLeavesItWhole)
{
    Open(Project({121}));
    // The callback drops the fixture's pointer while the panel is still inside Activate(), as when
    // a command swaps the panel for another.
    onCommand = [this](const std::string& word) {
        if (word == "new") panel.reset();
    };
    std::weak_ptr<CinemaPanel> old = panel;
    Panel().Activate(P::NewProjectId);
    panel->Activate(P::ApplyId);
    // "recover" still follows "new", so the panel has to stay alive until the activation ends. The
    // expired weak pointer shows that nothing holds on to it afterwards.
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(commands, (std::vector<std::string>{"new", "recover"}));
}

TEST_F(PanelTest, APracticeProjectDraws)
{
    CultureScope culture("es_AR.UTF-8");
    CinemaProject project = Project({301});
    project.Map = "practice";
    project.Times.push_back(CinemaTime());
    project.Times[0].Start = 1.0;
    project.Times[0].End = 3.0;
    Open(std::move(project));
    // 2.5 s lies inside the segment from 1 to 3 s, so the status line shows that segment's default
    // speed of 25%.
    Stage().Seek(2.5, false, 0.0);
    RecordingCanvas canvas;
    Panel().Draw(canvas);
    ASSERT_NE(canvas.Find(RecordingCanvas::Kind::Button, "MAPA: PRÁCTICA"), nullptr);
    ASSERT_NE(canvas.TextAt(340, 618), nullptr);
    EXPECT_EQ(canvas.TextAt(340, 618)->Label, "2,50 / 5,00 s · REVISIÓN · 25%");
    const RecordingCanvas::Call* title = canvas.Find(RecordingCanvas::Kind::SelectField, "REELMOOR");
    ASSERT_NE(title, nullptr);
    for (const RecordingCanvas::Call& call : canvas.Calls)
        if (call.What == RecordingCanvas::Kind::Button) {
            EXPECT_EQ(call.Primary, call.Label == "GRABAR TOMA") << call.Label;
        }
    EXPECT_TRUE(Panel().Notice.empty());
}

} // namespace
} // namespace kitmoor::testing

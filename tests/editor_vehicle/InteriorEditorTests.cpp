/*
 * Tests the editing of a vehicle's interior boxes in two layers. The InteriorEditingTest cases
 * call static rules for names, ranges, typing and focus order, and need no workspace. The
 * InteriorEditorTest cases run the editor on a real workspace, following a change from typed text
 * or a slider drag to the stored box, the notice, the undo history and the recovery file. An
 * editor keeps nothing of its own between calls there: selection, typed text and drag live in the
 * fixture, so a new editor can carry on where the last one stopped.
 */
#include "editor/vehicle/InteriorEditor.h"

#include "support/Text.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// The standing body of the small garage, as the preview reports it.
const BoundingBox BodyMesh({-0.9f, 0.0f, -2.0f}, {0.9f, 0.8f, 2.0f});
// Both bounds are whole numbers, so the sentence has no decimal separator and also serves the test
// that sets no culture.
const std::string RangeX = "Ingresá un valor entre -6 y 6.";
const std::string Removed = "PIEZA ELIMINADA · Podés recuperarla con Deshacer.";

InteriorBox Named(const std::string& name)
{
    InteriorBox box = InteriorBox::Create();
    box.Name = name;
    return box;
}

// Owns what the editor works on: the workspace, the interior state and the two field markers,
// where -1 means that no field is being typed in or dragged. The editor changes these members in
// place, so a test can read them directly after a call. The callback counts in applied how often
// the editor asks for its changes to be applied, and it captures the fixture, so an editor must
// not outlive it.
class InteriorEditorTest : public WorkspaceTest {
protected:
    InteriorEditor Editor() { return InteriorEditor(cars, state, editField, dragField, {BodyMesh, [this] { ++applied; }}); }

    void AddBoxes(int count)
    {
        // ASSERT_TRUE leaves only this helper, not the calling test, which is why tests that
        // depend on the number of boxes check Count themselves.
        for (int i = 0; i < count; ++i) ASSERT_TRUE(Editor().AddInterior(Editor().NewInterior()));
    }

    // Types the text into the field of the selected box and commits it.
    bool Commit(int field, const std::string& text)
    {
        InteriorEditor editor = Editor();
        // ASSERT_TRUE returns without a value and so cannot be used in a function that returns
        // bool; a failed start is recorded and the typing goes on.
        EXPECT_TRUE(editor.StartText(field));
        // The cast keeps a byte above 127 from being widened as a negative number where char is
        // signed.
        for (const char c : text) editor.Text(static_cast<unsigned char>(c));
        return editor.CommitText();
    }

    // Follows the current selection, since each vehicle has a recovery file of its own name.
    std::filesystem::path Recovery() const { return Workspace() / "recovery" / (cars.Selection().Vehicle + ".json"); }

    EditorWorkspace cars = Open();
    InteriorState state;
    int editField = -1;
    int dragField = -1;
    int applied = 0;
};

// The search starts at the number of boxes plus one and goes up until a name is free. With boxes 1
// and 3 it tries 3, finds it taken and gives 4. With only box 2 it tries 2 and gives 3, although 1
// is free, so gaps below the start are not filled.
TEST(InteriorEditingTest, NewNamesStartAtTheCountAndSkipEveryTakenNumber)
{
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    const std::vector<Case> cases{
        {{}, "Caja interior 1"},
        {{"Caja interior 1", "Caja interior 3"}, "Caja interior 4"},
        {{"Caja interior 2"}, "Caja interior 3"},
        {{"Asiento", "Caja interior 2"}, "Caja interior 3"},
        {{"Asiento", "Consola"}, "Caja interior 3"},
    };
    for (const Case& c : cases) {
        InteriorCalibration interiors;
        for (const std::string& name : c.names) interiors.Boxes.push_back(Named(name));
        EXPECT_EQ(InteriorEditing::NextName(interiors), c.expected) << c.names.size();
    }
}

TEST(InteriorEditingTest, MirrorNegatesXYawAndRollAndNamesTheCopy)
{
    InteriorBox box = Named("Asiento");
    box.Position = {0.4f, 0.3f, -0.5f};
    box.Rotation = {10.0f, 15.0f, 5.0f};
    // Reflection in the plane X = 0 reverses turns about Y and Z but keeps a turn about X, hence
    // 10 stays while 15 and 5 change sign. The copy needs an Id of its own, or the two boxes could
    // not be told apart.
    const InteriorBox mirror = InteriorEditing::Mirror(box);
    EXPECT_EQ(mirror.Position, Vector3(-0.4f, 0.3f, -0.5f));
    EXPECT_EQ(mirror.Rotation, Vector3(10.0f, -15.0f, -5.0f));
    EXPECT_EQ(mirror.Name, "Asiento espejo");
    EXPECT_NE(mirror.Id, box.Id);
    EXPECT_EQ(mirror.Id.size(), 32u);
    EXPECT_EQ(InteriorEditing::Copy(box, " copia").Name, "Asiento copia");
}

TEST(InteriorEditingTest, CopyNamesAreCutToEightyUnitsAtACharacterBoundary)
{
    // 79 units and a character of two: the cut falls inside the pair and drops it whole.
    const InteriorBox box = Named(std::string(79, 'a') + "\xF0\x9F\x98\x80");
    const InteriorBox copy = InteriorEditing::Copy(box, " copia");
    EXPECT_EQ(copy.Name, std::string(79, 'a'));
    // 76 letters and the six characters of the suffix make 82, so the last two are cut.
    EXPECT_EQ(InteriorEditing::Copy(Named(std::string(76, 'b')), " copia").Name, std::string(76, 'b') + " cop");
}

// The half span is the largest of 1.5 times the body's extent, 1.25 times the value and 0.2, and
// is then cut to the field's static range. For value 4 and extent 1.8 that is the largest of 2.7,
// 5 and 0.2, so the slider runs from -5 to 5. Field 7, a rotation, gets its full -180 to 180
// although 1.5 times 40 would be only 60.
TEST(InteriorEditingTest, SlideRangesGrowWithTheValueAndTheBodyButStayInsideTheStaticRange)
{
    struct Case {
        int field;
        float value;
        float extent;
        float minimum;
        float maximum;
    };
    const std::vector<Case> cases{
        {0, 0.0f, 1.8f, -2.7f, 2.7f},   // 1.5 × the body's width
        {0, 4.0f, 1.8f, -5.0f, 5.0f},   // 1.25 × the value
        {0, 0.0f, 0.05f, -0.2f, 0.2f},  // the smallest span
        {0, 5.9f, 1.8f, -6.0f, 6.0f},   // held by the static range
        {1, 0.0f, 20.0f, -4.0f, 6.0f},  // a huge body
        {3, 0.5f, 1.8f, 0.01f, 2.7f},   // sizes start at their static minimum
        {5, 0.0f, 40.0f, 0.01f, 14.0f},
        {7, 10.0f, 40.0f, -180.0f, 180.0f},
    };
    for (const Case& c : cases) {
        // A cube centred on the origin has the same extent along each axis, so one number serves
        // whichever axis the field uses.
        const BoundingBox frame({-c.extent / 2, -c.extent / 2, -c.extent / 2}, {c.extent / 2, c.extent / 2, c.extent / 2});
        const auto [minimum, maximum] = InteriorEditing::SlideRange(c.field, c.value, frame);
        EXPECT_NEAR(minimum, c.minimum, 1e-5f) << c.field << " " << c.value;
        EXPECT_NEAR(maximum, c.maximum, 1e-5f) << c.field << " " << c.value;
        const InteriorFieldSpec& spec = InteriorEditing::Field(c.field);
        EXPECT_GE(minimum, spec.Minimum);
        EXPECT_LE(maximum, spec.Maximum);
    }
    // Along the field's own axis only: a long, narrow body widens Z, not X.
    const BoundingBox longBody({-0.5f, 0.0f, -4.0f}, {0.5f, 1.0f, 4.0f});
    EXPECT_NEAR(InteriorEditing::SlideRange(0, 0.0f, longBody).second, 1.5f, 1e-5f);
    // 1.5 times the length of 8 would be 12; the static bound of this field holds it at 8.
    EXPECT_NEAR(InteriorEditing::SlideRange(2, 0.0f, longBody).second, 8.0f, 1e-5f);
}

// Positions step by 0.01 and rotations by 1; the fine flag divides either by ten. At a bound the
// step has no effect, so 180 stays 180 and a size of 0.01 does not shrink further.
TEST(InteriorEditingTest, StepsAreATenthWithFineAndStopAtTheStaticRange)
{
    EXPECT_FLOAT_EQ(InteriorEditing::Stepped(0, 1.0f, 1, false), 1.01f);
    EXPECT_FLOAT_EQ(InteriorEditing::Stepped(0, 1.0f, -1, true), 0.999f);
    EXPECT_FLOAT_EQ(InteriorEditing::Stepped(7, 15.0f, 1, false), 16.0f);
    EXPECT_FLOAT_EQ(InteriorEditing::Stepped(7, 15.0f, 1, true), 15.1f);
    EXPECT_FLOAT_EQ(InteriorEditing::Stepped(7, 180.0f, 1, false), 180.0f);
    EXPECT_FLOAT_EQ(InteriorEditing::Stepped(3, 0.01f, -1, false), 0.01f);
}

// The second argument is the tab, and each tab holds three number fields. After the name the walk
// returns to the first field of that tab, which is 3 for tab 1.
TEST(InteriorEditingTest, TabWalksTheGroupThenTheColourThenTheNameThenTheTab)
{
    EXPECT_EQ(InteriorEditing::NextField(0, 0), 1);
    EXPECT_EQ(InteriorEditing::NextField(1, 0), 2);
    EXPECT_EQ(InteriorEditing::NextField(2, 0), InteriorEditing::ColourField);
    EXPECT_EQ(InteriorEditing::NextField(8, 2), InteriorEditing::ColourField);
    EXPECT_EQ(InteriorEditing::NextField(InteriorEditing::ColourField, 2), InteriorEditing::NameField);
    EXPECT_EQ(InteriorEditing::NextField(InteriorEditing::NameField, 1), 3);
}

TEST(InteriorEditingTest, EachFieldTakesOnlyItsOwnCharactersUpToItsLength)
{
    struct Case {
        int field;
        std::u32string typed;
        std::string expected;
    };
    // Refused characters are dropped without ending the typing: the two letters g vanish from the
    // colour and the digits after them still count, up to seven characters with the hash. The
    // literal with the backspace is split because a hex escape would otherwise take the c after it
    // as another digit.
    const std::vector<Case> cases{
        {0, U"-1,5x e", "-1,5"},
        {0, std::u32string(20, U'1'), std::string(15, '1')},
        {InteriorEditing::ColourField, U"#12gG3aBCDEF", "#123aBC"},
        {InteriorEditing::NameField, U"Asiento \U0001F600", "Asiento \xF0\x9F\x98\x80"},
        {InteriorEditing::NameField, U"ab\x08" U"c\x01", "ac"},
    };
    for (const Case& c : cases) {
        // The old text and the raised flag stand for a field just opened: the first accepted
        // character replaces the shown value instead of being added to it.
        std::string text = "old";
        bool replace = true;
        for (const char32_t ch : c.typed) InteriorEditing::Type(c.field, text, replace, ch);
        EXPECT_EQ(text, c.expected) << c.field;
    }
    std::string text = "2.5";
    bool replace = true;
    InteriorEditing::Type(0, text, replace, 8);
    EXPECT_EQ(text, "") << "the first backspace clears the shown value";
    text = "2.5";
    // The flag was used up by the first backspace, so this one removes a single character.
    InteriorEditing::Type(0, text, replace, 8);
    EXPECT_EQ(text, "2.");
    const std::string eighty(80, 'n');
    text = eighty;
    InteriorEditing::Type(InteriorEditing::NameField, text, replace, U'x');
    EXPECT_EQ(text, eighty);
}

TEST(InteriorEditingTest, TheRangeSentenceUsesTheCurrentCulture)
{
    CultureScope culture("es_AR.UTF-8");
    EXPECT_EQ(InteriorEditing::RangeNotice(0), RangeX);
    EXPECT_EQ(InteriorEditing::RangeNotice(3), "Ingresá un valor entre 0,01 y 10.");
}

// The whole list is compared, not just its members, because its order is the order in which the
// keyboard focus moves. A control that is disabled must be absent from it.
TEST(InteriorEditingTest, WithNoBoxesAndNoHistoryOnlyTheFixedControlsAreEnabled)
{
    const std::vector<int> order = InteriorEditing::FocusOrder(InteriorEditing::Controls({}));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 90, 91, 92, 93, 94, 100, 101, 102, 103, 104}));

    InteriorScreen screen;
    screen.BoxCount = 2;
    screen.Selected = true;
    screen.Tab = 2;
    screen.CanUndo = true;
    const std::vector<int> full = InteriorEditing::FocusOrder(InteriorEditing::Controls(screen));
    EXPECT_EQ(full, (std::vector<int>{0,  1,  2,  3,  4,  10, 30, 11, 31, 50, 51, 52, 53, 54, 60, 61, 62, 76, 77,
                                      78, 80, 81, 82, 83, 84, 90, 91, 92, 93, 94, 95, 100, 101, 102, 103, 104}));
    // Adding, duplicating and mirroring each create a box, so all three must drop out at the limit
    // of 16.
    screen.BoxCount = 16;
    const std::vector<int> limit = InteriorEditing::FocusOrder(InteriorEditing::Controls(screen));
    EXPECT_EQ(std::count(limit.begin(), limit.end(), InteriorControlId::AddBox), 0);
    EXPECT_EQ(std::count(limit.begin(), limit.end(), InteriorControlId::DuplicateBox), 0);
    EXPECT_EQ(std::count(limit.begin(), limit.end(), InteriorControlId::MirrorBox), 0);
}

TEST(InteriorEditingTest, RowsScrolledOutOfTheListAreaAreNotHit)
{
    InteriorScreen screen;
    screen.BoxCount = 6;
    screen.Scroll = 72.0f;
    const std::vector<InteriorControl> controls = InteriorEditing::Controls(screen);
    // The result of the search is read without a check, so the index has to be below BoxCount.
    const auto row = [&](int i) {
        return *std::find_if(controls.begin(), controls.end(),
                             [&](const InteriorControl& c) { return c.Id == InteriorControlId::FirstRow + i; });
    };
    // Row 0 now lies above the list, where the add button is.
    const Rectangle first = row(0).Bounds;
    EXPECT_EQ(first.Y, 227 - 72);
    // The point is inside the row's shifted rectangle, so only the list area can make Contains
    // refuse it.
    EXPECT_FALSE(row(0).Contains({940.0f, static_cast<float>(first.Y + 10)}));
    EXPECT_TRUE(row(2).Contains({940.0f, 237.0f}));
}

TEST_F(InteriorEditorTest, NewBoxesSitInTheBodyAndTheSixteenthIsTheLast)
{
    AddBoxes(1);
    // A copy, since the editor that returned the selection is a temporary. The box is centred at
    // half the body's height, 0.4, and takes 65, 22 and 60 percent of its width, height and
    // length.
    const InteriorBox box = *Editor().Selected();
    EXPECT_EQ(box.Name, "Caja interior 1");
    EXPECT_NEAR(box.Position.Y, 0.4f, 1e-5f);
    EXPECT_NEAR(box.Size.X, 1.8f * 0.65f, 1e-5f);
    EXPECT_NEAR(box.Size.Y, 0.8f * 0.22f, 1e-5f);
    EXPECT_NEAR(box.Size.Z, 4.0f * 0.6f, 1e-5f);
    EXPECT_EQ(state.interiorIndex, 0);

    AddBoxes(15);
    InteriorEditor editor = Editor();
    ASSERT_EQ(editor.Count(), 16);
    EXPECT_FALSE(editor.AddInterior(editor.NewInterior()));
    EXPECT_FALSE(editor.Duplicate());
    EXPECT_FALSE(editor.MirrorSelected());
    EXPECT_EQ(editor.Count(), 16);
}

TEST_F(InteriorEditorTest, TypedValuesAreStoredOrRefusedWithTheirSentence)
{
    CultureScope culture("es_AR.UTF-8");
    AddBoxes(1);
    struct Case {
        int field;
        std::string text;
        bool stored;
        std::string notice;
        std::optional<float> value{};
    };
    // The cases run in order on the same box, so later ones start from what earlier ones stored.
    // Comma and dot are both accepted as decimal separators in this culture. The second 2,5 is
    // there to leave a known X for the checks after the loop.
    const std::vector<Case> cases{
        {0, "2,5", true, ""},
        {2, " -1.23456 ", true, ""},
        {0, "7", false, RangeX},
        {0, "-", false, RangeX},
        // Each kind of field at both ends of its range, and just past them.
        {0, "6", true, "", 6.0f},
        {0, "6.001", false, RangeX},
        {0, "-6", true, "", -6.0f},
        {0, "-6.001", false, RangeX},
        {3, "10", true, "", 10.0f},
        {3, "10.001", false, "Ingresá un valor entre 0,01 y 10."},
        {3, "0,01", true, "", 0.01f},
        {3, "0.009", false, "Ingresá un valor entre 0,01 y 10."},
        {6, "180", true, "", 180.0f},
        {6, "180.001", false, "Ingresá un valor entre -180 y 180."},
        {6, "-180", true, "", -180.0f},
        {6, "-180.001", false, "Ingresá un valor entre -180 y 180."},
        {0, "2,5", true, ""},
        {InteriorEditing::ColourField, "ecedef", true, ""},
        {InteriorEditing::ColourField, "12", false, "Usá seis dígitos de color. Ejemplo: #202126."},
        {InteriorEditing::NameField, "  Asiento  ", true, ""},
        {InteriorEditing::NameField, "\x08", false, "Escribí un nombre para esta pieza."},
    };
    for (const Case& c : cases) {
        // Copied before the commit, so that a refusal can be shown to leave the whole box as it
        // was and not just the field typed in.
        const InteriorBox before = *Editor().Selected();
        EXPECT_EQ(Commit(c.field, c.text), c.stored) << c.text;
        EXPECT_EQ(state.interiorNotice, c.notice) << c.text;
        // A refusal keeps the typing on.
        EXPECT_EQ(editField, c.stored ? -1 : c.field) << c.text;
        if (!c.stored) {
            EXPECT_EQ(*Editor().Selected(), before) << c.text;
        } else if (c.value) {
            EXPECT_EQ(Editor().Selected()->Value(c.field), *c.value) << c.text;
        }
        // A refused case leaves its field open; closing it here gives the next case a clean start.
        editField = -1;
    }
    const InteriorBox box = *Editor().Selected();
    EXPECT_EQ(box.Position.X, 2.5f);
    // Stored numbers are rounded to three decimals: -1.23456 becomes -1.235.
    EXPECT_EQ(box.Position.Z, -1.235f);
    EXPECT_EQ(box.Color, "#ecedef");
    EXPECT_EQ(box.Name, "Asiento");
}

TEST_F(InteriorEditorTest, TabCommitsAndMovesOnButARefusalStaysInTheField)
{
    AddBoxes(1);
    InteriorEditor editor = Editor();
    ASSERT_TRUE(editor.StartText(2));
    // The tab character commits 1.5 and opens the field after 2, which is the colour. That field
    // is loaded with the box's present colour and marked to be replaced by the first key.
    for (const char c : std::string("1,5\t")) editor.Text(static_cast<unsigned char>(c));
    EXPECT_EQ(editField, InteriorEditing::ColourField);
    EXPECT_EQ(state.interiorText, "#202126");
    EXPECT_TRUE(state.interiorReplaceText);
    EXPECT_EQ(editor.Selected()->Position.Z, 1.5f);

    ASSERT_TRUE(editor.StartText(0));
    for (const char c : std::string("9\t")) editor.Text(static_cast<unsigned char>(c));
    EXPECT_EQ(editField, 0);
    EXPECT_EQ(state.interiorNotice, RangeX);
    editor.Text('1');
    EXPECT_EQ(state.interiorNotice, "") << "typing again clears the sentence";
    // The 9 had already replaced the shown value, so after the refusal the 1 is added to it.
    EXPECT_EQ(state.interiorText, "91");
}

TEST_F(InteriorEditorTest, RemovingTheLastBoxSelectsTheNewLastAndUndoBringsItBack)
{
    AddBoxes(3);
    const InteriorBox last = Editor().Interiors().Boxes[2];
    Editor().Select(2);
    Editor().RemoveInterior();
    EXPECT_EQ(Editor().Count(), 2);
    EXPECT_EQ(state.interiorIndex, 1);
    EXPECT_EQ(cars.Message(), Removed);

    Editor().UndoInterior(false);
    ASSERT_EQ(Editor().Count(), 3);
    EXPECT_EQ(Editor().Interiors().Boxes[2], last);
    // Undo brings back the boxes but does not move the selection, which stays at 1 although the
    // restored box is at 2.
    EXPECT_EQ(state.interiorIndex, 1);

    // Removing the only box leaves no selection.
    Editor().UndoInterior(true);
    // The redo has left two boxes, so it takes two removals to reach the empty list, where the
    // index must become -1.
    Editor().Select(0);
    Editor().RemoveInterior();
    Editor().RemoveInterior();
    EXPECT_EQ(Editor().Count(), 0);
    EXPECT_EQ(state.interiorIndex, -1);
}

TEST_F(InteriorEditorTest, ASliderDragIsOneUndoStepWithOneRecoveryWrite)
{
    AddBoxes(1);
    Editor().Step(0, 1, false);
    const float before = Editor().Selected()->Position.X;
    // The earlier edits have written this file. With it gone, its return shows when the drag
    // writes.
    std::filesystem::remove(Recovery());
    const Rectangle slider = InteriorEditing::SliderBounds(0, 0);
    const int applies = applied;
    Editor().BeginSlider(0, static_cast<float>(slider.X));
    const std::pair<float, float> range = state.interiorDragRange;
    for (int frame = 1; frame < 8; ++frame) {
        Editor().Slide(static_cast<float>(slider.X + frame * 20));
        EXPECT_FALSE(std::filesystem::exists(Recovery())) << frame;
        // The range does not follow the value while the drag runs.
        EXPECT_EQ(Editor().SlideRange(0), range);
    }
    // One apply comes from BeginSlider and seven from the moves, so the preview follows each frame
    // while the recovery file waits for EndSlider.
    EXPECT_EQ(applied - applies, 8);
    EXPECT_NE(Editor().Selected()->Position.X, before);
    Editor().EndSlider();
    EXPECT_EQ(dragField, -1);
    EXPECT_TRUE(std::filesystem::exists(Recovery()));

    // One undo must cross all eight changes of the drag and stop there, leaving the Step made
    // before it in place.
    Editor().UndoInterior(false);
    EXPECT_EQ(Editor().Selected()->Position.X, before);
}

TEST_F(InteriorEditorTest, TogglesFlipTheBoxTheGroupAndTheColour)
{
    AddBoxes(2);
    InteriorEditor editor = Editor();
    editor.Select(1);
    // Box 1 is selected at this point, so the call has to flip box 0 and also move the selection
    // to it; the colour set later goes to that box.
    ASSERT_TRUE(editor.ToggleBox(0));
    EXPECT_FALSE(editor.Interiors().Boxes[0].Enabled);
    EXPECT_EQ(state.interiorIndex, 0);
    ASSERT_TRUE(editor.ToggleGroup());
    EXPECT_FALSE(editor.Interiors().Enabled);
    ASSERT_TRUE(editor.SetColour(3));
    EXPECT_EQ(editor.Selected()->Color, "#BEC1C8");
}

} // namespace
} // namespace kitmoor::testing

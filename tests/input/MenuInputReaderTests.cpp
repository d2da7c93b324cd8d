/*
 * Feeds hand-made keyboard, pad and mouse states to MenuInputReader and GameInput and checks the
 * menu moves and driving controls that come out. Both readers compare a read with what they kept
 * from earlier ones, so a test passes its states in frame order through one object and takes a new
 * object where nothing may carry over. The reads use a 1280 by 800 view, at which mouse positions
 * come through unscaled.
 */
#include "shared/render/GameInput.h"
#include "shared/render/MenuInputReader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace kitmoor {
namespace {

MouseState MouseAt(int x, int y, bool left = false, bool right = false)
{
    const auto b = [](bool down) { return down ? ButtonState::Pressed : ButtonState::Released; };
    // The values go by position: left is the first of the five buttons and right the third.
    return {x, y, 0, b(left), ButtonState::Released, b(right), ButtonState::Released, ButtonState::Released};
}

// Only the first stick is deflected; the second stick and both triggers rest at zero.
GamePadState Stick(float x, float y) { return GamePadState(Vector2(x, y), Vector2(), 0.0f, 0.0f); }

// One step of a case: the states to feed in, then the result expected from them. MoveY stands
// before MoveX, so {Down, Idle, 1, 0, false} expects a step down and not one to the right.
struct Frame {
    KeyboardState Keyboard;
    GamePadState Pad;
    int MoveY;
    int MoveX;
    bool Confirm;
};

struct EdgeCase {
    // Also the suffix of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* Name;
    bool TextEditing;
    std::vector<Frame> Frames;
};

// GoogleTest finds this by its name and the argument's namespace, and then prints the case's name
// instead of its raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.Name; }

class MenuEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(MenuEdges, PressesCountOnlyWhenTheyGoDown)
{
    // One reader serves all frames of the case, since an edge exists only against the frame
    // before.
    MenuInputReader reader;
    const MouseState mouse = MouseAt(0, 0);
    int frame = 0;
    for (const Frame& f : GetParam().Frames) {
        const MenuInput input = reader.Read(f.Keyboard, f.Pad, mouse, 1280, 800, GetParam().TextEditing);
        EXPECT_EQ(input.MoveY, f.MoveY) << "frame " << frame;
        EXPECT_EQ(input.MoveX, f.MoveX) << "frame " << frame;
        EXPECT_EQ(input.ConfirmPressed, f.Confirm) << "frame " << frame;
        ++frame;
    }
}

const KeyboardState Down{Keys::Down};
const GamePadState Idle;

// Each row's meaning depends on the rows before it. In the stick case 0.6 steps once and then
// holds; 0.5 gives no step but lets the next 0.6 step again, while a swing straight to -0.6 steps
// without passing the centre. Stick up is positive but menu down is positive, so 0.7 gives MoveY
// -1. While text is edited, letters, Tab and Space give nothing, but the arrow, Enter and the pad
// still work.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuEdges,
    ::testing::Values(
        EdgeCase{"HeldDownStepsOnce", false,
                 {{Down, Idle, 1, 0, false}, {Down, Idle, 0, 0, false}, {Down, Idle, 0, 0, false},
                  {{}, Idle, 0, 0, false}, {Down, Idle, 1, 0, false}}},
        EdgeCase{"StickStepsOnceUntilCentred", false,
                 {{{}, Stick(0.6f, 0), 0, 1, false}, {{}, Stick(0.6f, 0), 0, 0, false},
                  {{}, Stick(0.5f, 0), 0, 0, false}, {{}, Stick(0.6f, 0), 0, 1, false},
                  {{}, Stick(-0.6f, 0), 0, -1, false}, {{}, Stick(0, 0.7f), -1, 0, false},
                  {{}, Stick(0, -0.7f), 1, 0, false}}},
        EdgeCase{"LettersNavigate", false,
                 {{{Keys::S}, Idle, 1, 0, false}, {{}, Idle, 0, 0, false}, {{Keys::W}, Idle, -1, 0, false},
                  {{Keys::D}, Idle, 0, 1, false}, {{Keys::A}, Idle, 0, -1, false}, {{Keys::Tab}, Idle, 1, 0, false},
                  {{Keys::Space}, Idle, 0, 0, true}}},
        EdgeCase{"TextEditingKeepsLettersOut", true,
                 {{{Keys::S}, Idle, 0, 0, false}, {{Keys::W}, Idle, 0, 0, false}, {{Keys::A}, Idle, 0, 0, false},
                  {{Keys::D}, Idle, 0, 0, false}, {{Keys::Tab}, Idle, 0, 0, false},
                  {{Keys::Space}, Idle, 0, 0, false}, {{Keys::Up}, Idle, -1, 0, false},
                  {{Keys::Enter}, Idle, 0, 0, true},
                  {{}, GamePadState(Vector2(), Vector2(), 0, 0, {Buttons::DPadDown, Buttons::A}), 1, 0, true}}},
        EdgeCase{"PadButtonsEdge", false,
                 {{{}, GamePadState(Vector2(), Vector2(), 0, 0, {Buttons::DPadRight}), 0, 1, false},
                  {{}, GamePadState(Vector2(), Vector2(), 0, 0, {Buttons::DPadRight}), 0, 0, false},
                  {{}, GamePadState(Vector2(), Vector2(), 0, 0, {Buttons::Start}), 0, 0, true},
                  {{}, GamePadState(Vector2(), Vector2(), 0, 0, {Buttons::Start}), 0, 0, false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MenuInputReader, CancelAndMenuKeys)
{
    struct Case {
        const char* Name;
        KeyboardState Keyboard;
        GamePadState Pad;
        bool Cancel;
        bool Menu;
    };
    // A pad with exactly one button down and everything else at rest.
    const auto pad = [](Buttons button) { return GamePadState(Vector2(), Vector2(), 0, 0, {button}); };
    const Case cases[] = {
        {"Escape", {Keys::Escape}, {}, true, true},
        {"pad B", {}, pad(Buttons::B), true, false},
        {"pad Start", {}, pad(Buttons::Start), false, true},
        {"pad Back", {}, pad(Buttons::Back), true, true},
    };
    for (const Case& c : cases) {
        // A new reader for each case, or Escape still held from one case could hide the press of
        // the next.
        MenuInputReader reader;
        const MenuInput input = reader.Read(c.Keyboard, c.Pad, MouseAt(0, 0), 1280, 800, false);
        EXPECT_EQ(input.CancelPressed, c.Cancel) << c.Name;
        EXPECT_EQ(input.Menu, c.Menu) << c.Name;
        // Held, it is no new press.
        const MenuInput held = reader.Read(c.Keyboard, c.Pad, MouseAt(0, 0), 1280, 800, false);
        EXPECT_FALSE(held.CancelPressed || held.Menu) << c.Name;
    }
}

TEST(MenuInputReader, PointerMapsThroughTheLetterbox)
{
    // A view of 1440 by 800 shows the 1280 wide menu at scale 1 with bars of (1440 - 1280) / 2 =
    // 80 on each side, so x 100 becomes 20. The next line's x 40 lies in the left bar and gives no
    // position, and neither does a view of zero width.
    EXPECT_EQ(MenuInputReader::Pointer(100, 50, 1440, 800), Vector2(20, 50));
    EXPECT_FALSE(MenuInputReader::Pointer(40, 50, 1440, 800));
    EXPECT_FALSE(MenuInputReader::Pointer(10, 10, 0, 800));
}

TEST(MenuInputReader, RestingMouseGivesNoPointer)
{
    MenuInputReader reader;
    // The first read has no earlier position to compare with, so it reports the pointer even
    // though the mouse never moved.
    EXPECT_TRUE(reader.Read({}, {}, MouseAt(300, 200), 1280, 800, false).PointerPosition);
    EXPECT_FALSE(reader.Read({}, {}, MouseAt(300, 200), 1280, 800, false).PointerPosition);
    // A click brings the position back without any movement, and it stays for as long as the
    // button is held.
    const MenuInput click = reader.Read({}, {}, MouseAt(300, 200, true), 1280, 800, false);
    EXPECT_TRUE(click.Click);
    EXPECT_TRUE(click.PointerDown);
    EXPECT_EQ(click.PointerPosition, Vector2(300, 200));
    const MenuInput held = reader.Read({}, {}, MouseAt(300, 200, true), 1280, 800, false);
    EXPECT_FALSE(held.Click);
    EXPECT_TRUE(held.PointerPosition);
}

TEST(GameInput, DeadzoneRescales)
{
    EXPECT_EQ(GameInput::Deadzone(0.16f, 0.16f), 0.0f);
    // The rest of the range is stretched back to full: (0.58 - 0.16) / (1 - 0.16) = 0.5, with the
    // sign kept. A value right on the edge gives exactly 0, and 1 stays 1.
    EXPECT_NEAR(GameInput::Deadzone(-0.58f, 0.16f), -0.5f, 1e-6f);
    EXPECT_NEAR(GameInput::Deadzone(1.0f, 0.18f), 1.0f, 1e-6f);
}

TEST(GameInput, PadModeTriggersAndRoll)
{
    GameInput input;
    const GamePadState pad(Vector2(0.58f, 0), Vector2(), 0.5f, 0.0f);
    const Controls c = input.Read({}, pad, MouseAt(0, 0), true, false, 1280, 800, false);
    EXPECT_TRUE(input.PadMode());
    EXPECT_TRUE(c.Gamepad);
    // The first trigger, pulled halfway, drives backwards without counting as the brake. The
    // stick's 0.58 becomes a roll of 0.5 after the dead zone and adds no yaw.
    EXPECT_FLOAT_EQ(c.Throttle, -0.5f);
    EXPECT_FALSE(c.Brake);
    EXPECT_NEAR(c.AirRoll, 0.5f, 1e-6f);
    EXPECT_EQ(c.AirYaw, 0.0f);
}

TEST(GameInput, DeviceModeSwitches)
{
    GameInput input;
    // Connected but untouched, unlike a default GamePadState, which stands for no pad at all.
    const GamePadState idlePad(Vector2(), Vector2(), 0, 0);
    input.Read({}, GamePadState(Vector2(0.5f, 0), Vector2(), 0, 0), MouseAt(0, 0), true, false, 1280, 800, false);
    ASSERT_TRUE(input.PadMode());
    const Controls keys = input.Read({Keys::W}, idlePad, MouseAt(0, 0), true, false, 1280, 800, false);
    EXPECT_FALSE(input.PadMode());
    EXPECT_EQ(keys.Throttle, 1.0f);
    EXPECT_FLOAT_EQ(keys.AirPitch, -1.0f);
    // Pad activity wins a frame shared with a key press.
    input.Read({Keys::W, Keys::S}, GamePadState(Vector2(0.3f, 0), Vector2(), 0, 0), MouseAt(0, 0), true, false, 1280,
               800, false);
    EXPECT_TRUE(input.PadMode());
    // A stick within 0.28 is not activity; a disconnected pad always means keyboard.
    input.Read({}, GamePadState(Vector2(0.2f, 0), Vector2(), 0, 0), MouseAt(0, 0), true, false, 1280, 800, false);
    // Still pad mode from the read before: a small deflection neither turns the mode on nor off,
    // so this check depends on the order of the reads.
    EXPECT_TRUE(input.PadMode());
    input.Read({}, GamePadState(), MouseAt(0, 0), true, false, 1280, 800, false);
    EXPECT_FALSE(input.PadMode());
    // Start and Back held are pad activity too.
    for (const Buttons button : {Buttons::Start, Buttons::Back}) {
        // Back to keyboard mode first, so that pad mode below can only come from this button.
        input.Read({Keys::W}, idlePad, MouseAt(0, 0), true, false, 1280, 800, false);
        ASSERT_FALSE(input.PadMode());
        input.Read({}, GamePadState(Vector2(), Vector2(), 0, 0, {button}), MouseAt(0, 0), true, false, 1280, 800, false);
        EXPECT_TRUE(input.PadMode()) << (button == Buttons::Start ? "Start" : "Back");
    }
}

TEST(GameInput, MouseLookAccumulatesWhileRightHeld)
{
    GameInput input;
    input.MouseSensitivity = 2.0f;
    input.InvertMouseY = true;
    input.Read({}, {}, MouseAt(100, 100, false, true), true, false, 1280, 800, false);
    // The frame in which the right button goes down only sets the starting point, so there is no
    // jump from an earlier position.
    EXPECT_EQ(input.MouseLook(), Vector2());
    const Controls c = input.Read({}, {}, MouseAt(200, 150, false, true), true, false, 1280, 800, false);
    // 100 across at sensitivity 2 gives about 0.307. The 50 down gives about -0.154, negative
    // because the Y axis is inverted.
    EXPECT_NEAR(c.LookX, 100 * 2 * 0.001537f, 1e-6f);
    EXPECT_NEAR(c.LookY, -50 * 2 * 0.001537f, 1e-6f);
    const Controls far = input.Read({}, {}, MouseAt(2000, 150, false, true), true, false, 1280, 800, false);
    // Another 1800 to the right would add about 5.5, but the look stops at 1. Letting go of the
    // right button then returns it to 0.
    EXPECT_EQ(far.LookX, 1.0f);
    EXPECT_EQ(input.Read({}, {}, MouseAt(2000, 150), true, false, 1280, 800, false).LookX, 0.0f);
    // With the first flag false the controls come out neutral, even though W is down.
    const Controls off = input.Read({Keys::W}, {}, MouseAt(0, 0), false, false, 1280, 800, false);
    EXPECT_EQ(off, Controls());
}

} // namespace
} // namespace kitmoor

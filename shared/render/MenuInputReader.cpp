/*
 * Turns the device states of one frame into a MenuInput by comparing them with those stored by the
 * previous Read. Read should therefore run once per frame, as each call replaces the stored
 * states.
 */
#include "shared/render/MenuInputReader.h"

#include "shared/render/RenderSurface.h"

namespace kitmoor {

namespace {

constexpr float StickStep = 0.55f;

bool Down(ButtonState state) { return state == ButtonState::Pressed; }

} // namespace

MenuInput MenuInputReader::Read(const KeyboardState& keyboard, const GamePadState& pad, const MouseState& mouse,
                                int windowWidth, int windowHeight, bool textEditing)
{
    const auto key = [&](Keys k) { return keyboard.IsKeyDown(k) && previousKeyboard_.IsKeyUp(k); };
    // Arrow keys, Enter and Escape go through key instead, so they still navigate during text
    // editing.
    const auto letter = [&](Keys k) { return !textEditing && key(k); };
    const auto button = [&](Buttons b) { return pad.IsButtonDown(b) && previousPad_.IsButtonUp(b); };

    const Vector2 stick = pad.ThumbSticks.Left;
    const int stickX = stick.X > StickStep ? 1 : stick.X < -StickStep ? -1 : 0;
    // The sign flips because the stick is positive upwards while MoveY is positive downwards: 0.8
    // gives -1.
    const int stickY = stick.Y > StickStep ? -1 : stick.Y < -StickStep ? 1 : 0;

    MenuInput input;
    // Down wins over up, and keys and buttons win over the stick. A held stick steps once: going
    // from 0 to 1 moves, staying at 1 does not, and returning to 0 assigns 0.
    if (key(Keys::Down) || letter(Keys::S) || letter(Keys::Tab) || button(Buttons::DPadDown))
        input.MoveY = 1;
    else if (key(Keys::Up) || letter(Keys::W) || button(Buttons::DPadUp))
        input.MoveY = -1;
    else if (stickY != previousStickY_)
        input.MoveY = stickY;

    if (key(Keys::Right) || letter(Keys::D) || button(Buttons::DPadRight))
        input.MoveX = 1;
    else if (key(Keys::Left) || letter(Keys::A) || button(Buttons::DPadLeft))
        input.MoveX = -1;
    else if (stickX != previousStickX_)
        input.MoveX = stickX;

    // Start both confirms and opens the menu, and Escape and Back both cancel and set Menu, so one
    // press can raise two flags.
    input.ConfirmPressed = key(Keys::Enter) || letter(Keys::Space) || button(Buttons::A) || button(Buttons::Start);
    input.CancelPressed = key(Keys::Escape) || button(Buttons::B) || button(Buttons::Back);
    input.Menu = key(Keys::Escape) || button(Buttons::Start) || button(Buttons::Back);
    input.Click = Down(mouse.LeftButton) && !Down(previousLeft_);
    input.PointerDown = Down(mouse.LeftButton);
    const bool moved = mouse.X != previousX_ || mouse.Y != previousY_;
    // A resting mouse gives no position, so it cannot compete with keyboard or pad navigation.
    if (moved || input.Click || input.PointerDown)
        input.PointerPosition = Pointer(mouse.X, mouse.Y, windowWidth, windowHeight);

    previousKeyboard_ = keyboard;
    previousPad_ = pad;
    previousX_ = mouse.X;
    previousY_ = mouse.Y;
    previousWheel_ = mouse.ScrollWheelValue;
    previousLeft_ = mouse.LeftButton;
    previousRight_ = mouse.RightButton;
    previousMiddle_ = mouse.MiddleButton;
    previousStickX_ = stickX;
    previousStickY_ = stickY;
    return input;
}

std::optional<Vector2> MenuInputReader::Pointer(int x, int y, int windowWidth, int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0) return std::nullopt;
    const Rectangle fit = RenderSurface::Fit(windowWidth, windowHeight);
    // The right and bottom edges are exclusive. With a fit 640 wide starting at 100, x = 420 maps
    // to 320 × 1280 / 640 = 640.
    if (x < fit.X || x >= fit.X + fit.Width || y < fit.Y || y >= fit.Y + fit.Height) return std::nullopt;
    return Vector2(static_cast<float>(x - fit.X) * 1280.0f / static_cast<float>(fit.Width),
                   static_cast<float>(y - fit.Y) * 800.0f / static_cast<float>(fit.Height));
}

} // namespace kitmoor

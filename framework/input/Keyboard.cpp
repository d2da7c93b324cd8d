/*
 * Keeps one process-wide set of held keys and translates SDL key codes into Keys. The event loop
 * is expected to convert a code with FromSdlKeycode and report it through OnKeyDown or OnKeyUp,
 * while GetState returns a copy that later events do not alter. SDL is not asked for the live
 * keyboard, so a key whose release is never reported stays down until Reset. The set has no lock,
 * so these calls need to share a thread or be synchronized by the caller.
 */
#include "framework/input/Keyboard.h"

#include <SDL.h>

namespace kitmoor {

namespace {

// A function-local static is built on first use, so the set exists whichever function is called
// first.
KeyboardState& Current()
{
    static KeyboardState state;
    return state;
}

} // namespace

KeyboardState Keyboard::GetState() { return Current(); }

// Repeated key-down events for a held key just set the same bit again. Set ignores Keys::None, so
// the result for an unmapped code can be passed in unchecked.
void Keyboard::OnKeyDown(Keys key) { Current().Set(key, true); }
void Keyboard::OnKeyUp(Keys key) { Current().Set(key, false); }
// A key still physically held reads as up afterwards, until another key-down event arrives for it.
void Keyboard::Reset() { Current() = KeyboardState(); }

Keys Keyboard::FromSdlKeycode(int keycode)
{
    // The range lines need consecutive values on both sides: SDLK_c is SDLK_a + 2 and so becomes
    // Keys::A + 2. Reordering Keys inside such a run would silently shift the mapping.
    if (keycode >= SDLK_a && keycode <= SDLK_z) return static_cast<Keys>(static_cast<int>(Keys::A) + keycode - SDLK_a);
    if (keycode >= SDLK_0 && keycode <= SDLK_9) return static_cast<Keys>(static_cast<int>(Keys::D0) + keycode - SDLK_0);
    if (keycode >= SDLK_F1 && keycode <= SDLK_F12) return static_cast<Keys>(static_cast<int>(Keys::F1) + keycode - SDLK_F1);
    // SDL does not number F13 directly after F12, so the upper function keys need an offset of
    // their own.
    if (keycode >= SDLK_F13 && keycode <= SDLK_F24)
        return static_cast<Keys>(static_cast<int>(Keys::F13) + keycode - SDLK_F13);
    // SDL places keypad 0 after keypad 9, so it cannot share this offset and has its own case
    // below.
    if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9)
        return static_cast<Keys>(static_cast<int>(Keys::NumPad1) + keycode - SDLK_KP_1);
    switch (keycode) {
    case SDLK_BACKSPACE: return Keys::Back;
    case SDLK_TAB: return Keys::Tab;
    case SDLK_RETURN: return Keys::Enter;
    // Main and keypad Enter share one key, so a snapshot cannot tell which of them is down.
    case SDLK_KP_ENTER: return Keys::Enter;
    case SDLK_PAUSE: return Keys::Pause;
    case SDLK_CAPSLOCK: return Keys::CapsLock;
    case SDLK_ESCAPE: return Keys::Escape;
    case SDLK_SPACE: return Keys::Space;
    case SDLK_PAGEUP: return Keys::PageUp;
    case SDLK_PAGEDOWN: return Keys::PageDown;
    case SDLK_END: return Keys::End;
    case SDLK_HOME: return Keys::Home;
    case SDLK_LEFT: return Keys::Left;
    case SDLK_UP: return Keys::Up;
    case SDLK_RIGHT: return Keys::Right;
    case SDLK_DOWN: return Keys::Down;
    case SDLK_SELECT: return Keys::Select;
    case SDLK_EXECUTE: return Keys::Execute;
    case SDLK_PRINTSCREEN: return Keys::PrintScreen;
    case SDLK_INSERT: return Keys::Insert;
    case SDLK_DELETE: return Keys::Delete;
    case SDLK_HELP: return Keys::Help;
    case SDLK_LGUI: return Keys::LeftWindows;
    case SDLK_RGUI: return Keys::RightWindows;
    case SDLK_APPLICATION: return Keys::Apps;
    case SDLK_SLEEP: return Keys::Sleep;
    case SDLK_KP_0: return Keys::NumPad0;
    case SDLK_KP_MULTIPLY: return Keys::Multiply;
    case SDLK_KP_PLUS: return Keys::Add;
    case SDLK_SEPARATOR: return Keys::Separator;
    case SDLK_KP_MINUS: return Keys::Subtract;
    case SDLK_KP_PERIOD: return Keys::Decimal;
    case SDLK_KP_DIVIDE: return Keys::Divide;
    case SDLK_NUMLOCKCLEAR: return Keys::NumLock;
    case SDLK_SCROLLLOCK: return Keys::Scroll;
    case SDLK_LSHIFT: return Keys::LeftShift;
    case SDLK_RSHIFT: return Keys::RightShift;
    case SDLK_LCTRL: return Keys::LeftControl;
    case SDLK_RCTRL: return Keys::RightControl;
    case SDLK_LALT: return Keys::LeftAlt;
    case SDLK_RALT: return Keys::RightAlt;
    case SDLK_MUTE: return Keys::VolumeMute;
    case SDLK_VOLUMEDOWN: return Keys::VolumeDown;
    case SDLK_VOLUMEUP: return Keys::VolumeUp;
    case SDLK_AUDIONEXT: return Keys::MediaNextTrack;
    case SDLK_AUDIOPREV: return Keys::MediaPreviousTrack;
    case SDLK_AUDIOSTOP: return Keys::MediaStop;
    case SDLK_AUDIOPLAY: return Keys::MediaPlayPause;
    case SDLK_SEMICOLON: return Keys::OemSemicolon;
    case SDLK_EQUALS: return Keys::OemPlus;
    // SDL key codes follow the keyboard layout, where a key may carry either = or + unshifted;
    // both lead to the same key.
    case SDLK_PLUS: return Keys::OemPlus;
    case SDLK_COMMA: return Keys::OemComma;
    case SDLK_MINUS: return Keys::OemMinus;
    case SDLK_PERIOD: return Keys::OemPeriod;
    case SDLK_SLASH: return Keys::OemQuestion;
    case SDLK_BACKQUOTE: return Keys::OemTilde;
    case SDLK_LEFTBRACKET: return Keys::OemOpenBrackets;
    case SDLK_BACKSLASH: return Keys::OemPipe;
    case SDLK_RIGHTBRACKET: return Keys::OemCloseBrackets;
    case SDLK_QUOTE: return Keys::OemQuotes;
    case SDLK_LESS: return Keys::OemBackslash;
    default: return Keys::None;
    }
}

} // namespace kitmoor

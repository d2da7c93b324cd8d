#include "editor/shell/CatalogEditorGame.h"
#include "framework/input/Keyboard.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace kitmoor::testing {
namespace {

using namespace std::chrono_literals;

// A panel that stays open on the panel's own thread until told to close, then answers as set.
class BlockingPicker : public IFilePicker {
public:
    enum Outcome : int { Chosen, Cancelled, Failed };

    Outcome Answer = Cancelled;
    // Runs on the panel's thread while it is open; the panel closes once it returns.
    std::function<void()> WhileOpen;
    bool KeyHeldAtStart = false;

    std::optional<std::string> Body(std::string_view) override
    {
        KeyHeldAtStart = Keyboard::GetState().IsKeyDown(Keys::LeftControl);
        if (WhileOpen) WhileOpen();
        if (Answer == Failed) throw IoError("zenity: Gtk-WARNING: cannot open display");
        if (Answer == Chosen) return "/nonexistent/carrocería.glb";
        return std::nullopt;
    }
    std::optional<std::string> Save(std::string_view) override { return std::nullopt; }
};

class FilePanelWindowTest : public EditorGameTest {
protected:
    // Waits on the panel's thread until the window has been kept alive that many more times.
    static void AwaitRounds(const CatalogEditorGame& game, int more)
    {
        const int until = game.FilePanelRounds() + more;
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (game.FilePanelRounds() < until && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(2ms);
    }

    // What the X server shows at a point of the window: the frame last presented.
    static Color Shown(const CatalogEditorGame& game, int x, int y)
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(game.Window().Handle(), &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
            return Color::Transparent;
        XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return Color::Transparent;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return Color(static_cast<std::uint8_t>((pixel >> 16) & 0xFF), static_cast<std::uint8_t>((pixel >> 8) & 0xFF),
                     static_cast<std::uint8_t>(pixel & 0xFF), 255);
    }
};

TEST_F(FilePanelWindowTest, WhileAPanelIsOpenTheWindowShowsItsLastFrameAndIgnoresInput)
{
    OPEN_OR_SKIP(game, true);
    ASSERT_TRUE(Focus(*game)) << "the window did not get the keyboard focus";
    Frames(*game, 2);
    // Until a round presents the last frame again, the screen shows magenta.
    constexpr Color Magenta{255, 0, 255, 255};
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(game->Window().Handle());
    glFinish();
    ASSERT_EQ(Shown(*game, 640, 400), Magenta);

    auto picker = std::make_unique<BlockingPicker>();
    CatalogEditorGame& editor = *game;
    ManualClock& clock = *clock_;
    picker->WhileOpen = [&editor, &clock] {
        // Typed and clicked into the window while the panel is open: none of it is the editor's.
        PushKey(editor, SDL_KEYDOWN, SDLK_F8);
        PushKey(editor, SDL_KEYUP, SDLK_F8);
        PushClick(editor, 200, 300);
        AwaitRounds(editor, 5);
        // The author takes longer over the panel than the loop would ever catch up on.
        clock.Advance(TimeSpan::FromSeconds(10));
    };
    game->Context().filePicker = std::move(picker);
    const int frame = game->FrameCount();
    const int rounds = game->FilePanelRounds();
    game->ChooseBody();
    EXPECT_GE(game->FilePanelRounds() - rounds, 5);
    EXPECT_EQ(game->FrameCount(), frame) << "the frame stands still while the panel is open";
    glFinish();
    const Color shown = Shown(*game, 640, 400);
    const Color last = UiPixel(*game, 640, 400);
    EXPECT_TRUE(Near(shown, Color(last.R, last.G, last.B, 255), 1))
        << int(shown.R) << "," << int(shown.G) << "," << int(shown.B) << " against " << int(last.R) << ","
        << int(last.G) << "," << int(last.B);

    Frames(*game, 1);
    EXPECT_EQ(game->FrameCount(), frame + 1) << "the first tick after the panel runs one step, not its time open";
    EXPECT_TRUE(game->Context().surface->WindowInput().Accepting());
    EXPECT_FALSE(game->Context().keyboard.IsKeyDown(Keys::F8));
    EXPECT_EQ(game->Context().mouse.LeftButton, ButtonState::Released);
}

class FilePanelOutcome : public FilePanelWindowTest,
                         public ::testing::WithParamInterface<BlockingPicker::Outcome> {};

TEST_P(FilePanelOutcome, AKeyHeldWhenThePanelOpenedAndLetGoThereKeepsNothingClosed)
{
    OPEN_OR_SKIP(game, true);
    ASSERT_TRUE(Focus(*game)) << "the window did not get the keyboard focus";
    // Ctrl and Esc go down in the window; the panel opens and they are let go in it, so the window
    // never sees them go up.
    PushKey(*game, SDL_KEYDOWN, SDLK_LCTRL);
    PushKey(*game, SDL_KEYDOWN, SDLK_ESCAPE);
    Frames(*game, 1);
    ASSERT_TRUE(game->Context().keyboard.IsKeyDown(Keys::LeftControl));

    auto picker = std::make_unique<BlockingPicker>();
    BlockingPicker& panel = *picker;
    CatalogEditorGame& editor = *game;
    panel.Answer = GetParam();
    panel.WhileOpen = [&editor] { AwaitRounds(editor, 3); };
    game->Context().filePicker = std::move(picker);
    game->ChooseBody();
    ASSERT_TRUE(panel.KeyHeldAtStart);

    Frames(*game, 1);
    EXPECT_TRUE(game->Context().surface->WindowInput().Accepting()) << "input reaches the editor at once";
    EXPECT_FALSE(game->Context().keyboard.IsKeyDown(Keys::LeftControl));
    EXPECT_FALSE(game->Context().keyboard.IsKeyDown(Keys::Escape));
    PushKey(*game, SDL_KEYDOWN, SDLK_F8);
    Frames(*game, 1);
    EXPECT_TRUE(game->Context().keyboard.IsKeyDown(Keys::F8));
    // Pressed again in the window, a key counts again.
    PushKey(*game, SDL_KEYUP, SDLK_F8);
    PushKey(*game, SDL_KEYDOWN, SDLK_LCTRL);
    Frames(*game, 1);
    EXPECT_TRUE(game->Context().keyboard.IsKeyDown(Keys::LeftControl));
    PushKey(*game, SDL_KEYUP, SDLK_LCTRL);
    Frames(*game, 1);
}

// The real zenity's panel as the X server sees it, found and closed from a connection of its own.
struct ShownPanel {
    Window Panel = 0;
    Window Parent = 0;
    bool Modal = false;
    bool HadFocus = false;
};

// Waits up to 20 s for zenity's panel to show, gives it the focus the way a click into it would, and
// closes it the way its window's close button does. Without a panel it returns what it saw.
ShownPanel CloseZenityPanel()
{
    ShownPanel seen;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return seen;
    const Window root = DefaultRootWindow(display);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (seen.Panel == 0 && std::chrono::steady_clock::now() < limit) {
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window top = 0;
        XQueryTree(display, root, &top, &parent, &children, &count);
        for (unsigned i = 0; i < count; ++i) {
            XClassHint name{};
            XWindowAttributes attributes{};
            if (XGetClassHint(display, children[i], &name) == 0) continue;
            const bool zenity = name.res_name != nullptr && std::strcmp(name.res_name, "zenity") == 0;
            XFree(name.res_name);
            XFree(name.res_class);
            if (zenity && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                seen.Panel = children[i];
        }
        if (children != nullptr) XFree(children);
        if (seen.Panel == 0) std::this_thread::sleep_for(20ms);
    }
    if (seen.Panel != 0) {
        // The editor may set the hint just after the panel shows.
        const auto hinted = std::chrono::steady_clock::now() + 5s;
        while ((XGetTransientForHint(display, seen.Panel, &seen.Parent) == 0 || seen.Parent == 0) &&
               std::chrono::steady_clock::now() < hinted)
            std::this_thread::sleep_for(5ms);
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, seen.Panel, state, 0, 16, False, XA_ATOM, &type, &format, &items, &after,
                               &data) == Success &&
            data != nullptr) {
            for (unsigned long i = 0; i < items; ++i)
                if (reinterpret_cast<const Atom*>(data)[i] == modal) seen.Modal = true;
            XFree(data);
        }
        // The author works in the panel: the focus is its own, and goes back to the root as it closes.
        XSetInputFocus(display, seen.Panel, RevertToParent, CurrentTime);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        seen.HadFocus = focus == seen.Panel;
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = seen.Panel;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, seen.Panel, False, NoEventMask, &close);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return seen;
}

TEST_F(FilePanelWindowTest, ARealPanelIsTheWindowsModalPanelAndTheWindowHasTheFocusOnceItCloses)
{
    OPEN_OR_SKIP(game, true);
    ASSERT_TRUE(Focus(*game)) << "the window did not get the keyboard focus";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(game->Window().Handle(), &info), SDL_TRUE) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const Window window = info.info.x11.window;
    ASSERT_EQ(game->Window().NativeHandle(), window);

    // The picker the editor builds itself, on the real PATH: zenity, with no window manager here.
    game->Context().filePicker.reset();
    ShownPanel seen;
    std::thread author([&seen] { seen = CloseZenityPanel(); });
    game->ChooseBody();
    author.join();
    ASSERT_NE(seen.Panel, 0u) << "no zenity panel showed";
    EXPECT_EQ(seen.Parent, window) << "the panel is not transient for the editor's window";
    EXPECT_TRUE(seen.Modal);
    EXPECT_TRUE(seen.HadFocus);
    EXPECT_FALSE(game->Context().pendingImport) << "closing the panel chooses nothing";

    Window focus = 0;
    int revert = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    EXPECT_EQ(focus, window) << "the X input focus is " << focus << ", the root is "
                             << DefaultRootWindow(info.info.x11.display);
}

INSTANTIATE_TEST_SUITE_P(Closed, FilePanelOutcome,
                         ::testing::Values(BlockingPicker::Chosen, BlockingPicker::Cancelled, BlockingPicker::Failed),
                         [](const auto& info) {
                             return std::string(info.param == BlockingPicker::Chosen      ? "Chosen"
                                                : info.param == BlockingPicker::Cancelled ? "Cancelled"
                                                                                          : "Failed");
                         });

TEST_F(FilePanelWindowTest, TheWindowOpensCentredAtItsFinalSizeWhollyOnTheScreen)
{
    OPEN_OR_SKIP(game, true);
    game->Window().Show();
    SDL_Rect screen{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(game->Window().Handle()), &screen), 0) << SDL_GetError();
    const Rectangle window = game->Window().ClientBounds();
    EXPECT_EQ(window.Width, RenderSurface::LogicalWidth);
    EXPECT_EQ(window.Height, RenderSurface::LogicalHeight);
    EXPECT_EQ(window.X, screen.x + (screen.w - window.Width) / 2);
    EXPECT_EQ(window.Y, screen.y + (screen.h - window.Height) / 2);
    EXPECT_GE(window.X, screen.x);
    EXPECT_GE(window.Y, screen.y);
    EXPECT_LE(window.X + window.Width, screen.x + screen.w);
    EXPECT_LE(window.Y + window.Height, screen.y + screen.h);
}

} // namespace
} // namespace kitmoor::testing

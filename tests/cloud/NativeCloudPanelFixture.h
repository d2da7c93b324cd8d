/*
 * Runs a cloud panel against a service simulated in the same process and records what it draws.
 * PanelRig passes the fake service's transport to a client and the client to the panel. Tests then
 * feed input through Update and Text, call Poll until background work is collected, and read the
 * recorded canvas calls. The panel's monotonic time stands still until a test advances it, while
 * the waiting helpers use real time. RequestGate stops a request on its own thread, so a test can
 * act while it is under way.
 */
#pragma once

#include "platform/InMemorySessionStore.h"
#include "services/InProcessHttpTransport.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "shared/ui/NativeUi.h"
#include "support/Errors.h"
#include "support/Text.h"
#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {

// The baked interface faces of this build: the runtime folder that the build writes beside the
// editor, found from the test program's own place in the build tree.
inline std::filesystem::path UiAssets()
{
    std::error_code error;
    // A failed read of the link gives an empty path, which skips the loop and ends in the
    // exception below.
    std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    // Climbs one folder at a time and stops before the root: a program in /b/tests/bin looks under
    // /b/tests/bin, /b/tests and then /b. A file check that fails counts as not found, and the
    // climb goes on.
    for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        const std::filesystem::path ui = folder / "editor" / "content" / "runtime" / "ui";
        if (std::filesystem::is_regular_file(ui / "body.json", error)) return ui;
    }
    throw IoError("The interface faces of the build were not found beside the test program.");
}

// Remembers every kit call of a frame; measures with the real face descriptions.
class RecordingCanvas final : public UiCanvas {
public:
    enum class Kind { Text, Center, Panel, Button, LoadingButton, SelectField };

    // One shape serves all kinds, and a field that the kind does not carry keeps its default. Text
    // fills X and Y and leaves Area empty; the other kinds fill Area and leave X and Y at 0.
    struct Call {
        Kind What = Kind::Text;
        std::string Label;
        Rectangle Area;
        float X = 0;
        float Y = 0;
        float Size = 0;
        Color Colour;
        bool Title = false;
        float MaximumWidth = NoMaximum;
        bool Translate = true;
        int Radius = 0;
        bool Focused = false;
        bool Primary = false;
        bool Enabled = false;
        double Seconds = 0;
    };

    // Advances are summed at the face's own size and then scaled: advances 10 and 12 in a face of
    // size 44, measured at 22, give 22 * 22 / 44 = 11. The unnamed last flag is ignored, so the
    // text is measured exactly as passed.
    float Measure(std::string_view text, float size, bool title, bool) const override
    {
        const NativeUi::Face& face = title ? Faces().Title : Faces().Body;
        float width = 0;
        // Lookup goes by UTF-16 unit, so a character beyond the basic plane counts as two. Both
        // faces must hold a '?' glyph, because it stands in for any unit they lack.
        for (char16_t c : kitmoor::Text::ToUtf16(text)) {
            auto glyph = face.Glyphs.find(c);
            if (glyph == face.Glyphs.end()) glyph = face.Glyphs.find(u'?');
            width += glyph->second.Advance;
        }
        return width * size / face.Size;
    }
    void Text(std::string_view text, float x, float y, float size, Color color, bool title, float maximumWidth,
              bool translate) override
    {
        Call call;
        call.What = Kind::Text;
        // The view need not outlive this call, so the record owns a copy. It holds the string as
        // the panel passed it, with the translate flag kept separately, so tests match
        // untranslated labels.
        call.Label = std::string(text);
        call.X = x;
        call.Y = y;
        call.Size = size;
        call.Colour = color;
        call.Title = title;
        call.MaximumWidth = maximumWidth;
        call.Translate = translate;
        Calls.push_back(std::move(call));
    }
    void Center(std::string_view text, Rectangle rectangle, float size, Color color, bool title,
                bool translate) override
    {
        Call call;
        call.What = Kind::Center;
        call.Label = std::string(text);
        call.Area = rectangle;
        call.Size = size;
        call.Colour = color;
        call.Title = title;
        call.Translate = translate;
        Calls.push_back(std::move(call));
    }
    void Panel(Rectangle rectangle, Color color, int radius) override
    {
        Call call;
        call.What = Kind::Panel;
        call.Area = rectangle;
        call.Colour = color;
        call.Radius = radius;
        Calls.push_back(std::move(call));
    }
    void Button(Rectangle rectangle, std::string_view label, bool focused, bool primary, bool enabled) override
    {
        Call call;
        call.What = Kind::Button;
        call.Label = std::string(label);
        call.Area = rectangle;
        call.Focused = focused;
        call.Primary = primary;
        call.Enabled = enabled;
        Calls.push_back(std::move(call));
    }
    void LoadingButton(Rectangle rectangle, std::string_view label, double seconds) override
    {
        Call call;
        call.What = Kind::LoadingButton;
        call.Label = std::string(label);
        call.Area = rectangle;
        call.Seconds = seconds;
        Calls.push_back(std::move(call));
    }

    void SelectField(Rectangle rectangle, std::string_view value, bool focused, bool translate) override
    {
        Call call;
        call.What = Kind::SelectField;
        call.Label = std::string(value);
        call.Area = rectangle;
        call.Focused = focused;
        call.Translate = translate;
        Calls.push_back(std::move(call));
    }

    // The first call of that kind with that label, if any.
    const Call* Find(Kind kind, std::string_view label) const
    {
        // The pointer leads into Calls, so it ends with the canvas or when another call is
        // recorded. With a canvas returned by value, use it within the same expression or keep the
        // canvas in a variable.
        for (const Call& call : Calls)
            if (call.What == kind && call.Label == label) return &call;
        return nullptr;
    }
    // The first text drawn with its pen at (x, y).
    const Call* TextAt(float x, float y) const
    {
        // The comparison is exact, so a pen position that differs by a fraction is not found.
        for (const Call& call : Calls)
            if (call.What == Kind::Text && call.X == x && call.Y == y) return &call;
        return nullptr;
    }
    bool HasLabelContaining(std::string_view part) const
    {
        for (const Call& call : Calls)
            if (call.Label.find(part) != std::string::npos) return true;
        return false;
    }

    // Kept in drawing order, which is what makes "first" meaningful in the searches above.
    std::vector<Call> Calls;

private:
    struct FacePair {
        NativeUi::Face Body;
        NativeUi::Face Title;
    };
    static const FacePair& Faces()
    {
        // Read on the first measurement and shared by all canvases afterwards. If reading throws,
        // the static stays uninitialised and the next measurement tries again.
        static const FacePair faces{NativeUi::ReadFaceDescription(UiAssets() / "body.json"),
                                    NativeUi::ReadFaceDescription(UiAssets() / "title.json")};
        return faces;
    }
};

// A monotonic clock that moves only when told to.
struct SteppedClock {
    // Held through a shared pointer so that the panel's clock function and every copy of this
    // struct see the same time. That is also why Advance can be const.
    std::shared_ptr<std::chrono::steady_clock::time_point> Now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                                std::chrono::hours(1));

    NativeCloudPanel::MonotonicClock Function() const
    {
        // Captures the pointer by value, so the function stays usable even after this struct is
        // gone.
        return [now = Now] { return *now; };
    }
    void Advance(std::chrono::steady_clock::duration step) const { *Now += step; }
};

// One frame of input.
inline MenuInput ClickAt(float x, float y) { return MenuInput::PointedAt(Vector2(x, y), true); }
inline MenuInput Confirm() { return MenuInput::Confirmed(); }
inline MenuInput Back() { return MenuInput::Cancelled(); }
inline MenuInput Step(int moveY) { return MenuInput::Moved(0, moveY); }

// Control keys reach the panel through Text, like typed characters, and not through MenuInput.
inline constexpr char16_t TabKey = 9;
inline constexpr char16_t BackspaceKey = 8;

// A request held until its token is cancelled: Reached opens when it arrives, Left once it let go.
class RequestGate {
public:
    // Blocks the calling thread, so it has to run on another thread than the test. It returns on
    // cancellation and on Release alike, and the caller must check its token to tell them apart.
    void Hold(const CancellationToken& cancel)
    {
        {
            std::lock_guard lock(mutex_);
            reached_ = true;
        }
        changed_.notify_all();
        std::unique_lock lock(mutex_);
        // Waiting with a stop token needs condition_variable_any; a cancellation then wakes the
        // wait without anyone notifying it.
        changed_.wait(lock, cancel.StopToken(), [this] { return released_; });
        left_ = true;
        changed_.notify_all();
    }
    // The flag is not reset, so a later Hold on the same gate passes straight through.
    void Release()
    {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }
    bool WaitReached() { return WaitFor([this] { return reached_; }); }
    bool WaitLeft() { return WaitFor([this] { return left_; }); }

private:
    template <class P>
    bool WaitFor(P done)
    {
        std::unique_lock lock(mutex_);
        // The condition is checked before waiting, so an event that has already happened returns
        // at once. After ten seconds without it the result is false, and the test fails instead of
        // hanging.
        return changed_.wait_for(lock, std::chrono::seconds(10), done);
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    bool reached_ = false;
    bool released_ = false;
    bool left_ = false;
};

// The editor's panel over the simulated backend, with a client of its own.
struct PanelRig {
    using Call = RecordingCanvas::Call;

    // Members with initialisers are ready before this body runs, so the client can use Instance,
    // Service and Clock. The client must be made before the panel that receives it.
    explicit PanelRig(std::shared_ptr<ISessionStore> store = std::make_shared<InMemorySessionStore>(),
                      bool distribution = false)
        : Store(std::move(store))
    {
        Client = std::make_shared<NativeServiceClient>(FakeService::Settings(Instance, std::nullopt, distribution),
                                                       Service->Transport(), Store, Clock);
        Panel = std::make_unique<NativeCloudPanel>(true, std::filesystem::path("catalog"), nullptr, Client, true,
                                                   nullptr, Busy.Function());
    }

    // Polls until the operation was collected.
    void Settle()
    {
        // Measured in real time, because the Busy clock would not move by itself and the limit
        // would not be reached.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Panel->Busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Panel->Poll();
        }
        // A fatal assertion leaves only this helper; the calling test records the failure and goes
        // on.
        ASSERT_FALSE(Panel->Busy()) << "the operation did not end";
    }

    void Type(std::u16string_view text)
    {
        for (char16_t c : text) Panel->Text(c);
    }

    // Types the address and the password into a fresh sign-in form and submits them.
    void SignIn(std::u16string_view email = u"autora@kitmoor.test", std::u16string_view password = u"clave-secreta")
    {
        // The address goes to whichever field has the focus, so the form must be fresh. Confirm
        // only starts the sign-in; call Settle to wait for its end.
        Panel->SetVisible(true);
        Type(email);
        Panel->Text(TabKey);
        Type(password);
        Panel->Update(Confirm());
    }

    std::size_t Count(std::string_view path) const
    {
        // Compares the whole string, query included, which is what keeps the two token grants
        // below apart.
        return Service->Requests.Count([path](std::string_view seen) { return seen == path; });
    }

    std::vector<Call> Draw()
    {
        RecordingCanvas canvas;
        Panel->Draw(canvas);
        return canvas.Calls;
    }

    // The order of declaration matters: Service is built from Instance, and Panel comes last so
    // that it is destroyed first, while its client and the service still exist.
    Guid Instance = Guid::NewGuid();
    std::shared_ptr<FakeService> Service = std::make_shared<FakeService>(Instance);
    std::shared_ptr<ManualUtcClock> Clock = std::make_shared<ManualUtcClock>();
    SteppedClock Busy;
    std::shared_ptr<ISessionStore> Store;
    std::shared_ptr<NativeServiceClient> Client;
    std::unique_ptr<NativeCloudPanel> Panel;
};

inline constexpr const char* InfoPath = "/rest/v1/rpc/vs_native_info";
inline constexpr const char* PasswordGrantPath = "/auth/v1/token?grant_type=password";
inline constexpr const char* RefreshGrantPath = "/auth/v1/token?grant_type=refresh_token";

} // namespace kitmoor::testing

/*
 * Keeps the whole state of the editor screen in one object: the current view, focus, page
 * positions, text being typed, preview settings and the question waiting for an answer. Input
 * arrives through Update, Text and ImportPath, or as a control id given to Activate; the private
 * Activate and Draw methods are split along the same views, so a new view needs one of each. A
 * slow operation occupies pending_, which Busy reports. Page sizes and control ids depend on each
 * other, because the row ids of a list sit in a gap between other ids.
 */
#pragma once

#include "editor/promotions/PromotionCardDraft.h"
#include "editor/promotions/PromotionTarget.h"
#include "editor/promotions/PromotionWorkspace.h"
#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"
#include "services/UtcClock.h"
#include "services/promotions/TimeZone.h"
#include "shared/render/MenuInput.h"
#include "support/StampedNotice.h"
#include "support/Tasks.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// Used here only by reference, so a forward declaration is enough and the header need not pull in
// the drawing code.
class UiCanvas;

// The panel's control ids; fixed, since drawing, pointer hits and the scripted checks share them.
struct PromotionControls {
    // Unscoped inside the struct: the names stay behind PromotionControls, yet the values convert
    // to int without a cast, as Activate, Bounds and SetFocus take them.
    enum : int {
        Back = 0,
        NewCard = 1,
        PreviousPage = 2,
        NextPage = 3,
        Refresh = 4,
        History = 5,
        SaveDraft = 6,
        Publish = 7,
        RecoverCopy = 8,
        DemoWelcome = 9,
        Target = 10,
        Title = 11,
        Subtitle = 12,
        Badge = 13,
        ButtonText = 14,
        Enabled = 15,
        HideOwned = 16,
        Audience = 17,
        ImportImage = 18,
        ClearImage = 19,
        Duplicate = 20,
        Delete = 21,
        MoveUp = 22,
        MoveDown = 23,
        Preview = 24,
        Body = 25,
        Schedule = 26,
        Type = 27,
        Search = 30,
        Apply = 40,
        Cancel = 41,
        KeepLocal = 50,
        LoadShared = 51,
        ConflictBack = 52,
        ConflictPrevious = 53,
        ConflictNext = 54,
        ConflictDetail = 55,
        // Ids 60 to 65 are free before ItemPrevious at 66, exactly ItemsPerPage of them. With row
        // ids counted up from here, a seventh row would land on ItemPrevious.
        ItemRow = 60,
        ItemPrevious = 66,
        ItemNext = 67,
        // Leaves 70 to 74, as many ids as HistoryPerPage, before HistoryPrevious at 75.
        HistoryRow = 70,
        HistoryPrevious = 75,
        HistoryNext = 76,
        PreviewAudience = 80,
        PreviewOwned = 81,
        PreviewPrevious = 82,
        PreviewNext = 83,
        PreviewTime = 84,
        PreviewCurrent = 85,
        Zone = 90,
        VisibleFrom = 91,
        StartsAt = 92,
        EndsAt = 93,
        EventLink = 94,
        // Ids 100 to 109 are free before TypeShop, which is more than the 6 that CardsPerPage
        // needs.
        CardRow = 100,
        TypeShop = 110,
        TypeWishlist = 111,
        TypeEvent = 112,
        TypeTemplate = 113,
    };
};

// The full-screen editor of the home-screen promotion cards. Immediate-mode: the host feeds it
// one MenuInput a frame, typed characters and dropped files, and asks it to draw. Every change
// goes through the workspace; slow operations run one at a time on the task pool, and while one
// runs the panel reads nothing of the workspace but its status snapshot.
class HomePromotionsPanel {
public:
    using Picker = std::function<std::optional<std::filesystem::path>()>;
    using PictureCheck = std::function<void(std::span<const std::uint8_t>)>;
    using Picture = std::function<void(const PromotionCardDraft&, Rectangle)>;
    using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
    using Measure = std::function<float(std::string_view)>;

    // Check the gaps in PromotionControls before raising a page size. At 6 a page, 13 cards take
    // three pages: 6, 6 and 1.
    static constexpr int CardsPerPage = 6;
    static constexpr int ItemsPerPage = 6;
    static constexpr int HistoryPerPage = 5;
    static constexpr int PreviewPerPage = 2;
    static constexpr std::size_t MaxSearchUnits = 80;
    // Far above the 240 that PromotionCardDraft::TextIssue allows a body, the longest card text,
    // so this cap does not make a typed text publishable; the card's own limits still have to be
    // checked.
    static constexpr std::size_t MaxBufferUnits = 1024;
    // 2 × 1024 × 1024 bytes, that is 2 MiB. The type is the one std::filesystem::file_size
    // returns, so a file's size compares without conversion.
    static constexpr std::uintmax_t MaxImageBytes = 2097152;

    static constexpr std::string_view Unsaved = "Cambios locales sin guardar.";
    // Names the same two app ids as the link message in PromotionCardDraft::Issue; a change to one
    // sentence needs the same change in the other.
    static constexpr std::string_view LinkRefused =
        "Enlace no permitido: solo anuncios Steam de 4391862 o 4618273, sin parámetros.";

    // Without clocks the system's are used.
    HomePromotionsPanel(std::shared_ptr<PromotionWorkspace> workspace, std::vector<PromotionTarget> targets,
                        Picker picker, PictureCheck pictureCheck, std::shared_ptr<const UtcClock> clock = nullptr,
                        MonotonicClock monotonic = {});
    ~HomePromotionsPanel();
    // Declaring these also suppresses the implicit moves, so a panel keeps its address for life
    // and a stored callback may refer to it.
    HomePromotionsPanel(const HomePromotionsPanel&) = delete;
    HomePromotionsPanel& operator=(const HomePromotionsPanel&) = delete;

    void UpdateTargets(std::vector<PromotionTarget> targets);
    void Load();
    // Starts the operation on the task pool unless one is pending.
    void Run(std::function<void(PromotionWorkspace&)> start, std::string successNotice);
    void Poll();
    void Update(const MenuInput& input);
    void Text(char32_t character);
    void ImportPath(const std::filesystem::path& path);
    void Activate(int id);
    std::vector<int> Controls() const;
    void MoveFocus(int step);
    // Static, so the rectangle cannot depend on one panel's view or selection: drawing and pointer
    // hits get the same answer for the same id.
    static Rectangle Bounds(int id);

    // Header sizes and the content-addressed name, without decoding.
    static void HomeImageCheck(std::span<const std::uint8_t> bytes, std::string_view extension);

    // The default picture is an empty std::function, and calling one throws
    // std::bad_function_call, so it has to be tested before use.
    void Draw(UiCanvas& ui, const Picture& picture = {});
    void DrawCard(UiCanvas& ui, const PromotionCardDraft& card, Rectangle area, const Picture& picture);
    // Lines no wider than maxWidth; a word wider than that alone is cut.
    static std::vector<std::string> WrapLines(std::string_view text, float maxWidth, const Measure& measure);
    // Draws what fits in the rectangle, the last line ending in "…" when some are left; returns
    // the y below the last drawn line.
    static float Wrap(UiCanvas& ui, std::string_view text, Rectangle area, float size, Color color, bool bold = false);
    static std::string KindName(std::string_view kind);
    static std::string TypeName(std::string_view type);
    static std::string Audience(std::string_view audience);

    // Tells whether a task is held, not whether it is still running. A finished task counts as
    // busy until pending_ is emptied.
    bool Busy() const { return pending_.IsValid(); }
    bool Typing() const;
    bool IsOpen() const { return isOpen_; }
    void SetOpen(bool open)
    {
        // Only the change from closed to open takes a mark, so repeating SetOpen(true) keeps the
        // earlier one. The test must come before the assignment below, or it would never see a
        // closed panel.
        if (open && !isOpen_) opened_ = StampedNotice::Mark();
        isOpen_ = open;
    }
    // When the studio last opened, after the notice it opened with: a notice set later is what
    // was done in it since.
    const StampedNotice& Opened() const { return opened_; }
    std::chrono::system_clock::time_point PreviewNow() const;
    std::vector<PromotionCardDraft> PreviewCards() const;
    const PromotionCardDraft* Card() const;
    std::vector<PromotionTarget> Items() const;
    std::string Target(std::string_view id) const;

    // Dereferences without a test, so the panel must have been built with a workspace.
    const PromotionWorkspace& Workspace() const { return *workspace_; }
    const std::vector<PromotionTarget>& Targets() const { return targets_; }
    const std::string& View() const { return view_; }
    const std::string& Notice() const { return notice_; }
    // Notice with the moment it was last set.
    const StampedNotice& NoticeLine() const { return notice_; }
    int Focus() const { return focus_; }
    // Stores the id as given, without comparing it with Controls().
    void SetFocus(int id) { focus_ = id; }
    int Selection() const { return selection_; }
    int ListPage() const { return listPage_; }
    int PickerPage() const { return pickerPage_; }
    int HistoryPage() const { return historyPage_; }
    int PreviewPage() const { return previewPage_; }
    int ConflictPosition() const { return conflictPosition_; }
    bool ConflictDetailPage() const { return conflictDetail_; }
    const std::string& Search() const { return search_; }
    const std::optional<std::string>& FieldKey() const { return fieldKey_; }
    const std::string& Buffer() const { return buffer_; }
    const std::string& PreviewAudience() const { return previewAudience_; }
    bool SimulateOwned() const { return simulateOwned_; }
    const TimeZone& Zone() const { return zone_; }
    bool Creating() const { return creating_; }
    const std::string& ConfirmationTitle() const { return confirmTitle_; }
    const std::string& ConfirmationBody() const { return confirmBody_; }

private:
    // Removes the last code point of UTF-8 text.
    static void PopCodePoint(std::string& text);
    void ActivateMain(int id);
    void ActivateCard(int id, const PromotionCardDraft& card);
    void ActivateType(int id);
    void ActivateItems(int id);
    void ActivateHistory(int id);
    void ActivatePreview(int id);
    void ActivateSchedule(int id);
    void ActivateConflict(int id);
    void ApplyText();
    void LeaveText();
    // The change receives its own copy of the card and returns the one to keep, so a change that
    // throws halfway leaves the stored card as it was.
    void Edit(const std::function<PromotionCardDraft(PromotionCardDraft)>& change);
    void Added(std::size_t index);
    void Select(std::size_t index);
    void OpenText(std::string key, std::string value);
    void OpenItems();
    void Ask(std::string title, std::string body, std::function<void()> action);
    void Leave(int focus);
    bool HasUnsavedChanges() const;
    std::size_t ServerCardCount() const;
    std::string LocalTime(const std::optional<std::string>& utc) const;
    std::chrono::system_clock::time_point Now() const;

    void DrawMain(UiCanvas& ui, const Picture& picture);
    void DrawCardEditor(UiCanvas& ui, const PromotionCardDraft& card, const Picture& picture);
    void DrawPreview(UiCanvas& ui, const Picture& picture);
    void DrawHistory(UiCanvas& ui);
    void DrawItems(UiCanvas& ui);
    void DrawSchedule(UiCanvas& ui);
    void DrawType(UiCanvas& ui);
    void DrawConflict(UiCanvas& ui);
    void DrawDetail(UiCanvas& ui, const JsonNode* card, int x);
    void DrawDialog(UiCanvas& ui);
    void Button(UiCanvas& ui, int id, std::string_view label, bool primary = false, bool enabled = true) const;

    // Shared ownership: an operation on the task pool that holds its own copy of this pointer
    // keeps the workspace alive.
    std::shared_ptr<PromotionWorkspace> workspace_;
    std::vector<PromotionTarget> targets_;
    Picker picker_;
    PictureCheck pictureCheck_;
    std::shared_ptr<const UtcClock> clock_;
    // A steady clock never runs backwards, which suits measuring elapsed time; clock_ gives the
    // calendar time, which can jump when the system time is set.
    MonotonicClock monotonic_;

    StampedNotice notice_;
    StampedNotice opened_;
    std::string view_;
    std::string returnView_;
    std::optional<std::string> fieldKey_;
    std::string buffer_;
    bool replaceOnFirstKey_ = false;
    std::string search_;
    bool creating_ = false;
    int selection_ = 0;
    // Zero is a real control, Back, so the starting focus has to be named.
    int focus_ = PromotionControls::NewCard;
    int listPage_ = 0;
    int pickerPage_ = 0;
    int historyPage_ = 0;
    int previewPage_ = 0;
    int conflictPosition_ = 0;
    bool conflictDetail_ = false;
    // Spelled like a card's audience, for which PromotionCardDraft::Issue accepts "all", "demo"
    // and "main".
    std::string previewAudience_ = "demo";
    bool simulateOwned_ = false;
    // Optional instead of a reserved value, since every time_point is a real moment that could be
    // chosen.
    std::optional<std::chrono::system_clock::time_point> previewTime_;
    TimeZone zone_;
    std::string confirmTitle_;
    std::string confirmBody_;
    // Can outlive the call that supplied it, so the action must own what it captures and not refer
    // to the caller's locals.
    std::function<void()> confirmAction_;
    // The single slot for slow work. Its validity is the whole busy state, so there is no separate
    // flag that could disagree with it.
    Task<void> pending_;
    // Run receives this text before the outcome is known, so it has to wait here beside the task.
    std::string successNotice_;
    bool isOpen_ = true;
};

} // namespace kitmoor

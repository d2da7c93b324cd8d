/*
 * Drives a panel where an author edits promotion cards held in a shared workspace, previews them,
 * resolves conflicts and publishes. The string view_ names the current screen, empty meaning the
 * main one: Controls lists its ids in focus order, Bounds places them, and Activate routes a
 * chosen id to the handler for that screen. Text fields and confirmations are two-step: OpenText
 * or Ask stores what is pending, and Apply carries it out. Loads, saves and publications go
 * through Run as one background task at a time, and Poll, called first in each Update, turns its
 * outcome into a notice and a valid selection.
 */
#include "editor/promotions/HomePromotionsPanel.h"

#include "editor/promotions/PromotionTime.h"
#include "services/NativeServiceClient.h"
#include "services/promotions/DateTimeText.h"
#include "services/promotions/HomePromotionDocument.h"
#include "services/promotions/StorefrontHosts.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kitmoor {

namespace {

using C = PromotionControls;

constexpr std::string_view TextApplied = "Cambios locales; revisá y guardá cuando estén completos.";

// A history entry's value as the author reads it: whole numbers without a decimal part.
std::string JsonText(const JsonNode& node)
{
    // Returned bare, without the quotes that compact JSON would put around it.
    if (node.IsString()) return node.GetString();
    if (node.IsNumber())
        if (std::optional<std::int64_t> whole = node.TryGetInt64()) return std::to_string(*whole);
    // Reached by fractions, booleans, objects and the like, which keep their JSON spelling.
    return JsonWriter::Compact(&node);
}

// Covers both control ranges, 0 to 31 and 127 to 159, so Tab, Enter, Backspace and Delete never
// become part of a text.
bool IsControlCharacter(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// The character as UTF-8; nothing for a surrogate or a value past the last code point.
std::string Utf8(char32_t c)
{
    std::string out;
    // An empty result is the signal for "not encodable"; AppendWithin and Text both test for it.
    if (c >= 0xD800 && c <= 0xDFFF) return out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 and 6 bits. For ñ, 0xF1: 0xF1 >> 6 is 3, giving 0xC3, and the low six
        // bits are 0x31, giving 0xB1.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: the euro sign 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        // Four bytes carry 3, 6, 6 and 6 bits: 0x1F600 becomes F0 9F 98 80.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Appends when the text stays within `maximum` UTF-16 units.
bool AppendWithin(std::string& text, char32_t c, std::size_t maximum)
{
    const std::string piece = Utf8(c);
    if (piece.empty()) return false;
    // A code point from 0x10000 up takes a surrogate pair, so it counts as 2. With one unit left,
    // an emoji is refused while a plain letter still fits, and a refused text stays as it was.
    if (Text::Length(text) + (c >= 0x10000 ? 2 : 1) > maximum) return false;
    text += piece;
    return true;
}

// The common form for comparing without regard to case; both sides of a comparison must go through
// it.
std::string Key(std::string_view text) { return Text::ToUpperInvariant(text); }

// Orders by name ignoring case. The sort is stable, so targets whose names differ only in case
// keep the order they arrived in.
void SortTargets(std::vector<PromotionTarget>& targets)
{
    std::stable_sort(targets.begin(), targets.end(), [](const PromotionTarget& a, const PromotionTarget& b) {
        return Text::CompareOrdinal(Key(a.Name), Key(b.Name)) < 0;
    });
}

// The part must already be upper case, since only the text is converted here. An empty part is
// found in every text, which is why an empty search lists all the targets.
bool ContainsIgnoreCase(std::string_view text, const std::string& upperPart)
{
    return Key(text).find(upperPart) != std::string::npos;
}

// Zero-based index of the last page. Six per page gives page 1 for 12 entries and page 2 for 13.
// Zero entries are handled apart because count is unsigned and count - 1 would wrap to a huge
// number.
int LastPage(std::size_t count, int perPage)
{
    return count == 0 ? 0 : static_cast<int>((count - 1) / static_cast<std::size_t>(perPage));
}

// Forwards to the system clock, so that the constructor can hold its fallback by shared_ptr just
// like a clock passed in.
class SystemUtc final : public UtcClock {
public:
    std::chrono::system_clock::time_point GetUtcNow() const override { return UtcClock::System().GetUtcNow(); }
};

// The file's bytes, refused before any read when it is no regular file or too long. Opened
// without blocking, so a FIFO or a device never stalls the frame.
std::vector<std::uint8_t> ReadPicture(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw IoError("No se pudo abrir el archivo: " + std::string(std::strerror(errno)) + ".");
    // Declared right after the open succeeds, so the descriptor is closed on the normal return and
    // on each throw below.
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    struct stat info {};
    // Measured through the descriptor and not the path, so the answer is about the very file that
    // was opened, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw IoError("Elegí un archivo de imagen.");
    if (static_cast<std::uintmax_t>(info.st_size) > HomePromotionsPanel::MaxImageBytes)
        throw IoError("Máximo 2 MiB por imagen.");
    // At most one byte past the limit, in case the file grew since it was measured.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(HomePromotionsPanel::MaxImageBytes) + 1);
    std::size_t total = 0;
    // A read may return fewer bytes than asked for, so it repeats until the end of the file or a
    // full buffer.
    while (total < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + total, bytes.size() - total);
        if (read < 0) {
            // A signal interrupted the call before any data arrived; nothing is lost by asking
            // again.
            if (errno == EINTR) continue;
            throw IoError("No se pudo leer el archivo: " + std::string(std::strerror(errno)) + ".");
        }
        if (read == 0) break;
        total += static_cast<std::size_t>(read);
    }
    // The buffer has room for one byte more than the limit, so filling it proves the file is too
    // long without reading the rest.
    if (total > HomePromotionsPanel::MaxImageBytes) throw IoError("Máximo 2 MiB por imagen.");
    // Drops the unused tail, which would otherwise reach the hash and the image check as zero
    // bytes.
    bytes.resize(total);
    return bytes;
}

} // namespace

// An empty clock or monotonic function falls back to the system's own. The targets go through
// UpdateTargets, so they are sorted from the start, and times are shown in the machine's local
// zone until the author picks another.
HomePromotionsPanel::HomePromotionsPanel(std::shared_ptr<PromotionWorkspace> workspace,
                                         std::vector<PromotionTarget> targets, Picker picker,
                                         PictureCheck pictureCheck, std::shared_ptr<const UtcClock> clock,
                                         MonotonicClock monotonic)
    : workspace_(std::move(workspace)), picker_(std::move(picker)), pictureCheck_(std::move(pictureCheck)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemUtc>()),
      monotonic_(monotonic ? std::move(monotonic) : MonotonicClock([] { return std::chrono::steady_clock::now(); })),
      zone_(TimeZone::Local())
{
    UpdateTargets(std::move(targets));
}

HomePromotionsPanel::~HomePromotionsPanel() = default;

// Removes one whole character from the end of UTF-8 text. Continuation bytes have the form
// 10xxxxxx, so it pops until it has removed a byte that is not one: for ñ, stored as C3 B1, it
// pops B1, goes on, pops C3 and stops. Empty text is left alone.
void HomePromotionsPanel::PopCodePoint(std::string& text)
{
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80) return;
    }
}

// Keeps the list sorted by name; Items filters it without sorting again, so the picker relies on
// this order.
void HomePromotionsPanel::UpdateTargets(std::vector<PromotionTarget> targets)
{
    SortTargets(targets);
    targets_ = std::move(targets);
}

void HomePromotionsPanel::Load()
{
    Run([](PromotionWorkspace& workspace) { workspace.Load(); },
        "Borrador compartido actualizado. No se publicó ningún cambio.");
}

// Starts the work in the background and returns at once. A call made while another task runs is
// dropped, with no queue. The work receives the workspace as its argument and must not capture the
// panel, because it runs on another thread.
void HomePromotionsPanel::Run(std::function<void(PromotionWorkspace&)> start, std::string successNotice)
{
    if (Busy()) return;
    notice_ = "Trabajando…";
    // Kept until Poll sees the task finish, and shown only if it did not fail.
    successNotice_ = std::move(successNotice);
    // The task holds the workspace, and through it the transport, until it ends.
    pending_ = TaskPool::Shared().Run(
        [workspace = workspace_, start = std::move(start)](std::stop_token) { start(*workspace); });
}

// Collects a finished task and does nothing while one is running or none was started. It is what
// ends the busy state, so the panel accepts no input until it has run.
void HomePromotionsPanel::Poll()
{
    if (!pending_.IsValid() || !pending_.IsCompleted()) return;
    try {
        // Rethrows whatever the task threw, which leads to the failure notices below.
        pending_.Result();
        // An upgrade that cannot be saved as it stands must be the first thing the author reads.
        notice_ = workspace_->UpgradeNotice().empty() ? successNotice_ : workspace_->UpgradeNotice();
    } catch (const std::exception& failure) {
        // An unconfirmed publication takes precedence over a conflict, because the author must
        // retry that same request first. The same test below decides whether the conflict screen
        // opens.
        if (workspace_->Conflict() && !workspace_->UncertainPublication())
            notice_ = "El borrador compartido cambió. Resolvé el conflicto; tu edición se conserva.";
        else if (workspace_->UncertainPublication())
            notice_ = "No se confirmó el resultado. Usá Reintentar publicación; se conserva la misma solicitud.";
        else
            notice_ = "No se pudo completar: " + std::string(failure.what());
    }
    // Clears the busy state on both success and failure.
    pending_ = {};
    const int count = static_cast<int>(workspace_->Cards().size());
    // The task may have changed the number of cards. With selection 7 and only 3 cards left the
    // selection becomes 2; with none it becomes 0, which Card reports as no card.
    selection_ = std::clamp(selection_, 0, std::max(0, count - 1));
    listPage_ = selection_ / CardsPerPage;
    if (workspace_->Conflict() && !workspace_->UncertainPublication()) {
        view_ = "conflict";
        focus_ = C::KeepLocal;
        conflictPosition_ = 0;
    }
}

// True while characters go into a text: a field is open, or the item picker has its focus on the
// search box. Text uses it to let Tab move the focus only then.
bool HomePromotionsPanel::Typing() const
{
    return fieldKey_.has_value() || (view_ == "items" && focus_ == C::Search);
}

std::chrono::system_clock::time_point HomePromotionsPanel::Now() const { return clock_->GetUtcNow(); }

std::chrono::system_clock::time_point HomePromotionsPanel::PreviewNow() const
{
    // A time chosen by the author freezes the preview at that instant; without one the preview
    // follows the clock.
    return previewTime_ ? *previewTime_ : Now();
}

std::vector<PromotionCardDraft> HomePromotionsPanel::PreviewCards() const
{
    return PromotionTime::Preview(*workspace_, previewAudience_, simulateOwned_, PreviewNow());
}

// The selected card, or null when the selection points at nothing. The pointer leads into the
// workspace's own list, so copy the card before any call that changes that list.
const PromotionCardDraft* HomePromotionsPanel::Card() const
{
    const auto& cards = workspace_->Cards();
    if (selection_ < 0 || static_cast<std::size_t>(selection_) >= cards.size()) return nullptr;
    return &cards[static_cast<std::size_t>(selection_)];
}

// The targets whose name or id contains the search text, ignoring case, in the sorted order of
// targets_. Controls and ActivateItems both call it, so a row on screen and the row acted on come
// from the same filter.
std::vector<PromotionTarget> HomePromotionsPanel::Items() const
{
    const std::string part = Key(search_);
    std::vector<PromotionTarget> items;
    for (const PromotionTarget& target : targets_)
        if (ContainsIgnoreCase(target.Name, part) || ContainsIgnoreCase(target.Id, part)) items.push_back(target);
    return items;
}

// Ids are compared exactly, with case. An id that is no longer among the targets gets a text that
// still shows it, so the author can tell which item the card names.
std::string HomePromotionsPanel::Target(std::string_view id) const
{
    for (const PromotionTarget& target : targets_)
        if (target.Id == id) return target.Name;
    return "Artículo no disponible: " + std::string(id);
}

bool HomePromotionsPanel::HasUnsavedChanges() const { return workspace_->Loaded() && workspace_->Dirty(); }

std::size_t HomePromotionsPanel::ServerCardCount() const
{
    // Steps down through document and cards, checking the kind at each level; anything absent or
    // of another kind counts as zero cards.
    const JsonNode* conflict = workspace_->Conflict();
    const JsonNode* document = conflict && conflict->IsObject() ? conflict->Get("document") : nullptr;
    const JsonNode* cards = document && document->IsObject() ? document->Get("cards") : nullptr;
    return cards && cards->IsArray() ? cards->Count() : 0;
}

// A stored time that cannot be converted is shown as it stands, so its field still opens and the
// author can correct it.
std::string HomePromotionsPanel::LocalTime(const std::optional<std::string>& utc) const
{
    try {
        return PromotionTime::Local(utc, zone_);
    } catch (const KitmoorError&) {
        return utc.value_or("");
    }
}

// Lists the ids that can be used on the current screen. The order is the focus order, and clicks
// are tested against the same list, so a control left out here cannot be reached by keys or
// pointer. The exception is Back on the main screen, which Update adds for clicks.
std::vector<int> HomePromotionsPanel::Controls() const
{
    if (view_ == "items") {
        std::vector<int> ids = {C::Back, C::Search};
        const std::size_t count = Items().size();
        // Row ids run on from the first, one for each entry really on the page. With 6 per page, 8
        // items and page 1, entries 6 and 7 exist, so only ItemRow and ItemRow + 1 are listed.
        for (int i = 0; i < ItemsPerPage && static_cast<std::size_t>(pickerPage_ * ItemsPerPage + i) < count; ++i)
            ids.push_back(C::ItemRow + i);
        ids.insert(ids.end(), {C::ItemPrevious, C::ItemNext});
        return ids;
    }
    if (view_ == "history") {
        std::vector<int> ids = {C::Back};
        const std::size_t count = workspace_->History().size();
        for (int i = 0; i < HistoryPerPage && static_cast<std::size_t>(historyPage_ * HistoryPerPage + i) < count; ++i)
            ids.push_back(C::HistoryRow + i);
        ids.insert(ids.end(), {C::HistoryPrevious, C::HistoryNext});
        return ids;
    }
    if (view_ == "preview")
        return {C::Back,        C::PreviewAudience, C::PreviewOwned,   C::PreviewTime,
                C::PreviewCurrent, C::PreviewPrevious, C::PreviewNext};
    if (view_ == "schedule") {
        // The start time and the event link belong to community events alone; ActivateSchedule
        // applies the same condition.
        const PromotionCardDraft* card = Card();
        if (card && card->ActionType == PromotionCardDraft::CommunityEvent)
            return {C::Back, C::Zone, C::VisibleFrom, C::StartsAt, C::EndsAt, C::EventLink};
        return {C::Back, C::Zone, C::VisibleFrom, C::EndsAt};
    }
    if (view_ == "type") return {C::Back, C::TypeShop, C::TypeWishlist, C::TypeEvent, C::TypeTemplate};
    if (view_ == "conflict")
        return {C::KeepLocal, C::LoadShared, C::ConflictBack, C::ConflictPrevious, C::ConflictNext, C::ConflictDetail};
    if (view_ == "confirm" || view_ == "text") return {C::Apply, C::Cancel};

    std::vector<int> ids = {C::NewCard, C::DemoWelcome, C::Preview};
    const std::size_t count = workspace_->Cards().size();
    for (int i = 0; i < CardsPerPage && static_cast<std::size_t>(listPage_ * CardsPerPage + i) < count; ++i)
        ids.push_back(C::CardRow + i);
    ids.insert(ids.end(), {C::PreviousPage, C::NextPage});
    // Card controls appear only with a card selected, so an empty draft offers just the list and
    // the draft-wide actions.
    if (const PromotionCardDraft* card = Card()) {
        ids.insert(ids.end(), {C::Target, C::Title, C::Subtitle, C::Badge, C::ButtonText, C::Enabled});
        if (card->ActionType == PromotionCardDraft::ShopItem) ids.push_back(C::HideOwned);
        ids.insert(ids.end(), {C::Audience, C::ImportImage, C::ClearImage, C::Duplicate, C::Delete, C::MoveUp,
                               C::MoveDown, C::Body, C::Schedule, C::Type});
    }
    ids.insert(ids.end(), {C::Refresh, C::History, C::SaveDraft, C::Publish});
    if (workspace_->Kept()) ids.push_back(C::RecoverCopy);
    return ids;
}

// Moves the focus through Controls, wrapping at both ends.
void HomePromotionsPanel::MoveFocus(int step)
{
    const std::vector<int> ids = Controls();
    if (ids.empty()) return;
    const int n = static_cast<int>(ids.size());
    const auto found = std::find(ids.begin(), ids.end(), focus_);
    // The focused control may have left the list, for example HideOwned after a change of type.
    // The step is then counted from the first control.
    const int index = found == ids.end() ? 0 : static_cast<int>(found - ids.begin());
    // The remainder of a negative number is negative in C++, so n is added before the second
    // remainder: with 5 controls, a step of -1 from index 0 gives -1, then 4, the last one.
    focus_ = ids[static_cast<std::size_t>(((index + step) % n + n) % n)];
}

// Where a control lies, for any screen. Areas of different screens may overlap or coincide, as
// those of ItemPrevious and HistoryPrevious do, because only the ids that Controls lists are
// tested. An unknown id gets a default rectangle.
Rectangle HomePromotionsPanel::Bounds(int id)
{
    struct Entry {
        int Id;
        Rectangle Area;
    };
    // Each area is left, top, width, height. Neighbours depend on each other: Badge starts at 320
    // and is 205 wide, so ButtonText, after a gap of 16, starts at 541 and its 309 end at 850, the
    // same edge as the full-width fields.
    static constexpr std::array<Entry, 60> Table = {{
        {C::Back, {24, 24, 150, 44}},
        {C::NewCard, {24, 112, 270, 40}},
        {C::PreviousPage, {24, 634, 126, 36}},
        {C::NextPage, {168, 634, 126, 36}},
        {C::Refresh, {24, 718, 160, 42}},
        {C::History, {198, 718, 160, 42}},
        {C::SaveDraft, {756, 718, 240, 42}},
        {C::Publish, {1012, 718, 244, 42}},
        {C::RecoverCopy, {374, 718, 220, 42}},
        {C::DemoWelcome, {24, 586, 270, 36}},
        {C::Target, {320, 150, 530, 34}},
        {C::Title, {320, 209, 530, 34}},
        {C::Subtitle, {320, 268, 530, 34}},
        {C::Badge, {320, 327, 205, 34}},
        {C::ButtonText, {541, 327, 309, 34}},
        {C::Enabled, {320, 438, 205, 34}},
        {C::HideOwned, {541, 438, 309, 34}},
        {C::Audience, {320, 484, 530, 34}},
        {C::ImportImage, {320, 528, 256, 34}},
        {C::ClearImage, {590, 528, 260, 34}},
        {C::Duplicate, {320, 634, 128, 36}},
        {C::Delete, {458, 634, 128, 36}},
        {C::MoveUp, {596, 634, 119, 36}},
        {C::MoveDown, {725, 634, 125, 36}},
        {C::Preview, {886, 552, 350, 42}},
        {C::Body, {320, 388, 530, 34}},
        {C::Schedule, {320, 581, 530, 34}},
        {C::Type, {320, 108, 530, 36}},
        {C::Search, {264, 132, 750, 42}},
        {C::Apply, {610, 510, 260, 42}},
        {C::Cancel, {330, 510, 260, 42}},
        {C::KeepLocal, {200, 590, 276, 42}},
        {C::LoadShared, {494, 590, 300, 42}},
        {C::ConflictBack, {812, 590, 260, 42}},
        {C::ConflictPrevious, {200, 650, 150, 36}},
        {C::ConflictNext, {922, 650, 150, 36}},
        {C::ConflictDetail, {200, 235, 872, 28}},
        {C::ItemPrevious, {264, 608, 150, 38}},
        {C::ItemNext, {864, 608, 150, 38}},
        {C::HistoryPrevious, {264, 608, 150, 38}},
        {C::HistoryNext, {864, 608, 150, 38}},
        {C::PreviewAudience, {220, 112, 300, 36}},
        {C::PreviewOwned, {540, 112, 360, 36}},
        {C::PreviewPrevious, {24, 670, 170, 40}},
        {C::PreviewNext, {1080, 670, 176, 40}},
        {C::PreviewTime, {220, 157, 660, 30}},
        {C::PreviewCurrent, {900, 157, 260, 30}},
        {C::Zone, {264, 142, 750, 38}},
        {C::VisibleFrom, {264, 218, 750, 38}},
        {C::StartsAt, {264, 294, 750, 38}},
        {C::EndsAt, {264, 370, 750, 38}},
        {C::EventLink, {264, 462, 750, 38}},
        {C::TypeShop, {264, 200, 750, 64}},
        {C::TypeWishlist, {264, 292, 750, 64}},
        {C::TypeEvent, {264, 384, 750, 64}},
        {C::TypeTemplate, {264, 476, 750, 64}},
        // The rows below stand for their first id; the rest follow by step.
        {C::ItemRow, {264, 196, 750, 54}},
        {C::HistoryRow, {264, 156, 750, 72}},
        {C::CardRow, {24, 174, 270, 58}},
        {-1, {}},
    }};
    // A list of equal rows: its first id, how many ids follow on from it, and the distance between
    // their tops.
    struct Rows {
        int First;
        int Count;
        int Step;
    };
    // The counts need to cover the rows per page that Controls hands out, since a row past them
    // finds no area. The steps leave room for the page buttons: the sixth item row starts at 196 +
    // 5 * 64 = 516 and ends at 570, above the buttons at 608.
    static constexpr std::array<Rows, 3> Lists = {{{C::ItemRow, 6, 64}, {C::HistoryRow, 5, 86}, {C::CardRow, 6, 66}}};
    for (const Rows& rows : Lists) {
        if (id < rows.First || id >= rows.First + rows.Count) continue;
        for (const Entry& entry : Table)
            if (entry.Id == rows.First) {
                Rectangle area = entry.Area;
                // The third history row, for instance, lies at 156 + 2 * 86 = 328.
                area.Y += rows.Step * (id - rows.First);
                return area;
            }
    }
    // Single controls, matched by id. The test for a non-negative id keeps the filler entry with
    // id -1 from ever matching.
    for (const Entry& entry : Table)
        if (entry.Id == id && id >= 0) return entry.Area;
    return Rectangle();
}

// Handles one frame of menu input, in order of precedence: cancel, focus movement, click, confirm.
// All of it, cancel included, is ignored while a task runs.
void HomePromotionsPanel::Update(const MenuInput& input)
{
    // Comes before the busy test, so a task that has just finished lets this same frame act on
    // input.
    Poll();
    if (Busy()) return;
    if (input.CancelPressed) {
        if (view_.empty()) {
            isOpen_ = false;
            return;
        }
        // Cancel goes up one level: from a text field to the screen that opened it, and from any
        // other screen to the main one. The pending field and the pending confirmation are dropped
        // without being applied.
        view_ = view_ == "text" ? returnView_ : std::string();
        fieldKey_.reset();
        confirmAction_ = nullptr;
        focus_ = view_ == "schedule" ? C::Zone : view_ == "preview" ? C::PreviewTime : C::NewCard;
        return;
    }
    // Vertical movement wins when both directions are pressed, and the size is reduced to a single
    // step.
    const int move = input.MoveY != 0 ? input.MoveY : input.MoveX;
    if (move != 0) MoveFocus(move > 0 ? 1 : -1);
    if (input.Click && input.PointerPosition) {
        std::vector<int> ids = Controls();
        // The main view draws its way back to the catalog without walking to it; a click still takes it.
        if (view_.empty()) ids.push_back(C::Back);
        for (int id : ids) {
            if (Bounds(id).Contains(input.PointerPosition->X, input.PointerPosition->Y)) {
                // Set before activating, because the handler may move the focus elsewhere and its
                // choice must stand.
                focus_ = id;
                Activate(id);
                return;
            }
        }
        // A click that hits no control also ends the frame, so a confirm pressed together with it
        // does not trigger the focused control.
        return;
    }
    if (input.ConfirmPressed) Activate(focus_);
}

// Receives one typed character. It goes to the picker's search or to the open field, and is
// ignored when neither is active.
void HomePromotionsPanel::Text(char32_t character)
{
    if (Busy()) return;
    constexpr char32_t Tab = 9;
    constexpr char32_t Backspace = 8;
    if (character == Tab) {
        if (Typing()) MoveFocus(1);
        return;
    }
    if (view_ == "items" && focus_ == C::Search) {
        if (character == Backspace) PopCodePoint(search_);
        else if (!IsControlCharacter(character)) AppendWithin(search_, character, MaxSearchUnits);
        // A changed search changes the number of results, and the page shown before might lie past
        // the new end.
        pickerPage_ = 0;
        return;
    }
    if (!fieldKey_) return;
    if (character == Backspace) {
        // Right after a field opens its old value behaves as if selected: Backspace clears all of
        // it, and only later presses remove one character.
        if (replaceOnFirstKey_) buffer_.clear();
        else PopCodePoint(buffer_);
        replaceOnFirstKey_ = false;
        return;
    }
    // Enter arrives here too; it confirms through the menu input instead.
    if (IsControlCharacter(character) || Utf8(character).empty()) return;
    // Cleared only after the test above, so Enter or an unencodable character does not wipe the
    // value the field opened with.
    if (replaceOnFirstKey_) buffer_.clear();
    if (AppendWithin(buffer_, character, MaxBufferUnits)) replaceOnFirstKey_ = false;
}

// Checks a picture under the name made of the hash of its bytes and its extension, so the name
// always matches the content.
void HomePromotionsPanel::HomeImageCheck(std::span<const std::uint8_t> bytes, std::string_view extension)
{
    HomePromotionDocument::ValidateImage(bytes, NativeServiceClient::Hash(bytes) + std::string(extension));
}

// Imports a picture for the selected card, only from the main screen. Reading, checking and
// importing all come before the card is edited, so a KitmoorError in any of them leaves the card
// with its former image and becomes a notice.
void HomePromotionsPanel::ImportPath(const std::filesystem::path& path)
{
    if (Busy() || !view_.empty() || !Card()) return;
    try {
        const std::vector<std::uint8_t> bytes = ReadPicture(path);
        // Case and the longer spelling are evened out before the extension enters the name: both
        // photo.JPEG and photo.jpg end as .jpg.
        std::string extension = Text::ToLowerInvariant(path.extension().string());
        if (extension == ".jpeg") extension = ".jpg";
        HomeImageCheck(bytes, extension);
        // An optional further check by the owner of the panel; it refuses a picture by throwing,
        // before the workspace takes it in.
        if (pictureCheck_) pictureCheck_(bytes);
        const std::string name = workspace_->Import(bytes, extension);
        Edit([&](PromotionCardDraft card) {
            card.Image = name;
            return card;
        });
    } catch (const KitmoorError& failure) {
        notice_ = "No se pudo importar: " + std::string(failure.what());
    }
}

// Carries out a control on the current screen. Handlers report a refusal by throwing: a
// KitmoorError ends here as a notice, and other exceptions pass on to the caller.
void HomePromotionsPanel::Activate(int id)
{
    if (Busy()) return;
    try {
        if (id == C::Back) {
            if (view_.empty()) {
                isOpen_ = false;
                return;
            }
            // Back leads to the main screen from wherever it is listed, and an open field is
            // dropped.
            view_.clear();
            fieldKey_.reset();
            focus_ = C::NewCard;
            return;
        }
        if (view_.empty()) ActivateMain(id);
        else if (view_ == "type") ActivateType(id);
        else if (view_ == "items") ActivateItems(id);
        else if (view_ == "history") ActivateHistory(id);
        else if (view_ == "preview") ActivatePreview(id);
        else if (view_ == "schedule") ActivateSchedule(id);
        else if (view_ == "conflict") ActivateConflict(id);
        else if (view_ == "confirm") {
            if (id != C::Apply && id != C::Cancel) return;
            // The action is taken out and the screen reset before it runs, because the action may
            // itself start a task, change the screen or set the focus, and that must not be
            // overwritten afterwards. Cancel discards it the same way.
            std::function<void()> action = std::exchange(confirmAction_, nullptr);
            view_.clear();
            focus_ = C::NewCard;
            if (id == C::Apply && action) action();
        } else if (view_ == "text") {
            if (id == C::Apply) ApplyText();
            else if (id == C::Cancel) LeaveText();
        }
    } catch (const KitmoorError& failure) {
        notice_ = failure.what();
    }
}

// Hands a copy of the selected card to the change and stores what comes back, so a change that
// throws leaves the workspace untouched. Without a selected card nothing happens.
void HomePromotionsPanel::Edit(const std::function<PromotionCardDraft(PromotionCardDraft)>& change)
{
    const PromotionCardDraft* card = Card();
    if (!card) return;
    workspace_->Edit(static_cast<std::size_t>(selection_), change(*card));
    notice_ = Unsaved;
}

// Selects a card and turns the list to its page: with 6 per page, index 8 lies on page 1. It also
// announces unsaved changes, so it is meant for use after an edit; a plain click on a row sets
// selection_ directly.
void HomePromotionsPanel::Select(std::size_t index)
{
    selection_ = static_cast<int>(index);
    listPage_ = selection_ / CardsPerPage;
    notice_ = Unsaved;
}

void HomePromotionsPanel::Added(std::size_t index)
{
    Select(index);
    Leave(C::Type);
}

void HomePromotionsPanel::Leave(int focus)
{
    view_.clear();
    focus_ = focus;
}

// Opens the text screen for one field. The key tells ApplyText where the result goes, and has to
// be one of the names it knows.
void HomePromotionsPanel::OpenText(std::string key, std::string value)
{
    // Must be taken before view_ changes, since both cancelling and applying return to it.
    returnView_ = view_;
    notice_.clear();
    fieldKey_ = std::move(key);
    buffer_ = std::move(value);
    replaceOnFirstKey_ = true;
    view_ = "text";
    focus_ = C::Apply;
}

// Opens the picker with an empty search. The caller sets creating_ first, which decides whether
// the chosen item makes a new card or goes to the selected one.
void HomePromotionsPanel::OpenItems()
{
    search_.clear();
    pickerPage_ = 0;
    view_ = "items";
    focus_ = C::Search;
}

// Shows a question and keeps its action for Activate to run on Apply. The action runs in a later
// frame, so it must capture by value what it needs from the caller's locals.
void HomePromotionsPanel::Ask(std::string title, std::string body, std::function<void()> action)
{
    confirmTitle_ = std::move(title);
    confirmBody_ = std::move(body);
    confirmAction_ = std::move(action);
    view_ = "confirm";
    focus_ = C::Apply;
}

// Main screen: actions on the whole draft first, then the card rows, and last the controls of the
// selected card.
void HomePromotionsPanel::ActivateMain(int id)
{
    PromotionWorkspace& workspace = *workspace_;
    const std::size_t count = workspace.Cards().size();
    switch (id) {
    case C::NewCard:
        if (!workspace.Loaded()) throw InvalidOperationError("Actualizá el borrador primero.");
        if (count >= PromotionWorkspace::MaxCards) throw InvalidOperationError(std::string(PromotionWorkspace::TooManyCards));
        // Nothing is added yet; the card comes into being only after a type, and for a shop item
        // also an item, has been chosen.
        creating_ = true;
        view_ = "type";
        focus_ = C::TypeShop;
        return;
    case C::PreviousPage:
        // Turning pages leaves the selection alone, so the selected card may be off the visible
        // page.
        listPage_ = std::max(0, listPage_ - 1);
        return;
    case C::NextPage:
        listPage_ = std::min(listPage_ + 1, LastPage(count, CardsPerPage));
        return;
    case C::Refresh:
        // A conflict has to be resolved before loading again. Without one, a draft with no local
        // edits reloads at once, and one with edits asks first.
        if (workspace.Conflict()) {
            view_ = "conflict";
            focus_ = C::KeepLocal;
            conflictPosition_ = 0;
        } else if (!HasUnsavedChanges()) {
            Load();
        } else {
            Ask("ACTUALIZAR BORRADOR", "Se conserva una copia recuperable de tu edición local en esta sesión.",
                [this] { Load(); });
        }
        return;
    case C::History:
        view_ = "history";
        historyPage_ = 0;
        focus_ = C::Back;
        Run([](PromotionWorkspace& w) { w.FetchHistory(); }, "Elegí una publicación para recuperar como borrador.");
        return;
    case C::SaveDraft:
        Run([](PromotionWorkspace& w) { w.Save(); }, "Borrador guardado en el servidor. Todavía no está publicado.");
        return;
    case C::Publish: {
        const bool uncertain = workspace.UncertainPublication();
        // Only a loaded and fully saved draft can be published. A conflict blocks it too, unless
        // an earlier publication is still unconfirmed, since that request must remain possible to
        // retry.
        if (!workspace.Loaded() || workspace.Dirty() || (workspace.Conflict() && !uncertain))
            throw IoError(std::string(PromotionWorkspace::SaveFirst));
        Ask(uncertain ? "REINTENTAR CONFIRMACIÓN" : "PUBLICAR PROMOCIONES",
            "Se publicará r" + std::to_string(workspace.Revision()) +
                " en formato v2. Primero debe estar publicado el cliente compatible. Revisá fechas UTC en Fechas y "
                "visibilidad. El catálogo no cambia.",
            [this] {
                Run([](PromotionWorkspace& w) { w.Publish(); }, "Promociones publicadas. Catálogo sin cambios.");
            });
        return;
    }
    case C::RecoverCopy:
        Ask("RECUPERAR COPIA LOCAL", "Recupera tu edición anterior en esta sesión; no guarda ni publica.",
            [this] { workspace_->Recover(); });
        return;
    case C::DemoWelcome:
        workspace.Editable();
        workspace.SetDemoIntro(!workspace.DemoIntro());
        notice_ = Unsaved;
        return;
    case C::Preview:
        previewPage_ = 0;
        view_ = "preview";
        focus_ = C::PreviewAudience;
        return;
    default:
        break;
    }
    if (id >= C::CardRow && id < C::CardRow + CardsPerPage) {
        // With 6 per page, the third row of page 1 is card 1 * 6 + 2 = 8. The bounds test then
        // keeps a row without a card from changing the selection.
        const int index = listPage_ * CardsPerPage + (id - C::CardRow);
        if (static_cast<std::size_t>(index) < count) selection_ = index;
        return;
    }
    // The card's own controls do nothing without a selected card, as Edit does.
    if (const PromotionCardDraft* card = Card()) ActivateCard(id, PromotionCardDraft(*card));
}

// Acts on the selected card. The card passed in is a copy, so its values stay readable even when
// the workspace replaces the original; edits go through Edit or the workspace, never through this
// copy.
void HomePromotionsPanel::ActivateCard(int id, const PromotionCardDraft& card)
{
    const std::size_t selection = static_cast<std::size_t>(selection_);
    switch (id) {
    case C::Target:
        if (card.ActionType == PromotionCardDraft::ShopItem) {
            // The picker then changes this card instead of creating another.
            creating_ = false;
            OpenItems();
        } else if (card.ActionType == PromotionCardDraft::Wishlist) {
            notice_ = "Abre Steam: app principal 4391862. No agrega automáticamente a la lista.";
        } else {
            notice_ = "Anuncio informativo: no crea servidores ni restringe partidas públicas.";
        }
        return;
    case C::Title: OpenText("title", card.Title.value_or("")); return;
    case C::Subtitle: OpenText("subtitle", card.Subtitle.value_or("")); return;
    case C::Badge: OpenText("badge", card.Badge.value_or("")); return;
    case C::ButtonText: OpenText("buttonText", card.ButtonText.value_or("")); return;
    case C::Body: OpenText("body", card.Body); return;
    case C::Enabled:
        Edit([](PromotionCardDraft c) {
            c.Enabled = !c.Enabled;
            return c;
        });
        return;
    case C::HideOwned:
        if (card.ActionType != PromotionCardDraft::ShopItem) return;
        Edit([](PromotionCardDraft c) {
            c.HideOwned = !c.HideOwned;
            return c;
        });
        return;
    case C::Audience:
        Edit([](PromotionCardDraft c) {
            const std::string current = c.Audience.value_or("");
            // Cycles all, demo, main and back to all; a missing or unfamiliar value also becomes
            // all.
            c.Audience = current == "all" ? "demo" : current == "demo" ? "main" : "all";
            return c;
        });
        return;
    case C::ImportImage:
        if (picker_)
            if (std::optional<std::filesystem::path> path = picker_()) ImportPath(*path);
        return;
    case C::ClearImage:
        Edit([](PromotionCardDraft c) {
            c.Image.reset();
            return c;
        });
        return;
    // The workspace returns the index of the card to show, so the selection follows the copy here
    // and the moved card below.
    case C::Duplicate: Select(workspace_->Duplicate(selection)); return;
    case C::Delete:
        Ask("ELIMINAR DEL BORRADOR", "La tarjeta se quitará del borrador local. El artículo del catálogo se conserva.",
            [this, selection] {
                workspace_->Delete(selection);
                Select(static_cast<std::size_t>(std::max(0, static_cast<int>(selection) - 1)));
            });
        return;
    case C::MoveUp: Select(workspace_->Move(selection, -1)); return;
    case C::MoveDown: Select(workspace_->Move(selection, 1)); return;
    case C::Schedule:
        view_ = "schedule";
        focus_ = C::Zone;
        return;
    case C::Type:
        creating_ = false;
        view_ = "type";
        focus_ = C::TypeShop;
        return;
    default: return;
    }
}

// Applies the chosen type, either to the selected card or, when creating_ is set, to a new one.
void HomePromotionsPanel::ActivateType(int id)
{
    // Indexed by id - TypeShop, so the order must match the ids of the first three type controls.
    // TypeTemplate lies past the end and is handled before each lookup.
    static constexpr std::array<std::string_view, 3> Types = {PromotionCardDraft::ShopItem, PromotionCardDraft::Wishlist,
                                                              PromotionCardDraft::CommunityEvent};
    if (id < C::TypeShop || id > C::TypeTemplate) return;
    if (!creating_) {
        const PromotionCardDraft* card = Card();
        if (!card) return;
        if (id == C::TypeTemplate) {
            Ask("USAR PLANTILLA DE DEMO",
                "Reemplaza los textos y la configuración de esta tarjeta con la plantilla aprobada. No publica.", [this] {
                    Edit([](PromotionCardDraft c) {
                        PromotionCardDraft intro = PromotionCardDraft::Intro();
                        // The template replaces everything but the id, so the card keeps its
                        // identity in the draft.
                        intro.Id = c.Id;
                        return intro;
                    });
                    // Activate has already gone back to the main screen with the focus on NewCard;
                    // this moves it to the card that was changed.
                    Leave(C::Type);
                });
            return;
        }
        const std::string_view type = Types[static_cast<std::size_t>(id - C::TypeShop)];
        Edit([type](PromotionCardDraft c) { return c.AsType(type); });
        Leave(C::Type);
        return;
    }
    if (id == C::TypeShop) {
        // creating_ stays set here, because ActivateItems still needs it to create the card.
        OpenItems();
        return;
    }
    if (id == C::TypeTemplate) {
        // creating_ is cleared only after the card has been added. If Add throws, the type screen
        // stays open and still stands for a new card.
        Added(workspace_->Add(PromotionCardDraft::Intro()));
        creating_ = false;
        return;
    }
    PromotionCardDraft card;
    card.Id = "new";
    card.Title = id == C::TypeWishlist ? "Nueva tarjeta informativa" : "Encuentro con la comunidad";
    card.Subtitle = "";
    card.Badge = "";
    card.ButtonText = "VER EN TIENDA";
    card.Enabled = true;
    card.HideOwned = false;
    card.Audience = "all";
    // The card starts as a shop item and AsType then turns it into the chosen type, the same
    // conversion an existing card goes through.
    card.ActionType = std::string(PromotionCardDraft::ShopItem);
    Added(workspace_->Add(card.AsType(Types[static_cast<std::size_t>(id - C::TypeShop)])));
    creating_ = false;
}

// Acts on the filtered list as it is now, computed once so that the page limit and the row index
// agree.
void HomePromotionsPanel::ActivateItems(int id)
{
    const std::vector<PromotionTarget> items = Items();
    if (id == C::ItemPrevious) {
        pickerPage_ = std::max(0, pickerPage_ - 1);
        return;
    }
    if (id == C::ItemNext) {
        pickerPage_ = std::min(pickerPage_ + 1, LastPage(items.size(), ItemsPerPage));
        return;
    }
    if (id < C::ItemRow || id >= C::ItemRow + ItemsPerPage) return;
    const auto index = static_cast<std::size_t>(pickerPage_ * ItemsPerPage + (id - C::ItemRow));
    if (index >= items.size()) return;
    // Refers to the local list, not to the workspace, so it stays valid while cards are created or
    // edited.
    const PromotionTarget& target = items[index];
    if (creating_) {
        Select(workspace_->Create(target.Id, target.Name));
        creating_ = false;
    } else {
        if (!Card()) return;
        Edit([&](PromotionCardDraft c) {
            c.ItemId = target.Id;
            return c;
        });
        // The selection stays the same; the call turns the list back to the card's page in case
        // the author had paged away from it.
        Select(static_cast<std::size_t>(selection_));
    }
    Leave(C::Title);
}

void HomePromotionsPanel::ActivateHistory(int id)
{
    const std::size_t count = workspace_->History().size();
    if (id == C::HistoryPrevious) {
        historyPage_ = std::max(0, historyPage_ - 1);
        return;
    }
    if (id == C::HistoryNext) {
        historyPage_ = std::min(historyPage_ + 1, LastPage(count, HistoryPerPage));
        return;
    }
    if (id < C::HistoryRow || id >= C::HistoryRow + HistoryPerPage) return;
    const auto index = static_cast<std::size_t>(historyPage_ * HistoryPerPage + (id - C::HistoryRow));
    if (index >= count) return;
    // A copy of its own, shared by the question and then by the task, so neither depends on the
    // history list staying as it is.
    std::shared_ptr<const JsonNode> entry = workspace_->History()[index]->Clone();
    const JsonNode* revision = entry->Get("revision");
    // Asks first, because restoring replaces the draft; the revision is shown only if the entry
    // has one.
    Ask("RECUPERAR COMO BORRADOR",
        "Usar publicación " + (revision ? JsonText(*revision) : std::string()) +
            ". No cambia lo publicado hasta guardar y publicar.",
        [this, entry] {
            Run([entry](PromotionWorkspace& w) { w.Restore(*entry); },
                "Historial recuperado localmente. Revisá, guardá y publicá cuando corresponda.");
        });
}

// Changes only how the preview is shown, never the draft. A new audience, ownership or time gives
// another set of cards, so the preview starts again at page 0.
void HomePromotionsPanel::ActivatePreview(int id)
{
    switch (id) {
    case C::PreviewAudience:
        previewAudience_ = previewAudience_ == "demo" ? "main" : "demo";
        previewPage_ = 0;
        return;
    case C::PreviewOwned:
        simulateOwned_ = !simulateOwned_;
        previewPage_ = 0;
        return;
    case C::PreviewTime:
        OpenText("previewTime",
                 LocalTime(DateTimeText::FormatUtc(std::chrono::floor<std::chrono::seconds>(PreviewNow()))));
        return;
    case C::PreviewCurrent:
        previewTime_.reset();
        previewPage_ = 0;
        return;
    case C::PreviewPrevious:
        previewPage_ = std::max(0, previewPage_ - 1);
        return;
    case C::PreviewNext:
        // The number of pages depends on the audience, ownership and time in force, so the visible
        // cards are worked out anew.
        previewPage_ = std::min(previewPage_ + 1, LastPage(PreviewCards().size(), PreviewPerPage));
        return;
    default: return;
    }
}

// Opens the field for one date, the zone or the link. Cards hold their times in UTC; LocalTime
// puts them in zone_ for editing and ApplyText converts them back with the same zone, so a change
// of zone alone alters no card.
void HomePromotionsPanel::ActivateSchedule(int id)
{
    const PromotionCardDraft* card = Card();
    if (!card) return;
    const bool event = card->ActionType == PromotionCardDraft::CommunityEvent;
    switch (id) {
    case C::Zone: OpenText("zone", zone_.Id()); return;
    case C::VisibleFrom: OpenText("visibleFrom", LocalTime(card->VisibleFrom)); return;
    case C::StartsAt:
        if (event) OpenText("startsAt", LocalTime(card->StartsAt));
        return;
    case C::EndsAt: OpenText("endsAt", LocalTime(card->EndsAt)); return;
    case C::EventLink:
        if (event) OpenText("steamEventUrl", card->SteamEventUrl.value_or(""));
        return;
    default: return;
    }
}

void HomePromotionsPanel::ActivateConflict(int id)
{
    switch (id) {
    case C::KeepLocal:
    case C::LoadShared: {
        const bool keep = id == C::KeepLocal;
        // Goes back to the main screen before the task starts; if a conflict remains when it ends,
        // Poll opens this screen again.
        Leave(C::NewCard);
        Run([keep](PromotionWorkspace& w) { w.Resolve(keep); },
            keep ? "Edición local conservada sobre la revisión actual. Revisá y guardá explícitamente."
                 : "Borrador compartido cargado. Tu edición anterior está en Recuperar copia.");
        return;
    }
    case C::ConflictBack: Leave(C::NewCard); return;
    case C::ConflictPrevious: conflictPosition_ = std::max(0, conflictPosition_ - 1); return;
    case C::ConflictNext: {
        // Both versions are paged together, so the longer one sets the end: 3 local and 5 shared
        // cards allow positions 0 to 4. With no cards on either side the position stays at 0.
        const std::size_t most = std::max(workspace_->Cards().size(), ServerCardCount());
        conflictPosition_ = std::min(conflictPosition_ + 1, std::max(0, static_cast<int>(most) - 1));
        return;
    }
    case C::ConflictDetail: conflictDetail_ = !conflictDetail_; return;
    default: return;
    }
}

// Stores the edited text according to its key. Anything that throws does so before the value is
// stored and before LeaveText, so the field stays open with what the author typed and Activate
// shows the reason.
void HomePromotionsPanel::ApplyText()
{
    const std::string key = fieldKey_.value_or("");
    if (key == "zone") {
        // Surrounding spaces are removed first; if the lookup throws, the former zone stays in
        // use.
        zone_ = TimeZone::Find(Text::Trim(buffer_));
    } else if (key == "previewTime") {
        // The typed time is read in the author's zone, turned into UTC text and then into an
        // instant, the same conversion the card dates use.
        previewTime_ = PromotionTime::Parse(PromotionTime::ToUtc(buffer_, zone_));
        previewPage_ = 0;
    } else if (const PromotionCardDraft* card = Card()) {
        // Edits a copy and checks it as a whole, so the card in the workspace changes only once
        // all the checks have passed.
        PromotionCardDraft copy = *card;
        if (key == "title") copy.Title = buffer_;
        else if (key == "subtitle") copy.Subtitle = buffer_;
        else if (key == "badge") copy.Badge = buffer_;
        else if (key == "body") copy.Body = buffer_;
        else if (key == "buttonText") copy.ButtonText = buffer_;
        else if (key == "visibleFrom") copy.VisibleFrom = PromotionTime::ToUtc(buffer_, zone_);
        else if (key == "startsAt") copy.StartsAt = PromotionTime::ToUtc(buffer_, zone_);
        else if (key == "endsAt") copy.EndsAt = PromotionTime::ToUtc(buffer_, zone_);
        else if (key == "steamEventUrl")
            copy.SteamEventUrl = Text::IsNullOrWhiteSpace(buffer_) ? std::nullopt : std::optional<std::string>(buffer_);
        if (std::optional<std::string> issue = copy.TextIssue()) throw InvalidDataError(*issue);
        // Runs whichever field was edited, as long as the card has a link. A blank link became no
        // value above and is not checked.
        if (copy.SteamEventUrl && !StorefrontHosts::Default().IsAnnouncementLink(*copy.SteamEventUrl))
            throw InvalidDataError(std::string(LinkRefused));
        workspace_->Edit(static_cast<std::size_t>(selection_), copy);
    }
    // Comes before the notice and clears fieldKey_, which is what ends typing into the buffer.
    LeaveText();
    notice_ = TextApplied;
}

// Returns to the screen the field was opened from and puts the focus on a control that exists
// there, whether the text was applied or cancelled.
void HomePromotionsPanel::LeaveText()
{
    view_ = returnView_;
    fieldKey_.reset();
    focus_ = view_ == "schedule" ? C::Zone : view_ == "preview" ? C::PreviewTime : C::Title;
}

} // namespace kitmoor

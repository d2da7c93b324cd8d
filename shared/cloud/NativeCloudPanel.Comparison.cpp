/*
 * Drives and draws the screen that sets a local draft beside the shared one and lets the user
 * recover the shared version. CompareEditorItem clears the old result and hands the comparison to
 * Run, which leaves it in the shared state; ShowComparison takes a conflict and fills the rows.
 * From then on UpdateComparison turns input into focus, page and ActivateComparison calls, and a
 * confirmed choice ends in RecoverComparison. An empty conflict_ means the comparison is still
 * running or gave no result, and both input and drawing branch on that first. Row detail and
 * confirmation are layers over the table, kept in openRow_ and comparisonConfirmation_.
 */
#include "shared/cloud/NativeCloudPanel.h"

#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeCloudPanel.Shared.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Text.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

namespace {

constexpr const char* KeptWork = "Tus cambios se conservan. Elegí cómo continuar.";
constexpr const char* NothingReplaced = "Comparación con el último borrador compartido. Todavía no se reemplazó nada.";
constexpr const char* CopyKept = "Tu copia quedó como borrador local; el original se recuperó del servidor.";
constexpr const char* SharedRecovered = "Borrador compartido recuperado. Tu versión anterior está respaldada.";

// WrapParagraph measures with this size and ComparisonParagraph draws with it; if the two
// differed, wrapped lines would no longer match their width.
constexpr float ParagraphSize = 15;
constexpr float ParagraphLeading = 22;
// The cut limit lies above the kept length plus the dots, so a cut text stays below its limit: a
// field of 43 characters becomes 39 + 3 = 42, a value of 49 becomes 45 + 3 = 48.
constexpr std::size_t FieldCut = 43;
constexpr std::size_t FieldKept = 39;
constexpr std::size_t ValueCut = 49;
constexpr std::size_t ValueKept = 45;

// The text whole below the limit, else its first kept characters and "...".
std::string Cut(const std::string& text, std::size_t limit, std::size_t kept)
{
    if (Text::Length(text) < limit) return text;
    return Text::Truncate(text, kept) + "...";
}

// Reduces an input step of whatever size to -1, 0 or 1, so one input moves the focus or the page
// by one at most.
int Sign(int step)
{
    return (step > 0) - (step < 0);
}

} // namespace

// Fills lines greedily: a word joins the current line while the joined text still fits, else it
// starts the next. Line feeds in the text force a break. The work is done in UTF-16 so that words
// can be split by code unit, and the result is UTF-8. If more than maximumLines come out, the rest
// is dropped and the last line shown ends in "...".
std::vector<std::string> NativeCloudPanel::WrapParagraph(const UiCanvas& ui, std::string_view text, int maximumLines,
                                                         float width)
{
    const auto measure = [&ui](const std::u16string& line) {
        return ui.Measure(Text::ToUtf8(line), ParagraphSize, false, false);
    };
    std::u16string whole = Text::ToUtf16(text);
    // A Windows line ending then leaves only a trailing space, which the word split below drops.
    std::replace(whole.begin(), whole.end(), u'\r', u' ');

    std::vector<std::u16string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = whole.find(u'\n', start);
        const std::u16string_view paragraph =
            std::u16string_view(whole).substr(start, end == std::u16string::npos ? end : end - start);
        std::u16string line;
        std::size_t at = 0;
        // After the last word, at becomes size() + 1, which ends the loop. For "a b" it goes 0, 2,
        // 4. An empty paragraph passes once with an empty word.
        while (at <= paragraph.size()) {
            const std::size_t space = paragraph.find(u' ', at);
            const std::u16string_view word =
                paragraph.substr(at, space == std::u16string_view::npos ? space : space - at);
            at = space == std::u16string_view::npos ? paragraph.size() + 1 : space + 1;
            // Leading, trailing and doubled spaces give empty words; skipping them collapses runs
            // of spaces into one.
            if (word.empty()) continue;
            if (!line.empty()) {
                std::u16string joined = line + u' ' + std::u16string(word);
                if (measure(joined) <= width) {
                    line = std::move(joined);
                    continue;
                }
                // The exchange leaves line empty, so the word that did not fit starts a fresh line
                // in the loop below.
                lines.push_back(std::exchange(line, std::u16string()));
            }
            // A word wider than the line breaks between characters; a pair of surrogates stays whole.
            for (std::size_t i = 0; i < word.size();) {
                const std::size_t units = (word[i] >= 0xD800 && word[i] < 0xDC00 && i + 1 < word.size()) ? 2 : 1;
                // Words that fit take this path too: line is empty on entry, so the word is simply
                // gathered piece by piece.
                std::u16string longer = line + std::u16string(word.substr(i, units));
                // A lone character wider than the width is still accepted on an empty line.
                // Without that check an empty line would be pushed before it.
                if (!line.empty() && measure(longer) > width) {
                    lines.push_back(std::exchange(line, std::u16string(word.substr(i, units))));
                } else {
                    line = std::move(longer);
                }
                i += units;
            }
        }
        // Pushed even when empty, so a blank line in the text stays blank and an empty text yields
        // one empty line.
        lines.push_back(std::move(line));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }

    // A negative maximum counts as zero and gives an empty result.
    const std::size_t shown = static_cast<std::size_t>(std::max(0, maximumLines));
    const bool cut = lines.size() > shown;
    if (cut) lines.resize(shown);
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (std::u16string& line : lines) result.push_back(Text::ToUtf8(line));
    if (cut && !lines.empty()) {
        // The last line loses units from its end until it fits together with the dots. Units are
        // removed singly, so this can split a surrogate pair; the check after the loop removes a
        // first half left alone.
        std::u16string& last = lines.back();
        while (!last.empty() && measure(last + u"...") > width) last.pop_back();
        if (!last.empty() && last.back() >= 0xD800 && last.back() < 0xDC00) last.pop_back();
        result.back() = Text::ToUtf8(last) + "...";
    }
    return result;
}

// Lines go down from y in steps of the leading, so the third line of a paragraph at 270 lands at
// 270 + 44 = 314.
void NativeCloudPanel::ComparisonParagraph(UiCanvas& ui, std::string_view text, int maximumLines, float x, float y,
                                           float width) const
{
    const std::vector<std::string> lines = WrapParagraph(ui, text, maximumLines, width);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ui.Text(lines[i], x, y + ParagraphLeading * static_cast<float>(i), ParagraphSize, Palette::Ink, false, width,
                false);
    }
}

void NativeCloudPanel::CompareEditorItem(const std::string& id)
{
    const Showing showing(*this);
    // Checked before the fields below change, so a refused call keeps the comparison already held.
    if (!EditorReady()) return;
    comparedId_ = id;
    // With conflict_ empty, UpdateComparison and DrawComparison use the loading view, so old rows
    // are not offered while the new comparison runs.
    conflict_.reset();
    comparisonRows_.clear();
    comparisonOpen_ = true;
    comparisonConfirmation_ = false;
    openRow_ = -1;
    reviewOpen_ = false;
    visible_ = true;
    // The task captures its own handles and id instead of the panel, and hands its result over
    // through the shared state alone.
    Run([shared = shared_, client = client_, root = catalogFolder_, id](const CancellationToken& cancel) {
        NativeDraftConflict conflict = NativeDraftSync::Compare(*client, root, id, cancel);
        shared->Change([&](Shared& state) { state.PendingComparison = std::move(conflict); });
    });
}

// Puts a finished comparison on screen. When the origin has changed, the conflict is also recorded
// in DraftConflicts under its id, replacing an earlier one for that draft; otherwise only the
// status text changes.
void NativeCloudPanel::ShowComparison(const NativeDraftConflict& conflict)
{
    const Showing showing(*this);
    const bool moved = conflict.OriginChanged();
    shared_->Change([&](Shared& state) {
        state.LastFailed = false;
        if (moved) {
            // The map is copied, changed and assigned whole, and CatalogChanges goes up in the
            // same Change call.
            std::map<std::string, NativeDraftConflict> conflicts = state.DraftConflicts;
            conflicts[conflict.Id] = conflict;
            state.DraftConflicts = std::move(conflicts);
            ++state.CatalogChanges;
        }
        state.Status = moved ? KeptWork : NothingReplaced;
    });
    comparedId_ = conflict.Id;
    conflict_ = conflict;
    // The rows are derived from this conflict, and openRow_, page and focus are positions among
    // them. All must be renewed together, or an old index would point at a different row.
    comparisonRows_ = NativeDraftComparison::Differences(conflict);
    comparisonOpen_ = true;
    comparisonConfirmation_ = false;
    reviewOpen_ = false;
    comparisonPage_ = 0;
    comparisonFocus_ = 0;
    openRow_ = -1;
    visible_ = true;
}

// Replaces the local draft with the compared shared version, keeping a copy as a new item when
// keepCopy_ is set. It does nothing without a conflict or client, or while another task runs.
void NativeCloudPanel::RecoverComparison()
{
    if (!conflict_ || Busy() || !client_) return;
    Continuations next;
    // Closing the dialog and the panel is left to the success continuation, so the confirmation is
    // not closed just because the task has started.
    next.OnSuccess = [this] {
        comparisonConfirmation_ = false;
        comparisonOpen_ = false;
        visible_ = false;
    };
    // The conflict and keepCopy_ are captured by value, so the task works on what the user
    // confirmed even if the fields change later.
    Run(
        [shared = shared_, client = client_, root = catalogFolder_, conflict = *conflict_,
         keep = keepCopy_](const CancellationToken& cancel) {
            const NativeDraftSync::Recovery recovery = NativeDraftSync::RecoverCompared(*client, root, conflict, keep, cancel);
            shared->Change([&](Shared& state) {
                // With a copy, both ids count as updated and the copy becomes the recovered item;
                // without one, the original is the only id in both places.
                std::vector<std::string> updated{conflict.Id};
                if (recovery.CopyId) updated.push_back(*recovery.CopyId);
                state.UpdatedIds = std::move(updated);
                std::map<std::string, NativeDraftConflict> conflicts = state.DraftConflicts;
                // The recovery settles this draft's conflict, so its entry goes. Erasing an id
                // that was not recorded has no effect.
                conflicts.erase(conflict.Id);
                state.DraftConflicts = std::move(conflicts);
                ++state.CatalogChanges;
                state.RecoveredItem = recovery.CopyId.value_or(conflict.Id);
                state.Status = recovery.CopyId ? CopyKept : SharedRecovered;
            });
        },
        std::nullopt, std::move(next));
}

// Input goes to the topmost layer only: loading view, open row, confirmation, then table. Each
// branch returns, so a click that closes a layer cannot also reach a control beneath it. While a
// task runs all input is ignored.
void NativeCloudPanel::UpdateComparison(const MenuInput& input)
{
    if (Busy()) return;
    if (!conflict_) {
        if (input.CancelPressed || Clicked(input, Layout::ComparisonLoadingLeft)) {
            comparisonOpen_ = false;
            visible_ = false;
        } else if (input.ConfirmPressed || Clicked(input, Layout::ComparisonLoadingRight)) {
            // conflict_ is empty here, so the retry relies on the id remembered by
            // CompareEditorItem.
            CompareEditorItem(comparedId_);
        }
        return;
    }
    if (openRow_ >= 0) {
        // A click anywhere closes the detail, not just one inside it.
        if (input.CancelPressed || input.ConfirmPressed || (input.Click && input.PointerPosition)) openRow_ = -1;
        return;
    }
    if (comparisonConfirmation_) {
        // Left selects cancel and right selects recovery; the flag is true for recovery.
        if (input.MoveX != 0) comparisonConfirmFocus_ = input.MoveX > 0;
        // Clicks are tested before the confirm key, so a button that is clicked wins over the
        // focused one.
        if (Clicked(input, Layout::ComparisonDialogLeft)) {
            comparisonConfirmation_ = false;
        } else if (Clicked(input, Layout::ComparisonDialogRight)) {
            RecoverComparison();
        } else if (input.ConfirmPressed) {
            if (comparisonConfirmFocus_) {
                RecoverComparison();
            } else {
                comparisonConfirmation_ = false;
            }
        } else if (input.CancelPressed) {
            comparisonConfirmation_ = false;
        }
        return;
    }
    const int rows = static_cast<int>(comparisonRows_.size());
    // Counts the rows on the current page. With 12 rows and pages of 5, page index 2 would hold 12
    // - 10 = 2.
    const int onPage = std::clamp(rows - RowsPerPage * comparisonPage_, 0, RowsPerPage);
    const int controls = onPage + FirstComparisonRow;
    if (input.CancelPressed) {
        comparisonOpen_ = false;
        visible_ = false;
        return;
    }
    // Adding controls before the second remainder handles the negative result of stepping up from
    // 0: with 7 controls, -1 % 7 is -1, then 6, the last control.
    if (input.MoveY != 0) comparisonFocus_ = ((comparisonFocus_ + Sign(input.MoveY)) % controls + controls) % controls;
    if (input.MoveX != 0) {
        // The last page index is (rows - 1) / RowsPerPage, so 10 rows in pages of 5 end at index
        // 1, not 2. The maximum keeps it at 0 when there are no rows.
        comparisonPage_ = std::clamp(comparisonPage_ + Sign(input.MoveX), 0, std::max(0, (rows - 1) / RowsPerPage));
        // The new page may hold fewer rows, so the old focus could lie beyond its controls.
        comparisonFocus_ = 0;
        return;
    }
    for (int i = 0; i < controls; ++i) {
        if (Clicked(input, Layout::ComparisonAction(i))) {
            ActivateComparison(i);
            return;
        }
    }
    if (input.ConfirmPressed) ActivateComparison(comparisonFocus_);
}

// Carries out a control chosen by click or by confirm key. The named controls have their own
// cases; numbers from FirstComparisonRow on stand for the rows of the current page.
void NativeCloudPanel::ActivateComparison(int control)
{
    const int rows = static_cast<int>(comparisonRows_.size());
    const int lastPage = std::max(0, (rows - 1) / RowsPerPage);
    switch (control) {
    case KeepAndBackControl:
        comparisonOpen_ = false;
        visible_ = false;
        break;
    case KeepCopyControl:
        comparisonConfirmation_ = true;
        // DrawComparison words the dialog by this flag and RecoverComparison reads it when the
        // user confirms, so it is set along with opening the dialog.
        keepCopy_ = true;
        // Focus starts on cancel, so pressing confirm twice in a row does not start a recovery.
        comparisonConfirmFocus_ = false;
        break;
    case RecoverSharedControl:
        // After a failure this control compares again instead of recovering, in line with the
        // label DrawComparison gives it.
        if (LastFailed()) {
            CompareEditorItem(conflict_ ? conflict_->Id : comparedId_);
        } else {
            comparisonConfirmation_ = true;
            keepCopy_ = false;
            comparisonConfirmFocus_ = false;
        }
        break;
    case ComparisonPreviousControl:
    case ComparisonNextControl:
        comparisonPage_ =
            std::clamp(comparisonPage_ + (control == ComparisonNextControl ? 1 : -1), 0, lastPage);
        comparisonFocus_ = 0;
        break;
    default: {
        // With pages of 5, the second row on page index 2 gives 10 + 1 = 11. A result outside the
        // rows opens nothing.
        const int row = RowsPerPage * comparisonPage_ + control - FirstComparisonRow;
        if (row >= 0 && row < rows) openRow_ = row;
        break;
    }
    }
}

// Paints back to front from the panel's fields without changing them: table, then row detail, then
// confirmation, each over a veil covering the screen.
void NativeCloudPanel::DrawComparison(UiCanvas& ui)
{
    // Both values come from one Read, so the text and its error colour belong to the same moment.
    const auto [status, failed] =
        shared_->Read([](const Shared& state) { return std::pair(state.Status.Text(), state.LastFailed); });
    const bool idle = !Busy();
    const Rectangle veil = Layout::Screen;
    const Color veilColour{0, 0, 0, 179};
    if (!conflict_) {
        ui.Panel(Layout::ComparisonDialog, Palette::Deep, 20);
        ui.Center("COMPARAR VERSIONES", Layout::ComparisonDialogTitle, 30, Palette::Accent, true);
        // Once no task runs and there is still no conflict, the status text tells the user how the
        // request ended.
        ComparisonParagraph(ui, idle ? status : "Consultando el borrador compartido. Tu copia local se conserva.", 5,
                            270, 328, 740);
        if (!idle) {
            ui.LoadingButton(Layout::ComparisonLoadingBusy, "CONSULTANDO", BusySeconds());
        } else {
            ui.Button(Layout::ComparisonLoadingLeft, "VOLVER", false, false, true);
            ui.Button(Layout::ComparisonLoadingRight, "VOLVER A INTENTAR", true, true, true);
        }
        return;
    }

    const NativeDraftConflict& conflict = *conflict_;
    const int rows = static_cast<int>(comparisonRows_.size());
    ui.Text("KITMOOR / VERSIONES", 42, 32, 12, Palette::Focus);
    ui.Text(conflict.OriginChanged() ? "EL BORRADOR COMPARTIDO CAMBIÓ" : "COMPARAR Y RECUPERAR", 42, 67, 33,
            Palette::Ink, true, 1196);
    ui.Text(conflict.Name(), 42, 120, 23, Palette::Accent, false, 1196, false);
    ui.Text("Comparás tu copia actual con el servidor. Las diferencias no se combinan automáticamente.", 42, 163, 15,
            Palette::Muted);
    ui.Panel(Layout::ComparisonHeader, Palette::Panel, 10);
    ui.Text(std::to_string(rows) + " DIFERENCIAS", 56, 226, 13, Palette::Muted);
    // A base revision below 1 means no origin is recorded, so words replace the number.
    ui.Text(conflict.BaseRevision < 1 ? std::string("TU COPIA · ORIGEN SIN REGISTRAR")
                                      : "TU COPIA · ORIGEN " + std::to_string(conflict.BaseRevision),
            350, 226, 13, Palette::Accent);
    ui.Text("COMPARTIDO · REVISIÓN " + std::to_string(conflict.RemoteRevision), 796, 226, 13, Palette::Focus);

    const int first = RowsPerPage * comparisonPage_;
    const int onPage = std::clamp(rows - first, 0, RowsPerPage);
    for (int r = 0; r < onPage; ++r) {
        // The index stays within the rows because onPage is clamped to those left after first.
        const NativeDraftComparison::Difference& row = comparisonRows_[static_cast<std::size_t>(first + r)];
        const Rectangle area = Layout::ComparisonAction(FirstComparisonRow + r);
        const float y = static_cast<float>(area.Y);
        ui.Panel(area, comparisonFocus_ == FirstComparisonRow + r ? Palette::IdleRing : Palette::Panel, 8);
        ui.Text(Cut(row.Field, FieldCut, FieldKept), 56, y + 14, 12, Palette::Muted, false, 272, false);
        ui.Text(Cut(row.Local, ValueCut, ValueKept), 350, y + 13, 14, Palette::Ink, false, 419, false);
        ui.Text(Cut(row.Shared, ValueCut, ValueKept), 796, y + 13, 14, Palette::Ink, false, 422, false);
    }
    // Having no differences does not close the choice: the buttons stay, since recovering also
    // renews the origin version.
    if (rows == 0) {
        ui.Center("El contenido coincide. Podés recuperar el compartido para actualizar tu versión de origen.",
                  {42, 300, 1196, 100}, 19, Palette::Muted);
    }
    if (rows > RowsPerPage) {
        // Paging buttons are drawn only when the rows need more than one page, and each is enabled
        // only if there is a page on its side. With 10 rows in pages of 5, index 1 gives 10 < 10,
        // so next is disabled.
        ui.Button(Layout::ComparisonAction(ComparisonPreviousControl), "ANTERIOR",
                  comparisonFocus_ == ComparisonPreviousControl, false, idle && comparisonPage_ > 0);
        ui.Button(Layout::ComparisonAction(ComparisonNextControl), "SIGUIENTE",
                  comparisonFocus_ == ComparisonNextControl, false,
                  idle && RowsPerPage * (comparisonPage_ + 1) < rows);
    }
    // The page count rounds up: 11 rows in pages of 5 give 15 / 5 = 3. An empty table reads 1 / 1.
    ui.Text("Página " + std::to_string(comparisonPage_ + 1) + " / " +
                std::to_string(std::max(1, (rows + RowsPerPage - 1) / RowsPerPage)) +
                " · Abrí una fila para leer sus valores completos.",
            380, 662, 12, Palette::Muted, false, 854);
    ui.Text(status, 42, 697, 13, failed ? Palette::Error : Palette::Focus, false, 1196);
    ui.Button(Layout::ComparisonAction(KeepAndBackControl), "CONSERVAR Y VOLVER",
              comparisonFocus_ == KeepAndBackControl, false, idle);
    ui.Button(Layout::ComparisonAction(KeepCopyControl), "CONSERVAR COPIA Y RECUPERAR",
              comparisonFocus_ == KeepCopyControl, true, idle);
    ui.Button(Layout::ComparisonAction(RecoverSharedControl), failed ? "VOLVER A COMPARAR" : "RECUPERAR COMPARTIDO",
              comparisonFocus_ == RecoverSharedControl, false, idle);

    // openRow_ is -1 when no row is open; the upper bound is checked too before it is used as an
    // index.
    if (openRow_ >= 0 && openRow_ < rows) {
        const NativeDraftComparison::Difference& row = comparisonRows_[static_cast<std::size_t>(openRow_)];
        ui.Panel(veil, veilColour, 0);
        ui.Panel(Layout::ComparisonDetail, Palette::Deep, 20);
        ui.Text(row.Field, 120, 147, 22, Palette::Accent, false, 1040, false);
        ui.Text("TU COPIA", 120, 207, 14, Palette::Accent);
        ui.Text("COMPARTIDO", 660, 207, 14, Palette::Focus);
        // The detail takes the full values, not the shortened ones in the table. Sixteen lines of
        // 22 starting at 245 end at 597, above the hint at 613.
        ComparisonParagraph(ui, row.Local, 16, 120, 245, 495);
        ComparisonParagraph(ui, row.Shared, 16, 660, 245, 495);
        ui.Center("Esc, Enter o clic para volver", {120, 613, 1040, 36}, 14, Palette::Muted);
    }
    if (comparisonConfirmation_) {
        ui.Panel(veil, veilColour, 0);
        ui.Panel(Layout::ComparisonDialog, Palette::Deep, 20);
        ui.Center(keepCopy_ ? "CONSERVAR TU TRABAJO" : "RECUPERAR EL COMPARTIDO", Layout::ComparisonDialogTitle, 30,
                  Palette::Accent, true);
        ComparisonParagraph(ui,
                            keepCopy_ ? "Tu versión se conserva en un artículo nuevo, como borrador local. El original "
                                        "recupera la versión compartida."
                                      : "Tu copia actual será reemplazada por la versión compartida. Antes se guarda un "
                                        "respaldo local.",
                            4, 270, 328, 740);
        ui.Text("Se verifica la revisión otra vez. Esta acción no cambia el servidor.", 270, 432, 14, Palette::Muted,
                false, 740);
        // One flag drives both buttons, so exactly one of them has the focus.
        ui.Button(Layout::ComparisonDialogLeft, "CANCELAR", !comparisonConfirmFocus_, false, idle);
        if (!idle) {
            // During the recovery the busy button replaces the action and cancel is disabled,
            // matching UpdateComparison, which ignores input then.
            ui.LoadingButton(Layout::ComparisonDialogRight, "RECUPERANDO", BusySeconds());
        } else {
            ui.Button(Layout::ComparisonDialogRight, keepCopy_ ? "COPIAR Y RECUPERAR" : "RESPALDAR Y RECUPERAR",
                      comparisonConfirmFocus_, true, true);
        }
    }
}

} // namespace kitmoor

/*
 * Runs a modal list in a fixed 1280 by 800 layout: input moves a selection, and a confirmation
 * closes the list and reports the chosen index. Open resets the state, then the owner calls Update
 * and Draw while the list is open. Both take their rectangles from the same layout methods, so
 * what is drawn is also what can be clicked. The page is not stored but follows from selected_, so
 * moving the selection is what turns pages.
 */
#include "shared/ui/NativeChoiceDialog.h"

#include "shared/ui/NativeUi.h"

#include <algorithm>
#include <string>

namespace kitmoor {

void NativeChoiceDialog::Open(std::string title, std::string help, const std::vector<UiChoice>& options,
                              int currentIndex, Callback callback)
{
    Close();
    title_ = std::move(title);
    help_ = std::move(help);
    options_ = options;
    // Kept as given, without the clamp below: an index of -1 marks no row as current, while the
    // selection still starts at row 0.
    current_ = currentIndex;
    if (options_.empty()) return;
    callback_ = std::move(callback);
    selected_ = std::clamp(currentIndex, 0, Count() - 1);
    // With no remembered position the first frame's pointer cannot count as moved, so a pointer
    // already resting over the list does not take the selection away from the current option.
    lastPointer_.reset();
    open_ = true;
}

void NativeChoiceDialog::Close()
{
    open_ = false;
    callback_ = nullptr;
}

void NativeChoiceDialog::Update(const MenuInput& input, float wheelDelta)
{
    if (!open_) return;
    if (input.CancelPressed) {
        Close();
        return;
    }
    int delta = 0;
    // One source moves the selection per frame: vertical input by one row, else horizontal input
    // by a whole page, else the wheel, where a positive delta goes up.
    if (input.MoveY != 0) delta = input.MoveY > 0 ? 1 : -1;
    else if (input.MoveX != 0) delta = (input.MoveX > 0 ? 1 : -1) * RowsPerPage;
    else if (wheelDelta != 0.0f) delta = wheelDelta > 0.0f ? -1 : 1;
    // Moves past an end stop there: a page forward from index 10 of 12 options gives 11, not 17.
    if (delta != 0) selected_ = std::clamp(selected_ + delta, 0, Count() - 1);
    bool confirm = input.ConfirmPressed;

    if (input.PointerPosition) {
        const Vector2 p = *input.PointerPosition;
        if (input.Click && Cancel().Contains(p)) {
            Close();
            return;
        }
        // The page buttons are tested only when Draw shows them, and their early return keeps a
        // confirm press of the same frame from closing the list.
        if (Count() > RowsPerPage && input.Click) {
            if (Previous().Contains(p)) {
                // Beyond the first page selected_ is at least 7, so this cannot go below 0.
                if (Page() > 0) selected_ -= RowsPerPage;
                return;
            }
            if (Next().Contains(p)) {
                // The place within the page is kept where possible: with 9 options, index 5 would
                // become 12 and is cut to 8.
                if ((Page() + 1) * RowsPerPage < Count()) selected_ = std::min(selected_ + RowsPerPage, Count() - 1);
                return;
            }
        }
        // A pointer resting still must not undo keyboard movement.
        if (input.Click || (delta == 0 && lastPointer_ && Vector2::DistanceSquared(p, *lastPointer_) > 1.0f)) {
            // Worked out after any key movement above, so the rows tested belong to the page now
            // selected.
            const int first = Page() * RowsPerPage;
            const int last = std::min(Count(), first + RowsPerPage);
            for (int i = first; i < last; ++i) {
                if (Row(i).Contains(p)) {
                    selected_ = i;
                    if (input.Click) confirm = true;
                    break;
                }
            }
        }
        lastPointer_ = p;
    }

    if (confirm) {
        // Closed before the call, so the callback may open the dialog again.
        Callback callback = std::move(callback_);
        const int index = selected_;
        // Close clears callback_, so the call below has to go through the local it was moved into.
        Close();
        if (callback) callback(index);
    }
}

Rectangle NativeChoiceDialog::Panel() const
{
    // The total count sets the height, not the rows of the current page, so the panel keeps its
    // size on a short last page. Three options give 3 * 62 + 190 = 376 and a top edge at 212.
    const int rows = std::min(Count(), RowsPerPage);
    const int height = rows * 62 + 190;
    return {280, (800 - height) / 2, 720, height};
}

Rectangle NativeChoiceDialog::Row(int index) const
{
    const Rectangle panel = Panel();
    // Only the place within a page counts: index 8 lands in the second slot, 160 below the panel's
    // top. Callers must therefore pass indices of the page on show.
    return {panel.X + 24, panel.Y + 98 + index % RowsPerPage * 62, 672, 54};
}

Rectangle NativeChoiceDialog::Cancel() const
{
    const Rectangle panel = Panel();
    return {panel.X + panel.Width - 166, panel.Y + panel.Height - 59, 142, 38};
}

Rectangle NativeChoiceDialog::Previous() const
{
    const Rectangle panel = Panel();
    return {panel.X + 24, panel.Y + panel.Height - 59, 42, 38};
}

Rectangle NativeChoiceDialog::Next() const
{
    const Rectangle panel = Panel();
    return {panel.X + 74, panel.Y + panel.Height - 59, 42, 38};
}

void NativeChoiceDialog::Draw(NativeUi& ui) const
{
    if (!open_) return;
    ui.Panel(Rectangle(0, 0, 1280, 800), NativeUi::Ink * 0.88f, 0);
    const Rectangle panel = Panel();
    Rectangle ring = panel;
    // Drawn first and one pixel larger on each side, the ring stays visible as a border around the
    // panel.
    ring.Inflate(1, 1);
    ui.Panel(ring, NativeUi::LavenderGrey * 0.35f, 21);
    ui.Panel(panel, NativeUi::ButtonFill, 20);
    const float textWidth = static_cast<float>(panel.Width - 48);
    const float left = static_cast<float>(panel.X + 24);
    ui.Text(title_, left, static_cast<float>(panel.Y + 23), 29.0f, NativeUi::Cream, true, textWidth, true);
    ui.Text(help_, left, static_cast<float>(panel.Y + 65), 14.0f, NativeUi::LavenderGrey, false, textWidth, true);

    const int page = Page();
    const int first = page * RowsPerPage;
    const int last = std::min(Count(), first + RowsPerPage);
    for (int i = first; i < last; ++i) {
        const Rectangle row = Row(i);
        const bool selected = i == selected_;
        Rectangle rowRing = row;
        rowRing.Inflate(1, 1);
        ui.Panel(rowRing, selected ? NativeUi::AccentCyan : NativeUi::ButtonHover, 10);
        ui.Panel(row, selected ? NativeUi::ButtonHover : NativeUi::Ink, 9);
        const UiChoice& option = options_[static_cast<std::size_t>(i)];
        const float rowLeft = static_cast<float>(row.X + 17);
        // The text may reach 561 pixels into the row, which keeps it clear of the check mark
        // starting at 582.
        const float rowText = static_cast<float>(row.Width - 128);
        ui.Text(option.Label, rowLeft, static_cast<float>(row.Y + (option.Description.empty() ? 17 : 8)), 18.0f,
                NativeUi::Cream, false, rowText, true);
        if (!option.Description.empty())
            ui.Text(option.Description, rowLeft, static_cast<float>(row.Y + 33), 12.0f, NativeUi::LavenderGrey, false,
                    rowText, true);
        if (i == current_) {
            ui.Icon("check", Rectangle(row.X + row.Width - 90, row.Y + 18, 18, 18), NativeUi::PrimaryYellow);
            ui.Text("ACTUAL", static_cast<float>(row.X + row.Width - 66), static_cast<float>(row.Y + 22), 10.0f,
                    NativeUi::PrimaryYellow, false, NativeUi::NoMaximum, true);
        }
    }

    const float footer = static_cast<float>(panel.Y + panel.Height - 46);
    if (Count() <= RowsPerPage) {
        ui.Text("Flechas / stick: elegir · Enter / A: aplicar · Esc / B: cancelar", left, footer, 11.0f,
                NativeUi::LavenderGrey, false, 500.0f, true);
    } else {
        ui.Button(Previous(), "<", false, false, page > 0);
        ui.Button(Next(), ">", false, false, (page + 1) * RowsPerPage < Count());
        // Shown counting from 1: the second page of 12 options reads "8–12 / 12".
        const std::string range = std::to_string(first + 1) + "–" + std::to_string(last) + " / " +
                                  std::to_string(Count());
        ui.Text(range, static_cast<float>(panel.X + 130), footer, 12.0f, NativeUi::LavenderGrey, false,
                NativeUi::NoMaximum, true);
    }

    ui.Panel(Cancel(), NativeUi::Ink, 8);
    ui.Center("Cancelar", Cancel(), 15.0f, NativeUi::Cream, false, true);
}

} // namespace kitmoor

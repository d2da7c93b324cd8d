/*
 * Runs a modal grid for swapping one slot of the car under test, with a text search, pages and
 * mouse or keyboard selection. OpenDrivePicker sets PickerSlot, and a negative PickerSlot means
 * the picker is closed. Input and drawing both get their list from DriveItems, so card indexes
 * agree as long as slot and search are unchanged. A choice goes through ChooseDriveItem, which
 * rebuilds the drive and closes the picker on success, or leaves it open with a notice. The
 * DriveState behind drive_ holds all of this and must exist before any of these methods run.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"
#include "editor/shell/Refusal.h"
#include "editor/shell/TextEntry.h"
#include "editor/vehicle/DriveState.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr Rectangle Whole{0, 0, 1280, 800};
constexpr Rectangle PickerPanel{152, 66, 976, 678};
constexpr Rectangle CancelButton{942, 92, 158, 42};
constexpr Rectangle SearchBox{180, 162, 790, 46};
constexpr Rectangle ClearButton{984, 162, 116, 46};
constexpr Rectangle PreviousButton{180, 666, 170, 42};
constexpr Rectangle NextButton{930, 666, 170, 42};
constexpr Rectangle PageLine{367, 670, 546, 34};
constexpr Rectangle EmptyTitle{180, 345, 920, 55};
constexpr Rectangle EmptyHint{180, 402, 920, 40};
constexpr int PerPage = DriveState::CardsPerPage;

// Reduces a movement value to -1, 0 or 1, so an input of 5 still moves the selection by one card.
int Sign(int value) { return (value > 0) - (value < 0); }

} // namespace

// Lays cards out three to a row, left to right and then down. Card 4 is column 1, row 1, which
// puts it at x 492, y 441. Hit testing and drawing share this, so a change moves both.
Rectangle CatalogEditorGame::DriveCard(int i) { return {180 + 312 * (i % 3), 239 + 202 * (i / 3), 296, 184}; }

// Starts from a blank search, first page and no notice, because closing the picker leaves the old
// search text in place. It also clears Engaged and stops the preview sound while the user chooses.
void CatalogEditorGame::OpenDrivePicker(int slot)
{
    DriveState& d = *drive_;
    d.PickerSlot = slot;
    d.PickerPage = d.PickerSelection = 0;
    d.PickerSearch.clear();
    d.PickerNotice.clear();
    d.Engaged = false;
    if (context_.previewAudio) context_.previewAudio->Stop();
}

// Returns an empty list when the picker is closed or no Loadout is set. Callers rely on that: a
// non-empty result means both are there.
std::vector<std::string> CatalogEditorGame::DriveItems() const
{
    const DriveState& d = *drive_;
    if (d.PickerSlot < 0 || !d.Loadout) return {};
    return d.Loadout->Items(d.PickerSlot, d.PickerSearch);
}

void CatalogEditorGame::DriveText(char32_t character)
{
    DriveState& d = *drive_;
    // When TypeSearch reports false, the page, selection and notice stay as they are. Otherwise
    // the result list may have changed, so the old page and index no longer mean anything.
    if (d.PickerSlot < 0 || !TextEntry::TypeSearch(d.PickerSearch, character, DriveState::SearchUnits)) return;
    d.PickerPage = d.PickerSelection = 0;
    d.PickerNotice.clear();
}

// Expects d.Loadout to be set, which holds for ids taken from DriveItems.
void CatalogEditorGame::ChooseDriveItem(int slot, const std::string& id)
{
    DriveState& d = *drive_;
    // The candidate is built and loaded before the picker state changes. If that is refused,
    // PickerSlot keeps its value, so the picker stays open with the reason shown and another piece
    // can be tried.
    if (const std::optional<std::string> refusal =
            Refusal([&] { RebuildDrive(d.Loadout->Candidate(slot, id)); })) {
        d.PickerNotice = "No se pudo cargar este artículo: " + *refusal;
        return;
    }
    d.PickerSlot = -1;
    d.Engaged = false;
    d.PickerNotice.clear();
}

void CatalogEditorGame::TurnDrivePage(int step, int count)
{
    DriveState& d = *drive_;
    // The last page is (count - 1) / PerPage: with six cards a page, 13 items give page 2 and 12
    // give page 1. The max with 0 keeps the clamp range valid for an empty list.
    d.PickerPage = std::clamp(d.PickerPage + step, 0, std::max(0, (count - 1) / PerPage));
    // The selection jumps to the first card of the page, so Enter cannot pick something that is
    // out of sight.
    d.PickerSelection = d.PickerPage * PerPage;
}

// Cancel is handled first, then clicks, then movement, then confirm. A click that hits a control
// or a card position ends the step; one that hits neither falls through to the keyboard part.
void CatalogEditorGame::DrivePickerInput(const MenuInput& input)
{
    DriveState& d = *drive_;
    if (input.CancelPressed) {
        d.PickerSlot = -1;
        d.PickerNotice.clear();
        return;
    }
    const std::vector<std::string> items = DriveItems();
    const int count = static_cast<int>(items.size());
    if (input.Click && input.PointerPosition) {
        const Vector2 p = *input.PointerPosition;
        if (CancelButton.Contains(p)) {
            d.PickerSlot = -1;
            d.PickerNotice.clear();
            return;
        }
        if (ClearButton.Contains(p)) {
            d.PickerSearch.clear();
            d.PickerPage = d.PickerSelection = 0;
            return;
        }
        if (PreviousButton.Contains(p)) return TurnDrivePage(-1, count);
        if (NextButton.Contains(p)) return TurnDrivePage(1, count);
        for (int i = 0; i < PerPage; ++i) {
            const int k = d.PickerPage * PerPage + i;
            if (!DriveCard(i).Contains(p)) continue;
            // The last page may be partly filled, so a click on an unused card position is
            // swallowed without choosing anything.
            if (k < count) ChooseDriveItem(d.PickerSlot, items[static_cast<std::size_t>(k)]);
            return;
        }
    }
    if (count == 0) return;
    if (input.MoveX != 0 || input.MoveY != 0) {
        // Horizontal moves shift by one item and vertical ones by a row of three. From item 4 of
        // 6, down gives 7, which is clamped to 5. The early return on an empty list keeps count -
        // 1 from going below 0.
        d.PickerSelection = std::clamp(d.PickerSelection + Sign(input.MoveX) + 3 * Sign(input.MoveY), 0, count - 1);
        // The page follows the selection, so moving past the last card of a page turns it.
        d.PickerPage = d.PickerSelection / PerPage;
    }
    if (input.ConfirmPressed)
        ChooseDriveItem(d.PickerSlot, items[static_cast<std::size_t>(std::clamp(d.PickerSelection, 0, count - 1))]);
}

// Paints back to front: dimmed screen, panel, controls, then cards. The pointer is converted with
// the window size first, so hover tests use the same layout coordinates as the button rectangles.
void CatalogEditorGame::DrawDrivePicker()
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    if (d.PickerSlot < 0 || !d.Loadout) return;
    NativeUi& ui = *c.ui;
    const std::vector<std::string> items = DriveItems();
    const int count = static_cast<int>(items.size());
    const Point window = c.surface->WindowSize();
    const std::optional<Vector2> pointer = MenuInputReader::Pointer(c.mouse.X, c.mouse.Y, window.X, window.Y);
    const auto hovered = [&](Rectangle r) { return pointer && r.Contains(*pointer); };
    const GarageCatalog& catalog = d.Loadout->Catalog();
    const int slot = d.PickerSlot;

    ui.Panel(Whole, EditorPalette::Dark * 0.9f, 0);
    ui.Panel(PickerPanel, EditorPalette::StudioDark, 20);
    Text("ELEGIR " + std::string(DriveState::SlotLabels[static_cast<std::size_t>(slot)]), 180, 97, 32,
         EditorPalette::Light, true, 740);
    ui.Button(CancelButton, "CANCELAR · ESC", hovered(CancelButton), false, true);
    ui.Panel(SearchBox, EditorPalette::ButtonFrame, 9);
    if (d.PickerSearch.empty())
        Text("Buscar por nombre o ID... |", 195, 177, 17, EditorPalette::Muted, false, 760);
    else
        Text(d.PickerSearch + "|", 195, 177, 17, EditorPalette::Light, false, 760);
    ui.Button(ClearButton, "LIMPIAR", hovered(ClearButton), false, true);
    Text(std::to_string(count) + " artículos · seleccionar equipa y reinicia la pista", 182, 219, 12, EditorPalette::Muted);

    for (int i = 0; i < PerPage; ++i) {
        const int k = d.PickerPage * PerPage + i;
        if (k >= count) break;
        const std::string& id = items[static_cast<std::size_t>(k)];
        const Rectangle r = DriveCard(i);
        // A panel one pixel larger on every side sits behind the card and shows as its border,
        // coloured by whether the card is selected.
        ui.Panel({r.X - 1, r.Y - 1, r.Width + 2, r.Height + 2},
                 k == d.PickerSelection ? EditorPalette::Focus : EditorPalette::Frame, 13);
        ui.Panel(r, EditorPalette::Fill, 12);
        // Without a picture the card still shows its name and label. The inset of 61 centres the
        // 174 wide image in the 296 wide card.
        if (Texture2D* picture = DrivePicture(slot, id))
            c.spriteBatch->Draw(*picture, Rectangle(r.X + 61, r.Y + 9, 174, 118), Color::White);
        Text(DriveItemName(catalog, slot, id), static_cast<float>(r.X + 14), static_cast<float>(r.Y + 133), 17,
             EditorPalette::Light, false, static_cast<float>(r.Width - 28));
        // Equipped is read from the Loadout and is separate from the keyboard selection, so the
        // focused card and the equipped one can differ.
        const bool equipped = id == d.Loadout->Selection().At(slot);
        Text(equipped ? "EQUIPADO" : "ELEGIR", static_cast<float>(r.X + 14), static_cast<float>(r.Y + 159), 11,
             equipped ? EditorPalette::Accent : EditorPalette::Focus);
    }
    if (count == 0) {
        Center("No encontramos coincidencias", EmptyTitle, 28, EditorPalette::Light);
        Center("Probá otro nombre o limpiá la búsqueda.", EmptyHint, 17, EditorPalette::Muted);
    }
    // The enabled flags mirror the limits in TurnDrivePage: back needs a page above 0, and forward
    // needs at least one item beyond the current page.
    ui.Button(PreviousButton, "ANTERIOR", hovered(PreviousButton), false, d.PickerPage > 0);
    ui.Button(NextButton, "SIGUIENTE", hovered(NextButton), false, (d.PickerPage + 1) * PerPage < count);
    Center("Página " + std::to_string(d.PickerPage + 1) + " de " + std::to_string(std::max(1, (count + 5) / PerPage)),
           PageLine, 17, EditorPalette::Muted);
    // A refusal notice takes the place of the hint. Slot 0 is the car itself, so its hint differs
    // from that of the other slots.
    if (d.PickerNotice.empty())
        Text(slot == 0 ? "Al cambiar de auto se carga todo su equipamiento de fábrica."
                       : "La selección solo se usa en esta prueba. Flechas y Enter también seleccionan.",
             180, 721, 11, EditorPalette::Muted, false, 920);
    else
        Text(d.PickerNotice, 180, 715, 12, EditorPalette::Error, false, 920);
}

} // namespace kitmoor

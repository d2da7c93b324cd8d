/*
 * Draws the shared controls and the status area of the catalog home and the car editor, and
 * carries other screens' last messages back to the home. The id-based widgets ask Bounds for their
 * rectangle and compare the id with context_.focusId, so a caller passes no position or focus
 * state; ArticleButton and the text helpers take their geometry directly. DrawStatus paints a
 * status line and then at most one overlay over it. TakeScreenResults feeds context_.notice, which
 * HomeStatusLine weighs against the car model's message. All of it needs the context that
 * LoadContent builds.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/Version.h"
#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;

// Inflates its own by-value copy, so the caller can still draw the inner panel with the rectangle
// it passed.
Rectangle Grown(Rectangle rectangle, int amount)
{
    rectangle.Inflate(amount, amount);
    return rectangle;
}

// Errors are recognised by their wording alone, case and accents included. ShowFailure's lines
// begin with "NO SE PUDO" and so match; rewording them would lose the error colour.
bool ErrorNotice(const std::string& notice)
{
    return notice.find("NO SE PUDO") != std::string::npos || notice.find("INVÁLIDO") != std::string::npos;
}

} // namespace

void CatalogEditorGame::Framed(Rectangle rectangle, Color fill, Color frame, int radius)
{
    // The frame is a filled panel one unit larger on each side, not an outline. It must be drawn
    // first, so that the fill covers all but its rim.
    context_.ui->Panel(Grown(rectangle, 1), frame, radius + 1);
    context_.ui->Panel(rectangle, fill, radius);
}

void CatalogEditorGame::StudioButton(int id, std::string_view label, bool primary, bool active, bool enabled)
{
    const Rectangle r = Bounds(id);
    // Focus wins over active, so an active button shows the accent frame again only once the focus
    // moves on.
    const Color frame = context_.focusId == id ? Palette::Focus : active ? Palette::Accent : Palette::Frame;
    Framed(r, primary ? Palette::Accent : Palette::StudioFill, frame, 9);
    const bool title = id == ControlId::SaveCar || id == ControlId::TestDrive;
    // Disabled wins over primary, but for the label only: a disabled primary button keeps its
    // accent fill.
    const Color text = !enabled ? Palette::Muted * 0.4f : primary ? Palette::StudioDark : Palette::Light;
    context_.ui->ButtonLabel(label, r, title ? 19.0f : 11.0f, text, title);
}

void CatalogEditorGame::CheckBox(int id, std::string_view label, bool on)
{
    NativeUi& ui = *context_.ui;
    const Rectangle r = Bounds(id);
    const Point c = r.Center();
    // The 11-unit box is centred on the row. For a row at (100, 200) sized 150 x 20, the box is at
    // (100, 205), the tick at (101, 206) and the label starts at x 117 with at most 132 units of
    // width.
    ui.Panel(Rectangle(r.X, c.Y - 5, 11, 11), on ? Palette::Focus : Palette::Frame, 3);
    if (on) ui.Icon("check", Rectangle(r.X + 1, c.Y - 4, 9, 9), Palette::Light);
    // Focus is an underline here because the focus colour inside the box already means "on".
    if (context_.focusId == id) ui.Panel(Rectangle(r.X, r.Y + r.Height - 3, r.Width - 4, 1), Palette::Focus, 0);
    Text(label, static_cast<float>(r.X + 17), static_cast<float>(c.Y - 5), 9.5f, Palette::Light, false,
         static_cast<float>(r.Width - 18));
}

void CatalogEditorGame::Button(int id, std::string_view label, bool primary)
{
    NativeUi& ui = *context_.ui;
    const Rectangle r = Bounds(id);
    // The height picks the typeface: a button 42 high still gets the 16-point label, one 43 high
    // the 24-point title.
    const bool title = r.Height > 42;
    const float size = title ? 24.0f : 16.0f;
    // While the shared catalog refreshes nothing on the home may start.
    if (modes_.catalogHomeOn && modes_.loadingMessage) {
        // This early return also skips the frame, so no focus shows during the refresh.
        ui.Panel(r, Palette::Fill, 9);
        return Center(label, r, size, Palette::Muted * 0.5f, title);
    }
    const Color frame = context_.focusId == id ? Palette::Focus : primary ? Palette::Accent : Palette::ButtonFrame;
    ui.Panel(Grown(r, 1), frame, 10);
    ui.Panel(r, primary ? Palette::Accent : Palette::Fill, 9);
    Center(label, r, size, primary ? Palette::Dark : Palette::Light, title);
}

void CatalogEditorGame::Text(std::string_view text, float x, float y, float size, std::optional<Color> color,
                             bool title, float maximumWidth)
{
    context_.ui->Text(text, x, y, size, color.value_or(Palette::Light), title, maximumWidth, true);
}

void CatalogEditorGame::Center(std::string_view text, Rectangle rectangle, float size, std::optional<Color> color,
                               bool title)
{
    context_.ui->Center(text, rectangle, size, color.value_or(Palette::Light), title, true);
}

void CatalogEditorGame::ArticleButton(Rectangle rectangle, std::string_view label, bool primary, bool enabled)
{
    NativeUi& ui = *context_.ui;
    ui.Panel(Grown(rectangle, 1), primary ? Palette::Accent : Palette::Muted * 0.2f, 9);
    ui.Panel(rectangle, primary ? Palette::Accent : Palette::ButtonFrame, 8);
    const Color text = !enabled ? Palette::Muted * 0.4f : primary ? Palette::Dark : Palette::Light;
    // Primary is tested before width, so a narrow primary button still uses 19. Otherwise a width
    // of 99 gives 10 and a width of 100 gives 14.
    const float size = primary ? 19.0f : rectangle.Width < 100 ? 10.0f : 14.0f;
    ui.ButtonLabel(label, rectangle, size, text, primary);
}

void CatalogEditorGame::DrawStatus()
{
    const EditorModes& m = modes_;
    if (m.catalogHomeOn) DrawHomeStatus();
    else {
        const std::string& notice = context_.carModel->Message();
        Text(notice, 22.0f, 785.0f, 10.0f, ErrorNotice(notice) ? Palette::Error : Palette::Muted, false, 1230.0f);
    }
    // The row actions, the category picker, the equipment screen and the data form draw
    // themselves; the first open overlay hides those after it.
    if (m.actionItemId) return DrawBrowserActions();
    if (m.categoryPickerOpen) return DrawCategoryPicker();
    if (m.equipmentOpen) return DrawVehicleEquipment();
    if (m.formOpen) return DrawMetadata();
    // Reached only when none of the four overlays above is open, so the confirmation stays undrawn
    // behind them.
    if (m.closeConfirm) DrawCloseConfirm();
}

std::string CatalogEditorGame::HomeStatusLine() const
{
    if (modes_.loadingMessage) {
        const NativeCloudPanel* panel = context_.cloudPanel.get();
        return panel ? panel->Status() : "Verificando el borrador compartido...";
    }
    // An older notice must not hide what the author's latest action said.
    const StampedNotice& notice = context_.notice;
    const StampedNotice& cars = context_.carModel->StampedMessage();
    // With both lines set, the editor's notice shows only if it is the newer one; in every other
    // case with a car message, the car message shows.
    return !notice.empty() && (cars.empty() || notice.NewerThan(cars)) ? notice.Text() : cars.Text();
}

const std::vector<CatalogEditorGame::ResultScreen>& CatalogEditorGame::ResultScreens()
{
    // The row order is the index into resultVisits_, so the list is built once and must not change
    // while the editor runs.
    static const std::vector<ResultScreen> screens = {
        &CatalogEditorGame::AccountResult,
        &CatalogEditorGame::PromotionsResult,
        &CatalogEditorGame::CinemaResult,
        &CatalogEditorGame::ArticleStudioResult,
    };
    return screens;
}

// A visit starts as the screen's opening stamp, is replaced by each newer line while the screen is
// open, and is handed to the home on the first call that finds the screen closed.
void CatalogEditorGame::TakeScreenResults()
{
    const std::vector<ResultScreen>& screens = ResultScreens();
    // Adds empty visits on the first call; later calls leave the size and the running visits as
    // they are.
    resultVisits_.resize(screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ResultLine now = (this->*screens[i])();
        std::optional<StampedNotice>& visit = resultVisits_[i];
        // A closed screen starts no visit: what its line says after background work is no result.
        if (!visit && now.Open) visit = now.Opened;
        if (!visit) continue;
        // Only a line set since the screen opened is a result, whichever frame first saw it. An
        // emptied line is none: a click clears the line before it acts, and the click that leaves
        // must not take the last result away with it.
        const StampedNotice line = now.Line.value_or(StampedNotice());
        if (!line.empty() && line.NewerThan(*visit)) visit = line;
        // The line was read above before this test, so a result set in the very frame that closes
        // the screen still counts.
        if (now.Open) continue;
        // A screen that acted: its last result is the newest notice, unless on its way out it
        // told the home something later itself.
        if (!visit->empty() && visit->NewerThan(context_.notice)) context_.notice = visit->Text();
        // Without the reset, the next opening would compare against the old visit's stamp and
        // could publish its result again.
        visit.reset();
    }
}

void CatalogEditorGame::DrawHomeStatus()
{
    Text(HomeStatusLine(), 24.0f, 759.0f, 13.0f, Palette::Accent, false, 1230.0f);
    Text(std::string("KITMOOR ") + ProductVersion + " · " + std::to_string(Browser().UnsavedCount()) +
             " artículos con cambios sin guardar",
         24.0f, 782.0f, 10.0f, Palette::Muted);
}

void CatalogEditorGame::DrawCloseConfirm()
{
    NativeUi& ui = *context_.ui;
    // Painted first and over the whole logical surface, so the screen below is dimmed while the
    // dialog stays clear.
    ui.Panel(Rectangle(0, 0, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight), Palette::Dark * 0.88f, 0);
    ui.Panel(Rectangle(320, 244, 640, 326), Palette::Fill, 22);
    Center("¿CERRAR EL EDITOR?", Rectangle(345, 271, 590, 66), 42.0f, Palette::Accent, true);
    Center("Los borradores protegidos se recuperan al volver a abrir.", Rectangle(345, 359, 590, 44), 20.0f);
    Center("Guardar borrador comparte; Publicar actualiza el juego.", Rectangle(345, 402, 590, 35), 17.0f,
           Palette::Muted);
    ui.Button(EditorControls::KeepEditingButton, "SEGUIR EDITANDO", context_.focusId == ControlId::KeepEditing, true,
              true);
    ui.Button(EditorControls::ConfirmCloseButton, "CERRAR", context_.focusId == ControlId::ConfirmClose, false, true);
}

} // namespace kitmoor

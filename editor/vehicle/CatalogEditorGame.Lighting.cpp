/*
 * Runs the two-way light switch shared by the driving, equipment, article and studio screens. One
 * flag, context_.gameLight, holds the choice: the key flips it, a click on an option sets it, and
 * drawing reads it back. Visibility and position follow the open mode, while input must pass a
 * stricter test, so the selector can be on screen and still ignore the user.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/DriveState.h"

namespace kitmoor {

namespace {

using Palette = EditorPalette;

// LightingOption uses fixed offsets, so each strip must be at least 284 wide (180 + 104) to hold
// the second option.
constexpr Rectangle DriveLighting{964, 24, 292, 48};
constexpr Rectangle EquipmentLighting{588, 466, 288, 36};
constexpr Rectangle ArticleLighting{606, 547, 288, 36};
constexpr Rectangle StudioLighting{606, 659, 288, 36};
constexpr Color SelectorFill{23, 21, 38};

} // namespace

bool CatalogEditorGame::LightingVisible() const
{
    const EditorModes& m = modes_;
    // Driving and equipment take precedence over an article studio that is open too, as in
    // LightingBounds; keep the two in step.
    if (m.driveActive || m.equipmentOpen) return true;
    // A sound has no picture to light.
    if (m.articleStudioOpen) return ArticleKind() != "sound";
    return !m.catalogHomeOn;
}

bool CatalogEditorGame::LightingEnabled() const
{
    const EditorModes& m = modes_;
    const NativeCloudPanel* panel = context_.cloudPanel.get();
    if (!LightingVisible() || NeedsSignIn()) return false;
    if (panel != nullptr && (panel->Visible() || panel->Busy())) return false;
    // The drive's item picker types into its search, "l" included.
    if (m.driveActive && drive_->PickerSlot >= 0) return false;
    if (m.catalogReview || m.comparisonPickerOpen || context_.choiceDialog.IsOpen() || m.categoryPickerOpen ||
        m.searchActive || m.closeConfirm || m.formOpen)
        return false;
    // Negative means no field or slider is active; index 0 is a real one and already blocks the
    // switch.
    return m.numberField < 0 && m.sliderField < 0 && m.interiorField < 0 && m.interiorSlider < 0 &&
           !m.equipmentTyping && m.articleField < 0;
}

Rectangle CatalogEditorGame::LightingBounds() const
{
    if (modes_.driveActive) return DriveLighting;
    if (modes_.equipmentOpen) return EquipmentLighting;
    if (modes_.articleStudioOpen) return ArticleLighting;
    return StudioLighting;
}

Rectangle CatalogEditorGame::LightingOption(bool game) const
{
    const Rectangle r = LightingBounds();
    return {r.X + (game ? 77 : 180), r.Y + 4, 104, r.Height - 8};
}

bool CatalogEditorGame::OverLighting(float x, float y) const
{
    return LightingVisible() && LightingBounds().Contains(x, y);
}

bool CatalogEditorGame::HandleLighting(const MenuInput& input, bool keyPressed)
{
    if (!LightingEnabled()) return false;
    if (keyPressed) {
        context_.gameLight = !context_.gameLight;
        return true;
    }
    if (!input.Click || !input.PointerPosition || !LightingBounds().Contains(*input.PointerPosition)) return false;
    if (LightingOption(true).Contains(*input.PointerPosition)) context_.gameLight = true;
    else if (LightingOption(false).Contains(*input.PointerPosition)) context_.gameLight = false;
    // A click on the strip that misses both options still counts as handled, though the light
    // stays as it was.
    return true;
}

// Ctrl, Windows or Alt held on either side rejects the key, so a shortcut such as Ctrl+L leaves
// the light alone; Shift is not checked.
bool CatalogEditorGame::LightingKey() const
{
    const KeyboardState& k = context_.keyboard;
    for (const Keys held : {Keys::LeftControl, Keys::RightControl, Keys::LeftWindows, Keys::RightWindows,
                            Keys::LeftAlt, Keys::RightAlt})
        if (k.IsKeyDown(held)) return false;
    return context_.Pressed(Keys::L);
}

void CatalogEditorGame::DrawLightingSelector()
{
    DrawViewerViews();
    // With a search or a picker open the selector stays drawn, although LightingEnabled then
    // refuses its input.
    if (!LightingVisible() || modes_.closeConfirm || modes_.formOpen) return;
    const Rectangle r = LightingBounds();
    Framed(r, SelectorFill * 0.97f, Palette::Frame, 9);
    Text("LUZ · L", static_cast<float>(r.X + 12), static_cast<float>(r.Center().Y - 5), 10.0f, Palette::Muted);
    for (const bool game : {true, false}) {
        const Rectangle option = LightingOption(game);
        const bool selected = context_.gameLight == game;
        context_.ui->Panel(option, selected ? Palette::Focus : SelectorFill, 7);
        Center(game ? "JUEGO" : "ESTUDIO", option, 11.0f, selected ? Palette::StudioDark : Palette::Light);
    }
}

} // namespace kitmoor

/*
 * Supplies the control list that drawing positions, hit tests and focus order share, and applies
 * number, slider and opacity edits to the car. The catalog home and the car editor have separate
 * lists, chosen by catalogHomeOn. An edit that changes the car is followed by ApplyDraft.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/SliderDrag.h"

namespace kitmoor {

ControlList CatalogEditorGame::Controls() const
{
    if (modes_.catalogHomeOn)
        return EditorControls::CatalogHome(BrowserItemCount(), home_.browserPage, home_.searchQuery.empty(),
                                           home_.browserFilter);
    const EditorWorkspace& cars = *context_.carModel;
    const bool local = cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle) != nullptr;
    return EditorControls::CarEditor(local, modes_.comparisonShown, InspectorControls());
}

Rectangle CatalogEditorGame::Bounds(int id) const
{
    if (modes_.catalogHomeOn) return CatalogBounds(id);
    return EditorControls::BoundsOf(Controls(), id);
}

bool CatalogEditorGame::Hit(int id, Vector2 point) const
{
    if (modes_.catalogHomeOn) return CatalogBounds(id).Contains(point);
    return EditorControls::Hit(Controls(), id, point);
}

std::vector<int> CatalogEditorGame::ControlIds() const { return EditorControls::FocusOrder(Controls()); }

bool CatalogEditorGame::ScenePointer(float x, float y) const
{
    ScenePointerFlags flags;
    flags.OverLighting = OverLighting(x, y);
    flags.InteriorEditorOpen = modes_.interiorEditorOpen;
    flags.ComparisonPickerOpen = modes_.comparisonPickerOpen;
    flags.ReferenceShown = modes_.comparisonShown;
    flags.ShowCollider = showCollider_;
    return EditorControls::ScenePointer({x, y}, flags);
}

std::size_t CatalogEditorGame::BrowserItemCount() const { return BrowserItems().size(); }

// Returns true when no number is being typed, so callers can go on. A refused value returns false
// and keeps the field and its text for correction.
bool CatalogEditorGame::CommitNumber()
{
    if (modes_.numberField < 0) return true;
    if (!context_.carModel->SetValue(modes_.numberField - ControlId::FirstField, modes_.numberText)) return false;
    modes_.numberField = -1;
    modes_.numberText.clear();
    modes_.replaceNumber = false;
    ApplyDraft();
    return true;
}

void CatalogEditorGame::Slide(float x)
{
    if (modes_.sliderField < 0) return;
    // The draft is applied when the drag reports a change, which spares the work for pointer moves
    // that change nothing.
    if (SliderDrag::Slide(*context_.carModel, modes_.sliderField - ControlId::FirstField, x,
                          SliderTrack(modes_.sliderField)))
        ApplyDraft();
}

// May be called without a running drag. The field is cleared first, so a second call does nothing.
void CatalogEditorGame::EndSlider()
{
    if (modes_.sliderField < 0) return;
    modes_.sliderField = -1;
    if (context_.carModel) SliderDrag::End(*context_.carModel);
}

void CatalogEditorGame::SetOpacity(float x)
{
    opacity_ = EditorControls::Opacity(x);
}

} // namespace kitmoor

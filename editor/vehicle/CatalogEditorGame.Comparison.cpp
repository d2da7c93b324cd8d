/*
 * Lets the user pick a second car from the catalog and shows it beside the edited one or laid over
 * it, at the same scale. ChooseComparison opens the picker, ComparisonInput and ComparisonText
 * feed it, and ApplyComparison loads the marked car into a renderer kept in comparison_. Two flags
 * in modes_ are independent: one says the picker is open, the other that a reference is shown.
 * Bounds, offset and drawing all read comparisonSideBySide, so the framing and the picture agree.
 * The reference has its own renderer and catalog data, apart from those of the edited car.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "editor/shell/Refusal.h"
#include "editor/shell/TextEntry.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kitmoor {

namespace {

using Palette = EditorPalette;
using Picker = ComparisonPicker;

constexpr Color Dim{21, 17, 38};
constexpr Color PanelFill{36, 29, 55};
constexpr float ShadowStrength = 0.38f;
// Used when the reference is laid over the edited car, which must stay readable through it; side
// by side it is drawn at 1.0.
constexpr float OverlayOpacity = 0.22f;

// Reduces a wheel reading to -1, 0 or 1, so a turn of any size moves one page. A reading of 240
// gives 1, and ComparisonInput negates it to go one page back.
int Sign(float value) { return (value > 0.0f) - (value < 0.0f); }

} // namespace

// ---- The picker ---------------------------------------------------------------------------------------

std::vector<std::string> CatalogEditorGame::ComparisonItems() const
{
    // Rebuilt on each call from the catalog, the selected car and the search text, so callers take
    // the list once per pass and index into that copy. A car without a name enters the search with
    // an empty one.
    const EditorWorkspace& cars = *context_.carModel;
    const std::vector<std::string> vehicles = cars.Vehicles();
    return Picker::Items(vehicles, cars.Selection().Vehicle, comparison_.comparisonSearch,
                         [&](const std::string& id) { return cars.Catalog().ItemName(0, id).value_or(""); });
}

void CatalogEditorGame::ChooseComparison()
{
    // Edits in progress are settled before the picker takes the input. A number that CommitNumber
    // turns down keeps the picker closed.
    EndSlider();
    if (!CommitNumber()) return;
    // Cleared before ComparisonItems runs, so the picker opens on the unfiltered list. Open
    // receives the present reference and mode to start from.
    comparison_.comparisonSearch.clear();
    comparison_.Open(ComparisonItems(), comparison_.referenceId, comparison_.comparisonSideBySide);
    modes_.comparisonPickerOpen = true;
    // Pins the zoom where it is and ends the drags, so the camera does not keep moving behind the
    // picker.
    studio_.camera.Zoom.Target = studio_.camera.Zoom.Current;
    studio_.camera.EndDrags();
}

void CatalogEditorGame::CloseComparisonPicker()
{
    // Closes the picker alone: a reference already on show stays loaded and visible. Focus returns
    // to the Compare button that belongs to it.
    modes_.comparisonPickerOpen = false;
    comparison_.comparisonNotice.clear();
    context_.focusId = ControlId::Compare;
}

void CatalogEditorGame::ComparisonInput(const MenuInput& input, float wheel)
{
    ComparisonState& s = comparison_;
    const std::vector<std::string> items = ComparisonItems();
    // Cancel is tested first, so a click arriving in the same frame is dropped.
    if (input.CancelPressed) return CloseComparisonPicker();
    if (input.Click && input.PointerPosition) {
        if (const std::optional<Picker::Hit> hit = s.HitTest(*input.PointerPosition, items.size())) {
            if (hit->Item) {
                // Clicking a card only marks it. Loading waits for the Compare button or for
                // confirm, so browsing costs no renderer.
                s.Mark(*hit->Item, items);
            } else {
                s.comparisonZone = hit->Zone;
                // The search box just takes the focus on a click. Activating it would send the
                // focus straight back to the cards.
                if (hit->Zone != Picker::Search) ActivateComparisonZone(hit->Zone);
            }
        }
        // The zone just activated may have closed the picker. Without this return, a confirm in
        // the same input would still act on it.
        if (!modes_.comparisonPickerOpen) return;
    }
    // A positive wheel value goes to the page before, a negative one to the next. The wheel is
    // ignored while the search box has the focus.
    if (wheel != 0.0f && s.comparisonZone != Picker::Search) s.TurnPage(-Sign(wheel), items);
    // Movement comes before confirm, so when both arrive together the confirm acts on the newly
    // focused zone.
    s.Move(input.MoveY, input.MoveX, items);
    if (input.ConfirmPressed) ActivateComparisonZone(s.comparisonZone);
}

void CatalogEditorGame::ActivateComparisonZone(int zone)
{
    ComparisonState& s = comparison_;
    switch (zone) {
    // Confirm on the cards does the same as the Compare button, which lets the keyboard apply a
    // marked car without leaving the grid.
    case Picker::Cards:
    case Picker::Compare: ApplyComparison(); break;
    // Confirm in the search box keeps the text and moves on to the filtered cards.
    case Picker::Search: s.comparisonZone = Picker::Cards; break;
    // The mode chosen here is provisional: ApplyComparison copies it to comparisonSideBySide, so
    // cancelling leaves the current view as it was.
    case Picker::Beside: s.comparisonPickerMode = true; break;
    case Picker::Overlaid: s.comparisonPickerMode = false; break;
    case Picker::PreviousPage: s.TurnPage(-1, ComparisonItems()); break;
    case Picker::NextPage: s.TurnPage(1, ComparisonItems()); break;
    case Picker::RemoveReference:
        // Same condition that enables the button in DrawComparisonPicker; keyboard focus can reach
        // the zone without it.
        if (!modes_.comparisonShown) break;
        HideComparison();
        CloseComparisonPicker();
        break;
    case Picker::Cancel: CloseComparisonPicker(); break;
    default: break;
    }
}

void CatalogEditorGame::ComparisonText(char32_t character)
{
    ComparisonState& s = comparison_;
    // Tab works from every zone, so it is handled before the test that limits typing to the search
    // box.
    if (character == U'\t') return s.Tab();
    if (s.comparisonZone != Picker::Search) return;
    const std::string before = s.comparisonSearch;
    TextEntry::TypeSearch(s.comparisonSearch, character);
    // The list position restarts only when the text really changed. A character that TypeSearch
    // leaves out keeps the current page and mark.
    if (s.comparisonSearch != before) s.Restart(ComparisonItems());
}

// ---- The reference ------------------------------------------------------------------------------------

void CatalogEditorGame::ApplyComparison()
{
    ComparisonState& s = comparison_;
    EditorWorkspace& cars = *context_.carModel;
    const std::vector<std::string> items = ComparisonItems();
    // The marked car may have been filtered out by a later search, so it must still be in the
    // list. Otherwise nothing happens and the picker stays open.
    if (!s.comparisonMarked || std::find(items.begin(), items.end(), *s.comparisonMarked) == items.end()) return;
    const std::string id = *s.comparisonMarked;
    // Choosing the car that is already loaded skips the loading, so switching between the two
    // modes with the same reference is cheap.
    if (s.referenceId != id || !s.referenceRenderer) {
        const std::optional<std::string> refusal = Refusal([&] {
            const GarageCatalog& catalog = cars.Catalog();
            // The reference is composed from the catalog's default selection for that car, not
            // from the parts being edited.
            auto data = std::make_shared<CatalogData>(catalog.Compose(catalog.Reference(id, catalog.Default())));
            auto renderer = std::make_unique<CatalogRenderer>(GraphicsDevice(), data);
            // The old renderer is released only once the new one exists. If composing or building
            // throws, the previous renderer and referenceId remain a matching pair.
            if (s.referenceRenderer) s.referenceRenderer->Dispose();
            s.referenceRenderer = std::move(renderer);
            s.referenceId = id;
        });
        if (refusal) {
            // The picker stays open with the reason in view, and what was shown before does not
            // change.
            s.comparisonNotice = "No se pudo cargar la referencia: " + *refusal;
            return;
        }
    }
    // ComparisonSceneBounds reads both of these values, so they are final before Reframe runs.
    modes_.comparisonShown = true;
    s.comparisonSideBySide = s.comparisonPickerMode;
    CloseComparisonPicker();
    Reframe();
    cars.Notice("Comparando con " + cars.Catalog().ItemName(0, id).value_or(id) + " · misma escala");
}

void CatalogEditorGame::HideComparison()
{
    // value_or makes a copy, so the argument outlives the reset of referenceId inside the call.
    // With no reference loaded the call returns early, which is why the flag is also cleared
    // below.
    CloseComparisonOf(comparison_.referenceId.value_or(""));
    modes_.comparisonShown = false;
    Reframe();
}

void CatalogEditorGame::CloseComparisonOf(const std::string& vehicleId)
{
    ComparisonState& s = comparison_;
    // Does nothing unless the given car is the reference, so it can be called for whichever car
    // goes away. An empty referenceId equals no string. The parameter is not read after this test,
    // so the reset below cannot disturb it.
    if (s.referenceId != vehicleId) return;
    modes_.comparisonShown = false;
    if (s.referenceRenderer) s.referenceRenderer->Dispose();
    s.referenceRenderer.reset();
    s.referenceId.reset();
}

BoundingBox CatalogEditorGame::ReferenceBounds() const
{
    const CatalogRenderer* renderer = comparison_.referenceRenderer.get();
    // Without a renderer the result is a default box. ComparisonSceneBounds tests for the renderer
    // first, so that box is not merged into the scene.
    if (renderer == nullptr) return {};
    std::vector<StudioCamera::PlacedBounds> wheels;
    // Wheels count under the same condition with which DrawReference draws them. Overlaid, or with
    // the wheels hidden, the box is that of the body alone.
    if (comparison_.comparisonSideBySide && studio_.showWheels)
        for (const WheelMount& mount : renderer->Data().Wheels)
            wheels.push_back({renderer->MeshBounds(mount.Mesh), mount.Transform(0.0f, 0.0f)});
    return StudioCamera::PreviewBounds(renderer->MeshBounds("body"), wheels, std::nullopt, Vector3::Zero);
}

Vector3 CatalogEditorGame::ComparisonOffset() const
{
    if (!comparison_.comparisonSideBySide) return Vector3::Zero;
    // The shift is worked out from both boxes on every call, so it follows changes in the size of
    // the edited car.
    return Picker::BesideOffset(PreviewBounds(), ReferenceBounds());
}

BoundingBox CatalogEditorGame::ComparisonSceneBounds(const BoundingBox& bounds) const
{
    if (!modes_.comparisonShown || !comparison_.referenceRenderer) return bounds;
    // The reference box is moved before merging, so framing covers the place where the car is
    // really drawn.
    return BoundingBox::CreateMerged(bounds, Picker::Moved(ReferenceBounds(), ComparisonOffset()));
}

void CatalogEditorGame::DrawReference(const Matrix& view, const Matrix& projection,
                                      std::optional<std::string_view> light)
{
    CatalogRenderer* renderer = comparison_.referenceRenderer.get();
    if (modes_.interiorEditorOpen || !modes_.comparisonShown || renderer == nullptr) return;
    const bool beside = comparison_.comparisonSideBySide;
    const Vector3 o = ComparisonOffset();
    // Overlaid, the reference stands at the origin over the edited car, so the shadow belongs to
    // the side-by-side mode alone.
    if (beside) {
        const BoundingBox body = renderer->MeshBounds("body");
        context_.primitives->SoftShadow({o.X, o.Y + 0.001f, o.Z},
                                        {body.Max.X - body.Min.X, 0.01f, body.Max.Z - body.Min.Z}, 0.0f,
                                        ShadowStrength);
    }
    // The offset is applied ahead of the view, in world space, so the camera sees the reference
    // standing beside the car from any angle.
    renderer->Begin(Matrix::CreateTranslation(o) * view, projection, light);
    renderer->Effect().FogEnabled = false;
    // Wheels are drawn side by side if the studio shows them; overlaid, only the faint body is
    // wanted.
    renderer->CalibrationPreview(true, beside && studio_.showWheels, false, std::nullopt, std::nullopt,
                                 beside ? 1.0f : OverlayOpacity);
}

// ---- Drawing ------------------------------------------------------------------------------------------

void CatalogEditorGame::PrepareComparisonThumbnails()
{
    EditorContext& c = context_;
    if (!modes_.comparisonPickerOpen || !c.thumbnails) return;
    const std::vector<std::string> items = ComparisonItems();
    std::vector<GarageThumbnails::Key> visible;
    // Only the cards of the current page are requested. With pages of n cards, page 2 starts at
    // item 2n, and the loop also stops at the end of the list.
    const std::size_t first = static_cast<std::size_t>(comparison_.comparisonPage) * Picker::PageSize;
    for (std::size_t i = first; i < items.size() && i < first + Picker::PageSize; ++i) visible.push_back({items[i], 0});
    // The target bound at this moment is passed along, or null when there is none.
    const std::vector<RenderTargetBinding> bound = GraphicsDevice().GetRenderTargets();
    c.thumbnails->PrepareOne(visible, bound.empty() ? nullptr : bound.front().RenderTarget);
}

void CatalogEditorGame::DrawComparisonPicker()
{
    if (!modes_.comparisonPickerOpen) return;
    NativeUi& ui = *context_.ui;
    const ComparisonState& s = comparison_;
    const GarageCatalog& catalog = context_.carModel->Catalog();
    const std::vector<std::string> items = ComparisonItems();
    const int count = static_cast<int>(items.size());
    // Keyboard focus, not the mouse, decides which control is highlighted.
    const int zone = s.comparisonZone;

    ui.Panel({0, 0, 1280, 800}, Dim * 0.9f, 0);
    Framed({150, 50, 960, 704}, PanelFill, Palette::Frame, 20);
    Text("COMPARAR AUTO", 180.0f, 72.0f, 31.0f, Palette::Light, true);
    Text("Elegí la referencia y cómo verla. Ninguno de los autos se modifica.", 180.0f, 112.0f, 13.0f,
         Palette::Muted);

    const bool searching = zone == Picker::Search;
    Framed(Picker::ZoneBounds(Picker::Search), Palette::StudioFill, searching ? Palette::Focus : Palette::Frame, 9);
    // With the focus the text carries a caret, even when empty. The hint appears only when the box
    // is empty and unfocused, and it is muted to set it apart from typed text.
    const std::string search = searching ? s.comparisonSearch + "|"
                               : s.comparisonSearch.empty() ? "Buscar auto por nombre o ID..."
                                                            : s.comparisonSearch;
    Text(search, 194.0f, 150.0f, 15.0f, s.comparisonSearch.empty() && !searching ? Palette::Muted : Palette::Light,
         false, 420.0f);

    ui.Button(Picker::ZoneBounds(Picker::Beside), "AL COSTADO", zone == Picker::Beside, s.comparisonPickerMode, true);
    ui.Button(Picker::ZoneBounds(Picker::Overlaid), "SUPERPUESTO", zone == Picker::Overlaid, !s.comparisonPickerMode,
              true);
    Text(s.comparisonPickerMode ? "Ambos autos a escala real, uno junto al otro."
                                : "Referencia transparente, alineada con el auto que editás.",
         180.0f, 193.0f, 12.0f, Palette::Muted);

    for (int i = 0; i < Picker::PageSize; ++i) {
        const int index = s.comparisonPage * Picker::PageSize + i;
        // The last page may be short; the remaining places stay empty.
        if (index >= count) break;
        const std::string& id = items[static_cast<std::size_t>(index)];
        const Rectangle card = Picker::Card(i);
        const bool marked = s.comparisonMarked == id;
        // The kit's rounded panels fade over their outer pixels: straight lines keep the frame's
        // sides in their full colour.
        const Color frame = marked ? Palette::Focus : Palette::Frame;
        Framed(card, Palette::StudioFill, frame, 12);
        ui.Panel({card.X + 12, card.Y - 1, card.Width - 24, 1}, frame, 0);
        ui.Panel({card.X + 12, card.Y + card.Height, card.Width - 24, 1}, frame, 0);
        ui.Panel({card.X - 1, card.Y + 12, 1, card.Height - 24}, frame, 0);
        ui.Panel({card.X + card.Width, card.Y + 12, 1, card.Height - 24}, frame, 0);
        if (Texture2D* picture = context_.thumbnails ? context_.thumbnails->Get(0, id) : nullptr) {
            // The smaller ratio fits the picture in 190 by 116 without distortion. A 400 by 200
            // picture gives min(0.475, 0.58), so it is drawn at 190 by 95, centred across the
            // card.
            const float scale = std::min(190.0f / static_cast<float>(picture->Width()),
                                         116.0f / static_cast<float>(picture->Height()));
            const int w = static_cast<int>(std::round(static_cast<float>(picture->Width()) * scale));
            const int h = static_cast<int>(std::round(static_cast<float>(picture->Height()) * scale));
            context_.spriteBatch->Draw(*picture, Rectangle(card.X + (card.Width - w) / 2, card.Y + 8, w, h),
                                       Color::White);
        } else {
            Center("Cargando vista...", {card.X + 8, card.Y + 14, 202, 104}, 13.0f, Palette::Muted);
        }
        Text(catalog.ItemName(0, id).value_or(id), static_cast<float>(card.X + 12), static_cast<float>(card.Y + 130),
             18.0f, Palette::Light, false, 194.0f);
        // The mark wins over the current reference when both fall on the same card.
        const std::string_view state = marked ? "SELECCIONADO"
                                       : modes_.comparisonShown && s.referenceId == id ? "REFERENCIA ACTUAL"
                                                                                        : "";
        if (!state.empty())
            Text(state, static_cast<float>(card.X + 12), static_cast<float>(card.Y + 156), 9.0f, Palette::Focus);
    }
    if (count == 0) Center("No hay autos que coincidan con tu búsqueda.", {180, 340, 900, 60}, 22.0f, Palette::Light);

    ui.Button(Picker::ZoneBounds(Picker::PreviousPage), "<", zone == Picker::PreviousPage, false,
              s.comparisonPage > 0);
    // Pages count from 0 here and from 1 in the text below. With 3 pages, page 2 is the last: 2 +
    // 1 < 3 fails and the button is disabled.
    ui.Button(Picker::ZoneBounds(Picker::NextPage), ">", zone == Picker::NextPage, false,
              s.comparisonPage + 1 < Picker::PageCount(items.size()));
    Text(std::to_string(count) + " autos · Página " + std::to_string(s.comparisonPage + 1) + " de " +
             std::to_string(Picker::PageCount(items.size())),
         312.0f, 637.0f, 13.0f, Palette::Muted);
    Text("Elegí una tarjeta y presioná Comparar · Tab: controles · Esc: cancelar", 180.0f, 670.0f, 11.0f,
         Palette::Muted, false, 900.0f);
    if (!s.comparisonNotice.empty()) Text(s.comparisonNotice, 440.0f, 700.0f, 11.0f, Palette::Error, false, 230.0f);
    ui.Button(Picker::ZoneBounds(Picker::RemoveReference), "QUITAR COMPARACIÓN", zone == Picker::RemoveReference,
              false, modes_.comparisonShown);
    ui.Button(Picker::ZoneBounds(Picker::Cancel), "CANCELAR", zone == Picker::Cancel, false, true);
    ui.Button(Picker::ZoneBounds(Picker::Compare), "COMPARAR", zone == Picker::Compare, true, true);
}

void CatalogEditorGame::DrawComparisonToolbar()
{
    const ComparisonState& s = comparison_;
    // All three are needed: the flag, a renderer to look at and an id to name.
    if (!modes_.comparisonShown || !s.referenceRenderer || !s.referenceId) return;
    const std::string& id = *s.referenceId;
    Framed({280, 146, 616, 69}, Palette::StudioFill * 0.96f, Palette::Frame, 10);
    Text("REFERENCIA · " + context_.carModel->Catalog().ItemName(0, id).value_or(id), 292.0f, 155.0f, 11.0f,
         Palette::Light, false, 590.0f);
    StudioButton(ControlId::CompareSideBySide, "AL COSTADO", false, s.comparisonSideBySide, true);
    StudioButton(ControlId::CompareOverlaid, "SUPERPUESTO", false, !s.comparisonSideBySide, true);
    StudioButton(ControlId::HideComparison, "QUITAR", false, false, true);
}

} // namespace kitmoor

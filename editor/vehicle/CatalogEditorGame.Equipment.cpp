/*
 * Lets the user choose the piece for each equipment slot of the car being edited, with an
 * animated, audible preview beside a searchable, paged list. Opening or changing slot goes through
 * RebuildEquipmentPreview, which makes the audition and its sound; EquipmentFrame then steps them
 * and DrawEquipmentScene renders them. Clicking a card writes to the car model, from which the
 * panels read back their state. Cars sold with optional accessories take another path: their
 * pieces come from the document's factory reference and are filtered and checked against shop
 * offers. equipment_ and modes_ hold the shared state.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"
#include "editor/shell/TextEntry.h"
#include "editor/vehicle/EquipmentList.h"
#include "editor/vehicle/KeyHints.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalVehicle.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;
using Slot = EquipmentAudition::Slot;

// Equipment slots run from 1 to 7. Slot 0 stands for the vehicle itself in catalog lookups, so the
// loops here start at 1.
constexpr int SlotCount = 7;
constexpr float NitroYaw = 2.4915929f;
constexpr float NitroPitch = 0.45f;
// Must keep the proportions of PreviewArea, or the scene will look stretched.
constexpr float PreviewAspect = 560.0f / 360.0f;
constexpr float ShadowStrength = 0.38f;
constexpr Color PanelFill{36, 29, 55};
constexpr Color Current{49, 39, 67};
constexpr Color Other{21, 17, 38};

constexpr Rectangle PreviewArea{320, 150, 560, 360};
constexpr Rectangle UndoButton{320, 658, 130, 36};
constexpr Rectangle RedoButton{458, 658, 130, 36};
constexpr Rectangle SaveButton{602, 658, 278, 36};
constexpr Rectangle CarToggle{565, 111, 168, 32};
constexpr Rectangle PlayButton{320, 111, 235, 32};
constexpr Rectangle FrameButton{743, 111, 137, 32};
constexpr Rectangle RestartButton{516, 466, 64, 36};
constexpr Rectangle SearchField{924, 93, 317, 42};
constexpr Rectangle ReviewButton{30, 646, 254, 42};
constexpr Rectangle BackButton{30, 707, 254, 42};
constexpr Rectangle PreviousPage{924, 689, 94, 38};
constexpr Rectangle PageBox{1022, 689, 121, 38};
constexpr Rectangle NextPage{1147, 689, 94, 38};

// Ordered by slot but starting at index 0, so the caption for a slot is at slot - 1.
constexpr std::array<std::string_view, SlotCount> Captions = {
    "Ruedas montadas · Giro en el lugar",
    "Cañón montado en la posición calibrada",
    "Lápida equipada · Vista individual",
    "Vuelo en vista fija · Estela y sonido del proyectil",
    "Nitro equipado · Efecto, sonido y ruedas en movimiento",
    "Explosión equipada · Repetición automática",
    "Motor equipado · Aceleración y sonido sincronizados",
};

// Takes a slot counted from 1: slot 3 gives y 123 + 140 = 263.
Rectangle SlotRow(int slot) { return {30, 123 + 70 * (slot - 1), 254, 62}; }

// Takes a row on the current page counted from 0, not an index into the whole list. Row 2 starts
// at y 408.
Rectangle Card(int row) { return {924, 154 + 127 * row, 317, 114}; }

// Indexed by the slot number itself, unlike Captions, which is shifted by one.
std::string_view SlotLabel(int slot) { return CatalogReadiness::SlotLabels[static_cast<std::size_t>(slot)]; }

// Transforms the corners and wraps them in a new axis-aligned box. Under rotation the result
// grows: a unit cube turned 45 degrees about Y becomes about 1.41 wide in X and Z.
BoundingBox Moved(const BoundingBox& box, const Matrix& transform)
{
    std::array<Vector3, BoundingBox::CornerCount> corners = box.GetCorners();
    for (Vector3& corner : corners) corner = Vector3::Transform(corner, transform);
    return BoundingBox::CreateFromPoints(corners);
}

} // namespace

// ---- Derived values --------------------------------------------------------------------------------

const LocalVehicle* CatalogEditorGame::EditingCar() const
{
    const EditorWorkspace& cars = *context_.carModel;
    return cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle);
}

// Picks between the two ways of working: factory equipment stored with the car, or accessories
// offered on purchase. True also guarantees that EditingCar is not null, and the callers that
// dereference it depend on that.
bool CatalogEditorGame::OptionalAccessories() const
{
    const LocalVehicle* car = EditingCar();
    return car != nullptr && car->PurchaseModel == LocalVehicle::BodyOptionsModel;
}

// Built on first use and kept in equipment_.offers until OpenVehicleEquipment resets it. The
// returned reference points into that cache, so do not hold it across a reset.
const CatalogReadiness::Offers& CatalogEditorGame::Offers()
{
    if (!equipment_.offers) equipment_.offers = CatalogReadiness::AccessoryOffers(BrowserArticles());
    return *equipment_.offers;
}

// Reads the reference of the current calibration. No reference gives nullopt, which differs from a
// reference whose piece is an empty string.
std::optional<std::string> CatalogEditorGame::FactoryPiece(int slot) const
{
    const std::optional<GarageSelection>& reference = context_.carModel->Document().Current().Reference;
    if (!reference) return std::nullopt;
    return reference->At(slot);
}

// The piece to mark as current in the list. With optional accessories that is the suggested one
// from the reference, not the one in the workspace selection.
std::optional<std::string> CatalogEditorGame::CurrentPiece(int slot) const
{
    if (OptionalAccessories()) return FactoryPiece(slot);
    return context_.carModel->Selection().At(slot);
}

// Lists the pieces for the open slot that match the search. Paging, clicks, thumbnails and drawing
// all call this, so a card position means the same piece in each of them.
std::vector<std::string> CatalogEditorGame::EquipmentItems()
{
    const int slot = equipment_.slot;
    // Stays empty for factory equipment, so no offer check is supplied. With optional accessories
    // it accepts just the ids for which AccessoryIssue reports nothing.
    EquipmentList::Keep keep;
    if (OptionalAccessories()) {
        const std::string acquisition = EditingCar()->Acquisition;
        const CatalogReadiness::Offers& offers = Offers();
        // Offers are captured by reference, which is enough because the filter is used while the
        // cached offers are alive. The slot and acquisition are copied.
        keep = [acquisition, slot, &offers](std::string_view id) {
            return !CatalogReadiness::AccessoryIssue(acquisition, slot, id, offers, std::nullopt);
        };
    }
    return EquipmentList::Items(context_.carModel->Catalog(), slot, equipment_.search, keep, CultureText::Compare);
}

// Returns the reason the suggested piece cannot be offered, or nullopt. Factory equipment has no
// such check and reports nothing. A problem also blocks the preview, since both
// StepEquipmentPreview and DrawEquipmentScene ask here.
std::optional<std::string> CatalogEditorGame::SlotProblem(int slot)
{
    if (!OptionalAccessories()) return std::nullopt;
    const std::optional<std::string> piece = FactoryPiece(slot);
    // The view points into piece, so piece must outlive the AccessoryIssue call below.
    const std::optional<std::string_view> id = piece ? std::optional<std::string_view>(*piece) : std::nullopt;
    const std::vector<NativeArticle>& articles = BrowserArticles();
    return CatalogReadiness::AccessoryIssue(EditingCar()->Acquisition, slot, id, Offers(),
                                            std::span<const NativeArticle>(articles));
}

std::string CatalogEditorGame::OfferPrice(const NativeArticle& article, std::int32_t amount)
{
    return EquipmentList::OfferPrice(article, amount);
}

// ---- Opening, closing and the preview --------------------------------------------------------------

void CatalogEditorGame::OpenVehicleEquipment()
{
    modes_.equipmentOpen = true;
    modes_.equipmentTyping = false;
    equipment_.slot = Slot::Wheel;
    equipment_.page = 0;
    equipment_.search.clear();
    equipment_.explosionShowsCar = false;
    // Dropping the cache makes the next Offers call compute it again from the browser's articles,
    // which are refreshed on the next line.
    equipment_.offers.reset();
    Browser().Refresh();
    equipmentCamera_.LookFrom(StudioOrbitCamera::DefaultYaw, StudioOrbitCamera::DefaultPitch());
    EndStudioDrags();
    // Setting the zoom target to the current value ends any zoom still under way in the studio
    // camera, so it does not carry on behind this screen.
    studio_.camera.Zoom.Target = studio_.camera.Zoom.Current;
    context_.carModel->RefreshCatalog();
    // Comes last because it depends on the slot chosen above.
    RebuildEquipmentPreview();
}

// Releases the audition and its sound but keeps the effects renderer for the next opening;
// ReleaseEquipment drops that one. Search, page and slot are left alone because opening resets
// them.
void CatalogEditorGame::CloseVehicleEquipment()
{
    modes_.equipmentOpen = false;
    modes_.equipmentTyping = false;
    equipmentCamera_.Stop();
    PauseEquipmentPreview();
    if (equipment_.equipmentAudio) equipment_.equipmentAudio->Dispose();
    equipment_.equipmentAudio.reset();
    equipment_.audition.reset();
}

// Either object may be absent, for example after a failed rebuild. StepEquipmentPreview calls this
// every time the preview may not run, so repeated calls must stay harmless.
void CatalogEditorGame::PauseEquipmentPreview()
{
    if (equipment_.audition) equipment_.audition->Pause();
    if (equipment_.equipmentAudio) equipment_.equipmentAudio->Stop();
}

void CatalogEditorGame::SelectEquipmentRow(int slot)
{
    // Picking the open slot again keeps its page, search text, camera angle and running preview.
    if (slot == equipment_.slot) return;
    equipment_.slot = slot;
    // Page and search belong to the previous slot's list and would point at unrelated pieces here.
    equipment_.page = 0;
    equipment_.search.clear();
    modes_.equipmentTyping = false;
    // The nitro burns out of the back: it is seen from behind.
    if (slot == Slot::Nitro) equipmentCamera_.LookFrom(NitroYaw, NitroPitch);
    else equipmentCamera_.LookFrom(StudioOrbitCamera::DefaultYaw, StudioOrbitCamera::DefaultPitch());
    RebuildEquipmentPreview();
}

// Builds a fresh audition, its sound and the box the camera frames. The restart button uses it
// too, since a new audition starts over.
void CatalogEditorGame::RebuildEquipmentPreview()
{
    EditorContext& c = context_;
    // The old preview goes first, so an early return below leaves no audition. Stepping and
    // drawing check for that and do nothing, which keeps a stale preview of another slot off the
    // screen.
    if (equipment_.equipmentAudio) equipment_.equipmentAudio->Dispose();
    equipment_.equipmentAudio.reset();
    equipment_.audition.reset();
    const CatalogRenderer* renderer = c.previewRenderer.get();
    if (renderer == nullptr || !c.previewData) return;
    const CatalogData& data = *c.previewData;
    const int slot = equipment_.slot;

    // Smoke starts at the tail of the projectile.
    const Vector3 tail(0.0f, 0.0f, renderer->MeshBounds("projectile").Max.Z);
    try {
        equipment_.audition = std::make_unique<EquipmentAudition>(slot, data, tail);
    } catch (const KitmoorError& failure) {
        // A car whose effects cannot be read can still be equipped; only its preview is missing.
        c.carModel->Notice(std::string("NO SE PUDO PREPARAR LA VISTA PREVIA / ") + failure.what());
        return;
    }
    // Created on first need and reused across slots, unlike the audition and its sound, which are
    // replaced on every rebuild.
    if (!equipment_.equipmentEffects) equipment_.equipmentEffects = std::make_unique<EffectsRenderer>(GraphicsDevice());
    // The car preview's player is built on default settings, so the piece's sound is too.
    equipment_.equipmentAudio = std::make_unique<EquipmentAudio>(*equipment_.audition, data, AudioPreferences());

    // Collects the bounds of what will be shown: the lone mesh for the tombstone and projectile,
    // otherwise the body merged with its mounted wheels. The cannon slot and the explosion slot
    // also include the cannon at the weapon point, because the car is drawn with it there.
    BoundingBox box;
    if (slot == Slot::Tombstone) box = renderer->MeshBounds("tombstone");
    else if (slot == Slot::Projectile) box = renderer->MeshBounds("projectile");
    else {
        box = renderer->MeshBounds("body");
        for (const WheelMount& mount : data.Wheels)
            box = BoundingBox::CreateMerged(box, Moved(renderer->MeshBounds(mount.Mesh), mount.Transform(0.0f, 0.0f)));
        if (slot == Slot::Cannon || slot == Slot::Explosion)
            box = BoundingBox::CreateMerged(
                box, Moved(renderer->MeshBounds("cannon"), Matrix::CreateTranslation(data.WeaponPoint)));
    }
    // Other slots widen the box to take in their effects. The explosion keeps the plain car
    // bounds, so its effects do not change the framing.
    if (slot != Slot::Explosion) box = equipment_.audition->FitEffects(box);
    equipment_.previewBounds = box;
}

// Advances the animation first and then updates the sound from it, so both describe the same
// moment. If the screen is closed, the window may not run it, the audition is missing or the slot
// has a problem, the preview is paused instead.
void CatalogEditorGame::StepEquipmentPreview(float dt, bool mayRun)
{
    if (modes_.equipmentOpen && mayRun && equipment_.audition && !SlotProblem(equipment_.slot)) {
        equipment_.audition->Step(dt);
        if (equipment_.equipmentAudio) equipment_.equipmentAudio->Update(*equipment_.audition);
        return;
    }
    PauseEquipmentPreview();
}

void CatalogEditorGame::UpdateEquipmentCamera(float wheel, float dt, std::optional<Vector2> pointer, bool orbit,
                                              bool pan, bool allowed)
{
    // Stopping here, rather than just skipping the update, also covers the time when the search
    // field has the keyboard.
    if (!modes_.equipmentOpen || !allowed || modes_.equipmentTyping) return equipmentCamera_.Stop();
    // A pointer over the viewer's own controls counts as outside, so pressing a button there does
    // not also start an orbit.
    const bool inside = pointer && PreviewArea.Contains(*pointer) && !OverViewerControls(*pointer);
    equipmentCamera_.Update(pointer, wheel, dt, static_cast<float>(PreviewArea.Height), inside, orbit, pan);
}

// A scripted run steps the preview even when the window is inactive, then returns before the mouse
// can touch the camera.
void CatalogEditorGame::EquipmentFrame()
{
    EditorContext& c = context_;
    StepEquipmentPreview(c.dt, IsActive() || scriptedRun_);
    if (scriptedRun_) return;
    const Point window = c.surface->WindowSize();
    const std::optional<Vector2> pointer = MenuInputReader::Pointer(c.mouse.X, c.mouse.Y, window.X, window.Y);
    UpdateEquipmentCamera(c.wheelDelta, c.dt, pointer, c.mouse.LeftButton == ButtonState::Pressed,
                          c.mouse.RightButton == ButtonState::Pressed, c.surface->WindowInput().Accepting());
}

// ---- Input -----------------------------------------------------------------------------------------

void CatalogEditorGame::EquipmentText(char32_t character)
{
    if (!modes_.equipmentTyping) return;
    TextEntry::TypeSearch(equipment_.search, character, EquipmentList::MaxSearch);
    // The filtered list may now be shorter than the old page offset, so paging restarts at the
    // first page.
    equipment_.page = 0;
}

void CatalogEditorGame::VehicleEquipmentInput(const MenuInput& input)
{
    Guarded("CAMBIAR EL EQUIPO", [&] { EquipmentStep(input); });
}

// Handles cancel, keyboard moves and then one click. Click targets are tested in order and the
// first hit returns, so the order matters if rectangles are ever made to overlap.
void CatalogEditorGame::EquipmentStep(const MenuInput& input)
{
    EquipmentState& e = equipment_;
    if (input.CancelPressed) {
        // Cancel works in two stages: the first press leaves the search field and the next one
        // closes the screen.
        if (modes_.equipmentTyping) modes_.equipmentTyping = false;
        else CloseVehicleEquipment();
        return;
    }
    if (input.ConfirmPressed && modes_.equipmentTyping) modes_.equipmentTyping = false;
    // Shifts to a zero-based slot, wraps with the remainder and shifts back. Down from 7 gives (6
    // + 1) % 7 + 1 = 1, and up from 1 gives (0 + 6) % 7 + 1 = 7. Adding 6 instead of subtracting 1
    // avoids a negative remainder.
    if (input.MoveY != 0) SelectEquipmentRow((e.slot - 1 + (input.MoveY > 0 ? 1 : SlotCount - 1)) % SlotCount + 1);
    if (input.MoveX != 0) {
        // The list is fetched after the slot change above, so the limit belongs to the slot now
        // open.
        const int last = EquipmentList::LastPage(EquipmentItems().size());
        e.page = std::clamp(e.page + (input.MoveX > 0 ? 1 : -1), 0, last);
    }
    if (!input.Click || !input.PointerPosition) return;
    const Vector2 p = *input.PointerPosition;
    // Read after any slot change, since that replaces the audition. The play and restart areas
    // react just when this is true, matching when they are drawn.
    const bool animated = e.audition && e.audition->Animated();

    if (UndoButton.Contains(p)) return HistoryVehicle(false);
    if (RedoButton.Contains(p)) return HistoryVehicle(true);
    if (SaveButton.Contains(p)) return SaveAuto();
    if (e.slot == Slot::Explosion && CarToggle.Contains(p)) {
        e.explosionShowsCar = !e.explosionShowsCar;
        return;
    }
    if (animated && PlayButton.Contains(p)) {
        e.audition->Toggle();
        // Silences the sound at once on pausing instead of leaving it to the next step.
        if (!e.audition->Playing() && e.equipmentAudio) e.equipmentAudio->Stop();
        return;
    }
    if (FrameButton.Contains(p)) return equipmentCamera_.Frame();
    if (animated && RestartButton.Contains(p)) return RebuildEquipmentPreview();
    if (SearchField.Contains(p)) {
        modes_.equipmentTyping = true;
        return;
    }

    // Clicks that reach this point end typing, even on empty space. The centre buttons above
    // return earlier and leave the search field active.
    modes_.equipmentTyping = false;
    for (int slot = 1; slot <= SlotCount; ++slot)
        if (SlotRow(slot).Contains(p)) return SelectEquipmentRow(slot);
    if (ReviewButton.Contains(p)) return context_.carModel->ReviewEquipment();
    if (BackButton.Contains(p)) return CloseVehicleEquipment();
    const std::vector<std::string> items = EquipmentItems();
    if (PreviousPage.Contains(p)) {
        e.page = std::max(e.page - 1, 0);
        return;
    }
    if (NextPage.Contains(p)) {
        // LastPage caps the page here, because the next button is drawn as enabled even on the
        // last page.
        e.page = std::min(e.page + 1, EquipmentList::LastPage(items.size()));
        return;
    }
    for (int row = 0; row < EquipmentList::PageSize; ++row) {
        const std::size_t index = static_cast<std::size_t>(EquipmentList::PageSize * e.page + row);
        // Skips rows past the end of the list, so empty space under a short page selects nothing.
        if (index >= items.size() || !Card(row).Contains(p)) continue;
        // The items vector is a local copy, so the id stays valid while the model changes.
        // RebuildModel follows so that it sees the new piece.
        context_.carModel->SetEquipment(e.slot, items[index]);
        return RebuildModel();
    }
}

// ---- Drawing ---------------------------------------------------------------------------------------

void CatalogEditorGame::PrepareEquipmentThumbnails()
{
    EditorContext& c = context_;
    if (!modes_.equipmentOpen || equipment_.slot == Slot::Engine || !c.thumbnails) return;
    const std::vector<std::string> items = EquipmentItems();
    std::vector<GarageThumbnails::Key> visible;
    const std::size_t first = static_cast<std::size_t>(equipment_.page * EquipmentList::PageSize);
    for (std::size_t i = first; i < items.size() && i < first + EquipmentList::PageSize; ++i)
        visible.push_back({items[i], equipment_.slot});
    // The target bound at this moment is handed to PrepareOne along with the keys; an empty list
    // means none is bound and is passed as null.
    const std::vector<RenderTargetBinding> bound = GraphicsDevice().GetRenderTargets();
    c.thumbnails->PrepareOne(visible, bound.empty() ? nullptr : bound.front().RenderTarget);
}

// Draws nothing unless the audition, renderer and guides exist and the slot has no problem. Grid
// and shadow come first, then the model, and the effects go last so that they are drawn over it.
void CatalogEditorGame::DrawEquipmentScene()
{
    EditorContext& c = context_;
    EquipmentState& e = equipment_;
    CatalogRenderer* renderer = c.previewRenderer.get();
    if (!e.audition || renderer == nullptr || !studio_.guides || SlotProblem(e.slot)) return;
    const StudioOrbitCamera::ViewMatrices m = equipmentCamera_.Matrices(e.previewBounds, PreviewAspect, false, false);
    c.primitives->Begin(m.View, m.Projection, std::nullopt);
    studio_.guides->Grid(m.View, m.Projection);
    renderer->Begin(m.View, m.Projection, c.PreviewLight());
    renderer->Effect().FogEnabled = false;

    const EquipmentAudition& audition = *e.audition;
    if (audition.ShowCar() || (e.slot == Slot::Explosion && e.explosionShowsCar)) {
        const BoundingBox body = renderer->MeshBounds("body");
        Vector3 centre = (body.Min + body.Max) * 0.5f;
        // Just above height zero, so the shadow does not flicker against anything drawn on the
        // ground plane. A body from (-1, 0, -2) to (1, 1, 2) gets its shadow at (0, 0.001, 0) with
        // size (2, 1, 4).
        centre.Y = 0.001f;
        c.primitives->SoftShadow(centre, body.Max - body.Min, 0.0f, ShadowStrength);
        // The same pair of slots adds the cannon to the bounds in RebuildEquipmentPreview; keep
        // the two in step or the framing will be off.
        const bool cannon = e.slot == Slot::Cannon || e.slot == Slot::Explosion;
        renderer->CalibrationPreview(true, true, cannon, audition.BodyMotion(), std::nullopt, 1.0f,
                                     audition.WheelAngle());
    } else if (e.slot == Slot::Tombstone) {
        renderer->Tombstone(Vector3::Zero, 0.0f);
    } else if (e.slot == Slot::Projectile) {
        renderer->Projectile(Vector3::Zero, Vector3(0.0f, 0.0f, -1.0f), audition.Spin());
    }
    // Runs in every case, so an explosion with its car hidden still shows its effects on the bare
    // grid.
    if (e.equipmentEffects) e.equipmentEffects->Draw(audition.Effects(), m.View, m.Projection);
}

// Paints the three columns from current state and changes no selection itself. Button rectangles
// are the ones EquipmentStep tests, so a control moved here must be moved through those constants.
void CatalogEditorGame::DrawVehicleEquipment()
{
    NativeUi& ui = *context_.ui;
    EditorWorkspace& cars = *context_.carModel;
    EquipmentState& e = equipment_;
    const bool optional = OptionalAccessories();
    const LocalVehicle* car = EditingCar();
    const std::optional<std::string> problem = SlotProblem(e.slot);

    // Left column: the seven slots.
    ui.Panel({14, 18, 288, 749}, PanelFill, 16);
    Text(optional ? "ACCESORIOS SUGERIDOS" : "EQUIPO DE FÁBRICA", 32.0f, 38.0f, 26.0f, Palette::Accent, true, 254.0f);
    Text(optional ? "Opcionales al comprar" : "Se guarda con este auto", 32.0f, 82.0f, 14.0f, Palette::Muted);
    for (int slot = 1; slot <= SlotCount; ++slot) {
        ui.Button(SlotRow(slot), SlotLabel(slot), slot == e.slot, false, true);
        // Places the piece name 40 below the top of its row: slot 1 starts at 123 and its name
        // sits at 163. The spacing of 70 has to match SlotRow.
        const float y = static_cast<float>(163 + 70 * (slot - 1));
        if (const std::optional<std::string> issue = SlotProblem(slot)) {
            // A missing reference and an empty piece name both read as unassigned.
            const std::optional<std::string> factory = FactoryPiece(slot);
            Text("Revisar · " + (factory && !factory->empty() ? *factory : std::string("Sin asignar")), 42.0f, y,
                 11.0f, Palette::Error, false, 232.0f);
        } else {
            const std::string& id = cars.Selection().At(slot);
            // Falls back to the raw id when the catalog has no name for the piece.
            Text(cars.Catalog().ItemName(slot, id).value_or(id), 42.0f, y, 11.0f, Palette::Focus, false, 232.0f);
        }
    }
    ui.Button(ReviewButton, "REVISÉ ESTE EQUIPO", false, false, true);
    ui.Button(BackButton, "VOLVER AL CALIBRADOR", false, false, true);

    // Centre: the preview and its controls.
    const std::string& vehicle = cars.Selection().Vehicle;
    Text(cars.Catalog().ItemName(0, vehicle).value_or(vehicle), 320.0f, 34.0f, 35.0f, Palette::Light, true, 310.0f);
    Text("Arrastrá: girar · Botón derecho: desplazar · Rueda: zoom", 320.0f, 92.0f, 12.0f, Palette::Muted, false,
         560.0f);
    const bool animated = e.audition && e.audition->Animated();
    const bool playing = e.audition && e.audition->Playing();
    if (animated) ui.Button(PlayButton, playing ? "PAUSAR" : "REPRODUCIR", playing, false, true);
    if (e.slot == Slot::Explosion)
        ui.Button(CarToggle, e.explosionShowsCar ? "OCULTAR AUTO" : "MOSTRAR AUTO", e.explosionShowsCar, false, true);
    ui.Button(FrameButton, "ENCUADRAR", false, false, true);
    if (animated) ArticleButton(RestartButton, "REINICIAR", false, true);
    // Lands inside the preview area, which is empty in this case because DrawEquipmentScene
    // returns on the same problem.
    if (problem)
        Text(std::string(SlotLabel(e.slot)) + " · " + *problem, 320.0f, 320.0f, 16.0f, Palette::Error, false, 560.0f);
    // Points at the sound's own error instead of copying it, and is null when there is no sound.
    // An error replaces the slot caption.
    const std::optional<std::string>* error = e.equipmentAudio ? &e.equipmentAudio->Error() : nullptr;
    if (error && error->has_value()) Text(**error, 320.0f, 517.0f, 11.0f, Palette::Error, false, 560.0f);
    else Text(Captions[static_cast<std::size_t>(e.slot - 1)], 320.0f, 517.0f, 11.0f, Palette::Muted, false, 560.0f);
    Text(optional ? "ACCESORIOS SUGERIDOS · OPCIONALES AL COMPRAR" : "CONFIGURACIÓN INICIAL", 320.0f, 540.0f, 19.0f,
         Palette::Focus, true);
    Text(optional ? "Configurá las siete piezas. El jugador puede elegir desde cero hasta siete."
                  : "El jugador puede personalizarla y restaurarla desde el Garage.",
         320.0f, 574.0f, 13.0f, Palette::Muted);
    if (car && !optional) {
        // A copy of the catalog entry takes the document's current calibration, so the pending
        // status reflects unsaved edits without altering the catalog.
        LocalVehicle entry = *car;
        entry.Calibration = cars.Document().Current();
        Text(CatalogReadiness::EquipmentPending(entry)
                 ? "PENDIENTE: el catálogo anterior no definía todas las piezas."
                 : "Equipamiento definido. Guardá el auto para aplicar los cambios.",
             320.0f, 612.0f, 13.0f, Palette::Accent);
        std::string inferred;
        // The separator is added before every label except the first, which leaves none at the
        // ends.
        for (const int slot : CatalogReadiness::InferredSlots(entry))
            inferred += (inferred.empty() ? "" : " · ") + std::string(SlotLabel(slot));
        Text(inferred, 320.0f, 642.0f, 11.0f, Palette::Muted);
    }
    // An empty static stands in when accessories are not optional. The reference then has
    // something lasting to bind to, and the offers are not computed without need.
    static const CatalogReadiness::Offers none;
    const CatalogReadiness::Offers& offers = optional ? Offers() : none;
    const std::optional<std::string> factory = optional ? FactoryPiece(e.slot) : std::nullopt;
    if (optional && factory && !problem) {
        // A piece with no offer gets no price line. This text shares its position with the pending
        // message above, and the two cannot meet because one needs optional accessories and the
        // other excludes them.
        if (const auto offer = offers.find(*factory); offer != offers.end()) {
            const std::int32_t amount = CatalogReadiness::AccessoryAmount(*offer->second);
            Text("Precio normal: " + OfferPrice(*offer->second, amount) + "   ·   Con la carrocería: +" +
                     OfferPrice(*offer->second, EquipmentList::BodyAmount(amount)),
                 320.0f, 612.0f, 14.0f, Palette::Focus);
        }
    }
    const CalibrationDocument& document = cars.Document();
    ArticleButton(UndoButton, "DESHACER", false, document.CanUndo());
    ArticleButton(RedoButton, "REHACER", false, document.CanRedo());
    ArticleButton(SaveButton, SaveLabel(), false, true);
    DrawSaveState(320.0f, 707.0f, 560.0f);
    Text(KeyHints::History, 320.0f, 735.0f, 10.0f, Palette::Muted);

    // Right column: the pieces of the slot.
    ui.Panel({902, 18, 363, 749}, PanelFill, 16);
    Text(SlotLabel(e.slot), 924.0f, 41.0f, 27.0f, Palette::Light, true);
    const bool typing = modes_.equipmentTyping;
    // Typed text wins, with a trailing bar as caret while typing. An empty search shows a prompt
    // that depends on whether the field is active.
    const std::string search = !e.search.empty() ? e.search + (typing ? "|" : "")
                               : typing          ? std::string("ESCRIBÍ PARA BUSCAR")
                                                 : std::string("BUSCAR PIEZA");
    ui.Button(SearchField, search, typing, false, true);
    const std::vector<std::string> items = EquipmentItems();
    if (optional && items.empty())
        Text("Sin piezas compatibles para elegir", 924.0f, 169.0f, 16.0f, Palette::Muted, false, 317.0f);
    const std::optional<std::string> chosen = CurrentPiece(e.slot);
    for (int row = 0; row < EquipmentList::PageSize; ++row) {
        const std::size_t index = static_cast<std::size_t>(EquipmentList::PageSize * e.page + row);
        if (index >= items.size()) break;
        const std::string& id = items[index];
        const Rectangle r = Card(row);
        // With no known piece no card is highlighted, even if the list has entries.
        const bool current = chosen && *chosen == id;
        ui.Panel(r, current ? Current : Other, 12);
        // Engine cards share one texture. Other slots look theirs up by id, and a null result
        // leaves the card without a picture while its text is still drawn.
        Texture2D* picture = e.slot == Slot::Engine ? EngineThumbnailTexture()
                             : context_.thumbnails  ? context_.thumbnails->Get(e.slot, id)
                                                    : nullptr;
        if (picture) context_.spriteBatch->Draw(*picture, Rectangle(932, 162 + 127 * row, 135, 92), Color::White);
        const float y = static_cast<float>(127 * row);
        Text(cars.Catalog().ItemName(e.slot, id).value_or(id), 1075.0f, 171.0f + y, 19.0f, Palette::Light, true,
             155.0f);
        if (optional) {
            if (const auto offer = offers.find(id); offer != offers.end()) {
                const std::int32_t amount = CatalogReadiness::AccessoryAmount(*offer->second);
                Text("Normal: " + OfferPrice(*offer->second, amount), 1075.0f, 202.0f + y, 11.0f, Palette::Muted,
                     false, 160.0f);
                Text("Con carrocería: +" + OfferPrice(*offer->second, EquipmentList::BodyAmount(amount)), 1075.0f,
                     222.0f + y, 11.0f, Palette::Light, false, 160.0f);
            }
        }
        Text(current ? (optional ? "SUGERIDO" : "DE FÁBRICA") : "ELEGIR", 1075.0f, 245.0f + y, 11.0f, Palette::Focus);
    }
    ui.Button(PreviousPage, "ANTERIOR", false, false, true);
    Center(EquipmentList::PageText(e.page, items.size()), PageBox, 16.0f, Palette::Muted);
    ui.Button(NextPage, "SIGUIENTE", false, false, true);
    Text(std::to_string(items.size()) + " piezas · Esc: volver", 924.0f, 741.0f, 12.0f, Palette::Muted);
}

// Full teardown, including the effects renderer that CloseVehicleEquipment keeps. Each object is
// disposed before its pointer is reset, and the null checks make a second call do nothing.
void CatalogEditorGame::ReleaseEquipment()
{
    if (equipment_.equipmentAudio) equipment_.equipmentAudio->Dispose();
    equipment_.equipmentAudio.reset();
    equipment_.audition.reset();
    if (equipment_.equipmentEffects) equipment_.equipmentEffects->Dispose();
    equipment_.equipmentEffects.reset();
}

} // namespace kitmoor

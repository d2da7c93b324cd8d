/*
 * Changes the calibration of the selected car and keeps its document, recovery copy and notices in
 * step. Typed values, deltas and grounding go through Edit, which constrains the calibration
 * against the floor, replaces the document state and then writes the recovery copy.
 * RecalculateCollider and Reset replace the state themselves. Undo moves the document first and,
 * for a local car, then rebuilds its catalog entry from the metadata stored beside the
 * calibration.
 */
#include "editor/vehicle/EditorWorkspace.h"

#include "editor/vehicle/VehicleColliderFit.h"
#include "shared/catalog/StoreFiles.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// A missing member and one of another type look the same to the caller: none.
std::optional<std::string> TextMember(const JsonNode& state, std::string_view name)
{
    const JsonNode* node = state.Get(name);
    if (!node || !node->IsString()) return std::nullopt;
    return node->GetString();
}

} // namespace

EditorWorkspace::EditOutcome EditorWorkspace::Edit(const VehicleCalibration& calibration, bool writeRecovery)
{
    CalibrationDocument& document = Document();
    VehicleCalibration constrained;
    // ReplaceState is the last step inside the guard, so if composing or constraining fails the
    // document has not been touched. A reported failure becomes the notice's text.
    if (const std::optional<std::string> refusal = StoreFiles::Unreadable([&] {
            CatalogData data = catalog_.Compose(selection_);
            constrained = floor_.Constrain(calibration, data);
            document.ReplaceState(constrained, document.MetadataState());
        })) {
        Notice("NO SE PUDO AJUSTAR / " + *refusal);
        return EditOutcome::Refused;
    }
    // A failed recovery write keeps its own notice: the author must learn the work is unprotected.
    if (writeRecovery && !Recover(false)) return EditOutcome::AppliedUnprotected;
    if (!(constrained == calibration)) Notice("ALTURA AJUSTADA PARA NO ATRAVESAR EL PISO · PODÉS DESHACER");
    return EditOutcome::Applied;
}

bool EditorWorkspace::ReplaceCalibration(const VehicleCalibration& calibration, bool writeRecovery)
{
    // An edit whose recovery copy could not be written still counts as done, because the document
    // did change.
    return Edit(calibration, writeRecovery) != EditOutcome::Refused;
}

bool EditorWorkspace::SetValue(int parameter, std::string_view text)
{
    if (parameter < 0 || parameter >= VehicleCalibration::FieldCount) return false;
    const auto [min, max] = VehicleCalibration::Range(parameter);
    std::string typed = Text::Trim(text);
    // Lets "1,5" and "1.5" mean the same whatever the current culture; the culture matters only
    // for the limits shown in the notice.
    std::replace(typed.begin(), typed.end(), ',', '.');
    const std::optional<float> value = Numbers::TryParseFloat(typed);
    if (value && std::isfinite(*value) && *value >= min && *value <= max) {
        const VehicleCalibration& current = Document().Current();
        // Change takes a difference, not a target: with 0.2 in place, typing 0.5 passes 0.3.
        return ReplaceCalibration(current.Change(parameter, *value - current.Value(parameter)), true);
    }
    const Culture& culture = Culture::Current();
    Notice("VALOR INVÁLIDO: " + Numbers::Format(min, "0.00", culture) + " A " + Numbers::Format(max, "0.00", culture));
    return false;
}

bool EditorWorkspace::Change(int parameter, float delta, bool writeRecovery)
{
    return ReplaceCalibration(Document().Current().Change(parameter, delta), writeRecovery);
}

void EditorWorkspace::GroundAxle(bool front)
{
    VehicleCalibration calibration = Document().Current();
    const CatalogData data = Compose();
    VehicleRigCalibration rig = VehicleFloor::RigOf(calibration, data);
    (front ? rig.Front : rig.Rear).Height = floor_.AxleHeight(data, front);
    // The whole rig is stored back with one height changed, so the other axle and the mount points
    // stay as RigOf gave them.
    calibration.Rig = rig;
    // Closes a gesture still in progress, so that grounding is not merged into the same undo step
    // as a drag.
    Document().EndGesture();
    // Only a full success may set this notice; otherwise it would cover the refusal or the warning
    // about the unwritten recovery copy.
    if (Edit(calibration, true) == EditOutcome::Applied)
        Notice(std::string(front ? "EJE DELANTERO" : "EJE TRASERO") + " APOYADO EN EL PISO · PODÉS DESHACER");
}

void EditorWorkspace::GroundBody()
{
    VehicleCalibration calibration = Document().Current();
    BodyCalibration body = calibration.Body.value_or(BodyCalibration{});
    // Subtracting the lowest point brings it to zero: a body 0.12 above the floor goes down by
    // 0.12, and one 0.05 below it goes up by 0.05.
    body.Height = body.Height - floor_.BodyMinimum(Compose());
    calibration.Body = body;
    Document().EndGesture();
    if (Edit(calibration, true) == EditOutcome::Applied) Notice("CARROCERÍA APOYADA EN EL PISO · PODÉS DESHACER");
}

void EditorWorkspace::RecalculateCollider()
{
    CatalogData data = Compose();
    const VehicleCalibration constrained = floor_.Constrain(Document().Current(), data);
    // The constrained values go into the data before the fit, so the collider is measured on the
    // car as it will stand and not on its earlier heights.
    constrained.Apply(data);
    VehicleCalibration fitted = VehicleColliderFit::Fit(constrained, data);

    CalibrationDocument& document = Document();
    document.EndGesture();
    document.ReplaceState(std::move(fitted), document.MetadataState());
    if (Recover(false)) Notice("COLLIDER RECALCULADO · CARROCERÍA Y RUEDAS · PODÉS EDITARLO O DESHACER");
}

void EditorWorkspace::Reset()
{
    CalibrationDocument& document = Document();
    // Only the calibration returns to its base; the current metadata is passed along unchanged.
    document.ReplaceState(document.Base(), document.MetadataState());
    SyncEquipment();
    Recover(false);
}

void EditorWorkspace::Undo(bool redo)
{
    CalibrationDocument& document = Document();
    // Must come before the rest: the metadata and the calibration read below are those of the
    // state just reached.
    document.Undo(redo);
    SyncEquipment();
    const LocalVehicle* local = catalog_.LocalVehicleOf(selection_.Vehicle);
    if (local && document.MetadataState()) {
        const LocalVehicle entry = FromMetadataState(*local, *document.MetadataState());
        catalog_.Register(entry);
        localStore_.Draft(entry);
    }
    Recover(false);
}

LocalVehicle EditorWorkspace::FromMetadataState(const LocalVehicle& entry, const std::string& state) const
{
    const JsonPtr parsed = JsonReader::Parse(state);
    if (!parsed || !parsed->IsObject()) throw InvalidDataError("Estado de datos inválido");
    const JsonNode& members = *parsed;
    // Starting from the existing entry keeps what the state does not hold, such as the id, mesh
    // and textures.
    LocalVehicle restored = entry;
    // A missing text becomes empty instead of keeping the entry's present value, so fields from
    // two different states are not mixed.
    restored.Name = TextMember(members, "name").value_or("");
    restored.Description = TextMember(members, "description").value_or("");
    restored.Rarity = TextMember(members, "rarity").value_or("");
    restored.Status = TextMember(members, "status").value_or("");
    const JsonNode* price = members.Get("price");
    // A price that is not a number, or does not fit in 32 bits, becomes 0.
    restored.Price = price && price->IsNumber() ? price->TryGetInt32().value_or(0) : 0;
    restored.Acquisition = TextMember(members, "acquisition").value_or("");
    restored.PurchaseModel = TextMember(members, "purchaseModel");
    const JsonNode* offer = members.Get("defaultBodyOffer");
    restored.DefaultBodyOffer = offer && offer->IsBoolean() && offer->GetBoolean();
    restored.Commerce = CatalogCommerce::Parse(members.Get("commerce"));
    restored.EquipmentReview = TextMember(members, "equipmentReview");
    // The calibration comes from the document and not from the parsed state, so the document must
    // already be at the state being restored.
    restored.Calibration = Document().Current();
    return restored;
}

} // namespace kitmoor

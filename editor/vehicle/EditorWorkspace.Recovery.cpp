/*
 * Protects unsaved car edits on disk and turns a local car's metadata into the string that undo
 * steps carry. Recover pairs the opened documents with the catalog: shipped cars go to the
 * recovery store, local ones to the drafts folder. A draft takes its calibration from the document
 * and the rest from the catalog, so metadata edits must be registered there before Recover runs.
 */
#include "editor/vehicle/EditorWorkspace.h"

#include "shared/catalog/StoreFiles.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

namespace kitmoor {

std::string EditorWorkspace::MetadataState(const LocalVehicle& vehicle)
{
    const auto text = [](const std::optional<std::string>& value) {
        return value ? JsonNode::String(*value) : JsonPtr();
    };
    JsonPtr state = JsonNode::Object();
    state->Set("name", vehicle.Name);
    state->Set("description", vehicle.Description);
    state->Set("rarity", vehicle.Rarity);
    state->Set("status", vehicle.Status);
    state->Set("price", vehicle.Price);
    state->Set("acquisition", vehicle.Acquisition);
    state->Set("commerce", vehicle.Commerce ? CatalogCommerce::Json(*vehicle.Commerce) : JsonPtr());
    state->Set("equipmentReview", text(vehicle.EquipmentReview));
    state->Set("purchaseModel", text(vehicle.PurchaseModel));
    state->Set("defaultBodyOffer", vehicle.DefaultBodyOffer);
    return JsonWriter::Compact(state.get());
}

bool EditorWorkspace::Recover(bool keepNotice)
{
    const std::optional<std::string> failure = StoreFiles::Unreadable([&] {
        // The first failed write ends the loop, so cars later in id order are left unwritten in
        // that pass.
        for (const auto& [id, document] : documents_) {
            const LocalVehicle* local = catalog_.LocalVehicleOf(id);
            if (!local) {
                std::string status;
                // A clean car has to lose its recovery file, or Open would bring the old edits
                // back.
                if (!document.Dirty()) StoreFiles::DeleteIfExists(recoveryStore_.FilePath(document.Current()));
                else if (!recoveryStore_.Save(document.Current(), status)) throw IoError("Recovery write failed");
            } else if (document.Dirty() || HasDraft(id)) {
                // A draft already on disk is rewritten even when the document is clean, so that it
                // follows edits undone since.
                LocalVehicle draft = *local;
                draft.Calibration = document.Current();
                localStore_.Write(localStore_.ItemPath(id, DraftsFolder), draft);
            }
        }
    });
    if (failure) {
        Notice("NO SE PUDO PROTEGER EL BORRADOR / CONSERVÁ ESTA VENTANA");
        return false;
    }
    if (!keepNotice) Notice(CurrentDirty() ? "BORRADOR PROTEGIDO / GUARDAR PARA APLICAR" : "SIN CAMBIOS PENDIENTES");
    return true;
}

} // namespace kitmoor

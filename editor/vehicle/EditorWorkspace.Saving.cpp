/*
 * Commits, archives and reloads the selected car, and applies the car data form to a local one.
 * Shipped cars are kept in the calibration store with a recovery file beside it, local cars in the
 * local store with a draft. A local car lives in the document, the store and the catalog at once,
 * so an edit has to reach all three. MarkSaved comes after the store has succeeded, which leaves
 * the car dirty when a write fails.
 */
#include "editor/vehicle/EditorWorkspace.h"

#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/StoreFiles.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

constexpr std::string_view MoneyAcquisition = "money";

} // namespace

void EditorWorkspace::Metadata(const std::string& name, const std::string& description, std::optional<std::string> rarity,
                               std::optional<std::string> status, std::optional<std::int32_t> price,
                               std::optional<std::string> acquisition, std::optional<CatalogCommerce> money,
                               bool bodyOffer)
{
    const LocalVehicle* local = catalog_.LocalVehicleOf(selection_.Vehicle);
    if (!local) throw InvalidOperationError("Los datos editables corresponden a autos importados.");

    const std::string effective = acquisition.value_or(local->Acquisition);
    // Once a car has had body options, a false bodyOffer does not remove them while the currency
    // is a sale currency. Another acquisition clears PurchaseModel but leaves DefaultBodyOffer
    // set, so a later return to a sale currency turns the options on again.
    const bool bodyOptions = CatalogReadiness::SaleCurrency(effective) &&
                             (bodyOffer || local->DefaultBodyOffer || local->PurchaseModel == LocalVehicle::BodyOptionsModel);

    LocalVehicle entry = *local;
    entry.PurchaseModel = bodyOptions ? std::optional<std::string>(LocalVehicle::BodyOptionsModel) : std::nullopt;
    entry.DefaultBodyOffer = local->DefaultBodyOffer || bodyOptions;
    entry.Name = Text::Trim(name);
    entry.Description = Text::Trim(description);
    entry.Rarity = rarity.value_or(local->Rarity);
    entry.Status = status.value_or(local->Status);
    entry.Price = effective == MoneyAcquisition ? 0 : price.value_or(local->Price);
    entry.Acquisition = effective;
    // Without a new acquisition the money argument is ignored and the copied Commerce stays.
    if (acquisition) entry.Commerce = *acquisition == MoneyAcquisition ? std::move(money) : std::nullopt;
    // The draft must hold the document's unsaved calibration, not the older one in the catalog
    // entry.
    entry.Calibration = Document().Current();
    // Validation throws here, before the document, the store or the catalog has been touched.
    entry.Validate();

    CalibrationDocument& document = Document();
    document.ReplaceState(document.Current(), MetadataState(entry));
    localStore_.Draft(entry);
    catalog_.Register(entry);
    Notice("DATOS PROTEGIDOS / GUARDAR PARA APLICAR");
}

bool EditorWorkspace::Save(std::optional<std::span<const std::uint8_t>> thumbnail)
{
    CalibrationDocument& document = Document();
    const std::string id = selection_.Vehicle;
    const LocalVehicle* local = catalog_.LocalVehicleOf(id);
    bool saved = false;
    const std::optional<std::string> failure = StoreFiles::Unreadable([&] {
        if (!local) {
            std::string status;
            saved = calibrationStore_.Save(document.Current(), status);
            Notice(std::move(status));
            if (!saved) return;
            if (thumbnail) localStore_.BaseThumbnail(id, *thumbnail);
            // Marking comes before Recover, which deletes the recovery file only for a clean
            // document; passing true keeps the store's notice when that succeeds.
            document.MarkSaved();
            Recover(true);
            return;
        }
        if (!thumbnail) throw IoError("No se generó la miniatura del auto.");
        LocalVehicle entry = *local;
        entry.Calibration = document.Current();
        // The catalog gets the entry the store returns, not the local copy that was passed in.
        catalog_.Register(localStore_.Save(entry, *thumbnail));
        document.MarkSaved();
        Notice("AUTO Y MINIATURA GUARDADOS LOCALMENTE / PUBLICÁ PARA VERLO EN EL JUEGO");
        saved = true;
    });
    if (!failure) return saved;
    Notice("NO SE PUDO GUARDAR / " + *failure);
    return false;
}

void EditorWorkspace::ArchiveVehicle()
{
    const std::string id = selection_.Vehicle;
    localStore_.Archive(id);
    documents_.erase(id);
    equipmentByCar_.erase(id);
    // The catalog is refreshed before its default is asked for, so the choice is made without the
    // archived car. Select sets its own notice, hence the archive notice comes last.
    RefreshCatalog();
    Select(catalog_.Default().Vehicle);
    Notice("AUTO ARCHIVADO LOCALMENTE");
}

void EditorWorkspace::Reload()
{
    CalibrationDocument& document = Document();
    const std::string id = selection_.Vehicle;
    if (!catalog_.LocalVehicleOf(id)) {
        std::string status;
        VehicleCalibration saved = calibrationStore_.Load(document.Base(), status);
        // An open slider gesture is closed first, so that the reload does not become part of it.
        document.EndGesture();
        document.ReplaceState(std::move(saved), document.MetadataState());
        document.MarkSaved();
        SyncEquipment();
        Notice(std::move(status));
        Recover(true);
        return;
    }

    const std::vector<LocalVehicle> stored = localStore_.Load(false);
    const auto found = std::find_if(stored.begin(), stored.end(), [&](const LocalVehicle& v) { return v.Id == id; });
    // The car has never been saved, so there is nothing to go back to; its document and draft stay
    // as they are.
    if (found == stored.end()) {
        Notice("AUTO NUEVO / TODAVÍA NO GUARDADO");
        return;
    }
    catalog_.Register(*found);
    document.EndGesture();
    document.ReplaceState(found->Calibration, MetadataState(*found));
    document.MarkSaved();
    SyncEquipment();
    // CurrentDirty and DirtyCount look for this file, so the car would still count as changed if
    // it stayed.
    StoreFiles::DeleteIfExists(localStore_.ItemPath(id, DraftsFolder));
    Notice("AUTO GUARDADO RECARGADO");
}

} // namespace kitmoor

/*
 * Opens cars into calibration documents and keeps the selection, the equipment and the catalog in
 * step with them. Select reuses an open document or calls Open, which builds one from the saved
 * calibration and any recovered work. The selection shows the document's equipment reference when
 * there is one, otherwise the equipment remembered when the car was opened. Document() and what
 * builds on it need the selected car to be open, so code that drops the selected document has to
 * select a car again.
 */
#include "editor/vehicle/EditorWorkspace.h"

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GaragePreferences.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

namespace {

// The store's report for a file of the same car, release and source.
constexpr std::string_view SameSourceLoaded = "BORRADOR LOCAL CARGADO";

std::filesystem::path WorkspaceFolder(std::optional<std::filesystem::path> folder)
{
    return folder ? std::move(*folder) : CalibrationStore::DefaultDirectory();
}

} // namespace

// Members are built in their declared order, so folder_ must stay declared before the stores and
// localStore_ before catalog_. Local cars are registered before the selection is loaded, because
// the garage preferences are read against the catalog.
EditorWorkspace::EditorWorkspace(std::optional<std::filesystem::path> workspaceFolder, bool scripted,
                                 std::optional<std::filesystem::path> garageFolder)
    : folder_(WorkspaceFolder(std::move(workspaceFolder))),
      localStore_(folder_ / CatalogFolder),
      calibrationStore_(folder_),
      recoveryStore_(folder_ / RecoveryFolder),
      catalog_(std::move(garageFolder), localStore_.DirectoryPath())
{
    for (const LocalVehicle& vehicle : localStore_.Load(true)) catalog_.Register(vehicle);
    selection_ = scripted ? catalog_.Default() : GaragePreferences::Load(catalog_);
    Select(selection_.Vehicle);
}

const CalibrationDocument& EditorWorkspace::Document() const
{
    const auto found = documents_.find(selection_.Vehicle);
    if (found == documents_.end()) throw InvalidOperationError("Auto sin abrir");
    return found->second;
}

CalibrationDocument& EditorWorkspace::Document()
{
    // Dropping const is valid because this overload runs on a non-const workspace, whose documents
    // are not const either.
    return const_cast<CalibrationDocument&>(std::as_const(*this).Document());
}

std::vector<std::string> EditorWorkspace::Vehicles() const
{
    struct Named {
        std::string Key;
        std::string Id;
    };
    std::vector<Named> cars;
    for (std::size_t i = 0; i < catalog_.Count(0); ++i) {
        std::string id = catalog_.Id(0, i).value_or("");
        // Braced initialisers run left to right, so ItemName reads id before it is moved into the
        // second field. Swapping the fields would look up a moved-from string.
        cars.push_back({Text::ToUpperInvariant(catalog_.ItemName(0, id).value_or("")), std::move(id)});
    }
    // Cars whose names differ only in case have equal keys and keep their catalog order.
    std::stable_sort(cars.begin(), cars.end(), [](const Named& a, const Named& b) { return Text::LessOrdinal(a.Key, b.Key); });
    std::vector<std::string> ids;
    ids.reserve(cars.size());
    for (Named& car : cars) ids.push_back(std::move(car.Id));
    return ids;
}

bool EditorWorkspace::HasDraft(std::string_view vehicleId) const
{
    return std::filesystem::exists(localStore_.ItemPath(vehicleId, DraftsFolder));
}

bool EditorWorkspace::CurrentDirty() const { return Document().Dirty() || HasDraft(selection_.Vehicle); }

std::size_t EditorWorkspace::DirtyCount() const
{
    // Only opened cars are counted; a draft on disk of a car not opened in this session is left
    // out.
    return static_cast<std::size_t>(std::count_if(documents_.begin(), documents_.end(), [&](const auto& entry) {
        return entry.second.Dirty() || HasDraft(entry.second.Current().VehicleId);
    }));
}

void EditorWorkspace::Select(const std::string& vehicleId)
{
    if (!catalog_.Contains(0, vehicleId)) throw InvalidArgumentError("Auto desconocido");
    // Slot 0 is the vehicle. It has to change before SyncEquipment, which looks up the document
    // and equipment by the selected car.
    selection_ = selection_.With(0, vehicleId);
    if (const auto open = documents_.find(vehicleId); open != documents_.end()) {
        SyncEquipment();
        Notice(open->second.Dirty() ? "BORRADOR EN MEMORIA / SIN APLICAR" : "AUTO ABIERTO");
        return;
    }
    Open(vehicleId);
}

void EditorWorkspace::Open(const std::string& vehicleId)
{
    const CatalogData data = catalog_.Compose(selection_);
    const LocalVehicle* local = catalog_.LocalVehicleOf(vehicleId);

    std::string status;
    VehicleCalibration base =
        local ? local->Baseline : VehicleCalibration::From(data, catalog_.VehicleHash(vehicleId).value_or(""));
    // A recovered draft is already in the registered entry, so it goes in as the saved state.
    // Dirty() alone would not report it, which is why the dirty checks also ask HasDraft.
    VehicleCalibration saved = local ? local->Calibration : calibrationStore_.Load(base, status);
    if (local)
        Notice(HasDraft(vehicleId) ? "BORRADOR LOCAL RECUPERADO / GUARDÁ ANTES DE PUBLICAR" : "AUTO LOCAL GUARDADO");
    else
        Notice("AUTO DEL CATÁLOGO BASE");

    CalibrationDocument document(base, std::move(saved),
                                 local ? std::optional<std::string>(MetadataState(*local)) : std::nullopt);
    if (!local && std::filesystem::exists(recoveryStore_.FilePath(base))) {
        VehicleCalibration recovered = recoveryStore_.Load(base, status);
        // The match is on the exact status text, so this constant must change together with the
        // store's message. Any other status leaves the saved calibration in place.
        if (status == SameSourceLoaded) {
            // Recovered work replaces the state on top of the saved one, so it can differ from it
            // and be dirty. If both are equal, the notice about unapplied changes is skipped.
            document.ReplaceState(std::move(recovered), document.MetadataState());
            if (document.Dirty()) Notice("RECUPERADO / CAMBIOS AÚN SIN APLICAR AL JUEGO");
        } else {
            Notice("NO SE PUDO RECUPERAR / SE CONSERVA LO GUARDADO");
        }
    }

    const auto stored = documents_.insert_or_assign(vehicleId, std::move(document)).first;
    // The selection is remembered before the reference replaces it; SyncEquipment falls back to
    // this copy when an undo or reload leaves the document without a reference.
    equipmentByCar_.insert_or_assign(vehicleId, selection_);
    // The reference may name another vehicle, so slot 0 is forced to the car being opened.
    if (const std::optional<GarageSelection>& reference = stored->second.Current().Reference)
        selection_ = catalog_.Normalize(reference->With(0, vehicleId));
}

void EditorWorkspace::RefreshCatalog()
{
    // Reloading comes first and the local entries, drafts included, are registered on top, as in
    // the constructor. Open documents are not touched.
    catalog_.ReloadLocal();
    for (const LocalVehicle& vehicle : localStore_.Load(true)) catalog_.Register(vehicle);
}

void EditorWorkspace::ReopenAuthoring(const std::vector<std::string>& vehicleIds)
{
    for (const std::string& id : vehicleIds) {
        documents_.erase(id);
        equipmentByCar_.erase(id);
    }
    RefreshCatalog();
    // Select overwrites selection_ while it still uses its argument, so it gets a copy. Listed
    // cars that are not selected are opened again when they are next selected.
    const std::string current = selection_.Vehicle;
    if (std::find(vehicleIds.begin(), vehicleIds.end(), current) == vehicleIds.end()) return;
    Select(catalog_.Contains(0, current) ? current : catalog_.Default().Vehicle);
}

void EditorWorkspace::SyncEquipment()
{
    const std::optional<GarageSelection>& reference = Document().Current().Reference;
    // The lookup throws if the car has no remembered equipment, so equipmentByCar_ must be filled
    // and erased together with documents_.
    selection_ = catalog_.Normalize(reference ? *reference : equipmentByCar_.at(selection_.Vehicle));
}

CatalogData EditorWorkspace::Compose() const
{
    CatalogData data = catalog_.Compose(selection_);
    Document().Current().Apply(data);
    return data;
}

GarageSelection EditorWorkspace::AuthoredReference() const
{
    if (const std::optional<GarageSelection>& reference = Document().Current().Reference) return *reference;
    // Without a reference only the vehicle is filled in, so pieces that are merely on show are not
    // taken for authored ones.
    GarageSelection empty;
    empty.Vehicle = selection_.Vehicle;
    return empty;
}

void EditorWorkspace::SetEquipment(int slot, const std::string& articleId)
{
    if (slot < 1 || slot > 7 || !catalog_.Contains(slot, articleId))
        throw InvalidDataError("Pieza de categoría incorrecta");

    GarageSelection factory = selection_;
    const LocalVehicle* local = catalog_.LocalVehicleOf(selection_.Vehicle);
    if (local && local->PurchaseModel == LocalVehicle::BodyOptionsModel) {
        const std::vector<NativeArticle> articles = ArticleStore(LocalCatalogStore(localStore_.DirectoryPath())).Load(true);
        const CatalogReadiness::Offers offers = CatalogReadiness::AccessoryOffers(articles);
        // An accessory that does not fit the car's acquisition is refused with a notice, before
        // the selection or the document changes.
        if (std::optional<std::string> issue =
                CatalogReadiness::AccessoryIssue(local->Acquisition, slot, articleId, offers, std::nullopt)) {
            Notice(std::move(*issue));
            return;
        }
        // A body options car records only authored pieces. With no reference yet, setting slot 3
        // stores the vehicle and slot 3, while another car stores its whole current selection with
        // slot 3 replaced.
        factory = AuthoredReference();
    }

    const GarageSelection previous = selection_;
    selection_ = selection_.With(slot, articleId);
    VehicleCalibration calibration = Document().Current();
    calibration.Reference = factory.With(slot, articleId);
    // A refused edit puts the old selection back, so the pieces on show still match the document.
    if (!ReplaceCalibration(calibration, true)) selection_ = previous;
}

void EditorWorkspace::CycleEquipment(int slot)
{
    SetEquipment(slot, catalog_.Cycle(selection_, slot, 1).At(slot));
}

void EditorWorkspace::ReviewEquipment()
{
    const LocalVehicle* local = catalog_.LocalVehicleOf(selection_.Vehicle);
    if (!local) return;
    CalibrationDocument& document = Document();

    VehicleCalibration reviewed = document.Current();
    reviewed.Reference = local->PurchaseModel ? AuthoredReference() : selection_;
    document.ReplaceState(std::move(reviewed), document.MetadataState());

    LocalVehicle entry = *local;
    // The stamp is made from the entry, so the entry must hold the reviewed calibration first.
    entry.Calibration = document.Current();
    entry.EquipmentReview = CatalogReadiness::EquipmentStamp(entry);
    document.ReplaceState(document.Current(), MetadataState(entry));

    // Register comes last because it may replace the entry that local points to; the code after it
    // no longer uses local.
    localStore_.Draft(entry);
    catalog_.Register(entry);
    Notice("EQUIPO DE FÁBRICA REVISADO / GUARDÁ EL AUTO");
}

} // namespace kitmoor

/*
 * Composes cars for a test drive or a film take and gives each the calibration that applies to it.
 * A loadout holds its own copies of the selection and the edited car's calibration, so later
 * workspace edits do not reach it. Other cars' stored calibrations are read through the workspace
 * during each Compose, so the workspace must outlive the loadout. Candidate proposes a selection,
 * Compose turns one into data, and Select makes it current.
 */
#include "editor/vehicle/DriveLoadout.h"

#include "editor/vehicle/EditorWorkspace.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

DriveLoadout::DriveLoadout(const EditorWorkspace& workspace, ComposeHook hook,
                           std::shared_ptr<const GarageCatalog> catalog, GarageSelection selection,
                           VehicleCalibration calibration)
    : workspace_(&workspace), hook_(std::move(hook)), catalog_(std::move(catalog)), selection_(std::move(selection)),
      calibration_(std::move(calibration))
{
}

// The shared pointer has an empty owner, so it refers to the catalog without ever deleting it.
DriveLoadout DriveLoadout::Of(const EditorWorkspace& workspace)
{
    // The workspace outlives every drive, so its catalog is borrowed, not shared.
    std::shared_ptr<const GarageCatalog> borrowed(std::shared_ptr<const GarageCatalog>(), &workspace.Catalog());
    return DriveLoadout(workspace, {}, std::move(borrowed), workspace.Selection(), workspace.Document().Current());
}

CatalogData DriveLoadout::ComposeTake(const EditorWorkspace& workspace, const GarageSelection& take)
{
    const DriveLoadout loadout = Of(workspace);
    // All eight slots are checked before anything is composed, so a take with a missing item fails
    // whole.
    for (int slot = 0; slot < 8; ++slot)
        if (!loadout.Catalog().Contains(slot, take.At(slot)))
            throw IoError("Falta en este catálogo el artículo " + take.At(slot) +
                          ". Actualizá el catálogo antes de abrir esta toma.");
    return loadout.Compose(take);
}

CatalogData DriveLoadout::Compose(const GarageSelection& selection) const
{
    CatalogData data = catalog_->Compose(selection);
    const std::string& car = selection.Vehicle;
    // The edited car takes the calibration held in memory. Another car takes its stored one,
    // unless the catalog lists it as a local vehicle, which keeps the values it was composed with.
    if (car == calibration_.VehicleId) {
        calibration_.Apply(data);
    } else if (catalog_->LocalVehicleOf(car) == nullptr) {
        std::string status;
        const VehicleCalibration base = VehicleCalibration::From(data, catalog_->VehicleHash(car).value_or(""));
        workspace_->Calibrations().Load(base, status).Apply(data);
    }
    // The hook runs last, so it sees calibrated data and its changes are not overwritten.
    if (hook_) hook_(data);
    return data;
}

GarageSelection DriveLoadout::Candidate(int slot, const std::string& id) const
{
    // The range test comes first, so Contains is never asked about a slot outside 0 to 7. The
    // result is a new selection; selection_ stays as it was until Select.
    if (slot < 0 || slot > 7 || !catalog_->Contains(slot, id)) throw InvalidDataError(std::string(Unavailable));
    if (slot == 0) return catalog_->Reference(id, catalog_->Default());
    return selection_.With(slot, id);
}

std::vector<std::string> DriveLoadout::Items(int slot, std::string_view search) const
{
    struct Row {
        std::string Key;
        std::string Id;
    };
    const std::string query = Text::ToUpperInvariant(search);
    // Invariant upper-casing maps each UTF-16 unit alone, so comparing the mapped texts ordinally
    // is the ordinal comparison that ignores case.
    const auto contains = [&](std::string_view text) { return Text::ToUpperInvariant(text).find(query) != std::string::npos; };
    std::vector<Row> rows;
    const std::size_t count = catalog_->Count(slot);
    for (std::size_t i = 0; i < count; ++i) {
        std::string id = catalog_->Id(slot, i).value_or("");
        const std::string name = catalog_->ItemName(slot, id).value_or("");
        if (!query.empty() && !contains(name) && !contains(id)) continue;
        rows.push_back({Text::ToUpperInvariant(name), std::move(id)});
    }
    // Names that differ only in case have equal keys, so the id decides their order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        const int names = Text::CompareOrdinal(a.Key, b.Key);
        return names != 0 ? names < 0 : Text::LessOrdinal(a.Id, b.Id);
    });
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (Row& row : rows) ids.push_back(std::move(row.Id));
    return ids;
}

} // namespace kitmoor

#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/VehicleCalibration.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class EditorWorkspace;

// What a test drive (or a film take) composes: the edited car keeps its unsaved calibration, other
// shipped cars take their stored one, and nothing composed here ever writes to the workspace.
class DriveLoadout {
public:
    // Applied to every composed car; the sound-article drive swaps one sound through it.
    using ComposeHook = std::function<void(CatalogData&)>;

    static constexpr std::string_view Unavailable = "El artículo ya no está disponible en esta categoría.";

    DriveLoadout(const EditorWorkspace& workspace, ComposeHook hook, std::shared_ptr<const GarageCatalog> catalog,
                 GarageSelection selection, VehicleCalibration calibration);

    // Over the workspace's own catalog, selection and the selected car's current calibration.
    static DriveLoadout Of(const EditorWorkspace& workspace);
    // A film take's car over the workspace. Every item of the take must still be in the catalog:
    // the first missing one is an IoError that asks to refresh the catalog.
    static CatalogData ComposeTake(const EditorWorkspace& workspace, const GarageSelection& take);

    const GarageCatalog& Catalog() const { return *catalog_; }
    const GarageSelection& Selection() const { return selection_; }
    void Select(GarageSelection selection) { selection_ = std::move(selection); }
    const VehicleCalibration& Calibration() const { return calibration_; }

    CatalogData Compose(const GarageSelection& selection) const;
    // A car brings its factory equipment; any other slot replaces only itself. An id the slot's
    // category lacks is an InvalidDataError.
    GarageSelection Candidate(int slot, const std::string& id) const;
    // The slot's ids whose name or id contains the search (ignoring case), by name ignoring case,
    // then by id.
    std::vector<std::string> Items(int slot, std::string_view search) const;

private:
    const EditorWorkspace* workspace_;
    ComposeHook hook_;
    std::shared_ptr<const GarageCatalog> catalog_;
    GarageSelection selection_;
    VehicleCalibration calibration_;
};

} // namespace kitmoor

#pragma once

#include "editor/vehicle/ImportedBody.h"
#include "editor/vehicle/VehicleFloor.h"
#include "shared/catalog/CalibrationDocument.h"
#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/StampedNotice.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The editor's model of every car: the catalog (shipped cars plus the author's local ones), the
// stores of the workspace, one calibration document with undo per opened car, the selection and
// the status notice of the car screens. Every car edit passes through here, so each is one undo
// step, keeps the car above the floor and protects the unsaved work. Game thread only.
class EditorWorkspace {
public:
    static constexpr std::string_view RecoveryFolder = "recovery";
    static constexpr std::string_view CatalogFolder = "catalog";
    static constexpr std::string_view DraftsFolder = "drafts";
    static constexpr std::string_view ItemsFolder = "items";
    static constexpr std::size_t ImportNameUnits = 64;
    static constexpr std::size_t CopyNameUnits = 55;

    // The glTF reader lives with the article tools, which build on this library; the caller
    // passes it in (GlbImporter::Read). The check sees the body before anything is written.
    using BodyReader = std::function<ImportedBody(const std::filesystem::path&)>;
    using BodyCheck = std::function<void(const ImportedBody&)>;

    // No workspace folder means CalibrationStore::DefaultDirectory(); a scripted run starts on the
    // catalog's default selection instead of the author's garage choice. No garage folder means
    // the shipped garage.
    EditorWorkspace(std::optional<std::filesystem::path> workspaceFolder, bool scripted,
                    std::optional<std::filesystem::path> garageFolder = std::nullopt);

    const GarageCatalog& Catalog() const { return catalog_; }
    const LocalCatalogStore& LocalStore() const { return localStore_; }
    // The saved calibrations of the shipped cars.
    const CalibrationStore& Calibrations() const { return calibrationStore_; }
    const GarageSelection& Selection() const { return selection_; }
    // The selected car's document; the sliders open and close its gestures.
    CalibrationDocument& Document();
    const CalibrationDocument& Document() const;
    // Every car id, by display name, ordinal and ignoring case.
    std::vector<std::string> Vehicles() const;
    bool CurrentDirty() const;
    std::size_t DirtyCount() const;
    const std::string& Message() const { return message_; }
    const StampedNotice& StampedMessage() const { return message_; }
    void Notice(std::string text) { message_ = std::move(text); }

    // An unknown id is an InvalidArgumentError "Auto desconocido" and changes nothing.
    void Select(const std::string& vehicleId);
    void RefreshCatalog();
    // After a shared catalog refresh: the cars' documents start over.
    void ReopenAuthoring(const std::vector<std::string>& vehicleIds);
    void SyncEquipment();
    // The selection's runtime data with the current calibration applied.
    CatalogData Compose() const;

    // A slot outside 1 to 7 or a piece of another category is an InvalidDataError.
    void SetEquipment(int slot, const std::string& articleId);
    void CycleEquipment(int slot);
    GarageSelection AuthoredReference() const;
    void ReviewEquipment();

    // Edits: false, with the notice saying why, when the value or the calibration is refused.
    bool SetValue(int parameter, std::string_view text);
    bool Change(int parameter, float delta, bool writeRecovery);
    bool ReplaceCalibration(const VehicleCalibration& calibration, bool writeRecovery);
    // Always their own undo step. A missing wheel or an unreadable mesh reaches the caller.
    void GroundAxle(bool front);
    void GroundBody();
    void RecalculateCollider();
    void Reset();
    void Undo(bool redo = false);

    // New local cars, as drafts, selected; the new id is returned. A failure reaches the caller
    // with the selection, documents and catalog as they were and no entry written; stored assets
    // may stay.
    std::string Import(const std::filesystem::path& path, const BodyReader& read, const BodyCheck& check = {});
    std::string DuplicateVehicle();
    // The car data form on the selected local car: one undo step. A shipped car is an
    // InvalidOperationError; an invalid entry is LocalVehicle::Validate's error, changing nothing.
    void Metadata(const std::string& name, const std::string& description, std::optional<std::string> rarity,
                  std::optional<std::string> status, std::optional<std::int32_t> price,
                  std::optional<std::string> acquisition, std::optional<CatalogCommerce> money, bool bodyOffer);
    // A local car needs its thumbnail (PNG). False, with the notice saying why, when nothing was
    // saved; the car stays dirty.
    bool Save(std::optional<std::span<const std::uint8_t>> thumbnail);
    // The store's refusal reaches the caller before anything changes.
    void ArchiveVehicle();
    // Throws away the selected car's unsaved changes as one undo step.
    void Reload();

    // The compact JSON of a local car's metadata that each undo step keeps beside its calibration.
    static std::string MetadataState(const LocalVehicle& vehicle);
    // Writes the recovery file of every dirty shipped car (removing those of clean ones) and the
    // draft of every changed local car. False, with the notice saying so, when a write failed.
    bool Recover(bool keepNotice);

private:
    enum class EditOutcome : int { Refused, Applied, AppliedUnprotected };

    EditOutcome Edit(const VehicleCalibration& calibration, bool writeRecovery);
    void Open(const std::string& vehicleId);
    bool HasDraft(std::string_view vehicleId) const;
    LocalVehicle FromMetadataState(const LocalVehicle& entry, const std::string& state) const;
    // Writes the new car's draft, registers and selects it; on failure undoes all three.
    void AddLocal(const LocalVehicle& entry);

    std::filesystem::path folder_;
    LocalCatalogStore localStore_;
    CalibrationStore calibrationStore_;
    CalibrationStore recoveryStore_;
    GarageCatalog catalog_;
    std::map<std::string, CalibrationDocument, std::less<>> documents_;
    VehicleFloor floor_;
    std::map<std::string, GarageSelection, std::less<>> equipmentByCar_;
    GarageSelection selection_;
    StampedNotice message_;
};

} // namespace kitmoor

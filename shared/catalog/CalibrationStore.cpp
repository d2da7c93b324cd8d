/*
 * Keeps each car's calibration as a JSON file and falls back to the caller's base when that file
 * can't be used. Load and Save both take the path from FilePath, which validates first, and turn
 * expected failures into a status line. Load accepts a file only if it matches the base's car,
 * release and source hash.
 */
#include "shared/catalog/CalibrationStore.h"

#include "shared/catalog/StoreFiles.h"
#include "support/AppData.h"
#include "support/ErrorKinds.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <iostream>
#include <system_error>

namespace kitmoor {

namespace {

constexpr const char* StatusNoDraft = "BASE DEL CATALOGO / SIN BORRADOR GUARDADO";
constexpr const char* StatusLoaded = "BORRADOR LOCAL CARGADO";
constexpr const char* StatusLoadFailed = "NO SE PUDO CARGAR / SE USA LA BASE";
constexpr const char* StatusSaved = "GUARDADO / SE USA EN PARTIDAS OFFLINE NUEVAS";
constexpr const char* StatusSaveFailed = "NO SE PUDO GUARDAR / BORRADOR EN MEMORIA";

bool SameSource(const VehicleCalibration& a, const VehicleCalibration& b)
{
    return a.VehicleId == b.VehicleId && a.SourceRelease == b.SourceRelease && a.SourceHash == b.SourceHash;
}

} // namespace

CalibrationStore::CalibrationStore(std::optional<std::filesystem::path> folder)
    : folder_(folder ? std::move(*folder) : DefaultDirectory())
{
    StoreFiles::RemoveLeftoverTemporaries(folder_);
}

std::filesystem::path CalibrationStore::DefaultDirectory()
{
    return AppData::Folder() / "VokraSpyreMonoGame" / "workspace" / "vehicles";
}

std::filesystem::path CalibrationStore::FilePath(const VehicleCalibration& calibration) const
{
    calibration.Validate();
    return folder_ / (calibration.VehicleId + ".json");
}

VehicleCalibration CalibrationStore::Load(const VehicleCalibration& base, std::string& status) const
{
    // Outside the try block on purpose: an invalid base throws to the caller, with the status not
    // yet touched.
    const std::filesystem::path path = FilePath(base);
    status = StatusNoDraft;

    std::error_code error;
    // Only a file that isn't there counts as no draft. Any other result, such as denied access,
    // goes on to the read, so the problem isn't passed off as a missing file.
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) return base;

    try {
        VehicleCalibration loaded = VehicleCalibration::Parse(Files::ReadAllText(path));
        // Thrown inside the try block, so a calibration made for another release or hash ends like
        // a broken file: base returned, file kept.
        if (!SameSource(loaded, base)) throw InvalidDataError("Cambio la fuente del auto");
        status = StatusLoaded;
        // A file saved without a rig takes the base's, which fits because the sources were just
        // found equal.
        if (!loaded.Rig) loaded.Rig = base.Rig;
        return loaded;
    } catch (const KitmoorError& failure) {
        status = StatusLoadFailed;
        std::cout << "CALIBRATION_LOAD: " << ErrorKinds::Name(failure) << std::endl;
        return base;
    }
}

bool CalibrationStore::Save(const VehicleCalibration& calibration, std::string& status) const
{
    try {
        // Validation happens inside the try block here, unlike in Load, so an invalid calibration
        // gives false instead of an exception.
        const std::filesystem::path path = FilePath(calibration);
        // The document is built before the file is touched, so a failure here leaves the previous
        // one in place.
        const JsonPtr document = calibration.Json();
        Files::AtomicSave(path, JsonWriter::Indented(document.get()), Files::TemporarySweep::WholeFolder);
        status = StatusSaved;
        return true;
    } catch (const InvalidDataError&) {
        status = StatusSaveFailed;
    } catch (const IoError&) {
        status = StatusSaveFailed;
    }
    return false;
}

} // namespace kitmoor

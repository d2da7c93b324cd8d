#pragma once

#include "shared/catalog/VehicleCalibration.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kitmoor {

// One calibration file per car, "<VehicleId>.json", in a folder. Load and Save report the Spanish
// status line the editor shows.
class CalibrationStore {
public:
    // No folder means DefaultDirectory(). Temporary files that a killed save left in the folder
    // more than an hour ago are removed. Saves take no lock: the last writer wins.
    explicit CalibrationStore(std::optional<std::filesystem::path> folder = std::nullopt);

    // "VokraSpyreMonoGame/workspace/vehicles" under the per-user application-data folder; the
    // local catalog and the other workspace stores live under it too.
    static std::filesystem::path DefaultDirectory();

    const std::filesystem::path& Folder() const { return folder_; }

    // Validates the calibration first, so its id is safe as a file name.
    std::filesystem::path FilePath(const VehicleCalibration& calibration) const;

    // The saved calibration of the base's car, or the base itself when there is none or it cannot
    // be used; a broken file is reported on standard output and left on disk. Only an invalid base
    // fails.
    VehicleCalibration Load(const VehicleCalibration& base, std::string& status) const;
    // False, with the status saying so, when the calibration is invalid or the file cannot be
    // written; the previous file is then untouched.
    bool Save(const VehicleCalibration& calibration, std::string& status) const;

private:
    std::filesystem::path folder_;
};

} // namespace kitmoor

#pragma once

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/fixtures/AssetNames.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/SampleCalibration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kitmoor {

inline void PrintTo(const LocalVehicle& vehicle, std::ostream* os) { *os << vehicle.ToString(); }

} // namespace kitmoor

namespace kitmoor::testing {

// The sample calibration with an empty body, as the stores keep it.
inline VehicleCalibration StoredCalibration(const std::string& vehicleId)
{
    VehicleCalibration calibration = SampleCalibration(vehicleId);
    calibration.Body = BodyCalibration{};
    return calibration;
}

// A valid car whose mesh and texture are the given asset names (they need not exist).
inline LocalVehicle SampleVehicle(const std::string& id = "local-car_01", std::string mesh = AssetOf('a', ".mesh"),
                                  std::vector<std::string> textures = {AssetOf('b', ".png")})
{
    LocalVehicle vehicle;
    vehicle.Id = id;
    vehicle.Name = "Coupé de prueba";
    vehicle.Description = "Un auto para las pruebas";
    vehicle.SourceHash = SampleHash;
    vehicle.Mesh = std::move(mesh);
    vehicle.Textures = std::move(textures);
    vehicle.Baseline = StoredCalibration(id);
    vehicle.Calibration = StoredCalibration(id);
    return vehicle;
}

// A valid article of the kind.
inline NativeArticle SampleArticle(const std::string& id, const std::string& name = "Rueda de prueba",
                                   const std::string& kind = "wheel")
{
    NativeArticle article;
    article.Id = id;
    article.Kind = kind;
    article.Name = name;
    return article;
}

// Every path below the folder, relative to it, in order.
inline std::vector<std::string> Tree(const std::filesystem::path& folder)
{
    std::vector<std::string> paths;
    if (!std::filesystem::exists(folder)) return paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline const std::vector<std::uint8_t> Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};

} // namespace kitmoor::testing

#pragma once

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"
#include "support/Files.h"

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

inline const std::string SourceHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

inline std::string AssetOf(char digit, std::string_view extension) { return std::string(64, digit) + std::string(extension); }

inline VehicleCalibration SampleCalibration(const std::string& vehicleId)
{
    VehicleCalibration calibration;
    calibration.VehicleId = vehicleId;
    calibration.SourceRelease = 7;
    calibration.SourceHash = SourceHash;
    calibration.Size = {1.8f, 1.2f, 4.2f};
    calibration.Center = {0.0f, 0.6f, 0.0f};
    calibration.Radius = 0.9f;
    calibration.Rig = VehicleRigCalibration{{-1.3f, 0.35f, 1.6f, 0.38f, 0.3f},
                                            {1.25f, 0.35f, 1.62f, 0.4f, 0.32f},
                                            {0.0f, 1.1f, -0.4f},
                                            {0.0f, 0.5f, 2.1f}};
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
    vehicle.SourceHash = SourceHash;
    vehicle.Mesh = std::move(mesh);
    vehicle.Textures = std::move(textures);
    vehicle.Baseline = SampleCalibration(id);
    vehicle.Calibration = SampleCalibration(id);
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

// The message of the error of type E that the call throws, or "" when it throws nothing.
template <typename E, typename F>
std::string Refusal(F&& call)
{
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    return "";
}

// The stdout lines the call printed.
template <typename F>
std::string PrintedBy(F&& call)
{
    ::testing::internal::CaptureStdout();
    try {
        call();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    return ::testing::internal::GetCapturedStdout();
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

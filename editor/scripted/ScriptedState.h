#pragma once

#include "editor/article/ArticleWorkspace.h"
#include "shared/catalog/VehicleCalibration.h"
#include "shared/render/MenuInput.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// The scripted checks' step counters and scenario fields. The frame counter and the pending
// capture belong to the shell, which the previews share.
struct ScriptedState {
    // A test's driver: when set it takes every scripted frame before the dispatch tables.
    std::function<MenuInput()> installedDriver;
    // Consume-per-call.
    int transparencyStep = 0;

    // Consume-per-call. The article a step remembers for a later one.
    int navigationStep = 0;
    std::string navigationArticleId;
    // The account steps' gate fails the first refresh after it is set.
    std::shared_ptr<std::atomic<bool>> failOnce;
    // The opened car's calibration as JSON text, for the comparison steps.
    std::string comparedCalibration;

    // Consume-per-call: the car phase, then eight steps per article kind.
    int archiveStep = 0;
    // The car or article under test, the car it was duplicated from and the car's mesh.
    std::string archiveItemId;
    std::string archiveSourceId;
    std::string archiveMesh;
    // Holds the pack that links the car.
    std::optional<ArticleWorkspace> archivePacks;
    // The article as it was before archiving, and the catalog's assets then.
    std::string archiveJson;
    std::vector<std::filesystem::path> archiveAssets;

    // Consume-per-call. The calibration before and after the fit.
    int colliderStep = 0;
    std::optional<VehicleCalibration> beforeFit;
    std::optional<VehicleCalibration> afterFit;
};

} // namespace kitmoor

#pragma once

#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/VehicleCalibration.h"
#include "shared/render/MenuInput.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {

class PromotionFixture;
class PromotionWorkspace;

// The article drive scenario: one unsaved draft of each kind driven and brought back.
struct ArticleDriveSmokeState {
    // Index into ArticleKinds::Kinds; 9 is the final case.
    int kind = 0;
    // Consume-per-call, 0 to 5 within a kind.
    int step = 0;
    int tab = 0;
    std::string articleId;
    std::string articleText;
    GarageSelection selection;
    // The "sounds" object of the editor's own composition.
    JsonPtr sounds;
    // Every "*.json" below the workspace folder, by text.
    std::map<std::filesystem::path, std::string> files;
};

// The showroom scenario: the test drive opened from the catalog home.
struct ShowroomSmokeState {
    // Consume-per-call, 0 to 13.
    int step = 0;
    GarageSelection selection;
    VehicleCalibration calibration;
    std::string otherCar;
    GarageSelection factory;
    std::string wheelId;
    float driveTime = 0.0f;
    // Every file below the car workspace folder, by bytes.
    std::map<std::filesystem::path, std::vector<std::uint8_t>> files;
};

// The promotions scenario: the home promotions panel over an in-memory service.
struct PromotionsSmokeState {
    // Consume-per-call, 0 to 29.
    int step = 0;
    std::shared_ptr<PromotionFixture> fixture;
    std::shared_ptr<PromotionWorkspace> workspace;
};

// The scripted checks' step counters and scenario fields. The frame counter and the pending
// capture belong to the shell, which the previews share.
struct ScriptedState {
    // A test's driver: when set it takes every scripted frame before the dispatch tables.
    std::function<MenuInput()> installedDriver;
    // Consume-per-call.
    int transparencyStep = 0;
    ArticleDriveSmokeState articleDrive;
    ShowroomSmokeState showroom;
    PromotionsSmokeState promotions;
};

} // namespace kitmoor

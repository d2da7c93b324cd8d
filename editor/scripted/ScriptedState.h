#pragma once

#include "editor/article/ArticleWorkspace.h"
#include "framework/math/Point.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/VehicleCalibration.h"
#include "shared/render/MenuInput.h"
#include "support/JsonNode.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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

// The article studio's text entry, handed by the navigation driver to its workflow steps.
struct NavigationEntry {
    std::function<void(std::string key, std::string text)> Open;
    std::function<void()> Close;
};

// The scripted checks' step counters and scenario fields. The frame counter and the pending
// capture belong to the shell, which the previews share.
struct ScriptedState {
    // A test's driver: when set it takes every scripted frame before the dispatch tables.
    std::function<MenuInput()> installedDriver;
    // Consume-per-call.
    int transparencyStep = 0;
    // Consume-per-call, shared by the three audio loop drivers.
    int audioLoopStep = 0;
    // The open article's document after its set-up, which cancel and undo must give back.
    std::string audioLoopSnapshot;

    // Advance-on-success, shared by the main editor scenario and the import scenario.
    int smokeStep = 0;
    std::string smokeTarget;
    std::optional<VehicleCalibration> smokeInitial;
    std::optional<VehicleCalibration> smokeSaved;
    // The car studio's orbit angles when the equipment screen opened.
    float smokeYaw = 0.0f;
    float smokePitch = 0.0f;
    // The equipment slot of the preview loop, 1 to 7.
    int smokeKind = 1;
    // Calls of the resize steps.
    int smokeWait = 0;
    Point smokeFrameSize;

    // Consume-per-call.
    int lightingStep = 0;
    // The paint scenario's only progress: its body check, then its article check, have passed.
    bool paintDone = false;
    bool itemPaintDone = false;

    // Consume-per-call. The article a step remembers for a later one.
    int navigationStep = 0;
    std::string navigationArticleId;
    // The account steps' gate fails the first refresh after it is set.
    std::shared_ptr<std::atomic<bool>> failOnce;
    // The opened car's calibration as JSON text, for the comparison steps.
    std::string comparedCalibration;

    // The cloud smoke script's captures asked for so far, 0 to 2.
    int cloudSmokeStage = 0;
    // Consume-per-call; the article's text before the panel was typed at.
    int readinessStep = 0;
    std::string readinessArticle;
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

    // Advance-on-success; the kind is an index of the article kinds, the wait counts frames.
    int articleStep = 0;
    int articleKind = 0;
    int articleWait = 0;
    // Each saved article by its kind.
    std::map<std::string, std::string, std::less<>> articleByKind;

    // Consume-per-call; the saved article of the kind, later the duplicated car.
    int commerceStep = 0;
    std::string commerceId;
    ArticleDriveSmokeState articleDrive;
    ShowroomSmokeState showroom;
    PromotionsSmokeState promotions;

    // Consume-per-call, one counter each.
    int expandingStep = 0;
    int particleLayerStep = 0;
    int particleModelStep = 0;

    // Advance-on-success: the film studio scenario's stage, and the car's calibration it must keep.
    int cinemaStage = 0;
    std::string cinemaSnapshot;

    // Consume-per-call.
    int particleTextureStep = 0;
    // What the texture checks wrote as their main model, the model the scenario drops, and that
    // file's hash when the scenario began.
    std::filesystem::path particleTextureFixture;
    std::filesystem::path particleTextureModel;
    std::string particleTextureHash;
};

} // namespace kitmoor

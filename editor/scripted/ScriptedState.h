#pragma once

#include "shared/render/MenuInput.h"

#include <filesystem>
#include <functional>
#include <string>

namespace kitmoor {

// The scripted checks' step counters and scenario fields. The frame counter and the pending
// capture belong to the shell, which the previews share.
struct ScriptedState {
    // A test's driver: when set it takes every scripted frame before the dispatch tables.
    std::function<MenuInput()> installedDriver;
    // Consume-per-call.
    int transparencyStep = 0;
    // Consume-per-call.
    int expandingStep = 0;
    // Consume-per-call.
    int particleLayerStep = 0;
    // Consume-per-call.
    int particleModelStep = 0;
    // Consume-per-call.
    int particleTextureStep = 0;
    // What the texture checks wrote as their main model, the model the scenario drops, and that
    // file's hash when the scenario began.
    std::filesystem::path particleTextureFixture;
    std::filesystem::path particleTextureModel;
    std::string particleTextureHash;
};

} // namespace kitmoor

#pragma once

#include "shared/render/MenuInput.h"

#include <functional>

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
};

} // namespace kitmoor

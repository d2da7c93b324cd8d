#pragma once

#include "shared/render/MenuInput.h"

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
    // Advance-on-success: the film studio scenario's stage, and the car's calibration it must keep.
    int cinemaStage = 0;
    std::string cinemaSnapshot;
};

} // namespace kitmoor

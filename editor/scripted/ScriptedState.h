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
    // Consume-per-call, shared by the three audio loop drivers.
    int audioLoopStep = 0;
    // The open article's document after its set-up, which cancel and undo must give back.
    std::string audioLoopSnapshot;
};

} // namespace kitmoor

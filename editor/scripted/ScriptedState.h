#pragma once

#include "shared/render/MenuInput.h"

#include <functional>
#include <map>
#include <string>

namespace kitmoor {

// The scripted checks' step counters and scenario fields. The frame counter and the pending
// capture belong to the shell, which the previews share.
struct ScriptedState {
    // A test's driver: when set it takes every scripted frame before the dispatch tables.
    std::function<MenuInput()> installedDriver;
    // Consume-per-call.
    int transparencyStep = 0;
    // Advance-on-success; the kind is an index of the article kinds, the wait counts frames.
    int articleStep = 0;
    int articleKind = 0;
    int articleWait = 0;
    // Each saved article by its kind.
    std::map<std::string, std::string, std::less<>> articleByKind;
    // Consume-per-call; the saved article of the kind, later the duplicated car.
    int commerceStep = 0;
    std::string commerceId;
};

} // namespace kitmoor

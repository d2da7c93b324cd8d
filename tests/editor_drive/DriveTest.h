#pragma once

#include "editor/vehicle/DriveState.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <memory>

namespace kitmoor::testing {

// The editor window over the shipped catalog, whose cars have the sounds and effects a drive needs.
class DriveTest : public EditorGameTest {
protected:
    // Loaded and one frame run; null when there is no display.
    std::unique_ptr<CatalogEditorGame> OpenShipped(bool scripted = true)
    {
        std::unique_ptr<CatalogEditorGame> game;
        try {
            game = std::make_unique<CatalogEditorGame>(Start(scripted), clock_, std::nullopt);
        } catch (const IoError&) {
            return nullptr;
        }
        game->InactiveSleepTime(TimeSpan::Zero);
        HoldMainScenario(*game, Start(scripted));
        game->RunOneFrame();
        return game;
    }
};

#define SHIPPED_OR_SKIP(game)                                                                                    \
    auto game = OpenShipped();                                                                                   \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing

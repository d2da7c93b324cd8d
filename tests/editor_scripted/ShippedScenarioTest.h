#pragma once

#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// A scripted window over the shipped garage, whose "super-muscle" and default cannon the render
// checks' thresholds are tuned to.
class ShippedScenarioTest : public EditorGameTest {
protected:
    // Null when there is no display to open a window on.
    std::unique_ptr<CatalogEditorGame> Shipped(const std::function<void(ScriptedCheckProperties&)>& flags = {})
    {
        EditorStart start = Start(true);
        if (flags) flags(start.Properties);
        try {
            auto game = std::make_unique<CatalogEditorGame>(start, clock_);
            game->InactiveSleepTime(TimeSpan::Zero);
            game->RunOneFrame();
            return game;
        } catch (const IoError&) {
            return nullptr;
        }
    }

    // The car studio on "super-muscle", as the scenarios open it.
    static void OpenMuscleCar(CatalogEditorGame& game)
    {
        game.Context().carModel->Select("super-muscle");
        game.RebuildModel();
        game.Modes().catalogHomeOn = false;
    }

    // Frames until the window has ended, when frames no longer count; false when it has not within
    // the count.
    bool FramesUntilEnded(CatalogEditorGame& game, int count)
    {
        for (int i = 0; i < count; ++i) {
            const int counted = game.FrameCount();
            Frames(game, 1);
            if (game.FrameCount() == counted) return true;
        }
        return false;
    }

    // Each line found in the output after the one before it.
    static void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines)
    {
        std::size_t at = 0;
        for (const std::string& line : lines) {
            const std::size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\nin order in:\n" << out;
            at = found + line.size();
        }
    }

    std::filesystem::path Captures() const { return folder / "captures"; }
    std::filesystem::path Capture(const std::string& name) const { return Captures() / ("editor-" + name + ".png"); }
};

#define SHIPPED_OR_SKIP(game, ...)                                                                                 \
    auto game = Shipped(__VA_ARGS__);                                                                            \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing

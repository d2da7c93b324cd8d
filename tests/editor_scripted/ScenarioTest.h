#pragma once

#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {

// Standard output from its making to Take; a test that stops early still gives it back.
class CapturedOutput {
public:
    CapturedOutput() { ::testing::internal::CaptureStdout(); }
    ~CapturedOutput()
    {
        if (!taken_) std::cout << Take();
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string Take()
    {
        taken_ = true;
        return ::testing::internal::GetCapturedStdout();
    }

private:
    bool taken_ = false;
};

// A scripted scenario of the real window, driven frame by frame, with a fault planted between two
// of its steps. The shipped garage holds the "super-muscle" and the default cannon the scenarios'
// figures are tuned to.
class ScenarioTest : public EditorGameTest {
protected:
    // Over the shipped garage; null when there is no display to open a window on.
    std::unique_ptr<CatalogEditorGame> Scenario(const std::function<void(ScriptedCheckProperties&)>& flags)
    {
        EditorStart start = Start(true);
        flags(start.Properties);
        return Window(start);
    }

    // Over the shipped garage, or the test's own.
    std::unique_ptr<CatalogEditorGame> Scenario(const ScriptedCheckProperties& properties, bool ownGarage = false)
    {
        EditorStart start = Start(true);
        start.Properties = properties;
        return Window(start, ownGarage);
    }

    // Over the shipped garage with its first frame run.
    std::unique_ptr<CatalogEditorGame> Shipped(const std::function<void(ScriptedCheckProperties&)>& flags = {})
    {
        auto game = Scenario(flags ? flags : [](ScriptedCheckProperties&) {});
        if (game) game->RunOneFrame();
        return game;
    }

    // The window of an author's or a scripted run; null without a display.
    std::unique_ptr<CatalogEditorGame> Window(const EditorStart& start, bool ownGarage = false)
    {
        try {
            auto game = ownGarage ? std::make_unique<CatalogEditorGame>(start, clock_, garage.Garage())
                                  : std::make_unique<CatalogEditorGame>(start, clock_);
            game->InactiveSleepTime(TimeSpan::Zero);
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

    // Frames until the condition holds; false when it never does within the frames.
    bool Until(CatalogEditorGame& game, const std::function<bool()>& reached, int frames = 3000)
    {
        for (int i = 0; i < frames && !reached(); ++i) Frames(game, 1);
        return reached();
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

    // The message of the failure that ends the next frames; none when they all pass.
    std::optional<std::string> Failure(CatalogEditorGame& game, int frames = 10)
    {
        try {
            Frames(game, frames);
        } catch (const IoError& error) {
            return std::string(error.what());
        }
        return std::nullopt;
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

#define SHIPPED_OR_SKIP(game, ...)                                                                               \
    auto game = Shipped(__VA_ARGS__);                                                                            \
    if (!game) GTEST_SKIP() << "No display to open a window on"

} // namespace kitmoor::testing

#pragma once

#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kitmoor::testing {

// Standard output from its making until Take, or until it goes when a check returned early.
class CapturedOutput {
public:
    CapturedOutput() { ::testing::internal::CaptureStdout(); }
    ~CapturedOutput()
    {
        if (!taken_) Take();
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
// of its steps.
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

    // Frames until the condition holds; false when it never does within the frames.
    bool Until(CatalogEditorGame& game, const std::function<bool()>& reached, int frames = 3000)
    {
        for (int i = 0; i < frames && !reached(); ++i) Frames(game, 1);
        return reached();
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

    std::filesystem::path Capture(const std::string& name) const
    {
        return folder / "captures" / ("editor-" + name + ".png");
    }
};

} // namespace kitmoor::testing

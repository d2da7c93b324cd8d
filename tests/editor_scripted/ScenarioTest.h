#pragma once

#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// A scripted run of the scenarios the properties name, run frame by frame to a step.
class ScenarioTest : public EditorGameTest {
protected:
    // Over the shipped garage, or the test's own; null without a display.
    std::unique_ptr<CatalogEditorGame> Scenario(const ScriptedCheckProperties& properties, bool ownGarage = false)
    {
        EditorStart start = Start(true);
        start.Properties = properties;
        try {
            auto game = ownGarage ? std::make_unique<CatalogEditorGame>(start, clock_, garage.Garage())
                                  : std::make_unique<CatalogEditorGame>(start, clock_);
            game->InactiveSleepTime(TimeSpan::Zero);
            return game;
        } catch (const IoError&) {
            return nullptr;
        }
    }

    // Frames until the condition holds; false when it never does.
    bool Until(CatalogEditorGame& game, const std::function<bool()>& reached, int limit = 600)
    {
        for (int i = 0; i < limit && !reached(); ++i) Frames(game, 1);
        return reached();
    }

    // The failure the next frames raise; empty when none does within the limit.
    std::string Failure(CatalogEditorGame& game, int limit = 60)
    {
        for (int i = 0; i < limit; ++i) {
            const std::string message = MessageOf<IoError>([&] { Frames(game, 1); });
            if (!message.empty()) return message;
        }
        return "";
    }
};

} // namespace kitmoor::testing

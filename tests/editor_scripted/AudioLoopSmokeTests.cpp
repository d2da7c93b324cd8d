/*
 * Checks the scripted audio loop run at three levels. A layout test pins the editor rectangles
 * that scripted clicks and drags rely on, with no game needed. The fixture tests step a game
 * in-process by watching its step counter, either to the end or to a point where a fault is
 * planted, and compare the captured output line by line. The last test starts the executable
 * without a usable audio driver and checks how it fails and what it leaves on disk.
 */
#include "editor/article/ArticleControls.h"
#include "editor/article/LoopEditor.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "tests/editor_scripted/ScenarioTest.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// The three pass texts are compared whole, so a change of wording in the run must be matched here.
const std::string BasePass = "AUDIO_LOOP_BASE_GPU_PASS: engine/wheel entry points, waveform handles, precise seconds, "
                             "validation, looping audition, cancel, apply/undo/redo, save/reopen original and "
                             "selection.";
const std::string SourcePass = "AUDIO_SOURCE_GPU_PASS: explicit source state, non-destructive selector, retained WAV "
                               "and trim after synth/save/reopen, linked sound via audio tab and Datos.";
const std::string TrimPass = "AUDIO_TRIM_GPU_PASS: all eight audio editors, one-shot/loop modes, numeric fades, "
                             "invalid fades, mode persistence, undo/cancel and reusable sounds.";
// The order counts: the full run joins these names into the expected announcements and compares
// them as one string.
const std::vector<std::string> CaptureNames{
    "loop-button",     "loop-original",   "loop-preview",       "loop-invalid",    "loop-saved",
    "loop-wheel",      "trim-nitro",      "trim-cannon",        "trim-projectile", "trim-explosion",
    "trim-tombstone",  "trim-sound",      "trim-sound-loop",    "audio-source-linked"};

// The lines of the text that the test keeps, each with its newline.
std::string Kept(const std::string& text, const std::function<bool(std::string_view)>& keep)
{
    std::istringstream stream(text);
    std::string kept;
    // A last line without a newline still gains one, and empty text gives an empty result, so
    // expected strings can be built as line plus newline throughout.
    for (std::string line; std::getline(stream, line);)
        if (keep(line)) kept += line + "\n";
    return kept;
}

std::string LinesFrom(const std::string& text, std::string_view prefix)
{
    return Kept(text, [&](std::string_view line) { return line.starts_with(prefix); });
}

// The scenario's pass lines, in their order.
std::string AudioPassLines(const std::string& text)
{
    // Matches by shape and not by the three known texts, so an unexpected audio pass line also
    // breaks the comparison. Failure texts such as "AUDIO_LOOP_GPU: " lack the "_PASS" part and
    // are left out.
    return Kept(text, [](std::string_view line) {
        return line.starts_with("AUDIO_") && line.find("_GPU_PASS: ") != std::string_view::npos;
    });
}

TEST(AudioLoopSmokeLayout, TheScriptedTargetsAreTheEditorsRectangles)
{
    // Field takes the loop mode first, then the index. Loop field 2 starts 640 right of field 0
    // and one-shot field 3 starts 720 right of its field 0, yet both end at x 1032 (800 + 232 and
    // 880 + 152).
    const struct {
        const char* Name;
        Rectangle Actual;
        Rectangle Expected;
    } cases[] = {
        {"waveform", LoopEditor::Waveform, {160, 270, 960, 160}},
        {"listen", LoopEditor::ListenButton, {160, 592, 260, 44}},
        {"use all", LoopEditor::UseAllButton, {440, 592, 210, 44}},
        {"cancel", LoopEditor::CancelButton, {760, 592, 160, 44}},
        {"apply", LoopEditor::ApplyButton, {940, 592, 180, 44}},
        {"mode toggle", LoopEditor::ModeToggle, {800, 168, 320, 40}},
        {"loop field 0", LoopEditor::Field(true, 0), {160, 480, 232, 42}},
        {"loop field 2", LoopEditor::Field(true, 2), {800, 480, 232, 42}},
        {"one-shot field 0", LoopEditor::Field(false, 0), {160, 480, 152, 42}},
        {"one-shot field 3", LoopEditor::Field(false, 3), {880, 480, 152, 42}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.Actual, c.Expected) << c.Name;
    // The drags: an eighth from either edge, on the waveform's middle line.
    const Rectangle wave = LoopEditor::Waveform;
    // 160 + 960 * 0.125 is 280 and 160 + 960 * 0.875 is 1000. Eighths are exact in binary, so
    // plain equality holds.
    EXPECT_EQ(wave.X + wave.Width * 0.125, 280.0);
    EXPECT_EQ(wave.X + wave.Width * 0.875, 1000.0);
    EXPECT_EQ(ScriptedRun::Centre(wave).Y, 350.0f);
    // The source button and the Datos link row take the clicks at their points.
    EXPECT_TRUE(ArticleControls::AudioSource.Contains(1080.0f, 238.0f));
    // The source button's height is checked at two x positions, the fixed 1080 and its own centre,
    // because a click may use either.
    EXPECT_TRUE(ArticleControls::AudioSource.Contains(ScriptedRun::Centre(ArticleControls::AudioSource).X, 238.0f));
    EXPECT_TRUE(ArticleControls::LinkRow(0).Contains(1080.0f, 438.0f));
    EXPECT_EQ(ScriptedRun::Centre(ArticleControls::LinkRow(0)).Y, 438.0f);
}

class AudioLoopSmoke : public ScenarioTest {
protected:
    // Over the shipped garage, whose effects the studio's previews compose.
    std::unique_ptr<CatalogEditorGame> Scenario()
    {
        // This Scenario takes no arguments and hides the inherited one of the same name, so tests
        // built on this fixture get the shipped garage with both flags set.
        return Shipped([](ScriptedCheckProperties& p) {
            p.AudioLoopSmoke = true;
            p.NavigationSmoke = true;
        });
    }

    // Frames until the counter names the step, so every step before it has run; false when it never does.
    bool Before(CatalogEditorGame& game, int step)
    {
        // Stops at the first frame where the counter reaches or passes the step, or after 400
        // frames. The equality below then tells an exact stop from a jump: asked for 16, a counter
        // that leaps to 17 gives false.
        for (int i = 0; i < 400 && game.Scripted().audioLoopStep < step; ++i) Frames(game, 1);
        return game.Scripted().audioLoopStep == step;
    }
};

TEST_F(AudioLoopSmoke, RunsTheThreeDriversToTheirPassLinesAndCaptures)
{
    auto game = Scenario();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    CapturedOutput captured;
    Frames(*game, 10);
    EXPECT_EQ(game->Scripted().audioLoopStep, 0) << "warm-up";

    ASSERT_TRUE(Before(*game, 82));
    const int ended = game->FrameCount();
    // Asking for three more frames must not raise the frame count, which shows that the game has
    // ended and not merely run out of steps.
    Frames(*game, 3);
    EXPECT_EQ(game->FrameCount(), ended);
    const std::string out = captured.Take();

    // One comparison covers the wording, the order and the absence of repeated or extra pass
    // lines.
    EXPECT_EQ(AudioPassLines(out), BasePass + "\n" + SourcePass + "\n" + TrimPass + "\n");
    std::string announced;
    for (const std::string& name : CaptureNames) {
        const fs::path file = folder / "captures" / ("editor-" + name + ".png");
        EXPECT_TRUE(fs::exists(file)) << file;
        announced += "EDITOR_CAPTURE: " + file.string() + "\n";
    }
    // Equality also rejects a capture announced twice, out of order or under a name not in the
    // list.
    EXPECT_EQ(LinesFrom(out, "EDITOR_CAPTURE: "), announced);
}

// ---- A fault planted between two steps fails the next step with its text ---------------------------

struct FaultCase {
    // Also becomes the suffix of the generated test name, so it must be unique and made of letters
    // and digits.
    const char* Name;
    // The step the counter names when the fault is planted.
    int Step;
    // Runs once between two frames, after the counter has reached Step and before that step
    // executes.
    std::function<void(CatalogEditorGame&)> Plant;
    std::string Message;
    // Pass lines expected before the failure, without newlines; an empty list means that none may
    // appear.
    std::vector<std::string> Printed;
};

// TEST_P needs both a fixture and the parameter interface; the fixture side brings Scenario and
// Before.
class AudioLoopFault : public AudioLoopSmoke, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AudioLoopFault, FailsTheNextCheckWithItsTextAndNoLaterPassLine)
{
    const FaultCase& fault = GetParam();
    auto game = Scenario();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    CapturedOutput captured;
    ASSERT_TRUE(Before(*game, fault.Step));
    fault.Plant(*game);
    // The error leaves through the frame call, and 60 frames leave room for a check that comes
    // some frames after the plant.
    const std::string message = MessageOf<IoError>([&] { Frames(*game, 60); });
    const std::string out = captured.Take();
    EXPECT_EQ(message, fault.Message);
    std::string printed;
    for (const std::string& line : fault.Printed) printed += line + "\n";
    EXPECT_EQ(AudioPassLines(out), printed);
}

// The cases fail before the base line (16) and after it (28 and 80). At 80 only the base line is
// out, although trim checks already run at 28: the trim line is held back until after the source
// line.
INSTANTIATE_TEST_SUITE_P(
    Steps, AudioLoopFault,
    ::testing::Values(
        FaultCase{"DraftChangedUnderTheCancel", 16,
                  [](CatalogEditorGame& game) {
                      // The name change plays the part of a cancel that altered the draft, which
                      // is what the check that follows reports.
                      game.ArticleModel().Edit([](NativeArticle& article) { article.Name = "Otro nombre"; }, true);
                  },
                  // The message line keeps the refused start of step 13 until the editor opens again.
                  "AUDIO_LOOP_GPU: cancel mutated draft or leaked audio / Elegí un inicio anterior al fin y un "
                  "suavizado entre 0 y 50 ms. / ",
                  {}},
        FaultCase{"NitroCrossfadeAfterItsCommit", 28,
                  [](CatalogEditorGame& game) { game.Loop().loopCrossfadeMs = 20; },
                  "AUDIO_TRIM_GPU: numeric fades: nitro /  / ", {BasePass}},
        FaultCase{"OnlySavedSoundArchived", 80,
                  [](CatalogEditorGame& game) {
                      // Delete takes no argument, so the current article has to be the sound. A
                      // failed ASSERT here returns from the lambda only, and the frames after the
                      // plant still run.
                      ASSERT_EQ(game.ArticleModel().Current()->Kind, "sound");
                      game.CloseLoopEditor();
                      game.ArticleModel().Delete();
                  },
                  "AUDIO_SOURCE_GPU: catalog link not assigned / ", {BasePass}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Without an audio device -------------------------------------------------------------------------

TEST_F(EditorGameTest, WithoutAnAudioDeviceTheRunFailsAndLeavesNoWorkspace)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "No display to open a window on";
    const fs::path temporary = folder / "tmp";
    // Created up front because the directory iterator at the end throws on a missing folder.
    fs::create_directories(temporary);
    const fs::path captures = folder / "captures";
    // OpenAL Soft has no backend of this name, so no device can open; the "null" driver, by
    // contrast, would give a silent but working one.
    const ProgramResult run =
        RunProgram(KITMOOR_EXECUTABLE, {"--audio-loop-smoke", "--capture", (captures / "editor.png").string()},
                   {{"ALSOFT_DRIVERS", "no-such-driver"},
                    {"TMPDIR", temporary.string()},
                    {"HOME", Home().string()},
                    {"XDG_CONFIG_HOME", std::nullopt},
                    {"XDG_DATA_HOME", std::nullopt}},
                   folder.Path(), 300);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Err.starts_with("IoError: ")) << run.Err;
    // The device failure must come before any audio pass line is printed.
    EXPECT_EQ(AudioPassLines(run.Out), "");
    std::istringstream announced(LinesFrom(run.Out, "EDITOR_CAPTURE: "));
    // Captures are not required here, but an announced one must exist. The path starts after the
    // first ": ", found at 14 in "EDITOR_CAPTURE: ", so substr begins at 16 and a later colon in
    // the path does no harm.
    for (std::string line; std::getline(announced, line);)
        EXPECT_TRUE(fs::exists(line.substr(line.find(": ") + 2))) << line;
    // TMPDIR pointed here, so a workspace that outlived the failed run would be listed.
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary))
        EXPECT_FALSE(entry.path().filename().string().starts_with("vokra-editor-smoke-")) << entry.path();
}

} // namespace
} // namespace kitmoor::testing

/*
 * Runs the loop editor inside the real editor window, with presses, keys and text handed to it as
 * scripted input. A typical test makes an article with a half-second tone, opens the editor, sends
 * input, and then reads the loop state, the draft and the undo history. Together they check that
 * applying is a single change to the draft, that cancelling changes nothing, and that the preview
 * voice starts, restarts and goes away with the editor. The last test starts this program again as
 * a child process to see the editor without an audio device.
 */
#include "tests/loop_editor/LoopEditorWindowTest.h"

#include "support/JsonReader.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace kitmoor::testing {
namespace {

TEST_F(LoopEditorWindowTest, TheModeAndTheFieldsFollowTheKind)
{
    const struct {
        const char* kind;
        bool loop;
    } cases[] = {{"wheel", true}, {"engine", true}, {"cannon", false}};
    for (const auto& c : cases) {
        NewWithWave(c.kind);
        game->OpenLoopEditor();
        ASSERT_TRUE(game->Modes().loopEditor) << c.kind << ": " << game->ArticleStudio().studioError;
        EXPECT_EQ(game->Loop().loopMode, c.loop) << c.kind;
        EXPECT_EQ(LoopEditor::FieldCount(game->Loop().loopMode), c.loop ? 3 : 4) << c.kind;
        // No toggle outside sound articles: a press there is a press on nothing.
        Input(Press(LoopEditor::ModeToggle));
        EXPECT_EQ(game->Loop().loopMode, c.loop) << c.kind;
        game->CloseLoopEditor();
    }

    NewWithWave("sound");
    game->OpenLoopEditor();
    ASSERT_TRUE(game->Modes().loopEditor);
    // A sound article with no stored trim opens as a one-shot, and only this kind lets the toggle
    // switch the mode.
    EXPECT_FALSE(game->Loop().loopMode);
    EXPECT_EQ(game->LoopListenLabel(), "ESCUCHAR UNA VEZ");
    Input(Press(LoopEditor::ModeToggle));
    EXPECT_TRUE(game->Loop().loopMode);
    EXPECT_EQ(game->LoopListenLabel(), "ESCUCHAR LOOP");
    Input(Press(LoopEditor::ModeToggle));
    EXPECT_FALSE(game->Loop().loopMode);
    Frames(*game, 2);
}

TEST_F(LoopEditorWindowTest, ApplyIsOneUndoStepAndSurvivesASave)
{
    NewWithWave("wheel");
    const std::string before = JsonWriter::Compact(Current().Audio.get());
    // Counted before the editor opens, so any step added by opening, typing or committing a field
    // would show up.
    const std::size_t undo = Articles().UndoCount();
    game->OpenLoopEditor();
    Input(Press(game->LoopField(0)));
    Type("0.10006");
    // Pressing another field commits the text of the first; the press on Apply does the same for
    // the 12.
    Input(Press(game->LoopField(2)));
    Type("12");
    Input(Press(LoopEditor::ApplyButton));

    EXPECT_FALSE(game->Modes().loopEditor);
    EXPECT_EQ(Articles().UndoCount(), undo + 1);
    EXPECT_EQ(Articles().Notice(), "RECORTE APLICADO · GUARDÁ PARA GENERAR Y COMPARTIR EL WAV DEL JUEGO");
    const JsonNode* audio = Current().Audio.get();
    // Half a second at 8 kHz is 4000 frames, and 0.10006 s is frame 800.48, stored as frame 800.
    EXPECT_EQ(audio->Get("loopStart")->GetDouble(), 800.0 / 4000);
    EXPECT_EQ(audio->Get("loopEnd")->GetDouble(), 1.0);
    EXPECT_EQ(audio->Get("loopFadeMs")->GetDouble(), 12.0);
    EXPECT_TRUE(audio->Get("trimLoop")->GetBoolean());
    // The trim names the wave it was made for; loading ignores stored values whose source is
    // another wave.
    EXPECT_EQ(audio->Get("loopSource")->GetString(), *Current().Sound);

    Articles().Undo();
    EXPECT_EQ(JsonWriter::Compact(Current().Audio.get()), before);
    // Passing true redoes the step, so that the trimmed version is the one saved below.
    Articles().Undo(true);

    const std::string id = SaveAs("Rueda recortada");
    // Reloading and opening by id makes the values come from the saved article instead of the
    // draft in memory.
    Articles().Reload();
    Articles().Open(id);
    game->OpenLoopEditor();
    ASSERT_TRUE(game->Modes().loopEditor);
    EXPECT_EQ(game->Loop().loopStartFraction, 800.0 / 4000);
    EXPECT_EQ(game->Loop().loopCrossfadeMs, 12.0);
    Frames(*game, 2);
}

TEST_F(LoopEditorWindowTest, CancelKeepsTheDraftAndTheHistoryAndStopsThePreview)
{
    NewWithWave("cannon");
    const std::string draft = Draft();
    const std::size_t undo = Articles().UndoCount();
    game->OpenLoopEditor();
    Input(Confirm());
    ASSERT_TRUE(game->LoopPreviewPlaying()) << game->Loop().loopNotice;
    // Together with the playing preview and the unfinished text below, this handle press gives
    // Cancel every kind of pending work to drop.
    Input(Press(LoopEditor::Waveform.X + 480.0f, 350));
    Input(Idle());
    Input(Press(game->LoopField(3)));
    Type("40");
    Input(Press(LoopEditor::CancelButton));

    EXPECT_FALSE(game->Modes().loopEditor);
    EXPECT_FALSE(game->Loop().loopPreviewVoice);
    EXPECT_EQ(Draft(), draft);
    EXPECT_EQ(Articles().UndoCount(), undo);
    // Opening again starts from the article's values, so nothing of the cancelled session may
    // show.
    game->OpenLoopEditor();
    EXPECT_EQ(game->Loop().loopEndFraction, 1.0);
    EXPECT_EQ(game->Loop().loopFadeOutMs, 0.0);
    // Escape closes too, once no field is being typed.
    Input(Press(game->LoopField(0)));
    // The first Cancel only leaves the field; the editor closes on the second.
    Input(Cancel());
    EXPECT_TRUE(game->Modes().loopEditor);
    EXPECT_EQ(game->Loop().loopActiveField, -1);
    Input(Cancel());
    EXPECT_FALSE(game->Modes().loopEditor);
}

TEST_F(LoopEditorWindowTest, EnterStartsAndStopsAPreviewLoopedOnlyInLoopMode)
{
    for (const char* kind : {"wheel", "cannon"}) {
        NewWithWave(kind);
        game->OpenLoopEditor();
        Input(Confirm());
        ASSERT_TRUE(game->LoopPreviewPlaying()) << kind << ": " << game->Loop().loopNotice;
        EXPECT_EQ(game->LoopListenLabel(), "DETENER");
        EXPECT_EQ(game->Loop().loopPreviewVoice->IsLooped(), std::string(kind) == "wheel");
        EXPECT_FLOAT_EQ(game->Loop().loopPreviewVoice->Volume(), 0.5f * 0.24f);
        Input(Confirm());
        EXPECT_FALSE(game->LoopPreviewPlaying()) << kind;
        // Stopping also discards the voice, so a later preview is built from the current span.
        EXPECT_FALSE(game->Loop().loopPreviewVoice) << kind;
        game->CloseLoopEditor();
    }
}

TEST_F(LoopEditorWindowTest, ADragOrACommitRestartsOnlyAPlayingPreview)
{
    NewWithWave("wheel");
    game->OpenLoopEditor();
    // One pixel inside the right edge, so that the press lands on the waveform and nearest the end
    // handle.
    const float endX = LoopEditor::Waveform.X + LoopEditor::Waveform.Width - 1.0f;

    Input(Press(endX, 350));
    EXPECT_EQ(game->Loop().loopDragHandle, 1);
    // The waveform is 960 wide, so 720 is three quarters of the wave.
    Input(Hold(LoopEditor::Waveform.X + 720.0f, 350));
    // Input without a held button ends the drag. No preview was playing before it, so none may
    // start now.
    Input(Idle());
    EXPECT_EQ(game->Loop().loopDragHandle, -1);
    EXPECT_DOUBLE_EQ(game->Loop().loopEndFraction, 0.75);
    EXPECT_FALSE(game->LoopPreviewPlaying());

    Input(Confirm());
    ASSERT_TRUE(game->LoopPreviewPlaying());
    // 700 of 960 is about 0.73, close to the end handle at 0.75, so this press starts a drag and
    // silences the preview until the release.
    Input(Press(LoopEditor::Waveform.X + 700.0f, 350));
    EXPECT_FALSE(game->LoopPreviewPlaying()) << "the selection changes";
    Input(Idle());
    EXPECT_TRUE(game->LoopPreviewPlaying());

    // A step button commits at once, and the playing preview takes the new span.
    Input(Press(LoopEditor::PlusButton(game->LoopField(2))));
    EXPECT_EQ(game->Loop().loopCrossfadeMs, 1.0);
    EXPECT_TRUE(game->LoopPreviewPlaying());
    // Use-all stops it for good.
    Input(Press(LoopEditor::UseAllButton));
    EXPECT_FALSE(game->LoopPreviewPlaying());
    // The whole wave is selected again, and unlike a drag or a step this does not restart the
    // preview.
    EXPECT_EQ(game->Loop().loopEndFraction, 1.0);
}

TEST_F(LoopEditorWindowTest, WithoutAWaveTheEditorStaysClosed)
{
    Articles().Create("wheel");
    game->OpenLoopEditor();
    EXPECT_FALSE(game->Modes().loopEditor);
    EXPECT_EQ(game->ArticleStudio().studioError, "Importá un WAV para recortarlo.");

    NewWithWave("wheel");
    // The article has a wave of its own, but its sound link points to an id that is not saved. The
    // link is what counts, so the editor refuses with another message.
    Articles().LinkSound("sound", "article-00000000000000000000000000000000");
    game->OpenLoopEditor();
    EXPECT_FALSE(game->Modes().loopEditor);
    EXPECT_EQ(game->ArticleStudio().studioError, "Guardá primero el sonido vinculado.");
}

TEST_F(LoopEditorWindowTest, LeavingTheStudioClosesTheEditor)
{
    NewWithWave("wheel");
    game->OpenLoopEditor();
    Input(Confirm());
    // Switching to another kind must close the editor even while a preview plays, and drop the
    // voice with it.
    game->SelectArticleKind(1);
    EXPECT_FALSE(game->Modes().loopEditor);
    EXPECT_FALSE(game->Loop().loopPreviewVoice);
    NewWithWave("cannon");
    game->OpenLoopEditor();
    game->LeaveArticleStudio();
    EXPECT_FALSE(game->Modes().loopEditor);
}

// Runs in the child below only: OpenAL Soft reads its driver list once a process.
TEST_F(LoopEditorWindowTest, NoAudioDeviceChild)
{
    // Only the test below sets this variable; in an ordinary run the test skips, as the process
    // may already have opened a real device.
    if (!std::getenv("KITMOOR_LOOP_NO_DEVICE")) GTEST_SKIP() << "runs in its own process";
    NewWithWave("wheel");
    game->OpenLoopEditor();
    Input(Confirm());
    EXPECT_TRUE(game->Modes().loopEditor);
    EXPECT_FALSE(game->Loop().loopPreviewVoice);
    // Searching backwards from position 0 matches only at the start, so this checks the prefix and
    // leaves the driver's own message open.
    EXPECT_EQ(game->Loop().loopNotice.rfind("Audio no disponible: ", 0), 0u) << game->Loop().loopNotice;
    Frames(*game, 2);
}

TEST(LoopEditorNoDevice, WithoutAudioHardwareThePreviewBecomesTheNotice)
{
    char self[4096] = {};
    // readlink adds no terminating zero. The buffer starts zeroed and one byte is held back, so
    // the path is terminated even when it fills the rest.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    // An unknown driver name opens no device, as on a machine without a sound card.
    const std::string command = "ALSOFT_DRIVERS=no-such-driver KITMOOR_LOOP_NO_DEVICE=1 '" + std::string(self) +
                                "' --gtest_filter=LoopEditorWindowTest.NoAudioDeviceChild 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, child)) output += buffer;
    // The output is read to its end before closing, so the child cannot block on a full pipe. A
    // status of 0 means that it exited normally without a failed test.
    const int status = pclose(child);
    EXPECT_EQ(status, 0) << output;
    if (output.find("No display to open a window on") != std::string::npos) GTEST_SKIP() << "no display";
    // A skipped test also exits with 0, so the status alone proves little; this line appears only
    // if the child's test really ran and passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
} // namespace kitmoor::testing

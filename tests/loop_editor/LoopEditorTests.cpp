/*
 * Checks the loop editor's rules on a plain state object, without a window or audio device. Load
 * fills the state from an article and a WAV, typing, steps and handle moves change it, and
 * WriteParameters puts the result back into an article. Positions are kept as fractions of the
 * wave but snap to whole frames, while fades and crossfades are in milliseconds. Refused input
 * must leave the stored values alone and explain itself in the notice. Field numbers depend on the
 * mode: 0 and 1 are start and end, 2 is the crossfade of a loop or the fade-in of a one-shot, and
 * 3 is the one-shot's fade-out.
 */
#include "editor/article/LoopEditor.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// A mono 16-bit WAV of `frames` frames at `rate`, a ramp so the peaks are not flat.
std::vector<std::uint8_t> Wav(int frames, int rate = 8000)
{
    // The ramp runs from -10000 to at most 9999, inside the 16-bit range, and starts again about
    // every 206 frames.
    std::vector<int> samples;
    for (int i = 0; i < frames; ++i) samples.push_back((i * 97) % 20000 - 10000);
    return PcmWav(samples, 1, 16, rate);
}

NativeArticle Article(const char* kind, const char* audio = "{}")
{
    NativeArticle article;
    article.Kind = kind;
    article.Audio = JsonReader::Parse(audio);
    return article;
}

// An editor open on one second at 8 kHz: 8000 frames.
class LoopEditorTest : public ::testing::Test {
protected:
    // A wheel opens in loop mode, so field 2 is the crossfade until a test opens another kind.
    void SetUp() override { Open("wheel", 8000); }

    void Open(const char* kind, int frames, const char* audio = "{}")
    {
        LoopEditor::Load(state, Article(kind, audio), Wav(frames), "a.wav");
    }

    // Types the text into field i from its shown value and commits it.
    bool Enter(int i, const std::string& text)
    {
        // BeginTyping loads the shown value and marks it for replacement, so the first character
        // typed drops it. A refused Commit returns false and leaves the field active.
        LoopEditor::BeginTyping(state, i);
        for (char c : text) LoopEditor::Type(state, static_cast<unsigned char>(c));
        return LoopEditor::Commit(state);
    }

    LoopEditorState state;
};

TEST_F(LoopEditorTest, AnEndOfLessThanOneFrameIsRefusedAndChangesNothing)
{
    // 0.0001 s is 0.8 frames at 8 kHz, which rounds to one frame, and a span needs two.
    EXPECT_FALSE(Enter(1, "0.0001"));
    EXPECT_EQ(state.loopNotice, "El tramo debe contener al menos dos muestras.");
    EXPECT_EQ(state.loopEndFraction, 1.0);
    EXPECT_EQ(state.loopActiveField, 1);
}

TEST_F(LoopEditorTest, AnEndOfOneAndAHalfFramesIsKeptAsExactlyTwo)
{
    // 0.0002 s is 1.6 frames at 8 kHz.
    ASSERT_TRUE(Enter(1, "0.0002"));
    EXPECT_EQ(state.loopEndFraction, 2.0 / 8000);
    EXPECT_EQ(state.loopStartFraction, 0.0);
    EXPECT_EQ(state.loopNotice, "");
}

TEST_F(LoopEditorTest, AFadeLongerThanTheKeptSpanIsRefusedAndTheOldOneStays)
{
    Open("cannon", 8000);
    state.loopStartFraction = 0.125;
    state.loopEndFraction = 0.875;
    ASSERT_TRUE(Enter(2, "100"));
    ASSERT_TRUE(Enter(3, "200"));
    // 800 ms out of a 750 ms span.
    EXPECT_FALSE(Enter(3, "800"));
    EXPECT_EQ(state.loopNotice, "El fundido no puede durar más que el tramo. Reducilo o ampliá el recorte.");
    EXPECT_EQ(state.loopFadeOutMs, 200.0);
    EXPECT_EQ(state.loopFadeInMs, 100.0);
    EXPECT_EQ(state.loopActiveField, 3);
    // A fade as long as the span is allowed. Each fade is measured alone: 100 ms in and 750 ms out
    // overlap within 750 ms and still pass.
    EXPECT_TRUE(Enter(3, "750"));
    EXPECT_EQ(state.loopFadeOutMs, 750.0);
}

TEST_F(LoopEditorTest, TypedTimesAreStoredOnWholeFrames)
{
    // 0.10006 s is frame 800.48; 0,125 s is frame 1000 exactly.
    ASSERT_TRUE(Enter(0, "0.10006"));
    EXPECT_EQ(state.loopStartFraction, 800.0 / 8000);
    // A successful commit closes the field and empties its text; -1 means that no field is active.
    EXPECT_EQ(state.loopActiveField, -1);
    EXPECT_EQ(state.loopText, "");
    // Spaces around the number are ignored and a comma works as the decimal sign.
    ASSERT_TRUE(Enter(1, " 0,125 "));
    EXPECT_EQ(state.loopEndFraction, 1000.0 / 8000);
    EXPECT_DOUBLE_EQ(LoopEditor::Value(state, 1), 0.125);
}

TEST_F(LoopEditorTest, TextThatIsNoFiniteNumberKeepsTheFieldActive)
{
    // Each text fails in its own way: no number, blank, too large for a double, not finite, and
    // valid only up to its second point.
    for (const char* text : {"abc", " ", "1e999", "NaN", "0.1.2"}) {
        // Emptied on each pass, so a notice left by the previous text cannot satisfy the check.
        state.loopNotice.clear();
        EXPECT_FALSE(Enter(0, text)) << text;
        EXPECT_EQ(state.loopNotice, "Ingresá un número válido.") << text;
        EXPECT_EQ(state.loopActiveField, 0) << text;
        EXPECT_EQ(state.loopStartFraction, 0.0) << text;
    }
    // Negative zero compares equal to zero, so it counts as a valid start.
    EXPECT_TRUE(Enter(0, "-0"));
}

TEST_F(LoopEditorTest, RefusedFadesAndCrossfadesChangeNothing)
{
    // A crossfade may last 50 ms at most, far less than the 5000 ms allowed for a fade.
    EXPECT_FALSE(Enter(2, "60"));
    EXPECT_EQ(state.loopNotice, "Elegí un inicio anterior al fin y un suavizado entre 0 y 50 ms.");
    EXPECT_EQ(state.loopCrossfadeMs, 0.0);

    // A cannon opens as a one-shot, which turns field 2 into the fade-in and adds field 3.
    Open("cannon", 8000);
    ASSERT_FALSE(state.loopMode);
    EXPECT_FALSE(Enter(3, "6000"));
    EXPECT_EQ(state.loopNotice, "Cada fundido debe estar entre 0 y 5000 ms.");
    EXPECT_EQ(state.loopFadeOutMs, 0.0);
    // A one-shot's crossfade is not checked against its own field.
    state.loopCrossfadeMs = 60;
    EXPECT_TRUE(Enter(2, "250"));
    EXPECT_EQ(state.loopFadeInMs, 250.0);
    EXPECT_EQ(state.loopCrossfadeMs, 60.0);
}

TEST_F(LoopEditorTest, AOneShotTakesFadesOfExactlyFiveSecondsAndNoMore)
{
    // Six seconds of wave leave room for a fade of 5000 ms; on a shorter one the span rule would
    // refuse it before the limit could be seen.
    Open("cannon", 6 * 8000);
    ASSERT_FALSE(state.loopMode);
    EXPECT_TRUE(Enter(2, "5000"));
    EXPECT_TRUE(Enter(3, "5000"));
    EXPECT_EQ(state.loopFadeInMs, 5000.0);
    EXPECT_EQ(state.loopFadeOutMs, 5000.0);
    for (int field : {2, 3}) {
        EXPECT_FALSE(Enter(field, "5000.5")) << field;
        EXPECT_EQ(state.loopNotice, "Cada fundido debe estar entre 0 y 5000 ms.") << field;
    }
    EXPECT_EQ(state.loopFadeInMs, 5000.0);
    EXPECT_EQ(state.loopFadeOutMs, 5000.0);
}

TEST_F(LoopEditorTest, HandlesStopTwoFramesFromEachOther)
{
    state.loopStartFraction = 0.25;
    state.loopSelectedHandle = 1;
    // The target lies before the wave, so the end stops at the closest place allowed: two frames
    // after the start.
    LoopEditor::MoveHandle(state, -0.4);
    EXPECT_DOUBLE_EQ(state.loopEndFraction, 0.25 + 2.0 / 8000);

    state.loopEndFraction = 0.5;
    state.loopSelectedHandle = 0;
    // The mirrored case: a target past the wave leaves the start two frames before the end.
    LoopEditor::MoveHandle(state, 3);
    EXPECT_DOUBLE_EQ(state.loopStartFraction, 0.5 - 2.0 / 8000);
}

TEST_F(LoopEditorTest, HandlesSnapToTheNearestFrameTiesToEven)
{
    // With 16 frames, one frame is 1/16, which a double holds exactly, so the results can be
    // compared for equality.
    Open("wheel", 16);
    state.loopSelectedHandle = 1;
    const struct {
        double frames;
        double expected;
    } cases[] = {{4.5, 4}, {5.5, 6}, {7.4, 7}, {7.6, 8}, {16.5, 16}};
    for (const auto& c : cases) {
        LoopEditor::MoveHandle(state, c.frames / 16);
        EXPECT_EQ(state.loopEndFraction, c.expected / 16) << c.frames;
    }
    state.loopNotice = "old";
    // Moving a handle clears an old notice, as its message may no longer fit the new span.
    LoopEditor::MoveHandle(state, 0.5);
    EXPECT_EQ(state.loopNotice, "");
}

TEST_F(LoopEditorTest, AHandleWithNoRoomGoesToItsEndOfTheWave)
{
    // Hand-edited spans narrower than two frames or outside the WAV leave no clamp range.
    state.loopSelectedHandle = 0;
    // The start would have to lie two frames before frame 1, which is below zero. With no valid
    // position left it goes to 0, whatever the target.
    state.loopEndFraction = 1.0 / 8000;
    LoopEditor::MoveHandle(state, 0.3);
    EXPECT_EQ(state.loopStartFraction, 0.0);

    // A start of 1.2 pushes the lowest allowed end past the wave, so the end goes to 1.
    state.loopStartFraction = 1.2;
    state.loopSelectedHandle = 1;
    LoopEditor::MoveHandle(state, 0.3);
    EXPECT_EQ(state.loopEndFraction, 1.0);
}

TEST(LoopEditorHandles, APressPicksTheNearerHandleAndATiePicksTheStart)
{
    EXPECT_EQ(LoopEditor::PickHandle(0.1, 0.2, 0.6), 0);
    EXPECT_EQ(LoopEditor::PickHandle(0.5, 0.2, 0.6), 1);
    // 0.4 is 0.15 away from both handles, and the tie goes to the start.
    EXPECT_EQ(LoopEditor::PickHandle(0.4, 0.25, 0.55), 0);
    // When both handles share a place the distances are equal on either side, so even a press to
    // their right picks the start.
    EXPECT_EQ(LoopEditor::PickHandle(0.9, 0.3, 0.3), 0);
}

TEST(LoopEditorFields, LoopAndOneShotRowsSpanTheWaveform)
{
    EXPECT_EQ(LoopEditor::FieldCount(true), 3);
    EXPECT_EQ(LoopEditor::FieldCount(false), 4);
    EXPECT_EQ(LoopEditor::Field(true, 2), Rectangle(800, 480, 232, 42));
    EXPECT_EQ(LoopEditor::Field(false, 3), Rectangle(880, 480, 152, 42));
    EXPECT_EQ(LoopEditor::MinusButton(LoopEditor::Field(true, 0)), Rectangle(398, 480, 30, 42));
    EXPECT_EQ(LoopEditor::PlusButton(LoopEditor::Field(false, 3)), Rectangle(1073, 480, 30, 42));
    // Both layouts must end at the same x. The last field ends at 1032 either way (800 + 232 or
    // 880 + 152), and its plus button starts 41 further on and is 30 wide, which gives 1103.
    EXPECT_EQ(LoopEditor::PlusButton(LoopEditor::Field(false, 3)).Right(), 1103);
    EXPECT_EQ(LoopEditor::PlusButton(LoopEditor::Field(true, 2)).Right(), 1103);
}

TEST_F(LoopEditorTest, TypingReplacesOnceStopsAt24AndIgnoresControls)
{
    LoopEditor::Type(state, U'5');
    EXPECT_EQ(state.loopText, "") << "no field active";
    LoopEditor::BeginTyping(state, 1);
    EXPECT_EQ(state.loopText, "1");
    EXPECT_TRUE(state.loopReplaceText);
    // Typing in the end field also selects the end handle.
    EXPECT_EQ(state.loopSelectedHandle, 1);
    // An ignored control character does not use up the pending replacement: the "0" typed next
    // still replaces the whole "1".
    LoopEditor::Type(state, U'\t');
    EXPECT_EQ(state.loopText, "1");
    LoopEditor::Type(state, U'0');
    LoopEditor::Type(state, U'.');
    EXPECT_EQ(state.loopText, "0.");
    LoopEditor::Type(state, LoopEditor::Backspace);
    EXPECT_EQ(state.loopText, "0");
    for (int i = 0; i < 30; ++i) LoopEditor::Type(state, U'9');
    // The text already holds one character, so 23 of the 30 nines fit before the limit of 24.
    EXPECT_EQ(state.loopText, "0" + std::string(23, '9'));

    // A replacement waits for room: a full text ignores the character, Backspace empties it.
    state.loopReplaceText = true;
    LoopEditor::Type(state, U'7');
    EXPECT_EQ(state.loopText.size(), 24u);
    LoopEditor::Type(state, LoopEditor::Backspace);
    EXPECT_EQ(state.loopText, "");
}

TEST_F(LoopEditorTest, StepButtonsTypeTheMovedValue)
{
    // A time step is 1 ms: 1 s becomes 0.999 s, which is frame 7992 of 8000. The step only changes
    // the text, so the stored end moves at the commit.
    LoopEditor::StepText(state, 1, -1);
    EXPECT_EQ(state.loopText, "0.999");
    ASSERT_TRUE(LoopEditor::Commit(state));
    EXPECT_EQ(state.loopEndFraction, 7992.0 / 8000);
    // On the crossfade field the same step is again 1 ms, but shown in milliseconds, so 0 becomes
    // 1.
    LoopEditor::StepText(state, 2, 1);
    EXPECT_EQ(state.loopText, "1");
    ASSERT_TRUE(LoopEditor::Commit(state));
    EXPECT_EQ(state.loopCrossfadeMs, 1.0);
}

TEST(LoopEditorLoad, TheModeFollowsTheKindAndStoredValuesNeedTheirWave)
{
    const char* stored = R"({"loopSource":"a.wav","loopStart":0.25,"loopEnd":0.75,"loopFadeMs":10,"trimLoop":true,
                            "trimFadeInMs":5,"trimFadeOutMs":6})";
    // Wheels and engines loop and a cannon does not, even with "trimLoop" stored as true. A sound
    // follows the stored flag, but only when "loopSource" names the loaded wave: with "b.wav", or
    // with no source, the stored values are ignored and the defaults hold.
    const struct {
        const char* kind;
        const char* audio;
        const char* name;
        bool loop;
        double start;
    } cases[] = {
        {"wheel", "{}", "a.wav", true, 0},      {"engine", "{}", "a.wav", true, 0},
        {"cannon", stored, "a.wav", false, 0.25}, {"sound", stored, "a.wav", true, 0.25},
        {"sound", stored, "b.wav", false, 0},   {"sound", R"({"trimLoop":true})", "a.wav", false, 0},
    };
    for (const auto& c : cases) {
        LoopEditorState state;
        // Left over from an earlier session, so the checks below show that Load resets them.
        state.loopActiveField = 2;
        state.loopNotice = "old";
        LoopEditor::Load(state, Article(c.kind, c.audio), Wav(800), c.name);
        EXPECT_EQ(state.loopMode, c.loop) << c.kind << c.audio << c.name;
        EXPECT_EQ(state.loopStartFraction, c.start) << c.kind << c.audio << c.name;
        // The number of peaks is fixed at 960, even for a wave of 800 frames.
        EXPECT_EQ(state.loopPeaks.size(), 960u);
        EXPECT_EQ(state.loopActiveField, -1);
        EXPECT_EQ(state.loopNotice, "");
        EXPECT_EQ(state.loopWaveName, c.name);
        ASSERT_TRUE(state.loopPcm);
        EXPECT_EQ(state.loopPcm->Frames, 800);
    }
    LoopEditorState state;
    LoopEditor::Load(state, Article("cannon", stored), Wav(800), "a.wav");
    EXPECT_EQ(state.loopEndFraction, 0.75);
    EXPECT_EQ(state.loopCrossfadeMs, 10.0);
    EXPECT_EQ(state.loopFadeInMs, 5.0);
    EXPECT_EQ(state.loopFadeOutMs, 6.0);
}

TEST(LoopEditorLoad, ARefusedWaveLeavesTheStateAsItWas)
{
    LoopEditorState state;
    state.loopWaveName = "kept.wav";
    EXPECT_NE(MessageOf<InvalidDataError>(
                  [&] { LoopEditor::Load(state, Article("wheel"), Bytes("not a sound at all, only text"), "x.wav"); }),
              "");
    EXPECT_EQ(state.loopWaveName, "kept.wav");
    EXPECT_FALSE(state.loopPcm);
    // Here the wave is good and the stored parameters are not. The state must still be untouched,
    // so Load has to read everything before it stores anything.
    EXPECT_NE(MessageOf<InvalidDataError>([&] {
                  LoopEditor::Load(state, Article("wheel", R"({"loopSource":"x.wav","loopStart":"half"})"), Wav(800),
                                   "x.wav");
              }),
              "");
    EXPECT_FALSE(state.loopPcm);
}

TEST(LoopEditorApply, WritesTheSevenParametersWhateverTheMode)
{
    LoopEditorState state;
    LoopEditor::Load(state, Article("cannon"), Wav(800), "0123.wav");
    state.loopStartFraction = 0.125;
    state.loopEndFraction = 0.5;
    state.loopCrossfadeMs = 7;
    state.loopFadeInMs = 20;
    state.loopFadeOutMs = 30;
    // Unrelated entries such as the volume survive, and the existing "loopStart" is overwritten in
    // its place while new entries are appended.
    NativeArticle article = Article("cannon", R"({"volume":0.4,"loopStart":0.9})");
    LoopEditor::WriteParameters(state, article);
    EXPECT_EQ(JsonWriter::Compact(article.Audio.get()),
              R"({"volume":0.4,"loopStart":0.125,"loopSource":"0123.wav","loopEnd":0.5,"loopFadeMs":7,)"
              R"("trimLoop":false,"trimFadeInMs":20,"trimFadeOutMs":30})");
    // Without an audio object, one is created that holds just the seven parameters.
    article.Audio.reset();
    LoopEditor::WriteParameters(state, article);
    ASSERT_TRUE(article.Audio && article.Audio->IsObject());
    EXPECT_EQ(article.Audio->Count(), 7u);
}

TEST(LoopEditorRange, ALoopIgnoresFadesAndAOneShotItsCrossfade)
{
    const LoopAudio::Pcm pcm{8000, 1, 16, 44, 8000};
    // With 8000 frames, 0.25 and 0.75 become frames 2000 and 6000, and 10 ms becomes 80 frames.
    // The fades of 9999 would be over the limit in a one-shot, whose own crossfade of 99 is
    // ignored in turn and gives 0 frames.
    EXPECT_EQ(LoopEditor::ValidateRange(pcm, true, 0.25, 0.75, 10, 9999, 9999), (LoopAudio::Frames{2000, 6000, 80}));
    EXPECT_EQ(LoopEditor::ValidateRange(pcm, false, 0.25, 0.75, 99, 100, 200), (LoopAudio::Frames{2000, 6000, 0}));
    // The fades are measured against what the span keeps.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopEditor::ValidateRange(pcm, false, 0, 0.1, 0, 101, 0); }),
              "El fundido no puede durar más que el tramo. Reducilo o ampliá el recorte.");
    // A tenth of the second is 100 ms, so a fade of 100 just fits; the empty message means that
    // nothing was thrown.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopEditor::ValidateRange(pcm, false, 0, 0.1, 0, 100, 0); }), "");
}

TEST(LoopEditorClear, ForgetsTheWaveAndEveryGesture)
{
    LoopEditorState state;
    LoopEditor::Load(state, Article("wheel"), Wav(800), "a.wav");
    // These gesture values differ from their resting state, so the checks prove that Clear resets
    // them.
    state.loopDragHandle = 1;
    state.loopActiveField = 0;
    state.loopResumeAfterDrag = true;
    LoopEditor::Clear(state);
    EXPECT_TRUE(state.loopWave.empty());
    EXPECT_TRUE(state.loopPeaks.empty());
    EXPECT_FALSE(state.loopPcm);
    EXPECT_EQ(state.loopDragHandle, -1);
    EXPECT_EQ(state.loopActiveField, -1);
    EXPECT_FALSE(state.loopResumeAfterDrag);
}

} // namespace
} // namespace kitmoor::testing

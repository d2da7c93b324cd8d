#pragma once

#include "editor/article/LoopAudio.h"
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "framework/math/Rectangle.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kitmoor {

// The trim and loop editor's state while it is open; whether it is open is the frame's loopEditor
// flag. Fractions are of the whole WAV, durations in milliseconds.
struct LoopEditorState {
    std::vector<std::uint8_t> loopWave;
    // Written to the article's loopSource on apply.
    std::string loopWaveName;
    std::optional<LoopAudio::Pcm> loopPcm;
    // One bin per pixel column of the waveform.
    std::vector<float> loopPeaks;
    double loopStartFraction = 0;
    double loopEndFraction = 1;
    double loopCrossfadeMs = 0;
    double loopFadeInMs = 0;
    double loopFadeOutMs = 0;
    // A loop with its crossfade, else a one-shot with its fades.
    bool loopMode = false;
    std::string loopText;
    // The next typed character replaces the whole text.
    bool loopReplaceText = false;
    int loopActiveField = -1;
    // 0 start, 1 end, -1 none.
    int loopDragHandle = -1;
    // Moved by the arrow keys.
    int loopSelectedHandle = 0;
    // The preview was playing when the drag began.
    bool loopResumeAfterDrag = false;
    std::string loopNotice;
    std::unique_ptr<SoundEffect> loopPreviewSound;
    std::unique_ptr<SoundEffectInstance> loopPreviewVoice;
};

// The editor's decisions, drawing nothing: field geometry and values, typing, the checks of a span,
// handle moves and the parameters an apply writes.
struct LoopEditor {
    static constexpr int PeakBins = 960;
    static constexpr std::size_t TextUnits = 24;
    static constexpr char32_t Backspace = 8;
    // Seconds of one "-" or "+" on a time and of one arrow step, ten times that with Shift held.
    static constexpr double TimeStep = 0.001;
    static constexpr double ShiftTimeStep = 0.01;
    // Milliseconds of one "-" or "+" on a duration.
    static constexpr double DurationStep = 1;
    static constexpr std::string_view NumberMessage = "Ingresá un número válido.";

    // The waveform spans 960 px from x = 160; a handle's fraction is (x - 160) / 960.
    static constexpr Rectangle Waveform{160, 270, 960, 160};
    static constexpr Rectangle WaveformHitArea{148, 250, 984, 200};
    static constexpr Rectangle ListenButton{160, 592, 260, 44};
    static constexpr Rectangle UseAllButton{440, 592, 210, 44};
    static constexpr Rectangle CancelButton{760, 592, 160, 44};
    static constexpr Rectangle ApplyButton{940, 592, 180, 44};
    static constexpr Rectangle ModeToggle{800, 168, 320, 40};

    static int FieldCount(bool loopMode) { return loopMode ? 3 : 4; }
    static Rectangle Field(bool loopMode, int i);
    static Rectangle MinusButton(Rectangle field);
    static Rectangle PlusButton(Rectangle field);
    // Seconds for the two times, milliseconds for the durations; 0 without a WAV.
    static double Value(const LoopEditorState& state, int i);
    // What "-" and "+" change field i by.
    static double Step(int i) { return i < 2 ? TimeStep : DurationStep; }
    static double Fraction(float pointerX) { return (pointerX - Waveform.X) / Waveform.Width; }

    // The frames a span keeps, or the range or fade error: a loop is checked with its crossfade
    // and no fades, a one-shot with its fades and no crossfade.
    static LoopAudio::Frames ValidateRange(const LoopAudio::Pcm& pcm, bool loopMode, double start, double end,
                                           double crossfadeMs, double fadeInMs, double fadeOutMs);

    // Starts an open editor on the WAV: its layout and peaks, the stored parameters when they were
    // made for this file, the article's mode, nothing typed or dragged. Throws the reader's errors.
    static void Load(LoopEditorState& state, const NativeArticle& article, std::vector<std::uint8_t> wave,
                     std::string waveName);
    // Forgets the WAV and every gesture; the preview is the caller's to stop first.
    static void Clear(LoopEditorState& state);

    // One typed character into the active field.
    static void Type(LoopEditorState& state, char32_t character);
    // Starts typing field i from its shown value.
    static void BeginTyping(LoopEditorState& state, int i);
    // Field i typed as its value moved by one step in direction -1 or 1, ready to commit.
    static void StepText(LoopEditorState& state, int i, int direction);
    // Takes the typed value: a time is stored as the whole frame the span check gave. False with
    // the notice set when the text is no number or the span is refused; then nothing changes.
    static bool Commit(LoopEditorState& state);
    // Moves the selected handle to the nearest whole frame, at least two frames from the other.
    static void MoveHandle(LoopEditorState& state, double fraction);
    // The handle nearer the fraction; a tie picks the start.
    static int PickHandle(double fraction, double start, double end);
    // The whole WAV, no crossfade and no fades.
    static void UseAll(LoopEditorState& state);
    // The seven parameters an apply writes into the article's audio object, whatever the mode; an
    // article without one gets it.
    static void WriteParameters(const LoopEditorState& state, NativeArticle& article);
};

} // namespace kitmoor

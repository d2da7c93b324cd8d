/*
 * Turns typing, stepping and handle moves into a trim or loop span, and carries that span between
 * an article's audio object and the editor state. Load fills the state, BeginTyping or StepText
 * puts a field's value into loopText, Type edits it, and Commit parses, checks and stores it.
 * MoveHandle and UseAll write the bounds directly, without the span check. Bounds are held as
 * fractions of the WAV while the fields show seconds, so conversions go through the duration in
 * loopPcm. WriteParameters copies the stored values as they stand, so a pending text has to be
 * committed first.
 */
#include "editor/article/LoopEditor.h"

#include "editor/vehicle/TypedText.h"
#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace kitmoor {

namespace {

// Five decimals resolve 10 µs, finer than one frame at 48 kHz (about 20.8 µs), so neighbouring
// frames still show as different times.
constexpr std::string_view TypedFormat = "0.#####";

double Duration(const LoopEditorState& state) { return state.loopPcm ? state.loopPcm->Duration() : 0; }

} // namespace

Rectangle LoopEditor::Field(bool loopMode, int i)
{
    // The pitch must exceed the field width plus the 71 px its two buttons take, or they overlap
    // the next field. Both layouts end at x = 1103: 800 + 232 + 71 for a loop, 880 + 152 + 71 for
    // a one-shot.
    const int pitch = loopMode ? 320 : 240;
    return Rectangle(160 + i * pitch, 480, loopMode ? 232 : 152, 42);
}

Rectangle LoopEditor::MinusButton(Rectangle field)
{
    return Rectangle(field.X + field.Width + 6, field.Y, 30, field.Height);
}

Rectangle LoopEditor::PlusButton(Rectangle field)
{
    return Rectangle(field.X + field.Width + 41, field.Y, 30, field.Height);
}

double LoopEditor::Value(const LoopEditorState& state, int i)
{
    switch (i) {
    case 0: return state.loopStartFraction * Duration(state);
    case 1: return state.loopEndFraction * Duration(state);
    // Index 2 changes meaning with the mode, and Commit has to make the same choice when it stores
    // the value.
    case 2: return state.loopMode ? state.loopCrossfadeMs : state.loopFadeInMs;
    default: return state.loopFadeOutMs;
    }
}

LoopAudio::Frames LoopEditor::ValidateRange(const LoopAudio::Pcm& pcm, bool loopMode, double start, double end,
                                            double crossfadeMs, double fadeInMs, double fadeOutMs)
{
    const LoopAudio::Frames frames = LoopAudio::Selection(pcm, start, end, loopMode ? crossfadeMs : 0);
    // Blended frames count once in the result: a span of 44100 frames with a crossfade of 4410
    // leaves 39690.
    const std::int32_t output = frames.End - frames.First - frames.Crossfade;
    if (loopMode) LoopAudio::ValidateFades(pcm, output, 0, 0);
    else LoopAudio::ValidateFades(pcm, output, fadeInMs, fadeOutMs);
    return frames;
}

void LoopEditor::Load(LoopEditorState& state, const NativeArticle& article, std::vector<std::uint8_t> wave,
                      std::string waveName)
{
    const LoopAudio::Pcm pcm = LoopAudio::Read(wave);
    std::vector<float> peaks = LoopAudio::Peaks(wave, PeakBins);
    const bool applies = LoopAudio::Applies(article, waveName);
    // With a null object each Number call below returns its fallback, so parameters made for
    // another WAV open as the whole file without fades.
    const JsonNode* audio = applies ? article.Audio.get() : nullptr;
    const double start = LoopAudio::Number(audio, "loopStart", 0);
    const double end = LoopAudio::Number(audio, "loopEnd", 1);
    const double crossfade = LoopAudio::Number(audio, "loopFadeMs", 0);
    const double fadeIn = LoopAudio::Number(audio, "trimFadeInMs", 0);
    const double fadeOut = LoopAudio::Number(audio, "trimFadeOutMs", 0);
    const std::optional<std::string_view> kind =
        article.Kind ? std::optional<std::string_view>(*article.Kind) : std::nullopt;

    // Nothing is kept until every value has been read, so a refused file leaves the state as it was.
    state.loopWave = std::move(wave);
    state.loopWaveName = std::move(waveName);
    state.loopPcm = pcm;
    state.loopPeaks = std::move(peaks);
    state.loopStartFraction = start;
    state.loopEndFraction = end;
    state.loopCrossfadeMs = crossfade;
    state.loopFadeInMs = fadeIn;
    state.loopFadeOutMs = fadeOut;
    // The stored loop choice counts only when the parameters belong to this WAV; kinds that always
    // repeat ignore it.
    state.loopMode = LoopAudio::Repeats(kind) || (applies && LoopAudio::PrepareLoop(article));
    state.loopResumeAfterDrag = false;
    state.loopDragHandle = -1;
    state.loopActiveField = -1;
    state.loopSelectedHandle = 0;
    state.loopNotice.clear();
    state.loopText.clear();
    state.loopReplaceText = false;
}

// The fractions, name and text stay behind until the next Load. Without loopPcm, Value gives 0 for
// the times, and Commit and MoveHandle change nothing.
void LoopEditor::Clear(LoopEditorState& state)
{
    state.loopResumeAfterDrag = false;
    state.loopDragHandle = -1;
    state.loopActiveField = -1;
    state.loopWave.clear();
    state.loopPcm.reset();
    state.loopPeaks.clear();
}

void LoopEditor::Type(LoopEditorState& state, char32_t character)
{
    if (state.loopActiveField < 0) return;
    if (character == Backspace) {
        // The first Backspace after BeginTyping removes the whole value, as if it were selected;
        // later ones remove one character.
        if (state.loopReplaceText || state.loopText.empty()) state.loopText.clear();
        else TypedText::RemoveLast(state.loopText);
        state.loopReplaceText = false;
        return;
    }
    if (character <= 31 || (character >= 127 && character <= 159) || !TypedText::Scalar(character)) return;
    // The limit counts the text as it stands, before a replacement empties it.
    if (Text::Length(state.loopText) + TypedText::Units(character) > TextUnits) return;
    if (state.loopReplaceText) state.loopText.clear();
    state.loopReplaceText = false;
    TypedText::Append(state.loopText, character);
}

void LoopEditor::BeginTyping(LoopEditorState& state, int i)
{
    state.loopActiveField = i;
    state.loopText = Numbers::Format(Value(state, i), TypedFormat);
    state.loopReplaceText = true;
    // The durations have no handle of their own, so fields 2 and 3 select the end handle.
    state.loopSelectedHandle = std::min(i, 1);
}

void LoopEditor::StepText(LoopEditorState& state, int i, int direction)
{
    state.loopActiveField = i;
    // Steps from the stored value, not from a half-typed text: a start of 0.5 s in direction -1
    // gives "0.499". The stored value itself moves only in Commit.
    state.loopText = Numbers::Format(Value(state, i) + direction * Step(i), TypedFormat);
}

bool LoopEditor::Commit(LoopEditorState& state)
{
    const int field = state.loopActiveField;
    if (field < 0 || !state.loopPcm) return true;
    std::string text = state.loopText;
    // A decimal comma is accepted, so "1,5" is read as 1.5.
    std::replace(text.begin(), text.end(), ',', '.');
    const std::optional<double> parsed = Numbers::TryParseDouble(text);
    if (!parsed || !std::isfinite(*parsed)) {
        state.loopNotice = NumberMessage;
        return false;
    }
    const double value = *parsed;
    const LoopAudio::Pcm& pcm = *state.loopPcm;
    const double duration = pcm.Duration();
    // Only the active field takes the typed value; the others keep their stored ones, since the
    // check needs the complete set.
    const double start = field == 0 ? value / duration : state.loopStartFraction;
    const double end = field == 1 ? value / duration : state.loopEndFraction;
    const double crossfade = state.loopMode && field == 2 ? value : state.loopCrossfadeMs;
    const double fadeIn = !state.loopMode && field == 2 ? value : state.loopFadeInMs;
    const double fadeOut = field == 3 ? value : state.loopFadeOutMs;
    LoopAudio::Frames frames;
    try {
        frames = ValidateRange(pcm, state.loopMode, start, end, crossfade, fadeIn, fadeOut);
    } catch (const InvalidDataError& error) {
        state.loopNotice = error.what();
        return false;
    }
    // Both bounds are stored again as whole frames, even when a duration was typed. In a 2 s WAV
    // of 88200 frames, 0.5 s is the fraction 0.25 and becomes 22050 / 88200.
    state.loopStartFraction = static_cast<double>(frames.First) / pcm.Frames;
    state.loopEndFraction = static_cast<double>(frames.End) / pcm.Frames;
    state.loopCrossfadeMs = crossfade;
    state.loopFadeInMs = fadeIn;
    state.loopFadeOutMs = fadeOut;
    state.loopActiveField = -1;
    state.loopText.clear();
    return true;
}

void LoopEditor::MoveHandle(LoopEditorState& state, double fraction)
{
    if (!state.loopPcm) return;
    const double frames = state.loopPcm->Frames;
    const double gap = 2 / frames;
    const double snapped = Numbers::Round(std::clamp(fraction, 0.0, 1.0) * frames) / frames;
    // A hand-edited selection can leave no room between the bounds; the handle then goes to its own
    // end of the WAV, and the span check of an apply names the problem.
    if (state.loopSelectedHandle == 0) {
        // std::clamp is undefined when its lower bound lies above the upper one, so that case is
        // split off first. With 1000 frames the gap is 0.002, and an end at 0.5 holds the start to
        // 0.498 at most.
        const double high = state.loopEndFraction - gap;
        state.loopStartFraction = high < 0 ? 0 : std::clamp(snapped, 0.0, high);
    } else {
        const double low = state.loopStartFraction + gap;
        state.loopEndFraction = low > 1 ? 1 : std::clamp(snapped, low, 1.0);
    }
    state.loopNotice.clear();
}

int LoopEditor::PickHandle(double fraction, double start, double end)
{
    return std::abs(fraction - start) > std::abs(fraction - end) ? 1 : 0;
}

void LoopEditor::UseAll(LoopEditorState& state)
{
    // The mode is left alone, so a loop stays a loop over the whole file.
    state.loopStartFraction = 0;
    state.loopEndFraction = 1;
    state.loopCrossfadeMs = 0;
    state.loopFadeInMs = 0;
    state.loopFadeOutMs = 0;
    state.loopNotice.clear();
}

void LoopEditor::WriteParameters(const LoopEditorState& state, NativeArticle& article)
{
    if (!article.Audio || !article.Audio->IsObject()) article.Audio = JsonNode::Object();
    JsonNode& audio = *article.Audio;
    // The name ties the parameters to this WAV; Load relies on that match before it uses them
    // again.
    audio.Set("loopSource", state.loopWaveName);
    audio.Set("loopStart", state.loopStartFraction);
    audio.Set("loopEnd", state.loopEndFraction);
    audio.Set("loopFadeMs", state.loopCrossfadeMs);
    audio.Set("trimLoop", state.loopMode);
    audio.Set("trimFadeInMs", state.loopFadeInMs);
    audio.Set("trimFadeOutMs", state.loopFadeOutMs);
}

} // namespace kitmoor

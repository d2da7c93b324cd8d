/*
 * Drives the editor's audio trimming and source selection from a script and checks the results.
 * AudioLoopSmokeInput runs one numbered step per call and returns the input the editor acts on
 * next, so what a step presses, drags or confirms is checked in a later step. Steps 0 to 25 cover
 * engine and wheel, then ExtendedAudioSmokeInput takes over for six more kinds, the source check
 * and the exit. The step counter and the reference snapshot live in the shared ScriptedState, so
 * the steps depend on running in order.
 */
#include "editor/article/ArticleControls.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/article/LoopAudio.h"
#include "editor/article/LoopEditor.h"
#include "editor/checks/LoopAudioTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "framework/audio/SoundEffectInstance.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"
#include "support/JsonNode.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"CWL", 1800, "Audio loop smoke timeout"};
constexpr std::string_view LoopTag = "AUDIO_LOOP_GPU";
constexpr std::string_view TrimTag = "AUDIO_TRIM_GPU";
constexpr std::string_view SourceTag = "AUDIO_SOURCE_GPU";
constexpr std::string_view BasePass =
    "AUDIO_LOOP_BASE_GPU_PASS: engine/wheel entry points, waveform handles, precise seconds, validation, looping "
    "audition, cancel, apply/undo/redo, save/reopen original and selection.";
constexpr std::string_view SourcePass =
    "AUDIO_SOURCE_GPU_PASS: explicit source state, non-destructive selector, retained WAV and trim after "
    "synth/save/reopen, linked sound via audio tab and Datos.";
constexpr std::string_view TrimPass =
    "AUDIO_TRIM_GPU_PASS: all eight audio editors, one-shot/loop modes, numeric fades, invalid fades, mode "
    "persistence, undo/cancel and reusable sounds.";

// One second at 8000 Hz.
constexpr int WaveFrames = 8000;
// One past the last case of AudioLoopSmokeInput's switch. A step added there has to move this,
// SourceStep and TrimFinish along with it.
constexpr int ExtendedFirst = 26;
constexpr int StepsPerKind = 9;
// Follows directly after the kind blocks: 26 + 6 kinds * 9 steps = 80. Adding a kind or a step per
// kind without raising this would cut off the last kind.
constexpr int SourceStep = 80;
constexpr int TrimFinish = 81;
// The order sets which steps a kind gets: nitro has 26 to 34, cannon 35 to 43, and sound, the
// last, 71 to 79.
constexpr std::array<std::string_view, 6> ExtendedKinds{"nitro",     "cannon",    "projectile",
                                                        "explosion", "tombstone", "sound"};
// The selection every trimmed article keeps.
constexpr double KeptStart = 0.125;
// With KeptStart this marks frames 1000 and 7000 of 8000. Both fractions are exact in binary and
// fall on whole frames, which lets the checks compare doubles with ==.
constexpr double KeptEnd = 0.875;

using Rules = ArticleStudioRules;

int KindIndex(std::string_view kind)
{
    for (int i = 0; i < Rules::KindCount; ++i)
        if (Rules::Kind(i) == kind) return i;
    throw InvalidArgumentError("Unknown article kind: " + std::string(kind));
}

// Compact JSON of the open article, compared as text to prove that cancel and undo restore the
// draft completely. It is empty when nothing is open, so a comparison means something only once
// Prepare has created an article.
std::string Snapshot(const CatalogEditorGame& game)
{
    const ArticleWorkspace* articles = game.OpenArticleModel();
    if (!articles || !articles->Current()) return "";
    return JsonWriter::Compact(articles->Current()->Json().get());
}

// Throws instead of returning null, so a step that lost its article stops with a clear message.
// Callers fetch the reference again after an undo or a reopen rather than keep it.
const NativeArticle& Current(CatalogEditorGame& game)
{
    const std::optional<NativeArticle>& article = game.ArticleModel().Current();
    if (!article) throw InvalidOperationError("No article is open.");
    return *article;
}

// The check of the loop and trim drivers: the text, the loop editor's message line and the
// studio's notice line.
void Check(const CatalogEditorGame& game, std::string_view tag, bool condition, const std::string& text)
{
    ScriptedRun::Check(tag, condition,
                       text + " / " + game.Loop().loopNotice + " / " + game.ArticleStudio().studioError);
}

void SourceCheck(const CatalogEditorGame& game, bool condition, const std::string& text)
{
    ScriptedRun::Check(SourceTag, condition, text + " / " + game.ArticleStudio().studioError);
}

// A new article of the kind in the studio's audio tab, named and sounding the WAV, one undo step
// after its creation; the extra edit goes into that same step.
std::string Prepare(CatalogEditorGame& game, std::string_view kind, int channels, int bits, const std::string& name,
                    bool pausePreview, const std::function<void(NativeArticle&, const std::string&)>& extra = {})
{
    game.SelectArticleKind(KindIndex(kind));
    ArticleWorkspace& articles = game.ArticleModel();
    articles.Create(kind);
    game.Modes().catalogHomeOn = false;
    if (pausePreview) game.ArticleStudio().previewPlaying = false;
    // The WAV goes into the catalog before the edit because the edit stores the asset string that
    // Put returns. The caller gets the same string back and can later test that the article still
    // holds this sound.
    const std::string asset = articles.Store().Catalog().Put(LoopAudioTests::Wave(channels, bits, WaveFrames), ".wav");
    articles.Edit(
        [&](NativeArticle& article) {
            article.Name = name;
            article.Sound = asset;
            if (extra) extra(article, asset);
        },
        true);
    game.SetArticleTab(ArticleTab::Audio);
    game.RebuildArticle();
    return asset;
}

void ClickControl(CatalogEditorGame& game, Rectangle control)
{
    const Vector2 centre = ScriptedRun::Centre(control);
    game.ArticleClick(centre.X, centre.Y);
}

// Opens the article again by its id, so the checks that follow see what was stored. Callers save
// first. The id is copied out beforehand because Open replaces the article that holds it.
void Reopen(CatalogEditorGame& game)
{
    const std::string id = Current(game).Id.value_or("");
    game.ArticleModel().Open(id);
}

// False when there is no preview voice, whichever mode is asked for, so a missing voice cannot
// pass as a one-shot preview.
bool PreviewLooped(const CatalogEditorGame& game, bool looped)
{
    const SoundEffectInstance* voice = game.Loop().loopPreviewVoice.get();
    return voice && voice->IsLooped() == looped;
}

// The waveform's point at the fraction, on its middle line.
Vector2 OnWave(double fraction)
{
    const Rectangle wave = LoopEditor::Waveform;
    return {static_cast<float>(wave.X + wave.Width * fraction), ScriptedRun::Centre(wave).Y};
}

// One frame of a drag with the button down: pressed is true on the frame that grabs the handle and
// false on the frames that move it.
MenuInput Hold(double fraction, bool pressed) { return MenuInput::PointedAt(OnWave(fraction), pressed, true); }

// Enters the text at once but leaves the confirmation to the returned input, so the value is
// committed after the step ends and can be checked from the next step on.
MenuInput Typed(CatalogEditorGame& game, std::string_view text)
{
    ScriptedRun::Type(game, text);
    return MenuInput::Confirmed();
}

bool HasField(const CatalogEditorGame& game, std::string_view key)
{
    const std::vector<ArticleField> fields = game.AllArticleFields();
    return std::any_of(fields.begin(), fields.end(), [&](const ArticleField& field) { return field.Key == key; });
}

// Gives an empty string when the links are absent, are no object, or hold no string under "sound",
// so callers can test for a link with empty().
std::string LinkedSound(const NativeArticle& article)
{
    const JsonNode* link = article.Links && article.Links->IsObject() ? article.Links->Get("sound") : nullptr;
    return link && link->IsString() ? link->GetString() : "";
}

// The runtime entry's sound has a loop member, and it is false.
bool EntryDoesNotLoop(const NativeArticle& article)
{
    const JsonNode* sound = article.Entry && article.Entry->IsObject() ? article.Entry->Get("sound") : nullptr;
    const JsonNode* loop = sound && sound->IsObject() ? sound->Get("loop") : nullptr;
    return loop && loop->IsBoolean() && !loop->GetBoolean();
}

} // namespace

MenuInput CatalogEditorGame::AudioLoopSmokeInput()
{
    // A held call returns idle input before the counter is touched, so waiting delays a step but
    // does not skip it.
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ScriptedState& s = *scripted_;
    // The handover comes before Consume because the extended driver consumes the step itself.
    // Consuming here as well would take two steps in one call and lose one of them.
    if (s.audioLoopStep >= ExtendedFirst) return ExtendedAudioSmokeInput();
    EditorContext& c = context_;
    LoopEditorState& l = loop_;
    const auto check = [this](bool condition, const std::string& text) { Check(*this, LoopTag, condition, text); };
    const auto field = [this](int i) { return ScriptedRun::Press(LoopField(i)); };

    switch (ScriptedRun::Consume(s.audioLoopStep)) {
    case 0:
        EnterArticleStudio();
        Prepare(*this, "engine", 2, 16, "Motor · loop recortado", true);
        // Reference state for the whole engine part: step 16 compares against it after a cancel
        // and step 23 after an undo.
        s.audioLoopSnapshot = Snapshot(*this);
        check(article_.studioError.empty(), "original WAV with metadata failed preview");
        c.pendingCapture = "loop-button";
        break;
    case 1:
        ClickControl(*this, ArticleControl("loop"));
        check(modes_.loopEditor, "loop button did not open");
        c.pendingCapture = "loop-original";
        break;
    // The start handle from the left edge to an eighth, then the end from the right edge.
    case 2: return Hold(0, true);
    case 3: return Hold(KeptStart, false);
    // The empty input lets go of the button, ending the drag before step 5 reads the value and
    // grabs the other handle.
    case 4: break;
    case 5:
        check(l.loopStartFraction == KeptStart, "start drag failed");
        return Hold(1, true);
    case 6: return Hold(KeptEnd, false);
    case 7: break;
    case 8:
        check(l.loopEndFraction == KeptEnd, "end drag failed");
        return field(2);
    case 9: return Typed(*this, "10");
    case 10:
        check(l.loopCrossfadeMs == 10, "numeric fade failed");
        return ScriptedRun::Press(LoopEditor::ListenButton);
    case 11:
        check(PreviewLooped(*this, true) && LoopPreviewPlaying(), "loop audition not playing");
        c.pendingCapture = "loop-preview";
        break;
    case 12: return field(0);
    // Two seconds, past the end of the one-second WAV.
    case 13: return Typed(*this, "2");
    case 14:
        // A rejected value leaves the field active, posts a notice and keeps the start from the
        // earlier drag.
        check(l.loopActiveField == 0 && !l.loopNotice.empty() && l.loopStartFraction == KeptStart,
              "invalid start accepted");
        c.pendingCapture = "loop-invalid";
        break;
    case 15: return ScriptedRun::Press(LoopEditor::CancelButton);
    case 16:
        // Cancel has to close the editor, drop the preview voice and leave the article's JSON as
        // it was. The editor is then opened again to show that the dragged range was not kept
        // anywhere: it starts at the full 0 to 1.
        check(!modes_.loopEditor && !l.loopPreviewVoice && Snapshot(*this) == s.audioLoopSnapshot,
              "cancel mutated draft or leaked audio");
        OpenLoopEditor();
        check(l.loopStartFraction == 0 && l.loopEndFraction == 1, "canceled range persisted");
        return field(0);
    // Typed with a decimal comma here and a decimal point in step 19, so both spellings are
    // covered. The WAV lasts one second, so the seconds typed equal the fractions checked later.
    case 17: return Typed(*this, "0,125");
    case 18: return field(1);
    case 19: return Typed(*this, "0.875");
    case 20: return field(2);
    case 21: return Typed(*this, "10");
    case 22: return ScriptedRun::Press(LoopEditor::ApplyButton);
    case 23: {
        ArticleWorkspace& articles = ArticleModel();
        check(!modes_.loopEditor && !l.loopPreviewVoice && LoopAudio::Applies(Current(*this), Current(*this).Sound),
              "apply failed");
        // Undo(false) steps back and Undo(true) steps forward again. One step back has to reach
        // the snapshot, which proves that range and crossfade were applied together; the redo then
        // restores them for the save.
        articles.Undo(false);
        check(Snapshot(*this) == s.audioLoopSnapshot, "apply not one undo step");
        articles.Undo(true);
        RebuildArticle();
        SaveArticle();
        check(!articles.Dirty() && article_.studioError.empty(), "save failed");
        Reopen(*this);
        OpenLoopEditor();
        // The frame count shows that the selection is stored beside the sound and not cut into it:
        // the kept span is 6000 frames, yet the reopened WAV still has all 8000.
        check(modes_.loopEditor && l.loopStartFraction == KeptStart && l.loopEndFraction == KeptEnd &&
                  l.loopCrossfadeMs == 10 && l.loopPcm && l.loopPcm->Frames == WaveFrames,
              "reload did not retain original/selection");
        c.pendingCapture = "loop-saved";
        break;
    }
    case 24:
        CloseLoopEditor();
        Prepare(*this, "wheel", 1, 8, "Derrape · loop recortado", false);
        ClickControl(*this, ArticleControl("loop"));
        check(modes_.loopEditor && l.loopPcm && l.loopPcm->Bits == 8, "wheel loop button failed");
        // Writes the editor state directly, since dragging and typing were already covered with
        // engine. This part is about a mono 8-bit WAV.
        l.loopStartFraction = KeptStart;
        l.loopEndFraction = KeptEnd;
        l.loopCrossfadeMs = 10;
        PlayLoopPreview();
        check(LoopPreviewPlaying(), "8-bit mono audition failed");
        c.pendingCapture = "loop-wheel";
        break;
    case 25: {
        ApplyLoopEditor();
        SaveArticle();
        check(!ArticleModel().Dirty() && article_.studioError.empty(), "wheel save failed");
        OpenLoopEditor();
        l.loopStartFraction = 0;
        l.loopEndFraction = 1;
        l.loopCrossfadeMs = 0;
        // 1.6 frames, which the editor keeps as two whole frames.
        l.loopActiveField = 1;
        l.loopText = "0.0002";
        check(CommitLoopText(), "short numeric selection rejected");
        // Moving the start handle to where it already is must leave the short range intact. The
        // end is then expected at 2 / 8000 = 0.00025, not at the typed 0.0002.
        l.loopDragHandle = 0;
        MoveLoopHandle(0);
        // Falls back to 0 without a loaded WAV, and the frames > 0 test then fails the check
        // before the division is reached.
        const int frames = l.loopPcm ? l.loopPcm->Frames : 0;
        check(l.loopStartFraction == 0 && frames > 0 && l.loopEndFraction == 2.0 / frames,
              "sub-frame selection not quantized");
        CloseLoopEditor();
        SuiteRun::Pass(BasePass);
        break;
    }
    default: break;
    }
    return MenuInput();
}

// Maps the step to a kind and a sub-step by dividing by nine. Step 47 gives 47 - 26 = 21, so 21 /
// 9 = 2 selects projectile and 21 % 9 = 3 types its fade-out. The source check and the exit are
// handled first, because their steps lie beyond the table and at() would throw.
MenuInput CatalogEditorGame::ExtendedAudioSmokeInput()
{
    ScriptedState& s = *scripted_;
    const int step = ScriptedRun::Consume(s.audioLoopStep);
    if (step == SourceStep) {
        AudioSourceSmoke();
        context_.pendingCapture = "audio-source-linked";
        return MenuInput();
    }
    if (step >= TrimFinish) {
        // Exit stops the updates that would catch up, so the line is printed once.
        if (step == TrimFinish) SuiteRun::Pass(TrimPass);
        Exit();
        return MenuInput();
    }
    // Keeps earlier steps away from the index: step 10 would give -16 / 9 = -1, which at() rejects
    // after the cast.
    if (step < ExtendedFirst) return MenuInput();

    const std::string kind(ExtendedKinds.at(static_cast<std::size_t>((step - ExtendedFirst) / StepsPerKind)));
    const int j = (step - ExtendedFirst) % StepsPerKind;
    const bool repeats = LoopAudio::Repeats(kind);
    const bool sound = kind == "sound";
    LoopEditorState& l = loop_;
    const auto check = [this](bool condition, const std::string& text) { Check(*this, TrimTag, condition, text); };
    // Repeating kinds have a single crossfade, the others a separate fade-in and fade-out, so the
    // values expected after typing and again after reopening depend on the kind.
    const auto fadesKept = [&] {
        return repeats ? l.loopCrossfadeMs == 10 : l.loopFadeInMs == 100 && l.loopFadeOutMs == 200;
    };

    switch (j) {
    case 0:
        CloseLoopEditor();
        Prepare(*this, kind, 2, 16, std::string(ArticleKinds::Name(kind)) + " · recorte de audio", true);
        check(article_.studioError.empty(), "original preview: " + kind);
        s.audioLoopSnapshot = Snapshot(*this);
        ClickControl(*this, ArticleControl("loop"));
        check(modes_.loopEditor && l.loopMode == repeats, "wrong controls or playback mode: " + kind);
        l.loopStartFraction = KeptStart;
        l.loopEndFraction = KeptEnd;
        return ScriptedRun::Press(LoopField(2));
    case 1: return Typed(*this, repeats ? "10" : "100");
    // Field 2 is the crossfade or the fade-in, and field 3, the fade-out, is used for one-shots.
    // Repeating kinds press listen here and idle in the next step, so both sorts keep to the same
    // nine steps.
    case 2: return ScriptedRun::Press(repeats ? LoopEditor::ListenButton : LoopField(3));
    case 3:
        if (repeats) break;
        return Typed(*this, "200");
    case 4:
        PlayLoopPreview();
        check(fadesKept(), "numeric fades: " + kind);
        check(PreviewLooped(*this, l.loopMode), "preview repeat policy: " + kind);
        if (!repeats) {
            // 200 ms in and 800 ms out overrun the 750 ms span.
            l.loopActiveField = 3;
            l.loopText = "800";
            // The 100 ms fade-in and 800 ms make 900 ms, more than the span, so the commit must
            // fail and leave the 200 ms fade-out typed in step 3.
            const bool taken = CommitLoopText();
            check(!taken && !l.loopNotice.empty() && l.loopFadeOutMs == 200, "oversized fade accepted");
            // Clears what the refused edit left behind, since the notice would otherwise show up
            // in the text of later checks.
            l.loopActiveField = -1;
            l.loopNotice.clear();
        }
        context_.pendingCapture = "trim-" + kind;
        break;
    case 5: {
        ArticleWorkspace& articles = ArticleModel();
        ApplyLoopEditor();
        articles.Undo(false);
        check(Snapshot(*this) == s.audioLoopSnapshot, "undo: " + kind);
        articles.Undo(true);
        RebuildArticle();
        SaveArticle();
        check(!articles.Dirty() && article_.studioError.empty(), "save: " + kind);
        Reopen(*this);
        OpenLoopEditor();
        check(modes_.loopEditor && l.loopStartFraction == KeptStart && l.loopEndFraction == KeptEnd && fadesKept(),
              "reopen: " + kind);
        // The editor stays open for sound, as steps 6 to 8 go on to test it in loop mode. Other
        // kinds close it and idle until their block ends.
        if (sound) return ScriptedRun::Press(LoopEditor::ModeToggle);
        CloseLoopEditor();
        break;
    }
    // The sound kind only, prepared as a loop.
    case 6:
        if (!sound) break;
        check(l.loopMode, "sound mode toggle");
        return ScriptedRun::Press(LoopField(2));
    case 7:
        if (!sound) break;
        return Typed(*this, "10");
    case 8: {
        if (!sound) break;
        PlayLoopPreview();
        check(PreviewLooped(*this, true), "sound loop audition");
        context_.pendingCapture = "trim-sound-loop";
        ApplyLoopEditor();
        SaveArticle();
        Reopen(*this);
        OpenLoopEditor();
        // The loop choice has to survive in the editor while the article's runtime entry still
        // says loop: false, so the two are checked separately.
        check(modes_.loopEditor && l.loopMode && l.loopCrossfadeMs == 10 && EntryDoesNotLoop(Current(*this)),
              "sound mode persistence or runtime policy");
        break;
    }
    default: break;
    }
    return MenuInput();
}

// Runs the whole source scenario within one step by feeding the choice dialog directly instead of
// returning input. The order matters: each choice starts from the source that the previous one
// left selected.
void CatalogEditorGame::AudioSourceSmoke()
{
    NativeChoiceDialog& dialog = context_.choiceDialog;
    const auto check = [this](bool condition, const std::string& text) { SourceCheck(*this, condition, text); };
    const auto source = [this] { ClickControl(*this, ArticleControls::AudioSource); };
    const auto reopen = [this] {
        SaveArticle();
        Reopen(*this);
        RebuildArticle();
    };
    // Moves relative to the row selected on opening, with the sign giving the direction, then
    // confirms. From the synth row, -2 goes back to the imported WAV, and from there 1 reaches the
    // catalog row.
    const auto choose = [&](int moves) {
        for (int i = 0; i < std::abs(moves); ++i) dialog.Update(MenuInput::Moved(0, moves > 0 ? 1 : -1), 0);
        dialog.Update(MenuInput::Confirmed(), 0);
    };

    CloseLoopEditor();
    const std::string wave = Prepare(*this, "wheel", 2, 16, "Rueda con WAV conservado", false,
                                     [](NativeArticle& article, const std::string& asset) {
                                         // Setting members needs an object, so a missing or
                                         // different Audio node is replaced first. The range goes
                                         // in with the sound and is what the later "switch lost
                                         // trim" check expects to find.
                                         if (!article.Audio || !article.Audio->IsObject())
                                             article.Audio = JsonNode::Object();
                                         article.Audio->Set("loopSource", asset);
                                         article.Audio->Set("loopStart", KeptStart);
                                         article.Audio->Set("loopEnd", KeptEnd);
                                     });
    reopen();
    check(ArticleAudioSourceLabel() == "ORIGEN: WAV IMPORTADO" && !HasField(*this, "tone"),
          "reopened WAV displayed synth controls");

    source();
    const std::vector<UiChoice>& rows = dialog.Options();
    // The size is tested first, so a shorter list fails the check instead of being indexed out of
    // range.
    const bool listed = rows.size() == 3 && rows[0].Label == "WAV importado" &&
                        rows[1].Label == "Elegir sonido del catálogo" && rows[2].Label == "Sintetizador" &&
                        dialog.SelectedIndex() == 0;
    check(dialog.IsOpen() && dialog.Title() == "ORIGEN DEL AUDIO" && listed && Current(*this).Sound == wave,
          "opening source selector changed WAV");

    dialog.Update(MenuInput::Cancelled(), 0);
    // Recorded now because the next choice changes the source; the check after it reports both
    // results.
    const bool unchanged = !dialog.IsOpen() && ArticleWorkspace::UsesRecordedAudio(Current(*this));
    source();
    choose(2);
    // Choosing the synth changes which source is in use but must leave Sound pointing at the WAV.
    // That is what makes the later return possible without a new import.
    check(unchanged && !ArticleWorkspace::UsesRecordedAudio(Current(*this)) && Current(*this).Sound == wave &&
              HasField(*this, "tone"),
          "synth choice or original retention");

    reopen();
    source();
    choose(-2);
    check(ArticleWorkspace::UsesRecordedAudio(Current(*this)) && Current(*this).Sound == wave &&
              LinkedSound(Current(*this)).empty(),
          "cannot return to WAV without importing");

    OpenLoopEditor();
    check(modes_.loopEditor && loop_.loopStartFraction == KeptStart && loop_.loopEndFraction == KeptEnd,
          "switch lost trim");
    CloseLoopEditor();

    source();
    choose(1);
    // The picker is a second dialog, its empty choice first.
    check(dialog.IsOpen() && dialog.Title() != "ORIGEN DEL AUDIO" && !dialog.Options().empty(),
          "catalog sound picker not opened");
    // One move down skips the empty choice and takes the first sound listed, so the link checked
    // next cannot be empty.
    choose(1);
    check(!LinkedSound(Current(*this)).empty() && article_.studioError.empty(), "catalog link not assigned");

    reopen();
    check(ArticleAudioSourceLabel() == "ORIGEN: SONIDO DEL CATÁLOGO", "link not retained on reopen");

    SetArticleTab(ArticleTab::Data);
    ClickControl(*this, ArticleControls::LinkRow(0));
    check(dialog.IsOpen(), "Datos sound link missing");
    // Cancelled so that the test of the Data tab's link row leaves the assigned sound alone.
    dialog.Update(MenuInput::Cancelled(), 0);
    SetArticleTab(ArticleTab::Audio);
    SuiteRun::Pass(SourcePass);
}

} // namespace kitmoor

/*
 * Lets the user trim a loaded wave, hear the chosen span and write the trim into the current
 * article. OpenLoopEditor fills loop_, the state that input, preview, drawing and apply all share,
 * and CloseLoopEditor stops the sound and clears it. UpdateLoopEditor takes one frame of input and
 * hands clicks to LoopClick; both change the span as fractions of the wave. Typed text has to pass
 * CommitLoopText before most other actions go on. ApplyLoopEditor validates the span, edits the
 * article and only then closes, while DrawLoopEditor only reads the state.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/LoopEditor.h"
#include "editor/shell/EditorPalette.h"
#include "editor/shell/Refusal.h"
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <sstream>
#include <string>
#include <utility>

namespace kitmoor {

namespace {

using Palette = EditorPalette;

constexpr Color Veil = NativeUi::Ink;
constexpr Color PanelFill = NativeUi::ButtonFill;
constexpr Color FieldFill = EditorPalette::StudioFill;
constexpr Color Band{28, 58, 70};
constexpr Color FieldFrame{64, 58, 84};
constexpr Rectangle Screen{0, 0, 1280, 800};
constexpr Rectangle LoopPanel{120, 100, 1040, 595};
// Scales the article's own volume for listening here; with the fallback volume of 0.5 the preview
// plays at 0.5 * 0.24 = 0.12.
constexpr float PreviewGain = 0.24f;
constexpr std::string_view AppliedNotice = "RECORTE APLICADO · GUARDÁ PARA GENERAR Y COMPARTIR EL WAV DEL JUEGO";
constexpr std::string_view NoWaveMessage = "Importá un WAV para recortarlo.";

bool Inside(Rectangle rectangle, Vector2 point) { return rectangle.Contains(point.X, point.Y); }

// Grows by the given amount on each side, so the centre stays put: a field 100 wide grown by 1 is
// 102 wide and starts one pixel further left.
Rectangle Grown(Rectangle rectangle, int by)
{
    return Rectangle(rectangle.X - by, rectangle.Y - by, rectangle.Width + 2 * by, rectangle.Height + 2 * by);
}

std::string Shown(double value, const Culture& culture = Culture::Invariant())
{
    return Numbers::Format(value, "0.###", culture);
}

// The view points into the article's own string, so use it before the article is edited or
// replaced. No article and no kind both give nullopt, which compares unequal to any kind name.
std::optional<std::string_view> KindOf(const std::optional<NativeArticle>& article)
{
    if (!article || !article->Kind) return std::nullopt;
    return std::string_view(*article->Kind);
}

// Renders the span and plays it at the volume; the caller turns a failure into the notice.
void StartPreview(LoopEditorState& s, float volume)
{
    // The two modes use different smoothing: a loop passes only the crossfade and a single play
    // only the fades, with zeros for the others. Values kept from the other mode therefore never
    // reach the render.
    const std::vector<std::uint8_t> bytes =
        LoopAudio::Render(s.loopWave, s.loopStartFraction, s.loopEndFraction, s.loopMode ? s.loopCrossfadeMs : 0,
                          s.loopMode ? 0 : s.loopFadeInMs, s.loopMode ? 0 : s.loopFadeOutMs);
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    // Sound and voice are both kept in the state because playback goes on after this function
    // returns; StopLoopPreview disposes of them.
    s.loopPreviewSound = SoundEffect::FromStream(stream);
    s.loopPreviewVoice = s.loopPreviewSound->CreateInstance();
    s.loopPreviewVoice->SetIsLooped(s.loopMode);
    s.loopPreviewVoice->SetVolume(volume);
    s.loopPreviewVoice->Play();
    // Cleared last, so an earlier notice goes away only once playback has really started.
    s.loopNotice.clear();
}

} // namespace

// ---- Open, close and the preview ------------------------------------------------------------------

void CatalogEditorGame::OpenLoopEditor()
{
    ArticleWorkspace& articles = ArticleModel();
    const std::optional<NativeArticle>& article = articles.Current();
    if (!article || !LoopAudio::Supported(KindOf(article))) return;
    const std::optional<std::string> refusal = Refusal([&] {
        auto [wave, name] = articles.AudioSource(*article);
        // Thrown inside Refusal, so an article without a wave ends as text in studioError and the
        // editor stays closed.
        if (!name) throw IoError(std::string(NoWaveMessage));
        LoopEditor::Load(loop_, *article, std::move(wave), std::move(*name));
    });
    if (refusal) {
        article_.studioError = *refusal;
        return;
    }
    // Set only after the load succeeded; a refusal has returned above with the mode untouched. The
    // studio's own sounds are then silenced so they do not play over the preview.
    modes_.loopEditor = true;
    studioCamera_.Stop();
    StopArticleAudio();
    article_.previewPlaying = false;
    if (article_.articleAudition && article_.articleAudition->Playing()) article_.articleAudition->Pause();
}

void CatalogEditorGame::CloseLoopEditor()
{
    // The preview goes first, while loop_ still holds the voice and sound that have to be stopped
    // and disposed of.
    StopLoopPreview();
    modes_.loopEditor = false;
    LoopEditor::Clear(loop_);
}

// Asks the voice for its state instead of keeping a flag, so a single play that has run to its end
// counts as stopped and the button offers listening again.
bool CatalogEditorGame::LoopPreviewPlaying() const
{
    return loop_.loopPreviewVoice && loop_.loopPreviewVoice->State() == SoundState::Playing;
}

std::string_view CatalogEditorGame::LoopListenLabel() const
{
    if (LoopPreviewPlaying()) return "DETENER";
    return loop_.loopMode ? "ESCUCHAR LOOP" : "ESCUCHAR UNA VEZ";
}

void CatalogEditorGame::StopLoopPreview()
{
    // The voice was created from the sound, so it is stopped and disposed of before it. Both
    // pointers are then reset, which makes a second call, or one with nothing playing, do nothing.
    if (loop_.loopPreviewVoice) {
        loop_.loopPreviewVoice->Stop();
        loop_.loopPreviewVoice->Dispose();
    }
    if (loop_.loopPreviewSound) loop_.loopPreviewSound->Dispose();
    loop_.loopPreviewVoice.reset();
    loop_.loopPreviewSound.reset();
}

void CatalogEditorGame::PlayLoopPreview()
{
    // Any running preview is dropped first, so there is at most one voice and playback restarts
    // with the current span and mode.
    StopLoopPreview();
    std::optional<std::string> refusal;
    try {
        const std::optional<NativeArticle>& article = ArticleModel().Current();
        const float volume = ArticleKinds::F(article ? article->Audio.get() : nullptr, "volume", 0.5f);
        refusal = Refusal([&] { StartPreview(loop_, volume * PreviewGain); });
    } catch (const NoAudioHardwareError& error) {
        // A machine without a sound card still trims; it only cannot listen.
        refusal = "Audio no disponible: " + std::string(error.what());
    }
    if (!refusal) return;
    // A failure can come after the sound or voice was already stored, so whatever was made is
    // released before the notice is shown.
    StopLoopPreview();
    loop_.loopNotice = *refusal;
}

// ---- Typing, handles and apply --------------------------------------------------------------------

Rectangle CatalogEditorGame::LoopField(int i) const { return LoopEditor::Field(loop_.loopMode, i); }

double CatalogEditorGame::LoopValue(int i) const { return LoopEditor::Value(loop_, i); }

void CatalogEditorGame::LoopText(char32_t character) { LoopEditor::Type(loop_, character); }

// Returns true when the caller may go on: either no field was being typed in or its text was
// accepted. False means the text was refused and the caller should stop there.
bool CatalogEditorGame::CommitLoopText()
{
    if (loop_.loopActiveField < 0) return true;
    // Read before the commit, so a preview that was sounding is started again with the new
    // numbers; a silent one stays silent.
    const bool playing = LoopPreviewPlaying();
    if (!LoopEditor::Commit(loop_)) return false;
    if (playing) PlayLoopPreview();
    return true;
}

void CatalogEditorGame::MoveLoopHandle(double fraction) { LoopEditor::MoveHandle(loop_, fraction); }

void CatalogEditorGame::ApplyLoopEditor()
{
    // Text still being typed is committed first, so the trim written is the one on screen. Refused
    // text, or no decoded wave, leaves the editor open.
    if (!CommitLoopText() || !loop_.loopPcm) return;
    const LoopEditorState& s = loop_;
    const std::optional<std::string> refusal = Refusal([&] {
        // Validation comes before the edit inside the same Refusal, so a refused range leaves the
        // article unchanged.
        LoopEditor::ValidateRange(*s.loopPcm, s.loopMode, s.loopStartFraction, s.loopEndFraction, s.loopCrossfadeMs,
                                  s.loopFadeInMs, s.loopFadeOutMs);
        ArticleModel().Edit([&](NativeArticle& article) { LoopEditor::WriteParameters(s, article); }, true);
    });
    if (refusal) {
        loop_.loopNotice = *refusal;
        return;
    }
    // Closing clears loop_, so it has to follow WriteParameters, which reads the values from it.
    CloseLoopEditor();
    RebuildArticle();
    ArticleModel().SetNotice(std::string(AppliedNotice));
}

// ---- One frame of input ---------------------------------------------------------------------------

void CatalogEditorGame::UpdateLoopEditor(const MenuInput& input, const KeyboardState& keyboard)
{
    LoopEditorState& s = loop_;
    // When the game is inactive the preview stops and a held handle is let go, since the release
    // might not be seen here. Scripted runs are exempt and go on without being active.
    if (!IsActive() && !scriptedRun_) {
        StopLoopPreview();
        s.loopDragHandle = -1;
        return;
    }
    if (input.CancelPressed) {
        // Cancel works in two stages: the first press drops the text being typed without
        // committing it, the next one closes the editor.
        if (s.loopActiveField >= 0) {
            s.loopActiveField = -1;
            s.loopNotice.clear();
        } else {
            CloseLoopEditor();
        }
        return;
    }
    // A held handle takes the whole frame, so clicks, confirm and arrow keys wait until release.
    // If the pointer is down but has no position, the handle stays where it is and the drag goes
    // on.
    if (s.loopDragHandle >= 0) {
        if (input.PointerDown && input.PointerPosition) {
            MoveLoopHandle(LoopEditor::Fraction(input.PointerPosition->X));
        } else if (!input.PointerDown) {
            s.loopDragHandle = -1;
            // LoopClick silenced the preview when the drag began; it comes back only if it was
            // playing then.
            if (s.loopResumeAfterDrag) PlayLoopPreview();
            s.loopResumeAfterDrag = false;
        }
        return;
    }
    // True means the click was used up and ends the frame; false lets the same frame still handle
    // confirm and the arrows.
    if (input.Click && input.PointerPosition && LoopClick(*input.PointerPosition)) return;
    if (input.ConfirmPressed) {
        if (s.loopActiveField >= 0) CommitLoopText();
        else if (LoopPreviewPlaying()) StopLoopPreview();
        else PlayLoopPreview();
        return;
    }
    if (s.loopActiveField < 0 && input.MoveX != 0 && s.loopPcm) {
        StopLoopPreview();
        const bool shift = keyboard.IsKeyDown(Keys::LeftShift) || keyboard.IsKeyDown(Keys::RightShift);
        const double step = shift ? LoopEditor::ShiftTimeStep : LoopEditor::TimeStep;
        const double handle = s.loopSelectedHandle == 0 ? s.loopStartFraction : s.loopEndFraction;
        // Steps are in seconds but handles are fractions, hence the division by the duration. A
        // step of 0.01 s in a 2 s wave, for example, would move the handle by 0.005. Only the sign
        // of MoveX counts.
        MoveLoopHandle(handle + (input.MoveX > 0 ? step : -step) / s.loopPcm->Duration());
    }
}

bool CatalogEditorGame::LoopClick(Vector2 point)
{
    LoopEditorState& s = loop_;
    // Tested before the commit below, so text that would be refused cannot keep the user from
    // leaving.
    if (Inside(LoopEditor::CancelButton, point)) {
        CloseLoopEditor();
        return true;
    }
    // Any other click first commits the typed text. If that is refused the click is swallowed, so
    // the field stays to be corrected.
    if (!CommitLoopText()) return true;
    // Only an article of kind "sound" can switch modes. The preview is stopped because the other
    // mode renders and repeats differently.
    if (KindOf(ArticleModel().Current()) == "sound" && Inside(LoopEditor::ModeToggle, point)) {
        StopLoopPreview();
        s.loopMode = !s.loopMode;
        s.loopActiveField = -1;
        s.loopNotice.clear();
        return true;
    }
    if (Inside(LoopEditor::ApplyButton, point)) {
        ApplyLoopEditor();
        return true;
    }
    if (Inside(LoopEditor::ListenButton, point)) {
        if (LoopPreviewPlaying()) StopLoopPreview();
        else PlayLoopPreview();
        return true;
    }
    if (Inside(LoopEditor::UseAllButton, point)) {
        StopLoopPreview();
        LoopEditor::UseAll(s);
        return true;
    }
    if (Inside(LoopEditor::WaveformHitArea, point)) {
        const double f = LoopEditor::Fraction(point.X);
        const int handle = LoopEditor::PickHandle(f, s.loopStartFraction, s.loopEndFraction);
        s.loopDragHandle = s.loopSelectedHandle = handle;
        // Has to be read before the next line stops the preview, or the drag would never resume
        // it.
        s.loopResumeAfterDrag = LoopPreviewPlaying();
        StopLoopPreview();
        // The picked handle jumps to the click point at once, before any dragging.
        MoveLoopHandle(f);
        return true;
    }
    for (int i = 0; i < LoopEditor::FieldCount(s.loopMode); ++i) {
        const Rectangle field = LoopField(i);
        if (Inside(field, point)) {
            LoopEditor::BeginTyping(s, i);
            return true;
        }
        for (const int direction : {-1, 1}) {
            if (!Inside(direction < 0 ? LoopEditor::MinusButton(field) : LoopEditor::PlusButton(field), point))
                continue;
            LoopEditor::StepText(s, i, direction);
            // A stepped value passes through the same commit as typed text, so it meets the same
            // checks and restarts a running preview. The click counts as used even if the value is
            // refused.
            CommitLoopText();
            return true;
        }
    }
    return false;
}

// ---- Drawing --------------------------------------------------------------------------------------

void CatalogEditorGame::DrawLoopEditor()
{
    const LoopEditorState& s = loop_;
    if (!modes_.loopEditor || !s.loopPcm) return;
    NativeUi& ui = *context_.ui;
    const std::optional<NativeArticle>& article = ArticleModel().Current();
    const bool sound = KindOf(article) == "sound";
    const double duration = s.loopPcm->Duration();

    ui.Panel(Screen, Veil * 0.94f, 0);
    ui.Panel(LoopPanel, PanelFill, 18);
    Text(s.loopMode ? "RECORTAR LOOP" : "RECORTAR AUDIO", 160, 125, 32, Palette::Light, true);
    Text(article && article->Name ? *article->Name : "", 160, 175, 18, Palette::Focus, false, 620);
    if (sound) ArticleButton(LoopEditor::ModeToggle, s.loopMode ? "PREPARAR: LOOP" : "PREPARAR: UNA VEZ", false, true);
    Text("Original: " + Shown(duration) + " s · Arrastrá los extremos para elegir el tramo.", 160, 216, 14,
         Palette::Muted, false, 960);
    if (sound)
        Text("La repetición en el juego depende del artículo que use este sonido.", 160, 240, 11, Palette::Muted);

    // The waveform, its kept span lit.
    const Rectangle wave = LoopEditor::Waveform;
    ui.Panel(wave, FieldFill, 8);
    // Fractions become whole pixels by dropping the remainder, and the end is kept at least one
    // pixel past the start so a tiny span stays visible. Over 1000 pixels, 0.2500 and 0.2504 both
    // give 250, and the end is moved to 251.
    const int x0 = wave.X + static_cast<int>(std::trunc(s.loopStartFraction * wave.Width));
    const int x1 = std::max(x0 + 1, wave.X + static_cast<int>(std::trunc(s.loopEndFraction * wave.Width)));
    ui.Panel(Rectangle(x0, wave.Y, x1 - x0, wave.Height), Band, 0);
    ui.Panel(Rectangle(wave.X, 350, wave.Width, 1), Palette::Muted * 0.3f, 0);
    for (int i = 0; i < static_cast<int>(s.loopPeaks.size()) && i < LoopEditor::PeakBins; ++i) {
        // Bars are centred on the line at 350. A peak of 1 is 144 pixels high, from 278 to 422,
        // and a silent bin still gets one pixel.
        const int h = std::max(static_cast<int>(std::trunc(s.loopPeaks[i] * 144)), 1);
        const int x = wave.X + i;
        ui.Panel(Rectangle(x, 350 - h / 2, 1, h), x0 <= x && x < x1 ? Palette::Focus : Palette::Muted * 0.4f, 0);
    }
    // Start and end take the same colours as the labels of the first two fields, which ties each
    // handle to its number.
    for (const auto& [x, color] : {std::pair{x0, Palette::Focus}, std::pair{x1, Palette::Accent}}) {
        ui.Panel(Rectangle(x - 2, 262, 4, 176), color, 1);
        ui.Panel(Rectangle(x - 8, 258, 16, 16), color, 3);
    }

    // The fields with their steppers.
    const std::string_view loopLabels[] = {"INICIO · segundos", "FIN · segundos", "SUAVIZAR UNIÓN · ms (0 a 50)"};
    const std::string_view oneShotLabels[] = {"INICIO · segundos", "FIN · segundos", "ENTRADA · ms (0 a 5000)",
                                              "SALIDA · ms (0 a 5000)"};
    // FieldCount must not exceed the label lists above: three entries for a loop and four for a
    // single play.
    for (int i = 0; i < LoopEditor::FieldCount(s.loopMode); ++i) {
        const Rectangle field = LoopField(i);
        const Color labelColor = i == 0 ? Palette::Focus : i == 1 ? Palette::Accent : Palette::Muted;
        Text(s.loopMode ? loopLabels[i] : oneShotLabels[i], static_cast<float>(field.X), 452, s.loopMode ? 12 : 11,
             labelColor, false, s.loopMode ? 310 : 232);
        const bool active = s.loopActiveField == i;
        // Drawn one pixel larger beneath the field, so what remains visible is a thin border, lit
        // while the field is being typed in.
        ui.Panel(Grown(field, 1), active ? Palette::Focus : FieldFrame, 7);
        ui.Panel(field, FieldFill, 6);
        const std::string shown =
            active ? s.loopText + "|" : Numbers::Format(LoopValue(i), "0.#####", Culture::Current());
        Text(shown, static_cast<float>(field.X + 12), static_cast<float>(field.Y + 12), 16, Palette::Light, false,
             static_cast<float>(field.Width - 24));
        ArticleButton(LoopEditor::MinusButton(field), "-", false, true);
        ArticleButton(LoopEditor::PlusButton(field), "+", false, true);
    }

    // A loop loses the length of its crossfade because its ends overlap, while fades leave the
    // length alone. A single play from 0.25 to 0.75 of a 4 s wave keeps 2 s. The floor of zero
    // avoids showing a negative length.
    const double kept = std::max(0.0, (s.loopEndFraction - s.loopStartFraction) * duration -
                                          (s.loopMode ? s.loopCrossfadeMs / 1000 : 0));
    Text("WAV resultante: " + Shown(kept) + " s · Velocidad original · " +
             (s.loopMode ? "El suavizado solapa los extremos." : "Los fundidos no cambian la duración."),
         160, 542, 12, Palette::Muted, false, 960);

    ArticleButton(LoopEditor::ListenButton, LoopListenLabel(), false, true);
    ArticleButton(LoopEditor::UseAllButton, "USAR TODO", false, true);
    ArticleButton(LoopEditor::CancelButton, "CANCELAR", false, true);
    ArticleButton(LoopEditor::ApplyButton, "APLICAR RECORTE", true, true);
    if (!s.loopNotice.empty()) Text(s.loopNotice, 160, 656, 12, Palette::Error, false, 960);
    else
        Text("El original se conserva. Aplicar cambia el borrador; Guardar genera el archivo que recibirá el juego.",
             160, 656, 12, Palette::Muted, false, 960);
}

} // namespace kitmoor

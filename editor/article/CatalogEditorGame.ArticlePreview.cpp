/*
 * Builds and runs the studio's live preview of the current article: its renderer, its particles
 * and its sound. RebuildArticle is the centre: it tears down the old preview, compiles the article
 * into a private catalog and creates the renderer, the audition and the sound from the result.
 * ArticleEdit ends in a rebuild, while LiveLayerUpdate changes the running particles alone. The
 * audition owns the effects that articleEffects points to, so the two must be set and cleared
 * together.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleStudioRules.h"
#include "editor/article/NativeSound.h"
#include "editor/article/ParticleBox.h"
#include "editor/shell/Refusal.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/GarageThumbnails.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace kitmoor {

using Rules = ArticleStudioRules;

namespace {

constexpr float WheelYaw = 0.9f;
constexpr float WheelPitch = 0.4f;
constexpr float MinParticleReach = 0.025f;

// A null voice counts as neither playing nor paused, so callers can pass a voice that was never
// created.
bool Playing(const SoundEffectInstance* voice) { return voice != nullptr && voice->State() == SoundState::Playing; }
bool Paused(const SoundEffectInstance* voice) { return voice != nullptr && voice->State() == SoundState::Paused; }

// Clears the effects pointer before the audition that owns the effects is destroyed, so it never
// dangles. The renderer is disposed explicitly before it is released.
void DropPreview(ArticleStudioState& a)
{
    if (a.articleRenderer) a.articleRenderer->Dispose();
    a.articleRenderer.reset();
    a.articleEffects = nullptr;
    a.articleAudition.reset();
}

std::string NoAudio(const NoAudioHardwareError& error) { return std::string("Audio no disponible: ") + error.what(); }

} // namespace

// ---- Rebuild and edits ----------------------------------------------------------------------------

void CatalogEditorGame::RebuildArticle()
{
    ArticleStudioState& a = article_;
    // Sound and preview go first, and the errors and peaks are cleared before the early return
    // below. With no current article the studio thus ends up empty and not showing the previous
    // one. A caller that wants its own error shown must set it after this method.
    StopArticleAudio();
    DropPreview(a);
    a.waveformPeaks.clear();
    a.previewClock = 0.0f;
    a.effectFrame.reset();
    a.studioError.clear();
    if (!articleWorkspace_ || !articleWorkspace_->Current()) return;
    ArticleWorkspace& articles = *articleWorkspace_;
    const int kind = a.articleKindIndex;

    // Building may throw at several points, and Refusal turns the failure into text for
    // studioError. The parts made before the failure stay in place, so a renderer can exist
    // without an audition or effects.
    const std::optional<std::string> failure = Refusal([&] {
        const NativeArticle& article = *articles.Current();
        const std::size_t layers =
            article.Emitters && article.Emitters->IsArray() ? article.Emitters->Items().size() : 0;
        // Keeps the selection inside the article's layers: with 3 layers a selection of 5 becomes
        // 2, and with none it becomes 0.
        a.selectedLayer = std::clamp(a.selectedLayer, 0, std::max(0, static_cast<int>(layers) - 1));

        const std::string id = article.Id.value_or("");
        // The camera is turned only when another article id comes up. Rebuilding after an edit
        // keeps the angle the user chose.
        if (id != a.lastFramedArticle) {
            a.lastFramedArticle = id;
            if (kind == Rules::Wheel) studioCamera_.LookFrom(WheelYaw, WheelPitch);
            else studioCamera_.LookFrom(StudioOrbitCamera::DefaultYaw, StudioOrbitCamera::DefaultPitch());
        }

        const NativeArticle entry = articles.Compile(false);
        const EditorWorkspace& cars = *context_.carModel;
        // The preview's own catalog, so its article never reaches the workspace's; the cars come
        // with their drafts, as the workspace shows them.
        const LocalCatalogStore& store = cars.LocalStore();
        GarageCatalog catalog(cars.Catalog().GarageFolder(), store.DirectoryPath());
        for (const LocalVehicle& vehicle : store.Load(true)) catalog.Register(vehicle, store);
        GarageSelection selection = cars.Selection();
        const int row = ArticleKinds::Row(Rules::Kind(kind));
        // A kind with an equipment row is registered and fitted in that row. A pack is applied to
        // the selection as a whole, and other kinds leave the selection as the cars have it.
        if (row >= 0) {
            catalog.RegisterArticle(entry, store);
            selection = selection.With(row, entry.Id.value_or(""));
        } else if (kind == Rules::Pack) {
            selection = catalog.ApplyPack(selection, entry);
        }
        auto data = std::make_shared<const CatalogData>(catalog.Compose(selection));

        CatalogRenderer::PreloadedParts overrides;
        // Hands the renderer the workspace's prepared mesh under the mesh name the composed data
        // uses for this row, so the preview shows the mesh being edited.
        if (Rules::HasModel(kind)) overrides.emplace(GarageThumbnails::Mesh(*data, row), articles.PreparedMesh(article));
        a.articleRenderer = std::make_unique<CatalogRenderer>(GraphicsDevice(), data, std::nullopt, &overrides);

        // The audition gets the front end of the projectile mesh along Z, which is why the
        // renderer has to exist before it.
        const float maxZ = a.articleRenderer->MeshBounds("projectile").Max.Z;
        a.articleAudition = std::make_unique<EquipmentAudition>(row, *data, Vector3(0.0f, 0.0f, maxZ));
        a.articleEffects = &a.articleAudition->Effects();
        // Brings a new audition in line with previewPlaying. Toggle flips the state, so it is
        // called only when the audition is not already playing.
        if (a.previewPlaying) {
            if (!a.articleAudition->Playing()) a.articleAudition->Toggle();
        } else if (a.articleAudition->Playing()) {
            a.articleAudition->Pause();
        }
        ApplyLayerAudition();
        // An explosion is a single burst, so each rebuild clears the particles and fires it again
        // at the origin.
        if (kind == Rules::Explosion) {
            a.articleEffects->Clear();
            a.articleEffects->Elimination(Vector3::Zero);
        }

        const std::vector<std::uint8_t>& wave = articles.PreparedSound();
        // This leaves the lambda only. An article without sound is complete at this point, with no
        // peaks and no sound object.
        if (wave.empty()) return;
        // The peaks are read from the bytes before an audio device is needed, so the waveform is
        // there even when creating the sound fails.
        const auto peaks = NativeSound::Peaks(wave);
        a.waveformPeaks.assign(peaks.begin(), peaks.end());
        std::istringstream stream(std::string(wave.begin(), wave.end()));
        try {
            a.articleSound = SoundEffect::FromStream(stream);
        } catch (const NoAudioHardwareError& error) {
            // Without a device the preview still runs, silent.
            a.studioError = NoAudio(error);
        }
    });
    if (failure) a.studioError = *failure;
}

void CatalogEditorGame::ArticleEdit(const ArticleWorkspace::Change& change)
{
    // A refused edit leaves the running preview alone. Rebuilding here would clear the message
    // that was just set.
    const std::optional<std::string> refusal = Refusal([&] { ArticleModel().Edit(change, true); }, false);
    if (refusal) {
        article_.studioError = *refusal;
        return;
    }
    RebuildArticle();
}

// ---- Sound and playback ---------------------------------------------------------------------------

void CatalogEditorGame::StopArticleAudio()
{
    ArticleStudioState& a = article_;
    StopLoopPreview();
    // The voice is an instance made from the sound, so it is stopped and disposed before the
    // sound. The null checks and resets allow repeated calls.
    if (a.articleVoice) {
        a.articleVoice->Stop();
        a.articleVoice->Dispose();
    }
    a.articleVoice.reset();
    if (a.articleSound) a.articleSound->Dispose();
    a.articleSound.reset();
}

void CatalogEditorGame::ToggleArticleAudio()
{
    ArticleStudioState& a = article_;
    // A second press stops the voice but keeps the object. The next start disposes it and creates
    // another, which picks up the current volume and pitch.
    if (Playing(a.articleVoice.get())) return a.articleVoice->Stop();
    if (!articleWorkspace_ || !articleWorkspace_->Current() || a.articleKindIndex == Rules::Pack) return;
    // The sound may have been released by StopArticleAudio, and a rebuild loads it again. It can
    // still be null afterwards, with no prepared sound or no audio device, hence the second check.
    if (!a.articleSound) RebuildArticle();
    if (!a.articleSound || !articleWorkspace_->Current()) return;
    if (a.articleVoice) a.articleVoice->Dispose();
    a.articleVoice.reset();

    const JsonNode* audio = articleWorkspace_->Current()->Audio.get();
    const float volume = Rules::VoiceVolume(ArticleKinds::F(audio, "volume", 0.5f));
    const float pitch = Rules::VoicePitch(ArticleKinds::F(audio, "rate", 1.0f));
    try {
        a.articleVoice = a.articleSound->CreateInstance();
        a.articleVoice->SetVolume(volume);
        a.articleVoice->SetPitch(pitch);
        a.articleVoice->SetIsLooped(Rules::LoopedVoice(a.articleKindIndex));
        a.articleVoice->Play();
        UpdateEngineAudition();
    } catch (const NoAudioHardwareError& error) {
        a.articleVoice.reset();
        a.studioError = NoAudio(error);
    }
}

void CatalogEditorGame::ToggleArticlePlayback()
{
    ArticleStudioState& a = article_;
    SoundEffectInstance* voice = a.articleVoice.get();
    // For a sound the voice is the whole preview: playing pauses, paused resumes, and anything
    // else starts from the beginning.
    if (a.articleKindIndex == Rules::Sound) {
        if (Playing(voice)) voice->Pause();
        else if (Paused(voice)) voice->Resume();
        else ToggleArticleAudio();
        return;
    }
    a.previewPlaying = !a.previewPlaying;
    if (a.previewPlaying) {
        if (a.articleAudition && !a.articleAudition->Playing()) a.articleAudition->Toggle();
        // A paused voice goes on from where it was. Otherwise only an engine starts its sound
        // together with the preview; other kinds wait for ToggleArticleAudio.
        if (Paused(voice)) return voice->Resume();
        if (a.articleKindIndex == Rules::Engine && !Playing(voice)) ToggleArticleAudio();
        return;
    }
    if (a.articleAudition && a.articleAudition->Playing()) a.articleAudition->Pause();
    if (Playing(voice)) voice->Pause();
}

// ---- Particles --------------------------------------------------------------------------------------

BoundingBox CatalogEditorGame::ParticleBounds() const
{
    const CatalogEffects* effects = article_.articleEffects;
    const std::optional<BoundingBox> box = effects ? ParticleBox::Live(*effects, MinParticleReach) : std::nullopt;
    // Having nothing to frame is reported by throwing, so callers have to handle it, for instance
    // right after the particles were cleared.
    if (!box) throw InvalidOperationError("No live particles to frame.");
    return *box;
}

void CatalogEditorGame::LiveLayerUpdate(const JsonNode& emitter)
{
    ArticleStudioState& a = article_;
    CatalogEffects* effects = a.articleEffects;
    const int kind = a.articleKindIndex;
    if (effects == nullptr || !Rules::HasEffects(kind)) return;
    // A negative selection is raised to 0 first, since converting it to an unsigned type would
    // give a huge index.
    const std::size_t layer = static_cast<std::size_t>(std::max(0, a.selectedLayer));
    const std::optional<std::string> failure =
        Refusal([&] { effects->Redesign(effects->Design().WithLayer(Rules::Kind(kind), layer, emitter)); });
    if (failure) a.studioError = *failure;
}

void CatalogEditorGame::ReleaseArticleStudio()
{
    ArticleStudioState& a = article_;
    StopArticleAudio();
    DropPreview(a);
    // The effects renderer outlives rebuilds and is released only here; EnterArticleStudio creates
    // it again when it is missing.
    if (a.effectsRenderer) a.effectsRenderer->Dispose();
    a.effectsRenderer.reset();
}

} // namespace kitmoor

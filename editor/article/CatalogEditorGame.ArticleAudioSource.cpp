/*
 * Picks where an article's sound comes from and which saved item a link points to, and adjusts the
 * running preview while leaving the draft alone. Each dialog is built from a row list and a second
 * list in the same order, actions in one case and ids in the other, so the returned row index
 * finds its entry. The choice then goes to the workspace inside Refusal and ends either in
 * studioError or in RebuildArticle. The two audition functions write to the running effects or
 * voice, so what they set has to be applied again once a rebuild has replaced those.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleChoices.h"
#include "editor/shell/Refusal.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/render/GameAudio.h"
#include "support/JsonNode.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

// The value of a link key; "" when absent or not a string.
std::string LinkOf(const NativeArticle& article, std::string_view key)
{
    if (!article.Links || !article.Links->IsObject()) return "";
    const JsonNode* value = article.Links->Get(key);
    return value && value->IsString() ? value->GetString() : "";
}

// The view points into the article's own string, so it must not outlive the article or a change of
// its kind. An article without a kind gives nullopt, which compares unequal to every kind name.
std::optional<std::string_view> KindOf(const NativeArticle& article)
{
    if (!article.Kind) return std::nullopt;
    return std::string_view(*article.Kind);
}

} // namespace

// Recorded audio is tested before the link: an article that still has a sound link but plays the
// synthesizer is labelled as synthesizer. A recorded article without a link can then only be an
// imported WAV.
std::string CatalogEditorGame::ArticleAudioSourceLabel() const
{
    const ArticleWorkspace* articles = OpenArticleModel();
    const NativeArticle* article = articles && articles->Current() ? &*articles->Current() : nullptr;
    if (!article || !ArticleWorkspace::UsesRecordedAudio(*article)) return "ORIGEN: SINTETIZADOR";
    if (!LinkOf(*article, "sound").empty()) return "ORIGEN: SONIDO DEL CATÁLOGO";
    return "ORIGEN: WAV IMPORTADO";
}

void CatalogEditorGame::ChooseArticleAudioSource()
{
    ArticleWorkspace& articles = ArticleModel();
    if (!articles.Current()) return;
    // This reference is good only while the rows are being built. A switch replaces the current
    // document, so the actions fetch the workspace again through ArticleModel() and do not capture
    // the article.
    const NativeArticle& article = *articles.Current();
    const bool recorded = ArticleWorkspace::UsesRecordedAudio(article);
    const bool linked = !LinkOf(article, "sound").empty();

    std::vector<UiChoice> rows;
    // Filled only through add, which pushes one row and one action together. That keeps the
    // indexes equal when optional rows are left out: a sound article with no retained wave has
    // just the synthesizer, at index 0.
    std::vector<std::function<void()>> actions;
    int current = 0;
    const auto add = [&](UiChoice row, bool isCurrent, std::function<void()> action) {
        if (isCurrent) current = static_cast<int>(rows.size());
        rows.push_back(std::move(row));
        actions.push_back(std::move(action));
    };
    // The switches are edits of the draft; one that cannot be written keeps the sound as it was.
    const auto edit = [this](void (ArticleWorkspace::*change)()) {
        if (const std::optional<std::string> refusal = Refusal([&] { (ArticleModel().*change)(); }, false))
            article_.studioError = *refusal;
        else RebuildArticle();
    };
    // Offered whenever a wave is retained, even while the synthesizer or a linked sound is
    // playing, so the import can be brought back. It is marked as current only when recorded audio
    // plays without a link.
    if (articles.RetainedWave(article))
        add({"WAV importado", "Volver al archivo conservado y a su recorte."}, recorded && !linked,
            [edit] { edit(&ArticleWorkspace::UseRecordedWave); });
    // A sound article gets no link row, which keeps it from taking its audio from another sound or
    // from itself.
    if (KindOf(article) != "sound")
        add({"Elegir sonido del catálogo", "Usar un artículo guardado en Sonidos."}, recorded && linked,
            [this] { ChooseArticleLink("sound"); });
    add({"Sintetizador", "Generar audio con parámetros. El WAV importado y su recorte se conservan."}, !recorded,
        [edit] { edit(&ArticleWorkspace::UseSynth); });
    // The callback owns a copy of the actions because the local vector is gone by the time a row
    // is picked. An index outside the list does nothing.
    context_.choiceDialog.Open("ORIGEN DEL AUDIO", "Cambiar el origen es reversible. Cancelar conserva el sonido actual.",
                               rows, current, [actions](int i) {
                                   if (i >= 0 && i < static_cast<int>(actions.size())) actions[i]();
                               });
}

void CatalogEditorGame::ChooseArticleLink(std::string_view key)
{
    ArticleWorkspace& articles = ArticleModel();
    if (!articles.Current()) return;
    // A negative category means the key has no catalog row; the candidates are then the saved
    // sounds. "vehicle" is set to 0 here without asking ArticleKinds.
    const int category = key == "vehicle" ? 0 : ArticleKinds::Row(key);

    // The first candidate is the empty id, the same value LinkOf gives for a missing link, so an
    // unlinked article marks row 0 and picking that row passes "" to LinkSound. Every later push
    // must go to both lists.
    std::vector<std::string> candidates{""};
    std::vector<UiChoice> rows{{"Propio / ninguno", ""}};
    if (category < 0) {
        std::vector<NativeArticle> sounds;
        for (NativeArticle& saved : articles.Store().Load(false))
            if (saved.Kind == "sound") sounds.push_back(std::move(saved));
        // Sorting comes before the two lists are filled; sorting only the rows afterwards would
        // make a picked name link a different id.
        ArticleWorkspace::SortByName(sounds);
        for (const NativeArticle& sound : sounds) {
            candidates.push_back(sound.Id.value_or(""));
            rows.push_back({sound.Name.value_or(""), ""});
        }
    } else {
        const GarageCatalog catalog(articles.Catalog().GarageFolder(), articles.Store().Catalog().DirectoryPath());
        for (std::size_t i = 0; i < catalog.Count(category); ++i) {
            const std::optional<std::string> id = catalog.Id(category, i);
            // An entry without an id is left out of both lists, so a row number can differ from
            // the catalog index i. An entry without a name is shown by its id.
            if (!id) continue;
            candidates.push_back(*id);
            rows.push_back({catalog.ItemName(category, *id).value_or(*id), ""});
        }
    }
    const std::string value = LinkOf(*articles.Current(), key);
    const auto found = std::find(candidates.begin(), candidates.end(), value);
    // A stored link that is not among the candidates gives -1 and not row 0, so a link to a
    // missing item is not presented as no link.
    const int current = found == candidates.end() ? -1 : static_cast<int>(found - candidates.begin());
    const std::string help = category < 0
                                 ? "Primero guardá el artículo en Sonidos. Elegirlo cambia este borrador; guardá para "
                                   "compartir."
                                 : "Elegí el artículo vinculado. Cancelar conserva la selección actual.";
    // The key is copied into a string because the view passed in may not last until the user
    // chooses. The candidates are copied for the same reason, and the check on i guards the
    // indexing.
    context_.choiceDialog.Open(Text::ToUpperInvariant(ArticleChoices::LinkName(key)), help, rows, current,
                               [this, link = std::string(key), candidates](int i) {
                                   if (i < 0 || i >= static_cast<int>(candidates.size())) return;
                                   const std::string& id = candidates[static_cast<std::size_t>(i)];
                                   const std::optional<std::string> refusal =
                                       Refusal([&] { ArticleModel().LinkSound(link, id); }, false);
                                   if (refusal) article_.studioError = *refusal;
                                   else RebuildArticle();
                               });
}

void CatalogEditorGame::ApplyLayerAudition()
{
    ArticleStudioState& a = article_;
    const ArticleWorkspace* articles = OpenArticleModel();
    if (!a.articleEffects || !articles || !articles->Current() || !a.soloLayer) return;
    const std::optional<std::string_view> kind = KindOf(*articles->Current());
    if (!kind || !ArticleKinds::Effect(kind)) return;
    const EffectDesign& running = a.articleEffects->Design();
    // The Effect check above has already narrowed the kind, so whatever is neither nitro nor
    // explosion is read from the projectile profile.
    const JsonNode* profile = *kind == "nitro"       ? running.Nitro()
                              : *kind == "explosion" ? running.Explosion()
                                                     : running.Projectile();
    const JsonNode* layers = profile ? profile->Get("nativeLayers") : nullptr;
    if (!layers || !layers->IsArray()) return;
    // The running design's layers, not the draft's: the next rebuild brings them all back.
    a.articleEffects->Redesign(running.WithLayers(*kind, [&](JsonNode& silenced) {
        for (std::size_t i = 0; i < silenced.Count(); ++i) {
            JsonNode* layer = silenced.At(i);
            // Silenced layers stay in the array with zero rate and count, so the indexes do not
            // shift. With three layers and selectedLayer 1, layers 0 and 2 are zeroed and layer 1
            // keeps its values.
            if (static_cast<int>(i) == a.selectedLayer || !layer || !layer->IsObject()) continue;
            layer->Set("rate", std::int32_t{0});
            layer->Set("count", std::int32_t{0});
        }
    }));
}

void CatalogEditorGame::UpdateEngineAudition()
{
    ArticleStudioState& a = article_;
    const ArticleWorkspace* articles = OpenArticleModel();
    if (!a.articleVoice || !articles || !articles->Current() || KindOf(*articles->Current()) != "engine") return;
    const JsonNode* audio = articles->Current()->Audio.get();
    // The draft's short keys are copied to the names handed to EngineRate, with 1.0, 0.04 and 0.3
    // as fallbacks. Building a temporary object leaves the draft's audio node unchanged.
    JsonPtr engine = JsonNode::Object();
    engine->Set("sampleIdleRate", ArticleKinds::F(audio, "idle", 1.0f));
    engine->Set("sampleSpeedRate", ArticleKinds::F(audio, "speed", 0.04f));
    engine->Set("sampleBoostRate", ArticleKinds::F(audio, "boost", 0.3f));
    const float rate = GameAudio::EngineRate(engine.get(), a.engineSpeedStep, a.engineBoost);
    // Pitch is in octaves while the rate is a factor, hence the logarithm: rate 1 gives 0, rate 2
    // gives 1 and rate 0.5 gives -1. A rate of 4 would give 2 and is held at 1, the top of the
    // clamp.
    a.articleVoice->SetPitch(std::clamp(std::log2(rate), -1.0f, 1.0f));
}

} // namespace kitmoor

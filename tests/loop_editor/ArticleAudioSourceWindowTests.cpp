/*
 * Drives the article studio through its choice dialogs to check where an article's audio comes
 * from: an imported WAV, a linked catalog sound or the synthesizer. The tests open a chooser,
 * compare its rows and current index, pick a row, then read the result back from the draft's links
 * and audio parameters. Two further tests skip the dialogs and set the studio state by hand, to
 * check the engine voice's pitch and the solo switch of effect layers.
 */
#include "editor/article/ArticleChoices.h"
#include "support/JsonReader.h"
#include "support/Text.h"
#include "tests/loop_editor/LoopEditorWindowTest.h"

#include <array>
#include <cmath>
#include <sstream>

namespace kitmoor::testing {
namespace {

using SourceWindowTest = LoopEditorWindowTest;

// Returns an empty string when the links are missing, are no object, or hold no string under
// "sound", so a test can compare the result without checking for null first.
std::string SoundLink(const NativeArticle& article)
{
    const JsonNode* links = article.Links.get();
    const JsonNode* sound = links && links->IsObject() ? links->Get("sound") : nullptr;
    return sound && sound->IsString() ? sound->GetString() : "";
}

TEST_F(SourceWindowTest, TheChooserOffersTheRowsTheArticleCanUse)
{
    NewWithWave("sound");
    game->ChooseArticleAudioSource();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"WAV importado", "Sintetizador"}));
    EXPECT_EQ(game->Context().choiceDialog.Title(), "ORIGEN DEL AUDIO");
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 0);
    // The dialog is cancelled before the next article is made, so each part starts with a chooser
    // of its own.
    game->Context().choiceDialog.Update(Cancel(), 0.0f);

    NewWithWave("wheel");
    game->ChooseArticleAudioSource();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"WAV importado", "Elegir sonido del catálogo", "Sintetizador"}));
    game->Context().choiceDialog.Update(Cancel(), 0.0f);

    // Created without a wave, so the WAV row is absent and the synthesizer, now row 1, is the
    // current source.
    Articles().Create("wheel");
    game->ChooseArticleAudioSource();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Elegir sonido del catálogo", "Sintetizador"}));
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 1);
    const std::string draft = Draft();
    game->Context().choiceDialog.Update(Cancel(), 0.0f);
    // Opening the chooser and cancelling it must leave the whole serialized draft as it was, not
    // just its audio.
    EXPECT_EQ(Draft(), draft);
}

TEST_F(SourceWindowTest, TheSynthesizerKeepsTheWaveItsTrimAndDropsTheLink)
{
    NewWithWave("sound");
    const std::string linked = SaveAs("Motor guardado");
    NewWithWave("wheel");
    game->OpenLoopEditor();
    // Field 1 is the end of the span. The tone lasts 0.5 s, so 0.25 keeps its first half and gives
    // the audio parameters a trim that can be lost.
    Input(Press(game->LoopField(1)));
    Type("0.25");
    game->ApplyLoopEditor();
    // Taken before any source is chosen; the end of this test compares against it.
    const std::string trimmed = JsonWriter::Compact(Current().Audio.get());
    EXPECT_EQ(game->ArticleAudioSourceLabel(), "ORIGEN: WAV IMPORTADO");

    game->ChooseArticleLink("sound");
    // Row 0 stands for the article's own sound or none, so the one saved sound is row 1.
    Choose(1);
    EXPECT_EQ(SoundLink(Current()), linked);
    EXPECT_EQ(game->ArticleAudioSourceLabel(), "ORIGEN: SONIDO DEL CATÁLOGO");

    game->ChooseArticleAudioSource();
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 1);
    // A wheel with a wave has three rows: 0 is the WAV, 1 the catalog sound and 2 the synthesizer.
    Choose(2);
    EXPECT_EQ(game->ArticleAudioSourceLabel(), "ORIGEN: SINTETIZADOR");
    EXPECT_TRUE(Current().Sound.has_value()) << "the WAV stays stored";
    EXPECT_EQ(SoundLink(Current()), "");

    game->ChooseArticleAudioSource();
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 2);
    Choose(0);
    EXPECT_EQ(game->ArticleAudioSourceLabel(), "ORIGEN: WAV IMPORTADO");
    EXPECT_EQ(SoundLink(Current()), "");
    // Choosing a source leaves a "sourceMode" entry in the audio. It is removed from a clone, so
    // the draft stays untouched, and what is left must equal the earlier snapshot, trim included.
    JsonPtr audio = Current().Audio->Clone();
    audio->Remove("sourceMode");
    EXPECT_EQ(JsonWriter::Compact(audio.get()), trimmed);

    game->ChooseArticleLink("sound");
    Choose(1);
    game->ChooseArticleLink("sound");
    EXPECT_EQ(game->Context().choiceDialog.CurrentIndex(), 1);
    // Dropping the link through row 0 falls back to the stored WAV, without a visit to the source
    // chooser.
    Choose(0);
    EXPECT_EQ(game->ArticleAudioSourceLabel(), "ORIGEN: WAV IMPORTADO");
}

TEST_F(SourceWindowTest, TheSoundLinkListsOnlySavedSoundArticlesByName)
{
    NewWithWave("sound");
    const std::string zeta = SaveAs("Zeta");
    NewWithWave("sound");
    const std::string alfa = SaveAs("Alfa");
    NewWithWave("wheel");
    SaveAs("Rueda guardada");
    // A draft that was never saved is not offered.
    NewWithWave("sound");
    Articles().Edit([](NativeArticle& article) { article.Name = "Beta"; }, true);

    NewWithWave("projectile");
    game->ChooseArticleLink("impactSound");
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Propio / ninguno", "Alfa", "Zeta"}));
    EXPECT_EQ(dialog.Title(), Text::ToUpperInvariant(ArticleChoices::LinkName("impactSound")));
    EXPECT_EQ(dialog.Help(), "Primero guardá el artículo en Sonidos. Elegirlo cambia este borrador; guardá para compartir.");
    EXPECT_EQ(dialog.CurrentIndex(), 0);
    // The rows are in name order although Zeta was saved first, so row 2 must store Zeta's id, not
    // the id of the second article saved.
    Choose(2);
    const JsonNode* impact = Current().Links->Get("impactSound");
    ASSERT_TRUE(impact);
    EXPECT_EQ(impact->GetString(), zeta);
    static_cast<void>(alfa);
}

TEST_F(SourceWindowTest, ALinkToAVanishedIdHasNoCurrentRow)
{
    Articles().Create("pack");
    Articles().LinkSound("wheel", "wheel-that-is-gone");
    game->ChooseArticleLink("wheel");
    const NativeChoiceDialog& dialog = game->Context().choiceDialog;
    // A broken link gives -1 rather than row 0, which would wrongly show the article as having no
    // link.
    EXPECT_EQ(dialog.CurrentIndex(), -1);
    EXPECT_EQ(dialog.Title(), Text::ToUpperInvariant(ArticleChoices::LinkName("wheel")));
    EXPECT_EQ(dialog.Help(), "Elegí el artículo vinculado. Cancelar conserva la selección actual.");
    const GarageCatalog& catalog = Articles().Catalog();
    ASSERT_GT(catalog.Count(1), 0u);
    // One row for "no link" comes before the catalog's items, so catalog item 0 is dialog row 1.
    EXPECT_EQ(Rows().size(), 1 + catalog.Count(1));
    EXPECT_EQ(Rows()[1], catalog.ItemName(1, *catalog.Id(1, 0)).value_or(""));
    Choose(1);
    EXPECT_EQ(Current().Links->Get("wheel")->GetString(), *catalog.Id(1, 0));
}

TEST_F(SourceWindowTest, TheEngineVoiceFollowsTheSimulatedSpeed)
{
    Articles().Create("engine");
    std::istringstream wave(ToneWav(0.2, 8000));
    std::unique_ptr<SoundEffect> sound = SoundEffect::FromStream(wave);
    ArticleStudioState& studio = game->ArticleStudio();
    // The voice is placed in the studio state directly, so the pitch can be checked without
    // starting an audition.
    studio.articleVoice = sound->CreateInstance();
    // Pitch is in octaves, the base-2 logarithm of the playback rate: idle 0.5 gives -1, and idle
    // 1 with a boost of 1 gives rate 2, so 1. No row expects a value outside -1 to 1, even where
    // speed 0.1 meets a speed of 32.
    const struct {
        const char* audio;
        float speed;
        bool boost;
        float pitch;
    } cases[] = {
        {"{}", 0, false, 0.0f},
        {R"({"speed":0.1})", 32, false, 1.0f},
        {R"({"idle":0.5})", 0, false, -1.0f},
        {R"({"idle":0.6,"speed":0})", 32, false, std::log2(0.6f)},
        {R"({"idle":1,"boost":1})", 0, true, 1.0f},
        {R"({"idle":1.5})", 0, false, std::log2(1.5f)},
    };
    for (const auto& c : cases) {
        Articles().Edit([&](NativeArticle& article) { article.Audio = JsonReader::Parse(c.audio); }, true);
        studio.engineSpeedStep = c.speed;
        studio.engineBoost = c.boost;
        game->UpdateEngineAudition();
        EXPECT_FLOAT_EQ(studio.articleVoice->Pitch(), c.pitch) << c.audio;
    }
    // The voice was made from the local sound, so it is disposed and cleared while that sound
    // still exists; the studio state outlives this test body.
    studio.articleVoice->Dispose();
    studio.articleVoice.reset();
}

// Counts live particles with the shape number as the index, so shapes must lie between 0 and 6.
std::array<int, 7> ParticlesByShape(const CatalogEffects& effects)
{
    std::array<int, 7> counts{};
    for (int i = 0; i < effects.Count(); ++i) ++counts[static_cast<std::size_t>(effects.Particles()[i].Shape)];
    return counts;
}

TEST_F(SourceWindowTest, SoloLetsOnlyTheSelectedLayerEmit)
{
    game->SelectArticleKind(4);
    Articles().Create("nitro");
    // Each layer draws its own shape, so its particles can be told apart.
    Articles().Edit(
        [](NativeArticle& article) {
            article.Emitters = JsonNode::Array();
            // Layers 0, 1 and 2 get shapes 1, 2 and 3, so layer i is found again in counts[i + 1].
            for (const int shape : {1, 2, 3}) {
                JsonPtr layer = ArticleWorkspace::Preset(0);
                layer->Set("shape", std::int32_t{shape});
                layer->Set("rate", std::int32_t{120});
                article.Emitters->Push(std::move(layer));
            }
        },
        true);
    ArticleStudioState& studio = game->ArticleStudio();
    // Rebuilds first, because the solo settings are changed directly in the state, then advances
    // 90 steps of 1/60 s, which is 1.5 s. Without an audition it returns all zeros, so the checks
    // for particles fail instead of reading a null pointer.
    const auto run = [&] {
        game->RebuildArticle();
        EXPECT_EQ(studio.studioError, "");
        if (!studio.articleAudition) return std::array<int, 7>{};
        // Toggle would pause an audition that already plays, hence the check.
        if (!studio.articleAudition->Playing()) studio.articleAudition->Toggle();
        for (int i = 0; i < 90; ++i) studio.articleAudition->Step(1.0f / 60.0f);
        return ParticlesByShape(*studio.articleEffects);
    };
    // Layer 1 draws shape 2, so only counts[2] may be above zero among the three.
    studio.selectedLayer = 1;
    studio.soloLayer = true;
    std::array<int, 7> counts = run();
    EXPECT_GT(counts[2], 0);
    EXPECT_EQ(counts[1], 0);
    EXPECT_EQ(counts[3], 0);
    // The running design was changed, never the draft.
    EXPECT_EQ(Current().Emitters->At(0)->Get("rate")->GetDouble(), 120.0);

    studio.soloLayer = false;
    counts = run();
    EXPECT_GT(counts[1], 0);
    EXPECT_GT(counts[2], 0);
    EXPECT_GT(counts[3], 0);
}

} // namespace
} // namespace kitmoor::testing

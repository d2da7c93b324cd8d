/*
 * Exercises the ways outside files and sounds enter an article: model meshes, WAV files, linked
 * sounds and particle models. Each test writes its input into the temporary folder, imports it
 * through the workspace and then reads the current article and the assets folder. Refused imports
 * are compared with a text snapshot taken beforehand, which shows that the article was left alone.
 * Expected asset names are worked out from the hash of the same bytes.
 */
#include "tests/editor_article/ArticleWorkspaceTest.h"

#include "editor/article/NativeSound.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/ParticleModel.h"
#include "editor/shell/Refusal.h"
#include "support/Errors.h"
#include "support/OutOfMemory.h"
#include "tests/editor_article/AllocationProbe.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>

namespace kitmoor {
namespace {

using testing::ArticleWorkspaceTest;
using testing::MessageOf;

// Shared by two rows of the particle refusals, too many triangles and too many parts, which expect
// the same text.
constexpr std::string_view BudgetMessage =
    "Simplificá el GLB: máximo 2000 triángulos y 4 partes/materiales; recomendado hasta 800 triángulos y un material.";

// A file of that many bytes whose content is never looked at: only its size may refuse it.
std::filesystem::path Sparse(const std::filesystem::path& path, std::uintmax_t size)
{
    {
        // The stream is a temporary closed at the end of this statement, so the file exists and is
        // released before it is resized.
        std::ofstream(path, std::ios::binary).put('x');
    }
    // Growing the file this way avoids writing megabytes of content just to exceed a size limit.
    std::filesystem::resize_file(path, size);
    return path;
}

class ArticleWorkspaceImportTest : public ArticleWorkspaceTest {
protected:
    // The content follows from the sample count, so a test can build the same bytes again to work
    // out the expected hash.
    std::filesystem::path Wav(const std::string& name, int samples) const
    {
        const std::filesystem::path path = folder / name;
        Files::WriteAllBytes(path, testing::GarageFixture::Wav(samples));
        return path;
    }
};

TEST_F(ArticleWorkspaceImportTest, AMeshGoesOnlyIntoModelKindsAndResetsTheModelInOneStep)
{
    ArticleWorkspace workspace = Open();
    const std::filesystem::path glb = WriteGlb("body.glb", 1, 2);
    workspace.Create("nitro");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.ImportMesh(glb); }), "Este artículo no usa un modelo GLB.");

    workspace.Create("wheel");
    workspace.Edit(
        [](NativeArticle& a) {
            // A changed scale and a key outside the defaults are planted so that the reset has
            // something visible to undo.
            a.Model->Set("scale", 2.0f);
            a.Model->Set("legacy", std::int32_t{7});
        },
        true);
    const std::size_t steps = workspace.UndoCount();
    int seen = 0;
    // The callback is handed the imported body, here one part of 2 triangles.
    workspace.ImportMesh(glb, [&](const ImportedBody& body) { seen = body.Triangles; });
    EXPECT_EQ(seen, 2);
    // The import changes the mesh, the source and the model values, yet one undo must take them
    // all back.
    EXPECT_EQ(workspace.UndoCount(), steps + 1);
    const NativeArticle& wheel = *workspace.Current();
    // Source names the GLB by the hash of its original bytes, while Mesh names the converted file.
    EXPECT_EQ(wheel.Source, LocalCatalogStore::Hash(Files::ReadAllBytes(glb)) + ".glb");
    EXPECT_TRUE(std::filesystem::is_regular_file(Root() / "assets" / *wheel.Mesh));
    EXPECT_TRUE(wheel.Textures.empty());
    // The whole model must equal the defaults with paintMode 1, so the scale of 2 and the legacy
    // key are both gone.
    JsonPtr expected = ArticleKinds::Defaults(ArticleKinds::ModelFields());
    expected->Set("paintMode", std::int32_t{1});
    EXPECT_EQ(JsonWriter::Compact(wheel.Model.get()), JsonWriter::Compact(expected.get()));

    const std::size_t files = AssetCount();
    workspace.ImportMesh(glb);
    EXPECT_EQ(AssetCount(), files) << "the same GLB writes no file twice";
}

TEST_F(ArticleWorkspaceImportTest, AMeshImportThatRunsOutOfMemorySaysSoOnTheErrorLineAndChangesNothing)
{
    ArticleWorkspace workspace = Open();
    const std::filesystem::path glb = WriteGlb("body.glb", 1, 2);
    workspace.Create("wheel");
    const std::string before = Text(workspace);
    const std::size_t steps = workspace.UndoCount();
    const std::size_t files = AssetCount();
    // Declared outside the block so that it outlives the probe; the comparisons below then
    // allocate unwatched.
    std::optional<std::string> line;
    {
        // The first block as large as the file is its bytes, read by the importer.
        const testing::AllocationProbe probe(1, static_cast<std::size_t>(std::filesystem::file_size(glb)));
        // Refusal catches the failure and gives back its text, so the probe can still be asked
        // whether the armed allocation was reached.
        line = Refusal([&] { workspace.ImportMesh(glb); });
        EXPECT_TRUE(probe.Failed());
    }
    EXPECT_EQ(line, std::optional<std::string>(OutOfMemoryError::Message));
    EXPECT_EQ(Text(workspace), before);
    EXPECT_EQ(workspace.UndoCount(), steps);
    // The GLB itself is outside the assets folder, so an equal count shows that the failed import
    // stored nothing.
    EXPECT_EQ(AssetCount(), files);
}

TEST_F(ArticleWorkspaceImportTest, ASoundReplacesTheLinkTheTrimAndTheSynthChoice)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("wheel");
    workspace.Edit(
        [](NativeArticle& a) {
            // The trim start, the synth choice and the link would each compete with a new
            // recording, so the import has to clear all three.
            a.Audio->Set("loopStart", 0.25f);
            a.Audio->Set("sourceMode", "synth");
            a.Links->Set("sound", "article-old");
        },
        true);
    workspace.ImportSound(Wav("a.wav", 400));
    const NativeArticle& article = *workspace.Current();
    EXPECT_EQ(article.Sound, LocalCatalogStore::Hash(testing::GarageFixture::Wav(400)) + ".wav");
    EXPECT_FALSE(article.Links->Contains("sound"));
    EXPECT_FALSE(article.Audio->Contains("loopStart"));
    EXPECT_FALSE(article.Audio->Contains("sourceMode"));

    // 20,971,521 bytes is one more than 20 MiB, the smallest size over that limit.
    const std::filesystem::path huge = Sparse(folder / "huge.wav", 20'971'521);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.ImportSound(huge); }), NativeSound::SizeMessage);
    // A missing file must surface as an IoError and not as a refusal of its content.
    EXPECT_THROW(workspace.ImportSound(folder / "missing.wav"), IoError);
}

TEST_F(ArticleWorkspaceImportTest, TheSynthAndRecordedSwitchesKeepTheRetainedWave)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.UseRecordedWave(); }), "Importá primero un WAV.");
    // The name climbs out of the assets folder, so it must be treated as no recording at all.
    workspace.Edit([](NativeArticle& a) { a.Audio->Set("loopSource", "../x.wav"); }, true);
    EXPECT_FALSE(workspace.RetainedWave(*workspace.Current())) << "a name outside the asset folder is no retained WAV";
    EXPECT_THROW(workspace.UseRecordedWave(), InvalidDataError);

    // The pair holds the WAV bytes and the asset name, which is empty when the sound is
    // synthesized.
    const auto synthesized = workspace.AudioSource(*workspace.Current());
    EXPECT_FALSE(synthesized.second);
    EXPECT_NO_THROW(NativeSound::Validate(synthesized.first));

    workspace.ImportSound(Wav("a.wav", 400));
    const std::string wave = *workspace.Current()->Sound;
    struct Row {
        const char* Step;
        std::function<void()> Action;
        bool Synth;
        bool Recorded;
    };
    // The rows run in order on one workspace and each starts from the state the last one left:
    // recorded needs the synth step before it to prove a real switch.
    const Row rows[] = {
        {"imported", [] {}, false, true},
        {"synth", [&] { workspace.UseSynth(); }, true, false},
        {"recorded", [&] { workspace.UseRecordedWave(); }, false, true},
    };
    for (const Row& row : rows) {
        row.Action();
        const NativeArticle& a = *workspace.Current();
        EXPECT_EQ(ArticleWorkspace::UsesSynth(a), row.Synth) << row.Step;
        EXPECT_EQ(ArticleWorkspace::UsesRecordedAudio(a), row.Recorded) << row.Step;
        // The wave is still known while the synth is chosen, which is what lets UseRecordedWave
        // return to it.
        EXPECT_EQ(workspace.RetainedWave(a), wave) << row.Step;
        EXPECT_EQ(workspace.AudioSource(a).second, row.Synth ? std::nullopt : std::optional<std::string>(wave))
            << row.Step;
    }

    // With Sound cleared, the name is left only in loopSource, and RetainedWave has to find it
    // there.
    workspace.Edit(
        [&](NativeArticle& a) {
            a.Sound.reset();
            a.Audio->Set("loopSource", wave);
        },
        true);
    EXPECT_EQ(workspace.RetainedWave(*workspace.Current()), wave) << "a cleared WAV comes back from its trim source";
}

TEST_F(ArticleWorkspaceImportTest, ALinkedSoundMustBeSavedAndGivesItsCompiledWave)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    workspace.ImportSound(Wav("a.wav", 400));
    // Copied as a string because Create makes another article current.
    const std::string linked = *workspace.Current()->Id;

    workspace.Create("nitro");
    // The synth is chosen first to show that linking a sound switches that choice off.
    workspace.UseSynth();
    workspace.LinkSound("sound", linked);
    EXPECT_FALSE(ArticleWorkspace::UsesSynth(*workspace.Current()));
    // The linked article exists so far only as a draft, so it has no compiled wave to offer.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.AudioSource(*workspace.Current()); }),
              "Guardá primero el sonido vinculado.");
    const std::string nitro = *workspace.Current()->Id;

    workspace.Open(linked);
    // Compile(true) stores the wave, and Save then puts the entry naming it into the catalog; the
    // link needs both.
    const NativeArticle compiled = workspace.Compile(true);
    workspace.Save(compiled, std::vector<std::uint8_t>{1});
    const std::string file = compiled.Entry->Get("sound")->Get("file")->GetString();

    workspace.Open(nitro);
    const auto [bytes, asset] = workspace.AudioSource(*workspace.Current());
    EXPECT_EQ(asset, file);
    // The bytes must be those of the stored file that the linked article's compiled entry names.
    EXPECT_EQ(bytes, Files::ReadAllBytes(Root() / "assets" / file));
    // Unlinking stores an empty string and keeps the key. The nitro has no recording, so its
    // source is synthesized again and has no asset name.
    workspace.LinkSound("sound", std::nullopt);
    EXPECT_EQ(workspace.Current()->Links->Get("sound")->GetString(), "") << "no id is the empty link";
    EXPECT_EQ(workspace.AudioSource(*workspace.Current()).second, std::nullopt);
}

TEST_F(ArticleWorkspaceImportTest, ShapesSwitchTheModelLayerValues)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("explosion");
    // Looks the layer up anew on each call, so no reference is held across SetParticleShape.
    const auto layer = [&]() -> const JsonNode& { return *workspace.Current()->Emitters->At(0); };
    // Shape 6 is the one that draws a model. Switching to it turns additive off and sets opacity
    // to 1, end opacity to 0 and tint to 0.
    workspace.SetParticleShape(0, 6);
    EXPECT_EQ(JsonWriter::Compact(layer().Get("additive")), "0");
    EXPECT_EQ(layer().Get("opacity")->GetDouble(), 1.0);
    EXPECT_EQ(layer().Get("endOpacity")->GetDouble(), 0.0);
    EXPECT_EQ(layer().Get("modelTint")->GetDouble(), 0.0);
    // A new explosion has one layer, so index 1 is already out of range.
    EXPECT_THROW(workspace.SetParticleShape(1, 2), InvalidArgumentError);
}

TEST_F(ArticleWorkspaceImportTest, AParticleModelIsCentredInTheUnitSphereAndNamedInTheNotice)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("nitro");
    // The upper-case extension is deliberate: .GLB must be accepted like .glb.
    workspace.ImportParticleModel(WriteGlb("small.GLB", 1, 12), 0);
    // Layers are numbered from 1 in the notice, so index 0 reads as 1.
    EXPECT_EQ(workspace.Notice(), "MODELO EN CAPA 1 · 12 TRIÁNGULOS · 1 PARTES · 0 MAPAS PBR OMITIDOS");

    const JsonNode& layer = *workspace.Current()->Emitters->At(0);
    EXPECT_EQ(layer.Get("shape")->GetDouble(), 6.0);
    const std::optional<ParticleModel> model = ParticleModel::Parse(layer.Get("model"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Triangles, 12);
    EXPECT_EQ(model->Parts, 1);
    // The farthest vertex of the stored mesh must lie at distance 1 from the origin, which
    // measures the file as written and not the values in memory.
    float radius = 0.0f;
    for (const CatalogMeshPart& part : CatalogMeshReader::Read(Root() / "assets" / *model->Mesh))
        for (const CatalogVertex& vertex : *part.Vertices) radius = std::max(radius, vertex.Position.Length());
    EXPECT_NEAR(radius, 1.0f, 1e-5f);
    // The imported GLB is recorded among the originals next to the converted mesh.
    ASSERT_EQ(workspace.Current()->Originals.size(), 1u);
    EXPECT_TRUE(workspace.Current()->Originals[0].ends_with(".glb"));

    workspace.SetParticleShape(0, 6);
    EXPECT_NE(workspace.Current()->Emitters->At(0)->Get("model"), nullptr) << "from 6 to 6 changes nothing";
    // Leaving shape 6 drops the model, while setting 6 again kept it.
    workspace.SetParticleShape(0, 2);
    EXPECT_EQ(workspace.Current()->Emitters->At(0)->Get("model"), nullptr);
}

TEST_F(ArticleWorkspaceImportTest, TheParticleBudgetLayerAndFileChecksRefuseBeforeAnyChange)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("explosion");
    // Adds a second layer, making 0 and 1 the valid indices for the rows below.
    workspace.Edit([](NativeArticle& a) { a.Emitters->Push(ArticleWorkspace::Preset(0)); }, true);
    // 4 parts of 500 triangles make 2000, so both limits are met exactly and the import must pass.
    EXPECT_NO_THROW(workspace.ImportParticleModel(WriteGlb("budget.glb", 4, 500), 1));

    const std::string before = Text(workspace);
    // Inside this test the struct hides the Refusal that the out-of-memory test calls.
    struct Refusal {
        const char* Name;
        std::function<void()> Import;
        std::string Message;
    };
    // Each row breaks one rule: 2001 triangles and 5 parts are one over, 2 and -1 lie on either
    // side of the valid layers, and 33,554,433 bytes is 32 MiB plus one. The .gltf file holds
    // valid GLB bytes, so its name alone is refused.
    const Refusal refusals[] = {
        {"2001 triangles", [&] { workspace.ImportParticleModel(WriteGlb("many.glb", 1, 2001), 0); },
         std::string(BudgetMessage)},
        {"5 parts", [&] { workspace.ImportParticleModel(WriteGlb("parts.glb", 5, 1), 0); }, std::string(BudgetMessage)},
        {"third layer of two", [&] { workspace.ImportParticleModel(WriteGlb("ok.glb", 1, 1), 2); },
         "Elegí una capa de nitro o explosión."},
        {"negative layer", [&] { workspace.ImportParticleModel(WriteGlb("ok.glb", 1, 1), -1); },
         "Elegí una capa de nitro o explosión."},
        {"not a GLB", [&] { workspace.ImportParticleModel(WriteGlb("model.gltf", 1, 1), 0); },
         "Usá un GLB estático de hasta 32 MiB."},
        {"33554433 bytes", [&] { workspace.ImportParticleModel(Sparse(folder / "big.glb", 33'554'433), 0); },
         "Usá un GLB estático de hasta 32 MiB."},
    };
    // The lambdas write their files only when called here, and the snapshot is compared after each
    // one, so a refusal that changed the article is traced to its row.
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(MessageOf<InvalidDataError>(refusal.Import), refusal.Message) << refusal.Name;
        EXPECT_EQ(Text(workspace), before) << refusal.Name;
    }
    EXPECT_THROW(workspace.ImportParticleModel(folder / "missing.glb", 0), IoError);

    // A wheel has no particle layers, so even index 0 with a good file is refused.
    workspace.Create("wheel");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.ImportParticleModel(WriteGlb("ok.glb", 1, 1), 0); }),
              "Elegí una capa de nitro o explosión.");
}

} // namespace
} // namespace kitmoor

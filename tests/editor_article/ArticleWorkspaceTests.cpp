/*
 * Exercises an ArticleWorkspace through its life: creating, editing, undoing, saving, reopening,
 * duplicating and deleting articles, with the effect on the histories, the notice and the files on
 * disk. Tests open a workspace through the shared fixture, make an article current with Create,
 * and change it through Edit. A second workspace opened in the same test sees what the first left
 * on disk, which tells drafts and saved versions apart. The paint cases run one body over a table,
 * and the failure tests compare snapshots from before and after an operation that must throw.
 */
#include "tests/editor_article/ArticleWorkspaceTest.h"

#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kitmoor {
namespace {

using testing::ArticleWorkspaceTest;
using testing::MessageOf;

// A new sound article starts at price 0, so setting 0 later brings back the original text. With
// record false the edit is still applied, but makes no undo step of its own outside a gesture.
void SetPrice(ArticleWorkspace& workspace, std::int32_t price, bool record = true)
{
    workspace.Edit([=](NativeArticle& article) { article.Price = price; }, record);
}

class ArticleWorkspaceHistoryTest : public ArticleWorkspaceTest {};

// Going 0, 50, 0 ends at the original text yet counts two steps: the history is a list of edits,
// not a comparison with the start. Undo() then gives the text with 50, and Undo(true) is the redo
// that returns to 0.
TEST_F(ArticleWorkspaceHistoryTest, AnEditAndItsReverseAreTwoStepsAndUndoRestoresEachText)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    const std::string original = Text(workspace);
    SetPrice(workspace, 50);
    const std::string edited = Text(workspace);
    SetPrice(workspace, 0);
    EXPECT_EQ(workspace.UndoCount(), 2u);
    EXPECT_EQ(Text(workspace), original);

    workspace.Undo();
    EXPECT_EQ(Text(workspace), edited);
    EXPECT_EQ(workspace.Notice(), "CAMBIO DESHECHO · GUARDÁ PARA COMPARTIR");
    workspace.Undo(true);
    EXPECT_EQ(Text(workspace), original);
    EXPECT_EQ(workspace.Notice(), "CAMBIO REHECHO · GUARDÁ PARA COMPARTIR");

    // This undo puts a step back into the redo history, so the zero checked below comes from the
    // new edit and not from a history that was already empty.
    workspace.Undo();
    SetPrice(workspace, 7);
    EXPECT_EQ(workspace.RedoCount(), 0u) << "a new edit after an undo empties the redo history";
}

// After the undo the price is 0 again, so setting 0 changes nothing. Such an edit must stop before
// it touches either history or the notice; otherwise a control that writes back its old value
// would cost the user the redo.
TEST_F(ArticleWorkspaceHistoryTest, AnIdenticalEditRecordsNothingAndKeepsRedo)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    SetPrice(workspace, 50);
    workspace.Undo();
    workspace.SetNotice("x");
    SetPrice(workspace, 0);
    EXPECT_EQ(workspace.UndoCount(), 0u);
    EXPECT_EQ(workspace.RedoCount(), 1u);
    EXPECT_EQ(workspace.Notice(), "x");
}

TEST_F(ArticleWorkspaceHistoryTest, UndoKeepsTheNewestEightyStepsGesturesMakeOneAndRecordFalseNone)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    // The 81 edits leave the prices 0 to 80 as states to go back to, one more than the history
    // holds. Dropping the oldest leaves 1 to 80, so eighty undos end at 1.
    for (int i = 1; i <= 81; ++i) SetPrice(workspace, i);
    EXPECT_EQ(workspace.UndoCount(), ArticleWorkspace::MaxUndo);
    for (int i = 0; i < 80; ++i) workspace.Undo();
    EXPECT_EQ(workspace.Current()->Price, 1) << "the oldest step (price 0) was dropped";

    workspace.Create("sound");
    // While a gesture is open, the first edit records the state before it even with record false,
    // and the following ones join that step. The ten edits from 10 to 100 are thus undone at once,
    // back to 0.
    workspace.GestureOpen = true;
    workspace.GestureRecorded = false;
    for (int i = 1; i <= 10; ++i) SetPrice(workspace, i * 10, false);
    // The gesture is closed here because the last part needs an edit with record false outside a
    // gesture: it makes no step, but still changes the price and marks the article dirty.
    workspace.GestureOpen = workspace.GestureRecorded = false;
    EXPECT_EQ(workspace.UndoCount(), 1u);
    workspace.Undo();
    EXPECT_EQ(workspace.Current()->Price, 0);

    workspace.Create("sound");
    SetPrice(workspace, 5, false);
    EXPECT_EQ(workspace.UndoCount(), 0u);
    EXPECT_EQ(workspace.Current()->Price, 5);
    EXPECT_TRUE(workspace.Dirty());
}

// The undo step was taken before the save, when the article had version 0 and no thumbnail from
// it. Undo has to bring back the price alone and carry over the saved version, so that the next
// save goes from 1 to 2 and not from 0 again.
TEST_F(ArticleWorkspaceHistoryTest, UndoAfterASaveKeepsVersionAndThumbnailSoTheNextSaveIsAccepted)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    SetPrice(workspace, 50);
    const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G'};
    workspace.Save(workspace.Compile(true), png);
    // A clone is kept because the undo and the second save below change the current article.
    const NativeArticle saved = workspace.Current()->Clone();
    EXPECT_EQ(saved.Version, 1);
    EXPECT_FALSE(workspace.Dirty());

    workspace.Undo();
    EXPECT_EQ(workspace.Current()->Price, 0);
    EXPECT_EQ(workspace.Current()->Version, saved.Version);
    EXPECT_EQ(workspace.Current()->Thumbnail, saved.Thumbnail);
    workspace.Save(workspace.Compile(true), png);
    EXPECT_EQ(workspace.Current()->Version, 2);
}

// One row of the paint table. An empty StartMode means the model has no paintMode key before the
// change, and an empty Expected means that it must still have none afterwards; neither is the same
// as mode 0.
struct PaintCase {
    const char* Name;
    std::optional<int> StartMode;
    std::function<void(JsonNode&)> Change;
    std::optional<int> Expected;
};

// Serves both TEST_P and TEST_F. GetParam has a value only in the parameterized test, so a plain
// test on this fixture must not call it.
class ArticleWorkspacePaintTest : public ArticleWorkspaceTest, public ::testing::WithParamInterface<PaintCase> {};

TEST_P(ArticleWorkspacePaintTest, FollowsThePaintRule)
{
    const PaintCase& c = GetParam();
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    // The starting state is set in an edit of its own, so that the edit under test differs from it
    // only by what Change does. Removing the key first clears any mode that Create gave the
    // article.
    workspace.Edit(
        [&](NativeArticle& article) {
            article.Model->Remove("paintMode");
            if (c.StartMode) article.Model->Set("paintMode", std::int32_t{*c.StartMode});
            article.Model->Set("preserveMaterials", std::int32_t{1});
        },
        true);
    workspace.Edit([&](NativeArticle& article) { c.Change(*article.Model); }, true);
    const JsonNode* mode = workspace.Current()->Model->Get("paintMode");
    if (c.Expected) {
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetDouble(), *c.Expected);
    } else {
        EXPECT_EQ(mode, nullptr);
    }
}

// The expected rule: a colour change keeps mode 1 but turns mode 0 or a missing mode into 2, a
// roughness change gives 2 even from mode 1, and a scale change adds no mode. The names become
// parts of the test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    ArticleWorkspace, ArticleWorkspacePaintTest,
    ::testing::Values(
        PaintCase{"RedOnCommonFinishKeepsIt", 1, [](JsonNode& m) { m.Set("red", 0.5f); }, 1},
        PaintCase{"RedOnImportedMaterialIsCustom", 0, [](JsonNode& m) { m.Set("red", 0.5f); }, 2},
        PaintCase{"RedWithoutModeIsCustom", std::nullopt, [](JsonNode& m) { m.Set("red", 0.5f); }, 2},
        PaintCase{"RoughnessOnCommonFinishIsCustom", 1, [](JsonNode& m) { m.Set("roughness", 0.9f); }, 2},
        PaintCase{"RoughnessWithoutModeIsCustom", std::nullopt, [](JsonNode& m) { m.Set("roughness", 0.9f); }, 2},
        PaintCase{"AnEditOfTheModeKeepsItsValue", 1,
                  [](JsonNode& m) {
                      // The mode goes from 1 to 0 in the same edit as a finish value. The explicit
                      // choice wins, so the result stays 0 and is not replaced by 2.
                      m.Set("paintMode", std::int32_t{0});
                      m.Set("metalness", 0.9f);
                  },
                  0},
        PaintCase{"ScaleLeavesTheModeAlone", std::nullopt, [](JsonNode& m) { m.Set("scale", 2.0f); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// The scale edit comes first to show that an edit outside the paint leaves the key in place; the
// removal after the green edit is then due to the colour.
TEST_F(ArticleWorkspacePaintTest, AColourChangeDropsPreserveMaterials)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    workspace.Edit([](NativeArticle& a) { a.Model->Set("preserveMaterials", std::int32_t{1}); }, true);
    workspace.Edit([](NativeArticle& a) { a.Model->Set("scale", 2.0f); }, true);
    EXPECT_NE(workspace.Current()->Model->Get("preserveMaterials"), nullptr);
    workspace.Edit([](NativeArticle& a) { a.Model->Set("green", 0.2f); }, true);
    EXPECT_EQ(workspace.Current()->Model->Get("preserveMaterials"), nullptr);
}

class ArticleWorkspaceCreateTest : public ArticleWorkspaceTest {};

// Meshes and sounds are stored under the hash of their bytes plus the extension, so the name can
// be recomputed from the shipped file. The id is the 8 characters of the prefix and 32 more, 40 in
// all.
TEST_F(ArticleWorkspaceCreateTest, AWheelCopiesTheFirstShippedWheelWithItsMeshStoredByContent)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("wheel");
    const NativeArticle& wheel = *workspace.Current();
    EXPECT_TRUE(wheel.Id->starts_with("article-"));
    EXPECT_EQ(wheel.Id->size(), 8u + 32u);
    EXPECT_EQ(wheel.Name, "Rueda A · copia");
    EXPECT_EQ(wheel.Entry->Get("id")->GetString(), "wheel-a");
    const std::vector<std::uint8_t> shipped = Files::ReadAllBytes(garage.Garage() / "wheel-a.mesh");
    ASSERT_TRUE(wheel.Mesh);
    EXPECT_EQ(Files::ReadAllBytes(Root() / "assets" / *wheel.Mesh), shipped) << "the mesh is written again as read";
    EXPECT_EQ(*wheel.Mesh, LocalCatalogStore::Hash(shipped) + ".mesh");
    EXPECT_EQ(wheel.Model->Get("paintMode")->GetDouble(), 1.0);
    EXPECT_EQ(workspace.Notice(), "ARTÍCULO NUEVO / BORRADOR");
    EXPECT_TRUE(workspace.Dirty());

    workspace.Create("cannon");
    const std::vector<std::uint8_t> fire = Files::ReadAllBytes(garage.Garage() / "fire.wav");
    EXPECT_EQ(workspace.Current()->Sound, LocalCatalogStore::Hash(fire) + ".wav");
}

TEST_F(ArticleWorkspaceCreateTest, KindsStartWithTheirNamesLinksAudioAndLayers)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    EXPECT_EQ(workspace.Current()->Name, "Nuevo sonidos");
    workspace.Create("pack");
    EXPECT_EQ(workspace.Current()->Name, "Nuevo packs");
    const JsonNode& links = *workspace.Current()->Links;
    ASSERT_EQ(links.Count(), 8u);
    // With the count fixed at eight above, finding these eight distinct keys proves that a new
    // pack has no other link. Each one exists with an empty string, so readers find a node even
    // for an unset link.
    for (const char* key : {"vehicle", "wheel", "cannon", "projectile", "tombstone", "nitro", "explosion", "engine"})
        EXPECT_EQ(links.Get(key)->GetString(), "") << key;

    workspace.Create("engine");
    const JsonNode& audio = *workspace.Current()->Audio;
    EXPECT_EQ(audio.Get("tone")->GetDouble(), 60);
    EXPECT_EQ(audio.Get("duration")->GetDouble(), 2);
    EXPECT_EQ(audio.Get("decay")->GetDouble(), 0);
    EXPECT_EQ(audio.Get("wave")->GetDouble(), 1);

    // Each kind starts with a single emitter equal to a preset: 2 for an explosion, 0 for nitro.
    // Comparing the compact JSON text covers every field, and their order too.
    for (const auto& [kind, preset] : {std::pair{"explosion", 2}, std::pair{"nitro", 0}}) {
        workspace.Create(kind);
        ASSERT_EQ(workspace.Current()->Emitters->Count(), 1u) << kind;
        EXPECT_EQ(JsonWriter::Compact(workspace.Current()->Emitters->At(0)),
                  JsonWriter::Compact(ArticleWorkspace::Preset(preset).get()))
            << kind;
    }
}

TEST_F(ArticleWorkspaceCreateTest, ATemplateCopyCutsALongNameAndKeepsTheNotice)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    // The copy keeps 55 of the 60 letters. The suffix takes 9 bytes in UTF-8, as the middle dot
    // needs two, so the new name is 64 bytes long.
    const std::string sixty(60, 'n');
    workspace.Edit([&](NativeArticle& a) { a.Name = sixty; }, true);
    workspace.Save(workspace.Compile(true), std::vector<std::uint8_t>{1, 2, 3});
    const std::string source = *workspace.Current()->Id;

    // The template is found by id from a workspace that never had it open, so it must be read from
    // what the first one saved. The copy starts again at version 0 under its own id.
    ArticleWorkspace fresh = Open();
    fresh.SetNotice("kept");
    fresh.Create("sound", source);
    EXPECT_EQ(fresh.Current()->Name, std::string(55, 'n') + " · copia");
    EXPECT_EQ(fresh.Current()->Version, 0);
    EXPECT_NE(fresh.Current()->Id, source);
    EXPECT_EQ(fresh.Notice(), "kept");
}

// A wheel needs an existing template, so an unknown one throws and leaves no current article. A
// sound falls back to a blank article for an unknown id, although a saved sound's id is copied, as
// the test above shows.
TEST_F(ArticleWorkspaceCreateTest, AnUnknownTemplateOfASlotFailsWithoutACurrentArticle)
{
    ArticleWorkspace workspace = Open();
    EXPECT_THROW(workspace.Create("wheel", std::string_view("no-such-wheel")), InvalidDataError);
    EXPECT_FALSE(workspace.Current());
    workspace.Create("sound", std::string_view("no-such-article"));
    EXPECT_EQ(workspace.Current()->Name, "Nuevo sonidos") << "kinds without slot ignore the template";
}

class ArticleWorkspaceLifecycleTest : public ArticleWorkspaceTest {};

TEST_F(ArticleWorkspaceLifecycleTest, ReloadOfANeverSavedArticleIsRefusedAndKeepsTheDraft)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Reload(); }), "Todavía no hay una versión guardada.");
    EXPECT_TRUE(workspace.Dirty());
}

TEST_F(ArticleWorkspaceLifecycleTest, AReopenedDraftIsRecoveredAndHiddenFromTheSavedList)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    workspace.Save(workspace.Compile(true), std::vector<std::uint8_t>{1});
    // This edit is not saved, so the disk now holds a saved version with price 0 and a draft with
    // 99. Opening the id prefers the draft, and Reload goes back to the saved version.
    SetPrice(workspace, 99);
    const std::string id = *workspace.Current()->Id;

    ArticleWorkspace second = Open();
    second.Open(id);
    EXPECT_TRUE(second.Dirty());
    EXPECT_EQ(second.Notice(), "BORRADOR RECUPERADO");
    EXPECT_EQ(second.Current()->Price, 99);
    // The draft's 99 must not show through here: an entry with this id carries the saved price.
    for (const NativeArticle& saved : second.Store().Load(false)) {
        if (saved.Id == id) {
            EXPECT_EQ(saved.Price, 0);
        }
    }

    second.Reload();
    EXPECT_FALSE(second.Dirty());
    EXPECT_EQ(second.Current()->Price, 0);
    EXPECT_EQ(second.Notice(), "VERSIÓN GUARDADA RECARGADA");
    EXPECT_THROW(second.Open("article-unknown"), InvalidOperationError);
    EXPECT_EQ(second.Current()->Id, id);
}

TEST_F(ArticleWorkspaceLifecycleTest, AnArticleUsedByAPackCannotBeDeleted)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    workspace.Save(workspace.Compile(true), std::vector<std::uint8_t>{1});
    const std::string sound = *workspace.Current()->Id;
    workspace.Create("pack");
    // The pack is never saved and the link sits under a key outside the eight standard ones.
    // Delete must therefore look at drafts too, and at the values of all links rather than a fixed
    // set of keys.
    workspace.Edit([&](NativeArticle& a) { a.Links->Set("extra", sound); }, true);

    workspace.Open(sound);
    EXPECT_THROW(workspace.Delete(), IoError);
    EXPECT_EQ(workspace.Current()->Id, sound);
}

TEST_F(ArticleWorkspaceLifecycleTest, DuplicateGivesANewDraftIdentity)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("wheel");
    workspace.Edit(
        [](NativeArticle& a) {
            a.Acquisition = "money";
            // The product id equals the article's id, so a plain copy would still point at the
            // source. Duplicate has to replace it with the new id while the amount of 199 stays.
            a.Commerce = CatalogCommerce(*a.Id, 199, "USD");
        },
        true);
    workspace.Save(workspace.Compile(true), std::vector<std::uint8_t>{1});
    const NativeArticle source = workspace.Current()->Clone();
    workspace.SetNotice("kept");

    workspace.Duplicate();
    const NativeArticle& copy = *workspace.Current();
    EXPECT_NE(copy.Id, source.Id);
    EXPECT_EQ(copy.Status, "draft");
    EXPECT_FALSE(copy.Thumbnail);
    EXPECT_EQ(copy.Version, 0);
    ASSERT_TRUE(copy.Commerce);
    EXPECT_EQ(copy.Commerce->ProductId, *copy.Id);
    EXPECT_EQ(copy.Commerce->Amount, 199);
    EXPECT_EQ(copy.Name, *source.Name + " · copia");
    EXPECT_EQ(workspace.Notice(), "kept");
    EXPECT_TRUE(workspace.Dirty());
    EXPECT_EQ(workspace.UndoCount(), 0u);
}

// A failing draft write must leave the article, both histories and the disk as they were.
class ArticleWorkspaceItemsTest : public ArticleWorkspaceTest {};

// Spanish sorts ñ as a letter after n, so nube comes before ñandú; the root collation treats it as
// an accented n, which reverses the two. Sorting by bytes would fail both lists, as it puts Zorro
// first.
TEST_F(ArticleWorkspaceItemsTest, ListsOneKindByNameInTheCurrentCulturesCollation)
{
    ArticleWorkspace workspace = Open();
    for (const char* name : {"Zorro", "ñandú", "nube", "árbol"}) {
        workspace.Create("sound");
        workspace.Edit([&](NativeArticle& a) { a.Name = name; }, true);
    }
    // The pack must not appear among the sounds, and it leaves all four sounds to be listed while
    // none of them is current.
    workspace.Create("pack");
    const auto names = [&] {
        std::vector<std::string> listed;
        for (const NativeArticle& article : workspace.Items("sound")) listed.push_back(article.Name.value_or(""));
        return listed;
    };
    {
        const testing::CultureScope spanish("es_AR.UTF-8");
        EXPECT_EQ(names(), (std::vector<std::string>{"árbol", "nube", "ñandú", "Zorro"}));
    }
    {
        const testing::CultureScope invariant("C");
        EXPECT_EQ(names(), (std::vector<std::string>{"árbol", "ñandú", "nube", "Zorro"})) << "the root collation";
    }
    EXPECT_TRUE(workspace.Items("wheel").empty());
}

class ArticleWorkspaceWriteFailureTest : public ArticleWorkspaceTest {
protected:
    // What a failed operation must leave alone. Current holds the article's whole text, so a
    // change to any field in that text shows, and is empty when there is no article.
    struct Snapshot {
        std::string Current;
        std::size_t Undo;
        std::size_t Redo;
        std::string Notice;
    };
    static Snapshot Take(const ArticleWorkspace& w)
    {
        return {w.Current() ? Text(w) : "", w.UndoCount(), w.RedoCount(), w.Notice()};
    }
    static void ExpectSame(const Snapshot& a, const Snapshot& b, const char* operation)
    {
        EXPECT_EQ(a.Current, b.Current) << operation;
        EXPECT_EQ(a.Undo, b.Undo) << operation;
        EXPECT_EQ(a.Redo, b.Redo) << operation;
        EXPECT_EQ(a.Notice, b.Notice) << operation;
    }
};

TEST_F(ArticleWorkspaceWriteFailureTest, EditCreateUndoAndDuplicateChangeNothing)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    SetPrice(workspace, 10);
    SetPrice(workspace, 20);
    // Leaves one step in each history, so that both the undo and the redo below have something to
    // do and reach the draft write instead of returning early.
    workspace.Undo();
    const Snapshot before = Take(workspace);
    // The draft is read before BreakDrafts, which puts a regular file where the folder was; it is
    // written back once the folder exists again.
    const std::string draft = Files::ReadAllText(Root() / "article-drafts" / (*workspace.Current()->Id + ".json"));
    BreakDrafts();

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"edit", [&] { SetPrice(workspace, 30); }},    {"create", [&] { workspace.Create("sound"); }},
        {"undo", [&] { workspace.Undo(); }},           {"redo", [&] { workspace.Undo(true); }},
        {"duplicate", [&] { workspace.Duplicate(); }},
    };
    for (const auto& [name, operation] : operations) {
        EXPECT_THROW(operation(), KitmoorError) << name;
        ExpectSame(before, Take(workspace), name);
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(Root() / "article-drafts")) << "nothing was written";

    std::filesystem::remove(Root() / "article-drafts");
    std::filesystem::create_directories(Root() / "article-drafts");
    Files::WriteAllText(Root() / "article-drafts" / (*workspace.Current()->Id + ".json"), draft);
    // The failures must not leave the workspace stuck: with the folder back, the same edit
    // succeeds, adds one undo step and empties the redo history.
    SetPrice(workspace, 30);
    EXPECT_EQ(workspace.UndoCount(), before.Undo + 1);
    EXPECT_EQ(workspace.RedoCount(), 0u);
    EXPECT_EQ(workspace.Current()->Price, 30);
}

TEST_F(ArticleWorkspaceWriteFailureTest, ARefusedEditChangesNothing)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("sound");
    const Snapshot before = Take(workspace);
    // The callback has already set the status when Edit refuses it, so the change must not reach
    // the current article before it is checked.
    EXPECT_THROW(workspace.Edit([](NativeArticle& a) { a.Status = "nonsense"; }, true), KitmoorError);
    ExpectSame(before, Take(workspace), "refused edit");
}

} // namespace
} // namespace kitmoor

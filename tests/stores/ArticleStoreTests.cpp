/*
 * Exercises the article store against a real temporary folder, checking both what its calls return
 * and what they leave on disk. Starting states come either from Save, which checks and raises the
 * version, or from the fixture's direct write, which keeps the version it is given. From there the
 * tests take articles through draft, save, load and delete, with refusals by version, lock,
 * unreadable content and links from other items. Many refusals are compared by their full Spanish
 * text, so rewording one in the store fails a test here.
 */
#include "tests/stores/StoreSamples.h"

#include "support/Json.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kitmoor {
namespace {

using testing::PrintedBy;
using testing::MessageOf;
using testing::SampleArticle;
using testing::Tree;

const std::string Id = "article-wheel01";

class ArticleStoreTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the folder outlives the two
    // stores that work inside it. The article store is built over the catalog and must stay below
    // it.
    testing::TempFolder temp;
    // The catalog sits in the workspace folder, next to the per-car calibration files.
    LocalCatalogStore catalog{temp / "workspace" / "catalog"};
    ArticleStore store{catalog};

    // Goes round Save on purpose: Write does no version check and no counting, so a test can plant
    // version 6 directly instead of saving six times.
    void Put(const NativeArticle& article, const char* folder) { store.Write(store.PathFor(*article.Id, folder), article); }

    NativeArticle WithVersion(const std::string& id, int version, const std::string& name = "Rueda de prueba")
    {
        NativeArticle article = SampleArticle(id, name);
        article.Version = version;
        return article;
    }

    // Returns the raw stored text, so tests can compare a file byte for byte or parse it without
    // going through Load, which skips what it can't read.
    std::string Text(const std::string& id, const char* folder = "articles") { return Files::ReadAllText(store.PathFor(id, folder)); }
};

TEST_F(ArticleStoreTest, PathForTakesOnlyArticleIds)
{
    EXPECT_EQ(store.PathFor("article-A-9", "article-trash"), temp / "workspace" / "catalog" / "article-trash" / "article-A-9.json");
    // The longest id that passes: the 8 characters of "article-" plus 72 make 80. The last id in
    // the list below has 73, which makes 81, and is refused.
    EXPECT_NO_THROW(store.PathFor("article-" + std::string(72, 'x'), "articles"));
    // Each id breaks a rule of its own: a dot, a slash, a climb to the parent folder, a missing
    // "article-" prefix, an underscore, or the length.
    for (const std::string& id : {std::string("article-a.b"), std::string("article-a/b"), std::string("article-../x"),
                                 std::string("../x"), std::string("wheel-1"), std::string("article-a_b"),
                                 "article-" + std::string(73, 'x')})
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { store.PathFor(id, "articles"); }), "ID inválido") << id;
}

TEST_F(ArticleStoreTest, BadIdsAreRefusedBeforeAnyFileIsTouched)
{
    // Ids such as "article-../x" carry the right prefix, so a check of the prefix alone would let
    // them out of the folder. The empty tree afterwards shows that a refused call leaves nothing
    // behind, not even a folder or a lock file.
    const std::vector<std::function<void()>> calls = {
        [&] { store.Delete("article-../x"); },
        [&] { store.Delete("../x"); },
        [&] { store.HasDraft("article-../x"); },
        [&] { store.DeleteDraft("../x"); },
        [&] { store.Draft(SampleArticle("../x")); },
        [&] { store.Save(SampleArticle("article-../x"), testing::Png); },
    };
    for (const auto& call : calls) EXPECT_THROW(call(), InvalidDataError);
    EXPECT_EQ(Tree(temp.Path()), std::vector<std::string>{});
}

TEST_F(ArticleStoreTest, SaveRaisesTheVersionAndStoresTheThumbnail)
{
    const NativeArticle article = SampleArticle(Id);
    store.Draft(article);
    ASSERT_TRUE(store.HasDraft(Id));

    // Save works on a copy: the returned article has version 1 and a thumbnail name, while the one
    // passed in stays at version 0 without a thumbnail. A caller must go on with the returned
    // article, or its next save is refused as stale.
    const NativeArticle saved = store.Save(article, testing::Png);
    EXPECT_EQ(saved.Version, 1);
    EXPECT_EQ(saved.Thumbnail, LocalCatalogStore::Hash(testing::Png) + ".png");
    EXPECT_EQ(Files::ReadAllBytes(catalog.Asset(*saved.Thumbnail)), testing::Png);
    EXPECT_EQ(article.Version, 0);
    EXPECT_EQ(article.Thumbnail, std::nullopt);
    EXPECT_FALSE(store.HasDraft(Id));
    EXPECT_EQ(NativeArticle::Parse(Text(Id)).Version, 1);

    // The += appends without a separator, giving article-wheel01.json.lock beside the article. The
    // empty lock file stays after the save, so its mere presence doesn't mean that a save is
    // running.
    std::filesystem::path lock = store.PathFor(Id, "articles");
    lock += ".lock";
    EXPECT_TRUE(std::filesystem::exists(lock));
    EXPECT_EQ(std::filesystem::file_size(lock), 0u);

    const std::vector<NativeArticle> reopened = store.Load(false);
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(store.Save(reopened[0], testing::Png).Version, 2);
}

TEST_F(ArticleStoreTest, StaleVersionIsRefusedAndTheFileIsUnchanged)
{
    // With version 6 stored, only an article that also says 6 may be saved, and it becomes 7. Both
    // 5 and 7 are refused, so the check is for equality and not for "at least as new".
    Put(WithVersion(Id, 6, "Guardada en otra ventana"), "articles");
    const std::string before = Text(Id);
    EXPECT_EQ(MessageOf<IoError>([&] { store.Save(WithVersion(Id, 5), testing::Png); }),
              "Cambió en otra ventana. Recargá antes de guardar.");
    EXPECT_EQ(Text(Id), before);
    EXPECT_EQ(MessageOf<IoError>([&] { store.Save(WithVersion(Id, 7), testing::Png); }),
              "Cambió en otra ventana. Recargá antes de guardar.");
    EXPECT_EQ(store.Save(WithVersion(Id, 6), testing::Png).Version, 7);
}

TEST_F(ArticleStoreTest, UnreadableStoredFileFailsTheSaveBeforeAnythingIsWritten)
{
    std::filesystem::create_directories(store.PathFor(Id, "articles").parent_path());
    // A lone brace can't be parsed, so the stored version is unknown and Save must not replace the
    // file. The missing assets folder shows that the stored article is read before the thumbnail
    // is written.
    Files::WriteAllText(store.PathFor(Id, "articles"), "{");
    EXPECT_THROW(store.Save(SampleArticle(Id), testing::Png), InvalidDataError);
    EXPECT_EQ(Text(Id), "{");
    EXPECT_FALSE(std::filesystem::exists(catalog.DirectoryPath() / "assets"));
}

// Blocks until the descriptor has a byte to read or the time runs out; true for a byte.
bool WaitForByte(int fd, int milliseconds)
{
    pollfd entry{fd, POLLIN, 0};
    // A result of 0 means the time ran out and -1 an error; both count as no byte. If the other
    // end was closed, poll still returns 1 but read gives 0, so that is false as well.
    if (::poll(&entry, 1, milliseconds) != 1) return false;
    char byte;
    return ::read(fd, &byte, 1) == 1;
}

TEST_F(ArticleStoreTest, SecondSaverOfTheSameArticleFailsAtOnce)
{
    // Both pipes must exist before the fork so that the two processes share them. The child sends
    // "L" on the first once it is inside its save; the parent sends "G" on the second to let it
    // finish.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    // Start of the temporary file's name when the article document itself is saved. Asset writes
    // fire the same hook, and this prefix lets them pass, so the child stops only while writing
    // the article.
    const std::string documentName = Id + ".json.";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other editor window: it holds the lock in the middle of its save until told to go on.
        Files::SetAtomicSaveHookForTesting([&](const std::filesystem::path& temporary) {
            if (!temporary.filename().native().starts_with(documentName)) return;
            if (::write(toParent[1], "L", 1) != 1) ::_exit(3);
            WaitForByte(toChild[0], 20000);
        });
        // Exit codes tell the parent what happened: 0 for a save that gave version 1, 1 for
        // another version, 2 for an exception, 3 when the signal could not be sent. Leaving
        // through _exit skips destructors and exit handlers, so the child doesn't tear down the
        // fixture or the test runner's state that it copied.
        int code = 0;
        try {
            code = store.Save(SampleArticle(Id), testing::Png).Version == 1 ? 0 : 1;
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    }

    // The parent keeps its own copy of the write end, so a child that dies early doesn't close the
    // pipe; the 20 second limit is what ends the wait then.
    const bool locked = WaitForByte(toParent[0], 20000);
    std::string refusal;
    if (locked) refusal = MessageOf<IoError>([&] { store.Save(SampleArticle(Id, "Desde esta ventana"), testing::Png); });
    // The child is released and reaped before the assertion on locked, because a failed ASSERT
    // returns at once and would leave it waiting. The write can't hit a broken pipe, since the
    // parent still holds the read end too.
    EXPECT_EQ(::write(toChild[1], "G", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);

    ASSERT_TRUE(locked);
    // A saver that waited would only have got past the lock after the other save ended, and then
    // failed on the version instead.
    EXPECT_NE(refusal.find("in use by another process"), std::string::npos) << refusal;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The stored name is the child's, so the refused save from this process wrote nothing over it.
    const NativeArticle stored = NativeArticle::Parse(Text(Id));
    EXPECT_EQ(stored.Version, 1);
    EXPECT_EQ(stored.Name, "Rueda de prueba");

    // Once released, the lock lets the next save in.
    EXPECT_EQ(store.Save(stored, testing::Png).Version, 2);
}

// Versions of the saved article and of its draft, and whether Load with drafts should return the
// draft.
struct DraftCase {
    int Saved;
    int Draft;
    bool DraftWins;
};

class ArticleDrafts : public ArticleStoreTest, public ::testing::WithParamInterface<DraftCase> {};

TEST_P(ArticleDrafts, DraftWithEqualOrHigherVersionReplacesTheSavedArticle)
{
    Put(WithVersion(Id, GetParam().Saved, "Guardada"), "articles");
    store.Draft(WithVersion(Id, GetParam().Draft, "Borrador"));
    const std::vector<NativeArticle> withDrafts = store.Load(true);
    ASSERT_EQ(withDrafts.size(), 1u);
    EXPECT_EQ(withDrafts[0].Name, GetParam().DraftWins ? "Borrador" : "Guardada");
    // Without drafts, the saved article comes back whichever version the draft has.
    EXPECT_EQ(store.Load(false).at(0).Name, "Guardada");
}

// Against a saved version 3, a draft at 2 is out of date and loses, while 4 wins. A tie at 3 goes
// to the draft, since Draft keeps the version it is given: edits begun from saved version 3 still
// say 3.
INSTANTIATE_TEST_SUITE_P(Versions, ArticleDrafts,
                         ::testing::Values(DraftCase{3, 2, false}, DraftCase{3, 3, true}, DraftCase{3, 4, true}));

TEST_F(ArticleStoreTest, UnreadableFilesAreSkippedWithALineEach)
{
    Put(SampleArticle("article-good"), "articles");
    // The file is named for one id and holds another, which gives the "ID no coincide" line.
    store.Write(store.PathFor("article-named", "articles"), SampleArticle("article-other"));
    Files::WriteAllText(catalog.DirectoryPath() / "articles" / "article-broken.json", "{\"schema\": 1}");
    // This name ends in .tmp and not .json, so it is passed over without a line, unlike the broken
    // files.
    Files::WriteAllText(catalog.DirectoryPath() / "articles" / "article-stray.json.tmp", "{");
    std::filesystem::create_directories(catalog.DirectoryPath() / "article-drafts");
    Files::WriteAllText(catalog.DirectoryPath() / "article-drafts" / "article-draft.json", "nope");

    std::vector<NativeArticle> loaded;
    const std::string printed = PrintedBy([&] { loaded = store.Load(false); });
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Id, "article-good");
    // The exact comparison needs the files to be read in name order, article-broken before
    // article-named; a directory listing alone doesn't promise that order.
    EXPECT_EQ(printed, "ARTICLE_SKIP: Formato de artículo desconocido\nARTICLE_SKIP: ID no coincide\n");

    const std::string withDrafts = PrintedBy([&] { loaded = store.Load(true); });
    EXPECT_EQ(loaded.size(), 1u);
    // The search starts past the two lines already printed for the articles folder, so a hit there
    // must come from the unreadable draft.
    EXPECT_NE(withDrafts.find("ARTICLE_SKIP: ", printed.size()), std::string::npos) << withDrafts;
}

TEST_F(ArticleStoreTest, DeleteIsRefusedWhileAPackLinksToTheArticle)
{
    Put(SampleArticle(Id), "articles");
    NativeArticle pack = SampleArticle("article-pack", "Pack de verano", "pack");
    // The link is only in a draft, and it still blocks the delete. The message gives the pack's
    // name, not its id.
    pack.Links->Set("wheel", Id);
    store.Draft(pack);
    // An article that links to itself must not count as its own user, or it could never be
    // deleted.
    NativeArticle self = SampleArticle("article-self", "Se nombra a sí mismo");
    self.Links->Set("self", "article-self");
    Put(self, "articles");

    EXPECT_EQ(MessageOf<IoError>([&] { store.Delete(Id); }), "Usado por: Pack de verano");
    EXPECT_TRUE(std::filesystem::exists(store.PathFor(Id, "articles")));
    EXPECT_FALSE(std::filesystem::exists(store.PathFor(Id, "article-trash")));

    store.Delete("article-self");
    EXPECT_FALSE(std::filesystem::exists(store.PathFor("article-self", "articles")));
}

TEST_F(ArticleStoreTest, DeleteListsCarsAndCalibrationsThatUseTheArticle)
{
    Put(SampleArticle(Id), "articles");
    const GarageSelection uses{.Vehicle = "x", .Wheel = "w", .Cannon = "c", .Tombstone = "t", .Projectile = "p",
                               .Nitro = "n", .Explosion = "e", .Engine = Id};
    // The mesh is really stored, because the catalog's Load skips a car whose files are missing.
    const auto car = [&](const std::string& carId, const std::string& name) {
        LocalVehicle vehicle = testing::SampleVehicle(carId, catalog.Put(carId, ".mesh"), {});
        vehicle.Name = name;
        vehicle.Calibration.Reference = uses;
        return vehicle;
    };
    catalog.Write(catalog.ItemPath("local-a", "items"), car("local-a", "Auto A"));
    catalog.Draft(car("local-b", "Auto B"));
    // This car carries the same reference as the others but a different purchase model, and it is
    // absent from the expected list.
    LocalVehicle bodyOnly = car("local-c", "Carrocería");
    bodyOnly.PurchaseModel = "body-options-v1";
    catalog.Write(catalog.ItemPath("local-c", "items"), bodyOnly);

    VehicleCalibration calibration = testing::StoredCalibration("vokra-recovered");
    calibration.Reference = uses.With(3, Id);
    Files::AtomicSave(temp / "workspace" / "recovery" / "vokra-recovered.json", JsonWriter::Indented(calibration.Json().get()));
    calibration.VehicleId = "vokra-saved";
    Files::AtomicSave(temp / "workspace" / "vokra-saved.json", JsonWriter::Indented(calibration.Json().get()));
    // The same car again in recovery, and a file that is no calibration at all.
    Files::AtomicSave(temp / "workspace" / "recovery" / "vokra-saved.json", JsonWriter::Indented(calibration.Json().get()));
    Files::AtomicSave(temp / "workspace" / "garbage.json", "{");

    // Expected order is the saved car, the draft car, then calibrations beside the catalog, then
    // those in recovery. vokra-saved is in both folders but is named once, and the unparsable
    // garbage.json doesn't stop the search.
    EXPECT_EQ(MessageOf<IoError>([&] { store.Delete(Id); }), "Usado por: Auto A, Auto B, vokra-saved, vokra-recovered");
}

TEST_F(ArticleStoreTest, DeleteMovesTheCurrentFormToTrash)
{
    Put(WithVersion(Id, 2, "Guardada"), "articles");
    // Both forms have version 2, so the draft counts as the current one. It is the draft that
    // lands in the trash, and the delete removes the saved file as well.
    store.Draft(WithVersion(Id, 2, "Borrador"));
    store.Delete(Id);
    EXPECT_FALSE(std::filesystem::exists(store.PathFor(Id, "articles")));
    EXPECT_FALSE(store.HasDraft(Id));
    EXPECT_EQ(NativeArticle::Parse(Text(Id, "article-trash")).Name, "Borrador");

    store.Draft(SampleArticle("article-draft-only", "Solo borrador"));
    store.Delete("article-draft-only");
    EXPECT_FALSE(store.HasDraft("article-draft-only"));
    EXPECT_EQ(NativeArticle::Parse(Text("article-draft-only", "article-trash")).Name, "Solo borrador");

    EXPECT_EQ(MessageOf<IoError>([&] { store.Delete("article-nowhere"); }), "No existe el artículo local.");
}

} // namespace
} // namespace kitmoor

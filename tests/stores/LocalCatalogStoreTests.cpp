/*
 * Tests the local car catalog through its public calls and through the files it leaves in a
 * temporary folder. Assets are stored under a hash of their bytes, while car documents sit in
 * items, drafts or trash under the car's id. The tests take a car from draft to save, load and
 * archive, and check that bad ids, bad extensions and stale versions are refused before anything
 * is changed. What Load can't use is not an error but a printed line, so the printed text is
 * checked as well.
 */
#include "tests/stores/StoreSamples.h"

#include "support/Json.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

using testing::PrintedBy;
using testing::MessageOf;
using testing::SampleVehicle;
using testing::Tree;

const char* StaleMessage = "El artículo cambió en otra ventana. Reabrí el editor antes de guardar.";

class LocalCatalogStoreTest : public ::testing::Test {
protected:
    testing::TempFolder temp;
    LocalCatalogStore store{temp / "catalog"};

    // A car whose mesh and texture exist in the store.
    LocalVehicle StoredCar(const std::string& id, const std::string& texture = "texture")
    {
        // Equal bytes are stored once, so cars made with the default texture share one asset,
        // while the id in the mesh bytes gives each car its own.
        return SampleVehicle(id, store.Put(std::string("mesh of ") + id, ".mesh"), {store.Put(texture, ".png")});
    }

    // Records compare through their documents: a car without originals reads back with an empty list.
    static std::string DocumentOf(const LocalVehicle& vehicle) { return JsonWriter::Compact(vehicle.Json().get()); }

    // Reads the document as stored, without the checks of Load, which also makes it usable for the
    // trash folder.
    std::string ItemText(const std::string& id, const char* folder = "items")
    {
        return Files::ReadAllText(store.ItemPath(id, folder));
    }
};

TEST_F(LocalCatalogStoreTest, FoldersFollowTheRoot)
{
    EXPECT_EQ(store.DirectoryPath(), temp / "catalog");
    EXPECT_EQ(store.ItemPath("local-a", "drafts"), temp / "catalog" / "drafts" / "local-a.json");
    const std::string name = LocalCatalogStore::Hash(std::string_view("")) + ".png";
    EXPECT_EQ(store.Asset(name), temp / "catalog" / "assets" / name);
    EXPECT_EQ(LocalCatalogStore().DirectoryPath().filename(), "catalog");
}

TEST_F(LocalCatalogStoreTest, PutStoresEqualBytesOnce)
{
    int writes = 0;
    // The hook runs at each atomic save, so the counter shows whether the second Put wrote
    // anything.
    Files::SetAtomicSaveHookForTesting([&](const std::filesystem::path&) { ++writes; });
    const std::string first = store.Put(std::string_view("same bytes"), ".wav");
    const std::string second = store.Put(std::string_view("same bytes"), ".wav");
    // The hook holds a reference to the local counter and must be cleared before the test ends, or
    // a later save would write through a dangling reference.
    Files::SetAtomicSaveHookForTesting(nullptr);

    EXPECT_EQ(first, LocalCatalogStore::Hash(std::string_view("same bytes")) + ".wav");
    EXPECT_EQ(second, first);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(Files::ReadAllText(store.Asset(first)), "same bytes");
    // The extension is part of the name, so the same bytes stored as .mp3 become a separate asset.
    EXPECT_NE(store.Put(std::string_view("same bytes"), ".mp3"), first);
}

TEST_F(LocalCatalogStoreTest, PutRefusesOtherExtensionsAndWritesNothing)
{
    // Extensions are matched whole and by case, so ".PNG" is refused. The last one ends like an
    // allowed extension but would lead out of the assets folder.
    for (const char* extension : {".jpeg", ".PNG", "", ".json", "/../x.png"})
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { store.Put(std::string_view("bytes"), extension); }),
                  "Referencia de archivo inválida.")
            << extension;
    EXPECT_EQ(Tree(temp.Path()), std::vector<std::string>{});
}

TEST_F(LocalCatalogStoreTest, ItemPathTakesOnlyPlainIds)
{
    // Letters of either case, digits, hyphen and underscore pass, up to 80 characters. The list
    // below covers the empty id, 81 characters, dots, both kinds of slash and a letter outside
    // ASCII.
    EXPECT_NO_THROW(store.ItemPath("Local-car_09", "items"));
    EXPECT_NO_THROW(store.ItemPath(std::string(80, 'x'), "items"));
    for (const std::string& id : {std::string(), std::string(81, 'x'), std::string("a.b"), std::string("../x"),
                                 std::string("a/b"), std::string("a\\b"), std::string(".."), std::string("año")})
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { store.ItemPath(id, "items"); }), "ID inválido.") << id;
}

TEST_F(LocalCatalogStoreTest, BadIdsAreRefusedBeforeAnyFileIsTouched)
{
    // The same bad id goes through each call that builds a path from it, the two thumbnail calls
    // included. All must give the same message and leave the folder empty.
    const LocalVehicle car = SampleVehicle("../x");
    const std::vector<std::function<void()>> calls = {
        [&] { store.Save(car, testing::Png); },
        [&] { store.Draft(car); },
        [&] { store.Archive("../x"); },
        [&] { store.BaseThumbnail("../x", testing::Png); },
        [&] { store.Thumbnail("../x"); },
    };
    for (const auto& call : calls) EXPECT_EQ(MessageOf<InvalidDataError>(call), "ID inválido.");
    EXPECT_EQ(Tree(temp.Path()), std::vector<std::string>{});
}

TEST_F(LocalCatalogStoreTest, SaveCountsVersionsAndRefusesStaleOnes)
{
    const LocalVehicle car = StoredCar("local-car");
    // Stored first so that the save has a draft to clear; the check on the drafts folder below
    // would otherwise prove nothing.
    store.Draft(car);

    const LocalVehicle saved = store.Save(car, testing::Png);
    EXPECT_EQ(saved.Version, 1);
    EXPECT_EQ(saved.Thumbnail, LocalCatalogStore::Hash(testing::Png) + ".png");
    EXPECT_TRUE(std::filesystem::exists(store.Asset(*saved.Thumbnail)));
    EXPECT_FALSE(std::filesystem::exists(store.ItemPath("local-car", "drafts")));
    // Save changed its own copy only. The original still says 0, which is what makes it stale for
    // the refused save further down.
    EXPECT_EQ(car.Version, 0);

    const std::vector<LocalVehicle> reopened = store.Load(false);
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(DocumentOf(reopened[0]), DocumentOf(saved));

    const std::string before = ItemText("local-car");
    // Version 0 against a stored 1. The refusal must leave the file exactly as it was, so its text
    // is compared before and after.
    LocalVehicle stale = car;
    stale.Name = "Otro nombre";
    EXPECT_EQ(MessageOf<IoError>([&] { store.Save(stale, testing::Png); }), StaleMessage);
    EXPECT_EQ(ItemText("local-car"), before);

    // Editing starts from the reloaded car at version 1, which matches the stored one, so this
    // save is accepted and gives 2.
    LocalVehicle next = reopened[0];
    next.Name = "Segundo guardado";
    EXPECT_EQ(store.Save(next, testing::Png).Version, 2);
    EXPECT_EQ(store.Load(false).at(0).Name, "Segundo guardado");
}

TEST_F(LocalCatalogStoreTest, StoredDocumentsAreIndentedWithoutByteOrderMark)
{
    store.Save(StoredCar("local-car"), testing::Png);
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(store.ItemPath("local-car", "items"));
    // Guards the indexing that follows. A UTF-8 byte order mark would put three bytes before the
    // brace, so a brace at position 0 rules it out.
    ASSERT_GT(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], '{');
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\n  \"schema\": \"vokra-spyre-local-vehicle@1\","), std::string::npos);
    // Parsing the text and writing it again must give the same text, so a car that is loaded and
    // saved unchanged keeps its layout and field order.
    EXPECT_EQ(text, JsonWriter::Indented(LocalVehicle::Parse(text).Json().get()));
}

TEST_F(LocalCatalogStoreTest, InvalidCarIsRefusedAfterTheVersionCheck)
{
    LocalVehicle car = StoredCar("local-car");
    // At version 0, with nothing stored, the version check passes and the negative price is what
    // gets refused.
    car.Price = -5;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { store.Save(car, testing::Png); }), "Datos del artículo inválidos.");
    EXPECT_FALSE(std::filesystem::exists(store.ItemPath("local-car", "items")));
    // The price is still invalid, but now the version is wrong too, and the stale message wins.
    // This fixes the order of the two checks.
    car.Version = 3;
    EXPECT_EQ(MessageOf<IoError>([&] { store.Save(car, testing::Png); }), StaleMessage);
}

// Saved version, draft version, and whether the draft should replace the saved car when drafts are
// loaded.
struct DraftCase {
    int Saved;
    int Draft;
    bool DraftWins;
};

class LocalCatalogDrafts : public LocalCatalogStoreTest, public ::testing::WithParamInterface<DraftCase> {};

TEST_P(LocalCatalogDrafts, DraftWithEqualOrHigherVersionReplacesTheSavedCar)
{
    LocalVehicle saved = StoredCar("local-car");
    saved.Version = GetParam().Saved;
    saved.Name = "Guardado";
    // Written directly, since Save would count the version itself instead of keeping the one the
    // case asks for.
    store.Write(store.ItemPath("local-car", "items"), saved);
    LocalVehicle draft = saved;
    draft.Version = GetParam().Draft;
    draft.Name = "Borrador";
    store.Draft(draft);

    const std::vector<LocalVehicle> withDrafts = store.Load(true);
    ASSERT_EQ(withDrafts.size(), 1u);
    EXPECT_EQ(withDrafts[0].Name, GetParam().DraftWins ? "Borrador" : "Guardado");
    EXPECT_EQ(store.Load(false).at(0).Name, "Guardado");
}

// Against a saved 3, a draft at 2 loses and one at 4 wins. At 3 the draft wins too, because a
// draft of the saved car keeps that car's version until it is saved.
INSTANTIATE_TEST_SUITE_P(Versions, LocalCatalogDrafts,
                         ::testing::Values(DraftCase{3, 2, false}, DraftCase{3, 3, true}, DraftCase{3, 4, true}));

TEST_F(LocalCatalogStoreTest, LoadKeepsFirstSeenOrderAndTakesDraftOnlyCars)
{
    // Written as b, a, c but expected back as a, b, c, so saved cars load in name order and not in
    // the order they were written.
    for (const char* id : {"local-b", "local-a", "local-c"}) store.Write(store.ItemPath(id, "items"), StoredCar(id));
    store.Draft(StoredCar("local-0"));
    std::vector<std::string> ids;
    for (const LocalVehicle& car : store.Load(true)) ids.push_back(car.Id);
    // local-0 would sort first by name, but it exists only as a draft, and drafts without a saved
    // car come after the saved ones.
    EXPECT_EQ(ids, (std::vector<std::string>{"local-a", "local-b", "local-c", "local-0"}));
    EXPECT_EQ(store.Load(false).size(), 3u);
}

TEST_F(LocalCatalogStoreTest, UnreadableFilesAreSkippedWithALineEach)
{
    store.Write(store.ItemPath("local-good", "items"), StoredCar("local-good"));
    // A texture that is not in the assets folder.
    store.Write(store.ItemPath("local-missing", "items"),
                SampleVehicle("local-missing", store.Put(std::string_view("m"), ".mesh"), {testing::AssetOf('e', ".png")}));
    // The file name and the id inside differ. It is reported with the same text as a car with
    // missing files, as the last expected line shows.
    store.Write(store.ItemPath("local-renamed", "items"), StoredCar("local-other"));
    Files::WriteAllText(store.DirectoryPath() / "items" / "local-broken.json", "{ not json");
    Files::WriteAllText(store.DirectoryPath() / "items" / "local-kind.json", "[1, 2]");
    Files::WriteAllText(store.DirectoryPath() / "items" / "notes.txt", "ignored");
    // Neither this folder, despite its .json name, nor notes.txt above may load or print a line,
    // which is why four lines are expected and not six.
    std::filesystem::create_directories(store.DirectoryPath() / "items" / "local-folder.json");

    std::vector<LocalVehicle> loaded;
    const std::string printed = PrintedBy([&] { loaded = store.Load(true); });
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Id, "local-good");

    // The expected reason is taken from the reader itself, so this test doesn't depend on how the
    // parser words its error.
    const std::string jsonError = MessageOf<InvalidDataError>([] { JsonReader::Parse("{ not json"); });
    std::vector<std::string> lines;
    // Splits at each newline and takes only finished lines; text after the last newline would be
    // dropped.
    for (std::size_t start = 0, end; (end = printed.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(printed.substr(start, end - start));
    ASSERT_EQ(lines.size(), 4u) << printed;
    // The lines are expected in name order: broken, kind, missing, renamed.
    EXPECT_EQ(lines[0], "LOCAL_CATALOG_SKIP: local-broken.json / " + jsonError);
    EXPECT_TRUE(lines[1].starts_with("LOCAL_CATALOG_SKIP: local-kind.json / ")) << lines[1];
    EXPECT_EQ(lines[2], "LOCAL_CATALOG_SKIP: local-missing.json / Faltan archivos del artículo.");
    EXPECT_EQ(lines[3], "LOCAL_CATALOG_SKIP: local-renamed.json / Faltan archivos del artículo.");
}

TEST_F(LocalCatalogStoreTest, DraftThatCannotBeRemovedIsReportedAndTheSaveStands)
{
    const LocalVehicle car = StoredCar("local-car");
    // Puts a non-empty folder where the draft file would be, so a plain remove fails. The save is
    // already stored by then, so the failure is printed instead of thrown.
    std::filesystem::create_directories(store.ItemPath("local-car", "drafts") / "in-the-way");

    LocalVehicle saved;
    const std::string printed = PrintedBy([&] { saved = store.Save(car, testing::Png); });
    EXPECT_TRUE(printed.starts_with("LOCAL_DRAFT_CLEANUP: ")) << printed;
    EXPECT_EQ(saved.Version, 1);
    EXPECT_EQ(DocumentOf(store.Load(false).at(0)), DocumentOf(saved));
}

TEST_F(LocalCatalogStoreTest, BaseThumbnailIsFoundByCarId)
{
    EXPECT_EQ(store.Thumbnail("local-car"), std::nullopt);
    store.BaseThumbnail("local-car", testing::Png);
    const auto path = store.Thumbnail("local-car");
    ASSERT_TRUE(path);
    // Base thumbnails are named by car id in a folder of their own, unlike the one made by Save,
    // which goes to the assets under its hash.
    EXPECT_EQ(*path, temp / "catalog" / "thumbnails" / "local-car.png");
    EXPECT_EQ(Files::ReadAllBytes(*path), testing::Png);
}

TEST_F(LocalCatalogStoreTest, ArchiveMovesTheCurrentFormToTrash)
{
    const LocalVehicle car = StoredCar("local-car");
    store.Save(car, testing::Png);
    // Taken from the saved car, so both have version 1 and the tie makes the draft the current
    // form. That is why the trash must hold the draft's name.
    LocalVehicle draft = store.Load(false).at(0);
    draft.Name = "Borrador nuevo";
    store.Draft(draft);

    store.Archive("local-car");
    EXPECT_FALSE(std::filesystem::exists(store.ItemPath("local-car", "items")));
    EXPECT_FALSE(std::filesystem::exists(store.ItemPath("local-car", "drafts")));
    EXPECT_EQ(LocalVehicle::Parse(ItemText("local-car", "trash")).Name, "Borrador nuevo");
    EXPECT_TRUE(store.Load(true).empty());
    // The copy in the trash doesn't count as an existing car, so a second archive is refused.
    EXPECT_EQ(MessageOf<IoError>([&] { store.Archive("local-car"); }), "No existe el auto local");
}

TEST_F(LocalCatalogStoreTest, ArchiveIsRefusedWhileArticlesLinkToTheCar)
{
    store.Save(StoredCar("local-car"), testing::Png);
    // Works on the same catalog folder, where Archive looks for articles that link to the car.
    const ArticleStore articles(store);
    for (const auto& [id, name] : {std::pair{"article-a", "Cañón del auto"}, std::pair{"article-b", "Ruedas del auto"}}) {
        NativeArticle article = testing::SampleArticle(id, name);
        article.Links->Set("vehicle", "local-car");
        articles.Write(articles.PathFor(id, "articles"), article);
    }
    // Links to a different car, so it must neither block the archive nor appear in the message.
    // The two that do link are listed by name, in the order of their ids.
    NativeArticle unrelated = testing::SampleArticle("article-c", "Otra");
    unrelated.Links->Set("vehicle", "local-other");
    articles.Draft(unrelated);

    EXPECT_EQ(MessageOf<IoError>([&] { store.Archive("local-car"); }), "Usado por: Cañón del auto, Ruedas del auto");
    EXPECT_TRUE(std::filesystem::exists(store.ItemPath("local-car", "items")));
    EXPECT_FALSE(std::filesystem::exists(store.ItemPath("local-car", "trash")));
}

} // namespace
} // namespace kitmoor

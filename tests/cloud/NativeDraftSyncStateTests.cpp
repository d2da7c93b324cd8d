/*
 * Checks how cloud draft synchronisation decides that a local draft is already acknowledged, how
 * it reads and rewrites the JSON state file that holds the acknowledgements, and which asset files
 * a document needs. The hash tests work on parsed JSON alone; the others share the fixture's
 * store, root folder, backend and StatePath(). An entry made by Acknowledged goes through
 * StateChanges and SaveState to disk, and comes back through State or LocalSyncStatus. The last
 * tests let two threads, then two processes, write one state file at the same time.
 */
#include "tests/cloud/NativeDraftSyncFixture.h"

#include "support/Sha256.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace kitmoor {
namespace {

using testing::DraftSyncTest;
using testing::MessageOf;
using testing::Png;
using testing::SampleArticle;

JsonPtr Parse(const std::string& text) { return JsonReader::Parse(text); }

// The tests vary the version and the spelling of the numbers: 1.0 and 2 here meet 1 and 2.00 in
// another text with the same values.
const std::string Document = R"({"schema":"vokra-spyre-article@1","id":"article-a","name":"Rueda","version":3,"sizes":[1.0,2]})";

// One rule of the acknowledgement test: an entry made from one document, checked against another.
struct MatchCase {
    const char* Name;
    // Receives the document as it was when acknowledged and builds the state entry from it. An
    // empty pointer stands for an id that has no entry.
    std::function<JsonPtr(const JsonNode&)> Entry;
    // Borrowed text: whatever it points into has to outlive the case table, which holds for the
    // literals, the test's named strings and the global Document.
    const char* Checked;
    bool Matches;
};

// Works on a clone, so the caller's document keeps the key and can still be hashed afterwards.
JsonPtr Without(const JsonNode& document, std::string_view key)
{
    JsonPtr copy = document.Clone();
    copy->Remove(key);
    return copy;
}

// Builds an entry without a contentHash, which leaves Matches only the hash of the whole document
// to go by.
JsonPtr LocalHashOnly(const JsonNode& document)
{
    JsonPtr entry = JsonNode::Object();
    entry->Set("revision", std::int64_t{4});
    entry->Set("localHash", NativeDraftSync::Hash(&document));
    return entry;
}

// Hash tells the two documents apart, while ContentHash gives one digest for both: neither the
// version nor writing 1.0 as 1 counts as a change of content.
TEST(DraftSyncHashes, BookkeepingIsNotContent)
{
    const JsonPtr document = Parse(Document);
    const JsonPtr newer = Parse(R"({"schema":"vokra-spyre-article@1","id":"article-a","name":"Rueda","version":4,"sizes":[1,2.00]})");
    EXPECT_NE(NativeDraftSync::Hash(document.get()), NativeDraftSync::Hash(newer.get()));
    EXPECT_EQ(NativeDraftSync::ContentHash(*document), NativeDraftSync::ContentHash(*newer));

    // A commerce member that is null counts the same as an absent one, but an empty object is
    // content and changes the hash.
    const JsonPtr nullCommerce = document->Clone();
    nullCommerce->Set("commerce", nullptr);
    EXPECT_EQ(NativeDraftSync::ContentHash(*nullCommerce), NativeDraftSync::ContentHash(*document));
    const JsonPtr priced = document->Clone();
    priced->Set("commerce", JsonNode::Object());
    EXPECT_NE(NativeDraftSync::ContentHash(*priced), NativeDraftSync::ContentHash(*document));

    // The digest is the one of the compact text, and the content hash that of the canonical copy.
    EXPECT_EQ(NativeDraftSync::Hash(document.get()), Sha256::Hash(JsonWriter::Compact(document.get())));
    // The document has no commerce member, so version is the one thing to take out by hand before
    // Canonical leads to the same digest.
    const JsonPtr bare = Without(*document, "version");
    EXPECT_EQ(NativeDraftSync::ContentHash(*document),
              Sha256::Hash(JsonWriter::Compact(NativeDraftSync::Canonical(bare.get()).get())));

    // Comparing the text also pins the order of the members: revision, localHash, contentHash.
    const JsonPtr entry = NativeDraftSync::Acknowledged(9, *document);
    EXPECT_EQ(JsonWriter::Compact(entry.get()), R"({"revision":9,"localHash":")" + NativeDraftSync::Hash(document.get()) +
                                                    R"(","contentHash":")" + NativeDraftSync::ContentHash(*document) + "\"}");
}

// The cases fix which evidence counts: a content hash that is not null decides, otherwise the
// local hash does, and an entry with neither matches nothing.
TEST(DraftSyncHashes, MatchesFollowsTheAcknowledgement)
{
    // With only a local hash, a document that gained a null commerce must still match. A version
    // going from 3 to 8 must not, although the same change passes when a content hash is there.
    const std::string gainedNullCommerce =
        R"({"schema":"vokra-spyre-article@1","id":"article-a","name":"Rueda","version":3,"sizes":[1.0,2],"commerce":null})";
    const std::string newerVersion = R"({"schema":"vokra-spyre-article@1","id":"article-a","name":"Rueda","version":8,"sizes":[1.0,2]})";
    const std::string renamed = R"({"schema":"vokra-spyre-article@1","id":"article-a","name":"Otra","version":3,"sizes":[1.0,2]})";
    const MatchCase cases[] = {
        {"no entry", [](const JsonNode&) { return JsonPtr(); }, Document.c_str(), false},
        {"full entry, same document", [](const JsonNode& d) { return NativeDraftSync::Acknowledged(1, d); }, Document.c_str(), true},
        {"full entry after a version change", [](const JsonNode& d) { return NativeDraftSync::Acknowledged(1, d); },
         newerVersion.c_str(), true},
        {"full entry after an edit", [](const JsonNode& d) { return NativeDraftSync::Acknowledged(1, d); }, renamed.c_str(), false},
        {"content hash decides alone",
         [](const JsonNode& d) {
             // Overwriting the local hash leaves the content hash as the one value that still fits
             // the document, so the expected match has to come from it.
             JsonPtr entry = NativeDraftSync::Acknowledged(1, d);
             entry->Set("localHash", std::string(64, '0'));
             return entry;
         },
         Document.c_str(), true},
        {"local hash only, same document", LocalHashOnly, Document.c_str(), true},
        {"local hash only, gained a null commerce", LocalHashOnly, gainedNullCommerce.c_str(), true},
        {"local hash only, after a version change", LocalHashOnly, newerVersion.c_str(), false},
        {"local hash only, gained a commerce",
         LocalHashOnly,
         R"({"schema":"vokra-spyre-article@1","id":"article-a","name":"Rueda","version":3,"sizes":[1.0,2],"commerce":{}})",
         false},
        {"revision only", [](const JsonNode&) { return Parse(R"({"revision":2})"); }, Document.c_str(), false},
        {"null content hash falls back",
         [](const JsonNode& d) {
             // A contentHash that is present but null must be treated as missing, not as a hash
             // that differs.
             JsonPtr entry = LocalHashOnly(d);
             entry->Set("contentHash", nullptr);
             return entry;
         },
         Document.c_str(), true},
    };
    const JsonPtr acknowledged = Parse(Document);
    for (const MatchCase& test : cases) {
        // Each maker gets the same parsed Document; the text in Checked is parsed separately, so
        // the two sides share no nodes.
        const JsonPtr entry = test.Entry(*acknowledged);
        EXPECT_EQ(NativeDraftSync::Matches(entry.get(), *Parse(test.Checked)), test.Matches) << test.Name;
    }
}

class DraftSyncState : public DraftSyncTest {};

// The 36 characters are 32 hexadecimal digits and 4 hyphens. The last check ties the fixture's
// StatePath() to the library's own, since other tests write through the first and expect
// LocalSyncStatus to read the same file.
TEST_F(DraftSyncState, StateFileIsNamedByTheHyphenatedInstance)
{
    const std::string instance = backend.Instance.ToString("D");
    ASSERT_EQ(instance.size(), 36u);
    EXPECT_EQ(StatePath(), root / "cloud" / (instance + ".json"));
    EXPECT_EQ(NativeDraftSync::StatePath(backend.Instance, root), StatePath());
}

// Without a state file each saved item reports false, and asking must leave the disk alone: the
// cloud folder is still absent afterwards.
TEST_F(DraftSyncState, LocalSyncStatusWithoutStateMarksEverythingChanged)
{
    SavedCar("local-car_01");
    SavedArticle("article-rueda");
    const std::map<std::string, bool> status = NativeDraftSync::LocalSyncStatus(root, backend.Instance);
    EXPECT_EQ(status, (std::map<std::string, bool>{{"article-rueda", false}, {"local-car_01", false}}));
    EXPECT_FALSE(std::filesystem::exists(root / "cloud"));
}

// An entry whose item no longer exists is left out of the answer but not pruned from the file,
// where it even keeps its first place.
TEST_F(DraftSyncState, LocalSyncStatusIgnoresAndKeepsEntriesOfGoneIds)
{
    SavedCar("local-car_01");
    SavedArticle("article-rueda");
    NativeDraftSync::StateChanges changes;
    changes.Set("local-gone", NativeDraftSync::Acknowledged(3, *Parse(Document)));
    // The acknowledged document is the local one itself, so this id reports true; article-rueda
    // gets no entry and reports false.
    changes.Set("local-car_01", NativeDraftSync::Acknowledged(1, *Local("local-car_01")));
    NativeDraftSync::SaveState(StatePath(), changes);

    EXPECT_EQ(NativeDraftSync::LocalSyncStatus(root, backend.Instance),
              (std::map<std::string, bool>{{"article-rueda", false}, {"local-car_01", true}}));
    const JsonPtr state = NativeDraftSync::State(StatePath());
    EXPECT_NE(state->Get("local-gone"), nullptr);
    EXPECT_EQ(state->Members().front().Name, "local-gone");
}

// The draft has the id of the saved car, so Documents must hold one document for it, carrying the
// draft's name.
TEST_F(DraftSyncState, LocalDraftsReplaceSavedItems)
{
    LocalVehicle car = SavedCar("local-car_01");
    car.Name = "Borrador sin guardar";
    store.Draft(car);
    const NativeDraftSync::DocumentMap documents = NativeDraftSync::Documents(root);
    ASSERT_EQ(documents.Count(), 1u);
    EXPECT_EQ(documents.Find("local-car_01")->Get("name")->GetString(), "Borrador sin guardar");
}

TEST_F(DraftSyncState, FilesListTheSourceModelOnlyWhenItExists)
{
    LocalVehicle car = SavedCar("local-car_01");
    const std::string source = car.SourceHash.value() + ".glb";
    // The expected order is textures, mesh, thumbnail. The source model is missing because its
    // file is not yet in the assets folder.
    const std::vector<std::string> assets = {car.Textures[0], *car.Mesh, *car.Thumbnail};
    EXPECT_EQ(NativeDraftSync::Files(*car.Json(), store), assets);

    Files::WriteAllText(root / "assets" / source, "glb");
    std::vector<std::string> withSource = assets;
    withSource.push_back(source);
    EXPECT_EQ(NativeDraftSync::Files(*car.Json(), store), withSource);

    // Naming the source and a texture again as originals changes nothing: a file is listed once,
    // at its first place.
    car.Originals = std::vector<std::string>{source, car.Textures[0]};
    EXPECT_EQ(NativeDraftSync::Files(*car.Json(), store), withSource);
}

// The expected order, texture, mesh, original, sound, is not the sorted order of the names, which
// start from '2', '1', '4' and '3'. The mesh is named three times and the original twice, yet each
// appears once.
TEST_F(DraftSyncState, FilesOfAnArticleFollowItsReferencesThenItsOriginals)
{
    NativeArticle article = SampleArticle("article-rueda");
    const std::string mesh = testing::AssetOf('1', ".mesh"), texture = testing::AssetOf('2', ".png"),
                      sound = testing::AssetOf('3', ".wav"), original = testing::AssetOf('4', ".glb");
    article.Mesh = mesh;
    article.Textures = {texture};
    article.Sound = sound;
    article.Source = original;
    article.Originals = {original, mesh};
    article.Entry->Set("mesh", mesh);
    EXPECT_EQ(NativeDraftSync::Files(*article.Json(), store), (std::vector<std::string>{texture, mesh, original, sound}));
}

// The row's id and the document's id must be equal and plain. The pairs cover climbing out of a
// folder, a slash, an empty id, 81 characters, and ids that disagree. A row without a document
// gets the same message.
TEST_F(DraftSyncState, ParseDocumentRefusesIdsThatAreNotPlainAndEqual)
{
    const JsonPtr good = SampleArticle("article-rueda").Json();
    const std::pair<std::string, std::string> ids[] = {
        {"../../x", "../../x"}, {"a/b", "a/b"}, {"", ""}, {std::string(81, 'a'), std::string(81, 'a')},
        {"article-rueda", "article-otra"}, {"article-rueda", "../../x"}, {"../../x", "article-rueda"},
    };
    // Compared again after the refusals, to show that a refused row changes nothing on disk.
    const auto before = Snapshot();
    for (const auto& [rowId, documentId] : ids) {
        JsonPtr row = JsonNode::Object();
        row->Set("id", rowId);
        row->Set("revision", std::int64_t{1});
        JsonPtr document = good->Clone();
        document->Set("id", documentId);
        row->Set("document", std::move(document));
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeDraftSync::ParseDocument(*row); }), "ID de borrador inválido")
            << rowId << " / " << documentId;
    }
    JsonPtr bare = JsonNode::Object();
    bare->Set("id", "article-rueda");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeDraftSync::ParseDocument(*bare); }), "ID de borrador inválido");
    EXPECT_EQ(Snapshot(), before);

    // This row has no revision and is still accepted, so ParseDocument does not depend on one.
    JsonPtr row = JsonNode::Object();
    row->Set("id", "article-rueda");
    row->Set("document", good->Clone());
    EXPECT_EQ(JsonWriter::Compact(NativeDraftSync::ParseDocument(*row).get()), JsonWriter::Compact(good.get()));
}

// A whole amount written as 499.00 must come out in a form that NativeArticle::Parse reads back as
// the same commerce.
TEST_F(DraftSyncState, ParseDocumentReadsTheServersTwoDecimalWholeNumbers)
{
    NativeArticle article = SampleArticle("article-rueda");
    article.Acquisition = "money";
    article.Price = 0;
    article.Commerce = CatalogCommerce("article-rueda", 499, "USD");
    const JsonPtr good = article.Json();
    std::string text = JsonWriter::Compact(good.get());
    const std::string amount = "\"amount\":499";
    const std::size_t at = text.find(amount);
    // If the amount were not found, at would be npos and adding the 12 characters of the pattern
    // would wrap round to 11, putting the decimals in the wrong place.
    ASSERT_NE(at, std::string::npos);
    text.insert(at + amount.size(), ".00");

    JsonPtr row = JsonNode::Object();
    row->Set("id", "article-rueda");
    row->Set("document", Parse(text));
    const NativeArticle read = NativeArticle::Parse(JsonWriter::Compact(NativeDraftSync::ParseDocument(*row).get()));
    EXPECT_EQ(read.Commerce, article.Commerce);

    // A fraction that is not zero stays and is refused as before.
    std::string fraction = JsonWriter::Compact(good.get());
    fraction.insert(fraction.find(amount) + amount.size(), ".50");
    row->Set("document", Parse(fraction));
    EXPECT_THROW(NativeDraftSync::ParseDocument(*row), InvalidDataError);
}

// An array, a null, cut-off JSON and a bare string must make all three calls throw. Taking such a
// file for an empty state and saving over it would lose its content.
TEST_F(DraftSyncState, UnreadableStateFailsAndStaysAsItIs)
{
    SavedCar("local-car_01");
    for (const std::string text : {"[1,2]", "null", "{\"a\":", "\"text\""}) {
        Files::AtomicSave(StatePath(), text);
        NativeDraftSync::StateChanges changes;
        changes.Set("local-car_01", NativeDraftSync::Acknowledged(1, *Local("local-car_01")));
        EXPECT_ANY_THROW(NativeDraftSync::SaveState(StatePath(), changes)) << text;
        EXPECT_ANY_THROW(NativeDraftSync::LocalSyncStatus(root, backend.Instance)) << text;
        EXPECT_ANY_THROW(NativeDraftSync::SaveOne(client(), root, "local-car_01")) << text;
        EXPECT_EQ(Files::ReadAllText(StatePath()), text);
    }
}

// The first save matters: a folder cannot be renamed over the regular file it leaves, so the
// second save has to fail.
TEST_F(DraftSyncState, FailedWriteLeavesTheOldStateAndNoTemporaryFile)
{
    NativeDraftSync::StateChanges first;
    first.Set("local-a", Parse(R"({"revision":1,"localHash":"x"})"));
    NativeDraftSync::SaveState(StatePath(), first);
    const std::string before = Files::ReadAllText(StatePath());

    // A folder takes the temporary file's place, so the final move cannot happen.
    Files::SetAtomicSaveHookForTesting([](const std::filesystem::path& temporary) {
        std::filesystem::remove(temporary);
        std::filesystem::create_directory(temporary);
    });
    NativeDraftSync::StateChanges second;
    second.Set("local-b", Parse(R"({"revision":2,"localHash":"y"})"));
    EXPECT_THROW(NativeDraftSync::SaveState(StatePath(), second), IoError);
    // The hook is global to the process and would break later saves if it stayed set.
    Files::SetAtomicSaveHookForTesting(nullptr);

    EXPECT_EQ(Files::ReadAllText(StatePath()), before);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(StatePath().parent_path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before the comparison. The
    // lock file is allowed to stay; what the hook put at the temporary path is not.
    std::sort(names.begin(), names.end());
    const std::string file = StatePath().filename().string();
    EXPECT_EQ(names, (std::vector<std::string>{file, file + ".lock"}));
}

// The file starts as b, a. Setting b keeps its first place with revision 2, removing a closes the
// gap, and c goes last although it was set before b in the same batch.
TEST_F(DraftSyncState, ReplacedEntriesKeepTheirPlaceAndNewOnesGoLast)
{
    NativeDraftSync::StateChanges changes;
    changes.Set("b", Parse(R"({"revision":1})"));
    changes.Set("a", Parse(R"({"revision":1})"));
    NativeDraftSync::SaveState(StatePath(), changes);
    NativeDraftSync::StateChanges more;
    more.Set("c", Parse(R"({"revision":1})"));
    more.Set("b", Parse(R"({"revision":2})"));
    more.Remove("a");
    NativeDraftSync::SaveState(StatePath(), more);
    EXPECT_EQ(Files::ReadAllText(StatePath()), R"({"b":{"revision":2},"c":{"revision":1}})");
}

// Acknowledges 200 ids of its own, one write each.
void Acknowledge(const std::filesystem::path& path, char writer)
{
    for (int i = 0; i < 200; ++i) {
        NativeDraftSync::StateChanges changes;
        // The writer's letter keeps the ids apart, a-0 to a-199 against b-0 to b-199, so an
        // overwritten update shows up as a missing entry.
        changes.Set(std::string(1, writer) + "-" + std::to_string(i), Parse(R"({"revision":1,"localHash":"h"})"));
        NativeDraftSync::SaveState(path, changes);
    }
}

// Reading, merging and writing must happen as one step in SaveState. If two writers read the same
// old state, the later write would drop the other's entry and the count would fall below 2 x 200.
TEST_F(DraftSyncState, ConcurrentWritersInOneProcessKeepEveryEntry)
{
    std::thread first([&] { Acknowledge(StatePath(), 'a'); });
    std::thread second([&] { Acknowledge(StatePath(), 'b'); });
    first.join();
    second.join();
    EXPECT_EQ(NativeDraftSync::State(StatePath())->Count(), 400u);
}

// Repeats the check across processes, where a lock that lives only in memory would no longer
// protect the file.
TEST_F(DraftSyncState, ConcurrentWriterProcessesKeepEveryEntry)
{
    const std::filesystem::path path = StatePath();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must not return or throw into the test framework, or it would go on running tests
    // as a second copy. Leaving by _exit also skips the exit handlers and output buffers inherited
    // from the parent.
    if (child == 0) {
        int status = 0;
        try {
            Acknowledge(path, 'c');
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    Acknowledge(path, 'p');
    int status = -1;
    // The state is read only after the child has ended. WIFEXITED comes first because the exit
    // status has no meaning for a process killed by a signal.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(NativeDraftSync::State(path)->Count(), 400u);
}

} // namespace
} // namespace kitmoor

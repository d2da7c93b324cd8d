/*
 * Checks LocalSyncStatus, which tells for a local document whether it still equals its
 * acknowledged entry, against a recomputation through Documents and Matches. A case saves
 * documents through the fixture, stores acknowledgements with SaveState and then alters files on
 * disk, so the status has to be judged from text the stores did not write themselves. The result
 * is compared with a literal map as well, because an error shared by both routes would pass the
 * first comparison.
 */
#include "tests/cloud/NativeDraftSyncFixture.h"

#include <functional>

namespace kitmoor {
namespace {

using testing::DraftSyncTest;
using testing::Png;
using testing::SampleArticle;

// The status as first made: every document written again, then matched against its entry.
std::map<std::string, bool> Reference(const std::filesystem::path& root, const Guid& instance)
{
    const JsonPtr state = NativeDraftSync::State(NativeDraftSync::StatePath(instance, root));
    const NativeDraftSync::DocumentMap documents = NativeDraftSync::Documents(root);
    std::map<std::string, bool> status;
    // A document without a state entry still gets a key here; Matches gives false for it, as
    // article-sin-estado shows.
    for (const auto& [id, document] : documents.Items())
        status[id] = NativeDraftSync::Matches(state->Get(id), *document);
    return status;
}

// What is done to the article's file once the car and the article are acknowledged.
struct Edit {
    const char* Name;
    std::function<void(JsonNode& article)> Change;
    // Expected status of article-rueda after Change; the other two documents have the same result
    // in each case.
    bool InSync;
};

const Edit Edits[] = {
    {"Untouched", [](JsonNode&) {}, true},
    {"MembersReordered",
     [](JsonNode& article) {
         JsonPtr name = article.Take("name");
         article.Set("name", std::move(name));
     },
     true},
    // The typed reading fills it in again, so the document is still the acknowledged one.
    {"DefaultLeftOut", [](JsonNode& article) { article.Remove("rarity"); }, true},
    {"UnknownMemberDropped", [](JsonNode& article) { article.Set("sobrante", 1); }, true},
    {"NumberWrittenOtherwise", [](JsonNode& article) { article.Get("entry")->Set("escala", JsonNode::NumberFromText("15e-1")); }, true},
    {"NewVersionOnly", [](JsonNode& article) { article.Set("version", 9); }, true},
    {"NameChanged", [](JsonNode& article) { article.Set("name", "Rueda nueva"); }, false},
    {"ModelChanged", [](JsonNode& article) { article.Get("model")->Set("extra", true); }, false},
};

class SyncStatusFromText : public DraftSyncTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(SyncStatusFromText, EqualsTheStatusOfTheWrittenDocuments)
{
    SavedCar("local-car_01");
    NativeArticle wheel = SampleArticle("article-rueda");
    // NumberWrittenOtherwise later writes this as 15e-1, and 15 × 0.1 is 1.5, so the text differs
    // but the value does not.
    wheel.Entry->Set("escala", 1.5);
    articles.Save(wheel, Png);
    SavedArticle("article-sin-estado");
    NativeDraftSync::StateChanges changes;
    // Acknowledged takes the documents as they are now, so this must come before the edit; done
    // after it, the changed cases would be in sync too.
    changes.Set("local-car_01", NativeDraftSync::Acknowledged(1, *Local("local-car_01")));
    changes.Set("article-rueda", NativeDraftSync::Acknowledged(1, *Local("article-rueda")));
    NativeDraftSync::SaveState(StatePath(), changes);

    const std::filesystem::path file = articles.PathFor("article-rueda", "articles");
    // The edit works on parsed JSON because a typed NativeArticle has no place for an unknown
    // member or another spelling of a number.
    const JsonPtr article = JsonReader::Parse(Files::ReadAllText(file));
    GetParam().Change(*article);
    Files::AtomicSave(file, JsonWriter::Compact(article.get()));

    const std::map<std::string, bool> status = NativeDraftSync::LocalSyncStatus(root, backend.Instance);
    EXPECT_EQ(status, Reference(root, backend.Instance));
    EXPECT_EQ(status, (std::map<std::string, bool>{{"article-rueda", GetParam().InSync}, {"article-sin-estado", false}, {"local-car_01", true}}));
}

INSTANTIATE_TEST_SUITE_P(Table, SyncStatusFromText, ::testing::ValuesIn(Edits), [](const auto& info) { return std::string(info.param.Name); });

// Entries of old (a local hash only), a draft over the saved article and a file that cannot be
// read: all as the written documents give them.
TEST_F(SyncStatusFromText, LegacyEntriesDraftsAndUnreadableFilesAgree)
{
    SavedCar("local-car_01");
    NativeArticle saved = SavedArticle("article-rueda");
    SavedArticle("article-roto");
    JsonPtr legacy = JsonNode::Object();
    legacy->Set("revision", std::int64_t{2});
    legacy->Set("localHash", NativeDraftSync::Hash(Local("local-car_01").get()));
    NativeDraftSync::StateChanges changes;
    changes.Set("local-car_01", std::move(legacy));
    changes.Set("article-rueda", NativeDraftSync::Acknowledged(1, *Local("article-rueda")));
    NativeDraftSync::SaveState(StatePath(), changes);
    // The draft shares its id with the saved article, whose file still matches the entry; the new
    // name must win and give false.
    saved.Name = "Rueda en borrador";
    articles.Draft(saved);
    // The text stops in the middle of an object, so parsing fails and the id is missing from both
    // maps instead of being false.
    Files::AtomicSave(articles.PathFor("article-roto", "articles"), "{\"schema\":");

    const std::map<std::string, bool> status = NativeDraftSync::LocalSyncStatus(root, backend.Instance);
    EXPECT_EQ(status, Reference(root, backend.Instance));
    EXPECT_EQ(status, (std::map<std::string, bool>{{"article-rueda", false}, {"local-car_01", true}}));
}

} // namespace
} // namespace kitmoor

/*
 * Checks that a player's client can fetch a published release into its own cache, verify it and
 * make it active through current.json. Typically a test saves ready cars, publishes them with
 * client(), and downloads with player, both talking to the same fake service. Between downloads
 * the tests change the catalog, the published manifest, the service's answers or the cached files.
 * They then look at the returned folder, the record and the number of assets requested.
 */
#include "tests/cloud/ReleaseTransferFixture.h"

#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

class ReleaseDownload : public ReleaseTransferTest {
protected:
    // Publishes the local catalog's ready items as the next release.
    void PublishLocal()
    {
        NativePublication publication = Prepared();
        NativeCatalogSync::Publish(client(), publication);
        // Emptied after publishing, so that Fetches() counts only what the following downloads ask
        // for.
        service().Requests.Clear();
    }

    NativeCatalogSync::Root Download(const CancellationToken& cancel = {})
    {
        return NativeCatalogSync::Download(player, progress.Sink(), cancel);
    }

    // Assets are recognised by their storage path, so the requests that look up the release itself
    // stay out of the count.
    std::size_t Fetches() const { return Requested("/storage/v1/object/vs-native-assets/"); }
    std::filesystem::path Cache() const { return player.Settings().CacheRoot(); }
    std::filesystem::path Record() const { return Cache() / "current.json"; }

    // The entries of the cache folder by name.
    std::vector<std::string> CacheEntries() const
    {
        std::vector<std::string> names;
        // A cache folder that was never made gives an empty list, which lets tests show that
        // nothing was written.
        if (!std::filesystem::exists(Cache())) return names;
        for (const std::filesystem::path& entry : Files::ListDirectory(Cache())) names.push_back(entry.filename().string());
        return names;
    }

    void WriteRecord(const std::string& text)
    {
        std::filesystem::create_directories(Cache());
        Files::WriteAllText(Record(), text);
    }

    ProgressLog progress;
    // A player's client: no session, its own cache.
    NativeServiceClient player{FakeService::Settings(backend.Instance, temp / "player"), service().Transport()};
};

// With nothing published, Download falls back to the folder named by the record, and returns
// nullopt when there is no record either.
TEST_F(ReleaseDownload, WithoutAReleaseTheActiveRecordDecides)
{
    EXPECT_EQ(Download(), std::nullopt);
    EXPECT_TRUE(CacheEntries().empty());

    std::filesystem::create_directories(Cache() / "release-3-0123456789ab-cafe0001");
    WriteRecord(R"({"directory":"release-3-0123456789ab-cafe0001","revision":3})");
    EXPECT_EQ(Download(), Cache() / "release-3-0123456789ab-cafe0001");
}

TEST_F(ReleaseDownload, ANewReleaseIsInstalledAndRecorded)
{
    SaveReadyCars(2);
    PublishLocal();

    const NativeCatalogSync::Root folder = Download();

    ASSERT_TRUE(folder);
    const std::string name = folder->filename().string();
    // The name is made of the revision, the first 12 digits of the manifest's hash and 8 more
    // characters that the test cannot predict, so only their number is checked.
    const std::string prefix = "release-1-" + NativeDraftSync::Hash(service().PublishedManifest.get()).substr(0, 12) + "-";
    EXPECT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_EQ(name.size(), prefix.size() + 8);
    EXPECT_EQ(Files::ReadAllText(Record()), R"({"directory":")" + name + R"(","revision":1})");
    // Exactly two entries also means that no staging folder is left behind.
    EXPECT_EQ(CacheEntries(), (std::vector<std::string>{"current.json", name}));
    EXPECT_TRUE(NativeCatalogSync::Intact(*folder, *service().PublishedManifest));
    // Each item has a file of its own named by its id; this one must equal the manifest's second
    // vehicle.
    EXPECT_EQ(JsonWriter::Compact(JsonReader::Parse(Files::ReadAllText(*folder / "items" / "car-1.json")).get()),
              JsonWriter::Compact(service().PublishedManifest->Get("vehicles")->Items()[1].get()));
    EXPECT_EQ(NativeCatalogSync::ActiveDirectory(player.Settings()), folder);
    // Two cars' mesh and paint, and their one thumbnail.
    EXPECT_EQ(Fetches(), 5u);
    EXPECT_TRUE(progress.Has("Recursos descargados y verificados: 5/5"));
}

// An intact release is recognised from the cache. The record's write time is compared besides its
// text, because rewriting the same text would show only there.
TEST_F(ReleaseDownload, TheSameReleaseTwiceKeepsTheFolderWithoutFetching)
{
    SaveReadyCars(1);
    PublishLocal();
    const NativeCatalogSync::Root first = Download();
    const std::string record = Files::ReadAllText(Record());
    const auto written = std::filesystem::last_write_time(Record());
    // The first download's requests are still in the log and would be counted otherwise.
    service().Requests.Clear();

    EXPECT_EQ(Download(), first);
    EXPECT_EQ(Fetches(), 0u);
    EXPECT_EQ(Files::ReadAllText(Record()), record);
    EXPECT_EQ(std::filesystem::last_write_time(Record()), written);
    EXPECT_EQ(CacheEntries().size(), 2u);
}

// Two cars have five assets. With one of them damaged, the other four are taken from the old
// folder and a single one is fetched, into a folder with a new name.
TEST_F(ReleaseDownload, AnAlteredAssetFetchesOnlyThatFileIntoANewFolder)
{
    SaveReadyCars(2);
    PublishLocal();
    const NativeCatalogSync::Root first = Download();
    const std::string altered = service().PublishedManifest->Get("assets")->Items()[0]->GetString();
    Files::WriteAllText(*first / "assets" / altered, "tampered");
    service().Requests.Clear();

    const NativeCatalogSync::Root second = Download();

    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(Fetches(), 1u);
    EXPECT_EQ(Requested(altered), 1u);
    EXPECT_TRUE(NativeCatalogSync::Intact(*second, *service().PublishedManifest));
    EXPECT_EQ(NativeCatalogSync::ActiveDirectory(player.Settings()), second);
    // The complete folder of before is left as it was.
    EXPECT_EQ(Files::ReadAllText(*first / "assets" / altered), "tampered");
}

// The first release has three assets: mesh, paint and thumbnail. Publishing again clears the log,
// so their fetches are not counted, and the new car uses the thumbnail already in the cache.
TEST_F(ReleaseDownload, ANewReleaseReusesTheUnchangedAssets)
{
    SaveReadyCars(1);
    PublishLocal();
    Download();
    SaveReadyCar("car-new");
    PublishLocal();

    ASSERT_TRUE(Download());
    // Only the new car's mesh and paint.
    EXPECT_EQ(Fetches(), 2u);
}

TEST_F(ReleaseDownload, AFailedDownloadLeavesNoStagingFolderAndTheRecordAsItWas)
{
    SaveReadyCars(1);
    PublishLocal();
    const NativeCatalogSync::Root first = Download();
    const std::string record = Files::ReadAllText(Record());
    // The new car gives the next downloads something to fetch; with an unchanged release neither
    // failure below would be reached.
    SaveReadyCar("car-new");
    PublishLocal();

    service().CorruptDownloads = true;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Download(); }), "Hash de recurso incorrecto");
    service().CorruptDownloads = false;

    CancellationSource source;
    // Cancelling from inside an asset request means the download is already under way when it
    // stops, not refused at its start.
    service().DownloadBody = [&](const std::string&, const FakeService::Bytes&) -> std::unique_ptr<HttpBodyStream> {
        source.Cancel();
        return nullptr;
    };
    EXPECT_THROW(Download(source.Token()), OperationCanceled);

    // Checked once for both failures: the first release is still the only folder, and the record
    // still names it.
    EXPECT_EQ(CacheEntries(), (std::vector<std::string>{"current.json", first->filename().string()}));
    EXPECT_EQ(Files::ReadAllText(Record()), record);
}

// An id becomes a file name below items, so one that could lead out of that folder must be refused
// before the cache folder is even created.
TEST_F(ReleaseDownload, AnUnsafeIdIsRefusedBeforeAnythingIsWritten)
{
    SaveReadyCars(1);
    PublishLocal();
    for (const std::string list : {"vehicles", "articles"}) {
        for (const std::string id : {"../escape", "sub/car", ".."}) {
            SCOPED_TRACE(list + " " + id);
            JsonPtr manifest = service().PublishedManifest->Clone();
            if (list == "vehicles") {
                manifest->Get("vehicles")->Items()[0]->Set("id", id);
            } else {
                // The article is otherwise ready and goes through PublicArticle, so the id is what
                // the refusal is about.
                NativeArticle article = ReadyArticle("article-rueda", "Rueda", "wheel");
                article.Id = id;
                manifest->Get("articles")->Push(NativeCatalogSync::PublicArticle(std::move(article)).Json());
            }
            // The sound manifest is kept aside and put back at the end of the round, so each id is
            // tried on a fresh clone of it.
            JsonPtr published = std::exchange(service().PublishedManifest, std::move(manifest));
            EXPECT_EQ(MessageOf<InvalidDataError>([&] { Download(); }), "ID inválido.");
            EXPECT_TRUE(CacheEntries().empty());
            service().PublishedManifest = std::move(published);
        }
    }
}

// Both folders exist, so a refusal cannot be put down to a missing target, except for release-2,
// which is well named but not there. The folder "other" exists but does not have a release's name.
TEST_F(ReleaseDownload, AnUnsoundRecordNamesNoActiveFolder)
{
    std::filesystem::create_directories(Cache() / "release-1-0123456789ab-00000000");
    std::filesystem::create_directories(Cache() / "other");
    const std::string absolute = (Cache() / "release-1-0123456789ab-00000000").string();
    const std::vector<std::string> records = {
        R"({"directory":"../release-1-0123456789ab-00000000","revision":1})",
        R"({"directory":")" + absolute + R"(","revision":1})",
        R"({"directory":"other","revision":1})",
        R"({"directory":"release-2-0123456789ab-00000000","revision":2})",
        R"({"directory":"release-1-0123456789ab-00000000/","revision":1})",
        R"({"directory":"release-1-0123456789ab-00000000",)",
        R"({"directory":7,"revision":1})",
        R"(["release-1-0123456789ab-00000000"])",
        R"({"revision":1})",
        "null",
        "",
    };
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        WriteRecord(record);
        EXPECT_EQ(NativeCatalogSync::ActiveDirectory(player.Settings()), std::nullopt);
    }
    // The same folder is accepted once the record is sound, which shows that the refusals above
    // came from the records.
    WriteRecord(R"({"directory":"release-1-0123456789ab-00000000","revision":1})");
    EXPECT_EQ(NativeCatalogSync::ActiveDirectory(player.Settings()), Cache() / "release-1-0123456789ab-00000000");
}

TEST_F(ReleaseDownload, AtMostEightAssetsAreFetchedAtOnce)
{
    SaveReadyCars(10);
    PublishLocal();
    // Ten cars with a mesh and a paint each, plus one shared thumbnail, make 21 assets, enough to
    // go past the limit of eight.
    ASSERT_EQ(service().PublishedManifest->Get("assets")->Count(), 21u);
    service().ProbeConcurrency = true;

    ASSERT_TRUE(Download());

    EXPECT_LE(service().PeakDownloads, 8);
    // At least two must overlap, or the limit would hold trivially. Reaching eight is not
    // required, since that depends on scheduling.
    EXPECT_GE(service().PeakDownloads, 2);
    EXPECT_EQ(Fetches(), 21u);
}

TEST_F(ReleaseDownload, AFolderThatAppearsAtTheTargetNameIsNotReplaced)
{
    SaveReadyCars(1);
    PublishLocal();
    // The download lanes save in parallel: the first one to save makes the folder, under the lock.
    std::mutex mutex;
    std::optional<std::filesystem::path> target;
    // The temporary file lies in the staging folder, so its path reveals the final name while the
    // download is still running.
    Files::SetAtomicSaveHookForTesting([&](const std::filesystem::path& temporary) {
        const std::lock_guard lock(mutex);
        if (target) return;
        // <release>-<32 hex digits>/assets/<file>
        const std::string staging = temporary.parent_path().parent_path().string();
        // Cuts off the hyphen and the 32 digits, 33 characters in all. A staging name of 64
        // characters thus leaves the 31 of release-1-, 12 digits, a hyphen and 8 more.
        target = staging.substr(0, staging.size() - 33);
        std::filesystem::create_directories(*target);
    });
    const NativeCatalogSync::Root folder = Download();
    // The hook refers to this test's local variables and must be gone before they are.
    Files::SetAtomicSaveHookForTesting({});

    ASSERT_TRUE(target);
    EXPECT_EQ(folder, target);
    // Still empty, so nothing was moved into the folder that was there first. The download returns
    // and records that folder, and its own staging folder is gone.
    EXPECT_TRUE(std::filesystem::is_empty(*target));
    EXPECT_EQ(CacheEntries(), (std::vector<std::string>{"current.json", target->filename().string()}));
}

} // namespace
} // namespace kitmoor::testing

/*
 * Exercises Refresh, Download and FetchFiles on a temporary catalog and an in-process backend.
 * Most tests save local documents, share rows at chosen revisions, record what was last synced
 * with Acknowledge and then check the result together with the files on disk. The outcome turns on
 * two questions: whether the local document still matches its acknowledged hash, and whether the
 * shared revision has moved past the acknowledged one. Acknowledge hashes the document as it is at
 * that moment, so a test that wants a local edit has to call it before Rename.
 */
#include "tests/cloud/NativeDraftSyncRefreshFixture.h"

#include <algorithm>

namespace kitmoor {
namespace {

using testing::SharedDraftTest;
using testing::MessageOf;
using testing::Png;

class DraftSyncRefresh : public SharedDraftTest {
protected:
    // The saved car renamed in place, as the editor saves it.
    void Rename(const std::string& id, const std::string& name)
    {
        LocalVehicle car = LocalVehicle::Parse(JsonWriter::Compact(Local(id).get()));
        car.Name = name;
        store.Save(car, Png);
    }

    // The local document with another name, as a shared document.
    JsonPtr Renamed(const std::string& id, const std::string& name)
    {
        JsonPtr document = Local(id);
        document->Set("name", name);
        return document;
    }

    std::size_t Downloads() const
    {
        // Goes by the request path alone, so an upload to storage would count too. The tests that
        // use it only fetch.
        return backend.Count([](std::string_view path) { return path.starts_with("/storage/"); });
    }

    // What differs between two snapshots, by file.
    static std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                            const std::map<std::string, std::string>& after)
    {
        // The first pass finds new and altered files, the second finds deleted ones. With a and b
        // before, and an altered b and a new c after, the result is b, c, a.
        std::vector<std::string> changed;
        for (const auto& [path, bytes] : after) {
            const auto found = before.find(path);
            if (found == before.end() || found->second != bytes) changed.push_back(path);
        }
        for (const auto& [path, bytes] : before)
            if (!after.contains(path)) changed.push_back(path);
        return changed;
    }

    // Snapshots are keyed by paths relative to the temporary folder, such as
    // catalog/drafts/local-car_02.json, so the state path needs the same form to be comparable.
    std::string StateFile() { return std::filesystem::relative(StatePath(), temp.Path()).string(); }
};

TEST_F(DraftSyncRefresh, NothingChangedWritesOnlyTheState)
{
    SavedCar("local-car_01");
    Share("local-car_01", 3, *Local("local-car_01"));
    Acknowledge("local-car_01", 3);
    const auto before = Snapshot();

    const NativeDraftSync::RefreshResult result = NativeDraftSync::Refresh(client(), root, std::nullopt, false);

    EXPECT_TRUE(result.Updated.empty());
    EXPECT_TRUE(result.Conflicts.empty());
    EXPECT_EQ(result.Kept, 0);
    EXPECT_FALSE(result.Backup);
    // The loop accepts a state file that was rewritten as well as one left alone, but no other
    // path.
    for (const std::string& path : Changed(before, Snapshot())) EXPECT_EQ(path, StateFile());
}

TEST_F(DraftSyncRefresh, LocalEditsStayAndConflictOnlyWhenTheSharedDraftMoved)
{
    struct Case {
        std::int64_t Remote;
        std::size_t Conflicts;
    };
    // Both cases have a local edit and a shared document with other content. At revision 3 the
    // shared side is where the acknowledgement left it, so the edit is simply kept; at 4 both
    // sides have moved, which adds a conflict.
    for (const Case& c : {Case{3, 0}, Case{4, 1}}) {
        SCOPED_TRACE(c.Remote);
        SavedCar("local-car_01");
        // This has to come before the rename. Acknowledged afterwards, the new name would count as
        // already synced and the refresh would see no local edit.
        Acknowledge("local-car_01", 3);
        Share("local-car_01", c.Remote, *Renamed("local-car_01", "Compartido"));
        Rename("local-car_01", "Mío");
        const JsonPtr local = Local("local-car_01");

        const NativeDraftSync::RefreshResult result = NativeDraftSync::Refresh(client(), root, std::nullopt, false);

        EXPECT_EQ(result.Kept, 1);
        EXPECT_TRUE(result.Updated.empty());
        ASSERT_EQ(result.Conflicts.size(), c.Conflicts);
        if (c.Conflicts == 1) {
            EXPECT_EQ(result.Conflicts[0].BaseRevision, 3);
            EXPECT_EQ(result.Conflicts[0].RemoteRevision, 4);
        }
        EXPECT_EQ(JsonWriter::Compact(Local("local-car_01").get()), JsonWriter::Compact(local.get()));
        std::filesystem::remove_all(root);
    }
}

TEST_F(DraftSyncRefresh, ALocalEditEqualToTheSharedContentIsInstalledOrOnlyAcknowledged)
{
    // Covers a local edit held only in the saved item and one that also has a file under drafts.
    // In the first case just the acknowledgement moves from 3 to 4; in the second the id is also
    // reported as updated and the draft file is gone afterwards.
    for (const bool draft : {false, true}) {
        SCOPED_TRACE(draft);
        SavedCar("local-car_01");
        Acknowledge("local-car_01", 3);
        Rename("local-car_01", "Igual");
        if (draft) {
            LocalVehicle car = LocalVehicle::Parse(JsonWriter::Compact(Local("local-car_01").get()));
            store.Draft(car);
        }
        JsonPtr shared = Local("local-car_01");
        // The differing version must not make the contents differ. If it did, a local edit against
        // a shared revision that went from 3 to 4 would be a conflict.
        shared->Set("version", 7);
        Share("local-car_01", 4, *shared);

        const NativeDraftSync::RefreshResult result = NativeDraftSync::Refresh(client(), root, std::nullopt, false);

        EXPECT_TRUE(result.Conflicts.empty());
        EXPECT_EQ(result.Kept, 0);
        EXPECT_EQ(result.Updated, draft ? std::vector<std::string>{"local-car_01"} : std::vector<std::string>{});
        EXPECT_EQ(std::filesystem::exists(root / "drafts" / "local-car_01.json"), false);
        EXPECT_EQ(NativeDraftSync::RevisionOf(NativeDraftSync::State(StatePath())->Get("local-car_01")), 4);
        EXPECT_TRUE(NativeDraftSync::LocalSyncStatus(root, backend.Instance).at("local-car_01"));
        std::filesystem::remove_all(root);
    }
}

TEST_F(DraftSyncRefresh, ADamagedLocalAssetIsFetchedAgain)
{
    const LocalVehicle car = SavedCar("local-car_01");
    Acknowledge("local-car_01", 3);
    // Share copies the asset bytes from the local store to the backend, so it has to run before
    // the texture is overwritten below. Otherwise the backend would hold the damaged bytes as
    // well.
    Share("local-car_01", 4, *Renamed("local-car_01", "Nuevo"));
    const std::filesystem::path texture = store.Asset(car.Textures[0]);
    const std::string bytes = Files::ReadAllText(texture);
    Files::WriteAllText(texture, "damaged");

    const NativeDraftSync::RefreshResult result = NativeDraftSync::Refresh(client(), root, std::nullopt, false);

    EXPECT_EQ(result.Updated, std::vector<std::string>{"local-car_01"});
    EXPECT_EQ(Files::ReadAllText(texture), bytes);
    EXPECT_EQ(Local("local-car_01")->Get("name")->GetString(), "Nuevo");
}

TEST_F(DraftSyncRefresh, RecoveryOfOneIdBacksUpAndReplacesOnlyThatId)
{
    // Neither car is acknowledged and the first carries a local edit, which a plain refresh would
    // keep. With the recover flag the edit gives way to the shared version, but only after it has
    // been backed up.
    SavedCar("local-car_01");
    SavedCar("local-car_02");
    Share("local-car_01", 4, *Renamed("local-car_01", "Compartido"));
    Rename("local-car_01", "Mío");
    const JsonPtr other = Local("local-car_02");
    // The raw text is kept, because the backup is compared with the file as it was on disk and not
    // with a reserialized document.
    const std::string mine = Files::ReadAllText(root / "items" / "local-car_01.json");

    const NativeDraftSync::RefreshResult result =
        NativeDraftSync::Refresh(client(), root, std::string("local-car_01"), true);

    EXPECT_EQ(result.Updated, std::vector<std::string>{"local-car_01"});
    ASSERT_TRUE(result.Backup);
    EXPECT_EQ(Files::ReadAllText(*result.Backup / "items" / "local-car_01.json"), mine);
    EXPECT_FALSE(std::filesystem::exists(*result.Backup / "items" / "local-car_02.json"));
    EXPECT_EQ(Local("local-car_01")->Get("name")->GetString(), "Compartido");
    EXPECT_EQ(JsonWriter::Compact(Local("local-car_02").get()), JsonWriter::Compact(other.get()));
}

TEST_F(DraftSyncRefresh, AFullRecoveryAlsoRemovesLocalOnlyDocuments)
{
    SavedCar("local-car_01");
    SavedCar("local-car_02");
    SavedArticle("article-rueda");
    Share("local-car_01", 4, *Local("local-car_01"));
    // This car has a sync entry but no shared row. The recovery must drop the entry together with
    // the document, or the state would go on describing a car that is gone.
    Acknowledge("local-car_02", 2);

    const NativeDraftSync::RefreshResult result = NativeDraftSync::Refresh(client(), root, std::nullopt, true);

    // The shared car is listed even though its content equals the local one, because a full
    // recovery replaces without comparing. The vectors are compared in order: the shared id first,
    // then the documents found only locally, cars before articles.
    EXPECT_EQ(result.Updated, (std::vector<std::string>{"local-car_01", "local-car_02", "article-rueda"}));
    ASSERT_TRUE(result.Backup);
    EXPECT_TRUE(std::filesystem::exists(*result.Backup / "items" / "local-car_02.json"));
    EXPECT_TRUE(std::filesystem::exists(*result.Backup / "articles" / "article-rueda.json"));
    EXPECT_FALSE(std::filesystem::exists(root / "items" / "local-car_02.json"));
    EXPECT_FALSE(std::filesystem::exists(root / "articles" / "article-rueda.json"));
    EXPECT_TRUE(Local("local-car_01"));
    const JsonPtr state = NativeDraftSync::State(StatePath());
    EXPECT_FALSE(state->Contains("local-car_02"));
    EXPECT_EQ(NativeDraftSync::RevisionOf(state->Get("local-car_01")), 4);
}

TEST_F(DraftSyncRefresh, RecoveryWithoutAnySharedDraftChangesNothing)
{
    // The test above shows that a full recovery removes documents without a shared row. Applied to
    // an empty list of rows, that rule would clear the whole catalog, so the call has to refuse
    // instead.
    SavedCar("local-car_01");
    const auto before = Snapshot();
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::Refresh(client(), root, std::nullopt, true); }),
              "Todavía no existe un borrador compartido para recuperar. Tu trabajo local se conserva.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncRefresh, ACorruptDownloadDuringARecoveryKeepsEveryLocalFile)
{
    SavedCar("local-car_01");
    Acknowledge("local-car_01", 3);
    // The new thumbnail exists only in the backend, which forces a real download. With all files
    // already present locally, the corruption switched on below would never be met.
    ShareWithNewFile("local-car_01", 4);
    service().CorruptDownloads = true;
    const auto before = Snapshot();

    EXPECT_THROW(NativeDraftSync::Refresh(client(), root, std::nullopt, true), KitmoorError);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncRefresh, CancellationBeforeInstallingLeavesLocalFilesAndState)
{
    SavedCar("local-car_01");
    Acknowledge("local-car_01", 3);
    // The first pass cancels from the gate, before any file is requested. The second cancels as
    // soon as a storage request is seen and still lets that request reach the service, so the
    // cancellation has to be noticed after files have begun to arrive.
    for (const bool afterFetch : {false, true}) {
        SCOPED_TRACE(afterFetch);
        ShareWithNewFile("local-car_01", 4);
        const auto before = Snapshot();
        CancellationSource source;
        if (afterFetch) {
            // The gate of the first pass refers to that pass's cancellation source, which no
            // longer exists. Left in place, it would be called with a dangling reference.
            service().DraftGate = nullptr;
            service().Intercept = [&](const HttpRequest& request,
                                      const CancellationToken&) -> std::optional<HttpResponse> {
                if (request.Target.PathAndQuery().starts_with("/storage/")) source.Cancel();
                return std::nullopt;
            };
        } else {
            service().DraftGate = [&](const CancellationToken& token) {
                source.Cancel();
                token.ThrowIfCancellationRequested();
            };
        }
        EXPECT_THROW(NativeDraftSync::Refresh(client(), root, std::nullopt, false, source.Token()), OperationCanceled);
        // A file that was already fetched may stay under assets: its name comes from its content,
        // and no installed document refers to it yet. Documents and sync state must not change.
        for (const std::string& path : Changed(before, Snapshot()))
            EXPECT_TRUE(path.starts_with("catalog/assets/")) << path;
        service().Intercept = nullptr;
    }
}

TEST_F(DraftSyncRefresh, ARowIdThatIsAPathWritesNothing)
{
    SavedCar("local-car_01");
    JsonPtr shared = Local("local-car_01");
    // The row and its document carry the same id, so a mismatch between them cannot be the reason
    // for the refusal. Used as a file name, this id would lead out of the folder of documents.
    shared->Set("id", "../x");
    JsonPtr row = JsonNode::Object();
    row->Set("id", "../x");
    row->Set("revision", std::int64_t{1});
    row->Set("document", std::move(shared));
    row->Set("assets", JsonNode::Array());
    service().Drafts["../x"] = std::move(row);
    const auto before = Snapshot();
    // Both refresh modes and Download take ids from the same rows, so each has to reject this one
    // before it writes.
    for (const bool recover : {false, true}) {
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeDraftSync::Refresh(client(), root, std::nullopt, recover); }),
                  "ID de borrador inválido");
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeDraftSync::Download(client(), root); }), "ID de borrador inválido");
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncRefresh, DownloadWritesNewDraftsAndLeavesCurrentOnes)
{
    SavedCar("local-car_01");
    Share("local-car_01", 3, *Local("local-car_01"));
    Acknowledge("local-car_01", 3);
    // The second car is unedited since its acknowledgement at revision 2 while the shared row is
    // at 5, so it can be replaced without losing local work. The first car is at 3 on both sides
    // and needs nothing.
    SavedCar("local-car_02");
    Share("local-car_02", 5, *Renamed("local-car_02", "Compartido"));
    Acknowledge("local-car_02", 2);
    const auto before = Snapshot();

    const NativeDraftSync::DownloadResult result = NativeDraftSync::Download(client(), root);

    EXPECT_EQ(result.Downloaded, std::vector<std::string>{"local-car_02"});
    // A draft that is already current counts neither as downloaded nor as skipped.
    EXPECT_EQ(result.Skipped, 0);
    // Download writes the shared version under drafts and leaves the saved item as it was.
    for (const std::string& path : Changed(before, Snapshot()))
        EXPECT_TRUE(path == StateFile() || path == "catalog/drafts/local-car_02.json") << path;
    EXPECT_EQ(Local("local-car_02")->Get("name")->GetString(), "Compartido");
    EXPECT_TRUE(NativeDraftSync::LocalSyncStatus(root, backend.Instance).at("local-car_02"));
}

TEST_F(DraftSyncRefresh, DownloadSkipsUnacknowledgedLocalWork)
{
    // With no acknowledgement there is no proof that the local car was ever shared, so it is
    // treated as work to keep and counted as skipped.
    SavedCar("local-car_01");
    Share("local-car_01", 3, *Renamed("local-car_01", "Compartido"));
    const NativeDraftSync::DownloadResult result = NativeDraftSync::Download(client(), root);
    EXPECT_TRUE(result.Downloaded.empty());
    EXPECT_EQ(result.Skipped, 1);
}

class DraftSyncFetch : public DraftSyncRefresh {
protected:
    // Each file holds a different number in its text, so the names, which are hashes of the bytes,
    // are distinct as well.
    std::vector<std::string> RemoteFiles(int count)
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(Remote("file " + std::to_string(i), ".png"));
        return names;
    }
};

TEST_F(DraftSyncFetch, FilesAlreadyPresentReportOneLineEachAndDownloadNothing)
{
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) names.push_back(store.Put("file " + std::to_string(i), ".png"));
    // The repeated name must not raise the total. Three distinct files give four lines: one at 0/3
    // before the work starts and one for each file, up to 3/3.
    names.push_back(names[0]);
    std::vector<std::string> lines;
    NativeDraftSync::FetchFiles(client(), root, names, {}, [&](const std::string& line) { lines.push_back(line); });

    EXPECT_EQ(Downloads(), 0u);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "Archivos verificados: 0/3 · Descargados: 0.0 MB");
    EXPECT_EQ(lines.back(), "Archivos verificados: 3/3 · Descargados: 0.0 MB");
}

TEST_F(DraftSyncFetch, AtMostFourDownloadsRunAtOnceAndEachNameIsAskedOnce)
{
    std::vector<std::string> names = RemoteFiles(7);
    // The duplicate goes last so that the expected list below can drop it by leaving out the final
    // element.
    names.push_back(names[2]);
    service().ProbeConcurrency = true;
    NativeDraftSync::FetchFiles(client(), root, names);

    // The lower bound shows that downloads do overlap; without it, a strictly serial fetch would
    // pass the test as well.
    EXPECT_GE(service().PeakDownloads.load(), 2);
    EXPECT_LE(service().PeakDownloads.load(), 4);
    std::vector<std::string> asked;
    for (const std::string& path : service().Requests.Snapshot())
        if (path.starts_with("/storage/")) asked.push_back(path.substr(path.rfind('/') + 1));
    // Parallel downloads arrive in no fixed order, so both lists are sorted. Comparing them as
    // whole lists also catches a name that was requested twice.
    std::sort(asked.begin(), asked.end());
    std::vector<std::string> distinct(names.begin(), names.end() - 1);
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(asked, distinct);
    for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists(store.Asset(name))) << name;
}

TEST_F(DraftSyncFetch, ByteReportsWithin200MsAreDroppedButFinishedFilesAreNot)
{
    // The size is 1572864 bytes, which is 1.5 when divided by 1048576. Counted in units of 1000000
    // it would round to 1.6, so the last line also pins the unit.
    const std::string name = Remote(std::string(3 * 1048576 / 2, 'x'), ".png");
    // The value is how far the clock moves at each reading. At 0 no time passes and every byte
    // report is dropped, leaving the opening line and the finished file; at 300 successive
    // readings are more than 200 ms apart, so byte reports get through.
    for (const std::int64_t step : {0, 300}) {
        SCOPED_TRACE(step);
        // The first pass has left the file in the store. Without this the second would find it
        // there and have nothing to download.
        std::filesystem::remove_all(root / "assets");
        std::int64_t now = 0;
        std::vector<std::string> lines;
        NativeDraftSync::FetchFiles(
            client(), root, {name}, {}, [&](const std::string& line) { lines.push_back(line); },
            [&] { return now += step; });

        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), "Archivos verificados: 0/1 · Descargados: 0.0 MB");
        EXPECT_EQ(lines.back(), "Archivos verificados: 1/1 · Descargados: 1.5 MB");
        if (step == 0) EXPECT_EQ(lines.size(), 2u);
        else EXPECT_GT(lines.size(), 2u);
    }
}

TEST_F(DraftSyncFetch, ABadNameFailsBeforeAnyTransfer)
{
    std::vector<std::string> names = RemoteFiles(2);
    // The bad name comes after two good ones, so the test passes only if all names are checked
    // before the first download starts.
    names.push_back("../x.png");
    EXPECT_THROW(NativeDraftSync::FetchFiles(client(), root, names), InvalidDataError);
    EXPECT_EQ(Downloads(), 0u);
}

} // namespace
} // namespace kitmoor

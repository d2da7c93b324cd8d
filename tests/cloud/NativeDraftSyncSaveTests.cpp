/*
 * Exercises SaveOne and Upload, which send local documents and their files to the shared drafts,
 * and Compare and Conflict, which build the record of two differing versions. A save offers the
 * last acknowledged revision as the expected one, and an id without an acknowledgement goes out as
 * 0. A conflict can surface at two points: before any upload, when the shared row is already at
 * another revision, or afterwards, when the backend refuses the save because the row moved
 * meanwhile. Only a successful save may change the sync state, so the failure tests compare
 * snapshots of the disk.
 */
#include "tests/cloud/NativeDraftSyncFixture.h"

#include <exception>

namespace kitmoor {
namespace {

using testing::DraftSyncTest;
using testing::MessageOf;
using testing::Png;

// The first text belongs to a conflict that carries both versions. The second belongs to a plain
// IoError, used when the backend reports a change but the new shared version could not be
// obtained.
constexpr const char* Changed = "El borrador compartido cambió. Compará ambas versiones antes de continuar.";
constexpr const char* Unfetched =
    "El borrador cambió y no pudimos consultar la nueva versión. Tu trabajo se conserva; volvé a comparar con el servidor.";

bool IsStorage(std::string_view path) { return path.starts_with("/storage/"); }

class DraftSyncSave : public DraftSyncTest {
protected:
    std::size_t Saves() const { return Requested("/vs_native_save_draft"); }
    // Counts every request under the storage path, whatever the file or the outcome.
    std::size_t Uploads() const { return backend.Count(IsStorage); }

    // A shared row of the id holding the document.
    void Share(const std::string& id, std::int64_t revision, const JsonNode& document)
    {
        // The row lists no assets and puts no bytes in the bucket, which is enough here because
        // these tests never download files.
        JsonPtr row = JsonNode::Object();
        row->Set("id", id);
        row->Set("revision", revision);
        row->Set("document", document.Clone());
        row->Set("assets", JsonNode::Array());
        service().Drafts[id] = std::move(row);
    }

    void Acknowledge(const std::string& id, std::int64_t revision)
    {
        // Hashes the local document as it is now, so a test has to call this after the last edit
        // that should count as synced.
        NativeDraftSync::StateChanges changes;
        changes.Set(id, NativeDraftSync::Acknowledged(revision, *Local(id)));
        NativeDraftSync::SaveState(StatePath(), changes);
    }

    // Answers save-draft calls with the status and body instead of the service.
    void RefuseSaves(int status, std::string body = {})
    {
        // Status and body are captured by value, because the interceptor stays installed after
        // this function has returned. An empty result lets every other request go on to the
        // service.
        service().Intercept = [=](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
            if (!request.Target.PathAndQuery().ends_with("/vs_native_save_draft")) return std::nullopt;
            return InProcessHttpTransport::Reply(status, body);
        };
        backend.Record();
    }

    // Hands the conflict back so that the caller can check its fields. Without a conflict it
    // records a failure and returns an empty record; an exception of another type passes through
    // to the test.
    NativeDraftConflict ConflictOf(const std::function<void()>& call)
    {
        try {
            call();
        } catch (const NativeDraftConflictException& conflict) {
            EXPECT_STREQ(conflict.what(), Changed);
            return conflict.Conflict();
        }
        ADD_FAILURE() << "no conflict";
        return {};
    }
};

TEST_F(DraftSyncSave, NeverSharedDocumentGoesOutAtRevisionZero)
{
    const LocalVehicle car = SavedCar("local-car_01");
    NativeDraftSync::SaveOne(client(), root, "local-car_01");

    EXPECT_NE(LastBody("/vs_native_save_draft").find(R"("p_id":"local-car_01","p_expected":0,)"), std::string::npos);
    // One texture, one mesh and one thumbnail.
    EXPECT_EQ(Uploads(), 3u);
    for (const std::string& name : {car.Textures[0], *car.Mesh, *car.Thumbnail})
        EXPECT_TRUE(service().Objects.Contains("vs-native-drafts/" + name)) << name;
    const JsonPtr state = NativeDraftSync::State(StatePath());
    // The backend counts the first save of a new row as revision 1, and the state has to hold that
    // revision with the hash of the document that was sent.
    EXPECT_EQ(JsonWriter::Compact(state->Get("local-car_01")),
              JsonWriter::Compact(NativeDraftSync::Acknowledged(1, *Local("local-car_01")).get()));
    EXPECT_EQ(NativeDraftSync::LocalSyncStatus(root, backend.Instance).at("local-car_01"), true);
}

TEST_F(DraftSyncSave, ARowAtAnotherRevisionStopsBeforeAnyUpload)
{
    // The car was never acknowledged, so its base is 0 while the row is at 3. The difference shows
    // on the first read, which is why both the upload and the save count have to be zero.
    SavedCar("local-car_01");
    JsonPtr remote = Local("local-car_01");
    remote->Set("name", "Cambiado en otro equipo");
    Share("local-car_01", 3, *remote);
    const auto before = Snapshot();

    const NativeDraftConflict conflict = ConflictOf([&] { NativeDraftSync::SaveOne(client(), root, "local-car_01"); });
    EXPECT_EQ(conflict.Id, "local-car_01");
    EXPECT_EQ(conflict.BaseRevision, 0);
    EXPECT_EQ(conflict.RemoteRevision, 3);
    EXPECT_TRUE(conflict.OriginChanged());
    EXPECT_EQ(conflict.Remote->Get("name")->GetString(), "Cambiado en otro equipo");
    EXPECT_EQ(conflict.Local->Get("name")->GetString(), "Coupé de prueba");
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(Saves(), 0u);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncSave, ASecondSaveWithoutEditsOnlyRenewsTheAcknowledgement)
{
    SavedArticle("article-rueda");
    NativeDraftSync::SaveOne(client(), root, "article-rueda");
    // Drops the requests of the first save, so the counts below cover the second one alone.
    service().Requests.Clear();
    NativeDraftSync::SaveOne(client(), root, "article-rueda");
    EXPECT_EQ(Saves(), 0u);
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(NativeDraftSync::RevisionOf(NativeDraftSync::State(StatePath())->Get("article-rueda")), 1);
}

TEST_F(DraftSyncSave, VersionAndNullCommerceDoNotCountAsDifferences)
{
    SavedCar("local-car_01");
    Acknowledge("local-car_01", 4);
    JsonPtr remote = Local("local-car_01");
    // The shared document has another version and no commerce member, and the save must still find
    // nothing to send. Were either counted as a difference, the row would be written again at a
    // new revision.
    remote->Set("version", std::int32_t{17});
    remote->Remove("commerce");
    Share("local-car_01", 4, *remote);

    NativeDraftSync::SaveOne(client(), root, "local-car_01");
    EXPECT_EQ(Saves(), 0u);
    EXPECT_EQ(Uploads(), 0u);
    EXPECT_EQ(NativeDraftSync::RevisionOf(NativeDraftSync::State(StatePath())->Get("local-car_01")), 4);
}

TEST_F(DraftSyncSave, ALocalDraftTakesPartInsteadOfTheSavedItem)
{
    LocalVehicle car = SavedCar("local-car_01");
    car.Name = "Borrador local";
    // The catalog now holds both the saved item and a draft of the same id. The name found in the
    // backend shows which of them was sent.
    store.Draft(car);
    NativeDraftSync::SaveOne(client(), root, "local-car_01");
    EXPECT_EQ(service().Drafts.at("local-car_01")->Get("document")->Get("name")->GetString(), "Borrador local");
    // The draft stays where it is, now in sync.
    EXPECT_TRUE(std::filesystem::exists(store.ItemPath("local-car_01", "drafts")));
    EXPECT_TRUE(NativeDraftSync::LocalSyncStatus(root, backend.Instance).at("local-car_01"));
}

TEST_F(DraftSyncSave, MissingLocalDocumentIsRefused)
{
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::SaveOne(client(), root, "local-none"); }),
              "Guardá primero el artículo y su miniatura.");
    // The refusal has to come before the backend is contacted at all.
    EXPECT_EQ(service().Requests.Snapshot(), std::vector<std::string>{});
}

TEST_F(DraftSyncSave, ARowMovedDuringTheSaveIsAConflictWithTheNewRevision)
{
    SavedCar("local-car_01");
    JsonPtr remote = Local("local-car_01");
    remote->Set("name", "Guardado en paralelo");
    // No row exists when the save begins, so the first check passes. The hook then puts revision 5
    // in place just before the backend handles the save, which is therefore refused for expecting
    // 0.
    service().BeforeSave = [&] { Share("local-car_01", 5, *remote); };
    const auto before = Snapshot();

    const NativeDraftConflict conflict = ConflictOf([&] { NativeDraftSync::SaveOne(client(), root, "local-car_01"); });
    EXPECT_EQ(conflict.BaseRevision, 0);
    EXPECT_EQ(conflict.RemoteRevision, 5);
    EXPECT_EQ(conflict.Remote->Get("name")->GetString(), "Guardado en paralelo");
    // The files may already have been uploaded by then, but no acknowledgement may be written for
    // a save that failed.
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncSave, AMovedRowThatCannotBeFetchedKeepsTheRefusalAsCause)
{
    SavedCar("local-car_01");
    JsonPtr remote = Local("local-car_01");
    // The drafts list has to answer the check at the start and fail only for the read that follows
    // the refusal. That is why the interceptor is installed from inside this hook and not before
    // the call.
    service().BeforeSave = [&] {
        Share("local-car_01", 5, *remote);
        // From now on the drafts list fails.
        service().Intercept = [](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
            if (request.Target.PathAndQuery().starts_with("/rest/v1/vs_native_drafts?"))
                return InProcessHttpTransport::Reply(500);
            return std::nullopt;
        };
    };
    const auto before = Snapshot();

    try {
        NativeDraftSync::SaveOne(client(), root, "local-car_01");
        ADD_FAILURE() << "no failure";
    } catch (const NativeDraftConflictException&) {
        ADD_FAILURE() << "a conflict without its shared version";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), Unfetched);
        // If the error has no nested exception, this call simply returns and the next line records
        // the failure. Otherwise it throws the inner refusal, which must still carry the backend's
        // own status.
        try {
            std::rethrow_if_nested(error);
            ADD_FAILURE() << "no inner cause";
        } catch (const NativeRefusalException& refusal) {
            EXPECT_EQ(refusal.Status(), 409);
        }
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncSave, OnlyAChangedDraftRefusalIsAConflict)
{
    SavedCar("local-car_01");
    const auto before = Snapshot();
    // The backend's conflict code marks a changed draft whatever the status; with no shared row to
    // compare with, the save fails as changed but unfetched.
    RefuseSaves(400, R"({"code":"40001","message":"Draft changed"})");
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::SaveOne(client(), root, "local-car_01"); }), Unfetched);
    EXPECT_EQ(Snapshot(), before);

    struct Refusal {
        int Status;
        const char* Body;
    };
    // None of these is a changed draft. The second has a different code and merely mentions 409
    // and the phrase in its message, so matching on text would misread it. The empty body and the
    // one that is not JSON check that an unreadable answer still ends as a refusal with its
    // status.
    for (const Refusal refusal : {Refusal{500, ""}, Refusal{400, R"({"code":"23505","message":"409 Draft changed"})"},
                                  Refusal{403, "not json"}}) {
        RefuseSaves(refusal.Status, refusal.Body);
        try {
            NativeDraftSync::SaveOne(client(), root, "local-car_01");
            ADD_FAILURE() << "no failure";
        } catch (const NativeDraftConflictException&) {
            ADD_FAILURE() << refusal.Status << " taken as a conflict";
        } catch (const NativeRefusalException& error) {
            EXPECT_EQ(error.Status(), refusal.Status);
            EXPECT_EQ(std::string(error.what()), "Servicio nativo: HTTP " + std::to_string(refusal.Status) +
                                                     ". Verificá sesión, permisos o versión de publicación.");
        }
        EXPECT_EQ(Snapshot(), before);
    }

    service().Intercept = [](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        // A failure of the transport itself has no response to judge. Its text contains 409, yet
        // it has to reach the caller unchanged and not as a conflict.
        if (request.Target.PathAndQuery().ends_with("/vs_native_save_draft")) throw IoError("Synthetic 409");
        return std::nullopt;
    };
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::SaveOne(client(), root, "local-car_01"); }), "Synthetic 409");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncSave, AConflictCodeWithTheSharedVersionAtHandIsAConflict)
{
    SavedCar("local-car_01");
    JsonPtr remote = Local("local-car_01");
    remote->Set("name", "Otro");
    service().Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!request.Target.PathAndQuery().ends_with("/vs_native_save_draft")) return std::nullopt;
        // The row appears only once the save request arrives, so the earlier check sees none and
        // the read after the refusal finds revision 2. Shared before the call, it would be caught
        // by that first check and the code in the reply would go untested.
        Share("local-car_01", 2, *remote);
        return InProcessHttpTransport::Reply(400, R"({"code":"40001"})");
    };
    EXPECT_EQ(ConflictOf([&] { NativeDraftSync::SaveOne(client(), root, "local-car_01"); }).RemoteRevision, 2);
}

TEST_F(DraftSyncSave, UploadSendsASharedFileOnce)
{
    // Equal texture bytes give both cars the same file name, which is what lets the upload
    // recognise the file as already sent.
    SavedCar("local-car_01", "shared texture");
    SavedCar("local-car_02", "shared texture");
    std::vector<std::string> lines;
    EXPECT_EQ(NativeDraftSync::Upload(client(), root, {}, [&](const std::string& line) { lines.push_back(line); }), 2);

    // Two meshes, one texture, one thumbnail.
    EXPECT_EQ(Uploads(), 4u);
    // The first car needs three files, so the count reaches 3/4 before it is saved as 1/2. The
    // second adds only its own mesh to make 4/4, and is then saved. A draft is saved only after
    // its files are in place, so a shared row never points at a file still to come.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Verificando conexión para subir borradores...",
                         "Borradores guardados: 0/2 · Archivos verificados: 0/4",
                         "Borradores guardados: 0/2 · Archivos verificados: 1/4",
                         "Borradores guardados: 0/2 · Archivos verificados: 2/4",
                         "Borradores guardados: 0/2 · Archivos verificados: 3/4",
                         "Borradores guardados: 1/2 · Archivos verificados: 3/4",
                         "Borradores guardados: 1/2 · Archivos verificados: 4/4",
                         "Borradores guardados: 2/2 · Archivos verificados: 4/4",
                     }));
    const JsonPtr state = NativeDraftSync::State(StatePath());
    // The expected text also fixes the form of a state entry: the revision first, then the hash of
    // the local document, and nothing else.
    EXPECT_EQ(JsonWriter::Compact(state->Get("local-car_02")),
              R"({"revision":1,"localHash":")" + NativeDraftSync::Hash(Local("local-car_02").get()) + "\"}");
}

TEST_F(DraftSyncSave, UploadOfAnEmptyCatalogReportsZeros)
{
    std::vector<std::string> lines;
    EXPECT_EQ(NativeDraftSync::Upload(client(), root, {}, [&](const std::string& line) { lines.push_back(line); }), 0);
    // Even with nothing to send, the connection line and one summary line are reported, so a
    // caller that shows progress still gets a final state.
    EXPECT_EQ(lines, (std::vector<std::string>{"Verificando conexión para subir borradores...",
                                               "Borradores guardados: 0/0 · Archivos verificados: 0/0"}));
    // The progress callback is optional, and the call has to work without one.
    EXPECT_EQ(NativeDraftSync::Upload(client(), root), 0);
}

TEST_F(DraftSyncSave, UploadKeepsTheDraftsSavedBeforeAFailure)
{
    SavedCar("local-car_01");
    SavedCar("local-car_02");
    // The second car has a row at revision 7 but no acknowledgement, so its save is refused even
    // though the contents are equal.
    Share("local-car_02", 7, *Local("local-car_02"));
    EXPECT_THROW(NativeDraftSync::Upload(client(), root), NativeRefusalException);
    const JsonPtr state = NativeDraftSync::State(StatePath());
    // The first car was saved before the failure, and its acknowledgement has to reach the state
    // file although the call ends by throwing. If it were lost, the next attempt would expect
    // revision 0 against a row already at 1.
    EXPECT_EQ(NativeDraftSync::RevisionOf(state->Get("local-car_01")), 1);
    EXPECT_EQ(state->Get("local-car_02"), nullptr);
}

class DraftSyncConflict : public DraftSyncTest {};

TEST_F(DraftSyncConflict, RecordDerivesOriginAndName)
{
    JsonPtr row = JsonNode::Object();
    row->Set("id", "article-rueda");
    row->Set("revision", std::int64_t{6});
    row->Set("document", testing::SampleArticle("article-rueda").Json());
    JsonPtr local = JsonNode::Object();
    local->Set("id", "article-rueda");

    // The base revision equals the row's revision, 6 against 6, so the shared side has not moved.
    // The local document has no name yet, and the id takes its place. Further down, a base of 2
    // against the same row counts as moved.
    const NativeDraftConflict same = NativeDraftSync::Conflict("article-rueda", 6, *local, *row);
    EXPECT_FALSE(same.OriginChanged());
    EXPECT_EQ(same.Name(), "article-rueda");
    local->Set("name", "Rueda local");
    const NativeDraftConflict moved = NativeDraftSync::Conflict("article-rueda", 2, *local, *row);
    EXPECT_TRUE(moved.OriginChanged());
    EXPECT_EQ(moved.Name(), "Rueda local");
    // The record holds a copy of the local document.
    EXPECT_NE(moved.Local.get(), local.get());
    EXPECT_EQ(moved, moved);
    NativeDraftConflict copy = moved;
    // The document is parsed again from the same row, so its content is the same but its node is
    // new. The records must still differ, which means that they are compared by node and not by
    // content.
    copy.Remote = NativeDraftSync::ParseDocument(*row);
    EXPECT_NE(copy, moved);
}

TEST_F(DraftSyncConflict, CompareNeedsBothSides)
{
    // Both sides are missing here, and the local one is reported first. Once the article is saved,
    // only the shared row is lacking and the message changes.
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::Compare(client(), root, "article-rueda"); }),
              "No se encontró tu copia local del artículo.");
    SavedArticle("article-rueda");
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::Compare(client(), root, "article-rueda"); }),
              "Este artículo todavía no tiene un borrador compartido. Tu copia local se conserva.");

    // The save creates the row at revision 1 and acknowledges it, which gives the two equal
    // revisions below. Compare returns a record even when nothing has diverged, and it must not
    // write to the catalog.
    NativeDraftSync::SaveOne(client(), root, "article-rueda");
    const auto before = Snapshot();
    const NativeDraftConflict conflict = NativeDraftSync::Compare(client(), root, "article-rueda");
    EXPECT_EQ(conflict.BaseRevision, 1);
    EXPECT_EQ(conflict.RemoteRevision, 1);
    EXPECT_FALSE(conflict.OriginChanged());
    EXPECT_EQ(conflict.Name(), "Rueda de prueba");
    EXPECT_EQ(Snapshot(), before);
}

} // namespace
} // namespace kitmoor

/*
 * Exercises RecoverCompared, which takes a conflict returned by Compare, puts the shared draft in
 * place of the local document and, when its last argument is true, also keeps the local work as a
 * copy under a new id. Each test first shares one version and then saves a differing local one, so
 * that Compare has two sides to return. The tests of a refused recovery take a snapshot just
 * before the call and require the same one after it, since a refusal must leave neither a
 * half-installed draft nor a stray copy.
 */
#include "tests/cloud/NativeDraftSyncRefreshFixture.h"

namespace kitmoor {
namespace {

using testing::SharedDraftTest;
using testing::MessageOf;
using testing::Png;

class DraftSyncRecover : public SharedDraftTest {
protected:
    // A saved car named so, whose shared draft at revision 4 is named "Compartido".
    NativeDraftConflict Conflicted(const std::string& name)
    {
        // The shared row is built while the saved car is still unedited, and only then is the
        // local name changed. Share reads the asset bytes from the local store, so the car must
        // have been saved before it runs.
        LocalVehicle car = SavedCar("local-car_01");
        JsonPtr shared = Local("local-car_01");
        shared->Set("name", "Compartido");
        Share("local-car_01", 4, *shared);
        car.Name = name;
        store.Save(car, Png);
        return NativeDraftSync::Compare(client(), root, "local-car_01");
    }
};

TEST_F(DraftSyncRecover, TheKeptCarCopyIsNamedAndRefersToItself)
{
    // The two lengths lie on either side of the limit. The expected copy name has 48 letters in
    // both passes, so 48 letters are kept whole and 49 lose the last one before the suffix is
    // added.
    for (const std::size_t length : {48u, 49u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const NativeDraftConflict conflict = Conflicted(name);
        const NativeDraftSync::Recovery recovery = NativeDraftSync::RecoverCompared(client(), root, conflict, true);

        ASSERT_TRUE(recovery.CopyId);
        EXPECT_TRUE(recovery.CopyId->starts_with("local-"));
        EXPECT_EQ(recovery.CopyId->size(), 6u + 32u);
        EXPECT_TRUE(std::filesystem::exists(recovery.Backup / "items" / "local-car_01.json"));
        const LocalVehicle copy = LocalVehicle::Parse(Files::ReadAllText(root / "drafts" / (*recovery.CopyId + ".json")));
        EXPECT_EQ(copy.Name, std::string(48, 'n') + " · mi copia");
        EXPECT_EQ(copy.Version, 0);
        // The document names its own vehicle in several places, and each has to follow the new id.
        // One left behind would tie the copy to the original car.
        EXPECT_EQ(copy.Baseline.VehicleId, *recovery.CopyId);
        EXPECT_EQ(copy.Calibration.VehicleId, *recovery.CopyId);
        if (copy.Calibration.Reference) {
            EXPECT_EQ(copy.Calibration.Reference->Vehicle, *recovery.CopyId);
        }
        EXPECT_FALSE(copy.EquipmentReview);
        // The original is read from the conflict record, because the file on disk already holds
        // the shared version by now.
        const LocalVehicle original = LocalVehicle::Parse(JsonWriter::Compact(conflict.Local.get()));
        EXPECT_EQ(copy.Mesh, original.Mesh);
        EXPECT_EQ(JsonWriter::Compact(copy.Json()->Get("calibration")->Get("body")),
                  JsonWriter::Compact(original.Json()->Get("calibration")->Get("body")));
        EXPECT_EQ(Local("local-car_01")->Get("name")->GetString(), "Compartido");
        EXPECT_TRUE(NativeDraftSync::LocalSyncStatus(root, backend.Instance).at("local-car_01"));
        // The second pass needs a catalog without the copy, the backup and the sync state of the
        // first.
        std::filesystem::remove_all(root);
    }
}

TEST_F(DraftSyncRecover, ASecondRecoveryFromOneComparisonIsRefused)
{
    // The first recovery replaces the local document, so the conflict's local side no longer
    // matches the disk. The snapshot is taken after that first call, since only the second one
    // must change nothing.
    const NativeDraftConflict conflict = Conflicted("Mío");
    NativeDraftSync::RecoverCompared(client(), root, conflict, false);
    const auto before = Snapshot();
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::RecoverCompared(client(), root, conflict, false); }),
              "Tu copia local cambió. Volvé a comparar antes de recuperarla.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncRecover, AMovedSharedDraftIsANewConflictAndChangesNothing)
{
    const NativeDraftConflict conflict = Conflicted("Mío");
    // The comparison saw revision 4. Raising the row to 5 makes the record stale on the shared
    // side, and the exception has to carry a new conflict with 5 while the base revision stays as
    // it was.
    service().Drafts["local-car_01"]->Set("revision", std::int64_t{5});
    const auto before = Snapshot();
    try {
        NativeDraftSync::RecoverCompared(client(), root, conflict, true);
        ADD_FAILURE() << "no conflict";
    } catch (const NativeDraftConflictException& moved) {
        EXPECT_EQ(moved.Conflict().RemoteRevision, 5);
        EXPECT_EQ(moved.Conflict().BaseRevision, conflict.BaseRevision);
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncRecover, KeepingACopyWithADamagedLocalAssetWritesNothing)
{
    const NativeDraftConflict conflict = Conflicted("Mío");
    const LocalVehicle local = LocalVehicle::Parse(JsonWriter::Compact(conflict.Local.get()));
    // The file stays in place under its name, so a check for existence alone would miss the
    // damage.
    Files::WriteAllText(store.Asset(*local.Mesh), "damaged");
    // The shared draft no longer lists the mesh, so only the local check can find it.
    service().Drafts["local-car_01"]->Set("assets", JsonNode::Array());
    const auto before = Snapshot();
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::RecoverCompared(client(), root, conflict, true); }),
              "No se puede conservar una copia completa: falta o está dañado un recurso local. Tu artículo se "
              "conserva.");
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(DraftSyncRecover, TheKeptArticleCopyTakesItsNewIdAndName)
{
    NativeArticle article = SavedArticle("article-rueda");
    JsonPtr shared = Local("article-rueda");
    shared->Set("name", "Compartida");
    Share("article-rueda", 4, *shared);
    article.Name = "Mía";
    // The mark is set only so that its absence from the copy proves something: a copy starts as an
    // unreviewed draft at version 0.
    article.PresentationReview = "stamp";
    article = articles.Save(article, Png);
    const NativeDraftConflict conflict = NativeDraftSync::Compare(client(), root, "article-rueda");

    const NativeDraftSync::Recovery recovery = NativeDraftSync::RecoverCompared(client(), root, conflict, true);

    ASSERT_TRUE(recovery.CopyId);
    EXPECT_TRUE(recovery.CopyId->starts_with("article-"));
    EXPECT_EQ(recovery.CopyId->size(), 8u + 32u);
    const NativeArticle copy =
        NativeArticle::Parse(Files::ReadAllText(root / "article-drafts" / (*recovery.CopyId + ".json")));
    EXPECT_EQ(copy.Name, "Mía · mi copia");
    EXPECT_EQ(copy.Version, 0);
    EXPECT_EQ(copy.Status, "draft");
    EXPECT_FALSE(copy.PresentationReview);
    if (copy.Entry && copy.Entry->IsObject()) {
        EXPECT_EQ(copy.Entry->Get("id")->GetString(), *recovery.CopyId);
        EXPECT_EQ(copy.Entry->Get("name")->GetString(), "Mía · mi copia");
    }
    EXPECT_EQ(Local("article-rueda")->Get("name")->GetString(), "Compartida");
    EXPECT_TRUE(std::filesystem::exists(recovery.Backup / "articles" / "article-rueda.json"));
}

} // namespace
} // namespace kitmoor

/*
 * Checks how a release is prepared, first from the author's local catalog and then from drafts
 * shared on the server. Tests fill a local store and a fake backend, call Prepare or
 * PrepareShared, and inspect the returned manifest, previous manifest, files to upload and issues.
 * Snapshots taken before and after the call show what was written to disk. The shared tests build
 * on the same fixture but put their wheels and files on the backend, and they follow the folder
 * under publication-review that a successful preparation creates.
 */
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/cloud/NativeDraftSyncRefreshFixture.h"
#include "tests/cloud/ReleaseManifestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Keeps the order of the manifest list, so comparisons against it check the order as well as the
// ids.
std::vector<std::string> Ids(const JsonNode& manifest, std::string_view list)
{
    std::vector<std::string> ids;
    for (const JsonPtr& item : manifest.Get(list)->Items()) ids.push_back(item->Get("id")->GetString());
    return ids;
}

// Returns a reference into the manifest, valid only while that manifest lives and the item stays
// in it.
const JsonNode& Item(const JsonNode& manifest, std::string_view list, std::string_view id)
{
    for (const JsonPtr& item : manifest.Get(list)->Items())
        if (item->Get("id")->GetString() == id) return *item;
    // An absent id ends the test with its name in the message, where a null result would have to
    // be checked by each caller.
    throw InvalidOperationError("no item " + std::string(id));
}

// Adds to the shared draft fixture the builders for items that are ready to publish and a way to
// stage an earlier release.
class ReleasePreparation : public SharedDraftTest {
protected:
    // A car that is ready to publish, its files in the store.
    LocalVehicle SaveReadyCar(const std::string& id, const std::string& name = "Coupé de prueba")
    {
        // The id is part of the stored bytes, so cars with different ids get different files and
        // an upload can be traced to its car.
        LocalVehicle car =
            PublishableCar(id, store.Put("mesh of " + id, ".mesh"), {store.Put("paint of " + id, ".png")});
        car.Name = name;
        car.Thumbnail.reset();
        // The thumbnail was cleared above and comes from Png on saving, so tests must use the
        // returned car: the local one has none.
        return store.Save(car, Png);
    }

    // A ready wheel with its own mesh, its compiled mesh and private sources.
    NativeArticle SaveReadyWheel(const std::string& id)
    {
        // The own mesh and the compiled mesh are stored with different bytes, hence under
        // different names, which lets a test see which of the two was published or uploaded.
        NativeArticle wheel = ReadyArticle(id, "Rueda " + id, "wheel");
        wheel.Thumbnail.reset();
        wheel.Mesh = store.Put("mesh of " + id, ".mesh");
        wheel.Source = store.Put("glb of " + id, ".glb");
        wheel.Originals = {store.Put("original of " + id, ".glb")};
        wheel.Entry->Set("mesh", store.Put("compiled mesh of " + id, ".mesh"));
        return articles.Save(wheel, Png);
    }

    // The earlier release, as if published from these items.
    void Publish(const ReleaseSample& sample, std::int32_t revision)
    {
        // Built for the backend's own instance, so that the client accepts it as a release of the
        // same product.
        JsonPtr manifest = sample.Build(backend.Instance);
        for (const std::string_view list : {"vehicles", "articles"}) {
            JsonPtr items = JsonNode::Array();
            // Reduces each item to its public form, as a real release would hold it. The results
            // go into a new array because the loop is still reading the old one.
            for (const JsonPtr& item : manifest->Get(list)->Items()) items->Push(NativeCatalogSync::PublicDocument(*item));
            manifest->Set(list, std::move(items));
        }
        service().PublishedManifest = std::move(manifest);
        // The manifest and its revision are set together; Prepare reports this number as Expected.
        service().Head = revision;
    }

    // Where the store keeps a file by its content name; tests use it to predict upload paths and
    // to damage files.
    std::filesystem::path AssetPath(const std::string& name) const { return root / "assets" / name; }

    ShippedGarageScope shipped;
};

// The server has a revision but no manifest. One ready car, one ready wheel and one car that is
// not ready are saved locally, so the release must hold two items.
TEST_F(ReleasePreparation, AFirstPublicationHoldsTheReadyLocalItemsAndWritesNothing)
{
    service().Head = 7;
    const LocalVehicle car = SaveReadyCar("local-coupe");
    SavedCar("local-borrador");
    const NativeArticle wheel = SaveReadyWheel("article-rueda");
    const auto before = Snapshot();

    const NativePublication publication = NativeCatalogSync::Prepare(client(), root);

    // Compared straight after the call: preparing from the local catalog must leave the disk
    // exactly as it was.
    EXPECT_EQ(Snapshot(), before);
    // The head revision is passed on even though there is no earlier manifest to go with it.
    EXPECT_EQ(publication.Expected, 7);
    EXPECT_EQ(publication.PreviousManifest, nullptr);
    EXPECT_EQ(publication.DraftRevisions, std::nullopt);
    EXPECT_EQ(publication.Issues, std::vector<std::string>());
    EXPECT_TRUE(publication.ReviewIssues.empty());
    EXPECT_EQ(publication.Items(), 2u);

    const JsonNode& manifest = *publication.Manifest;
    std::vector<std::string> members;
    for (const JsonMember& member : manifest.Members()) members.push_back(member.Name);
    // The exact list of members, in order, so an extra one would be noticed.
    EXPECT_EQ(members, (std::vector<std::string>{"schema", "instance", "vehicles", "articles", "assets"}));
    EXPECT_EQ(manifest.Get("instance")->GetString(), backend.Instance.ToString("D"));
    EXPECT_EQ(JsonWriter::Compact(&Item(manifest, "vehicles", "local-coupe")),
              JsonWriter::Compact(NativeCatalogSync::PublicDocument(*car.Json()).get()));
    const JsonNode& published = Item(manifest, "articles", "article-rueda");
    EXPECT_EQ(published.Get("source"), nullptr);
    EXPECT_EQ(published.Get("originals")->Count(), 0u);
    // The public mesh is the compiled one, read back from the saved wheel because saving is what
    // returned its final state.
    EXPECT_EQ(published.Get("mesh")->GetString(), wheel.Entry->Get("mesh")->GetString());

    // The wheel's own mesh is uploaded although the public form names only the compiled one.
    const std::string& wheelMesh = *wheel.Mesh;
    const std::string& compiled = wheel.Entry->Get("mesh")->GetString();
    // Cars come before articles, and within an item the files follow the reference order:
    // textures, mesh, thumbnail, compiled mesh. Both items were saved with the same Png, and the
    // list names a single thumbnail.
    const std::vector<std::pair<std::string, std::filesystem::path>> expected = {
        {car.Textures[0], AssetPath(car.Textures[0])}, {*car.Mesh, AssetPath(*car.Mesh)},
        {*car.Thumbnail, AssetPath(*car.Thumbnail)},   {wheelMesh, AssetPath(wheelMesh)},
        {compiled, AssetPath(compiled)}};
    EXPECT_EQ(publication.LocalAssets, expected);

    std::vector<std::string> assets;
    for (const JsonPtr& name : manifest.Get("assets")->Items()) assets.push_back(name->GetString());
    // Four names against five uploads: the manifest lists only what the public documents refer to,
    // so the wheel's own mesh is left out. The names are sorted before comparing because the
    // manifest lists them in ascending order.
    std::vector<std::string> references = {car.Textures[0], *car.Mesh, *car.Thumbnail, compiled};
    std::sort(references.begin(), references.end());
    EXPECT_EQ(assets, references);
    // A publication without issues must also pass the strict validation as it stands.
    EXPECT_NO_THROW(NativeCatalogSync::Validate(manifest, client().Settings(), true));
}

// Covers the three fates of a published car: local-coupe has a local save that is not ready,
// local-rapido has a ready one, and local-viejo has none. Only local-rapido may change.
TEST_F(ReleasePreparation, PublishedItemsStayUnlessAReadyLocalItemReplacesThem)
{
    ReleaseSample earlier;
    earlier.Vehicles = {PublishableCar("local-coupe"), PublishableCar("local-rapido"), PublishableCar("local-viejo")};
    // Marks the published cars, so that a local version taken by mistake would differ in its name.
    for (LocalVehicle& car : earlier.Vehicles) car.Name = "Publicado";
    Publish(earlier, 3);
    // Copied before the call, to prove afterwards that merging did not alter the earlier manifest.
    const JsonPtr previous = service().PublishedManifest->Clone();
    SavedCar("local-coupe");
    const LocalVehicle replacement = SaveReadyCar("local-rapido", "Rápido nuevo");

    const NativePublication publication = NativeCatalogSync::Prepare(client(), root);

    EXPECT_EQ(publication.Expected, 3);
    ASSERT_NE(publication.PreviousManifest, nullptr);
    EXPECT_EQ(JsonWriter::Compact(publication.PreviousManifest.get()), JsonWriter::Compact(previous.get()));
    const JsonNode& manifest = *publication.Manifest;
    EXPECT_EQ(Ids(manifest, "vehicles"), (std::vector<std::string>{"local-coupe", "local-rapido", "local-viejo"}));
    for (const char* kept : {"local-coupe", "local-viejo"})
        EXPECT_EQ(JsonWriter::Compact(&Item(manifest, "vehicles", kept)),
                  JsonWriter::Compact(&Item(*previous, "vehicles", kept)));
    EXPECT_EQ(Item(manifest, "vehicles", "local-rapido").Get("name")->GetString(), "Rápido nuevo");
    std::vector<std::string> uploaded;
    for (const auto& [name, path] : publication.LocalAssets) uploaded.push_back(name);
    // Only the replacement's files are uploaded. The kept cars add none, not even local-coupe,
    // which also has a save on this machine.
    EXPECT_EQ(uploaded, NativeCatalogSync::References(replacement));
    EXPECT_TRUE(publication.Issues.empty());
}

// An item blocks the release when it belongs to it and has a draft that differs from its save,
// whether it got there as a ready local item or through the earlier release.
TEST_F(ReleasePreparation, UnsavedLocalWorkOfPublishedItemsBlocksThePublication)
{
    ReleaseSample earlier;
    earlier.Vehicles = {PublishableCar("local-viejo")};
    Publish(earlier, 2);
    LocalVehicle ready = SaveReadyCar("local-coupe");
    ready.Description = "Cambiada sin guardar";
    store.Draft(ready);
    // This save is not ready, but the id is in the earlier release, so its draft still counts.
    LocalVehicle old = SavedCar("local-viejo");
    old.Name = "Viejo editado";
    store.Draft(old);
    NativeArticle wheel = SaveReadyWheel("article-rueda");
    wheel.Price = 5;
    articles.Draft(wheel);
    // Not part of the release: its draft does not count.
    LocalVehicle unpublished = SavedCar("local-otro");
    unpublished.Description = "Cambiada";
    store.Draft(unpublished);

    const NativePublication publication = NativeCatalogSync::Prepare(client(), root);

    // Cars are reported before articles. The text uses the name in the draft, "Viejo editado", and
    // not the published or saved one.
    EXPECT_EQ(publication.Issues, (std::vector<std::string>{"Coupé de prueba: guardá los cambios locales antes de publicar",
                                                            "Viejo editado: guardá los cambios locales antes de publicar",
                                                            "Rueda article-rueda: guardá los cambios locales antes de publicar"}));
    // The saved versions are the ones prepared.
    EXPECT_EQ(Item(*publication.Manifest, "vehicles", "local-coupe").Get("description")->GetString(),
              "Un auto para las pruebas");
    // The draft says 5 and the save says 0, so a 0 here shows that unsaved values never reach the
    // manifest.
    EXPECT_EQ(Item(*publication.Manifest, "articles", "article-rueda").Get("price")->TryGetInt32(), 0);
}

// Gives one car both kinds of problem, a body for sale without a publishable wheel and an unsaved
// draft, to fix their order in the list.
TEST_F(ReleasePreparation, ReadinessProblemsComeFirstAndSkipTheStrictCheck)
{
    LocalVehicle body = PublishableCar("local-coupe", store.Put("body", ".mesh"), {});
    body.Thumbnail.reset();
    body.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    body.Acquisition = "spyres";
    body.Price = 900;
    body = store.Save(body, Png);
    body.Description = "Sin guardar";
    store.Draft(body);

    // Returns normally although the manifest would fail strict validation, as the last line of the
    // test shows; the author gets the whole list of issues instead of a single exception.
    const NativePublication publication = NativeCatalogSync::Prepare(client(), root);

    ASSERT_FALSE(publication.ReviewIssues.empty());
    EXPECT_EQ(publication.ReviewIssues[0],
              (CatalogReadiness::Issue{"local-coupe", "Coupé de prueba · RUEDAS: falta una pieza publicable del catálogo.",
                                       "equipment", 1}));
    // One more than the readiness problems: their messages come first, in the same order, and the
    // draft's message closes the list.
    ASSERT_EQ(publication.Issues.size(), publication.ReviewIssues.size() + 1);
    for (std::size_t i = 0; i < publication.ReviewIssues.size(); ++i)
        EXPECT_EQ(publication.Issues[i], publication.ReviewIssues[i].Message);
    EXPECT_EQ(publication.Issues.back(), "Coupé de prueba: guardá los cambios locales antes de publicar");
    EXPECT_THROW(NativeCatalogSync::Validate(*publication.Manifest, client().Settings(), true), InvalidDataError);
}

// Two kinds of damage with two kinds of error: altered bytes are invalid data, while an absent
// file is an input or output failure.
TEST_F(ReleasePreparation, ALocalAssetThatChangedOrWentFailsThePreparation)
{
    const LocalVehicle car = SaveReadyCar("local-coupe");
    // The file keeps its name, but a name is derived from content, so the bytes no longer match
    // it.
    Files::WriteAllText(AssetPath(*car.Mesh), "altered bytes");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeCatalogSync::Prepare(client(), root); }),
              "Recurso local dañado: " + *car.Mesh);

    // A missing mesh or texture leaves the car out of the catalog; a missing thumbnail does not.
    Files::WriteAllText(AssetPath(*car.Mesh), "mesh of local-coupe");
    // The line above wrote back the very text that SaveReadyCar stored, so the mesh matches its
    // name again and only the thumbnail can cause the next error.
    std::filesystem::remove(AssetPath(*car.Thumbnail));
    EXPECT_THROW(NativeCatalogSync::Prepare(client(), root), IoError);
}

// The instance is checked first: the call fails without a single request for the releases.
TEST_F(ReleasePreparation, AnotherInstanceFailsBeforeAnythingIsRead)
{
    SaveReadyCar("local-coupe");
    service().WrongInstance = true;
    EXPECT_THROW(NativeCatalogSync::Prepare(client(), root), InvalidDataError);
    EXPECT_EQ(Requested("vs_native_releases"), 0u);
}

// Candidates of the shared drafts.
class SharedCandidates : public ReleasePreparation {
protected:
    // A shared wheel whose files only the backend has; the texture is named by its bytes.
    void ShareWheel(const std::string& id, std::int64_t revision, const std::string& status,
                    const std::string& texture = "")
    {
        // The files go to the backend through Remote and not into the local store, so preparing
        // the release has to fetch them.
        NativeArticle wheel = ReadyArticle(id, "Rueda " + id, "wheel");
        wheel.Thumbnail = Remote("thumbnail of " + id, ".png");
        // Without an explicit texture the id goes into the bytes and each wheel has its own file;
        // passing the same text for two wheels makes them share one.
        wheel.Textures = {Remote(texture.empty() ? "texture of " + id : texture, ".png")};
        JsonPtr document = wheel.Json();
        JsonPtr assets = JsonNode::Array();
        // The row lists the files that its document names, worked out by the same function the
        // draft sync uses, so the two agree.
        for (const std::string& name : NativeDraftSync::Files(*document, store)) assets->Push(name);
        // Written into the JSON after the wheel is built, so a test can try any text, including
        // ones that are not a proper status.
        document->Set("status", status);
        JsonPtr row = JsonNode::Object();
        row->Set("id", id);
        row->Set("revision", revision);
        row->Set("document", std::move(document));
        row->Set("assets", std::move(assets));
        // Rows are keyed by id, so sharing the same id again replaces the earlier row.
        service().Drafts[id] = std::move(row);
    }

    std::vector<std::filesystem::path> ReviewFolders() const
    {
        const std::filesystem::path reviews = root / "publication-review";
        // The folder does not exist until a preparation creates it, and that counts as no review
        // folders rather than an error.
        if (!std::filesystem::exists(reviews)) return {};
        return Files::ListDirectory(reviews, ListKind::FoldersOnly);
    }

    // Expected both when no draft is ready at all and when the one asked for is not.
    const std::string ReadyMessage = "Activá Incluir en publicación y guardá al menos un borrador en el servidor.";
};

// The status must match letter for letter: "Ready" with a capital and "publicado" are passed over
// just like "draft".
TEST_F(SharedCandidates, OnlyDraftsMarkedExactlyReadyAreCandidates)
{
    service().Head = 5;
    ShareWheel("article-a", 4, "ready");
    ShareWheel("article-b", 2, "draft");
    ShareWheel("article-c", 3, "Ready");
    ShareWheel("article-d", 6, "publicado");
    ShareWheel("article-e", 8, "ready");
    // A row with neither document nor assets has to be skipped without failing the whole
    // preparation.
    service().Drafts["article-f"] = JsonNode::Object();
    service().Drafts["article-f"]->Set("id", "article-f");
    service().Drafts["article-f"]->Set("revision", std::int64_t{1});

    const NativePublication publication = NativeDraftSync::PrepareShared(client(), root);

    EXPECT_EQ(Ids(*publication.Manifest, "articles"), (std::vector<std::string>{"article-a", "article-e"}));
    // Records the revision of each draft that was taken, and of no other; the drafts passed over
    // leave no trace.
    EXPECT_EQ(publication.DraftRevisions, (std::map<std::string, std::int64_t>{{"article-a", 4}, {"article-e", 8}}));
    EXPECT_EQ(publication.Expected, 5);
    EXPECT_TRUE(publication.Issues.empty());
    const std::vector<std::filesystem::path> folders = ReviewFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].filename().string().size(), 32u);
    EXPECT_TRUE(std::filesystem::is_regular_file(folders[0] / "articles" / "article-a.json"));
    // Drafts that are not candidates are not written to the review folder either.
    EXPECT_FALSE(std::filesystem::exists(folders[0] / "articles" / "article-b.json"));
    // Every local asset of the candidate lies in its review folder.
    for (const auto& [name, path] : publication.LocalAssets) EXPECT_EQ(path, folders[0] / "assets" / name);

    // A second preparation makes a folder of its own.
    NativeDraftSync::PrepareShared(client(), root);
    // The first folder is left in place, so earlier candidates are not overwritten.
    EXPECT_EQ(ReviewFolders().size(), 2u);
}

// First there are no drafts at all, then a draft that is not ready is asked for by id while
// another one is ready; the ready one must not be used in its place.
TEST_F(SharedCandidates, WithoutAReadyDraftThereIsNoCandidate)
{
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::PrepareShared(client(), root); }), ReadyMessage);
    ShareWheel("article-a", 4, "ready");
    ShareWheel("article-b", 2, "draft");
    EXPECT_EQ(MessageOf<IoError>([&] { NativeDraftSync::PrepareShared(client(), root, "article-b"); }), ReadyMessage);
    // Neither refusal may leave a folder behind.
    EXPECT_TRUE(ReviewFolders().empty());

    const NativePublication only = NativeDraftSync::PrepareShared(client(), root, "article-a");
    // Asking for one id limits the candidate to that draft.
    EXPECT_EQ(only.DraftRevisions, (std::map<std::string, std::int64_t>{{"article-a", 4}}));
}

// Two drafts name the same texture, and the review folder must receive it once.
TEST_F(SharedCandidates, AFileOfTwoDraftsIsCopiedOnce)
{
    ShareWheel("article-a", 1, "ready", "the same texture");
    ShareWheel("article-b", 1, "ready", "the same texture");
    // Content names are the hash of the bytes plus the extension, so both wheels refer to this one
    // file.
    const std::string texture = Sha256::Hash(std::string("the same texture")) + ".png";
    // Atomic, so the count holds even if the hook is called from more than one thread.
    std::atomic<int> copies{0};
    Files::SetAtomicSaveHookForTesting([&](const std::filesystem::path& temporary) {
        // Counts only writes into a review folder. For
        // publication-review/<folder>/assets/<temporary>, three steps up from the file is
        // publication-review, so the download into the author's own assets is not counted.
        if (temporary.parent_path().parent_path().parent_path().filename() == "publication-review" &&
            temporary.filename().string().starts_with(texture))
            ++copies;
    });
    const NativePublication publication = NativeDraftSync::PrepareShared(client(), root);
    // The hook refers to local variables of this test, so it must be removed before they go out of
    // scope.
    Files::SetAtomicSaveHookForTesting({});

    EXPECT_EQ(copies, 1);
    EXPECT_EQ(publication.Items(), 2u);
    ASSERT_EQ(ReviewFolders().size(), 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(ReviewFolders()[0] / "assets" / texture));
}

// The author already has an article with the same id as a shared one. Preparing the shared
// candidate must not replace it, nor touch any other file that was there.
TEST_F(SharedCandidates, TheAuthorsCatalogGainsOnlyFetchedFiles)
{
    SavedCar("local-coupe");
    SavedArticle("article-mio");
    Acknowledge("local-coupe", 3);
    ShareWheel("article-a", 4, "ready");
    ShareWheel("article-mio", 9, "ready");
    const auto before = Snapshot();

    NativeDraftSync::PrepareShared(client(), root);

    const auto after = Snapshot();
    // Each earlier file must still exist with the same bytes; additions are judged separately
    // below.
    for (const auto& [path, bytes] : before) {
        ASSERT_TRUE(after.contains(path)) << path;
        EXPECT_EQ(after.at(path), bytes) << path;
    }
    int fetched = 0;
    for (const auto& [path, bytes] : after) {
        // Review folders are expected to appear, so they are left out, and any other new file must
        // be an asset.
        if (before.contains(path) || path.starts_with("catalog/publication-review/")) continue;
        EXPECT_TRUE(path.starts_with("catalog/assets/")) << path;
        ++fetched;
    }
    // Two wheels with a thumbnail and a texture each, all with different bytes, make 2 x 2 = 4
    // files.
    EXPECT_EQ(fetched, 4);
}

// The ids end up in paths, so one that climbs out of its folder must be refused. It is tried in
// both places: in the row and document together, and in the document alone under a harmless row
// id.
TEST_F(SharedCandidates, ARowThatNamesAnotherFolderIsRefusedBeforeAnyWrite)
{
    for (const auto& [rowId, documentId] :
         std::vector<std::pair<std::string, std::string>>{{"../x", "../x"}, {"article-a", "../x"}}) {
        service().Drafts.clear();
        ShareWheel("article-x", 1, "ready");
        // Shared under an ordinary id first and then renamed, so the row is complete and correct
        // apart from its ids.
        JsonPtr row = std::move(service().Drafts["article-x"]);
        service().Drafts.clear();
        row->Set("id", rowId);
        row->Get("document")->Set("id", documentId);
        service().Drafts[rowId] = std::move(row);
        // Taken after the row is in place, so that a later difference can only come from the
        // preparation.
        const auto before = Snapshot();
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeDraftSync::PrepareShared(client(), root); }),
                  "ID de borrador inválido");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_TRUE(ReviewFolders().empty());
        // Seen from a folder directly under the temporary one, "../x" would lead here, outside the
        // catalog.
        EXPECT_FALSE(std::filesystem::exists(temp.Path() / "x"));
    }
}

} // namespace
} // namespace kitmoor::testing

/*
 * Plays shared editing from end to end against a simulated service: two folders act as two
 * editors, a car folder and its copy follow, then two cloud panels. Local work goes from a
 * workspace's Save through NativeDraftSync::SaveOne into the service's draft rows and returns
 * through Refresh; a publication goes from PrepareShared to Publish. Steps is one long script in
 * which each part starts from the rows, revisions and files left by the part before, so parts
 * cannot be moved freely. Many checks read the service's rows directly, to see what was stored and
 * not what the client reports. Switches on the service, such as CorruptDownloads and DraftGate,
 * bring about failures and are cleared before normal work goes on.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/ReadinessTests.h"
#include "editor/checks/ServiceTests.Shared.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using namespace service_checks;

void Check(bool condition, std::string_view label) { ServiceTests::Check(condition, label); }

constexpr std::string_view PublicationUxPass =
    "PUBLICATION_UX_PASS: explicit confirmation, unchanged release blocked, public document comparison and "
    "actionable issue identities; synthetic transport only.";
constexpr std::string_view SharedAuthoringPass =
    "SHARED_AUTHORING_PASS: per-item save, no-op saves, JSONB ordering, two-editor conflicts, backed-up discard, "
    "failed-download preservation, shared-only publication, stale-review rejection, filtered requests, no-op "
    "refresh, asset repair and full pagination. Synthetic transport; no real account modified.";

// Rows beyond one page of the drafts listing, so a whole listing needs two.
constexpr int PagingRows = 503;

bool HasArticle(const std::vector<NativeArticle>& articles, const std::string& id)
{
    return std::any_of(articles.begin(), articles.end(), [&](const NativeArticle& article) { return article.Id == id; });
}

// The publish button, then the confirmation's own publish button.
void PressPublish(NativeCloudPanel& panel)
{
    // The presses go by position, so moving either button in the panel breaks the publication
    // steps. The second press counts only once the first has opened the confirmation.
    panel.Update(Press(1000, 743));
    panel.Update(Press(800, 500));
}

// Needs an empty root: checks such as "one shared draft" or "one imported car" hold only when
// nothing is there beforehand.
void Steps(const std::filesystem::path& root)
{
    const std::span<const std::uint8_t> png = ParticleModelTests::Png();

    // 1: the backend, a client signed in to it, and the panels that share the client.
    const Backend backend(root / "cache", true, FixturePassword);
    FakeService& service = *backend.Service;
    NativeServiceClient& client = *backend.Client;
    // Both panels are declared empty ahead of the guard, which refers to these variables and so
    // sees the panels made much later. It is destroyed before them, on a failed check too, and the
    // backend outlives them all.
    std::unique_ptr<NativeCloudPanel> first;
    std::unique_ptr<NativeCloudPanel> second;
    const PanelsEnding ending{first, second, client};

    // Each folder is one editor's local store. Both use the same client, so they differ only in
    // their files and recorded bases.
    const std::filesystem::path one = root / "one";
    const std::filesystem::path two = root / "two";
    const auto saveShared = [&](const std::filesystem::path& folder, const std::string& id) {
        NativeDraftSync::SaveOne(client, folder, id);
    };
    // No id means every shared item. With discard set, local work gives way to the shared copy
    // after a backup.
    const auto refresh = [&](const std::filesystem::path& folder, const std::optional<std::string>& id, bool discard) {
        return NativeDraftSync::Refresh(client, folder, id, discard);
    };
    // Saves into the workspace's folder only; the service sees nothing until saveShared runs.
    const auto save = [&](ArticleWorkspace& workspace) { workspace.Save(workspace.Compile(true), png); };

    // 2 and 3: a reviewed nitro article of editor A.
    ArticleWorkspace a(one);
    a.Create("nitro");
    a.Edit(
        [](NativeArticle& article) {
            article.Name = "Compartido";
            article.Status = "ready";
        },
        true);
    const std::string articleId = a.Current()->Id.value_or("");
    {
        NativeArticle compiled = a.Compile(true);
        // The flag asks for a visual review; the later checks on a lost, kept or stale review
        // depend on it.
        compiled.Migration = JsonNode::Object();
        compiled.Migration->Set("effectsNeedVisualReview", true);
        // The stamp is taken from the compiled article because that is the form saved just below.
        const JsonPtr content = CatalogReadiness::PresentationContent(compiled);
        compiled.PresentationReview = CatalogReadiness::Stamp(content.get());
        a.Save(compiled, png);
    }
    // Looks the row up each time, since a save may replace the stored node and leave a kept
    // reference dangling.
    const auto row = [&]() -> JsonNode& { return *service.Drafts.at(articleId); };
    // A revision that is not a whole number reads as -1, so a comparison with 1 fails.
    const auto revision = [&] { return row().Get("revision")->TryGetInt64().value_or(-1); };
    const auto sharedDescription = [&] {
        const JsonNode* description = row().Get("document")->Get("description");
        return description && description->IsString() ? description->GetString() : std::string();
    };

    // 4 to 6: saves of unchanged content create no revision, whatever form the server gave back.
    saveShared(one, articleId);
    Check(service.Drafts.size() == 1, "save one creates one shared draft");
    saveShared(one, articleId);
    // The first save made revision 1 and the second had nothing new to store, so the number must
    // stand still.
    Check(revision() == 1, "unchanged save creates needless revision");
    // Rewrites the stored document with its members reversed and 3 as 3.00, then saves locally
    // again. Neither the new form nor the local save counter may pass for a change.
    row().Set("document", ReadinessTests::ServerJson(row().Get("document")));
    save(a);
    saveShared(one, articleId);
    Check(revision() == 1, "property order/local counter caused upload");

    // 7 to 11: the second editor opens the draft clean and keeps its review until a real edit.
    refresh(two, std::nullopt, false);
    ArticleWorkspace b(two);
    b.Open(articleId);
    Check(!b.Dirty(), "shared draft must open clean");
    Check(!CatalogReadiness::PresentationPending(*b.Current()), "second editor lost saved effect/audio review");
    refresh(one, articleId, false);
    // Opened again because the workspace still holds what it had in memory before the refresh
    // changed the folder.
    a.Open(articleId);
    Check(!CatalogReadiness::PresentationPending(*a.Current()), "refresh invalidated own saved review");
    // B compiles and saves what it downloaded without editing it. The result must match the shared
    // content, or every editor who opened an item would create a revision.
    save(b);
    Check(!CatalogReadiness::PresentationPending(*b.Current()), "recompiling downloaded content invalidated review");
    saveShared(two, articleId);
    Check(revision() == 1, "unchanged reviewed save created revision");
    b.Edit(
        [](NativeArticle& article) {
            JsonNode* emitter = article.Emitters && article.Emitters->IsArray() ? article.Emitters->At(0) : nullptr;
            // Fails with a clear message if the article came back without its emitter, where the
            // next line would use a null pointer.
            if (!emitter) throw InvalidDataError("The shared nitro article has no emitter.");
            emitter->Set("size", 0.123);
        },
        true);
    Check(CatalogReadiness::PresentationPending(*b.Current()), "real effect edit did not invalidate review");
    // Undo has to bring back the emitter together with the review that belongs to it. B is then at
    // the shared content again, which the conflict below starts from.
    b.Undo();
    Check(!CatalogReadiness::PresentationPending(*b.Current()), "undo failed to restore shared review");

    // 12 to 14: A's save lands first; B's stale one is refused.
    Describe(a, "Edición A");
    save(a);
    // A's save moves the row past the revision B downloaded, while B's edit below starts from the
    // older one.
    saveShared(one, articleId);
    Describe(b, "Edición B");
    save(b);
    // A refresh without discard must leave B's edited item in place and count it as kept.
    Check(refresh(two, std::nullopt, false).Kept == 1, "refresh discarded local B");
    // The refresh just made must not pass for B having taken in A's text. B's base is still the
    // old one, so the save is refused.
    Refused([&] { saveShared(two, articleId); }, "stale B overwrote A");
    Check(sharedDescription() == "Edición A", "A overwritten");

    // 15 to 19: a discard backs up first; a publication takes only what is shared, and only while it is current.
    Check(HoldsFile(refresh(two, articleId, true).Backup, "articles", articleId), "discard missing backup");
    // A new workspace reads the folder afresh; b still holds the discarded text in memory.
    ArticleWorkspace reset(two);
    reset.Open(articleId);
    Check(reset.Current()->Description == "Edición A", "discard did not recover shared document");
    // Left as an unsaved local edit on purpose, for the release prepared next to ignore and the
    // failed reset later to preserve.
    Describe(reset, "No publicar");
    const NativePublication prepared = NativeDraftSync::PrepareShared(client, two, articleId);
    {
        // Each level is tested before use, so a manifest of the wrong shape fails the check and
        // does not crash.
        const JsonNode* articles = prepared.Manifest ? prepared.Manifest->Get("articles") : nullptr;
        const JsonNode* firstArticle = articles && articles->IsArray() ? articles->At(0) : nullptr;
        const JsonNode* description = firstArticle ? firstArticle->Get("description") : nullptr;
        Check(description && description->IsString() && description->GetString() == "Edición A",
              "local changes leaked into release");
    }
    // Moves the shared draft on after the release was prepared. The release still carries the
    // earlier revision, so publishing it must fail and leave no manifest.
    Describe(a, "Edición más nueva");
    save(a);
    saveShared(one, articleId);
    Refused([&] { NativeCatalogSync::Publish(client, prepared); }, "stale review published");
    Check(!service.PublishedManifest, "stale release committed");

    // 20 to 22: a failed download keeps the local work; a whole discard backs up local-only work.
    service.CorruptDownloads = true;
    // With the thumbnail gone the refresh has to download it and meets the corrupt data; a file
    // already present might not be fetched at all.
    std::filesystem::remove(LocalCatalogStore(two).Asset(reset.Current()->Thumbnail.value_or("")));
    Refused([&] { refresh(two, std::nullopt, true); }, "corrupt download accepted");
    {
        const std::vector<NativeArticle> articles = Articles(two);
        // The discard was under way when the download failed, yet the local text must still be
        // there: nothing may be replaced before all the data has arrived intact.
        Check(HasArticle(articles, articleId) && Article(articles, articleId).Description == "No publicar",
              "failed reset lost work");
    }
    service.CorruptDownloads = false;
    // Never saved and never shared, so a discard of everything removes it. The backup is then its
    // only copy.
    reset.Create("explosion");
    const std::string localOnly = reset.Current()->Id.value_or("");
    const NativeDraftSync::RefreshResult discarded = refresh(two, std::nullopt, true);
    Check(!HasArticle(Articles(two), localOnly), "reset retained local-only article");
    Check(HoldsFile(discarded.Backup, "article-drafts", localOnly), "local-only article not backed up");
    // After a full discard the folder equals the shared state, so an item still marked as pending
    // would be false.
    for (const auto& [id, synced] : NativeDraftSync::LocalSyncStatus(two, backend.Instance))
        Check(synced, "reset leaves false pending markers");

    // 23 to 25: without a recorded base a save is refused; an identical copy adopts the shared base.
    std::filesystem::remove_all(two / "cloud");
    Refused([&] { saveShared(two, articleId); }, "missing base bypassed conflict");
    // The refresh finds equal content and records the current revision as the base, with no
    // discard needed.
    refresh(two, std::nullopt, false);
    Check(Synced(two, backend.Instance, articleId), "identical copy failed to adopt shared base");

    // 26 and 27: another editor's save lands while this one is on its way.
    {
        ArticleWorkspace racing(two);
        racing.Open(articleId);
        Describe(racing, "Racing write");
        save(racing);
    }
    // Raises the row's revision while the save is on its way. If B's base was 3, the row says 4
    // when the write arrives, and the service must refuse it.
    service.BeforeSave = [&] { row().Set("revision", revision() + 1); };
    RefusedIo([&] { saveShared(two, articleId); }, "save-time race overwrote remote");
    Check(sharedDescription() != "Racing write", "racing content committed");

    // 28 to 34: a shared car, its clean import elsewhere, a backed-up discard, per-item work and asset repair.
    std::filesystem::path carFolder;
    std::string carId;
    {
        EditorWorkspace cars(root / "vehicles", true);
        carId = cars.DuplicateVehicle();
        cars.Metadata("Auto compartido", "Calibración original", std::nullopt, std::nullopt, std::nullopt,
                      std::nullopt, std::nullopt, false);
        Check(cars.Save(png), "vehicle fixture save");
        // The folder is taken from the workspace's own store, and the workspace is closed before
        // the sync works on the files.
        carFolder = cars.LocalStore().DirectoryPath();
    }
    saveShared(carFolder, carId);
    const std::filesystem::path copyFolder = root / "car-copy";
    const LocalCatalogStore copyStore(copyFolder);
    refresh(copyFolder, carId, false);
    const std::vector<LocalVehicle> imported = copyStore.Load(true);
    // A file under the drafts folder would make the car look edited, so a clean import must leave
    // none.
    Check(imported.size() == 1 && imported.front().Id == carId &&
              !std::filesystem::exists(copyFolder / EditorWorkspace::DraftsFolder / (carId + ".json")),
          "vehicle shared import not clean");
    // Kept by value as the car was first downloaded. The mesh repair and the comparison with the
    // public form use it after the store has changed.
    const LocalVehicle downloaded = imported.front();
    {
        LocalVehicle edited = downloaded;
        edited.Name = "Edición de auto sin guardar";
        // Writes a draft only, so the discard below has unsaved work to back up before the shared
        // name returns.
        copyStore.Draft(edited);
    }
    {
        const NativeDraftSync::RefreshResult result = refresh(copyFolder, carId, true);
        Check(Single(copyStore.Load(true)).Name == "Auto compartido" &&
                  HoldsFile(result.Backup, EditorWorkspace::DraftsFolder, carId),
              "vehicle discard lost calibration backup");
    }
    // Holds the service to requests for single items until the review steps, so that falling back
    // to a whole listing does not go unseen.
    service.ItemScopeOnly = true;
    {
        const std::filesystem::path file = copyFolder / EditorWorkspace::ItemsFolder / (carId + ".json");
        using namespace std::chrono;
        // A date far in the past, in whole seconds, shows up a rewrite: had the refresh written
        // the file, its time would be close to now.
        const std::filesystem::file_time_type old = file_clock::from_sys(sys_seconds(sys_days(year(2001) / January / 1)));
        std::filesystem::last_write_time(file, old);
        const NativeDraftSync::RefreshResult result = refresh(copyFolder, carId, false);
        Check(result.Updated.empty() && std::filesystem::last_write_time(file) == old,
              "unchanged refresh rewrote item or requested scene reload");
        Check(Articles(copyFolder).empty(), "single car refresh imported unrelated articles");
    }
    saveShared(copyFolder, carId);
    {
        // The service holds the article and the car by now, so exactly one revision in the release
        // shows that the car was left out.
        const NativePublication single = NativeDraftSync::PrepareShared(client, one, articleId);
        Check(single.DraftRevisions && single.DraftRevisions->size() == 1 &&
                  single.DraftRevisions->begin()->first == articleId,
              "per-item publication included other drafts");
    }
    {
        // An id the service does not know must change nothing: no item is updated and the local
        // car stays.
        const NativeDraftSync::RefreshResult result = refresh(copyFolder, std::string("missing-remote-item"), false);
        Check(result.Updated.empty() && Single(copyStore.Load(true)).Id == carId,
              "missing item fell back to full refresh");
    }
    {
        const std::filesystem::path mesh = copyStore.Asset(downloaded.Mesh.value_or(""));
        const std::vector<std::uint8_t> broken = {1, 2, 3};
        // An asset is named after the hash of its content, so three other bytes under the same
        // name are detectable damage. The car's row has not changed, so the refresh must check the
        // files as well as the revision.
        LocalCatalogStore::Atomic(mesh, broken);
        refresh(copyFolder, carId, false);
        Check(LocalCatalogStore::Hash(Files::ReadAllBytes(mesh)) == mesh.stem().string(),
              "unchanged refresh skipped corrupt asset repair");
    }

    // 35 to 42: the panel saves and refreshes in place, keeping each item's error to itself.
    first = std::make_unique<NativeCloudPanel>(true, carFolder, nullptr, backend.Client, false);
    first->Open();
    // The callbacks count into these two variables, which shows a callback that ran twice or at
    // the wrong time as well as one that never ran.
    int succeeded = 0;
    int failed = 0;
    const auto success = [&] { ++succeeded; };
    const auto failure = [&](const std::string&) { ++failed; };
    first->SaveEditorItem(carId, success);
    Check(!first->Visible(), "save replaced the editor scene");
    Wait(*first, 500);
    Check(!first->Busy() && !first->Visible() && succeeded == 1, "inline save completion failed");
    // This item does not exist. The success count must stay at 1 and the error must be kept under
    // this id, where the retry further down has to leave it.
    first->SaveEditorItem("missing-test-item", success);
    Wait(*first, 500);
    Check(!first->Busy() && !first->Visible() && succeeded == 1 && first->EditorSaveError("missing-test-item"),
          "failed inline save lost item error or called success");
    // The failure comes from the service this time and not from the item, so the car gets an error
    // of its own beside the one already held.
    service.DraftGate = [](const CancellationToken&) { throw IoError("Synthetic save offline"); };
    first->SaveEditorItem(carId, success);
    Wait(*first, 500);
    Check(first->EditorSaveError(carId) && !first->Visible(), "transient save failure lost local context");
    service.DraftGate = nullptr;
    // Saving the car again must remove the car's error alone.
    first->SaveEditorItem(carId, success);
    Wait(*first, 500);
    Check(!first->EditorSaveError(carId) && !first->Visible(), "retry did not clear only the saved item error");
    Check(first->EditorSaveError("missing-test-item").has_value(), "retry cleared another item's error");

    // Shared with the listing that waits at it, which may outlive this frame when a check fails.
    const auto gate = std::make_shared<ListingGate>();
    // Holds the listing until the gate opens. Without it the refresh could finish before the next
    // check, which has to see the panel busy and the callback not yet run.
    service.DraftGate = [gate](const CancellationToken& cancel) { gate->Hold(cancel); };
    succeeded = 0;
    failed = 0;
    first->RefreshEditor(carId, false, success, true, failure);
    Check(first->Busy() && !first->Visible() && succeeded == 0,
          "opening car navigated to account or completed before remote read");
    gate->Open();
    Wait(*first, 500);
    Check(!first->Busy() && !first->Visible() && succeeded == 1, "in-place car refresh failed");
    // The same refresh now fails. Only the failure callback may run, so the counts go to 1 and 1
    // and the local car keeps its name.
    service.DraftGate = [](const CancellationToken&) { throw IoError("Synthetic offline error"); };
    first->RefreshEditor(carId, false, success, true, failure);
    Wait(*first, 500);
    Check(!first->Busy() && !first->Visible() && succeeded == 1 && failed == 1,
          "failed refresh opened account or ran success callback");
    Check(Single(LocalCatalogStore(carFolder).Load(true)).Name == "Auto compartido", "failed refresh changed local car");
    service.DraftGate = nullptr;
    // Passes both callbacks again after a failure. The counts must become 2 and 1; a callback left
    // over from the failed refresh would show as an extra call.
    first->RefreshEditor(articleId, false, success, true, failure);
    Wait(*first, 500);
    Check(!first->Busy() && !first->Visible() && succeeded == 2 && failed == 1,
          "article refresh retained stale failure callback");

    // 43 to 48: the review publishes only after the confirmation's own button, and not again unchanged.
    service.ItemScopeOnly = false;
    {
        ArticleWorkspace author(one);
        author.Open(articleId);
        Describe(author, "Publicación de prueba");
        save(author);
    }
    // Drops the text just saved locally and brings the folder up to the shared row, whose revision
    // the race step raised after this folder's last save.
    refresh(one, articleId, true);
    second = std::make_unique<NativeCloudPanel>(true, one, nullptr, backend.Client, false);
    second->PrepareEditorPublication(articleId);
    Finish(*second, "publication timed out");
    Check(!service.PublishedManifest, "prepare unexpectedly published");
    second->Update(Press(1000, 743));
    // Accepts the confirmation without choosing a button, which takes its default. That must be to
    // cancel, so a stray key press cannot publish.
    second->Update(Confirmed());
    Check(!service.PublishedManifest, "default confirmation must cancel");
    PressPublish(*second);
    Finish(*second, "publication timed out");
    Check(service.PublishedManifest != nullptr, "explicit confirmation did not publish: " + second->Status());

    // A copy, because the row itself loses its thumbnail further down while this document is still
    // needed for comparison.
    const JsonPtr document = row().Get("document")->Clone();
    {
        const JsonNode* articles = service.PublishedManifest->Get("articles");
        Check(articles && articles->IsArray() && articles->Count() == 1, "explicit confirmation did not publish: " +
                                                                             second->Status());
        const JsonNode& published = *articles->At(0);
        // The draft holds authoring data that the published form leaves out. The comparison must
        // overlook that and still see the changed description below.
        Check(NativeCatalogSync::SamePublished(*document, published),
              "authoring-only data falsely marks a published article changed");
        JsonPtr changed = document->Clone();
        changed->Set("description", "Cambio real");
        Check(!NativeCatalogSync::SamePublished(*changed, published), "real change hidden by comparison");
        JsonPtr counted = document->Clone();
        // The save counter and the editorial status change without any change to what players
        // would get, so they must not mark the item as different.
        counted->Set("version", std::int32_t{999});
        counted->Set("status", "draft");
        Check(NativeCatalogSync::SamePublished(*counted, published), "save counter/editorial state falsely marks changed");
    }
    second->PrepareEditorPublication(articleId);
    Finish(*second, "publication timed out");
    // Read after the first publication, so that a second one, though confirmed in full, would show
    // as a higher or different head.
    const std::int32_t head = service.Head;
    PressPublish(*second);
    Finish(*second, "publication timed out");
    Check(service.Head == head, "unchanged review republished");
    // The answer may also be empty for not known, and comparing with true makes that fail too.
    Check(second->PublishedMatches(articleId, *document) == true, "published badge lacks confirmed release");

    // 49 and 50: a problem keeps its article's identity and routes to it.
    {
        NativeArticle article = NativeArticle::Parse(JsonWriter::Compact(document.get()));
        article.Thumbnail.reset();
        std::vector<NativeArticle> articles;
        articles.push_back(std::move(article));
        // The issue must name the article it belongs to, because the panel uses that id to open
        // the right item.
        const std::vector<CatalogReadiness::Issue> issues = CatalogReadiness::Details({}, articles);
        Check(std::any_of(issues.begin(), issues.end(),
                          [&](const CatalogReadiness::Issue& issue) {
                              return issue.Id == articleId && Contains(issue.Message, "miniatura");
                          }),
              "review problem lost article identity");
    }
    // Takes the thumbnail out of the shared row itself, since the review reads the shared draft
    // and not the local files.
    row().Get("document")->Set("thumbnail", nullptr);
    second->PrepareEditorPublication(articleId);
    Finish(*second, "publication timed out");
    second->Update(Press(1000, 743));
    Check(service.Head == head, "problem review published");
    // Presses the listed problem, again by position. The panel must hand over the article's id and
    // hide, so the editor can open that article.
    second->Update(Press(900, 252));
    Check(second->TakePublicationEdit() == articleId && !second->Visible(), "problem did not route to its article");

    // 51: a car's public form publishes what the author saved.
    {
        const JsonPtr car = downloaded.Json();
        // A car saved by its author and its public form must compare as equal, or each car would
        // look changed right after it was published.
        const JsonPtr publicForm = NativeCatalogSync::PublicDocument(*car);
        Check(NativeCatalogSync::SamePublished(*car, *publicForm), "vehicle authoring projection mismatch");
    }
    SuiteRun::Pass(PublicationUxPass);

    // 53: the conflict recovery and transfer checks, each with its own backend.
    ServiceTests::ConflictRecoveryTests(root, png);
    ServiceTests::TransferTests(root, png);

    // 54: a listing of the whole catalog reads every page; a single item reads one row.
    for (int i = 0; i < PagingRows; ++i) {
        // "paging-0502", the last id, takes 11 characters and a terminator, well within the
        // buffer. The padded number keeps each id different.
        char id[24];
        std::snprintf(id, sizeof id, "paging-%04d", i);
        JsonPtr paging = JsonNode::Object();
        paging->Set("id", std::string(id));
        // Put straight into the service, with an id and nothing else. These rows come last because
        // they are not full articles and an earlier refresh of everything would have had to import
        // them.
        service.Drafts[id] = std::move(paging);
    }
    // A client that stopped after the first page would return fewer rows than the service holds.
    Check(client.Drafts()->Count() == service.Drafts.size(), "full catalog pagination lost items");
    Check(client.Drafts(carId)->Count() == 1, "single item query returned a full page");
    SuiteRun::Pass(SharedAuthoringPass);
}

} // namespace

int ServiceTests::Authoring()
{
    // The folder lives inside the callable, so a failed check unwinds the panels, the backend and
    // the folder before the failure is turned into the exit code.
    return SuiteRun::Catching([] {
        const SuiteFolder root("vs-shared-authoring-");
        Steps(root.Path());
        return 0;
    });
}

} // namespace kitmoor

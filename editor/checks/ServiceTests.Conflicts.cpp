/*
 * Plays edit conflicts between two local catalogs that meet on one simulated backend, first with
 * an article and then with a vehicle. Two folders stand for two authors, and the second author's
 * save leaves the first with an outdated base revision. From there the steps build on each other:
 * comparison, refused save, the panel, recovery with and without a copy, and changes on either
 * side after a comparison. Later steps rely on the ids, revision numbers and article counts left
 * by earlier ones, so the order matters. The pass line comes last, so an exception on the way
 * keeps it from being reported.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ServiceTests.Shared.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeDraftComparison.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using namespace service_checks;

constexpr std::string_view ConflictRecoveryPass =
    "CONFLICT_RECOVERY_PASS: per-item comparison, two authors, read-only review, copy/recover, backups, original "
    "revision, remote/local races, failed downloads, confirmation and vehicle identity; synthetic transport only.";

// The conflict a call must raise; a normal return raises the bare label.
template <class Operation>
NativeDraftConflict TypedConflict(Operation&& operation, std::string_view accepted)
{
    // Other exception types pass through untouched, so an unrelated failure cannot be mistaken for
    // the expected conflict.
    try {
        operation();
    } catch (const NativeDraftConflictException& conflict) {
        return conflict.Conflict();
    }
    // Reached when the operation returned normally; the label then names what was wrongly
    // accepted.
    throw IoError(std::string(accepted));
}

} // namespace

void ServiceTests::ConflictRecoveryTests(const std::filesystem::path& root, std::span<const std::uint8_t> thumbnail)
{
    // 1: one backend and one client for both authors.
    const Backend backend(root / "conflict-cache", false, FixturePassword);
    FakeService& service = *backend.Service;
    NativeServiceClient& client = *backend.Client;
    // Declared before the guard below, which refers to them. Destruction runs in reverse, so the
    // guard ends while both pointers and the client still exist.
    std::unique_ptr<NativeCloudPanel> first;
    std::unique_ptr<NativeCloudPanel> second;
    const PanelsEnding ending{first, second, client};

    // Each author has a separate folder, so an edit can reach the other one only through the
    // backend.
    const std::filesystem::path mine = root / "conflicts";
    const std::filesystem::path other = root / "other-author";

    // 2 to 7: both authors hold the article; the second one's save moves it to revision 2.
    ArticleWorkspace author(mine);
    author.Create("nitro");
    author.Edit(
        [](NativeArticle& article) {
            article.Name = "Efecto original";
            article.Description = "Original";
            // A status other than draft gives the later copy check its meaning: a copy that merely
            // kept this status would fail it.
            article.Status = "ready";
        },
        true);
    author.Save(author.Compile(true), thumbnail);
    const std::string id = author.Current()->Id.value_or("");
    const std::optional<std::string> picture = author.Current()->Thumbnail;
    // The first save gives revision 1, and the refresh hands it to the second catalog before
    // anyone diverges. Both authors therefore start from the same base.
    NativeDraftSync::SaveOne(client, mine, id);
    NativeDraftSync::Refresh(client, other, id, false);
    Describe(author, "Mi versión");
    // The new description exists locally while the server is still at revision 1. A local change
    // alone must not count as a conflict.
    Check(NativeDraftSync::Refresh(client, mine, id, false).Conflicts.empty(), "own edits mistaken for remote conflict");
    {
        ArticleWorkspace theirs(other);
        theirs.Open(id);
        Describe(theirs, "Otro autor");
        theirs.Save(theirs.Compile(true), thumbnail);
        NativeDraftSync::SaveOne(client, other, id);
    }

    // 8 to 12: the comparison is read-only and a stale save is a typed conflict.
    service.ItemScopeOnly = true;
    Check(NativeDraftSync::Refresh(client, mine, id, false).Conflicts.size() == 1, "remote edit conflict not exposed");
    // Base 1 is the revision the first author's edit started from; remote 2 is the second author's
    // save. This object is kept and later passed to the recovery.
    NativeDraftConflict conflict = NativeDraftSync::Compare(client, mine, id);
    Check(conflict.BaseRevision == 1 && conflict.RemoteRevision == 2, "comparison revision mismatch");
    const std::vector<NativeDraftComparison::Difference> differences = NativeDraftComparison::Differences(conflict);
    // The order is field label, local value, shared value, so swapped sides would fail the search
    // as well as a missing field.
    const NativeDraftComparison::Difference described{"Descripción", "Mi versión", "Otro autor"};
    Check(std::find(differences.begin(), differences.end(), described) != differences.end(),
          "comparison lost local/shared differences");
    // The local base is still 1 while the server holds 2, so this save would overwrite the other
    // author's text if it went through.
    const NativeDraftConflict stale =
        TypedConflict([&] { NativeDraftSync::SaveOne(client, mine, id); }, "stale save accepted");
    Check(stale.RemoteRevision == 2, "typed conflict missing head");
    Check(Single(Articles(mine)).Description == "Mi versión", "read-only comparison replaced work");

    // 13 to 17: the panel's save meets the conflict and opens the comparison; cancelling keeps the work.
    first = std::make_unique<NativeCloudPanel>(true, mine, nullptr, backend.Client, false);
    // Set by the panel's completion callback. It is tested after the conflict and again after the
    // cancel, because a late call would be just as wrong.
    bool completed = false;
    first->SaveEditorItem(id, [&completed] { completed = true; });
    Wait(*first, 500);
    if (completed) throw IoError("conflict called save completion");
    const std::map<std::string, NativeDraftConflict> changed = first->DraftConflicts();
    const auto found = changed.find(id);
    Check(!first->Busy() && first->ComparisonOpen() && found != changed.end() && found->second.OriginChanged(),
          "save conflict did not open comparison");
    // The press must not make the panel busy: the refused save already delivered the conflict, so
    // nothing needs fetching before recovery is offered. Confirming and then cancelling must close
    // the comparison and leave no recovered item to take.
    first->Update(Press(1000, 744));
    Check(!first->Busy(), "fresh typed conflict incorrectly offered re-fetch instead of recovery");
    first->Update(Confirmed());
    first->Update(Cancelled());
    Check(!first->ComparisonOpen() && !first->TakeRecoveredItem(), "cancel conflict replaced work");
    if (completed) throw IoError("conflict called save completion");

    // 18 to 22: keeping a copy takes the shared version for the original and leaves the backend alone.
    const std::string row = JsonWriter::Compact(service.Drafts.at(id).get());
    // The last argument asks for a copy of the local work. With true the result carries a CopyId;
    // the later call with false must leave it empty.
    NativeDraftSync::Recovery recovery = NativeDraftSync::RecoverCompared(client, mine, conflict, true);
    {
        const std::vector<NativeArticle> articles = Articles(mine);
        const NativeArticle& copy = Article(articles, recovery.CopyId.value_or(""));
        const JsonNode* entry = copy.Entry ? copy.Entry->Get("id") : nullptr;
        // The id is stored twice, in the article and inside its entry, and both must agree on the
        // new one. Version 0 and draft status show that the copy inherits no publication state,
        // while text and picture stay.
        Check(copy.Description == "Mi versión" && copy.Status == "draft" && copy.Version == 0 && entry &&
                  entry->IsString() && copy.Id == entry->GetString() && copy.Thumbnail == picture,
              "copy lost content or retained identity/publication status");
        Check(Article(articles, id).Description == "Otro autor" && Synced(mine, backend.Instance, id),
              "original not recovered/acknowledged");
    }
    // The stored row is compared as text with the snapshot taken before recovery, so a change to
    // its revision or content would show. The missing manifest shows that nothing was published
    // either.
    Check(HoldsFile(recovery.Backup, "article-drafts", id) && JsonWriter::Compact(service.Drafts.at(id).get()) == row &&
              !service.PublishedManifest,
          "recovery lacks backup or mutated service");

    // 23 to 26: the server moves on after the comparison.
    ArticleWorkspace again(mine);
    // The original now carries the shared text, so this edit creates fresh local work that a wrong
    // recovery could lose.
    again.Open(id);
    Describe(again, "Más trabajo");
    conflict = NativeDraftSync::Compare(client, mine, id);
    // Moves the server from 2 to 3 behind the comparison's back, as another author's save would.
    // The recovery must notice that its comparison is outdated and answer with a conflict naming
    // revision 3.
    service.Drafts.at(id)->Set("revision", std::int64_t{3});
    const NativeDraftConflict raced =
        TypedConflict([&] { NativeDraftSync::RecoverCompared(client, mine, conflict, true); }, "changed remote recovered");
    Check(raced.RemoteRevision == 3, "race did not return new comparison");
    {
        const std::vector<NativeArticle> articles = Articles(mine);
        // Two articles are the original and the copy kept earlier. A third would mean that the
        // refused recovery had still made a copy.
        Check(articles.size() == 2 && Article(articles, id).Description == "Más trabajo",
              "remote race changed local docs");
    }

    // 27 and 28: the local copy changes after the comparison.
    conflict = NativeDraftSync::Compare(client, mine, id);
    // This time the server stays at 3 and the local text moves on. Recovery without a copy would
    // drop words that the comparison does not contain, so it has to refuse.
    Describe(again, "Cambió durante revisión");
    RefusedIo([&] { NativeDraftSync::RecoverCompared(client, mine, conflict, false); }, "changed local discarded");

    // 29 to 32: a download that fails its hash changes nothing; the retry backs the work up.
    conflict = NativeDraftSync::Compare(client, mine, id);
    service.CorruptDownloads = true;
    // With the local picture gone, recovery cannot fall back on it and has to meet the damaged
    // download.
    std::filesystem::remove(LocalCatalogStore(mine).Asset(again.Current()->Thumbnail.value_or("")));
    Refused([&] { NativeDraftSync::RecoverCompared(client, mine, conflict, false); }, "broken download replaced local");
    Check(Article(Articles(mine), id).Description == "Cambió durante revisión", "download failure lost work");
    service.CorruptDownloads = false;
    // Reuses the comparison from the failed attempt. Since recovery refuses when either side has
    // changed, its success also shows that the failure left both sides alone.
    recovery = NativeDraftSync::RecoverCompared(client, mine, conflict, false);
    Check(!recovery.CopyId && HoldsFile(recovery.Backup, "article-drafts", id), "plain recovery not backed up");

    // 33 to 36: the panel keeps a copy only after its confirmation's own button.
    second = std::make_unique<NativeCloudPanel>(true, mine, nullptr, backend.Client, false);
    second->CompareEditorItem(id);
    Finish(*second, "comparison timed out");
    second->Update(Press(1000, 744));
    // A plain confirmation must not recover anything. The two presses below choose the action
    // again and then hit the confirmation's own button.
    second->Update(Confirmed());
    Check(!second->TakeRecoveredItem(), "default confirmation recovered");
    second->Update(Press(500, 744));
    second->Update(Press(800, 500));
    Finish(*second, "comparison timed out");
    // Three articles are the original, the copy from the first recovery and this new one; the
    // plain recovery in between added none.
    Check(!second->ComparisonOpen() && second->TakeRecoveredItem() && Articles(mine).size() == 3,
          "copy/recover UI action failed: " + second->Status());

    // 37 to 41: a recovered car copy refers to itself and keeps the original's body and mesh.
    const std::filesystem::path cars = root / "conflict-cars";
    const std::filesystem::path catalog = cars / EditorWorkspace::CatalogFolder;
    std::string carId;
    {
        EditorWorkspace workspace(cars, true);
        carId = workspace.DuplicateVehicle();
        workspace.Metadata("Auto original", "Calibrado", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, false);
        Check(workspace.Save(thumbnail), "car save fixture");
    }
    NativeDraftSync::SaveOne(client, catalog, carId);
    const LocalCatalogStore store(catalog);
    const LocalVehicle original = Single(store.Load(false));
    LocalVehicle renamed = original;
    renamed.Name = "Mi auto";
    // Stores the new name locally without uploading it, so the comparison has a local side that
    // differs from the shared car.
    store.Draft(renamed);
    const NativeDraftConflict car = NativeDraftSync::Compare(client, catalog, original.Id);
    recovery = NativeDraftSync::RecoverCompared(client, catalog, car, true);
    const std::vector<LocalVehicle> vehicles = store.Load(true);
    const LocalVehicle& copy =
        Single(vehicles, [&](const LocalVehicle& vehicle) { return vehicle.Id == recovery.CopyId.value_or(""); });
    const std::optional<GarageSelection>& reference = copy.Calibration.Reference;
    // The vehicle id also sits in the calibration, the baseline and the garage reference. One left
    // on the old value would tie the copy to the original car. The reference is optional, so it is
    // tested before it is read.
    Check(copy.Status == "draft" && copy.Calibration.VehicleId == copy.Id && copy.Baseline.VehicleId == copy.Id &&
              reference && reference->Vehicle == copy.Id && copy.Calibration.Body == original.Calibration.Body &&
              copy.Mesh == original.Mesh,
          "car copy lost calibration or identity");
    SuiteRun::Pass(ConflictRecoveryPass);
}

} // namespace kitmoor

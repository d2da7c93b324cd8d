/*
 * Settles a compared conflict by installing the shared draft over the local document, after
 * storing the local work as a new draft under a fresh id when asked. The conflict is a snapshot,
 * so both sides are read again: the local document must still have the compared content, and the
 * shared row the compared content and revision. The local side is checked once more after the
 * assets arrive. The writes then follow a fixed order: backup, copy, install, sync state. A
 * failure in an early step therefore leaves the original in place.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <system_error>

namespace kitmoor {

namespace {

// Counted in UTF-16 code units and before the suffix: a name of 60 units keeps its first 48, then
// gets " · mi copia" on top.
constexpr std::size_t CopyNameLength = 48;

void CheckLocal(const JsonNode& local, const NativeDraftConflict& conflict)
{
    // ContentHash leaves out "version", so a local document saved again with nothing but a new
    // version number still passes.
    if (NativeDraftSync::ContentHash(local) != NativeDraftSync::ContentHash(*conflict.Local))
        throw IoError("Tu copia local cambió. Volvé a comparar antes de recuperarla.");
}

// Every file of the local work present with bytes that still hash to its name.
void CheckKeepable(const LocalCatalogStore& store, const JsonNode& local)
{
    const auto keepable = [&](const std::string& name) {
        try {
            return NativeDraftSync::Intact(store, name);
        } catch (const InvalidDataError&) {
            // A malformed name makes Intact throw; here it counts as a damaged resource, so the
            // user gets the one message below.
            return false;
        }
    };
    for (const std::string& name : NativeDraftSync::Files(local, store))
        if (!keepable(name))
            throw IoError("No se puede conservar una copia completa: falta o está dañado un recurso local. Tu "
                          "artículo se conserva.");
}

std::string CopyName(const NativeDraftConflict& conflict)
{
    std::u16string name = Text::ToUtf16(conflict.Name());
    if (name.size() > CopyNameLength) name.resize(CopyNameLength);
    return Text::ToUtf8(name) + " · mi copia";
}

void RenameCalibration(VehicleCalibration& calibration, const std::string& copyId)
{
    // The vehicle id is held both in the calibration and in its optional reference; changing one
    // alone would leave the copy pointing at the original car.
    calibration.VehicleId = copyId;
    if (calibration.Reference) calibration.Reference->Vehicle = copyId;
}

std::string KeepCar(const LocalCatalogStore& store, const JsonNode& local, const std::string& name)
{
    // Going through text gives a separate record, so the edits below never reach the caller's
    // document.
    LocalVehicle car = LocalVehicle::Parse(JsonWriter::Compact(&local));
    // A fresh id on each call keeps the copy from replacing the original, which is installed under
    // its old id.
    car.Id = "local-" + Guid::NewGuid().ToString("N");
    car.Name = name;
    car.Version = 0;
    car.Status = "draft";
    if (car.Commerce) car.Commerce->ProductId = car.Id;
    RenameCalibration(car.Baseline, car.Id);
    RenameCalibration(car.Calibration, car.Id);
    // The review recorded for the original is not carried over to the copy.
    car.EquipmentReview.reset();
    store.Draft(car);
    return car.Id;
}

std::string KeepArticle(const LocalCatalogStore& store, const JsonNode& local, const std::string& name)
{
    NativeArticle article = NativeArticle::Parse(JsonWriter::Compact(&local));
    const std::string id = "article-" + Guid::NewGuid().ToString("N");
    article.Id = id;
    if (article.Commerce) article.Commerce->ProductId = id;
    article.Name = name;
    article.Version = 0;
    article.Status = "draft";
    // The entry repeats the id and name inside its own JSON, so they are changed there too; an
    // entry of another kind is left as it is.
    if (article.Entry && article.Entry->IsObject()) {
        article.Entry->Set("id", id);
        article.Entry->Set("name", name);
    }
    article.PresentationReview.reset();
    ArticleStore(store).Draft(article);
    return id;
}

} // namespace

NativeDraftSync::Recovery NativeDraftSync::RecoverCompared(NativeServiceClient& client, const Root& root,
                                                           const NativeDraftConflict& conflict, bool keepLocal,
                                                           const CancellationToken& cancel)
{
    const std::string& id = conflict.Id;
    const JsonPtr rows = client.Drafts(id, cancel);
    if (rows->Count() == 0) throw IoError("El borrador compartido ya no está disponible. Tu trabajo se conserva.");
    const JsonNode& row = *rows->At(0);
    JsonPtr shared;
    {
        // This first reading lives in its own block, so nothing after the download can use it by
        // mistake; the parsed shared document outlives it.
        const DocumentMap documents = Documents(root);
        const JsonNode* local = documents.Find(id);
        if (!local) throw IoError("No se encontró tu copia local.");
        CheckLocal(*local, conflict);
        // The row's id is checked here, before any path is built from it.
        shared = ParseDocument(row);
        // A different revision is enough to refuse, even with equal content. The new conflict
        // carries the row just read, so the caller can compare again from it.
        if (RevisionOf(&row) != conflict.RemoteRevision || ContentHash(*shared) != ContentHash(*conflict.Remote))
            throw NativeDraftConflictException(Conflict(id, conflict.BaseRevision, *local, row));
    }

    FetchAssets(client, root, row, *shared, cancel);

    // The editor may have saved while the assets were downloading.
    const DocumentMap documents = Documents(root);
    const JsonNode* local = documents.Find(id);
    if (!local) throw IoError("Tu copia local ya no está disponible.");
    CheckLocal(*local, conflict);
    const LocalCatalogStore store(root);
    // Checked before the first write to the author's documents: a copy that would lack a resource
    // stops the recovery with the original still in place.
    if (keepLocal) CheckKeepable(store, *local);

    Recovery recovery{.OriginalId = id, .CopyId = std::nullopt, .Backup = Backup(root, {id})};
    if (keepLocal) {
        const std::string name = CopyName(conflict);
        // The copy is stored before Install replaces the original, so if storing it fails the
        // local work is still under its own id.
        recovery.CopyId = Folder(*local) == "items" ? KeepCar(store, *local, name) : KeepArticle(store, *local, name);
    }
    Install(root, *shared);
    StateChanges changes;
    // Acknowledging the shared document makes the installed one count as unchanged until the
    // author edits it. The revision is the one the fetched row was checked against.
    changes.Set(id, Acknowledged(conflict.RemoteRevision, *shared));
    SaveState(StatePath(client, root), changes);
    return recovery;
}

} // namespace kitmoor

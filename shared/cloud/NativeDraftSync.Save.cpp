/*
 * Sends local documents to the backend as shared drafts and records the revision it returns.
 * SaveOne looks at the shared draft first and raises a conflict if it has moved; Upload sends all
 * local documents without that look. Both pass the last acknowledged revision to SaveDraft, so the
 * backend can refuse a save based on an old one. Files go up before the draft that lists them, and
 * the sync state is written after the draft is accepted.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <exception>
#include <unordered_set>

namespace kitmoor {

namespace {

// The backend refuses a save whose expected revision is stale with status 409 or code "40001".
bool ChangedDraft(const NativeRefusalException& refusal)
{
    // The path is part of the test so that a 409 from another request, such as a file upload, is
    // not taken for a moved draft.
    return refusal.Path() == NativeRoutes::SaveDraft && (refusal.Status() == 409 || refusal.Code() == "40001");
}

// The new shared version, or none when it cannot be fetched: the save stays refused either way.
std::optional<NativeDraftConflict> TryCompare(NativeServiceClient& client, const NativeDraftSync::Root& root,
                                              const std::string& id, const CancellationToken& cancel)
{
    try {
        return NativeDraftSync::Compare(client, root, id, cancel);
    } catch (const IoError&) {
        // Other exceptions pass through, so a failure that is not an IoError is not hidden behind
        // the refusal.
        return std::nullopt;
    }
}

void UploadFile(NativeServiceClient& client, const LocalCatalogStore& store, const std::string& name,
                const CancellationToken& cancel)
{
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(store.Asset(name));
    client.Upload(name, bytes, cancel, true);
}

} // namespace

void NativeDraftSync::SaveOne(NativeServiceClient& client, const Root& root, const std::string& id,
                              const CancellationToken& cancel)
{
    const DocumentMap documents = Documents(root);
    const JsonNode* local = documents.Find(id);
    if (!local) throw IoError("Guardá primero el artículo y su miniatura.");
    const std::filesystem::path statePath = StatePath(client, root);
    // Zero when this item has no acknowledged revision in the state.
    const std::int64_t expected = RevisionOf(State(statePath)->Get(id));

    const JsonPtr rows = client.Drafts(id, cancel);
    if (rows->Count() > 0) {
        const JsonNode& row = *rows->At(0);
        // With 4 acknowledged and 6 in the row, this is a conflict. An item never acknowledged
        // expects 0, so an existing draft at revision 2 conflicts as well, even if its content is
        // equal, because this test comes first.
        if (RevisionOf(&row) != expected)
            throw NativeDraftConflictException(Conflict(id, expected, *local, row));
        // Same revision and same content: no upload and no new revision are needed, just an entry
        // with the hashes of the current local document.
        if (ContentHash(*ParseDocument(row)) == ContentHash(*local)) {
            StateChanges changes;
            changes.Set(id, Acknowledged(expected, *local));
            SaveState(statePath, changes);
            return;
        }
    }

    const LocalCatalogStore store(root);
    const std::vector<std::string> files = Files(*local, store);
    // All files go first; if one fails, the shared draft has not been changed.
    for (const std::string& name : files) UploadFile(client, store, name, cancel);

    std::int64_t revision = 0;
    try {
        revision = client.SaveDraft(id, expected, *local, files, cancel);
    } catch (const NativeRefusalException& refusal) {
        // Refusals for any other reason keep their own type and message.
        if (!ChangedDraft(refusal)) throw;
        // The draft moved between the first look and the save.
        if (std::optional<NativeDraftConflict> conflict = TryCompare(client, root, id, cancel))
            throw NativeDraftConflictException(std::move(*conflict));
        // The refusal stays nested as the cause, while the caller sees an IoError it can show.
        std::throw_with_nested(IoError("El borrador cambió y no pudimos consultar la nueva versión. Tu trabajo se "
                                       "conserva; volvé a comparar con el servidor."));
    }
    StateChanges changes;
    // The entry describes the document that was sent, read at the start. An edit saved during the
    // upload will not match it and so still counts as unacknowledged.
    changes.Set(id, Acknowledged(revision, *local));
    SaveState(statePath, changes);
}

int NativeDraftSync::Upload(NativeServiceClient& client, const Root& root, const CancellationToken& cancel,
                            const Progress& progress)
{
    const auto report = [&](const std::string& line) {
        if (progress) progress(line);
    };
    report("Verificando conexión para subir borradores...");
    // A failed check ends the run before any file or draft is sent.
    client.Verify(cancel);

    const LocalCatalogStore store(root);
    const std::filesystem::path statePath = StatePath(client, root);
    // One reading is enough for the expected revisions: each id occurs once in the documents, so
    // the loop never needs an entry it has written itself.
    const JsonPtr state = State(statePath);
    int saved = 0;
    std::unordered_set<std::string> verified;

    // Id and Document refer into the document map, which must live as long as the work list.
    struct WorkItem {
        const std::string& Id;
        const JsonNode& Document;
        std::vector<std::string> Files;
    };
    const DocumentMap documents = Documents(root);
    std::vector<WorkItem> work;
    std::unordered_set<std::string> allFiles;
    for (const auto& [id, document] : documents.Items()) {
        WorkItem& item = work.emplace_back(WorkItem{id, *document, Files(*document, store)});
        // The set counts a file used by several documents once, so the total agrees with the
        // verified files: two documents with three files each and one in common give 5, not 6.
        allFiles.insert(item.Files.begin(), item.Files.end());
    }
    const auto line = [&] {
        report("Borradores guardados: " + std::to_string(saved) + "/" + std::to_string(work.size()) +
               " · Archivos verificados: " + std::to_string(verified.size()) + "/" + std::to_string(allFiles.size()));
    };
    line();

    for (const WorkItem& item : work) {
        for (const std::string& name : item.Files) {
            // A file shared with an earlier document has already been sent in this run.
            if (verified.contains(name)) continue;
            UploadFile(client, store, name, cancel);
            verified.insert(name);
            line();
        }
        // A refusal here is not turned into a conflict as in SaveOne; it leaves the function and
        // ends the run.
        const std::int64_t revision =
            client.SaveDraft(item.Id, RevisionOf(state->Get(item.Id)), item.Document, item.Files, cancel);
        // The state is written after every draft, so a failed run keeps what it saved.
        JsonPtr entry = JsonNode::Object();
        entry->Set("revision", revision);
        // Without a "contentHash", Matches falls back to this hash of the full text, in which the
        // version counts too.
        entry->Set("localHash", Hash(&item.Document));
        StateChanges changes;
        changes.Set(item.Id, std::move(entry));
        SaveState(statePath, changes);
        ++saved;
        line();
    }
    return saved;
}

} // namespace kitmoor

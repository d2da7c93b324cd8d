/*
 * Builds the record of a draft that differs between this machine and the server, and gives it a
 * name and a text form. Compare gathers the parts from the local store, the saved state and the
 * server's row, then hands them to Conflict, which assembles the record. The exception carries
 * such a record to whoever catches it.
 */
#include "shared/cloud/NativeDraftConflict.h"

#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/JsonWriter.h"

namespace kitmoor {

std::string NativeDraftConflict::Name() const
{
    // A missing local document, a missing name and a name that is not a string all fall back to
    // the id.
    const JsonNode* name = Local ? Local->Get("name") : nullptr;
    return name && name->IsString() ? name->GetString() : Id;
}

std::string NativeDraftConflict::ToString() const
{
    return "NativeDraftConflict { Id = " + Id + ", BaseRevision = " + std::to_string(BaseRevision) +
           ", RemoteRevision = " + std::to_string(RemoteRevision) + ", Local = " + JsonWriter::Compact(Local.get()) +
           ", Remote = " + JsonWriter::Compact(Remote.get()) + ", OriginChanged = " +
           (OriginChanged() ? "True" : "False") + ", Name = " + Name() + " }";
}

NativeDraftConflictException::NativeDraftConflictException(NativeDraftConflict conflict)
    : IoError("El borrador compartido cambió. Compará ambas versiones antes de continuar."),
      conflict_(std::move(conflict))
{
}

NativeDraftConflict NativeDraftSync::Conflict(const std::string& id, std::int64_t baseRevision, const JsonNode& local,
                                              const JsonNode& row)
{
    // The local document is cloned, so the record outlives the map or tree it came from.
    // ParseDocument throws on a row with a bad id, in which case no record is made.
    return NativeDraftConflict{
        .Id = id,
        .BaseRevision = baseRevision,
        .RemoteRevision = RevisionOf(&row),
        .Local = local.Clone(),
        .Remote = ParseDocument(row),
    };
}

NativeDraftConflict NativeDraftSync::Compare(NativeServiceClient& client, const Root& root, const std::string& id,
                                             const CancellationToken& cancel)
{
    // Keep this map alive to the end of the method: the local pointer below points into it.
    const DocumentMap documents = Documents(root);
    const JsonNode* local = documents.Find(id);
    // Checked before the server is asked, so an unknown id costs no request.
    if (!local) throw IoError("No se encontró tu copia local del artículo.");
    const JsonPtr state = State(StatePath(client, root));
    const std::int64_t base = RevisionOf(state->Get(id));
    const JsonPtr rows = client.Drafts(id, cancel);
    if (rows->Count() == 0)
        throw IoError("Este artículo todavía no tiene un borrador compartido. Tu copia local se conserva.");
    return Conflict(id, base, *local, *rows->At(0));
}

} // namespace kitmoor

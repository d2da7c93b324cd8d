/*
 * Builds a publication from the shared drafts that are marked ready. Each chosen row is parsed,
 * its assets are fetched into the author's store, and files and document are then copied into a
 * new review folder. NativeCatalogSync::Prepare runs on that folder once it holds all of them, and
 * the revision of each draft used is attached to the result.
 */
#include "shared/cloud/NativeDraftSync.h"

#include "services/NativeServiceClient.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <system_error>

namespace kitmoor {

namespace {

// Works on the raw row, before ParseDocument has checked it, so each level is tested and a
// malformed row counts as not ready.
bool MarkedReady(const JsonNode* row)
{
    const JsonNode* document = row && row->IsObject() ? row->Get("document") : nullptr;
    const JsonNode* status = document && document->IsObject() ? document->Get("status") : nullptr;
    return status && status->IsString() && status->GetString() == "ready";
}

// The review folder gets its own copy of every file the draft names, stored under the hash of
// the bytes it really holds.
void CopyFiles(const JsonNode& document, const LocalCatalogStore& author, const LocalCatalogStore& review)
{
    for (const std::string& name : NativeDraftSync::Files(document, author)) {
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(author.Asset(name));
        // The part from the first dot on is kept and the stem replaced: "old.glb" whose bytes hash
        // to H is stored as "H.glb".
        const std::filesystem::path target =
            review.Asset(LocalCatalogStore::Hash(bytes) + name.substr(name.find('.')));
        std::error_code error;
        // The target is named by its content, so a file already there needs no second write, as
        // when two drafts share an asset.
        if (!std::filesystem::exists(target, error)) LocalCatalogStore::Atomic(target, bytes);
    }
}

} // namespace

NativePublication NativeDraftSync::PrepareShared(NativeServiceClient& client, const Root& root,
                                                 const std::optional<std::string>& id, const CancellationToken& cancel)
{
    const JsonPtr rows = client.Drafts(id, cancel);
    // These pointers borrow from the rows above, which must stay alive until the loop below is
    // done.
    std::vector<const JsonNode*> ready;
    for (const JsonPtr& row : rows->Items())
        if (MarkedReady(row.get())) ready.push_back(row.get());
    if (ready.empty()) throw IoError("Activá Incluir en publicación y guardá al menos un borrador en el servidor.");

    const LocalCatalogStore author(root);
    // A new GUID for each call keeps the documents of an earlier run out of this publication.
    const std::filesystem::path folder =
        author.DirectoryPath() / "publication-review" / Guid::NewGuid().ToString("N");
    const LocalCatalogStore review(folder);
    std::map<std::string, std::int64_t> revisions;
    for (const JsonNode* row : ready) {
        // Checks the ids first: they name the files Install writes.
        const JsonPtr document = ParseDocument(*row);
        // Must come before CopyFiles, which reads the bytes from the author's store.
        FetchAssets(client, root, *row, *document, cancel);
        CopyFiles(*document, author, review);
        Install(folder, *document);
        revisions[document->Get("id")->GetString()] = RevisionOf(row);
    }

    NativePublication publication = NativeCatalogSync::Prepare(client, folder, cancel);
    publication.DraftRevisions = std::move(revisions);
    return publication;
}

} // namespace kitmoor

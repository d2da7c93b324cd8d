/*
 * Reads and writes drafts and releases through Json, after Verify has run. Reads go to table
 * routes and must answer with an array, whose rows are cloned when they outlive the reply; writes
 * go to procedures with a JSON object built here. Expected revisions are only passed along: this
 * code compares none itself.
 */
#include "services/NativeServiceClient.h"

#include "support/Errors.h"

#include <algorithm>

namespace kitmoor {

namespace {

// Takes the query as it is, so callers escape values first.
std::string WithQuery(std::string_view route, const std::string& query)
{
    return std::string(route) + "?" + query;
}

const JsonNode& Rows(const JsonPtr& reply)
{
    reply->RequireKind(JsonKind::Array);
    return *reply;
}

bool RowHasId(const JsonNode* row, std::string_view id)
{
    if (!row || !row->IsObject()) return false;
    const JsonNode* rowId = row->Get("id");
    return rowId && rowId->IsString() && rowId->GetString() == id;
}

// Gives null for an empty array; otherwise a copy, because the row belongs to the reply.
JsonPtr FirstRow(const JsonPtr& reply)
{
    const JsonNode& rows = Rows(reply);
    return rows.Count() == 0 ? nullptr : JsonNode::Clone(rows.At(0));
}

std::int64_t RevisionOf(const JsonNode& reply)
{
    const JsonNode* revision = reply.Get("revision");
    if (!revision) throw InvalidOperationError("The reply has no revision.");
    revision->RequireKind(JsonKind::Number);
    const std::optional<std::int64_t> value = revision->TryGetInt64();
    if (!value) throw InvalidOperationError("The reply's revision is not a 64-bit integer.");
    return *value;
}

} // namespace

// One to 80 ASCII letters, digits, hyphens or underscores; lengths 0 and 81 fail.
bool NativeServiceClient::IsDraftId(std::string_view id)
{
    const auto allowed = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    };
    return !id.empty() && id.size() <= 80 && std::ranges::all_of(id, allowed);
}

// With an id the result is an array of at most one row; without one it is the whole catalog,
// gathered page by page.
JsonPtr NativeServiceClient::Drafts(const std::optional<std::string>& id, const CancellationToken& cancel)
{
    if (id && !IsDraftId(*id)) throw InvalidDataError("ID de borrador inválido.");
    Verify(cancel);

    if (id) {
        const std::string query = "select=*&id=eq." + Url::EscapeDataString(*id) + "&limit=1";
        JsonPtr reply = Json("GET", WithQuery(NativeRoutes::Drafts, query), nullptr, cancel, true);
        const JsonNode& rows = Rows(reply);
        const auto isThisDraft = [&](const JsonPtr& row) { return RowHasId(row.get(), *id); };
        // Does not rely on the server's filter: a second row or a row with another id is refused.
        // An empty array passes, so an unknown draft is no error.
        if (rows.Count() > 1 || !std::ranges::all_of(rows.Items(), isThisDraft))
            throw InvalidDataError("Respuesta de borrador incorrecta.");
        return reply;
    }

    JsonPtr all = JsonNode::Array();
    for (int offset = 0;; offset += DraftPageSize) {
        // The fixed order matters: without it, rows could repeat or go missing between offsets.
        const JsonPtr page = Json("GET", WithQuery(NativeRoutes::Drafts, "select=*&order=id&limit=" +
                                                                             std::to_string(DraftPageSize) +
                                                                             "&offset=" + std::to_string(offset)),
                                  nullptr, cancel, true);
        const JsonNode& rows = Rows(page);
        for (const JsonPtr& row : rows.Items()) all->Push(JsonNode::Clone(row.get()));
        // A short page is the last. With pages of 100, say, 200 drafts would take three requests,
        // the third being empty.
        if (rows.Count() < static_cast<std::size_t>(DraftPageSize)) return all;
        // A full last page may hide more rows: refusing beats a partial catalog.
        if (offset >= DraftOffsetLimit) throw IoError("Demasiados borradores");
    }
}

std::int64_t NativeServiceClient::SaveDraft(std::string_view id, std::int64_t expected, const JsonNode& document,
                                            const std::vector<std::string>& assets, const CancellationToken& cancel)
{
    Verify(cancel);
    JsonPtr names = JsonNode::Array();
    for (const std::string& asset : assets) names->Push(asset);
    JsonPtr body = JsonNode::Object();
    body->Set("p_id", id);
    body->Set("p_expected", expected);
    body->Set("p_document", document.Clone());
    body->Set("p_assets", std::move(names));
    // The reply lives until the end of this expression, long enough for RevisionOf to copy the
    // number out.
    return RevisionOf(*Json("POST", NativeRoutes::SaveDraft, body.get(), cancel, true));
}

// Gives null when the table holds no release yet.
JsonPtr NativeServiceClient::Latest(const CancellationToken& cancel)
{
    Verify(cancel);
    return FirstRow(Json("GET", NativeRoutes::Table(NativeRoutes::Releases, NativeRoutes::LatestReleaseQuery), nullptr,
                         cancel, true));
}

// Returns the reply as it came, where SaveDraft picks out the revision, so reading its fields is
// left to the caller.
JsonPtr NativeServiceClient::Publish(const Guid& id, std::int64_t expected, const JsonNode& manifest,
                                     const CancellationToken& cancel)
{
    Verify(cancel);
    JsonPtr body = JsonNode::Object();
    body->Set("p_id", id.ToString("D"));
    body->Set("p_expected", expected);
    body->Set("p_manifest", manifest.Clone());
    return Json("POST", NativeRoutes::Publish, body.get(), cancel, true);
}

} // namespace kitmoor

/*
 * Reads and saves profiles, and asks which items an account owns. The two pairs of profile calls
 * share their query and body helpers: one pair works for the signed-in user, the other hands a
 * named account to Json as well. OnlineInventory accepts a reply only when it belongs to the user
 * who was signed in at the start.
 */
#include "services/NativeServiceClient.h"

#include "support/Errors.h"

namespace kitmoor {

namespace {

std::string ProfileQuery(const std::string& account)
{
    return std::string(NativeRoutes::Profiles) + "?select=*&user_id=eq." + Url::EscapeDataString(account);
}

// Null means the account has no profile row; otherwise the copy outlives the reply.
JsonPtr FirstRow(const JsonPtr& reply)
{
    reply->RequireKind(JsonKind::Array);
    return reply->Count() == 0 ? nullptr : JsonNode::Clone(reply->At(0));
}

JsonPtr ProfileBody(std::string_view name, const JsonNode& loadout, std::int64_t expected)
{
    JsonPtr body = JsonNode::Object();
    body->Set("p_name", name);
    // Cloned because body owns its nodes while the caller keeps loadout.
    body->Set("p_loadout", loadout.Clone());
    body->Set("p_expected", expected);
    return body;
}

} // namespace

JsonPtr NativeServiceClient::Profile(const CancellationToken& cancel)
{
    Verify(cancel);
    const std::optional<std::string> userId = UserId();
    if (!userId) throw IoError("Iniciá sesión");
    return FirstRow(Json("GET", ProfileQuery(*userId), nullptr, cancel, true));
}

JsonPtr NativeServiceClient::SaveProfile(std::string_view name, const JsonNode& loadout, std::int64_t expected,
                                         const CancellationToken& cancel)
{
    Verify(cancel);
    const JsonPtr body = ProfileBody(name, loadout, expected);
    return Json("POST", NativeRoutes::SaveProfile, body.get(), cancel, true);
}

// The account is given twice, as the row filter and as Json's last argument; both must name the
// same one.
JsonPtr NativeServiceClient::AccountProfile(const std::string& account, const CancellationToken& cancel)
{
    Verify(cancel);
    return FirstRow(Json("GET", ProfileQuery(account), nullptr, cancel, true, account));
}

JsonPtr NativeServiceClient::SaveAccountProfile(const std::string& account, std::string_view name,
                                                const JsonNode& loadout, std::int64_t expected,
                                                const CancellationToken& cancel)
{
    Verify(cancel);
    const JsonPtr body = ProfileBody(name, loadout, expected);
    return Json("POST", NativeRoutes::SaveProfile, body.get(), cancel, true, account);
}

std::set<std::string> NativeServiceClient::OnlineInventory(const CancellationToken& cancel)
{
    EnsureSession(cancel);
    // Kept from before the request, to compare with both the reply and the user signed in
    // afterwards.
    const std::optional<std::string> userId = UserId();
    if (!userId) throw IoError("Iniciá sesión para consultar tu colección.");
    const JsonPtr empty = JsonNode::Object();
    const JsonPtr reply = Json("POST", NativeRoutes::OnlineAccess, empty.get(), cancel, true);

    // A reply that arrives after a change of account must not be taken for the new one.
    const JsonNode* replyUser = reply->IsObject() ? reply->Get("userId") : nullptr;
    const JsonNode* items = reply->IsObject() ? reply->Get("items") : nullptr;
    // The chain stops at the first true test, so replyUser and items are checked for null before
    // they are used.
    if (UserId() != userId || !replyUser || !replyUser->IsString() || replyUser->GetString() != *userId || !items ||
        !items->IsArray())
        throw InvalidDataError("No se pudo validar la colección de esta cuenta.");

    // Duplicates collapse in the set, while one null item rejects the whole reply.
    std::set<std::string> owned;
    for (const JsonPtr& item : items->Items()) {
        if (!item) throw InvalidDataError("Artículo de colección inválido.");
        owned.insert(item->GetString());
    }
    return owned;
}

} // namespace kitmoor

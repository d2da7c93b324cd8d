/*
 * Trades a Steam web ticket at the matchmaker address for a new session, or for a link to the
 * account already signed in. SteamSignIn and LinkSteam both hold the session turn, call Verify
 * before the ticket leaves the process, and then share SteamExchange, which accepts only a reply
 * naming the ticket's own steamId. The sign-in hands that reply to AcceptReply, while the link
 * changes nothing but the current session's LinkedStorefrontId.
 */
#include "services/NativeServiceClient.h"

#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

// Both limits count hex digits, not bytes: 32 to 5120 digits stand for 16 to 2560 bytes.
constexpr std::size_t MinTicketLength = 32;
constexpr std::size_t MaxTicketLength = 5120;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Two digits make one byte, so the length must be even: 32 digits pass, 33 fail on parity and 30
// on length.
bool WellFormed(const SteamWebTicket& ticket)
{
    const std::string& text = ticket.Ticket;
    return ticket.AppId != 0 && text.size() >= MinTicketLength && text.size() <= MaxTicketLength &&
           text.size() % 2 == 0 && std::ranges::all_of(text, IsHexDigit);
}

// An absent code equals none of the literals, so it falls through to the general message, as an
// unlisted code does.
std::string RefusalMessage(const std::optional<std::string>& code)
{
    if (code == "wrong_app" || code == "steam_not_configured")
        return "El acceso con Steam todavía no está habilitado para esta versión.";
    if (code == "ticket_used" || code == "steam_rejected") return "La credencial de Steam venció. Volvé a intentar.";
    if (code == "rate_limited") return "Esperá un minuto antes de volver a intentar con Steam.";
    if (code == "identity_in_use")
        return "Esa cuenta ya está vinculada. No se pueden combinar dos cuentas automáticamente.";
    if (code == "sign_in_required") return "Iniciá sesión en la cuenta que querés conservar.";
    return "No se pudo conectar tu cuenta de Steam. Volvé a intentar.";
}

JsonPtr ParseBytes(const std::vector<std::uint8_t>& bytes)
{
    return JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The refusal's "error" text; a body that is not JSON names no code.
std::optional<std::string> RefusalCode(const std::vector<std::uint8_t>& bytes)
{
    JsonPtr error;
    try {
        error = ParseBytes(bytes);
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
    // JSON of another shape, such as an array or a numeric "error", also names no code, so the
    // caller still reports a refusal and not a type failure.
    if (!error || !error->IsObject()) return std::nullopt;
    const JsonNode* code = error->Get("error");
    if (!code || !code->IsString()) return std::nullopt;
    return code->GetString();
}

bool IsText(const JsonNode* node, std::string_view expected)
{
    return node && node->IsString() && node->GetString() == expected;
}

} // namespace

JsonPtr NativeServiceClient::SteamExchange(const SteamWebTicket& ticket, bool link, const CancellationToken& cancel)
{
    if (!settings_.MatchmakerUrl) throw IoError("El acceso con Steam todavía no está configurado.");
    if (!WellFormed(ticket)) throw IoError("Steam devolvió una credencial inválida.");

    const std::string address = Url::Resolve(*settings_.MatchmakerUrl, NativeRoutes::SteamAuth).AbsoluteUri();
    // Request may put a legacy key in Authorization even when link is false, so leaving out the
    // session's token does not by itself leave the header empty.
    HttpRequest request = Request("POST", address, link);
    // A sign-in speaks for no one yet; only a link carries the session's token.
    if (!link) request.Headers.Remove("Authorization");
    JsonPtr body = JsonNode::Object();
    body->Set("appId", ticket.AppId);
    body->Set("ticket", ticket.Ticket);
    body->Set("action", link ? "link" : "login");
    request.Content = JsonWriter::Compact(body.get());
    request.Headers.Set("Content-Type", "application/json; charset=utf-8");

    // Sent once and without SendAuthenticated: a 401 here neither renews the session nor repeats
    // the ticket, and becomes a refusal message like other failed statuses.
    HttpResponse response = Send(std::move(request), cancel);
    if (!response.IsSuccessStatusCode())
        throw IoError(RefusalMessage(RefusalCode(ReadLimited(response, StorefrontErrorLimit, cancel))));

    JsonPtr reply = ParseBytes(ReadLimited(response, StorefrontReplyLimit, cancel));
    if (!reply) throw IoError("Respuesta de Steam inválida.");
    if (!reply->IsObject() || !IsText(reply->Get("steamId"), ticket.SteamId))
        throw IoError("Steam respondió para otra cuenta.");
    return reply;
}

void NativeServiceClient::SteamSignIn(const SteamWebTicket& ticket, const CancellationToken& cancel)
{
    // Held until AcceptReply is done, so no other holder of the turn can set a session after the
    // check for a signed-in user.
    SessionTurn turn(sessionSemaphore_, cancel);
    if (UserId()) throw IoError("Cerrá sesión antes de entrar con otra cuenta.");
    Verify(cancel);
    const JsonPtr reply = SteamExchange(ticket, false, cancel);

    const JsonNode* user = reply->Get("user");
    const JsonNode* id = user && user->IsObject() ? user->Get("id") : nullptr;
    const JsonNode* refresh = reply->Get("refresh_token");
    // Checked before the stored item is deleted: a reply without a GUID user id or with a blank
    // refresh token leaves that item as it was.
    if (!id || !id->IsString() || !Guid::TryParse(id->GetString()) || !refresh || !refresh->IsString() ||
        Text::IsNullOrWhiteSpace(refresh->GetString()))
        throw IoError("Steam no devolvió una sesión válida.");

    // A storefront session lasts while the program runs; nothing remembered earlier survives it.
    if (store_) {
        const std::unique_ptr<FileLock> storeTurn = StoreTurn(cancel);
        store_->Delete();
    }
    // Passing the Steam id makes AcceptReply record the link together with the tokens, under one
    // lock.
    AcceptReply(*reply, false, ticket.SteamId);
}

void NativeServiceClient::LinkSteam(const SteamWebTicket& ticket, const CancellationToken& cancel)
{
    // EnsureSession takes the turn itself when a renewal is due, so it has to run before this
    // method takes it.
    EnsureSession(cancel);
    SessionTurn turn(sessionSemaphore_, cancel);
    const std::optional<std::string> userId = UserId();
    if (!userId) throw IoError("Iniciá sesión en la cuenta que querés conservar.");
    Verify(cancel);
    const JsonPtr reply = SteamExchange(ticket, true, cancel);

    const JsonNode* linked = reply->Get("linked");
    // The link counts only if the reply says so with a boolean true and names the user read before
    // the exchange.
    if (!linked || !linked->IsBoolean() || !linked->GetBoolean() || !IsText(reply->Get("userId"), *userId))
        throw IoError("No se pudo confirmar la vinculación de tu cuenta.");

    std::lock_guard lock(sessionLock_);
    // A sign-out meanwhile leaves nothing to mark.
    if (session_.UserId == userId) session_.LinkedStorefrontId = ticket.SteamId;
}

} // namespace kitmoor

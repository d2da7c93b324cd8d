#include "services/NativeServiceClient.h"

#include "support/Errors.h"
#include "support/Tasks.h"
#include "support/Text.h"

#include <algorithm>
#include <exception>

namespace kitmoor {

namespace {

// A member's text; absent or null is none, another kind is the JSON model's failure.
std::optional<std::string> MemberText(const JsonNode& object, std::string_view key)
{
    const JsonNode* node = object.Get(key);
    if (!node) return std::nullopt;
    return node->GetString();
}

bool IsBlank(const std::optional<std::string>& text)
{
    return !text || Text::IsNullOrWhiteSpace(*text);
}

JsonPtr Credentials(std::string_view email, std::string_view password)
{
    JsonPtr body = JsonNode::Object();
    body->Set("email", email);
    body->Set("password", password);
    return body;
}

bool HasText(const JsonNode& object, std::string_view key, std::string_view expected)
{
    const std::optional<std::string> text = MemberText(object, key);
    return text && *text == expected;
}

// A key ring may answer slowly or hang; the caller only waits, and wakes on cancellation. The
// reader has a worker of its own: a restore that itself runs on the shared pool must not wait
// for a job queued behind it there.
std::optional<std::string> ReadStoredSecret(std::shared_ptr<ISessionStore> store, const CancellationToken& cancel)
{
    static TaskPool reader(1);
    const Task<std::optional<std::string>> read =
        reader.Run([store = std::move(store)](const CancellationToken&) { return store->Read(); });
    read.Wait(cancel);
    return read.Result();
}

} // namespace

void NativeServiceClient::AcceptSession(const JsonNode& reply)
{
    bool remember = false;
    {
        std::lock_guard lock(sessionLock_);
        remember = session_.Remember;
    }
    AcceptReply(reply, remember, std::nullopt);
}

void NativeServiceClient::AcceptReply(const JsonNode& reply, bool remember,
                                      const std::optional<std::string>& storefrontId)
{
    const JsonNode* user = reply.Get("user");
    std::optional<std::string> accessToken = MemberText(reply, "access_token");
    std::optional<std::string> userId = user ? MemberText(*user, "id") : std::nullopt;
    if (IsBlank(accessToken) || IsBlank(userId)) throw IoError("El servicio no devolvió una sesión válida.");
    std::optional<std::string> refreshToken = MemberText(reply, "refresh_token");
    std::optional<std::string> email = user ? MemberText(*user, "email") : std::nullopt;

    double lifetime = DefaultTokenLifetime;
    if (const JsonNode* expiresIn = reply.Get("expires_in"))
        lifetime = std::clamp(expiresIn->GetDouble(), MinTokenLifetime, MaxTokenLifetime);
    const auto expiry = clock_->GetUtcNow() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                  std::chrono::duration<double>(lifetime));

    remember = remember && store_;
    {
        // A notice from an earlier acceptance must not outlive this one, even when remembering
        // fails it.
        std::lock_guard lock(sessionLock_);
        sessionNotice_.reset();
    }
    std::optional<std::string> notice;
    if (remember) {
        // Not being remembered is no reason to refuse the session; a secret the store may never
        // keep is, and that one is no IoError.
        try {
            if (IsBlank(refreshToken)) throw IoError("El servicio no devolvió una sesión renovable.");
            store_->Write(*refreshToken);
        } catch (const IoError& error) {
            notice = std::string("Sesión iniciada, pero no se pudo recordar. ") + error.what();
        }
    }

    std::lock_guard lock(sessionLock_);
    if (storefrontId) {
        session_.LinkedStorefrontId = storefrontId;
    } else if (session_.UserId != userId) {
        // Another account's storefront link is not this account's.
        session_.LinkedStorefrontId.reset();
    }
    session_.AccessToken = std::move(accessToken);
    session_.UserId = std::move(userId);
    session_.RefreshToken = std::move(refreshToken);
    session_.Email = std::move(email);
    session_.Expiry = expiry;
    session_.Remember = remember;
    sessionNotice_ = std::move(notice);
}

JsonPtr NativeServiceClient::RefreshGrant(const std::string& refreshToken, const CancellationToken& cancel)
{
    JsonPtr body = JsonNode::Object();
    body->Set("refresh_token", refreshToken);
    return Json("POST", NativeRoutes::RefreshGrant, body.get(), cancel);
}

void NativeServiceClient::RefreshSession(const CancellationToken& cancel)
{
    std::optional<std::string> refreshToken;
    std::optional<std::string> userId;
    bool remember = false;
    {
        std::lock_guard lock(sessionLock_);
        refreshToken = session_.RefreshToken;
        userId = session_.UserId;
        remember = session_.Remember;
    }
    if (!refreshToken) throw InvalidOperationError("There is no session to renew.");

    if (remember && store_) {
        // Another process may have renewed this session since, which spent the token here; a
        // backend that tells a reuse revokes the whole session for it, the other process's too.
        std::optional<std::string> stored;
        try {
            stored = ReadStoredSecret(store_, cancel);
        } catch (const IoError&) {
            // Unreadable: the session's own token is all there is to go on.
        }
        if (!IsBlank(stored) && *stored != *refreshToken) {
            const std::optional<bool> ours = RenewStored(*stored, userId, cancel);
            if (ours == true) return;
            if (ours == false) {
                // The item is another account's now, and stays so: this session goes on unremembered.
                remember = false;
                std::lock_guard lock(sessionLock_);
                session_.Remember = false;
            }
        }
    }

    JsonPtr reply;
    try {
        reply = RefreshGrant(*refreshToken, cancel);
    } catch (const NativeAuthException& error) {
        // Anything else is passing: the session and the stored item stay for a later attempt.
        if (!error.InvalidRefresh()) throw;
        if (TakeOverStoredSession(*refreshToken, cancel)) return;
        throw IoError("La sesión guardada venció o fue revocada. Iniciá sesión nuevamente.");
    }
    AcceptReply(*reply, remember, std::nullopt);
}

std::optional<bool> NativeServiceClient::RenewStored(const std::string& stored, const std::optional<std::string>& userId,
                                                     const CancellationToken& cancel)
{
    JsonPtr reply;
    try {
        reply = RefreshGrant(stored, cancel);
    } catch (const NativeAuthException& error) {
        if (!error.InvalidRefresh()) throw;
        return std::nullopt;
    }
    const JsonNode* user = reply->Get("user");
    if (!userId || (user && MemberText(*user, "id") == userId)) {
        AcceptReply(*reply, true, std::nullopt);
        return true;
    }
    // Another account signed in since: its stored token was spent here, so the renewed one
    // replaces it. A key ring that refuses it loses that account's item, which is no failure of
    // this session's.
    const std::optional<std::string> renewed = MemberText(*reply, "refresh_token");
    try {
        if (!IsBlank(renewed)) store_->Write(*renewed);
    } catch (const IoError&) {
    }
    return false;
}

bool NativeServiceClient::RecoverRefusedSession(const std::optional<std::string>& authorization,
                                                const std::optional<std::string>& speaker,
                                                const CancellationToken& cancel)
{
    SessionTurn turn(sessionSemaphore_, cancel);
    std::optional<std::string> refreshToken;
    {
        std::lock_guard lock(sessionLock_);
        // Only the session this request spoke for ends: a request that carried the key, or
        // another account's session since, must not end the session there is now.
        if (!speaker || !session_.AccessToken || session_.UserId != speaker) return false;
        // Renewed or taken over meanwhile, here or by a request refused beside this one: the
        // refusal was for the old token, and this request goes again with the new one.
        if (authorization != "Bearer " + *session_.AccessToken) return true;
        refreshToken = session_.RefreshToken;
    }
    if (refreshToken) return TakeOverStoredSession(*refreshToken, cancel);
    ClearSession();
    return false;
}

bool NativeServiceClient::TakeOverStoredSession(const std::string& spent, const CancellationToken& cancel)
{
    std::optional<std::string> userId;
    bool remember = false;
    {
        std::lock_guard lock(sessionLock_);
        userId = session_.UserId;
        remember = session_.Remember;
    }
    // A session that was never remembered has no item here: the stored one is another sign-in's.
    if (!remember || !store_) {
        ClearSession();
        return false;
    }

    std::string last = spent;
    std::optional<std::string> stored;
    try {
        stored = ReadStoredSecret(store_, cancel);
    } catch (const IoError&) {
        // Without knowing what the item holds, it stays.
        ClearSession();
        return false;
    }
    if (!IsBlank(stored) && *stored != spent) {
        const std::optional<bool> ours = RenewStored(*stored, userId, cancel);
        if (ours == true) return true;
        if (ours == false) {
            // Another account's item stays, and this session ends.
            ClearSession();
            return false;
        }
        last = *stored;
    }
    ClearSession();
    store_->DeleteIf(last);
    return false;
}

bool NativeServiceClient::RestoreSession(const CancellationToken& cancel)
{
    if (!store_) return false;
    SessionTurn turn(sessionSemaphore_, cancel);
    if (UserId()) return true;

    const std::optional<std::string> secret = ReadStoredSecret(store_, cancel);
    if (IsBlank(secret)) return false;
    Verify(cancel);
    {
        std::lock_guard lock(sessionLock_);
        session_.RefreshToken = *secret;
        session_.Remember = true;
    }
    RefreshSession(cancel);
    return true;
}

void NativeServiceClient::EndSession(const CancellationToken& cancel)
{
    SessionTurn turn(sessionSemaphore_, cancel);
    std::exception_ptr failure;
    bool confirmed = true;
    try {
        bool signedIn = false;
        {
            std::lock_guard lock(sessionLock_);
            signedIn = session_.AccessToken.has_value();
        }
        if (signedIn) {
            HttpResponse response = Send(Request("POST", NativeRoutes::Logout, true), cancel);
            ReadLimited(response, JsonReplyLimit, cancel);
            // 401: the token was no longer valid, which is what signing out wanted.
            confirmed = response.IsSuccessStatusCode() || response.Status == 401;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    ClearSession();
    try {
        if (store_) store_->Delete();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    if (!confirmed) throw IoError("Sesión eliminada de este equipo; no se pudo confirmar el cierre remoto.");
}

void NativeServiceClient::SignOut()
{
    ClearSession();
    if (store_) store_->Delete();
}

void NativeServiceClient::SignIn(std::string_view email, std::string_view password, bool remember,
                                 const CancellationToken& cancel)
{
    SessionTurn turn(sessionSemaphore_, cancel);
    Verify(cancel);
    const JsonPtr body = Credentials(email, password);
    const JsonPtr reply = Json("POST", NativeRoutes::PasswordGrant, body.get(), cancel);
    remember = remember && store_;
    // A session remembered earlier on this machine must not outlive one that is not.
    if (!remember && store_) store_->Delete();
    AcceptReply(*reply, remember, std::nullopt);
}

void NativeServiceClient::Register(std::string_view email, std::string_view password, const CancellationToken& cancel)
{
    if (!settings_.DistributionUrl)
        throw InvalidOperationError("Falta configurar el destino HTTPS de confirmación de la cuenta.");
    Verify(cancel);
    const std::string confirmation =
        Url::Resolve(*settings_.DistributionUrl, NativeRoutes::SignUpConfirmation).AbsoluteUri();
    const JsonPtr body = Credentials(email, password);
    Json("POST", std::string(NativeRoutes::SignUp) + Url::EscapeDataString(confirmation), body.get(), cancel);
}

JsonPtr NativeServiceClient::Verify(const CancellationToken& cancel)
{
    const JsonPtr empty = JsonNode::Object();
    JsonPtr info = Json("POST", NativeRoutes::Info, empty.get(), cancel);
    const auto protocolIsOne = [&] {
        const JsonNode* protocol = info->Get("protocol");
        return protocol && protocol->GetDouble() == 1.0;
    };
    // In this order, so that a backend of another product fails on its product first.
    const bool same = HasText(*info, "product", NativeServiceConfig::Product) && protocolIsOne() &&
                      HasText(*info, "instance", settings_.Instance.ToString("D")) &&
                      HasText(*info, "bucket", NativeRoutes::AssetsBucket);
    if (!same)
        throw InvalidDataError("Este servicio no corresponde a la instancia nativa configurada. Operación bloqueada.");
    instanceVerified_ = true;
    return info;
}

std::optional<std::string> NativeServiceClient::OnlineAccessToken()
{
    EnsureSession();
    std::lock_guard lock(sessionLock_);
    if (!session_.UserId) return std::nullopt;
    return session_.AccessToken;
}

} // namespace kitmoor

#include "services/NativeServiceClient.h"

#include "support/Errors.h"
#include "support/Tasks.h"
#include "support/Text.h"

#include <algorithm>
#include <exception>
#include <utility>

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

// A key ring may answer slowly or hang; the caller only waits, and wakes on cancellation. Its
// calls have one worker of their own, whatever they do: a restore that itself runs on the shared
// pool must not wait for a job queued behind it there.
TaskPool& KeyRingWorker()
{
    static TaskPool worker(1);
    return worker;
}

template <typename Work>
auto OnKeyRing(Work work, const CancellationToken& cancel)
{
    const auto read = KeyRingWorker().Run([work = std::move(work)](const CancellationToken&) { return work(); });
    read.Wait(cancel);
    return read.Result();
}

std::optional<std::string> ReadStoredSecret(std::shared_ptr<ISessionStore> store, const CancellationToken& cancel)
{
    return OnKeyRing([store = std::move(store)] { return store->Read(); }, cancel);
}

std::optional<std::string> StoredOwner(std::shared_ptr<ISessionStore> store, std::string secret,
                                       const CancellationToken& cancel)
{
    return OnKeyRing([store = std::move(store), secret = std::move(secret)] { return store->OwnerOf(secret); }, cancel);
}

bool SameOrigin(const Url& target, const Url& backend)
{
    return target.Scheme() == backend.Scheme() && target.Host() == backend.Host() && target.Port() == backend.Port();
}

constexpr const char* Revoked = "La sesión guardada venció o fue revocada. Iniciá sesión nuevamente.";
constexpr const char* Busy = "Otro proceso de Kitmoor tiene la sesión ocupada. Volvé a intentar en un momento.";
constexpr const char* Unlocked =
    "La sesión guardada se usa sin turno entre procesos: otro proceso de Kitmoor podría renovarla a la vez. ";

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
    std::optional<std::string> notice;
    {
        // A notice from an earlier acceptance must not outlive this one, even when remembering
        // fails it; one of the stored item's lock, met since, is this acceptance's.
        std::lock_guard lock(sessionLock_);
        sessionNotice_.reset();
        notice = std::exchange(unlockedNotice_, std::nullopt);
    }
    if (remember) {
        // Not being remembered is no reason to refuse the session; a secret the store may never
        // keep is, and that one is no IoError.
        try {
            if (IsBlank(refreshToken)) throw IoError("El servicio no devolvió una sesión renovable.");
            store_->WriteOwned(*refreshToken, *userId);
        } catch (const IoError& error) {
            const std::string unremembered = std::string("Sesión iniciada, pero no se pudo recordar. ") + error.what();
            notice = notice ? *notice + " " + unremembered : unremembered;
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

std::unique_ptr<FileLock> NativeServiceClient::StoreTurn(const CancellationToken& cancel, bool required)
{
    try {
        return store_->Hold(std::chrono::milliseconds(StoreTurnPatience), cancel);
    } catch (const FileBusyError&) {
        if (required) throw FileBusyError(Busy);
    } catch (const OperationCanceled&) {
        if (required) throw;
    } catch (const IoError& error) {
        // Without a folder for the lock the item is used as it was before there was one: the
        // session matters more than the exclusion. The author hears of it once.
        std::lock_guard lock(sessionLock_);
        if (!unlockedNoticed_) {
            unlockedNoticed_ = true;
            unlockedNotice_ = std::string(Unlocked) + error.what();
        }
    }
    return nullptr;
}

void NativeServiceClient::RefreshSession(const CancellationToken& cancel)
{
    std::optional<std::string> refreshToken;
    bool remember = false;
    {
        std::lock_guard lock(sessionLock_);
        refreshToken = session_.RefreshToken;
        remember = session_.Remember;
    }
    if (!refreshToken) throw InvalidOperationError("There is no session to renew.");

    if (remember && store_) {
        if (!RenewRemembered(std::nullopt, true, cancel)) throw IoError(Revoked);
        return;
    }
    JsonPtr reply;
    try {
        reply = RefreshGrant(*refreshToken, cancel);
    } catch (const NativeAuthException& error) {
        // Anything else is passing: the session stays for a later attempt. A session never
        // remembered owns no stored item.
        if (!error.InvalidRefresh()) throw;
        ClearSession();
        throw IoError(Revoked);
    }
    AcceptReply(*reply, false, std::nullopt);
}

bool NativeServiceClient::RenewRemembered(std::optional<std::string> refused, bool mayEnd,
                                          const CancellationToken& cancel)
{
    std::optional<std::string> own;
    std::optional<std::string> userId;
    {
        std::lock_guard lock(sessionLock_);
        own = session_.RefreshToken;
        userId = session_.UserId;
    }
    std::unique_ptr<FileLock> turn;
    try {
        turn = StoreTurn(cancel, true);
    } catch (const FileBusyError&) {
        // A refusal that ends nothing stays its request's own failure.
        if (mayEnd) throw;
        return false;
    }
    const auto end = [&](const std::optional<std::string>& spent) {
        if (!mayEnd) return false;
        ClearSession();
        // Under the lock no other process is about to replace it.
        if (spent) store_->DeleteIf(*spent);
        return false;
    };
    // An item that named no account turned out to be another's.
    bool foreign = false;
    for (int round = 1;; ++round) {
        std::optional<std::string> stored;
        try {
            stored = ReadStoredSecret(store_, cancel);
        } catch (const IoError&) {
            // Without knowing what the item holds it stays; the session's own token is all there
            // is to go on, unless that one is spent.
            if (refused) return end(std::nullopt);
        }
        std::string candidate;
        bool remember = true;
        if (IsBlank(stored)) {
            if (refused || !own) return end(std::nullopt);
            candidate = *own;
        } else if (*stored == refused) {
            return end(stored);
        } else if (*stored == own) {
            candidate = *own;
        } else if (const std::optional<std::string> owner = foreign ? std::nullopt : StoredOwner(store_, *stored, cancel);
                   foreign || (owner && userId && owner != userId)) {
            // Another account's item is neither renewed nor deleted: this session goes on
            // unremembered, or ends.
            if (refused || !own) return end(std::nullopt);
            candidate = *own;
            remember = false;
        } else {
            candidate = *stored;
        }

        JsonPtr reply;
        try {
            reply = RefreshGrant(candidate, cancel);
        } catch (const NativeAuthException& error) {
            if (!error.InvalidRefresh()) throw;
            // Under the lock a refusal means the token is spent; the item is read again in case a
            // writer that takes no lock changed it.
            refused = candidate;
            if (round < StoredRounds) continue;
            return end(remember ? std::optional<std::string>(candidate) : std::nullopt);
        }
        const JsonNode* user = reply->Get("user");
        const std::optional<std::string> renewedUser = user ? MemberText(*user, "id") : std::nullopt;
        if (remember && userId && candidate != own && renewedUser != userId) {
            // Only an item that named no account gets here: it was spent, so its renewal replaces
            // it. A key ring that refuses it loses that account's item, not this session's.
            foreign = true;
            const std::optional<std::string> renewed = MemberText(*reply, "refresh_token");
            try {
                if (!IsBlank(renewed) && !IsBlank(renewedUser)) store_->WriteOwned(*renewed, *renewedUser);
            } catch (const IoError&) {
            }
            continue;
        }
        AcceptReply(*reply, remember, std::nullopt);
        return true;
    }
}

bool NativeServiceClient::RecoverRefusedSession(const std::optional<std::string>& authorization,
                                                const std::optional<std::string>& speaker, bool mayEnd,
                                                const CancellationToken& cancel)
{
    SessionTurn turn(sessionSemaphore_, cancel);
    std::optional<std::string> refreshToken;
    bool remember = false;
    {
        std::lock_guard lock(sessionLock_);
        // Only the session this request spoke for ends: a request that carried the key, or
        // another account's session since, must not end the session there is now.
        if (!speaker || !session_.AccessToken || session_.UserId != speaker) return false;
        // Renewed or taken over meanwhile, here or by a request refused beside this one: the
        // refusal was for the old token, and this request goes again with the new one.
        if (authorization != "Bearer " + *session_.AccessToken) return true;
        refreshToken = session_.RefreshToken;
        remember = session_.Remember;
    }
    // A session that was never remembered has no item here: the stored one is another sign-in's.
    if (!refreshToken || !remember || !store_) {
        if (mayEnd) ClearSession();
        return false;
    }
    // The access token was refused: the session's refresh token counts as spent, and only a
    // newer stored one of this account can take over.
    return RenewRemembered(refreshToken, mayEnd, cancel);
}

HttpResponse NativeServiceClient::SendAuthenticated(const RequestBuilder& build, const CancellationToken& cancel)
{
    for (int attempt = 1;; ++attempt) {
        std::optional<std::string> speaker;
        HttpRequest request = build(&speaker);
        // Kept to tell, on a 401, which token the request carried.
        const std::optional<std::string> authorization = request.Headers.Get("Authorization");
        // Only the backend's own refusal tells that the session is dead; another origin (the
        // distribution mirror) may refuse for reasons of its own.
        const bool backend = SameOrigin(request.Target, settings_.Url);
        HttpResponse response = Send(std::move(request), cancel);
        // A refused request was not carried out, so it may go again with the session taken over;
        // a refusal of the last attempt still ends a session that nobody renewed.
        if (response.Status != 401) return response;
        if (!RecoverRefusedSession(authorization, speaker, backend, cancel) || attempt >= MaxTakeovers) return response;
    }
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
        if (store_) {
            const std::unique_ptr<FileLock> storeTurn = StoreTurn(cancel);
            store_->Delete();
        }
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    if (!confirmed) throw IoError("Sesión eliminada de este equipo; no se pudo confirmar el cierre remoto.");
}

void NativeServiceClient::SignOut()
{
    ClearSession();
    if (!store_) return;
    // A renewal in another process must not store its token again after this delete.
    const std::unique_ptr<FileLock> turn = StoreTurn({});
    store_->Delete();
}

void NativeServiceClient::SignIn(std::string_view email, std::string_view password, bool remember,
                                 const CancellationToken& cancel)
{
    SessionTurn turn(sessionSemaphore_, cancel);
    Verify(cancel);
    const JsonPtr body = Credentials(email, password);
    const JsonPtr reply = Json("POST", NativeRoutes::PasswordGrant, body.get(), cancel);
    remember = remember && store_;
    // A renewal in another process must not store the earlier session over this one.
    const std::unique_ptr<FileLock> storeTurn = store_ ? StoreTurn(cancel) : nullptr;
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

/*
 * Builds the client's requests, sends them, reads replies up to a size limit and turns refusals
 * into typed exceptions. Json is the main path: it renews a session that is due, lets Request
 * attach the token, sends, and ends in ReadReply or Refuse. Two guards protect the session:
 * sessionLock_ is held briefly around its fields, while the session turn spans a whole renewal,
 * network calls included. Where both are needed, the turn is taken first.
 */
#include "services/NativeServiceClient.h"

#include "services/BoundedBodyReader.h"
#include "services/CurlHttpTransport.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <exception>

namespace kitmoor {

namespace {

// Lets the constructor check the settings inside its initializer list, so a failure in Validate
// leaves no client behind.
NativeServiceConfig Validated(NativeServiceConfig settings)
{
    settings.Validate();
    return settings;
}

std::shared_ptr<HttpTransport> TransportOrDefault(std::shared_ptr<HttpTransport> transport)
{
    if (transport) return transport;
    return CurlHttpTransport::Trusted();
}

std::shared_ptr<const UtcClock> ClockOrDefault(std::shared_ptr<const UtcClock> clock)
{
    if (clock) return clock;
    // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing, so
    // the system clock is never deleted through it.
    return std::shared_ptr<const UtcClock>(std::shared_ptr<const UtcClock>(), &UtcClock::System());
}

JsonPtr ParseBody(const std::vector<std::uint8_t>& bytes)
{
    return JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The text of a member: a string as it is, a number as its JSON text; anything else is none.
std::optional<std::string> CodeText(const JsonNode* root, std::string_view key)
{
    if (!root || !root->IsObject()) return std::nullopt;
    const JsonNode* node = root->Get(key);
    if (!node) return std::nullopt;
    if (node->IsString()) return node->GetString();
    if (node->IsNumber()) return node->NumberText();
    return std::nullopt;
}

bool IsConflictCode(const JsonNode* root)
{
    // Only the string "40001" is a conflict. The number 40001 is not, although CodeText would
    // accept either kind.
    if (!root || !root->IsObject()) return false;
    const JsonNode* code = root->Get("code");
    return code && code->IsString() && code->GetString() == "40001";
}

constexpr const char* TooLarge = "Respuesta demasiado grande";

} // namespace

NativeServiceClient::NativeServiceClient(NativeServiceConfig settings, std::shared_ptr<HttpTransport> transport,
                                         std::shared_ptr<ISessionStore> store, std::shared_ptr<const UtcClock> clock,
                                         std::optional<std::chrono::steady_clock::duration> timeout)
    : store_(std::move(store)), clock_(ClockOrDefault(std::move(clock))), settings_(Validated(std::move(settings))),
      http_(TransportOrDefault(std::move(transport)), timeout.value_or(DefaultTimeout))
{
    // Set once as a default header, so Request has to deal only with Authorization.
    http_.SetDefaultHeader("apikey", settings_.PublishableKey);
}

NativeServiceClient::~NativeServiceClient()
{
    Dispose();
}

HttpRequest NativeServiceClient::Request(std::string_view method, std::string_view path, bool authenticated,
                                         const std::optional<std::string>& expectedUser,
                                         std::optional<std::string>* speaker)
{
    // The user check and the reading of the token share one lock, so a request meant for
    // expectedUser cannot pick up the token of an account that signed in between.
    std::lock_guard lock(sessionLock_);
    if (expectedUser && session_.UserId != expectedUser)
        throw IoError("La sesión cambió. Los cambios siguen guardados en este equipo.");

    HttpRequest request(std::string(method), path.empty() ? settings_.Url : Url::Resolve(settings_.Url, path));
    // Without an access token an authenticated request falls back to the key, if that is a legacy
    // one. The speaker then stays unset, and RecoverRefusedSession ends no session over its
    // refusal.
    if (authenticated && session_.AccessToken) {
        request.Headers.Set("Authorization", "Bearer " + *session_.AccessToken);
        if (speaker) *speaker = session_.UserId;
    } else if (std::string_view(settings_.PublishableKey).starts_with(NativeServiceConfig::LegacyTokenPrefix)) {
        // A legacy token key is also the bearer; a publishable key travels in "apikey" only.
        request.Headers.Set("Authorization", "Bearer " + settings_.PublishableKey);
    }
    return request;
}

// A single attempt with no recovery on 401. EndSession and SteamExchange use it while holding the
// session turn, which SendAuthenticated would try to take itself when refused.
HttpResponse NativeServiceClient::Send(HttpRequest request, const CancellationToken& cancel)
{
    return http_.Send(std::move(request), cancel);
}

JsonPtr NativeServiceClient::Json(std::string_view method, std::string_view path, const JsonNode* body,
                                  const CancellationToken& cancel, bool authenticated,
                                  const std::optional<std::string>& expectedUser)
{
    if (authenticated) EnsureSession(cancel);
    // A builder and not a finished request, because SendAuthenticated may go again after a
    // takeover: each attempt then reads the current token and checks expectedUser anew.
    const RequestBuilder build = [&](std::optional<std::string>* speaker) {
        HttpRequest request = Request(method, path, authenticated, expectedUser, speaker);
        if (body) {
            request.Content = JsonWriter::Compact(body);
            request.Headers.Set("Content-Type", "application/json; charset=utf-8");
        }
        return request;
    };
    HttpResponse response = authenticated ? SendAuthenticated(build, cancel) : Send(build(nullptr), cancel);
    if (response.IsSuccessStatusCode()) return ReadReply(response, cancel);
    // Refuse throws on every path, so nothing is returned from here.
    Refuse(path, response, cancel);
}

JsonPtr NativeServiceClient::ReadReply(HttpResponse& response, const CancellationToken& cancel)
{
    const std::vector<std::uint8_t> bytes = ReadLimited(response, JsonReplyLimit, cancel);
    // An empty body and a null parse result both become an empty object, so callers can look up
    // members without a null check.
    if (bytes.empty()) return JsonNode::Object();
    JsonPtr node = ParseBody(bytes);
    return node ? std::move(node) : JsonNode::Object();
}

JsonPtr NativeServiceClient::ReadErrorBody(HttpResponse& response, const CancellationToken& cancel)
{
    return ParseBody(ReadLimited(response, ErrorBodyLimit, cancel));
}

void NativeServiceClient::Refuse(std::string_view path, HttpResponse& response, const CancellationToken& cancel)
{
    if (path == NativeRoutes::SaveProfile) {
        if (IsConflictCode(ReadErrorBody(response, cancel).get())) throw NativeProfileConflictException();
    } else if (path == NativeRoutes::SavePromotions || path == NativeRoutes::PublishPromotions) {
        // A refusal without a readable body keeps its status: a bare 409 is the revision conflict.
        const JsonPtr error = ReadOptionalErrorBody(response, cancel);
        // A readable body decides over the status: code "40001" is a conflict even with status
        // 400, while a 409 with another code is not. Only without a body does the 409 itself
        // count.
        if (error ? IsConflictCode(error.get()) : response.Status == 409) throw NativePromotionConflictException();
    }

    if (path.starts_with(NativeRoutes::AuthPrefix)) {
        const JsonPtr error = ReadErrorBody(response, cancel);
        std::optional<std::string> code = CodeText(error.get(), "error_code");
        if (!code) code = CodeText(error.get(), "code");
        // RefreshSession and RenewRemembered catch this type and ask InvalidRefresh whether the
        // token is spent or the failure is passing, so auth refusals must keep both status and
        // code.
        throw NativeAuthException(response.Status, std::move(code));
    }
    // A refused draft save carries the backend's code, so that the draft sync tells a changed draft
    // from any other refusal by type rather than by the text of the message.
    std::optional<std::string> code;
    if (path == NativeRoutes::SaveDraft) code = CodeText(ReadOptionalErrorBody(response, cancel).get(), "code");
    throw NativeRefusalException(response.Status, std::string(path), std::move(code));
}

JsonPtr NativeServiceClient::ReadOptionalErrorBody(HttpResponse& response, const CancellationToken& cancel)
{
    // The status alone still tells the refusal, so an empty, oversized or non-JSON body only
    // means "no code".
    try {
        return ReadErrorBody(response, cancel);
    } catch (const InvalidDataError&) {
        // Null tells Refuse that there was nothing to read. A stalled download also ends here,
        // since ReadLimited turns it into an IoError.
        return nullptr;
    } catch (const IoError&) {
        return nullptr;
    }
}

std::vector<std::uint8_t> NativeServiceClient::ReadLimited(HttpResponse& response, std::size_t limit,
                                                           const CancellationToken& cancel,
                                                           const std::function<void(std::size_t)>& progress)
{
    std::optional<std::vector<std::uint8_t>> bytes;
    try {
        bytes = ReadBoundedBody(response, {.Cap = limit, .Chunk = ReadChunkSize, .Stall = http_.Timeout()}, cancel,
                                progress);
    } catch (const OperationCanceled& stopped) {
        // A deadline while the caller's token holds is the stall; the cancellation stays the
        // cause, so retries see a transient failure.
        if (stopped.TimedOut() && !cancel.IsCancellationRequested())
            std::throw_with_nested(IoError("La conexión dejó de responder durante la descarga. Reintentá; tus "
                                           "cambios locales se conservan."));
        // A cancellation by the caller passes on unchanged, so it is not mistaken for a connection
        // failure.
        throw;
    }
    // No value means the body went over the limit; an empty body is a value with zero bytes, which
    // ReadReply accepts.
    if (!bytes) throw IoError(TooLarge);
    return std::move(*bytes);
}

bool NativeServiceClient::TransientStatus(int status)
{
    // 401 and 409 are left out: the first goes through session recovery, the second can mean a
    // revision conflict, and neither is cured by sending the same request again.
    switch (status) {
    case 408: case 429: case 500: case 502: case 503: case 504: return true;
    default: return false;
    }
}

void NativeServiceClient::Dispose()
{
    // Clears the session in memory only; a remembered item stays in the store for a later
    // RestoreSession.
    ClearSession();
    http_.Dispose();
}

void NativeServiceClient::ClearSession()
{
    std::lock_guard lock(sessionLock_);
    ClearSessionLocked();
}

// The caller must already hold sessionLock_. Expiry keeps its old value, which RenewalDue does not
// reach while there is no user id, and a session notice stays readable.
void NativeServiceClient::ClearSessionLocked()
{
    session_.AccessToken.reset();
    session_.RefreshToken.reset();
    session_.UserId.reset();
    session_.Email.reset();
    session_.LinkedStorefrontId.reset();
    session_.Remember = false;
}

bool NativeServiceClient::RenewalDue() const
{
    std::lock_guard lock(sessionLock_);
    if (!session_.UserId || !session_.RefreshToken) return false;
    // Due as soon as the remaining time is no longer than the margin. With a margin of 60 seconds,
    // a token with 61 left is kept and one with exactly 60 left is renewed.
    return !(clock_->GetUtcNow() + RenewalMargin < session_.Expiry);
}

void NativeServiceClient::EnsureSession(const CancellationToken& cancel)
{
    // Checked first without the turn, so requests with a fresh token do not queue behind a
    // renewal. RefreshSession takes no turn of its own and relies on the one taken here.
    if (!RenewalDue()) return;
    SessionTurn turn(sessionSemaphore_, cancel);
    // A concurrent caller may have renewed while this one waited.
    if (RenewalDue()) RefreshSession(cancel);
}

std::optional<std::string> NativeServiceClient::UserId() const
{
    // Returns a copy made under the lock. The session may change right afterwards, so code that
    // must act on the same user compares again, as LinkSteam does.
    std::lock_guard lock(sessionLock_);
    return session_.UserId;
}

std::optional<std::string> NativeServiceClient::Email() const
{
    std::lock_guard lock(sessionLock_);
    return session_.Email;
}

std::optional<std::string> NativeServiceClient::SessionNotice() const
{
    // Each AcceptReply that gets past its reply checks replaces the notice, so it speaks of the
    // latest accepted session.
    std::lock_guard lock(sessionLock_);
    return sessionNotice_;
}

std::optional<std::string> NativeServiceClient::LinkedStorefrontId() const
{
    std::lock_guard lock(sessionLock_);
    return session_.LinkedStorefrontId;
}

} // namespace kitmoor

/*
 * Turns a matchmaking grant into the address of a match server by creating a ticket over HTTPS,
 * polling it and reading the assignment. The constructor checks the grant and keeps its base
 * address, token and search body. Find then runs the exchanges through Request, checks replies
 * with TicketId and ParseAssignment, and hands a ticket it must abandon to DeleteTicket. Time is
 * bounded twice: by a budget inside each Request and by a longer one over the polling, whose token
 * feeds the inner one.
 */
#include "shared/online/play/EdgegapTickets.h"

#include "services/BoundedBodyReader.h"
#include "services/CurlHttpTransport.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "shared/online/play/NativeMatchmakingClient.h"
#include "shared/online/play/ReplyMembers.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Tasks.h"
#include "support/Text.h"

#include <exception>

namespace kitmoor {

namespace {

constexpr const char* Unavailable = "Online temporalmente no disponible. Volvé a intentar más tarde.";
constexpr const char* Searching = "BUSCANDO PILOTOS EN EDGEGAP…";
constexpr const char* Preparing = "PARTIDA ENCONTRADA · PREPARANDO SERVIDOR…";
constexpr const char* BadPort = "El puerto de Edgegap requiere WS con TLS Upgrade.";

enum HttpStatus : int {
    NotFound = 404,
    Conflict = 409,
    Gone = 410,
    TooManyRequests = 429,
    ServerError = 500,
};

// The token becomes a header value as it stands, so control characters are refused; a line break
// would end the header early. Length is counted in UTF-16 units, 8 to 4096 inclusive, so a
// character beyond U+FFFF counts as two.
bool ValidToken(const std::string* token)
{
    if (!token) return false;
    const std::u16string units = Text::ToUtf16(*token);
    if (units.size() < 8 || units.size() > 4096) return false;
    for (const char16_t unit : units)
        if (unit < 0x20 || (unit >= 0x7f && unit <= 0x9f)) return false;
    return true;
}

// Each function is filled in on its own, so a caller may supply only one of them and neither is
// ever called empty.
EdgegapTickets::Timing Completed(EdgegapTickets::Timing timing)
{
    if (!timing.Wait)
        timing.Wait = [](std::chrono::milliseconds pause, const CancellationToken& cancel) {
            Tasks::Delay(pause, cancel);
        };
    if (!timing.Now) timing.Now = [] { return std::chrono::steady_clock::now(); };
    return timing;
}

// A deadline both as a timer, for a request in flight, and on the timing's clock, checked
// between steps.
class Budget {
public:
    // The clock is kept by reference and must outlive the budget; both uses pass timing_.Now of
    // the running object.
    Budget(const CancellationToken& cancel, const EdgegapTickets::Clock& now, std::chrono::seconds length)
        : source_(cancel), now_(now), end_(now() + length)
    {
        source_.CancelAfter(length);
    }
    CancellationToken Token() const { return source_.Token(); }
    // Throws OperationCanceled when the caller cancelled or the budget is spent.
    void Check() const
    {
        // A spent clock goes through the same source as the timer, so the token already handed to
        // requests and waits is stopped as well.
        if (now_() >= end_) source_.CancelAfter(std::chrono::steady_clock::duration::zero());
        source_.Token().ThrowIfCancellationRequested();
    }

private:
    mutable CancellationSource source_;
    const EdgegapTickets::Clock& now_;
    std::chrono::steady_clock::time_point end_;
};

// For example, 503 gives the general text, while 403 falls to the last one and shows its code.
std::string FailureText(int status)
{
    if (status == NotFound || status == Gone || status >= ServerError) return Unavailable;
    if (status == TooManyRequests)
        return "Hay muchas búsquedas en este momento. Esperá unos segundos y volvé a intentar.";
    return "No se pudo iniciar la búsqueda online (código " + std::to_string(status) +
           "). Volvé a intentar más tarde.";
}

// The token is sent to this address, so only a bare https origin on the default port under the
// matchmaking suffix passes. The path must be "/" so that "tickets" resolves directly under the
// host.
Url ServiceBase(const JsonNode& grant)
{
    const std::string* text = StringMember(grant, "url");
    if (!text || text->empty()) throw InvalidDataError("Falta configurar Edgegap Matchmaker.");
    Url url = Url::Parse(*text);
    if (url.Scheme() != "https" || !url.Host().ends_with(MatchmakingDomainSuffix()) || !url.UserInfo().empty() ||
        url.AbsolutePath() != "/" || !url.IsDefaultPort() || !url.Query().empty() || !url.Fragment().empty())
        throw InvalidDataError("URL de Edgegap Matchmaker inválida.");
    return url;
}

} // namespace

std::shared_ptr<HttpClient> EdgegapTickets::SharedClient()
{
    static const std::shared_ptr<HttpClient> client =
        std::make_shared<HttpClient>(CurlHttpTransport::Trusted(), RequestTimeout);
    return client;
}

// The address is checked in the initialiser list, before the token and the body, so a grant with
// several faults reports the address first.
EdgegapTickets::EdgegapTickets(const JsonNode& grant, std::shared_ptr<HttpClient> http, Timing timing)
    : http_(http ? std::move(http) : SharedClient()), base_(ServiceBase(grant)), timing_(Completed(std::move(timing)))
{
    const std::string* token = StringMember(grant, "token");
    if (!ValidToken(token)) throw InvalidDataError("Falta el token limitado de Edgegap Matchmaker.");
    token_ = *token;
    const JsonNode* body = ObjectMember(&grant, "body");
    if (!body) throw InvalidDataError("Faltan los datos de búsqueda.");
    if (!StringOrEmpty(*body, "profile").starts_with("native-")) throw InvalidDataError("Perfil de otro juego.");
    // A copy of its own, because Find may run long after the caller's grant is gone.
    body_ = body->Clone();
}

JsonPtr EdgegapTickets::Request(std::string_view method, std::string_view path, const JsonNode* body,
                                const CancellationToken& cancel) const
{
    // One budget spans all attempts, the pauses between them and the reading of the body, so
    // retries cannot stretch an exchange past RequestBudget.
    const Budget budget(cancel, timing_.Now, RequestBudget);
    const bool deleting = method == "DELETE";
    for (int retries = 0;; ++retries) {
        budget.Check();
        // Built anew on each pass, since Send takes the request by move.
        HttpRequest request{std::string(method), Url::Resolve(base_, path)};
        request.Headers.Add("Authorization", token_);
        if (body) {
            request.Headers.Set("Content-Type", "application/json");
            request.Content = JsonWriter::Compact(body);
        }
        HttpResponse response = http_->Send(std::move(request), budget.Token());
        // The pauses double: 500, 1000, 2000 and 4000 ms for retries 0 to 3, 7.5 s in all. A fifth
        // 429 falls through and becomes an InvalidDataError.
        if (response.Status == TooManyRequests && retries < MaxRetries) {
            timing_.Wait(std::chrono::milliseconds(500 << retries), budget.Token());
            continue;
        }
        // To a delete these answers mean there is nothing left to do, so they count as finished.
        if (deleting && (response.Status == NotFound || response.Status == Conflict || response.Status == Gone))
            return JsonNode::Object();
        if (!response.IsSuccessStatusCode()) throw InvalidDataError(FailureText(response.Status));
        // Returned before the body is read, so a DELETE answered without JSON is not an error.
        if (deleting) return JsonNode::Object();

        const std::optional<std::vector<std::uint8_t>> bytes =
            ReadBoundedBody(response, {.Cap = ReplyLimit, .Chunk = ReadChunk, .Stall = std::nullopt}, budget.Token());
        if (!bytes) throw InvalidDataError("Respuesta de Edgegap demasiado grande.");
        JsonPtr reply;
        // A syntax error leaves reply null, so broken JSON and JSON that is not an object get the
        // same refusal below.
        try {
            reply = JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        } catch (const InvalidDataError&) {
        }
        if (!reply || !reply->IsObject()) throw InvalidDataError("Respuesta de Edgegap inválida.");
        return reply;
    }
}

// The id is later appended to the request path, so only ASCII letters, digits and hyphens pass; a
// slash or a question mark would change which resource is addressed.
std::string EdgegapTickets::TicketId(const JsonNode& reply)
{
    std::string id = StringOrEmpty(reply, "id");
    bool valid = id.size() >= 6 && id.size() <= 128;
    for (const char c : id)
        valid = valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-');
    if (!valid) throw InvalidDataError("Ticket de Edgegap inválido.");
    return id;
}

EdgegapAssignment EdgegapTickets::ParseAssignment(const JsonNode& reply)
{
    std::string id = TicketId(reply);
    const JsonNode* assignment = ObjectMember(&reply, "assignment");
    if (!assignment) throw InvalidDataError("Falta el servidor asignado.");
    const JsonNode* port = ObjectMember(ObjectMember(assignment, "ports"), "native-wss");
    if (!port) throw InvalidDataError("Falta el puerto native-wss.");

    // Plain WS is accepted too, because the endpoint is rebuilt as wss below whatever the port
    // says.
    const std::string protocol = Text::ToUpperInvariant(StringOrEmpty(*port, "protocol"));
    if (protocol != "WS" && protocol != "WEBSOCKET" && protocol != "WSS" && protocol != "WEBSOCKET_SECURE")
        throw InvalidDataError(BadPort);
    // Only an explicit false refuses the port; a missing flag or one that is not a boolean passes.
    // When both spellings are present, tls_upgrade decides.
    const JsonNode* upgrade = port->Get("tls_upgrade");
    if (!upgrade) upgrade = port->Get("tlsUpgrade");
    if (upgrade && upgrade->IsBoolean() && !upgrade->GetBoolean()) throw InvalidDataError(BadPort);

    std::string link = StringOrEmpty(*port, "link");
    // Without a link the address is put together from its parts: fqdn h and external 31000 give
    // https on h:31000, which ends as wss on h:31000 with the path /play.
    if (link.empty()) {
        const JsonNode* external = port->Get("external");
        link = "https://" + StringOrEmpty(*assignment, "fqdn") + ":" + (external ? external->NumberText() : "");
    }
    if (link.find("://") == std::string::npos) link = "https://" + link;

    const std::optional<Url> url = Url::TryParse(link);
    if (!url || (url->Scheme() != "https" && url->Scheme() != "wss") || !url->UserInfo().empty() ||
        (url->AbsolutePath() != "/" && url->AbsolutePath() != "/play") || !url->Query().empty() ||
        !url->Fragment().empty())
        throw InvalidDataError("Dirección de servidor inválida.");
    // Only the authority is carried over; scheme and path are fixed here, and ValidateEndpoint
    // then checks the host against the suffix.
    const std::string endpoint = NativeMatchmakingClient::ValidateEndpoint("wss://" + url->Authority() + "/play");
    return {std::move(id), endpoint, StringOrEmpty(reply, "request_id")};
}

EdgegapAssignment EdgegapTickets::Find(const std::function<void(const std::string&)>& progress,
                                       const CancellationToken& cancel) const
{
    cancel.ThrowIfCancellationRequested();
    // Declared outside the try so the handlers can tell whether a ticket exists; it stays empty
    // until TicketId has accepted the reply.
    std::string id;
    try {
        if (progress) progress(Searching);
        // The service may make the ticket whatever happens to the caller meanwhile, so creation has
        // only its own deadline; a cancellation takes effect once the id is known and deletes it.
        JsonPtr reply = Request("POST", "tickets", body_.get(), {});
        id = TicketId(*reply);
        // Starts after creation, so the time the POST took is not charged to the search. If the
        // caller cancelled meanwhile, the first Check throws and the ticket is deleted.
        const Budget search(cancel, timing_.Now, SearchBudget);
        for (;;) {
            search.Check();
            const std::string* given = StringMember(*reply, "status");
            // A reply without a status counts as still searching. An unknown status also keeps the
            // polling going, but shows the preparing text.
            const std::string status = given ? *given : "SEARCHING";
            if (status == "HOST_ASSIGNED") return ParseAssignment(*reply);
            if (status == "CANCELLED" || status == "EXPIRED" || status == "ERROR" || status == "FAILED")
                throw InvalidDataError(
                    "La búsqueda de Edgegap terminó sin asignación. Volvé a buscar una partida.");
            if (progress) progress(status == "SEARCHING" ? Searching : Preparing);
            // The POST reply is examined before the first pause, so an immediate assignment
            // returns at once. With 3 s between polls, 240 s leaves room for at most 80.
            timing_.Wait(PollInterval, search.Token());
            reply = Request("GET", "tickets/" + id, nullptr, search.Token());
            if (StringOrEmpty(*reply, "id") != id) throw InvalidDataError("Edgegap devolvió otro ticket.");
        }
    } catch (const HttpRequestError&) {
        if (!id.empty()) DeleteTicket(id);
        std::throw_with_nested(InvalidDataError(std::string(Unavailable) +
                                                " Revisá también tu conexión a internet."));
    } catch (const OperationCanceled&) {
        if (!id.empty()) DeleteTicket(id);
        // The caller's own cancellation passes through unchanged; otherwise a budget ran out,
        // which the player sees as the service being unavailable.
        if (cancel.IsCancellationRequested()) throw;
        std::throw_with_nested(InvalidDataError(Unavailable));
    } catch (...) {
        // Also reached when the assignment is refused or progress throws.
        if (!id.empty()) DeleteTicket(id);
        throw;
    }
}

// Uses a deadline of its own, because the caller's token may already be cancelled and would stop
// the DELETE before it was sent. The listed failures are swallowed so that the handler calling
// this can still report the original one.
void EdgegapTickets::DeleteTicket(const std::string& id) const
{
    try {
        CancellationSource own;
        own.CancelAfter(RequestTimeout);
        Request("DELETE", "tickets/" + id, nullptr, own.Token());
    } catch (const HttpRequestError&) {
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const OperationCanceled&) {
    }
}

} // namespace kitmoor

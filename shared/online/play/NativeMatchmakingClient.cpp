/*
 * Sends a room request to the coordinator and checks the match-server addresses handed out.
 * Request validates the address and token, posts the body through the shared client, then tests
 * size, syntax, status and product in that order before returning the reply. The client sits in a
 * mutex-guarded slot, so it can be exchanged while requests run.
 */
#include "shared/online/play/NativeMatchmakingClient.h"

#include "network/WireProtocolErrors.h"
#include "services/BoundedBodyReader.h"
#include "services/CurlHttpTransport.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "shared/online/play/ReplyMembers.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <mutex>

namespace kitmoor {

namespace {

std::mutex& ClientLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<HttpClient>& ClientSlot()
{
    static std::shared_ptr<HttpClient> client;
    return client;
}

std::shared_ptr<HttpClient> DefaultClient()
{
    return std::make_shared<HttpClient>(CurlHttpTransport::Trusted(), NativeMatchmakingClient::Timeout);
}

} // namespace

std::shared_ptr<HttpClient> NativeMatchmakingClient::Client()
{
    std::lock_guard lock(ClientLock());
    // Built on first use, and again after the slot was set to null. The returned pointer keeps a
    // replaced client alive for the request that holds it.
    if (!ClientSlot()) ClientSlot() = DefaultClient();
    return ClientSlot();
}

void NativeMatchmakingClient::ReplaceClient(std::shared_ptr<HttpClient> client)
{
    std::lock_guard lock(ClientLock());
    ClientSlot() = std::move(client);
}

JsonPtr NativeMatchmakingClient::Request(const Url& coordinator, std::string_view accessToken, const JsonNode& body,
                                         const CancellationToken& cancel)
{
    // The path must be "/" so that "session" resolves directly under the host. The port is left
    // open.
    if (coordinator.Scheme() != "https" || !coordinator.UserInfo().empty() || coordinator.AbsolutePath() != "/" ||
        !coordinator.Query().empty() || !coordinator.Fragment().empty())
        throw InvalidDataError("Coordinador online inválido.");
    if (accessToken.empty()) throw InvalidDataError("Iniciá sesión con tu cuenta para jugar online.");

    HttpRequest request("POST", Url::Resolve(coordinator, "session"));
    request.Headers.Set("Authorization", "Bearer " + std::string(accessToken));
    request.Headers.Set("Content-Type", "application/json");
    request.Content = JsonWriter::Compact(&body);

    // The time-out covers the body as well as the headers.
    CancellationSource deadline(cancel);
    deadline.CancelAfter(Timeout);
    HttpResponse response = Client()->Send(std::move(request), deadline.Token());
    const std::optional<std::vector<std::uint8_t>> bytes =
        ReadBoundedBody(response, {.Cap = ReplyLimit, .Chunk = 4096, .Stall = std::nullopt}, deadline.Token());
    if (!bytes) throw InvalidDataError("Respuesta online demasiado grande.");

    JsonPtr reply;
    try {
        reply = JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    } catch (const InvalidDataError& error) {
        // Malformed JSON gets a type of its own, apart from the refusals below, and keeps the
        // parser's text.
        throw JsonSyntaxError(error.what());
    }
    if (!reply) throw InvalidDataError("Respuesta online inválida.");
    if (!reply->IsObject()) throw InvalidDataError("Expected JSON object");

    // The status is looked at only after parsing, so the coordinator's own "error" text can reach
    // the player. An error status with a body that is not JSON therefore surfaces as a syntax
    // error.
    if (!response.IsSuccessStatusCode()) {
        const std::string* error = StringMember(*reply, "error");
        throw InvalidDataError(error ? *error : "No se pudo completar la operación online.");
    }
    const std::string* product = StringMember(*reply, "product");
    if (!product || *product != Product) throw InvalidDataError("El coordinador pertenece a otro juego.");
    return reply;
}

std::string NativeMatchmakingClient::ValidateEndpoint(std::string_view address)
{
    const std::optional<Url> url = Url::TryParse(address);
    const std::string suffix = MatchmakingDomainSuffix();
    // The host must be longer than the suffix, so the suffix alone is refused. Any port passes,
    // and the path must be exactly /play.
    const bool valid = url && url->Scheme() == "wss" && url->Host().size() > suffix.size() &&
                       url->Host().ends_with(suffix) && url->UserInfo().empty() && url->AbsolutePath() == "/play" &&
                       url->Query().empty() && url->Fragment().empty();
    if (!valid) throw InvalidDataError("Servidor asignado inválido.");
    return url->AbsoluteUri();
}

} // namespace kitmoor

#pragma once

#include "services/HttpClient.h"
#include "support/JsonNode.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace kitmoor {

// The online coordinator: room requests and the check of the match-server addresses it (or the
// ticket service) hands out. Stateless; the one HTTP client serves concurrent requests.
class NativeMatchmakingClient {
public:
    static constexpr std::chrono::seconds Timeout{12};
    static constexpr std::size_t ReplyLimit = 32768;
    static constexpr std::string_view Product = "vokra-spyre-native-matchmaking";

    // POST "session" under the coordinator; the reply object. Refusals are InvalidDataError with
    // the player's text; transport failures and the time-out pass through. Blocks: the lobby runs
    // it as a task.
    static JsonPtr Request(const Url& coordinator, std::string_view accessToken, const JsonNode& body,
                           const CancellationToken& cancel = {});

    // The address in its absolute form, or InvalidDataError "Servidor asignado inválido.".
    static std::string ValidateEndpoint(std::string_view address);

    // The process-wide client: no redirects, the 12 s time-out.
    static std::shared_ptr<HttpClient> Client();
    // Tests route requests elsewhere; null brings the default back.
    static void ReplaceClient(std::shared_ptr<HttpClient> client);
};

} // namespace kitmoor

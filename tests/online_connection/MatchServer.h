#pragma once

#include "shared/online/play/OnlineConnection.h"
#include "tests/fixtures/WebSocketTestServer.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The native server's hello; members replace the accepted ones.
inline std::string NativeHello(
    std::string_view members =
        R"("product":"vokra-spyre-native-match","protocolVersion":1,"clientCompatible":true,"minimumClientVersion":"1.0.0")")
{
    return R"({"type":"server:hello",)" + std::string(members) + "}";
}

// The hello of a server in the other mode, for the callers' version 0.1.9 and protocol 22.
inline std::string OtherHello()
{
    return R"({"type":"server:hello","protocolVersion":22,"clientCompatible":true,"minimumClientVersion":"0.1.0"})";
}

inline std::string LoopbackUrl(const testing::WebSocketTestServer& server, std::string_view pathAndQuery = "/play")
{
    return "ws://127.0.0.1:" + std::to_string(server.Port()) + std::string(pathAndQuery);
}

// As the lobby connects: native mode, the callers' versions.
inline void ConnectNative(OnlineConnection& connection, const std::string& url, std::string_view token = "",
                          const CancellationToken& cancel = {})
{
    connection.ConnectAsync(url, cancel, "0.1.9", 22, true, token);
}

inline void ConnectOther(OnlineConnection& connection, const std::string& url)
{
    connection.ConnectAsync(url, {}, "0.1.9", 22, false, "");
}

// Every event up to the queue's completion; a queue that never completes fails the wait.
inline std::vector<NetworkEvent> DrainEvents(OnlineConnection& connection,
                                             std::chrono::seconds limit = std::chrono::seconds(20))
{
    CancellationSource deadline;
    deadline.CancelAfter(limit);
    std::vector<NetworkEvent> events;
    while (std::optional<NetworkEvent> event = connection.Events().Read(deadline.Token()))
        events.push_back(std::move(*event));
    return events;
}

// The next event, waiting at most the limit.
inline NetworkEvent NextEvent(OnlineConnection& connection, std::chrono::seconds limit = std::chrono::seconds(20))
{
    CancellationSource deadline;
    deadline.CancelAfter(limit);
    std::optional<NetworkEvent> event = connection.Events().Read(deadline.Token());
    return event ? std::move(*event) : NetworkEvent{"(complete)", nullptr, std::nullopt, std::nullopt};
}

inline std::vector<std::string> Kinds(const std::vector<NetworkEvent>& events)
{
    std::vector<std::string> kinds;
    for (const NetworkEvent& event : events) kinds.push_back(event.Kind);
    return kinds;
}

inline std::string ErrorOf(const NetworkEvent& event)
{
    return event.Error.value_or("(none)");
}

} // namespace kitmoor

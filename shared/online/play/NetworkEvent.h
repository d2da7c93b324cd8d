#pragma once

#include "support/JsonNode.h"

#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

// One event of the match connection. Messages compare by identity: every event carries its own
// copy of the message.
struct NetworkEvent {
    // The message's "type" (empty when missing), "resync" or a "connection:" kind.
    std::string Kind;
    std::shared_ptr<const JsonNode> Message;
    std::optional<std::string> Error;
    // The connection clock's milliseconds when the message was complete; none on the events the
    // connection makes itself.
    std::optional<double> ReceivedAt;

    bool operator==(const NetworkEvent&) const = default;
};

} // namespace kitmoor

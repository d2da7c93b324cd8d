#pragma once

#include "support/Cancellation.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

// Trust and routing of the match sockets.
struct WebSocketOptions {
    // Trust exactly the certificates in this file instead of the system's; tests use it to trust
    // an authority they made.
    std::optional<std::filesystem::path> CaFile;
    // Tests only: "host:port:127.0.0.1:loopback-port" entries, as for the HTTPS transport, send a
    // name that resolves nowhere to a loopback server while TLS still checks the URL's host.
    std::vector<std::string> ConnectTo;
};

// One client WebSocket, ws or wss, on its own I/O thread. Every call blocks the calling thread
// until its operation ends; one read and one write may run at once. A cancellation aborts the
// socket, so the operation stops at once and the socket serves nothing more. TLS always checks
// the peer against the trust store and the URL's host name, which it also sends as SNI.
class WebSocketLink {
public:
    struct Endpoint {
        bool Secure = false;
        // Without IPv6 brackets.
        std::string Host;
        int Port = 0;
        // The Host header: the host, and the port when it is not the scheme's default.
        std::string HostHeader;
        std::string Target;
    };

    struct Frame {
        std::size_t Bytes = 0;
        bool Text = false;
        // The read ended its message.
        bool MessageDone = false;
        // The server closed; nothing was read.
        bool Closed = false;
        int CloseCode = 0;
    };

    static std::shared_ptr<WebSocketLink> Create(bool secure, const WebSocketOptions& options);
    virtual ~WebSocketLink() = default;

    // Resolves, connects, runs TLS and the upgrade. Socket failures are IoError; a cancellation is
    // OperationCanceled.
    virtual void Open(const Endpoint& endpoint, const std::vector<std::pair<std::string, std::string>>& headers,
                      const CancellationToken& cancel) = 0;
    // Up to buffer.size() bytes of the current message.
    virtual Frame Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) = 0;
    // One whole message in one frame.
    virtual void Write(std::span<const std::uint8_t> payload, bool text, const CancellationToken& cancel) = 0;
    // From any thread; pending operations end with an error.
    virtual void Abort() = 0;
    // Opened and not aborted.
    virtual bool IsOpen() const = 0;
};

} // namespace kitmoor

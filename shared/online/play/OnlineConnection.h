#pragma once

#include "shared/online/play/NetworkEvent.h"
#include "shared/online/play/WebSocketLink.h"
#include "support/BoundedChannel.h"
#include "support/Cancellation.h"
#include "support/JsonNode.h"
#include "support/Semaphore.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

namespace kitmoor {

enum class WebSocketMessageType { Text, Binary };

// One WebSocket connection to a match server, for one attempt: the owner makes a new instance for
// every attempt. A receive loop on its own thread checks each message and queues it as a
// NetworkEvent; sends go one at a time. The calls block; owners run them as tasks.
class OnlineConnection {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Options = WebSocketOptions;

    static constexpr std::size_t ReceiveBufferBytes = 16384;
    static constexpr std::size_t MaxMessageBytes = 5242880;
    static constexpr std::size_t MaxSendBytes = 16384;
    static constexpr std::size_t QueueCapacity = 128;
    static constexpr std::chrono::seconds ConnectTimeout{5};
    static constexpr std::string_view NativeProduct = "vokra-spyre-native-match";

    // The steady clock, unless the owner passes its own monotonic clock. Options default to the
    // process-wide ones.
    OnlineConnection();
    explicit OnlineConnection(Clock clock);
    OnlineConnection(Clock clock, Options options);
    // Disposes.
    ~OnlineConnection();
    OnlineConnection(const OnlineConnection&) = delete;
    OnlineConnection& operator=(const OnlineConnection&) = delete;

    // Returns once the server's hello is accepted. In native-server mode the versions become
    // "1.0.0" and 1. One 5 s deadline covers the socket, TLS, the upgrade and the hello.
    void ConnectAsync(std::string_view serverUrl, const CancellationToken& cancel, std::string clientVersion,
                      int protocolVersion, bool nativeServer, std::string_view accessToken);

    bool Connected() const;
    // Since a message was last complete, or since construction.
    double SilentMilliseconds() const;
    // Written by the receive loop; complete after "connection:closed" or disposal.
    BoundedChannel<NetworkEvent>& Events() { return events_; }

    // The compact JSON text as one text message.
    void SendAsync(const JsonNode& message);
    // A "match:input" message: JSON in native-server mode, else a binary input packet.
    void SendInputAsync(const JsonNode& message);
    void SendPayloadAsync(std::span<const std::uint8_t> payload, WebSocketMessageType type);

    // Stops the loop and releases the socket; once, whoever calls it.
    void DisposeAsync();

    // Two to four dot-separated numbers; the minimum loses leading "v"s and everything from the
    // first "-". A missing part is lower than 0, so 1.0 < 1.0.0.
    static bool VersionAtLeast(std::string_view clientVersion, std::string_view minimumVersion);

    // Tests of the owners: the options new connections take; nullopt brings the default back.
    static void ReplaceDefaultOptions(std::optional<Options> options);

private:
    // Completed by an accepted hello or failed with the loop's error; the first outcome stays.
    class HelloSignal {
    public:
        void Complete();
        void Fail(std::exception_ptr error);
        void Wait(const CancellationToken& cancel);

    private:
        std::mutex mutex_;
        std::condition_variable_any settled_;
        bool done_ = false;
        std::exception_ptr error_;
    };

    struct LoopState;

    void ReceiveAsync(std::shared_ptr<WebSocketLink> link, std::string clientVersion, int protocolVersion);
    void ReceiveMessages(WebSocketLink& link, const std::string& clientVersion, int protocolVersion);
    void CheckHello(const JsonNode& hello, const std::string& clientVersion, int protocolVersion);
    void Resync(LoopState& state);
    void AbortSocket();
    std::shared_ptr<WebSocketLink> Link() const;
    std::int64_t NowTicks() const;

    const Clock clock_;
    const Options options_;
    CancellationSource lifetime_;
    Semaphore sendLock_{1, 1};
    BoundedChannel<NetworkEvent> events_{QueueCapacity};
    HelloSignal hello_;
    // Guards the socket and the loop's thread, which connect and dispose may race for.
    mutable std::mutex stateMutex_;
    std::shared_ptr<WebSocketLink> link_;
    std::thread receiveThread_;
    std::atomic<bool> receiveStarted_{false};
    std::atomic<bool> helloAccepted_{false};
    std::atomic<std::int64_t> lastReceived_;
    std::atomic<int> disposed_{0};
    // Written before the loop starts, read by it afterwards.
    bool nativeServer_ = false;
    std::array<std::uint8_t, ReceiveBufferBytes> buffer_{};
};

} // namespace kitmoor

#pragma once

#include "services/HttpClient.h"
#include "support/JsonNode.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kitmoor {

// The match server the ticket service assigned.
struct EdgegapAssignment {
    std::string TicketId;
    // The checked wss address of the match server.
    std::string Endpoint;
    // The service's request id, empty when none.
    std::string RequestId;

    bool operator==(const EdgegapAssignment&) const = default;
};

// The ticket service's client for one grant of the coordinator: create a ticket, poll it until a
// server is assigned, delete it when it is left without one. Keeps no search state between calls.
class EdgegapTickets {
public:
    // A pause that ends early with OperationCanceled.
    using Delay = std::function<void(std::chrono::milliseconds, const CancellationToken&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The 20 s and 240 s deadlines read the clock, so a delay that advances it reaches them at
    // once; they also run as timers so that a request in flight is stopped.
    struct Timing {
        Delay Wait;
        Clock Now;
    };

    static constexpr std::chrono::seconds RequestTimeout{12};
    static constexpr std::chrono::seconds RequestBudget{20};
    static constexpr std::chrono::seconds SearchBudget{240};
    static constexpr std::chrono::seconds PollInterval{3};
    static constexpr std::size_t ReplyLimit = 65536;
    static constexpr std::size_t ReadChunk = 4096;
    static constexpr int MaxRetries = 4;

    // Checks the grant; refusals are InvalidDataError with the player's text. A null client is
    // the shared one, an empty timing the plain wait and the steady clock.
    explicit EdgegapTickets(const JsonNode& grant, std::shared_ptr<HttpClient> http = nullptr, Timing timing = {});

    // Creates a ticket and polls it until a server is assigned. progress is called on the
    // searching thread. A ticket left without an assignment is deleted on the way out.
    EdgegapAssignment Find(const std::function<void(const std::string&)>& progress,
                           const CancellationToken& cancel = {}) const;

    // One exchange with the service, 429 retried; an empty object for a finished DELETE.
    JsonPtr Request(std::string_view method, std::string_view path, const JsonNode* body,
                    const CancellationToken& cancel = {}) const;

    static std::string TicketId(const JsonNode& reply);
    static EdgegapAssignment ParseAssignment(const JsonNode& reply);

    // The shared client: no redirects, the 12 s time-out.
    static std::shared_ptr<HttpClient> SharedClient();

private:
    void DeleteTicket(const std::string& id) const;

    std::shared_ptr<HttpClient> http_;
    Url base_;
    std::string token_;
    JsonPtr body_;
    Timing timing_;
};

} // namespace kitmoor

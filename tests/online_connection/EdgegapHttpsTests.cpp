/*
 * Runs the ticket search against a loopback HTTPS service and checks that no ticket is left behind
 * when the search fails or is cancelled. The service's handlers record each request, and the order
 * of that list is what the tests compare. The second test makes the timing certain with a mutex
 * and a condition variable: the service holds back its answer to the creation until the player's
 * thread has cancelled.
 */
#include "shared/online/play/EdgegapTickets.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "support/Cancellation.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/LoopbackHttps.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// The client of a grant for the double's host, polling without pauses.
EdgegapTickets TicketsOver(LoopbackHttps& https)
{
    // The pause callback returns at once, so polls follow each other without delay and the tests
    // need no clock.
    return EdgegapTickets(
        *JsonReader::Parse(R"({"url":"https://mm.edgegap.test/","token":"limited-token","body":{"profile":"native-q"}})"),
        https.Client(EdgegapTickets::RequestTimeout), {[](std::chrono::milliseconds, const CancellationToken&) {}, {}});
}

// The ticket service over loopback HTTPS: the ticket is created, read once with another id, and
// the search deletes it on the way out.
TEST(EdgegapHttps, AnotherTicketEndsWithADeleteTheServiceSees)
{
    const ScopedMatchmakingDomainSuffix suffix(".edgegap.test");
    LoopbackHttps https("mm.edgegap.test");
    std::mutex mutex;
    std::vector<std::string> seen;
    // Handlers run on the server's threads, so the list is only extended under the lock.
    auto record = [&](const httplib::Request& request) {
        std::lock_guard lock(mutex);
        seen.push_back(request.method + " " + request.path + " " + request.get_header_value("Authorization"));
    };
    https.Server().Post("/tickets", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(R"({"id":"ticket-1","status":"SEARCHING"})", "application/json");
    });
    https.Server().Get("/tickets/ticket-1", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        // The answer carries another id than the one created, which the search must treat as
        // invalid data.
        response.set_content(R"({"id":"ticket-2"})", "application/json");
    });
    https.Server().Delete("/tickets/ticket-1", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = 204;
    });
    https.Start();

    const EdgegapTickets tickets = TicketsOver(https);
    try {
        tickets.Find({});
        FAIL() << "no failure";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Edgegap devolvió otro ticket.");
    }
    // The DELETE is already in the list when the error arrives, so the clean-up is finished before
    // Find() throws. It names ticket-1, the id from the creation and not the one from the poll.
    // The token goes out bare, without a "Bearer" prefix.
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /tickets limited-token", "GET /tickets/ticket-1 limited-token",
                                              "DELETE /tickets/ticket-1 limited-token"}));
}

// The service makes the ticket whatever the player does meanwhile: a cancellation that arrives
// while the creation is in flight waits for its id and then deletes the ticket.
TEST(EdgegapHttps, ACancellationDuringTheCreationDeletesTheTicketOnceItsIdArrives)
{
    const ScopedMatchmakingDomainSuffix suffix(".edgegap.test");
    LoopbackHttps https("mm.edgegap.test");
    std::mutex mutex;
    std::condition_variable changed;
    bool posted = false;
    bool cancelled = false;
    std::vector<std::string> seen;
    // Takes the mutex itself, and std::mutex is not recursive, so handlers must call this before
    // they lock.
    auto record = [&](const httplib::Request& request) {
        std::lock_guard lock(mutex);
        seen.push_back(request.method + " " + request.path);
        changed.notify_all();
    };
    https.Server().Post("/tickets", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        std::unique_lock lock(mutex);
        posted = true;
        changed.notify_all();
        // Answers only after the player gave up, and a little later still.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return cancelled; });
        // The lock is released before the sleep, so the player's thread can finish while the
        // answer is still delayed.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        response.set_content(R"({"id":"ticket-slow","status":"SEARCHING"})", "application/json");
    });
    // Would serve a poll if one came, so that an unwanted GET shows up in the list.
    https.Server().Get("/tickets/ticket-slow", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.set_content(R"({"id":"ticket-slow"})", "application/json");
    });
    https.Server().Delete("/tickets/ticket-slow", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = 204;
    });
    https.Start();

    const EdgegapTickets tickets = TicketsOver(https);
    CancellationSource cancel;
    // Waits until the creation has reached the service, then cancels. The flag is set under the
    // same mutex the handler waits with, so the wake-up cannot be missed.
    std::thread player([&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return posted; });
        cancel.Cancel();
        cancelled = true;
        changed.notify_all();
    });
    try {
        tickets.Find({}, cancel.Token());
        // Unlike FAIL(), this does not return from the test. Returning here would destroy the
        // player's thread unjoined and terminate the program.
        ADD_FAILURE() << "no cancellation";
    } catch (const OperationCanceled& stopped) {
        // The caller cancelled, so the exception must not claim a time-out.
        EXPECT_FALSE(stopped.TimedOut());
    }
    player.join();
    std::lock_guard lock(mutex);
    // No GET in between: once cancelled, the search goes from learning the id straight to deleting
    // the ticket.
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /tickets", "DELETE /tickets/ticket-slow"}));
}

} // namespace
} // namespace kitmoor

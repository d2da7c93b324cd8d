#include "shared/online/play/EdgegapTickets.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/LoopbackHttps.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// The ticket service over loopback HTTPS: the ticket is created, read once with another id, and
// the search deletes it on the way out.
TEST(EdgegapHttps, AnotherTicketEndsWithADeleteTheServiceSees)
{
    const ScopedMatchmakingDomainSuffix suffix(".edgegap.test");
    LoopbackHttps https("mm.edgegap.test");
    std::mutex mutex;
    std::vector<std::string> seen;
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
        response.set_content(R"({"id":"ticket-2"})", "application/json");
    });
    https.Server().Delete("/tickets/ticket-1", [&](const httplib::Request& request, httplib::Response& response) {
        record(request);
        response.status = 204;
    });
    https.Start();

    const EdgegapTickets tickets(
        *JsonReader::Parse(R"({"url":"https://mm.edgegap.test/","token":"limited-token","body":{"profile":"native-q"}})"),
        https.Client(EdgegapTickets::RequestTimeout), {[](std::chrono::milliseconds, const CancellationToken&) {}, {}});
    try {
        tickets.Find({});
        FAIL() << "no failure";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Edgegap devolvió otro ticket.");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"POST /tickets limited-token", "GET /tickets/ticket-1 limited-token",
                                              "DELETE /tickets/ticket-1 limited-token"}));
}

} // namespace
} // namespace kitmoor

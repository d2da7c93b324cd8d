#include "tests/devbackend/server/DevBackend.h"

#include "services/InProcessHttpTransport.h"
#include "services/NativeServiceClient.h"
#include "services/promotions/DateTimeText.h"
#include "support/Guid.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kitmoor::testing {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// The "created_at" of one promotions publication made through the real client, the backend
// answered in this process.
std::string PublicationTime(DevBackend::Options options)
{
    DevBackend backend(std::move(options));
    const NativeServiceConfig settings = backend.Settings();
    const std::string distribution = settings.DistributionUrl ? settings.DistributionUrl->ToString() : std::string("\x01");
    auto transport = std::make_shared<InProcessHttpTransport>([&](const HttpRequest& request, const CancellationToken&) {
        return backend.Answer(request.Target.ToString().starts_with(distribution), request);
    });
    NativeServiceClient client(settings, transport, nullptr);
    client.Register("autora@example.com", "piedra-luna-42");
    client.SignIn("autora@example.com", "piedra-luna-42", false);
    const JsonPtr document = client.PromotionDraft()->Get("document")->Clone();
    client.SavePromotions(0, *document);
    const JsonPtr published = client.PublishPromotions(Guid::NewGuid(), 1, 0);
    const JsonNode* stamp = published->Get("created_at");
    return stamp && stamp->IsString() ? stamp->GetString() : std::string();
}

TEST(DevBackendClock, PublicationsAreDatedByTheBackendsClock)
{
    TempFolder temp;
    const sys_seconds before = std::chrono::floor<seconds>(std::chrono::system_clock::now());
    DevBackend::Options real;
    real.State = temp / "real";
    const std::optional<sys_seconds> stamped = DateTimeText::ParseUtc(PublicationTime(real));
    const sys_seconds after = std::chrono::floor<seconds>(std::chrono::system_clock::now());
    ASSERT_TRUE(stamped);
    EXPECT_GE(*stamped, before);
    EXPECT_LE(*stamped, after);

    const sys_seconds fixed = *DateTimeText::ParseUtc("2031-02-03T04:05:06Z");
    DevBackend::Options given;
    given.State = temp / "fixed";
    given.Now = [fixed] { return std::chrono::system_clock::time_point(fixed + std::chrono::milliseconds(700)); };
    // Sessions are dated by the same clock, so they are alive at that time.
    EXPECT_EQ(PublicationTime(given), "2031-02-03T04:05:06Z");
}

} // namespace
} // namespace kitmoor::testing

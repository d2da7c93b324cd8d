/*
 * Checks that the backend takes its dates from Options::Now, by calling Answer in this process
 * with no port opened. The publication test goes through the real client, once with the default
 * clock and once with a fixed one. The session test sends plain requests instead and moves a local
 * time forward between them, so lifetimes of an hour and of thirty days are tested without
 * waiting. Its steps depend on order, since each one uses the tokens and the time set before it.
 */
#include "tests/devbackend/server/DevBackend.h"

#include "services/InProcessHttpTransport.h"
#include "services/NativeRoutes.h"
#include "services/NativeServiceClient.h"
#include "services/promotions/DateTimeText.h"
#include "support/Guid.h"
#include "support/JsonReader.h"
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
    // Without a distribution address the prefix is a control character that no URL text begins
    // with, so requests go to the backend root.
    const std::string distribution = settings.DistributionUrl ? settings.DistributionUrl->ToString() : std::string("\x01");
    auto transport = std::make_shared<InProcessHttpTransport>([&](const HttpRequest& request, const CancellationToken&) {
        return backend.Answer(request.Target.ToString().starts_with(distribution), request);
    });
    NativeServiceClient client(settings, transport, nullptr);
    client.Register("autora@example.com", "piedra-luna-42");
    client.SignIn("autora@example.com", "piedra-luna-42", false);
    // The draft returned by the client is a temporary that ends with this statement, so the
    // document inside it is cloned to be used afterwards.
    const JsonPtr document = client.PromotionDraft()->Get("document")->Clone();
    client.SavePromotions(0, *document);
    const JsonPtr published = client.PublishPromotions(Guid::NewGuid(), 1, 0);
    const JsonNode* stamp = published->Get("created_at");
    return stamp && stamp->IsString() ? stamp->GetString() : std::string();
}

TEST(DevBackendClock, PublicationsAreDatedByTheBackendsClock)
{
    TempFolder temp;
    // Stamps are compared in whole seconds, so the bounds are cut to seconds as well: a start at
    // 10.7 left uncut would be later than a stamp of 10 made just after it.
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
    // The extra 700 ms show that the fraction is dropped: rounding to the nearest second would
    // give 04:05:07 instead of the expected 04:05:06.
    given.Now = [fixed] { return std::chrono::system_clock::time_point(fixed + std::chrono::milliseconds(700)); };
    // Sessions are dated by the same clock, so they are alive at that time.
    EXPECT_EQ(PublicationTime(given), "2031-02-03T04:05:06Z");
}

struct Reply {
    int Status = 0;
    JsonPtr Body;
};

// One request to the backend root with the project key, and the bearer token when given.
Reply Call(DevBackend& backend, const std::string& method, std::string_view path, const std::string& bearer = {},
           std::optional<std::string> body = std::nullopt)
{
    const NativeServiceConfig settings = backend.Settings();
    HttpRequest request(method, Url::Resolve(settings.Url, path));
    request.Headers.Set("apikey", settings.PublishableKey);
    if (!bearer.empty()) request.Headers.Set("Authorization", "Bearer " + bearer);
    request.Content = std::move(body);
    HttpResponse response = backend.Answer(false, request);
    std::string text;
    std::uint8_t buffer[4096];
    while (std::size_t count = response.Body->Read(buffer, {})) text.append(reinterpret_cast<const char*>(buffer), count);
    // An answer without text leaves Body null, so callers check the status before reading fields
    // from it.
    return {response.Status, text.empty() ? nullptr : JsonReader::Parse(text)};
}

// Accounts and sessions take their dates from the given clock too: a token lives until that
// clock reaches its expiry, whatever the machine's own time says.
TEST(DevBackendClock, AccountsAndSessionsAreDatedByTheBackendsClock)
{
    TempFolder temp;
    const sys_seconds fixed = *DateTimeText::ParseUtc("2031-02-03T04:05:06Z");
    const std::int64_t epoch = fixed.time_since_epoch().count();
    // The backend's clock reads this variable by reference, so assigning to it moves the backend's
    // time. It is declared before the backend and so outlives it.
    sys_seconds now = fixed;
    DevBackend::Options options;
    options.State = temp / "state";
    options.Now = [&now] { return std::chrono::system_clock::time_point(now); };
    DevBackend backend(std::move(options));

    const std::string credentials = R"({"email":"autora@example.com","password":"piedra-luna-42"})";
    ASSERT_EQ(Call(backend, "POST", "auth/v1/signup", {}, credentials).Status, 200);
    EXPECT_EQ(backend.State().Read("accounts")->Get("accounts")->At(0)->Get("created_at")->TryGetInt64(), epoch);
    const auto signIn = [&] {
        const Reply reply = Call(backend, "POST", "auth/v1/token?grant_type=password", {}, credentials);
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.Body->Get("expires_at")->TryGetInt64(), epoch + DevBackend::AccessLifetime.count());
        return std::pair{reply.Body->Get("access_token")->GetString(), reply.Body->Get("refresh_token")->GetString()};
    };
    const auto [access, refresh] = signIn();
    // A second session keeps a refresh token that is still unspent at the end. The first one is
    // spent by the renewal just before the limit, and refusing it afterwards would not prove that
    // it expired.
    const std::string spare = signIn().second;
    const JsonPtr sessions = backend.State().Read("sessions");
    const JsonNode& session = *sessions->Get("sessions")->At(0);
    EXPECT_EQ(session.Get("accessExpiry")->TryGetInt64(), epoch + DevBackend::AccessLifetime.count());
    // RefreshLifetime counts hours, so its own count would be 720; the cast gives the 2592000
    // seconds that the stored expiry is compared with.
    const std::int64_t refreshLifetime = std::chrono::duration_cast<seconds>(DevBackend::RefreshLifetime).count();
    EXPECT_EQ(session.Get("refreshExpiry")->TryGetInt64(), epoch + refreshLifetime);

    const std::string draft = std::string(NativeRoutes::PromotionDraft) + "?select=revision,document,published_revision";
    // The expiry second itself is already too late: with a lifetime of 3600 seconds, the token
    // works at 3599 and is refused at 3600.
    now = fixed + DevBackend::AccessLifetime - seconds(1);
    EXPECT_EQ(Call(backend, "GET", draft, access).Status, 200);
    now = fixed + DevBackend::AccessLifetime;
    EXPECT_EQ(Call(backend, "GET", draft, access).Status, 401);

    const auto renew = [&](const std::string& token) {
        return Call(backend, "POST", "auth/v1/token?grant_type=refresh_token", {},
                    R"({"refresh_token":")" + token + R"("})");
    };
    // The same edge holds for refresh tokens: 2591999 seconds after sign-in the renewal succeeds,
    // and at 2592000 the spare one is answered as not found.
    now = fixed + seconds(refreshLifetime - 1);
    EXPECT_EQ(renew(refresh).Status, 200);
    now = fixed + seconds(refreshLifetime);
    const Reply refused = renew(spare);
    EXPECT_EQ(refused.Status, 400);
    EXPECT_EQ(refused.Body->Get("error_code")->GetString(), "refresh_token_not_found");
}

} // namespace
} // namespace kitmoor::testing

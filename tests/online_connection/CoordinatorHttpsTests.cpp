/*
 * Sends coordinator requests over real TLS to a loopback server that carries a coordinator host
 * name. One test uses a client that trusts the server's certificate and one uses a client that
 * does not. The server notes the Authorization header it receives, which shows whether the token
 * was sent at all.
 */
#include "shared/online/play/MatchmakingDomain.h"
#include "shared/online/play/NativeMatchmakingClient.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/LoopbackHttps.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

class CoordinatorHttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is registered before the server starts. It stores the header before it
        // answers, so the value is there once Send() has returned.
        https.Server().Post("/session", [this](const httplib::Request& request, httplib::Response& response) {
            seenAuthorization = request.get_header_value("Authorization");
            response.set_content(R"({"product":"vokra-spyre-native-matchmaking","playerId":"p7"})",
                                 "application/json");
        });
        https.Start();
    }
    // The replaced client is static and would outlive the test, so it is dropped here while the
    // loopback server still exists.
    void TearDown() override { NativeMatchmakingClient::ReplaceClient(nullptr); }

    JsonPtr Send()
    {
        return NativeMatchmakingClient::Request(Url::Parse("https://coord.edgegap.test/"), "token-9",
                                                *JsonReader::Parse(R"({"action":"poll"})"));
    }

    // Requests go to a host under this suffix, so it has to stay in force for the whole test.
    const ScopedMatchmakingDomainSuffix suffix{".edgegap.test"};
    LoopbackHttps https{"coord.edgegap.test"};
    std::string seenAuthorization;
};

TEST_F(CoordinatorHttpsTest, TheTrustedCoordinatorAnswers)
{
    NativeMatchmakingClient::ReplaceClient(https.Client(NativeMatchmakingClient::Timeout));
    EXPECT_EQ(Send()->Get("playerId")->GetString(), "p7");
    EXPECT_EQ(seenAuthorization, "Bearer token-9");
}

TEST_F(CoordinatorHttpsTest, AnUntrustedCertificateIsRefused)
{
    // The false builds a client that does not trust the double's certificate.
    NativeMatchmakingClient::ReplaceClient(https.Client(NativeMatchmakingClient::Timeout, false));
    EXPECT_THROW(Send(), HttpRequestError);
    // TLS fails before any HTTP is sent, so the handler never runs and the token is not disclosed.
    EXPECT_TRUE(seenAuthorization.empty());
}

} // namespace
} // namespace kitmoor

#include "services/CurlHttpTransport.h"
#include "services/online/MatchmakingDomain.h"
#include "services/online/NativeMatchmakingClient.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TestCertificates.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>

namespace kitmoor {
namespace {

// The coordinator over real HTTPS on 127.0.0.1, reached under its own name through the
// transport's connect-to map, so the certificate is checked against that name.
class CoordinatorHttpsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Certificate certificate = MakeCertificate(folder.Path(), "coordinator", "DNS:coord.edgegap.test");
        server = std::make_unique<httplib::SSLServer>(certificate.Cert.c_str(), certificate.Key.c_str());
        server->Post("/session", [this](const httplib::Request& request, httplib::Response& response) {
            seenAuthorization = request.get_header_value("Authorization");
            response.set_content(R"({"product":"vokra-spyre-native-matchmaking","playerId":"p7"})",
                                 "application/json");
        });
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        trusted = certificate.Cert;
    }

    void TearDown() override
    {
        NativeMatchmakingClient::ReplaceClient(nullptr);
        server->stop();
        thread.join();
    }

    void Trust(const std::filesystem::path& file)
    {
        CurlHttpTransport::Options options;
        options.CaFile = file;
        options.ConnectTo = {"coord.edgegap.test:443:127.0.0.1:" + std::to_string(port)};
        NativeMatchmakingClient::ReplaceClient(
            std::make_shared<HttpClient>(std::make_shared<CurlHttpTransport>(options), NativeMatchmakingClient::Timeout));
    }

    JsonPtr Send()
    {
        return NativeMatchmakingClient::Request(Url::Parse("https://coord.edgegap.test/"), "token-9",
                                                *JsonReader::Parse(R"({"action":"poll"})"));
    }

    const ScopedMatchmakingDomainSuffix suffix{".edgegap.test"};
    testing::TempFolder folder;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    std::filesystem::path trusted;
    std::string seenAuthorization;
};

TEST_F(CoordinatorHttpsTest, TheTrustedCoordinatorAnswers)
{
    Trust(trusted);
    EXPECT_EQ(Send()->Get("playerId")->GetString(), "p7");
    EXPECT_EQ(seenAuthorization, "Bearer token-9");
}

TEST_F(CoordinatorHttpsTest, AnUntrustedCertificateIsRefused)
{
    Trust(MakeCertificate(folder.Path(), "stranger", "DNS:coord.edgegap.test").Cert);
    EXPECT_THROW(Send(), HttpRequestError);
    EXPECT_TRUE(seenAuthorization.empty());
}

} // namespace
} // namespace kitmoor

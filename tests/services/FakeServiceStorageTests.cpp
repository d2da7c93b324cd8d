/*
 * Checks the simulated service's storage and distribution sides by sending it requests in process,
 * with no sockets. An asset passes through three steps: upload to the backend, mirroring to the
 * distribution host, and publication in a manifest; the distribution host serves it after all
 * three. Small helpers choose the host, send the request and collect the reply as a status and
 * text. The last tests exercise the slow body stream directly.
 */
#include "services/fake/FakeService.h"

#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <thread>

namespace kitmoor {
namespace {

using testing::MessageOf;
using Bytes = std::vector<std::uint8_t>;

struct Answer {
    int Status = 0;
    std::string Body;
};

// Sends one request and reads its reply to the end. With session false the Authorization header is
// left out, which lets a test exercise the service's session check.
Answer Call(FakeService& service, const std::string& method, std::string_view root, const std::string& path,
            std::optional<std::string> body = std::nullopt, bool session = true)
{
    HttpRequest request(method, Url::Resolve(Url::Parse(root), path));
    request.Content = std::move(body);
    if (session) request.Headers.Set("Authorization", "Bearer plum-amber");
    HttpResponse response = service.SendAsync(request, {});
    Answer answer{response.Status, {}};
    std::uint8_t buffer[4096];
    // A reply may carry no body, which leaves the text empty. Otherwise a read of zero bytes marks
    // the end.
    while (response.Body) {
        const std::size_t count = response.Body->Read(buffer, {});
        if (count == 0) break;
        answer.Body.append(reinterpret_cast<const char*>(buffer), count);
    }
    return answer;
}

Answer Backend(FakeService& service, const std::string& method, const std::string& path,
               std::optional<std::string> body = std::nullopt)
{
    return Call(service, method, FakeService::BackendUrl, path, std::move(body));
}

// Sends no body even for PUT: mirroring names an asset whose bytes the backend already holds.
Answer Distribution(FakeService& service, const std::string& method, const std::string& path, bool session = true)
{
    return Call(service, method, FakeService::DistributionUrl, path, std::nullopt, session);
}

class FakeServiceStorage : public ::testing::Test {
protected:
    // The instance is fixed rather than random so the health reply can be compared as exact text.
    std::shared_ptr<FakeService> service_ = std::make_shared<FakeService>(Guid::Parse("0f8e2d3c-4b5a-4697-8877-665544332211"));
    const std::string asset_ = std::string(64, 'a') + ".mesh";
    const std::string object_ = "storage/v1/object/vs-native-assets/" + asset_;

    // Expects revision 0, so it suits the first publication of this id; a later one has to pass
    // the next number, as the mirror test does with 1.
    void PublishAsset()
    {
        Backend(*service_, "POST", "rest/v1/rpc/vs_native_publish",
                R"({"p_id":"x","p_expected":0,"p_manifest":{"assets":[")" + asset_ + R"("]}})");
    }
};

TEST_F(FakeServiceStorage, SecondUploadOfAKeyIsAConflictAndKeepsTheFirstBytes)
{
    int uploads = 0;
    service_->AfterUpload = [&] { ++uploads; };
    EXPECT_EQ(Backend(*service_, "POST", object_, "first").Body, "{}");
    EXPECT_EQ(Backend(*service_, "POST", object_, "second").Status, 409);
    // The hook fires for the accepted upload and not for the conflict, so the count stays at 1.
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(Backend(*service_, "GET", object_).Body, "first");
    // The same key in another bucket isn't found, so buckets don't share their contents.
    EXPECT_EQ(Backend(*service_, "GET", "storage/v1/object/vs-native-drafts/" + asset_).Status, 404);
}

TEST_F(FakeServiceStorage, HealthReportsTheInstanceOrTheZeroOne)
{
    EXPECT_EQ(Distribution(*service_, "GET", "health", false).Body,
              R"({"product":"vokra-spyre-native","instance":"0f8e2d3c-4b5a-4697-8877-665544332211",)"
              R"("provider":"cloudflare-r2","protocol":1})");
    service_->WrongDistribution = true;
    EXPECT_NE(Distribution(*service_, "GET", "health", false).Body.find("00000000-0000-0000-0000-000000000000"),
              std::string::npos);
}

TEST_F(FakeServiceStorage, MirrorChecksUploadAndSession)
{
    // A session is sent here and an upload exists in the next check, so each refusal has a single
    // cause. Both surface as exceptions, not as status codes.
    EXPECT_EQ(MessageOf<IoError>([&] { Distribution(*service_, "PUT", "assets/" + asset_); }),
              "NATIVE_TEST: mirror before upload");
    Backend(*service_, "POST", object_, "bytes");
    EXPECT_EQ(MessageOf<IoError>([&] { Distribution(*service_, "PUT", "assets/" + asset_, false); }),
              "NATIVE_TEST: mirror without session");
    EXPECT_EQ(Distribution(*service_, "PUT", "assets/" + asset_).Body, "{}");
    EXPECT_TRUE(service_->Mirrored.Contains(asset_));
}

TEST_F(FakeServiceStorage, MirrorServesOnlyPublishedAssets)
{
    Backend(*service_, "POST", object_, "bytes");
    Distribution(*service_, "PUT", "assets/" + asset_);
    EXPECT_EQ(Distribution(*service_, "GET", "assets/" + asset_).Status, 404);
    // Publishing a manifest that doesn't list the asset changes nothing for it: the mirror still
    // answers 404 until the second publication names it.
    Backend(*service_, "POST", "rest/v1/rpc/vs_native_publish", R"({"p_id":"x","p_expected":0,"p_manifest":{"assets":[]}})");
    EXPECT_EQ(Distribution(*service_, "GET", "assets/" + asset_).Status, 404);
    Backend(*service_, "POST", "rest/v1/rpc/vs_native_publish",
            R"({"p_id":"x","p_expected":1,"p_manifest":{"assets":[")" + asset_ + R"("]}})");
    EXPECT_EQ(Distribution(*service_, "GET", "assets/" + asset_).Body, "bytes");
}

TEST_F(FakeServiceStorage, CorruptDownloadsAnswerThreeBytes)
{
    Backend(*service_, "POST", object_, "bytes");
    Distribution(*service_, "PUT", "assets/" + asset_);
    PublishAsset();
    // Set after upload, mirroring and publication, since the distribution host would otherwise
    // answer 404 before reaching the corrupted bytes. The stored five bytes are replaced by three
    // on both hosts.
    service_->CorruptDownloads = true;
    EXPECT_EQ(Backend(*service_, "GET", object_).Body, "\x09\x08\x07");
    EXPECT_EQ(Distribution(*service_, "GET", "assets/" + asset_).Body, "\x09\x08\x07");
}

TEST_F(FakeServiceStorage, DownloadBodyHookReplacesTheBody)
{
    Backend(*service_, "POST", object_, "bytes");
    std::string seenKey;
    // The hook receives the key with its bucket prefix and the stored bytes, and the stream it
    // returns becomes the reply's body.
    service_->DownloadBody = [&](const std::string& key, const Bytes& bytes) -> std::unique_ptr<HttpBodyStream> {
        seenKey = key;
        return std::make_unique<MemoryBodyStream>(std::string(bytes.rbegin(), bytes.rend()));
    };
    EXPECT_EQ(Backend(*service_, "GET", object_).Body, "setyb");
    EXPECT_EQ(seenKey, "vs-native-assets/" + asset_);
}

TEST_F(FakeServiceStorage, ProbeSeesOverlappingDownloads)
{
    Backend(*service_, "POST", object_, "bytes");
    service_->ProbeConcurrency = true;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&] { Backend(*service_, "GET", object_); });
    for (std::thread& thread : threads) thread.join();
    // Three downloads run at once, but thread scheduling decides how many meet, so the check asks
    // for an overlap of at least two. Joining first makes the final active count of zero
    // meaningful.
    EXPECT_GE(service_->PeakDownloads.load(), 2);
    EXPECT_LE(service_->PeakDownloads.load(), 3);
    EXPECT_EQ(service_->ActiveDownloads.load(), 0);
}

TEST(SlowBodies, DeliverThreeBytesAReadAndTellWhenReleased)
{
    auto body = std::make_unique<SlowBody>(Bytes{1, 2, 3, 4, 5, 6, 7}, false);
    // Holds its own share of the flag, so it can still be read after the body is destroyed.
    const std::shared_ptr<std::atomic<bool>> disposed = body->Disposed;
    std::uint8_t buffer[16];
    std::vector<std::size_t> counts;
    const auto start = std::chrono::steady_clock::now();
    while (const std::size_t count = body->Read(buffer, {})) counts.push_back(count);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    // Seven bytes arrive as 3, 3 and 1 although the buffer has room for 16; the next read returns
    // 0 and ends the loop.
    EXPECT_EQ(counts, (std::vector<std::size_t>{3, 3, 1}));
    EXPECT_FALSE(*disposed);
    body.reset();
    EXPECT_TRUE(*disposed);
}

TEST(SlowBodies, StalledBodyWaitsForTheCancellation)
{
    SlowBody body(Bytes{1, 2, 3, 4, 5}, true);
    std::uint8_t buffer[16];
    // The first read delivers normally. The second, with two bytes left, blocks until the token is
    // cancelled after 20 ms.
    EXPECT_EQ(body.Read(buffer, {}), 3u);
    CancellationSource source;
    source.CancelAfter(std::chrono::milliseconds(20));
    EXPECT_THROW(body.Read(buffer, source.Token()), OperationCanceled);
}

} // namespace
} // namespace kitmoor

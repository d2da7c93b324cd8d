/*
 * Exercises the client's uploads, downloads and distribution check against a simulated backend. A
 * public upload posts to the storage bucket, checks the distribution's health and puts the same
 * bytes on the mirror; a draft upload stops at its own bucket. The AssetTransfer fixture signs in,
 * records retry waits and notices, and lets a test script failures through the service's Intercept
 * hook. Names are built from the SHA-256 of the bytes, so name and content must be made together.
 * The later tests build their own backends to cover a client without a distribution, refused
 * health replies and the headers of the health request.
 */
#include "services/NativeServiceClient.h"

#include "support/Base64.h"
#include "support/Sha256.h"
#include "tests/services/FakeBackend.h"
#include "tests/services/NativeServiceClientTestAccess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kitmoor {
namespace {

using testing::FakeBackend;
using testing::MessageOf;
using Bytes = std::vector<std::uint8_t>;
using std::chrono::milliseconds;

// These texts are compared with the client's messages letter for letter, so a changed wording
// there has to be changed here too.
constexpr const char* BadName = "Referencia nativa inválida";
constexpr const char* OtherDistribution = "Distribución de otro producto/instancia";

Bytes Content(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Asset names come from their content: the 64 hex digits of the hash plus an extension.
// Content("abc") becomes "ba7816bf" and so on, ending in ".mesh" by default.
std::string NameOf(const Bytes& bytes, std::string_view extension = ".mesh")
{
    return Sha256::Hash(bytes) + std::string(extension);
}

bool IsStoragePost(const HttpRequest& request)
{
    // The prefix leaves the bucket open, so this matches uploads to the drafts bucket as well as
    // to the assets bucket.
    return request.Method == "POST" && request.Target.AbsolutePath().starts_with("/storage/v1/object/");
}

bool IsMirrorPut(const HttpRequest& request)
{
    // The host is what sets the mirror apart from the storage service, since one simulated service
    // answers for both.
    return request.Method == "PUT" && request.Target.Host() == "distribution.kitmoor.test";
}

bool IsHealth(std::string_view path) { return path == "/health"; }

// Signed in against the simulated backend with a distribution mirror; retry waits are recorded
// instead of slept.
class AssetTransfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        client().SignIn("autora@kitmoor.test", "pw", false);
        // Without this replacement the retry tests would really wait, 1.5 seconds for a full set
        // of three attempts.
        NativeServiceClientTestAccess::SetTransferDelay(
            client(), [this](std::chrono::steady_clock::duration wait, const CancellationToken& cancel) {
                // Checking the token first keeps a cancelled wait out of waits_, so an empty list
                // means that no wait was begun.
                cancel.ThrowIfCancellationRequested();
                waits_.push_back(std::chrono::duration_cast<milliseconds>(wait));
            });
    }

    NativeServiceClient& client() { return *backend_.Client; }
    FakeService& service() { return *backend_.Service; }

    // Answers requests that match with the scripted statuses in turn (0: a connection failure),
    // then lets them through.
    void Script(std::function<bool(const HttpRequest&)> match, std::vector<int> statuses)
    {
        // The matcher and the statuses are captured by value because the hook outlives this call.
        // The position is the member scripted_, which is not reset here, so use one script per
        // test. With {503, 0, 504} the first match gets a 503, the second throws a connection
        // failure, the third gets a 504 and a fourth goes through to the service.
        service().Intercept = [this, match, statuses](const HttpRequest& request,
                                                      const CancellationToken&) -> std::optional<HttpResponse> {
            if (!match(request) || scripted_ >= statuses.size()) return std::nullopt;
            const int status = statuses[scripted_++];
            if (status == 0) throw HttpRequestError("HTTP request failed: Connection refused");
            return InProcessHttpTransport::Reply(status);
        };
    }

    void Upload(const Bytes& bytes, const std::string& name, bool drafts = false)
    {
        client().Upload(name, bytes, {}, drafts, [this](const std::string& line) { notices_.push_back(line); });
    }

    // These arguments give the client a distribution to mirror to; a default-constructed
    // FakeBackend has none, as the download test without distribution relies on.
    FakeBackend backend_{true, std::nullopt, true};
    std::vector<milliseconds> waits_;
    std::vector<std::string> notices_;
    std::size_t scripted_ = 0;
};

struct NameCase {
    std::string Name;
    bool Drafts;
    bool Accepted;
};

TEST(AssetNames, FollowTheNameRule)
{
    const std::string stem(64, 'a');
    // The rule is 64 hex digits of either case, then a known extension in lower case: "F" digits
    // pass, ".PNG" does not. The .glb and .webp files pass for drafts and are refused for public
    // assets. The rows with a slash or backslash keep the stem at 64 characters, so they fail on
    // the character and not on the length.
    const NameCase cases[] = {
        {stem + ".mesh", false, true},
        {stem + ".mesh", true, true},
        {std::string(64, 'F') + ".png", false, true},
        {stem + ".jpg", false, true},
        {stem + ".wav", false, true},
        {stem + ".glb", true, true},
        {stem + ".glb", false, false},
        {stem + ".mp3", true, true},
        {stem + ".webp", true, true},
        {stem + ".webp", false, false},
        {stem + ".PNG", true, false},
        {std::string(63, 'a') + ".mesh", true, false},
        {std::string(63, 'a') + "g.mesh", true, false},
        {"x/" + std::string(62, 'a') + ".png", true, false},
        {std::string(63, 'a') + "\\.png", true, false},
        {std::string(64, 'a') + ".abcdef", true, false},
        {stem, true, false},
    };
    for (const NameCase& test : cases) {
        SCOPED_TRACE(test.Name);
        if (test.Accepted)
            EXPECT_NO_THROW(NativeServiceClient::AssetName(test.Name, test.Drafts));
        else
            EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeServiceClient::AssetName(test.Name, test.Drafts); }),
                      BadName);
    }
    // The longest stem and extension pair in use by public meshes: 64 digits plus the 5 characters
    // of ".mesh".
    EXPECT_EQ((stem + ".mesh").size(), 69u);
}

TEST(AssetNames, HashIsLowerCaseSha256)
{
    EXPECT_EQ(NativeServiceClient::Hash(Content("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(AssetNames, TransientTransferFollowsTheFailureKind)
{
    // Builds an IoError with another exception inside. throw_with_nested picks up the exception
    // being handled, so the inner one has to be rethrown and caught first; the pointer returned is
    // to the outer one.
    const auto nested = [](std::exception_ptr inner) {
        try {
            std::rethrow_exception(inner);
        } catch (...) {
            try {
                std::throw_with_nested(IoError("outer"));
            } catch (...) {
                return std::current_exception();
            }
        }
    };
    struct Case {
        const char* Name;
        std::exception_ptr Error;
        bool Transient;
    };
    // A connection failure without a status, a 503 and a cancellation count as transient; a 404,
    // bad data and a plain IoError do not. An IoError with something inside takes the verdict of
    // its inner failure, so the same wrapper is transient over a refused connection and final over
    // a 400.
    const Case cases[] = {
        {"connection", std::make_exception_ptr(HttpRequestError("refused")), true},
        {"503", std::make_exception_ptr(HttpRequestError("busy", 503)), true},
        {"404", std::make_exception_ptr(HttpRequestError("missing", 404)), false},
        {"canceled", std::make_exception_ptr(OperationCanceled()), true},
        {"timeout", std::make_exception_ptr(OperationCanceled(true)), true},
        {"io", std::make_exception_ptr(IoError("plain")), false},
        {"io over connection", nested(std::make_exception_ptr(HttpRequestError("refused"))), true},
        {"io over 400", nested(std::make_exception_ptr(HttpRequestError("bad", 400))), false},
        {"data", std::make_exception_ptr(InvalidDataError("bad")), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(NativeServiceClient::TransientTransfer(test.Error), test.Transient);
    }
}

TEST_F(AssetTransfer, DraftUploadStoresInTheDraftsBucketWithoutMirroring)
{
    const Bytes bytes = Content("draft mesh");
    const std::string name = NameOf(bytes, ".glb");
    Upload(bytes, name, true);
    EXPECT_EQ(service().Objects.Find("vs-native-drafts/" + name), bytes);
    EXPECT_EQ(service().Mirrored.Count(), 0u);
    // A draft upload does not even read the distribution's health, so drafts can be stored while
    // the mirror is down.
    EXPECT_EQ(backend_.Count(IsHealth), 0u);
    EXPECT_EQ(client().Download(name, {}, true), bytes);
}

TEST_F(AssetTransfer, PublicUploadMirrorsAndChecksTheDistributionOnce)
{
    // Two different files are needed here: the single health read counted after the loop shows
    // that the client keeps a successful check for later uploads.
    for (std::string_view text : {"first", "second"}) {
        const Bytes bytes = Content(text);
        Upload(bytes, NameOf(bytes));
        EXPECT_EQ(service().Objects.Find("vs-native-assets/" + NameOf(bytes)), bytes);
        EXPECT_TRUE(service().Mirrored.Contains(NameOf(bytes)));
    }
    EXPECT_EQ(backend_.Count(IsHealth), 1u);
    EXPECT_TRUE(client().DistributionVerified());
    EXPECT_TRUE(waits_.empty());
    EXPECT_TRUE(notices_.empty());
}

TEST_F(AssetTransfer, ThirdAttemptSucceedsAfterTheWaits)
{
    const Bytes bytes = Content("flaky");
    // Two failures use up attempts one and two, and the third POST reaches the service. The wait
    // doubles from 500 to 1000 ms, and each notice names the attempt about to start, hence 2/3 and
    // 3/3.
    Script(IsStoragePost, {503, 503});
    Upload(bytes, NameOf(bytes));
    EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));
    EXPECT_EQ(notices_, (std::vector<std::string>{
                            "Conexión interrumpida en Supabase. Reintentando archivo (2/3)\u2026",
                            "Conexión interrumpida en Supabase. Reintentando archivo (3/3)\u2026"}));
    EXPECT_EQ(service().Objects.Find("vs-native-assets/" + NameOf(bytes)), bytes);
    EXPECT_TRUE(service().Mirrored.Contains(NameOf(bytes)));
}

TEST_F(AssetTransfer, ThreeTransientFailuresGiveUpWithTheLastInside)
{
    const Bytes bytes = Content("down");
    // Three different transient failures, so the 504 found inside the final error can only come
    // from the last attempt. There are two waits, as none follows the third failure.
    Script(IsStoragePost, {503, 0, 504});
    try {
        Upload(bytes, NameOf(bytes));
        FAIL() << "no failure";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "Falló la transferencia a Supabase tras 3 intentos. Volvé a comprobar para reintentar.");
        try {
            // rethrow_if_nested returns quietly when nothing is nested, so reaching the next line
            // means that the cause was lost.
            std::rethrow_if_nested(error);
            FAIL() << "no inner failure";
        } catch (const HttpRequestError& inner) {
            EXPECT_EQ(inner.Status(), 504);
        }
    }
    EXPECT_EQ(waits_.size(), 2u);
    EXPECT_FALSE(service().Objects.Contains("vs-native-assets/" + NameOf(bytes)));
}

TEST_F(AssetTransfer, ExistingObjectWithTheSameBytesCountsAsUploaded)
{
    const Bytes bytes = Content("already there");
    // Planting the object beforehand makes the service refuse the POST as a duplicate. The client
    // then reads the stored bytes back, finds them equal and goes on to the mirror without a
    // retry.
    service().Objects.Set("vs-native-assets/" + NameOf(bytes), bytes);
    Upload(bytes, NameOf(bytes));
    EXPECT_TRUE(service().Mirrored.Contains(NameOf(bytes)));
    EXPECT_TRUE(waits_.empty());
}

TEST_F(AssetTransfer, ExistingObjectWithOtherBytesStopsTheUpload)
{
    const Bytes bytes = Content("mine");
    // Only a direct write to Objects can put foreign bytes under this name, since the client
    // checks content against name before it sends.
    service().Objects.Set("vs-native-assets/" + NameOf(bytes), Content("theirs"));
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Upload(bytes, NameOf(bytes)); }),
              "El archivo existente en Supabase no coincide. La publicación se detuvo.");
    EXPECT_FALSE(service().Mirrored.Contains(NameOf(bytes)));
    // Differing bytes are a final failure: repeating the upload could not change them, so no wait
    // is recorded and the mirror is left alone.
    EXPECT_TRUE(waits_.empty());
}

TEST_F(AssetTransfer, RefusedUploadThatCannotBeReadBackNamesTheUploadStatus)
{
    const Bytes bytes = Content("refused");
    // The drafts bucket holds no such object, so the read-back after the refusal fails too. The
    // message reports the 400 of the upload, not the status of that later read.
    Script(IsStoragePost, {400});
    EXPECT_EQ(MessageOf<IoError>([&] { Upload(bytes, NameOf(bytes), true); }),
              "Supabase: no se pudo subir/verificar el archivo (HTTP 400).");
    EXPECT_TRUE(waits_.empty());
}

TEST_F(AssetTransfer, MirrorFailureRepeatsTheStoragePost)
{
    const Bytes bytes = Content("mirror hiccup");
    // A retry repeats the whole attempt and not just the failed stage. First round: the POST
    // stores the object and the PUT fails. After 500 ms: the POST meets the stored object, a GET
    // confirms its bytes and the PUT succeeds.
    Script(IsMirrorPut, {0});
    const auto storagePosts = [&] {
        // The log holds paths without methods, so POST and GET on the object are counted together.
        return backend_.Count([&](std::string_view path) { return path == "/storage/v1/object/vs-native-assets/" + NameOf(bytes); });
    };
    Upload(bytes, NameOf(bytes));
    EXPECT_EQ(storagePosts(), 3u); // POST, POST (409), GET to verify
    // The notice names the stage that failed, R2 here, although the retry starts again at
    // Supabase.
    EXPECT_EQ(notices_, (std::vector<std::string>{"Conexión interrumpida en R2. Reintentando archivo (2/3)\u2026"}));
    EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(500)}));
    EXPECT_TRUE(service().Mirrored.Contains(NameOf(bytes)));
}

TEST_F(AssetTransfer, MirrorTransientThreeTimesNamesR2)
{
    const Bytes bytes = Content("mirror down");
    // The storage step succeeds in all three rounds, so the final message has to blame the mirror
    // rather than Supabase.
    Script(IsMirrorPut, {502, 502, 502});
    EXPECT_EQ(MessageOf<IoError>([&] { Upload(bytes, NameOf(bytes)); }),
              "Falló la transferencia a R2 tras 3 intentos. Volvé a comprobar para reintentar.");
}

TEST_F(AssetTransfer, MirrorRefusalIsNotRetried)
{
    const Bytes bytes = Content("mirror refused");
    Script(IsMirrorPut, {403});
    EXPECT_EQ(MessageOf<IoError>([&] { Upload(bytes, NameOf(bytes)); }),
              "Distribución R2: HTTP 403. La publicación no se confirmó.");
    // One scripted reply used means that one PUT was sent: a 403 is final.
    EXPECT_EQ(scripted_, 1u);
    EXPECT_TRUE(waits_.empty());
}

// The failure that met the cancellation ends the upload as it is.
TEST_F(AssetTransfer, CancelledUploadSendsNoNotice)
{
    const Bytes bytes = Content("cancelled");
    CancellationSource source;
    service().Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!IsStoragePost(request)) return std::nullopt;
        // Cancelling inside the hook makes the 503 and the cancellation arrive together. A 503
        // would normally start a retry; with the token cancelled, the client throws that failure
        // itself and not OperationCanceled.
        source.Cancel();
        return InProcessHttpTransport::Reply(503);
    };
    // Calls the client directly because the fixture's Upload passes an empty token.
    EXPECT_THROW(client().Upload(NameOf(bytes), bytes, source.Token(), false,
                                 [this](const std::string& line) { notices_.push_back(line); }),
                 HttpRequestError);
    EXPECT_TRUE(notices_.empty());
    EXPECT_TRUE(waits_.empty());
}

TEST_F(AssetTransfer, BytesThatDoNotMatchTheNameAreNeverSent)
{
    const Bytes bytes = Content("one");
    service().Requests.Clear();
    // The first name is well formed but belongs to other bytes, so it fails on the hash. The
    // second breaks the name rule for public assets, and that error comes first even though its
    // hash is wrong as well.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Upload(bytes, NameOf(Content("two"))); }), "Recurso inválido");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { Upload(bytes, std::string(64, 'a') + ".glb"); }), BadName);
    EXPECT_EQ(backend_.Count([](std::string_view path) { return path.starts_with("/storage/"); }), 0u);
}

TEST_F(AssetTransfer, DownloadReadsThePublishedMirror)
{
    const Bytes bytes = Content("published asset");
    const std::string name = NameOf(bytes);
    Upload(bytes, name);
    // Being on the mirror is not enough: a public download fails until a published manifest lists
    // the asset.
    EXPECT_EQ(MessageOf<IoError>([&] { client().Download(name); }), "No se pudo descargar un recurso nativo");

    JsonPtr manifest = JsonNode::Object();
    JsonPtr assets = JsonNode::Array();
    // The name is added before the array is moved into the manifest, because assets must not be
    // used after the move.
    assets->Push(name);
    manifest->Set("assets", std::move(assets));
    // The expected head is 0 because nothing has been published yet in this test.
    client().Publish(Guid::NewGuid(), 0, *manifest);
    service().Requests.Clear();
    std::size_t received = 0;
    // The callback receives the size of each piece and not a running total, so the pieces have to
    // be summed to reach the file's size.
    EXPECT_EQ(client().Download(name, {}, false, [&](std::size_t count) { received += count; }), bytes);
    EXPECT_EQ(received, bytes.size());
    EXPECT_EQ(backend_.Count([&](std::string_view path) { return path == "/assets/" + name; }), 1u);
}

TEST_F(AssetTransfer, CorruptDownloadIsRefused)
{
    const Bytes bytes = Content("stored draft");
    const std::string name = NameOf(bytes, ".webp");
    Upload(bytes, name, true);
    service().CorruptDownloads = true;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { client().Download(name, {}, true); }), "Hash de recurso incorrecto");
    // CorruptDownloads alters what is read and not what is stored, so the refusal comes from the
    // client's own hash check on the received bytes.
    EXPECT_EQ(service().Objects.Find("vs-native-drafts/" + name), bytes);
}

TEST(AssetDownload, WithoutDistributionReadsTheAssetsBucket)
{
    FakeBackend backend;
    backend.Client->SignIn("autora@kitmoor.test", "pw", false);
    const Bytes bytes = Content("bucket asset");
    const std::string name = NameOf(bytes, ".wav");
    // The object is written straight into the bucket; with no distribution configured, the client
    // reads it from there without a published release.
    backend.Service->Objects.Set("vs-native-assets/" + name, bytes);
    EXPECT_EQ(backend.Client->Download(name), bytes);
    EXPECT_EQ(backend.Count([&](std::string_view path) { return path == "/storage/v1/object/vs-native-assets/" + name; }),
              1u);
    EXPECT_EQ(backend.Count(IsHealth), 0u);
}

struct HealthCase {
    const char* Name;
    // A "$" marks where the backend's instance id goes, which is known only once the backend has
    // been built.
    std::string Body;
};

TEST(AssetDistribution, ForeignHealthRepliesAreRefused)
{
    // The first three rows spoil one thing each and keep the right instance, so product, provider
    // and protocol are shown to be checked separately. The last one is valid JSON of the wrong
    // kind and must give the same refusal.
    const HealthCase cases[] = {
        {"protocol 2", R"({"product":"vokra-spyre-native","instance":"$","provider":"cloudflare-r2","protocol":2})"},
        {"no provider", R"({"product":"vokra-spyre-native","instance":"$","protocol":1})"},
        {"other product", R"({"product":"other","instance":"$","provider":"cloudflare-r2","protocol":1})"},
        {"zero instance", R"({"product":"vokra-spyre-native","instance":"00000000-0000-0000-0000-000000000000",)"
                          R"("provider":"cloudflare-r2","protocol":1})"},
        {"not an object", "[]"},
    };
    for (const HealthCase& test : cases) {
        SCOPED_TRACE(test.Name);
        FakeBackend backend(true, std::nullopt, true);
        std::string body = test.Body;
        // Bodies without a "$", such as the zero instance and "[]", are sent as they stand.
        if (const std::size_t mark = body.find('$'); mark != std::string::npos)
            body.replace(mark, 1, backend.Instance.ToString("D"));
        backend.Service->Intercept = [body](const HttpRequest& request,
                                            const CancellationToken&) -> std::optional<HttpResponse> {
            if (request.Target.AbsolutePath() != "/health") return std::nullopt;
            return InProcessHttpTransport::JsonReply(200, body);
        };
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { backend.Client->VerifyDistribution(); }), OtherDistribution);
        EXPECT_FALSE(backend.Client->DistributionVerified());
    }
}

TEST(AssetDistribution, WrongDistributionAndFailingHealth)
{
    FakeBackend backend(true, std::nullopt, true);
    backend.Service->WrongDistribution = true;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { backend.Client->VerifyDistribution(); }), OtherDistribution);
    backend.Service->WrongDistribution = false;
    // A failing status is reported as an HttpRequestError with its number, unlike a well-formed
    // reply from a foreign distribution, which is invalid data.
    backend.Service->Intercept = [](const HttpRequest&, const CancellationToken&) -> std::optional<HttpResponse> {
        return InProcessHttpTransport::Reply(502);
    };
    try {
        backend.Client->VerifyDistribution();
        FAIL() << "no failure";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.Status(), 502);
    }
    backend.Service->Intercept = nullptr;
    backend.Client->VerifyDistribution();
    backend.Client->VerifyDistribution();
    // Four checks but three reads: the foreign reply, the 502 and the first good reply. Failures
    // are not remembered, so the client asks again, while the last call is answered from the kept
    // success.
    EXPECT_EQ(backend.Count(IsHealth), 3u);
}

// The health reply of the service's own distribution worker.
std::string HealthBody(const Guid& instance)
{
    return R"({"product":"vokra-spyre-native","instance":")" + instance.ToString("D") +
           R"(","provider":"cloudflare-r2","protocol":1})";
}

TEST(AssetDistribution, AStalledHealthReadIsRetriedByTheUpload)
{
    testing::FakeBackend backend(true, std::nullopt, true);
    // This client exists to pass the 200 ms argument. It shares the backend's transport, so the
    // hook below sees its requests, but sign-in and the delay replacement must be applied to it
    // and not to backend.Client.
    NativeServiceClient client(FakeService::Settings(backend.Instance, std::nullopt, true), backend.Service->Transport(),
                               backend.Store, backend.Clock, milliseconds(200));
    client.SignIn("autora@kitmoor.test", "pw", false);
    std::vector<milliseconds> waits;
    NativeServiceClientTestAccess::SetTransferDelay(client, [&](std::chrono::steady_clock::duration wait, const CancellationToken&) {
        waits.push_back(std::chrono::duration_cast<milliseconds>(wait));
    });
    int healthReads = 0;
    const Guid instance = backend.Instance;
    backend.Service->Intercept = [&, instance](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (request.Target.AbsolutePath() != "/health") return std::nullopt;
        HttpResponse reply = InProcessHttpTransport::JsonReply(200, HealthBody(instance));
        // The first health reply sends its headers and a few bytes, then nothing more.
        if (++healthReads == 1) reply.Body = std::make_unique<SlowBody>(Content("{\"product\""), true);
        return reply;
    };

    const Bytes bytes = Content("mirrored after a stall");
    client.Upload(NameOf(bytes), bytes, {}, false);
    // The second read belongs to the second attempt, after the 500 ms wait. A stalled health check
    // therefore counts as transient and does not settle the verdict on the distribution.
    EXPECT_EQ(healthReads, 2);
    EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(500)});
    EXPECT_TRUE(backend.Service->Mirrored.Contains(NameOf(bytes)));
}

TEST(AssetDistribution, TheHealthCheckCarriesNoBearerEvenForALegacyKey)
{
    testing::FakeBackend backend(true, std::nullopt, true);
    NativeServiceConfig settings = FakeService::Settings(backend.Instance, std::nullopt, true);
    // Assembles a key of three parts joined by dots, with the first two encoded for URLs. The
    // assertion below confirms that it has the legacy prefix; without that, the test could pass
    // without touching the legacy case.
    settings.PublishableKey = Base64::EncodeUrl(std::string(R"({"alg":"HS256","typ":"JWT"})")) + "." +
                              Base64::EncodeUrl(std::string(R"({"role":"anon"})")) + ".c2lnbmF0dXJl";
    ASSERT_TRUE(settings.PublishableKey.starts_with(NativeServiceConfig::LegacyTokenPrefix));
    NativeServiceClient client(settings, backend.Service->Transport(), nullptr, backend.Clock);
    // Empty until a health request arrives, so the assertion can tell a request that was not sent
    // from one sent without the header.
    std::optional<HttpHeaders> sent;
    const Guid instance = backend.Instance;
    backend.Service->Intercept = [&, instance](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (request.Target.AbsolutePath() != "/health") return std::nullopt;
        sent = request.Headers;
        return InProcessHttpTransport::JsonReply(200, HealthBody(instance));
    };

    client.VerifyDistribution();
    ASSERT_TRUE(sent.has_value());
    EXPECT_FALSE(sent->Contains("Authorization"));
    // The key itself still travels as apikey; what must stay out is the Authorization header.
    EXPECT_EQ(sent->Get("apikey"), settings.PublishableKey);
    EXPECT_TRUE(client.DistributionVerified());
}

} // namespace
} // namespace kitmoor

/*
 * Runs the promotions workspace through the real service client and curl over HTTPS on the
 * loopback. A call goes from the workspace through PromotionTransport and NativeServiceClient to
 * ForwardingServer, which hands it to the HTTP double; the double works on store_, where the tests
 * look at what really arrived. Two workspaces on the same store stand for two editors. Override()
 * lets a test answer chosen requests itself, so the store never sees them.
 */
#include "WorkspaceSamples.h"
#include "editor/promotions/PromotionTransport.h"
#include "services/CurlHttpTransport.h"
#include "services/NativeFailures.h"
#include "services/fake/PromotionHttpFixture.h"
#include "tests/fixtures/TempFolder.h"
#include "support/Text.h"
#include "tests/fixtures/TestCertificates.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <array>
#include <functional>
#include <thread>

namespace kitmoor::testing {
namespace {

// HTTPS on the loopback, handing every request to the promotions double as if it had reached the
// simulated backend's own host.
class ForwardingServer {
public:
    ForwardingServer(const Certificate& certificate, std::shared_ptr<PromotionHttpFixture> backend)
        : server_(certificate.Cert.c_str(), certificate.Key.c_str()), backend_(std::move(backend))
    {
        auto forward = [this](const httplib::Request& request, httplib::Response& response) {
            Forward(request, response);
        };
        server_.Get(".*", forward);
        server_.Post(".*", forward);
        server_.Patch(".*", forward);
        server_.Put(".*", forward);
        server_.Delete(".*", forward);
        // Binding happens before the thread starts, so port_ is final by the time Root() can be
        // called or another thread exists. Letting the system pick the port avoids clashes between
        // test runs.
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("the test server could not bind");
        // listen_after_bind blocks until the server stops, so it needs its own thread. The wait
        // that follows keeps the constructor from returning before clients can connect.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ~ForwardingServer()
    {
        // stop() has to come first: it makes the listening call return, and without it the join
        // would wait forever. The join is needed because destroying a running std::thread ends the
        // program.
        server_.stop();
        thread_.join();
    }

    std::string Root() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Answers the requests it takes instead of the double.
    void Override(std::function<bool(const httplib::Request&, httplib::Response&)> answer)
    {
        // Forward reads override_ on the server's threads, so the swap needs the lock. A null
        // function switches overriding off.
        std::lock_guard lock(mutex_);
        override_ = std::move(answer);
    }

private:
    void Forward(const httplib::Request& request, httplib::Response& response)
    {
        // The target keeps its query string. Its leading slash goes because the target is appended
        // to the backend's URL.
        std::string target = request.target.starts_with('/') ? request.target.substr(1) : request.target;
        HttpRequest inner(request.method, Url::Parse(std::string(FakeService::BackendUrl) + target));
        // Host names the loopback server, not the simulated backend, and Content-Length describes
        // the outer message. The remaining headers pass through unchanged.
        for (const auto& [name, value] : request.headers)
            if (name != "Host" && name != "Content-Length") inner.Headers.Add(name, value);
        // An empty body on POST or PATCH is still passed as content, while a GET without a body
        // reaches the double with none.
        if (!request.body.empty() || request.method == "POST" || request.method == "PATCH") inner.Content = request.body;
        // The server may run requests on several threads. Holding the lock to the end of the
        // method guards override_ and also makes requests reach the double one at a time.
        std::lock_guard lock(mutex_);
        if (override_ && override_(request, response)) return;
        HttpResponse answer = backend_->SendAsync(inner, {});
        std::string body;
        std::array<std::uint8_t, 8192> buffer{};
        if (answer.Body)
            while (std::size_t read = answer.Body->Read(buffer, {})) body.append(buffer.begin(), buffer.begin() + read);
        response.status = answer.Status;
        std::string type = "application/octet-stream";
        for (const auto& [name, value] : answer.Headers.All()) {
            // The type is held back for set_content below, and the length is left for httplib to
            // work out from the body. Copying them here as well could send them twice.
            if (Text::EqualsOrdinalIgnoreCase(name, "Content-Type")) type = value;
            else if (!Text::EqualsOrdinalIgnoreCase(name, "Content-Length")) response.set_header(name, value);
        }
        response.set_content(body, type);
    }

    httplib::SSLServer server_;
    std::shared_ptr<PromotionHttpFixture> backend_;
    std::mutex mutex_;
    std::function<bool(const httplib::Request&, httplib::Response&)> override_;
    std::thread thread_;
    int port_ = 0;
};

class RealClient : public ::testing::Test {
protected:
    std::shared_ptr<NativeServiceClient> SignedIn()
    {
        // The instance id must be the one the double was built with, so both come from instance_.
        NativeServiceConfig settings(Url::Parse(server_.Root()), std::string(FakeService::PublishableKey), instance_);
        auto client = std::make_shared<NativeServiceClient>(
            settings, std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{certificate_.Cert, {}}));
        client->SignIn("autora@kitmoor.test", "pw", false);
        return client;
    }

    TempFolder folder_;
    Certificate certificate_ = MakeCertificate(folder_.Path(), "loopback", "IP:127.0.0.1,DNS:localhost");
    Guid instance_ = Guid::NewGuid();
    std::shared_ptr<PromotionFixture> store_ = std::make_shared<PromotionFixture>();
    std::shared_ptr<PromotionHttpFixture> double_ = std::make_shared<PromotionHttpFixture>(instance_, store_);
    // Declaration order matters. double_ uses instance_ and store_, and server_ uses certificate_
    // and double_. Destruction runs backwards, so the server thread has ended before the objects
    // it uses go away.
    ForwardingServer server_{certificate_, double_};
};

TEST_F(RealClient, TwoEditorsConflictPublishAndShareImages)
{
    auto transport = std::make_shared<PromotionTransport>(SignedIn());
    ASSERT_FALSE(transport->Account().empty());
    PromotionWorkspace first(transport), second(std::make_shared<PromotionTransport>(SignedIn()));
    first.Load();
    second.Load();

    NamedImage image = PngImage();
    PromotionCardDraft card = PlainShop();
    // Import only returns the name and holds the bytes; the upload happens in Save, which is why
    // the count is checked after it.
    card.Image = first.Import(image.Bytes, ".png");
    first.Add(card);
    first.Save();
    EXPECT_EQ(store_->Uploads, 1);

    second.Add(PlainShop());
    // The second editor still holds revision 0 while the first one's save moved the draft to 1.
    EXPECT_THROW(second.Save(), NativePromotionConflictException);
    ASSERT_NE(second.Conflict(), nullptr);

    first.Publish();
    EXPECT_EQ(first.PublishedRevision(), 1);
    first.FetchHistory();
    ASSERT_EQ(first.History().size(), 1u);
    // The id in the history equals the one the store received, so the request id survived the trip
    // over HTTP in both directions.
    EXPECT_EQ(first.History()[0]->Get("id")->GetString(), store_->Requests[0].ToString());

    // Loading replaces the conflicting edits with the shared draft and downloads the picture,
    // which this editor never imported.
    second.Load();
    EXPECT_EQ(second.ImageNotice(), "");
    EXPECT_EQ(second.ImageCache().at(image.Name), image.Bytes);
}

TEST_F(RealClient, DeniedPublicationEndsTheRequest)
{
    PromotionWorkspace workspace(std::make_shared<PromotionTransport>(SignedIn()));
    workspace.Load();
    workspace.Add(PlainShop());
    workspace.Save();
    double_->DenyPublish = true;
    EXPECT_THROW(workspace.Publish(), NativeRefusalException);
    EXPECT_FALSE(workspace.UncertainPublication());
    EXPECT_FALSE(workspace.Dirty());
    // The denial comes from the HTTP double before the store is asked, so no request is recorded
    // there.
    EXPECT_TRUE(store_->Requests.empty());
}

// The backend refuses with a status and a body that is empty or plain text: a 409 is the conflict,
// and 400, 403 and 409 end the publication's request, so the author is never left blocked.
TEST_F(RealClient, RefusalsWithoutAJsonBodyEndTheRequest)
{
    struct Case {
        int Status;
        const char* Body;
        const char* Type;
    };
    for (const Case& c : {Case{409, "", "application/json"}, Case{409, "Conflict", "text/plain"},
                          Case{400, "", "text/plain"}, Case{403, "Forbidden", "text/plain"}}) {
        SCOPED_TRACE(std::to_string(c.Status) + " " + c.Body);
        PromotionWorkspace workspace(std::make_shared<PromotionTransport>(SignedIn()));
        workspace.Load();
        // The store is shared by the cases, so saved cards pile up. Status and body length give
        // each draft its own id: the two 409 cases become card-4090 and card-4098.
        workspace.Add(PlainShop("card-" + std::to_string(c.Status) + std::to_string(std::string_view(c.Body).size())));
        const auto refuse = [&](std::string_view procedure) {
            // The status and the procedure name are copied into the callback because it stays
            // installed after refuse() returns.
            server_.Override([c, procedure = std::string(procedure)](const httplib::Request& request,
                                                                     httplib::Response& response) {
                // Requests for other procedures still reach the double, so the workspace can read
                // the shared draft after a refusal.
                if (request.path.find(procedure) == std::string::npos) return false;
                response.status = c.Status;
                response.set_content(c.Body, c.Type);
                return true;
            });
        };
        // Matches the exception to the status: 409 must arrive as the conflict, while 400 and 403
        // must arrive as a refusal that carries the same status.
        const auto expectRefusal = [&](const std::function<void()>& call) {
            try {
                call();
                ADD_FAILURE() << "no refusal";
            } catch (const NativePromotionConflictException&) {
                EXPECT_EQ(c.Status, 409);
            } catch (const NativeRefusalException& refusal) {
                EXPECT_NE(c.Status, 409);
                EXPECT_EQ(refusal.Status(), c.Status);
            }
        };

        refuse("vs_native_save_promotions");
        expectRefusal([&] { workspace.Save(); });
        // The draft did not move, so the check after the refusal finds no conflict; the edit stays.
        EXPECT_EQ(workspace.Conflict(), nullptr);
        EXPECT_TRUE(workspace.Dirty());
        server_.Override(nullptr);
        workspace.Save();

        // Earlier cases left their requests in the store, so the count is taken relative to them.
        // The refused attempt never got there, hence exactly one more after the retry.
        const std::size_t before = store_->Requests.size();
        refuse("vs_native_publish_promotions");
        expectRefusal([&] { workspace.Publish(); });
        EXPECT_FALSE(workspace.UncertainPublication());
        EXPECT_FALSE(workspace.PendingRequest());
        server_.Override(nullptr);
        workspace.Publish();
        ASSERT_EQ(store_->Requests.size(), before + 1);
        EXPECT_EQ(workspace.PublishedRevision(), store_->PublishedRevision);
    }
}

} // namespace
} // namespace kitmoor::testing

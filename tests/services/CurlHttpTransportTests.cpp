/*
 * Runs the curl transport against real servers on loopback, so certificate checks, redirects, size
 * caps, timeouts and cancellation are tested over actual sockets. The fixture creates a
 * certificate, starts an HTTPS server with it and builds clients whose transport trusts that
 * certificate. Handlers run on server threads and report back through atomic counters, which the
 * tests read to tell what reached the server apart from what the client reported. Routes that must
 * hang wait on a gate, and the server's destructor opens it before stopping, so teardown doesn't
 * wait out their 20 second limit.
 */
#include "services/CurlHttpTransport.h"
#include "services/HttpClient.h"
#include "services/NativeServiceClient.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TestCertificates.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kitmoor {
namespace {

// A latch the server's handlers wait on; released before the server stops so none is left hanging.
class Gate {
public:
    // Stays open for good: a wait that begins after this call returns at once, so a handler
    // arriving late in teardown isn't held.
    void Open()
    {
        {
            // The flag changes under the mutex so a waiter can't check it, miss the notification
            // and then sleep until its limit.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Returns true once the gate is open and false if the limit passes first. The predicate also
    // absorbs spurious wake-ups.
    bool WaitFor(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// An HTTPS server on 127.0.0.1 with the routes these tests need.
class TestServer {
public:
    // Routes are registered before the listening thread starts, so no request can arrive while the
    // table is still being filled.
    explicit TestServer(const Certificate& certificate)
        : server_(std::make_unique<httplib::SSLServer>(certificate.Cert.c_str(), certificate.Key.c_str()))
    {
        Routes(*server_);
        Start(*server_);
    }

    // Plain HTTP, to prove nothing is ever sent to it.
    TestServer() : server_(std::make_unique<httplib::Server>())
    {
        Routes(*server_);
        Start(*server_);
    }

    ~TestServer()
    {
        // The order matters: open the gate so blocked handlers can return, tell the server to
        // stop, then join. Joining first would wait on a listener that nobody had stopped. The
        // members the handlers use outlive the join.
        release_.Open();
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    std::string Root() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::string PlainRoot() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    // Counts requests before routing, so it also covers paths that have no route. Zero means no
    // HTTP request was parsed at all.
    std::atomic<int> Requests{0};
    std::atomic<int> HelloHits{0};
    std::atomic<std::size_t> BigSent{0};
    // Set on whichever way the chunked transfer finishes: all data sent, a failed write or the
    // provider being released. It must be read together with BigSent to tell an abandoned transfer
    // from a complete one.
    std::atomic<bool> BigEnded{false};
    static constexpr std::size_t BigSize = 64 * 1024 * 1024;

private:
    void Routes(httplib::Server& server)
    {
        server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            ++Requests;
            // Unhandled lets the normal route lookup go on after the count.
            return httplib::Server::HandlerResponse::Unhandled;
        });
        server.Get("/hello", [this](const httplib::Request& request, httplib::Response& response) {
            ++HelloHits;
            // Echoes the request's key header back so a test can check what the client really put
            // on the wire.
            response.set_header("X-Seen-Apikey", request.get_header_value("apikey"));
            response.set_content("hello", "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.body, request.get_header_value("Content-Type").c_str());
        });
        server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/hello");
        });
        server.Get("/declared-big", [](const httplib::Request&, httplib::Response& response) {
            // Passing the size up front makes the server declare a Content-Length of 64 MiB, so a
            // client can refuse the reply before reading its body.
            response.set_content_provider(BigSize, "application/octet-stream",
                                          [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                              // The length is what remains to be sent, so the
                                              // minimum keeps the last chunk within the declared
                                              // size.
                                              const std::string chunk(std::min<std::size_t>(length, 65536), 'd');
                                              (void)offset;
                                              return sink.write(chunk.data(), chunk.size());
                                          });
        });
        server.Get("/chunked-big", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, httplib::DataSink& sink) {
                    // No length is declared here, so the provider counts for itself: 1024 chunks
                    // of 65536 bytes reach 64 MiB and end the body normally.
                    if (BigSent >= BigSize) {
                        sink.done();
                        BigEnded = true;
                        return true;
                    }
                    const std::string chunk(65536, 'c');
                    // A write fails once the client has dropped the connection. BigSent then keeps
                    // the amount accepted before that point.
                    if (!sink.write(chunk.data(), chunk.size())) {
                        BigEnded = true;
                        return false;
                    }
                    BigSent += chunk.size();
                    return true;
                },
                [this](bool) { BigEnded = true; });
        });
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            // The provider outlives this handler and is called repeatedly, so its state lives on
            // the heap and is shared by copies of the lambda.
            auto sent = std::make_shared<bool>(false);
            response.set_chunked_content_provider("text/plain", [this, sent](std::size_t, httplib::DataSink& sink) {
                if (!*sent) {
                    *sent = true;
                    return sink.write("partial", 7);
                }
                // After seven bytes the body goes silent with the connection still open. Returning
                // false then aborts the reply instead of completing it.
                release_.WaitFor(std::chrono::seconds(20));
                return false;
            });
        });
        server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            // Eight single bytes at 100 ms intervals take about 800 ms in total, while no gap
            // comes near the 400 ms timeout of the test that reads them.
            auto left = std::make_shared<int>(8);
            response.set_chunked_content_provider("text/plain", [left](std::size_t, httplib::DataSink& sink) {
                if (*left == 0) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                --*left;
                return sink.write("s", 1);
            });
        });
        server.Get("/late-headers", [this](const httplib::Request&, httplib::Response& response) {
            // The status line and headers go out after the handler returns, so blocking here keeps
            // the client waiting for headers rather than for the body.
            release_.WaitFor(std::chrono::seconds(20));
            response.set_content("late", "text/plain");
        });
    }

    void Start(httplib::Server& server)
    {
        // The system picks a free port, so servers can run side by side. Binding is done before
        // the thread starts because Root needs the port.
        port_ = server.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("the test server could not bind");
        // Listening blocks until stop is called, hence the thread. The constructor returns once
        // the server reports that it is running, so a test can connect straight away.
        thread_ = std::thread([&server] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    Gate release_;
};

// Member order is significant: the certificate is written into the folder, and the server loads it
// from there. Destruction runs in reverse, stopping the server before the folder goes.
class CurlTransport : public ::testing::Test {
protected:
    CurlTransport()
        : certificate_(MakeCertificate(folder_.Path(), "loopback", "IP:127.0.0.1,DNS:localhost")), server_(certificate_)
    {
    }

    std::shared_ptr<HttpTransport> Trusting(const Certificate& certificate) const
    {
        return std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{certificate.Cert, {}});
    }

    // The timeout bounds the wait for headers and also each silence while a body is read. Tests
    // shorten it to reach those limits quickly.
    NativeServiceClient Client(std::chrono::steady_clock::duration timeout = std::chrono::seconds(30)) const
    {
        NativeServiceConfig settings(Url::Parse(server_.Root()), "sb_publishable_0123456789abcdefghijklmnopqrstu",
                                     Guid::NewGuid());
        return NativeServiceClient(settings, Trusting(certificate_), nullptr, nullptr, timeout);
    }

    // Goes straight to the transport, without the client's timeout, so that the caller's token is
    // what ends the wait.
    HttpResponse Get(HttpTransport& transport, const std::string& path, const CancellationToken& cancel = {}) const
    {
        return transport.Send(HttpRequest("GET", Url::Parse(server_.Root() + path)), cancel);
    }

    // Reads the whole body under a cap, 1 MiB by default, and throws what ReadLimited throws when
    // the cap is passed.
    static std::string Text(NativeServiceClient& client, HttpResponse& response, std::size_t limit = 1 << 20)
    {
        const std::vector<std::uint8_t> bytes = client.ReadLimited(response, limit);
        return std::string(bytes.begin(), bytes.end());
    }

    testing::TempFolder folder_;
    Certificate certificate_;
    TestServer server_;
};

TEST_F(CurlTransport, ExchangesWithATrustedServer)
{
    NativeServiceClient client = Client();
    HttpResponse hello = client.Send(client.Request("GET", "hello"));
    EXPECT_EQ(hello.Status, 200);
    EXPECT_EQ(hello.ContentLength, 5u);
    // The lookup uses a different letter case from the server's header, so this also relies on
    // header names being matched without regard to case.
    EXPECT_EQ(hello.Headers.Get("x-seen-apikey"), "sb_publishable_0123456789abcdefghijklmnopqrstu");
    EXPECT_EQ(Text(client, hello), "hello");

    HttpRequest post = client.Request("POST", "echo");
    // The non-ASCII letter takes two bytes in UTF-8, so the echo shows that the body's bytes
    // survive both directions unchanged.
    post.Content = R"({"a":"ñ"})";
    post.Headers.Set("Content-Type", "application/json; charset=utf-8");
    HttpResponse echo = client.Send(std::move(post));
    EXPECT_EQ(echo.Status, 200);
    EXPECT_EQ(Text(client, echo), R"({"a":"ñ"})");
}

TEST_F(CurlTransport, ARedirectIsNotFollowed)
{
    NativeServiceClient client = Client();
    HttpResponse response = client.Send(client.Request("GET", "redirect"));
    EXPECT_EQ(response.Status, 302);
    EXPECT_EQ(response.Headers.Get("Location"), "/hello");
    Text(client, response);
    // Had the transport followed the redirect, the hello route would have counted a hit. Send
    // hands the 302 back as a plain response, whereas Json treats it as an error.
    EXPECT_EQ(server_.HelloHits, 0);
    EXPECT_THROW(client.Json("GET", "redirect"), IoError);
}

TEST_F(CurlTransport, AReplyOverTheCapIsRefused)
{
    NativeServiceClient client = Client();
    HttpResponse declared = client.Send(client.Request("GET", "declared-big"));
    EXPECT_EQ(declared.ContentLength, TestServer::BigSize);
    try {
        // The cap is 1 MiB against a declared 64 MiB. ADD_FAILURE doesn't throw, so reaching it
        // records a failure without entering the catch block.
        client.ReadLimited(declared, 1 << 20);
        ADD_FAILURE() << "kept";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "Respuesta demasiado grande");
    }
}

TEST_F(CurlTransport, AnUndeclaredReplyIsCutOnceItPassesTheCap)
{
    NativeServiceClient client = Client();
    {
        HttpResponse chunked = client.Send(client.Request("GET", "chunked-big"));
        EXPECT_EQ(chunked.ContentLength, std::nullopt);
        try {
            client.ReadLimited(chunked, 1 << 20);
            ADD_FAILURE() << "kept";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), "Respuesta demasiado grande");
        }
    }
    // Releasing the reply abandons the transfer: the server finds the connection gone long
    // before it has sent everything.
    for (int i = 0; i < 2000 && !server_.BigEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The polling above gives up after roughly ten seconds. BigEnded would also be true after a
    // full send, so the next check, under 32 MiB sent, is what proves the transfer was cut.
    EXPECT_TRUE(server_.BigEnded);
    EXPECT_LT(server_.BigSent, TestServer::BigSize / 2);
}

TEST_F(CurlTransport, AStalledBodyEndsAtTheStallTimer)
{
    NativeServiceClient client = Client(std::chrono::milliseconds(500));
    HttpResponse response = client.Send(client.Request("GET", "stall"));
    EXPECT_EQ(response.Status, 200);
    const auto started = std::chrono::steady_clock::now();
    try {
        client.ReadLimited(response, 1024);
        ADD_FAILURE() << "the read ended by itself";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(),
                     "La conexión dejó de responder durante la descarga. Reintentá; tus cambios locales se conservan.");
    }
    // Allows 10 ms of timer rounding below the 500 ms timeout, while still ruling out a read that
    // failed immediately.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(490));
}

TEST_F(CurlTransport, ASlowBodyThatKeepsDeliveringIsRead)
{
    // The timeout is shorter than the whole 800 ms transfer, so this passes only if arriving data
    // restarts the timer.
    NativeServiceClient client = Client(std::chrono::milliseconds(400));
    HttpResponse response = client.Send(client.Request("GET", "slow"));
    EXPECT_EQ(Text(client, response), "ssssssss");
}

TEST_F(CurlTransport, TheTimeOutAndTheCallerEndAWaitForHeaders)
{
    NativeServiceClient client = Client(std::chrono::milliseconds(300));
    try {
        client.Send(client.Request("GET", "late-headers"));
        ADD_FAILURE() << "answered";
    } catch (const OperationCanceled& error) {
        // Both endings raise the same exception type; TimedOut tells the client's own limit from a
        // cancellation by the caller.
        EXPECT_TRUE(error.TimedOut());
    }

    CurlHttpTransport transport({certificate_.Cert, {}});
    CancellationSource caller;
    // Declared after the token source, so the thread is joined before the source it uses is
    // destroyed.
    std::jthread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        caller.Cancel();
    });
    try {
        Get(transport, "late-headers", caller.Token());
        ADD_FAILURE() << "answered";
    } catch (const OperationCanceled& error) {
        EXPECT_FALSE(error.TimedOut());
    }
}

TEST_F(CurlTransport, AServerThatIsNotTrustedIsRefused)
{
    const Certificate stranger = MakeCertificate(folder_.Path(), "stranger", "IP:127.0.0.1,DNS:localhost");
    const Certificate otherName = MakeCertificate(folder_.Path(), "other-name", "DNS:other.invalid");
    // Its certificate is trusted in the third case but names another host, which separates the
    // name check from the trust check.
    TestServer misnamed(otherName);
    struct Case {
        const char* Name;
        std::shared_ptr<HttpTransport> Transport;
        std::string Root;
    };
    const Case cases[] = {
        {"system trust only", std::make_shared<CurlHttpTransport>(), server_.Root()},
        {"another certificate trusted", Trusting(stranger), server_.Root()},
        {"trusted, but for another host", Trusting(otherName), misnamed.Root()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(c.Transport->Send(HttpRequest("GET", Url::Parse(c.Root + "hello")), {}), HttpRequestError);
    }
    // Refusal must come during the handshake: no request, and so no key header, reaches either
    // server.
    EXPECT_EQ(server_.HelloHits, 0);
    EXPECT_EQ(misnamed.HelloHits, 0);
}

TEST_F(CurlTransport, PlainHttpIsNeverSpoken)
{
    TestServer plain;
    CurlHttpTransport transport;
    EXPECT_THROW(transport.Send(HttpRequest("GET", Url::Parse(plain.PlainRoot() + "hello")), {}), HttpRequestError);
    // Checks Requests rather than HelloHits, so a request to any path would be noticed.
    EXPECT_EQ(plain.Requests, 0);
}

TEST_F(CurlTransport, DisposingTheClientEndsAReadInFlight)
{
    NativeServiceClient client = Client();
    HttpResponse response = client.Send(client.Request("GET", "stall"));
    // Cancels from another thread while the read waits on the stalled body. The expected type
    // differs from the IoError of a stall, and the jthread joins before the client is destroyed.
    std::jthread dispose([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.Dispose();
    });
    EXPECT_THROW(client.ReadLimited(response, 1024), OperationCanceled);
}

} // namespace
} // namespace kitmoor

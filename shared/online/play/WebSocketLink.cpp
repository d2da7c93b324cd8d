/*
 * Gives callers a blocking WebSocket client on top of asynchronous Boost.Beast calls. Each link
 * owns an I/O context and one thread running it; Open, Read and Write post their work there and
 * sleep on a shared Pending until the completion handler stores an Outcome. Cancelling a wait
 * closes the socket, and the call returns only after the handler has run. An abort is final for
 * the link, so a new connection needs a new object. Open has to succeed before Read or Write is
 * used.
 */
#include "shared/online/play/WebSocketLink.h"

#include "support/Errors.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kitmoor {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// Bare sockets on the context's own executor: the WebSocket stream keeps its own timers, and the
// type-erased executor and timed stream of the defaults add a third to this file's compile time.
using Executor = asio::io_context::executor_type;
using TcpSocket = asio::basic_stream_socket<tcp, Executor>;
using Resolver = asio::ip::basic_resolver<tcp, Executor>;
using PlainSocket = websocket::stream<TcpSocket>;
using SecureSocket = websocket::stream<beast::ssl_stream<TcpSocket>>;

// What one operation ended with, filled on the I/O thread.
struct Outcome {
    beast::error_code Error;
    // Filled by Read alone; the other operations leave it at its defaults.
    WebSocketLink::Frame Frame;
};

// An operation in flight, shared by the waiting thread and the I/O thread.
class Pending {
public:
    void Finish(Outcome outcome)
    {
        {
            std::lock_guard lock(mutex_);
            // Stored under the lock together with done_, so a waiter that sees the flag also sees
            // the complete outcome.
            outcome_ = std::move(outcome);
            done_ = true;
        }
        finished_.notify_all();
    }

    // On cancellation aborts, then still waits: the operation may use the caller's buffer until its
    // handler has run.
    Outcome Wait(const CancellationToken& cancel, const std::function<void()>& abort)
    {
        std::unique_lock lock(mutex_);
        // Returns false only when a stop was requested while the operation was still unfinished;
        // if both happened, the finished outcome wins here.
        if (!finished_.wait(lock, cancel.StopToken(), [&] { return done_; })) {
            // Finish needs this mutex on the I/O thread, so it is not held while the abort
            // callback runs.
            lock.unlock();
            abort();
            lock.lock();
            // Waits without the token: its stop request is already set and would end the wait at
            // once.
            finished_.wait(lock, [&] { return done_; });
        }
        return outcome_;
    }

private:
    std::mutex mutex_;
    // The _any variant, because std::condition_variable has no wait that takes a stop token.
    std::condition_variable_any finished_;
    bool done_ = false;
    Outcome outcome_;
};

bool IsIpLiteral(const std::string& host)
{
    beast::error_code error;
    asio::ip::make_address(host, error);
    return !error;
}

// The loopback address and port a test maps host:port to, else the endpoint itself.
std::pair<std::string, std::string> Route(const WebSocketLink::Endpoint& endpoint,
                                          const std::vector<std::string>& connectTo)
{
    const std::string key = endpoint.Host + ":" + std::to_string(endpoint.Port) + ":";
    for (const std::string& entry : connectTo) {
        if (!entry.starts_with(key)) continue;
        const std::string target = entry.substr(key.size());
        // Searches from the right because an IPv6 address has colons of its own. A target without
        // a colon ends the search and the endpoint is used unchanged.
        const std::size_t colon = target.rfind(':');
        if (colon == std::string::npos) break;
        return {target.substr(0, colon), target.substr(colon + 1)};
    }
    return {endpoint.Host, std::to_string(endpoint.Port)};
}

// The socket type selects plain or TLS transport at compile time; the TLS-only steps vanish from
// the plain version through if constexpr.
template <class Socket>
class BeastLink final : public WebSocketLink {
public:
    explicit BeastLink(const WebSocketOptions& options)
        : options_(options), tls_(asio::ssl::context::tls_client), work_(asio::make_work_guard(io_)),
          resolver_(io_.get_executor()), socket_(MakeSocket())
    {
        // Started last, when the members the handlers use exist. The work guard keeps run() from
        // returning while no operation is pending.
        thread_ = std::thread([this] { io_.run(); });
    }

    ~BeastLink() override
    {
        // Nobody waits on an operation any more; the stop after the abort leaves no timer of the
        // closing handshake to hold the thread.
        Abort();
        // Posted after the abort's own handler, so the socket is closed before the loop stops. The
        // join then has to finish before the members are destroyed, and it cannot be done from the
        // I/O thread itself.
        asio::post(io_, [this] { io_.stop(); });
        thread_.join();
    }

    void Open(const Endpoint& endpoint, const std::vector<std::pair<std::string, std::string>>& headers,
              const CancellationToken& cancel) override
    {
        // Only the TCP destination is rerouted; certificate check, Host header and target still
        // come from the endpoint.
        const auto [host, port] = Route(endpoint, options_.ConnectTo);
        Await(cancel, [this, host, port](auto finish) {
            resolver_.async_resolve(host, port, [this, finish](beast::error_code error, Resolver::results_type found) {
                // Kept in a member because the connect step, a separate operation, walks these
                // addresses after this handler has returned.
                resolved_ = std::move(found);
                finish({error, {}});
            });
        });
        Await(cancel, [this](auto finish) {
            asio::async_connect(beast::get_lowest_layer(*socket_), resolved_,
                                [finish](beast::error_code error, const tcp::endpoint&) { finish({error, {}}); });
        });
        // Inputs go 30 times a second in small frames: Nagle's delay would hold them back.
        beast::error_code ignored;
        beast::get_lowest_layer(*socket_).set_option(tcp::no_delay(true), ignored);
        if constexpr (std::is_same_v<Socket, SecureSocket>) {
            Await(cancel, [this, host = endpoint.Host](auto finish) {
                // Has to precede the handshake, whose first message already carries the server
                // name. A refusal surfaces from Open as an IoError.
                if (!PrepareTls(host)) {
                    finish({asio::error::invalid_argument, {}});
                    return;
                }
                socket_->next_layer().async_handshake(asio::ssl::stream_base::client,
                                                      [finish](beast::error_code error) { finish({error, {}}); });
            });
        }
        Await(cancel, [this, endpoint, headers](auto finish) {
            // Runs while the upgrade request is built; set replaces a field of the same name
            // instead of adding a second one.
            socket_->set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
                for (const auto& [name, value] : headers) request.set(name, value);
            }));
            // The closing handshake gets a bound too; the opening one is under the caller's deadline.
            socket_->set_option(websocket::stream_base::timeout{std::chrono::seconds(5),
                                                                 websocket::stream_base::none(), false});
            // Sends each message as a single frame instead of splitting it at the write buffer's
            // size.
            socket_->auto_fragment(false);
            // The reader applies its own cap, with its own failure.
            socket_->read_message_max(0);
            socket_->async_handshake(endpoint.HostHeader, endpoint.Target,
                                     [finish](beast::error_code error) { finish({error, {}}); });
        });
        open_ = true;
    }

    // Delivers one piece of a message, not necessarily all of it: with a 4096-byte buffer a
    // 5000-byte message takes at least two calls, and MessageDone is true only on the last.
    Frame Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override
    {
        return Await(cancel, [this, buffer](auto finish) {
            socket_->async_read_some(asio::buffer(buffer.data(), buffer.size()),
                                     [this, finish](beast::error_code error, std::size_t bytes) {
                                         Outcome outcome{error, {}};
                                         outcome.Frame.Bytes = bytes;
                                         outcome.Frame.Text = socket_->got_text();
                                         outcome.Frame.MessageDone = socket_->is_message_done();
                                         // A close by the peer is a normal result: clearing the
                                         // error keeps Await from throwing, and the caller gets
                                         // Closed with the code.
                                         if (error == websocket::error::closed) {
                                             outcome.Error = {};
                                             outcome.Frame.Closed = true;
                                             outcome.Frame.CloseCode = socket_->reason().code;
                                         }
                                         finish(std::move(outcome));
                                     });
        }).Frame;
    }

    // Returns once the whole payload is written; the bytes are not copied, so the span must stay
    // valid until then. Beast allows one write at a time per stream, so callers must not overlap
    // writes.
    void Write(std::span<const std::uint8_t> payload, bool text, const CancellationToken& cancel) override
    {
        Await(cancel, [this, payload, text](auto finish) {
            socket_->text(text);
            socket_->async_write(asio::buffer(payload.data(), payload.size()),
                                 [finish](beast::error_code error, std::size_t) { finish({error, {}}); });
        });
    }

    void Abort() override
    {
        // Changes at once for callers, while the closing itself happens later on the I/O thread.
        // No close frame is sent; outstanding operations end with an error.
        open_ = false;
        asio::post(io_, [this] {
            // Catches operations posted after this point, which would otherwise start on a closed
            // socket.
            aborted_ = true;
            resolver_.cancel();
            beast::error_code ignored;
            beast::get_lowest_layer(*socket_).close(ignored);
        });
    }

    bool IsOpen() const override { return open_; }

private:
    std::unique_ptr<Socket> MakeSocket()
    {
        if constexpr (std::is_same_v<Socket, SecureSocket>) {
            try {
                // Set before the stream is built, since a TLS stream takes over the context's
                // verify mode when it is created.
                tls_.set_verify_mode(asio::ssl::verify_peer);
                // A configured CA file replaces the system's trust store; it does not add to it.
                if (options_.CaFile)
                    tls_.load_verify_file(options_.CaFile->string());
                else
                    tls_.set_default_verify_paths();
            } catch (const boost::system::system_error& error) {
                throw IoError(std::string("WebSocket: no trust store (") + error.what() + ")");
            }
            return std::make_unique<Socket>(io_.get_executor(), tls_);
        } else {
            return std::make_unique<Socket>(io_.get_executor());
        }
    }

    // SNI, and the name or address the certificate must carry.
    bool PrepareTls(const std::string& host)
        requires std::is_same_v<Socket, SecureSocket>
    {
        SSL* ssl = socket_->next_layer().native_handle();
        if (IsIpLiteral(host)) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        return SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 && SSL_set1_host(ssl, host.c_str()) == 1;
    }

    // Starts the operation on the I/O thread and waits for its handler.
    template <class Start>
    Outcome Await(const CancellationToken& cancel, Start start)
    {
        // A token cancelled beforehand throws with nothing started, leaving the connection as it
        // was; a cancellation during the wait closes it.
        cancel.ThrowIfCancellationRequested();
        auto pending = std::make_shared<Pending>();
        asio::post(io_, [this, pending, start = std::move(start)]() mutable {
            if (aborted_) {
                pending->Finish({asio::error::operation_aborted, {}});
                return;
            }
            // The start function must lead to exactly one finish call, on failure too, or the
            // waiting thread would sleep forever.
            start([pending](Outcome outcome) { pending->Finish(std::move(outcome)); });
        });
        Outcome outcome = pending->Wait(cancel, [this] { Abort(); });
        // Checked before the error, so a cancelled caller sees the cancellation and not the
        // aborted operation it caused.
        cancel.ThrowIfCancellationRequested();
        if (outcome.Error) throw IoError("WebSocket: " + outcome.Error.message());
        return outcome;
    }

    const WebSocketOptions options_;
    // Declaration order matters: the socket is built from the context and tls_, and is destroyed
    // before both.
    asio::io_context io_;
    asio::ssl::context tls_;
    asio::executor_work_guard<Executor> work_;
    // The rest is touched on the I/O thread only, once the thread runs.
    Resolver resolver_;
    Resolver::results_type resolved_;
    std::unique_ptr<Socket> socket_;
    bool aborted_ = false;
    // Atomic because callers read and clear it on their own threads, unlike aborted_, which stays
    // on the I/O thread.
    std::atomic<bool> open_{false};
    std::thread thread_;
};

} // namespace

// The returned link already runs its thread but has not touched the network. A trust store that
// cannot be loaded throws IoError here, not in Open.
std::shared_ptr<WebSocketLink> WebSocketLink::Create(bool secure, const WebSocketOptions& options)
{
    if (secure) return std::make_shared<BeastLink<SecureSocket>>(options);
    return std::make_shared<BeastLink<PlainSocket>>(options);
}

} // namespace kitmoor

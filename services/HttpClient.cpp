/*
 * Adds default header fields, a time-out and disposal to a transport. Send joins the caller's
 * token, the time-out and disposal into one cancellation source, then wraps the reply's body in a
 * ClientBodyStream, which joins the reader's token and disposal anew for each read. The mutex
 * guards the transport pointer and the default fields, and a null pointer is what marks the client
 * as disposed.
 */
#include "services/HttpClient.h"

#include "support/Errors.h"

#include <cmath>
#include <stop_token>

namespace kitmoor {

namespace {

// Body reads end when the client is disposed, whatever token the reader holds.
class ClientBodyStream final : public HttpBodyStream {
public:
    ClientBodyStream(std::unique_ptr<HttpBodyStream> inner, std::shared_ptr<HttpTransport> transport,
                     CancellationToken disposed)
        : inner_(std::move(inner)), transport_(std::move(transport)), disposed_(std::move(disposed))
    {
    }

    // The inner stream goes first: it may belong to the transport.
    ~ClientBodyStream() override { inner_.reset(); }

    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override
    {
        CancellationSource linked(cancel);
        // Declared after linked, so it is destroyed first; its destructor waits for a callback
        // running on another thread, which therefore never touches a dead source.
        std::stop_callback onDispose(disposed_.StopToken(), [&linked] { linked.Cancel(); });
        return inner_->Read(buffer, linked.Token());
    }

private:
    std::unique_ptr<HttpBodyStream> inner_;
    // Keeps the transport alive while the body is in use, even after the client has let go of it.
    std::shared_ptr<HttpTransport> transport_;
    CancellationToken disposed_;
};

std::string Seconds(std::chrono::steady_clock::duration timeout)
{
    const double seconds = std::chrono::duration<double>(timeout).count();
    // 30 seconds print as "30", one and a half as "1.500000".
    if (seconds == std::floor(seconds)) return std::to_string(static_cast<long long>(seconds));
    return std::to_string(seconds);
}

} // namespace

HttpClient::HttpClient(std::shared_ptr<HttpTransport> transport, std::chrono::steady_clock::duration timeout)
    : transport_(std::move(transport)), timeout_(timeout)
{
    if (!transport_) throw InvalidArgumentError("An HTTP client needs a transport.");
    if (timeout_ <= std::chrono::steady_clock::duration::zero())
        throw InvalidArgumentError("The request time-out must be positive.");
}

HttpClient::~HttpClient()
{
    Dispose();
}

void HttpClient::SetDefaultHeader(std::string name, std::string value)
{
    std::lock_guard lock(mutex_);
    defaults_.Set(std::move(name), std::move(value));
}

std::shared_ptr<HttpTransport> HttpClient::Transport() const
{
    std::lock_guard lock(mutex_);
    if (!transport_) throw InvalidOperationError("Cannot access a disposed object: the HTTP client.");
    return transport_;
}

HttpResponse HttpClient::Send(HttpRequest request, const CancellationToken& cancel)
{
    // This copy keeps the transport alive if Dispose runs during the send.
    const std::shared_ptr<HttpTransport> transport = Transport();
    {
        std::lock_guard lock(mutex_);
        for (const auto& [name, value] : defaults_.All())
            if (!request.Headers.Contains(name)) request.Headers.Add(name, value);
    }

    CancellationSource linked(cancel);
    std::stop_callback onDispose(disposed_.Token().StopToken(), [&linked] { linked.Cancel(); });
    linked.CancelAfter(timeout_);
    HttpResponse response;
    try {
        response = transport->Send(std::move(request), linked.Token());
    } catch (const OperationCanceled&) {
        // Only the time-out is reworded; a cancellation by the caller takes precedence, and one by
        // disposal passes on unchanged.
        if (!cancel.IsCancellationRequested() && linked.IsTimedOut())
            throw OperationCanceled("The request was canceled due to the configured time-out of " + Seconds(timeout_) +
                                        " seconds elapsing.",
                                    true);
        throw;
    }
    // The source with the time-out ends with this call, so the body gets only the disposal token.
    response.Body = std::make_unique<ClientBodyStream>(std::move(response.Body), transport, disposed_.Token());
    return response;
}

void HttpClient::Dispose()
{
    // Declared outside the lock, so a transport whose last reference is here is destroyed after
    // the mutex is free and the requests are canceled.
    std::shared_ptr<HttpTransport> released;
    {
        std::lock_guard lock(mutex_);
        released = std::move(transport_);
    }
    disposed_.Cancel();
}

bool HttpClient::IsDisposed() const
{
    std::lock_guard lock(mutex_);
    return !transport_;
}

} // namespace kitmoor

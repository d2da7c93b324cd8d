#pragma once

#include "services/HttpTransport.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace kitmoor {

// One transport with a request time-out and default header fields, shared by concurrent callers.
// The time-out runs until the reply's headers are in; bodies are bounded by their reader.
// Disposal cancels every request in flight, body reads included, and refuses later ones.
class HttpClient {
public:
    HttpClient(std::shared_ptr<HttpTransport> transport, std::chrono::steady_clock::duration timeout);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::chrono::steady_clock::duration Timeout() const { return timeout_; }
    // Added to every request that does not set the field itself. Set before the first send.
    void SetDefaultHeader(std::string name, std::string value);

    // Throws what the transport throws; a time-out is OperationCanceled with TimedOut set, and a
    // disposed client throws InvalidOperationError.
    HttpResponse Send(HttpRequest request, const CancellationToken& cancel = {});

    void Dispose();
    bool IsDisposed() const;

private:
    std::shared_ptr<HttpTransport> Transport() const;

    mutable std::mutex mutex_;
    std::shared_ptr<HttpTransport> transport_;
    const std::chrono::steady_clock::duration timeout_;
    HttpHeaders defaults_;
    CancellationSource disposed_;
};

} // namespace kitmoor

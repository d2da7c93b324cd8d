#pragma once

#include "services/HttpTransport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// HTTPS through libcurl. Peer and host-name verification are always on and redirects are never
// followed: a redirect reaches the caller as its own status. Only https is spoken, so keys and
// tokens never travel in the clear. The body streams with back-pressure: at most one chunk waits
// in memory until the reader takes it.
class CurlHttpTransport final : public HttpTransport {
public:
    struct Options {
        // Trust exactly the certificates in this file instead of the system's; tests use it to
        // trust a certificate they made.
        std::optional<std::filesystem::path> CaFile;
        // Tests only: "host:port:127.0.0.1:loopback-port" entries send a name that resolves nowhere
        // to a loopback server, while TLS still checks the certificate against the URL's host.
        std::vector<std::string> ConnectTo;
    };

    CurlHttpTransport();
    explicit CurlHttpTransport(Options options);

    // Trusting what the program trusts: the CA file of SSL_CERT_FILE when that is set, else the
    // system's certificates. An unreadable CA file fails here.
    static std::shared_ptr<CurlHttpTransport> Trusted();

    // libcurl's (and so OpenSSL's) process-wide set-up. Transports do it on first use; a program
    // does it on its main thread before other threads start, so OpenSSL's start-up state belongs
    // to that thread and its exit clean-up comes after the worker threads have ended.
    static void GlobalInit();

    HttpResponse Send(HttpRequest request, const CancellationToken& cancel) override;

private:
    Options options_;
};

} // namespace kitmoor

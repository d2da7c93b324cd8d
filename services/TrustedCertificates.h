#pragma once

#include <filesystem>
#include <optional>

namespace kitmoor {

// The one reader of the standard OpenSSL variable SSL_CERT_FILE, which libcurl does not read by
// itself. A process that must trust a certificate made for it (tests, scripts) names a CA file
// there; every HTTPS and WebSocket client of the program then trusts exactly the certificates of
// that file instead of the system's, with verification still on.
struct TrustedCertificates {
    static constexpr const char* Variable = "SSL_CERT_FILE";

    // None when the variable is unset or empty. A file that is missing or unreadable is an IoError
    // naming it: a wrong setting never falls back to the system's certificates.
    static std::optional<std::filesystem::path> CaFile();
};

} // namespace kitmoor

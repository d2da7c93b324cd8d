#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// An absolute URL in the normal form the backend rules compare and write: scheme and host in lower
// case, a default port left out, an empty path written "/", dot segments removed, and characters
// that may not appear in a URL percent-encoded as UTF-8.
class Url {
public:
    // Throws InvalidDataError for text that is not an absolute URL. A port, when the authority has a
    // ":", is 1 to 65535 written in digits only.
    static Url Parse(std::string_view text);
    static std::optional<Url> TryParse(std::string_view text);

    // A reference against a base: an absolute reference stands alone, a relative one resolves
    // as in a browser, and an empty one gives the base. A relative path that would turn into an
    // authority against a base without one ("urn:a/b" and "..//host/x") is an InvalidDataError.
    static Url Resolve(const Url& base, std::string_view reference);

    // Every byte except ASCII letters, digits, "-", ".", "_" and "~" as "%" and two upper-case
    // hexadecimal digits of its UTF-8 encoding, for a query value or a path segment.
    static std::string EscapeDataString(std::string_view text);

    const std::string& Scheme() const { return scheme_; }
    // Empty when the URL has none.
    const std::string& UserInfo() const { return userInfo_; }
    // IPv6 hosts keep their brackets.
    const std::string& Host() const { return host_; }
    // The explicit port, else the scheme's default, else -1.
    int Port() const;
    bool IsDefaultPort() const { return !port_; }
    // Host, then ":" and the port when it is not the default.
    std::string Authority() const;
    const std::string& AbsolutePath() const { return path_; }
    // With its leading "?", or empty.
    const std::string& Query() const { return query_; }
    // With its leading "#", or empty.
    const std::string& Fragment() const { return fragment_; }
    std::string PathAndQuery() const { return path_ + query_; }
    std::string AbsoluteUri() const;
    std::string ToString() const { return AbsoluteUri(); }

    // "localhost", 127.0.0.0/8 and ::1.
    bool IsLoopback() const;

    // User information and fragment are not compared.
    bool operator==(const Url& other) const;
    std::size_t Hash() const;

private:
    Url() = default;

    std::string scheme_;
    bool hasAuthority_ = false;
    std::string userInfo_;
    std::string host_;
    std::optional<int> port_;
    std::string path_;
    std::string query_;
    std::string fragment_;
};

} // namespace kitmoor

template <>
struct std::hash<kitmoor::Url> {
    std::size_t operator()(const kitmoor::Url& url) const { return url.Hash(); }
};

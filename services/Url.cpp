/*
 * Turns text into a normalised absolute URL by hand, leaning on libcurl and inet_pton for the host
 * alone. Split cuts the text into raw views; Parse then checks scheme, host and port, escapes the
 * other components and stores the results, so comparing, hashing and writing need no further
 * parsing. Resolve splits a reference the same way and hands it to Parse when it names a scheme or
 * a host; otherwise it edits a copy of the base. Bad input leaves as an InvalidDataError raised in
 * Invalid, which TryParse turns into an empty result.
 */
#include "services/Url.h"

#include "support/Errors.h"

#include <curl/curl.h>
#include <arpa/inet.h>

#include <functional>
#include <memory>

namespace kitmoor {

namespace {

[[noreturn]] void Invalid(const char* detail)
{
    throw InvalidDataError(std::string("Invalid URI: ") + detail);
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsUnreserved(char c) { return IsAlpha(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool IsSubDelim(char c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result) c = Lower(c);
    return result;
}

void AppendEscaped(std::string& out, unsigned char byte)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    out += '%';
    out += Digits[byte >> 4];
    out += Digits[byte & 0x0F];
}

// Keeps what may stand in a URL component as it is, escapes everything else; a "%" that does not
// open an escape is escaped itself.
std::string EscapeComponent(std::string_view text, std::string_view allowed)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape already there is kept, so escaping twice changes nothing: "%41" stays, while
        // "%4" and "%zz" become "%254" and "%25zz". The two digits pass on the next rounds as
        // unreserved characters.
        if (c == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
            out += c;
        } else if (IsUnreserved(c) || IsSubDelim(c) || allowed.find(c) != std::string_view::npos) {
            out += c;
        } else {
            AppendEscaped(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

int DefaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

bool NeedsHost(std::string_view scheme) { return DefaultPort(scheme) != -1; }

// Digits only (no sign, no space), 1 to 65535; leading zeros are allowed.
std::optional<int> PortNumber(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the value stays below 655360 and a long run of digits
        // cannot overflow the int.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return value;
}

// A reference split as RFC 3986 appendix B does, before any checking.
struct Reference {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
};

bool ValidScheme(std::string_view scheme)
{
    if (scheme.empty() || !IsAlpha(scheme[0])) return false;
    for (char c : scheme)
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// The returned views point into text, so the caller's buffer must outlive the Reference. An absent
// part and an empty one differ: "a?" has an empty query, "a" has none.
Reference Split(std::string_view text)
{
    Reference ref;
    // The fragment goes first, since a "?" after the "#" belongs to it; ":" and "/" are sought
    // once both tails are gone.
    const std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        ref.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    const std::size_t question = text.find('?');
    if (question != std::string_view::npos) {
        ref.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    const std::size_t colon = text.find(':');
    const std::size_t slash = text.find('/');
    // A colon after the first slash belongs to the path, so "a/b:c" has no scheme. "1a:b" stays a
    // path too, as a scheme starts with a letter.
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash) &&
        ValidScheme(text.substr(0, colon))) {
        ref.scheme = text.substr(0, colon);
        text = text.substr(colon + 1);
    }
    if (text.starts_with("//")) {
        text = text.substr(2);
        const std::size_t end = text.find('/');
        ref.authority = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end);
    }
    ref.path = text;
    return ref;
}

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string_view input)
{
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Keeps the slash that starts the next segment and drops the last segment written: for
            // "/a/b/../c" the output "/a/b" shrinks to "/a", then "/c" follows. With nothing
            // written yet, the ".." is simply lost.
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const std::size_t last = output.rfind('/');
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Moves one segment with its leading slash; the search starts past that slash, or the
            // length would be 0 and the loop would not end.
            const std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

struct CurlUrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

// libcurl knows host syntax (IPv6 literals, numeric IPv4 forms) better than a hand check does;
// the result is its normal form, in lower case.
std::string CheckedHost(std::string_view host)
{
    if (host.empty()) Invalid("The hostname could not be parsed.");
    if (host.front() == '[') {
        if (host.back() != ']') Invalid("The hostname could not be parsed.");
        const std::string address(host.substr(1, host.size() - 2));
        in6_addr parsed{};
        if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) Invalid("The hostname could not be parsed.");
    } else {
        // Refuses delimiters, spaces and "%" before libcurl sees the name; bytes from 0x80 up are
        // let through for UTF-8 host names.
        for (char c : host)
            if (!(IsUnreserved(c) || static_cast<unsigned char>(c) >= 0x80))
                Invalid("The hostname could not be parsed.");
    }
    std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
    if (!handle) throw std::bad_alloc();
    const std::string text(host);
    if (curl_url_set(handle.get(), CURLUPART_URL, "https://host.invalid/", 0) != CURLUE_OK ||
        curl_url_set(handle.get(), CURLUPART_HOST, text.c_str(), 0) != CURLUE_OK)
        Invalid("The hostname could not be parsed.");
    char* normal = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &normal, 0) != CURLUE_OK || !normal)
        Invalid("The hostname could not be parsed.");
    std::string result = LowerAscii(normal);
    curl_free(normal);
    return result;
}

} // namespace

Url Url::Parse(std::string_view text)
{
    // Surrounding white space is not part of a URL.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    if (text.empty()) Invalid("The URI is empty.");

    const Reference ref = Split(text);
    if (!ref.scheme) Invalid("The format of the URI could not be determined.");

    Url url;
    url.scheme_ = LowerAscii(*ref.scheme);
    if (ref.authority) {
        url.hasAuthority_ = true;
        std::string_view authority = *ref.authority;
        // The last "@" ends the user information: in "a@b@host" the host is "host", and "a@b" is
        // stored as "a%40b".
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            url.userInfo_ = EscapeComponent(authority.substr(0, at), ":");
            authority.remove_prefix(at + 1);
        }
        std::string_view host = authority;
        std::string_view port;
        const std::size_t close = authority.rfind(']');
        const std::size_t colon = authority.rfind(':');
        // A colon inside brackets is part of an IPv6 address: "[::1]" has no port, "[::1]:8080"
        // has one. "host:" counts as having one, and its empty text is then refused.
        if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty() && NeedsHost(url.scheme_)) Invalid("The hostname could not be parsed.");
        if (!host.empty()) url.host_ = CheckedHost(host);
        if (colon != std::string_view::npos && (close == std::string_view::npos || colon > close)) {
            const std::optional<int> value = PortNumber(port);
            if (!value) Invalid("Invalid port specified.");
            // Left unset for the scheme's own port, such as 443 with https, so Port supplies it
            // and Authority leaves it out.
            if (*value != DefaultPort(url.scheme_)) url.port_ = *value;
        }
    } else if (NeedsHost(url.scheme_)) {
        Invalid("The hostname could not be parsed.");
    }

    std::string path = EscapeComponent(ref.path, ":@/");
    if (url.hasAuthority_) {
        path = RemoveDotSegments(path);
        if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
    }
    url.path_ = std::move(path);
    // A bare "?" is kept as an empty query, so a URL ending in it is not equal to the same URL
    // without it.
    if (ref.query) url.query_ = "?" + EscapeComponent(*ref.query, ":@/?");
    if (ref.fragment) url.fragment_ = "#" + EscapeComponent(*ref.fragment, ":@/?#");
    return url;
}

// Only InvalidDataError becomes an empty result; std::bad_alloc from CheckedHost still reaches the
// caller.
std::optional<Url> Url::TryParse(std::string_view text)
{
    try {
        return Parse(text);
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
}

Url Url::Resolve(const Url& base, std::string_view reference)
{
    const Reference ref = Split(reference);
    if (ref.scheme) return Parse(reference);
    if (ref.authority) return Parse(base.scheme_ + ":" + std::string(reference));

    Url target = base;
    target.fragment_ = ref.fragment ? "#" + EscapeComponent(*ref.fragment, ":@/?#") : std::string();
    // With no path the base's path stays, and its query too unless the reference has its own; "#x"
    // thus changes the fragment alone.
    if (ref.path.empty()) {
        if (ref.query) target.query_ = "?" + EscapeComponent(*ref.query, ":@/?");
        return target;
    }
    const std::string path = EscapeComponent(ref.path, ":@/");
    std::string merged;
    if (path[0] == '/') {
        merged = path;
    } else {
        // The base loses what follows its last slash: "/a/b" with "c" merges to "/a/c", and
        // "/a/b/" gives "/a/b/c".
        const std::size_t last = base.path_.rfind('/');
        merged = (last == std::string::npos ? std::string("/") : base.path_.substr(0, last + 1)) + path;
    }
    target.path_ = RemoveDotSegments(merged);
    if (target.path_.empty() || target.path_[0] != '/') target.path_.insert(target.path_.begin(), '/');
    // Without an authority a path opening "//" would read back as one: the reference would bring
    // in a host that the base does not have.
    if (!target.hasAuthority_ && target.path_.starts_with("//")) Invalid("The reference would add a host to the base.");
    target.query_ = ref.query ? "?" + EscapeComponent(*ref.query, ":@/?") : std::string();
    return target;
}

// Unlike EscapeComponent this escapes a "%" as well, so the text must be raw: "a b" gives "a%20b",
// and passing that again gives "a%2520b".
std::string Url::EscapeDataString(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsUnreserved(c))
            out += c;
        else
            AppendEscaped(out, static_cast<unsigned char>(c));
    }
    return out;
}

int Url::Port() const
{
    return port_ ? *port_ : DefaultPort(scheme_);
}

std::string Url::Authority() const
{
    return port_ ? host_ + ":" + std::to_string(*port_) : host_;
}

std::string Url::AbsoluteUri() const
{
    std::string text = scheme_ + ":";
    if (hasAuthority_) {
        text += "//";
        if (!userInfo_.empty()) text += userInfo_ + "@";
        text += Authority();
    }
    return text + path_ + query_ + fragment_;
}

bool Url::IsLoopback() const
{
    if (host_ == "localhost" || host_ == "[::1]") return true;
    in_addr address{};
    return inet_pton(AF_INET, host_.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool Url::operator==(const Url& other) const
{
    return scheme_ == other.scheme_ && hasAuthority_ == other.hasAuthority_ && host_ == other.host_ &&
           Port() == other.Port() && path_ == other.path_ && query_ == other.query_;
}

// Uses a subset of what operator== compares, so equal URLs get equal hashes; leaving out
// hasAuthority_ costs at most a collision. Mixing the seed into itself makes the order of the
// parts count.
std::size_t Url::Hash() const
{
    const std::hash<std::string> hash;
    std::size_t seed = hash(scheme_);
    for (const std::string* part : {&host_, &path_, &query_})
        seed ^= hash(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed ^ static_cast<std::size_t>(Port());
}

} // namespace kitmoor

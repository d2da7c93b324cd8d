#pragma once

#include "services/Url.h"
#include "support/Cancellation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// Header fields in the order they were added; names compare without regard to ASCII case.
class HttpHeaders {
public:
    void Add(std::string name, std::string value);
    // Replaces every field of that name.
    void Set(std::string name, std::string value);
    void Remove(std::string_view name);
    // The first field of that name.
    std::optional<std::string> Get(std::string_view name) const;
    bool Contains(std::string_view name) const { return Get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& All() const { return fields_; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

struct HttpRequest {
    HttpRequest(std::string method, Url target) : Method(std::move(method)), Target(std::move(target)) {}

    std::string Method;
    Url Target;
    HttpHeaders Headers;
    // Absent: no body at all. Content-Type travels in Headers.
    std::optional<std::string> Content;
};

// A reply body read in pieces. A read waits for data and wakes when the token is cancelled.
class HttpBodyStream {
public:
    virtual ~HttpBodyStream() = default;
    // Up to buffer.size() bytes, 0 only at the end of the body. Throws OperationCanceled when the
    // token stops the wait and HttpRequestError when the connection fails.
    virtual std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) = 0;
};

// A reply whose status and headers have arrived; the body is still to be read. Releasing it
// before the end of the body abandons the transfer.
struct HttpResponse {
    int Status = 0;
    HttpHeaders Headers;
    // The declared length of the body, when the reply declared one.
    std::optional<std::uint64_t> ContentLength;
    std::unique_ptr<HttpBodyStream> Body;

    bool IsSuccessStatusCode() const { return Status >= 200 && Status <= 299; }
};

// A body already in memory: what simulated services answer with.
class MemoryBodyStream final : public HttpBodyStream {
public:
    explicit MemoryBodyStream(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override;

private:
    std::string bytes_;
    std::size_t offset_ = 0;
};

} // namespace kitmoor

#pragma once

#include "services/HttpTransport.h"
#include "services/fake/FakeService.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {

// The in-memory promotions backend that PromotionHttpFixture serves. A revision mismatch in Save
// or Publish throws NativePromotionConflictException; any other failure fails the request.
class PromotionStore {
public:
    virtual ~PromotionStore() = default;
    // {"revision", "published_revision", "document"}.
    virtual JsonPtr Draft() = 0;
    // Newest first.
    virtual JsonPtr History() = 0;
    virtual JsonPtr Save(std::int64_t expected, const JsonNode& document) = 0;
    virtual JsonPtr Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished) = 0;
    virtual void Upload(const std::string& name, const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::vector<std::uint8_t> Image(const std::string& name) = 0;
};

// Lets the real client reach a promotions store over its ordinary routes; every other request
// goes to a simulated backend. Requests are answered one at a time. Make it with make_shared.
class PromotionHttpFixture : public std::enable_shared_from_this<PromotionHttpFixture> {
public:
    PromotionHttpFixture(Guid instance, std::shared_ptr<PromotionStore> promotions);
    PromotionHttpFixture(const PromotionHttpFixture&) = delete;
    PromotionHttpFixture& operator=(const PromotionHttpFixture&) = delete;

    std::shared_ptr<HttpTransport> Transport();
    HttpResponse SendAsync(const HttpRequest& request, const CancellationToken& cancel);

    // Answers everything that is not a promotions route.
    const std::shared_ptr<FakeService> Backend;
    const std::shared_ptr<PromotionStore> Promotions;
    // The path, without the query, of every request received, in arrival order.
    std::vector<std::string> Paths;
    // The publish procedure answers with the permission-denied code.
    std::atomic<bool> DenyPublish{false};

private:
    HttpResponse Answer(const HttpRequest& request, const std::string& path, const JsonPtr& body);
};

} // namespace kitmoor

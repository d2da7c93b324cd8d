#pragma once

#include "support/Guid.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The promotions backend as the workspace sees it. Every call but Account blocks until the answer
// is in: the panel runs one workspace operation on the task pool, checks call them directly. A
// revision mismatch is NativePromotionConflictException.
class IPromotionTransport {
public:
    virtual ~IPromotionTransport() = default;

    // The signed-in account; empty when none.
    virtual std::string Account() const = 0;
    // {"revision", "published_revision", "document"}.
    virtual JsonPtr Draft() = 0;
    // The envelope of the stored draft, with its new revision.
    virtual JsonPtr Save(std::int64_t expected, const JsonNode& document) = 0;
    // The publication entry {"id", "revision", "document", "created_at"}.
    virtual JsonPtr Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished) = 0;
    // Publication entries, newest first.
    virtual JsonPtr History() = 0;
    virtual void Upload(std::string_view name, std::span<const std::uint8_t> bytes) = 0;
    virtual std::vector<std::uint8_t> Image(std::string_view name) = 0;
};

} // namespace kitmoor

#pragma once

#include "support/Errors.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kitmoor {

// A local document and the shared draft it collides with. Both documents are shared, never
// changed; records compare them by identity.
struct NativeDraftConflict {
    std::string Id;
    // The revision the local copy was based on: its acknowledged one, 0 when never acknowledged.
    std::int64_t BaseRevision = 0;
    std::int64_t RemoteRevision = 0;
    std::shared_ptr<const JsonNode> Local;
    // Normalised by NativeDraftSync::ParseDocument.
    std::shared_ptr<const JsonNode> Remote;

    bool OriginChanged() const { return BaseRevision != RemoteRevision; }
    // The local document's "name", or the id when it has none.
    std::string Name() const;

    std::string ToString() const;
    bool operator==(const NativeDraftConflict&) const = default;
};

class NativeDraftConflictException : public IoError {
public:
    explicit NativeDraftConflictException(NativeDraftConflict conflict);

    const NativeDraftConflict& Conflict() const { return conflict_; }

private:
    NativeDraftConflict conflict_;
};

} // namespace kitmoor

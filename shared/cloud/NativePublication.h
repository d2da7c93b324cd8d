#pragma once

#include "shared/catalog/CatalogReadiness.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

// A release prepared for publication: what it will hold, what it must upload and why it may not
// be published yet. The documents are shared, never changed, so copies are cheap.
struct NativePublication {
    // New for every preparation; the publication id of the publish call.
    Guid Id;
    // The head revision the publication replaces.
    std::int64_t Expected = 0;
    std::shared_ptr<const JsonNode> Manifest;
    // Asset name to local file, in the order the names were first recorded: the publication
    // uploads exactly these.
    std::vector<std::pair<std::string, std::filesystem::path>> LocalAssets;
    // Blocking problems: a publication with any cannot be published.
    std::vector<std::string> Issues;
    // Document id to the shared-draft revision it was taken from; only for candidates of the
    // shared drafts.
    std::optional<std::map<std::string, std::int64_t>> DraftRevisions;
    std::shared_ptr<const JsonNode> PreviousManifest;
    std::vector<CatalogReadiness::Issue> ReviewIssues;

    // Cars plus articles of the manifest.
    std::size_t Items() const;

    // The manifests compare by content.
    bool operator==(const NativePublication& other) const;
};

} // namespace kitmoor

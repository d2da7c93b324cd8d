#pragma once

#include "shared/cloud/NativeDraftConflict.h"
#include "support/JsonNode.h"

#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The field-by-field differences of a draft conflict, labelled and worded for the author.
struct NativeDraftComparison {
    struct Difference {
        // Labelled path of the differing value.
        std::string Field;
        std::string Local;
        std::string Shared;

        bool operator==(const Difference&) const = default;
    };

    // Local against shared, in walk order: local keys first, then the shared-only ones. Top-level
    // bookkeeping ("version", "schema", "id") is not content; numbers equal as decimals are equal.
    static std::vector<Difference> Differences(const NativeDraftConflict& conflict);
    static std::vector<Difference> Differences(const JsonNode* local, const JsonNode* shared);
    // The Spanish label of a key, the article kinds' field labels after the fixed ones.
    static std::string Label(std::string_view key, std::string_view parentPath);
    // The display words of a value; null is an absent one.
    static std::string Value(const JsonNode* node);
};

} // namespace kitmoor

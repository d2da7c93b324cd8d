#pragma once

#include "support/JsonNode.h"

#include <string>
#include <string_view>

namespace kitmoor {

// The canonical form of a JSON tree, so content that means the same thing hashes the same. The
// catalog's review stamps and the shared drafts' content hashes both stand on it.
struct CanonicalJson {
    // Whether a member of the root object is left out (bookkeeping that is no content), given its
    // name and whether it holds a JSON null. Applies to an object root only.
    using Omit = bool (*)(std::string_view name, bool isNull);

    // Members sorted ordinally by their UTF-16 code units, numbers rewritten through a 96-bit
    // decimal in its general form (1.50 → 1.5, 1e2 → 100, 0.00001 → 1E-05), numbers beyond the
    // decimal left as they are. The result shares nothing with the argument; null gives null.
    // Never fails.
    static JsonPtr Form(const JsonNode* node);
    // The compact text of Form: what is hashed. Written straight from the tree; a non-finite
    // program number fails as the writer fails on it.
    static std::string Text(const JsonNode* node);
    // SHA-256 of that text, as 64 lower-case hexadecimal digits, with no copy of the tree.
    static std::string Hash(const JsonNode* node, Omit omit = nullptr);
    // The same text and hash straight from JSON text, with no tree at all: Text(Parse(json)), with
    // the reader's refusals.
    static std::string TextOfJson(std::string_view json);
    static std::string HashOfJson(std::string_view json, Omit omit = nullptr);
};

} // namespace kitmoor

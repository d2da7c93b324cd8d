#pragma once

#include "support/JsonNode.h"

#include <string_view>

namespace kitmoor {

struct ArticleKinds {
    // The lenient number reader of the catalog documents: the member as a float. Missing, null,
    // objects and arrays give the fallback; a string or boolean is an InvalidDataError
    // "Número inválido: <name>". A node that is not an object is an InvalidOperationError.
    static float F(const JsonNode* node, std::string_view name, float fallback);
};

} // namespace kitmoor

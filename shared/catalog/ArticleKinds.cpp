#include "shared/catalog/ArticleKinds.h"

#include "support/Errors.h"

#include <string>

namespace kitmoor {

float ArticleKinds::F(const JsonNode* node, std::string_view name, float fallback)
{
    if (!node) return fallback;
    node->RequireKind(JsonKind::Object);
    const JsonNode* value = node->Get(name);
    if (!value || value->IsObject() || value->IsArray()) return fallback;
    if (!value->IsNumber()) throw InvalidDataError("Número inválido: " + std::string(name));
    return value->GetFloat();
}

} // namespace kitmoor

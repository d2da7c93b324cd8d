/*
 * Carries an item's money price between its JSON form and a value, and checks it against the item
 * that holds it. Reading and judging are separate: Parse settles shape and types alone, so a price
 * it returns can still break a rule that Issue reports. Issue hands back the first broken rule as
 * text, while Validate throws that same text. The functions share no mutable state.
 */
#include "shared/catalog/CatalogCommerce.h"

#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"

#include <algorithm>
#include <utility>

namespace kitmoor {

namespace {

[[noreturn]] void Refuse() { throw InvalidDataError("Formato de precio en dinero inválido"); }

// The reference points into the node's own string, so it holds only while the tree lives; Parse
// copies it into its result before returning.
const std::string& StringMember(const JsonNode& object, std::string_view name)
{
    const JsonNode* value = object.Get(name);
    if (!value || !value->IsString()) Refuse();
    return value->GetString();
}

} // namespace

CatalogCommerce::CatalogCommerce(std::string productId, std::int32_t amount, std::string currency)
    : ProductId(std::move(productId)), Amount(amount), Currency(std::move(currency))
{
}

JsonPtr CatalogCommerce::Json(const CatalogCommerce& commerce)
{
    JsonPtr basePrice = JsonNode::Object();
    basePrice->Set("currency", commerce.Currency);
    basePrice->Set("amount", commerce.Amount);
    // Parse counts members exactly, three here and two in basePrice, so a member added on this
    // side makes it refuse the output until its counts change too.
    JsonPtr object = JsonNode::Object();
    object->Set("schema", Schema);
    object->Set("productId", commerce.ProductId);
    object->Set("basePrice", std::move(basePrice));
    return object;
}

std::optional<CatalogCommerce> CatalogCommerce::Parse(const JsonNode* node)
{
    if (!node) return std::nullopt;
    // The count together with the three required names below leaves no room for an unknown member.
    if (!node->IsObject() || node->Count() != 3) Refuse();
    if (StringMember(*node, "schema") != Schema) Refuse();
    const std::string& productId = StringMember(*node, "productId");
    const JsonNode* basePrice = node->Get("basePrice");
    if (!basePrice || !basePrice->IsObject() || basePrice->Count() != 2) Refuse();
    const std::string& currency = StringMember(*basePrice, "currency");
    const JsonNode* amount = basePrice->Get("amount");
    if (!amount || !amount->IsNumber()) Refuse();
    // Only the fit in 32 bits matters here: an amount of -5 parses, and Issue turns it down later.
    const std::optional<std::int32_t> cents = amount->TryGetInt32();
    if (!cents) Refuse();
    return CatalogCommerce(productId, *cents, currency);
}

std::optional<std::string> CatalogCommerce::Issue(std::string_view id, std::string_view category, std::string_view acquisition,
                                                  std::int32_t price, const std::optional<CatalogCommerce>& commerce, bool ready)
{
    // Outside money acquisition a commerce value is itself the error; category, price and ready go
    // unexamined.
    if (acquisition != "money") {
        if (commerce) return "El precio en dinero requiere adquisición DINERO";
        return std::nullopt;
    }
    const auto& slots = CatalogReadiness::SlotKinds;
    if (std::find(slots.begin(), slots.end(), category) == slots.end()) return "Esta categoría no admite venta por dinero";
    if (price != 0) return "Un artículo por dinero no puede tener precio en espyras";
    // An item not yet ready may lack its price, but the category and zero-price rules above
    // already bind it.
    if (!commerce) {
        if (ready) return "Indicá un precio en dólares mayor que cero";
        return std::nullopt;
    }
    if (commerce->ProductId != id) return "El identificador comercial debe coincidir con el ID del artículo";
    // Both ends are allowed: 1 is one cent, 1000000 is 10000 dollars.
    if (commerce->Currency != "USD" || commerce->Amount < 1 || commerce->Amount > 1000000)
        return "El precio base debe ser USD, entre 1 y 1000000 centavos";
    return std::nullopt;
}

void CatalogCommerce::Validate(std::string_view id, std::string_view category, std::string_view acquisition,
                               std::int32_t price, const std::optional<CatalogCommerce>& commerce, bool ready)
{
    if (const std::optional<std::string> issue = Issue(id, category, acquisition, price, commerce, ready))
        throw InvalidDataError(*issue);
}

std::string CatalogCommerce::ToString() const
{
    return "CatalogCommerce { ProductId = " + ProductId + ", Amount = " + RecordValues::Text(Amount) +
           ", Currency = " + Currency + " }";
}

} // namespace kitmoor

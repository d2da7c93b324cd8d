#pragma once

#include "support/JsonNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The money price of an item sold through a storefront product: amount in cents and currency.
struct CatalogCommerce {
    static constexpr std::string_view Schema = "vokra-spyre-commerce@1";

    std::string ProductId;
    std::int32_t Amount = 0;
    std::string Currency;

    CatalogCommerce() = default;
    CatalogCommerce(std::string productId, std::int32_t amount, std::string currency);

    // {"schema", "productId", "basePrice": {"currency", "amount"}}.
    static JsonPtr Json(const CatalogCommerce& commerce);
    // Nothing for an absent node; anything but exactly that shape is an InvalidDataError
    // "Formato de precio en dinero inválido". The price rules are not applied.
    static std::optional<CatalogCommerce> Parse(const JsonNode* node);
    // The first money-price rule the item breaks, or nothing. The category is an article kind, or
    // "vehicle" for a car.
    static std::optional<std::string> Issue(std::string_view id, std::string_view category, std::string_view acquisition,
                                            std::int32_t price, const std::optional<CatalogCommerce>& commerce, bool ready);
    // Issue's message as an InvalidDataError.
    static void Validate(std::string_view id, std::string_view category, std::string_view acquisition, std::int32_t price,
                         const std::optional<CatalogCommerce>& commerce, bool ready);

    // "CatalogCommerce { ProductId = …, Amount = …, Currency = … }"
    std::string ToString() const;
    bool operator==(const CatalogCommerce&) const = default;
};

} // namespace kitmoor

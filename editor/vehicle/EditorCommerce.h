#pragma once

#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/NativeArticle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The editor's price rules, so every screen reads and shows a price the same way: spyres as a
// whole number on the item, US dollars typed with a point or a comma and two decimals at most,
// stored in cents and shown as es-AR "0.00".
struct EditorCommerce {
    // Every acquisition mode for an equipment category; all but "money" for any other.
    static std::vector<std::string_view> Modes(std::string_view category);
    // Empty without a price; the sign of a negative amount is kept.
    static std::string Price(const std::optional<CatalogCommerce>& commerce);
    // None for blank text; a refusal is an InvalidDataError with the author's sentence.
    static std::optional<CatalogCommerce> ParsePrice(std::string_view id, std::string_view category,
                                                     std::string_view text);
    static void ChangeMode(NativeArticle& article, std::string_view mode);
    static void SetPrice(NativeArticle& article, std::string_view text);
};

} // namespace kitmoor

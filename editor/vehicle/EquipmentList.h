#pragma once

#include "shared/catalog/GarageCatalog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

struct NativeArticle;

// The piece list of the factory equipment screen: which pieces a slot offers, its pages of four,
// the typed search, and the price texts of suggested accessories.
struct EquipmentList {
    static constexpr int PageSize = 4;
    static constexpr std::size_t MaxSearch = 50;

    using Keep = std::function<bool(std::string_view id)>;
    // Negative, zero or positive, as a culture's string order.
    using Compare = std::function<int(std::string_view a, std::string_view b)>;

    // The slot's ids in catalog order, those kept, those whose display name contains the search
    // ignoring case (ordinal), then a stable sort by display name.
    static std::vector<std::string> Items(const GarageCatalog& catalog, int slot, std::string_view search,
                                          const Keep& keep, const Compare& compare);
    static bool Matches(std::string_view name, std::string_view search);

    static int LastPage(std::size_t count);
    // "1/3" for the first of three pages; an empty list still has its one page.
    static std::string PageText(int page, std::size_t count);

    // "USD 19,99" for cents of a money article, else "25 espyras".
    static std::string OfferPrice(const NativeArticle& article, std::int32_t amount);
    // With the body an accessory costs half, an odd amount giving the larger half.
    static std::int32_t BodyAmount(std::int32_t amount) { return amount / 2 + amount % 2; }
};

} // namespace kitmoor

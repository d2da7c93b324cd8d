/*
 * Turns a garage slot into the searched and sorted list of its piece ids, and formats the page
 * counter and prices that go with it. Items returns the whole list; LastPage and PageText work
 * from its size alone.
 */
#include "editor/vehicle/EquipmentList.h"

#include "shared/catalog/NativeArticle.h"
#include "support/Culture.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

std::vector<std::string> EquipmentList::Items(const GarageCatalog& catalog, int slot, std::string_view search,
                                              const Keep& keep, const Compare& compare)
{
    struct Item {
        std::string Id;
        std::string Name;
    };
    std::vector<Item> items;
    const std::size_t count = catalog.Count(slot);
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::string> id = catalog.Id(slot, i);
        if (!id || (keep && !keep(*id))) continue;
        // A piece without a display name is searched and sorted by its id.
        std::string name = catalog.ItemName(slot, *id).value_or(*id);
        if (Matches(name, search)) items.push_back({*id, std::move(name)});
    }
    std::stable_sort(items.begin(), items.end(),
                     [&compare](const Item& a, const Item& b) { return compare(a.Name, b.Name) < 0; });
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (Item& item : items) ids.push_back(std::move(item.Id));
    return ids;
}

bool EquipmentList::Matches(std::string_view name, std::string_view search)
{
    if (search.empty()) return true;
    return Text::ToUpperInvariant(name).find(Text::ToUpperInvariant(search)) != std::string::npos;
}

int EquipmentList::LastPage(std::size_t count)
{
    // Zero-based: nine pieces give 8 / 4 = page 2. An empty list is split off because the unsigned
    // count - 1 would wrap.
    return count == 0 ? 0 : static_cast<int>((count - 1) / PageSize);
}

std::string EquipmentList::PageText(int page, std::size_t count)
{
    // Adding 3, which is PageSize - 1, rounds the division up: nine pieces give 12 / 4 = 3 pages.
    return std::to_string(page + 1) + "/" + std::to_string(std::max<std::size_t>(1, (count + 3) / PageSize));
}

std::string EquipmentList::OfferPrice(const NativeArticle& article, std::int32_t amount)
{
    if (article.Acquisition == "money")
        return "USD " + Numbers::Format(static_cast<double>(amount) / 100.0, "0.00", Culture::EsAr());
    return std::to_string(amount) + " espyras";
}

} // namespace kitmoor

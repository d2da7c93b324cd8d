/*
 * Holds the menu's state: which cards are listed, which loadout is being edited, and how the
 * garage and shop views hand over to each other. Current is compared with opening_ to tell unsaved
 * changes, recent_ keeps the edits of cars the player switched away from, and stash_ keeps the
 * garage loadout while the shop is shown. Refilter rebuilds both card lists from the view, the
 * slot and the filters, so it has to run after a change to any of these and before pages or
 * positions are read.
 */
#include "shared/catalog/GarageMenu.h"

#include "support/Text.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kitmoor {

namespace {

// Ordinal ignore-case compares upper-cased UTF-16 code units.
std::u16string Folded(std::string_view text)
{
    std::u16string units = Text::ToUtf16(text);
    for (char16_t& unit : units) unit = Text::ToUpper(unit);
    return units;
}

// Rounds up, and gives an empty list one page: 13 cards at 6 a page make (13 + 5) / 6 = 3 pages,
// and 0 cards make 1.
int PageCount(std::size_t cards, int perPage)
{
    const auto pages = (cards + static_cast<std::size_t>(perPage) - 1) / static_cast<std::size_t>(perPage);
    return std::max(1, static_cast<int>(pages));
}

} // namespace

int GarageMenu::PositionOf(const std::vector<std::string>& cards, const std::string& id)
{
    const auto found = std::find(cards.begin(), cards.end(), id);
    return found == cards.end() ? 0 : static_cast<int>(found - cards.begin());
}

// opening_ copies Current, which works because Current is declared earlier in the class and so is
// initialized first.
GarageMenu::GarageMenu(const GarageCatalog& catalog, bool allOwned)
    : Current(catalog.Default()), catalog_(&catalog), allOwned_(allOwned), opening_(Current)
{
}

bool GarageMenu::Owns(const std::string& id) const
{
    if (IsOwned) return IsOwned(id);
    return allOwned_ || catalog_->GuestItems().contains(id);
}

// One slot that is not owned, the car included, is enough to block equipping.
bool GarageMenu::CanEquip() const
{
    for (int slot = 0; slot < 8; ++slot)
        if (!Owns(Current.At(slot))) return false;
    return true;
}

GarageSelection GarageMenu::Factory(const std::string& vehicleId) const
{
    return catalog_->Reference(vehicleId, catalog_->Default());
}

bool GarageMenu::FactoryEquipment() const { return Current == Factory(Current.Vehicle); }

int GarageMenu::CarPages() const { return PageCount(carCards_.size(), CarsPerPage); }
int GarageMenu::ItemPages() const { return PageCount(itemCards_.size(), ItemsPerPage); }

// Turns a place on the shown page into a card id: on car page 1, position 2 is index 1 * 6 + 2 =
// 8. A place past the end of the list gives nothing.
std::optional<std::string> GarageMenu::CardId(int position, bool cars) const
{
    const int perPage = cars ? CarsPerPage : ItemsPerPage;
    if (position < 0 || position >= perPage) return std::nullopt;
    const std::vector<std::string>& cards = cars ? carCards_ : itemCards_;
    const auto index = static_cast<std::size_t>((cars ? carPage_ : itemPage_) * perPage + position);
    if (index >= cards.size()) return std::nullopt;
    return cards[index];
}

// The garage view lists what the player owns; the shop view lists what is for sale, by the owner's
// test or else by a price above zero.
bool GarageMenu::Listed(int slot, const std::string& id) const
{
    if (!shop_) return Owns(id);
    if (IsForSale) return IsForSale(id);
    return catalog_->ShopPrice(slot, id) > 0;
}

void GarageMenu::Refilter()
{
    struct Card {
        std::string Id;
        std::u16string Name;
    };
    // Search, marks and sort direction apply when filtered is true, which is the case for cars;
    // items are listed by ascending name.
    const auto build = [&](int slot, bool filtered) {
        const std::u16string search = Folded(SearchText);
        std::vector<Card> cards;
        for (std::size_t i = 0; i < catalog_->Count(slot); ++i) {
            // An entry without an id cannot be chosen.
            std::optional<std::string> id = catalog_->Id(slot, i);
            if (!id || !Listed(slot, *id)) continue;
            if (filtered && markedOnly_ && !Marked.contains(*id)) continue;
            std::u16string name = Folded(catalog_->ItemName(slot, *id).value_or(std::string()));
            if (filtered && name.find(search) == std::u16string::npos) continue;
            cards.push_back({std::move(*id), std::move(name)});
        }
        const bool descending = filtered && sortDescending_;
        // Swapping the operands, rather than reversing the result, keeps cards of equal name in
        // catalog order in both directions.
        std::stable_sort(cards.begin(), cards.end(), [&](const Card& a, const Card& b) {
            return descending ? b.Name < a.Name : a.Name < b.Name;
        });
        std::vector<std::string> ids;
        ids.reserve(cards.size());
        for (Card& card : cards) ids.push_back(std::move(card.Id));
        return ids;
    };
    carCards_ = build(0, true);
    itemCards_ = build(itemSlot_, false);
    // The page counts come from the lists just built, so clamping has to come last.
    carPage_ = std::clamp(carPage_, 0, CarPages() - 1);
    itemPage_ = std::clamp(itemPage_, 0, ItemPages() - 1);
}

void GarageMenu::Open(const GarageSelection& selection)
{
    // Listed reads shop_, so the view must be reset before Refilter below.
    shop_ = false;
    lastShopSlot_ = 0;
    // With no earlier position to compare, the first pointer position after opening counts as a
    // move and may take the focus.
    lastPointer_.reset();
    recent_.clear();

    const GarageSelection normalized = catalog_->Normalize(selection);
    Saved[normalized.Vehicle] = normalized;
    Current = normalized;
    opening_ = normalized;

    focus_ = 20;
    open_ = true;
    editing_ = false;
    SearchText.clear();
    markedOnly_ = false;
    itemSlot_ = 1;
    Refilter();

    // A car at index 8 opens page 1 with focus 22. One that is not listed counts as index 0, so
    // page 0 and focus 20.
    const int car = PositionOf(carCards_, Current.Vehicle);
    carPage_ = car / CarsPerPage;
    focus_ = 20 + car % CarsPerPage;
    itemPage_ = PositionOf(itemCards_, Current.Wheel) / ItemsPerPage;
}

void GarageMenu::ChooseVehicle(const std::string& id)
{
    if (shop_) {
        Current = Factory(id);
        return;
    }
    // Stored before the lookup, so returning to a car brings back its unsaved edits. These win
    // over the saved loadout, and that over the factory one.
    recent_[Current.Vehicle] = Current;
    GarageSelection chosen;
    if (const auto recent = recent_.find(id); recent != recent_.end())
        chosen = recent->second;
    else if (const auto saved = Saved.find(id); saved != Saved.end())
        chosen = saved->second;
    else
        chosen = Factory(id);
    // Forces slot 0 to the requested car, since a loadout that the owner put in Saved could name
    // another.
    chosen = catalog_->Normalize(chosen.With(0, id));
    for (int slot = 0; slot < 8; ++slot)
        if (!Owns(chosen.At(slot))) {
            // A single item that is not owned drops the whole loadout, not just that slot.
            chosen = Factory(id);
            break;
        }
    Current = std::move(chosen);
}

void GarageMenu::RestoreFactoryEquipment() { Current = Factory(Current.Vehicle); }

void GarageMenu::SetShop(bool shop)
{
    if (shop_ == shop) return;
    if (shop) {
        // The garage edits wait in stash_ while the shop starts from the opening loadout; on
        // return the shop's preview is thrown away.
        stash_ = Current;
        Current = opening_;
    } else {
        Current = stash_.value_or(opening_);
        stash_.reset();
    }
    shop_ = shop;
    lastShopSlot_ = -1;
    carPage_ = 0;
    itemPage_ = 0;
    editing_ = false;
    SearchText.clear();
    markedOnly_ = false;
    Refilter();
}

void GarageMenu::DiscardChanges()
{
    Current = opening_;
    // Otherwise ChooseVehicle would bring discarded edits back when the player returns to a car.
    recent_.clear();
}

// Drops unsaved changes without asking; RequestClose is the way that checks for them.
void GarageMenu::Close()
{
    open_ = false;
    editing_ = false;
    Current = opening_;
}

int GarageMenu::RequestClose()
{
    // Leaving the shop puts the garage loadout back first, so Dirty judges the player's edits and
    // not a shop preview. On code 9 the menu stays open, now in the garage view.
    if (shop_) SetShop(false);
    if (Dirty()) return 9;
    Close();
    return 2;
}

} // namespace kitmoor

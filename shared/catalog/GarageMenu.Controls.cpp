/*
 * Places the menu's controls at fixed rectangles keyed by integer ids, decides which of them
 * respond at the moment, and moves the focus among them. Controls collects the ids that pass
 * Enabled, and both MoveFocus and PointAt walk that list, so neither can put the focus on a
 * disabled control. Enabled reads the view, the pages and the loadout afresh on each call, so
 * nothing here has to be told when they change.
 */
#include "shared/catalog/GarageMenu.h"

#include <cstdlib>
#include <limits>

namespace kitmoor {

Rectangle GarageMenu::Bounds(int id) const
{
    switch (id) {
    case 0: return {24, 29, 84, 36};
    case 1: return {892, 682, 340, 50};
    case 2: return {40, 701, 42, 32};
    case 3: return {222, 701, 42, 32};
    case 4: return {892, 625, 42, 32};
    case 5: return {1190, 625, 42, 32};
    case 6: return {40, 158, 224, 38};
    case 7: return {40, 207, 104, 32};
    case 8: return {154, 207, 110, 32};
    case 9: return {800, 123, 32, 32};
    case 40: return {318, 688, 158, 40};
    case 41: return {486, 688, 158, 40};
    case 42: return {604, 123, 186, 32};
    case 43: return {1124, 256, 108, 30};
    case 44: return {476, 26, 180, 42};
    case 45: return {666, 26, 150, 42};
    // Buy takes the place of equip; the two are never shown together.
    case 46: return {892, 682, 340, 50};
    case 47: return {1122, 50, 110, 26};
    case 48: return {654, 688, 170, 40};
    default: break;
    }
    // Slot tabs 10 to 16 and the packs button share one grid.
    if (id >= 10 && id <= 17) return {892 + (id - 10) % 3 * 116, 184 + (id - 10) / 3 * 36, 108, 30};
    // Two cards a row: id 23 has index 3, so column 1 and row 1, which puts it at x 158, y 399.
    if (id >= 20 && id <= 25) return {40 + (id - 20) % 2 * 118, 255 + (id - 20) / 2 * 144, 106, 132};
    if (id >= 30 && id <= 33) return {892 + (id - 30) % 2 * 176, 365 + (id - 30) / 2 * 124, 164, 112};
    return Rectangle::Empty;
}

bool GarageMenu::Enabled(int id) const
{
    switch (id) {
    case 1: return !shop_ && Dirty() && CanEquip();
    case 2: return carPage_ > 0;
    // The page count is at least 1, so with no cards this reads 0 < 0 and stays disabled.
    case 3: return carPage_ < CarPages() - 1;
    case 4: return itemPage_ > 0;
    case 5: return itemPage_ < ItemPages() - 1;
    case 17: return !shop_ && !catalog_->Packs().empty();
    case 43: return !shop_ && !FactoryEquipment();
    // Without a CanPurchase test, buying needs a pick made since the last view or tab change,
    // which set lastShopSlot_ to -1.
    case 46: return shop_ && (CanPurchase ? CanPurchase() : lastShopSlot_ >= 0);
    case 47: return shop_;
    case 48: return !shop_ && Dirty();
    default: break;
    }
    // On a partly filled last page only the filled places respond.
    if (id >= 20 && id <= 25) return CardId(id - 20, true).has_value();
    if (id >= 30 && id <= 33) return CardId(id - 30, false).has_value();
    return true;
}

std::vector<int> GarageMenu::Controls() const
{
    std::vector<int> controls;
    const auto add = [&](int id) {
        if (Enabled(id)) controls.push_back(id);
    };
    for (int id = 0; id <= 17; ++id) add(id);
    // Order matters: PointAt takes the first hit, and MoveFocus keeps the earlier id when two cost
    // the same.
    for (int id : {40, 41, 42, 43, 48, 44, 45, 46, 47}) add(id);
    for (int k = 0; k < CarsPerPage; ++k) {
        if (CardId(k, true)) controls.push_back(20 + k);
        // The loop runs to six for the cars; CardId returns nothing for item positions 4 and 5.
        if (CardId(k, false)) controls.push_back(30 + k);
    }
    return controls;
}

void GarageMenu::MoveFocus(int moveX, int moveY)
{
    const bool horizontal = moveX != 0;
    const int step = horizontal ? (moveX > 0 ? 1 : -1) : (moveY > 0 ? 1 : -1);
    const Point from = Bounds(focus_).Center();
    int best = focus_;
    long long bestCost = std::numeric_limits<long long>::max();
    for (int id : Controls()) {
        if (id == focus_) continue;
        const Point to = Bounds(id).Center();
        const int dx = to.X - from.X;
        const int dy = to.Y - from.Y;
        const int along = horizontal ? dx : dy;
        const int across = horizontal ? dy : dx;
        // Skips whatever lies behind or level with the focus; when nothing is left, the focus
        // stays put.
        if (step * along <= 1) continue;
        // Sideways distance counts three times, so moves keep to their row or column. Going right
        // from card 20, card 21 costs 118 and card 23 costs 118 + 3 * 144 = 550.
        const long long cost = std::abs(along) + 3LL * std::abs(across);
        if (cost < bestCost) {
            bestCost = cost;
            best = id;
        }
    }
    focus_ = best;
}

bool GarageMenu::PointAt(Vector2 pointer)
{
    for (int id : Controls())
        if (Bounds(id).Contains(pointer)) {
            focus_ = id;
            return true;
        }
    return false;
}

} // namespace kitmoor

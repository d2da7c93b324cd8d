#pragma once

#include "framework/math/Rectangle.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/render/MenuInput.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kitmoor {

// The model of the game's garage and shop screen: pages of car and item cards, slot tabs, a name
// search, sorting, a marked-cars filter and the loadout being edited. It draws nothing; a screen
// draws it at Bounds and feeds Update one MenuInput a frame, then carries out the returned code:
//   0 nothing, 1 equip, 2 closed, 3 mark toggled, 4/5/6 owner actions, 7 restore factory
//   equipment, 8 packs, 9 close with unsaved changes, 10 view changed, 11 buy, 12 shop action.
class GarageMenu {
public:
    static constexpr int CarsPerPage = 6;
    static constexpr int ItemsPerPage = 4;

    // The catalog must outlive the menu.
    GarageMenu(const GarageCatalog& catalog, bool allOwned);

    // Optional tests of the owner; each replaces the catalog's own answer when set.
    std::function<bool(const std::string&)> IsOwned;
    std::function<bool(const std::string&)> IsForSale;
    std::function<bool()> CanPurchase;

    // The loadout being edited.
    GarageSelection Current;
    // Car id to its saved loadout; the owner may fill it, Open records the opened selection.
    std::map<std::string, GarageSelection> Saved;
    std::set<std::string> Marked;
    // Run Refilter after changing it.
    std::string SearchText;

    void Open(const GarageSelection& selection);
    int Update(const MenuInput& input);

    Rectangle Bounds(int id) const;
    bool Enabled(int id) const;
    // The enabled controls in the order of pointer hit tests and directional moves.
    std::vector<int> Controls() const;
    std::optional<std::string> CardId(int position, bool cars) const;

    bool Owns(const std::string& id) const;
    bool CanEquip() const;
    bool Dirty() const { return Current != opening_; }
    bool FactoryEquipment() const;

    void ChooseVehicle(const std::string& id);
    void RestoreFactoryEquipment();
    void SetShop(bool shop);
    void DiscardChanges();
    int RequestClose();
    void Close();
    // Rebuilds the cards from the filters and clamps the pages.
    void Refilter();

    int CarPages() const;
    int ItemPages() const;

    const GarageSelection& Opening() const { return opening_; }
    const std::map<std::string, GarageSelection>& Recent() const { return recent_; }
    bool Shop() const { return shop_; }
    bool IsOpen() const { return open_; }
    bool Editing() const { return editing_; }
    bool SortDescending() const { return sortDescending_; }
    bool MarkedOnly() const { return markedOnly_; }
    int Focus() const { return focus_; }
    int ItemSlot() const { return itemSlot_; }
    int CarPage() const { return carPage_; }
    int ItemPage() const { return itemPage_; }
    // -1 when nothing was picked since the last view or tab change.
    int LastShopSlot() const { return lastShopSlot_; }
    const std::vector<std::string>& CarCards() const { return carCards_; }
    const std::vector<std::string>& ItemCards() const { return itemCards_; }

private:
    // The card's index, 0 when absent.
    static int PositionOf(const std::vector<std::string>& cards, const std::string& id);
    GarageSelection Factory(const std::string& vehicleId) const;
    bool Listed(int slot, const std::string& id) const;
    void MoveFocus(int moveX, int moveY);
    bool PointAt(Vector2 pointer);
    int Activate();

    const GarageCatalog* catalog_;
    bool allOwned_;
    GarageSelection opening_;
    std::optional<GarageSelection> stash_;
    std::map<std::string, GarageSelection> recent_;
    bool sortDescending_ = false;
    bool markedOnly_ = false;
    bool shop_ = false;
    bool open_ = false;
    bool editing_ = false;
    int focus_ = 20;
    int itemSlot_ = 1;
    int carPage_ = 0;
    int itemPage_ = 0;
    int lastShopSlot_ = -1;
    std::optional<Vector2> lastPointer_;
    std::vector<std::string> carCards_;
    std::vector<std::string> itemCards_;
};

} // namespace kitmoor

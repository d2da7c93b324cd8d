/*
 * Checks what the garage menu lists and which loadout it puts on a car. Open normalizes the
 * selection, records it as saved and moves the pages and focus to it. Refilter then rebuilds the
 * cards from the search text, marks, sort order and the ownership or sale tests, which the owner
 * can replace. Choosing a car stores the loadout of the one being left, so the order of choices
 * decides what comes back later.
 */
#include "shared/catalog/GarageMenu.h"
#include "tests/garage_menu/GarageMenuTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

TEST_F(GarageMenuTest, OpenShowsThePagesOfTheOpenedCarAndWheel)
{
    struct Case {
        GarageSelection selection;
        int carPage;
        int focus;
        int itemPage;
    };
    // The focus is 20 plus the position on the page, with six cars to a page. car-d has index 7,
    // which gives page 1 and focus 21; car-f has index 5 and stays on page 0 with focus 25.
    // wheel-e has index 4 and opens the second item page.
    const Case cases[] = {
        {Defaults, 0, 20, 0},
        // "Zorro" is eighth by name.
        {Defaults.With(0, "car-d"), 1, 21, 0},
        {Defaults.With(0, "car-f").With(1, "wheel-e"), 0, 25, 1},
        {Defaults.With(0, "car-g").With(1, "wheel-d"), 1, 22, 0},
        // Unknown ids open on the defaults.
        {Defaults.With(0, "gone").With(1, "gone"), 0, 20, 0},
    };
    for (const Case& c : cases) {
        GarageMenu garageMenu(Shipped(), true);
        garageMenu.Open(c.selection);
        EXPECT_TRUE(garageMenu.IsOpen());
        EXPECT_FALSE(garageMenu.Shop());
        EXPECT_EQ(garageMenu.ItemSlot(), 1);
        EXPECT_EQ(garageMenu.CarPage(), c.carPage) << c.selection.ToString();
        EXPECT_EQ(garageMenu.Focus(), c.focus) << c.selection.ToString();
        EXPECT_EQ(garageMenu.ItemPage(), c.itemPage) << c.selection.ToString();
        const GarageSelection opened = Shipped().Normalize(c.selection);
        EXPECT_EQ(garageMenu.Current, opened);
        EXPECT_EQ(garageMenu.Opening(), opened);
        // Opening alone stores the normalized loadout under its car, so at() finds an entry even
        // for the selection with unknown ids.
        EXPECT_EQ(garageMenu.Saved.at(opened.Vehicle), opened);
        EXPECT_FALSE(garageMenu.Dirty());
    }
}

TEST_F(GarageMenuTest, OpenResetsTheFiltersButKeepsTheSortOrder)
{
    GarageMenu& garageMenu = Menu();
    // These steps move each state off its initial value before the menu is opened again. Choosing
    // another car is what fills Recent.
    Press(garageMenu, 22);
    Press(garageMenu, 7);
    Press(garageMenu, 8);
    Press(garageMenu, 6);
    garageMenu.SearchText = "zz";
    garageMenu.SetShop(true);
    garageMenu.Open(Defaults.With(0, "car-g"));
    EXPECT_FALSE(garageMenu.Shop());
    EXPECT_FALSE(garageMenu.MarkedOnly());
    EXPECT_FALSE(garageMenu.Editing());
    EXPECT_EQ(garageMenu.SearchText, "");
    EXPECT_TRUE(garageMenu.Recent().empty());
    EXPECT_EQ(garageMenu.LastShopSlot(), 0);
    EXPECT_TRUE(garageMenu.SortDescending());
    // Descending, "Ñandú" comes first.
    EXPECT_EQ(garageMenu.CarPage(), 0);
    EXPECT_EQ(garageMenu.Focus(), 20);
}

TEST_F(GarageMenuTest, CarCardsFilterByNameMarksAndSortStably)
{
    struct Case {
        const char* search;
        bool descending;
        bool markedOnly;
        std::vector<std::string> cars;
    };
    // car-b and car-i share a name and keep their order in both directions, so descending is a
    // stable sort and not the ascending list reversed.
    const Case cases[] = {
        {"", false, false, CarsByName},
        {"", true, false, {"car-g", "car-d", "car-h", "car-f", "car-e", "car-fit", "car-b", "car-i", "car-a"}},
        // Case is ignored beyond ASCII too.
        {"Ó", false, false, {"car-e", "car-f"}},
        {"ñAN", false, false, {"car-g"}},
        {"auto B", false, false, {"car-b", "car-i"}},
        {"auto B", true, false, {"car-b", "car-i"}},
        {"nothing", false, false, {}},
        {"", false, true, {"car-i", "car-d"}},
        {"", true, true, {"car-d", "car-i"}},
        {"zor", false, true, {"car-d"}},
    };
    for (const Case& c : cases) {
        GarageMenu& garageMenu = Menu();
        // The unknown id must simply match no card.
        garageMenu.Marked = {"car-d", "car-i", "gone"};
        // The control toggles, so the row relies on Menu() returning a menu that sorts ascending.
        // Reusing one through Open would carry the order over from the row before.
        if (c.descending) Press(garageMenu, 7);
        if (c.markedOnly) Press(garageMenu, 8);
        garageMenu.SearchText = c.search;
        garageMenu.Refilter();
        EXPECT_EQ(garageMenu.CarCards(), c.cars) << c.search << " " << c.descending << " " << c.markedOnly;
        // Items ignore the car filters and always ascend.
        EXPECT_EQ(garageMenu.ItemCards(), WheelsByName);
    }
}

TEST_F(GarageMenuTest, MarkingTogglesTheCurrentCar)
{
    GarageMenu& garageMenu = Menu();
    Press(garageMenu, 21);
    EXPECT_EQ(Press(garageMenu, 9), 3);
    EXPECT_EQ(garageMenu.Marked, (std::set<std::string>{"car-b"}));
    Press(garageMenu, 8);
    EXPECT_EQ(garageMenu.CarCards(), std::vector<std::string>{"car-b"});
    // The second press removes the mark, and the marked-only list is rebuilt at once. With no card
    // left in position 0, control 20 is disabled.
    EXPECT_EQ(Press(garageMenu, 9), 3);
    EXPECT_TRUE(garageMenu.Marked.empty());
    EXPECT_TRUE(garageMenu.CarCards().empty());
    EXPECT_FALSE(garageMenu.Enabled(20));
}

TEST_F(GarageMenuTest, GuestsSeeTheDefaultCarAndTheShopOnlyPricedCars)
{
    // No local cars: a guest owns just the defaults, and nothing shipped is priced.
    GarageMenu& guest = Menu(false);
    EXPECT_EQ(guest.CarCards(), std::vector<std::string>{"car-a"});
    EXPECT_EQ(guest.ItemCards(), std::vector<std::string>{"wheel-a"});
    EXPECT_TRUE(guest.CanEquip());
    guest.SetShop(true);
    EXPECT_TRUE(guest.CarCards().empty());
    EXPECT_TRUE(guest.ItemCards().empty());

    // Local cars: the free one is owned, the priced one is for sale.
    const LocalCatalogStore store(folder / "local");
    GarageCatalog local(garage.Garage(), folder / "local");
    LocalVehicle paid = Local("paid-car", &store);
    paid.Price = 500;
    local.Register(paid);
    local.Register(Local("free-car", &store));
    GarageMenu withLocal(local, false);
    withLocal.Open(Defaults.With(0, "free-car"));
    // Once the catalog has local cars, the guest's list no longer includes the default car-a.
    EXPECT_EQ(withLocal.CarCards(), std::vector<std::string>{"free-car"});
    withLocal.SetShop(true);
    EXPECT_EQ(withLocal.CarCards(), std::vector<std::string>{"paid-car"});
    // The owner's tests replace the catalog's answers.
    withLocal.IsForSale = [](const std::string& id) { return id == "car-b"; };
    withLocal.IsOwned = [](const std::string& id) { return id != "free-car"; };
    // Replacing the tests does not rebuild the cards; SetShop below does so by itself when the
    // view changes.
    withLocal.Refilter();
    EXPECT_EQ(withLocal.CarCards(), std::vector<std::string>{"car-b"});
    withLocal.SetShop(false);
    // Nine shipped cars and paid-car make ten, with free-car left out. It is still the current
    // car, so equipping is refused below.
    EXPECT_EQ(withLocal.CarCards().size(), CarsByName.size() + 1);
    EXPECT_FALSE(withLocal.Owns("free-car"));
    EXPECT_FALSE(withLocal.CanEquip());
}

TEST_F(GarageMenuTest, ChoosingACarTakesItsRecentThenSavedThenFactoryLoadout)
{
    GarageMenu garageMenu(Shipped(), true);
    const GarageSelection savedB = Defaults.With(0, "car-b").With(1, "wheel-c");
    garageMenu.Saved["car-b"] = savedB;
    // A saved loadout of another car gets this car put in.
    garageMenu.Saved["car-d"] = Defaults.With(1, "wheel-d");
    garageMenu.Open(Defaults);

    garageMenu.ChooseVehicle("car-b");
    EXPECT_EQ(garageMenu.Current, savedB);
    EXPECT_EQ(garageMenu.Recent().at("car-a"), Defaults);
    // This change is saved nowhere. Leaving car-b on the next line stores it in Recent, which is
    // why wheel-e returns later in place of the saved wheel-c.
    garageMenu.Current = garageMenu.Current.With(1, "wheel-e");
    garageMenu.ChooseVehicle("car-d");
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "car-d").With(1, "wheel-d"));
    garageMenu.ChooseVehicle("car-f");
    // car-f has neither a recent nor a saved loadout, so it gets its factory equipment.
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "car-f"));
    // The loadout left on car B is back.
    garageMenu.ChooseVehicle("car-b");
    EXPECT_EQ(garageMenu.Current, savedB.With(1, "wheel-e"));

    // Discarding forgets the recent loadouts.
    garageMenu.DiscardChanges();
    EXPECT_EQ(garageMenu.Current, Defaults);
    EXPECT_TRUE(garageMenu.Recent().empty());
    garageMenu.ChooseVehicle("car-b");
    // With Recent empty, the saved loadout with wheel-c is next in line.
    EXPECT_EQ(garageMenu.Current, savedB);

    // An item no longer owned sends the car back to its factory equipment.
    garageMenu.IsOwned = [](const std::string& id) { return id != "wheel-c"; };
    // Leaving car-b stores its loadout with wheel-c as recent, so coming back meets an item that
    // is not owned. The whole loadout is then given up, not just the wheel.
    garageMenu.ChooseVehicle("car-a");
    garageMenu.ChooseVehicle("car-b");
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "car-b"));

    // The shop always shows the factory equipment.
    garageMenu.SetShop(true);
    garageMenu.ChooseVehicle("car-d");
    // car-d has a saved loadout with wheel-d, which the shop must pass over.
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "car-d"));
}

TEST_F(GarageMenuTest, FactoryEquipmentComesFromTheCatalogReference)
{
    // A workspace car whose calibration names its own factory wheel.
    const LocalCatalogStore store(folder / "local");
    GarageCatalog local(garage.Garage(), folder / "local");
    LocalVehicle mine = Local("mine", &store);
    // The reference differs from Defaults in the wheel, so opening with wheel-a counts as changed
    // from the factory equipment.
    mine.Calibration.Reference = Defaults.With(1, "wheel-b");
    local.Register(mine);
    GarageMenu garageMenu(local, true);
    garageMenu.Open(Defaults.With(0, "mine"));
    EXPECT_FALSE(garageMenu.FactoryEquipment());
    EXPECT_TRUE(garageMenu.Enabled(43));
    EXPECT_EQ(garageMenu.Update(PointerAt(CentreOf(garageMenu, 43), true)), 7);
    // The click above returned a code and left the loadout alone; this call is the owner's part.
    garageMenu.RestoreFactoryEquipment();
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "mine").With(1, "wheel-b"));
    EXPECT_TRUE(garageMenu.FactoryEquipment());
    EXPECT_FALSE(garageMenu.Enabled(43));
    // Factory equipment still differs from the loadout the menu was opened with, so it counts as
    // an unsaved change that can be discarded.
    EXPECT_TRUE(garageMenu.Dirty());
    EXPECT_TRUE(garageMenu.Enabled(48));
}

TEST_F(GarageMenuTest, EquipNeedsEveryItemOwned)
{
    GarageMenu& garageMenu = Menu();
    // No refilter follows, and control 31 still holds wheel-b. An item that is not owned can thus
    // be put on and discarded, but not equipped.
    garageMenu.IsOwned = [](const std::string& id) { return id != "wheel-b"; };
    EXPECT_TRUE(garageMenu.CanEquip());
    Press(garageMenu, 31);
    EXPECT_EQ(garageMenu.Current.Wheel, "wheel-b");
    EXPECT_TRUE(garageMenu.Dirty());
    EXPECT_FALSE(garageMenu.CanEquip());
    EXPECT_FALSE(garageMenu.Enabled(1));
    EXPECT_TRUE(garageMenu.Enabled(48));
}

} // namespace
} // namespace kitmoor::testing

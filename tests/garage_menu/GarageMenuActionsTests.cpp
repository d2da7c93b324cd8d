/*
 * Drives the garage menu through its controls and checks the codes handed to the owner and the
 * state left behind. A control is reached by a pointer press or by focus and confirm, and both go
 * through Update. Code 0 means the menu dealt with the input itself or ignored it; other codes
 * tell the owner to act, or that the menu closed or refused to. The menu keeps one loadout for the
 * garage while the shop shows another, so many tests switch views and compare Current.
 */
#include "shared/catalog/GarageMenu.h"
#include "tests/garage_menu/GarageMenuTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

TEST_F(GarageMenuTest, ActivatedControlsReturnTheirCodes)
{
    const LocalCatalogStore store(folder / "local");
    const NativeArticle pack = Pack();
    GarageCatalog& packed = catalog.emplace(garage.Garage());
    packed.RegisterArticle(pack, store);

    // Sets the loadout directly instead of clicking a card, which is enough to leave the menu with
    // unsaved changes. The lambdas capture nothing, so they convert to the plain function pointers
    // in the table.
    const auto changeWheel = [](GarageMenu& m) { m.Current = m.Current.With(1, "wheel-b"); };
    const auto enterShop = [](GarageMenu& m) { m.SetShop(true); };
    struct Case {
        const char* name;
        void (*setup)(GarageMenu&);
        int id;
        int code;
        void (*check)(const GarageMenu&);
    };
    // Control ids run in blocks: 10 to 16 are the tabs of slots 1 to 7, 20 to 25 the car cards of
    // a page and 30 to 33 its item cards. So 12 opens slot 3, 22 picks the third car by name and
    // 33 the fourth wheel.
    const Case cases[] = {
        {"close unchanged", [](GarageMenu&) {}, 0, 2, [](const GarageMenu& m) { EXPECT_FALSE(m.IsOpen()); }},
        {"close changed", changeWheel, 0, 9, [](const GarageMenu& m) { EXPECT_TRUE(m.IsOpen()); }},
        {"equip", changeWheel, 1, 1, [](const GarageMenu& m) { EXPECT_EQ(m.Current.Wheel, "wheel-b"); }},
        {"next car page", [](GarageMenu&) {}, 3, 0, [](const GarageMenu& m) { EXPECT_EQ(m.CarPage(), 1); }},
        {"previous car page", [](GarageMenu& m) { Press(m, 3); }, 2, 0,
         [](const GarageMenu& m) { EXPECT_EQ(m.CarPage(), 0); }},
        {"next item page", [](GarageMenu&) {}, 5, 0, [](const GarageMenu& m) { EXPECT_EQ(m.ItemPage(), 1); }},
        {"previous item page", [](GarageMenu& m) { Press(m, 5); }, 4, 0,
         [](const GarageMenu& m) { EXPECT_EQ(m.ItemPage(), 0); }},
        {"search field", [](GarageMenu&) {}, 6, 0, [](const GarageMenu& m) { EXPECT_TRUE(m.Editing()); }},
        {"sort order", [](GarageMenu& m) { Press(m, 3); }, 7, 0,
         [](const GarageMenu& m) {
             EXPECT_TRUE(m.SortDescending());
             // The setup had moved to the second page, so 0 shows that sorting goes back to the
             // first.
             EXPECT_EQ(m.CarPage(), 0);
             EXPECT_EQ(m.CarCards().front(), "car-g");
         }},
        {"marked only", [](GarageMenu& m) { Press(m, 3); }, 8, 0,
         [](const GarageMenu& m) {
             EXPECT_TRUE(m.MarkedOnly());
             EXPECT_EQ(m.CarPage(), 0);
             // No car is marked yet, so the filter leaves nothing. The next case marks the current
             // car under this filter and sees it appear at once.
             EXPECT_TRUE(m.CarCards().empty());
         }},
        {"mark", [](GarageMenu& m) { Press(m, 8); }, 9, 3,
         [](const GarageMenu& m) { EXPECT_EQ(m.CarCards(), std::vector<std::string>{"car-a"}); }},
        {"slot tab", [](GarageMenu&) {}, 12, 0, [](const GarageMenu& m) { EXPECT_EQ(m.ItemSlot(), 3); }},
        {"packs", [](GarageMenu&) {}, 17, 8, [](const GarageMenu&) {}},
        {"owner action 40", [](GarageMenu&) {}, 40, 4, [](const GarageMenu&) {}},
        {"owner action 41", [](GarageMenu&) {}, 41, 5, [](const GarageMenu&) {}},
        {"owner action 42", [](GarageMenu&) {}, 42, 6, [](const GarageMenu&) {}},
        // The menu only asks; the owner restores.
        {"restore factory", changeWheel, 43, 7, [](const GarageMenu& m) { EXPECT_EQ(m.Current.Wheel, "wheel-b"); }},
        {"garage tab in the garage", [](GarageMenu&) {}, 44, 10, [](const GarageMenu& m) { EXPECT_FALSE(m.Shop()); }},
        {"shop tab", [](GarageMenu&) {}, 45, 10, [](const GarageMenu& m) { EXPECT_TRUE(m.Shop()); }},
        {"garage tab", enterShop, 44, 10, [](const GarageMenu& m) { EXPECT_FALSE(m.Shop()); }},
        {"buy", [](GarageMenu& m) { m.SetShop(true); m.CanPurchase = [] { return true; }; }, 46, 11,
         [](const GarageMenu&) {}},
        {"shop action", enterShop, 47, 12, [](const GarageMenu&) {}},
        {"discard", changeWheel, 48, 0, [](const GarageMenu& m) { EXPECT_EQ(m.Current, Defaults); }},
        {"car card", [](GarageMenu&) {}, 22, 0, [](const GarageMenu& m) { EXPECT_EQ(m.Current.Vehicle, "car-i"); }},
        {"item card", [](GarageMenu&) {}, 33, 0,
         [](const GarageMenu& m) {
             EXPECT_EQ(m.Current.Wheel, "wheel-d");
             // Picking an item records its slot in the garage view too, despite the name.
             EXPECT_EQ(m.LastShopSlot(), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GarageMenu garageMenu(packed, true);
        garageMenu.Open(Defaults);
        c.setup(garageMenu);
        // A disabled control would make the code check below meaningless, so the case stops here.
        ASSERT_TRUE(garageMenu.Enabled(c.id));
        // Activated by a click, and once more by confirm on the focused control.
        EXPECT_EQ(Press(garageMenu, c.id), c.code);
        c.check(garageMenu);

        // The second run needs its own menu: pressing a toggle such as the sort order twice on one
        // menu would undo the first press.
        GarageMenu byKeys(packed, true);
        byKeys.Open(Defaults);
        c.setup(byKeys);
        // A pointer over the control without a press moves the focus there. The assertion after it
        // makes sure that confirm acts on the intended control.
        byKeys.Update(PointerAt(CentreOf(byKeys, c.id)));
        ASSERT_EQ(byKeys.Focus(), c.id);
        EXPECT_EQ(byKeys.Update(Confirm()), c.code);
        c.check(byKeys);
    }
}

TEST_F(GarageMenuTest, AClosedMenuIgnoresInput)
{
    GarageMenu garageMenu(Shipped(), true);
    EXPECT_FALSE(garageMenu.IsOpen());
    EXPECT_EQ(garageMenu.Current, Defaults);
    EXPECT_EQ(Press(garageMenu, 45), 0);
    EXPECT_EQ(garageMenu.Update(Cancel()), 0);
    EXPECT_FALSE(garageMenu.Shop());

    garageMenu.Open(Defaults);
    garageMenu.Current = garageMenu.Current.With(1, "wheel-b");
    // Close drops the unsaved wheel without asking, where Cancel and RequestClose answer 9 and
    // stay open.
    garageMenu.Close();
    EXPECT_FALSE(garageMenu.IsOpen());
    EXPECT_EQ(garageMenu.Current, Defaults);
    EXPECT_EQ(garageMenu.Update(Confirm()), 0);
}

TEST_F(GarageMenuTest, CancelClosesOnlyWithoutUnsavedChanges)
{
    GarageMenu& garageMenu = Menu();
    EXPECT_EQ(garageMenu.Update(Cancel()), 2);
    EXPECT_FALSE(garageMenu.IsOpen());

    garageMenu.Open(Defaults);
    EXPECT_EQ(Press(garageMenu, 31), 0);
    EXPECT_EQ(garageMenu.Current.Wheel, "wheel-b");
    EXPECT_TRUE(garageMenu.Dirty());
    EXPECT_EQ(garageMenu.Update(Cancel()), 9);
    EXPECT_TRUE(garageMenu.IsOpen());
    EXPECT_EQ(garageMenu.Current.Wheel, "wheel-b");

    // From the shop the garage loadout comes back before the test.
    garageMenu.SetShop(true);
    // Entering the shop sets the unsaved wheel aside, so Current alone no longer shows that there
    // are changes.
    EXPECT_EQ(garageMenu.Current, Defaults);
    // Cancel first leaves the shop, which brings wheel-b back, and then finds the unsaved change.
    // Testing before the switch would compare the shop's loadout and could close the menu with the
    // change lost.
    EXPECT_EQ(garageMenu.Update(Cancel()), 9);
    EXPECT_FALSE(garageMenu.Shop());
    EXPECT_EQ(garageMenu.Current.Wheel, "wheel-b");

    garageMenu.DiscardChanges();
    EXPECT_EQ(garageMenu.RequestClose(), 2);
    EXPECT_FALSE(garageMenu.IsOpen());
}

TEST_F(GarageMenuTest, EditingTheSearchEndsOnConfirmCancelOrAnotherControl)
{
    GarageMenu& garageMenu = Menu();
    EXPECT_EQ(Press(garageMenu, 6), 0);
    EXPECT_TRUE(garageMenu.Editing());
    // Keys that navigate elsewhere type into the field here.
    EXPECT_EQ(garageMenu.Update(Move(1, 0)), 0);
    // The focus stays on the field, so a direction key cannot wander off while text is being
    // typed.
    EXPECT_EQ(garageMenu.Focus(), 6);
    EXPECT_EQ(garageMenu.Update(Confirm()), 0);
    EXPECT_FALSE(garageMenu.Editing());

    Press(garageMenu, 6);
    // The field takes this Cancel. Passed on to the menu, it would close it with code 2, since
    // nothing has changed.
    EXPECT_EQ(garageMenu.Update(Cancel()), 0);
    EXPECT_FALSE(garageMenu.Editing());
    EXPECT_TRUE(garageMenu.IsOpen());

    Press(garageMenu, 6);
    // One press does both: it ends the editing and carries out the other control's action.
    EXPECT_EQ(Press(garageMenu, 7), 0);
    EXPECT_FALSE(garageMenu.Editing());
    EXPECT_TRUE(garageMenu.SortDescending());

    Press(garageMenu, 6);
    garageMenu.SetShop(true);
    EXPECT_FALSE(garageMenu.Editing());
}

TEST_F(GarageMenuTest, PagesMoveByOneAndClampAtTheNextRefilter)
{
    GarageMenu& garageMenu = Menu();
    // A page holds six cars or four items, so nine cars and five wheels give two pages each. The
    // second pages hold three cars and one wheel, and positions past the end have no id.
    EXPECT_EQ(garageMenu.CarPages(), 2);
    EXPECT_EQ(garageMenu.ItemPages(), 2);
    Press(garageMenu, 3);
    EXPECT_EQ(garageMenu.CardId(0, true), "car-h");
    EXPECT_EQ(garageMenu.CardId(2, true), "car-g");
    EXPECT_EQ(garageMenu.CardId(3, true), std::nullopt);
    Press(garageMenu, 5);
    EXPECT_EQ(garageMenu.CardId(0, false), "wheel-e");
    EXPECT_EQ(garageMenu.CardId(1, false), std::nullopt);

    // A search that leaves one page pulls the car page back.
    garageMenu.SearchText = "AUTO";
    // Assigning SearchText does not rebuild the cards, so the test has to ask for it. Just the
    // cars are searched, which is why the item page stays at 1.
    garageMenu.Refilter();
    EXPECT_EQ(garageMenu.CarPages(), 1);
    EXPECT_EQ(garageMenu.CarPage(), 0);
    EXPECT_EQ(garageMenu.ItemPage(), 1);

    // A slot tab shows the page of the slot's current item.
    garageMenu.Current = garageMenu.Current.With(1, "wheel-e");
    EXPECT_EQ(Press(garageMenu, 11), 0);
    EXPECT_EQ(garageMenu.ItemSlot(), 2);
    EXPECT_EQ(garageMenu.ItemCards(), std::vector<std::string>{"cannon-a"});
    EXPECT_EQ(garageMenu.ItemPage(), 0);
    Press(garageMenu, 10);
    EXPECT_EQ(garageMenu.ItemSlot(), 1);
    // wheel-e is the fifth wheel, index 4, and 4 / 4 gives page 1.
    EXPECT_EQ(garageMenu.ItemPage(), 1);
    // Open leaves 0 here, so -1 shows that a step since then has reset the value; tabs and pages
    // choose no item.
    EXPECT_EQ(garageMenu.LastShopSlot(), -1);
}

TEST_F(GarageMenuTest, SlotTabsShowTheirCategoryAndItemCardsFillTheShownSlot)
{
    struct Case {
        int tab;
        int slot;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {10, 1, WheelsByName},       {11, 2, {"cannon-a"}}, {12, 3, {"tomb-a"}},   {13, 4, {"proj-a"}},
        {14, 5, {"nitro-a"}},        {15, 6, {"boom-a"}},   {16, 7, {"engine-a"}},
    };
    for (const Case& c : cases) {
        GarageMenu& garageMenu = Menu();
        // The garage lists what IsOwned accepts, so accepting all ids leaves the slot as the one
        // filter on the items.
        garageMenu.IsOwned = [](const std::string&) { return true; };
        EXPECT_EQ(Press(garageMenu, c.tab), 0);
        EXPECT_EQ(garageMenu.ItemSlot(), c.slot);
        EXPECT_EQ(garageMenu.ItemCards(), c.items) << c.tab;
        EXPECT_EQ(Press(garageMenu, 30), 0);
        EXPECT_EQ(garageMenu.Current, Defaults.With(c.slot, c.items.front()));
        EXPECT_EQ(garageMenu.LastShopSlot(), c.slot);
    }
}

TEST_F(GarageMenuTest, EnteringTheShopAndLeavingRestoresTheLoadout)
{
    GarageMenu& garageMenu = Menu();
    // Set while the garage is shown, this takes effect when entering the shop rebuilds the cards.
    garageMenu.IsForSale = [](const std::string& id) { return id == "car-d" || id == "wheel-c"; };
    Press(garageMenu, 22);
    Press(garageMenu, 31);
    const GarageSelection before = Defaults.With(0, "car-i").With(1, "wheel-b");
    ASSERT_EQ(garageMenu.Current, before);
    // Leaves the second page open and the search field active, so that entering the shop has both
    // to reset.
    Press(garageMenu, 3);
    Press(garageMenu, 6);

    EXPECT_EQ(Press(garageMenu, 45), 10);
    EXPECT_TRUE(garageMenu.Shop());
    EXPECT_EQ(garageMenu.Current, Defaults);
    EXPECT_EQ(garageMenu.CarPage(), 0);
    EXPECT_FALSE(garageMenu.Editing());
    EXPECT_EQ(garageMenu.CarCards(), std::vector<std::string>{"car-d"});
    EXPECT_EQ(garageMenu.ItemCards(), std::vector<std::string>{"wheel-c"});

    // Picking in the shop shows the car with its factory equipment, then the item on it.
    Press(garageMenu, 20);
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "car-d"));
    Press(garageMenu, 30);
    // One car is for sale, so card 20 is car-d, and card 30 puts wheel-c on it. The loadout from
    // before the shop stays out of both picks.
    EXPECT_EQ(garageMenu.Current, Defaults.With(0, "car-d").With(1, "wheel-c"));
    // Showing the same view again changes nothing.
    garageMenu.SetShop(true);
    // Starting the shop view afresh here would lose the wheel just picked.
    EXPECT_EQ(garageMenu.Current.Wheel, "wheel-c");

    EXPECT_EQ(Press(garageMenu, 44), 10);
    EXPECT_FALSE(garageMenu.Shop());
    // The garage loadout returns whole; what was tried in the shop does not leak into it.
    EXPECT_EQ(garageMenu.Current, before);
    EXPECT_EQ(garageMenu.LastShopSlot(), -1);
    EXPECT_EQ(garageMenu.CarCards(), CarsByName);
}

} // namespace
} // namespace kitmoor::testing

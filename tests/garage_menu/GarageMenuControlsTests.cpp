#include "shared/catalog/GarageMenu.h"
#include "tests/garage_menu/GarageMenuTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kitmoor::testing {
namespace {

TEST_F(GarageMenuTest, BoundsFollowTheLayout)
{
    struct Case {
        int id;
        Rectangle bounds;
    };
    const Case cases[] = {
        {0, {24, 29, 84, 36}},     {1, {892, 682, 340, 50}},  {2, {40, 701, 42, 32}},    {3, {222, 701, 42, 32}},
        {4, {892, 625, 42, 32}},   {5, {1190, 625, 42, 32}},  {6, {40, 158, 224, 38}},   {7, {40, 207, 104, 32}},
        {8, {154, 207, 110, 32}},  {9, {800, 123, 32, 32}},   {10, {892, 184, 108, 30}}, {12, {1124, 184, 108, 30}},
        {13, {892, 220, 108, 30}}, {16, {892, 256, 108, 30}}, {17, {1008, 256, 108, 30}}, {20, {40, 255, 106, 132}},
        {21, {158, 255, 106, 132}}, {24, {40, 543, 106, 132}}, {25, {158, 543, 106, 132}}, {30, {892, 365, 164, 112}},
        {31, {1068, 365, 164, 112}}, {33, {1068, 489, 164, 112}}, {40, {318, 688, 158, 40}}, {41, {486, 688, 158, 40}},
        {42, {604, 123, 186, 32}}, {43, {1124, 256, 108, 30}}, {44, {476, 26, 180, 42}},  {45, {666, 26, 150, 42}},
        {46, {892, 682, 340, 50}}, {47, {1122, 50, 110, 26}},  {48, {654, 688, 170, 40}},
        // Ids of no control.
        {-1, Rectangle::Empty}, {18, Rectangle::Empty}, {19, Rectangle::Empty}, {26, Rectangle::Empty},
        {34, Rectangle::Empty}, {39, Rectangle::Empty}, {49, Rectangle::Empty},
    };
    GarageMenu& garageMenu = Menu();
    for (const Case& c : cases) EXPECT_EQ(garageMenu.Bounds(c.id), c.bounds) << "control " << c.id;
    // Ids of no control still react.
    for (int id : {-1, 18, 26, 34, 49}) EXPECT_TRUE(garageMenu.Enabled(id)) << id;
}

TEST_F(GarageMenuTest, ControlOrderHoldsTheEnabledControlsThenInterleavedCards)
{
    const LocalCatalogStore store(folder / "local");
    const NativeArticle pack = Pack();

    struct Case {
        const char* name;
        void (*setup)(GarageMenu&);
        std::vector<int> controls;
    };
    const Case cases[] = {
        {"opened on the defaults", [](GarageMenu&) {},
         {0, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 40, 41, 42, 44, 45, 20, 30, 21, 31, 22, 32, 23, 33, 24, 25}},
        // A changed wheel: equip, restore and discard appear.
        {"changed loadout", [](GarageMenu& m) { m.Current = m.Current.With(1, "wheel-b"); },
         {0, 1, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 40, 41, 42, 43, 48, 44, 45,
          20, 30, 21, 31, 22, 32, 23, 33, 24, 25}},
        // Second pages: three cars and one wheel left.
        {"second pages", [](GarageMenu& m) { Press(m, 3); Press(m, 5); },
         {0, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 40, 41, 42, 44, 45, 20, 30, 21, 22}},
        // Nothing picked yet in the shop: no buy, and nothing is for sale.
        {"shop", [](GarageMenu& m) { m.SetShop(true); },
         {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 40, 41, 42, 44, 45, 47}},
    };
    for (const Case& c : cases) {
        GarageMenu& garageMenu = Menu();
        c.setup(garageMenu);
        EXPECT_EQ(garageMenu.Controls(), c.controls) << c.name;
    }

    // Packs show only in the garage view.
    GarageCatalog withPack(garage.Garage());
    withPack.RegisterArticle(pack, store);
    GarageMenu packs(withPack, true);
    packs.Open(Defaults);
    EXPECT_TRUE(packs.Enabled(17));
    packs.SetShop(true);
    EXPECT_FALSE(packs.Enabled(17));
}

TEST_F(GarageMenuTest, BuyNeedsAPickSinceTheLastViewOrTabChangeUnlessTheOwnerDecides)
{
    GarageMenu& garageMenu = Menu();
    garageMenu.IsForSale = [](const std::string& id) { return id != "car-a"; };
    EXPECT_EQ(Press(garageMenu, 45), 10);
    EXPECT_FALSE(garageMenu.Enabled(46));
    EXPECT_FALSE(garageMenu.Enabled(1));
    EXPECT_EQ(Press(garageMenu, 20), 0);
    EXPECT_EQ(garageMenu.LastShopSlot(), 0);
    EXPECT_TRUE(garageMenu.Enabled(46));
    // Control 46 takes the shared rectangle in the shop.
    EXPECT_EQ(Press(garageMenu, 46), 11);
    EXPECT_EQ(Press(garageMenu, 11), 0);
    EXPECT_EQ(garageMenu.LastShopSlot(), -1);
    EXPECT_FALSE(garageMenu.Enabled(46));
    EXPECT_EQ(Press(garageMenu, 30), 0);
    EXPECT_EQ(garageMenu.LastShopSlot(), 2);
    EXPECT_TRUE(garageMenu.Enabled(46));

    garageMenu.CanPurchase = [] { return false; };
    EXPECT_FALSE(garageMenu.Enabled(46));
    EXPECT_EQ(Press(garageMenu, 46), 0);
    garageMenu.CanPurchase = [] { return true; };
    garageMenu.SetShop(false);
    EXPECT_FALSE(garageMenu.Enabled(46));
    garageMenu.SetShop(true);
    EXPECT_TRUE(garageMenu.Enabled(46));
}

// Centres on the defaults page: 0 (66, 47), 6 (152, 177), 7 (92, 223), 8 (209, 223),
// 9 (816, 139), 16 (946, 271), 20 (93, 321), 22 (93, 465), 30 (974, 421).
TEST_F(GarageMenuTest, DirectionalMovesTakeTheCheapestControlAlongTheAxis)
{
    struct Case {
        int from;
        int moveX;
        int moveY;
        int to;
        bool changed = false;
        bool shop = false;
    };
    const Case cases[] = {
        // Right from close: the search field (86 + 3 x 130) beats the garage tab on the same row (500).
        {0, 1, 0, 6},
        {6, 1, 0, 8},
        // On one row the neighbour wins: 175 against 131 + 3 x 92 for control 42.
        {44, 1, 0, 45},
        {20, 0, 1, 22},
        {22, 0, -1, 20},
        {20, 0, -1, 7},
        {0, 0, 1, 7},
        {30, -1, 0, 16},
        {10, 0, -1, 9},
        {33, 0, 1, 5},
        // Nothing lies left of close: the focus stays.
        {0, -1, 0, 0},
        // Control 2 is disabled on the first page, so down from card 24 reaches the next-page button.
        {24, 0, 1, 3},
        // A diagonal input moves horizontally.
        {20, 1, 1, 21},
        // The weight across the axis decides: 646 + 3 x 67 beats 409 + 3 x 163 for card 32.
        {41, 1, 0, 5},
        {21, 1, 0, 16},
        // Cards 32 and 33 cost the same from the equip button; 32 comes first in control order.
        {1, 0, -1, 32, true},
        // Slot tab 12 lies one unit right of the shop action: too close to count, so the focus stays.
        {47, 1, 0, 47, false, true},
        {47, 0, 1, 12, false, true},
    };
    for (const Case& c : cases) {
        GarageMenu& garageMenu = Menu();
        if (c.changed) garageMenu.Current = garageMenu.Current.With(1, "wheel-b");
        if (c.shop) garageMenu.SetShop(true);
        garageMenu.Update(PointerAt(CentreOf(garageMenu, c.from)));
        ASSERT_EQ(garageMenu.Focus(), c.from);
        EXPECT_EQ(garageMenu.Update(Move(c.moveX, c.moveY)), 0);
        EXPECT_EQ(garageMenu.Focus(), c.to) << "from " << c.from << " by (" << c.moveX << ", " << c.moveY << ")";
    }

    // On the second page control 2 is enabled and closest below card 24's column.
    GarageMenu& paged = Menu();
    Press(paged, 3);
    paged.Update(PointerAt(CentreOf(paged, 20)));
    paged.Update(Move(0, 1));
    paged.Update(Move(0, 1));
    EXPECT_EQ(paged.Focus(), 2);
}

TEST_F(GarageMenuTest, ARestingPointerDoesNotTakeTheFocusBackFromTheKeys)
{
    GarageMenu& garageMenu = Menu();
    const Vector2 onCard = CentreOf(garageMenu, 21);
    EXPECT_EQ(garageMenu.Update(PointerAt(onCard)), 0);
    EXPECT_EQ(garageMenu.Focus(), 21);
    EXPECT_EQ(garageMenu.Current, Defaults);

    // A key move in the same frame as a pointer move wins.
    MenuInput both = Move(0, 1);
    both.PointerPosition = onCard + Vector2(5.0f, 0.0f);
    garageMenu.Update(both);
    EXPECT_EQ(garageMenu.Focus(), 23);

    struct Step {
        Vector2 offset;
        int focus;
    };
    const Step steps[] = {
        {{5.0f, 0.0f}, 23},
        // Exactly one unit: still resting.
        {{5.0f, 1.0f}, 23},
        {{5.6f, 1.6f}, 23},
        {{7.0f, 1.6f}, 21},
    };
    for (const Step& step : steps) {
        garageMenu.Update(PointerAt(onCard + step.offset));
        EXPECT_EQ(garageMenu.Focus(), step.focus) << step.offset.X << ", " << step.offset.Y;
    }

    // A click always hits, even without moving and in a frame with a key move.
    garageMenu.Update(Move(0, 1));
    EXPECT_EQ(garageMenu.Focus(), 23);
    MenuInput click = Move(0, 1);
    click.PointerPosition = onCard + Vector2(7.0f, 1.6f);
    click.Click = true;
    EXPECT_EQ(garageMenu.Update(click), 0);
    EXPECT_EQ(garageMenu.Focus(), 21);
    EXPECT_EQ(garageMenu.Current.Vehicle, "car-b");
}

TEST_F(GarageMenuTest, PointerHitsOnlyEnabledControls)
{
    GarageMenu& garageMenu = Menu();
    garageMenu.Update(PointerAt(CentreOf(garageMenu, 7)));
    // The previous-page button is disabled: the click finds nothing and the focus stays.
    EXPECT_EQ(Press(garageMenu, 2), 0);
    EXPECT_EQ(garageMenu.Focus(), 7);
    EXPECT_EQ(garageMenu.Update(PointerAt({1275.0f, 795.0f}, true)), 0);
    EXPECT_EQ(garageMenu.Focus(), 7);
    EXPECT_FALSE(garageMenu.SortDescending());
    // A confirm still acts on the focus when the click misses.
    MenuInput missAndConfirm = PointerAt({1270.0f, 790.0f}, true);
    missAndConfirm.ConfirmPressed = true;
    EXPECT_EQ(garageMenu.Update(missAndConfirm), 0);
    EXPECT_TRUE(garageMenu.SortDescending());
    // The shared rectangle is equip in the garage once the loadout changed.
    EXPECT_EQ(Press(garageMenu, 1), 0);
    garageMenu.Current = garageMenu.Current.With(1, "wheel-b");
    EXPECT_EQ(Press(garageMenu, 1), 1);
    EXPECT_EQ(garageMenu.Focus(), 1);
}

TEST_F(GarageMenuTest, ConfirmOnADisabledFocusDoesNothing)
{
    GarageMenu& garageMenu = Menu();
    Press(garageMenu, 3);
    EXPECT_EQ(garageMenu.CarPage(), 1);
    // The focus stays on the next-page button, now disabled.
    EXPECT_EQ(garageMenu.Focus(), 3);
    EXPECT_FALSE(garageMenu.Enabled(3));
    EXPECT_EQ(garageMenu.Update(Confirm()), 0);
    EXPECT_EQ(garageMenu.CarPage(), 1);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks the equipment list of a slot: its order, search and filter, how it is split into pages
 * and how prices are written. The list cases run on a garage whose wheels the fixture extends, so
 * that ties and sorting can be told apart from catalog order. Paging and prices need no garage and
 * are tested as plain functions.
 */
#include "editor/vehicle/EquipmentList.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Text.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Ids = std::vector<std::string>;

// Passed in as the name comparison, so the expected order does not depend on the machine's locale.
int Ordinal(std::string_view a, std::string_view b) { return Text::CompareOrdinal(a, b); }

class EquipmentListTest : public GarageTest {
protected:
    // Extends the garage document and saves it before any case asks for the catalog.
    EquipmentListTest()
    {
        JsonNode& wheels = *garage.Document->Get("wheels");
        // Same name as wheel-a, after it in catalog order.
        JsonPtr twin = garage.Entry("wheels", "wheel-a").Clone();
        twin->Set("id", "wheel-twin");
        wheels.Push(std::move(twin));
        // Added last but named to sort first, so a list left in catalog order would fail.
        JsonPtr first = garage.Entry("wheels", "wheel-b").Clone();
        first->Set("id", "wheel-0").Set("name", "Aro Cero");
        wheels.Push(std::move(first));
        garage.Save();
    }

    // Slot 1 holds the wheels. An empty keep filters nothing out.
    Ids Wheels(std::string_view search, const EquipmentList::Keep& keep = {}) const
    {
        return EquipmentList::Items(Catalog(), 1, search, keep, Ordinal);
    }
};

TEST_F(EquipmentListTest, ListsTheSlotByNameKeepingCatalogOrderForTies)
{
    EXPECT_EQ(Wheels(""), (Ids{"wheel-0", "wheel-a", "wheel-twin", "wheel-b"}));
    EXPECT_EQ(EquipmentList::Items(Catalog(), 2, "", {}, Ordinal), Ids{"cannon-a"});
}

TEST_F(EquipmentListTest, SearchIgnoresCase)
{
    EXPECT_EQ(Wheels("RUEDA"), Wheels("rueda"));
    // Four wheels exist, but "Aro Cero" does not contain the word.
    EXPECT_EQ(Wheels("rueda").size(), 3u);
    EXPECT_EQ(Wheels("ruEDa b"), Ids{"wheel-b"});
    EXPECT_TRUE(Wheels("sin coincidencias").empty());
    // Case folding has to cover accented letters, not just ASCII.
    EXPECT_TRUE(EquipmentList::Matches("LÁPIDA", "lápida"));
}

TEST_F(EquipmentListTest, KeepsOnlyWhatTheFilterAccepts)
{
    EXPECT_EQ(Wheels("", [](std::string_view id) { return id != "wheel-a"; }), (Ids{"wheel-0", "wheel-twin", "wheel-b"}));
}

TEST(EquipmentPages, CountFourPiecesAPage)
{
    // Pages are counted from 0 and shown from 1. Nine pieces fill 4 + 4 + 1, so the last page is 2
    // and the first reads "1/3"; eight fill exactly two, and an empty list still has one page.
    struct Row {
        std::size_t count;
        int page;
        const char* text;
        int last;
    };
    for (const Row row : {Row{9, 0, "1/3", 2}, Row{0, 0, "1/1", 0}, Row{4, 0, "1/1", 0}, Row{5, 1, "2/2", 1},
                          Row{1, 0, "1/1", 0}, Row{8, 1, "2/2", 1}}) {
        EXPECT_EQ(EquipmentList::PageText(row.page, row.count), row.text) << row.count;
        EXPECT_EQ(EquipmentList::LastPage(row.count), row.last) << row.count;
    }
}

TEST(EquipmentPrices, MoneyInEsArCentsAndSpyresWhateverTheCulture)
{
    NativeArticle money;
    money.Acquisition = "money";
    NativeArticle spyres;
    spyres.Acquisition = "spyres";
    for (const char* locale : {"C", "en_US.UTF-8", "es_AR.UTF-8"}) {
        const CultureScope culture(locale);
        SCOPED_TRACE(locale);
        EXPECT_EQ(EquipmentList::OfferPrice(money, 1999), "USD 19,99");
        // The amount is in cents and the body price is half, rounded up: 1999 gives 1000, shown as
        // 10,00. Likewise 25 spyres give 13, while 24 give exactly 12.
        EXPECT_EQ(EquipmentList::OfferPrice(money, EquipmentList::BodyAmount(1999)), "USD 10,00");
        EXPECT_EQ(EquipmentList::OfferPrice(money, 5), "USD 0,05");
        EXPECT_EQ(EquipmentList::OfferPrice(spyres, 25), "25 espyras");
        EXPECT_EQ(EquipmentList::OfferPrice(spyres, EquipmentList::BodyAmount(25)), "13 espyras");
    }
    EXPECT_EQ(EquipmentList::BodyAmount(24), 12);
    EXPECT_EQ(EquipmentList::BodyAmount(0), 0);
}

} // namespace
} // namespace kitmoor::testing

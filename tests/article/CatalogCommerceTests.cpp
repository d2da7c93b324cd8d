/*
 * Checks the record that gives an article a price in money, from its JSON form to the rules for
 * selling it. Parse is strict about the shape of the JSON but accepts odd values, such as a
 * negative amount or a lower-case currency. Those are judged by Issue, which weighs the record
 * against the article's category, acquisition and price and returns the first broken rule.
 * Validate turns the same text into an exception.
 */
#include "shared/catalog/CatalogCommerce.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

// Serves as both the article's ID and the record's product ID, so the two match unless a case
// alters one of them.
const std::string Id = "article-0123456789abcdef0123456789abcdef";

// Returns the message of the refusal, or an empty string when the text parses. Any other kind of
// exception leaves the function and fails the test.
std::string ParseFailure(const char* text)
{
    try {
        CatalogCommerce::Parse(JsonReader::Parse(text).get());
        return "";
    } catch (const InvalidDataError& error) {
        return error.what();
    }
}

TEST(CatalogCommerce, JsonThenParseGivesAnEqualRecord)
{
    const CatalogCommerce commerce(Id, 950, "USD");
    const JsonPtr json = CatalogCommerce::Json(commerce);
    EXPECT_EQ(JsonWriter::Compact(json.get()),
              R"({"schema":"vokra-spyre-commerce@1","productId":")" + Id + R"(","basePrice":{"currency":"USD","amount":950}})");
    EXPECT_EQ(CatalogCommerce::Parse(json.get()), commerce);
    // Goes through text as well, so the amount is read from parsed JSON and not from the node that
    // Json built in memory.
    EXPECT_EQ(CatalogCommerce::Parse(JsonReader::Parse(JsonWriter::Compact(json.get())).get()), commerce);
    EXPECT_EQ(commerce.ToString(), "CatalogCommerce { ProductId = " + Id + ", Amount = 950, Currency = USD }");
    EXPECT_NE(commerce, CatalogCommerce(Id, 951, "USD"));
}

TEST(CatalogCommerce, ParseGivesNothingForAnAbsentNode)
{
    // An absent node means there is no price and gives an empty optional; it is not an error.
    EXPECT_FALSE(CatalogCommerce::Parse(nullptr));
    // Member order is not part of the shape.
    EXPECT_EQ(CatalogCommerce::Parse(JsonReader::Parse(
                  R"({"basePrice":{"amount":1,"currency":"usd"},"productId":"x","schema":"vokra-spyre-commerce@1"})").get()),
              CatalogCommerce("x", 1, "usd"));
}

TEST(CatalogCommerce, ParseRefusesEveryOtherShape)
{
    // Each case breaks the shape in one place. Both levels must hold exactly their known members,
    // so "extra" and "tax" are refused like a missing amount, and counting members is not enough:
    // one case has three of them with "other" in place of the schema. The amount must be a whole
    // number that fits 32 bits, and 2147483648 is one too large.
    const char* cases[] = {
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":950},"extra":1})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":9.5}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":"950"}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":2147483648}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":null}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD"}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":1,"tax":0}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":5,"amount":1}})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":[]})",
        R"({"schema":"vokra-spyre-commerce@1","productId":7,"basePrice":{"currency":"USD","amount":1}})",
        R"({"schema":"vokra-spyre-commerce@2","productId":"x","basePrice":{"currency":"USD","amount":1}})",
        R"({"productId":"x","basePrice":{"currency":"USD","amount":1},"other":""})",
        R"({"schema":"vokra-spyre-commerce@1","productId":"x"})",
        R"("vokra-spyre-commerce@1")",
        R"([])",
    };
    for (const char* text : cases) EXPECT_EQ(ParseFailure(text), "Formato de precio en dinero inválido") << text;
    // A negative amount has the right shape and parses; its range is left to Issue.
    EXPECT_EQ(ParseFailure(R"({"schema":"vokra-spyre-commerce@1","productId":"x","basePrice":{"currency":"USD","amount":-3}})"), "");
}

TEST(CatalogCommerce, IssueTakesTheFirstBrokenRule)
{
    // 950 is an amount in cents, that is 9.50 dollars.
    const std::optional<CatalogCommerce> good = CatalogCommerce(Id, 950, "USD");
    const std::optional<CatalogCommerce> none;
    struct Case {
        const char* Name;
        std::string_view Category;
        std::string_view Acquisition;
        std::int32_t Price;
        std::optional<CatalogCommerce> Commerce;
        bool Ready;
        const char* Expected; // null: no issue
    };
    // The order of the rules shows in the cases that break several. For any acquisition but
    // "money", a record is an error and its absence is fine. For "money", the category is checked
    // first, so a pack without a record is told about its category. Then come the in-game price,
    // the missing record, the product ID, and last the currency and amount together.
    const Case cases[] = {
        {"auto without a price", "wheel", "auto", 100, none, true, nullptr},
        {"auto with a price", "wheel", "auto", 0, good, false, "El precio en dinero requiere adquisición DINERO"},
        {"spyres with a price", "vehicle", "spyres", 100, good, true, "El precio en dinero requiere adquisición DINERO"},
        {"sound", "sound", "money", 0, good, true, "Esta categoría no admite venta por dinero"},
        {"pack without a record", "pack", "money", 0, none, false, "Esta categoría no admite venta por dinero"},
        {"spyres price", "wheel", "money", 1, good, true, "Un artículo por dinero no puede tener precio en espyras"},
        {"draft without a record", "wheel", "money", 0, none, false, nullptr},
        {"ready without a record", "wheel", "money", 0, none, true, "Indicá un precio en dólares mayor que cero"},
        {"other product", "cannon", "money", 0, CatalogCommerce(Id + "x", 950, "USD"), true,
         "El identificador comercial debe coincidir con el ID del artículo"},
        {"amount 0", "engine", "money", 0, CatalogCommerce(Id, 0, "USD"), false, "El precio base debe ser USD, entre 1 y 1000000 centavos"},
        {"amount 1000001", "nitro", "money", 0, CatalogCommerce(Id, 1000001, "USD"), true,
         "El precio base debe ser USD, entre 1 y 1000000 centavos"},
        {"lower-case currency", "explosion", "money", 0, CatalogCommerce(Id, 950, "usd"), true,
         "El precio base debe ser USD, entre 1 y 1000000 centavos"},
        {"amount 1", "tombstone", "money", 0, CatalogCommerce(Id, 1, "USD"), true, nullptr},
        {"amount 1000000", "projectile", "money", 0, CatalogCommerce(Id, 1000000, "USD"), true, nullptr},
        {"a car", "vehicle", "money", 0, good, true, nullptr},
    };
    for (const Case& c : cases) {
        // Ready matters just for a missing record: a draft may still lack one, but a record that
        // is present must be valid even in a draft, as the case with amount 0 shows.
        const std::optional<std::string> issue = CatalogCommerce::Issue(Id, c.Category, c.Acquisition, c.Price, c.Commerce, c.Ready);
        // Where no issue is expected, Validate must stay silent too, so the two functions cannot
        // drift apart.
        if (!c.Expected) {
            EXPECT_FALSE(issue) << c.Name << ": " << issue.value_or("");
            EXPECT_NO_THROW(CatalogCommerce::Validate(Id, c.Category, c.Acquisition, c.Price, c.Commerce, c.Ready)) << c.Name;
            continue;
        }
        EXPECT_EQ(issue, std::optional<std::string>(c.Expected)) << c.Name;
        try {
            CatalogCommerce::Validate(Id, c.Category, c.Acquisition, c.Price, c.Commerce, c.Ready);
            ADD_FAILURE() << c.Name;
        } catch (const InvalidDataError& error) {
            // Validate has to carry the very text that Issue returned for the same arguments.
            EXPECT_STREQ(error.what(), c.Expected) << c.Name;
        }
    }
}

} // namespace
} // namespace kitmoor

/*
 * Pins how the vehicle editor turns typed text into a money price, shows it again, and moves an
 * article between acquisition modes. A money price travels as whole cents in a CatalogCommerce,
 * while a spyres price is a plain integer on the article. Parsing and display run under chosen
 * locales because neither may depend on the current culture. The calls that change an article are
 * checked for side effects too: which price is cleared, when the status falls to draft, and that a
 * refusal leaves the article untouched.
 */
#include "editor/vehicle/EditorCommerce.h"

#include "support/Errors.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kitmoor {
namespace {

using testing::CultureScope;
using testing::MessageOf;

const std::string FormatMessage =
    "Ingresá USD entre 0,01 y 10.000,00, con hasta dos decimales y sin separadores de miles.";

// The id matters to SetPrice, which puts it into the commerce it builds. Status starts at "ready"
// so that a fall to "draft" shows up.
NativeArticle Article(std::string kind, std::string acquisition)
{
    NativeArticle article;
    article.Id = "article-test";
    article.Kind = std::move(kind);
    article.Acquisition = std::move(acquisition);
    article.Status = "ready";
    return article;
}

TEST(EditorCommerce, ParsePriceAcceptsPointOrCommaInEveryCulture)
{
    struct Case {
        std::string_view Text;
        std::int32_t Cents;
    };
    // One decimal digit counts as tenths, so " 4.9 " is trimmed and becomes 4 * 100 + 90 = 490.
    // Leading zeros are ignored, and 10000 is the inclusive top at 1000000 cents.
    const Case cases[] = {{"4,99", 499}, {"4.99", 499},        {"5", 500},    {"0,01", 1},
                          {" 4.9 ", 490}, {"10000.00", 1000000}, {"0007", 700}, {"10000", 1000000}};
    // The two locales use opposite decimal signs, so a parser leaning on the culture would misread
    // "4,99" or "4.99" in one of them.
    for (const char* locale : {"es_AR.UTF-8", "en_US.UTF-8"}) {
        const CultureScope scope(locale);
        for (const Case& c : cases) {
            const std::optional<CatalogCommerce> commerce = EditorCommerce::ParsePrice("wheel-x", "wheel", c.Text);
            ASSERT_TRUE(commerce) << c.Text;
            EXPECT_EQ(*commerce, CatalogCommerce("wheel-x", c.Cents, "USD")) << c.Text << " under " << locale;
        }
    }
    // Blank text means no money sale and is not an error; SetPrice with "" clears the commerce in
    // the same way.
    EXPECT_EQ(EditorCommerce::ParsePrice("wheel-x", "wheel", "  "), std::nullopt);
}

TEST(EditorCommerce, ParsePriceRefusals)
{
    // Thousands separators are refused because "4,990" could mean 4.99 or 4990. "10000.01" is one
    // cent over the top, the non-ASCII digit must not count as a 3, and the forty-digit number
    // must be refused rather than overflow.
    const std::string_view malformed[] = {"-1",       "4.999", "4,990", "1,000.00", "1.000,00", "1e2",      "+1",
                                          "1 000",    ".99",   "1.",    "10000.01", "4,9a",     "٣",        "1.0.0",
                                          "1234567890123456789012345678901234567890"};
    for (std::string_view text : malformed)
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { EditorCommerce::ParsePrice("wheel-x", "wheel", text); }),
                  FormatMessage)
            << text;
    // "0" is well formed, so it gets past the format check and is stopped by the range in cents,
    // with a different message.
    EXPECT_EQ(MessageOf<InvalidDataError>([] { EditorCommerce::ParsePrice("wheel-x", "wheel", "0"); }),
              "El precio base debe ser USD, entre 1 y 1000000 centavos");
    EXPECT_EQ(MessageOf<InvalidDataError>([] { EditorCommerce::ParsePrice("pack-x", "pack", "4,99"); }),
              "Esta categoría no admite venta por dinero");
}

TEST(EditorCommerce, PriceShowsEsArTwoDecimals)
{
    const CultureScope scope("en_US.UTF-8");
    EXPECT_EQ(EditorCommerce::Price(std::nullopt), "");
    EXPECT_EQ(EditorCommerce::Price(CatalogCommerce("a", 499, "USD")), "4,99");
    EXPECT_EQ(EditorCommerce::Price(CatalogCommerce("a", 1, "USD")), "0,01");
    EXPECT_EQ(EditorCommerce::Price(CatalogCommerce("a", 1000000, "USD")), "10000,00");
    // The sign has to be written apart from the units: -5 / 100 is 0 in integer arithmetic, which
    // would lose the minus of "-0,05".
    EXPECT_EQ(EditorCommerce::Price(CatalogCommerce("a", -499, "USD")), "-4,99");
    EXPECT_EQ(EditorCommerce::Price(CatalogCommerce("a", -5, "USD")), "-0,05");
}

TEST(EditorCommerce, ModesOfferMoneyOnlyToEquipment)
{
    const std::vector<std::string_view> all = {"starter", "free", "spyres", "reward", "included", "money"};
    const std::vector<std::string_view> noMoney = {"starter", "free", "spyres", "reward", "included"};
    for (std::string_view kind : {"vehicle", "wheel", "cannon", "tombstone", "projectile", "nitro", "explosion", "engine"})
        EXPECT_EQ(EditorCommerce::Modes(kind), all) << kind;
    for (std::string_view kind : {"sound", "pack", ""}) EXPECT_EQ(EditorCommerce::Modes(kind), noMoney) << kind;
}

TEST(EditorCommerce, ChangeModeKeepsCommerceOnlyFromMoneyToMoney)
{
    NativeArticle article = Article("wheel", "money");
    article.Commerce = CatalogCommerce("article-test", 499, "USD");
    EditorCommerce::ChangeMode(article, "money");
    EXPECT_EQ(article.Commerce, CatalogCommerce("article-test", 499, "USD"));
    EXPECT_EQ(article.Status, "ready");

    EditorCommerce::ChangeMode(article, "spyres");
    EXPECT_EQ(article.Commerce, std::nullopt);
    EXPECT_EQ(article.Acquisition, "spyres");

    // The earlier move to spyres already dropped the commerce, so returning to money has no sale
    // to show: the 300 is cleared and the article waits as a draft.
    article.Price = 300;
    EditorCommerce::ChangeMode(article, "money");
    EXPECT_EQ(article.Price, 0);
    EXPECT_EQ(article.Status, "draft");

    NativeArticle pack = Article("pack", "free");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { EditorCommerce::ChangeMode(pack, "money"); }),
              "Esta categoría no admite esa adquisición.");
    // The refusal has to come before any assignment, or the pack would keep a mode it cannot have.
    EXPECT_EQ(pack.Acquisition, "free");
}

TEST(EditorCommerce, SetPriceBySpyresOrMoney)
{
    NativeArticle spyres = Article("cannon", "spyres");
    EditorCommerce::SetPrice(spyres, " -25 ");
    EXPECT_EQ(spyres.Price, -25);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { EditorCommerce::SetPrice(spyres, "2,5"); }), "Precio inválido en espyras");
    EXPECT_EQ(spyres.Price, -25);

    NativeArticle money = Article("cannon", "money");
    // A leftover spyres amount, which setting a money price must reset to 0.
    money.Price = 40;
    EditorCommerce::SetPrice(money, "4,99");
    EXPECT_EQ(money.Commerce, CatalogCommerce("article-test", 499, "USD"));
    EXPECT_EQ(money.Price, 0);
    EXPECT_EQ(money.Status, "ready");

    // Parsing must finish before the article is touched, so the 499 cents survive a bad text.
    EXPECT_THROW(EditorCommerce::SetPrice(money, "4.999"), InvalidDataError);
    EXPECT_EQ(money.Commerce, CatalogCommerce("article-test", 499, "USD"));

    EditorCommerce::SetPrice(money, "");
    EXPECT_EQ(money.Commerce, std::nullopt);
    EXPECT_EQ(money.Status, "draft");
}

} // namespace
} // namespace kitmoor

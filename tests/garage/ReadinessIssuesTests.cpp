/*
 * Checks which problems keep cars and articles from being published, with their exact messages,
 * codes and order. Article and Car build items that tests then spoil in chosen places, and
 * CatalogReadiness::Details turns them into issues, optionally for one id. AccessoryOffers first
 * picks the articles that can be sold, and AccessoryIssue judges one piece against those offers. A
 * car sold with body options runs its seven equipment slots through the accessory rules, while
 * other cars have their factory equipment checked by looser ones.
 */
#include "shared/catalog/CatalogReadiness.h"

#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Issue = CatalogReadiness::Issue;

// The defaults give a ready article with a price and a thumbnail, so a test sees just the issue it
// provokes. The three particle kinds also get one empty layer, because an empty emitter list is an
// issue of its own.
NativeArticle Article(const std::string& id, const std::string& kind, const std::string& status = "ready",
                      const std::string& acquisition = "spyres", std::int32_t price = 300)
{
    NativeArticle article;
    article.Id = id;
    article.Kind = kind;
    article.Name = "Pieza " + id;
    article.Status = status;
    article.Acquisition = acquisition;
    article.Price = price;
    article.Thumbnail = BodyMesh;
    if (kind == "projectile" || kind == "nitro" || kind == "explosion") {
        article.Emitters = JsonNode::Array();
        article.Emitters->Push(JsonNode::Object());
    }
    return article;
}

// Calibration.Reference stays unset, so a car straight from here still lacks factory equipment.
// Tests that need it complete assign the reference themselves.
LocalVehicle Car(const std::string& id, const std::string& acquisition = "spyres", std::int32_t price = 500)
{
    LocalVehicle vehicle;
    vehicle.Id = id;
    vehicle.Name = "Auto";
    vehicle.Acquisition = acquisition;
    vehicle.Price = price;
    vehicle.Thumbnail = BodyMesh;
    vehicle.Calibration.VehicleId = id;
    return vehicle;
}

// The ids stand in slot order, 0 for the car up to 7 for the engine, which is the numbering that
// With and SlotLabels use.
const GarageSelection Shipped{"car-a", "wheel-a", "cannon-a", "tomb-a", "proj-a", "nitro-a", "boom-a", "engine-a"};

std::vector<std::string> Codes(const std::vector<Issue>& issues)
{
    std::vector<std::string> codes;
    for (const Issue& issue : issues) codes.push_back(issue.Code);
    return codes;
}

using ReadinessIssuesTest = GarageTest;

TEST_F(ReadinessIssuesTest, CarWithoutFactoryEquipmentGetsOnlyThatBesidesPrice)
{
    LocalVehicle car = Car("mine", "spyres", 0);
    // The missing thumbnail must add nothing to the list: the price and the equipment stay the two
    // issues reported.
    car.Thumbnail.reset();
    const std::vector<LocalVehicle> cars{car};
    const std::vector<Issue> issues = CatalogReadiness::Details(cars, {});
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], (Issue{"mine", "Auto: indicá un precio mayor que cero", "price", 0}));
    EXPECT_EQ(issues[1], (Issue{"mine", "Auto: falta equipamiento de fábrica", "equipment", 0}));
    EXPECT_EQ(issues[1].ToString(), "Issue { Id = mine, Message = Auto: falta equipamiento de fábrica, Code = equipment, Slot = 0 }");
    EXPECT_EQ(CatalogReadiness::Issues(cars, {}),
              (std::vector<std::string>{issues[0].Message, issues[1].Message}));
}

TEST_F(ReadinessIssuesTest, FactoryEquipmentMustBePublishedOrShipped)
{
    std::vector<NativeArticle> articles;
    articles.push_back(Article("article-wheel", "wheel", "draft"));
    articles.push_back(Article("article-cannon", "cannon"));
    struct Case {
        int Slot;
        const char* Id;
        bool Available;
    };
    // Slot 1 takes wheels, so the published cannon fails there on its kind and passes in slot 2.
    // The wheel article passes although its status is draft; as an accessory the same status is an
    // issue.
    const Case cases[] = {{1, "wheel-a", true},        {1, "article-wheel", true}, {1, "article-cannon", false},
                          {2, "article-cannon", true}, {7, "gone", false},         {4, "proj-a", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        LocalVehicle car = Car("mine");
        car.Calibration.Reference = Shipped.With(c.Slot, c.Id);
        // The second car has no factory equipment and would add an issue, so these counts also
        // show that Details keeps to the requested id.
        const std::vector<LocalVehicle> cars{car, Car("other")};
        const std::vector<Issue> found = CatalogReadiness::Details(cars, articles, std::string_view("mine"));
        if (c.Available) {
            // The streamed part runs on failure alone, so front() is not called on an empty
            // vector.
            EXPECT_TRUE(found.empty()) << found.front().ToString();
        } else {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].Message, "Auto: falta publicar una pieza válida de " +
                                            std::string(CatalogReadiness::SlotLabels[static_cast<std::size_t>(c.Slot)]));
            // For factory equipment the slot is named in the message and the Slot field stays 0,
            // unlike the accessory issues of a body options car.
            EXPECT_EQ(found[0].Slot, 0);
        }
    }
}

TEST_F(ReadinessIssuesTest, AccessoryRulesInTheirOrder)
{
    std::vector<NativeArticle> articles;
    articles.push_back(Article("article-ok", "wheel"));
    articles.push_back(Article("article-cannon", "cannon"));
    articles.push_back(Article("article-draft", "wheel", "draft"));
    NativeArticle money = Article("article-money", "wheel", "ready", "money", 0);
    money.Commerce = CatalogCommerce("article-money", 1999, "USD");
    articles.push_back(std::move(money));
    articles.push_back(Article("article-unpriced-money", "wheel", "ready", "money", 0));
    articles.push_back(Article("article-free", "wheel", "ready", "spyres", 0));
    NativeArticle bare = Article("article-bare", "wheel");
    bare.Thumbnail.reset();
    articles.push_back(std::move(bare));

    // Three of the seven articles are ready, priced and have a thumbnail: article-ok,
    // article-cannon and article-money. The last counts through its Commerce amount although its
    // Price is 0.
    const CatalogReadiness::Offers offers = CatalogReadiness::AccessoryOffers(articles);
    EXPECT_EQ(offers.size(), 3u);
    EXPECT_TRUE(offers.contains("article-money"));

    struct Case {
        const char* Acquisition;
        int Slot;
        std::optional<std::string_view> Id;
        std::optional<std::string> Expected;
    };
    // Each failing row meets the rules of the rows before it and breaks the next one, so the first
    // broken rule decides the message. For example, article-draft exists, is a wheel and sells for
    // spyres, which leaves its status. A blank id counts as no choice.
    const Case cases[] = {
        {"spyres", 1, std::nullopt, "falta elegir una pieza"},
        {"spyres", 1, " ", "falta elegir una pieza"},
        {"spyres", 1, "nobody", "falta una pieza publicable del catálogo"},
        {"spyres", 1, "article-cannon", "la pieza pertenece a otra categoría"},
        {"money", 1, "article-ok", "requiere un precio en USD"},
        {"spyres", 1, "article-money", "requiere un precio en espyras"},
        {"spyres", 1, "article-draft", "la pieza está en borrador"},
        {"money", 1, "article-unpriced-money", "Indicá un precio en dólares mayor que cero"},
        {"spyres", 1, "article-free", "el precio en espyras debe ser mayor que cero"},
        {"spyres", 1, "article-bare", "la pieza tiene problemas de contenido pendientes"},
        {"spyres", 1, "article-ok", std::nullopt},
        {"money", 1, "article-money", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Id.value_or("(none)")) + " for " + c.Acquisition);
        EXPECT_EQ(CatalogReadiness::AccessoryIssue(c.Acquisition, c.Slot, c.Id, offers, articles), c.Expected);
    }
    // Without the article list the draft cannot be told from an unknown id, so the general message
    // replaces the precise one.
    EXPECT_EQ(CatalogReadiness::AccessoryIssue("spyres", 1, "article-draft", offers, std::nullopt),
              "falta una pieza publicable del catálogo");
    // The indexes follow the push order above. Article 3 is article-money, whose amount comes from
    // Commerce and not from its Price of 0; article 0 has no Commerce and gives its Price.
    EXPECT_EQ(CatalogReadiness::AccessoryAmount(articles[3]), 1999);
    EXPECT_EQ(CatalogReadiness::AccessoryAmount(articles[0]), 300);
}

TEST_F(ReadinessIssuesTest, BodyOptionsCarChecksEverySlotAsAnAccessory)
{
    std::vector<NativeArticle> articles;
    articles.push_back(Article("article-wheel", "wheel", "draft"));
    LocalVehicle car = Car("mine", "free", 0);
    car.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    car.Calibration.Reference = Shipped.With(1, "article-wheel");
    const std::vector<Issue> issues = CatalogReadiness::Details(std::vector<LocalVehicle>{car}, articles);
    ASSERT_GE(issues.size(), 8u);
    EXPECT_EQ(issues[0], (Issue{"mine", "Auto: la carrocería requiere venta explícita en USD o espyras", "commerce", 0}));
    // The free car asks for spyres from its accessories.
    EXPECT_EQ(issues[1], (Issue{"mine", "Auto · RUEDAS: requiere un precio en espyras.", "equipment", 1}));
    // The commerce issue takes index 0, so the issue for slot n sits at index n.
    for (int slot = 2; slot < 8; ++slot) {
        EXPECT_EQ(issues[static_cast<std::size_t>(slot)].Slot, slot);
        EXPECT_EQ(issues[static_cast<std::size_t>(slot)].Code, "equipment");
    }

    car.Acquisition = "spyres";
    car.Price = 900;
    const std::vector<Issue> sold = CatalogReadiness::Details(std::vector<LocalVehicle>{car}, articles);
    // With the car on sale the commerce issue is gone and slot n moves to index n - 1. The wheel
    // now matches the currency and shows its draft status, which the currency rule hid before. The
    // shipped cannon-a does not count as an accessory, though it does as factory equipment.
    ASSERT_EQ(sold.size(), 7u);
    EXPECT_EQ(sold[0].Message, "Auto · RUEDAS: la pieza está en borrador.");
    EXPECT_EQ(sold[1].Message, "Auto · CAÑÓN: falta una pieza publicable del catálogo.");
}

TEST_F(ReadinessIssuesTest, ArticleIssuesAtEachRule)
{
    std::vector<NativeArticle> articles;
    NativeArticle layered = Article("article-shot", "projectile");
    layered.Emitters = JsonNode::Array();
    for (int layer = 0; layer < 2; ++layer) {
        JsonPtr emitter = JsonNode::Object();
        emitter->Set("shape", 6);
        // Just the first layer has a model, so the issue must name layer 2, counted from one.
        if (layer == 0) emitter->Set("model", JsonNode::Object());
        layered.Emitters->Push(std::move(emitter));
    }
    articles.push_back(std::move(layered));
    NativeArticle empty = Article("article-nitro", "nitro");
    empty.Emitters = JsonNode::Array();
    articles.push_back(std::move(empty));
    NativeArticle pack = Article("article-pack", "pack");
    pack.Links = JsonNode::Object();
    // Of these four links one is reported: shipped ids such as cannon-a and car-b resolve, and an
    // empty id counts as no link.
    pack.Links->Set("wheel", "gone");
    pack.Links->Set("cannon", "cannon-a");
    pack.Links->Set("vehicle", "car-b");
    pack.Links->Set("engine", "");
    articles.push_back(std::move(pack));
    NativeArticle wheel = Article("article-wheel", "wheel");
    wheel.Links = JsonNode::Object();
    wheel.Links->Set("sound", "article-sound");
    wheel.Links->Set("impactSound", "article-missing");
    articles.push_back(std::move(wheel));
    // This makes the wheel's sound link valid, leaving impactSound as its one issue. It also
    // guards the filtered call below: if links were resolved among the requested item alone, two
    // link codes would come back.
    articles.push_back(Article("article-sound", "sound"));

    const std::vector<Issue> issues = CatalogReadiness::Details({}, articles);
    ASSERT_EQ(issues.size(), 4u);
    EXPECT_EQ(issues[0], (Issue{"article-shot", "Pieza article-shot: falta cargar el GLB de la capa 2", "particle-model", 0}));
    EXPECT_EQ(issues[1], (Issue{"article-nitro", "Pieza article-nitro: falta una capa de partículas", "particles", 0}));
    EXPECT_EQ(issues[2], (Issue{"article-pack", "Pieza article-pack: vínculo inválido o sin publicar: wheel", "link", 0}));
    EXPECT_EQ(issues[3],
              (Issue{"article-wheel", "Pieza article-wheel: vínculo inválido o sin publicar: impactSound", "link", 0}));

    // Only the asked item, its links still resolved against everything.
    EXPECT_EQ(Codes(CatalogReadiness::Details({}, articles, std::string_view("article-wheel"))),
              (std::vector<std::string>{"link"}));
}

TEST_F(ReadinessIssuesTest, ShippedGarageIsReadAgainWhenItChanges)
{
    LocalVehicle car = Car("mine");
    car.Calibration.Reference = Shipped.With(1, "wheel-new");
    const std::vector<LocalVehicle> cars{car};
    // This first call makes the shipped garage be read before it changes, so the second call would
    // still report wheel-new if old data were kept.
    EXPECT_EQ(CatalogReadiness::Details(cars, {}).size(), 1u);
    garage.Entry("wheels", "wheel-b").Set("id", "wheel-new");
    garage.Save();
    EXPECT_TRUE(CatalogReadiness::Details(cars, {}).empty());
}

} // namespace
} // namespace kitmoor::testing

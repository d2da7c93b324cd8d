/*
 * Exercises GarageCatalog where shipped garage items meet a local folder of user-made cars and
 * articles. Tests fill a LocalCatalogStore or ArticleStore under folder / "local", then either
 * build a catalog on that folder, which loads it, or register items by hand. From there they
 * follow how selections are normalised, packs applied, guest items and prices worked out,
 * thumbnails found and migrated items hidden. Order matters: files written after the catalog is
 * built need ReloadLocal, while calibrations are looked up when asked for.
 */
#include "shared/catalog/GarageCatalog.h"

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CalibrationStore.h"
#include "support/Errors.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {
namespace {

using GarageCatalogMoreTest = GarageTest;

// The ids stand in slot order, 0 for the car, 1 for the wheel, up to 7 for the engine, and
// With(slot, id) counts the same way. It returns a changed selection and leaves this constant
// alone. Expected results are written as differences from it, as normalising falls back to these
// ids.
const GarageSelection Shipped{"car-a", "wheel-a", "cannon-a", "tomb-a", "proj-a", "nitro-a", "boom-a", "engine-a"};

NativeArticle Article(const std::string& id, const std::string& kind, const std::string& name)
{
    NativeArticle article;
    article.Id = id;
    article.Kind = kind;
    article.Name = name;
    // Entry starts as an empty object so that callers can set fields on it directly.
    article.Entry = JsonNode::Object();
    return article;
}

// A wheel article whose mesh is stored in the store.
NativeArticle Wheel(const std::string& id, const LocalCatalogStore& store)
{
    NativeArticle article = Article(id, "wheel", "Rueda " + id);
    // Put returns the name that the content is stored under, and the article refers to its mesh by
    // that name. The store passed here must therefore be the one the article is later resolved
    // against.
    article.Entry->Set("mesh", store.Put(std::string_view("mesh of " + id), ".mesh"));
    article.Entry->Set("width", 0.5f);
    return article;
}

// Only the source id is filled in; it names the shipped item that the article replaces.
JsonPtr MigratedFrom(const std::string& source)
{
    JsonPtr migration = JsonNode::Object();
    migration->Set("sourceId", source);
    return migration;
}

TEST_F(GarageCatalogMoreTest, ReferenceComesFromTheCarThenTheCalibrationStoreElseTheStart)
{
    const LocalCatalogStore store(folder / "local");
    LocalVehicle mine = Local("mine", &store);
    // Mixes a valid wheel, an unknown id in slot 3 and another car in slot 0, so each rule of
    // Reference has something to act on. The unknown id ends as tomb-a and the car as the one
    // asked for.
    mine.Calibration.Reference = Shipped.With(1, "wheel-b").With(3, "gone").With(0, "car-b");
    store.Write(store.ItemPath("mine", "items"), mine);
    const GarageCatalog catalog(garage.Garage(), folder / "local");

    // The unknown cannon shows that the start selection is normalised as well: it comes back as
    // cannon-a.
    const GarageSelection start = Shipped.With(2, "gone");
    // The car's own reference wins, its vehicle replaced and its unknown ids normalised.
    EXPECT_EQ(catalog.Reference("mine", start), Shipped.With(0, "mine").With(1, "wheel-b"));
    // A shipped car with no saved calibration keeps the start selection.
    EXPECT_EQ(catalog.Reference("car-b", start), Shipped.With(0, "car-b"));

    // The calibration store sits beside the local catalog folder.
    VehicleCalibration saved =
        VehicleCalibration::From(catalog.Compose(Shipped.With(0, "car-b")), *catalog.VehicleHash("car-b"));
    // The calibration is tied to the car through its composed state and its hash; only the wheel
    // differs from the default, so the change is easy to spot.
    saved.Reference = Shipped.With(1, "wheel-b");
    std::string status;
    // Saved under the parent of "local", after the catalog was built. The next call must still see
    // it, so the lookup cannot rest on what was loaded at construction.
    ASSERT_TRUE(CalibrationStore(folder.Path()).Save(saved, status)) << status;
    EXPECT_EQ(catalog.Reference("car-b", start), Shipped.With(0, "car-b").With(1, "wheel-b"));

    // Without a local store nothing is looked up.
    EXPECT_EQ(Catalog().Reference("car-b", start), Shipped.With(0, "car-b"));
}

TEST_F(GarageCatalogMoreTest, PacksAreSortedByNameAndApplyOnlyKnownLinks)
{
    GarageCatalog catalog = Catalog();
    const LocalCatalogStore store(folder / "local");
    // Registered out of order and with mixed case: plain byte order would put "Gamma" first.
    for (const char* name : {"beta", "Gamma", "alfa"}) {
        NativeArticle pack = Article(std::string("article-pack-") + name, "pack", name);
        catalog.RegisterArticle(pack, store);
    }
    // An ordinary article is added so that Packs has something to leave out.
    catalog.RegisterArticle(Wheel("article-wheel", store), store);
    std::vector<std::string> names;
    for (const NativeArticle* pack : catalog.Packs()) names.push_back(*pack->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"alfa", "beta", "Gamma"}));
    // A pack belongs to no slot, so it is not found among the wheels.
    EXPECT_FALSE(catalog.Contains(1, "article-pack-beta"));

    NativeArticle pack = Article("article-pack-x", "pack", "x");
    pack.Links = JsonNode::Object();
    pack.Links->Set("vehicle", "car-b");
    pack.Links->Set("wheel", "article-wheel");
    // From here on no link may change anything: an unknown id, an empty one, and two keys that
    // match no slot even though tomb-a is a real item.
    pack.Links->Set("cannon", "gone");
    pack.Links->Set("tombstone", "");
    pack.Links->Set("sound", "car-fit");
    pack.Links->Set("paint", "tomb-a");
    // The unknown id in slot 4 checks that the result is normalised too, back to proj-a.
    const GarageSelection start = Shipped.With(4, "gone");
    EXPECT_EQ(catalog.ApplyPack(start, pack), Shipped.With(0, "car-b").With(1, "article-wheel"));
}

TEST_F(GarageCatalogMoreTest, GuestsOwnFreeLocalCarsTheirReferenceAndFreeArticles)
{
    const LocalCatalogStore store(folder / "local");
    GarageCatalog catalog(garage.Garage(), folder / "local");
    LocalVehicle freeCar = Local("free-car", &store);
    // The car-fit entry must not become a guest item, since slot 0 of a reference is replaced by
    // the car itself. The unknown id in slot 3 is dropped and not swapped for tomb-a, unlike in
    // Reference, so the expected set has no tombstone.
    freeCar.Calibration.Reference = Shipped.With(0, "car-fit").With(1, "wheel-b").With(3, "gone");
    catalog.Register(freeCar);
    LocalVehicle paid = Local("paid-car", &store);
    paid.Price = 500;
    // The paid car refers to the full shipped set. If it counted, wheel-a and tomb-a would turn up
    // among the guest items.
    paid.Calibration.Reference = Shipped;
    catalog.Register(paid);
    EXPECT_EQ(catalog.GuestItems(),
              (std::set<std::string, std::less<>>{"free-car", "wheel-b", "cannon-a", "proj-a", "nitro-a", "boom-a",
                                                  "engine-a"}));

    // Registering drops the cached set.
    NativeArticle starter = Wheel("article-starter", store);
    // A starter article is free for guests, whereas the one priced at 300 is not.
    starter.Acquisition = "starter";
    catalog.RegisterArticle(starter);
    NativeArticle priced = Wheel("article-priced", store);
    priced.Price = 300;
    catalog.RegisterArticle(priced);
    EXPECT_TRUE(catalog.GuestItems().contains("article-starter"));
    EXPECT_FALSE(catalog.GuestItems().contains("article-priced"));
    EXPECT_FALSE(catalog.GuestItems().contains("paid-car"));
    EXPECT_FALSE(catalog.GuestItems().contains("wheel-a"));
    EXPECT_EQ(catalog.ShopPrice(1, "article-priced"), 300);
    // Prices are looked up by slot and id together, so the wheel asked for as a car costs 0.
    EXPECT_EQ(catalog.ShopPrice(0, "article-priced"), 0);
}

TEST_F(GarageCatalogMoreTest, ThumbnailsComeFromTheItemStoreOrTheBaseThumbnail)
{
    const LocalCatalogStore store(folder / "local");
    GarageCatalog catalog(garage.Garage(), folder / "local");
    LocalVehicle pictured = Local("pictured", &store);
    const std::string picture = store.Put(std::string_view("png of pictured"), ".png");
    pictured.Thumbnail = picture;
    catalog.Register(pictured);
    catalog.Register(Local("plain", &store));
    const std::uint8_t png[] = {0x89, 'P', 'N', 'G'};
    // Stores a picture for a shipped car, which has no local item of its own to carry one.
    store.BaseThumbnail("car-b", png);

    NativeArticle wheel = Wheel("article-wheel", store);
    wheel.Thumbnail = store.Put(std::string_view("png of wheel"), ".png");
    catalog.RegisterArticle(wheel);
    catalog.RegisterArticle(Wheel("article-bare", store));

    struct Case {
        int Slot;
        const char* Id;
        std::optional<std::filesystem::path> Expected;
    };
    // No value means that no picture exists. The car-b row dereferences the stored thumbnail, so
    // BaseThumbnail has to run before this table is built.
    const Case cases[] = {{0, "pictured", store.Asset(picture)},
                          {0, "plain", std::nullopt},
                          {0, "car-b", *store.Thumbnail("car-b")},
                          {0, "car-a", std::nullopt},
                          {1, "article-wheel", store.Asset(*wheel.Thumbnail)},
                          {1, "article-bare", std::nullopt},
                          {1, "wheel-a", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(catalog.ArticleThumbnail(c.Slot, c.Id), c.Expected);
        // ThumbnailPath takes only a car id, so it is compared just for slot 0, where both lookups
        // must agree.
        if (c.Slot == 0) {
            EXPECT_EQ(catalog.ThumbnailPath(c.Id), c.Expected);
        }
    }
    // Without a local store only a car's own thumbnail counts.
    GarageCatalog bare = Catalog();
    // This catalog has no folder of its own, so the store is handed over with the car to resolve
    // its picture.
    bare.Register(pictured, store);
    EXPECT_EQ(bare.ThumbnailPath("pictured"), store.Asset(picture));
    EXPECT_EQ(bare.ThumbnailPath("car-b"), std::nullopt);
}

TEST_F(GarageCatalogMoreTest, ReloadSkipsABrokenArticleWithALineAndLoadsTheRest)
{
    const ArticleStore articles(LocalCatalogStore(folder / "local"));
    NativeArticle broken = Wheel("article-broken", articles.Catalog());
    // The name has the usual form of a stored mesh, but nothing was ever put under it, so loading
    // must fail on the missing model.
    broken.Entry->Set("mesh", std::string(64, 'b') + ".mesh");
    articles.Write(articles.PathFor("article-broken", "articles"), broken);
    articles.Write(articles.PathFor("article-good", "articles"), Wheel("article-good", articles.Catalog()));

    ::testing::internal::CaptureStdout();
    // Loading happens in the constructor, so the catalog has to be built while the output is being
    // captured.
    const GarageCatalog catalog(garage.Garage(), folder / "local");
    const std::string output = ::testing::internal::GetCapturedStdout();
    // Searches for the line instead of comparing the whole output, so other messages do not
    // matter.
    EXPECT_NE(output.find("ARTICLE_CATALOG_SKIP: article-broken / Falta el modelo preparado\n"), std::string::npos)
        << output;
    EXPECT_TRUE(catalog.Contains(1, "article-good"));
    EXPECT_FALSE(catalog.Contains(1, "article-broken"));
    EXPECT_EQ(catalog.ArticleOf("article-broken"), nullptr);
}

TEST_F(GarageCatalogMoreTest, MigratedArticlesHideTheShippedItemOfTheirOwnSlotOnly)
{
    const ArticleStore articles(LocalCatalogStore(folder / "local"));
    NativeArticle wheel = Wheel("article-wheel", articles.Catalog());
    wheel.Migration = MigratedFrom("wheel-a");
    articles.Write(articles.PathFor("article-wheel", "articles"), wheel);
    NativeArticle engine = Article("article-engine", "engine", "Motor propio");
    // An engine that names a wheel as its source: the slots differ, so wheel-b has to stay
    // visible.
    engine.Migration = MigratedFrom("wheel-b");
    articles.Write(articles.PathFor("article-engine", "articles"), engine);
    NativeArticle pack = Article("article-pack", "pack", "Pack");
    // A pack has no slot, so its migration hides nothing and cannon-a stays.
    pack.Migration = MigratedFrom("cannon-a");
    articles.Write(articles.PathFor("article-pack", "articles"), pack);

    GarageCatalog catalog(garage.Garage(), folder / "local");
    EXPECT_FALSE(catalog.Contains(1, "wheel-a"));
    EXPECT_TRUE(catalog.Contains(1, "wheel-b"));
    EXPECT_TRUE(catalog.Contains(2, "cannon-a"));
    EXPECT_TRUE(catalog.Contains(7, "article-engine"));
    // The hidden wheel-a is not just dropped from the selection: the article that replaced it
    // takes its place.
    EXPECT_EQ(catalog.Normalize(Shipped).Wheel, "article-wheel");

    // A reload hides it again rather than keeping a stale list.
    catalog.ReloadLocal();
    EXPECT_FALSE(catalog.Contains(1, "wheel-a"));
    // Just wheel-b and article-wheel are left; a reload that added the article again or brought
    // wheel-a back would count 3.
    EXPECT_EQ(catalog.Count(1), 2u);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Exercises GarageCatalog against a small garage that the fixture writes to a temporary folder. A
 * test edits the fixture's JSON document where it needs to, saves it, and then constructs a
 * catalog, since the constructor is what reads and validates garage.json. Items are addressed by
 * slot number and id. The later tests add local cars and articles, either by registering them on a
 * live catalog or by writing them to a store folder before construction.
 */
#include "shared/catalog/GarageCatalog.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/Sha256.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {
namespace {

using GarageCatalogTest = GarageTest;

TEST_F(GarageCatalogTest, ReadsBothSchemasAndRefusesOthers)
{
    struct Case {
        const char* Schema;
        bool Loads;
    };
    const Case cases[] = {{"vokra-spyre-garage@2", true}, {"vokra-spyre-garage@1", true},
                          {"vokra-spyre-garage@3", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Schema ? c.Schema : "(none)");
        if (c.Schema)
            garage.Document->Set("schema", c.Schema);
        else
            garage.Document->Remove("schema");
        garage.Save();
        if (c.Loads) {
            EXPECT_EQ(Catalog().Default().Vehicle, "car-a");
        } else {
            try {
                Catalog();
                ADD_FAILURE() << "loaded";
            } catch (const InvalidDataError& error) {
                EXPECT_STREQ(error.what(), "Garage schema");
            }
        }
    }
}

TEST_F(GarageCatalogTest, RefusesRepeatedIdsAndEmptyCategories)
{
    garage.Entry("wheels", "wheel-b").Set("id", "wheel-a");
    garage.Save();
    // The inner try checks the message and rethrows, because EXPECT_THROW looks at the exception
    // type alone and must still see it leave the statement.
    EXPECT_THROW(
        try { Catalog(); } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), "Garage inventory");
            throw;
        },
        InvalidDataError);

    garage.Entry("wheels", "wheel-a");
    garage.Document->Set("cannons", JsonNode::Array());
    garage.Save();
    EXPECT_THROW(Catalog(), InvalidDataError);
}

TEST_F(GarageCatalogTest, HashesTheGarageBytesAndDerivesTheEffectCategories)
{
    const GarageCatalog catalog = Catalog();
    // The digest is taken over the file's raw bytes, not the parsed document, and cut to its first
    // 16 characters, so a change of spacing alone gives another hash.
    EXPECT_EQ(catalog.GarageHash(), Sha256::Hash(Files::ReadAllBytes(garage.Garage() / "garage.json")).substr(0, 16));

    const JsonNode& engine = catalog.Item(7, "engine-a");
    EXPECT_EQ(engine.Get("name")->GetString(), "Motor clásico");
    EXPECT_EQ(engine.Get("version")->TryGetInt32(), 1);
    EXPECT_EQ(engine.Get("design")->Get("idle")->GetFloat(), 0.5f);
    for (int slot = 4; slot < 7; ++slot) {
        ASSERT_EQ(catalog.Count(slot), 1u);
        EXPECT_EQ(catalog.ItemName(slot, *catalog.Id(slot, 0)), catalog.Id(slot, 0));
    }
    EXPECT_EQ(catalog.Item(4, "proj-a").Get("mesh")->GetString(), "proj-a.mesh");
    // The braces fill the selection in slot order, 0 for the car through 7 for the engine sound,
    // the same numbers passed to Item and Count above.
    EXPECT_EQ(catalog.Default(),
              (GarageSelection{"car-a", "wheel-a", "cannon-a", "tomb-a", "proj-a", "nitro-a", "boom-a", "engine-a"}));
}

TEST_F(GarageCatalogTest, LookupsOfAbsentItemsFail)
{
    const GarageCatalog catalog = Catalog();
    EXPECT_THROW(catalog.Item(1, "nope"), InvalidOperationError);
    EXPECT_THROW(catalog.ExportEntry(0, "nope"), InvalidOperationError);
    EXPECT_THROW(catalog.Id(1, 2), InvalidOperationError);
    EXPECT_FALSE(catalog.Contains(1, "nope"));
    EXPECT_EQ(catalog.VehicleHash("car-b"), Sha256::Hash(std::string_view("car-b")));
    try {
        catalog.ItemStore("car-a");
        ADD_FAILURE();
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "Artículo sin origen: car-a");
    }
}

TEST_F(GarageCatalogTest, NormalizeReplacesOnlyUnknownIds)
{
    const GarageCatalog catalog = Catalog();
    // Car and wheel differ from the defaults on purpose: replacing a bad car must give car-a with
    // wheel-b still in place, which a fall back to the whole default selection would not.
    const GarageSelection valid{"car-b", "wheel-b", "cannon-a", "tomb-a", "proj-a", "nitro-a", "boom-a", "engine-a"};
    struct Case {
        int Slot;
        const char* Id;
        const char* Expected;
    };
    // Wheel-b with a capital is unknown because ids are matched by exact case. The car-fit row
    // holds a known id and must pass through unchanged.
    const Case cases[] = {{0, "gone", "car-a"}, {1, "gone", "wheel-a"}, {1, "", "wheel-a"},
                          {1, "Wheel-b", "wheel-a"}, {7, "gone", "engine-a"}, {0, "car-fit", "car-fit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Id) + " in slot " + std::to_string(c.Slot));
        EXPECT_EQ(catalog.Normalize(valid.With(c.Slot, c.Id)), valid.With(c.Slot, c.Expected));
    }
    EXPECT_EQ(catalog.Normalize(GarageSelection{}), catalog.Default());
}

TEST_F(GarageCatalogTest, CycleWrapsAroundInBothDirections)
{
    const GarageCatalog catalog = Catalog();
    const GarageSelection start = catalog.Default();
    struct Case {
        int Slot;
        const char* From;
        int Direction;
        const char* Expected;
    };
    // The cars run car-a, car-b, car-fit, and the direction counts by its sign alone. The step of
    // 9 shows this: nine places around three cars would end on car-a again, while a single step
    // gives car-b. An unknown id is stepped from the default, so gone becomes car-a and then
    // car-b.
    const Case cases[] = {{0, "car-a", 1, "car-b"},     {0, "car-fit", 1, "car-a"}, {0, "car-a", -1, "car-fit"},
                          {0, "car-b", 0, "car-b"},     {0, "car-a", 9, "car-b"},   {0, "car-b", -4, "car-a"},
                          {1, "wheel-b", 1, "wheel-a"}, {2, "cannon-a", 1, "cannon-a"}, {0, "gone", 1, "car-b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.From) + " by " + std::to_string(c.Direction));
        EXPECT_EQ(catalog.Cycle(start.With(c.Slot, c.From), c.Slot, c.Direction), start.With(c.Slot, c.Expected));
    }
}

TEST_F(GarageCatalogTest, WithoutLocalCarsGuestsOwnTheDefaultAndShippedItemsCostNothing)
{
    const GarageCatalog catalog = Catalog();
    const GarageSelection defaults = catalog.Default();
    std::set<std::string, std::less<>> expected;
    for (int slot = 0; slot < 8; ++slot) expected.insert(defaults.At(slot));
    EXPECT_EQ(catalog.GuestItems(), expected);
    EXPECT_EQ(catalog.ShopPrice(0, "car-a"), 0);
    EXPECT_EQ(catalog.ShopPrice(9, "car-a"), 0);
}

TEST_F(GarageCatalogTest, LocalCarsNeverShadowShippedOnesAndNeedAStore)
{
    GarageCatalog catalog = Catalog();
    try {
        catalog.Register(Local("car-a"), LocalCatalogStore(folder / "local"));
        ADD_FAILURE();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "El ID ya existe en la colección base.");
    }
    try {
        // The id is free this time, so the refusal comes from the absent store.
        catalog.Register(Local("mine"));
        ADD_FAILURE();
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "Artículo sin origen.");
    }
}

TEST_F(GarageCatalogTest, RegisteredCarTakesTheTemplateAndItsOwnIdentity)
{
    GarageCatalog catalog = Catalog();
    LocalVehicle mine = Local("mine");
    mine.Price = 500;
    catalog.Register(mine, LocalCatalogStore(folder / "local"));
    ASSERT_EQ(catalog.Count(0), 4u);
    EXPECT_EQ(catalog.Id(0, 3), "mine");
    const JsonNode& entry = catalog.Item(0, "mine");
    EXPECT_EQ(entry.Get("name")->GetString(), "Auto mine");
    EXPECT_EQ(entry.Get("sourceSha256")->GetString(), Sha256::Hash(std::string_view("mine")));
    // The entry keeps the template's body file here; Compose is what puts the car's own mesh in
    // its place.
    EXPECT_EQ(entry.Get("assets")->Get("body.mesh")->GetString(), "car-a-body.mesh");
    EXPECT_EQ(catalog.ShopPrice(0, "mine"), 500);

    mine.Price = 0;
    mine.Name = "Otro nombre";
    // Registering a local id again replaces the earlier entry, so the count stays at 4 and the new
    // name and price take over.
    catalog.Register(mine, LocalCatalogStore(folder / "local"));
    EXPECT_EQ(catalog.Count(0), 4u);
    EXPECT_EQ(catalog.ItemName(0, "mine"), "Otro nombre");
    EXPECT_EQ(catalog.ShopPrice(0, "mine"), 0);
}

TEST_F(GarageCatalogTest, MigratedCarHidesItsSourceAndTakesItsSelections)
{
    const LocalCatalogStore store(folder / "local");
    LocalVehicle mine = Local("mine", &store);
    JsonPtr migration = JsonNode::Object();
    migration->Set("sourceId", "car-b");
    mine.Migration = std::move(migration);
    // The car must be on disk before the catalog is built, because the constructor loads the local
    // folder. Catalog() passes no such folder, hence the explicit construction below.
    store.Write(store.ItemPath("mine", "items"), mine);

    const GarageCatalog catalog(garage.Garage(), folder / "local");
    EXPECT_FALSE(catalog.Contains(0, "car-b"));
    EXPECT_TRUE(catalog.Contains(0, "mine"));
    // A selection saved for the hidden car moves to its replacement; plain normalizing of an
    // unknown id would have given car-a.
    EXPECT_EQ(catalog.Normalize(catalog.Default().With(0, "car-b")).Vehicle, "mine");
}

TEST_F(GarageCatalogTest, WorkspaceCarWinsOverAReleaseCar)
{
    const LocalCatalogStore release(folder / "release");
    const LocalCatalogStore workspace(folder / "local");
    LocalVehicle fromRelease = Local("mine", &release);
    fromRelease.Name = "De la versión";
    release.Write(release.ItemPath("mine", "items"), fromRelease);
    LocalVehicle fromWorkspace = Local("mine", &workspace);
    fromWorkspace.Name = "Del espacio";
    workspace.Write(workspace.ItemPath("mine", "items"), fromWorkspace);

    // The second folder is the workspace and the third the release. Both hold a car called mine,
    // so its name tells which one was kept.
    const GarageCatalog catalog(garage.Garage(), folder / "local", folder / "release");
    EXPECT_EQ(catalog.ItemName(0, "mine"), "Del espacio");
    EXPECT_EQ(catalog.ItemStore("mine").DirectoryPath(), folder / "local");
    EXPECT_EQ(catalog.Count(0), 4u);
}

TEST_F(GarageCatalogTest, ArticleReplacesAShippedItemOfItsCategory)
{
    // Renaming a shipped wheel gives the article an id that is already taken. For cars that is
    // refused, but an article takes the shipped item's place.
    garage.Entry("wheels", "wheel-a").Set("id", "article-wheel");
    garage.Save();
    GarageCatalog catalog = Catalog();
    const LocalCatalogStore store(folder / "local");
    NativeArticle article;
    article.Id = "article-wheel";
    article.Kind = "wheel";
    article.Name = "Rueda propia";
    article.Entry = JsonNode::Object();
    article.Entry->Set("mesh", store.Put(std::string_view("mesh"), ".mesh"));
    article.Entry->Set("width", 0.5f);
    catalog.RegisterArticle(article, store);
    ASSERT_EQ(catalog.Count(1), 2u);
    // The shipped entry is removed and the article appended, so the order becomes wheel-b,
    // article-wheel.
    EXPECT_EQ(catalog.Id(1, 0), "wheel-b");
    EXPECT_EQ(catalog.Id(1, 1), "article-wheel");
    EXPECT_EQ(catalog.ItemName(1, "article-wheel"), "Rueda propia");

    NativeArticle noModel = article.Clone();
    noModel.Id = "article-other";
    // The name has the shape of a stored mesh, 64 hex digits and an extension, but no such file
    // was put in the store.
    noModel.Entry->Set("mesh", std::string(64, 'a') + ".mesh");
    try {
        catalog.RegisterArticle(noModel, store);
        ADD_FAILURE();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Falta el modelo preparado");
    }
}

} // namespace
} // namespace kitmoor::testing

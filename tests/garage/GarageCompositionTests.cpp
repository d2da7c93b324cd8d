/*
 * Checks what Compose builds from a selection: mesh paths, wheel scales, the audio manifest,
 * effects, paints and collider size. An unknown id falls back to the default, and general keys
 * such as wheel.mesh are filled with the files of the chosen items. Shipped items resolve to the
 * garage folder, local cars and articles to the assets of the store they were registered with. The
 * fixture's document has to be edited and saved before Catalog() is called, because the catalog is
 * read from that file.
 */
#include "shared/catalog/GarageCatalog.h"

#include "support/Errors.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {
namespace {

using GarageCompositionTest = GarageTest;

// Varies car and wheel and leaves the other slots at their defaults, so a changed result can come
// from those two choices alone.
GarageSelection Pick(const GarageCatalog& catalog, const char* vehicle, const char* wheel)
{
    return catalog.Default().With(0, vehicle).With(1, wheel);
}

TEST_F(GarageCompositionTest, WheelWidthAndScaleFollowTheNormalizedWidth)
{
    struct Case {
        const char* Wheel;
        float ScaleX;
    };
    // Normalised width 0.5 over the wheel's width, times the mount's scale 2.
    const Case cases[] = {{"wheel-a", 4.0f}, {"wheel-b", 2.0f}, {"gone", 4.0f}};
    const GarageCatalog catalog = Catalog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Wheel);
        const CatalogData data = catalog.Compose(Pick(catalog, "car-a", c.Wheel));
        // The expected scales correspond to wheel widths of 0.25 and 0.5: 0.5 / 0.25 * 2 is 4 for
        // wheel-a, and 0.5 / 0.5 * 2 is 2 for wheel-b.
        EXPECT_EQ(data.Wheels[2].Scale.X, c.ScaleX);
        EXPECT_EQ(data.Wheels[3].Scale.X, c.ScaleX);
        // Wheel 0 keeps scale 1 whichever wheel is chosen, so the ratio is not applied to it.
        EXPECT_EQ(data.Wheels[0].Scale.X, 1.0f);
        // The width was taken from the scale before the ratio changed it.
        EXPECT_EQ(data.Rear.Width, 1.0f);
        EXPECT_EQ(data.Front.Width, 0.3f);
        const std::string expectedWheel = std::string(c.Wheel) == "gone" ? "wheel-a" : c.Wheel;
        EXPECT_EQ(data.WheelId, expectedWheel);
        EXPECT_EQ(data.AssetPath("wheel.mesh"), garage.Garage() / (expectedWheel + ".mesh"));
    }
}

TEST_F(GarageCompositionTest, FittedCarTakesItsWheelFilesAndKeepsItsScales)
{
    const GarageCatalog catalog = Catalog();
    const CatalogData data = catalog.Compose(Pick(catalog, "car-fit", "wheel-b"));
    // The car names its own files for wheel-b, front and rear, and they are used instead of the
    // general wheel-b.mesh.
    EXPECT_EQ(data.AssetPath("wheel.mesh"), garage.Garage() / "fit-b.mesh");
    EXPECT_EQ(data.AssetPath("wheel-rear.mesh"), garage.Garage() / "fit-b-rear.mesh");
    EXPECT_EQ(data.Wheels[2].Scale.X, 2.0f);
    EXPECT_EQ(data.Rear.Width, 1.0f);
}

TEST_F(GarageCompositionTest, WritesTheChosenItemsIntoManifestAudioAndEffects)
{
    const GarageCatalog catalog = Catalog();
    const CatalogData data = catalog.Compose(Pick(catalog, "car-b", "wheel-b"));
    EXPECT_EQ(data.VehicleId, "car-b");
    EXPECT_EQ(data.VehicleName, "Auto B");
    EXPECT_EQ(data.WheelName, "Rueda B");
    EXPECT_EQ(data.CannonName, "Cañón A");
    EXPECT_EQ(data.AssetPath("cannon.mesh"), garage.Garage() / "cannon-a.mesh");
    EXPECT_EQ(data.AssetPath("tombstone.mesh"), garage.Garage() / "tomb-a.mesh");
    EXPECT_EQ(data.AssetPath("projectile.mesh"), garage.Garage() / "proj-a.mesh");
    EXPECT_EQ(data.AssetPath("body.mesh"), garage.Garage() / "car-b-body.mesh");

    const JsonNode& audio = *data.AudioManifest;
    EXPECT_EQ(audio.Get("vehicleId")->GetString(), "car-b");
    EXPECT_EQ(audio.Get("sounds")->Get("fire")->Get("file")->GetString(), "fire.wav");
    EXPECT_EQ(audio.Get("sounds")->Get("tombstone")->Get("file")->GetString(), "tomb.wav");
    EXPECT_EQ(audio.Get("sounds")->Get("travel")->Get("file")->GetString(), "travel.wav");
    EXPECT_EQ(audio.Get("engine")->Get("idle")->GetFloat(), 0.5f);
    // The loadout is read back because the manifest is of this car and release.
    EXPECT_EQ(data.Loadout.at("engineSoundId"), "engine-a");
    EXPECT_EQ(data.Loadout.at("projectileId"), "proj-a");
    EXPECT_EQ(data.Loadout.at("nitroId"), "nitro-a");
    EXPECT_EQ(data.Loadout.at("explosionId"), "boom-a");

    const JsonNode& effects = *data.Effects;
    EXPECT_EQ(effects.Get("cannon")->Get("flash")->GetFloat(), 1.0f);
    EXPECT_EQ(effects.Get("items")->Get("nitro")->Get("design")->Get("boost")->GetFloat(), 2.0f);
    // A shipped car leaves the vehicle id out of its effects; a local car writes it there.
    EXPECT_FALSE(effects.Contains("vehicleId"));

    // The catalog's own entries are untouched.
    EXPECT_FALSE(catalog.Item(0, "car-b").Get("manifest")->Get("wheels")->At(2)->Contains("width"));
}

TEST_F(GarageCompositionTest, RefusesACarOfAnotherRelease)
{
    struct Case {
        const char* Vehicle;
        int ManifestRelease;
        int GarageRelease;
        bool Composes;
    };
    // The car's manifest and the garage must carry the same release number, and a difference is
    // refused in either direction, 7 against 8 as well as 8 against 7. The car-a row leaves that
    // car's own manifest as the fixture made it.
    const Case cases[] = {{"car-b", 7, 7, true}, {"car-b", 7, 8, false}, {"car-b", 8, 7, false}, {"car-a", 7, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ManifestRelease) + " against " + std::to_string(c.GarageRelease));
        garage.Entry("vehicles", "car-b").Get("manifest")->Set("releaseNumber", c.ManifestRelease);
        garage.Document->Set("release", c.GarageRelease);
        garage.Save();
        // Building the catalog accepts the mismatch. It is outside the try block, so the refusal
        // has to come from Compose.
        const GarageCatalog catalog = Catalog();
        if (c.Composes) {
            EXPECT_NO_THROW(catalog.Compose(catalog.Default().With(0, c.Vehicle)));
            continue;
        }
        try {
            catalog.Compose(catalog.Default().With(0, c.Vehicle));
            ADD_FAILURE() << "composed";
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), "Garage release mismatch");
        }
    }
}

TEST_F(GarageCompositionTest, PaintsGoUnderEachMeshKey)
{
    // Paint takes the mode and then the three tint components, as the checks below read them back.
    // A null paint, as on the tombstone, counts as no paint.
    garage.Entry("wheels", "wheel-a").Set("nativePaint", GarageFixture::Paint(2, 1.0f, 0.5f, 0.25f));
    garage.Entry("cannons", "cannon-a").Set("nativePaint", GarageFixture::Paint(1, 0.2f, 0.2f, 0.2f));
    garage.Entry("tombstones", "tomb-a").Set("nativePaint", nullptr);
    garage.Save();
    const GarageCatalog catalog = Catalog();

    const CatalogData data = catalog.Compose(catalog.Default());
    // One wheel paint is entered twice, under wheel and wheel-rear, which with the cannon makes
    // three.
    ASSERT_EQ(data.Paints.size(), 3u);
    EXPECT_EQ(data.Paints.at("wheel").Mode, 2);
    EXPECT_EQ(data.Paints.at("wheel").Tint, Vector3(1.0f, 0.5f, 0.25f));
    EXPECT_EQ(data.Paints.at("wheel-rear"), data.Paints.at("wheel"));
    EXPECT_EQ(data.Paints.at("cannon").Mode, 1);
    EXPECT_FALSE(data.Paints.contains("tombstone"));

    // wheel-b has no paint, so both wheel keys go and the cannon's is the one left.
    EXPECT_EQ(catalog.Compose(catalog.Default().With(1, "wheel-b")).Paints.size(), 1u);
}

TEST_F(GarageCompositionTest, LocalCarUsesTheTemplateWithItsOwnBodyAndCalibration)
{
    GarageCatalog catalog = Catalog();
    const LocalCatalogStore store(folder / "local");
    LocalVehicle mine = Local("mine", &store);
    mine.Textures = {store.Put(std::string_view("paint"), ".png")};
    // The baseline keeps the template's size, so the collider shows whether the calibration is
    // what Compose uses.
    mine.Calibration.Size = Vector3(2.0f, 1.5f, 4.5f);
    catalog.Register(mine, store);

    const CatalogData data = catalog.Compose(catalog.Default().With(0, "mine"));
    EXPECT_EQ(data.VehicleId, "mine");
    // The body comes from the store while the cannon still comes from the garage folder, so one
    // composition draws on both roots.
    EXPECT_EQ(data.AssetPath("body.mesh"), store.Asset(*mine.Mesh));
    EXPECT_EQ(data.AssetPath(mine.Textures[0]), folder / "local" / "assets" / mine.Textures[0]);
    EXPECT_EQ(data.Effects->Get("vehicleId")->GetString(), "mine");
    EXPECT_EQ(data.ColliderSize, Vector3(2.0f, 1.5f, 4.5f));
    EXPECT_EQ(data.AssetPath("cannon.mesh"), garage.Garage() / "cannon-a.mesh");
}

TEST_F(GarageCompositionTest, LocalWheelArticleBringsItsFilesAndSkidSound)
{
    GarageCatalog catalog = Catalog();
    const LocalCatalogStore store(folder / "local");
    NativeArticle wheel;
    wheel.Id = "article-wheel";
    wheel.Kind = "wheel";
    wheel.Name = "Rueda propia";
    // Put returns the name the file was stored under, and the entry refers to its files by that
    // name. The mesh must be in the store before RegisterArticle, which refuses an article whose
    // model is absent.
    const std::string mesh = store.Put(std::string_view("wheel mesh"), ".mesh");
    const std::string sound = store.Put(std::string_view("skid sound"), ".wav");
    wheel.Entry = JsonNode::Object();
    wheel.Entry->Set("mesh", mesh);
    wheel.Entry->Set("width", 0.5f);
    JsonPtr skid = JsonNode::Object();
    skid->Set("file", sound);
    wheel.Entry->Set("sound", std::move(skid));
    catalog.RegisterArticle(wheel, store);

    const CatalogData data = catalog.Compose(catalog.Default().With(1, "article-wheel"));
    const std::filesystem::path assets = folder / "local" / "assets";
    EXPECT_EQ(data.AssetPath("wheel.mesh"), assets / mesh);
    EXPECT_EQ(data.AssetPath(mesh), assets / mesh);
    EXPECT_EQ(data.AudioAssetPath(sound), assets / sound);
    EXPECT_EQ(data.AudioManifest->Get("sounds")->Get("skid")->Get("file")->GetString(), sound);
    // The article's width of 0.5 gives 0.5 / 0.5 * 2 = 2; the default wheel-a would give 4.
    EXPECT_EQ(data.Wheels[2].Scale.X, 2.0f);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks how online maps are named, fitted to a mode, loaded from JSON documents and compared with
 * the match a server announces. The loading tests write a document named after the map id into a
 * temporary folder, construct OnlineMap from that folder, and then compare fields, the error type
 * or its exact text. One test leaves out the folder and redirects the catalog's default path
 * instead, which is shared state that has to be put back. Error texts are compared whole, so
 * rewording one in the loader breaks a test here.
 */
#include "MatchFixtures.h"

#include "shared/catalog/CatalogData.h"
#include "shared/match/OfflineMap.h"
#include "shared/match/OnlineMap.h"
#include "shared/match/OnlineModes.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

using testing::MessageOf;
using testing::TempFolder;

TEST(OnlineMap, ClosedSetsOfMapsAndModes)
{
    struct Row {
        const char* Id;
        bool Supported;
        bool Rupture;
    };
    // Ids are matched with their case: "living" is supported and "Living" is not. "practice" is
    // refused too, so an id has to belong to the online set, not merely look like a map name.
    const Row rows[] = {{"living", true, false},      {"bedroom", true, false},      {"garden", true, false},
                        {"rupture-void", true, true}, {"rupture-storm", true, true}, {"practice", false, false},
                        {"Living", false, false},     {"", false, false}};
    for (const Row& row : rows) {
        EXPECT_EQ(OnlineMap::Supported(row.Id), row.Supported) << row.Id;
        EXPECT_EQ(OnlineMap::IsRupture(row.Id), row.Rupture) << row.Id;
    }
    for (const char* mode : {"ffa", "battle", "chase", "rupture"}) EXPECT_TRUE(OnlineModes::Supported(mode)) << mode;
    // Modes follow the same rule as map ids: "ffa" passes and "FFA" does not.
    for (const char* mode : {"practice", "FFA", ""}) EXPECT_FALSE(OnlineModes::Supported(mode)) << mode;
}

TEST(OnlineMap, ForModeKeepsFittingMapsAndReplacesOthers)
{
    struct Row {
        const char* Map;
        const char* Mode;
        const char* Expected;
    };
    // ForMode looks at whether the map and the mode agree about rupture. A plain map asked for
    // rupture becomes "rupture-void", and a rupture map asked for another mode becomes "living".
    // It does not validate: "nowhere" with "ffa" comes back unchanged, and so does "living" with
    // the unsupported mode "practice".
    const Row rows[] = {{"garden", "chase", "garden"},          {"garden", "rupture", "rupture-void"},
                        {"rupture-storm", "ffa", "living"},     {"rupture-storm", "rupture", "rupture-storm"},
                        {"bedroom", "battle", "bedroom"},       {"nowhere", "ffa", "nowhere"},
                        {"nowhere", "rupture", "rupture-void"}, {"living", "practice", "living"}};
    for (const Row& row : rows) EXPECT_EQ(OnlineMap::ForMode(row.Map, row.Mode), row.Expected) << row.Map << row.Mode;
}

TEST(OnlineMap, DisplayNames)
{
    EXPECT_EQ(OnlineMap::DisplayName("living"), "LIVING");
    EXPECT_EQ(OnlineMap::DisplayName("bedroom"), "DORMITORIO");
    EXPECT_EQ(OnlineMap::DisplayName("garden"), "JARDIN");
    EXPECT_EQ(OnlineMap::DisplayName("rupture-void"), "VACIO");
    EXPECT_EQ(OnlineMap::DisplayName("rupture-storm"), "TORMENTA");
    // An id outside the set throws instead of falling back to the raw id, so callers have to check
    // Supported first when the id comes from elsewhere.
    EXPECT_EQ(MessageOf<InvalidArgumentError>([] { OnlineMap::DisplayName("practice"); }), "Unknown map");
}

TEST(OnlineMap, ReadsTheWholeDocument)
{
    TempFolder folder;
    // The three obstacles differ on purpose in their optional members: an explicit box, one
    // without a shape and with side collision off, and a circle whose side collision is null.
    const JsonPtr doc = JsonReader::Parse(R"({
      "id": "garden", "physicsRevision": "phys-3", "ruptureLayoutRevision": "lay-1", "arenaSha256": "abc",
      "release": {"version": 7.9}, "width": 64, "depth": 48.5, "groundHeight": 0.25,
      "obstacles": [
        {"shape": "box", "minX": -1, "minY": 0, "minZ": -2, "maxX": 1, "maxY": 1.5, "maxZ": 2},
        {"minX": 3, "minY": 0, "minZ": 3, "maxX": 4, "maxY": 0.5, "maxZ": 4, "vehicleSideCollision": false},
        {"shape": "circle", "x": 5, "z": -6, "radius": 1.25, "minY": 0, "maxY": 2, "vehicleSideCollision": null}
      ],
      "ramps": [{"x": 1, "z": 2, "width": 3, "depth": 4, "height": 0.5, "rotationY": 0.3}],
      "trampolines": [{"x": -3, "z": 4, "radius": 1.8, "height": 0.1, "bounceVelocity": 11}]
    })");
    testing::WriteJson(folder / "garden.json", *doc);

    const OnlineMap map("garden", folder.Path());
    EXPECT_EQ(map.Id, "garden");
    EXPECT_EQ(map.PhysicsRevision, "phys-3");
    EXPECT_EQ(map.RuptureLayoutRevision, "lay-1");
    EXPECT_EQ(map.ArenaSha256, "abc");
    // The version 7.9 in the document is cut to a whole number, not rounded, which would give 8.
    EXPECT_EQ(map.ReleaseVersion, 7);
    // The reference points into the map's own world, so map has to stay alive for the checks
    // below.
    const PhysicsWorld& world = *map.World;
    EXPECT_EQ(world.Width, 64.0f);
    EXPECT_EQ(world.Depth, 48.5f);
    EXPECT_EQ(world.GroundHeight, 0.25f);
    // ASSERT ends the test on a wrong count; with EXPECT the indexing below could read past the
    // end.
    ASSERT_EQ(world.Obstacles.size(), 3u);
    EXPECT_FALSE(world.Obstacles[0].IsCircle);
    EXPECT_TRUE(world.Obstacles[0].Solid);
    EXPECT_EQ(world.Obstacles[0].Bounds.Min, Vector3(-1, 0, -2));
    EXPECT_EQ(world.Obstacles[0].Bounds.Max, Vector3(1, 1.5f, 2));
    // This entry has no "shape", and a missing shape reads as a box.
    EXPECT_FALSE(world.Obstacles[1].IsCircle);
    EXPECT_FALSE(world.Obstacles[1].Solid);
    EXPECT_TRUE(world.Obstacles[2].IsCircle);
    // A null vehicleSideCollision counts as absent, so the obstacle stays solid; an explicit
    // false, as in the second entry, is what turns Solid off.
    EXPECT_TRUE(world.Obstacles[2].Solid);
    EXPECT_EQ(world.Obstacles[2].X, 5.0f);
    EXPECT_EQ(world.Obstacles[2].Z, -6.0f);
    EXPECT_EQ(world.Obstacles[2].Radius, 1.25f);
    // A circle keeps its vertical extent in Bounds, while its place and size on the ground are in
    // X, Z and Radius.
    EXPECT_EQ(world.Obstacles[2].Bounds.Max.Y, 2.0f);
    ASSERT_EQ(world.Ramps.size(), 1u);
    EXPECT_EQ(world.Ramps[0], (Ramp{1, 2, 3, 4, 0.5f, 0.3f}));
    ASSERT_EQ(world.Trampolines.size(), 1u);
    // Values such as 1.8 and 0.1 have no exact binary form, so equality holds because the loaded
    // number is narrowed to the same float as the literal.
    EXPECT_EQ(world.Trampolines[0], (Trampoline{-3, 4, 1.8f, 0.1f, 11}));
}

TEST(OnlineMap, MissingValuesTakeDefaults)
{
    TempFolder folder;
    Files::WriteAllText(folder / "living.json",
                        R"({"id":"living","obstacles":[{}],"ramps":[],"trampolines":[],"width":"x"})");
    // A width of the wrong kind is an error, unlike a missing width, which becomes 0 further down.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineMap("living", folder.Path()); }), "Expected numeric width");

    // Replaces the document with one that has no width at all. The empty obstacle is still
    // accepted and becomes a solid box.
    Files::WriteAllText(folder / "living.json", R"({"id":"living","obstacles":[{}],"ramps":[],"trampolines":[]})");
    const OnlineMap map("living", folder.Path());
    EXPECT_EQ(map.PhysicsRevision, "");
    EXPECT_EQ(map.ReleaseVersion, 0);
    EXPECT_EQ(map.World->Width, 0.0f);
    ASSERT_EQ(map.World->Obstacles.size(), 1u);
    EXPECT_TRUE(map.World->Obstacles[0].Solid);
    EXPECT_FALSE(map.World->Obstacles[0].IsCircle);
}

TEST(OnlineMap, RefusesWrongMapsAndDocuments)
{
    TempFolder folder;
    // The folder is still empty here, yet the error speaks of the map and not of a file, so the id
    // is checked before anything is read.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineMap("practice", folder.Path()); }),
              "MAPA NO DISPONIBLE: practice");
    // A supported id without a document is an IoError; bad content, as below, is an
    // InvalidDataError.
    EXPECT_THROW(OnlineMap("bedroom", folder.Path()), IoError);

    // The id inside the document has to match the one asked for, so a file saved under another
    // map's name is refused.
    Files::WriteAllText(folder / "bedroom.json", R"({"id":"garden","obstacles":[],"ramps":[],"trampolines":[]})");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineMap("bedroom", folder.Path()); }), "MAPA FISICO INCORRECTO");

    Files::WriteAllText(folder / "bedroom.json", R"({"id":"bedroom",)");
    EXPECT_THROW(OnlineMap("bedroom", folder.Path()), InvalidDataError);

    // A map is whole or not at all: each of the three lists is required.
    for (const char* missing : {"obstacles", "ramps", "trampolines"}) {
        // Built anew on every pass, so exactly one list is missing each time.
        JsonPtr doc = testing::MapJson("bedroom", "r", 30, {});
        doc->Remove(missing);
        testing::WriteJson(folder / "bedroom.json", *doc);
        EXPECT_THROW(OnlineMap("bedroom", folder.Path()), InvalidDataError) << missing;
    }

    // An inverted box is refused when the map loads.
    std::vector<JsonPtr> obstacles;
    obstacles.push_back(testing::BoxJson(2, 0, 0, -2, 1, 1));
    testing::WriteJson(folder / "bedroom.json", *testing::MapJson("bedroom", "r", 30, std::move(obstacles)));
    EXPECT_THROW(OnlineMap("bedroom", folder.Path()), InvalidDataError);
}

TEST(OnlineMap, EachConstructionReadsTheFileAgain)
{
    TempFolder folder;
    testing::WriteJson(folder / "living.json", *testing::MapJson("living", "one", 30, {}));
    EXPECT_EQ(OnlineMap("living", folder.Path()).PhysicsRevision, "one");
    // Overwrites the same path. A cache keyed by map id would still answer "one" below.
    testing::WriteJson(folder / "living.json", *testing::MapJson("living", "two", 30, {}));
    EXPECT_EQ(OnlineMap("living", folder.Path()).PhysicsRevision, "two");
}

TEST(OnlineMap, ReadsFromTheRuntimeDataFolderByDefault)
{
    TempFolder folder;
    testing::WriteJson(folder / "rupture-storm.json", *testing::MapJson("rupture-storm", "s1", 30, {}));
    // Clears the override even when an assertion or exception ends the test early. It is declared
    // after folder and so destroyed before it, which means the default path is reset while the
    // folder object still exists.
    struct Restore {
        ~Restore() { CatalogData::SetDefaultPathForTesting(std::nullopt); }
    } restore;
    CatalogData::SetDefaultPathForTesting(folder.Path());
    EXPECT_EQ(OnlineMap("rupture-storm").PhysicsRevision, "s1");
    // OfflineMap takes its map from the same default folder, so the one override serves both.
    EXPECT_EQ(OfflineMap("rupture-storm").Map.PhysicsRevision, "s1");
}

TEST(OnlineMap, ValidatesServerMatches)
{
    TempFolder folder;
    JsonPtr plain = testing::MapJson("living", "p1", 30, {});
    testing::WriteJson(folder / "living.json", *plain);
    JsonPtr rupture = testing::MapJson("rupture-void", "p2", 30, {});
    rupture->Set("ruptureLayoutRevision", "l2");
    testing::WriteJson(folder / "rupture-void.json", *rupture);
    // The rows below keep pointers to these two maps, so both have to outlive the table.
    const OnlineMap living("living", folder.Path());
    const OnlineMap voidMap("rupture-void", folder.Path());

    constexpr const char* Mode = "MAPA O MODO NO DISPONIBLE EN ESTA PRUEBA";
    constexpr const char* Revision = "MAPA INCOMPATIBLE: ACTUALIZA CLIENTE Y SERVIDOR LOCAL";
    struct Row {
        const OnlineMap* Map;
        const char* Match;
        const char* Error; // null when it fits
    };
    // A wrong map id, an unfit mode or a missing mode gives the mode error; a different or missing
    // physicsRevision gives the revision error. The layout revision counts for the rupture map,
    // where "l1" against "l2" is refused, but a stray "x" on the plain map is ignored.
    const Row rows[] = {
        {&living, R"({"mapId":"living","mode":"ffa","physicsRevision":"p1"})", nullptr},
        {&living, R"({"mapId":"living","mode":"chase","physicsRevision":"p1","ruptureLayoutRevision":"x"})", nullptr},
        {&living, R"({"mapId":"living","mode":"rupture","physicsRevision":"p1"})", Mode},
        {&living, R"({"mapId":"garden","mode":"ffa","physicsRevision":"p1"})", Mode},
        {&living, R"({"mapId":"living","mode":"practice","physicsRevision":"p1"})", Mode},
        {&living, R"({"mapId":"living","physicsRevision":"p1"})", Mode},
        {&living, R"({"mapId":"living","mode":"ffa","physicsRevision":"p0"})", Revision},
        {&living, R"({"mapId":"living","mode":"ffa"})", Revision},
        {&voidMap, R"({"mapId":"rupture-void","mode":"rupture","physicsRevision":"p2","ruptureLayoutRevision":"l2"})",
         nullptr},
        {&voidMap, R"({"mapId":"rupture-void","mode":"ffa","physicsRevision":"p2","ruptureLayoutRevision":"l2"})",
         Mode},
        {&voidMap, R"({"mapId":"rupture-void","mode":"rupture","physicsRevision":"p2","ruptureLayoutRevision":"l1"})",
         Revision},
    };
    for (const Row& row : rows) {
        const JsonPtr match = JsonReader::Parse(row.Match);
        const std::string message = MessageOf<InvalidDataError>([&] { row.Map->Validate(match.get()); });
        EXPECT_EQ(message, row.Error ? row.Error : "") << row.Match;
    }
}

} // namespace
} // namespace kitmoor

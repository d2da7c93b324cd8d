/*
 * Checks the shipped map documents through the classes that load them, and the generator that
 * writes them. The fixture tests cover bounds and fitting modes, walkable and connected starts,
 * and rupture layouts whose hash is verified before their platforms are used. The generation tests
 * need no default path: they write into temporary folders, compare the result with the shipped
 * files, and feed in a source with a wrong id.
 */
#include "content/tools/maps/MapContent.h"
#include "shared/match/GridNavigator.h"
#include "shared/match/OfflineMap.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/OnlineMap.h"
#include "shared/match/OnlineModes.h"
#include "shared/match/OnlineRupture.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonNode.h"
#include "support/Sha256.h"
#include "tests/content_maps/ContentMapsSupport.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using MapDocumentsTest = ShippedMapsTest;

// Builds the match description that Validate receives. Both revisions come from the map itself, so
// a fitting mode has to be accepted.
JsonPtr Match(const OnlineMap& map, const std::string& mode)
{
    JsonPtr match = JsonNode::Object();
    match->Set("mapId", map.Id);
    match->Set("mode", mode);
    match->Set("physicsRevision", map.PhysicsRevision);
    match->Set("ruptureLayoutRevision", map.RuptureLayoutRevision);
    return match;
}

TEST_F(MapDocumentsTest, EveryMapLoadsAndFitsItsModes)
{
    // The set drops duplicates, so its final size equals the number of maps only if no two share a
    // revision.
    std::set<std::string> revisions;
    for (const std::string& id : AllMaps) {
        SCOPED_TRACE(id);
        const OnlineMap map(id);
        EXPECT_EQ(map.Id, id);
        EXPECT_FALSE(map.PhysicsRevision.empty());
        EXPECT_GE(map.ReleaseVersion, 1);
        revisions.insert(map.PhysicsRevision);
        const PhysicsWorld& world = *map.World;
        ASSERT_GT(world.Width, 20.0f);
        ASSERT_GT(world.Depth, 20.0f);
        // Everything stands inside the drivable area.
        for (const PhysicsObstacle& obstacle : world.Obstacles) {
            EXPECT_GE(obstacle.Bounds.Min.X, -world.Width / 2.0f);
            EXPECT_LE(obstacle.Bounds.Max.X, world.Width / 2.0f);
            EXPECT_GE(obstacle.Bounds.Min.Z, -world.Depth / 2.0f);
            EXPECT_LE(obstacle.Bounds.Max.Z, world.Depth / 2.0f);
        }
        for (const std::string mode : {"ffa", "battle", "chase", "rupture"}) {
            const bool fits = OnlineMap::ForMode(id, mode) == id;
            // A map fits when it and the mode are both rupture or both not: "garden" fits "ffa",
            // while "rupture-void" does not.
            EXPECT_EQ(fits, OnlineMap::IsRupture(id) == (mode == "rupture")) << mode;
            if (fits) {
                const JsonPtr match = Match(map, mode);
                EXPECT_NO_THROW(map.Validate(match.get())) << mode;
            }
        }
        if (OnlineMap::IsRupture(id)) {
            EXPECT_TRUE(world.Obstacles.empty()) << "the floor comes from the layout";
            EXPECT_FALSE(map.RuptureLayoutRevision.empty());
            // A SHA-256 value is 32 bytes, which makes 64 hexadecimal digits.
            EXPECT_EQ(map.ArenaSha256.size(), 64u);
        } else {
            EXPECT_GE(world.Obstacles.size(), 5u);
            EXPECT_GE(world.Ramps.size(), 1u);
            EXPECT_GE(world.Trampolines.size(), 1u);
            EXPECT_TRUE(map.RuptureLayoutRevision.empty());
            EXPECT_TRUE(map.ArenaSha256.empty());
        }
    }
    EXPECT_EQ(revisions.size(), AllMaps.size()) << "each map has its own physics revision";
}

TEST_F(MapDocumentsTest, EveryOfflineSpawnAndPickupIsWalkable)
{
    for (const std::string& id : PlainMaps) {
        SCOPED_TRACE(id);
        const OfflineMap offline(id);
        ASSERT_EQ(offline.Spawns.size(), 5u);
        ASSERT_EQ(offline.FfaSpawns.size(), 6u);
        ASSERT_EQ(offline.BattleSpawns.size(), 10u);
        const PhysicsWorld& world = *offline.Map.World;
        const GridNavigator grid(world, 1.7, 0.78);
        // Pointers let one loop run the same checks on all three lists without copying them.
        for (const auto* list : {&offline.Spawns, &offline.FfaSpawns, &offline.BattleSpawns}) {
            for (std::size_t i = 0; i < list->size(); ++i) {
                const OfflineSpawn& spawn = (*list)[i];
                EXPECT_TRUE(grid.PointWalkable(spawn.Position.X, spawn.Position.Z, 0.0)) << i;
                EXPECT_TRUE(std::isfinite(spawn.Yaw)) << i;
                // A car starts on the floor, not on a ramp or a bounce pad.
                EXPECT_EQ(world.HeightAt(spawn.Position), world.GroundHeight) << i;
                for (const Trampoline& pad : world.Trampolines) {
                    // The distance is measured on the floor plane from the pad's centre, so a pad
                    // of radius 2 needs a start more than 3 units away.
                    EXPECT_GT(std::hypot(spawn.Position.X - pad.X, spawn.Position.Z - pad.Z), pad.Radius + 1.0f) << i;
                }
                // Comparing only with earlier entries takes each pair once, so 10 battle starts
                // give 45 pairs. Starts from different lists are not compared and may coincide.
                for (std::size_t j = 0; j < i; ++j) {
                    const Vector3 other = (*list)[j].Position;
                    EXPECT_GT(std::hypot(spawn.Position.X - other.X, spawn.Position.Z - other.Z), 3.0f) << i << " " << j;
                }
            }
        }
        EXPECT_TRUE(grid.PointWalkable(offline.Pickup.X, offline.Pickup.Z, 0.0));
        // Every start can reach every other one, so no car begins walled in.
        const Vector3 first = offline.FfaSpawns[0].Position;
        for (const auto* list : {&offline.Spawns, &offline.FfaSpawns, &offline.BattleSpawns}) {
            // Searching from one common start is enough: if it reaches every other start, they are
            // all joined through it. The list includes that start itself, so a path from a point
            // to itself must not be empty.
            for (const OfflineSpawn& spawn : *list) EXPECT_FALSE(grid.FindPath(first, spawn.Position).empty());
        }
        EXPECT_FALSE(grid.FindPath(first, offline.Pickup).empty());
    }
    for (const std::string& id : RuptureMaps) {
        const OfflineMap offline(id);
        // Rupture starts depend on the platforms and come from OfflineRuptureArena instead.
        EXPECT_TRUE(offline.Spawns.empty());
    }
}

TEST_F(MapDocumentsTest, BothRuptureLayoutsPassTheirHashAndBuildTheirFloors)
{
    for (const std::string& id : RuptureMaps) {
        SCOPED_TRACE(id);
        const OnlineMap map(id);
        // The hash is computed again from the file on disk and must match the one the map document
        // carries.
        EXPECT_EQ(Sha256::Hash(Files::ReadAllText(ShippedRuntime() / (id + "-arena.json"))), map.ArenaSha256);
        OnlineRupture rupture(map);
        ASSERT_EQ(rupture.Stages.size(), 6u);
        EXPECT_TRUE(rupture.Stages[0].Active);
        EXPECT_GT(rupture.Positions.size(), 0u);
        EXPECT_LE(rupture.Positions.size(), OnlineRupture::MaxVertices);
        // One floor box per row of the first platform.
        std::set<int> rows;
        // Tiles with the same GridZ count as one row, so tiles in rows 0, 0 and 1 call for two
        // boxes.
        for (const RuptureTile& tile : rupture.Stages[0].Tiles) rows.insert(tile.GridZ);
        EXPECT_EQ(rupture.World->Obstacles.size(), rows.size());
        for (const PhysicsObstacle& box : rupture.World->Obstacles) EXPECT_FALSE(box.Solid);

        for (RuptureStage& stage : rupture.Stages) stage.Active = true;
        // Setting the flags marks every platform as active, and the rebuild then has to produce
        // the floor boxes for all six.
        rupture.Rebuild();
        std::size_t allRows = 0;
        for (std::size_t s = 0; s < rupture.Stages.size(); ++s) {
            std::set<int> stageRows;
            for (const RuptureTile& tile : rupture.Stages[s].Tiles) stageRows.insert(tile.GridZ);
            // Rows are counted separately for each platform, because two platforms with the same
            // GridZ still need a box each.
            allRows += stageRows.size();
            EXPECT_EQ(rupture.Stages[s].Index, static_cast<int>(s));
        }
        EXPECT_EQ(rupture.World->Obstacles.size(), allRows);
        // Everything above the void lies inside the world, and the void is deep enough to fall out of.
        const PhysicsWorld& world = *rupture.World;
        for (const PhysicsObstacle& box : world.Obstacles) {
            // Each side keeps a margin of one unit between the floor and the edge of the world.
            EXPECT_GE(box.Bounds.Min.X, -world.Width / 2.0f + 1.0f);
            EXPECT_LE(box.Bounds.Max.X, world.Width / 2.0f - 1.0f);
            EXPECT_GE(box.Bounds.Min.Z, -world.Depth / 2.0f + 1.0f);
            EXPECT_LE(box.Bounds.Max.Z, world.Depth / 2.0f - 1.0f);
        }

        // Every slot of every platform starts on a tile, with room around it.
        const OfflineRuptureArena floor(map, 1.0);
        // The ground lies more than 10 units below the kill height, so a falling car passes that
        // height before it could land.
        EXPECT_LT(world.GroundHeight, floor.KillHeight() - 10.0);
        for (int stage = 0; stage < 6; ++stage) {
            for (int slot = 0; slot < 6; ++slot) {
                // Six platforms with six slots make 36 starts to check on each map.
                const RuptureSpawn spawn = floor.Spawn(slot, stage);
                EXPECT_TRUE(floor.Safe(stage, Vector3(spawn.X, spawn.Y, spawn.Z), 1.4)) << stage << " " << slot;
            }
        }
    }
}

TEST_F(MapDocumentsTest, ChangingOneByteOfALayoutIsRefused)
{
    TempFolder folder;
    // The test changes a freshly generated copy, so the shipped layout stays as it is.
    MapContent::Generate(MapSources(), folder.Path());
    const std::filesystem::path layout = folder.Path() / "rupture-void-arena.json";
    std::vector<std::uint8_t> bytes = Files::ReadAllBytes(layout);
    // Flipping the lowest bit is certain to change the byte and leaves the file's length the same.
    bytes[bytes.size() / 2] ^= 0x01;
    Files::WriteAllBytes(layout, bytes);
    // The map still loads, since the expected hash is in its own document and only the layout file
    // was changed.
    const OnlineMap map("rupture-void", folder.Path());
    // The exception is caught by hand so that its message can be compared; invalid data of another
    // kind would not pass.
    try {
        OnlineRupture rupture(map, folder.Path());
        ADD_FAILURE() << "a changed layout loaded";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Rupture layout hash mismatch");
    }
}

// Every file below the folder, relative to it, in name order.
std::vector<std::filesystem::path> FilesBelow(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder));
    }
    // Directory iteration has no guaranteed order, so two equal folders could otherwise give
    // different lists.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(MapGenerationTest, TwoRunsWriteTheSameBytesAsTheShippedFolder)
{
    TempFolder first;
    TempFolder second;
    MapContent::Generate(MapSources(), first.Path());
    MapContent::Generate(MapSources(), second.Path());
    const std::vector<std::filesystem::path> files = FilesBelow(first.Path());
    // The names must match before the loop, which opens every listed file in the second folder
    // too.
    ASSERT_EQ(files, FilesBelow(second.Path()));
    // The five documents, the offline index, two layouts, and per map a manifest, a lighting file
    // and a texture besides the chunks.
    EXPECT_GT(files.size(), 8u + 5u * 3u);
    for (const std::filesystem::path& file : files) {
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(first.Path() / file);
        EXPECT_EQ(bytes, Files::ReadAllBytes(second.Path() / file)) << file;
        EXPECT_EQ(bytes, Files::ReadAllBytes(ShippedRuntime() / file)) << file << " differs from the shipped file";
    }
}

TEST(MapGenerationTest, ASourceWhoseIdDiffersFromItsFileIsRefused)
{
    TempFolder sources;
    TempFolder output;
    for (const std::string& id : AllMaps) {
        // All sources are copied, so the edited id is the only difference from a set that
        // generates.
        std::filesystem::copy_file(MapSources() / (id + ".json"), sources.Path() / (id + ".json"));
    }
    const std::string text = Files::ReadAllText(sources.Path() / "garden.json");
    // The quoted word is 8 characters long. If it were not found, replace would throw out_of_range
    // and the test would fail rather than pass by mistake.
    Files::WriteAllText(sources.Path() / "garden.json", std::string(text).replace(text.find("\"garden\""), 8, "\"yard\""));
    EXPECT_THROW(MapContent::Generate(sources.Path(), output.Path()), InvalidDataError);
}

} // namespace
} // namespace kitmoor::testing

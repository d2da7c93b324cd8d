/*
 * Exercises the client-side state of a collapsing arena, from the layout on disk to the falling
 * debris. A test shapes a JSON layout, writes it together with its map, and builds an
 * OnlineRupture from both, which replaces the obstacles of the map's world with boxes for the
 * standing tiles. State then changes either by editing the public stages and calling Rebuild, or
 * by passing a JSON snapshot to Apply. Because rupture and map share one world, the tests read the
 * effect through map.World. Revision tells whether the obstacles were rebuilt, and Fragments holds
 * the debris that Apply adds and removes.
 */
#include "shared/match/OnlineRupture.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Text.h"
#include "tests/rupture/RuptureFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::MessageOf;

// GoogleTest builds a new fixture object for each test, so changes to Writer in one test do not
// reach the next. Within a test they persist until set again.
class OnlineRuptureTest : public testing::RuptureTest {};

// Returns a reference into the layout, so edits made through it reach the file only if they come
// before WriteMap. The lookups are dereferenced unchecked: the stage must exist and have tiles,
// and the layout must outlive the reference.
JsonNode& TilesOf(JsonNode& layout, std::size_t stage) { return *layout.Get("stages")->At(stage)->Get("tiles"); }

TEST_F(OnlineRuptureTest, LoadsSixStagesWithStageZeroAsFloor)
{
    const OnlineMap map = WriteMap();
    const OnlineRupture rupture(map);

    // Both must refer to the same world: the obstacles the rupture builds are read back through
    // the map further down.
    EXPECT_EQ(rupture.World, map.World);
    EXPECT_EQ(rupture.Phase, "combat");
    EXPECT_EQ(rupture.Revision, 1);
    EXPECT_EQ(rupture.Positions.size(), 6u);
    EXPECT_EQ(rupture.Normals.size(), 6u);
    EXPECT_EQ(rupture.Positions[2], Vector3(2.0f, 0.0f, -2.0f));
    // Index counts from 0 but the name from 1, and each stage lies 12 further along negative Z:
    // stage 2 is "PISO 3" with its centre at z = -24.
    for (int s = 0; s < 6; ++s) {
        const OnlineRupture::Stage& stage = rupture.Stages[static_cast<std::size_t>(s)];
        EXPECT_EQ(stage.Index, s);
        EXPECT_EQ(stage.Name, "PISO " + std::to_string(s + 1));
        EXPECT_EQ(stage.Active, s == 0);
        EXPECT_TRUE(stage.Collapsed.empty());
        EXPECT_EQ(stage.Center, Vector3(0.0f, 0.0f, -12.0f * static_cast<float>(s)));
        // An ASSERT rather than an EXPECT, since the lines after the loop index tiles 7 and 8 and
        // must not run on a shorter list.
        ASSERT_EQ(stage.Tiles.size(), 25u);
    }
    // Tiles run along X first, five to a row, with the grid centred on 0. Tile 7 has GridX = 7 % 5
    // - 2 = 0 and GridZ = 7 / 5 - 2 = -1; at 2 units a tile, its z is -12 - 2 = -14.
    const OnlineRupture::Tile& tile = rupture.Stages[1].Tiles[7];
    EXPECT_EQ(tile.Index, 7);
    EXPECT_EQ(tile.GridX, 0);
    EXPECT_EQ(tile.GridZ, -1);
    EXPECT_EQ(tile.Position, Vector3(0.0f, 0.0f, -14.0f));
    EXPECT_EQ(tile.Color, Color(0x30, 0x07, 0xA0));
    EXPECT_EQ(tile.Color.A, 255);
    EXPECT_FALSE(tile.Bounds.Solid);
    // The box reaches 1 to each side of the tile's position and 0.4 below it, so the position
    // marks the top surface: z runs from -14 - 1 to -14 + 1.
    EXPECT_EQ(tile.Bounds.Bounds.Min, Vector3(-1.0f, -0.4f, -15.0f));
    EXPECT_EQ(tile.Bounds.Bounds.Max, Vector3(1.0f, 0.0f, -13.0f));
    EXPECT_EQ(tile.ToString(), "Tile { Index = 7, GridX = 0, GridZ = -1, Position = " + tile.Position.ToString() +
                                   ", Color = {R:48 G:7 B:160 A:255}, Bounds = PhysicsObstacle }");
    // Equality goes by value, so a copy of a tile equals its source while its neighbour does not.
    EXPECT_EQ(tile, rupture.Stages[1].Tiles[7]);
    EXPECT_FALSE(tile == rupture.Stages[1].Tiles[8]);

    // Five rows of stage 0, one box each, replacing the map's own obstacles.
    ASSERT_EQ(map.World->Obstacles.size(), 5u);
    // The first row is GridZ = -2, centred on z = -4. Its tiles have centres from x = -4 to 4, and
    // with half a tile added at each end the merged box spans -5 to 5.
    const PhysicsObstacle& row = map.World->Obstacles.front();
    EXPECT_FALSE(row.Solid);
    EXPECT_FALSE(row.IsCircle);
    EXPECT_EQ(row.Bounds.Min, Vector3(-5.0f, -0.4f, -5.0f));
    EXPECT_EQ(row.Bounds.Max, Vector3(5.0f, 0.0f, -3.0f));
}

TEST_F(OnlineRuptureTest, HashIsCheckedBeforeParsingAndIgnoresCase)
{
    OnlineMap map = WriteMap();
    map.ArenaSha256 = Text::ToUpperInvariant(map.ArenaSha256);
    EXPECT_NO_THROW(OnlineRupture(map, Folder.Path()));

    // One byte changed turns the document into invalid JSON; the hash refuses it first.
    const std::filesystem::path file = Folder / "rupture-void-arena.json";
    std::string text = Files::ReadAllText(file);
    text[0] = '[';
    // Only the file is rewritten. The map keeps the hash of the old text, which is what makes the
    // two disagree; another WriteMap call would bring them back in step.
    Files::WriteAllText(file, text);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineRupture(map, Folder.Path()); }), "Rupture layout hash mismatch");

    map.ArenaSha256 = "";
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineRupture(map, Folder.Path()); }), "Rupture layout hash mismatch");
}

TEST_F(OnlineRuptureTest, RefusesLayoutsOfAnotherMap)
{
    struct Case {
        const char* Member;
        const char* Value;
    };
    const Case cases[] = {{"schema", "vokra-spyre-rupture@2"}, {"id", "rupture-storm"}, {"physicsRevision", "old"}};
    // Each case starts from a fresh layout, so exactly one member is wrong at a time. The map
    // written with it must carry the hash of the altered text, or the hash message would come up
    // instead of this one.
    for (const Case& c : cases) {
        JsonPtr layout = Writer.Layout();
        layout->Set(c.Member, c.Value);
        const OnlineMap map = WriteMap(*layout);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineRupture(map, Folder.Path()); }), "Rupture layout/map mismatch") << c.Member;
    }
    JsonPtr layout = Writer.Layout();
    // A missing member is refused with the same message as a wrong value; it does not count as a
    // match.
    layout->Remove("schema");
    const OnlineMap map = WriteMap(*layout);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineRupture(map, Folder.Path()); }), "Rupture layout/map mismatch");
}

TEST_F(OnlineRuptureTest, RefusesBadGeometry)
{
    struct Case {
        const char* Name;
        int Stages;
        int Vertices;
        // A plain function pointer is enough because the lambdas capture nothing. Null marks the
        // cases where the stage or vertex count alone makes the layout bad.
        void (*Change)(JsonNode& layout);
    };
    // 10001 is not a multiple of three, so it could fail on that rule alone. 10002 is 3334 whole
    // triangles, so only an upper limit on the count can refuse it.
    const Case cases[] = {
        {"five stages", 5, 6, nullptr},
        {"seven stages", 7, 6, nullptr},
        {"10001 vertices", 6, 10001, nullptr},
        {"10002 vertices", 6, 10002, nullptr},
        {"no vertices", 6, 0, nullptr},
        {"vertices not in triangles", 6, 4, nullptr},
        {"fewer normals", 6, 6,
         [](JsonNode& layout) {
             JsonNode& normals = *layout.Get("geometry")->Get("normal");
             JsonPtr shorter = JsonNode::Array();
             // Copies all but the last three numbers, which is one normal: 18 numbers for six
             // vertices become 15. Writing i + 3 < Count() instead of subtracting 3 keeps an
             // unsigned count from wrapping round on a short array.
             for (std::size_t i = 0; i + 3 < normals.Count(); ++i) shorter->Push(normals.At(i)->GetDouble());
             layout.Get("geometry")->Set("normal", std::move(shorter));
         }},
        {"stage out of place", 6, 6, [](JsonNode& layout) { layout.Get("stages")->At(3)->Set("index", 4); }},
        {"tile out of place", 6, 6, [](JsonNode& layout) { TilesOf(layout, 2).At(5)->Set("index", 6); }},
    };
    for (const Case& c : cases) {
        // Both values are set for each case because Writer keeps them from one pass to the next;
        // otherwise a bad count would leak into the following case and hide what that one tests.
        Writer.StageCount = c.Stages;
        Writer.Vertices = c.Vertices;
        JsonPtr layout = Writer.Layout();
        if (c.Change) c.Change(*layout);
        const OnlineMap map = WriteMap(*layout);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { OnlineRupture(map, Folder.Path()); }), "Invalid rupture geometry") << c.Name;
    }
    // A trailing incomplete triple is ignored, not refused.
    Writer.StageCount = 6;
    Writer.Vertices = 3;
    JsonPtr layout = Writer.Layout();
    // Three vertices take nine numbers, so this one makes ten: three whole triples and one number
    // left over. The vertex count stays 3 and still matches the normals.
    layout->Get("geometry")->Get("position")->Push(1.0f);
    const OnlineMap map = WriteMap(*layout);
    EXPECT_EQ(OnlineRupture(map, Folder.Path()).Positions.size(), 3u);
}

TEST_F(OnlineRuptureTest, RebuildMergesRowRunsOfLiveTiles)
{
    Writer.Radius = 1;
    JsonPtr layout = Writer.Layout();
    // Stage 0 row gridZ = 0 loses its middle tile in the file: a gap in GridX.
    JsonPtr tiles = JsonNode::Array();
    for (std::size_t i = 0; i < 9; ++i) {
        if (i == 4) continue;
        JsonPtr tile = TilesOf(*layout, 0).At(i)->Clone();
        // Loading demands that a tile's index equal its place in the array, so the tiles behind
        // the gap are renumbered: old tile 5 becomes 4. gridX and gridZ stay as they were, and
        // they are what shows the gap.
        tile->Set("index", static_cast<int>(tiles->Count()));
        tiles->Push(std::move(tile));
    }
    layout->Get("stages")->At(0)->Set("tiles", std::move(tiles));
    const OnlineMap map = WriteMap(*layout);
    OnlineRupture rupture(map, Folder.Path());
    // Rows -1 and 1 give one box each, and row 0 gives two, on either side of the gap. Boxes come
    // row by row and by rising X within a row, so entries 1 and 2 are the two halves of row 0.
    ASSERT_EQ(map.World->Obstacles.size(), 4u);
    EXPECT_EQ(map.World->Obstacles[1].Bounds.Max.X, -1.0f);
    EXPECT_EQ(map.World->Obstacles[2].Bounds.Min.X, 1.0f);

    // Collapsing a corner shortens its row; a second active stage adds its own rows.
    rupture.Stages[0].Collapsed.insert(0);
    rupture.Stages[1].Active = true;
    // Editing Stages does not touch the world by itself; Rebuild carries the change into the
    // obstacles and raises Revision.
    rupture.Rebuild();
    EXPECT_EQ(rupture.Revision, 2);
    // Stage 0 keeps four boxes, since losing an end tile shortens a run without splitting it, and
    // stage 1 adds three. Stage 1 therefore starts at entry 4, whose near edge is -12 - 2 - 1 =
    // -15.
    ASSERT_EQ(map.World->Obstacles.size(), 7u);
    EXPECT_EQ(map.World->Obstacles[0].Bounds.Min.X, -1.0f);
    EXPECT_EQ(map.World->Obstacles[0].Bounds.Max.X, 3.0f);
    EXPECT_EQ(map.World->Obstacles[4].Bounds.Min.Z, -15.0f);

    rupture.Stages[0].Active = false;
    // Two ways of contributing nothing: stage 0 is inactive though most of its tiles stand, and
    // stage 1 is active with all nine tiles gone. The empty result also shows that Rebuild
    // replaces the old list and does not append to it.
    rupture.Stages[1].Collapsed = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    rupture.Rebuild();
    EXPECT_TRUE(map.World->Obstacles.empty());
}

TEST_F(OnlineRuptureTest, RunsFollowGridOrderNotFileOrder)
{
    Writer.Radius = 1;
    JsonPtr layout = Writer.Layout();
    // Row gridZ = -1 written right to left.
    JsonNode& tiles = TilesOf(*layout, 0);
    // Only gridX changes and the positions stay, so grid order and X now run in opposite
    // directions. A merged box takes Min from the first tile of its run and Max from the last, so
    // the inverted box below reveals which order was used.
    for (int i = 0; i < 3; ++i) tiles.At(static_cast<std::size_t>(i))->Set("gridX", 1 - i);
    const OnlineMap map = WriteMap(*layout);
    const OnlineRupture rupture(map, Folder.Path());
    ASSERT_EQ(map.World->Obstacles.size(), 3u);
    // From the tile with the smallest GridX (written last, its box at x 1 to 3) to the largest
    // (written first, at x −3 to −1).
    EXPECT_EQ(map.World->Obstacles[0].Bounds.Min.X, 1.0f);
    EXPECT_EQ(map.World->Obstacles[0].Bounds.Max.X, -1.0f);
}

// Hands over ownership. Callers pass .get() of the temporary to Apply, which works because the
// temporary lives until the end of that full expression.
JsonPtr Snapshot(const std::string& text) { return JsonReader::Parse(text); }

TEST_F(OnlineRuptureTest, ApplyTakesOverTheLiveState)
{
    const OnlineMap map = WriteMap();
    OnlineRupture rupture(map, Folder.Path());
    // The list names every active stage, not just changes: stage 0 is absent and so becomes
    // inactive. An entry without "collapsed", like stage 2, has all its tiles standing.
    rupture.Apply(Snapshot(R"({"activePlatforms":[{"index":1,"collapsed":[0,24]},{"index":2}],
        "platformIndex":1,"nextPlatformIndex":2,"phase":{"id":"warning"}})").get(), true);
    EXPECT_FALSE(rupture.Stages[0].Active);
    EXPECT_TRUE(rupture.Stages[1].Active);
    EXPECT_EQ(rupture.Stages[1].Collapsed, (std::set<int>{0, 24}));
    EXPECT_TRUE(rupture.Stages[2].Active);
    EXPECT_EQ(rupture.PlatformIndex, 1);
    // A flag of its own records whether there is a next platform, because 0 is itself a valid
    // platform index and could not stand for "none".
    EXPECT_TRUE(rupture.HasNextPlatform);
    EXPECT_EQ(rupture.NextPlatformIndex, 2);
    EXPECT_EQ(rupture.Phase, "warning");
    EXPECT_EQ(rupture.Revision, 2);
    // Stage 1 has rows 0 and 4 shortened, not split; stage 2 is whole.
    EXPECT_EQ(map.World->Obstacles.size(), 10u);
    // Stage 0 was active and lies below the platform: all its tiles fall.
    EXPECT_EQ(rupture.Fragments.Items.size(), 25u);

    // The same state again changes nothing and rebuilds nothing; no next platform, no phase.
    rupture.Apply(Snapshot(R"({"activePlatforms":[{"index":1,"collapsed":[0,24]},{"index":2}],
        "platformIndex":1})").get(), true);
    // Revision follows changes to the floor, not the number of snapshots. Phase and next platform
    // are still taken from a snapshot that leaves the tiles as they are.
    EXPECT_EQ(rupture.Revision, 2);
    EXPECT_FALSE(rupture.HasNextPlatform);
    EXPECT_EQ(rupture.Phase, "");
}

TEST_F(OnlineRuptureTest, ApplyIgnoresSnapshotsWithoutPlatforms)
{
    const OnlineMap map = WriteMap();
    OnlineRupture rupture(map, Folder.Path());
    // A null snapshot, a missing list and a list that is an object instead of an array are all
    // passed over without an exception. The other members are then not read into the state either:
    // neither platform 3 nor "void" arrives.
    rupture.Apply(nullptr, true);
    rupture.Apply(Snapshot(R"({"platformIndex":3,"phase":{"id":"void"}})").get(), true);
    rupture.Apply(Snapshot(R"({"activePlatforms":{},"platformIndex":3})").get(), true);
    EXPECT_EQ(rupture.PlatformIndex, 0);
    EXPECT_EQ(rupture.Phase, "combat");
    EXPECT_EQ(rupture.Revision, 1);
}

TEST_F(OnlineRuptureTest, BadSnapshotsChangeNothing)
{
    struct Case {
        const char* Text;
        const char* Message;
    };
    // The limits are tested one step outside the valid ranges: stages run from 0 to 5 and tiles
    // from 0 to 24. "platformIndex" is required, whereas "nextPlatformIndex" may be left out but
    // must be in range when present.
    const Case cases[] = {
        {R"({"activePlatforms":[{"index":2},{"index":2}],"platformIndex":2})", "Duplicate rupture stage"},
        {R"({"activePlatforms":[{"index":2,"collapsed":[3,3]}],"platformIndex":2})", "Duplicate rupture tile"},
        {R"({"activePlatforms":[{"index":6}],"platformIndex":2})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"index":1.5}],"platformIndex":2})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"collapsed":[]}],"platformIndex":2})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"index":2,"collapsed":[25]}],"platformIndex":2})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"index":2,"collapsed":[-1]}],"platformIndex":2})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"index":2}]})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"index":2}],"platformIndex":-1})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[{"index":2}],"platformIndex":2,"nextPlatformIndex":6})", "Invalid rupture platform/tile"},
        {R"({"activePlatforms":[null],"platformIndex":2})", "Invalid rupture platform/tile"},
    };
    const OnlineMap map = WriteMap();
    OnlineRupture rupture(map, Folder.Path());
    // A successful Apply with false empties the debris, so this fragment serves as a marker: if it
    // survives the loop, each snapshot was refused before anything was cleared.
    rupture.Fragments.Add(0, rupture.Stages[0].Tiles[0], 0.0);
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { rupture.Apply(Snapshot(c.Text).get(), false); }), c.Message) << c.Text;
    }
    EXPECT_TRUE(rupture.Stages[0].Active);
    // Most cases name the valid stage 2 before or beside their error. It would be active here if
    // Apply wrote stages while still checking the rest, so a snapshot has to be validated whole
    // before any of it is stored.
    EXPECT_FALSE(rupture.Stages[2].Active);
    EXPECT_EQ(rupture.PlatformIndex, 0);
    EXPECT_EQ(rupture.Phase, "combat");
    EXPECT_EQ(rupture.Revision, 1);
    EXPECT_EQ(rupture.Fragments.Items.size(), 1u);
}

TEST_F(OnlineRuptureTest, ResynchronisingEmptiesTheDebrisAndSpawnsNone)
{
    const OnlineMap map = WriteMap();
    OnlineRupture rupture(map, Folder.Path());
    rupture.Fragments.Add(0, rupture.Stages[0].Tiles[3], 0.0);
    rupture.Apply(Snapshot(R"({"activePlatforms":[{"index":0,"collapsed":[1,2,5]},{"index":1}],
        "platformIndex":0,"nextPlatformIndex":1,"phase":{"id":"collapse"}})").get(), false);
    EXPECT_TRUE(rupture.Fragments.Items.empty());
    EXPECT_EQ(rupture.Stages[0].Collapsed, (std::set<int>{1, 2, 5}));
    // AddedCount is a running total that emptying the list does not reset. It still holds just the
    // fragment added by hand, so the newly collapsed tiles 1, 2 and 5 produced none.
    EXPECT_EQ(rupture.Fragments.AddedCount, 1);
}

TEST_F(OnlineRuptureTest, SnapshotsSpawnAndRemoveDebris)
{
    const OnlineMap map = WriteMap();
    OnlineRupture rupture(map, Folder.Path());
    rupture.Apply(Snapshot(R"({"activePlatforms":[{"index":0,"collapsed":[1,2]}],"platformIndex":0,
        "phase":{"id":"collapse"}})").get(), true);
    // With true, each tile that was standing before and is now listed as collapsed drops one
    // fragment, which starts with the tile's own colour and position.
    ASSERT_EQ(rupture.Fragments.Items.size(), 2u);
    EXPECT_EQ(rupture.Fragments.Items[0].TileIndex, 1);
    EXPECT_EQ(rupture.Fragments.Items[0].Color, rupture.Stages[0].Tiles[1].Color);
    EXPECT_EQ(rupture.Fragments.Items[0].Position, rupture.Stages[0].Tiles[1].Position);
    // Tile 2 is reported standing again: its fragment goes; tile 1 stays down and keeps its one.
    rupture.Apply(Snapshot(R"({"activePlatforms":[{"index":0,"collapsed":[1]}],"platformIndex":0,
        "phase":{"id":"collapse"}})").get(), true);
    ASSERT_EQ(rupture.Fragments.Items.size(), 1u);
    EXPECT_EQ(rupture.Fragments.Items[0].TileIndex, 1);
    EXPECT_EQ(rupture.Fragments.AddedCount, 2);
    // The floor in play vanishing in "void" sends all its live tiles down.
    rupture.Apply(Snapshot(R"({"activePlatforms":[],"platformIndex":0,"phase":{"id":"void"}})").get(), true);
    // Two fragments came from the first snapshot and 24 come now, one for each tile except tile 1,
    // which was already down. Tile 2 counts twice because it stood again in between.
    EXPECT_EQ(rupture.Fragments.AddedCount, 26);
    EXPECT_FALSE(rupture.Stages[0].Active);
    EXPECT_TRUE(map.World->Obstacles.empty());
}

TEST_F(OnlineRuptureTest, FragmentsFallAreCappedAndRepeat)
{
    const OnlineMap map = WriteMap();
    const OnlineRupture rupture(map, Folder.Path());
    const std::vector<OnlineRupture::Tile>& tiles = rupture.Stages[0].Tiles;
    RuptureFragments a;
    RuptureFragments b;
    for (int i = 0; i < 33; ++i) {
        // The first 25 fragments belong to stage 0 and the last eight to stage 1: i = 32 gives
        // stage 1, tile 7. The tile data is reused from stage 0, as a fragment is identified by
        // the stage number passed in together with the tile's index.
        a.Add(i / 25, tiles[static_cast<std::size_t>(i % 25)], 0.5);
        b.Add(i / 25, tiles[static_cast<std::size_t>(i % 25)], 0.5);
    }
    ASSERT_EQ(a.Items.size(), 32u);
    EXPECT_EQ(a.AddedCount, 33);
    // The oldest (stage 0, tile 0) was evicted by the 33rd.
    EXPECT_EQ(a.Items.front().TileIndex, 1);
    EXPECT_EQ(a.Items.back().StageIndex, 1);
    for (std::size_t i = 0; i < a.Items.size(); ++i) {
        // Compared exactly, without tolerance: the scatter has to come out the same for the same
        // sequence of calls, so it cannot depend on a generator seeded differently for each list.
        EXPECT_EQ(a.Items[i].Spin, b.Items[i].Spin);
        EXPECT_EQ(a.Items[i].VerticalVelocity, b.Items[i].VerticalVelocity);
        EXPECT_LE(a.Items[i].VerticalVelocity, -1.0f);
        EXPECT_GT(a.Items[i].VerticalVelocity, -1.8f);
        EXPECT_LE(std::fabs(a.Items[i].Spin.X), 1.4f);
        EXPECT_LE(std::fabs(a.Items[i].Spin.Y), 1.1f);
    }

    // The same tile again replaces its fragment at the end of the list.
    a.Add(0, tiles[5], 0.0);
    // The old fragment of the tile must go before the cap is applied. If the oldest were evicted
    // first, the list would shrink to 31.
    EXPECT_EQ(a.Items.size(), 32u);
    EXPECT_EQ(a.Items.back().TileIndex, 5);
    // Both parts of the key are needed here, because i = 30 also put tile 5 of stage 1 into the
    // list.
    EXPECT_EQ(std::count_if(a.Items.begin(), a.Items.end(), [](const auto& f) { return f.StageIndex == 0 && f.TileIndex == 5; }), 1);

    RuptureFragments one;
    one.Add(0, tiles[0], 0.0);
    const float v0 = one.Items[0].VerticalVelocity;
    const Vector3 spin = one.Items[0].Spin;
    one.Step(0.1);
    // Velocity drops by 11.5 per second, so 1.15 in this step, and the position then moves by the
    // new velocity, not the old one. With v0 = -1, velocity becomes -2.15 and Y becomes -0.215.
    EXPECT_FLOAT_EQ(one.Items[0].VerticalVelocity, v0 - 1.15f);
    EXPECT_FLOAT_EQ(one.Items[0].Position.Y, (v0 - 1.15f) * 0.1f);
    EXPECT_FLOAT_EQ(one.Items[0].Rotation.X, spin.X * 0.1f);
    // Step itself removes fragments that are done. The limit of 100 steps, five seconds in all,
    // makes the test fail instead of hanging if that never happens.
    for (int i = 0; i < 100 && !one.Items.empty(); ++i) one.Step(0.05);
    EXPECT_TRUE(one.Items.empty());
}

// Needs no fixture, since PhaseName is static and works without a layout or map.
TEST(OnlineRupturePhaseName, NamesEveryPhase)
{
    // Ids are matched with case, so "Combat" is not "combat". An id that is not known gets the
    // waiting text and raises no error.
    const std::pair<const char*, const char*> names[] = {
        {"combat", "PELEA"},         {"warning", "NUEVO PISO"}, {"transfer", "SALTA AHORA"},
        {"collapse", "SE DERRUMBA"}, {"settle", "ATERRIZAJE"},   {"final-warning", "ULTIMO PISO"},
        {"final-collapse", "COLAPSO FINAL"}, {"void", "SIN PISO"}, {"", "ESPERANDO"},
        {"Combat", "ESPERANDO"},     {"lobby", "ESPERANDO"},
    };
    for (const auto& [id, name] : names) EXPECT_EQ(OnlineRupture::PhaseName(id), name) << id;
}

} // namespace
} // namespace kitmoor

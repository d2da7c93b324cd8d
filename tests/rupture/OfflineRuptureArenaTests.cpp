/*
 * Steps an offline rupture floor through its phases and checks timing, collapse order, tile
 * queries, spawns and kill height. Most tests take a floor from the fixture, jump to a state with
 * SetPhase or by writing the stage fields, then step it in hundredths of a second. Collapsed sets
 * and Active flags are live data that queries read directly, while obstacles and cached spawns
 * follow only when the layout is rebuilt. The last test sends the floor's state as JSON to an
 * OnlineRupture and expects both sides to agree.
 */
#include "shared/match/OfflineRuptureArena.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/rupture/RuptureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

class OfflineRuptureArenaTest : public testing::RuptureTest {};

constexpr double Dt = 0.01;

// Used with two meanings of Time: in the recorded starts it is the moment the phase began, in the
// expected list it is the length of the phase before it.
struct PhaseStart {
    std::string Phase;
    double Time;
    int Stage;
};

TEST_F(OfflineRuptureArenaTest, StartsInCombatOnStageZero)
{
    // With 0.5 the combat phase lasts 5 seconds, half of the 10 that a plain Floor() gives in the
    // cycle test.
    const auto floor = Floor(0.5);
    EXPECT_EQ(floor->Phase, "combat");
    EXPECT_DOUBLE_EQ(floor->Remaining, 5.0);
    EXPECT_DOUBLE_EQ(floor->Duration, 5.0);
    EXPECT_EQ(floor->StageIndex, 0);
    EXPECT_FALSE(floor->NextPlatform);
    EXPECT_EQ(floor->Destination(), 0);
    EXPECT_FALSE(floor->SuddenDeath());
    EXPECT_TRUE(floor->CollapseOrder.empty());
    EXPECT_TRUE(floor->RingQueue.empty());
    EXPECT_DOUBLE_EQ(floor->KillHeight(), -16.0);
}

TEST_F(OfflineRuptureArenaTest, RunsTheWholeCycleFromCombatToVoid)
{
    const auto floor = Floor();
    std::vector<PhaseStart> starts;
    std::string last = floor->Phase;
    int openings = 0;
    double t = 0.0;
    // The full cycle takes about 101.7 seconds: five rounds of 16.8, then 10 of combat, 3 of final
    // warning and 4.7 of final collapse. The limit of 200 only stops a floor that gets stuck.
    while (floor->Phase != "void" && t < 200.0) {
        // Read before the step, so that a rebuild caused by opening a platform shows up as a
        // higher revision.
        const int revision = floor->Layout.Revision;
        floor->Step(Dt);
        t += Dt;
        // The flag marks the one step in which the platform opened, so counting it here counts
        // openings and not steps.
        if (floor->PlatformOpened) {
            openings += 1;
            ASSERT_EQ(floor->Phase, "warning");
            ASSERT_TRUE(floor->Layout.Stages[static_cast<std::size_t>(*floor->NextPlatform)].Active);
            EXPECT_GT(floor->Layout.Revision, revision);
        }
        if (floor->Phase != last) {
            starts.push_back({floor->Phase, t, floor->StageIndex});
            last = floor->Phase;
        }
        // The layout's live state follows the floor every step.
        ASSERT_EQ(floor->Layout.Phase, floor->Phase);
        ASSERT_EQ(floor->Layout.PlatformIndex, floor->StageIndex);
        ASSERT_EQ(floor->Layout.HasNextPlatform, floor->NextPlatform.has_value());
    }

    // Each phase restarts its full length in the step the last one ran out, so a phase lasts its
    // length rounded up to whole steps.
    std::vector<PhaseStart> expected;
    // The floor moves on to platform k + 1 when the collapse ends, so settle and combat already
    // carry the next index. The 10.0 beside "warning" is the combat that came before it.
    for (int k = 0; k < 5; ++k) {
        expected.push_back({"warning", 10.0, k});
        expected.push_back({"transfer", 2.0, k});
        expected.push_back({"collapse", 2.0, k});
        expected.push_back({"settle", 1.8, k + 1});
        expected.push_back({"combat", 1.0, k + 1});
    }
    expected.push_back({"final-warning", 10.0, 5});
    expected.push_back({"final-collapse", 3.0, 5});
    // Three rings at 1.45 seconds each plus a lead of 0.35 make 4.7 seconds of final collapse.
    expected.push_back({"void", 3 * 1.45 + 0.35, 5});
    // Must hold before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(starts.size(), expected.size());
    double previous = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(starts[i].Phase, expected[i].Phase) << i;
        // The time since the previous phase began: the previous phase's length.
        const double length = starts[i].Time - previous;
        EXPECT_GE(length, expected[i].Time - 1e-6) << starts[i].Phase << " " << i;
        // One extra step is allowed because a phase ends on a step boundary; the 1e-6 absorbs the
        // rounding error of adding Dt thousands of times.
        EXPECT_LE(length, expected[i].Time + Dt + 1e-6) << starts[i].Phase << " " << i;
        EXPECT_EQ(starts[i].Stage, expected[i].Stage) << i;
        previous = starts[i].Time;
    }
    // Six platforms give five openings, since stage 0 is active from the start.
    EXPECT_EQ(openings, 5);
    for (const RuptureStage& stage : floor->Layout.Stages) {
        EXPECT_FALSE(stage.Active);
        EXPECT_EQ(stage.Collapsed.size(), 25u);
    }
    EXPECT_TRUE(floor->Layout.World->Obstacles.empty());
    EXPECT_TRUE(floor->SuddenDeath());

    // In "void" only the debris moves.
    const int revision = floor->Layout.Revision;
    floor->Layout.Fragments.Add(5, floor->Layout.Stages[5].Tiles[0], 0.0);
    floor->Step(Dt);
    EXPECT_LT(floor->Layout.Fragments.Items[0].Position.Y, 0.0f);
    // Two more seconds are enough for all debris to be removed, while the unchanged revision shows
    // that moving debris does not rebuild the layout.
    for (int i = 0; i < 200; ++i) floor->Step(Dt);
    EXPECT_EQ(floor->Phase, "void");
    EXPECT_EQ(floor->Layout.Revision, revision);
    EXPECT_TRUE(floor->Layout.Fragments.Items.empty());
}

TEST_F(OfflineRuptureArenaTest, OpensThenCollapsesTheOldPlatformProgressively)
{
    const auto floor = Floor();
    // The helper returns the time it stepped. The tolerance of one and a half steps covers a phase
    // that runs one step long.
    EXPECT_NEAR(testing::StepUntilPhaseChanges(*floor, Dt), 10.0, 1.5 * Dt);
    EXPECT_EQ(floor->NextPlatform, 1);
    EXPECT_EQ(floor->Destination(), 1);
    // Two full platforms give 10 obstacles and the single one left at the end gives 5, so a
    // platform of 25 tiles is covered by five obstacles.
    EXPECT_EQ(floor->Layout.World->Obstacles.size(), 10u);
    floor->Step(Dt);
    EXPECT_FALSE(floor->PlatformOpened);

    // This call uses up the warning; the next one measures the transfer, whose end starts the
    // collapse.
    testing::StepUntilPhaseChanges(*floor, Dt);
    EXPECT_NEAR(testing::StepUntilPhaseChanges(*floor, Dt), 2.0, 1.5 * Dt);
    ASSERT_EQ(floor->Phase, "collapse");
    // The fixed source draws 0: the collapse order is the tile order.
    std::vector<int> identity(25);
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(floor->CollapseOrder, identity);

    const RuptureStage& stage = floor->Layout.Stages[0];
    while (floor->Phase == "collapse") {
        const int revision = floor->Layout.Revision;
        const std::size_t before = stage.Collapsed.size();
        floor->Step(Dt);
        // The step that ends the collapse has already loaded Remaining and Duration for "settle",
        // so the progress computed below would belong to the wrong phase.
        if (floor->Phase != "collapse") break;
        const double p = 1.0 - floor->Remaining / floor->Duration;
        // Rounding up makes a tile fall as soon as its share begins: at half time 25 × 0.5 = 12.5
        // gives 13 tiles.
        const auto target = static_cast<std::size_t>(std::ceil(25.0 * p));
        ASSERT_EQ(stage.Collapsed.size(), std::min<std::size_t>(25, target));
        ASSERT_EQ(static_cast<std::size_t>(floor->CollapsedCount), stage.Collapsed.size());
        // Tiles go in the order given, and only a step that took one rebuilds.
        if (!stage.Collapsed.empty()) {
            // The set is sorted and the order is 0, 1, 2 and so on, so with 13 tiles down the
            // largest index must be 12.
            ASSERT_EQ(*stage.Collapsed.rbegin(), static_cast<int>(stage.Collapsed.size()) - 1);
        }
        ASSERT_EQ(floor->Layout.Revision > revision, stage.Collapsed.size() > before);
    }
    EXPECT_EQ(floor->Phase, "settle");
    EXPECT_EQ(stage.Collapsed.size(), 25u);
    EXPECT_FALSE(stage.Active);
    EXPECT_EQ(floor->StageIndex, 1);
    EXPECT_FALSE(floor->NextPlatform);
    // Platform 0 has left the world, and only the five obstacles of platform 1 remain.
    EXPECT_EQ(floor->Layout.World->Obstacles.size(), 5u);
}

TEST_F(OfflineRuptureArenaTest, HalfTheTilesAreDownHalfwayThroughTheCollapse)
{
    JsonPtr layout = Writer.Layout();
    // Twenty tiles on stage 0.
    JsonNode& tiles = *layout->Get("stages")->At(0)->Get("tiles");
    // Twenty tiles make half the collapse a whole number, 10, so the check does not depend on
    // rounding.
    JsonPtr kept = JsonNode::Array();
    for (std::size_t i = 0; i < 20; ++i) kept->Push(tiles.At(i)->Clone());
    layout->Get("stages")->At(0)->Set("tiles", std::move(kept));
    OfflineRuptureArena floor(WriteMap(*layout), 1.0);
    floor.SetPhase("transfer", 0.0);
    // The phase has no time left, so a step of zero length moves on to the collapse without using
    // any of its 1.8 seconds.
    floor.Step(0.0);
    ASSERT_EQ(floor.Phase, "collapse");
    // 0.9 of 1.8 seconds is half, so 10 of 20 tiles are down.
    floor.Step(0.9);
    EXPECT_EQ(floor.Layout.Stages[0].Collapsed.size(), 10u);
    // 1.7 of 1.8 seconds gives 20 × 0.944 = 18.9, rounded up to 19.
    floor.Step(0.8);
    EXPECT_EQ(floor.Layout.Stages[0].Collapsed.size(), 19u);
    // Reaches 1.8 seconds: the last tile falls in the same step that starts "settle".
    floor.Step(0.1);
    EXPECT_EQ(floor.Phase, "settle");
    EXPECT_EQ(floor.Layout.Stages[0].Collapsed.size(), 20u);
}

TEST_F(OfflineRuptureArenaTest, CollapseOrderComesFromTheSharedSourceOrTheProvider)
{
    // The order is drawn when the collapse begins, so the source has to be in place before the
    // step below.
    SharedRandom::SetSource([] { return 0.999; });
    auto floor = Floor();
    floor->SetPhase("transfer", 0.0);
    floor->Step(0.0);
    // Each swap takes the last place: the order rotates by one.
    std::vector<int> rotated{24};
    for (int i = 0; i < 24; ++i) rotated.push_back(i);
    EXPECT_EQ(floor->CollapseOrder, rotated);

    std::vector<int> seen;
    const auto provided = std::make_shared<OfflineRuptureArena>(
        OnlineMap(Writer.MapId, Folder.Path()), 1.0, [&](int stage, const std::vector<int>& live) {
            EXPECT_EQ(stage, 0);
            seen = live;
            return std::vector<int>{7, 99, 7, 3};
        });
    // Tile 2 is down before the collapse starts, so the provider should be offered the other 24,
    // with tile 3 in the third place.
    provided->Layout.Stages[0].Collapsed.insert(2);
    provided->SetPhase("transfer", 0.0);
    provided->Step(0.0);
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_EQ(seen[2], 3);
    // The provider's list is kept as given, without dropping the unknown 99 or the second 7.
    EXPECT_EQ(provided->CollapseOrder, (std::vector<int>{7, 99, 7, 3}));
    // Unknown and repeated indices are taken but collapse nothing.
    provided->Step(0.9);
    // Counts entries taken from the order, not tiles that fell. Half the time takes two of the
    // four entries, 7 and 99; only 7 is a tile, and 2 was down before.
    EXPECT_EQ(provided->CollapsedCount, 2);
    EXPECT_EQ(provided->Layout.Stages[0].Collapsed, (std::set<int>{2, 7}));
}

TEST_F(OfflineRuptureArenaTest, LastPlatformFallsRingByRing)
{
    const auto floor = Floor();
    // Skips the five earlier rounds. The Active flags are set by hand to match, as changing
    // StageIndex alone would leave platform 0 in play.
    floor->StageIndex = 5;
    floor->Layout.Stages[0].Active = false;
    floor->Layout.Stages[5].Active = true;
    floor->SetPhase("final-warning", 0.0);
    floor->Step(0.0);
    ASSERT_EQ(floor->Phase, "final-collapse");
    EXPECT_DOUBLE_EQ(floor->Duration, 3 * 1.45 + 0.35);
    // Tiles are numbered row by row, five to a row. The edge has 16, the ring inside it 8 and the
    // centre is 12, which adds up to 25.
    ASSERT_EQ(floor->RingQueue.size(), 3u);
    EXPECT_EQ(floor->RingQueue[0].size(), 16u);
    EXPECT_EQ(floor->RingQueue[1], (std::vector<int>{6, 7, 8, 11, 13, 16, 17, 18}));
    EXPECT_EQ(floor->RingQueue[2], std::vector<int>{12});

    const RuptureStage& stage = floor->Layout.Stages[5];
    struct Mark {
        double Time;
        std::size_t Collapsed;
    };
    // Rings fall at 0.35, 1.80 and 3.25 seconds. Each pair of marks lies just before and just
    // after one of these moments.
    const Mark marks[] = {{0.34, 0}, {0.36, 16}, {1.79, 16}, {1.81, 24}, {3.24, 24}, {3.26, 25}};
    double t = 0.0;
    for (const Mark& mark : marks) {
        // The small allowance keeps rounding error in t from adding a step that would cross the
        // moment being tested.
        while (t < mark.Time - 1e-9) {
            floor->Step(Dt);
            t += Dt;
        }
        EXPECT_EQ(stage.Collapsed.size(), mark.Collapsed) << mark.Time;
        // Still active at the last mark although all 25 tiles are down: the platform is retired
        // when the phase ends, not when it is empty.
        EXPECT_TRUE(stage.Active);
    }
    while (floor->Phase == "final-collapse" && t < 10.0) {
        floor->Step(Dt);
        t += Dt;
    }
    EXPECT_NEAR(t, 4.7, 1.5 * Dt);
    EXPECT_EQ(floor->Phase, "void");
    EXPECT_FALSE(stage.Active);
}

TEST_F(OfflineRuptureArenaTest, TileQueriesUseTheLiveTiles)
{
    const auto floor = Floor();
    struct Case {
        Vector3 Point;
        double Margin;
        bool Expected;
    };
    // The tiles reach from −5 to 5 on x and z. A margin of 0.12 extends that to 5.12, so 5.1
    // counts and 5.13 does not. Height is ignored, as the point at y 9 shows.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0.0, true},     {{5.0f, 9.0f, 5.0f}, 0.0, true},   {{5.1f, 0.0f, 0.0f}, 0.0, false},
        {{5.1f, 0.0f, 0.0f}, 0.12, true},    {{5.0f, 0.0f, -5.1f}, 0.12, true}, {{0.0f, 0.0f, 5.13f}, 0.12, false},
    };
    for (const Case& c : cases) EXPECT_EQ(floor->TileAt(0, c.Point, c.Margin), c.Expected) << c.Point.ToString();
    EXPECT_EQ(floor->Tiles(0).size(), 25u);

    // No rebuild follows, so the queries below must read the collapsed set itself.
    floor->Layout.Stages[0].Collapsed.insert(12);
    EXPECT_FALSE(floor->TileAt(0, {0.0f, 0.0f, 0.0f}, 0.12));
    // The centre tile covered −1 to 1. Its neighbour starts at 1 and with the margin reaches back
    // to 0.88, so 0.86 is over the hole and 0.89 is supported.
    EXPECT_FALSE(floor->TileAt(0, {0.86f, 0.0f, 0.0f}, 0.12));
    EXPECT_TRUE(floor->TileAt(0, {0.89f, 0.0f, 0.0f}, 0.12));
    EXPECT_EQ(floor->Tiles(0).size(), 24u);
    // Collapsed tiles are left out of the list, so a position in it is not a tile index: place 12
    // now holds tile 13.
    EXPECT_EQ(floor->Tiles(0)[12].Index, 13);

    // A radius of 1 around x 2 spans 1 to 3, clear of the hole. Around x 4.5 it reaches 5.5, past
    // the edge.
    EXPECT_TRUE(floor->Safe(0, {2.0f, 0.0f, 2.0f}, 1.0));
    EXPECT_FALSE(floor->Safe(0, {4.5f, 0.0f, 2.0f}, 1.0));
    EXPECT_THROW(floor->TileAt(6, {}, 0.0), InvalidArgumentError);
    EXPECT_THROW(floor->Tiles(-1), InvalidArgumentError);
}

TEST_F(OfflineRuptureArenaTest, PlatformAtLooksAtThePlatformInPlayThenTheNext)
{
    // Raises platform 1 to height 1, so the checks can tell the two platforms apart by height as
    // well as by position.
    Writer.Rise = 1.0f;
    const auto floor = Floor();
    const Vector3 onZero(0.0f, 0.0f, 0.0f);
    const Vector3 onOne(0.0f, 1.0f, -12.0f);
    EXPECT_EQ(floor->PlatformAt(onZero), (RupturePlatform{true, 0}));
    // Unlike TileAt, this query depends on height: 0.41 above the surface or 0.23 below it no
    // longer counts as being on the platform.
    EXPECT_EQ(floor->PlatformAt({0.0f, 0.41f, 0.0f}), RupturePlatform{});
    EXPECT_EQ(floor->PlatformAt({0.0f, -0.23f, 0.0f}), RupturePlatform{});
    EXPECT_EQ(floor->PlatformAt(onOne), RupturePlatform{});

    // Being named as next is not enough; the platform must also be active before it is found.
    floor->NextPlatform = 1;
    EXPECT_EQ(floor->PlatformAt(onOne), RupturePlatform{});
    floor->Layout.Stages[1].Active = true;
    EXPECT_EQ(floor->PlatformAt(onOne), (RupturePlatform{true, 1}));
    // The limit lies 16 below the platform: −16 while platform 0 at height 0 is up, −15 once only
    // platform 1 at height 1 is left, and −16 again when none is active.
    EXPECT_DOUBLE_EQ(floor->KillHeight(), -16.0);
    floor->Layout.Stages[0].Active = false;
    EXPECT_DOUBLE_EQ(floor->KillHeight(), -15.0);
    floor->Layout.Stages[1].Active = false;
    EXPECT_DOUBLE_EQ(floor->KillHeight(), -16.0);
}

TEST_F(OfflineRuptureArenaTest, SpawnsSpreadSlotsOverWellSupportedTiles)
{
    // A radius of 4 gives 9 × 9 = 81 tiles per platform, and the spacing puts platform k at z =
    // −20k.
    Writer.Radius = 4;
    Writer.Spacing = 20.0f;
    const auto floor = Floor();
    struct Case {
        int Slot;
        float X;
        float Z;
    };
    // Candidates stop one tile short of the edge (a ring of 1.4 must stay on tiles), so slots 1 and
    // 2 take the last candidate toward their offset of 8.
    const Case cases[] = {{0, 0.0f, 0.0f}, {1, -6.0f, 0.0f}, {2, 6.0f, 0.0f}, {3, -4.0f, 6.0f},
                          {4, 4.0f, 6.0f}, {5, 0.0f, -6.0f}, {6, 0.0f, 0.0f}, {13, -6.0f, 0.0f}};
    for (const Case& c : cases) {
        // Slot 1 at x −6 has the next platform 6 to its right and 20 ahead, so its yaw is
        // atan2(−6, 20), about −0.29; a yaw of 0 looks along −z.
        const RuptureSpawn spawn = floor->Spawn(c.Slot);
        EXPECT_EQ(spawn.X, c.X) << c.Slot;
        EXPECT_EQ(spawn.Z, c.Z) << c.Slot;
        EXPECT_FLOAT_EQ(spawn.Y, 0.025f);
        // Facing the next platform along −z.
        EXPECT_FLOAT_EQ(spawn.Yaw, static_cast<float>(std::atan2(-(0.0 - spawn.X), -(-20.0 - spawn.Z)))) << c.Slot;
    }
    // Platform 5 has no successor to face, so its spawn looks back along +z.
    EXPECT_EQ(floor->Spawn(0, 5).Yaw, static_cast<float>(std::numbers::pi));
    EXPECT_EQ(floor->Spawn(0, 5).Z, -100.0f);

    // Cached until the layout is rebuilt.
    floor->Layout.Stages[0].Collapsed.insert(40);
    EXPECT_EQ(floor->Spawn(0).X, 0.0f);
    floor->Layout.Rebuild();
    const RuptureSpawn moved = floor->Spawn(0);
    EXPECT_FALSE(moved.X == 0.0f && moved.Z == 0.0f);

    // A platform without tiles spawns at its centre.
    for (int i = 0; i < 81; ++i) floor->Layout.Stages[2].Collapsed.insert(i);
    const RuptureSpawn empty = floor->Spawn(3, 2);
    EXPECT_EQ(empty.X, 0.0f);
    EXPECT_EQ(empty.Z, -40.0f);
}

// The snapshot an online server would send for a floor.
JsonPtr SnapshotOf(const OfflineRuptureArena& floor)
{
    JsonPtr rupture = JsonNode::Object();
    JsonPtr platforms = JsonNode::Array();
    for (const RuptureStage& stage : floor.Layout.Stages) {
        // Collapsed platforms are left out altogether, so the receiver has to treat a missing
        // index as inactive.
        if (!stage.Active) continue;
        JsonPtr platform = JsonNode::Object();
        platform->Set("index", stage.Index);
        JsonPtr collapsed = JsonNode::Array();
        for (const int tile : stage.Collapsed) collapsed->Push(tile);
        platform->Set("collapsed", std::move(collapsed));
        platforms->Push(std::move(platform));
    }
    rupture->Set("activePlatforms", std::move(platforms));
    rupture->Set("platformIndex", floor.StageIndex);
    // The key is absent when no platform is next.
    if (floor.NextPlatform) rupture->Set("nextPlatformIndex", *floor.NextPlatform);
    JsonPtr phase = JsonNode::Object();
    phase->Set("id", floor.Phase);
    rupture->Set("phase", std::move(phase));
    // Through text, as it arrives.
    return JsonReader::Parse(JsonWriter::Compact(rupture.get()));
}

TEST_F(OfflineRuptureArenaTest, ApplyOfASnapshotEqualsTheSteppedState)
{
    const auto floor = Floor();
    // A second map loaded from the same folder, so client and floor do not share a world and equal
    // obstacles prove that Apply rebuilt them.
    const OnlineMap clientMap(Writer.MapId, Folder.Path());
    OnlineRupture client(clientMap, Folder.Path());
    // The times fall in combat, warning, twice in the collapse, settle, the second round's
    // transfer, final warning, twice in the final collapse, and void.
    const double checks[] = {5.0, 11.0, 14.9, 15.3, 16.0, 30.0, 95.0, 98.0, 99.0, 102.0};
    double t = 0.0;
    for (const double check : checks) {
        while (t < check) {
            floor->Step(Dt);
            t += Dt;
        }
        client.Apply(SnapshotOf(*floor).get(), true);
        for (std::size_t s = 0; s < 6; ++s) {
            EXPECT_EQ(client.Stages[s].Active, floor->Layout.Stages[s].Active) << check << " " << s;
            // Snapshots carry the tiles of active stages only.
            if (client.Stages[s].Active) {
                EXPECT_EQ(client.Stages[s].Collapsed, floor->Layout.Stages[s].Collapsed) << check << " " << s;
            }
        }
        EXPECT_EQ(client.PlatformIndex, floor->Layout.PlatformIndex) << check;
        EXPECT_EQ(client.HasNextPlatform, floor->Layout.HasNextPlatform) << check;
        EXPECT_EQ(client.NextPlatformIndex, floor->Layout.NextPlatformIndex) << check;
        EXPECT_EQ(client.Phase, floor->Layout.Phase) << check;
        // The sizes must agree before the loop indexes both lists. Comparing by position also
        // requires the same obstacle order.
        ASSERT_EQ(clientMap.World->Obstacles.size(), floor->Layout.World->Obstacles.size()) << check;
        for (std::size_t i = 0; i < clientMap.World->Obstacles.size(); ++i) {
            EXPECT_EQ(clientMap.World->Obstacles[i].Bounds, floor->Layout.World->Obstacles[i].Bounds) << check;
        }
    }
    EXPECT_EQ(client.Phase, "void");
}

} // namespace
} // namespace kitmoor

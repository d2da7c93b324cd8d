/*
 * Checks how OfflineMap loads a map's physics and its spawn entry from a folder, and which error
 * each bad input gives. The fixture writes living.json before each test; a test then adds
 * offline-maps.json, usually through WriteEntry with one edit to a valid entry, and constructs the
 * map. Entry must stay valid by itself, because the failure tests rely on their edit being the
 * only thing wrong.
 */
#include "MatchFixtures.h"

#include "shared/match/OfflineMap.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kitmoor {
namespace {

using testing::TempFolder;

// Yaw is a double so that a test can write a number too large for a float, and an empty optional
// leaves the key out altogether.
JsonPtr Spawn(float x, float z, std::optional<double> yaw = 0.5)
{
    JsonPtr spawn = JsonNode::Object();
    spawn->Set("x", x);
    spawn->Set("y", 0.02f);
    spawn->Set("z", z);
    if (yaw) spawn->Set("yaw", *yaw);
    return spawn;
}

JsonPtr SpawnList(int count, float z)
{
    JsonPtr list = JsonNode::Array();
    // Points stand 3 apart from X = -15, so ten of them end at -15 + 27 = 12, still well inside an
    // arena that reaches 20.
    for (int i = 0; i < count; ++i) list->Push(Spawn(-15.0f + 3.0f * static_cast<float>(i), z));
    return list;
}

// An entry whose points all stand clear of the one box in the middle of a 40 × 40 arena.
JsonPtr Entry(const std::string& id, const std::string& revision)
{
    JsonPtr entry = JsonNode::Object();
    entry->Set("id", id);
    entry->Set("physicsRevision", revision);
    entry->Set("spawns", SpawnList(5, 12.0f));
    entry->Set("ffaSpawns", SpawnList(6, -12.0f));
    entry->Set("battleSpawns", SpawnList(10, 16.0f));
    JsonPtr pickup = JsonNode::Object();
    pickup->Set("x", 0.0f);
    pickup->Set("y", 0.52f);
    pickup->Set("z", 6.0f);
    entry->Set("pickup", std::move(pickup));
    return entry;
}

// The leading :: is needed because inside kitmoor the name testing finds kitmoor::testing, not the
// GoogleTest namespace.
class OfflineMapTest : public ::testing::Test {
protected:
    OfflineMapTest()
    {
        std::vector<JsonPtr> obstacles;
        obstacles.push_back(testing::BoxJson(-2, 0, -2, 2, 1.5f, 2));
        testing::WriteJson(folder_ / "living.json", *testing::MapJson("living", "r1", 40, std::move(obstacles)));
    }

    // Writes the document with one entry for "living", changed by `edit` first.
    void WriteEntry(const std::function<void(JsonNode&)>& edit = {})
    {
        // The entry is built anew on each call, so one row's edit never carries over into the
        // next.
        JsonPtr entry = Entry("living", "r1");
        if (edit) edit(*entry);
        JsonPtr maps = JsonNode::Array();
        maps->Push(std::move(entry));
        JsonPtr document = JsonNode::Object();
        document->Set("maps", std::move(maps));
        testing::WriteJson(folder_ / "offline-maps.json", *document);
    }

    // Returns the message of the InvalidDataError, or a fixed text when loading succeeds, so that
    // a table row can also expect success. Other exception types are not caught and fail the test.
    std::string Failure()
    {
        try {
            OfflineMap map("living", folder_.Path());
        } catch (const InvalidDataError& error) {
            return error.what();
        }
        return "(no error)";
    }

    TempFolder folder_;
};

TEST_F(OfflineMapTest, LoadsMapAndEntry)
{
    // Removing one yaw shows that a missing angle reads as 0, while the other spawns keep their
    // 0.5.
    WriteEntry([](JsonNode& entry) { entry.Get("spawns")->At(1)->Remove("yaw"); });
    const OfflineMap map("living", folder_.Path());
    EXPECT_EQ(map.Map.Id, "living");
    ASSERT_EQ(map.Spawns.size(), 5u);
    ASSERT_EQ(map.FfaSpawns.size(), 6u);
    ASSERT_EQ(map.BattleSpawns.size(), 10u);
    EXPECT_EQ(map.Spawns[0], (OfflineSpawn{Vector3(-15.0f, 0.02f, 12.0f), 0.5f}));
    EXPECT_EQ(map.Spawns[1].Yaw, 0.0f);
    EXPECT_EQ(map.FfaSpawns[5].Position, Vector3(0.0f, 0.02f, -12.0f));
    EXPECT_EQ(map.BattleSpawns[9].Position, Vector3(12.0f, 0.02f, 16.0f));
    EXPECT_EQ(map.Pickup, Vector3(0.0f, 0.52f, 6.0f));
}

TEST_F(OfflineMapTest, PracticeAndUnknownMapsAreRefused)
{
    // A valid document is in place, so the refusal comes from the id and not from a missing
    // offline-maps.json.
    WriteEntry();
    for (const char* id : {"practice", "kitchen"}) {
        try {
            OfflineMap map(id, folder_.Path());
            ADD_FAILURE() << id;
        } catch (const InvalidArgumentError& error) {
            EXPECT_STREQ(error.what(), "Offline map: practice, living, bedroom or garden");
        }
    }
}

TEST_F(OfflineMapTest, RuptureMapsReadNoEntry)
{
    // No offline-maps.json is written here, so loading succeeds only if this map never asks for
    // it. Its lists stay empty and the pickup stays at zero.
    testing::WriteJson(folder_ / "rupture-void.json", *testing::MapJson("rupture-void", "v", 40, {}));
    const OfflineMap map("rupture-void", folder_.Path());
    EXPECT_EQ(map.Map.Id, "rupture-void");
    EXPECT_TRUE(map.Spawns.empty());
    EXPECT_TRUE(map.FfaSpawns.empty());
    EXPECT_TRUE(map.BattleSpawns.empty());
    EXPECT_EQ(map.Pickup, Vector3::Zero);
}

TEST_F(OfflineMapTest, EntryMustExistAndMatchThePhysics)
{
    // This check has to come first, while the folder still has no offline-maps.json. Next the
    // document exists but has no entry for "living", and last the entry exists but its revision r0
    // differs from the map's r1. Each stage gives its own kind of error.
    EXPECT_THROW(OfflineMap("living", folder_.Path()), IoError);
    Files::WriteAllText(folder_ / "offline-maps.json", R"({"maps":[{"id":"garden"}]})");
    EXPECT_THROW(OfflineMap("living", folder_.Path()), InvalidOperationError);
    WriteEntry([](JsonNode& entry) { entry.Set("physicsRevision", "r0"); });
    EXPECT_EQ(Failure(), "Offline spawns do not match map physics");
}

TEST_F(OfflineMapTest, FirstOfTwoEntriesWins)
{
    JsonPtr maps = JsonNode::Array();
    // An entry for another map is skipped, whatever its revision. Of the two for "living" only the
    // first matches r1, so taking the last one would throw.
    maps->Push(Entry("garden", "other"));
    maps->Push(Entry("living", "r1"));
    JsonPtr second = Entry("living", "r0");
    maps->Push(std::move(second));
    JsonPtr document = JsonNode::Object();
    document->Set("maps", std::move(maps));
    testing::WriteJson(folder_ / "offline-maps.json", *document);
    EXPECT_NO_THROW(OfflineMap("living", folder_.Path()));
}

TEST_F(OfflineMapTest, SpawnChecksInOrder)
{
    struct Row {
        const char* Name;
        std::function<void(JsonNode&)> Edit;
        const char* Error;
    };
    const auto resize = [](const char* list, int count, float z) {
        return [=](JsonNode& entry) { entry.Set(list, SpawnList(count, z)); };
    };
    const auto place = [](const char* list, std::size_t index, JsonPtr (*make)()) {
        return [=](JsonNode& entry) {
            JsonNode& spawn = *entry.Get(list)->At(index);
            JsonPtr replacement = make();
            // Members are laid over the existing spawn one by one, and cloned because the
            // replacement they belong to is local to this edit.
            for (const JsonMember& member : replacement->Members()) spawn.Set(member.Name, member.Value->Clone());
        };
    };
    // The box ends at 2, so X = 2.7 leaves 0.7 and is refused, while 2.79 leaves 0.79 and passes.
    // At the edge, 20 - 19.3 = 0.7 is refused as well. A yaw of 1e39 is a valid double but exceeds
    // the largest float, about 3.4e38.
    const Row rows[] = {
        {"six practice spawns", resize("spawns", 6, 12.0f), "Unsafe offline spawns"},
        {"four practice spawns", resize("spawns", 4, 12.0f), "Unsafe offline spawns"},
        {"five FFA spawns", resize("ffaSpawns", 5, -12.0f), "Unsafe FFA spawns"},
        {"five battle spawns", resize("battleSpawns", 5, 16.0f), "Unsafe team spawns"},
        {"no battle list", [](JsonNode& entry) { entry.Remove("battleSpawns"); }, "Unsafe team spawns"},
        {"inside the box", place("spawns", 2, [] { return Spawn(0.5f, 0.5f); }), "Unsafe offline spawns"},
        {"within clearance of the box", place("ffaSpawns", 0, [] { return Spawn(2.7f, 0.0f); }), "Unsafe FFA spawns"},
        {"just clear of the box", place("ffaSpawns", 0, [] { return Spawn(2.79f, 0.0f); }), "(no error)"},
        {"within clearance of the edge", place("battleSpawns", 3, [] { return Spawn(19.3f, 0.0f); }),
         "Unsafe team spawns"},
        {"yaw beyond float", place("battleSpawns", 3, [] { return Spawn(0.0f, 10.0f, 1e39); }), "Unsafe team spawns"},
        {"pickup in the box",
         [](JsonNode& entry) {
             entry.Get("pickup")->Set("x", 1.0f);
             entry.Get("pickup")->Set("z", 1.0f);
         },
         "Unsafe offline spawns"},
        {"pickup missing is the origin, inside the box", [](JsonNode& entry) { entry.Remove("pickup"); },
         "Unsafe offline spawns"},
        {"practice reported before battle",
         [&](JsonNode& entry) {
             // The battle list is broken first and the practice list second, so the expected
             // message shows that the order of the checks decides, not the order of the edits.
             resize("battleSpawns", 3, 16.0f)(entry);
             resize("spawns", 3, 12.0f)(entry);
         },
         "Unsafe offline spawns"},
    };
    for (const Row& row : rows) {
        WriteEntry(row.Edit);
        EXPECT_EQ(Failure(), row.Error) << row.Name;
    }
}

} // namespace
} // namespace kitmoor

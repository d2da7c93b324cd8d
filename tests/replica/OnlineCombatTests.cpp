/*
 * Checks how OnlineCombat turns server snapshots into what the player sees and hears: counters,
 * notices, bursts, graves and sound cues. Small builders make the JSON for events, players and
 * projectiles, Snapshot wraps them, and the tests then read the public lists or empty the cue
 * queue. Most rules sit in one table of cases, while grave heights and list limits are tested
 * through direct calls. Time is passed in as plain milliseconds, so expiry needs no real clock.
 */
#include "shared/replica/OnlineCombat.h"

#include "shared/online/OnlinePowerups.h"
#include "tests/fixtures/Obstacles.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace kitmoor {
namespace {

// The id is a double, as JSON numbers are, so a test can also give values far beyond the integer
// range.
JsonPtr Event(std::string_view type, double id)
{
    JsonPtr event = JsonNode::Object();
    event->Set("type", type);
    event->Set("id", id);
    return event;
}

JsonPtr Player(std::string_view id, bool disabled, float x = 0.0f, float yaw = 0.0f)
{
    JsonPtr player = JsonNode::Object();
    player->Set("id", id).Set("disabled", disabled).Set("x", x).Set("y", 0.0f).Set("z", 0.0f).Set("yaw", yaw);
    return player;
}

// The vectors come in by value and are emptied by the moves. All three arrays are set even when
// empty. Tests pass the result on as a raw pointer, which stays valid because the temporary lives
// until the end of the calling statement.
JsonPtr Snapshot(std::vector<JsonPtr> events, std::vector<JsonPtr> players = {}, std::vector<JsonPtr> projectiles = {})
{
    JsonPtr snapshot = JsonNode::Object();
    const auto array = [](std::vector<JsonPtr>& items) {
        JsonPtr node = JsonNode::Array();
        for (JsonPtr& item : items) node->Push(std::move(item));
        return node;
    };
    snapshot->Set("events", array(events));
    snapshot->Set("players", array(players));
    snapshot->Set("projectiles", array(projectiles));
    return snapshot;
}

JsonPtr Projectile(std::string_view owner, std::string_view id, double sourceSeq)
{
    JsonPtr projectile = JsonNode::Object();
    projectile->Set("ownerId", owner).Set("id", id).Set("sourceSeq", sourceSeq).Set("x", 1.0f).Set("y", 1.0f).Set("z", 1.0f);
    return projectile;
}

// Takes the cues out oldest first, so a second call in a row returns nothing and a check has to
// compare the whole list at once.
std::vector<FeedbackKind> Drain(OnlineCombat& combat)
{
    std::vector<FeedbackKind> kinds;
    while (auto cue = combat.Feedback.TryDequeue()) kinds.push_back(cue->Kind);
    return kinds;
}

// The default world is made anew on each call, so combats share no obstacles unless a test passes
// a world in. The two records supply the names used in notices, YO and RIVAL.
OnlineCombat MakeCombat(bool rupture = false, std::shared_ptr<PhysicsWorld> world = std::make_shared<PhysicsWorld>())
{
    std::unordered_map<std::string, JsonPtr> records;
    for (const char* id : {"me", "rival"}) {
        JsonPtr record = JsonNode::Object();
        record->Set("id", id).Set("name", std::string(id) == "me" ? "YO" : "RIVAL");
        records.emplace(id, std::move(record));
    }
    return OnlineCombat("me", std::move(world), std::move(records), rupture);
}

std::vector<std::string> Texts(const OnlineCombat& combat)
{
    std::vector<std::string> texts;
    for (const CombatNotice& notice : combat.Notices) texts.push_back(notice.Text);
    return texts;
}

// Act feeds a new combat and Check reads what it left behind. Rupture stands last with a default,
// so cases outside that mode can leave it out.
struct CombatCase {
    const char* Name;
    std::function<void(OnlineCombat&)> Act;
    std::function<void(OnlineCombat&)> Check;
    bool Rupture = false;
};

JsonPtr Elimination(double id, std::string_view killer, std::string_view victim)
{
    JsonPtr event = Event("elimination", id);
    event->Set("killerId", killer).Set("victimId", victim);
    return event;
}

TEST(OnlineCombat, EventsPlayersAndShotsAsTheTableGives)
{
    const std::vector<CombatCase> cases = {
        {"missing, zero and repeated ids are ignored",
         [](OnlineCombat& c) {
             // Of the four events only the first 7 counts: a missing id and 0 are not accepted,
             // and 7 is still remembered when the second snapshot repeats it.
             JsonPtr noId = JsonNode::Object();
             noId->Set("type", "chase-overload");
             std::vector<JsonPtr> first;
             first.push_back(std::move(noId));
             first.push_back(Event("chase-overload", 0));
             first.push_back(Event("chase-overload", 7));
             c.Snapshot(Snapshot(std::move(first)).get(), true, 0);
             std::vector<JsonPtr> second;
             second.push_back(Event("chase-overload", 7));
             c.Snapshot(Snapshot(std::move(second)).get(), true, 10);
         },
         [](OnlineCombat& c) { EXPECT_EQ(c.ChaseOverloads, 1); }},
        {"ids more than 2,048 below the highest are forgotten",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             // 5000 sets the window, whose lower end is 5000 - 2048 = 2952. So 2951 is dropped as
             // too old, 2952 still counts, and the total is 2. The highest id comes first, or the
             // limit would not yet apply to the others.
             events.push_back(Event("chase-overload", 5000));
             events.push_back(Event("chase-overload", 2951));
             events.push_back(Event("chase-overload", 2952));
             c.Snapshot(Snapshot(std::move(events)).get(), false, 0);
         },
         [](OnlineCombat& c) { EXPECT_EQ(c.ChaseOverloads, 2); }},
        {"a huge id saturates instead of overflowing",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             // Both values are clamped to the same largest id, so the second is taken for a repeat
             // of the first and the count stays 1.
             events.push_back(Event("chase-overload", 1e300));
             events.push_back(Event("chase-overload", std::numeric_limits<double>::max()));
             c.Snapshot(Snapshot(std::move(events)).get(), false, 0);
         },
         [](OnlineCombat& c) { EXPECT_EQ(c.ChaseOverloads, 1); }},
        {"a projectile in ten snapshots makes one fire cue",
         [](OnlineCombat& c) {
             // The same owner and id come back every 33 ms, as they do for a projectile in flight;
             // the shot is remembered and sounds at first sight alone.
             for (int i = 0; i < 10; ++i) {
                 std::vector<JsonPtr> projectiles;
                 projectiles.push_back(Projectile("rival", "p1", 4));
                 c.Snapshot(Snapshot({}, {}, std::move(projectiles)).get(), true, i * 33.0);
             }
         },
         [](OnlineCombat& c) { EXPECT_EQ(Drain(c), std::vector<FeedbackKind>{FeedbackKind::Fire}); }},
        {"an impact of an unseen shot gives fire, then impact; a seen one only impact",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             JsonPtr impact = Event("projectile-impact", 1);
             // No projectile was seen for sourceSeq 9, so the impact first supplies the missing
             // fire cue. The second impact names the same shot and adds no other fire.
             impact->Set("ownerId", "me").Set("targetId", "rival").Set("sourceSeq", 9.0).Set("damaged", true);
             events.push_back(std::move(impact));
             JsonPtr again = Event("projectile-impact", 2);
             again->Set("ownerId", "me").Set("targetId", "rival").Set("sourceSeq", 9.0).Set("absorbed", true);
             events.push_back(std::move(again));
             c.Snapshot(Snapshot(std::move(events)).get(), true, 1234);
         },
         [](OnlineCombat& c) {
             EXPECT_EQ(Drain(c), (std::vector<FeedbackKind>{FeedbackKind::Fire, FeedbackKind::Impact, FeedbackKind::Shield}));
             // Both impacts are counted, but LocalHits rises just for the one that did damage. The
             // hit time is the snapshot's 1234, and the hurt time keeps its starting -10000
             // because the local player was not the target.
             EXPECT_EQ(c.ProjectileImpacts, 2);
             EXPECT_EQ(c.LocalHits, 1);
             EXPECT_EQ(c.LastLocalHitAt, 1234);
             EXPECT_EQ(c.LastLocalHurtAt, -10000);
             EXPECT_EQ(c.Bursts.at(1).Color, Color(78, 227, 218));
         }},
        {"in rupture only an elimination places a grave",
         [](OnlineCombat& c) {
             // Being disabled places no grave and sounds nothing in this mode. The later
             // elimination carries no position and its snapshot lists no players, so the replica
             // must place the grave from what it already holds.
             std::vector<JsonPtr> players;
             players.push_back(Player("rival", true));
             c.Snapshot(Snapshot({}, std::move(players)).get(), true, 0);
             EXPECT_TRUE(c.Graves.empty());
             std::vector<JsonPtr> events;
             events.push_back(Elimination(1, "me", "rival"));
             c.Snapshot(Snapshot(std::move(events)).get(), true, 10);
         },
         [](OnlineCombat& c) {
             ASSERT_EQ(c.Graves.size(), 1u);
             EXPECT_EQ(c.Graves[0].OwnerId, "rival");
             EXPECT_EQ(Drain(c), (std::vector<FeedbackKind>{FeedbackKind::Explosion, FeedbackKind::Tombstone}));
             EXPECT_EQ(c.Bursts.at(0).Position.Y, 0.3f);
         },
         true},
        {"one grave and one count per disable, a new grave after a respawn",
         [](OnlineCombat& c) {
             // Changes count, not snapshots: the first true is a disable, the false a respawn and
             // the last true a second disable. That gives 2 graves, 2 disables and 1 respawn, and
             // the single burst goes with the respawn.
             for (bool disabled : {true, true, true, false, true}) {
                 std::vector<JsonPtr> players;
                 players.push_back(Player("me", disabled));
                 c.Snapshot(Snapshot({}, std::move(players)).get(), false, 0);
             }
         },
         [](OnlineCombat& c) {
             EXPECT_EQ(c.Graves.size(), 2u);
             EXPECT_EQ(c.LocalDisables, 2);
             EXPECT_EQ(c.LocalRespawns, 1);
             ASSERT_EQ(c.Bursts.size(), 1u);
             EXPECT_EQ(c.Bursts[0].Color, Color(78, 227, 218));
         }},
        {"six notices keep the last four",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             // Odd i is YO and even i RIVAL. With room for four, notices 1 and 2 drop out and 3 to
             // 6 stay, the last with the text for an elimination.
             for (int i = 1; i <= 6; ++i) {
                 JsonPtr event = Event("rupture-fall", i);
                 event->Set("playerId", i % 2 ? "me" : "rival").Set("eliminated", i == 6);
                 events.push_back(std::move(event));
             }
             c.Snapshot(Snapshot(std::move(events)).get(), false, 0);
         },
         [](OnlineCombat& c) {
             EXPECT_EQ(Texts(c), (std::vector<std::string>{"YO / FUSIBLE PERDIDO", "RIVAL / FUSIBLE PERDIDO",
                                                           "YO / FUSIBLE PERDIDO", "RIVAL / ELIMINADO"}));
         }},
        {"a notice lives 5,000 ms and a 0.5 s burst 500 ms",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             JsonPtr impact = Event("projectile-impact", 1);
             impact->Set("ownerId", "rival").Set("targetId", "me").Set("damaged", true);
             events.push_back(std::move(impact));
             events.push_back(Event("rupture-phase", 2));
             // Everything is stamped 1000. The burst runs to 1500 and the notice to 6000; both are
             // still there exactly on the limit and gone just after it, at 1500.5 and 6001.
             c.Snapshot(Snapshot(std::move(events)).get(), false, 1000);
             c.Tick(1500);
             EXPECT_EQ(c.Bursts.size(), 1u);
             EXPECT_EQ(c.LastLocalHurtAt, 1000);
             c.Tick(1500.5);
             EXPECT_TRUE(c.Bursts.empty());
             c.Tick(6000);
             EXPECT_EQ(c.Notices.size(), 1u);
             c.Tick(6001);
         },
         [](OnlineCombat& c) { EXPECT_TRUE(c.Notices.empty()); }},
        {"rupture phases by name, unknown ones waiting",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             JsonPtr collapse = Event("rupture-phase", 1);
             collapse->Set("phase", "collapse");
             events.push_back(std::move(collapse));
             JsonPtr other = Event("rupture-phase", 2);
             // A phase with no text of its own falls back to ESPERANDO instead of being dropped,
             // so a new phase name from the server still shows a notice.
             other->Set("phase", "nonsense");
             events.push_back(std::move(other));
             c.Snapshot(Snapshot(std::move(events)).get(), true, 0);
         },
         [](OnlineCombat& c) {
             EXPECT_EQ(Texts(c), (std::vector<std::string>{"SE DERRUMBA", "ESPERANDO"}));
             EXPECT_TRUE(Drain(c).empty());
         }},
        {"an initial chase tag shows but neither counts nor cues",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             JsonPtr tag = Event("chase-tag", 1);
             // With initial set, the burst and the notice still name the pursued player, while the
             // tag count and the cue queue stay untouched.
             tag->Set("pursuedId", "me").Set("initial", true);
             events.push_back(std::move(tag));
             c.Snapshot(Snapshot(std::move(events)).get(), true, 0);
         },
         [](OnlineCombat& c) {
             EXPECT_EQ(c.ChaseTags, 0);
             EXPECT_TRUE(Drain(c).empty());
             EXPECT_EQ(c.Bursts.size(), 1u);
             EXPECT_EQ(Texts(c), std::vector<std::string>{"PERSEGUIDO: YO"});
         }},
        {"a killer who is no player is the arena",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             // No record exists for the id arena, so the text says ESCENARIO in its place, while
             // the victim is named from its record.
             events.push_back(Elimination(1, "arena", "me"));
             c.Snapshot(Snapshot(std::move(events)).get(), false, 0);
         },
         [](OnlineCombat& c) { EXPECT_EQ(Texts(c), std::vector<std::string>{"ESCENARIO / KO / YO"}); }},
        {"powerups of the local player only give notices",
         [](OnlineCombat& c) {
             std::vector<JsonPtr> events;
             // Each of the three events gives a burst. The local activation adds a notice and a
             // cue, the rival's pickup neither, and the local shockwave a cue but no notice.
             JsonPtr mine = Event("powerup-activate", 1);
             mine->Set("playerId", "me").Set("powerup", 2);
             events.push_back(std::move(mine));
             JsonPtr theirs = Event("powerup-pickup", 2);
             theirs->Set("playerId", "rival");
             events.push_back(std::move(theirs));
             JsonPtr wave = Event("powerup-shockwave", 3);
             wave->Set("ownerId", "me");
             events.push_back(std::move(wave));
             c.Snapshot(Snapshot(std::move(events)).get(), true, 0);
         },
         [](OnlineCombat& c) {
             EXPECT_EQ(Texts(c), std::vector<std::string>{"BURBUJA ACTIVADA"});
             EXPECT_EQ(Drain(c), (std::vector<FeedbackKind>{FeedbackKind::Activate, FeedbackKind::Shockwave}));
             ASSERT_EQ(c.Bursts.size(), 3u);
             EXPECT_EQ(c.Bursts[1].Color, Color(255, 231, 87));
             EXPECT_TRUE(c.Bursts[2].Shockwave);
             EXPECT_EQ(c.Bursts[2].Color, OnlinePowerups::Color(OnlinePowerups::Wave));
         }},
    };
    // Cases share nothing, as each gets a new combat; that is why event ids can start at 1 again.
    for (const CombatCase& test : cases) {
        SCOPED_TRACE(test.Name);
        OnlineCombat combat = MakeCombat(test.Rupture);
        test.Act(combat);
        test.Check(combat);
    }
}

// The grave is asked for at height 0. A box top at 0.1 is near enough to carry it, so it rests at
// 0.1; a top at 1.0 is too high above the point and the grave stays at 0.
TEST(OnlineCombat, GraveRestsOnABoxTopOnlyJustBelowThePoint)
{
    for (const auto& [top, expected] : {std::pair{1.0f, 0.0f}, std::pair{0.1f, 0.1f}}) {
        auto world = std::make_shared<PhysicsWorld>();
        world->Obstacles.push_back(testing::Box(-1, -1, 1, 1, 0.0f, top));
        OnlineCombat combat = MakeCombat(false, world);
        combat.Grave("rival", Vector3(0, 0, 0), 0.5f);
        // The rival already has a grave and has not respawned, so this call must neither add one
        // nor move the first.
        combat.Grave("rival", Vector3(5, 0, 5), 0.5f);
        ASSERT_EQ(combat.Graves.size(), 1u);
        EXPECT_EQ(combat.Graves[0].Position.Y, expected);
        EXPECT_EQ(combat.Graves[0].Yaw, 0.5f);
    }
}

TEST(OnlineCombat, ListsAndWindowsStayBounded)
{
    OnlineCombat combat = MakeCombat();
    for (int i = 0; i < 30; ++i) {
        combat.Grave("p" + std::to_string(i), Vector3(), 0.0f);
        combat.Shot("rival", std::to_string(i), true, Vector3());
    }
    EXPECT_EQ(combat.Graves.size(), OnlineCombat::MaxGraves);
    // Thirty owners asked for a grave each. With p6 in front, p0 to p5 were dropped and the 24
    // newest remain.
    EXPECT_EQ(combat.Graves.front().OwnerId, "p6");
    EXPECT_EQ(combat.Feedback.Count(), FeedbackQueue::Capacity - 2);
    // Passing false records a shot without a cue. Ids 0 to 4096 make 4,097 shots, one more than
    // the window holds, so "0" has fallen out while "4096" is still known. The queue had room for
    // two more cues, so a rise of exactly one can be seen.
    for (int i = 30; i < 4096 + 1; ++i) combat.Shot("rival", std::to_string(i), false, Vector3());
    combat.Shot("rival", "0", true, Vector3()); // forgotten: fires again
    combat.Shot("rival", "4096", true, Vector3());
    EXPECT_EQ(combat.Feedback.Count(), FeedbackQueue::Capacity - 1);
}

} // namespace
} // namespace kitmoor

/*
 * Checks how the local player's powerup display is derived from a match snapshot: the held kind,
 * its reveal countdown, the running effects, the homing target and the warning of an incoming
 * shot. From applies one snapshot to a fresh object and Me wraps extra members into a snapshot
 * with one player, so many tests are tables of JSON against expected fields. Tests that apply a
 * second snapshot to the same object separate two outcomes: one with nothing to show empties the
 * earlier state, while a refused one leaves it standing.
 */
#include "shared/online/OnlinePowerups.h"
#include "support/Json.h"
#include "tests/network/WireOutcome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// The parsed tree is a temporary that is gone once the Snapshot statement ends, so a field that
// pointed into it would dangle in the tests.
OnlinePowerups From(const std::string& snapshot, const char* local = "me")
{
    OnlinePowerups powerups;
    powerups.Snapshot(JsonReader::Parse(snapshot).get(), local);
    return powerups;
}

// The members are pasted straight after the id, so a non-empty argument must begin with a comma:
// ,"powerupHeld":0 gives {"players":[{"id":"me","powerupHeld":0}]}.
std::string Me(const std::string& members) { return R"({"players":[{"id":"me")" + members + "}]}"; }

TEST(OnlinePowerups, HeldPowerupWaitsForItsReveal)
{
    struct Row {
        const char* Members;
        int Held;
        float Reveal;
    };
    // Held stays 0 while the reveal timer is above zero, and a negative timer reads as 0.
    // Fractions are cut, so 4.7 gives kind 4. A value outside 1 to 4 means nothing is held, and
    // that includes 1e300.
    const Row rows[] = {{R"(,"powerupHeld":3,"powerupRevealTimer":0.4)", 0, 0.4f},
                        {R"(,"powerupHeld":3,"powerupRevealTimer":0)", 3, 0.0f},
                        {R"(,"powerupHeld":3,"powerupRevealTimer":-2)", 3, 0.0f},
                        {R"(,"powerupHeld":4.7)", 4, 0.0f},
                        {R"(,"powerupHeld":7)", 0, 0.0f},
                        {R"(,"powerupHeld":0)", 0, 0.0f},
                        {R"(,"powerupHeld":-1)", 0, 0.0f},
                        {R"(,"powerupHeld":1e300)", 0, 0.0f}};
    for (const Row& row : rows) {
        const OnlinePowerups powerups = From(Me(row.Members));
        EXPECT_EQ(powerups.Held, row.Held) << row.Members;
        EXPECT_EQ(powerups.RevealTimer, row.Reveal) << row.Members;
    }
}

TEST(OnlinePowerups, ActiveEffectsInTimerOrder)
{
    const OnlinePowerups powerups =
        From(Me(R"(,"homingAmmoTimer":1.5,"powerupShieldTimer":0,"nitroOverchargeTimer":2.5)"));
    // The nitro effect comes first although the snapshot names homing first, so the order follows
    // the kind and not the JSON. The shield at 0 is not listed.
    EXPECT_EQ(powerups.Active, (std::vector<ActivePowerup>{{1, 2.5f}, {4, 1.5f}}));
    EXPECT_EQ(powerups.Active[0].ToString(), "ActivePowerup { Kind = 1, Remaining = 2.5 }");
    EXPECT_EQ((ActivePowerup{4, 0.1f}).ToString(), "ActivePowerup { Kind = 4, Remaining = 0.1 }");
    // Equality here treats two NaN timers as equal, unlike the float operator, and still takes 0
    // and -0 as the same.
    EXPECT_EQ((ActivePowerup{2, NAN}), (ActivePowerup{2, NAN}));
    EXPECT_EQ((ActivePowerup{2, 0.0f}), (ActivePowerup{2, -0.0f}));
    EXPECT_NE((ActivePowerup{2, 1.0f}), (ActivePowerup{3, 1.0f}));
}

TEST(OnlinePowerups, NothingShowsForAnAbsentOrDisabledPlayerOrAFinishedMatch)
{
    const std::string full = R"(,"powerupHeld":2,"nitroOverchargeTimer":2)";
    // In turn: the player is missing from the list, is disabled, is in a finished match, or there
    // is no player list at all. The middle two still carry a held powerup and a running effect,
    // which must be ignored.
    const std::string cases[] = {
        R"({"players":[{"id":"other","powerupHeld":2}]})",
        R"({"players":[{"id":"me","disabled":true)" + full + "}]}",
        R"({"players":[{"id":"me")" + full + R"(}],"matchState":{"finished":true}})",
        R"({})",
    };
    for (const std::string& snapshot : cases) {
        OnlinePowerups powerups = From(Me(full));
        // The object must hold something before the second snapshot; otherwise the empty fields
        // below would prove nothing.
        ASSERT_EQ(powerups.Held, 2);
        powerups.Snapshot(JsonReader::Parse(snapshot).get(), "me");
        EXPECT_EQ(powerups.Held, 0) << snapshot;
        EXPECT_TRUE(powerups.Active.empty()) << snapshot;
        EXPECT_EQ(powerups.Target, "") << snapshot;
    }
}

TEST(OnlinePowerups, HomingTargetMustBeAnotherLivePlayer)
{
    struct Row {
        const char* Snapshot;
        const char* Target;
    };
    // The first row skips an entry that belongs to another player. The next three give no target
    // because it is disabled, absent from the players, or the player itself. With two entries for
    // the same player the first wins, giving b. Without a homing timer there is no target, and an
    // object in place of the list is tolerated.
    const Row rows[] = {
        {R"({"players":[{"id":"me","homingAmmoTimer":1},{"id":"b"}],)"
         R"("matchState":{"powerupTargets":[{"playerId":"x","targetId":"me"},{"playerId":"me","targetId":"b"}]}})",
         "b"},
        {R"({"players":[{"id":"me","homingAmmoTimer":1},{"id":"b","disabled":true}],)"
         R"("matchState":{"powerupTargets":[{"playerId":"me","targetId":"b"}]}})",
         ""},
        {R"({"players":[{"id":"me","homingAmmoTimer":1}],"matchState":{"powerupTargets":[{"playerId":"me","targetId":"gone"}]}})",
         ""},
        {R"({"players":[{"id":"me","homingAmmoTimer":1}],"matchState":{"powerupTargets":[{"playerId":"me","targetId":"me"}]}})",
         ""},
        {R"({"players":[{"id":"me","homingAmmoTimer":1},{"id":"b"},{"id":"c"}],)"
         R"("matchState":{"powerupTargets":[{"playerId":"me","targetId":"b"},{"playerId":"me","targetId":"c"}]}})",
         "b"},
        {R"({"players":[{"id":"me"},{"id":"b"}],"matchState":{"powerupTargets":[{"playerId":"me","targetId":"b"}]}})", ""},
        {R"({"players":[{"id":"me","homingAmmoTimer":1},{"id":"b"}],"matchState":{"powerupTargets":{}}})", ""},
    };
    for (const Row& row : rows) EXPECT_EQ(From(row.Snapshot).Target, row.Target) << row.Snapshot;
}

TEST(OnlinePowerups, IncomingHomingIsAGuidedShotOfAnotherPlayer)
{
    struct Row {
        const char* Projectiles;
        bool Incoming;
    };
    // A shot counts when it is guided, aimed at the local player and owned by someone else. The
    // last row shows that the search goes on past a shot that does not match.
    const Row rows[] = {
        {R"([{"guided":true,"homingTargetId":"me","ownerId":"b"}])", true},
        {R"([{"guided":true,"homingTargetId":"me","ownerId":"me"}])", false},
        {R"([{"guided":false,"homingTargetId":"me","ownerId":"b"}])", false},
        {R"([{"guided":true,"homingTargetId":"c","ownerId":"b"}])", false},
        {R"([{"guided":true,"homingTargetId":"c","ownerId":"b"},{"guided":true,"homingTargetId":"me","ownerId":"c"}])", true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(From(R"({"players":[{"id":"me"}],"projectiles":)" + std::string(row.Projectiles) + "}").IncomingHoming,
                  row.Incoming)
            << row.Projectiles;
}

// The timers it reads as floats; "powerupHeld" is an integer, saturated.
TEST(OnlinePowerups, TimersBeyondFloatRangeAreRefusedAndLeaveTheState)
{
    for (const char* key : {"powerupRevealTimer", "nitroOverchargeTimer", "powerupShieldTimer", "homingAmmoTimer"}) {
        // Both values fit a double but lie beyond the largest float, about 3.4e38, so the refusal
        // comes from narrowing.
        for (const char* value : {"1e39", "-1e39"}) {
            OnlinePowerups powerups = From(Me(R"(,"powerupHeld":2,"powerupShieldTimer":1.5)"));
            const std::string snapshot = Me(std::string(R"(,"powerupHeld":3,")") + key + "\":" + value);
            EXPECT_EQ(testing::WireOutcome([&] { powerups.Snapshot(JsonReader::Parse(snapshot).get(), "me"); }),
                      std::string("InvalidData: Expected numeric ") + key)
                << snapshot;
            // The refused snapshot carried a valid powerupHeld of 3, so the old 2 shows that no
            // field is stored before the timers have been checked.
            EXPECT_EQ(powerups.Held, 2) << snapshot;
            EXPECT_EQ(powerups.Active, (std::vector<ActivePowerup>{{OnlinePowerups::Bubble, 1.5f}})) << snapshot;
        }
    }
}

TEST(OnlinePowerups, ClearGivesTheEmptyState)
{
    OnlinePowerups powerups = From(Me(R"(,"powerupHeld":1,"homingAmmoTimer":1)"));
    // The snapshot above yields neither an incoming shot nor a target, so both are set by hand to
    // give Clear something to reset.
    powerups.IncomingHoming = true;
    powerups.Target = "b";
    powerups.Clear();
    EXPECT_EQ(powerups.Held, 0);
    EXPECT_EQ(powerups.RevealTimer, 0.0f);
    EXPECT_TRUE(powerups.Active.empty());
    EXPECT_EQ(powerups.Target, "");
    EXPECT_FALSE(powerups.IncomingHoming);
}

TEST(OnlinePowerups, NameOfEachKind)
{
    // The index is the kind; 0, 5 and -1 lie outside 1 to 4 and share the name for none.
    const char* names[] = {"VACIO", "SOBRECARGA", "BURBUJA", "ONDA", "TELEDIRIGIDOS", "VACIO"};
    for (int kind = 0; kind <= 5; ++kind) EXPECT_EQ(OnlinePowerups::Name(kind), names[kind]) << kind;
    EXPECT_EQ(OnlinePowerups::Name(-1), "VACIO");
}

} // namespace
} // namespace kitmoor

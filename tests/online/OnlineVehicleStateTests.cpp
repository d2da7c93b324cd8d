/*
 * Checks the three steps that bring a server's player into a car: Configure sets collider, spawn
 * and team, Apply copies the changing state of a snapshot, and Interpolate blends two such cars
 * for a moment between them. The helpers build the JSON for a case, run a step and compare Vehicle
 * members, often from tables keyed by member name. One rule is shared by Apply and Configure: a
 * number beyond float range refuses the whole player, and the car members compared afterwards
 * still hold their old values.
 */
#include "shared/online/OnlineVehicleState.h"
#include "support/Errors.h"
#include "support/Json.h"
#include "tests/network/WireOutcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {
namespace {

JsonPtr Parse(const std::string& text) { return JsonReader::Parse(text); }

// The car is taken by value, so a caller's starting car stays as it was and can serve several
// rows. Exceptions pass through, which the refusal checks rely on.
Vehicle Applied(const std::string& player, Vehicle vehicle = Vehicle())
{
    OnlineVehicleState::Apply(vehicle, Parse(player).get());
    return vehicle;
}

TEST(OnlineVehicleStateApply, EverySnapshotKeyLandsOnItsMember)
{
    // Member returns a double because the table mixes many float members; widening a float is
    // exact, so the comparison stays exact as well.
    struct Row {
        const char* Key;
        std::function<double(const Vehicle&)> Member;
    };
    // Many keys differ from the member they fill, such as impactCooldown and WallHitCooldown, so
    // this table is the record of the pairing. Spins given as pitch, yaw and roll land on X, Y and
    // Z in that order. bodyContactTipX has no row, since the text built below already holds that
    // key.
    const Row rows[] = {
        {"x", [](const Vehicle& v) { return v.Position.X; }},
        {"y", [](const Vehicle& v) { return v.Position.Y; }},
        {"z", [](const Vehicle& v) { return v.Position.Z; }},
        {"vx", [](const Vehicle& v) { return v.Velocity.X; }},
        {"vy", [](const Vehicle& v) { return v.Velocity.Y; }},
        {"vz", [](const Vehicle& v) { return v.Velocity.Z; }},
        {"yaw", [](const Vehicle& v) { return v.Yaw; }},
        {"pitch", [](const Vehicle& v) { return v.Pitch; }},
        {"roll", [](const Vehicle& v) { return v.Roll; }},
        {"angularX", [](const Vehicle& v) { return v.AngularVelocity.X; }},
        {"angularY", [](const Vehicle& v) { return v.AngularVelocity.Y; }},
        {"angularZ", [](const Vehicle& v) { return v.AngularVelocity.Z; }},
        {"aimX", [](const Vehicle& v) { return v.AimDirection.X; }},
        {"aimY", [](const Vehicle& v) { return v.AimDirection.Y; }},
        {"aimZ", [](const Vehicle& v) { return v.AimDirection.Z; }},
        {"uprightness", [](const Vehicle& v) { return v.Uprightness; }},
        {"groundHeight", [](const Vehicle& v) { return v.GroundHeight; }},
        {"nitro", [](const Vehicle& v) { return v.Nitro; }},
        {"forwardSpeed", [](const Vehicle& v) { return v.ForwardSpeed; }},
        {"lateralSpeed", [](const Vehicle& v) { return v.LateralSpeed; }},
        {"skidAmount", [](const Vehicle& v) { return v.Skid; }},
        {"steer", [](const Vehicle& v) { return v.SteerState; }},
        {"throttle", [](const Vehicle& v) { return v.ThrottleState; }},
        {"distance", [](const Vehicle& v) { return v.Distance; }},
        {"topSpeedMultiplier", [](const Vehicle& v) { return v.TopSpeedMultiplier; }},
        {"airTime", [](const Vehicle& v) { return v.AirTime; }},
        {"lastAirTime", [](const Vehicle& v) { return v.LandedAirTime; }},
        {"impactCooldown", [](const Vehicle& v) { return v.WallHitCooldown; }},
        {"impactPitchVelocity", [](const Vehicle& v) { return v.ImpactSpin.X; }},
        {"impactYawVelocity", [](const Vehicle& v) { return v.ImpactSpin.Y; }},
        {"impactRollVelocity", [](const Vehicle& v) { return v.ImpactSpin.Z; }},
        {"jumpBufferTimer", [](const Vehicle& v) { return v.JumpBuffer; }},
        {"groundedGraceTimer", [](const Vehicle& v) { return v.CoyoteTime; }},
        {"airDodgeWindowTimer", [](const Vehicle& v) { return v.AirActionTime; }},
        {"airDodgeSpinTimer", [](const Vehicle& v) { return v.DodgeSpinTime; }},
        {"airDodgeImpactTimer", [](const Vehicle& v) { return v.DodgeTime; }},
        {"chaseInstability", [](const Vehicle& v) { return v.ChaseHeat; }},
        {"chasePressureHold", [](const Vehicle& v) { return v.ChaseHeatHold; }},
        {"chaseHitCooldown", [](const Vehicle& v) { return v.ChaseHitCooldown; }},
        {"chaseSlowTimer", [](const Vehicle& v) { return v.ChaseSlowTime; }},
        {"chaseNitroLockTimer", [](const Vehicle& v) { return v.ChaseNitroLockTime; }},
        {"ruptureInstability", [](const Vehicle& v) { return v.RuptureDamage; }},
        {"ruptureRespawnTimer", [](const Vehicle& v) { return v.RuptureRecoverTime; }},
        {"respawnTimer", [](const Vehicle& v) { return v.RespawnTime; }},
        {"invulnerableTimer", [](const Vehicle& v) { return v.DamageImmunityTime; }},
        {"nitroOverchargeTimer", [](const Vehicle& v) { return v.OverchargeTime; }},
        {"powerupShieldTimer", [](const Vehicle& v) { return v.ShieldTime; }},
        {"homingAmmoTimer", [](const Vehicle& v) { return v.HomingTime; }},
        {"collisionGhostTimer", [](const Vehicle& v) { return v.GhostTime; }},
        {"fireRecharge", [](const Vehicle& v) { return v.FireReload; }},
        {"bodyContactTipY", [](const Vehicle& v) { return v.TipAxis.Y; }},
    };
    for (const Row& row : rows) {
        // The tip and the recharge are read only beside their gate keys.
        const Vehicle vehicle = Applied(std::string(R"({"fireTokens":1,"bodyContactTipX":0,")") + row.Key + R"(":0.375})");
        // 0.375 is 3/8 and has an exact binary form, so it arrives unchanged through double and
        // float and can be compared with EXPECT_EQ.
        EXPECT_EQ(row.Member(vehicle), 0.375) << row.Key;
    }
}

TEST(OnlineVehicleStateApply, BooleansAndIntegers)
{
    // Integer members drop the fraction toward zero: 57.9 gives 57, 1.99 gives 1, and -2.9 gives
    // -2 where rounding down would give -3.
    const Vehicle v = Applied(
        R"({"grounded":true,"wheelsGrounded":true,"boosting":true,"airDodgeAvailable":true,"ruptureEliminated":true,)"
        R"("disabled":true,"respawnTimer":1,"health":57.9,"ruptureFuses":-2.9,"ruptureReachedPlatform":3,"fireTokens":1.99})");
    EXPECT_TRUE(v.Grounded && v.OnWheels && v.Boosting && v.AirActionReady && v.Eliminated && v.Disabled);
    EXPECT_EQ(v.Health, 57);
    EXPECT_EQ(v.Lives, -2);
    EXPECT_EQ(v.RuptureStage, 3);
    EXPECT_EQ(v.FireCharges, 1);
    // An empty player is applied over a car with all six flags set. Each ends up false, so a
    // missing flag means false and does not keep its old value.
    const Vehicle none = Applied("{}", v);
    EXPECT_FALSE(none.Grounded || none.OnWheels || none.Boosting || none.AirActionReady || none.Eliminated || none.Disabled);
}

TEST(OnlineVehicleStateApply, IntegersSaturateAtTheIntRange)
{
    struct Row {
        const char* Health;
        int Expected;
    };
    // The third and fourth rows lie one step outside the int range and stop at its ends, as 1e300
    // does. 1e400 is different: it does not fit a double either, and reads as 0 instead of
    // saturating.
    const Row rows[] = {{"1e300", std::numeric_limits<int>::max()},
                        {"-1e300", std::numeric_limits<int>::min()},
                        {"2147483648", std::numeric_limits<int>::max()},
                        {"-2147483649", std::numeric_limits<int>::min()},
                        {"1e400", 0}};
    for (const Row& row : rows) {
        // The same number goes to four members at once, so each integer key is held to the same
        // limits.
        const Vehicle v = Applied(std::string(R"({"health":)") + row.Health + R"(,"ruptureFuses":)" + row.Health +
                                  R"(,"ruptureReachedPlatform":)" + row.Health + R"(,"fireTokens":)" + row.Health + "}");
        EXPECT_EQ(v.Health, row.Expected) << row.Health;
        EXPECT_EQ(v.Lives, row.Expected) << row.Health;
        EXPECT_EQ(v.RuptureStage, row.Expected) << row.Health;
        EXPECT_EQ(v.FireCharges, row.Expected) << row.Health;
    }
}

TEST(OnlineVehicleStateApply, QuaternionIsNormalisedOrIdentity)
{
    // A quaternion of length zero has no direction to normalise, so the identity stands in. The
    // three angles come from their own keys and keep their values even though the orientation fell
    // back.
    const Vehicle zero = Applied(R"({"qx":0,"qy":0,"qz":0,"qw":0,"yaw":1.5,"pitch":0.25,"roll":-0.5})");
    EXPECT_EQ(zero.Orientation, Quaternion::Identity);
    EXPECT_EQ(zero.Yaw, 1.5f);
    EXPECT_EQ(zero.Pitch, 0.25f);
    EXPECT_EQ(zero.Roll, -0.5f);

    // qx, qy and qz are missing and count as zero, so this short quaternion already points the way
    // of the identity.
    const Vehicle tiny = Applied(R"({"qw":0.003})");
    EXPECT_EQ(tiny.Orientation, Quaternion::Identity);
    // The length is 2, so qy becomes 1. The missing qw counts as 0 and not as 1, otherwise the
    // result would be tilted toward the identity.
    const Vehicle doubled = Applied(R"({"qy":2,"yaw":0.1})");
    EXPECT_EQ(doubled.Orientation, Quaternion(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(doubled.Yaw, 0.1f); // never recomputed from the quaternion
}

TEST(OnlineVehicleStateApply, RespawnTimerRule)
{
    struct Row {
        const char* Player;
        float Expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A disabled car without a timer gets infinity, so counting down never brings it back; null is
    // treated like a missing key. An enabled car without a timer gets 0, and a number given is
    // used in either case.
    const Row rows[] = {{R"({"disabled":true})", inf},
                        {R"({"disabled":true,"respawnTimer":null})", inf},
                        {R"({"disabled":true,"respawnTimer":2.5})", 2.5f},
                        {R"({"disabled":false})", 0.0f},
                        {R"({"respawnTimer":null})", 0.0f},
                        {R"({"respawnTimer":1.25})", 1.25f}};
    Vehicle start;
    // The non-zero start shows that the old timer is replaced in each row, even when the key is
    // missing.
    start.RespawnTime = 9.0f;
    for (const Row& row : rows) EXPECT_EQ(Applied(row.Player, start).RespawnTime, row.Expected) << row.Player;
}

TEST(OnlineVehicleStateApply, OptionalMembersStayWithoutTheirKeys)
{
    Vehicle start;
    start.FireCharges = 1;
    start.FireReload = 0.7f;
    start.GhostTime = 0.2f;
    start.TipAxis = {1.0f, 2.0f, 3.0f};
    // fireTokens is null and bodyContactTipX is missing, so the members behind them are skipped:
    // the recharge of 5 and the tip Y of 9 must not reach the car. A null ghost timer also leaves
    // the old 0.2.
    const Vehicle kept = Applied(R"({"fireTokens":null,"fireRecharge":5,"bodyContactTipY":9,"collisionGhostTimer":null})", start);
    EXPECT_EQ(kept.FireCharges, 1);
    EXPECT_EQ(kept.FireReload, 0.7f);
    EXPECT_EQ(kept.GhostTime, 0.2f);
    EXPECT_EQ(kept.TipAxis, Vector3(1.0f, 2.0f, 3.0f));

    // Once the gate key is present, missing companions become zero instead of keeping their old
    // values: the reload drops from 0.7 to 0 and the tip from (1, 2, 3) to (4, 0, 0). A ghost
    // timer of 0 is a real value and is stored.
    const Vehicle set = Applied(R"({"fireTokens":0,"bodyContactTipX":4,"collisionGhostTimer":0})", start);
    EXPECT_EQ(set.FireCharges, 0);
    EXPECT_EQ(set.FireReload, 0.0f);
    EXPECT_EQ(set.GhostTime, 0.0f);
    EXPECT_EQ(set.TipAxis, Vector3(4.0f, 0.0f, 0.0f));
}

TEST(OnlineVehicleStateApply, WheelSpinFollowsDistance)
{
    Vehicle start;
    start.WheelRadius = 0.5f;
    // The spin is distance divided by wheel radius, 6 / 0.5 = 12, and uses the radius the car
    // already has.
    EXPECT_EQ(Applied(R"({"distance":6})", start).WheelSpin, 12.0f);
}

TEST(OnlineVehicleStateApply, NonNumbersAreRefused)
{
    Vehicle vehicle;
    // A number written as a string is refused, not converted.
    EXPECT_THROW(OnlineVehicleState::Apply(vehicle, Parse(R"({"health":"9"})").get()), InvalidDataError);
}

// How a reader ended: "" when it accepted the members, else "InvalidData: <message>".
std::string Refusal(const std::function<void()>& read) { return testing::WireOutcome(read); }

// A JSON object of the members in order, with one of them given the value (appended when new).
std::string Members(std::vector<std::pair<std::string, std::string>> members, const std::string& key,
                    const std::string& value)
{
    const auto same = [&](const auto& member) { return member.first == key; };
    // An existing member is changed in place, so the key never appears twice and the order stays.
    // The list is this function's own copy, so callers are not affected.
    if (auto found = std::find_if(members.begin(), members.end(), same); found != members.end()) found->second = value;
    else members.emplace_back(key, value);
    std::string text = "{";
    // The text is longer than the opening brace once a member has been written, which decides the
    // comma: x with 7 and vx with 8 give {"x":7,"vx":8}. Values are pasted unquoted, so they must
    // already be valid JSON.
    for (const auto& [name, member] : members) text += (text.size() > 1 ? ",\"" : "\"") + name + "\":" + member;
    return text + "}";
}

// Every member of a snapshot player that the car keeps as a float ("fireTokens" brings
// "fireRecharge", "bodyContactTipX" the tip's axis, so both are read).
constexpr const char* SnapshotFloatMembers[] = {
    "x", "y", "z", "vx", "vy", "vz", "qx", "qy", "qz", "qw", "yaw", "pitch", "roll", "angularX", "angularY", "angularZ",
    "bodyContactTipX", "bodyContactTipY", "bodyContactTipZ", "fireRecharge", "collisionGhostTimer", "aimX", "aimY",
    "aimZ", "uprightness", "groundHeight", "nitro", "forwardSpeed", "lateralSpeed", "skidAmount", "steer", "throttle",
    "distance", "topSpeedMultiplier", "airTime", "lastAirTime", "impactCooldown", "impactPitchVelocity",
    "impactYawVelocity", "impactRollVelocity", "respawnTimer", "invulnerableTimer", "nitroOverchargeTimer",
    "powerupShieldTimer", "homingAmmoTimer"};

TEST(OnlineVehicleStateApply, NumbersBeyondFloatRangeAreRefusedAndLeaveTheCar)
{
    // One car serves all cases without being reset. If a refused player wrote one of the compared
    // members, the difference from the copy taken below would show at once and in later cases.
    Vehicle vehicle;
    vehicle.Position = {1.0f, 2.0f, 3.0f};
    vehicle.Velocity = {4.0f, 5.0f, 6.0f};
    vehicle.Skid = 0.25f;
    const Vehicle before = vehicle;
    for (const char* key : SnapshotFloatMembers) {
        // Doubles hold both values easily, while floats end near 3.4e38, so it is the narrowing to
        // float that must be refused, on either side of zero.
        for (const char* value : {"1e39", "-1e39"}) {
            // The position comes first, so a later member refused must not leave a half-written car.
            const std::string player = Members({{"x", "7"}, {"vx", "8"}, {"skidAmount", "0.5"}, {"fireTokens", "1"},
                                                {"bodyContactTipX", "1"}},
                                               key, value);
            // The message must name the very member that was out of range, which proves that each
            // key in the list is really read and checked.
            EXPECT_EQ(Refusal([&] { OnlineVehicleState::Apply(vehicle, Parse(player).get()); }),
                      std::string("InvalidData: Expected numeric ") + key)
                << player;
            EXPECT_EQ(vehicle.Position, before.Position) << player;
            EXPECT_EQ(vehicle.Velocity, before.Velocity) << player;
            EXPECT_EQ(vehicle.Skid, before.Skid) << player;
        }
    }
    // A projectile's position and speed.
    for (const char* key : {"x", "y", "z", "vx", "vy", "vz"}) {
        const std::string shot = std::string(R"({")") + key + R"(":1e39})";
        // Both reads run for every key. When the bad member is a speed, the position read comes
        // first and has to pass with its three members missing, which count as zero.
        const auto read = [&] {
            const JsonPtr p = Parse(shot);
            OnlineVehicleState::Vector(p.get(), "x", "y", "z");
            OnlineVehicleState::Vector(p.get(), "vx", "vy", "vz");
        };
        EXPECT_EQ(Refusal(read), std::string("InvalidData: Expected numeric ") + key) << shot;
    }

    // Large values just inside the range are accepted and stored as the same float the literal
    // gives.
    const Vehicle largest = Applied(R"({"x":3.4e38,"vy":-3.4e38})");
    EXPECT_EQ(largest.Position.X, 3.4e38f);
    EXPECT_EQ(largest.Velocity.Y, -3.4e38f);
    // Up to 2^128 - 2^103 the nearest float is the largest one; from there on it is an infinity.
    const Vehicle rounded = Applied(R"({"x":3.4028235677973362e38,"vy":-3.4028235677973362e38})");
    EXPECT_EQ(rounded.Position.X, std::numeric_limits<float>::max());
    EXPECT_EQ(rounded.Velocity.Y, -std::numeric_limits<float>::max());
    // This decimal is the halfway point itself, 2^128 - 2^103. Ties go to the even neighbour,
    // which here is infinity, so it is refused, while the value one double lower was accepted
    // above.
    EXPECT_EQ(Refusal([] { Applied(R"({"x":3.4028235677973366e38})"); }), "InvalidData: Expected numeric x");
    EXPECT_EQ(Refusal([] { Applied(R"({"vy":-3.4028235677973366e38})"); }), "InvalidData: Expected numeric vy");
}

TEST(OnlineVehicleStateConfigure, NumbersBeyondFloatRangeAreRefusedAndLeaveTheCar)
{
    struct Row {
        const char* Object;
        const char* Key;
    };
    // Object says which nested object receives the bad number, and Key is both the member written
    // and the name expected in the message.
    const Row rows[] = {{"collider", "radius"},           {"collider", "wheelRadius"},      {"collider", "collisionWidth"},
                        {"collider", "collisionHeight"},  {"collider", "collisionLength"},  {"collider", "collisionOffsetX"},
                        {"collider", "collisionOffsetY"}, {"collider", "collisionOffsetZ"}, {"spawn", "x"},
                        {"spawn", "y"},                   {"spawn", "z"},                   {"spawn", "yaw"}};
    Vehicle vehicle;
    vehicle.Team = "blue";
    vehicle.ColliderRadius = 0.75f;
    vehicle.SpawnPosition = {1.0f, 2.0f, 3.0f};
    const Vehicle before = vehicle;
    for (const Row& row : rows) {
        for (const char* value : {"1e39", "-1e39"}) {
            const bool collider = std::string(row.Object) == "collider";
            // Only the object named by the row gets the bad value; the other has a valid member
            // rewritten with its own value. For spawn and yaw with 1e39 the collider is
            // {"radius":0.5} and the spawn {"x":9,"yaw":1e39}.
            const std::string colliderText = Members({{"radius", "0.5"}}, collider ? row.Key : "radius",
                                                     collider ? value : "0.5");
            const std::string spawnText = Members({{"x", "9"}}, collider ? "x" : row.Key, collider ? "9" : value);
            const std::string player =
                R"({"teamId":"red","collider":)" + colliderText + R"(,"spawn":)" + spawnText + "}";
            EXPECT_EQ(Refusal([&] { OnlineVehicleState::Configure(vehicle, Parse(player).get()); }),
                      std::string("InvalidData: Expected numeric ") + row.Key)
                << player;
            // The team is valid in every case and the collider is valid in the spawn rows, yet the
            // car keeps blue and 0.75. So the spawn has to be checked before the team or the
            // collider is written.
            EXPECT_EQ(vehicle.Team, before.Team) << player;
            EXPECT_EQ(vehicle.ColliderRadius, before.ColliderRadius) << player;
            EXPECT_EQ(vehicle.SpawnPosition, before.SpawnPosition) << player;
        }
    }
}

TEST(OnlineVehicleStateConfigure, ColliderSpawnAndTeam)
{
    Vehicle vehicle;
    vehicle.WheelRadius = 0.4f;
    // The starting offset and health differ from the expected results, so the checks below show
    // whether Configure really overwrites them.
    vehicle.ColliderOffset = {1.0f, 1.0f, 1.0f};
    vehicle.Health = 3;
    OnlineVehicleState::Configure(
        vehicle, Parse(R"({"id":"a","teamId":"red","collider":{"radius":0.9,"collisionWidth":1.5,"collisionHeight":0.7,)"
                       R"("collisionLength":2.5,"collisionOffsetY":0.3},"spawn":{"x":4,"y":1,"z":-2,"yaw":1.5707964}})")
                     .get());
    EXPECT_EQ(vehicle.Team, "red");
    EXPECT_EQ(vehicle.ColliderRadius, 0.9f);
    // The collider object has no wheelRadius, and the car keeps its 0.4. Missing offsets behave
    // differently: X and Z go from 1 to 0 below.
    EXPECT_EQ(vehicle.WheelRadius, 0.4f);
    EXPECT_EQ(vehicle.ColliderWidth, 1.5f);
    EXPECT_EQ(vehicle.ColliderHeight, 0.7f);
    EXPECT_EQ(vehicle.ColliderLength, 2.5f);
    EXPECT_EQ(vehicle.ColliderOffset, Vector3(0.0f, 0.3f, 0.0f));
    EXPECT_EQ(vehicle.SpawnPosition, Vector3(4.0f, 1.0f, -2.0f));
    // Configuring also puts the car on its spawn point, turns it to the spawn yaw and fills its
    // health to 100.
    EXPECT_EQ(vehicle.Position, vehicle.SpawnPosition);
    EXPECT_EQ(vehicle.Yaw, 1.5707964f);
    EXPECT_EQ(vehicle.Health, 100);
    EXPECT_EQ(vehicle.AimDirection, vehicle.BodyForward());
    // A yaw of about a quarter turn carries the forward direction from -Z to -X. The sine and
    // cosine are rounded, hence the small tolerance.
    EXPECT_NEAR(vehicle.AimDirection.X, -1.0f, 1e-6f);
}

TEST(OnlineVehicleStateConfigure, MissingObjectsKeepTheColliderAndSpawnAtTheOrigin)
{
    Vehicle vehicle;
    // The copy is taken before the spawn is changed, so it holds the default collider values that
    // must survive.
    const Vehicle before = vehicle;
    vehicle.SpawnPosition = {5.0f, 5.0f, 5.0f};
    vehicle.SpawnYaw = 2.0f;
    OnlineVehicleState::Configure(vehicle, Parse(R"({"id":"a"})").get());
    EXPECT_EQ(vehicle.Team, "");
    EXPECT_EQ(vehicle.ColliderRadius, before.ColliderRadius);
    EXPECT_EQ(vehicle.ColliderOffset, before.ColliderOffset);
    EXPECT_EQ(vehicle.WheelRadius, before.WheelRadius);
    // Without a spawn object the old spawn is not kept: position and yaw go back to zero, while a
    // missing collider leaves every collider member checked above alone.
    EXPECT_EQ(vehicle.SpawnPosition, Vector3());
    EXPECT_EQ(vehicle.SpawnYaw, 0.0f);
    // With yaw 0 the car faces -Z, and the aim follows the body.
    EXPECT_EQ(vehicle.AimDirection, Vector3(0.0f, 0.0f, -1.0f));
}

// The cars it returns differ only in position and steering; the rest is default, so nothing else
// can influence whether two of them blend.
Vehicle At(Vector3 position, float steer = 0.0f)
{
    Vehicle vehicle;
    vehicle.Position = position;
    vehicle.SteerState = steer;
    return vehicle;
}

TEST(OnlineVehicleStateInterpolate, BlendsOnlyNearStatesOfTheSameLife)
{
    const Vehicle earlier = At({0.0f, 0.0f, 0.0f}, 0.0f);
    const Vehicle far = At({7.0f, 0.0f, 0.0f}, 1.0f);
    // Seven units apart is too far to blend, so the earlier car is shown whole, steering included.
    // The later car takes over only when the fraction reaches 1.
    EXPECT_EQ(OnlineVehicleState::Interpolate(earlier, far, 0.5f).Position, earlier.Position);
    EXPECT_EQ(OnlineVehicleState::Interpolate(earlier, far, 0.5f).SteerState, 0.0f);
    EXPECT_EQ(OnlineVehicleState::Interpolate(earlier, far, 1.0f).Position, far.Position);

    // Five units apart still blends, so the limit lies between this distance and the 7 above.
    Vehicle near = At({5.0f, 0.0f, 0.0f}, 1.0f);
    near.AimDirection = {1.0f, 0.0f, 0.0f};
    near.WheelSpin = 4.0f;
    near.Health = 7;
    const Vehicle half = OnlineVehicleState::Interpolate(earlier, near, 0.5f);
    EXPECT_EQ(half.Position, Vector3(2.5f, 0.0f, 0.0f));
    EXPECT_EQ(half.SteerState, 0.5f);
    EXPECT_EQ(half.WheelSpin, 2.0f);
    // The default aim is (0, 0, -1); halfway to (1, 0, 0) each part is averaged, leaving a vector
    // about 0.707 long.
    EXPECT_EQ(half.AimDirection, Vector3(0.5f, 0.0f, -0.5f)); // not renormalised
    // Health is not blended. The result keeps the earlier car's value even though the later one
    // has 7.
    EXPECT_EQ(half.Health, earlier.Health);

    // This car is as near as the one that blended; only the Disabled flag differs, and that alone
    // makes the earlier car stand unblended.
    Vehicle disabled = near;
    disabled.Disabled = true;
    EXPECT_EQ(OnlineVehicleState::Interpolate(earlier, disabled, 0.5f).Position, earlier.Position);
    // The blend must not write into the cars it is given.
    EXPECT_EQ(near.Position, Vector3(5.0f, 0.0f, 0.0f));
}

TEST(OnlineVehicleStateInterpolate, OrientationIsSphericalAndAnglesFollowIt)
{
    // The earlier car keeps its default orientation and a yaw of 0, so the later car is one radian
    // about the up axis away from it.
    Vehicle earlier;
    Vehicle later;
    later.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Up, 1.0f);
    later.Yaw = 1.0f;
    const Vehicle half = OnlineVehicleState::Interpolate(earlier, later, 0.5f);
    // Halfway through one radian the yaw is 0.5, with a tolerance for trigonometric rounding. The
    // orientation must equal Slerp exactly, which a plain average of the components would not
    // ensure.
    EXPECT_NEAR(half.Yaw, 0.5f, 1e-5f);
    EXPECT_EQ(half.Orientation, Quaternion::Slerp(earlier.Orientation, later.Orientation, 0.5f));
}

} // namespace
} // namespace kitmoor

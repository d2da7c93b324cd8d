/*
 * Puts bots into small matches and checks the commands they return, from path planning and target
 * choice to fire and recovery. A match owns one world and the navigator built on it; the cars are
 * added first, then the bot under test is created over them. A bot's Step returns a command, and
 * the car drives only when the test passes the Controls on to the car's own Step. A rescue is the
 * exception, as it moves the car itself. Randomness comes from a generator seeded by the bot's
 * index, so equal setups must give equal commands. The last tests call the static helpers
 * directly.
 */
#include "core/Controls.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/Quaternion.h"
#include "shared/match/BotActor.h"
#include "shared/match/GridNavigator.h"
#include "shared/match/NativeBot.h"
#include "support/Errors.h"
#include "tests/arena/ArenaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::Box;
using testing::Cylinder;

// At 60 ticks a second, loop bounds such as 60 * 40 below read as seconds times ticks.
constexpr double Tick = 1.0 / 60.0;

// A match as the arena builds it for its bots: one world, one navigator, the actors in order.
struct Match {
    std::shared_ptr<PhysicsWorld> World;
    // Must stay declared after World: members are initialised in declaration order, and the
    // constructor builds the navigator from *World because its own parameter has been moved from
    // by then.
    std::shared_ptr<GridNavigator> Navigator;
    std::vector<std::shared_ptr<BotActor>> Actors;

    explicit Match(std::shared_ptr<PhysicsWorld> world)
        : World(std::move(world)), Navigator(std::make_shared<GridNavigator>(*World, 1.7, 0.78))
    {
    }

    // The car lives on the heap and is shared with its actor, so the returned reference stays
    // valid when Actors grows and moves its elements.
    Vehicle& Add(const std::string& id, Vector3 position, float yaw = 0.0f, const std::string& team = "")
    {
        auto car = std::make_shared<Vehicle>();
        car->World = World;
        car->Team = team;
        car->SpawnPosition = position;
        car->SpawnYaw = yaw;
        car->Reset();
        // Set after Reset, so the car starts standing on its wheels whatever Reset leaves in these
        // two flags.
        car->Grounded = true;
        car->OnWheels = true;
        Actors.push_back(std::make_shared<BotActor>(id, car));
        return *car;
    }

    // The actor number picks the car, while index seeds the generator; the two need not match. Add
    // all cars before calling this, as the tests do, so that the bot is given the full list of
    // actors.
    NativeBot Bot(std::size_t actor, int index, const std::string& difficulty = "medium", bool practice = false,
                  NativeBot::PursuedProvider pursued = {})
    {
        return NativeBot(Actors[actor], Actors, World, Navigator, index, {0.0f, 0.0f, 0.0f}, difficulty, practice,
                         std::move(pursued));
    }

    Vehicle& Car(std::size_t actor) { return *Actors[actor]->Vehicle; }
};

// The generator as written down: an LCG from (index + 1) × 7919.
struct Lcg {
    std::uint32_t State;
    // Index 3 starts from 4 × 7919 = 31676. The + 1 keeps index 0 from starting at state 0.
    explicit Lcg(int index) : State(static_cast<std::uint32_t>(index + 1) * 7919u) {}
    double Next()
    {
        // Unsigned arithmetic wraps at 2^32, which is the modulus of the generator; a signed type
        // would overflow here instead.
        State = State * 1664525u + 1013904223u;
        // Dividing by 2^32 gives a value from 0 up to but not including 1. A double holds every
        // such quotient exactly, so the tests can compare draws with EXPECT_EQ.
        return State / 4294967296.0;
    }
};

bool IsNeutral(const DriverCommand& command)
{
    // Both parts must be at rest: a command with default controls but a live aim does not count as
    // neutral.
    return command.Controls == Controls() && command.Aim == Vector3::Zero;
}

std::shared_ptr<PhysicsWorld> Obstacles()
{
    // A wall across the middle with a gap on the left, and a pillar field in the upper half.
    return testing::World(40.0f, {Box(-12.0f, -1.0f, 20.0f, 1.0f), Cylinder(6.0f, 8.0f, 1.2f),
                                  Cylinder(-4.0f, 10.0f, 1.0f), Box(-20.0f, -9.0f, 4.0f, -7.0f)});
}

TEST(NativeBotTest, UnknownDifficultyIsRefused)
{
    Match match(testing::World(30.0f));
    match.Add("bot:0", {0.0f, 0.0f, 0.0f});
    try {
        match.Bot(0, 1, "expert");
        FAIL() << "no error";
    } catch (const InvalidArgumentError& error) {
        EXPECT_STREQ(error.what(), "Unknown bot difficulty");
    }
}

TEST(NativeBotTest, PresetsFollowTheDifficulty)
{
    Match match(testing::World(30.0f));
    match.Add("bot:0", {0.0f, 0.0f, 0.0f});
    const NativeBot basic = match.Bot(0, 1, "basic");
    const NativeBot hard = match.Bot(0, 1, "hard");
    EXPECT_EQ(basic.LeadTime, 0.16);
    EXPECT_EQ(basic.SteerGain, 1.7);
    EXPECT_EQ(hard.AimCone, 0.72);
    EXPECT_EQ(hard.FireInterval, 0.68);
    EXPECT_EQ(hard.Reaction, 0.62);
}

TEST(NativeBotTest, GeneratorIsSeededFromTheIndex)
{
    Match match(testing::World(30.0f));
    match.Add("bot:0", {0.0f, 0.0f, 0.0f});
    NativeBot bot = match.Bot(0, 3);
    Lcg lcg(3);
    // These two draws have no accessor to compare with, but they must still be consumed or every
    // later number would be off by two places.
    lcg.Next();  // fire timer
    lcg.Next();  // jump timer
    const double side = lcg.Next();
    EXPECT_EQ(bot.ReverseSide(), side > 0.5 ? 1 : -1);
    EXPECT_EQ(bot.RupturePhaseOffset(), 3.0 * lcg.Next());
    EXPECT_EQ(bot.OrbitPhase(), 2.0 * std::numbers::pi * lcg.Next());
    // An empty world accepts the first random point: x, then z.
    const double x = lcg.Next();
    const double z = lcg.Next();
    // The world is 30 wide, so its edges lie at ±15, and a margin of 2 leaves −13 to 13. A draw of
    // 0.5 lands on 0.
    EXPECT_FLOAT_EQ(bot.WanderPoint().X, static_cast<float>(-15.0 + 2.0 + 26.0 * x));
    EXPECT_FLOAT_EQ(bot.WanderPoint().Z, static_cast<float>(-15.0 + 2.0 + 26.0 * z));
    // Equal states show that construction made exactly these seven draws; one more or fewer would
    // differ here.
    EXPECT_EQ(bot.GeneratorState(), lcg.State);
    for (int i = 0; i < 100; ++i) {
        const double r = bot.Random();
        ASSERT_EQ(r, lcg.Next());
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

// Runs a bot in a match of its own against a car driving a fixed circle, stepping both cars.
std::vector<DriverCommand> Replay(int index, int ticks)
{
    Match match(Obstacles());
    match.Add("human", {0.0f, 0.0f, -14.0f});
    // Yaw 0 heads along −z, so a yaw of π faces +z, away from the human at z −14, and the bot has
    // to turn round first.
    match.Add("bot:0", {4.0f, 0.0f, 14.0f}, 3.14159274f);
    NativeBot bot = match.Bot(1, index);
    Controls circle;
    circle.Throttle = 0.5f;
    circle.Steer = 0.35f;
    std::vector<DriverCommand> commands;
    for (int i = 0; i < ticks; ++i) {
        // The bot decides before either car moves, so its command answers the state left by the
        // previous tick. Keep this order, or the recorded commands change.
        const DriverCommand command = bot.Step(Tick);
        match.Car(1).Step(command.Controls, Tick);
        match.Car(0).Step(circle, Tick);
        commands.push_back(command);
    }
    return commands;
}

TEST(NativeBotTest, SameSeedAndWorldGiveIdenticalControls)
{
    const std::vector<DriverCommand> first = Replay(1, 1000);
    const std::vector<DriverCommand> second = Replay(1, 1000);
    ASSERT_EQ(first.size(), 1000u);
    int fired = 0;
    int steered = 0;
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Stops at the first tick that differs. Each command moves the car that the next decision
        // starts from, so later differences would only be consequences.
        ASSERT_EQ(first[i].Controls, second[i].Controls) << "tick " << i;
        ASSERT_EQ(first[i].Aim, second[i].Aim) << "tick " << i;
        fired += first[i].Controls.Fire ? 1 : 0;
        // Counts ticks of hard steering to either side, more than half of full lock.
        steered += std::fabs(first[i].Controls.Steer) > 0.5f ? 1 : 0;
    }
    // The run exercised real decisions, not a car standing still.
    EXPECT_GT(fired, 0);
    EXPECT_GT(steered, 0);
    // Another index draws other numbers and drives differently.
    const std::vector<DriverCommand> other = Replay(2, 1000);
    bool differs = false;
    for (std::size_t i = 0; i < other.size() && !differs; ++i) differs = !(other[i].Controls == first[i].Controls);
    EXPECT_TRUE(differs);
}

TEST(NativeBotTest, ReachesATargetAcrossAMapWithObstacles)
{
    Match match(Obstacles());
    match.Add("human", {-16.0f, 0.0f, -15.0f});
    Vehicle& car = match.Add("bot:0", {14.0f, 0.0f, 15.0f}, 3.14159274f);
    NativeBot bot = match.Bot(1, 1, "hard");
    const Vector3 goal = match.Car(0).Position;
    // From (14, 15) to (−16, −15) is 30 units on each axis, about 42.4 in a straight line.
    const float start = Vector3::Distance(car.Position, goal);
    bool reached = false;
    // At most 2400 ticks, which is 40 s. The human's car is never stepped, so the goal stays where
    // it was read.
    for (int i = 0; i < 60 * 40 && !reached; ++i) {
        const DriverCommand command = bot.Step(Tick);
        car.Step(command.Controls, Tick);
        reached = Vector3::Distance(car.Position, goal) < 3.5f;
    }
    EXPECT_GT(start, 35.0f);
    EXPECT_TRUE(reached) << "ended at " << car.Position.ToString();
    EXPECT_EQ(bot.Target(), match.Actors[0]);
    EXPECT_EQ(match.Actors[1]->TargetId, "human");
    // Even a straight drive from 42.4 to 3.5 units away covers about 38.9, so 30 is a loose lower
    // bound that a car moved without driving would miss.
    EXPECT_GT(bot.Odometer(), 30.0);
}

TEST(NativeBotTest, FirstTickPlansAPath)
{
    Match match(Obstacles());
    match.Add("human", {-16.0f, 0.0f, -15.0f});
    match.Add("bot:0", {14.0f, 0.0f, 15.0f});
    NativeBot bot = match.Bot(1, 1);
    // Until the first Step the last desired point is infinite and the path empty, which marks that
    // nothing has been planned.
    EXPECT_TRUE(std::isinf(bot.LastDesiredPoint().X));
    EXPECT_TRUE(bot.Path().empty());
    bot.Step(Tick);
    EXPECT_FALSE(bot.Path().empty());
    EXPECT_FALSE(std::isinf(bot.LastDesiredPoint().X));
    // The wall is in the way, so the path goes round it.
    EXPECT_GT(bot.Path().size(), 1u);
}

TEST(NativeBotTest, DisabledCarGetsNeutralInputAndItsTimersWait)
{
    // Runs the same 300 ticks after a chosen number of disabled ones. If a timer or the generator
    // advanced while the car was disabled, the run with 120 ticks of waiting would drift away from
    // the one with none.
    auto run = [](int disabledTicks) {
        Match match(Obstacles());
        match.Add("human", {-16.0f, 0.0f, -15.0f});
        Vehicle& car = match.Add("bot:0", {14.0f, 0.0f, 15.0f});
        NativeBot bot = match.Bot(1, 1);
        car.Disabled = true;
        // This must be an EXPECT: the ASSERT macros leave with a bare return, which does not
        // compile in a function that returns a vector.
        for (int i = 0; i < disabledTicks; ++i) EXPECT_TRUE(IsNeutral(bot.Step(Tick)));
        car.Disabled = false;
        std::vector<DriverCommand> commands;
        for (int i = 0; i < 300; ++i) {
            commands.push_back(bot.Step(Tick));
            car.Step(commands.back().Controls, Tick);
        }
        return commands;
    };
    const std::vector<DriverCommand> waited = run(120);
    const std::vector<DriverCommand> fresh = run(0);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        ASSERT_EQ(waited[i].Controls, fresh[i].Controls) << "tick " << i;
        ASSERT_EQ(waited[i].Aim, fresh[i].Aim) << "tick " << i;
    }
}

TEST(NativeBotTest, CarOnItsSideGetsFlipRecoveryEvenWithATargetInRange)
{
    Match match(testing::World(40.0f));
    match.Add("human", {0.0f, 0.0f, -6.0f});
    Vehicle& car = match.Add("bot:0", {0.0f, 0.0f, 0.0f});
    // A turn of 1.5 rad about the z axis, about 86 degrees, lays the car on its side.
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Backward, 1.5f);
    car.SyncOrientation();
    car.Grounded = true;
    // Touching the ground but not on its wheels is the state that calls for a flip.
    car.OnWheels = false;
    NativeBot bot = match.Bot(1, 1);
    // Read before the first Step for use in the expected values. The car itself is never stepped
    // here, so its tilt stays the same.
    const RecoveryAngles error = car.RecoveryError();
    // The shortest start of the jump timer is 0.5 s, so after 0.1 s at least 0.4 s must remain.
    const DriverCommand first = bot.Step(0.1);
    EXPECT_FALSE(first.Controls.Jump);  // the jump timer starts between 0.5 and 1.5 s
    EXPECT_FALSE(first.Controls.Fire);
    EXPECT_EQ(first.Controls.Throttle, 0.0f);
    EXPECT_EQ(first.Controls.Steer, 0.0f);
    // The roll error is scaled by 1.45 and held to full input, so an error above about 0.69
    // already gives 1.
    EXPECT_FLOAT_EQ(first.Controls.AirRoll, std::clamp(1.45f * error.Roll, -1.0f, 1.0f));
    EXPECT_FLOAT_EQ(first.Controls.AirPitch, std::clamp(1.45f * error.Pitch, -1.0f, 1.0f));
    EXPECT_NE(first.Controls.AirRoll, 0.0f);
    EXPECT_EQ(first.Aim, Vector3::Zero);
    // The human is only 6 units away, yet no target is taken: recovery goes before choosing one.
    EXPECT_FALSE(bot.Target());
    const DriverCommand later = bot.Step(1.5);
    // 0.1 + 1.5 = 1.6 s have passed, more than the longest start of 1.5 s.
    EXPECT_TRUE(later.Controls.Jump);
    // The next jump waits 0.58 s at least.
    EXPECT_FALSE(bot.Step(0.5).Controls.Jump);
}

TEST(NativeBotTest, StuckCarReversesTwiceThenIsRescued)
{
    Match match(testing::World(40.0f));
    Vehicle& car = match.Add("bot:0", {5.0f, 0.0f, 5.0f});
    // Below full so that the rescue can be seen to restore it to 100.
    car.Health = 30;
    NativeBot bot = match.Bot(0, 1);
    // The car never moves: every tick counts toward being stuck.
    std::vector<int> sides;
    int reversingTicks = 0;
    bool rescued = false;
    for (int i = 0; i < 60 * 12 && !rescued; ++i) {
        const int before = bot.Reversals();
        const DriverCommand command = bot.Step(Tick);
        // Looked at before anything else, because the rescue tick returns a neutral command that
        // must not be counted as driving or reversing.
        if (bot.Rescues() > 0) {
            rescued = true;
            EXPECT_TRUE(IsNeutral(command));
            break;
        }
        const bool reversing = command.Controls.Throttle == -1.0f;
        if (reversing) {
            EXPECT_TRUE(command.Controls.Brake);
            EXPECT_EQ(command.Controls.Steer, static_cast<float>(bot.ReverseSide()));
            reversingTicks += 1;
        }
        // The side is noted only when the count has changed, so one reversal lasting many ticks
        // gives one entry.
        if (bot.Reversals() != before) sides.push_back(bot.ReverseSide());
    }
    ASSERT_TRUE(rescued);
    // Only two sides are recorded although the count reaches 3: the third reversal falls on the
    // rescue tick, where the loop breaks before noting it.
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_EQ(sides[0], -sides[1]);
    // Each reversal lasts 0.65 to 1 s.
    EXPECT_GE(reversingTicks, 2 * 39);
    // 0.65 s is 39 ticks and 1 s is 60; the upper bound allows one tick more for a timer that ends
    // between ticks.
    EXPECT_LE(reversingTicks, 2 * 61);
    EXPECT_EQ(bot.Reversals(), 3);
    EXPECT_EQ(car.Health, 100);
    EXPECT_EQ(car.Position.Y, 0.02f);
    // The distance is squared, so the rescue has to move the car by more than about 1.1 units.
    EXPECT_GT(Vector3::DistanceSquared(car.Position, {5.0f, 0.02f, 5.0f}), 1.2f);
    EXPECT_TRUE(match.Navigator->PointWalkable(car.Position.X, car.Position.Z, 0.0));
}

TEST(NativeBotTest, AlliesSpreadOverEnemies)
{
    Match match(testing::World(40.0f));
    match.Add("bot:0", {0.0f, 0.0f, 0.0f}, 0.0f, "red");
    match.Add("bot:1", {1.0f, 0.0f, 0.0f}, 0.0f, "red");
    match.Add("bot:2", {0.0f, 0.0f, -8.0f}, 0.0f, "blue");
    match.Add("bot:3", {0.0f, 0.0f, 8.0f}, 0.0f, "blue");
    // Both enemies stand 8 units away, so distance alone does not separate them.
    NativeBot bot = match.Bot(0, 1);
    bot.ChooseTarget();
    EXPECT_EQ(bot.Target(), match.Actors[2]);
    EXPECT_EQ(match.Actors[0]->TargetId, "bot:2");
    // An ally already on bot:2 sends this bot to the other enemy.
    match.Actors[1]->TargetId = "bot:2";
    // TargetId is how bots see each other's choices; setting it by hand stands for the ally having
    // chosen already.
    bot.ChooseTarget();
    EXPECT_EQ(bot.Target(), match.Actors[3]);
    // Allies and disabled or inactive cars are never chosen.
    match.Car(2).Disabled = true;
    match.Actors[3]->Active = false;
    bot.ChooseTarget();
    EXPECT_FALSE(bot.Target());
    // The published choice is dropped with the target, so allies do not keep counting a claim that
    // no longer exists.
    EXPECT_FALSE(match.Actors[0]->TargetId);
}

TEST(NativeBotTest, PursuedBotFleesAwayFromThreatsInsideTheEdges)
{
    Match match(testing::World(50.0f));
    Vehicle& own = match.Add("bot:0", {20.0f, 0.0f, 0.0f});
    match.Add("bot:1", {15.0f, 0.0f, 0.0f});
    match.Add("bot:2", {20.0f, 0.0f, 10.0f});
    // The provider returns the bot's own car, which makes this bot the one that flees. A provider
    // that returns another car makes it the chaser.
    NativeBot bot = match.Bot(0, 1, "medium", false, [&own] { return &own; });
    const Vector3 point = bot.DesiredPoint();
    // Away from both threats, the nearer weighing more; x is held 2 units inside the edge.
    EXPECT_FLOAT_EQ(point.X, 23.0f);
    // The threat at z 10 pushes toward negative z, while the one at x 15 stands on the same z and
    // pushes only along x.
    EXPECT_LT(point.Z, 0.0f);
    // Nobody around: straight ahead along the car's heading.
    match.Car(1).Disabled = true;
    match.Actors[2]->Active = false;
    own.Position = {0.0f, 0.0f, 0.0f};
    // Yaw 0 heads along −z, so the point 12 units ahead of the origin is z −12.
    const Vector3 ahead = bot.DesiredPoint();
    EXPECT_NEAR(ahead.X, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(ahead.Z, -12.0f);
}

TEST(NativeBotTest, ChaserLeadsThePursuedCar)
{
    Match match(testing::World(50.0f));
    match.Add("bot:0", {0.0f, 0.0f, 0.0f});
    Vehicle& pursued = match.Add("bot:1", {0.0f, 0.0f, -4.0f});
    pursued.Velocity = {10.0f, 0.0f, 0.0f};
    NativeBot bot = match.Bot(0, 1, "medium", false, [&pursued] { return &pursued; });
    // Within 5 units there is no orbit offset; the lead is clamped to 0.15 s.
    const Vector3 near = bot.DesiredPoint();
    // 4 / 27 is 0.148 s, which is raised to 0.15; at 10 units per second that leads the car by
    // 1.5.
    EXPECT_NEAR(near.X, 1.5f, 1e-6f);
    EXPECT_EQ(near.Z, -4.0f);
    pursued.Position = {0.0f, 0.0f, -20.0f};
    const Vector3 far = bot.DesiredPoint();
    const float lead = 0.7f;  // 20 / 27 is above the largest lead
    const double radius = 0.06 * 20.0;
    // The lead moves the point 7 units along x, and the orbit then offsets it by a radius of 1.2,
    // which is 6 percent of the 20 units between the cars.
    EXPECT_NEAR(far.X, 10.0f * lead + std::cos(bot.OrbitPhase()) * radius, 1e-4);
    EXPECT_NEAR(far.Z, -20.0 + std::sin(bot.OrbitPhase()) * radius, 1e-4);
}

// TargetPosition is an offset from the bot, which stands at z 10 with yaw 0, so negative z lies
// straight ahead.
struct FireCase {
    bool Practice;
    Vector3 TargetPosition;
    bool Fires;
};

class BotFireTest : public ::testing::TestWithParam<FireCase> {};

TEST_P(BotFireTest, RangeAndConeLimitFire)
{
    const FireCase c = GetParam();
    Match match(testing::World(60.0f));
    match.Add("bot:0", {0.0f, 0.0f, 10.0f});
    match.Add("human", c.TargetPosition + Vector3(0.0f, 0.0f, 10.0f));
    NativeBot bot = match.Bot(0, 1, "basic", c.Practice);
    // One long tick lets the fire timer (at most 0.75 s) run out.
    const DriverCommand command = bot.Step(1.0);
    EXPECT_EQ(command.Controls.Fire, c.Fires);
    EXPECT_EQ(bot.Shots(), c.Fires ? 1 : 0);
    // The aim is a unit vector in the cases without a shot too, so it tells nothing about whether
    // the bot fires.
    EXPECT_NEAR(command.Aim.Length(), 1.0f, 1e-5f);
    if (c.Fires) {
        // The shot has started the timer again, so one tick later the bot must still wait.
        EXPECT_FALSE(bot.Step(Tick).Controls.Fire);
    }
}

// The first four cases lie straight ahead and bracket the range: between 18.5 and 19.5 in
// practice, between 21.5 and 22.5 otherwise. The last two are about 10.3 away, well in range, so
// only the cone decides; 0.2553419 is the tangent of 0.25.
INSTANTIATE_TEST_SUITE_P(
    Limits, BotFireTest,
    ::testing::Values(FireCase{true, {0.0f, 0.0f, -18.5f}, true}, FireCase{true, {0.0f, 0.0f, -19.5f}, false},
                      FireCase{false, {0.0f, 0.0f, -21.5f}, true}, FireCase{false, {0.0f, 0.0f, -22.5f}, false},
                      // 0.25 rad off the heading: outside the practice cone of 0.18, inside the 0.34 one.
                      FireCase{true, {-10.0f * 0.2553419f, 0.0f, -10.0f}, false},
                      FireCase{false, {-10.0f * 0.2553419f, 0.0f, -10.0f}, true}));

// Each obstacle is grown by the radius so that the car can be treated as a point. The box side at
// x 1 becomes 1.66, which is why a ray starting at x 1.7 passes it.
TEST(NativeBotClearanceTest, RaysStopAtLowObstaclesGrownByTheRadius)
{
    const auto world = testing::World(
        40.0f, {Box(-1.0f, -4.0f, 1.0f, -3.0f), Box(-1.0f, 6.0f, 1.0f, 7.0f, 0.9f, 3.0f), Cylinder(4.0f, 0.0f, 0.5f)});
    const Vector3 origin{0.0f, 0.0f, 0.0f};
    // Heading 0 points along −z at the near face, z −3, so 2.34 of the 5 units are free.
    EXPECT_NEAR(NativeBot::Clearance(*world, origin, 0.0, 5.0, 0.66), 3.0 - 0.66, 1e-6);
    // A box raised above 0.85 does not count; nothing else lies behind.
    EXPECT_EQ(NativeBot::Clearance(*world, origin, std::numbers::pi, 5.0, 0.66), 5.0);
    // Heading −π/2 points along +x at the cylinder.
    EXPECT_NEAR(NativeBot::Clearance(*world, origin, -std::numbers::pi / 2.0, 5.0, 0.66), 4.0 - 1.16, 1e-5);
    // Out of range, and from inside.
    EXPECT_EQ(NativeBot::Clearance(*world, origin, 0.0, 2.0, 0.66), 2.0);
    EXPECT_EQ(NativeBot::Clearance(*world, {0.0f, 0.0f, -3.5f}, 0.0, 5.0, 0.66), 0.0);
    // The start is 0.3 from the axis of a cylinder grown to 1.16, so it is already inside and has
    // no room.
    EXPECT_EQ(NativeBot::Clearance(*world, {4.0f, 0.0f, 0.3f}, 0.0, 5.0, 0.66), 0.0);
    // Parallel to a box face just outside it misses.
    EXPECT_EQ(NativeBot::Clearance(*world, {1.7f, 0.0f, 0.0f}, 0.0, 5.0, 0.66), 5.0);
}

// Nearby cars push the steering away from themselves, more strongly the closer they are, and those
// ahead also raise the congestion. Both effects end at a distance of 3.35.
TEST(NativeBotTrafficTest, NearbyCarsPushAndCongestAhead)
{
    Vehicle own;
    Vehicle ahead;
    ahead.Position = {0.0f, 0.0f, -2.0f};
    Vehicle behind;
    behind.Position = {0.0f, 0.0f, 3.0f};
    Vehicle far;
    far.Position = {0.0f, 0.0f, -3.5f};
    // Stays at the origin, exactly on the own car. With no distance there is no direction to push
    // in, so it must add nothing rather than divide by zero.
    Vehicle stacked;
    Vector3 steering;
    const double congestion = NativeBot::Traffic(steering, own, {&own, &ahead, &behind, &far, &stacked}, nullptr, 0.76);
    // Only the car ahead counts here: 1 − 2 / 3.35 is about 0.403. The one behind adds nothing to
    // the congestion.
    EXPECT_NEAR(congestion, 1.0 - 2.0 / 3.35, 1e-6);
    // The car ahead pushes back by 1.026 and the one behind pushes forward by 0.266, which leaves
    // 0.76 toward +z. The car at 3.5 is out of reach, and the own car in the list is skipped.
    const double push = 2.0 * (3.35 - 2.0) / 2.0 * 0.76 - 3.0 * (3.35 - 3.0) / 3.0 * 0.76;
    EXPECT_NEAR(steering.Z, push, 1e-5);
    EXPECT_EQ(steering.X, 0.0f);

    // The car being aimed at is ignored; a moving car is judged where it will be.
    Vector3 quiet;
    EXPECT_EQ(NativeBot::Traffic(quiet, own, {&ahead}, &ahead, 1.08), 0.0);
    EXPECT_EQ(quiet, Vector3::Zero);
    // At 20 units per second the car covers the 1.35 units to the end of the reach in about 0.07
    // s.
    ahead.Velocity = {0.0f, 0.0f, -20.0f};
    EXPECT_EQ(NativeBot::Traffic(quiet, own, {&ahead}, nullptr, 1.08), 0.0);
}

TEST(NativeBotTest, AngleWrapsByWholeTurns)
{
    // Two whole turns are added: −3.5π + 4π = 0.5π.
    EXPECT_NEAR(NativeBot::Angle(-3.5 * std::numbers::pi), 0.5 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(NativeBot::Angle(7.0), 7.0 - 2.0 * std::numbers::pi, 1e-12);
    EXPECT_EQ(NativeBot::Angle(1.0), 1.0);
    EXPECT_TRUE(std::isnan(NativeBot::Angle(std::nan(""))));
    // Infinity stays infinite however many turns are subtracted, so values that are not finite
    // must come back without being reduced step by step.
    EXPECT_TRUE(std::isinf(NativeBot::Angle(INFINITY)));
}

TEST(NativeBotTest, AirInputOnWheelsAndAloft)
{
    Vehicle car;
    const AirInput grounded = NativeBot::Air(car, 0.5, true);
    EXPECT_FLOAT_EQ(grounded.Pitch, -0.08f);
    EXPECT_FLOAT_EQ(grounded.Yaw, 0.39f);
    EXPECT_FLOAT_EQ(grounded.Roll, 0.14f);
    car.OnWheels = false;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Right, 1.0f);
    const RecoveryAngles error = car.RecoveryError();
    // Off its wheels the car is steered back upright: the pitch input is held to ±0.9, and the
    // roll gets a fixed 0.22 on top of the recovery before it is held to ±1.
    const AirInput aloft = NativeBot::Air(car, 1.0, false);
    EXPECT_NEAR(aloft.Pitch, std::clamp(1.55 * error.Pitch, -0.9, 0.9), 1e-6);
    EXPECT_FLOAT_EQ(aloft.Yaw, 0.92f);
    EXPECT_NEAR(aloft.Roll, std::clamp(1.45 * error.Roll + 0.22, -1.0, 1.0), 1e-6);
}

} // namespace
} // namespace kitmoor

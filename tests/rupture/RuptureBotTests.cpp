#include "core/Vehicle.h"
#include "framework/math/Quaternion.h"
#include "shared/match/BotActor.h"
#include "shared/match/GridNavigator.h"
#include "shared/match/NativeBot.h"
#include "shared/match/OfflineCombatRound.h"
#include "shared/match/OfflineRupture.h"
#include "tests/rupture/RuptureFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// Bots on a rupture floor as the arena gives them: one navigator, the actors in order, and the
// car's index as its rupture slot.
class RuptureBotTest : public testing::RuptureTest {
protected:
    std::shared_ptr<OfflineRuptureArena> Arena;
    std::shared_ptr<GridNavigator> Navigator;
    std::vector<std::shared_ptr<BotActor>> Actors;

    void Open(int radius = 2)
    {
        Writer.Radius = radius;
        Arena = Floor();
        Navigator = std::make_shared<GridNavigator>(*Arena->Layout.World, 1.7, 0.78);
    }

    Vehicle& Add(Vector3 position, float yaw)
    {
        auto car = std::make_shared<Vehicle>();
        car->World = Arena->Layout.World;
        car->SpawnPosition = position;
        car->SpawnYaw = yaw;
        car->Reset();
        car->Grounded = true;
        car->OnWheels = true;
        Actors.push_back(std::make_shared<BotActor>("bot:" + std::to_string(Actors.size()), car));
        return *car;
    }

    // A car on the spawn point of its slot, facing the way the floor gives.
    Vehicle& AddAtSpawn(int slot, int stage)
    {
        const RuptureSpawn spawn = Arena->Spawn(slot, stage);
        return Add({spawn.X, spawn.Y, spawn.Z}, spawn.Yaw);
    }

    NativeBot Bot(std::size_t actor, const std::string& difficulty = "medium")
    {
        return NativeBot(Actors[actor], Actors, Arena->Layout.World, Navigator, static_cast<int>(actor) + 1,
                         {0.0f, 0.0f, 0.0f}, difficulty, false, {}, Arena, static_cast<int>(actor));
    }

    // Opens platform 1 as the floor does: the warning with the given time left.
    void Warn(double remaining)
    {
        while (Arena->Phase != "warning") Arena->Step(0.05);
        Arena->Remaining = remaining;
    }
};

bool IsNeutral(const DriverCommand& command) { return command.Controls == Controls() && command.Aim == Vector3::Zero; }

TEST_F(RuptureBotTest, OutOfPlayCarsGetNeutralInput)
{
    Open();
    Vehicle& car = AddAtSpawn(0, 0);
    NativeBot bot = Bot(0);
    car.Disabled = true;
    EXPECT_TRUE(IsNeutral(bot.Step(0.1)));
    car.Disabled = false;
    car.Eliminated = true;
    EXPECT_TRUE(IsNeutral(bot.Step(0.1)));
    // The neutral tick leaves the clock alone.
    EXPECT_EQ(bot.RuptureClock(), bot.RupturePhaseOffset());
}

TEST_F(RuptureBotTest, HoldsItsSpotOnThePlatformInPlay)
{
    Open();
    AddAtSpawn(0, 0);
    NativeBot bot = Bot(0);
    const DriverCommand command = bot.Step(0.25);
    EXPECT_DOUBLE_EQ(bot.RuptureClock(), bot.RupturePhaseOffset() + 0.25);
    EXPECT_FALSE(command.Controls.Jump);
    EXPECT_FALSE(command.Controls.Boost);
    EXPECT_FALSE(command.Controls.Brake);
    EXPECT_EQ(command.Controls.AccelerationScale, 0.88f);
    EXPECT_EQ(command.Controls.SpeedScale, 0.72f);
    EXPECT_EQ(command.Controls.AirYaw, command.Controls.Steer);
    EXPECT_EQ(command.Controls.AirRoll, command.Controls.Steer);
    EXPECT_EQ(command.Controls.AirPitch, 0.0f);
    // The orbit point is half a unit from the spawn point: close enough to crawl or stop.
    EXPECT_LE(command.Controls.Throttle, 0.54f);
    EXPECT_EQ(bot.Target(), nullptr);
    EXPECT_EQ(command.Aim, Vector3::Zero);
}

TEST_F(RuptureBotTest, WaitsForItsJumpLeadInTheWarning)
{
    struct Case {
        const char* Difficulty;
        double Remaining;
        bool Open;
    };
    const Case cases[] = {{"basic", 1.3, false}, {"basic", 1.2, true},  {"medium", 1.6, false},
                          {"medium", 1.5, true}, {"hard", 1.85, false}, {"hard", 1.8, true}};
    for (const Case& c : cases) {
        Actors.clear();
        Open();
        Warn(c.Remaining);
        // Facing the new platform from the back of the old one.
        Vehicle& car = Add({0.0f, 0.0f, 3.0f}, 0.0f);
        auto bot = std::make_unique<NativeBot>(Bot(0, c.Difficulty));
        // A long tick with the window closed runs the jump timer out.
        Arena->Remaining = 5.0;
        bot->Step(2.0);
        Arena->Remaining = c.Remaining;
        car.Position = {0.0f, 0.0f, 3.0f};
        const DriverCommand command = bot->Step(0.0);
        EXPECT_EQ(command.Controls.AccelerationScale, 1.0f) << c.Difficulty;
        EXPECT_EQ(command.Controls.Jump, c.Open) << c.Difficulty << " " << c.Remaining;
        EXPECT_EQ(command.Controls.Brake, !c.Open) << c.Difficulty << " " << c.Remaining;
        EXPECT_EQ(command.Controls.Throttle, c.Open ? 1.0f : 0.0f) << c.Difficulty << " " << c.Remaining;
        EXPECT_EQ(command.Controls.Boost, c.Open) << c.Difficulty << " " << c.Remaining;
    }
}

TEST_F(RuptureBotTest, TurnsSlowlyTowardTheGapWhileTheWindowIsClosed)
{
    Open();
    Warn(1.9);
    // Facing away from the new platform.
    AddAtSpawn(0, 0).Yaw = 3.0f;
    NativeBot bot = Bot(0);
    const DriverCommand command = bot.Step(0.0);
    EXPECT_EQ(command.Controls.Throttle, 0.22f);
    EXPECT_TRUE(command.Controls.Brake);
    EXPECT_EQ(std::fabs(command.Controls.Steer), 1.0f);
    EXPECT_FALSE(command.Controls.Jump);
}

TEST_F(RuptureBotTest, ABotAlreadyOnTheNextPlatformStaysThere)
{
    Open();
    Warn(1.9);
    AddAtSpawn(0, 1);
    NativeBot bot = Bot(0);
    const DriverCommand command = bot.Step(0.0);
    EXPECT_FALSE(command.Controls.Brake);
    EXPECT_FALSE(command.Controls.Jump);
    EXPECT_EQ(command.Controls.AccelerationScale, 0.88f);
    EXPECT_EQ(command.Controls.SpeedScale, 0.72f);
}

TEST_F(RuptureBotTest, BacksOffFromAnEdgeAhead)
{
    Open();
    // Rolling toward the +x edge of platform 0, which ends at 5.
    Vehicle& car = Add({3.2f, 0.0f, 0.0f}, -static_cast<float>(std::numbers::pi / 2.0));
    car.Velocity = {6.0f, 0.0f, 0.0f};
    car.ForwardSpeed = 6.0f;
    NativeBot bot = Bot(0);
    DriverCommand command = bot.Step(0.0);
    EXPECT_EQ(command.Controls.Throttle, -0.48f);
    EXPECT_TRUE(command.Controls.Brake);
    car.ForwardSpeed = 1.0f;
    command = bot.Step(0.0);
    EXPECT_EQ(command.Controls.Throttle, 0.34f);
    EXPECT_TRUE(command.Controls.Brake);
}

TEST_F(RuptureBotTest, FiresOnlyAtCarsOnItsPlatformAndInRange)
{
    Open(6);
    Vehicle& car = Add({0.0f, 0.0f, 10.0f}, 0.0f);
    Vehicle& far = Add({0.0f, 0.0f, -8.5f}, 0.0f);
    NativeBot bot = Bot(0);
    bot.Step(3.0);
    DriverCommand command = bot.Step(0.0);
    EXPECT_EQ(bot.Target(), Actors[1]);
    EXPECT_FALSE(command.Controls.Fire);
    EXPECT_EQ(command.Aim, Vector3(0.0f, 0.0f, -1.0f));
    // The bot's target is its own; the actor's target id is left alone.
    EXPECT_FALSE(Actors[0]->TargetId);

    far.Position = {0.0f, 0.0f, -7.0f};
    command = bot.Step(0.0);
    EXPECT_TRUE(command.Controls.Fire);
    EXPECT_EQ(bot.Shots(), 1);
    // Then the fire timer runs and there is no aim.
    command = bot.Step(0.0);
    EXPECT_FALSE(command.Controls.Fire);
    EXPECT_EQ(command.Aim, Vector3::Zero);

    // A car in the air above the platform stands on no platform: no target.
    far.Position.Y = 3.0f;
    bot.Step(3.0);
    EXPECT_EQ(bot.Target(), nullptr);
    car.Position.Y = 3.0f;
    bot.Step(0.0);
    EXPECT_EQ(bot.Target(), Actors[1]);
}

TEST_F(RuptureBotTest, SteersItsFlightAcrossTheGap)
{
    Open();
    Warn(1.0);
    // Airborne over the gap between platforms 0 and 1.
    Vehicle& car = Add({0.0f, -0.5f, -6.0f}, 0.0f);
    car.Grounded = false;
    car.Velocity = {2.0f, 0.0f, -4.0f};
    NativeBot bot = Bot(0, "basic");
    const RuptureSpawn spawn = Arena->Spawn(0, 1);
    const double dt = 0.05;
    const DriverCommand command = bot.Step(dt);
    const double dx = spawn.X - 0.0;
    const double dz = spawn.Z - -6.0;
    const double distance = std::sqrt(dx * dx + dz * dz);
    const double speed = std::clamp(2.5 * distance, 9.0, 18.5);
    const double k = 1.0 - std::exp(-dt * 3.7);
    EXPECT_FLOAT_EQ(car.Velocity.X, static_cast<float>(2.0 + (dx / distance * speed - 2.0) * k));
    EXPECT_FLOAT_EQ(car.Velocity.Z, static_cast<float>(-4.0 + (dz / distance * speed + 4.0) * k));
    EXPECT_FLOAT_EQ(car.Velocity.Y, static_cast<float>(5.4 * dt));
    EXPECT_TRUE(command.Controls.Boost);
    EXPECT_EQ(command.Controls.Throttle, 0.7f);
    EXPECT_FALSE(command.Controls.Brake);
    EXPECT_EQ(command.Controls.AirPitch, 0.0f);

    // Many ticks bring the horizontal speed to the wanted one along the goal.
    for (int i = 0; i < 200; ++i) {
        car.Position = {0.0f, 0.5f, -6.0f};
        bot.Step(dt);
    }
    EXPECT_NEAR(std::hypot(car.Velocity.X, car.Velocity.Z), speed, 1e-3);

    // Over a tile of the new platform it is damped instead, and boost stops.
    car.Position = {0.0f, 0.5f, -8.0f};
    car.Velocity = {0.0f, 0.0f, -10.0f};
    const DriverCommand over = bot.Step(dt);
    EXPECT_FLOAT_EQ(car.Velocity.Z, static_cast<float>(-10.0 * std::exp(-5.2 * dt)));
    EXPECT_FALSE(over.Controls.Boost);
}

TEST_F(RuptureBotTest, BotsOffEveryPlatformTargetEachOther)
{
    Open();
    Add({100.0f, -3.0f, 0.0f}, 0.0f);
    Add({104.0f, -3.0f, 0.0f}, 0.0f);
    Add({1.0f, 0.0f, 0.0f}, 0.0f);
    NativeBot first = Bot(0);
    NativeBot second = Bot(1);
    first.Step(0.0);
    second.Step(0.0);
    EXPECT_EQ(first.Target(), Actors[1]);
    EXPECT_EQ(second.Target(), Actors[0]);
}

TEST_F(RuptureBotTest, RightsAFlippedCar)
{
    Open();
    Vehicle& car = AddAtSpawn(0, 0);
    car.OnWheels = false;
    car.Orientation = Quaternion::CreateFromAxisAngle(Vector3::Backward, 2.0f);
    NativeBot bot = Bot(0);
    const DriverCommand command = bot.Step(2.0);
    EXPECT_TRUE(command.Controls.Jump);
    EXPECT_NE(command.Controls.AirRoll, 0.0f);
    EXPECT_EQ(command.Controls.Throttle, 0.0f);
    EXPECT_EQ(command.Aim, Vector3::Zero);
}

TEST_F(RuptureBotTest, BotsStayOnLivePlatformsAcrossACollapse)
{
    // High enough that the kill height (16 below) lies above the car's own reset at −5, with room
    // for the slots' spread and a 4 m gap between platforms.
    Writer.Base = 12.0f;
    Writer.Spacing = 30.0f;
    Open(6);
    std::vector<std::shared_ptr<OfflinePlayer>> players;
    for (int slot = 0; slot < 4; ++slot) {
        AddAtSpawn(slot, 0);
        players.push_back(std::make_shared<OfflinePlayer>(Actors.back()->Id, "BOT", Actors.back()->Vehicle));
    }
    OfflineCombatRound round(players, 180.0, 15, 0.0, false);
    round.Rupture = std::make_shared<OfflineRupture>(round, Arena);
    std::vector<NativeBot> bots;
    const char* difficulties[] = {"basic", "medium", "hard", "medium"};
    for (std::size_t i = 0; i < 4; ++i) bots.push_back(Bot(i, difficulties[i]));

    // From the start through the first collapse to the middle of the fight on platform 1.
    const double dt = 1.0 / 60.0;
    bool collapsed = false;
    for (double t = 0.0; t < 26.0; t += dt) {
        round.Advance(dt);
        for (std::size_t i = 0; i < bots.size(); ++i) {
            const DriverCommand command = bots[i].Step(dt);
            Actors[i]->Vehicle->Step(command.Controls, dt);
        }
        round.Rupture->Step(dt);
        collapsed = collapsed || Arena->Phase == "collapse";
        for (const std::shared_ptr<BotActor>& actor : Actors) {
            // Never below the platforms' surface at 12.
            ASSERT_GT(actor->Vehicle->Position.Y, 11.5f) << actor->Id << " at " << t << " in " << Arena->Phase;
        }
    }
    EXPECT_TRUE(collapsed);
    EXPECT_EQ(Arena->Phase, "combat");
    EXPECT_EQ(Arena->StageIndex, 1);
    EXPECT_FALSE(Arena->Layout.Stages[0].Active);
    EXPECT_EQ(round.Rupture->Falls, 0);
    EXPECT_EQ(round.Rupture->Landings, 4);
    for (const std::shared_ptr<BotActor>& actor : Actors) {
        const Vehicle& car = *actor->Vehicle;
        EXPECT_EQ(Arena->PlatformAt(car.Position), (RupturePlatform{true, 1})) << actor->Id << car.Position.ToString();
        EXPECT_EQ(car.RuptureStage, 1) << actor->Id;
        EXPECT_EQ(car.Lives, 2) << actor->Id;
    }
}

} // namespace
} // namespace kitmoor

/*
 * Pins the exact compact JSON of the messages a client sends for rooms, sessions and matches, and
 * the clamped reading of the reconnect grace. The fixture builds a car with fixed ids and collider
 * sizes, and its two literals hold the text that car must yield; the room tests nest that same
 * text inside larger messages. Since whole strings are compared, adding, dropping or reordering a
 * member fails here, and so does a change in how a number is spelled.
 */
#include "shared/online/OnlineMessages.h"
#include "support/Json.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

std::string Text(const JsonPtr& node) { return JsonWriter::Compact(node.get()); }

class OnlineMessagesTest : public testing::GarageTest {
protected:
    // The template car with known items and collider numbers.
    CatalogData Car() const
    {
        // The cast lifts the constness that this const method puts on garage. The manifest is
        // cloned, so the fixture's own entry is not the object handed to the car.
        JsonPtr manifest = const_cast<testing::GarageFixture&>(garage).Entry("vehicles", "car-a").Get("manifest")->Clone();
        CatalogData car(garage.Garage(), manifest.get());
        car.VehicleId = "car-a";
        car.WheelId = "wheel-1";
        car.CannonId = "cannon-1";
        car.TombstoneId = "tomb-1";
        // The empty engine must come out as null, and the expected text lists engine, nitro,
        // projectile instead of the order given here.
        car.Loadout = {{"projectile", "shot-1"}, {"engine", ""}, {"nitro", "nitro-1"}};
        car.Radius = 0.6f;
        car.WheelRadius = 0.25f;
        car.ColliderSize = {1.1f, 0.8f, 2.3f};
        // The negative zero is deliberate: the expected collider text ends in -0, so the sign has
        // to survive the writer.
        car.ColliderOffset = {0.0f, 0.4f, -0.0f};
        return car;
    }

    static constexpr const char* Loadout =
        R"({"wheelId":"wheel-1","cannonId":"cannon-1","tombstoneId":"tomb-1","engine":null,"nitro":"nitro-1",)"
        R"("projectile":"shot-1"})";
    // Both length and collisionLength come from ColliderSize.Z, 2.3. The floats must print in
    // their short form, 0.6 and not the digits of the widened double.
    static constexpr const char* Collider =
        R"({"radius":0.6,"length":2.3,"wheelRadius":0.25,"collisionWidth":1.1,"collisionLength":2.3,)"
        R"("collisionHeight":0.8,"collisionOffsetX":0,"collisionOffsetY":0.4,"collisionOffsetZ":-0})";
};

TEST_F(OnlineMessagesTest, PlayerDescribesTheComposedCar)
{
    const CatalogData car = Car();
    EXPECT_EQ(Text(OnlineMessages::Player("Ana", car)),
              std::string(R"({"name":"Ana","carId":"car-a","loadout":)") + Loadout + R"(,"collider":)" + Collider + "}");
    // A name that is empty or holds only whitespace is replaced by a fixed default.
    for (const char* blank : {"", "   ", "\t\n"})
        EXPECT_EQ(OnlineMessages::Player(blank, car)->Get("name")->GetString(), "MONOGAME") << '"' << blank << '"';
}

TEST_F(OnlineMessagesTest, ColliderLengthRepeatsCollisionLength)
{
    CatalogData car = Car();
    car.ColliderSize.Z = 0.1f;
    const JsonPtr collider = OnlineMessages::Collider(car);
    // 0.1f prints as 0.1 only while the node remembers it is a 32-bit float; as a double it would
    // read 0.10000000149011612. The width check below guards the same rule.
    EXPECT_EQ(collider->Get("length")->NumberText(), "0.1");
    EXPECT_EQ(collider->Get("length")->NumberText(), collider->Get("collisionLength")->NumberText());
    EXPECT_EQ(collider->Get("length")->NumberWidth(), JsonNumberWidth::Float32);
}

TEST_F(OnlineMessagesTest, RoomMessages)
{
    const CatalogData car = Car();
    const std::string player = Text(OnlineMessages::Player("Ana", car));
    EXPECT_EQ(Text(OnlineMessages::RoomCreate("hash", "ffa", "living", true, "medium", OnlineMessages::Player("Ana", car))),
              R"({"type":"room:create","contentHash":"hash","mode":"ffa","mapId":"living","fillBots":true,)"
              R"("botDifficulty":"medium","player":)" + player + "}");
    // An empty ticket id is still written as an empty string, not left out.
    EXPECT_EQ(Text(OnlineMessages::RoomJoin("hash", "ABCDE", OnlineMessages::Player("Ana", car), "")),
              R"({"type":"room:join","contentHash":"hash","code":"ABCDE","player":)" + player + R"(,"ticketId":""})");
    // The check form takes the car directly: its player has no name or collider, and the message
    // has no botDifficulty.
    EXPECT_EQ(Text(OnlineMessages::CheckRoomCreate("hash", "ffa", "living", true, car)),
              std::string(R"({"type":"room:create","contentHash":"hash","mode":"ffa","mapId":"living","fillBots":true,)"
                          R"("player":{"carId":"car-a","loadout":)") + Loadout + "}}");
}

TEST(OnlineMessages, ShortMessages)
{
    EXPECT_EQ(Text(OnlineMessages::RoomReady()), R"({"type":"room:ready","ready":true})");
    EXPECT_EQ(Text(OnlineMessages::RoomStart()), R"({"type":"room:start"})");
    EXPECT_EQ(Text(OnlineMessages::RoomLeave()), R"({"type":"room:leave"})");
    EXPECT_EQ(Text(OnlineMessages::SessionResume("ABCDE", "p-1", "tok")),
              R"({"type":"session:resume","roomCode":"ABCDE","playerId":"p-1","resumeToken":"tok"})");
    EXPECT_EQ(Text(OnlineMessages::ClientPing("native-lobby", 1234.5678)),
              R"({"type":"client:ping","id":"native-lobby","clientSentAt":1234.5678})");
    EXPECT_EQ(Text(OnlineMessages::SnapshotResync("m-1")), R"({"type":"match:snapshot-resync","matchId":"m-1"})");
}

TEST(OnlineMessages, InputCarriesTheFifteenControls)
{
    Controls controls;
    controls.Throttle = -0.5f;
    controls.Steer = 0.6f;
    controls.AirPitch = -0.0f;
    controls.AirYaw = 0.1f;
    controls.AirRoll = 1.0f;
    controls.Jump = true;
    controls.Brake = true;
    controls.Powerup = true;
    // The sequence number 4000000000 is above 2147483647, so it would turn negative if it passed
    // through a signed 32-bit integer.
    const JsonPtr input =
        OnlineMessages::Input("m-1", 4000000000u, 1500.125, 33.3, 100.0, controls, Vector3(0.0f, 0.25f, -1.0f));
    // Brake is sent as handbrake, and the aim vector is spread over three members inside controls.
    // Accelerator is 0 because the throttle is negative.
    EXPECT_EQ(Text(input),
              R"({"type":"match:input","matchId":"m-1","seq":4000000000,"estimatedServerTime":1500.125,)"
              R"("clientRttMs":33.3,"remoteViewDelayMs":100,"controls":{"throttle":-0.5,"accelerator":0,"steer":0.6,)"
              R"("airPitch":-0,"airYaw":0.1,"airRoll":1,"jump":true,"boost":false,"stabilize":false,"handbrake":true,)"
              R"("fire":false,"powerup":true,"aimX":0,"aimY":0.25,"aimZ":-1}})");

    // Accelerator is the positive part of the throttle: 0.6 passes through, while -0.0 must give a
    // plain 0 without its sign.
    controls.Throttle = 0.6f;
    EXPECT_EQ(OnlineMessages::InputControls(controls, {})->Get("accelerator")->NumberText(), "0.6");
    controls.Throttle = -0.0f;
    EXPECT_EQ(OnlineMessages::InputControls(controls, {})->Get("accelerator")->NumberText(), "0");
}

TEST(OnlineMessages, CheckInputIsTheReducedForm)
{
    // Only the three arguments become controls, with aimZ fixed at -1; the timing members of the
    // full message are absent.
    EXPECT_EQ(Text(OnlineMessages::CheckInput("m-1", 3, 0.6f, 0.3f, true)),
              R"({"type":"match:input","matchId":"m-1","seq":3,"controls":{"throttle":0.6,"steer":0.3,"fire":true,"aimZ":-1}})");
}

TEST(OnlineMessages, ReconnectGraceIsClamped)
{
    struct Row {
        const char* Session;
        double Expected;
    };
    // The range is 1000 to 60000. A missing or null member gives the lower bound, as do 500 and
    // -3; 120000 is cut to 60000, and 1500.5 keeps its fraction.
    const Row rows[] = {{"{}", 1000},
                        {R"({"reconnectGraceMs":null})", 1000},
                        {R"({"reconnectGraceMs":500})", 1000},
                        {R"({"reconnectGraceMs":1500.5})", 1500.5},
                        {R"({"reconnectGraceMs":120000})", 60000},
                        {R"({"reconnectGraceMs":-3})", 1000}};
    for (const Row& row : rows)
        EXPECT_EQ(OnlineMessages::ReconnectGraceMs(JsonReader::Parse(row.Session).get()), row.Expected) << row.Session;
    // No session object at all is accepted too and gives the lower bound.
    EXPECT_EQ(OnlineMessages::ReconnectGraceMs(nullptr), 1000);
}

} // namespace
} // namespace kitmoor

/*
 * Checks how binary match snapshots decode into JSON trees, from single fields up to packet size
 * limits. Tests build packets byte by byte with a writer, decode them, and compare the tree as
 * compact text, as a list of member names, or as an error string. Delta packets need a base tree
 * that agrees on match and tick, so Base() and the defaults of DeltaHead() have to be changed
 * together. Several tests also compare the base before and after decoding, because a delta must
 * produce a new tree and leave the old one as it was.
 */
#include "network/WireProtocol.h"
#include "support/Json.h"
#include "tests/fixtures/WirePacketWriter.h"
#include "tests/network/WireOutcome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::WireOutcome;
using testing::WirePacketWriter;
using Bytes = WirePacketWriter::Bytes;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
// Index into a vehicle's 58 float values and also the field number in a partial record. It has its
// own name because non-finite input becomes null here, where the other fields tested become 0.
constexpr int RespawnTimer = 38;
// The last of the 58 vehicle values, so it marks the upper edge of the field mask: 57 - 32 = 25 is
// the highest bit accepted in the high mask word.
constexpr int HomingAmmoTimer = 57;

// With no base given, a full snapshot still decodes, but a delta is rejected as a base mismatch.
JsonPtr Decode(const Bytes& packet, const JsonNode* base = nullptr) { return WireProtocol::DecodeSnapshot(packet, base); }

// Compares whole subtrees in one step. Member order and number formatting count, so two trees with
// equal values in a different order give different text.
std::string Text(const JsonNode* node) { return JsonWriter::Compact(node); }

// Keeps the names in stored order without sorting, so comparing two results also checks the order
// of members.
std::vector<std::string> Keys(const JsonNode& object)
{
    std::vector<std::string> keys;
    for (const JsonMember& member : object.Members()) keys.push_back(member.Name);
    return keys;
}

// A base of two players "a" (x 1) and "b" (x 2) at tick 10 of match "m".
JsonPtr Base()
{
    // Match "m" and tick 10 are what DeltaHead() names as its base. Changing either here makes the
    // deltas built with its defaults fail with a base mismatch.
    WirePacketWriter writer;
    writer.Snapshot(WirePacketWriter::Full, "m", 500.0, 10).U16(2);
    WirePacketWriter::Vehicle a;
    a.Values[0] = 1.0f;
    WirePacketWriter::Vehicle b;
    b.Values[0] = 2.0f;
    writer.Player("a", a).Player("b", b).U16(0).Tail("{}");
    return Decode(writer.Data());
}

// Writes just the head of a delta. The caller must go on with the count of removed ids and the
// ids, the count of changed players and their records, the projectiles, and the tail, in that
// order.
WirePacketWriter DeltaHead(std::uint32_t tick = 11, std::uint32_t baseTick = 10, std::string_view matchId = "m")
{
    WirePacketWriter writer;
    writer.Snapshot(WirePacketWriter::Delta, matchId, 600.0, tick, baseTick);
    return writer;
}

// A packet ending with no projectiles and an empty tail.
Bytes Finish(WirePacketWriter& writer) { return writer.U16(0).Tail("{}").Take(); }

TEST(WireSnapshot, FullSnapshotHasTheMessageShapeInTableOrder)
{
    WirePacketWriter writer;
    WirePacketWriter::Vehicle vehicle;
    // Above 2147483647, the largest signed 32-bit value, so reading the field as signed would show
    // up as a negative number in the text.
    vehicle.Ack = 4000000000u;
    vehicle.Flags = 0b1101'0101; // grounded, boosting, disabled; bits 6 and 7 ignored
    // Gives each field its own value, so a swapped or shifted field is visible: index 0 gives x =
    // 0.1, index 1 gives y = 1.1, and index 57 gives homingAmmoTimer = 57.1.
    for (int i = 0; i < 58; ++i) vehicle.Values[static_cast<std::size_t>(i)] = static_cast<float>(i) + 0.1f;
    WirePacketWriter::Projectile shot;
    shot.Id = "s1";
    shot.OwnerId = "a";
    shot.SourceSeq = 17;
    // Bit 0 is clear, so launchGrounded is false; bit 1 is set, so guided is true. The six higher
    // bits are set to show that they add nothing to the record.
    shot.Flags = 0b1111'1110; // guided only
    shot.Values = {1, 2, 3, 4, 5, 6, 0.25f, 3.5f, 0.6f};
    writer.Snapshot(WirePacketWriter::Full, "match-1", 1234.5, 77).U16(1).Player("a", vehicle);
    // The tail carries a member called "other" that the expected key list below lacks: events and
    // matchState are picked out, and the rest of the tail is not copied.
    writer.U16(1).Shot(shot).Tail(R"({"events":[{"type":"hit"}],"matchState":{"finished":false},"other":1})");
    const JsonPtr snapshot = Decode(writer.Data());

    EXPECT_EQ(Keys(*snapshot), (std::vector<std::string>{"type", "matchId", "tick", "serverTime", "players", "projectiles",
                                                         "events", "matchState"}));
    // The text form cannot show a number's width, so it is checked on the node. The width matters
    // for printing: 0.6f has to come out as 0.6, not as the longer digits it has once widened to
    // double.
    EXPECT_EQ(snapshot->Get("tick")->NumberWidth(), JsonNumberWidth::UInt32);
    EXPECT_EQ(snapshot->Get("serverTime")->NumberWidth(), JsonNumberWidth::Float64);

    const JsonNode& player = *snapshot->Get("players")->At(0);
    // Builds the expected order from the protocol's own tables: id, ack, the flags, then the
    // fields. A name added to a table is followed here, while the literal text below pins the
    // first names independently.
    std::vector<std::string> expected{"id", "ack"};
    for (std::string_view flag : WireProtocol::PlayerFlags) expected.emplace_back(flag);
    for (std::string_view field : WireProtocol::PlayerFields) expected.emplace_back(field);
    EXPECT_EQ(Keys(player), expected);
    EXPECT_EQ(player.Get("ack")->NumberWidth(), JsonNumberWidth::UInt32);
    EXPECT_EQ(player.Get("x")->NumberWidth(), JsonNumberWidth::Float32);

    const std::string head =
        R"({"type":"match:snapshot","matchId":"match-1","tick":77,"serverTime":1234.5,"players":[{"id":"a",)"
        R"("ack":4000000000,"grounded":true,"wheelsGrounded":false,"boosting":true,"airDodgeAvailable":false,)"
        R"("disabled":true,"ruptureEliminated":false,"x":0.1,"y":1.1,)";
    // Compares just the start of the text, up to y, because a player has 58 fields. The check of
    // homingAmmoTimer that follows covers the other end of the table.
    EXPECT_EQ(Text(snapshot.get()).substr(0, head.size()), head);
    EXPECT_EQ(Text(player.Get("homingAmmoTimer")), "57.1");
    EXPECT_EQ(Text(snapshot->Get("projectiles")),
              R"([{"id":"s1","ownerId":"a","cannonId":"","projectileId":"","homingTargetId":"","sourceSeq":17,)"
              R"("launchGrounded":false,"guided":true,"x":1,"y":2,"z":3,"vx":4,"vy":5,"vz":6,"radius":0.25,)"
              R"("life":3.5,"launchSurfaceY":0.6}])");
    EXPECT_EQ(Text(snapshot->Get("events")), R"([{"type":"hit"}])");
    EXPECT_EQ(Text(snapshot->Get("matchState")), R"({"finished":false})");
}

TEST(WireSnapshot, TailWithoutMembersGivesEmptyEventsAndNullMatchState)
{
    // An absent events member, an object and a string all have to give an empty array. An absent
    // matchState and an explicit null both have to give null.
    for (const char* tail : {"{}", R"({"events":{},"matchState":null})", R"({"events":"x"})"}) {
        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Full, "m", 1.0, 1).U16(0).U16(0).Tail(tail);
        const JsonPtr snapshot = Decode(writer.Data());
        EXPECT_EQ(Text(snapshot->Get("events")), "[]") << tail;
        // Find shows that the member is present, and Get then shows that its value is null. Both
        // are needed, since the member must stay in the message even when it has no value.
        ASSERT_NE(snapshot->Find("matchState"), nullptr) << tail;
        EXPECT_EQ(snapshot->Get("matchState"), nullptr) << tail;
    }
}

TEST(WireSnapshot, NonFiniteFloatsFollowTheValueRule)
{
    WirePacketWriter writer;
    WirePacketWriter::Vehicle vehicle;
    vehicle.Values[0] = NaN;
    vehicle.Values[1] = Inf;
    vehicle.Values[2] = -Inf;
    vehicle.Values[RespawnTimer] = NaN;
    // Copies the vehicle after its NaN was set, then changes the timer alone, so players 0 and 1
    // cover NaN and negative infinity in respawnTimer.
    WirePacketWriter::Vehicle pending = vehicle;
    pending.Values[RespawnTimer] = -Inf;
    // A finite timer is the control: 2.5 must pass through unchanged, so null stands for a
    // non-finite value and not for the field as such.
    WirePacketWriter::Vehicle scheduled;
    scheduled.Values[RespawnTimer] = 2.5f;
    WirePacketWriter::Projectile shot;
    // Value 7 is life and value 0 is x. Projectile floats have no null case here, so both must
    // come out as 0.
    shot.Values[7] = NaN;
    shot.Values[0] = Inf;
    writer.Snapshot(WirePacketWriter::Full, "m", 1.0, 1).U16(3).Player("a", vehicle).Player("b", pending);
    writer.Player("c", scheduled).U16(1).Shot(shot).Tail("{}");
    const JsonPtr snapshot = Decode(writer.Data());
    const JsonNode* players = snapshot->Get("players");

    for (const char* key : {"x", "y", "z"}) EXPECT_EQ(Text(players->At(0)->Get(key)), "0") << key;
    for (std::size_t i : {0u, 1u}) {
        ASSERT_NE(players->At(i)->Find("respawnTimer"), nullptr);
        EXPECT_EQ(players->At(i)->Get("respawnTimer"), nullptr);
    }
    EXPECT_EQ(Text(players->At(2)->Get("respawnTimer")), "2.5");
    EXPECT_EQ(Text(snapshot->Get("projectiles")->At(0)->Get("life")), "0");
    EXPECT_EQ(Text(snapshot->Get("projectiles")->At(0)->Get("x")), "0");
}

TEST(WireSnapshot, EmptyDeltaCopiesTheBaseWithTheNewTickTimeAndProjectiles)
{
    const JsonPtr base = Base();
    // Tick 12 on a base of tick 10: the new tick does not have to be the next one, as long as the
    // base tick named in the packet matches.
    WirePacketWriter writer = DeltaHead(12);
    WirePacketWriter::Projectile shot;
    // The counts are, in order, no removed ids, no changed players and one projectile. The base
    // has no projectiles, so the one found in the result must come from this packet.
    writer.U16(0).U16(0).U16(1).Shot(shot).Tail("{}");
    const JsonPtr snapshot = Decode(writer.Data(), base.get());
    EXPECT_EQ(Text(snapshot->Get("players")), Text(base->Get("players")));
    EXPECT_EQ(Text(snapshot->Get("tick")), "12");
    EXPECT_EQ(Text(snapshot->Get("serverTime")), "600");
    EXPECT_EQ(snapshot->Get("projectiles")->Count(), 1u);
    // Equal text but different nodes: the players are copied, so a later change to the snapshot
    // cannot reach into the base.
    EXPECT_NE(snapshot->Get("players")->At(0), base->Get("players")->At(0));
}

TEST(WireSnapshot, DeltaRemovesReplacesAppendsAndPatches)
{
    const JsonPtr base = Base();
    const std::string before = Text(base.get());
    WirePacketWriter writer = DeltaHead();
    // The id "nobody" is not in the base, and removing it must be ignored rather than fail the
    // packet.
    writer.U16(2).Str("a").Str("nobody");
    WirePacketWriter::Vehicle fresh;
    fresh.Values[0] = 9.0f;
    fresh.Ack = 3;
    WirePacketWriter::Partial partial;
    partial.Ack = 8;
    partial.Flags = 0b1'0000; // disabled
    partial.Fields = {{1, 4.5f}, {RespawnTimer, NaN}, {HomingAmmoTimer, 0.75f}};
    // The count is of records, not of distinct players. Starting from a and b, removal leaves [b];
    // "c" is appended, giving [b, c]; then "b" is patched and finally replaced in slot 0, which
    // ends with x = 9.
    writer.U16(3).Changed("c", fresh).Changed("b", partial).Changed("b", fresh);
    const JsonPtr snapshot = Decode(Finish(writer), base.get());

    const JsonNode* players = snapshot->Get("players");
    ASSERT_EQ(players->Count(), 2u);
    // "b" was patched, then replaced in place by its full record; "c" was appended.
    EXPECT_EQ(Text(players->At(0)->Get("id")), R"("b")");
    EXPECT_EQ(Text(players->At(0)->Get("x")), "9");
    EXPECT_EQ(Text(players->At(1)->Get("id")), R"("c")");
    EXPECT_EQ(Text(base.get()), before);
}

TEST(WireSnapshot, PartialRecordKeepsTheFieldsItDoesNotCarry)
{
    const JsonPtr base = Base();
    WirePacketWriter writer = DeltaHead();
    WirePacketWriter::Partial partial;
    partial.Ack = 8;
    // Bits 0 and 4, grounded and disabled. The flags byte is taken as a whole, in the same bit
    // order as in a full record.
    partial.Flags = 0b1'0001;
    // Fields 1 and 38 lie on either side of bit 32, so both words of the mask are used; field 57
    // is the last one allowed.
    partial.Fields = {{1, 4.5f}, {RespawnTimer, NaN}, {HomingAmmoTimer, 0.75f}};
    writer.U16(0).U16(1).Changed("b", partial);
    const JsonPtr snapshot = Decode(Finish(writer), base.get());
    const JsonNode* b = snapshot->Get("players")->At(1);
    // Patched members must keep their places. Removing and re-adding a member would move it to the
    // end and break this comparison.
    EXPECT_EQ(Keys(*b), Keys(*base->Get("players")->At(1)));
    EXPECT_EQ(Text(b->Get("ack")), "8");
    EXPECT_EQ(Text(b->Get("grounded")), "true");
    EXPECT_EQ(Text(b->Get("disabled")), "true");
    EXPECT_EQ(Text(b->Get("x")), "2");
    EXPECT_EQ(Text(b->Get("y")), "4.5");
    // The NaN sent in the patch follows the same rule as in a full record and becomes null.
    EXPECT_EQ(b->Get("respawnTimer"), nullptr);
    EXPECT_EQ(Text(b->Get("homingAmmoTimer")), "0.75");

    // Without the parts bits, ack and flags stay.
    WirePacketWriter bare = DeltaHead();
    WirePacketWriter::Partial nothing;
    bare.U16(0).U16(1).Changed("b", nothing);
    const JsonPtr same = Decode(Finish(bare), base.get());
    EXPECT_EQ(Text(same->Get("players")), Text(base->Get("players")));
}

TEST(WireSnapshot, DeltaChangesTheFirstPlayerWithTheId)
{
    WirePacketWriter full;
    WirePacketWriter::Vehicle vehicle;
    // Full snapshots accept repeated ids. Match "m" and tick 10 let the result serve as the base
    // for DeltaHead().
    full.Snapshot(WirePacketWriter::Full, "m", 1.0, 10).U16(2).Player("twin", vehicle).Player("twin", vehicle);
    const JsonPtr base = Decode(Finish(full));
    WirePacketWriter writer = DeltaHead();
    WirePacketWriter::Partial partial;
    partial.Fields = {{0, 5.0f}};
    writer.U16(0).U16(1).Changed("twin", partial);
    const JsonPtr snapshot = Decode(Finish(writer), base.get());
    // The patch must land on index 0 and leave the second "twin" at x = 0.
    EXPECT_EQ(Text(snapshot->Get("players")->At(0)->Get("x")), "5");
    EXPECT_EQ(Text(snapshot->Get("players")->At(1)->Get("x")), "0");
}


// A full snapshot whose tail is an object padded with spaces to the given length.
Bytes WithTail(std::size_t tailBytes)
{
    WirePacketWriter writer;
    writer.Snapshot(WirePacketWriter::Full, "m", 1.0, 1).U16(0).U16(0);
    std::string tail = "{}";
    // JSON allows whitespace after a value, so the padded tail still parses and its length is the
    // one thing under test. Lengths below 2 would cut into the braces.
    tail.resize(tailBytes, ' ');
    return writer.Tail(tail).Take();
}

// A full snapshot of exactly the given size: a tail of 4 MiB, projectiles with long ids the rest.
Bytes OfSize(std::size_t size)
{
    // Comes to 28 bytes. The "m" takes 3 of them, because strings carry a 2-byte length before
    // their text.
    const std::size_t fixed = 5 + 3 + 8 + 4 + 2 + 2 + 4; // header, "m", time, tick, counts, tail length
    // The bytes of a projectile with empty ids: five length prefixes, the sequence number, the
    // flags and nine floats, 51 in all.
    const std::size_t shot = 5 * 2 + 4 + 1 + 9 * 4;
    const std::size_t maxShot = shot + 5 * 65535;
    // The arithmetic is unsigned, so the size must cover the fixed part, the full tail and the
    // projectile records; a smaller one would wrap around. For 5 MiB this leaves 5242880 - 28 -
    // 4194304 = 1048548 bytes.
    const std::size_t left = size - fixed - WireProtocol::MaxTailBytes;
    // Rounds up to the fewest projectiles that can hold the rest, as an id is limited to 65535
    // bytes by its 2-byte length. For 5 MiB, 1048548 / 327726 rounds up to 4.
    const std::size_t count = (left + maxShot - 1) / maxShot;
    std::size_t text = left - shot * count;
    WirePacketWriter writer;
    writer.Snapshot(WirePacketWriter::Full, "m", 1.0, 1).U16(0).U16(static_cast<std::uint16_t>(count));
    std::size_t slots = 5 * count;
    for (std::size_t i = 0; i < count; ++i) {
        WirePacketWriter::Projectile projectile;
        for (std::string* id : {&projectile.Id, &projectile.OwnerId, &projectile.CannonId, &projectile.ProjectileId,
                                &projectile.HomingTargetId}) {
            // Divides what is left by the slots still open, so the rounding remainder is spread
            // and the last slot takes exactly the rest. For 5 MiB, 1048344 bytes over 20 ids give
            // 16 ids of 52417 and 4 of 52418.
            const std::size_t length = text / slots--;
            id->assign(length, 'i');
            text -= length;
        }
        writer.Shot(projectile);
    }
    std::string padded = "{}";
    padded.resize(WireProtocol::MaxTailBytes, ' ');
    writer.Tail(padded);
    return writer.Take();
}

// One row of the byte table. The packet is a function so that the multi-megabyte ones are built
// when their row runs, not all at once with the table.
struct FailureCase {
    const char* Name;
    std::function<Bytes()> Packet;
    std::string Expected; // "" means decoded
};

TEST(WireSnapshot, ByteTable)
{
    const JsonPtr base = Base();
    // Writes the head and hands over to the body, which must supply everything after the tick, or
    // leave it out on purpose to form a broken packet.
    const auto full = [](std::function<void(WirePacketWriter&)> body) {
        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Full, "m", 1.0, 1);
        body(writer);
        return writer.Take();
    };
    // The base tick and match can be overridden to produce the mismatch rows; the other rows keep
    // the values that fit Base().
    const auto delta = [](std::function<void(WirePacketWriter&)> body, std::uint32_t baseTick = 10,
                          std::string_view matchId = "m") {
        WirePacketWriter writer = DeltaHead(11, baseTick, matchId);
        body(writer);
        return writer.Take();
    };
    const auto players = [](int count) {
        // Captures the count by value because the returned function runs after this call has
        // ended.
        return [count](WirePacketWriter& w) {
            w.U16(static_cast<std::uint16_t>(count));
            for (int i = 0; i < count; ++i) w.Player("p" + std::to_string(i), {});
            w.U16(0).Tail("{}");
        };
    };
    const auto removed = [](int count) {
        return [count](WirePacketWriter& w) {
            w.U16(static_cast<std::uint16_t>(count));
            // The same unknown id is repeated up to 1024 times, so the limit is on the count sent
            // and not on players actually removed.
            for (int i = 0; i < count; ++i) w.Str("x");
            w.U16(0).U16(0).Tail("{}");
        };
    };
    const auto changed = [](int count) {
        return [count](WirePacketWriter& w) {
            w.U16(0).U16(static_cast<std::uint16_t>(count));
            // These ids are not in the base, so each record adds a player to a and b. 1022 changes
            // give 1024 players and pass; 1023 give 1025 and fail on the total; 1025 fail earlier,
            // on the count itself.
            for (int i = 0; i < count; ++i) w.Changed("n" + std::to_string(i), WirePacketWriter::Vehicle{});
            w.U16(0).Tail("{}");
        };
    };
    const auto shots = [](int count) {
        return [count](WirePacketWriter& w) {
            w.U16(0).U16(static_cast<std::uint16_t>(count));
            for (int i = 0; i < count; ++i) w.Shot({});
            w.Tail("{}");
        };
    };
    // Sets extra bits in the high mask word, where bit n stands for field 32 + n. Bit 25 is field
    // 57 and valid; bit 26 would be field 58, past the end of the table.
    const auto partial = [](std::uint32_t extraHigh) {
        return [extraHigh](WirePacketWriter& w) {
            WirePacketWriter::Partial p;
            p.ExtraHighMask = extraHigh;
            w.U16(0).U16(1).Changed("a", p);
            // One value per extra bit below 26, so an accepted mask is followed by its floats.
            for (int bit = 0; bit < 26; ++bit)
                if (extraHigh & (1u << bit)) w.F32(1.0f);
            w.U16(0).Tail("{}");
        };
    };
    const auto tail = [](std::string_view text) {
        return [text = std::string(text)](WirePacketWriter& w) { w.U16(0).U16(0).Tail(text); };
    };

    // Some rows pin the order of checks as well as the message. An infinite server time is
    // reported only once the tick has been read: a packet that stops before the tick gives
    // EndOfData instead.
    const FailureCase cases[] = {
        {"1024 players", [&] { return full(players(1024)); }, ""},
        {"1025 players", [&] { return full(players(1025)); }, "InvalidData: Invalid collection count"},
        {"1024 removed", [&] { return delta(removed(1024)); }, ""},
        {"1025 removed", [&] { return delta(removed(1025)); }, "InvalidData: Invalid collection count"},
        {"1024 changed", [&] { return delta(changed(1024)); }, "InvalidData: Too many players"},
        {"1023 changed", [&] { return delta(changed(1023)); }, "InvalidData: Too many players"},
        {"1022 changed", [&] { return delta(changed(1022)); }, ""},
        {"1025 changed", [&] { return delta(changed(1025)); }, "InvalidData: Invalid collection count"},
        {"1024 projectiles", [&] { return full(shots(1024)); }, ""},
        {"1025 projectiles", [&] { return full(shots(1025)); }, "InvalidData: Invalid collection count"},
        {"packet of 5 MiB", [] { return OfSize(WireProtocol::MaxPacketBytes); }, ""},
        {"packet over 5 MiB", [] { return OfSize(WireProtocol::MaxPacketBytes + 1); }, "InvalidData: Packet too large"},
        {"tail of 4 MiB", [] { return WithTail(WireProtocol::MaxTailBytes); }, ""},
        {"tail over 4 MiB", [] { return WithTail(WireProtocol::MaxTailBytes + 1); }, "InvalidData: Invalid snapshot tail"},
        {"tail beyond the bytes left", [&] { return full([](WirePacketWriter& w) { w.U16(0).U16(0).U32(3).Raw("{}"); }); },
         "InvalidData: Invalid snapshot tail"},
        {"trailing byte", [&] { return full([](WirePacketWriter& w) { w.U16(0).U16(0).Tail("{}").U8(0); }); },
         "InvalidData: Trailing packet bytes"},
        {"mask high bit 25", [&] { return delta(partial(1u << 25)); }, ""},
        {"mask high bit 26", [&] { return delta(partial(1u << 26)); }, "InvalidData: Unknown delta field"},
        {"mask high bit 31", [&] { return delta(partial(1u << 31)); }, "InvalidData: Unknown delta field"},
        {"partial without base player",
         [&] {
             // A full record with an unknown id is appended, but a partial one has nothing to fill
             // its other fields from, so it is an error.
             return delta([](WirePacketWriter& w) { w.U16(0).U16(1).Changed("zed", WirePacketWriter::Partial{}).U16(0).Tail("{}"); });
         },
         "InvalidData: Missing delta player base"},
        {"partial of a removed player",
         [&] {
             // Player "a" is in the base but removed by the same packet. Removals come first, so
             // the partial record no longer finds it.
             return delta([](WirePacketWriter& w) { w.U16(1).Str("a").U16(1).Changed("a", WirePacketWriter::Partial{}).U16(0).Tail("{}"); });
         },
         "InvalidData: Missing delta player base"},
        {"base tick differs", [&] { return delta(changed(0), 9); }, "InvalidData: Delta base mismatch"},
        {"base match differs", [&] { return delta(changed(0), 10, "other"); }, "InvalidData: Delta base mismatch"},
        {"NaN server time", [] { return WirePacketWriter().Snapshot(1, "m", std::nan(""), 1).U16(0).U16(0).Tail("{}").Take(); },
         "InvalidData: Invalid server time"},
        {"infinite server time, packet ends after the tick",
         [] { return WirePacketWriter().Snapshot(1, "m", HUGE_VAL, 1).Take(); }, "InvalidData: Invalid server time"},
        {"infinite server time, packet ends before the tick",
         [] { return WirePacketWriter().Header(1).Str("m").F64(HUGE_VAL).Take(); }, "EndOfData"},
        {"short string", [] { return WirePacketWriter().Header(1).U16(5).Raw("abc").Take(); }, "EndOfData"},
        {"short header", [] { return WirePacketWriter().Raw("TVS").Take(); }, "EndOfData"},
        {"empty packet", [] { return Bytes(); }, "EndOfData"},
        {"short vehicle record", [&] { return full([](WirePacketWriter& w) { w.U16(1).Str("a").U32(0).U8(0).F32(1); }); },
         "EndOfData"},
        {"bad UTF-8 in a string", [] { return WirePacketWriter().Header(1).Str("\xC3\x28").Take(); }, "InvalidUtf8"},
        {"overlong UTF-8 in a string", [] { return WirePacketWriter().Header(1).Str("\xC0\xAF").Take(); }, "InvalidUtf8"},
        {"bad UTF-8 in the tail", [&] { return full(tail("{\"a\":\"\xFF\"}")); }, "InvalidUtf8"},
        {"tail array", [&] { return full(tail("[]")); }, "InvalidData: Invalid snapshot JSON"},
        {"tail null", [&] { return full(tail("null")); }, "InvalidData: Invalid snapshot JSON"},
        {"tail syntax", [&] { return full(tail("{\"a\":")); }, "JsonSyntax"},
        {"empty tail", [&] { return full(tail("")); }, "JsonSyntax"},
        {"tail {}", [&] { return full(tail("{}")); }, ""},
        {"kind 3", [] { return WirePacketWriter().Header(3).Take(); }, "InvalidData: Not a snapshot"},
        {"kind 0", [] { return WirePacketWriter().Header(0).Take(); }, "InvalidData: Not a snapshot"},
        {"bad magic", [] { return WirePacketWriter().Header(1, "TVS2").Take(); }, "InvalidData: Unknown binary packet"},
        {"magic in the wrong order", [] { return WirePacketWriter().Header(1, "1SVT").Take(); },
         "InvalidData: Unknown binary packet"},
    };

    // Guards the arithmetic in OfSize(): if the helper missed its target by a byte, the two packet
    // size rows would no longer test the limit itself.
    ASSERT_EQ(OfSize(WireProtocol::MaxPacketBytes).size(), WireProtocol::MaxPacketBytes);
    const std::string before = Text(base.get());
    for (const FailureCase& row : cases) {
        const Bytes packet = row.Packet();
        EXPECT_EQ(WireOutcome([&] { Decode(packet, base.get()); }), row.Expected) << row.Name;
        // Repeated after each row because a delta can fail halfway, after some changes were
        // applied; those must not show in the base.
        EXPECT_EQ(Text(base.get()), before) << row.Name;
    }
}

TEST(WireSnapshot, DeltaWithoutABaseIsAMismatch)
{
    WirePacketWriter writer = DeltaHead();
    const Bytes packet = Finish(writer.U16(0).U16(0));
    EXPECT_EQ(WireOutcome([&] { Decode(packet); }), "InvalidData: Delta base mismatch");
    // Match and tick agree, but there is no players array to copy from, which counts as a mismatch
    // too.
    const JsonPtr noPlayers = JsonReader::Parse(R"({"matchId":"m","tick":10})");
    EXPECT_EQ(WireOutcome([&] { Decode(packet, noPlayers.get()); }), "InvalidData: Delta base mismatch");
    // A base parsed from text works as well as a decoded one, and an empty players array is
    // enough.
    const JsonPtr textBase = JsonReader::Parse(R"({"matchId":"m","tick":10,"players":[]})");
    EXPECT_EQ(WireOutcome([&] { Decode(packet, textBase.get()); }), "");
}

TEST(WireSnapshot, FullSnapshotIgnoresTheBase)
{
    const JsonPtr base = Base();
    const JsonPtr snapshot = Decode(WirePacketWriter::FullSnapshot("other", 3, 1), base.get());
    // The base holds a and b, so finding "p0" first shows that the players come from the packet.
    EXPECT_EQ(Text(snapshot->Get("players")->At(0)->Get("id")), R"("p0")");
}

TEST(WireSnapshot, HelpersReadOneFieldEach)
{
    WirePacketWriter writer;
    // The last string has its full two bytes, but they are the start of a three-byte UTF-8
    // character, so the failure is one of encoding and not of missing data.
    writer.U16(1024).U16(1025).Str("día").U16(2).Raw("\xE2\x82");
    WireProtocol::Reader reader(writer.Data());
    EXPECT_EQ(WireProtocol::Count(reader), 1024);
    // The failed read still consumes its two bytes; the next string could not be read correctly
    // otherwise.
    EXPECT_EQ(WireOutcome([&] { WireProtocol::Count(reader); }), "InvalidData: Invalid collection count");
    EXPECT_EQ(WireProtocol::String(reader), "día");
    EXPECT_EQ(WireOutcome([&] { WireProtocol::String(reader); }), "InvalidUtf8");
    EXPECT_EQ(reader.Remaining(), 0u);

    JsonPtr object = JsonNode::Object();
    // The null rule goes by field name and holds for either sign of infinity: respawnTimer becomes
    // null, life becomes 0.
    WireProtocol::Field(*object, "respawnTimer", Inf);
    WireProtocol::Field(*object, "life", -Inf);
    WireProtocol::Field(*object, "x", 0.6f);
    EXPECT_EQ(Text(object.get()), R"({"respawnTimer":null,"life":0,"x":0.6})");
    WireProtocol::Flags(*object, 0xFF);
    // Three fields plus six flags. The two highest bits of 0xFF must not add members.
    EXPECT_EQ(object->Count(), 9u);
}

} // namespace
} // namespace kitmoor

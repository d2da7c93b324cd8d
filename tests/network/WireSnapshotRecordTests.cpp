#include "network/WireProtocol.h"
#include "support/Json.h"
#include "tests/fixtures/WirePacketWriter.h"
#include "tests/fixtures_alloc/AllocationCounter.h"
#include "tests/network/WireOutcome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace kitmoor::wire_records {
namespace {

using kitmoor::testing::WireOutcome;
using kitmoor::testing::WirePacketWriter;
using Bytes = WirePacketWriter::Bytes;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr int RespawnTimer = 38;
constexpr int LastField = 57;
const std::string LongId(40, 'q'); // beyond any short-string buffer

// The tree with every number's width, so a float 1 and a u32 1 differ.
std::string Shape(const JsonNode* node)
{
    if (!node) return "null";
    std::string text;
    switch (node->Kind()) {
    case JsonKind::Object:
        text = "{";
        for (const JsonMember& member : node->Members()) text += member.Name + ":" + Shape(member.Value.get()) + ",";
        return text + "}";
    case JsonKind::Array:
        text = "[";
        for (const JsonPtr& item : node->Items()) text += Shape(item.get()) + ",";
        return text + "]";
    case JsonKind::Number:
        return JsonWriter::Compact(node) + "#" + std::to_string(static_cast<int>(node->NumberWidth()));
    default: return JsonWriter::Compact(node);
    }
}

WirePacketWriter::Vehicle Numbered(float start)
{
    WirePacketWriter::Vehicle vehicle;
    vehicle.Ack = static_cast<std::uint32_t>(start);
    vehicle.Flags = 0x15;
    for (std::size_t i = 0; i < vehicle.Values.size(); ++i) vehicle.Values[i] = start + static_cast<float>(i) / 4.0f;
    return vehicle;
}

// Twins, ids of every length around a word, non-ASCII ids and a pending respawn; "b" last.
Bytes SmallBase()
{
    WirePacketWriter writer;
    WirePacketWriter::Vehicle pending = Numbered(3);
    pending.Values[RespawnTimer] = NaN;
    writer.Snapshot(WirePacketWriter::Full, "m", 500.0, 10).U16(12);
    writer.Player("a", Numbered(1)).Player("twin", Numbered(2)).Player(LongId, pending);
    writer.Player("twin", Numbered(4)).Player("día", Numbered(5));
    for (const std::string& id : {std::string("seven77"), std::string("eight888"), std::string("nine99999"),
                                  std::string(16, 's'), std::string(17, 's')})
        writer.Player(id, Numbered(static_cast<float>(id.size())));
    writer.Player("abcdefghijkl\xC3\xA9", Numbered(7)).Player("b", Numbered(6));
    return writer.U16(0).Tail("{}").Take();
}

// "p0" … "p1023".
Bytes FullBase() { return WirePacketWriter::FullSnapshot("m", 10, 1024); }

WirePacketWriter Delta(std::uint32_t baseTick = 10, std::string_view matchId = "m")
{
    WirePacketWriter writer;
    writer.Snapshot(WirePacketWriter::Delta, matchId, 600.0, 11, baseTick);
    return writer;
}

constexpr std::string_view TailText = R"({"events":[{"type":"hit"}],"matchState":{"a":1}})";

// A tail long enough that every partial record of a delta is read far from the packet's end.
std::string LongTail()
{
    std::string tail(TailText);
    tail.resize(400, ' ');
    return tail;
}

Bytes Finish(WirePacketWriter& writer) { return writer.U16(0).Tail(LongTail()).Take(); }

// A delta of one changed player.
Bytes One(std::string_view id, const WirePacketWriter::Partial& partial)
{
    WirePacketWriter writer = Delta();
    writer.U16(0).U16(1).Changed(id, partial);
    return Finish(writer);
}

Bytes OneFull(std::string_view id, const WirePacketWriter::Vehicle& vehicle)
{
    WirePacketWriter writer = Delta();
    writer.U16(0).U16(1).Changed(id, vehicle);
    return Finish(writer);
}

Bytes Removing(std::vector<std::string> ids, std::function<void(WirePacketWriter&)> changes = {})
{
    WirePacketWriter writer = Delta();
    writer.U16(static_cast<std::uint16_t>(ids.size()));
    for (const std::string& id : ids) writer.Str(id);
    if (changes) changes(writer);
    else writer.U16(0);
    return Finish(writer);
}

// The records' own value rule, which the JSON view would hide: every value finite, but a
// "respawnTimer" with no respawn pending, which is NaN.
std::string ValueRuleBroken(const WireProtocol::PlayerTable& players)
{
    for (std::size_t i = 0; i < players.Size(); ++i)
        for (std::size_t field = 0; field < WireProtocol::PlayerFieldCount; ++field) {
            const float value = players.Record(i).Values[field];
            const bool allowed = std::isfinite(value) || (field == RespawnTimer && std::isnan(value));
            if (!allowed) return std::string(players.Id(i)) + " field " + std::to_string(field);
        }
    return "";
}

// Whether two trees have the same Shape, without writing them out.
bool SameShape(const JsonNode* a, const JsonNode* b)
{
    if (!a || !b) return a == b;
    if (a->Kind() != b->Kind()) return false;
    switch (a->Kind()) {
    case JsonKind::Object: {
        const std::vector<JsonMember>& left = a->Members();
        const std::vector<JsonMember>& right = b->Members();
        return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](const JsonMember& x, const JsonMember& y) {
            return x.Name == y.Name && SameShape(x.Value.get(), y.Value.get());
        });
    }
    case JsonKind::Array:
        return std::equal(a->Items().begin(), a->Items().end(), b->Items().begin(), b->Items().end(),
                          [](const JsonPtr& x, const JsonPtr& y) { return SameShape(x.get(), y.get()); });
    case JsonKind::Number:
        if (a->NumberWidth() != b->NumberWidth()) return false;
        if (a->NumberWidth() == JsonNumberWidth::Text) return a->NumberText() == b->NumberText();
        if (a->NumberWidth() == JsonNumberWidth::Int64) return a->TryGetInt64() == b->TryGetInt64();
        return std::bit_cast<std::uint64_t>(a->GetDouble()) == std::bit_cast<std::uint64_t>(b->GetDouble());
    case JsonKind::String: return a->GetString() == b->GetString();
    case JsonKind::Boolean: return a->GetBoolean() == b->GetBoolean();
    }
    return false;
}

// A table's ids and the bits of its records, to tell any change.
std::string Bits(const WireProtocol::PlayerTable& players)
{
    std::string bits;
    for (std::size_t i = 0; i < players.Size(); ++i) {
        const std::string_view id = players.Id(i);
        bits += std::to_string(id.size()) + ":";
        bits += id;
        bits.append(reinterpret_cast<const char*>(&players.Record(i)), sizeof(WireProtocol::PlayerRecord));
    }
    return bits;
}

// Both decoders over the same base: the JSON one over the base's JSON, the record one over its
// records; the bases must come out of every decode as they went in.
class Decoders {
public:
    explicit Decoders(const Bytes& basePacket)
        : json_(WireProtocol::DecodeSnapshot(basePacket, nullptr)),
          records_(WireProtocol::ReadSnapshot(basePacket, nullptr)),
          jsonBefore_(json_->Clone()),
          recordsBefore_(Bits(records_.Players))
    {
    }

    const JsonNode* JsonBase() const { return json_.get(); }
    const WireProtocol::Snapshot& RecordBase() const { return records_; }

    // "" when both agree, else what differs.
    std::string Compare(const Bytes& packet) const
    {
        Decoded decoded;
        return Decode(packet, decoded);
    }

    // Compare, and where both decoded alike, their results become the bases of the next delta, as
    // the connection keeps them: the message, and the records that gave theirs. Where both failed
    // alike, the bases must be as they were.
    std::string Advance(const Bytes& packet)
    {
        Decoded decoded;
        const std::string difference = Decode(packet, decoded);
        if (!difference.empty()) return difference;
        if (!decoded.Json) return BasesUnchanged() ? "" : "a base changed by a failed delta";
        json_ = std::move(decoded.Json);
        jsonBefore_ = std::move(decoded.RecordsJson); // alike, as Decode found
        records_ = std::move(decoded.Records);
        recordsBefore_ = Bits(records_.Players);
        return "";
    }

    bool BasesUnchanged() const { return SameShape(json_.get(), jsonBefore_.get()) && Bits(records_.Players) == recordsBefore_; }

    std::string Outcome(const Bytes& packet) const
    {
        return WireOutcome([&] { WireProtocol::ReadSnapshot(packet, &records_); });
    }

private:
    struct Decoded {
        JsonPtr Json;
        WireProtocol::Snapshot Records;
        JsonPtr RecordsJson;
    };

    std::string Decode(const Bytes& packet, Decoded& decoded) const
    {
        std::string broken;
        const std::string jsonOutcome =
            WireOutcome([&] { decoded.Json = WireProtocol::DecodeSnapshot(packet, json_.get()); });
        const std::string recordOutcome = WireOutcome([&] {
            decoded.Records = WireProtocol::ReadSnapshot(packet, &records_);
            broken = ValueRuleBroken(decoded.Records.Players);
            decoded.RecordsJson = decoded.Records.TakeJson();
        });
        if (!broken.empty()) return "value rule broken at " + broken;
        if (jsonOutcome != recordOutcome) return "outcomes " + jsonOutcome + " | " + recordOutcome;
        if (!jsonOutcome.empty() || SameShape(decoded.Json.get(), decoded.RecordsJson.get())) return "";
        return "messages " + Shape(decoded.Json.get()) + "\n | " + Shape(decoded.RecordsJson.get());
    }

    JsonPtr json_;
    WireProtocol::Snapshot records_;
    JsonPtr jsonBefore_;
    std::string recordsBefore_;
};

// The tests of partial records run through both loops that store their values: the wide one
// where this processor has it, and the plain one that other processors take.
class WireSnapshotStoreLoops : public ::testing::TestWithParam<WireProtocol::StoreLoop> {
protected:
    void SetUp() override { WireProtocol::UseStoreLoop(GetParam()); }
    void TearDown() override { WireProtocol::UseStoreLoop(before_); }

private:
    WireProtocol::StoreLoop before_ = WireProtocol::CurrentStoreLoop();
};

INSTANTIATE_TEST_SUITE_P(Loops, WireSnapshotStoreLoops,
                         ::testing::Values(WireProtocol::WideStores, WireProtocol::PlainStores),
                         [](const ::testing::TestParamInfo<WireProtocol::StoreLoop>& info) {
                             return info.param == WireProtocol::WideStores ? "Wide" : "Plain";
                         });

TEST(WireSnapshotRecords, ThePlainLoopCanBeForcedAndTheWideOneIsThereWhereTheProcessorHasIt)
{
    const WireProtocol::StoreLoop before = WireProtocol::CurrentStoreLoop();
    WireProtocol::UseStoreLoop(WireProtocol::PlainStores);
    EXPECT_EQ(WireProtocol::CurrentStoreLoop(), WireProtocol::PlainStores);
    WireProtocol::UseStoreLoop(WireProtocol::WideStores);
    EXPECT_EQ(WireProtocol::CurrentStoreLoop(),
              WireProtocol::HasWideStores() ? WireProtocol::WideStores : WireProtocol::PlainStores);
    WireProtocol::UseStoreLoop(before);
}

// Player and projectile objects are copies of a laid-out object, filled in: each must equal the
// object built member by member, lookups included, and no copy may carry what an earlier one held.
TEST(WireSnapshotRecords, ObjectsEqualOnesBuiltMemberByMember)
{
    WirePacketWriter writer;
    WirePacketWriter::Vehicle pending = Numbered(3);
    pending.Values[RespawnTimer] = NaN;
    pending.Values[0] = Inf;
    pending.Flags = 0xEA;
    WirePacketWriter::Projectile shot;
    shot.Id = "s";
    shot.HomingTargetId = LongId;
    shot.SourceSeq = 9;
    shot.Flags = 3;
    shot.Values = {1, NaN, 3, 4, 5, 6, 0.25f, -Inf, 0.5f};
    writer.Snapshot(WirePacketWriter::Full, "m", 1.0, 2).U16(2).Player("a", Numbered(1)).Player(LongId, pending);
    const JsonPtr snapshot = WireProtocol::DecodeSnapshot(writer.U16(2).Shot(shot).Shot({}).Tail("{}").Take(), nullptr);

    for (const auto& [id, vehicle] : {std::pair{std::string("a"), Numbered(1)}, std::pair{LongId, pending}}) {
        JsonPtr expected = JsonNode::Object();
        expected->Set("id", id).Set("ack", vehicle.Ack);
        for (std::size_t bit = 0; bit < WireProtocol::PlayerFlags.size(); ++bit)
            expected->Set(WireProtocol::PlayerFlags[bit], ((vehicle.Flags >> bit) & 1) != 0);
        for (std::size_t field = 0; field < WireProtocol::PlayerFieldCount; ++field) {
            const float value = vehicle.Values[field];
            if (std::isfinite(value)) expected->Set(WireProtocol::PlayerFields[field], value);
            else if (field == RespawnTimer) expected->Set(WireProtocol::PlayerFields[field], nullptr);
            else expected->Set(WireProtocol::PlayerFields[field], 0.0f);
        }
        const JsonNode* player = nullptr;
        for (const JsonPtr& item : snapshot->Get("players")->Items())
            if (item->Get("id")->GetString() == id) player = item.get();
        ASSERT_NE(player, nullptr) << id;
        EXPECT_EQ(Shape(player), Shape(expected.get())) << id;
        for (const JsonMember& member : expected->Members())
            EXPECT_EQ(Shape(player->Get(member.Name)), Shape(member.Value.get())) << id << " " << member.Name;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const WirePacketWriter::Projectile from = i == 0 ? shot : WirePacketWriter::Projectile{};
        JsonPtr expected = JsonNode::Object();
        expected->Set("id", from.Id).Set("ownerId", from.OwnerId).Set("cannonId", from.CannonId);
        expected->Set("projectileId", from.ProjectileId).Set("homingTargetId", from.HomingTargetId);
        expected->Set("sourceSeq", from.SourceSeq).Set("launchGrounded", (from.Flags & 1) != 0);
        expected->Set("guided", (from.Flags & 2) != 0);
        for (std::size_t v = 0; v < WireProtocol::ProjectileValues.size(); ++v)
            expected->Set(WireProtocol::ProjectileValues[v], std::isfinite(from.Values[v]) ? from.Values[v] : 0.0f);
        const JsonNode* projectile = snapshot->Get("projectiles")->At(i);
        EXPECT_EQ(Shape(projectile), Shape(expected.get())) << i;
        for (const JsonMember& member : expected->Members())
            EXPECT_EQ(Shape(projectile->Get(member.Name)), Shape(member.Value.get())) << i << " " << member.Name;
    }
}

TEST(WireSnapshotRecords, FullSnapshotsGiveTheSameMessage)
{
    for (const Bytes& packet : {SmallBase(), FullBase(), WirePacketWriter::FullSnapshot("x", 1, 0)}) {
        WireProtocol::Snapshot snapshot = WireProtocol::ReadSnapshot(packet, nullptr);
        EXPECT_EQ(Shape(snapshot.TakeJson().get()), Shape(WireProtocol::DecodeSnapshot(packet, nullptr).get()));
    }
}

TEST_P(WireSnapshotStoreLoops, DeltasGiveWhatTheJsonBaseGives)
{
    struct Case {
        std::string Name;
        Bytes Packet;
        std::string Outcome; // "" decoded
    };
    std::vector<Case> cases;
    // Every field alone, every field but one, all of them.
    for (int field = 0; field <= LastField; ++field) {
        WirePacketWriter::Partial alone;
        alone.Fields[field] = 100.5f + static_cast<float>(field);
        cases.push_back({"field " + std::to_string(field) + " alone", One("b", alone), ""});
        WirePacketWriter::Partial allBut;
        for (int other = 0; other <= LastField; ++other)
            if (other != field) allBut.Fields[other] = -static_cast<float>(other);
        cases.push_back({"all but field " + std::to_string(field), One(LongId, allBut), ""});
    }
    WirePacketWriter::Partial parts;
    parts.Ack = 4000000000u;
    cases.push_back({"ack only", One("a", parts), ""});
    parts.Flags = 0xFF;
    cases.push_back({"ack and flags, bits 6 and 7 set", One("a", parts), ""});
    parts.Ack.reset();
    parts.Flags = 0x00;
    cases.push_back({"flags only, all clear", One("día", parts), ""});
    cases.push_back({"nothing", One("a", {}), ""});

    const float edges[] = {NaN, Inf, -Inf, -0.0f, std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (float value : edges) {
        WirePacketWriter::Partial partial;
        partial.Fields = {{0, value}, {RespawnTimer, value}, {LastField, value}};
        cases.push_back({"partial " + std::to_string(value), One(LongId, partial), ""});
        // An odd count of values, those in pairs finite: the last one's own check decides.
        WirePacketWriter::Partial lastTimer;
        lastTimer.Fields = {{0, 1.5f}, {17, 2.0f}, {RespawnTimer, value}};
        cases.push_back({"partial, unpaired last respawnTimer " + std::to_string(value), One("a", lastTimer), ""});
        WirePacketWriter::Partial lastField;
        lastField.Fields = {{0, 1.5f}, {RespawnTimer, 2.5f}, {LastField, value}};
        cases.push_back({"partial, unpaired last field " + std::to_string(value), One(LongId, lastField), ""});
        WirePacketWriter::Vehicle vehicle = Numbered(7);
        vehicle.Values.fill(value);
        cases.push_back({"full " + std::to_string(value), OneFull("b", vehicle), ""});
    }
    {
        // Values stored as they came, several fields a step: one that is not finite in a later
        // step than finite ones, in the first step before finite ones, or among all of the fields.
        WirePacketWriter::Partial later;
        later.Fields = {{0, 1.5f}, {17, 2.0f}, {RespawnTimer, Inf}, {LastField, NaN}};
        cases.push_back({"not finite after finite values", One(LongId, later), ""});
        WirePacketWriter::Partial first;
        first.Fields = {{0, NaN}, {40, 3.0f}};
        cases.push_back({"not finite before finite values", One("a", first), ""});
        WirePacketWriter::Partial all;
        for (int field = 0; field <= LastField; ++field) all.Fields[field] = field == 50 ? -Inf : 0.5f * field;
        cases.push_back({"every field, one not finite", One("b", all), ""});
    }
    WirePacketWriter::Partial scheduled;
    scheduled.Fields = {{RespawnTimer, 2.5f}};
    cases.push_back({"a pending respawn scheduled", One(LongId, scheduled), ""});

    WirePacketWriter::Partial moved;
    moved.Fields = {{0, 9.0f}};
    cases.push_back({"partial changes the first twin", One("twin", moved), ""});
    cases.push_back({"full replaces the first twin", OneFull("twin", Numbered(9)), ""});
    cases.push_back({"full appends a new player", OneFull("new", Numbered(9)), ""});
    cases.push_back({"removal takes both twins", Removing({"twin"}), ""});
    cases.push_back({"removal of the first and the last", Removing({"a", "b"}), ""});
    {
        std::vector<std::string> all{"a", "twin", LongId, "día", "seven77", "eight888", "nine99999",
                                     std::string(16, 's'), std::string(17, 's'), "abcdefghijkl\xC3\xA9", "b", "b",
                                     "nobody"};
        cases.push_back({"removal of all, twice over", Removing(all), ""});
    }
    cases.push_back({"removed, then appended at the end", Removing({"a"}, [](WirePacketWriter& w) {
                         w.U16(1).Changed("a", Numbered(8));
                     }),
                     ""});
    cases.push_back({"removed twin, then patched", Removing({"twin"}, [&](WirePacketWriter& w) {
                         w.U16(1).Changed("twin", moved);
                     }),
                     "InvalidData: Missing delta player base"});
    {
        WirePacketWriter writer = Delta();
        writer.U16(0).U16(4).Changed("new", Numbered(1)).Changed("new", moved);
        writer.Changed("new", Numbered(2)).Changed("new", moved);
        cases.push_back({"appended, patched, replaced, patched", Finish(writer), ""});
    }
    const auto appending = [](int count) {
        WirePacketWriter writer = Delta();
        writer.U16(0).U16(static_cast<std::uint16_t>(count));
        for (int i = 0; i < count; ++i) writer.Changed("n" + std::to_string(i), Numbered(static_cast<float>(i)));
        return writer;
    };
    cases.push_back({"1024 players, tail beyond the bytes", appending(1012).U16(0).U32(3).Raw("{}").Take(),
                     "InvalidData: Invalid snapshot tail"});
    cases.push_back({"1025 players, tail beyond the bytes", appending(1013).U16(0).U32(3).Raw("{}").Take(),
                     "InvalidData: Too many players"});
    {
        Bytes cut = appending(1013).Take();
        cut.pop_back();
        cases.push_back({"1025 players, the last one cut", cut, "EndOfData"});
    }
    {
        WirePacketWriter most = appending(1012);
        cases.push_back({"1024 players", Finish(most), ""});
        WirePacketWriter over = appending(1016);
        cases.push_back({"1028 players", Finish(over), "InvalidData: Too many players"});
    }
    WirePacketWriter::Partial unknown;
    unknown.ExtraHighMask = 1u << 26;
    cases.push_back({"mask high bit 26", One("a", unknown), "InvalidData: Unknown delta field"});
    cases.push_back({"partial without a base player", One("nobody", moved), "InvalidData: Missing delta player base"});
    {
        WirePacketWriter writer = Delta(9);
        cases.push_back({"base tick differs", Finish(writer.U16(0).U16(0)), "InvalidData: Delta base mismatch"});
        WirePacketWriter other = Delta(10, "other");
        cases.push_back({"base match differs", Finish(other.U16(0).U16(0)), "InvalidData: Delta base mismatch"});
    }
    // Ids compared and checked a word at a time: lengths around a word, a difference in the
    // first, a middle and the last byte, text that is not ASCII or not UTF-8 in the last byte.
    for (const std::string& id : {std::string("seven77"), std::string("eight888"), std::string("nine99999"),
                                  std::string(16, 's'), std::string(17, 's'), LongId})
        cases.push_back({"id of " + std::to_string(id.size()) + " bytes", One(id, moved), ""});
    for (std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{16}}) {
        // After the player before it, so the id is first compared with the one it differs from.
        std::string other(17, 's');
        other[at] = 't';
        WirePacketWriter writer = Delta();
        writer.U16(0).U16(2).Changed(std::string(16, 's'), moved).Changed(other, moved);
        cases.push_back({"17-byte id differing at " + std::to_string(at), Finish(writer),
                         "InvalidData: Missing delta player base"});
    }
    cases.push_back({"long id ending in non-ASCII", OneFull("abcdefghijkl\xC3\xA9", Numbered(1)), ""});
    cases.push_back({"long id ending in bad UTF-8", OneFull("abcdefghijkl\xC3", Numbered(1)), "InvalidUtf8"});
    {
        WirePacketWriter writer = Delta();
        writer.U16(1).Str("\xC3\x28");
        cases.push_back({"bad UTF-8 in a removed id", Finish(writer.U16(0)), "InvalidUtf8"});
        WirePacketWriter changed = Delta();
        changed.U16(0).U16(1).Changed("\xC0\xAF", moved);
        cases.push_back({"bad UTF-8 in a changed id", Finish(changed), "InvalidUtf8"});
        // Only an id equal to the next one in the table goes unchecked: one of its length that
        // differs in its last byte, bad UTF-8 there, is still checked.
        WirePacketWriter nextLength = Delta();
        nextLength.U16(0).U16(2).Changed("a", moved).Changed("twi\xC3", moved);
        cases.push_back({"bad UTF-8 in an id of the next one's length", Finish(nextLength), "InvalidUtf8"});
        WirePacketWriter nextEqual = Delta();
        nextEqual.U16(0).U16(3).Changed("a", moved).Changed("twin", moved).Changed(LongId, moved);
        cases.push_back({"ids equal to the next ones in the table", Finish(nextEqual), ""});
        // The next one in the table is the second twin: the change is the first one's.
        WirePacketWriter nextTwin = Delta();
        nextTwin.U16(0).U16(2).Changed(LongId, moved).Changed("twin", moved);
        cases.push_back({"the next one a twin of one before", Finish(nextTwin), ""});
    }

    const Decoders decoders(SmallBase());
    for (const Case& row : cases) {
        EXPECT_EQ(decoders.Compare(row.Packet), "") << row.Name;
        EXPECT_EQ(decoders.Outcome(row.Packet), row.Outcome) << row.Name;
    }
    EXPECT_TRUE(decoders.BasesUnchanged());
}

TEST_P(WireSnapshotStoreLoops, FirstAndLastOfATableOf1024)
{
    const Decoders decoders(FullBase());
    WirePacketWriter::Partial partial;
    partial.Ack = 5;
    partial.Fields = {{0, 1.5f}, {LastField, 2.5f}};
    const std::vector<Bytes> packets = {
        One("p0", partial),
        One("p1023", partial),
        OneFull("p1023", Numbered(3)),
        Removing({"p0", "p1023"}),
        Removing({"p1023"}, [](WirePacketWriter& w) { w.U16(1).Changed("p1024", Numbered(1)); }),
    };
    // Changes in an order other than the table's, and ids repeated: each found away from where
    // the one before leaves the lookup.
    const auto listing = [](std::vector<int> order) {
        WirePacketWriter writer = Delta();
        writer.U16(0).U16(static_cast<std::uint16_t>(order.size()));
        for (std::size_t i = 0; i < order.size(); ++i) {
            WirePacketWriter::Partial change;
            change.Ack = static_cast<std::uint32_t>(i);
            change.Fields = {{static_cast<int>(i % 58), static_cast<float>(i)}, {LastField, -1.0f * i}};
            writer.Changed("p" + std::to_string(order[i]), change);
        }
        return Finish(writer);
    };
    std::vector<int> backwards, strided, repeated;
    for (int i = 1023; i >= 0; --i) backwards.push_back(i);
    for (int i = 0; i < 1024; ++i) strided.push_back((i * 37) % 1024);
    for (int i = 0; i < 300; ++i) repeated.insert(repeated.end(), {i, i, i + 1});
    for (const std::vector<int>& order : {backwards, strided, repeated}) EXPECT_EQ(decoders.Compare(listing(order)), "");
    for (const Bytes& packet : packets) EXPECT_EQ(decoders.Compare(packet), "");
    EXPECT_EQ(decoders.Outcome(OneFull("p1024", Numbered(1))), "InvalidData: Too many players");
    EXPECT_EQ(decoders.Compare(OneFull("p1024", Numbered(1))), "");
    EXPECT_TRUE(decoders.BasesUnchanged());
}

// Most of a delta's changes are partial records in table order, read in a loop of their own over
// base records copied a block at a time as the changes reach them: each other kind of change breaks
// into such a run, and the run picks up after it.
TEST_P(WireSnapshotStoreLoops, RunsOfChangesInTableOrderWithOthersAmongThem)
{
    const Decoders decoders(WirePacketWriter::FullSnapshot("m", 10, 300));
    WirePacketWriter::Partial moved;
    moved.Ack = 7;
    moved.Fields = {{0, 1.5f}, {1, 2.5f}, {2, 3.5f}, {9, -4.0f}, {LastField, 5.0f}};
    WirePacketWriter::Partial odd; // an odd count of values, one not finite
    odd.Fields = {{3, 1.0f}, {RespawnTimer, Inf}, {40, NaN}};
    WirePacketWriter writer = Delta();
    std::vector<std::pair<std::string, std::function<void(WirePacketWriter&, const std::string&)>>> changes;
    const auto partial = [&](const WirePacketWriter::Partial& change) {
        return [change](WirePacketWriter& w, const std::string& id) { w.Changed(id, change); };
    };
    const auto full = [](float start) {
        return [start](WirePacketWriter& w, const std::string& id) { w.Changed(id, Numbered(start)); };
    };
    for (int i = 0; i < 40; ++i) changes.emplace_back("p" + std::to_string(i), partial(moved)); // across a block
    changes.emplace_back("p40", full(1));                                                      // the next, whole
    changes.emplace_back("p41", partial(odd));                                                 // not finite
    changes.emplace_back("p42", partial(moved));
    changes.emplace_back("p3", partial(odd));     // one already passed
    changes.emplace_back("p4", partial(moved));   // and on from there
    changes.emplace_back("p200", partial(moved)); // far ahead, blocks beyond what is copied
    changes.emplace_back("p201", partial(moved));
    changes.emplace_back("p120", partial(moved)); // between, copied in the jump
    changes.emplace_back("new", full(2));         // appended while the rest is still to copy
    changes.emplace_back("new", partial(moved));
    changes.emplace_back("p299", partial(moved));
    changes.emplace_back("new", partial(odd));
    writer.U16(0).U16(static_cast<std::uint16_t>(changes.size()));
    for (const auto& [id, write] : changes) write(writer, id);
    const Bytes packet = Finish(writer);
    EXPECT_EQ(decoders.Outcome(packet), "");
    EXPECT_EQ(decoders.Compare(packet), "");
    // Cut anywhere, the same failure as the text decoder's.
    for (std::size_t size = 0; size < packet.size(); size += 13)
        EXPECT_EQ(decoders.Compare(Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(size))), "") << size;
    EXPECT_TRUE(decoders.BasesUnchanged());
}

// A change that jumps ahead to the very player where the records copied so far end: copied blocks
// are 32 records, so forty changes in order leave the copy at p64. The block that holds p64 must be
// copied before the change is stored, not over it.
TEST_P(WireSnapshotStoreLoops, AJumpToWhereTheCopiedRecordsEnd)
{
    const Decoders decoders(WirePacketWriter::FullSnapshot("m", 10, 100));
    WirePacketWriter::Partial moved;
    moved.Ack = 7;
    moved.Fields = {{0, 1.5f}, {LastField, 5.0f}};
    for (bool whole : {false, true}) {
        WirePacketWriter writer = Delta();
        writer.U16(0).U16(41);
        for (int i = 0; i < 40; ++i) writer.Changed("p" + std::to_string(i), moved);
        if (whole) writer.Changed("p64", Numbered(9));
        else writer.Changed("p64", moved);
        const Bytes packet = Finish(writer);
        EXPECT_EQ(decoders.Outcome(packet), "") << whole;
        EXPECT_EQ(decoders.Compare(packet), "") << whole;
    }
    EXPECT_TRUE(decoders.BasesUnchanged());
}

// A delta reads as many changes as it counts: the bytes after the last are the projectiles, also
// where they spell a change of the player next in table order. One projectile whose id is 0x61
// bytes starts 01 00 61 00, which read as a change is one of "a" in the partial form; the long tail
// leaves room for the longest change after it, so the run in table order would take it too.
TEST_P(WireSnapshotStoreLoops, ChangesEndAtTheirCount)
{
    WirePacketWriter::Partial moved;
    moved.Fields = {{0, 9.0f}};
    struct Case {
        std::string Name;
        std::vector<std::string> Base;
        std::function<void(WirePacketWriter&)> Changes; // the count, then the changes
    };
    const std::vector<Case> cases = {
        {"none, \"a\" first", {"a", "b"}, [](WirePacketWriter& w) { w.U16(0); }},
        {"partial in table order, \"a\" next", {"b", "a"}, [&](WirePacketWriter& w) { w.U16(1).Changed("b", moved); }},
        {"whole, \"a\" next", {"b", "a"}, [](WirePacketWriter& w) { w.U16(1).Changed("b", Numbered(9)); }},
        {"partial out of table order, \"a\" next", {"c", "b", "a"},
         [&](WirePacketWriter& w) { w.U16(1).Changed("b", moved); }},
    };
    WirePacketWriter::Projectile shot;
    shot.Id = std::string(0x61, 'i');
    for (const Case& row : cases) {
        WirePacketWriter base;
        base.Snapshot(WirePacketWriter::Full, "m", 500.0, 10).U16(static_cast<std::uint16_t>(row.Base.size()));
        for (std::size_t i = 0; i < row.Base.size(); ++i) base.Player(row.Base[i], Numbered(static_cast<float>(i)));
        const Decoders decoders(base.U16(0).Tail("{}").Take());
        WirePacketWriter writer = Delta();
        row.Changes(writer.U16(0));
        const Bytes packet = writer.U16(1).Shot(shot).Tail(LongTail()).Take();
        ASSERT_EQ(decoders.Outcome(packet), "") << row.Name;
        EXPECT_EQ(decoders.Compare(packet), "") << row.Name;
        WireProtocol::Snapshot snapshot = WireProtocol::ReadSnapshot(packet, &decoders.RecordBase());
        const WireProtocol::PlayerTable& before = decoders.RecordBase().Players;
        EXPECT_EQ(std::memcmp(&snapshot.Players.Record(*snapshot.Players.Find("a")), &before.Record(*before.Find("a")),
                              sizeof(WireProtocol::PlayerRecord)),
                  0)
            << row.Name;
        ASSERT_EQ(snapshot.Projectiles->Count(), 1u) << row.Name;
        EXPECT_EQ(WireProtocol::S(snapshot.Projectiles->Items()[0].get(), "id", ""), shot.Id) << row.Name;
    }
}

// Ids of 9 to 16 bytes, the common case in real matches, are compared as two words. Pairs of one
// length that differ only past their first 8 bytes ("player-01", "player-02"), each second one
// changed while its first is the next in the table: only the second changes.
TEST_P(WireSnapshotStoreLoops, IdsAlikeInTheirFirst8BytesAreTold)
{
    WirePacketWriter base;
    std::vector<std::string> seconds;
    base.Snapshot(WirePacketWriter::Full, "m", 500.0, 10).U16(16);
    for (std::size_t size = 9; size <= 16; ++size) {
        const std::string first = "player-" + std::string(size - 8, '0') + "1";
        std::string second = first;
        second.back() = '2';
        base.Player(first, Numbered(static_cast<float>(size))).Player(second, Numbered(static_cast<float>(size) + 0.5f));
        seconds.push_back(second);
    }
    const Decoders decoders(base.U16(0).Tail("{}").Take());
    WirePacketWriter::Partial moved;
    moved.Fields = {{0, 9.0f}};
    WirePacketWriter writer = Delta();
    writer.U16(0).U16(static_cast<std::uint16_t>(seconds.size()));
    // Partial and whole records alike: each is matched against the next one in the table.
    for (std::size_t i = 0; i < seconds.size(); ++i) {
        if (i % 2) writer.Changed(seconds[i], Numbered(90));
        else writer.Changed(seconds[i], moved);
    }
    const Bytes packet = Finish(writer);
    EXPECT_EQ(decoders.Outcome(packet), "");
    EXPECT_EQ(decoders.Compare(packet), "");
    EXPECT_TRUE(decoders.BasesUnchanged());
}

// Random snapshots and chains of deltas over them, in the shapes the record decoder takes apart:
// runs in table order across copied blocks, jumps to where the copy ends and beside it, partial
// records of an odd count whose unpaired last value is not finite, whole records, appends,
// removals, twins, and ids alike in long prefixes.
class RandomDeltas {
public:
    explicit RandomDeltas(std::uint32_t seed) : random_(seed) {}

    // 0 to 300 players, most of them numbered in order as a match numbers its players, one in
    // twelve a twin of one before.
    Bytes Base()
    {
        const int count = Below(301);
        const int family = Below(2) ? PlayerFamily : Below(4); // the common case in real matches
        const int width = 2 + Below(8);
        std::vector<std::string> ids;
        for (int i = 0; i < count; ++i) {
            if (i > 0 && Below(12) == 0) ids.push_back(ids[Below(i)]);
            else ids.push_back(Below(10) ? Id(family, i, width) : NewId());
        }
        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Full, "m", 500.0, 10).U16(static_cast<std::uint16_t>(count));
        for (const std::string& id : ids) writer.Player(id, Vehicle());
        return writer.U16(0).Tail("{}").Take();
    }

    // A delta over the players of the snapshot of the tick, aimed by where the decoder's copy of the
    // base's records stands: with nobody removed it copies them 32 at a time as the changes reach
    // them, from the first not yet copied or further when a change jumps ahead.
    Bytes Next(const WireProtocol::PlayerTable& players, std::uint32_t tick)
    {
        constexpr std::size_t Block = 32;
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < players.Size(); ++i) ids.emplace_back(players.Id(i));
        std::vector<std::string> removed;
        if (Below(4) == 0)
            for (int i = 1 + Below(3); i > 0; --i) removed.push_back(!ids.empty() && Below(5) ? ids[Below(ids.size())] : NewId());
        std::erase_if(ids, [&](const std::string& id) { return std::find(removed.begin(), removed.end(), id) != removed.end(); });

        WirePacketWriter changes;
        int count = 0;
        std::size_t copied = removed.empty() ? 0 : ids.size();
        std::size_t next = 0;
        const auto change = [&](std::size_t index, bool whole) {
            const std::string& id = ids[index];
            if (whole) changes.Changed(id, Vehicle());
            else changes.Changed(id, Partial());
            const auto first = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
            next = first + 1;
            if (first >= copied) copied = std::min(ids.size(), std::max(next, copied + Block));
            ++count;
        };
        for (int segment = Below(12); segment >= 0; --segment) {
            const std::size_t size = ids.size();
            switch (Below(7)) {
            case 0:
            case 1: {
                // In table order, now and then skipping players that did not change.
                const std::size_t stride = Below(2) ? 1 : 2 + Below<std::size_t>(2);
                for (int run = 1 + Below(70); run > 0 && next + stride - 1 < ids.size(); --run)
                    change(next + stride - 1, Below(10) == 0);
                break;
            }
            case 2:
                if (copied < size) change(copied, Below(4) == 0);
                break;
            case 3:
                if (copied + 1 < size && copied > 0) change(copied + 1 - 2 * static_cast<std::size_t>(Below(2)), Below(4) == 0);
                break;
            case 4:
                if (size > 0) change(Below(size), Below(4) == 0);
                break;
            case 5: {
                // A whole record for a new id appends it, the rest of the base copied first.
                const std::string id = NewId();
                const auto found = std::find(ids.begin(), ids.end(), id);
                if (found != ids.end()) {
                    change(static_cast<std::size_t>(found - ids.begin()), true);
                    break;
                }
                changes.Changed(id, Vehicle());
                ++count;
                ids.push_back(id);
                copied = ids.size();
                break;
            }
            default:
                // Rarely, a partial record for a removed player: the delta fails, the bases stay.
                if (!removed.empty() && Below(8) == 0) {
                    changes.Changed(removed.front(), Partial());
                    ++count;
                }
                break;
            }
        }

        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Delta, "m", 600.0 + tick, tick + 1, tick);
        writer.U16(static_cast<std::uint16_t>(removed.size()));
        for (const std::string& id : removed) writer.Str(id);
        writer.U16(static_cast<std::uint16_t>(count));
        const Bytes& written = changes.Data();
        writer.Raw({reinterpret_cast<const char*>(written.data()), written.size()});
        // Now and then a short tail, so the last changes are read near the end of the packet.
        return Below(4) ? Finish(writer) : writer.U16(0).Tail("{}").Take();
    }

private:
    template <typename Count>
    Count Below(Count count)
    {
        return std::uniform_int_distribution<Count>(0, count - 1)(random_);
    }

    // Families alike in long prefixes: short ids, 9 to 16 bytes alike in their first 8, and past 16.
    static constexpr int PlayerFamily = 1;
    static std::string Id(int family, int number, int width)
    {
        std::string digits = std::to_string(number);
        if (digits.size() < static_cast<std::size_t>(width)) digits.insert(0, width - digits.size(), '0');
        switch (family) {
        case 0: return "p" + digits;
        case PlayerFamily: return "player-" + digits;
        case 2: return "spectator-of-team-" + digits;
        default: return std::string(16, 's') + digits;
        }
    }
    std::string NewId() { return Id(Below(4), Below(400), Below(10)); }

    float Finite()
    {
        const float odd[] = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()};
        return Below(10) ? static_cast<float>(Below(20001) - 10000) / 8.0f : odd[Below(3)];
    }
    float NotFinite()
    {
        const float values[] = {NaN, Inf, -Inf};
        return values[Below(3)];
    }
    float Any() { return Below(15) ? Finite() : NotFinite(); }

    WirePacketWriter::Vehicle Vehicle()
    {
        WirePacketWriter::Vehicle vehicle;
        vehicle.Ack = static_cast<std::uint32_t>(random_());
        vehicle.Flags = static_cast<std::uint8_t>(Below(256));
        for (float& value : vehicle.Values) value = Any();
        return vehicle;
    }

    WirePacketWriter::Partial Partial()
    {
        WirePacketWriter::Partial partial;
        if (Below(2)) partial.Ack = static_cast<std::uint32_t>(random_());
        if (Below(3) == 0) partial.Flags = static_cast<std::uint8_t>(Below(256));
        if (Below(3) == 0) {
            // An odd count, those in pairs finite, the unpaired last one not: often "respawnTimer".
            const int last = Below(2) ? RespawnTimer : Below(LastField + 1);
            std::vector<int> below(static_cast<std::size_t>(last));
            std::iota(below.begin(), below.end(), 0);
            std::shuffle(below.begin(), below.end(), random_);
            below.resize(2 * static_cast<std::size_t>(Below(last / 2 + 1)));
            for (int field : below) partial.Fields[field] = Finite();
            partial.Fields[last] = NotFinite();
        } else {
            for (int field = 0; field <= LastField; ++field)
                if (Below(6) == 0) partial.Fields[field] = Any();
        }
        return partial;
    }

    std::mt19937 random_;
};

TEST_P(WireSnapshotStoreLoops, RandomChainsOfDeltasGiveWhatTheJsonChainGives)
{
    RandomDeltas random(20261228);
    for (int chain = 0; chain < 16; ++chain) {
        Decoders decoders(random.Base());
        for (int step = 0; step < 6; ++step) {
            const Bytes packet = random.Next(decoders.RecordBase().Players, decoders.RecordBase().Tick);
            ASSERT_EQ(decoders.Advance(packet), "") << "chain " << chain << " step " << step;
        }
    }
}

TEST_P(WireSnapshotStoreLoops, EveryShortenedPacketIsRefusedTheSameWay)
{
    WirePacketWriter writer = Delta();
    WirePacketWriter::Partial partial;
    partial.Ack = 1;
    partial.Flags = 2;
    partial.Fields = {{3, 4.0f}, {40, 5.0f}};
    WirePacketWriter::Projectile shot;
    shot.OwnerId = "a";
    writer.U16(2).Str("b").Str("nobody");
    writer.U16(3).Changed("twin", partial).Changed("c", Numbered(1)).Changed("c", partial);
    // A short tail: the last records are read near the end.
    const Bytes packet = writer.U16(1).Shot(shot).Tail(TailText).Take();
    const Decoders decoders(SmallBase());
    ASSERT_EQ(decoders.Outcome(packet), "");
    for (std::size_t size = 0; size < packet.size(); ++size) {
        const Bytes shorter(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_NE(decoders.Outcome(shorter), "") << size;
        EXPECT_EQ(decoders.Compare(shorter), "") << size;
    }
    // And every byte changed to a value that lands on a limit.
    for (std::size_t at = 0; at < packet.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x01, 0x02, 0x3F, 0x80, 0xFF}) {
            Bytes changed = packet;
            changed[at] = value;
            EXPECT_EQ(decoders.Compare(changed), "") << at << " " << int{value};
        }
    }
    EXPECT_TRUE(decoders.BasesUnchanged());
}

TEST(WireSnapshotRecords, NoBaseIsAMismatchAndAFullSnapshotIgnoresTheBase)
{
    WirePacketWriter writer = Delta();
    EXPECT_EQ(WireOutcome([&] { WireProtocol::ReadSnapshot(Finish(writer.U16(0).U16(0)), nullptr); }),
              "InvalidData: Delta base mismatch");
    const Decoders decoders(SmallBase());
    EXPECT_EQ(decoders.Compare(WirePacketWriter::FullSnapshot("other", 3, 2)), "");
}

// The connection keeps each decoded snapshot as the next base after taking its message.
TEST_P(WireSnapshotStoreLoops, AChainOfDeltasOverTakenSnapshots)
{
    JsonPtr json = WireProtocol::DecodeSnapshot(SmallBase(), nullptr);
    WireProtocol::Snapshot records = WireProtocol::ReadSnapshot(SmallBase(), nullptr);
    records.TakeJson();
    for (std::uint32_t tick = 11; tick < 16; ++tick) {
        WirePacketWriter writer;
        writer.Snapshot(WirePacketWriter::Delta, "m", 600.0 + tick, tick, tick - 1);
        WirePacketWriter::Partial partial;
        partial.Fields = {{static_cast<int>(tick), static_cast<float>(tick)}};
        writer.U16(1).Str(tick % 2 ? "a" : "added");
        writer.U16(2).Changed("b", partial).Changed(tick % 2 ? "added" : "a", Numbered(static_cast<float>(tick)));
        const Bytes packet = Finish(writer);
        json = WireProtocol::DecodeSnapshot(packet, json.get());
        records = WireProtocol::ReadSnapshot(packet, &records);
        const std::string fromRecords = Shape(records.TakeJson().get());
        EXPECT_EQ(fromRecords, Shape(json.get())) << tick;
        EXPECT_EQ(records.Tick, tick);
    }
}

TEST_P(WireSnapshotStoreLoops, ADeltaOver1024PlayersBuildsNoPlayerObjects)
{
    const WireProtocol::Snapshot base = WireProtocol::ReadSnapshot(FullBase(), nullptr);
    WirePacketWriter writer = Delta();
    writer.U16(0).U16(1024);
    WirePacketWriter::Partial partial;
    partial.Ack = 3;
    partial.Fields = {{0, 1.0f}, {1, 2.0f}, {12, 3.0f}};
    for (int i = 0; i < 1024; ++i) writer.Changed("p" + std::to_string(i), partial);
    const Bytes packet = writer.U16(0).Tail("{}").Take();
    kitmoor::testing::AllocationCounter counter;
    const WireProtocol::Snapshot snapshot = WireProtocol::ReadSnapshot(packet, &base);
    EXPECT_LE(counter.Count(), 16u);
    EXPECT_EQ(snapshot.Players.Record(1023).Ack, 3u);
}

} // namespace
} // namespace kitmoor::wire_records

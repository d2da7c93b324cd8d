/*
 * Runs one input through the wire codec and reports any ending other than success or a known
 * refusal. The first byte selects the call. Snapshot bytes go through the JSON decoder and then
 * through the record decoder, and the two have to agree; input text is parsed as JSON and then
 * encoded. Calls over a base share one decoded packet for the whole run, so a decoder must leave
 * it unchanged. The seeds are built to fit that base, which ties their ids and numbers to
 * BasePacket.
 */
#include "tests/network/WireFuzz.h"

#include "network/WireProtocol.h"
#include "network/WireProtocolErrors.h"
#include "support/Errors.h"
#include "support/Json.h"
#include "tests/fixtures/WirePacketWriter.h"
#include "tests/network/WireOutcome.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace kitmoor::testing {

namespace {

// These values are the first byte of every seed, so renumbering them changes what an existing
// input means.
enum Call : std::uint8_t { SnapshotAlone = 0, SnapshotOverBase = 1, Input = 2 };

// Messages are compared whole, so a new or reworded refusal in the decoder has to be entered here
// or the fuzz run reports it.
constexpr std::array<std::string_view, 12> DecodeTexts = {
    "Packet too large",       "Unknown binary packet",     "Not a snapshot",      "Invalid server time",
    "Delta base mismatch",    "Invalid collection count",  "Missing delta player base", "Unknown delta field",
    "Too many players",       "Invalid snapshot tail",     "Invalid snapshot JSON", "Trailing packet bytes"};

constexpr std::array<std::string_view, 3> EncodeTexts = {"Not an input message", "String too long",
                                                         "Input exceeds server limit"};

WirePacketWriter::Bytes BasePacket()
{
    WirePacketWriter writer;
    WirePacketWriter::Vehicle a;
    a.Values[0] = 1.0f;
    WirePacketWriter::Vehicle b;
    b.Flags = 0x11;
    b.Values[38] = 2.5f;
    // The count of 3 has to match the players that follow. "a" comes twice with different values,
    // so the base itself holds a repeated id.
    writer.Snapshot(WirePacketWriter::Full, "m", 500.0, 10).U16(3).Player("a", a).Player("b", b).Player("a", b);
    return writer.U16(0).Tail(R"({"events":[],"matchState":{"finished":false}})").Take();
}

const JsonNode& Base()
{
    // Decoded on first use and then reused by later calls, which is why DecodeCall compares it
    // before and after.
    static const JsonPtr base = WireProtocol::DecodeSnapshot(BasePacket(), nullptr);
    return *base;
}

std::string DecodeCall(std::span<const std::uint8_t> packet, const JsonNode* base)
{
    const std::string before = base ? JsonWriter::Compact(base) : "";
    std::string outcome;
    try {
        const JsonPtr snapshot = WireProtocol::DecodeSnapshot(packet, base);
        if (!snapshot || !snapshot->Get("players") || !snapshot->Get("projectiles")) outcome = "decoded without players";
        JsonWriter::Compact(snapshot.get()); // every number must be writable
    } catch (const InvalidDataError& error) {
        // The right exception type is not enough: the text has to be a listed one too.
        if (std::find(DecodeTexts.begin(), DecodeTexts.end(), std::string_view(error.what())) == DecodeTexts.end())
            outcome = std::string("unexpected invalid data: ") + error.what();
    } catch (const EndOfDataError&) {
    } catch (const InvalidUtf8Error&) {
    } catch (const JsonSyntaxError&) {
    } catch (const std::exception& error) {
        // Has to stay the last handler, since it also matches the derived types that count as
        // ordinary refusals above.
        outcome = std::string("unexpected failure: ") + error.what();
    }
    // Runs after a refused packet too, so a decoder that alters the base and then throws is still
    // caught.
    if (base && JsonWriter::Compact(base) != before) outcome += " base changed";
    return outcome;
}

const WireProtocol::Snapshot& RecordBase()
{
    // Comes from the same bytes as Base(), so both decoders start from equal state.
    static const WireProtocol::Snapshot base = WireProtocol::ReadSnapshot(BasePacket(), nullptr);
    return base;
}

// The record decoder over the same base ends as the JSON one does: the same failure, or the same
// message.
std::string RecordCall(std::span<const std::uint8_t> packet, bool overBase)
{
    JsonPtr fromJson;
    JsonPtr fromRecords;
    const std::string jsonOutcome =
        WireOutcome([&] { fromJson = WireProtocol::DecodeSnapshot(packet, overBase ? &Base() : nullptr); });
    const std::string recordOutcome = WireOutcome([&] {
        fromRecords = WireProtocol::ReadSnapshot(packet, overBase ? &RecordBase() : nullptr).TakeJson();
    });
    // WireOutcome turns the way a call ended into text, so two refusals agree only when that text
    // is the same.
    if (recordOutcome != jsonOutcome) return "records: " + recordOutcome + ", JSON: " + jsonOutcome;
    // fromJson is null when both calls refused the packet, and then there is no message to
    // compare.
    if (fromJson && JsonWriter::Compact(fromJson.get()) != JsonWriter::Compact(fromRecords.get()))
        return "records give another message";
    return "";
}

std::string EncodeCall(std::string_view text)
{
    JsonPtr message;
    try {
        message = JsonReader::Parse(text);
    } catch (const InvalidDataError&) {
        return ""; // not JSON: nothing for the encoder
    }
    try {
        const std::vector<std::uint8_t> packet = WireProtocol::EncodeInput(message.get());
        // The size is tested before the fifth byte is read, so a short packet is reported and not
        // read past its end.
        if (packet.size() > WireProtocol::MaxInputBytes || packet.size() < 5 || packet[4] != WireProtocol::ClientInput)
            return "bad input packet";
    } catch (const InvalidDataError& error) {
        const std::string_view what = error.what();
        // The "Expected numeric " messages go on to name a field, so they are matched by their
        // prefix and not listed.
        if (std::find(EncodeTexts.begin(), EncodeTexts.end(), what) == EncodeTexts.end() &&
            !what.starts_with("Expected numeric "))
            return std::string("unexpected invalid data: ") + error.what();
    } catch (const InvalidOperationError&) {
        // A member of the wrong kind, refused by the JSON model's readers.
    } catch (const InvalidUtf8Error&) {
    } catch (const std::exception& error) {
        return std::string("unexpected failure: ") + error.what();
    }
    return "";
}

WirePacketWriter::Bytes WithCall(Call call, const WirePacketWriter::Bytes& argument)
{
    WirePacketWriter::Bytes input(argument.size() + 1);
    input[0] = call;
    std::copy(argument.begin(), argument.end(), input.begin() + 1);
    return input;
}

// The braces select the iterator-pair constructor, which copies the characters one by one as
// bytes.
WirePacketWriter::Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

} // namespace

std::string WireFuzzOne(const std::uint8_t* data, std::size_t size)
{
    // There is no call byte to read, and size - 1 below would wrap around.
    if (size == 0) return "";
    const std::span<const std::uint8_t> argument(data + 1, size - 1);
    // The remainder gives every byte value a call; 0x80, for example, is 128 and leaves 2, an
    // input message.
    switch (data[0] % 3) {
    // Both parts are empty when all went well, so joining them keeps whichever failure occurred.
    case SnapshotAlone: return DecodeCall(argument, nullptr) + RecordCall(argument, false);
    case SnapshotOverBase: return DecodeCall(argument, &Base()) + RecordCall(argument, true);
    default: return EncodeCall({reinterpret_cast<const char*>(argument.data()), argument.size()});
    }
}

std::vector<std::vector<std::uint8_t>> WireFuzzSeeds()
{
    std::vector<WirePacketWriter::Bytes> seeds;

    WirePacketWriter full;
    WirePacketWriter::Vehicle vehicle;
    vehicle.Ack = 7;
    vehicle.Flags = 0x3F;
    // Gives each field its own value, such as 19 for field 38, so a field read from the wrong
    // place changes the result.
    for (std::size_t i = 0; i < vehicle.Values.size(); ++i) vehicle.Values[i] = static_cast<float>(i) * 0.5f;
    WirePacketWriter::Projectile shot;
    shot.OwnerId = "a";
    shot.HomingTargetId = "b";
    shot.Flags = 3;
    shot.Values = {1, 2, 3, 4, 5, 6, 0.25f, 3.0f, 0.5f};
    // The second id holds a letter outside ASCII: three letters, but four bytes in UTF-8.
    full.Snapshot(WirePacketWriter::Full, "m", 600.0, 11).U16(2).Player("a", vehicle).Player("día", vehicle);
    full.U16(1).Shot(shot).Tail(R"({"events":[{"type":"hit","sourceSeq":3}],"matchState":{"phase":"combat"}})");
    seeds.push_back(WithCall(SnapshotAlone, full.Data()));
    seeds.push_back(WithCall(SnapshotOverBase, full.Data()));

    WirePacketWriter delta;
    WirePacketWriter::Partial partial;
    partial.Ack = 9;
    partial.Flags = 0x10;
    // Pairs of field index and new value. Field 38 goes to 0 where the base has 2.5 for "b", so a
    // change to zero has to be told apart from no change.
    partial.Fields = {{0, 1.5f}, {38, 0.0f}, {57, 2.0f}};
    // Snapshot 12 is built on number 10, the number BasePacket carries.
    delta.Snapshot(WirePacketWriter::Delta, "m", 610.0, 12, 10).U16(1).Str("a");
    // "b" exists in the base and can be sent as changed fields; "c" does not, so it comes as a
    // whole vehicle.
    delta.U16(2).Changed("b", partial).Changed("c", vehicle).U16(1).Shot(shot).Tail("{}");
    seeds.push_back(WithCall(SnapshotOverBase, delta.Data()));

    // A tail long enough that the changes are read far from the packet's end.
    WirePacketWriter far;
    far.Snapshot(WirePacketWriter::Delta, "m", 610.0, 12, 10).U16(0);
    // "a" and "b" each come twice, mixing partial and whole changes, so repeated ids occur within
    // one delta.
    far.U16(4).Changed("a", partial).Changed("b", vehicle).Changed("a", partial).Changed("b", partial);
    // Trailing spaces are valid JSON whitespace, so they lengthen the packet without changing the
    // tail's meaning.
    far.U16(0).Tail(R"({"events":[],"matchState":{}})" + std::string(400, ' '));
    seeds.push_back(WithCall(SnapshotOverBase, far.Data()));

    WirePacketWriter empty;
    empty.Snapshot(WirePacketWriter::Delta, "m", 610.0, 12, 10).U16(0).U16(0).U16(0).Tail("{}");
    seeds.push_back(WithCall(SnapshotOverBase, empty.Data()));

    seeds.push_back(WithCall(
        Input, Text(R"({"type":"match:input","matchId":"m","seq":3,"estimatedServerTime":1500.5,"clientRttMs":40,)"
                    R"("remoteViewDelayMs":100,"controls":{"throttle":0.5,"accelerator":0.5,"steer":-1,"airPitch":0,)"
                    R"("airYaw":0,"airRoll":0,"jump":true,"boost":false,"stabilize":false,"handbrake":false,"fire":true,)"
                    R"("powerup":false,"aimX":0,"aimY":0,"aimZ":-1},"contacts":[{"targetId":"b","contactTime":1499,)"
                    R"("actorX":1,"actorY":2,"actorZ":3,"targetX":4,"targetY":5,"targetZ":6}]})")));
    // Leaves out most members, so the encoder also meets a sparse message; a listed refusal is a
    // good ending for it.
    seeds.push_back(WithCall(Input, Text(R"({"type":"match:input","controls":{"steer":2}})")));
    return seeds;
}

} // namespace kitmoor::testing

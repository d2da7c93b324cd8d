/*
 * Checks the bytes that WireProtocol::EncodeInput writes for a match:input message, and the errors
 * it raises for input it refuses. Most tests build JSON text, pass it through Encode, then read
 * the packet at fixed offsets or compare it whole. One golden packet pins the complete layout; the
 * other tests vary one part at a time, such as the axes, the sequence number, the contacts or the
 * total size.
 */
#include "network/WireProtocol.h"
#include "support/Errors.h"
#include "support/Json.h"
#include "tests/fixtures/WirePacketWriter.h"
#include "tests/network/WireOutcome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::WireOutcome;
using testing::WirePacketWriter;
using Bytes = std::vector<std::uint8_t>;

// Header, matchId "m", seq, times: the axes start here.
constexpr std::size_t AxesOffset = 4 + 1 + 3 + 4 + 8 + 4 + 4;
// With a one-byte matchId the axes start at byte 28, so nine 16-bit axes put the button byte at 46
// and the contact count at 47. With an empty id both sit one byte earlier.
constexpr std::size_t ButtonsOffset = AxesOffset + 9 * 2;

// The parsed tree is a temporary that lives until the end of the full expression, so the raw
// pointer stays valid throughout the EncodeInput call.
Bytes Encode(const std::string& json) { return WireProtocol::EncodeInput(JsonReader::Parse(json).get()); }

// Needs a packet with a one-byte matchId. The copy takes the bytes in host order, so the expected
// values assume a little-endian machine.
std::int16_t AxisAt(const Bytes& packet, std::size_t axis)
{
    std::int16_t value = 0;
    std::memcpy(&value, packet.data() + AxesOffset + 2 * axis, 2);
    return value;
}

TEST(WireInput, GoldenPacket)
{
    const Bytes packet = Encode(
        R"({"type":"match:input","matchId":"m1","seq":7,"estimatedServerTime":1500.25,"clientRttMs":42.5,)"
        R"("remoteViewDelayMs":100,"controls":{"throttle":1,"accelerator":1,"steer":-0.5,"airPitch":0,"airYaw":0,)"
        R"("airRoll":0,"jump":true,"boost":false,"stabilize":false,"handbrake":true,"fire":false,"powerup":true,)"
        R"("aimX":0,"aimY":0,"aimZ":-1},"contacts":[{"targetId":"b","contactTime":1499,"actorX":1,"actorY":2,)"
        R"("actorZ":3,"targetX":4,"targetY":5,"targetZ":6}]})");
    // Multi-byte values are little-endian. Steer -0.5 becomes 01 c0, which is -16383, and aimZ -1
    // becomes 01 80, which is -32767. The button byte 0x29 has bits 0, 3 and 5 set for jump,
    // handbrake and powerup; the 0x01 after it is the contact count.
    const Bytes expected = {
        0x54, 0x56, 0x53, 0x31, 0x03, 0x02, 0x00, 0x6d, 0x31, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x71, 0x97, 0x40, 0x00, 0x00, 0x2a, 0x42, 0x00, 0x00, 0xc8, 0x42, 0xff, 0x7f, 0xff, 0x7f, 0x01, 0xc0, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80, 0x29, 0x01, 0x01, 0x00, 0x62, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x6c, 0x97, 0x40, 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40,
        0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xa0, 0x40, 0x00, 0x00, 0xc0, 0x40};
    EXPECT_EQ(packet, expected);
}

TEST(WireInput, AxesClampAndRoundHalfUp)
{
    struct Row {
        const char* Steer;
        std::int16_t Expected;
    };
    // An axis is clamped to -1..1 and scaled by 32767, with halves rounded towards positive
    // infinity: 0.5 gives 16383.5 and so 16384, while -0.5 gives -16383.5 and so -16383. A number
    // too large for a double, like null, counts as 0 and is not clamped to 1.
    const Row rows[] = {{"1.5", 32767},  {"1", 32767},     {"-1", -32767}, {"-7", -32767}, {"0.5", 16384},
                        {"-0.5", -16383}, {"0", 0},        {"-0", 0},      {"1e400", 0},   {"null", 0}};
    for (const Row& row : rows) {
        const Bytes packet =
            Encode(std::string(R"({"type":"match:input","matchId":"m","controls":{"steer":)") + row.Steer + "}}");
        EXPECT_EQ(AxisAt(packet, 2), row.Expected) << row.Steer;
        // Throttle is absent from the JSON, so its axis must stay zero whatever steer holds.
        EXPECT_EQ(AxisAt(packet, 0), 0) << row.Steer;
    }
}

TEST(WireInput, SequenceClampsTruncatesAndSaturates)
{
    struct Row {
        const char* Seq;
        std::uint32_t Expected;
    };
    // Fractions are cut, not rounded, so 0.99 gives 0. Values outside the unsigned 32-bit range
    // stop at its ends instead of wrapping: -4 gives 0 and 5e9 gives 4294967295.
    const Row rows[] = {{"-4", 0}, {"7.9", 7}, {"5e9", 4294967295u}, {"4294967295", 4294967295u}, {"-0.5", 0}, {"0.99", 0}};
    for (const Row& row : rows) {
        const Bytes packet = Encode(std::string(R"({"type":"match:input","matchId":"m","seq":)") + row.Seq + "}");
        std::uint32_t seq = 0;
        // The sequence number follows 4 + 1 bytes of header and 3 bytes for the id "m".
        std::memcpy(&seq, packet.data() + 8, 4);
        EXPECT_EQ(seq, row.Expected) << row.Seq;
    }
}

TEST(WireInput, WithoutControlsAxesAndButtonsAreZero)
{
    const Bytes packet = Encode(R"({"type":"match:input"})");
    WirePacketWriter expected;
    // A missing matchId is still written, as a zero length, so the packet keeps its full fixed
    // part of 47 bytes.
    expected.Header(WirePacketWriter::Input).Str("").U32(0).F64(0).F32(0).F32(0);
    for (int axis = 0; axis < 9; ++axis) expected.I16(0);
    expected.U8(0).U8(0);
    EXPECT_EQ(packet, expected.Data());
}

TEST(WireInput, AtMostThreeContactsAreWritten)
{
    std::string contacts;
    for (int i = 0; i < 5; ++i) contacts += std::string(i ? "," : "") + R"({"targetId":"t)" + std::to_string(i) + "\"}";
    const Bytes packet = Encode(R"({"type":"match:input","matchId":"m","contacts":[)" + contacts + "]}");
    EXPECT_EQ(packet[ButtonsOffset + 1], 3);
    // A two-character id takes 4 bytes with its length, then come the 8-byte time and six floats,
    // 36 bytes in all. Three contacts make a packet of 46 + 2 + 108 = 156 bytes.
    const std::size_t contact = 4 + 8 + 6 * 4;
    EXPECT_EQ(packet.size(), ButtonsOffset + 2 + 3 * contact);
    EXPECT_EQ(packet.back(), 0); // the third contact's zero targetZ ends the packet
    // Skips two contacts and the third one's length to read its id. Finding "t2" shows that the
    // first three contacts are kept, in their order.
    EXPECT_EQ(std::string(packet.begin() + static_cast<std::ptrdiff_t>(ButtonsOffset + 2 + 2 * contact + 2),
                          packet.begin() + static_cast<std::ptrdiff_t>(ButtonsOffset + 2 + 2 * contact + 4)),
              "t2");

    // An object in place of the contacts array counts as no contacts and is not an error.
    const Bytes notArray = Encode(R"({"type":"match:input","contacts":{"targetId":"x"}})");
    EXPECT_EQ(notArray.back(), 0);
    EXPECT_EQ(notArray.size(), ButtonsOffset - 1 + 2);
}

TEST(WireInput, Refusals)
{
    // These two ids straddle the largest length a 16-bit prefix can hold. The longer one fails on
    // its length, the shorter one on the packet cap.
    const std::string longId(65536, 'a');
    const std::string maxId(65535, 'a');
    struct Row {
        const char* Name;
        std::string Json;
        std::string Expected;
    };
    std::string bigContacts;
    for (int i = 0; i < 3; ++i) bigContacts += std::string(i ? "," : "") + R"({"targetId":")" + std::string(6000, 'c') + "\"}";
    const Row rows[] = {
        {"wrong type", R"({"type":"match:snapshot"})", "InvalidData: Not an input message"},
        {"no type", R"({"matchId":"m"})", "InvalidData: Not an input message"},
        {"65,536-byte matchId", R"({"type":"match:input","matchId":")" + longId + "\"}", "InvalidData: String too long"},
        {"65,535-byte matchId over the cap", R"({"type":"match:input","matchId":")" + maxId + "\"}",
         "InvalidData: Input exceeds server limit"},
        {"contacts over the cap", R"({"type":"match:input","contacts":[)" + bigContacts + "]}",
         "InvalidData: Input exceeds server limit"},
        {"string seq", R"({"type":"match:input","seq":"7"})", "InvalidData: Expected numeric seq"},
        {"boolean axis", R"({"type":"match:input","controls":{"aimY":true}})", "InvalidData: Expected numeric aimY"},
        {"string contact time", R"({"type":"match:input","contacts":[{"contactTime":"1"}]})",
         "InvalidData: Expected numeric contactTime"},
    };
    for (const Row& row : rows) EXPECT_EQ(WireOutcome([&] { Encode(row.Json); }), row.Expected) << row.Name;

    // A null message fails just as one of the wrong type does.
    EXPECT_EQ(WireOutcome([] { WireProtocol::EncodeInput(nullptr); }), "InvalidData: Not an input message");
    // WireOutcome has no handler for InvalidOperationError, so these two use EXPECT_THROW. A wrong
    // kind for a string or boolean member raises it, while a wrong kind for a number raises
    // InvalidDataError.
    EXPECT_THROW(Encode(R"({"type":"match:input","matchId":5})"), InvalidOperationError);
    EXPECT_THROW(Encode(R"({"type":"match:input","controls":{"jump":1}})"), InvalidOperationError);
}

TEST(WireInput, LargestPacketUnderTheCapIsWritten)
{
    // 16,384 bytes exactly: the fixed part with an empty id, then one contact with a long target id.
    const std::size_t fixed = ButtonsOffset - 1 + 2;
    // The contact's own fixed part is 2 + 8 + 24 = 34 bytes, so the id gets 16384 - 47 - 34 =
    // 16303 bytes. One byte more must be refused.
    const std::size_t target = WireProtocol::MaxInputBytes - fixed - (2 + 8 + 24);
    const Bytes packet =
        Encode(R"({"type":"match:input","contacts":[{"targetId":")" + std::string(target, 't') + "\"}]}");
    EXPECT_EQ(packet.size(), WireProtocol::MaxInputBytes);
    EXPECT_EQ(WireOutcome([&] {
                  Encode(R"({"type":"match:input","contacts":[{"targetId":")" + std::string(target + 1, 't') + "\"}]}");
              }),
              "InvalidData: Input exceeds server limit");
}

} // namespace
} // namespace kitmoor

/*
 * Turns a JSON input message into one binary packet, written front to back in a fixed order with
 * no field names. Strings are checked, and the sequence number and axes are clamped, before they
 * are narrowed to their wire widths. Bad text, a wrong type or an oversized result throws, so a
 * caller gets a whole packet or none.
 */
#include "network/WireProtocol.h"

#include "network/WireProtocolErrors.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

void Str(WireProtocol::Writer& writer, std::string_view text)
{
    // The length travels as 16 bits, so it is checked before the cast below narrows it.
    if (text.size() > WireProtocol::MaxStringBytes) throw InvalidDataError("String too long");
    if (!Text::IsValidUtf8(text)) throw InvalidUtf8Error();
    writer.U16(static_cast<std::uint16_t>(text.size()));
    writer.Bytes(text);
}

std::uint32_t Sequence(double seq)
{
    // Written as a negation so that NaN also gives 0.
    if (!(seq > 0.0)) return 0;
    const double whole = std::trunc(seq);
    return whole >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(whole);
}

std::int16_t Axis(double value)
{
    // Rounds to nearest, halves upward: 0.5 gives floor(16384.0) = 16384, -0.5 gives -16383, and
    // -1 gives -32767, never -32768.
    return static_cast<std::int16_t>(std::floor(std::clamp(value, -1.0, 1.0) * 32767.0 + 0.5));
}

float F(const JsonNode* node, std::string_view name) { return static_cast<float>(WireProtocol::N(node, name, 0.0)); }

} // namespace

std::vector<std::uint8_t> WireProtocol::EncodeInput(const JsonNode* message)
{
    if (S(message, "type", "") != "match:input") throw InvalidDataError("Not an input message");

    Writer writer;
    writer.U32(Magic);
    writer.U8(ClientInput);
    Str(writer, S(message, "matchId", ""));
    writer.U32(Sequence(N(message, "seq", 0.0)));
    writer.F64(N(message, "estimatedServerTime", 0.0));
    writer.F32(F(message, "clientRttMs"));
    writer.F32(F(message, "remoteViewDelayMs"));

    const JsonNode* controls = message->Get("controls");
    for (std::string_view axis : InputAxes) writer.I16(Axis(N(controls, axis, 0.0)));
    std::uint8_t buttons = 0;
    // A button's place in InputButtons is its bit, so reordering that list changes the packet: the
    // third button alone gives 4.
    for (std::size_t bit = 0; bit < InputButtons.size(); ++bit)
        if (B(controls, InputButtons[bit])) buttons = static_cast<std::uint8_t>(buttons | (1u << bit));
    writer.U8(buttons);

    const JsonNode* contacts = message->Get("contacts");
    // Contacts past the limit are dropped, not refused; a missing or non-array value writes a
    // count of 0.
    const std::size_t contactCount = contacts && contacts->IsArray() ? std::min(contacts->Count(), MaxContacts) : 0;
    writer.U8(static_cast<std::uint8_t>(contactCount));
    for (std::size_t i = 0; i < contactCount; ++i) {
        const JsonNode* contact = contacts->At(i);
        Str(writer, S(contact, "targetId", ""));
        writer.F64(N(contact, "contactTime", 0.0));
        for (std::string_view name : {"actorX", "actorY", "actorZ", "targetX", "targetY", "targetZ"})
            writer.F32(F(contact, name));
    }

    if (writer.Size() > MaxInputBytes) throw InvalidDataError("Input exceeds server limit");
    return writer.Take();
}

} // namespace kitmoor

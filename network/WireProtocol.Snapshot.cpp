#include "network/WireProtocol.h"

#include "network/WireProtocolErrors.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/Text.h"

#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace kitmoor {

namespace {

[[noreturn]] void Refuse(const char* text) { throw InvalidDataError(text); }

std::string_view AsText(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The id of a player object; anything else in a players array has none.
const std::string* IdOf(const JsonNode* player)
{
    if (!player || !player->IsObject()) return nullptr;
    const JsonNode* id = player->Get("id");
    return id && id->IsString() ? &id->GetString() : nullptr;
}

JsonPtr Projectile(WireProtocol::Reader& reader)
{
    JsonPtr projectile = JsonNode::Object();
    for (std::string_view name : WireProtocol::ProjectileStrings) projectile->Set(name, WireProtocol::String(reader));
    projectile->Set("sourceSeq", reader.U32());
    const std::uint8_t flags = reader.U8();
    projectile->Set("launchGrounded", (flags & 1) != 0);
    projectile->Set("guided", (flags & 2) != 0);
    for (std::string_view name : WireProtocol::ProjectileValues) WireProtocol::Field(*projectile, name, reader.F32());
    return projectile;
}

JsonPtr Tail(WireProtocol::Reader& reader)
{
    const std::uint32_t length = reader.U32();
    if (length > WireProtocol::MaxTailBytes || length > reader.Remaining()) Refuse("Invalid snapshot tail");
    const std::string_view text = AsText(reader.Bytes(length));
    if (!Text::IsValidUtf8(text)) throw InvalidUtf8Error();
    JsonPtr tail;
    try {
        tail = JsonReader::Parse(text);
    } catch (const InvalidDataError& error) {
        throw JsonSyntaxError(error.what());
    }
    if (!tail || !tail->IsObject()) Refuse("Invalid snapshot JSON");
    return tail;
}

class PlayerIndex {
public:
    explicit PlayerIndex(const std::vector<JsonPtr>& players)
    {
        for (std::size_t i = 0; i < players.size(); ++i) Note(players[i].get(), i);
    }

    // The first player with the id, as a text snapshot's "first whose id equals" would find it.
    std::optional<std::size_t> Find(const std::string& id) const
    {
        const auto found = first_.find(id);
        return found == first_.end() ? std::nullopt : std::optional(found->second);
    }

    void Note(const JsonNode* player, std::size_t index)
    {
        if (const std::string* id = IdOf(player)) first_.emplace(*id, index);
    }

private:
    std::unordered_map<std::string, std::size_t> first_;
};

void ApplyPartial(WireProtocol::Reader& reader, JsonNode& player)
{
    const std::uint8_t parts = reader.U8();
    if (parts & 1) player.Set("ack", reader.U32());
    if (parts & 2) WireProtocol::Flags(player, reader.U8());
    const std::uint64_t low = reader.U32();
    const std::uint64_t high = reader.U32();
    if (high >> (WireProtocol::PlayerFieldCount - 32)) Refuse("Unknown delta field");
    const std::uint64_t mask = low | (high << 32);
    for (std::size_t field = 0; field < WireProtocol::PlayerFieldCount; ++field)
        if (mask & (std::uint64_t{1} << field)) WireProtocol::Field(player, WireProtocol::PlayerFields[field], reader.F32());
}

JsonPtr DeltaPlayers(WireProtocol::Reader& reader, const JsonNode* base, const std::string& matchId)
{
    const std::uint32_t baseTick = reader.U32();
    const JsonNode* basePlayers = base && base->IsObject() ? base->Get("players") : nullptr;
    const JsonNode* baseMatch = basePlayers ? base->Get("matchId") : nullptr;
    const JsonNode* baseTickNode = basePlayers ? base->Get("tick") : nullptr;
    if (!basePlayers || !basePlayers->IsArray() || !baseMatch || !baseMatch->IsString() ||
        baseMatch->GetString() != matchId || !baseTickNode || !baseTickNode->IsNumber() ||
        baseTickNode->TryGetUInt32() != baseTick)
        Refuse("Delta base mismatch");
    const int removedCount = WireProtocol::Count(reader);
    std::unordered_set<std::string> removed;
    for (int i = 0; i < removedCount; ++i) removed.insert(WireProtocol::String(reader));

    // Deep copies of the players that stay: the base is never touched.
    std::vector<JsonPtr> items;
    items.reserve(basePlayers->Count());
    for (const JsonPtr& player : basePlayers->Items()) {
        const std::string* id = IdOf(player.get());
        if (!id || !removed.contains(*id)) items.push_back(JsonNode::Clone(player.get()));
    }

    PlayerIndex index(items);
    const int changedCount = WireProtocol::Count(reader);
    for (int i = 0; i < changedCount; ++i) {
        std::string id = WireProtocol::String(reader);
        const bool full = reader.U8() != 0;
        const std::optional<std::size_t> found = index.Find(id);
        if (full) {
            JsonPtr player = WireProtocol::Vehicle(reader, std::move(id));
            if (found) {
                items[*found] = std::move(player);
            } else {
                index.Note(player.get(), items.size());
                items.push_back(std::move(player));
            }
        } else {
            if (!found) Refuse("Missing delta player base");
            ApplyPartial(reader, *items[*found]);
        }
    }
    if (items.size() > WireProtocol::MaxCount) Refuse("Too many players");
    JsonPtr players = JsonNode::Array();
    for (JsonPtr& player : items) players->Push(std::move(player));
    return players;
}

} // namespace

int WireProtocol::Count(Reader& reader)
{
    const std::uint16_t count = reader.U16();
    if (count > MaxCount) Refuse("Invalid collection count");
    return count;
}

std::string WireProtocol::String(Reader& reader)
{
    const std::string_view text = AsText(reader.Bytes(reader.U16()));
    if (!Text::IsValidUtf8(text)) throw InvalidUtf8Error();
    return std::string(text);
}

void WireProtocol::Flags(JsonNode& player, std::uint8_t flags)
{
    for (std::size_t bit = 0; bit < PlayerFlags.size(); ++bit) player.Set(PlayerFlags[bit], ((flags >> bit) & 1) != 0);
}

JsonPtr WireProtocol::Vehicle(Reader& reader, std::string id)
{
    JsonPtr player = JsonNode::Object();
    player->Set("id", std::move(id));
    player->Set("ack", reader.U32());
    Flags(*player, reader.U8());
    for (std::string_view name : PlayerFields) Field(*player, name, reader.F32());
    return player;
}

void WireProtocol::Field(JsonNode& object, std::string_view name, float value)
{
    if (std::isfinite(value)) object.Set(name, value);
    else if (name == "respawnTimer") object.Set(name, nullptr);
    else object.Set(name, 0.0f);
}

JsonPtr WireProtocol::DecodeSnapshot(std::span<const std::uint8_t> packet, const JsonNode* base)
{
    if (packet.size() > MaxPacketBytes) Refuse("Packet too large");
    Reader reader(packet);
    if (reader.U32() != Magic) Refuse("Unknown binary packet");
    const std::uint8_t kind = reader.U8();
    if (kind != FullSnapshot && kind != DeltaSnapshot) Refuse("Not a snapshot");
    std::string matchId = String(reader);
    const double serverTime = reader.F64();
    const std::uint32_t tick = reader.U32();
    if (!std::isfinite(serverTime)) Refuse("Invalid server time");

    JsonPtr players;
    if (kind == FullSnapshot) {
        players = JsonNode::Array();
        const int count = Count(reader);
        for (int i = 0; i < count; ++i) {
            std::string id = String(reader);
            players->Push(Vehicle(reader, std::move(id)));
        }
    } else {
        players = DeltaPlayers(reader, base, matchId);
    }

    JsonPtr projectiles = JsonNode::Array();
    const int projectileCount = Count(reader);
    for (int i = 0; i < projectileCount; ++i) projectiles->Push(Projectile(reader));

    JsonPtr tail = Tail(reader);
    if (reader.Remaining() != 0) Refuse("Trailing packet bytes");

    JsonPtr events = tail->Take("events");
    if (!events || !events->IsArray()) events = JsonNode::Array();

    JsonPtr snapshot = JsonNode::Object();
    snapshot->Set("type", "match:snapshot");
    snapshot->Set("matchId", std::move(matchId));
    snapshot->Set("tick", tick);
    snapshot->Set("serverTime", serverTime);
    snapshot->Set("players", std::move(players));
    snapshot->Set("projectiles", std::move(projectiles));
    snapshot->Set("events", std::move(events));
    snapshot->Set("matchState", tail->Take("matchState"));
    return snapshot;
}

} // namespace kitmoor

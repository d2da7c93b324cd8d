#include "shared/online/OnlineMessages.h"

#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

JsonPtr Message(std::string_view type)
{
    JsonPtr message = JsonNode::Object();
    message->Set("type", type);
    return message;
}

// The members both forms of "room:create" start with.
JsonPtr RoomCreateHead(std::string_view contentHash, std::string_view mode, std::string_view mapId, bool fillBots)
{
    JsonPtr message = Message("room:create");
    message->Set("contentHash", contentHash);
    message->Set("mode", mode);
    message->Set("mapId", mapId);
    message->Set("fillBots", fillBots);
    return message;
}

} // namespace

JsonPtr OnlineMessages::Player(std::string_view name, const CatalogData& car)
{
    JsonPtr player = JsonNode::Object();
    player->Set("name", Text::IsNullOrWhiteSpace(name) ? DefaultPlayerName : name);
    player->Set("carId", car.VehicleId);
    player->Set("loadout", Loadout(car));
    player->Set("collider", Collider(car));
    return player;
}

JsonPtr OnlineMessages::Loadout(const CatalogData& car)
{
    JsonPtr loadout = JsonNode::Object();
    loadout->Set("wheelId", car.WheelId);
    loadout->Set("cannonId", car.CannonId);
    loadout->Set("tombstoneId", car.TombstoneId);
    for (const auto& [category, item] : car.Loadout) {
        if (item.empty()) loadout->Set(category, nullptr);
        else loadout->Set(category, item);
    }
    return loadout;
}

JsonPtr OnlineMessages::Collider(const CatalogData& car)
{
    JsonPtr collider = JsonNode::Object();
    collider->Set("radius", car.Radius);
    collider->Set("length", car.ColliderSize.Z);
    collider->Set("wheelRadius", car.WheelRadius);
    collider->Set("collisionWidth", car.ColliderSize.X);
    collider->Set("collisionLength", car.ColliderSize.Z);
    collider->Set("collisionHeight", car.ColliderSize.Y);
    collider->Set("collisionOffsetX", car.ColliderOffset.X);
    collider->Set("collisionOffsetY", car.ColliderOffset.Y);
    collider->Set("collisionOffsetZ", car.ColliderOffset.Z);
    return collider;
}

JsonPtr OnlineMessages::InputControls(const Controls& controls, Vector3 aim)
{
    JsonPtr object = JsonNode::Object();
    object->Set("throttle", controls.Throttle);
    // Written as +0 for any throttle that is not forward, -0 included.
    object->Set("accelerator", controls.Throttle > 0.0f ? controls.Throttle : 0.0f);
    object->Set("steer", controls.Steer);
    object->Set("airPitch", controls.AirPitch);
    object->Set("airYaw", controls.AirYaw);
    object->Set("airRoll", controls.AirRoll);
    object->Set("jump", controls.Jump);
    object->Set("boost", controls.Boost);
    object->Set("stabilize", controls.Stabilize);
    object->Set("handbrake", controls.Brake);
    object->Set("fire", controls.Fire);
    object->Set("powerup", controls.Powerup);
    object->Set("aimX", aim.X);
    object->Set("aimY", aim.Y);
    object->Set("aimZ", aim.Z);
    return object;
}

JsonPtr OnlineMessages::RoomCreate(std::string_view contentHash, std::string_view mode, std::string_view mapId,
                                   bool fillBots, std::string_view botDifficulty, JsonPtr player)
{
    JsonPtr message = RoomCreateHead(contentHash, mode, mapId, fillBots);
    message->Set("botDifficulty", botDifficulty);
    message->Set("player", std::move(player));
    return message;
}

JsonPtr OnlineMessages::RoomJoin(std::string_view contentHash, std::string_view code, JsonPtr player,
                                 std::string_view ticketId)
{
    JsonPtr message = Message("room:join");
    message->Set("contentHash", contentHash);
    message->Set("code", code);
    message->Set("player", std::move(player));
    message->Set("ticketId", ticketId);
    return message;
}

JsonPtr OnlineMessages::RoomReady()
{
    JsonPtr message = Message("room:ready");
    message->Set("ready", true);
    return message;
}

JsonPtr OnlineMessages::RoomStart() { return Message("room:start"); }

JsonPtr OnlineMessages::RoomLeave() { return Message("room:leave"); }

JsonPtr OnlineMessages::SessionResume(std::string_view roomCode, std::string_view playerId, std::string_view resumeToken)
{
    JsonPtr message = Message("session:resume");
    message->Set("roomCode", roomCode);
    message->Set("playerId", playerId);
    message->Set("resumeToken", resumeToken);
    return message;
}

JsonPtr OnlineMessages::ClientPing(std::string_view id, double clientSentAt)
{
    JsonPtr message = Message("client:ping");
    message->Set("id", id);
    message->Set("clientSentAt", clientSentAt);
    return message;
}

JsonPtr OnlineMessages::Input(std::string_view matchId, std::uint32_t seq, double estimatedServerTime,
                              double clientRttMs, double remoteViewDelayMs, const Controls& controls, Vector3 aim)
{
    JsonPtr message = Message("match:input");
    message->Set("matchId", matchId);
    message->Set("seq", seq);
    message->Set("estimatedServerTime", estimatedServerTime);
    message->Set("clientRttMs", clientRttMs);
    message->Set("remoteViewDelayMs", remoteViewDelayMs);
    message->Set("controls", InputControls(controls, aim));
    return message;
}

JsonPtr OnlineMessages::SnapshotResync(std::string_view matchId)
{
    JsonPtr message = Message("match:snapshot-resync");
    message->Set("matchId", matchId);
    return message;
}

JsonPtr OnlineMessages::CheckRoomCreate(std::string_view contentHash, std::string_view mode, std::string_view mapId,
                                        bool fillBots, const CatalogData& car)
{
    JsonPtr player = JsonNode::Object();
    player->Set("carId", car.VehicleId);
    player->Set("loadout", Loadout(car));
    JsonPtr message = RoomCreateHead(contentHash, mode, mapId, fillBots);
    message->Set("player", std::move(player));
    return message;
}

JsonPtr OnlineMessages::CheckInput(std::string_view matchId, std::uint32_t seq, float throttle, float steer, bool fire)
{
    JsonPtr controls = JsonNode::Object();
    controls->Set("throttle", throttle);
    controls->Set("steer", steer);
    controls->Set("fire", fire);
    controls->Set("aimZ", std::int32_t{-1});
    JsonPtr message = Message("match:input");
    message->Set("matchId", matchId);
    message->Set("seq", seq);
    message->Set("controls", std::move(controls));
    return message;
}

double OnlineMessages::ReconnectGraceMs(const JsonNode* session)
{
    return std::clamp(WireProtocol::N(session, "reconnectGraceMs", 0.0), MinReconnectGraceMs, MaxReconnectGraceMs);
}

} // namespace kitmoor

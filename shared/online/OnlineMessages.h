#pragma once

#include "core/Controls.h"
#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <string_view>

namespace kitmoor {

class CatalogData;

// The JSON text messages the client sends over the match connection, each with "type" first and
// its members in the protocol's order. Numbers the client holds as floats (collider sizes, axes,
// aim) are written as single-precision values, times as doubles, "seq" as an unsigned integer.
struct OnlineMessages {
    // Announced for a blank player name.
    static constexpr std::string_view DefaultPlayerName = "MONOGAME";
    static constexpr double MinReconnectGraceMs = 1000.0;
    static constexpr double MaxReconnectGraceMs = 60000.0;

    // The car the server is told about: "name", "carId", "loadout", "collider".
    static JsonPtr Player(std::string_view name, const CatalogData& car);
    // "wheelId", "cannonId", "tombstoneId", then the car's loadout map in its order; an entry
    // without an item is null.
    static JsonPtr Loadout(const CatalogData& car);
    // The nine collider numbers; "length" repeats "collisionLength".
    static JsonPtr Collider(const CatalogData& car);
    // The fifteen members of an input's "controls".
    static JsonPtr InputControls(const Controls& controls, Vector3 aim);

    static JsonPtr RoomCreate(std::string_view contentHash, std::string_view mode, std::string_view mapId, bool fillBots,
                              std::string_view botDifficulty, JsonPtr player);
    static JsonPtr RoomJoin(std::string_view contentHash, std::string_view code, JsonPtr player, std::string_view ticketId);
    static JsonPtr RoomReady();
    static JsonPtr RoomStart();
    static JsonPtr RoomLeave();
    static JsonPtr SessionResume(std::string_view roomCode, std::string_view playerId, std::string_view resumeToken);
    // "id" is "native-clock" while a match replica exists, else "native-lobby".
    static JsonPtr ClientPing(std::string_view id, double clientSentAt);
    static JsonPtr Input(std::string_view matchId, std::uint32_t seq, double estimatedServerTime, double clientRttMs,
                         double remoteViewDelayMs, const Controls& controls, Vector3 aim);
    static JsonPtr SnapshotResync(std::string_view matchId);

    // The cloud match check's reduced forms: a room without bot difficulty whose player has only
    // "carId" and "loadout", and an input with four controls, "aimZ" -1 as an integer.
    static JsonPtr CheckRoomCreate(std::string_view contentHash, std::string_view mode, std::string_view mapId,
                                   bool fillBots, const CatalogData& car);
    static JsonPtr CheckInput(std::string_view matchId, std::uint32_t seq, float throttle, float steer, bool fire);

    // The grace time of a "session" message in milliseconds: missing counts as 0, clamped to
    // 1000..60000.
    static double ReconnectGraceMs(const JsonNode* session);
};

} // namespace kitmoor

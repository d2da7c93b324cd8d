#include "shared/online/OnlinePowerups.h"

#include "network/WireProtocol.h"
#include "shared/online/OnlineVehicleState.h"
#include "support/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kitmoor {

namespace {

// The snapshot timers of the effects that run for a while, in the order they are listed.
constexpr std::array<std::pair<int, std::string_view>, 3> EffectTimers = {{
    {OnlinePowerups::Overcharge, "nitroOverchargeTimer"},
    {OnlinePowerups::Bubble, "powerupShieldTimer"},
    {OnlinePowerups::Homing, "homingAmmoTimer"},
}};

const JsonNode* Member(const JsonNode* node, std::string_view name, JsonKind kind)
{
    const JsonNode* member = node && node->IsObject() ? node->Get(name) : nullptr;
    return member && member->Kind() == kind ? member : nullptr;
}

// The first object of the array whose "id" is the given one.
const JsonNode* PlayerById(const JsonNode* players, std::string_view id)
{
    if (!players) return nullptr;
    for (const JsonPtr& player : players->Items())
        if (player && player->IsObject() && WireProtocol::S(player.get(), "id", "") == id) return player.get();
    return nullptr;
}

} // namespace

bool ActivePowerup::operator==(const ActivePowerup& other) const
{
    return Kind == other.Kind && (Remaining == other.Remaining || (std::isnan(Remaining) && std::isnan(other.Remaining)));
}

std::string ActivePowerup::ToString() const
{
    return "ActivePowerup { Kind = " + std::to_string(Kind) + ", Remaining = " + Numbers::RoundTrip(Remaining) + " }";
}

void OnlinePowerups::Clear() { *this = OnlinePowerups(); }

void OnlinePowerups::Snapshot(const JsonNode* snapshot, std::string_view localPlayerId)
{
    // A refused member leaves what the last good snapshot showed.
    OnlinePowerups next;
    next.Rebuild(snapshot, localPlayerId);
    *this = std::move(next);
}

void OnlinePowerups::Rebuild(const JsonNode* snapshot, std::string_view localPlayerId)
{
    const JsonNode* players = Member(snapshot, "players", JsonKind::Array);
    const JsonNode* local = PlayerById(players, localPlayerId);
    if (!local || WireProtocol::B(local, "disabled")) return;
    const JsonNode* matchState = Member(snapshot, "matchState", JsonKind::Object);
    if (WireProtocol::B(matchState, "finished")) return;

    const float reveal = OnlineVehicleState::Float(local, "powerupRevealTimer", 0.0);
    RevealTimer = reveal > 0.0f ? reveal : 0.0f;
    const int held = Numbers::SaturateToInt32(WireProtocol::N(local, "powerupHeld", 0.0));
    Held = held >= Overcharge && held <= Homing && !(RevealTimer > 0.0f) ? held : None;

    for (const auto& [kind, timer] : EffectTimers) {
        const float remaining = OnlineVehicleState::Float(local, timer, 0.0);
        if (remaining > 0.0f) Active.push_back({kind, remaining});
    }

    const bool homing = std::any_of(Active.begin(), Active.end(), [](const ActivePowerup& a) { return a.Kind == Homing; });
    if (const JsonNode* targets = Member(matchState, "powerupTargets", JsonKind::Array); homing && targets) {
        for (const JsonPtr& entry : targets->Items()) {
            if (!entry || !entry->IsObject() || WireProtocol::S(entry.get(), "playerId", "") != localPlayerId) continue;
            const std::string target = WireProtocol::S(entry.get(), "targetId", "");
            const JsonNode* targetPlayer = target == localPlayerId ? nullptr : PlayerById(players, target);
            if (targetPlayer && !WireProtocol::B(targetPlayer, "disabled")) Target = target;
            break;
        }
    }

    if (const JsonNode* projectiles = Member(snapshot, "projectiles", JsonKind::Array)) {
        for (const JsonPtr& shot : projectiles->Items()) {
            if (!shot || !shot->IsObject()) continue;
            if (WireProtocol::B(shot.get(), "guided") && WireProtocol::S(shot.get(), "homingTargetId", "") == localPlayerId &&
                WireProtocol::S(shot.get(), "ownerId", "") != localPlayerId) {
                IncomingHoming = true;
                break;
            }
        }
    }
}

std::string_view OnlinePowerups::Name(int kind)
{
    switch (kind) {
    case Overcharge: return "SOBRECARGA";
    case Bubble: return "BURBUJA";
    case Wave: return "ONDA";
    case Homing: return "TELEDIRIGIDOS";
    default: return "VACIO";
    }
}

kitmoor::Color OnlinePowerups::Color(int kind)
{
    switch (kind) {
    case Overcharge: return {255, 183, 53};
    case Bubble: return {97, 239, 255};
    case Wave: return {207, 140, 255};
    case Homing: return {255, 101, 124};
    default: return {153, 180, 185};
    }
}

} // namespace kitmoor

/*
 * Builds the players and the empty world that arena tests start from. Participants gives each
 * player a new car of its own, so tests may change one without touching the others.
 */
#pragma once

#include "core/PhysicsObstacle.h"
#include "core/PhysicsWorld.h"
#include "core/Vehicle.h"
#include "framework/math/BoundingBox.h"
#include "shared/match/OfflineCombatRound.h"
#include "tests/fixtures/Obstacles.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor::testing {

// Participants named and numbered as an arena makes them: "human" first, then "bot:0" …
inline std::vector<std::shared_ptr<OfflinePlayer>> Participants(int count, const std::vector<std::string>& teams = {})
{
    static const char* const names[] = {"TU", "TUERCA", "CHISPA", "PISTON", "VOKRA",
                                        "BIELA", "EJE", "BUJIA", "RAYO", "NITRO"};
    std::vector<std::shared_ptr<OfflinePlayer>> players;
    for (int i = 0; i < count; ++i) {
        auto car = std::make_shared<Vehicle>();
        // Cars stand 4 apart along X, with the first at the origin.
        car->Position = {static_cast<float>(i) * 4.0f, 0.0f, 0.0f};
        // Players past the end of teams keep the car's default team.
        if (static_cast<std::size_t>(i) < teams.size()) car->Team = teams[static_cast<std::size_t>(i)];
        // Bot numbers run one behind the index: player 1 is "bot:0".
        players.push_back(std::make_shared<OfflinePlayer>(i == 0 ? "human" : "bot:" + std::to_string(i - 1),
                                                          names[i % 10], car));
    }
    return players;
}

// A flat square arena centred on the origin.
inline std::shared_ptr<PhysicsWorld> World(float size, std::vector<PhysicsObstacle> obstacles = {})
{
    return std::make_shared<PhysicsWorld>(size, size, 0.0f, std::move(obstacles), std::vector<Ramp>{},
                                          std::vector<Trampoline>{});
}

} // namespace kitmoor::testing

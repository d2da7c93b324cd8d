#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

class Vehicle;

// One entry of a match as the bots see it: "human" for the player, "bot:" + index for a target.
class BotActor {
public:
    std::string Id;
    std::shared_ptr<kitmoor::Vehicle> Vehicle;
    // Whom this actor attacks, written by its bot; lets allies spread over several enemies.
    std::optional<std::string> TargetId;
    bool Active = true;

    BotActor(std::string id, std::shared_ptr<kitmoor::Vehicle> vehicle);
};

} // namespace kitmoor

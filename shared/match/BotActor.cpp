/*
 * Builds an actor by moving both arguments into its own members.
 */
#include "shared/match/BotActor.h"

#include <utility>

namespace kitmoor {

BotActor::BotActor(std::string id, std::shared_ptr<kitmoor::Vehicle> vehicle)
    : Id(std::move(id)), Vehicle(std::move(vehicle))
{
}

} // namespace kitmoor

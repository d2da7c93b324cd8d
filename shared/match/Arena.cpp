/*
 * Builds the practice layout and answers the questions whose source depends on the match: map id
 * and crate spot follow MapLayout when there is one, while time left and the end follow Round when
 * there is one.
 */
#include "shared/match/Arena.h"

#include <algorithm>

namespace kitmoor {

const std::array<std::string, 10> Arena::PlayerNames = {"TU",  "TUERCA", "CHISPA", "PISTON", "VOKRA",
                                                        "BIELA", "EJE",  "BUJIA",  "RAYO",   "NITRO"};

Arena::Arena()
    : PracticeObstacles{
          Obstacle({-7.0f, 0.75f, 1.0f}, {4.0f, 1.5f, 3.0f}, kitmoor::Color(234, 151, 73)),
          Obstacle({8.0f, 0.6f, -3.0f}, {3.0f, 1.2f, 5.0f}, kitmoor::Color(80, 162, 165)),
          Obstacle({-14.0f, 1.0f, -17.0f}, {3.0f, 2.0f, 3.0f}, kitmoor::Color(230, 115, 99)),
          Obstacle({15.0f, 1.0f, 15.0f}, {3.0f, 2.0f, 3.0f}, kitmoor::Color(230, 115, 99)),
          Obstacle({-12.0f, 0.5f, 14.0f}, {5.0f, 1.0f, 2.0f}, kitmoor::Color(80, 162, 165)),
      }
{
    // The default member initializers have already made both objects, so the car joins the arena's
    // own world here.
    Player->World = World;
}

std::string Arena::MapId() const { return MapLayout ? MapLayout->Map.Id : "practice"; }

Vector3 Arena::NitroCratePosition() const { return MapLayout ? MapLayout->Pickup : Vector3(0.0f, 0.52f, 5.0f); }

double Arena::Remaining() const
{
    if (Round) return Round->Remaining();
    // Clamped, so an Elapsed of 95 gives 0 instead of -5.
    return std::max(PracticeLength - Elapsed, 0.0f);
}

bool Arena::Finished() const
{
    if (Round) return Round->Finished;
    return !Endless && Remaining() <= 0.0;
}

} // namespace kitmoor

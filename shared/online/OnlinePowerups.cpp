#include "shared/online/OnlinePowerups.h"

namespace kitmoor {

kitmoor::Color OnlinePowerups::Color(int kind)
{
    switch (kind) {
    case 1: return {255, 183, 53};
    case 2: return {97, 239, 255};
    case 3: return {207, 140, 255};
    case 4: return {255, 101, 124};
    default: return {153, 180, 185};
    }
}

} // namespace kitmoor

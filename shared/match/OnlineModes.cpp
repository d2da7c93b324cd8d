/*
 * Accepts a mode name only in its exact lower-case spelling.
 */
#include "shared/match/OnlineModes.h"

namespace kitmoor {

bool OnlineModes::Supported(std::string_view mode)
{
    return mode == "ffa" || mode == "battle" || mode == "chase" || mode == "rupture";
}

} // namespace kitmoor

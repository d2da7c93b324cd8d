/*
 * Maps each feedback kind to a fixed name, which also appears in the text of a cue.
 */
#include "shared/match/FeedbackKind.h"

namespace kitmoor {

std::string ToString(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::Fire: return "Fire";
    case FeedbackKind::Impact: return "Impact";
    case FeedbackKind::Shield: return "Shield";
    case FeedbackKind::Explosion: return "Explosion";
    case FeedbackKind::Tombstone: return "Tombstone";
    case FeedbackKind::Pickup: return "Pickup";
    case FeedbackKind::Activate: return "Activate";
    case FeedbackKind::Shockwave: return "Shockwave";
    case FeedbackKind::Jump: return "Jump";
    case FeedbackKind::BodyImpact: return "BodyImpact";
    }
    // Reached only by a value cast from outside the list: 12 gives "12".
    return std::to_string(static_cast<int>(kind));
}

} // namespace kitmoor

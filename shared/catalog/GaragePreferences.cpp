/*
 * Converts a loadout to and from a JSON object with one string member per slot, both directions
 * sharing one table of names.
 */
#include "shared/catalog/GaragePreferences.h"

#include "support/Errors.h"

namespace kitmoor {

namespace {

// The index is the slot number used by At and With, so the order must match theirs. Renaming an
// entry makes Parse skip that member in files already saved.
constexpr const char* SlotNames[8] = {"vehicle", "wheel", "cannon", "tombstone", "projectile", "nitro", "explosion", "engine"};

} // namespace

JsonPtr GaragePreferences::Json(const GarageSelection& selection)
{
    JsonPtr node = JsonNode::Object();
    for (int slot = 0; slot < 8; ++slot) node->Set(SlotNames[slot], selection.At(slot));
    return node;
}

GarageSelection GaragePreferences::Parse(const JsonNode* node)
{
    if (!node) throw InvalidOperationError("The garage selection is missing.");
    node->RequireKind(JsonKind::Object);
    GarageSelection selection;
    for (int slot = 0; slot < 8; ++slot) {
        const JsonNode* value = node->Get(SlotNames[slot]);
        if (value) selection = selection.With(slot, value->GetString());
    }
    return selection;
}

} // namespace kitmoor

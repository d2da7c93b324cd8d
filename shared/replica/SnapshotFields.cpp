/*
 * Looks up parts of a snapshot's JSON without copying: the pointers returned lead into the
 * caller's tree and live no longer than it does, and since null gives null, the two lookups can be
 * chained unchecked.
 */
#include "shared/replica/SnapshotFields.h"

#include "network/WireProtocol.h"

namespace kitmoor::replica {

const JsonNode* ArrayMember(const JsonNode* node, std::string_view name)
{
    const JsonNode* member = node && node->IsObject() ? node->Get(name) : nullptr;
    return member && member->IsArray() ? member : nullptr;
}

const JsonNode* PlayerById(const JsonNode* players, std::string_view id)
{
    if (!players) return nullptr;
    for (const JsonPtr& player : players->Items())
        if (player && player->IsObject() && WireProtocol::S(player.get(), "id", "") == id) return player.get();
    return nullptr;
}

} // namespace kitmoor::replica

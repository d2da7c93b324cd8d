/*
 * Keeps player records in table order beside an open-addressing hash index from id to place. Keys,
 * id text and slots live in one block that copied tables share, and OwnIds clones it before a
 * write if another table holds it. A slot stores the place plus one, leaving 0 to mean empty.
 */
#include "network/WireProtocol.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

namespace kitmoor {

std::size_t WireProtocol::PlayerTable::Slot(std::string_view id) const
{
    const std::vector<std::uint32_t>& slots = ids_->Slots;
    const std::size_t mask = slots.size() - 1;
    // Ends only at a match or an empty slot, so the slots must never be full. The mask wraps the
    // probe: of 16 slots, 15 is followed by 0.
    for (std::size_t slot = std::hash<std::string_view>{}(id) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t at = slots[slot];
        if (at == 0 || SameId(at - 1, id)) return slot;
    }
}

std::optional<std::size_t> WireProtocol::PlayerTable::Find(std::string_view id) const
{
    if (!ids_ || ids_->Slots.empty()) return std::nullopt;
    const std::uint32_t at = ids_->Slots[Slot(id)];
    return at ? std::optional<std::size_t>(at - 1) : std::nullopt;
}

WireProtocol::PlayerTable::Ids& WireProtocol::PlayerTable::OwnIds()
{
    if (!ids_) ids_ = std::make_shared<Ids>();
    else if (ids_.use_count() > 1) ids_ = std::make_shared<Ids>(*ids_);
    return *ids_;
}

void WireProtocol::PlayerTable::Append(std::string_view id, const PlayerRecord& record)
{
    Ids& ids = OwnIds();
    // At most half full, so a probe ends soon.
    if ((ids.Keys.size() + 1) * 2 > ids.Slots.size()) Grow();
    std::uint32_t& slot = ids.Slots[Slot(id)];
    const bool first = slot == 0;
    // The text offset is taken before the id is appended below.
    ids.Keys.push_back({static_cast<std::uint32_t>(ids.Text.size()), static_cast<std::uint32_t>(id.size()), first});
    records_.push_back(record);
    ids.Text.append(id);
    // A repeated id gets its own row, but the slot stays with the first, which Find returns.
    if (first) slot = static_cast<std::uint32_t>(ids.Keys.size());
}

// Slots start at 16 and double, keeping the power of two that the mask needs; the ninth player
// brings 32.
void WireProtocol::PlayerTable::Grow()
{
    std::vector<std::uint32_t>& slots = OwnIds().Slots;
    const std::vector<std::uint32_t> previous =
        std::exchange(slots, std::vector<std::uint32_t>(std::max<std::size_t>(16, slots.size() * 2)));
    for (std::uint32_t at : previous)
        if (at) slots[Slot(Id(at - 1))] = at;
}

void WireProtocol::PlayerTable::KeepFrom(const PlayerTable& base, std::span<const std::string_view> removed)
{
    // With nobody removed, the id block is shared rather than rebuilt.
    if (removed.empty()) {
        *this = base;
        return;
    }
    const std::unordered_set<std::string_view> gone(removed.begin(), removed.end());
    ids_.reset();
    records_.clear();
    records_.reserve(base.Size());
    for (std::size_t i = 0; i < base.Size(); ++i)
        if (!gone.contains(base.Id(i))) Append(base.Id(i), base.Record(i));
}

} // namespace kitmoor

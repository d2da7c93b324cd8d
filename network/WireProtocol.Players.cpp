#include "network/WireProtocol.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <utility>

namespace kitmoor {

std::size_t WireProtocol::PlayerTable::Slot(std::string_view id) const
{
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(id) & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t at = slots_[slot];
        if (at == 0 || SameId(at - 1, id)) return slot;
    }
}

std::optional<std::size_t> WireProtocol::PlayerTable::Find(std::string_view id) const
{
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t at = slots_[Slot(id)];
    return at ? std::optional<std::size_t>(at - 1) : std::nullopt;
}

void WireProtocol::PlayerTable::Append(std::string_view id, const PlayerRecord& record)
{
    // At most half full, so a probe ends soon.
    if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
    std::uint32_t& slot = slots_[Slot(id)];
    const bool first = slot == 0;
    keys_.push_back({static_cast<std::uint32_t>(ids_.size()), static_cast<std::uint32_t>(id.size()), first});
    records_.push_back(record);
    ids_.append(id);
    if (first) slot = static_cast<std::uint32_t>(keys_.size());
}

void WireProtocol::PlayerTable::Grow()
{
    const std::vector<std::uint32_t> previous =
        std::exchange(slots_, std::vector<std::uint32_t>(std::max<std::size_t>(16, slots_.size() * 2)));
    for (std::uint32_t at : previous)
        if (at) slots_[Slot(Id(at - 1))] = at;
}

void WireProtocol::PlayerTable::KeepFrom(const PlayerTable& base, std::span<const std::string_view> removed)
{
    if (removed.empty()) {
        *this = base;
        return;
    }
    const std::unordered_set<std::string_view> gone(removed.begin(), removed.end());
    keys_.clear();
    records_.clear();
    ids_.clear();
    slots_.clear();
    keys_.reserve(base.Size());
    records_.reserve(base.Size());
    for (std::size_t i = 0; i < base.Size(); ++i)
        if (!gone.contains(base.Id(i))) Append(base.Id(i), base.Record(i));
}

} // namespace kitmoor

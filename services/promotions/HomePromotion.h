#pragma once

#include "services/promotions/TimeZone.h"

#include <chrono>
#include <optional>
#include <string>

namespace kitmoor {

// One promotion card of the game's home screen. Times are whole UTC seconds, the precision of
// the document's time text.
struct HomePromotion {
    std::string Id;
    std::string ItemId;
    std::string Title;
    std::string Subtitle;
    std::string Badge;
    std::string ButtonText;
    std::optional<std::string> Image;
    bool HideOwned = true;
    std::string Audience;
    std::string ActionType;
    std::string Body;
    std::optional<std::chrono::sys_seconds> VisibleFrom;
    std::optional<std::chrono::sys_seconds> StartsAt;
    std::optional<std::chrono::sys_seconds> EndsAt;
    std::optional<std::string> SteamEventUrl;

    bool operator==(const HomePromotion&) const = default;

    bool IsEvent() const { return ActionType == "community-event"; }
    // An event with both times and StartsAt <= now < EndsAt.
    bool Live(std::chrono::system_clock::time_point now) const;
    // Not before VisibleFrom and before EndsAt, each when set; an event shows before it starts.
    bool Visible(std::chrono::system_clock::time_point now) const;
    // "dd/MM HH:mm a HH:mm · Hora local" in the zone (the machine's when absent), the end with its
    // own date when it falls on another local day; empty without both times.
    std::string LocalSchedule(const std::optional<TimeZone>& zone = std::nullopt) const;
};

} // namespace kitmoor

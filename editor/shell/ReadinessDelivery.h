#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The readiness panel's texts: where the open copy is saved, whether it is the published one, and
// the hint and button of each kind of issue.
struct ReadinessDelivery {
    // An error or a conflict comes before local changes, and local changes before the last sync's
    // acknowledgement, so a stale acknowledgement never hides work.
    static std::string Saved(bool dirty, bool saving, const std::optional<std::string>& saveError, bool conflict,
                             bool synced);
    // published is absent when no publication was consulted.
    static std::string Published(bool dirty, std::optional<bool> published, std::string_view status);
    static std::string Help(std::string_view code);
    static std::string Action(std::string_view code);
};

} // namespace kitmoor

#pragma once

#include "services/promotions/TimeZone.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

struct PromotionCardDraft;
class PromotionWorkspace;

// The times of promotion cards: stored as UTC text, entered and shown as wall-clock times of a
// zone the author chooses.
struct PromotionTime {
    static constexpr std::string_view MalformedUtc = "Fecha inválida: se requiere UTC yyyy-MM-ddTHH:mm:ssZ.";

    // "yyyy-MM-ddTHH:mm:ssZ" exactly; none for no text. InvalidDataError otherwise.
    static std::optional<std::chrono::sys_seconds> Parse(const std::optional<std::string>& text);
    // A "yyyy-MM-dd HH:mm:ss" entry of the zone as UTC text; none for an empty or blank entry.
    // Times the zone skips or repeats are refused, so a card never starts at a guessed instant.
    // InvalidDataError.
    static std::optional<std::string> ToUtc(std::string_view local, const TimeZone& zone);
    // A stored time as a "yyyy-MM-dd HH:mm:ss" entry of the zone; empty for none.
    // InvalidDataError on a malformed time.
    static std::string Local(const std::optional<std::string>& utc, const TimeZone& zone);
    // What the home does with the card at `now`, as the label the panel shows.
    static std::string State(const PromotionCardDraft& card, std::chrono::system_clock::time_point now);
    // The cards the home of an `audience` ("demo" or "main") player would show at `now`, in order;
    // `owned` says whether the player owns the items of shop cards. Never fails: a card that could
    // not be published is left out.
    static std::vector<PromotionCardDraft> Preview(const PromotionWorkspace& workspace, std::string_view audience,
                                                   bool owned, std::chrono::system_clock::time_point now);
};

} // namespace kitmoor

#pragma once

#include "services/promotions/HomePromotion.h"
#include "support/JsonNode.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kitmoor {

// One home-screen promotion card as the editor holds it. An edit makes a changed copy. Times are
// the UTC text the document stores; the texts the reader may leave null are optional.
struct PromotionCardDraft {
    std::optional<std::string> Id;
    // The catalog item of a shop-item card; empty for the other types.
    std::string ItemId;
    std::optional<std::string> Title;
    std::optional<std::string> Subtitle;
    std::optional<std::string> Badge;
    std::optional<std::string> ButtonText;
    // A content-addressed picture name; none when the card has no picture of its own.
    std::optional<std::string> Image;
    bool Enabled = false;
    bool HideOwned = false;
    std::optional<std::string> Audience;
    std::string ActionType;
    std::string Body;
    std::optional<std::string> VisibleFrom;
    std::optional<std::string> StartsAt;
    std::optional<std::string> EndsAt;
    std::optional<std::string> SteamEventUrl;

    bool operator==(const PromotionCardDraft&) const = default;

    static constexpr std::string_view ShopItem = "shop-item";
    static constexpr std::string_view Wishlist = "wishlist";
    static constexpr std::string_view CommunityEvent = "community-event";

    // The card as the promotions document holds it, keys in the document's order.
    JsonPtr Json() const;
    // One element of the document's "cards". Only the structure is checked (Issue is separate);
    // a key the editor does not know refuses the whole card, so saving never drops newer data.
    // InvalidDataError.
    static PromotionCardDraft Read(const JsonNode* node);
    // Refuses, as invalid data, an object with a key outside the list (compared ordinally).
    static void Known(const JsonNode& object, std::span<const std::string_view> allowed);

    // The card switched to another action type: the type's button text, no item, no schedule but
    // the visibility window, no link. The same type gives the card unchanged.
    PromotionCardDraft AsType(std::string_view type) const;
    // The first text outside its limits, as the sentence to show; none when all fit.
    std::optional<std::string> TextIssue() const;
    // The first problem that keeps the card from being published; none when it may be.
    std::optional<std::string> Issue() const;

    // The card as the game holds it. InvalidDataError on a malformed time.
    HomePromotion Runtime() const;

    // The built-in demo welcome card.
    static PromotionCardDraft Intro();
};

} // namespace kitmoor

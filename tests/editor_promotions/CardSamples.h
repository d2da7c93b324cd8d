/*
 * Builds fresh card drafts by value, so a test can alter a field of its copy without touching
 * another test's data. The event draft takes its link from NewsLink, and both link builders read
 * their host from the default storefront hosts, so the samples follow a change of host.
 */
#pragma once

#include "editor/promotions/PromotionCardDraft.h"
#include "services/promotions/StorefrontHosts.h"

#include <string>

namespace kitmoor::testing {

// Publishable cards, one of each action type.
inline PromotionCardDraft ShopDraft()
{
    PromotionCardDraft card;
    card.Id = "shop-1";
    card.ItemId = "car-1";
    card.Title = "Nuevo auto";
    card.Subtitle = "Ya disponible";
    card.Badge = "NUEVO";
    card.ButtonText = "VER EN TIENDA";
    card.Image = std::string(64, 'a') + ".png";
    card.Enabled = true;
    card.HideOwned = true;
    card.Audience = "all";
    card.ActionType = "shop-item";
    card.Body = "Un auto nuevo.";
    card.EndsAt = "2026-11-01T00:00:00Z";
    return card;
}

inline PromotionCardDraft WishlistDraft()
{
    // Starts from the intro template and overrides two fields; the others change whenever Intro()
    // does.
    PromotionCardDraft card = PromotionCardDraft::Intro();
    card.Id = "wish-1";
    card.VisibleFrom = "2026-10-01T00:00:00Z";
    return card;
}

inline std::string NewsLink(const std::string& app = "4391862")
{
    return "https://" + StorefrontHosts::Default().NewsHost + "/news/app/" + app + "/view/123456789";
}

inline std::string CommunityLink(const std::string& app = "4391862")
{
    return "https://" + StorefrontHosts::Default().CommunityHost + "/games/" + app + "/announcements/detail/987654321";
}

inline PromotionCardDraft EventDraft()
{
    PromotionCardDraft card;
    card.Id = "event-1";
    card.Title = "Encuentro";
    card.Subtitle = "";
    card.Badge = "";
    card.ButtonText = "VER DETALLES";
    card.Enabled = true;
    card.HideOwned = false;
    card.Audience = "main";
    card.ActionType = "community-event";
    // Visible 26 hours before the two-hour event starts, so a clock at 02:30 on the 21st finds it
    // running and one at 01:30 finds it still ahead.
    card.VisibleFrom = "2026-10-20T00:00:00Z";
    card.StartsAt = "2026-10-21T02:00:00Z";
    card.EndsAt = "2026-10-21T04:00:00Z";
    card.SteamEventUrl = NewsLink();
    return card;
}

} // namespace kitmoor::testing

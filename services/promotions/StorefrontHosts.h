#pragma once

#include <string>
#include <string_view>

namespace kitmoor {

// The storefront's public host names that announcement links must point at. The build sets the
// deployment's pair (KITMOOR_STOREFRONT_NEWS_HOST, KITMOOR_STOREFRONT_COMMUNITY_HOST).
struct StorefrontHosts {
    std::string NewsHost;
    std::string CommunityHost;

    bool operator==(const StorefrontHosts&) const = default;

    static const StorefrontHosts& Default();

    // The whole text is "https://" + the news host + "/news/app/" + app + "/view/" + digits, or
    // "https://" + the community host + "/games/" + app + "/announcements/detail/" + digits, with
    // at most one final "/"; app is one of the game's two storefront applications.
    bool IsAnnouncementLink(std::string_view url) const;
};

} // namespace kitmoor

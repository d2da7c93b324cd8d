/*
 * Decides whether a URL is an announcement page of the game by peeling it from the left: scheme,
 * host, section, application id, detail, digits. Each step removes what it matched, so a link
 * passes only when nothing but an optional slash is left.
 */
#include "services/promotions/StorefrontHosts.h"

#include <array>

#ifndef KITMOOR_STOREFRONT_NEWS_HOST
#define KITMOOR_STOREFRONT_NEWS_HOST "store.steampowered.com"
#endif
#ifndef KITMOOR_STOREFRONT_COMMUNITY_HOST
#define KITMOOR_STOREFRONT_COMMUNITY_HOST "steamcommunity.com"
#endif

namespace kitmoor {

namespace {

constexpr std::array<std::string_view, 2> Applications = {"4391862", "4618273"};

bool Consume(std::string_view& text, std::string_view prefix)
{
    // On a mismatch the text stays untouched, so the caller can try another prefix on it.
    if (!text.starts_with(prefix)) return false;
    text.remove_prefix(prefix.size());
    return true;
}

// host + section + app + detail + digits + optional "/", and nothing after.
bool MatchesAfterScheme(std::string_view rest, std::string_view host, std::string_view section, std::string_view detail)
{
    // An empty host would match any text as a prefix, so it is refused before Consume sees it.
    if (host.empty() || !Consume(rest, host) || !Consume(rest, section)) return false;
    bool application = false;
    for (std::string_view app : Applications)
        if (Consume(rest, app)) {
            application = true;
            break;
        }
    if (!application || !Consume(rest, detail)) return false;
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0) return false;
    rest.remove_prefix(digits);
    // With "12/" after the detail part, "/" is left and passes; "12?l=es" leaves "?l=es" and
    // fails.
    return rest.empty() || rest == "/";
}

} // namespace

const StorefrontHosts& StorefrontHosts::Default()
{
    static const StorefrontHosts hosts{KITMOOR_STOREFRONT_NEWS_HOST, KITMOOR_STOREFRONT_COMMUNITY_HOST};
    return hosts;
}

bool StorefrontHosts::IsAnnouncementLink(std::string_view url) const
{
    if (!Consume(url, "https://")) return false;
    return MatchesAfterScheme(url, NewsHost, "/news/app/", "/view/") ||
           MatchesAfterScheme(url, CommunityHost, "/games/", "/announcements/detail/");
}

} // namespace kitmoor

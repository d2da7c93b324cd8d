/*
 * Checks which links count as announcements of the storefront. A link is judged on its whole text,
 * and the allowed hosts come from the StorefrontHosts value, so the same rules are tried with the
 * default pair and with a custom pair.
 */
#include "services/promotions/StorefrontHosts.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

TEST(StorefrontHosts, DefaultsAreThePublicStorefront)
{
    // The store host comes first and the community host second; swapping them would pair each host
    // with the other's path form.
    EXPECT_EQ((StorefrontHosts{"store.steampowered.com", "steamcommunity.com"}), StorefrontHosts::Default());
}

TEST(StorefrontHosts, AnnouncementLinks)
{
    struct Case {
        const char* Url;
        bool Allowed;
    };
    // Each host accepts only its own path form, and just two app numbers pass. 43918620 begins
    // with an accepted number but is refused, so a prefix match is not enough. One closing slash
    // is allowed and two are not. A port, a user name, a query, a fragment, an upper-case host, or
    // stray white space at either end also fails.
    const Case cases[] = {
        {"https://store.steampowered.com/news/app/4391862/view/123", true},
        {"https://store.steampowered.com/news/app/4391862/view/123/", true},
        {"https://store.steampowered.com/news/app/4618273/view/5", true},
        {"https://steamcommunity.com/games/4391862/announcements/detail/9876543210", true},
        {"https://steamcommunity.com/games/4618273/announcements/detail/1/", true},
        {"http://store.steampowered.com/news/app/4391862/view/123", false},
        {"https://store.steampowered.com/news/app/111/view/123", false},
        {"https://store.steampowered.com/news/app/43918620/view/123", false},
        {"https://store.steampowered.com/news/app/4391862/view/", false},
        {"https://store.steampowered.com/news/app/4391862/view/123?q=x", false},
        {"https://store.steampowered.com/news/app/4391862/view/123#x", false},
        {"https://store.steampowered.com/news/app/4391862/view/123//", false},
        {"https://store.steampowered.com/news/app/4391862/view/123\n", false},
        {"https://store.steampowered.com:443/news/app/4391862/view/123", false},
        {"https://user@store.steampowered.com/news/app/4391862/view/123", false},
        {"https://store.steampowered.com.example.test/news/app/4391862/view/123", false},
        {"https://STORE.steampowered.com/news/app/4391862/view/123", false},
        {"https://steamcommunity.com/news/app/4391862/view/123", false},
        {"https://store.steampowered.com/games/4391862/announcements/detail/1", false},
        {" https://store.steampowered.com/news/app/4391862/view/123", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        EXPECT_EQ(c.Allowed, StorefrontHosts::Default().IsAnnouncementLink(c.Url));
    }
}

TEST(StorefrontHosts, DeploymentHosts)
{
    // Custom hosts replace the defaults rather than add to them, so the public store link fails
    // here.
    const StorefrontHosts hosts{"news.example.test", "community.example.test"};
    EXPECT_TRUE(hosts.IsAnnouncementLink("https://news.example.test/news/app/4391862/view/1"));
    EXPECT_TRUE(hosts.IsAnnouncementLink("https://community.example.test/games/4618273/announcements/detail/2"));
    EXPECT_FALSE(hosts.IsAnnouncementLink("https://store.steampowered.com/news/app/4391862/view/1"));
    EXPECT_FALSE(hosts.IsAnnouncementLink("https://news.example.test/games/4618273/announcements/detail/2"));
}

} // namespace
} // namespace kitmoor

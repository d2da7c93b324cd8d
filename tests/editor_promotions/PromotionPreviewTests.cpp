/*
 * Checks which cards the preview shows at one fixed instant, and in what order. Shown() puts a
 * document in the simulated backend, loads it into the workspace and reduces the preview to card
 * ids, which the tests compare as lists. The cases cover the demo intro and what replaces it,
 * cards hidden from owners, and a card whose time cannot be read.
 */
#include "WorkspaceSamples.h"
#include "editor/promotions/PromotionTime.h"
#include "services/promotions/DateTimeText.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

using namespace std::chrono;

// The dates in these tests lie around this instant: 2026-11-01 has not come yet and 2026-10-01 is
// already over.
const system_clock::time_point Now = sys_days{2026y / 10 / 15} + 12h;

std::vector<std::string> Ids(const std::vector<PromotionCardDraft>& cards)
{
    std::vector<std::string> ids;
    // A card without an id still takes a place in the list, as "", so an unexpected card cannot go
    // unnoticed.
    for (const PromotionCardDraft& card : cards) ids.push_back(card.Id.value_or(""));
    return ids;
}

class Preview : public ::testing::Test {
protected:
    std::shared_ptr<PromotionFixture> backend = std::make_shared<PromotionFixture>();
    PromotionWorkspace workspace{backend};

    std::vector<std::string> Shown(const std::vector<PromotionCardDraft>& cards, std::string_view audience,
                                   bool owned = false, bool intro = true)
    {
        // The stored document is replaced whole on each call, so several calls in one test do not
        // affect each other.
        backend->CurrentDocument = DocumentOf(cards);
        backend->CurrentDocument->Set("demoIntro", intro);
        workspace.Load();
        return Ids(PromotionTime::Preview(workspace, audience, owned, Now));
    }
};

const std::string IntroId = PromotionCardDraft::Intro().Id.value_or("");

TEST_F(Preview, IntroCardForDemoOnly)
{
    EXPECT_EQ(Shown({}, "demo"), std::vector<std::string>{IntroId});
    EXPECT_TRUE(Shown({}, "main").empty());
    EXPECT_TRUE(Shown({}, "demo", false, false).empty());
}

TEST_F(Preview, OnlyAShownWishlistCardReplacesTheIntro)
{
    PromotionCardDraft wish = WishlistDraft();
    wish.Id = "wish";
    // With no start time the base card is shown at Now. Each copy below then changes one property,
    // so only that property can explain why the intro comes back.
    wish.VisibleFrom.reset();
    PromotionCardDraft disabled = wish, future = wish, ended = wish, mainOnly = wish;
    disabled.Enabled = false;
    future.VisibleFrom = "2026-11-01T00:00:00Z";
    ended.EndsAt = "2026-10-01T00:00:00Z";
    mainOnly.Audience = "main";
    const std::vector<std::string> alone{IntroId};
    const std::vector<std::string> withShop{IntroId, "shop"};
    EXPECT_EQ(Shown({disabled, PlainShop("shop")}, "demo"), withShop);
    EXPECT_EQ(Shown({future}, "demo"), alone);
    EXPECT_EQ(Shown({ended}, "demo"), alone);
    EXPECT_EQ(Shown({mainOnly}, "demo"), alone);
    EXPECT_EQ(Shown({wish}, "demo"), std::vector<std::string>{"wish"});
    PromotionCardDraft demoWish = wish;
    demoWish.Audience = "demo";
    EXPECT_EQ(Shown({demoWish}, "demo"), std::vector<std::string>{"wish"});
}

TEST_F(Preview, HideOwnedFollowsOwnership)
{
    PromotionCardDraft hides = PlainShop("hides"), stays = PlainShop("stays");
    stays.HideOwned = false;
    EXPECT_EQ(Shown({hides, stays}, "main", true), std::vector<std::string>{"stays"});
    EXPECT_EQ(Shown({hides, stays}, "main", false), (std::vector<std::string>{"hides", "stays"}));
}

TEST_F(Preview, MalformedTimeIsLeftOut)
{
    backend->CurrentDocument = DocumentOf({PlainShop("ok")});
    workspace.Load();
    PromotionCardDraft bad = PlainShop("bad");
    bad.EndsAt = "mañana";
    // Add accepts the malformed time, so the preview meets such cards and has to skip them without
    // failing.
    workspace.Add(bad);
    EXPECT_EQ(Ids(PromotionTime::Preview(workspace, "main", false, Now)), std::vector<std::string>{"ok"});
}

} // namespace
} // namespace kitmoor::testing

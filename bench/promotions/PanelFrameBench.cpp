// One frame of the promotions panel's main view (Update and Draw into a recording canvas) with 20
// cards whose texts are at their limits. Budget: 1 ms a frame.
#include "editor/promotions/HomePromotionsPanel.h"
#include "editor/promotions/PromotionFixture.h"
#include "tests/cloud/NativeCloudPanelFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace kitmoor;

PromotionCardDraft LongCard(int n)
{
    static constexpr std::string_view Types[] = {PromotionCardDraft::ShopItem, PromotionCardDraft::Wishlist,
                                                 PromotionCardDraft::CommunityEvent};
    // Repeats the word until the text is long enough, then cuts it to exactly the length asked
    // for. For 24 it grows 7, 15, 23, 31 and is cut back to 24. The word is plain ASCII, so the
    // cut cannot split a character.
    const auto words = [](std::size_t length) {
        std::string text;
        while (text.size() < length) text += text.empty() ? "palabra" : " palabra";
        text.resize(length);
        return text;
    };
    PromotionCardDraft card;
    card.Id = "card-" + std::to_string(n);
    card.Title = words(60);
    card.Subtitle = words(100);
    card.Badge = words(24);
    card.ButtonText = words(32);
    card.Body = words(240);
    card.Enabled = true;
    card.Audience = "all";
    card.ActionType = std::string(PromotionCardDraft::ShopItem);
    // n % 3 cycles the types, so cards 0 to 19 give seven shop items, seven wishlists and six
    // community events. n must not be negative, or the index leaves the array.
    card = card.AsType(Types[n % 3]);
    // Set again because AsType's result replaced the whole card; the label is 32 characters long
    // whatever the conversion returned.
    card.ButtonText = words(32);
    if (card.ActionType == PromotionCardDraft::ShopItem) card.ItemId = "article-" + std::to_string(n);
    if (card.ActionType == PromotionCardDraft::CommunityEvent) {
        card.StartsAt = "2026-10-21T02:00:00Z";
        card.EndsAt = "2026-10-21T04:00:00Z";
    }
    return card;
}

void MainViewFrame(benchmark::State& state)
{
    auto backend = std::make_shared<PromotionFixture>();
    auto workspace = std::make_shared<PromotionWorkspace>(backend);
    workspace->Load();
    std::vector<PromotionTarget> targets;
    for (int n = 0; n < 20; ++n) {
        workspace->Add(LongCard(n));
        // The ids match the ItemId that LongCard gives a shop item of the same n, so each such
        // card has its target in the list.
        targets.push_back({"article-" + std::to_string(n), "Artículo " + std::to_string(n), "wheel", false});
    }
    HomePromotionsPanel panel(workspace, targets, {}, {});
    panel.Activate(PromotionControls::CardRow + 2);
    kitmoor::testing::RecordingCanvas canvas;
    const HomePromotionsPanel::Picture picture = [](const PromotionCardDraft&, Rectangle) {};
    for (auto _ : state) {
        // Without this the canvas would gather the calls of all frames, and "calls" below would be
        // a running total instead of one frame's count.
        canvas.Calls.clear();
        panel.Update(MenuInput());
        panel.Draw(canvas, picture);
        benchmark::DoNotOptimize(canvas.Calls.data());
    }
    state.counters["calls"] = static_cast<double>(canvas.Calls.size());
}
BENCHMARK(MainViewFrame)->Unit(benchmark::kMicrosecond);

} // namespace

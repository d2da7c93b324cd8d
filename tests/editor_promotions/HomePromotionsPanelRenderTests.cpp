// The main view drawn by the real kit into the interface target and read back.
#include "PanelSamples.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/RenderSurface.h"
#include "shared/ui/NativeUi.h"
#include "tests/fixtures/UiRenderTest.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

using C = PromotionControls;

class PromotionsPanelRenderTest : public UiRenderTest {};

// Samples points away from text and edges and compares them with tolerance 0, so a changed colour
// or a shifted rectangle shows up.
TEST_F(PromotionsPanelRenderTest, TheMainViewWithTwoCardsShowsItsPalette)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft(), WishlistDraft()});
    setup.Panel->SetFocus(C::CardRow + 1);

    // Prepares the interface target and leaves it bound: the clear and the batch below draw into
    // it, and its pixels are read afterwards.
    surface->Compose(*batch, false);
    ASSERT_EQ(surface->UiTarget()->Width(), RenderSurface::LogicalWidth);
    ASSERT_EQ(surface->UiTarget()->Height(), RenderSurface::LogicalHeight);
    // Gives the gaps between panels a known colour, which the first group of points looks for.
    Device().Clear(Color(21, 17, 38));
    batch->Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, SamplerState::LinearClamp, std::nullopt,
                 std::nullopt, nullptr, surface->UiTransform());
    setup.Panel->Draw(*ui);
    batch->End();
    const std::vector<Color> pixels = surface->UiTarget()->GetPixels();
    // Unbinds the target once its pixels are copied.
    Device().SetRenderTarget(nullptr);

    const auto at = [&](int x, int y) { return At(pixels, RenderSurface::LogicalWidth, x, y); };
    for (const Point p : {Point{1260, 400}, Point{870, 300}, Point{310, 300}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Color(21, 17, 38), 0)) << p.ToString();
    for (const Point p : {Point{270, 200}, Point{280, 226}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Color(49, 39, 67), 0)) << "selected row " << p.ToString();
    // The second row starts at (24, 240) and is 58 high, so the bar covers X 24 to 26 and Y 240 to
    // 297. X 28 already shows the row's own fill.
    for (const Point p : {Point{24, 268}, Point{26, 250}, Point{25, 290}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Color(57, 217, 238), 0)) << "focus bar " << p.ToString();
    EXPECT_TRUE(Near(at(28, 268), Color(36, 29, 55), 0)) << "the bar is 3 pixels wide";
    for (const Point p : {Point{1226, 300}, Point{1226, 200}, Point{890, 330}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Color(36, 29, 55), 0)) << "preview card " << p.ToString();
}

} // namespace
} // namespace kitmoor::testing

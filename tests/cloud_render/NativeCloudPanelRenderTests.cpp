// The sign-in gate drawn by the real kit into the render surface and read back.
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "platform/InMemorySessionStore.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/catalog/CatalogData.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "shared/render/RenderSurface.h"
#include "shared/ui/NativeUi.h"
#include "tests/fixtures/UiRenderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace kitmoor {
namespace {

using testing::Near;
using Palette = NativeCloudPanel::Palette;

constexpr int Width = RenderSurface::LogicalWidth;

class CloudPanelRenderTest : public testing::UiRenderTest {};

// How much of the ink covers the background in a pixel of a one-pixel ring, whose edge the mask
// smooths: the fraction that mixes them into the pixel on every channel, or 0 when no mix does.
double Coverage(Color pixel, Color ink, Color background)
{
    const double f = double(int(pixel.G) - int(background.G)) / double(int(ink.G) - int(background.G));
    const auto mixed = [f](int i, int b) { return double(b) + f * double(i - b); };
    if (std::abs(mixed(ink.R, background.R) - pixel.R) > 3 || std::abs(mixed(ink.B, background.B) - pixel.B) > 3)
        return 0;
    return f;
}

// The best coverage of the ink along a short run of pixels across a ring.
double BestCoverage(const std::vector<Color>& pixels, Point from, Point step, int count, Color ink)
{
    double best = 0;
    for (int i = 0; i < count; ++i) {
        const auto x = static_cast<std::size_t>(from.X + step.X * i);
        const auto y = static_cast<std::size_t>(from.Y + step.Y * i);
        const Color c = pixels[y * Width + x];
        best = std::max(best, Coverage(c, ink, Palette::Panel));
    }
    return best;
}

TEST_F(CloudPanelRenderTest, TheSignedOutEditorPanelShowsThePaletteWhereItBelongs)
{
    auto service = std::make_shared<FakeService>(Guid::NewGuid());
    auto client = std::make_shared<NativeServiceClient>(FakeService::Settings(service->Instance), service->Transport(),
                                                        std::make_shared<InMemorySessionStore>());
    NativeCloudPanel panel(true, "catalog", nullptr, client, true);
    panel.SetVisible(true);
    for (char16_t c : std::u16string(u"autora@kitmoor.test")) panel.Text(c);

    surface->Compose(*batch, false);
    ASSERT_EQ(surface->UiTarget()->Width(), RenderSurface::LogicalWidth);
    Device().Clear(Palette::Deep);
    batch->Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, SamplerState::LinearClamp, std::nullopt,
                 std::nullopt, nullptr, surface->UiTransform());
    panel.Draw(*ui);
    batch->End();
    const std::vector<Color> pixels = surface->UiTarget()->GetPixels();
    Device().SetRenderTarget(nullptr);
    panel.Dispose();

    const auto at = [&](int x, int y) { return At(pixels, Width, x, y); };
    for (const Point p : {Point{100, 400}, Point{1200, 700}, Point{640, 100}, Point{640, 760}, Point{300, 300}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Palette::Deep, 0)) << p.ToString();
    for (const Point p : {Point{920, 300}, Point{920, 600}, Point{640, 726}, Point{345, 470}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Palette::Panel, 0)) << p.ToString();
    // The submit button's left end, clear of its centred label.
    for (const Point p : {Point{400, 564}, Point{880, 552}})
        EXPECT_TRUE(Near(at(p.X, p.Y), Palette::Accent, 0)) << p.ToString();
    // The focused e-mail field wears the Focus ring; the password field the idle one.
    EXPECT_GT(BestCoverage(pixels, {376, 292}, {1, 0}, 6, Palette::Focus), 0.4);
    EXPECT_GT(BestCoverage(pixels, {640, 264}, {0, 1}, 6, Palette::Focus), 0.4);
    EXPECT_GT(BestCoverage(pixels, {901, 292}, {-1, 0}, 6, Palette::Focus), 0.4);
    EXPECT_LT(BestCoverage(pixels, {376, 374}, {1, 0}, 6, Palette::Focus), 0.1);
    EXPECT_GT(BestCoverage(pixels, {376, 374}, {1, 0}, 6, Palette::IdleRing), 0.4);
    // The field's interior is Deep.
    EXPECT_TRUE(Near(at(880, 300), Palette::Deep, 0));
}

} // namespace
} // namespace kitmoor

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
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace kitmoor {
namespace {

using testing::Near;
using Palette = NativeCloudPanel::Palette;

constexpr int Width = RenderSurface::LogicalWidth;

class CloudPanelRenderTest : public testing::GraphicsTest {
protected:
    Point BackBufferSize() const override { return {RenderSurface::LogicalWidth, RenderSurface::LogicalHeight}; }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped()) return;
        CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_UI_RUNTIME_DIR));
        ::testing::internal::CaptureStdout();
        surface = std::make_unique<RenderSurface>(Device(), game_->Window());
        surface->Begin(2, 0);
        ::testing::internal::GetCapturedStdout();
        batch = std::make_unique<SpriteBatch>(Device());
        pixel = std::make_unique<Texture2D>(Device(), 1, 1);
        pixel->SetData(std::vector<Color>{Color::White});
        ui = std::make_unique<NativeUi>(Device(), *batch, *pixel);
    }

    void TearDown() override
    {
        ui.reset();
        pixel.reset();
        batch.reset();
        surface.reset();
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        GraphicsTest::TearDown();
    }

    std::unique_ptr<RenderSurface> surface;
    std::unique_ptr<SpriteBatch> batch;
    std::unique_ptr<Texture2D> pixel;
    std::unique_ptr<NativeUi> ui;
};

// The most saturated cyan among the pixels of a short row: where a one-pixel ring shows.
Color MostCyan(const std::vector<Color>& pixels, int fromX, int toX, int y)
{
    Color best;
    int score = -1000;
    for (int x = fromX; x <= toX; ++x) {
        const Color c = pixels[static_cast<std::size_t>(y) * Width + static_cast<std::size_t>(x)];
        const int s = int(c.G) + int(c.B) - 2 * int(c.R);
        if (s > score) {
            score = s;
            best = c;
        }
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
    EXPECT_TRUE(Near(MostCyan(pixels, 377, 382, 292), Palette::Focus, 40));
    EXPECT_TRUE(Near(MostCyan(pixels, 640, 640, 267), Palette::Focus, 40));
    EXPECT_FALSE(Near(MostCyan(pixels, 377, 382, 374), Palette::Focus, 60));
    // The field's interior is Deep.
    EXPECT_TRUE(Near(at(880, 300), Palette::Deep, 0));
}

} // namespace
} // namespace kitmoor

/*
 * Checks how RenderSurface fits a 1280 × 800 logical space into a drawable of another shape and
 * how a frame passes through it. The parameterised cases test the integer arithmetic without a
 * device. The fixture cases use an 800 × 480 back buffer: Begin binds the scene target, Compose
 * moves on to the interface target, and Present puts the picture on the back buffer between bars.
 * The pixel checks depend on that order of calls.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/render/RenderSurface.h"

#include <SDL.h>

#include <sstream>
#include <string>

namespace kitmoor::testing {
namespace {

struct FitCase {
    int Width;
    int Height;
    Rectangle Expected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, LetterboxesTheLogicalSpace)
{
    EXPECT_EQ(RenderSurface::Fit(GetParam().Width, GetParam().Height), GetParam().Expected);
}

// The picture keeps the 1280:800 shape and the spare space is halved with integer division. For
// 1919 × 1079 the width is 1079 × 1.6 = 1726.4, so 1726, and the left bar is 193 / 2 = 96. A side
// is at least 1, even for an empty or negative window, and the halving truncates towards zero: (0
// - 1) / 2 gives 0 and (-5 - 1) / 2 gives -3.
INSTANTIATE_TEST_SUITE_P(
    Sizes, FitTest,
    ::testing::Values(FitCase{2560, 1600, {0, 0, 2560, 1600}}, FitCase{1920, 1080, {96, 0, 1728, 1080}},
                      FitCase{1280, 1024, {0, 112, 1280, 800}}, FitCase{1281, 800, {0, 0, 1280, 800}},
                      FitCase{1000, 701, {0, 38, 1000, 625}}, FitCase{1919, 1079, {96, 0, 1726, 1079}},
                      FitCase{1366, 768, {68, 0, 1229, 768}},
                      // 2.5 and 12.5 round down to even, 7.5 up.
                      FitCase{4, 100, {0, 49, 4, 2}}, FitCase{12, 100, {0, 46, 12, 8}},
                      FitCase{20, 100, {0, 44, 20, 12}}, FitCase{0, 0, {0, 0, 1, 1}},
                      FitCase{-5, 10, {-3, 4, 1, 1}}));

struct ScaleCase {
    Rectangle Logical;
    int TargetWidth;
    int TargetHeight;
    Rectangle Expected;
};

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

// Each edge is rounded and the size is the difference, so rectangles that touch in logical space
// still touch on the target. With 864 / 1280 = 0.675, x runs from 67.5 to 202.5; halves go to
// even, giving 68 and 202 and so a width of 134, not 135.
TEST_P(ScaleTest, ScalesEdgesNotSizes)
{
    const ScaleCase c = GetParam();
    EXPECT_EQ(RenderSurface::Scale(c.Logical, c.TargetWidth, c.TargetHeight), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, ScaleTest,
    ::testing::Values(ScaleCase{{0, 0, 1280, 800}, 2560, 1600, {0, 0, 2560, 1600}},
                      // 864.5 rounds to 864; the right edge is 1729, so the width is 865.
                      ScaleCase{{640, 0, 640, 800}, 1729, 1081, {864, 0, 865, 1081}},
                      ScaleCase{{0, 0, 640, 800}, 1729, 1081, {0, 0, 864, 1081}},
                      ScaleCase{{100, 50, 200, 100}, 864, 540, {68, 34, 134, 67}},
                      ScaleCase{{0, 400, 1280, 1}, 1728, 1080, {0, 540, 1728, 1}},
                      ScaleCase{{-10, -10, 20, 20}, 640, 400, {-5, -5, 10, 10}}));

TEST(RenderSurfaceScaleTest, SceneScaleFollowsTheQuality)
{
    EXPECT_EQ(RenderSurface::SceneScale(0), 0.5f);
    EXPECT_EQ(RenderSurface::SceneScale(1), 0.75f);
    EXPECT_EQ(RenderSurface::SceneScale(2), 1.0f);
    // Values outside 0 to 2 fall back to full scale instead of failing.
    EXPECT_EQ(RenderSurface::SceneScale(7), 1.0f);
    EXPECT_EQ(RenderSurface::SceneScale(-1), 1.0f);
}

class RenderSurfaceTest : public GraphicsTest {
protected:
    // The size the window is made with, so no resize is involved.
    Point BackBufferSize() const override { return {800, 480}; }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The base set-up can skip the test, and nothing below may touch the device then.
        if (IsSkipped()) return;
        ASSERT_EQ(Device().DrawableBounds(), Rectangle(0, 0, 800, 480));
        ::testing::internal::CaptureStdout();
        // Standard output is captured around construction, so start-up messages stay out of the
        // log that the tests compare.
        surface_ = std::make_unique<RenderSurface>(Device(), game_->Window());
        batch_ = std::make_unique<SpriteBatch>(Device());
        ::testing::internal::GetCapturedStdout();
    }

    // Both objects were built on the device, so they go before the base class tears down. After a
    // skipped set-up the pointers are null and reset does nothing.
    void TearDown() override
    {
        batch_.reset();
        surface_.reset();
        GraphicsTest::TearDown();
    }

    // Returns just what this one Begin printed; an empty string means no target was rebuilt.
    std::string BeginLogged(int quality, int samples)
    {
        ::testing::internal::CaptureStdout();
        surface_->Begin(quality, samples);
        return ::testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<RenderSurface> surface_;
    std::unique_ptr<SpriteBatch> batch_;
};

TEST_F(RenderSurfaceTest, BeginBuildsTheTargetsOnceAndLogsEachRebuild)
{
    // The log reports the sample count the device grants, which can differ from the 4 requested.
    const int samples = Device().ClampMultiSampleCount(4);
    EXPECT_EQ(BeginLogged(2, 4), "RENDER_SURFACE: window=800x480; drawable=800x480; UI=768x480; scene=768x480; MSAA=" +
                                     std::to_string(samples) + "\n");
    // 480 × 1.6 = 768, which leaves 32 columns, 16 on each side.
    EXPECT_EQ(surface_->UiBounds(), Rectangle(16, 0, 768, 480));
    EXPECT_EQ(surface_->WindowSize(), Point(800, 480));
    EXPECT_EQ(Device().PresentationParameters().BackBufferWidth, 800);
    ASSERT_EQ(Device().RenderTargetCount(), 1);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, surface_->SceneTarget());
    EXPECT_EQ(surface_->SceneTarget()->DepthStencilFormat(), DepthFormat::Depth24);
    EXPECT_EQ(surface_->UiTarget()->DepthStencilFormat(), DepthFormat::None);
    EXPECT_EQ(surface_->UiTarget()->MultiSampleCount(), 0);

    RenderTarget2D* ui = surface_->UiTarget();
    RenderTarget2D* scene = surface_->SceneTarget();
    EXPECT_EQ(BeginLogged(2, 4), "");
    EXPECT_EQ(surface_->UiTarget(), ui);
    EXPECT_EQ(surface_->SceneTarget(), scene);

    // A new sample request rebuilds only the scene target.
    EXPECT_EQ(BeginLogged(2, 2), "RENDER_SURFACE: window=800x480; drawable=800x480; UI=768x480; scene=768x480; MSAA=" +
                                     std::to_string(Device().ClampMultiSampleCount(2)) + "\n");
    EXPECT_EQ(surface_->UiTarget(), ui);
    // A new target could reuse the old address, so the log line above shows the rebuild and not a
    // pointer comparison.
    EXPECT_NE(surface_->SceneTarget(), nullptr);

    // The scene follows the interface target's size, scaled by the quality.
    EXPECT_NE(BeginLogged(0, 2).find("scene=384x240;"), std::string::npos);
    EXPECT_NE(BeginLogged(1, 2).find("scene=576x360;"), std::string::npos);
    EXPECT_EQ(surface_->UiTarget(), ui);
}

TEST_F(RenderSurfaceTest, TransformAndRectanglesMapTheLogicalSpace)
{
    // The transform depends on the interface target's size, which is not known before the first
    // Begin.
    EXPECT_THROW(surface_->UiTransform(), InvalidOperationError);
    BeginLogged(1, 0);
    EXPECT_EQ(surface_->UiTransform(), Matrix::CreateScale(768.0f / 1280.0f, 480.0f / 800.0f, 1.0f));
    EXPECT_EQ(surface_->UiRect({0, 0, 1280, 800}), Rectangle(0, 0, 768, 480));
    EXPECT_EQ(surface_->SceneRect({0, 0, 1280, 800}), Rectangle(0, 0, 576, 360));
    EXPECT_EQ(surface_->SceneRect({640, 400, 640, 400}), Rectangle(288, 180, 288, 180));
    // At 0.45 the edges 3 and 4 become 1.35 and 1.8, which round to 1 and 2. Rounding the size
    // itself, 0.45, would make the rectangle vanish.
    EXPECT_EQ(surface_->SceneRect({3, 3, 1, 1}), Rectangle(1, 1, 1, 1));
}

TEST_F(RenderSurfaceTest, PresentWithoutComposeStillShowsTheSceneLetterboxed)
{
    BeginLogged(2, 4);
    // Begin left the scene target bound, so this clears the scene and not the back buffer.
    Device().Clear(Color(200, 0, 0, 255));
    surface_->Present(*batch_, Color::Black);
    const auto pixels = Device().GetBackBufferData(Rectangle(0, 0, 800, 480));
    EXPECT_EQ(At(pixels, 800, 5, 240), Color::Black);
    // The picture covers columns 16 to 783; 15 and 784 are the nearest bar columns.
    EXPECT_EQ(At(pixels, 800, 15, 240), Color::Black);
    EXPECT_EQ(At(pixels, 800, 16, 240), Color(200, 0, 0, 255));
    EXPECT_EQ(At(pixels, 800, 400, 0), Color(200, 0, 0, 255));
    EXPECT_EQ(At(pixels, 800, 783, 479), Color(200, 0, 0, 255));
    EXPECT_EQ(At(pixels, 800, 784, 240), Color::Black);
}

TEST_F(RenderSurfaceTest, InterfaceDrawingLandsOverTheComposedScene)
{
    Texture2D white(Device(), 1, 1);
    white.SetData(std::vector<Color>{Color::White});
    BeginLogged(2, 4);
    Device().Clear(Color(0, 160, 0, 255));
    surface_->Compose(*batch_, true);
    ASSERT_EQ(Device().GetRenderTargets()[0].RenderTarget, surface_->UiTarget());
    batch_->Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, SamplerState::PointClamp, std::nullopt,
                  std::nullopt, nullptr, surface_->UiTransform());
    // 640 × 400 logical units become 384 × 240 pixels at 0.6. With the 16 pixel bar, white covers
    // columns 16 to 399 and rows 0 to 239, and the checks below sit on both sides of those limits.
    batch_->Draw(white, Rectangle(0, 0, 640, 400), Color::White);
    batch_->End();
    // A second compose in the frame changes nothing.
    surface_->Compose(*batch_, true);
    surface_->Present(*batch_, Color(1, 2, 3, 255));
    const auto pixels = Device().GetBackBufferData(Rectangle(0, 0, 800, 480));
    EXPECT_EQ(At(pixels, 800, 10, 10), Color(1, 2, 3, 255));
    EXPECT_EQ(At(pixels, 800, 16, 0), Color::White);
    EXPECT_EQ(At(pixels, 800, 16 + 383, 239), Color::White);
    EXPECT_EQ(At(pixels, 800, 16 + 384, 239), Color(0, 160, 0, 255));
    EXPECT_EQ(At(pixels, 800, 16 + 383, 240), Color(0, 160, 0, 255));
    EXPECT_EQ(At(pixels, 800, 780, 470), Color(0, 160, 0, 255));
    EXPECT_EQ(At(pixels, 800, 790, 470), Color(1, 2, 3, 255));
}

TEST_F(RenderSurfaceTest, DisposeRemovesTheWatchesAndTheTargets)
{
    BeginLogged(2, 4);
    EXPECT_TRUE(surface_->WindowInput().Installed());
    // The scene target is still bound from Begin, so it is released from the device before Dispose
    // drops it.
    Device().SetRenderTarget(nullptr);
    surface_->Dispose();
    EXPECT_FALSE(surface_->WindowInput().Installed());
    EXPECT_FALSE(surface_->Wheel().Installed());
    EXPECT_EQ(surface_->UiTarget(), nullptr);
    EXPECT_EQ(surface_->SceneTarget(), nullptr);
}

} // namespace
} // namespace kitmoor::testing

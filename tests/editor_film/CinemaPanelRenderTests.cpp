// The panel drawn by the real kit into the interface target and read back.
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/render/RenderSurface.h"
#include "shared/ui/NativeUi.h"
#include "tests/editor_film/PanelFixture.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

using P = CinemaPanel;

// Fills the target before the panel is drawn. It differs from the colours expected of the panel,
// so a pixel that is still magenta was left unpainted.
constexpr Color Magenta{255, 0, 255};

class PanelRenderTest : public PanelTest {
protected:
    void SetUp() override
    {
        graphics = std::make_unique<Graphics>();
        graphics->Start();
        // Skipping returns from SetUp() with the pointers below still null. GoogleTest then leaves
        // out the test body but still calls TearDown(), which therefore has to cope with null
        // members.
        if (graphics->Skipped()) GTEST_SKIP() << "No display or OpenGL 3.3 context to draw with.";
        ::testing::internal::CaptureStdout();
        surface = std::make_unique<RenderSurface>(graphics->Device(), graphics->Window());
        // Standard output is captured around this call and thrown away to keep it out of the test
        // log. Captures cannot be nested, so each one must be closed before the next starts.
        surface->Begin(2, 0);
        ::testing::internal::GetCapturedStdout();
        batch = std::make_unique<SpriteBatch>(graphics->Device());
        pixel = std::make_unique<Texture2D>(graphics->Device(), 1, 1);
        pixel->SetData(std::vector<Color>{Color::White});
        ui = std::make_unique<NativeUi>(graphics->Device(), *batch, *pixel);
    }

    void TearDown() override
    {
        // Released in reverse order of creation: the kit was built on the batch and the pixel, and
        // all of them on the device that Stop() takes down.
        ui.reset();
        pixel.reset();
        batch.reset();
        surface.reset();
        if (graphics) graphics->Stop();
    }

    std::vector<Color> Render()
    {
        ::testing::internal::CaptureStdout();
        surface->Begin(2, 0);
        ::testing::internal::GetCapturedStdout();
        surface->Compose(*batch, false);
        // Clearing after Compose() and before the batch begins leaves the panel as the only thing
        // drawn over the magenta.
        graphics->Device().Clear(Magenta);
        batch->Begin(SpriteSortMode::Deferred, BlendState::AlphaBlend, SamplerState::LinearClamp, std::nullopt,
                     std::nullopt, nullptr, surface->UiTransform());
        Panel().Draw(*ui);
        // A deferred batch sends its sprites to the target when it ends, so reading the pixels any
        // earlier would miss the panel.
        batch->End();
        std::vector<Color> pixels = surface->UiTarget()->GetPixels();
        graphics->Device().SetRenderTarget(nullptr);
        return pixels;
    }

    // The window and device of GraphicsTest, held here because this test is a stage test too.
    struct Graphics : GraphicsTest {
        // The base class leaves TestBody() pure virtual; an empty one lets this fixture be created
        // as a plain object.
        void TestBody() override {}
        // With the back buffer at the logical size, the checks can use panel coordinates directly
        // as pixel coordinates.
        Point BackBufferSize() const override { return {RenderSurface::LogicalWidth, RenderSurface::LogicalHeight}; }
        void Start() { SetUp(); }
        void Stop() { TearDown(); }
        bool Skipped() const { return manager_ == nullptr; }
        GraphicsDevice& Device() { return GraphicsTest::Device(); }
        GameWindow& Window() { return game_->Window(); }
        static Color Pixel(const std::vector<Color>& pixels, int x, int y)
        {
            return At(pixels, RenderSurface::LogicalWidth, x, y);
        }
    };

    std::unique_ptr<Graphics> graphics;
    std::unique_ptr<RenderSurface> surface;
    std::unique_ptr<SpriteBatch> batch;
    std::unique_ptr<Texture2D> pixel;
    std::unique_ptr<NativeUi> ui;
};

TEST_F(PanelRenderTest, TheMainScreenOverAnOpenStage)
{
    Open(PictureFilm(Project({0})));

    const std::vector<Color> pixels = Render();
    const auto at = [&](int x, int y) { return Graphics::Pixel(pixels, x, y); };
    EXPECT_TRUE(Near(at(5, 400), Color(21, 17, 38), 0));
    EXPECT_TRUE(Near(at(1270, 700), Color(21, 17, 38), 0));
    EXPECT_TRUE(Near(at(798, 350), Magenta, 0)) << "the stage is left open";
    EXPECT_TRUE(Near(at(1200, 654), Color(36, 29, 55), 0)) << "track";
    EXPECT_TRUE(Near(at(799, 644), Color(255, 216, 61), 0)) << "shot";
    EXPECT_TRUE(Near(at(1028, 654), Color(255, 248, 231), 0)) << "key";
    EXPECT_TRUE(Near(at(570, 664), Color(255, 100, 134), 0)) << "marker";
    EXPECT_TRUE(Near(at(342, 641), Color(255, 248, 231), 0)) << "cursor";
    // The segment is cyan at 0.3 over the track colour. For red that is 57 * 0.3 + 36 * 0.7 =
    // 42.3, giving (42, 85, 109) after truncation; the tolerance of 3 below absorbs rounding in
    // the blend.
    const float a = 0.3f;
    const Color segment(static_cast<int>(57 * a + 36 * (1 - a)), static_cast<int>(217 * a + 29 * (1 - a)),
                        static_cast<int>(238 * a + 55 * (1 - a)));
    EXPECT_TRUE(Near(at(680, 654), segment, 3)) << "segment";
    EXPECT_TRUE(Near(at(346, 45), Color(255, 216, 61), 0)) << "the accent button";
    // The ring is 3 wide and the kit's rounded mask softens its edges.
    EXPECT_TRUE(Near(at(338, 45), Color(57, 217, 238), 60)) << "its focus ring";

    // The same stage pixel that was magenta above must now be covered, which shows that the
    // modal's backdrop is opaque.
    Panel().Activate(P::RestoreId);
    const std::vector<Color> confirm = Render();
    EXPECT_EQ(Panel().Modal, "confirm");
    EXPECT_EQ(Panel().Notice, "");
    EXPECT_TRUE(Near(Graphics::Pixel(confirm, 798, 350), Color(21, 17, 38), 0)) << "the backdrop covers the stage";
}

} // namespace
} // namespace kitmoor::testing

/*
 * Renders a two-actor film into an off-screen target and counts the pixels that differ from the
 * clear colour, once on a map with art and once on one without. The fixture builds a workspace
 * over the shipped catalog, which supplies the loadout both actors use. Each map gets its own
 * session, loaded, moved to one second and drawn, while the views, primitives and target are
 * shared by both passes.
 */
#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaViewFactory.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/render/MapArtRenderer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "tests/editor_film/StageFixture.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// The stage drawn on the device, as the studio panel shows it.
class StageDrawTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be checked again here.
        if (IsSkipped()) return;
        CatalogData::SetDefaultPathForTesting(ShippedRuntime());
        workspace = std::make_unique<EditorWorkspace>(folder / "workspace", true);
    }

    void TearDown() override
    {
        workspace.reset();
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        GraphicsTest::TearDown();
    }

    TempFolder folder;
    std::unique_ptr<EditorWorkspace> workspace;
};

TEST_F(StageDrawTest, DrawsTwoActorsOverTheMap)
{
    constexpr int Width = 916;
    constexpr int Height = 515;
    DeviceCinemaViews views(Device());
    PrimitiveRenderer primitives(Device());
    RenderTarget2D target(Device(), Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24);
    const GarageSelection loadout = workspace->Catalog().Default();
    for (const std::string map : {"living", "practice"}) {
        SCOPED_TRACE(map);
        CinemaSession stage(views, FilmCompose(*workspace), loadout);
        CinemaProject project;
        project.Map = map;
        for (int a = 0; a < 2; ++a) {
            CinemaActor actor(loadout);
            // The actors stand at x = -1.5 and x = 1.5, both at z = 8.
            actor.Frames = StageTake(121, Vector3(-1.5f + 3.0f * static_cast<float>(a), 0.0f, 8.0f));
            project.Actors.push_back(std::move(actor));
        }
        stage.Load(project);
        ASSERT_EQ(stage.MapArt != nullptr, map != "practice");
        stage.Seek(1.0, false, 0.0);

        const Color background = MapArtRenderer::Background(map);
        Device().SetRenderTarget(&target);
        Device().Clear(ClearOptions::Target | ClearOptions::DepthBuffer, background, 1.0f, 0);
        stage.Draw(primitives, 16.0f / 9.0f);
        Device().SetRenderTarget(nullptr);
        std::vector<Color> pixels(static_cast<std::size_t>(Width) * Height);
        target.GetData(pixels);
        // Integer division puts the threshold at 471740 / 100 = 4717 pixels, so a few stray ones
        // do not pass for a drawn scene.
        const auto drawn = std::count_if(pixels.begin(), pixels.end(), [&](Color c) { return !(c == background); });
        EXPECT_GT(drawn, Width * Height / 100);
        stage.Dispose();
    }
    primitives.Dispose();
}

} // namespace
} // namespace kitmoor::testing

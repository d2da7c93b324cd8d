/*
 * Checks the vertex lists behind the primitives, then what the renderer draws with them. The mesh
 * tests need no device and pin vertex order, shades and sizes. The drawing tests go through
 * StartFrame, Begin, a draw call and EndFrame, and judge the result by a few pixels, mostly the
 * centre one. Their expected colours are exact enough that a change to a shade, the fog or the
 * floor colours shows up here.
 */
#include "core/Vehicle.h"
#include "shared/match/Arena.h"
#include "shared/render/PrimitiveRenderer.h"
#include "tests/renderers/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor::testing {
namespace {

TEST(PrimitiveMeshesTest, CubeFacesInOrderWithTheirShades)
{
    const auto cube = PrimitiveRenderer::MakeCube();
    ASSERT_EQ(cube.size(), 36u);
    // The order of this table is the order of the faces in the mesh, six vertices for each, so
    // face f starts at vertex f * 6.
    const struct {
        Vector3 Normal;
        int Grey;
    } faces[] = {{{0, 1, 0}, 255}, {{0, -1, 0}, 127}, {{0, 0, -1}, 214},
                 {{0, 0, 1}, 165}, {{-1, 0, 0}, 186}, {{1, 0, 0}, 232}};
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t v = 0; v < 6; ++v) {
            const VertexPositionColor& vertex = cube[f * 6 + v];
            EXPECT_EQ(vertex.Color, Color(faces[f].Grey, faces[f].Grey, faces[f].Grey)) << f;
            // A dot product of 0.5 puts the vertex on the plane of its face. With the sum of 1.5
            // below, a vertex inside the unit cube can only be a corner.
            EXPECT_EQ(Vector3::Dot(vertex.Position, faces[f].Normal), 0.5f) << f;
            EXPECT_EQ(std::abs(vertex.Position.X) + std::abs(vertex.Position.Y) + std::abs(vertex.Position.Z), 1.5f);
        }
    // Triangles (a, b, c) and (a, c, d) share a and c.
    EXPECT_EQ(cube[0].Position, cube[3].Position);
    EXPECT_EQ(cube[2].Position, cube[4].Position);
}

TEST(PrimitiveMeshesTest, CylinderSidesAndCaps)
{
    EXPECT_TRUE(PrimitiveRenderer::MakeCylinder(0).empty());
    const auto cylinder = PrimitiveRenderer::MakeCylinder(18);
    // 18 segments of 12 vertices: two triangles for the side and one for each of the two caps.
    ASSERT_EQ(cylinder.size(), 216u);
    for (const VertexPositionColor& vertex : cylinder) {
        EXPECT_EQ(std::abs(vertex.Position.X), 0.5f);
        const float radius = std::hypot(vertex.Position.Y, vertex.Position.Z);
        // The axis runs along X, so the distance from it is taken in Y and Z. It is 0 at the
        // centre of a cap and 1 on the rim.
        EXPECT_TRUE(radius < 1e-6f || std::abs(radius - 1.0f) < 1e-5f);
        EXPECT_GE(vertex.Color.R, 178);
    }
    EXPECT_EQ(cylinder[0].Color, Color(255, 255, 255)); // the side facing +Y at a0 = 0
    EXPECT_EQ(cylinder[6].Color, Color(216, 216, 216));
    // Within a segment the six side vertices come first, so vertex 6 is the centre of the cap at
    // -X.
    EXPECT_EQ(cylinder[6].Position, Vector3(-0.5f, 0.0f, 0.0f));
}

TEST(PrimitiveMeshesTest, ChaseSpyreHasSevenHundredTwentyTriangles)
{
    const auto spyre = PrimitiveRenderer::MakeChaseSpyre();
    ASSERT_EQ(spyre.size(), 720u * 3u);
    EXPECT_EQ(spyre[6].Color, Color(183, 108, 18));   // inner wall
    EXPECT_EQ(spyre[12].Color, Color(255, 238, 136)); // top rim
    // The ring comes first, with 64 segments of five quads: 1920 vertices or 640 triangles. The
    // remaining 240 vertices make up the other 80 triangles and begin with the points, which take
    // 18 vertices each.
    const std::size_t points = 64 * 5 * 6;
    EXPECT_EQ(spyre[points].Color, Color(255, 200, 44));
    EXPECT_NEAR(spyre[points + 2].Position.Y, 0.57f, 1e-6f);      // the first point is tall
    EXPECT_NEAR(spyre[points + 18 + 2].Position.Y, 0.43f, 1e-6f); // the second short
    EXPECT_EQ(spyre.back().Color, Color(255, 170, 125));
}

class PrimitiveRendererTest : public RenderTest {
protected:
    // Straight down onto (x, z) from the height.
    static Matrix TopView(float x, float z, float height)
    {
        // The view runs along Y, so Vector3::Up would be parallel to it and give no valid camera.
        // With -Z as up, the top of the picture faces -Z.
        return Matrix::CreateLookAt({x, height, z}, {x, 0.0f, z}, -Vector3::UnitZ);
    }
};

TEST_F(PrimitiveRendererTest, PlatformStandsUprightAndTintsTheCap)
{
    PrimitiveRenderer primitives(Device());
    StartFrame();
    primitives.Begin(TopView(0, 0, 5), Projection(), std::nullopt);
    primitives.Platform({0, 0, 0}, 1.0f, 0.5f, Color(200, 100, 50));
    const auto pixels = EndFrame();
    // The cylinder mesh lies along X, so its cap faces the camera only if Platform turns it
    // upright. The tint is multiplied by the cap's shade of 216, which turns 200, 100, 50 into
    // 169, 84, 42.
    EXPECT_TRUE(Near(Centre(pixels), Color(200 * 216 / 255, 100 * 216 / 255, 50 * 216 / 255), 2));
    EXPECT_TRUE(Near(Pixel(pixels, 2, 2), Color(10, 20, 30), 0));
}

TEST_F(PrimitiveRendererTest, SoftShadowClampsItsAlphaAndIgnoresSizeY)
{
    PrimitiveRenderer primitives(Device());
    const auto shadowed = [&](float alpha, float sizeY) {
        StartFrame(Color(200, 200, 200));
        primitives.Begin(TopView(0, 0, 5), Projection(), std::nullopt);
        primitives.SoftShadow({0, 0, 0}, {2, sizeY, 2}, 0.3f, alpha);
        // The shadow needs other states while it is drawn. They must be back to these two
        // afterwards, or the next opaque draw would blend or lose its depth handling.
        EXPECT_EQ(Device().BlendState, BlendState::Opaque);
        EXPECT_EQ(Device().DepthStencilState, DepthStencilState::Default);
        return EndFrame();
    };
    const auto full = shadowed(1.0f, 1.0f);
    EXPECT_TRUE(Near(Centre(full), Color(0, 0, 0), 1));
    // An alpha of 3 is cut to 1, and a height of 0 in place of 1 makes no difference, so the two
    // frames match pixel for pixel.
    EXPECT_EQ(shadowed(3.0f, 0.0f), full);
    const auto half = shadowed(0.5f, 1.0f);
    // Half alpha over the ground of 200 leaves 200 * 0.5 = 100.
    EXPECT_TRUE(Near(Centre(half), Color(100, 100, 100), 2));
    for (float none : {0.0f, -1.0f}) EXPECT_TRUE(Near(Centre(shadowed(none, 1.0f)), Color(200, 200, 200), 0));
    // Beyond its rim the ground is untouched.
    EXPECT_TRUE(Near(Pixel(full, 2, Size / 2), Color(200, 200, 200), 0));
}

TEST_F(PrimitiveRendererTest, PracticeArenaDrawsItsFixedSceneAndTheWorldsPieces)
{
    struct Case {
        const char* Name;
        bool Ramp;
        bool Trampoline;
        Color Expected;
    };
    const Case cases[] = {
        {"floor", false, false, Color(222, 218, 197)},
        {"ramp", true, false, Color(222, 161, 89)},
        {"trampoline", false, true, Color(91, 225, 214)},
    };
    PrimitiveRenderer primitives(Device());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new arena for each case keeps the ramp of one out of the next. Both pieces are placed
        // at 2, 2, right under the camera, and so replace the floor colour at the centre.
        kitmoor::Arena arena;
        if (c.Ramp) arena.World->Ramps.push_back({2.0f, 2.0f, 2.0f, 2.0f, 0.5f, 0.0f});
        if (c.Trampoline) arena.World->Trampolines.push_back({2.0f, 2.0f, 1.0f, 0.1f, 9.0f});
        StartFrame();
        primitives.Begin(TopView(2, 2, 30), Projection(), std::nullopt);
        primitives.Arena(arena);
        EXPECT_TRUE(Near(Centre(EndFrame()), c.Expected, 1));
    }
}

TEST_F(PrimitiveRendererTest, CalibrationArenaIsLitAndUnfogged)
{
    PrimitiveRenderer primitives(Device());
    kitmoor::Arena arena;
    // At a height of 150 the fog hides the floor completely, while the floor is still inside the
    // projection's far plane of 200.
    const Matrix view = TopView(2, 2, 150);
    StartFrame();
    primitives.Begin(view, Projection(), std::nullopt);
    primitives.Arena(arena);
    const Color fogged = Centre(EndFrame());
    EXPECT_TRUE(Near(fogged, PrimitiveRenderer::DefaultFogColor, 1));

    // CalibrationArena takes the view and projection itself, so there is no Begin before it.
    const auto lit = [&](bool gameLight) {
        StartFrame();
        primitives.CalibrationArena(arena, view, Projection(), gameLight);
        return Centre(EndFrame());
    };
    const Color studio = lit(false);
    const Color game = lit(true);
    EXPECT_FALSE(Near(studio, PrimitiveRenderer::DefaultFogColor, 20));
    EXPECT_GT(studio.R, studio.B);
    EXPECT_GT(game.R, studio.R);

    // Afterwards cubes take the unlit path again.
    StartFrame();
    primitives.Begin(TopView(0, 0, 5), Projection(), std::nullopt);
    primitives.Mesh(primitives.Cube, Matrix::Identity, Color(255, 0, 0));
    // The top face has the full shade of 255, so the tint must come back unchanged. Lighting left
    // on by CalibrationArena would alter it.
    EXPECT_TRUE(Near(Centre(EndFrame()), Color(255, 0, 0), 0));
}

TEST_F(PrimitiveRendererTest, ColliderOutlinesTheBoxInMagenta)
{
    PrimitiveRenderer primitives(Device());
    Vehicle car;
    car.ColliderWidth = 2.0f;
    car.ColliderHeight = 2.0f;
    car.ColliderLength = 2.0f;
    car.ColliderOffset = {0, 0, 0};
    StartFrame();
    // From this angle the line of sight through the origin crosses the front and back faces near
    // their middles, well away from the edges, so the centre pixel must keep the clear colour.
    primitives.Begin(Matrix::CreateLookAt({0.5f, 0.7f, 3.5f}, Vector3::Zero, Vector3::Up), Projection(), std::nullopt);
    primitives.Collider(car);
    const auto pixels = EndFrame();
    int magenta = 0;
    for (const Color& pixel : pixels) magenta += pixel.R > 100 && pixel.G < 20 && pixel.B > 100;
    EXPECT_GT(magenta, 0);
    EXPECT_TRUE(Near(Centre(pixels), Color(10, 20, 30), 0));
}

} // namespace
} // namespace kitmoor::testing

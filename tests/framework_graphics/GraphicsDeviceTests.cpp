/*
 * Checks the graphics device by drawing simple shapes with a flat effect and reading back pixels
 * whose colours can be worked out by hand. A typical test binds a small target, clears it, sets
 * the states under test, draws, unbinds the target and reads it. The order matters, since binding
 * a target resets the viewport and the scissor rectangle, so these are set after it. Pixels come
 * back row by row from the top, as a flat array indexed with the target's width. Other tests check
 * device properties, bindings and rejected arguments without looking at pixels.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/IndexBuffer.h"
#include "framework/graphics/VertexBuffer.h"
#include "framework/graphics/VertexTypes.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace kitmoor::testing {
namespace {

class GraphicsDeviceTest : public GraphicsTest {
protected:
    // A white effect drawing clip-space positions as given.
    std::unique_ptr<BasicEffect> FlatEffect(Vector3 colour = Vector3::One, float alpha = 1.0f)
    {
        // Vertex colours have no effect until a test sets VertexColorEnabled, so the drawn colour
        // comes from the arguments alone.
        auto effect = std::make_unique<BasicEffect>(Device());
        effect->DiffuseColor = colour;
        effect->Alpha = alpha;
        return effect;
    }

    // Two triangles over the whole viewport at depth z.
    static std::vector<VertexPositionColor> FullQuad(float z, Color colour = Color::White)
    {
        // Both triangles run clockwise on screen, so the default culling keeps them. Reordering
        // the corners would empty the tests that leave the rasterizer state alone.
        return {{{-1, -1, z}, colour}, {{-1, 1, z}, colour}, {{1, -1, z}, colour},
                {{1, -1, z}, colour},  {{-1, 1, z}, colour}, {{1, 1, z}, colour}};
    }
};

TEST_F(GraphicsDeviceTest, ClearedTargetReadsBackItsColour)
{
    RenderTarget2D target(Device(), 24, 16);
    Device().SetRenderTarget(&target);
    // Clearing ignores the viewport, the scissor and the write masks.
    Device().Viewport = Viewport(2, 2, 4, 4);
    // The third value turns the scissor test on. Together with the one-pixel rectangle and the
    // closed write mask below, a clear that obeyed these states would leave nearly all pixels
    // untouched.
    Device().RasterizerState = RasterizerState{CullMode::None, FillMode::Solid, true};
    Device().ScissorRectangle = {0, 0, 1, 1};
    Device().BlendState = BlendState{.ColorWriteChannels = ColorWriteChannels::None};
    Device().Clear(Color(10, 200, 30, 255));
    Device().SetRenderTarget(nullptr);
    // Each pixel is checked, since a clear limited to the viewport would still fill a few of them.
    for (const Color& pixel : target.GetPixels()) ASSERT_EQ(pixel, Color(10, 200, 30, 255));
}

TEST_F(GraphicsDeviceTest, BasicEffectTriangleCoversTheCentreAndNotTheCorners)
{
    RenderTarget2D target(Device(), 64, 64);
    auto effect = FlatEffect(Vector3(1, 0, 0));
    // Clockwise on screen, so the default culling keeps it.
    const std::vector<VertexPositionColor> triangle = {
        {{-0.8f, -0.8f, 0}, Color::White}, {{0.0f, 0.8f, 0}, Color::White}, {{0.8f, -0.8f, 0}, Color::White}};
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    DrawTriangles(*effect, triangle);
    Device().SetRenderTarget(nullptr);
    const auto pixels = target.GetPixels();
    EXPECT_EQ(At(pixels, 64, 32, 32), Color(255, 0, 0, 255));
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}}) EXPECT_EQ(At(pixels, 64, x, y), Color::Black);
    // Rows come top first: the apex (clip y = 0.8) is near the top.
    EXPECT_EQ(At(pixels, 64, 32, 10), Color(255, 0, 0, 255));
    // These two pixels mirror each other top to bottom. At row 10 the triangle is about four
    // pixels wide around the middle, while at row 50 it reaches past column 10, so an upside-down
    // image would swap the results.
    EXPECT_EQ(At(pixels, 64, 10, 10), Color::Black);
    EXPECT_EQ(At(pixels, 64, 10, 50), Color(255, 0, 0, 255));
}

// One combination of surface, cull mode and winding, with whether the triangle should appear.
struct CullCase {
    bool IntoTarget;
    CullMode Mode;
    bool Clockwise;
    bool Drawn;
};

class CullingTest : public GraphicsDeviceTest, public ::testing::WithParamInterface<CullCase> {};

// Winding is judged as the triangle appears on screen, on the back buffer and in a render target alike;
// the apex at the top stays at the top in both.
TEST_P(CullingTest, CullsByOnScreenWinding)
{
    const CullCase c = GetParam();
    // The same size as the back buffer, so one set of pixel positions serves both surfaces.
    RenderTarget2D target(Device(), 160, 120);
    // A null target selects the back buffer.
    Device().SetRenderTarget(c.IntoTarget ? &target : nullptr);
    Device().Clear(Color::Black);
    Device().RasterizerState = RasterizerState{c.Mode};
    auto effect = FlatEffect();
    const VertexPositionColor left{{-0.5f, -0.5f, 0}, Color::White};
    const VertexPositionColor apex{{0.0f, 0.9f, 0}, Color::White};
    const VertexPositionColor right{{0.5f, -0.5f, 0}, Color::White};
    // Exchanging the last two corners reverses the winding and leaves the covered area as it was.
    DrawTriangles(*effect, c.Clockwise ? std::vector{left, apex, right} : std::vector{left, right, apex});
    std::vector<Color> pixels;
    if (c.IntoTarget) {
        Device().SetRenderTarget(nullptr);
        pixels = target.GetPixels();
    } else {
        pixels = Device().GetBackBufferData(Rectangle(0, 0, 160, 120));
    }
    const Color expected = c.Drawn ? Color::White : Color::Black;
    EXPECT_EQ(At(pixels, 160, 80, 60), expected);
    // Row 15 lies at clip y = 1 - 15.5 / 60 = 0.74, just under the apex at 0.9, and row 105 at
    // -0.76, below the base at -0.5. In a flipped image a drawn triangle would miss the first and
    // cover the second.
    EXPECT_EQ(At(pixels, 160, 80, 15), expected);
    EXPECT_EQ(At(pixels, 160, 80, 105), Color::Black);
}

// Under either culling mode the two windings give opposite results, and the table expects the same
// answers in a target as on the back buffer.
INSTANTIATE_TEST_SUITE_P(
    Windings, CullingTest,
    ::testing::Values(CullCase{false, CullMode::None, true, true}, CullCase{false, CullMode::None, false, true},
                      CullCase{false, CullMode::CullCounterClockwiseFace, true, true},
                      CullCase{false, CullMode::CullCounterClockwiseFace, false, false},
                      CullCase{false, CullMode::CullClockwiseFace, true, false},
                      CullCase{false, CullMode::CullClockwiseFace, false, true},
                      CullCase{true, CullMode::None, false, true},
                      CullCase{true, CullMode::CullCounterClockwiseFace, true, true},
                      CullCase{true, CullMode::CullCounterClockwiseFace, false, false},
                      CullCase{true, CullMode::CullClockwiseFace, true, false},
                      CullCase{true, CullMode::CullClockwiseFace, false, true}));

// A blend state with the pixel it should leave. Name is printed when the comparison fails, so the
// case can be told apart.
struct BlendCase {
    const char* Name;
    BlendState State;
    Color Expected;
};

class BlendTest : public GraphicsDeviceTest, public ::testing::WithParamInterface<BlendCase> {};

// Source (200, 100, 0) at alpha 0.5 over destination (0, 0, 200, 255); effect colours come out
// premultiplied, so the source reaches the blender as (100, 50, 0, 128).
TEST_P(BlendTest, CombinesSourceAndDestinationAsTheStateSays)
{
    const BlendCase c = GetParam();
    RenderTarget2D target(Device(), 8, 8);
    Device().SetRenderTarget(&target);
    Device().Clear(Color(0, 0, 200, 255));
    Device().BlendState = c.State;
    auto effect = FlatEffect(Vector3(200 / 255.0f, 100 / 255.0f, 0), 0.5f);
    DrawTriangles(*effect, FullQuad(0));
    Device().SetRenderTarget(nullptr);
    // Index 27 is row 3, column 3 of the 8 by 8 target. The quad covers it all, so the choice of
    // pixel doesn't matter.
    EXPECT_TRUE(Near(target.GetPixels()[27], c.Expected, 1)) << c.Name;
}

// With a source alpha of about 0.5, AlphaBlend adds half the destination to the source: blue 0 +
// 200 * 0.5 = 100. NonPremultiplied scales the source by alpha once more, so red falls from 100 to
// 50, and alpha is 128 * 0.5 + 255 * 0.5 = 191. Additive scales the source likewise but keeps the
// whole destination, with alpha capped at 255.
INSTANTIATE_TEST_SUITE_P(
    StockStates, BlendTest,
    ::testing::Values(BlendCase{"Opaque", BlendState::Opaque, Color(100, 50, 0, 128)},
                      BlendCase{"AlphaBlend", BlendState::AlphaBlend, Color(100, 50, 100, 255)},
                      BlendCase{"NonPremultiplied", BlendState::NonPremultiplied, Color(50, 25, 100, 191)},
                      BlendCase{"Additive", BlendState::Additive, Color(50, 25, 200, 255)},
                      BlendCase{"NoColourWrites", BlendState{.ColorWriteChannels = ColorWriteChannels::None},
                                Color(0, 0, 200, 255)}));

TEST_F(GraphicsDeviceTest, DepthStatesTestAndWriteAsNamed)
{
    RenderTarget2D target(Device(), 8, 8, false, SurfaceFormat::Color, DepthFormat::Depth24);
    auto red = FlatEffect(Vector3(1, 0, 0));
    auto green = FlatEffect(Vector3(0, 1, 0));
    // Sets the depth state for each draw, so the steps below differ just in state, colour and
    // depth.
    const auto draw = [&](const DepthStencilState& state, BasicEffect& effect, float depth) {
        Device().DepthStencilState = state;
        DrawTriangles(effect, FullQuad(depth));
    };
    // The target is unbound for reading and bound again, so that the next draw goes on with it.
    // The steps below depend on colour and depth contents surviving this.
    const auto centre = [&] {
        Device().SetRenderTarget(nullptr);
        const Color pixel = target.GetPixels()[27];
        Device().SetRenderTarget(&target);
        return pixel;
    };
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    // Red writes 0.2 into the depth buffer. Green at 0.6 then fails the test against it, although
    // it is drawn later.
    draw(DepthStencilState::Default, *red, 0.2f);
    draw(DepthStencilState::Default, *green, 0.6f);
    EXPECT_EQ(centre(), Color(255, 0, 0, 255)) << "the farther quad is hidden";
    // With no depth test green covers red, and its 0.6 must not be written either, as the
    // following steps count on 0.2.
    draw(DepthStencilState::None, *green, 0.6f);
    EXPECT_EQ(centre(), Color(0, 255, 0, 255)) << "no depth test";
    // The depth buffer still holds 0.2: a read-only test passes nearer quads and keeps 0.2.
    draw(DepthStencilState::DepthRead, *red, 0.1f);
    EXPECT_EQ(centre(), Color(255, 0, 0, 255));
    // 0.15 was picked to lie between the two earlier depths: it passes against 0.2 but would fail
    // if the read-only draw had stored 0.1.
    draw(DepthStencilState::Default, *green, 0.15f);
    EXPECT_EQ(centre(), Color(0, 255, 0, 255)) << "depth read did not write";
}

TEST_F(GraphicsDeviceTest, ScissorRectangleClipsOnlyWhenTheRasterizerAsks)
{
    RenderTarget2D target(Device(), 16, 16);
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    // The values are x, y, width and height: columns 4 to 9 and rows 2 to 4. Set after the target
    // is bound, because binding resets the rectangle to the whole target.
    Device().ScissorRectangle = {4, 2, 6, 3};
    Device().RasterizerState = RasterizerState{CullMode::None, FillMode::Solid, true};
    auto effect = FlatEffect();
    DrawTriangles(*effect, FullQuad(0));
    Device().SetRenderTarget(nullptr);
    const auto pixels = target.GetPixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 10 && y >= 2 && y < 5;
            // Stops at the first wrong pixel and prints its position, instead of reporting up to
            // 256 failures.
            ASSERT_EQ(At(pixels, 16, x, y), inside ? Color::White : Color::Black) << x << "," << y;
        }
}

TEST_F(GraphicsDeviceTest, ViewportMapsClipSpaceToItsPixels)
{
    RenderTarget2D target(Device(), 20, 10);
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    // Clip x from -1 to 1 maps to columns 12 to 17 and clip y to rows 1 to 4, counted from the
    // top. The quad fills clip space, so it should fill just these pixels.
    Device().Viewport = Viewport(12, 1, 6, 4);
    auto effect = FlatEffect();
    DrawTriangles(*effect, FullQuad(0));
    Device().SetRenderTarget(nullptr);
    const auto pixels = target.GetPixels();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 12 && x < 18 && y >= 1 && y < 5;
            ASSERT_EQ(At(pixels, 20, x, y), inside ? Color::White : Color::Black) << x << "," << y;
        }
}

TEST_F(GraphicsDeviceTest, BindingATargetResetsViewportAndScissorAndGetRenderTargetsRestores)
{
    RenderTarget2D first(Device(), 30, 20);
    RenderTarget2D second(Device(), 12, 8);
    // The back buffer of the test device is 160 by 120, the size expected again once the last
    // target is unbound.
    EXPECT_EQ(Device().Viewport.Bounds(), Rectangle(0, 0, 160, 120));
    Device().SetRenderTarget(&first);
    EXPECT_EQ(Device().Viewport.Bounds(), Rectangle(0, 0, 30, 20));
    EXPECT_EQ(Device().ScissorRectangle, Rectangle(0, 0, 30, 20));
    // Keeps the bindings in a local, so that binding the second target doesn't disturb them and
    // they can be handed back to SetRenderTargets.
    const auto saved = Device().GetRenderTargets();
    Device().SetRenderTarget(&second);
    EXPECT_EQ(Device().Viewport.Bounds(), Rectangle(0, 0, 12, 8));
    Device().SetRenderTargets(saved);
    ASSERT_EQ(Device().RenderTargetCount(), 1);
    // The pointers are compared: the very same target must be bound again, not one that merely
    // looks alike.
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &first);
    Device().SetRenderTarget(nullptr);
    EXPECT_EQ(Device().RenderTargetCount(), 0);
    EXPECT_EQ(Device().Viewport.Bounds(), Rectangle(0, 0, 160, 120));
}

TEST_F(GraphicsDeviceTest, VertexColoursInterpolateAcrossTheTriangle)
{
    RenderTarget2D target(Device(), 90, 90);
    auto effect = FlatEffect();
    effect->VertexColorEnabled = true;
    // The right angle sits at the bottom left, so two of the weights follow directly from a
    // pixel's x and y.
    const std::vector<VertexPositionColor> triangle = {{{-1, -1, 0}, Color(255, 0, 0, 255)},
                                                       {{-1, 1, 0}, Color(0, 255, 0, 255)},
                                                       {{1, -1, 0}, Color(0, 0, 255, 255)}};
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    DrawTriangles(*effect, triangle);
    Device().SetRenderTarget(nullptr);
    const auto pixels = target.GetPixels();
    // Barycentric weights at pixel centres: blue grows with x, green with y, red takes the rest.
    for (auto [x, y] : {std::pair{1, 5}, {2, 87}, {84, 88}, {30, 60}, {20, 40}, {45, 60}}) {
        // Pixels are sampled at their centres, hence the added half. For pixel (30, 60) x becomes
        // 30.5 / 45 - 1 = -0.322, so blue is 0.339; green comes to 0.328 and red takes the
        // remaining 0.333, giving (85, 84, 86).
        const float ndcX = (static_cast<float>(x) + 0.5f) / 45.0f - 1.0f;
        // Rows count from the top while clip y points up, so the sign turns round here.
        const float ndcY = 1.0f - (static_cast<float>(y) + 0.5f) / 45.0f;
        const float blue = (ndcX + 1.0f) / 2.0f;
        const float green = (ndcY + 1.0f) / 2.0f;
        const float red = 1.0f - blue - green;
        const Color expected(static_cast<int>(red * 255.0f + 0.5f), static_cast<int>(green * 255.0f + 0.5f),
                             static_cast<int>(blue * 255.0f + 0.5f), 255);
        EXPECT_TRUE(Near(At(pixels, 90, x, y), expected, 2)) << x << "," << y;
    }
    // This pixel lies beyond the slanted edge and keeps the clear colour.
    EXPECT_EQ(At(pixels, 90, 80, 10), Color::Black);
}

TEST_F(GraphicsDeviceTest, BuffersDrawIndexedAndUnindexed)
{
    RenderTarget2D target(Device(), 20, 10);
    auto effect = FlatEffect();
    effect->VertexColorEnabled = true;
    // Two quads in one buffer: the left half red, the right half green; the indices name the corners
    // of one quad and the base vertex picks which.
    const Color red(255, 0, 0, 255);
    const Color green(0, 255, 0, 255);
    const std::vector<VertexPositionColor> vertices = {
        {{-1, -1, 0}, red},  {{-1, 1, 0}, red},  {{0, -1, 0}, red},  {{0, 1, 0}, red},
        {{0, -1, 0}, green}, {{0, 1, 0}, green}, {{1, -1, 0}, green}, {{1, 1, 0}, green}};
    VertexBuffer buffer(Device(), VertexPositionColor::VertexDeclaration, 8);
    buffer.SetData(vertices);
    IndexBuffer indices(Device(), IndexElementSize::SixteenBits, 6);
    // The indices run from 0 to 3 and so name a quad relative to the base vertex. Corners 1 and 2
    // are shared by both triangles.
    indices.SetData(std::vector<std::uint16_t>{0, 1, 2, 2, 1, 3});
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    Device().SetVertexBuffer(&buffer);
    Device().Indices = &indices;
    // The device's draw calls below take the current effect from here, so the pass must be applied
    // before them.
    effect->CurrentTechnique().Passes[0].Apply();
    // The arguments are base vertex 4, start index 0 and two triangles. Adding 4 to the indices
    // gives vertices 4, 5, 6 and 6, 5, 7, the green quad, so the left half stays black.
    Device().DrawIndexedPrimitives(PrimitiveType::TriangleList, 4, 0, 2);
    Device().SetRenderTarget(nullptr);
    auto pixels = target.GetPixels();
    EXPECT_EQ(At(pixels, 20, 3, 5), Color::Black);
    EXPECT_EQ(At(pixels, 20, 15, 5), green);

    Device().SetRenderTarget(&target);
    // The target isn't cleared again, and the buffer and effect are still in place. A strip of two
    // triangles from vertex 0 uses vertices 0 to 3 and adds the red half, while the green half
    // remains from the indexed draw.
    Device().DrawPrimitives(PrimitiveType::TriangleStrip, 0, 2);
    Device().SetRenderTarget(nullptr);
    pixels = target.GetPixels();
    EXPECT_EQ(At(pixels, 20, 3, 5), red);
    EXPECT_EQ(At(pixels, 20, 15, 5), green);

    // One triangle from vertex 6 would need vertices 6 to 8, but the buffer ends at 7. Two
    // triangles from index 3 would need indices up to 8, but there are six. Both ranges must be
    // refused with an exception.
    EXPECT_THROW(Device().DrawPrimitives(PrimitiveType::TriangleList, 6, 1), InvalidArgumentError);
    EXPECT_THROW(Device().DrawIndexedPrimitives(PrimitiveType::TriangleList, 0, 3, 2), InvalidArgumentError);
}

TEST_F(GraphicsDeviceTest, UserLineListDrawsItsLines)
{
    RenderTarget2D target(Device(), 16, 16);
    auto effect = FlatEffect();
    // A horizontal line through the middle of row 4 and a vertical one through column 11.
    const float row = 1.0f - (4.5f / 8.0f);
    // Both lines pass through pixel centres, so it's clear which pixels they light: 1 - 4.5 / 8
    // for row 4 and 11.5 / 8 - 1 for column 11 both give 0.4375.
    const float column = (11.5f / 8.0f) - 1.0f;
    const std::vector<VertexPositionColor> lines = {{{-1, row, 0}, Color::White},
                                                    {{1, row, 0}, Color::White},
                                                    {{column, -1, 0}, Color::White},
                                                    {{column, 1, 0}, Color::White}};
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    effect->CurrentTechnique().Passes[0].Apply();
    // The vertices come straight from the vector's memory, starting at offset 0. The count is in
    // lines, so two of them use all four vertices.
    Device().DrawUserPrimitives(PrimitiveType::LineList, lines.data(), 0, 2);
    Device().SetRenderTarget(nullptr);
    const auto pixels = target.GetPixels();
    EXPECT_EQ(At(pixels, 16, 2, 4), Color::White);
    // The rows on either side stay black, so the line is one pixel thick and sits in the intended
    // row.
    EXPECT_EQ(At(pixels, 16, 2, 3), Color::Black);
    EXPECT_EQ(At(pixels, 16, 2, 5), Color::Black);
    EXPECT_EQ(At(pixels, 16, 11, 12), Color::White);
    EXPECT_EQ(At(pixels, 16, 10, 12), Color::Black);
}

TEST_F(GraphicsDeviceTest, MultisampledTargetResolvesEdgesBetweenTheColours)
{
    const int samples = Device().ClampMultiSampleCount(4);
    std::cout << "MAX_SAMPLES: " << Device().MaxSampleCount() << "; " << Device().RendererDescription() << "\n";
    RecordProperty("MaxSampleCount", Device().MaxSampleCount());
    // A driver with fewer than four samples makes the test fail, not skip, and the message tells
    // how many it offers.
    ASSERT_GE(Device().MaxSampleCount(), 4) << "the driver offers " << Device().MaxSampleCount() << " samples";
    RenderTarget2D target(Device(), 32, 32, false, SurfaceFormat::Color, DepthFormat::Depth24, 4);
    EXPECT_EQ(target.MultiSampleCount(), samples);
    EXPECT_EQ(samples, 4);
    auto effect = FlatEffect();
    // A diagonal from the bottom-left to the top-right corner: white above it, black below.
    const std::vector<VertexPositionColor> triangle = {
        {{-1, -1, 0}, Color::White}, {{-1, 1, 0}, Color::White}, {{1, 1, 0}, Color::White}};
    Device().SetRenderTarget(&target);
    Device().Clear(Color::Black);
    DrawTriangles(*effect, triangle);
    Device().SetRenderTarget(nullptr);
    const auto pixels = target.GetPixels();
    // In column 4 the diagonal passes at row 27 and in column 28 at row 3, so row 20 is well
    // inside the white area in the first and well outside it in the second.
    EXPECT_EQ(At(pixels, 32, 4, 20), Color::White);
    EXPECT_EQ(At(pixels, 32, 28, 20), Color::Black);
    int mixed = 0;
    for (int i = 0; i < 32; ++i) {
        // The pixels (i, 31 - i) are the ones the diagonal runs through, where some samples are
        // white and others black.
        const Color edge = At(pixels, 32, i, 31 - i);
        // With one sample per pixel red would be 0 or 255 and nothing would be counted. Red equals
        // green because a mix of black and white is grey.
        if (edge.R > 0 && edge.R < 255) ++mixed;
        EXPECT_EQ(edge.R, edge.G);
    }
    // Half of the 32 edge pixels is enough, since the driver chooses where the samples lie and
    // some pixels may fall wholly on one side.
    EXPECT_GE(mixed, 16) << "edge pixels blend the two colours";
}

TEST_F(GraphicsDeviceTest, SampleCountsClampToPowersOfTwoWithinTheDriverLimit)
{
    const int max = Device().MaxSampleCount();
    EXPECT_EQ(Device().ClampMultiSampleCount(0), 0);
    // One sample is the same as no multisampling, so both 0 and 1 come back as 0.
    EXPECT_EQ(Device().ClampMultiSampleCount(1), 0);
    // Counts between powers of two round down, 3 to 2, and those above the driver's limit are cut
    // to it. A driver without multisampling gives 0.
    EXPECT_EQ(Device().ClampMultiSampleCount(3), max >= 2 ? 2 : 0);
    EXPECT_EQ(Device().ClampMultiSampleCount(1000), max > 1 ? max : 0);
}

TEST_F(GraphicsDeviceTest, DisposedResourcesLeaveTheDeviceSlots)
{
    auto texture = std::make_unique<Texture2D>(Device(), 2, 2);
    auto target = std::make_unique<RenderTarget2D>(Device(), 4, 4);
    Device().Textures[0] = texture.get();
    Device().SetRenderTarget(target.get());
    // The two resources go in different ways: the texture is destroyed outright, while the target
    // is disposed but its object lives on. Either way the device must drop its pointer, or the
    // slot would refer to a resource that is gone.
    texture.reset();
    target->Dispose();
    EXPECT_EQ(Device().Textures[0], nullptr);
    EXPECT_EQ(Device().RenderTargetCount(), 0);
    // The object still exists, so the call itself is valid, but its pixels are gone and it has to
    // report that.
    EXPECT_THROW(target->GetPixels(), InvalidOperationError);
}

TEST_F(GraphicsDeviceTest, DitherStartsOnAsInANewContextAndSwitches)
{
    EXPECT_TRUE(Device().Dither());
    // The device's own answer and OpenGL's are both checked, so a stored flag that has drifted
    // from the context would show. OpenGL enables dithering in a new context.
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    Device().SetDither(false);
    EXPECT_FALSE(Device().Dither());
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    Device().SetDither(true);
    EXPECT_TRUE(Device().Dither());
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
}

} // namespace
} // namespace kitmoor::testing

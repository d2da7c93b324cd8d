/*
 * Draws small textures through a sprite batch into a 32 x 24 target over a blue background, then
 * reads the pixels back to check where each sprite lands and in what colour. A test goes through
 * BeginFrame, the batch's Begin, its draws, its End and then EndFrame, in that order, because a
 * deferred batch issues its draws only at End and the target must still be bound then. Later tests
 * hold layered sprites, which sample two textures, to the result of two plain sprites, and check
 * the device state a batch leaves behind.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "framework/math/MathHelper.h"

#include <epoxy/gl.h>

namespace kitmoor::testing {
namespace {

const Color Background(0, 0, 255, 255);

// Holds the target and the batch the tests share. Both pointers stay null when the base set-up
// skips the test.
class SpriteBatchTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip in the base set-up returns only from that function, so this one has to stop by
        // itself before it creates anything on the device.
        if (IsSkipped()) return;
        target_ = std::make_unique<RenderTarget2D>(Device(), 32, 24);
        batch_ = std::make_unique<SpriteBatch>(Device());
    }

    // Takes the texels row by row from the top, width × height of them, and they may all differ.
    std::unique_ptr<Texture2D> Solid(int width, int height, const std::vector<Color>& texels)
    {
        auto texture = std::make_unique<Texture2D>(Device(), width, height);
        texture->SetData(texels);
        return texture;
    }

    void BeginFrame()
    {
        Device().SetRenderTarget(target_.get());
        Device().Clear(Background);
    }

    // Call it after the batch's End. The target is unbound before its pixels are read.
    std::vector<Color> EndFrame()
    {
        Device().SetRenderTarget(nullptr);
        return target_->GetPixels();
    }

    // Every pixel of the rectangle has the colour.
    static void ExpectBlock(const std::vector<Color>& pixels, Rectangle block, Color colour)
    {
        // The right and bottom edges are exclusive: {13, 4, 3, 3} covers x 13 to 15 and y 4 to 6.
        // The 32 given to At is the target's width, its row stride in pixels.
        for (int y = block.Y; y < block.Bottom(); ++y)
            for (int x = block.X; x < block.Right(); ++x) EXPECT_EQ(At(pixels, 32, x, y), colour) << x << "," << y;
    }

    std::unique_ptr<RenderTarget2D> target_;
    std::unique_ptr<SpriteBatch> batch_;
};

TEST_F(SpriteBatchTest, DrawsATextureRegionAtItsPixelsWithPremultipliedBlending)
{
    // 4 x 4 texels; the region (1, 1, 2, 2) holds three opaque texels and one half-transparent one,
    // stored premultiplied.
    std::vector<Color> texels(16, Color::Black);
    // Texel (x, y) is at y × 4 + x, so 5, 6, 9 and 10 are the region's four. The others stay
    // black, so a source rectangle that is off by one shows as black.
    texels[5] = Color(255, 0, 0, 255);
    texels[6] = Color(0, 255, 0, 255);
    // Being premultiplied, its red of 100 is added as it is, while the blue behind it drops to 255
    // × 127/255 = 127.
    texels[9] = Color(100, 0, 0, 128);
    texels[10] = Color(255, 255, 255, 255);
    auto texture = Solid(4, 4, texels);
    BeginFrame();
    batch_->Begin(SpriteSortMode::Deferred, std::nullopt, SamplerState::PointClamp);
    batch_->Draw(*texture, Vector2(10, 5), Rectangle(1, 1, 2, 2), Color::White);
    batch_->End();
    const auto pixels = EndFrame();
    EXPECT_EQ(At(pixels, 32, 10, 5), Color(255, 0, 0, 255));
    EXPECT_EQ(At(pixels, 32, 11, 5), Color(0, 255, 0, 255));
    // source + destination × (1 − 128/255).
    EXPECT_TRUE(Near(At(pixels, 32, 10, 6), Color(100, 0, 127, 255), 1));
    EXPECT_EQ(At(pixels, 32, 11, 6), Color::White);
    // The pixels just outside the 2 x 2 sprite must be untouched, which pins its size as well as
    // its place.
    for (auto [x, y] : {std::pair{9, 5}, {12, 5}, {10, 4}, {10, 7}, {12, 7}})
        EXPECT_EQ(At(pixels, 32, x, y), Background) << x << "," << y;
}

TEST_F(SpriteBatchTest, RotationOriginAndScaleActAboutTheOrigin)
{
    auto texture = Solid(2, 1, {Color(255, 0, 0, 255), Color(0, 255, 0, 255)});
    BeginFrame();
    batch_->Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::PointClamp);
    // Scaled three times and turned a quarter clockwise about its top-left corner at (16, 4): the
    // sprite runs down from there, leftward of x = 16.
    batch_->Draw(*texture, Vector2(16, 4), std::nullopt, Color::White, MathHelper::PiOver2, Vector2::Zero, 3.0f,
                 SpriteEffects::None, 0);
    // The origin is in source pixels and scales with the sprite: (1, 0.5) × 2 puts the sprite's top-left
    // at (4 - 2, 20 - 1).
    batch_->Draw(*texture, Vector2(4, 20), std::nullopt, Color::White, 0, Vector2(1, 0.5f), Vector2(2, 2),
                 SpriteEffects::None, 0);
    batch_->End();
    const auto pixels = EndFrame();
    // Unrotated the sprite is 6 wide and 3 high. The quarter turn maps an offset (x, y) to (-y,
    // x), so it covers x 13 to 15 and y 4 to 9, with the left, red texel on top.
    ExpectBlock(pixels, {13, 4, 3, 3}, Color(255, 0, 0, 255));
    ExpectBlock(pixels, {13, 7, 3, 3}, Color(0, 255, 0, 255));
    for (auto [x, y] : {std::pair{12, 5}, {16, 5}, {14, 3}, {14, 10}}) EXPECT_EQ(At(pixels, 32, x, y), Background);
    // The sprite is 4 x 2 pixels from (2, 19), two columns for each texel.
    ExpectBlock(pixels, {2, 19, 2, 2}, Color(255, 0, 0, 255));
    ExpectBlock(pixels, {4, 19, 2, 2}, Color(0, 255, 0, 255));
    for (auto [x, y] : {std::pair{1, 19}, {6, 20}, {3, 18}, {3, 21}}) EXPECT_EQ(At(pixels, 32, x, y), Background);
}

TEST_F(SpriteBatchTest, DestinationRectanglesStretchAndEffectsFlip)
{
    auto texture = Solid(2, 2, {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 0, 255),
                                Color(255, 255, 255, 255)});
    BeginFrame();
    batch_->Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::PointClamp);
    // Two texels across 8 pixels and two down 6 make each texel a block of 4 x 3.
    batch_->Draw(*texture, Rectangle(2, 2, 8, 6), Color::White);
    batch_->Draw(*texture, Rectangle(20, 2, 4, 4), std::nullopt, Color::White, 0, Vector2::Zero,
                 SpriteEffects::FlipHorizontally | SpriteEffects::FlipVertically, 0);
    batch_->End();
    const auto pixels = EndFrame();
    ExpectBlock(pixels, {2, 2, 4, 3}, Color(255, 0, 0, 255));
    ExpectBlock(pixels, {6, 2, 4, 3}, Color(0, 255, 0, 255));
    ExpectBlock(pixels, {2, 5, 4, 3}, Color(0, 0, 0, 255));
    ExpectBlock(pixels, {6, 5, 4, 3}, Color::White);
    for (auto [x, y] : {std::pair{1, 2}, {10, 2}, {2, 1}, {9, 8}}) EXPECT_EQ(At(pixels, 32, x, y), Background);
    // Flipped both ways, the corners swap diagonally: the last texel, white, comes first, and the
    // first, red, ends at (23, 5), the last pixel of the 4 x 4 rectangle.
    EXPECT_EQ(At(pixels, 32, 20, 2), Color::White);
    EXPECT_EQ(At(pixels, 32, 23, 5), Color(255, 0, 0, 255));
}

TEST_F(SpriteBatchTest, TintMultipliesAndTheTransformMovesEverything)
{
    auto texture = Solid(1, 1, {Color::White});
    BeginFrame();
    // The product applies from left to right, scale before translation: the corner (1, 1) goes to
    // (2, 2) and then to (7, 5), and the 2 x 1 size becomes 4 x 2. In the other order the corner
    // would land at (12, 8).
    batch_->Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::PointClamp, std::nullopt,
                  std::nullopt, nullptr, Matrix::CreateScale(2, 2, 1) * Matrix::CreateTranslation(5, 3, 0));
    batch_->Draw(*texture, Rectangle(1, 1, 2, 1), Color(200, 100, 50, 255));
    batch_->End();
    const auto pixels = EndFrame();
    ExpectBlock(pixels, {7, 5, 4, 2}, Color(200, 100, 50, 255));
    for (auto [x, y] : {std::pair{6, 5}, {11, 6}, {7, 4}, {10, 7}}) EXPECT_EQ(At(pixels, 32, x, y), Background);
}

// One sort mode and the result it must give for the same two overlapping draws.
struct SortCase {
    SpriteSortMode Mode;
    // The colour left on top where the two sprites overlap.
    Color Top;
};

class SpriteSortTest : public SpriteBatchTest, public ::testing::WithParamInterface<SortCase> {};

// Red is drawn first at depth 0.2 from the newer texture, green second at depth 0.8 from the older one.
TEST_P(SpriteSortTest, SortModesOrderTheDrawing)
{
    // Created before red but drawn after it, so texture order and submission order disagree and
    // the Texture case can tell them apart.
    auto green = Solid(1, 1, {Color(0, 255, 0, 255)});
    auto red = Solid(1, 1, {Color(255, 0, 0, 255)});
    BeginFrame();
    batch_->Begin(GetParam().Mode, BlendState::Opaque);
    batch_->Draw(*red, Rectangle(4, 4, 8, 8), std::nullopt, Color::White, 0, Vector2::Zero, SpriteEffects::None, 0.2f);
    batch_->Draw(*green, Rectangle(8, 8, 8, 8), std::nullopt, Color::White, 0, Vector2::Zero, SpriteEffects::None,
                 0.8f);
    batch_->End();
    const auto pixels = EndFrame();
    // Red covers 4 to 11 and green 8 to 15 on both axes, so (10, 10) lies in both, while the next
    // two points lie in one each and show that neither sprite was lost.
    EXPECT_EQ(At(pixels, 32, 10, 10), GetParam().Top);
    EXPECT_EQ(At(pixels, 32, 5, 5), Color(255, 0, 0, 255));
    EXPECT_EQ(At(pixels, 32, 14, 14), Color(0, 255, 0, 255));
}

// Deferred and Immediate keep submission order, so green ends on top. Texture draws the older
// green first and leaves red on top. BackToFront draws depth 0.8 before 0.2, again leaving red,
// and FrontToBack does the reverse.
INSTANTIATE_TEST_SUITE_P(Modes, SpriteSortTest,
                         ::testing::Values(SortCase{SpriteSortMode::Deferred, Color(0, 255, 0, 255)},
                                           SortCase{SpriteSortMode::Immediate, Color(0, 255, 0, 255)},
                                           SortCase{SpriteSortMode::Texture, Color(255, 0, 0, 255)},
                                           SortCase{SpriteSortMode::BackToFront, Color(255, 0, 0, 255)},
                                           SortCase{SpriteSortMode::FrontToBack, Color(0, 255, 0, 255)}));

// A picture of 4 x 4 texels under its own 2 x 2 reduction, both premultiplied and partly covered, in
// a translucent tint over the blue background.
TEST_F(SpriteBatchTest, ALayeredSpriteDrawsAsItsTwoSpritesWould)
{
    // Each quarter of the picture lies under one texel of the reduction, giving four mixtures:
    // opaque under partly covered, partly covered under nothing, partly covered under partly
    // covered, and nothing under partly covered.
    std::vector<Color> picture(16, Color::Transparent);
    for (int i : {0, 1, 4, 5}) picture[static_cast<std::size_t>(i)] = Color(255, 255, 255, 255);
    for (int i : {2, 3, 6, 7}) picture[static_cast<std::size_t>(i)] = Color(90, 0, 40, 128);
    for (int i : {8, 9, 12, 13}) picture[static_cast<std::size_t>(i)] = Color(0, 60, 0, 60);
    // Created before the upper texture, so that Texture mode, which draws older textures first,
    // keeps it underneath when the two are drawn as separate sprites.
    auto under = Solid(4, 4, picture);
    auto over = Solid(2, 2, {Color(200, 200, 200, 200), Color::Transparent, Color(0, 0, 160, 160),
                             Color(100, 100, 100, 100)});
    const Color tint(120, 90, 60, 150);
    // A caller's effect has to bring what the sprites need: the texture, the vertex colour that
    // carries the tint, and a projection from pixels with the origin at the top left of the 32 x
    // 24 target.
    BasicEffect effect(Device());
    effect.TextureEnabled = true;
    effect.VertexColorEnabled = true;
    effect.Projection = Matrix::CreateOrthographicOffCenter(0, 32, 24, 0, 0, -1);
    // One way to run the batch, where a null effect means the batch's own.
    struct Case {
        SpriteSortMode Mode;
        Effect* With;
        BlendState Blending;
        Vector2 Scale;
        // One output rounds once where the two sprites' blends round twice.
        int Tolerance;
    };
    const BlendState premultiplied = BlendState::AlphaBlend;
    const Vector2 square(4, 4);
    // Only the premultiplied blend without a caller's effect gets a tolerance of 2. With an effect
    // or another blend the layered sprite must match the two sprites exactly. The last case scales
    // the axes unequally, to catch a scale taken from one axis alone.
    for (const Case& c : {Case{SpriteSortMode::Deferred, nullptr, premultiplied, square, 2},
                          Case{SpriteSortMode::Immediate, nullptr, premultiplied, square, 2},
                          Case{SpriteSortMode::Texture, nullptr, premultiplied, square, 2},
                          Case{SpriteSortMode::BackToFront, nullptr, premultiplied, square, 2},
                          Case{SpriteSortMode::Deferred, &effect, premultiplied, square, 0},
                          Case{SpriteSortMode::Immediate, &effect, premultiplied, square, 0},
                          Case{SpriteSortMode::Deferred, nullptr, BlendState::Additive, square, 0},
                          Case{SpriteSortMode::Immediate, nullptr, BlendState::NonPremultiplied, square, 0},
                          Case{SpriteSortMode::Deferred, nullptr, BlendState::Opaque, square, 0},
                          Case{SpriteSortMode::Deferred, nullptr, premultiplied, Vector2(4, 2), 2}}) {
        const char* const blending = c.Blending == BlendState::Additive           ? "additive"
                                     : c.Blending == BlendState::NonPremultiplied ? "non-premultiplied"
                                     : c.Blending == BlendState::Opaque           ? "opaque"
                                                                                   : "premultiplied";
        SCOPED_TRACE(std::to_string(static_cast<int>(c.Mode)) + (c.With != nullptr ? " with an effect " : " ") +
                     blending + " at " + std::to_string(c.Scale.X) + " x " + std::to_string(c.Scale.Y));
        // Renders one whole frame with the case's settings, so the two runs differ only in the
        // sprites they draw.
        const auto draw = [&](const auto& sprites) {
            BeginFrame();
            batch_->Begin(c.Mode, c.Blending, SamplerState::PointClamp, std::nullopt, std::nullopt, c.With);
            sprites();
            batch_->End();
            return EndFrame();
        };
        const auto layered = draw([&] {
            batch_->DrawLayered(*under, *over, Vector2(4, 4), Rectangle(0, 0, 4, 4), tint, c.Scale);
            // A plain sprite after it samples its own texture alone.
            batch_->Draw(*under, Vector2(22, 4), Rectangle(0, 2, 2, 2), Color::White);
        });
        // The second texture must not stay bound once the batch has ended.
        EXPECT_EQ(Device().Textures[1], nullptr);
        // The reference. The upper texture has half the texels on each side, so its scale is
        // doubled to cover the same area: 4 × 4 and 2 × 8 are both 16 pixels.
        const auto twice = draw([&] {
            batch_->Draw(*under, Vector2(4, 4), Rectangle(0, 0, 4, 4), tint, 0, Vector2::Zero, c.Scale,
                         SpriteEffects::None, 0);
            batch_->Draw(*over, Vector2(4, 4), Rectangle(0, 0, 2, 2), tint, 0, Vector2::Zero, c.Scale * 2.0f,
                         SpriteEffects::None, 0);
            batch_->Draw(*under, Vector2(22, 4), Rectangle(0, 2, 2, 2), Color::White);
        });
        // Comparing the whole target also catches pixels drawn outside the sprites.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                EXPECT_TRUE(Near(At(layered, 32, x, y), At(twice, 32, x, y), c.Tolerance)) << x << "," << y;
    }
}

// The second texture's unit is the caller's again after the batch, also when the caller had put there
// just what the batch uses.
TEST_F(SpriteBatchTest, ALayeredSpriteLeavesTheSecondUnitAsItFoundIt)
{
    auto under = Solid(2, 2, std::vector<Color>(4, Color(40, 40, 40, 255)));
    auto over = Solid(1, 1, {Color(0, 0, 100, 100)});
    auto other = Solid(1, 1, {Color::White});
    struct Case {
        Texture2D* Texture;
        SamplerState Sampler;
    };
    // In the first case the caller's texture and sampler equal the batch's own, so a batch that
    // takes a matching unit for its own leftover and clears it fails here. The second case needs a
    // real change and a real restore.
    for (const Case& before :
         {Case{over.get(), SamplerState::PointClamp}, Case{other.get(), SamplerState::LinearWrap}})
        for (const SpriteSortMode mode : {SpriteSortMode::Deferred, SpriteSortMode::Immediate}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(mode)) +
                         (before.Texture == over.get() ? " as the batch's own" : " another"));
            Device().Textures[1] = before.Texture;
            Device().SamplerStates[1] = before.Sampler;
            BeginFrame();
            batch_->Begin(mode, std::nullopt, SamplerState::PointClamp);
            batch_->DrawLayered(*under, *over, Vector2(2, 2), Rectangle(0, 0, 2, 2), Color::White, Vector2(2, 2));
            batch_->End();
            // The lower texel is opaque and hides the background. The upper one keeps 40 ×
            // 155/255, about 24, of each channel and adds its blue of 100, giving 24, 24, 124.
            const auto pixels = EndFrame();
            EXPECT_EQ(Device().Textures[1], before.Texture);
            EXPECT_EQ(Device().SamplerStates[1], before.Sampler);
            // It was drawn with both textures.
            EXPECT_TRUE(Near(At(pixels, 32, 3, 3), Color(24, 24, 124, 255), 1));
        }
}

// Without an effect and under the premultiplied blend a layered sprite is one quad, so a run of them is
// one draw of two triangles each.
TEST_F(SpriteBatchTest, ARunOfLayeredSpritesIsOneQuadEach)
{
    auto under = Solid(2, 2, std::vector<Color>(4, Color(40, 40, 40, 255)));
    auto over = Solid(1, 1, {Color(0, 0, 100, 100)});
    GLuint query = 0;
    glGenQueries(1, &query);
    BeginFrame();
    batch_->Begin(SpriteSortMode::Deferred, std::nullopt, SamplerState::PointClamp);
    // Each sprite is 4 pixels wide and they sit 4 apart, so the eight fill the target's width
    // without overlapping.
    for (int i = 0; i < 8; ++i)
        batch_->DrawLayered(*under, *over, Vector2(static_cast<float>(i * 4), 2), Rectangle(0, 0, 2, 2),
                            Color::White, Vector2(2, 2));
    // The query encloses End alone, since that is where a deferred batch sends its triangles. The
    // clear and the queuing stay out of the count.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    batch_->End();
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint triangles = 0;
    // Asking for the result waits until the GPU has it, so no polling is needed.
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &triangles);
    glDeleteQueries(1, &query);
    const auto pixels = EndFrame();
    // Eight quads of two triangles make 16. Drawing the layers as separate quads would give 32.
    EXPECT_EQ(triangles, 16u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(At(pixels, 32, i * 4 + 1, 3), Color(24, 24, 124, 255), 1)) << i;
}

TEST_F(SpriteBatchTest, ARenderTargetDrawnAsATextureKeepsItsOrientation)
{
    std::vector<Color> texels;
    // Every texel differs, so a flip on either axis changes the picture: the top row starts at (0,
    // 255, 0) and the bottom one at (160, 95, 56).
    for (int i = 0; i < 12; ++i) texels.emplace_back(20 * i, 255 - 20 * i, 7 * i, 255);
    auto texture = Solid(4, 3, texels);
    RenderTarget2D copy(Device(), 4, 3);
    Device().SetRenderTarget(&copy);
    Device().Clear(Color::Black);
    // The bound target is now 4 x 3, and the exact match below holds only if the batch maps pixels
    // by that size and not by the fixture's 32 x 24.
    batch_->Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::PointClamp);
    batch_->Draw(*texture, Vector2::Zero, Color::White);
    batch_->End();
    // Unbinding comes before both the read and the later draw, because OpenGL leaves sampling a
    // texture undefined while it is being rendered to.
    Device().SetRenderTarget(nullptr);
    EXPECT_EQ(copy.GetPixels(), texels);

    // And the target, drawn in turn, lands the same way up.
    BeginFrame();
    batch_->Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::PointClamp);
    batch_->Draw(copy, Vector2(3, 2), Color::White);
    batch_->End();
    const auto pixels = EndFrame();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(pixels, 32, 3 + x, 2 + y), texels[static_cast<std::size_t>(y * 4 + x)]);
}

TEST_F(SpriteBatchTest, BeginAndEndMustPair)
{
    auto texture = Solid(1, 1, {Color::White});
    EXPECT_THROW(batch_->Draw(*texture, Vector2::Zero, Color::White), InvalidOperationError);
    EXPECT_THROW(batch_->End(), InvalidOperationError);
    batch_->Begin();
    // The refused second Begin must leave the first one open, or the End after it would throw.
    EXPECT_THROW(batch_->Begin(), InvalidOperationError);
    batch_->End();
    // End leaves the batch's states on the device.
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::None);
    // Begin was given no arguments, so this state and the one above are the batch's defaults.
    EXPECT_EQ(Device().SamplerStates[0], SamplerState::LinearClamp);
}

} // namespace
} // namespace kitmoor::testing

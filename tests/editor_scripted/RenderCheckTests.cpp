/*
 * Tests the helpers that the scripted render checks are built on. RenderCheck is tried on a
 * graphics device: it lends a target of its own, reads pixels back, saves them as a PNG and
 * returns the device to its earlier state when it ends. The pixel comparisons and the count of
 * particle shades need no device and run on small hand-made arrays, with values placed on both
 * sides of each threshold.
 */
#include "editor/scripted/ParticleShades.h"
#include "editor/scripted/RenderCheck.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/VertexTypes.h"
#include "support/Files.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/TempFolder.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using RenderCheckTest = GraphicsTest;

TEST_F(RenderCheckTest, EndingOnAFailurePutsEveryStateBackAndDisposesTheTarget)
{
    GraphicsDevice& device = Device();
    RenderTarget2D before(device, 16, 8);
    device.SetRenderTarget(&before);
    // Smaller than the 16 by 8 target, so binding that target again with its full size would not
    // pass for a restored viewport.
    const Viewport viewport(2, 1, 10, 5);
    device.Viewport = viewport;
    device.BlendState = BlendState::AlphaBlend;
    device.DepthStencilState = DepthStencilState::None;
    device.RasterizerState = RasterizerState::CullNone;

    // Held outside the block to look at the target once the check is gone. This share keeps the
    // object alive, so IsDisposed can only come from an explicit disposal.
    std::shared_ptr<RenderTarget2D> target;
    EXPECT_THROW(
        {
            RenderCheck check(device, 32, 24);
            target = check.Target();
            EXPECT_FALSE(device.Dither());
            EXPECT_FALSE(glIsEnabled(GL_DITHER));
            EXPECT_EQ(target->Width(), 32);
            EXPECT_EQ(target->Height(), 24);
            EXPECT_EQ(target->LevelCount(), 1);
            EXPECT_EQ(target->MultiSampleCount(), 0);
            EXPECT_EQ(target->DepthStencilFormat(), DepthFormat::Depth24);
            EXPECT_EQ(target->Format(), device.PresentationParameters().BackBufferFormat);
            check.Bind();
            device.Viewport = Viewport(0, 0, 3, 3);
            device.BlendState = BlendState::Additive;
            device.DepthStencilState = DepthStencilState::DepthRead;
            device.RasterizerState = RasterizerState::CullClockwise;
            throw std::runtime_error("the check failed");
        },
        std::runtime_error);

    // By now the exception has unwound the block and the check's destructor has run.
    const std::vector<RenderTargetBinding> bound = device.GetRenderTargets();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound.front().RenderTarget, &before);
    EXPECT_EQ(device.Viewport, viewport);
    EXPECT_EQ(device.BlendState, BlendState::AlphaBlend);
    EXPECT_EQ(device.DepthStencilState, DepthStencilState::None);
    EXPECT_EQ(device.RasterizerState, RasterizerState::CullNone);
    EXPECT_TRUE(device.Dither());
    EXPECT_TRUE(glIsEnabled(GL_DITHER));
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->IsDisposed());
}

TEST_F(RenderCheckTest, ASavedTargetDisposedDuringTheCheckLeavesTheBackBufferBound)
{
    auto before = std::make_unique<RenderTarget2D>(Device(), 8, 8);
    Device().SetRenderTarget(before.get());
    {
        RenderCheck check(Device(), 4, 4);
        check.Bind();
        // Only disposed, not deleted: the object outlives the check, which must see that it can no
        // longer be bound and fall back to the back buffer, counted as 0 targets.
        before->Dispose();
    }
    EXPECT_EQ(Device().RenderTargetCount(), 0);
    EXPECT_TRUE(Device().Dither());
}

TEST_F(RenderCheckTest, PixelsAndThePngAreTheTargetsTopRowFirst)
{
    TempFolder folder;
    RenderCheck check(Device(), 6, 4);
    check.Bind();
    Device().Clear(Color(10, 20, 30, 255));
    // A quad clipped to the lower rows leaves the top row as cleared.
    Device().RasterizerState = RasterizerState{CullMode::None, FillMode::Solid, true};
    // Starts at row 1 and is three rows high, so only row 0 of the four keeps the clear colour. An
    // image read upside down would show it in row 3 instead.
    Device().ScissorRectangle = {0, 1, 6, 3};
    BasicEffect effect(Device());
    effect.VertexColorEnabled = true;
    const Color lower(200, 100, 0, 255);
    // Two triangles that cover the whole target in clip coordinates, as the effect's matrices are
    // left at identity. Culling is off, so their winding does not matter.
    const std::vector<VertexPositionColor> quad{{{-1, -1, 0}, lower}, {{-1, 1, 0}, lower}, {{1, -1, 0}, lower},
                                                {{1, -1, 0}, lower},  {{-1, 1, 0}, lower}, {{1, 1, 0}, lower}};
    DrawTriangles(effect, quad);
    check.Unbind();

    const std::vector<Color> pixels = check.Pixels();
    ASSERT_EQ(pixels.size(), 24u);
    EXPECT_EQ(At(pixels, 6, 0, 0), Color(10, 20, 30, 255));
    EXPECT_EQ(At(pixels, 6, 5, 0), Color(10, 20, 30, 255));
    EXPECT_EQ(At(pixels, 6, 0, 1), lower);
    EXPECT_EQ(At(pixels, 6, 5, 3), lower);

    const auto file = folder.Path() / "made" / "check.png";
    // The first save has to create the folder \"made\"; the second has to replace an existing
    // file.
    check.SavePng(file);
    check.SavePng(file);
    const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(file), 64);
    EXPECT_EQ(image.Width, 6);
    EXPECT_EQ(image.Height, 4);
    EXPECT_EQ(image.Rgba[0], 10);
    // Byte 24 is the red of the first pixel in row 1, after six pixels of four bytes each.
    EXPECT_EQ(image.Rgba[6 * 4], 200);

    // A plain file stands where the folder would have to be, so the folder cannot be made and the
    // save must throw.
    Files::WriteAllText(folder.Path() / "file", "");
    EXPECT_THROW(check.SavePng(folder.Path() / "file" / "check.png"), IoError);
}

// Two colours, the sum of their differences in red, green and blue, and whether that sum counts as
// a change (1) or not (0).
struct PairCase {
    Color A;
    Color B;
    int Difference;
    int Changed;
};

class ChangedTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(ChangedTest, CountsSummedColourDifferencesAboveSix)
{
    const PairCase& c = GetParam();
    EXPECT_EQ(Difference(c.A, c.B), c.Difference);
    // The order of the two colours must not matter.
    EXPECT_EQ(Difference(c.B, c.A), c.Difference);
    const std::vector<Color> a{c.A}, b{c.B};
    EXPECT_EQ(Changed(a, b), c.Changed);
}

// The limit lies between 6 and 7: 10, 10, 10 against 12, 8, 12 gives 2 + 2 + 2 = 6 and is
// unchanged, while a blue of 13 gives 7 and counts. Alpha is left out, so 0 against 255 there
// gives 0, and black against white gives 3 × 255 = 765.
INSTANTIATE_TEST_SUITE_P(Pairs, ChangedTest,
                         ::testing::Values(PairCase{{10, 10, 10, 255}, {10, 10, 10, 255}, 0, 0},
                                           PairCase{{10, 10, 10, 255}, {12, 8, 12, 255}, 6, 0},
                                           PairCase{{10, 10, 10, 255}, {12, 8, 13, 255}, 7, 1},
                                           PairCase{{0, 0, 0, 255}, {0, 7, 0, 255}, 7, 1},
                                           PairCase{{40, 50, 60, 0}, {40, 50, 60, 255}, 0, 0},
                                           PairCase{{0, 0, 0, 0}, {255, 255, 255, 255}, 765, 1}));

TEST(ChangedArrays, PairsIndexByIndex)
{
    const std::vector<Color> a{{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {9, 9, 9, 255}};
    // The four pairs differ by 0, 6, 7 and 27, so two are above six.
    const std::vector<Color> b{{0, 0, 0, 255}, {3, 3, 0, 255}, {3, 3, 1, 9}, {0, 0, 0, 255}};
    EXPECT_EQ(Changed(a, b), 2);
    EXPECT_EQ(Changed(a, a), 0);
}

// Cell holds up to four pixels; the test fills the rest with the background colour, which adds no
// shade.
struct ShadeCase {
    const char* Name;
    std::vector<Color> Cell;
    int Shades;
};

class ShadeCountTest : public ::testing::TestWithParam<ShadeCase> {};

// The case's pixels fill a 2 × 2 cell at (1, 1) of a 4 × 4 image whose other pixels are one warm
// tone that must not count.
TEST_P(ShadeCountTest, CountsDistinctRedsOfWarmPixelsInTheCell)
{
    const ShadeCase& c = GetParam();
    const Color background(19, 16, 35, 255);
    std::vector<Color> image(16, Color(250, 10, 10, 255));
    for (std::size_t i = 0; i < 4; ++i) {
        const Color pixel = i < c.Cell.size() ? c.Cell[i] : background;
        // For i from 0 to 3 this gives the indices 5, 6, 9 and 10: columns 1 and 2 of rows 1 and
        // 2.
        image[(1 + i / 2) * 4 + 1 + i % 2] = pixel;
    }
    EXPECT_EQ(ParticleShades::Count(image, 4, {1, 1, 2, 2}), c.Shades);
}

// A pixel counts when its red is above 80 and its blue below 60, and pixels with equal red are one
// shade whatever their green. The two \"left out\" cases pair a value on the limit with its
// neighbour just inside, so 1 means that only the neighbour was counted.
INSTANTIATE_TEST_SUITE_P(
    Cells, ShadeCountTest,
    ::testing::Values(ShadeCase{"background alone", {}, 0},
                      ShadeCase{"one tone", {{255, 150, 45, 255}, {255, 150, 45, 255}}, 1},
                      ShadeCase{"same red, other green and blue", {{200, 150, 45, 255}, {200, 90, 20, 255}}, 1},
                      ShadeCase{"three tones", {{255, 150, 45, 255}, {200, 117, 35, 255}, {120, 70, 21, 255}}, 3},
                      ShadeCase{"red 80 left out", {{80, 40, 10, 255}, {81, 40, 10, 255}}, 1},
                      ShadeCase{"blue 60 left out", {{200, 40, 60, 255}, {201, 40, 59, 255}}, 1},
                      ShadeCase{"only cool pixels", {{80, 200, 10, 255}, {255, 0, 255, 255}}, 0}),
    [](const ::testing::TestParamInfo<ShadeCase>& info) {
        std::string name;
        // GoogleTest accepts only letters, digits and underscores here, so \"one tone\" becomes
        // one_tone. The cast is needed because isalnum is undefined for negative values.
        for (const char* p = info.param.Name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(ParticleShadesText, NamesTheShapeAndBothCounts)
{
    EXPECT_EQ(ParticleShades::Failure("Cube", 1, 2), "PARTICLE_GPU: shape=Cube, flat=1, shaded=2");
    EXPECT_EQ(ParticleShades::Failure("Flame", 0, 0), "PARTICLE_GPU: shape=Flame, flat=0, shaded=0");
}

} // namespace
} // namespace kitmoor::testing

/*
 * Runs the transparency and particle volume render checks in the editor's window, and tests the
 * failure texts of the first without one. The renders are compared with each other and with the
 * colours that blending should give, and the device must come out as it went in. The printed lines
 * are compared whole, so extra output fails a test as surely as a missing pass line.
 */
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/TransparencyRenders.h"
#include "framework/graphics/ImageCodec.h"
#include "support/Files.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using RenderChecksWindowTest = EditorGameTest;

constexpr const char* TransparencyPass =
    "TRANSPARENCY_GPU_PASS: nearest surface at 20/70/100%, both camera sides, triangle/material orders, visible "
    "interior and foreground occlusion.\n";
constexpr const char* ParticlePass =
    "PARTICLE_GPU_PASS: uniform legacy color; shaded flame, smooth sphere and three visible cube faces.\n";

TEST_F(RenderChecksWindowTest, TransparencyRendersReadTheSamePixelsTwiceAndLeaveTheDeviceAsFound)
{
    OPEN_OR_SKIP(game, true);
    GraphicsDevice& device = game->GraphicsDevice();
    // Set before the renders so that the expectations at the end can tell a restored state from
    // one the renders left behind.
    device.BlendState = BlendState::NonPremultiplied;
    device.DepthStencilState = DepthStencilState::DepthRead;
    const std::vector<RenderTargetBinding> bound = device.GetRenderTargets();
    const Viewport viewport = device.Viewport;

    const std::vector<Color> first = TransparencyRenders(device);
    const std::vector<Color> second = TransparencyRenders(device);
    // Six renders for each of the two sides and three opacities, then the interior and foreground ones.
    ASSERT_EQ(first.size(), 39u);
    EXPECT_EQ(first, second);
    // The opaque red square from the front, and one fifth of it at opacity 0.2.
    EXPECT_GT(first[1].R, 100);
    // Full red of 255 would have to come out near 51. The integer divisions drop less than 1 in
    // each of three channels, and the limit of 4 on their sum leaves room for that and for
    // rounding in the blend.
    EXPECT_LE(Difference(first[0], Color(first[1].R / 5, first[1].G / 5, first[1].B / 5)), 4);

    EXPECT_EQ(device.GetRenderTargets(), bound);
    EXPECT_EQ(device.Viewport, viewport);
    EXPECT_EQ(device.BlendState, BlendState::NonPremultiplied);
    EXPECT_EQ(device.DepthStencilState, DepthStencilState::DepthRead);
    EXPECT_TRUE(device.Dither());
}

TEST_F(RenderChecksWindowTest, TransparencyGpuTestsPrintsItsPassLine)
{
    OPEN_OR_SKIP(game, true);
    EXPECT_EQ(PrintedBy([&] { game->TransparencyGpuTests(); }), TransparencyPass);
}

// Numbers are written in their shortest form, so 1.0f becomes 1, and follow the current culture.
// Truth values are written True and False.
TEST(TransparencyTextsTest, WriteColoursOpacitiesAndSidesAsTheFrameworkDoes)
{
    {
        CultureScope culture("C");
        EXPECT_EQ(TransparencyTexts::EmptyReference(Color(255, 0, 0, 255), 0.2f, false),
                  "TRANSPARENCY_GPU: empty reference {R:255 G:0 B:0 A:255}, opacity=0.2, reverse=False");
        EXPECT_EQ(TransparencyTexts::FarFaces(1.0f, true),
                  "TRANSPARENCY_GPU: far faces changed nearest surface at 1, reverse=True");
        EXPECT_EQ(TransparencyTexts::FarFaces(0.7f, false),
                  "TRANSPARENCY_GPU: far faces changed nearest surface at 0.7, reverse=False");
    }
    // Opened after the block above has ended the \"C\" culture. Here the decimal sign is a comma,
    // so 0.7 is written 0,7.
    CultureScope culture("es_AR.UTF-8");
    EXPECT_EQ(TransparencyTexts::FarFaces(0.7f, true),
              "TRANSPARENCY_GPU: far faces changed nearest surface at 0,7, reverse=True");
}

TEST_F(RenderChecksWindowTest, ParticleVolumeGpuTestsCapturesSixCellsBeforeItPasses)
{
    OPEN_OR_SKIP(game, true);
    const std::filesystem::path capture = folder / "captures" / "editor-particle-volume.png";
    const std::string printed = PrintedBy([&] { game->ParticleVolumeGpuTests(); });
    // The capture line comes first, so the image has been announced by the time the checks pass.
    EXPECT_EQ(printed, "PARTICLE_CAPTURE: " + capture.string() + "\n" + ParticlePass);

    const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(capture), 1024);
    EXPECT_EQ(image.Width, 768);
    EXPECT_EQ(image.Height, 512);
    // The corner of the flat flame's cell is background.
    EXPECT_EQ(image.Rgba[0], 19);
    EXPECT_EQ(image.Rgba[1], 16);
    EXPECT_EQ(image.Rgba[2], 35);
    EXPECT_TRUE(game->GraphicsDevice().Dither());
}

TEST_F(RenderChecksWindowTest, ParticleVolumeGpuTestsWithoutACapturePathWritesNoImage)
{
    OPEN_OR_SKIP(game, false);
    // The same pass line as with a capture, but with no PARTICLE_CAPTURE line before it.
    EXPECT_EQ(PrintedBy([&] { game->ParticleVolumeGpuTests(); }), ParticlePass);
    // Looks for the folder and not the image, so even an empty folder left behind would fail.
    EXPECT_FALSE(std::filesystem::exists(folder / "captures"));
}

} // namespace
} // namespace kitmoor::testing

/*
 * Calls the two effect render checks directly on a graphics device, without an editor game. SetUp
 * binds a small target and sets states that the tests later compare, so a check that leaves the
 * device altered is caught even when it throws. Planted faults change one layer in a copy of the
 * standard set and expect an exact error text. The remaining tests look at the image files written
 * beside the capture path and at the printed line.
 */
#include "editor/scripted/EffectLayerRenders.h"
#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/CatalogData.h"
#include "support/Files.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

class EffectLayerRendersTest : public GraphicsTest {
protected:
    void SetUp() override
    {
        CatalogData::SetDefaultPathForTesting(fs::path(KITMOOR_RUNTIME_CONTENT));
        GraphicsTest::SetUp();
        // The base may have skipped the test, and the body below needs a device. before_ then
        // stays null, which TearDown allows for.
        if (IsSkipped()) return;
        GraphicsDevice& device = Device();
        before_ = std::make_unique<RenderTarget2D>(device, 40, 30);
        device.SetRenderTarget(before_.get());
        // Covers part of the 40 by 30 target, from (3, 2) to (23, 12), so a viewport put back to
        // the full target would show up as a difference.
        device.Viewport = viewport_;
        device.BlendState = BlendState::Additive;
        device.DepthStencilState = DepthStencilState::DepthRead;
        device.RasterizerState = RasterizerState::CullNone;
    }

    void TearDown() override
    {
        // Unbinds the target before it is destroyed, so the device does not keep a pointer to
        // freed memory.
        if (before_) Device().SetRenderTarget(nullptr);
        before_.reset();
        GraphicsTest::TearDown();
    }

    // The device as SetUp left it, whatever the check did.
    void ExpectDeviceAsFound()
    {
        GraphicsDevice& device = Device();
        const std::vector<RenderTargetBinding> bound = device.GetRenderTargets();
        // Guards the index below; an empty list would make it undefined behaviour.
        ASSERT_EQ(bound.size(), 1u);
        EXPECT_EQ(bound[0].RenderTarget, before_.get());
        EXPECT_EQ(device.Viewport, viewport_);
        EXPECT_EQ(device.BlendState, BlendState::Additive);
        EXPECT_EQ(device.DepthStencilState, DepthStencilState::DepthRead);
        EXPECT_EQ(device.RasterizerState, RasterizerState::CullNone);
        EXPECT_TRUE(device.Dither());
    }

    std::optional<std::string> Capture() const { return (temp.Path() / "captures" / "editor.png").string(); }
    // The name goes between the capture path's stem and its extension: "captures/editor.png" with
    // "torus-start" gives "captures/editor-torus-start.png".
    fs::path Beside(const std::string& name) const { return temp.Path() / "captures" / ("editor-" + name + ".png"); }

    TempFolder temp;
    std::unique_ptr<RenderTarget2D> before_;
    const Viewport viewport_{3, 2, 20, 10};
};

// ---- The expanding shapes -----------------------------------------------------------------------

struct ExpandingCase {
    const char* Name;
    // Edits the test's own layers before the render; an empty function leaves the standard set as
    // the control.
    std::function<void(ExpandingLayers&)> Plant;
    // Empty when no error is expected, since the message also stays empty if nothing is thrown.
    const char* Failure;
};

class ExpandingRendersTest : public EffectLayerRendersTest, public ::testing::WithParamInterface<ExpandingCase> {};

TEST_P(ExpandingRendersTest, FailsWithThePlantedFaultsTextAndLeavesTheDeviceAsFound)
{
    // A fresh set for every run, so a planted change does not carry over.
    ExpandingLayers layers = ExpandingLayers::Standard();
    GetParam().Plant(layers);
    std::string message;
    const std::string printed =
        PrintedBy([&] { message = MessageOf<IoError>([&] { ExpandingRenders(Device(), Capture(), layers); }); });
    EXPECT_EQ(message, GetParam().Failure);
    EXPECT_EQ(printed, "");
    ExpectDeviceAsFound();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExpandingRendersTest,
    ::testing::Values(
        ExpandingCase{"None", [](ExpandingLayers&) {}, ""},
        ExpandingCase{"VariableThickness",
                      [](ExpandingLayers& l) {
                          l.Ring.Fields.insert(l.Ring.Fields.end(), {{"thicknessMode", 1}, {"endThickness", 0.6}});
                      },
                      "EXPANDING_RENDER: fixed tube diameter changed in pixels"},
        ExpandingCase{"FadedAlmostInvisible", [](ExpandingLayers& l) { l.Faded.Fields.emplace_back("opacity", 0.02); },
                      "EXPANDING_RENDER: zero opacity still renders"},
        ExpandingCase{"AdditiveCopy",
                      [](ExpandingLayers& l) { l.Budgets.at(1).at(1).Fields.emplace_back("additive", 1); },
                      "EXPANDING_RENDER: new shape broke batching"}),
    [](const ::testing::TestParamInfo<ExpandingCase>& info) { return std::string(info.param.Name); });

TEST_F(EffectLayerRendersTest, ExpandingRendersWritesItsFourImagesBesideTheCapturePathUnannounced)
{
    EXPECT_EQ(PrintedBy([&] { ExpandingRenders(Device(), Capture(), ExpandingLayers::Standard()); }), "");
    for (const char* name : {"torus-start", "torus-expanded", "bubble-shell", "bubble-inside"}) {
        const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(Beside(name)), 1024);
        EXPECT_EQ(image.Width, 600) << name;
        EXPECT_EQ(image.Height, 600) << name;
    }
    // The torus hole is the background exactly.
    const ImageCodec::Image torus = ImageCodec::Decode(Files::ReadAllBytes(Beside("torus-start")), 1024);
    // Byte offset of the pixel at row 300, column 300, with four bytes to a pixel: (300 * 600 +
    // 300) * 4 = 721200.
    const std::size_t centre = (300u * 600u + 300u) * 4u;
    EXPECT_EQ(Color(torus.Rgba[centre], torus.Rgba[centre + 1], torus.Rgba[centre + 2]), Color(19, 16, 35));
    // The capture path serves as a pattern for the names; no image is written under it.
    EXPECT_FALSE(fs::exists(temp.Path() / "captures" / "editor.png"));
}

TEST_F(EffectLayerRendersTest, ExpandingRendersWithoutACapturePathWritesNothing)
{
    ExpandingRenders(Device(), std::nullopt, ExpandingLayers::Standard());
    // Not even the folder is created when there is no path.
    EXPECT_FALSE(fs::exists(temp.Path() / "captures"));
    ExpectDeviceAsFound();
}

// ---- Eight layers -------------------------------------------------------------------------------

TEST_F(EffectLayerRendersTest, EightLayersEachFillTheirCellThenTheImageIsWrittenAndAnnounced)
{
    const std::string printed =
        PrintedBy([&] { ParticleLayerRenders(Device(), Capture(), EightLayers::Standard()); });
    // The whole output is compared, so a second line or a missing line break fails as well.
    EXPECT_EQ(printed, "PARTICLE_LAYER_CAPTURE: " + Beside("layers-rendered").string() + "\n");
    const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(Beside("layers-rendered")), 1024);
    EXPECT_EQ(image.Width, 800);
    EXPECT_EQ(image.Height, 400);
    ExpectDeviceAsFound();
}

TEST_F(EffectLayerRendersTest, ABlueLayerIsMissingWithNoImageAndNoLine)
{
    EightLayers layers = EightLayers::Standard();
    // Index 0 is reported as layer 1. With blue dominant the check counts 0 pixels for it,
    // although the layer is still drawn.
    layers.Layers.at(0).insert(layers.Layers.at(0).end(), {{"red", 0.1}, {"green", 0.3}, {"blue", 1}});
    std::string message;
    const std::string printed =
        PrintedBy([&] { message = MessageOf<IoError>([&] { ParticleLayerRenders(Device(), Capture(), layers); }); });
    EXPECT_EQ(message, "PARTICLE_LAYER_GPU: layer 1 missing (0 pixels)");
    EXPECT_EQ(printed, "");
    // The error comes before the image is written, so a failed run leaves no file that could pass
    // for a result.
    EXPECT_FALSE(fs::exists(Beside("layers-rendered")));
    ExpectDeviceAsFound();
}

TEST_F(EffectLayerRendersTest, ALayerMovedOutOfItsCellIsNamedByItsNumber)
{
    EightLayers layers = EightLayers::Standard();
    // Layer 6 drawn in layer 5's cell: its own stays empty, and layers 1 to 5 still pass.
    layers.Layers.at(5).emplace_back("x", -3);
    EXPECT_EQ(MessageOf<IoError>([&] { ParticleLayerRenders(Device(), std::nullopt, layers); }),
              "PARTICLE_LAYER_GPU: layer 6 missing (0 pixels)");
    ExpectDeviceAsFound();
}

} // namespace
} // namespace kitmoor::testing

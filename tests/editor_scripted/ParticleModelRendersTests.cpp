/*
 * Checks how particle models are rendered on a graphics device, both when the render passes and
 * when one of its checks throws. SetUp saves a small article whose explosion uses an imported
 * model, loads it back as runtime effects and leaves three live, placed particles in effects_. It
 * then puts the device into a known state, which the tests expect to find again after
 * ParticleModelRenders::Run. One test renders the particles untouched; the parameterised one first
 * alters a single particle and expects the exact message of the IoError.
 */
#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/scripted/ParticleModelRenders.h"
#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Files.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// Three live particles of the fixture model, as the explosion of a saved article emits them.
class ParticleModelRendersTest : public GraphicsTest {
public:
    // The index runs from 0 to 2 once SetUp has passed. Public because the lambdas of the planted
    // cases live outside the class.
    EffectParticle& Particle(int i) { return effects_->Particles()[static_cast<std::size_t>(i)]; }

    // A model that looks the same but reads its own copy of the texture.
    void GiveParticleTwoASecondModel()
    {
        const LoadedParticleModel& model = *Particle(2).Model;
        LoadedParticleModel::TextureMap copies;
        for (const auto& [name, path] : *model.TexturePaths) {
            const fs::path copy = temp.Path() / ("copy-" + name);
            fs::copy_file(path, copy);
            copies.emplace(name, copy);
        }
        // Spec and Parts come from the first model and only the texture paths differ, so the
        // difference lies in the files and not in the picture.
        second_ = std::make_unique<LoadedParticleModel>(model.Spec, *model.Parts, copies);
        // The particle holds a plain pointer, so second_ has to own the model for as long as it is
        // drawn.
        Particle(2).Model = second_.get();
    }

protected:
    void SetUp() override
    {
        CatalogData::SetDefaultPathForTesting(fs::path(KITMOOR_RUNTIME_CONTENT));
        GraphicsTest::SetUp();
        // A skip in the base SetUp returns only from that function, so this one has to stop by
        // itself.
        if (IsSkipped()) return;
        ArticleWorkspace workspace(temp.Path() / "local");
        workspace.Create("explosion");
        workspace.ImportParticleModel(ParticleModelTests::Fixture(temp.Path() / "fixture", 1, false), 0);
        ParticleModelTests::Configure(workspace, 3);
        workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
        effects_ = std::make_unique<CatalogEffects>(ParticleModelTests::Runtime(workspace));
        effects_->Elimination(Vector3());
        // A fatal failure in SetUp keeps the test body from running, so the tests can index three
        // particles without checking again.
        ASSERT_EQ(effects_->Count(), 3);
        ASSERT_NE(effects_->Particles()[0].Model, nullptr);
        ParticleModelRenders::Place(*effects_);

        GraphicsDevice& device = Device();
        // ExpectDeviceAsFound repeats these three values, so they must change together. The
        // targets and the viewport are recorded instead, as the device has them here.
        device.BlendState = BlendState::Additive;
        device.DepthStencilState = DepthStencilState::DepthRead;
        device.RasterizerState = RasterizerState::CullNone;
        bound_ = device.GetRenderTargets();
        viewport_ = device.Viewport;
    }

    void ExpectDeviceAsFound()
    {
        GraphicsDevice& device = Device();
        EXPECT_EQ(device.GetRenderTargets(), bound_);
        EXPECT_EQ(device.Viewport, viewport_);
        EXPECT_EQ(device.BlendState, BlendState::Additive);
        EXPECT_EQ(device.DepthStencilState, DepthStencilState::DepthRead);
        EXPECT_EQ(device.RasterizerState, RasterizerState::CullNone);
        EXPECT_TRUE(device.Dither());
    }

    std::optional<std::string> Capture() const { return (temp.Path() / "captures" / "editor.png").string(); }
    // Run derives this name from the capture path: editor.png becomes editor-models-rendered.png
    // in the same folder.
    fs::path Rendered() const { return temp.Path() / "captures" / "editor-models-rendered.png"; }

    // Declared before effects_, so the folder goes only after the effects loaded from it are
    // destroyed.
    TempFolder temp;
    std::unique_ptr<CatalogEffects> effects_;
    std::vector<RenderTargetBinding> bound_;
    Viewport viewport_;
    std::unique_ptr<LoadedParticleModel> second_;
};

// The number of draws is not read here. Run itself throws when instances are not grouped, as the
// OwnTextureFile case shows, so its normal return stands for that part.
TEST_F(ParticleModelRendersTest, ThreeInstancesOfOneModelPassInOneDrawAndTheImageIsAnnounced)
{
    const std::string printed = PrintedBy([&] { ParticleModelRenders::Run(Device(), Capture(), *effects_); });
    EXPECT_EQ(printed, "PARTICLE_MODEL_CAPTURE: " + Rendered().string() + "\n");
    const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(Rendered()), 1024);
    EXPECT_EQ(image.Width, 900);
    EXPECT_EQ(image.Height, 300);
    // Cleared to opaque black.
    EXPECT_EQ(std::vector<std::uint8_t>(image.Rgba.begin(), image.Rgba.begin() + 4),
              (std::vector<std::uint8_t>{0, 0, 0, 255}));
    ExpectDeviceAsFound();
}

struct PlantedPool {
    const char* Name;
    std::function<void(ParticleModelRendersTest&)> Plant;
    const char* Failure;
};

class PlantedPools : public ParticleModelRendersTest, public ::testing::WithParamInterface<PlantedPool> {};

TEST_P(PlantedPools, FailWithTheirTextNoImageAndTheDeviceAsFound)
{
    // SetUp has already called Place, so a changed position or opacity stays as planted until Run
    // reads it.
    GetParam().Plant(*this);
    std::string message;
    // The exception is caught inside the captured call, so the capture ends normally and the
    // message leaves through the outer variable.
    const std::string printed = PrintedBy(
        [&] { message = MessageOf<IoError>([&] { ParticleModelRenders::Run(Device(), Capture(), *effects_); }); });
    EXPECT_EQ(message, GetParam().Failure);
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(fs::exists(Rendered()));
    ExpectDeviceAsFound();
}

// Each case touches one particle, counted from 0: moving particle 2 to x = 40 is reported as cell
// 2. The cleared tint and the opacity raised to 1 share one message.
INSTANTIATE_TEST_SUITE_P(
    Faults, PlantedPools,
    ::testing::Values(PlantedPool{"TintCleared", [](ParticleModelRendersTest& t) { t.Particle(1).ModelTint = false; },
                                  "PARTICLE_MODEL_GPU: material/tint/opacity mismatch"},
                      PlantedPool{"OwnTextureFile",
                                  [](ParticleModelRendersTest& t) {
                                      t.GiveParticleTwoASecondModel();
                                  },
                                  "PARTICLE_MODEL_GPU: instances not grouped or cache not reused"},
                      PlantedPool{"OutOfView",
                                  [](ParticleModelRendersTest& t) { t.Particle(2).Position = {40.0f, 0.0f, 0.0f}; },
                                  "PARTICLE_MODEL_GPU: invisible geometry in cell 2"},
                      PlantedPool{"QuarterOpacityLost", [](ParticleModelRendersTest& t) { t.Particle(2).Alpha = 1.0f; },
                                  "PARTICLE_MODEL_GPU: material/tint/opacity mismatch"}),
    [](const ::testing::TestParamInfo<PlantedPool>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kitmoor::testing

/*
 * Checks what EffectsRenderer does with a pool of particles: its draw calls, the colours in the
 * back buffer, the device states it puts back, its texture cache and its heap use. The device
 * tests fill a CatalogEffects pool through calls such as Burst or Elimination, draw it with the
 * fixed camera of the fixture, then read the renderer's counters or the pixels. The model and
 * texture fixtures write their mesh and PNG files into the catalog's temporary folder before
 * drawing. The last two tests need no device and check vertices and colours by number.
 */
#include "shared/render/EffectsRenderer.h"

#include "framework/graphics/Texture2D.h"
#include "framework/math/MathHelper.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EnergyGeometry.h"
#include "support/Files.h"
#include "tests/fixtures_alloc/AllocationCounter.h"
#include "tests/effects/EffectFixtures.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kitmoor::testing {
namespace {

// Holds a renderer that lives strictly inside the device's time: built after the base SetUp and
// released before the base TearDown.
class EffectsRendererTest : public GraphicsTest {
protected:
    static constexpr int Width = 160;
    static constexpr int Height = 120;
    Point BackBufferSize() const override { return {Width, Height}; }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so without this check
        // the renderer would still be built.
        if (IsSkipped()) return;
        renderer_ = std::make_unique<EffectsRenderer>(Device());
    }

    void TearDown() override
    {
        renderer_.reset();
        GraphicsTest::TearDown();
    }

    // From 2 units in front of the point (0, 0.3, 0), where bursts appear.
    static Matrix View() { return Matrix::CreateLookAt({0.0f, 0.3f, 2.0f}, {0.0f, 0.3f, 0.0f}, Vector3::Up); }
    static Matrix Projection()
    {
        // The cast keeps the aspect ratio at 1.33; whole-number division of 160 by 120 would give
        // 1.
        return Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver4, static_cast<float>(Width) / Height, 0.1f,
                                                    100.0f);
    }

    void Draw(const CatalogEffects& effects)
    {
        // Starting from black means that a pixel of another colour was drawn by the renderer.
        Device().Clear(Color::Black);
        renderer_->Draw(effects, View(), Projection());
    }

    // Counts exact matches only, so a pixel changed by blending or shading, even slightly, is left
    // out.
    int PixelsOf(Color color)
    {
        const std::vector<Color> pixels = Device().GetBackBufferData();
        return static_cast<int>(std::count(pixels.begin(), pixels.end(), color));
    }

    // A PNG of one colour.
    void WritePng(const std::filesystem::path& path, int width, int height, Color color)
    {
        Texture2D texture(Device(), width, height);
        texture.SetData(std::vector<Color>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), color));
        std::ostringstream stream;
        texture.SaveAsPng(stream, width, height);
        Files::WriteAllText(path, stream.str());
    }

    std::unique_ptr<EffectsRenderer> renderer_;
};

TEST_F(EffectsRendererTest, AnEmptyPoolDrawsNothingAndLeavesTheStates)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects();
    // These are not the usual defaults, so a renderer that put back default states instead of the
    // caller's would fail here.
    Device().BlendState = BlendState::Additive;
    Device().DepthStencilState = DepthStencilState::None;
    Device().RasterizerState = RasterizerState::CullNone;
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), 0);
    EXPECT_EQ(Device().BlendState, BlendState::Additive);
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::None);
    EXPECT_EQ(Device().RasterizerState, RasterizerState::CullNone);

    // An empty pool could pass by returning early, so the same states are checked again after a
    // draw that has work to do.
    effects.Burst(Vector3::Zero, Color::Red, 3, 1.0f);
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), 1);
    EXPECT_EQ(Device().BlendState, BlendState::Additive) << "restored after drawing";
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::None);
    EXPECT_EQ(Device().RasterizerState, RasterizerState::CullNone);
}

TEST_F(EffectsRendererTest, DrawsAKnownParticleColour)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects();
    const Color green(40, 200, 90);
    // The first draw proves that the background holds no such pixel, so those found later come
    // from the particle.
    Draw(effects);
    EXPECT_EQ(PixelsOf(green), 0);
    effects.Burst(Vector3::Zero, green, 1, 0.0f);
    Draw(effects);
    // Unshaded and opaque: the sphere shows its exact colour.
    EXPECT_GT(PixelsOf(green), 20);
}

TEST_F(EffectsRendererTest, EachPassIsOneDrawCall)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects();
    effects.Burst(Vector3::Zero, Color::Red, 60, 2.0f);
    Draw(effects);
    // All 60 particles share one call, because particles of the same pass are batched.
    EXPECT_EQ(renderer_->DrawCalls(), 1);
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.016f);
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), 2) << "one more for the additive flame";
    EXPECT_EQ(renderer_->ModelTriangles(), 0);
}

// One set of layers and the draw calls it should cost. Layer may hold more than one layer object,
// since Layered pastes it unchanged.
struct FullPoolCase {
    const char* Name;
    std::string Layer;
    int DrawCalls;
};

class FullPoolTest : public EffectsRendererTest, public ::testing::WithParamInterface<FullPoolCase> {};

TEST_P(FullPoolTest, DrawsAFullPoolOfTheLargestShapes)
{
    // The layers go into the explosion design because Elimination is the call that spawns it.
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered({GetParam().Layer})));
    CatalogEffects effects = catalog.Effects();
    effects.Elimination(Vector3::Zero);
    // Each case asks for 240 particles in all, so a change of Capacity needs new counts in the
    // cases.
    ASSERT_EQ(effects.Count(), CatalogEffects::Capacity);
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), GetParam().DrawCalls);
    // Of the 19200 pixels some must stay black and some must not, so both a blank picture and a
    // completely covered one fail.
    EXPECT_GT(PixelsOf(Color::Black), 0);
    EXPECT_LT(PixelsOf(Color::Black), Width * Height) << "something was drawn";
}

// MixedPasses splits its 240 particles between an additive and a non-additive layer, hence two
// calls. In the other cases every particle falls in the same pass.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FullPoolTest,
    ::testing::Values(FullPoolCase{"Bubbles", R"({"shape":5,"count":240,"additive":0,"size":0.3})", 1},
                      FullPoolCase{"Tubes", R"({"shape":4,"count":240,"size":0.3})", 1},
                      FullPoolCase{"Walls", R"({"shape":2,"count":240,"size":0.5})", 1},
                      FullPoolCase{"MixedPasses",
                                   R"({"shape":0,"count":120,"additive":1}, {"shape":3,"count":120,"additive":0})", 2}),
    [](const auto& info) { return std::string(info.param.Name); });

// Tests how model particles are grouped: neighbours in drawing order that share a mesh form a run,
// and a run costs one draw call per mesh part.
class ModelRunTest : public EffectsRendererTest {
protected:
    const std::string Mesh = AssetOf('a', ".mesh");

    // Model particles at each z, alpha-blended, at rest.
    CatalogEffects Models(EffectCatalog& catalog, std::initializer_list<float> depths)
    {
        std::vector<std::string> layers;
        for (float z : depths)
            layers.push_back(
                R"({"shape":6,"count":1,"additive":0,"opacity":1,"randomRotation":0,"speed":0,"size":0.3,"y":0.3,"z":)" +
                std::to_string(z) + R"(,"model":)" + ModelRecord(Mesh, 6, 2) + "}");
        catalog.UseEffects(EffectsText(ClassicNitro, Layered(layers)));
        // The 6 triangles and 2 parts repeat the counts given to ModelRecord above; change them
        // together.
        WriteParticleMesh(catalog.Folder() / Mesh, 6, 2);
        return catalog.Effects();
    }
};

TEST_F(ModelRunTest, NeighbouringModelParticlesAreOneRun)
{
    EffectCatalog catalog;
    CatalogEffects effects = Models(catalog, {-1.0f, 1.0f});
    effects.Elimination(Vector3::Zero);
    ASSERT_EQ(effects.Count(), 2);
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), 2) << "one per part";
    // Two particles of 6 triangles each.
    EXPECT_EQ(renderer_->ModelTriangles(), 12);
    EXPECT_GT(PixelsOf(Color::White), 0);
}

TEST_F(ModelRunTest, ASphereBetweenThemInDepthSplitsTheRun)
{
    EffectCatalog catalog;
    CatalogEffects effects = Models(catalog, {-1.0f, 1.0f});
    effects.Elimination(Vector3::Zero);
    // The sphere has z 0, between the models at -1 and 1. Drawn in depth order it comes second, so
    // the models can no longer share a run: 2 runs x 2 parts + 1 sphere = 5 calls.
    effects.Burst(Vector3(0.0f, -0.3f, 0.0f), Color::Red, 1, 0.0f);
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), 5) << "two runs of two parts and the sphere";
    EXPECT_EQ(renderer_->ModelTriangles(), 12);
}

// Supplies models whose parts all have different textures, to exercise the renderer's texture
// cache and its size limit.
class ParticleTextureTest : public EffectsRendererTest {
protected:
    // An asset name of the digit, told apart by the number's last hexadecimal digit.
    static std::string Named(char digit, int number, const std::string& extension)
    {
        // Gives 64 characters before the extension. `number` must lie in 0 to 15, as it indexes
        // the hexadecimal digits.
        return std::string(63, digit) + "0123456789abcdef"[number] + extension;
    }

    // One model per layer, each of four parts with its own texture, nearer for later layers.
    CatalogEffects TexturedModels(EffectCatalog& catalog, int models, int side = 2)
    {
        std::vector<std::string> layers;
        for (int m = 0; m < models; ++m) {
            const std::string mesh = Named('a', m, ".mesh");
            std::vector<std::string> textures;
            for (int t = 0; t < 4; ++t) {
                textures.push_back(Named(static_cast<char>('0' + t), m, ".png"));
                // The colour differs for every texture and stays in range: with 9 models the
                // largest red is 180 and the largest green 160.
                WritePng(catalog.Folder() / textures.back(), side, side, Color(60 * t, 20 * m, 255));
                // Paths are kept model by model, four to each, so paths_[i] belongs to model i /
                // 4.
                paths_.push_back(catalog.Folder() / textures.back());
            }
            WriteParticleMesh(catalog.Folder() / mesh, 4, 4, textures);
            // The camera stands at z = 2 looking towards -Z, so a greater z is nearer to it.
            layers.push_back(R"({"shape":6,"count":1,"speed":0,"size":0.3,"y":0.3,"z":)" + std::to_string(0.1 * m) +
                             R"(,"model":)" + ModelRecord(mesh, 4, 4, textures) + "}");
        }
        catalog.UseEffects(EffectsText(ClassicNitro, Layered(layers)));
        return catalog.Effects();
    }

    std::vector<std::filesystem::path> paths_;
};

TEST_F(ParticleTextureTest, ALargestTextureLoads)
{
    EffectCatalog catalog;
    CatalogEffects effects = TexturedModels(catalog, 1, 1024);
    effects.Elimination(Vector3::Zero);
    Draw(effects);
    EXPECT_EQ(renderer_->DrawCalls(), 4);
    EXPECT_EQ(renderer_->CachedTextures(), 4u);
    // Disposing the models empties the texture cache as well.
    renderer_->DisposeModels();
    EXPECT_EQ(renderer_->CachedTextures(), 0u);
}

TEST_F(ParticleTextureTest, ATooLargeTextureFailsTheDrawAndRestoresTheStates)
{
    EffectCatalog catalog;
    CatalogEffects effects = TexturedModels(catalog, 1, 16);
    // One pixel wider than the 1024 accepted by the test above, while the height stays small, so
    // one side over the limit is enough. The file is replaced after the catalog is set up and
    // still takes effect, because textures are read while drawing.
    WritePng(paths_[2], 1025, 16, Color::Red);
    effects.Elimination(Vector3::Zero);
    Device().BlendState = BlendState::Opaque;
    EXPECT_EQ(FailureOf([&] { Draw(effects); }), "InvalidData: Textura de partículas demasiado grande.");
    EXPECT_EQ(Device().BlendState, BlendState::Opaque);
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::Default);
}

TEST_F(ParticleTextureTest, TheThirtyThirdTextureEvictsTheLeastRecentlyUsed)
{
    EffectCatalog catalog;
    // Nine models of four textures make 36, four more than the cache keeps.
    CatalogEffects effects = TexturedModels(catalog, 9);
    effects.Elimination(Vector3::Zero);
    ASSERT_EQ(effects.Count(), 9);
    Draw(effects);
    // Every model has its own mesh, so no two share a run and each of the 36 parts costs a call.
    EXPECT_EQ(renderer_->DrawCalls(), 36);
    EXPECT_EQ(renderer_->CachedTextures(), 32u);
    // Drawn far to near, so the first model's four textures were used longest ago.
    for (std::size_t i = 0; i < paths_.size(); ++i) EXPECT_EQ(renderer_->HasCachedTexture(paths_[i]), i >= 4) << i;
}

TEST_F(EffectsRendererTest, DrawingAllocatesNothingOnceWarm)
{
    // Every kind of primitive, few enough of the large ones to keep 600 frames quick.
    EffectCatalog catalog(EffectsText(
        Layered({R"({"rate":60,"shape":0})", R"({"rate":10,"shape":4})"}),
        Layered({R"({"count":20,"shape":2})", R"({"count":3,"shape":5})", R"({"count":20,"shape":3,"additive":0})"})));
    CatalogEffects effects = catalog.Effects(11);
    // Calls the renderer directly instead of the fixture's Draw, which keeps clearing the device
    // out of the measurement.
    const auto frame = [&](int i) {
        effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 1.0f / 60.0f);
        effects.Smoke(Vector3(0.5f, 0.3f, 0.0f), false, 1.0f / 60.0f);
        if (i % 40 == 0) effects.Elimination(Vector3::Zero);
        effects.Dust(Vector3::Zero, Vector3::Zero, 1.0f, Color(201, 153, 109));
        effects.Step(1.0f / 60.0f);
        renderer_->Draw(effects, View(), Projection());
    };
    // The warm-up includes the eliminations of frames 0 and 40, so buffers that grow on demand
    // have met the heavy frames before counting starts.
    for (int i = 0; i < 60; ++i) frame(i);
    const AllocationCounter counter;
    // Frames 80 to 640 bring 15 more eliminations into the counted stretch. The count covers the
    // whole process, so allocations made by other threads would show up too.
    for (int i = 60; i < 660; ++i) frame(i);
    EXPECT_EQ(counter.Count(), 0u);
}

TEST(EnergyGeometryTest, WritesTwoFadingBandsVisibleFromBothSides)
{
    std::vector<VertexPositionColor> vertices(EnergyGeometry::VerticesPerWave + 10);
    // Starting at 10 shows that Wave appends at `count` and moves it on, rather than writing from
    // the start of the buffer.
    int count = 10;
    // The two zeros ask for no radius and no height; the checks on `top` and `reach` below show
    // that both are raised to a small minimum.
    EnergyGeometry::Wave(vertices.data(), count, Color(255, 100, 0, 200), {1.0f, 2.0f, 3.0f}, 0.0f, 0.0f);
    EXPECT_EQ(count, 10 + 1152);
    float top = -1.0f, reach = 0.0f;
    for (int i = 10; i < count; ++i) {
        const VertexPositionColor& v = vertices[static_cast<std::size_t>(i)];
        top = std::max(top, v.Position.Y - 2.0f);
        reach = std::max(reach, Vector3::Distance({v.Position.X, 0.0f, v.Position.Z}, {1.0f, 0.0f, 3.0f}));
        const float height = v.Position.Y - 2.0f;
        // Alpha goes from 64 at the bottom through the full 200 in the middle to 0 at the top,
        // which makes the two bands fade out at their upper edge.
        const int expected = height < 0.001f ? 64 : height < 0.009f ? 200 : 0;
        EXPECT_EQ(v.Color.A, expected) << height;
        EXPECT_EQ(v.Color.R, 255);
    }
    EXPECT_NEAR(top, 0.01f, 1e-6f) << "the least height";
    EXPECT_NEAR(reach, 0.001f, 1e-6f) << "the least radius";
    // Triangles (b0, b1, t1) then the same corners wound the other way round.
    EXPECT_EQ(vertices[10].Position, vertices[16].Position);
    // The reversed copy starts six vertices later with its second and third corners swapped, so 11
    // pairs with 18 and 12 with 17.
    EXPECT_EQ(vertices[11].Position, vertices[18].Position);
    EXPECT_EQ(vertices[12].Position, vertices[17].Position);
}

TEST(VolumeColorTest, ShadesByTheNormalUpToTheShading)
{
    // The expected colours hold only while this is the direction the renderer shades from; change
    // both together.
    const Vector3 light = Vector3::Normalize({-0.45f, 0.8f, 0.55f});
    const Color base(200, 100, 50, 77);
    // With no shading even a normal facing away from the light keeps the base colour, and so does
    // a fully shaded one facing it.
    EXPECT_EQ(EffectsRenderer::VolumeColor(base, -light, 0.0f), base);
    EXPECT_EQ(EffectsRenderer::VolumeColor(base, light, 1.0f), base);
    // 0.42 in single precision is just below 0.42, so the channels truncate to one less.
    EXPECT_EQ(EffectsRenderer::VolumeColor(base, -light, 1.0f), Color(83, 41, 20, 77));
    // Half the shading goes half the way from 1 to 0.42, a factor of 0.71: 200 gives 142, 100
    // gives 71 and 50 gives 35.5, cut to 35. Alpha is untouched.
    EXPECT_EQ(EffectsRenderer::VolumeColor(base, -light, 0.5f), Color(142, 71, 35, 77));
}

} // namespace
} // namespace kitmoor::testing

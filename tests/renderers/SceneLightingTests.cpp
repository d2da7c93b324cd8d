/*
 * Pins the numbers of the scene's look: sky and fog by map, the colour curves, and the light rigs
 * written into a BasicEffect. The curve tests build on one another, from the sRGB transfer
 * functions through Filmic to the mapping of whole colours and texels. Only the rig test needs a
 * graphics device, because it creates effects, and it reads their fields back without drawing.
 */
#include "framework/graphics/BasicEffect.h"
#include "shared/render/SceneLighting.h"
#include "tests/renderers/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor::testing {
namespace {

struct SkyCase {
    const char* Map;
    Color Background;
    float FogStart;
    float FogEnd;
};

TEST(SceneLightingTest, SkyAndFogByExactMapId)
{
    // The lookup is case-sensitive: "Garden" does not match "garden" and gets the same values as
    // "living".
    const SkyCase cases[] = {
        {"rupture-void", Color(23, 19, 49), 92, 185},  {"rupture-storm", Color(16, 43, 50), 92, 185},
        {"garden", Color(142, 202, 208), 112, 225},    {"bedroom", Color(130, 170, 189), 92, 185},
        {"living", Color(195, 155, 125), 92, 185},     {"Garden", Color(195, 155, 125), 92, 185},
        {"", Color(195, 155, 125), 92, 185},
    };
    for (const SkyCase& c : cases) {
        SCOPED_TRACE(c.Map);
        EXPECT_EQ(SceneLighting::Background(c.Map), c.Background);
        EXPECT_EQ(SceneLighting::FogStart(c.Map), c.FogStart);
        EXPECT_EQ(SceneLighting::FogEnd(c.Map), c.FogEnd);
    }
}

TEST(SceneLightingTest, TransferCurvesTakeTheStraightSegmentAtTheirThresholds)
{
    // The threshold itself still belongs to the straight part, so 0.04045 is simply divided by
    // 12.92, which gives about 0.0031308, the threshold of the way back.
    EXPECT_FLOAT_EQ(SceneLighting::Linear(0.04045f), 0.04045f / 12.92f);
    EXPECT_FLOAT_EQ(SceneLighting::Linear(1.0f), 1.0f);
    EXPECT_NEAR(SceneLighting::Linear(0.5f), 0.214041f, 1e-5f);
    EXPECT_FLOAT_EQ(SceneLighting::Display(0.0031308f), 12.92f * 0.0031308f);
    EXPECT_NEAR(SceneLighting::Display(1.0f), 1.0f, 1e-6f);
    // Display undoes Linear, so a colour survives the round trip within rounding.
    EXPECT_NEAR(SceneLighting::Display(SceneLighting::Linear(0.7f)), 0.7f, 1e-5f);
}

TEST(SceneLightingTest, FilmicClampsBeforeEncoding)
{
    EXPECT_EQ(SceneLighting::Filmic(-3.0f), 0.0f);
    EXPECT_EQ(SceneLighting::Filmic(0.0f), 0.0f);
    EXPECT_NEAR(SceneLighting::Filmic(1e6f), 1.0f, 1e-6f);
    // Infinity must come out as white. A NaN from the curve would fail this comparison.
    EXPECT_NEAR(SceneLighting::Filmic(std::numeric_limits<float>::infinity()), 1.0f, 1e-6f);
    EXPECT_NEAR(SceneLighting::Filmic(1.0f), 0.9061f, 5e-4f);
    const Vector3 mapped = SceneLighting::MapColor({0.5f, 1.0f, 0.0f}, {2.0f, 1.0f, 1.0f});
    // The colour is made linear first, then scaled, then sent through the curve: 0.5 becomes 0.214
    // and, doubled, 0.428 before Filmic.
    EXPECT_FLOAT_EQ(mapped.X, SceneLighting::Filmic(SceneLighting::Linear(0.5f) * 2.0f));
    EXPECT_FLOAT_EQ(mapped.Y, SceneLighting::Filmic(1.0f));
    EXPECT_EQ(mapped.Z, 0.0f);
}

TEST(SceneLightingTest, MapTextureKeepsBlackWhiteAndAlpha)
{
    struct Case {
        Color In;
        Color Out;
        int Tolerance;
    };
    // Middle grey gets lighter and dark grey darker while both ends stay put. White remains 255
    // although Filmic(1) is about 0.906, or 231, so this mapping is not the same as MapColor with
    // a scale of one.
    const Case cases[] = {
        {Color(0, 0, 0, 255), Color(0, 0, 0, 255), 0},
        {Color(255, 255, 255, 0), Color(255, 255, 255, 0), 0},
        {Color(255, 0, 255, 77), Color(255, 0, 255, 77), 0},
        {Color(128, 128, 128, 200), Color(168, 168, 168, 200), 2},
        {Color(16, 16, 16, 255), Color(5, 5, 5, 255), 1},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(SceneLighting::MapTexture(c.In), c.Out, c.Tolerance));
    EXPECT_EQ(SceneLighting::MapTexture(Color(128, 16, 0, 9)).A, 9);
}

class SceneLightingRigTest : public GraphicsTest {};

TEST_F(SceneLightingRigTest, EachApplyWritesEveryValueOfItsRig)
{
    BasicEffect studio(Device());
    // No map id selects the studio rig, while a map id selects the rig checked in the loop below.
    SceneLighting::Apply(studio, std::nullopt);
    EXPECT_TRUE(studio.PreferPerPixelLighting);
    // Apply leaves this switch as it was, so the caller has to turn lighting on.
    EXPECT_FALSE(studio.LightingEnabled);
    EXPECT_EQ(studio.AmbientLightColor, Vector3(0.27f, 0.29f, 0.34f));
    EXPECT_EQ(studio.DirectionalLight1.DiffuseColor, Vector3(0.2f, 0.25f, 0.34f));

    BasicEffect arena(Device());
    // Switched off beforehand so that the check below proves Apply turns it on again.
    arena.DirectionalLight2.Enabled = false;
    SceneLighting::Apply(arena, "garden");
    SceneLighting::Apply(studio, "living");
    // One effect is lit for the first time and the other still held the studio rig. Both must end
    // up equal, so nothing of an earlier rig may remain, and the two map ids give the same lights.
    for (BasicEffect* effect : {&arena, &studio}) {
        EXPECT_EQ(effect->AmbientLightColor, Vector3(0.64f, 0.65f, 0.69f));
        EXPECT_TRUE(effect->DirectionalLight0.Enabled);
        // The vector in the brackets points towards the light, while Direction is the way the
        // light travels, hence the minus sign.
        EXPECT_EQ(effect->DirectionalLight0.Direction, -Vector3::Normalize({32, 55, 36}));
        EXPECT_EQ(effect->DirectionalLight0.DiffuseColor, Vector3(0.75f, 0.72f, 0.65f));
        EXPECT_EQ(effect->DirectionalLight0.SpecularColor, Vector3(1.0f, 0.94f, 0.84f));
        EXPECT_EQ(effect->DirectionalLight1.Direction, -Vector3::Normalize({-15, 12, -8}));
        EXPECT_EQ(effect->DirectionalLight1.DiffuseColor, Vector3(0.12f, 0.17f, 0.24f));
        EXPECT_EQ(effect->DirectionalLight1.SpecularColor, Vector3(0.24f, 0.32f, 0.44f));
        EXPECT_TRUE(effect->DirectionalLight2.Enabled);
        EXPECT_EQ(effect->DirectionalLight2.Direction, Vector3::Normalize({-0.2f, -0.4f, 1.0f}));
        EXPECT_EQ(effect->DirectionalLight2.DiffuseColor, Vector3(0.1f, 0.12f, 0.17f));
        EXPECT_EQ(effect->DirectionalLight2.SpecularColor, Vector3(0.34f, 0.4f, 0.5f));
    }
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks BasicEffect by its pixels: small quads are drawn into a 32 by 32 target and the bytes
 * read back are compared with colours worked out by hand. SetUp gives each test a fresh target and
 * effect, the test sets the effect's properties, and DrawCentre then binds the target, clears it,
 * draws, unbinds it and returns one pixel near the middle. Expected turns a float colour into the
 * bytes to compare with. Tests that need more than that pixel repeat the same bind, clear, draw,
 * unbind, read order themselves.
 */
#include "tests/fixtures/GraphicsTest.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/VertexTypes.h"
#include "framework/math/MathHelper.h"

#include <cmath>

namespace kitmoor::testing {
namespace {

class BasicEffectTest : public GraphicsTest {
protected:
    // A skip raised in the base SetUp returns from that function alone, so this one has to test
    // IsSkipped before it touches Device(). After a skip target_ and effect_ stay null.
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (IsSkipped()) return;
        target_ = std::make_unique<RenderTarget2D>(Device(), 32, 32, false, SurfaceFormat::Color, DepthFormat::Depth24);
        effect_ = std::make_unique<BasicEffect>(Device());
        // With culling off the quads are drawn whichever way they wind, so a black pixel in a
        // lighting test comes from the shading and not from a dropped triangle.
        Device().RasterizerState = RasterizerState::CullNone;
    }

    // A quad over the clip-space square of the given size at depth z, all corners with one normal.
    static std::vector<VertexPositionNormalTexture> Quad(float size, float z, Vector3 normal)
    {
        // Texture coordinates start at the top-left corner and v grows downwards, against
        // clip-space y. The texture orientation test relies on this.
        const VertexPositionNormalTexture topLeft{{-size, size, z}, normal, {0, 0}};
        const VertexPositionNormalTexture topRight{{size, size, z}, normal, {1, 0}};
        const VertexPositionNormalTexture bottomLeft{{-size, -size, z}, normal, {0, 1}};
        const VertexPositionNormalTexture bottomRight{{size, -size, z}, normal, {1, 1}};
        // The two triangles share the diagonal from bottom left to top right, and both run
        // clockwise as seen with y up.
        return {topLeft, topRight, bottomLeft, bottomLeft, topRight, bottomRight};
    }

    // The centre pixel after drawing the vertices over black.
    template <class T>
    Color DrawCentre(const std::vector<T>& vertices)
    {
        Device().SetRenderTarget(target_.get());
        Device().Clear(Color::Black);
        DrawTriangles(*effect_, vertices);
        Device().SetRenderTarget(nullptr);
        // The row width is 32. Pixel (16, 16) has its centre at 16.5 / 16 - 1 = 0.03 in clip x, so
        // it lies slightly off the exact middle.
        return At(target_->GetPixels(), 32, 16, 16);
    }

    // Clamps each channel to 0..1 before scaling, so sums of light above one are expected as 255.
    // Halves round away from zero: 0.5 * 255 = 127.5 becomes 128. Alpha is fixed at 255, so
    // translucent results need a literal Color instead.
    static Color Expected(Vector3 colour)
    {
        const auto channel = [](float v) { return static_cast<int>(std::lround(MathHelper::Clamp(v, 0.0f, 1.0f) * 255.0f)); };
        return {channel(colour.X), channel(colour.Y), channel(colour.Z), 255};
    }

    std::unique_ptr<RenderTarget2D> target_;
    std::unique_ptr<BasicEffect> effect_;
};

// The parameter goes into PreferPerPixelLighting, so each TEST_P body states one result that both
// lighting paths must reach.
class LightingTest : public BasicEffectTest, public ::testing::WithParamInterface<bool> {};

// Diffuse light scales with the cosine between the normal and the way back to the light; a face turned
// away keeps only emissive and ambient light. Per vertex and per pixel agree.
TEST_P(LightingTest, DirectionalLightDarkensFacesTurnedAway)
{
    const Vector3 diffuse(0.8f, 0.4f, 0.2f);
    effect_->LightingEnabled = true;
    effect_->PreferPerPixelLighting = GetParam();
    effect_->DiffuseColor = diffuse;
    // The direction is the way the light travels. Going along -Z it meets a face whose normal is
    // +Z head-on. The last two values are the light's diffuse and specular colours, the latter
    // zero here to keep highlights out of the sums.
    effect_->DirectionalLight0 = {true, Vector3(0, 0, -1), Vector3::One, Vector3::Zero};

    EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, Vector3(0, 0, 1))), Expected(diffuse), 1)) << "facing the light";
    // The normal is turned 60 degrees about Y, so its cosine with the way back to the light is
    // cos(60°) = 0.5 and the diffuse colour halves: red goes from 204 to 102.
    const Vector3 tilted(std::sin(MathHelper::Pi / 3), 0, std::cos(MathHelper::Pi / 3));
    EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, tilted)), Expected(diffuse * 0.5f), 1)) << "60 degrees off";
    // Here the cosine is -1 and must be clamped to zero. The comparison is exact, since no light
    // term is left to round.
    EXPECT_EQ(DrawCentre(Quad(1, 0, Vector3(0, 0, -1))), Color::Black) << "turned away";

    // Ambient light is multiplied by the diffuse colour while emissive is added as it is: red is
    // 0.1 + 0.25 * 0.8 = 0.3, green 0.25 * 0.4 = 0.1.
    effect_->AmbientLightColor = Vector3(0.25f, 0.25f, 0.25f);
    effect_->EmissiveColor = Vector3(0.1f, 0, 0);
    EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, Vector3(0, 0, -1))),
                     Expected(Vector3(0.1f, 0, 0) + Vector3(0.25f, 0.25f, 0.25f) * diffuse), 1));
    // Disabled lights add nothing.
    effect_->DirectionalLight0.Enabled = false;
    // The quad faces the light again, so an enabled light would add the full diffuse colour.
    // Getting the same sum as for the face turned away shows that the flag is honoured.
    EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, Vector3(0, 0, 1))),
                     Expected(Vector3(0.1f, 0, 0) + Vector3(0.25f, 0.25f, 0.25f) * diffuse), 1));
}

TEST_P(LightingTest, SpecularHighlightFollowsTheHalfVector)
{
    // Looking down -Z from z = 2 at a face with normal +Z, lit head-on: at the centre the half vector is
    // the normal, so per pixel the highlight is the full specular colour there. Per vertex it is the
    // value at the corners, the same at all four, spread over the face.
    effect_->LightingEnabled = true;
    effect_->PreferPerPixelLighting = GetParam();
    effect_->DiffuseColor = Vector3::Zero;
    effect_->SpecularColor = Vector3(0.5f, 0.5f, 0.5f);
    effect_->SpecularPower = 8;
    effect_->DirectionalLight0 = {true, Vector3(0, 0, -1), Vector3::Zero, Vector3::One};
    effect_->View = Matrix::CreateLookAt(Vector3(0, 0, 2), Vector3::Zero, Vector3::Up);
    // With a 90 degree field of view the visible half-width at distance 2 is 2, so a quad of
    // half-size 0.5 spans a quarter of the target and still covers the centre pixel.
    effect_->Projection = Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver2, 1, 0.5f, 10);
    const float size = 0.5f;
    float expected = 0.5f;
    // At a corner the eye vector has z = 2 / sqrt(4.5) = 0.943 and the half vector z = 0.986.
    // Raised to the 8th power that gives 0.89, so about 0.445 is expected, byte 114 against 128
    // per pixel.
    if (!GetParam()) {
        const Vector3 eye = Vector3::Normalize(Vector3(0, 0, 2) - Vector3(size, size, 0));
        const Vector3 half = Vector3::Normalize(eye - Vector3(0, 0, -1));
        expected = 0.5f * std::pow(half.Z, 8.0f);
    }
    EXPECT_TRUE(Near(DrawCentre(Quad(size, 0, Vector3(0, 0, 1))), Expected(Vector3(expected)), 2));
}

// An effect whose specular term is zero draws without it: the same pixels, byte for byte, as drawing
// with a specular colour whose only light is behind the surface, where the term comes out zero.
TEST_P(LightingTest, LeavingOutAZeroSpecularTermChangesNoPixel)
{
    // The effect is given this texture's address, so the texture has to live until the last draw.
    Texture2D texture(Device(), 2, 2);
    texture.SetData(std::vector<Color>{Color(200, 30, 90, 255), Color(10, 220, 140, 255), Color(90, 90, 250, 255),
                                       Color(255, 250, 20, 255)});
    effect_->TextureEnabled = true;
    effect_->Texture = &texture;
    Device().SamplerStates[0] = SamplerState::LinearClamp;
    effect_->LightingEnabled = true;
    effect_->PreferPerPixelLighting = GetParam();
    effect_->DiffuseColor = Vector3(0.9f, 0.7f, 0.6f);
    effect_->AmbientLightColor = Vector3(0.1f, 0.12f, 0.2f);
    // Texture, ambient light and fog are all on, so the two draws are compared with the other
    // terms of the effect taking part as well.
    effect_->FogEnabled = true;
    effect_->FogColor = Vector3(0.3f, 0.4f, 0.5f);
    effect_->FogStart = 1;
    effect_->FogEnd = 4;
    effect_->SpecularPower = 5;
    effect_->DirectionalLight0 = {true, Vector3::Normalize(Vector3(0.3f, -0.2f, -1)), Vector3(0.8f, 0.75f, 0.7f),
                                  Vector3::Zero};
    // This light has a full specular colour but travels along +Z and meets the quad from behind.
    // The term is therefore computed in the first draw and still adds zero.
    effect_->DirectionalLight1 = {true, Vector3(0, 0, 1), Vector3::Zero, Vector3::One};
    effect_->View = Matrix::CreateLookAt(Vector3(0.2f, 0.1f, 2), Vector3::Zero, Vector3::Up);
    effect_->Projection = Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver2, 1, 0.5f, 10);
    const std::vector<VertexPositionNormalTexture> quad = Quad(0.8f, 0, Vector3::Normalize(Vector3(0.2f, 0.1f, 1)));
    // Returns the whole image instead of the centre pixel, because the claim is about all pixels,
    // edges included.
    const auto draw = [&] {
        Device().SetRenderTarget(target_.get());
        Device().Clear(Color::Black);
        DrawTriangles(*effect_, quad);
        Device().SetRenderTarget(nullptr);
        return target_->GetPixels();
    };

    // SpecularColor is the one setting that differs between the two draws.
    effect_->SpecularColor = Vector3(0.5f, 0.6f, 0.7f);
    const std::vector<Color> withTerm = draw();
    effect_->SpecularColor = Vector3::Zero;
    const std::vector<Color> without = draw();
    EXPECT_EQ(without, withTerm);
    // Two black images would also be equal, so this rules out a pass where nothing was drawn.
    EXPECT_NE(At(without, 32, 16, 16), Color::Black) << "the quad is drawn";
}

INSTANTIATE_TEST_SUITE_P(PerVertexAndPerPixel, LightingTest, ::testing::Values(false, true));

// The highlight shows whichever light carries it, and a disabled light adds none.
TEST_F(BasicEffectTest, SpecularComesFromAnyEnabledLight)
{
    struct Case {
        int light;
        bool enabled;
        bool shows;
    };
    // The third light appears twice, enabled and disabled, so the last two cases differ in the
    // flag alone.
    for (const Case& c : {Case{0, true, true}, Case{1, true, true}, Case{2, true, true}, Case{2, false, false}}) {
        effect_->LightingEnabled = true;
        effect_->PreferPerPixelLighting = true;
        effect_->DiffuseColor = Vector3::Zero;
        effect_->SpecularColor = Vector3(0.5f, 0.5f, 0.5f);
        effect_->View = Matrix::CreateLookAt(Vector3(0, 0, 2), Vector3::Zero, Vector3::Up);
        effect_->Projection = Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver2, 1, 0.5f, 10);
        DirectionalLight* lights[3] = {&effect_->DirectionalLight0, &effect_->DirectionalLight1,
                                       &effect_->DirectionalLight2};
        // All three lights are reset to enabled but colourless, which removes the highlight of the
        // previous case. The light under test is then replaced, so a highlight can come from no
        // other.
        for (DirectionalLight* light : lights) *light = {true, Vector3(0, 0, -1), Vector3::Zero, Vector3::Zero};
        *lights[c.light] = {c.enabled, Vector3(0, 0, -1), Vector3::Zero, Vector3::One};
        const Color centre = DrawCentre(Quad(0.5f, 0, Vector3(0, 0, 1)));
        // Lit and viewed head-on, the highlight at the centre is the full specular colour: 0.5 *
        // 255 rounds to 128.
        if (c.shows) EXPECT_TRUE(Near(centre, Color(128, 128, 128, 255), 1)) << "light " << c.light;
        else EXPECT_EQ(centre, Color::Black) << "light " << c.light << " disabled";
    }
}

// One effect drawn in turn with and without texture and lighting: each draw has its own switches.
TEST_F(BasicEffectTest, EachDrawUsesItsOwnSwitches)
{
    // A single texel gives the same sample all over the quad, whatever the filter.
    Texture2D texture(Device(), 1, 1);
    texture.SetData(std::vector<Color>{Color(255, 128, 0, 255)});
    effect_->Texture = &texture;
    effect_->DiffuseColor = Vector3(1, 1, 0.5f);
    effect_->DirectionalLight0 = {true, Vector3(0, 0, -1), Vector3(0.5f, 0.5f, 0.5f), Vector3::Zero};
    effect_->SpecularColor = Vector3::Zero;
    struct Case {
        bool textured;
        int lighting; // 0 off, 1 per vertex, 2 per pixel
        Color expected;
    };
    // Texture times diffuse is (255, 128, 0), diffuse alone (255, 255, 128), and the light of
    // strength 0.5 halves either. The first case returns at the end, after lit draws, so a switch
    // left over from them would show.
    const Case cases[] = {
        {true, 0, Color(255, 128, 0, 255)}, {false, 0, Color(255, 255, 128, 255)},
        {false, 2, Color(128, 128, 64, 255)}, {true, 1, Color(128, 64, 0, 255)},
        {false, 1, Color(128, 128, 64, 255)}, {true, 0, Color(255, 128, 0, 255)},
    };
    for (const Case& c : cases) {
        effect_->TextureEnabled = c.textured;
        effect_->LightingEnabled = c.lighting != 0;
        effect_->PreferPerPixelLighting = c.lighting == 2;
        EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, Vector3::UnitZ)), c.expected, 1))
            << "textured " << c.textured << ", lighting " << c.lighting;
    }
}

TEST_F(BasicEffectTest, DefaultLightingIsTheKeyFillAndBackRig)
{
    effect_->EnableDefaultLighting();
    // Highlights are turned off so that the expected colour is just key light plus ambient: red
    // 0.6275 + 0.0533 = 0.681, byte 174.
    effect_->SpecularColor = Vector3::Zero;
    EXPECT_TRUE(effect_->LightingEnabled);
    // Facing +Z only the key light reaches the face (N·-L = 0.6275069); the others come from behind.
    const Vector3 key = Vector3(1, 0.9607844f, 0.8078432f) * 0.6275069f;
    const Vector3 ambient(0.05333332f, 0.09882354f, 0.1819608f);
    EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, Vector3(0, 0, 1))), Expected(key + ambient), 1));
}

TEST_F(BasicEffectTest, FogBlendsTowardItsColourWithViewDepth)
{
    // A black material makes the pixel show the fog amount directly as grey. The far plane at 50
    // below keeps the deepest quad, at 12, from being clipped.
    effect_->DiffuseColor = Vector3::Zero;
    effect_->FogEnabled = true;
    effect_->FogColor = Vector3::One;
    effect_->FogStart = 2;
    effect_->FogEnd = 10;
    effect_->Projection = Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver2, 1, 0.5f, 50);
    // At 90 degrees the half-width of the view equals the depth, so a quad of half-size depth at z
    // = -depth fills the view at each distance.
    const auto at = [](float depth) { return Quad(depth, -depth, Vector3::UnitZ); };
    EXPECT_EQ(DrawCentre(at(1.5f)), Color::Black) << "nearer than the start";
    // The amount is (depth - start) / (end - start): (6 - 2) / 8 = 0.5 gives 128 and (8 - 2) / 8 =
    // 0.75 gives 191. Outside the range it is clamped to 0 or 1.
    EXPECT_TRUE(Near(DrawCentre(at(6)), Color(128, 128, 128, 255), 1)) << "halfway";
    EXPECT_TRUE(Near(DrawCentre(at(8)), Color(191, 191, 191, 255), 1)) << "three quarters";
    EXPECT_EQ(DrawCentre(at(12)), Color::White) << "beyond the end";
    // The view moves the depth: the same quad seen from 4 units back lies at 10.
    effect_->View = Matrix::CreateTranslation(0, 0, -4);
    EXPECT_EQ(DrawCentre(at(6)), Color::White);
    effect_->FogEnabled = false;
    EXPECT_EQ(DrawCentre(at(6)), Color::Black);
}

TEST_F(BasicEffectTest, AlphaPremultipliesTheMaterial)
{
    effect_->DiffuseColor = Vector3(1, 0.5f, 0);
    effect_->Alpha = 0.5f;
    // Opaque blending stores the effect's own output, alpha included, so the premultiplied value
    // can be read directly: (1, 0.5, 0) * 0.5 with alpha 0.5 is (128, 64, 0, 128).
    Device().BlendState = BlendState::Opaque;
    EXPECT_TRUE(Near(DrawCentre(Quad(1, 0, Vector3::UnitZ)), Color(128, 64, 0, 128), 1));
}

TEST_F(BasicEffectTest, TextureIsSampledTopRowFirstAndTinted)
{
    Texture2D texture(Device(), 2, 2);
    // Texels run row by row from the top: red and green above, blue and white below.
    const std::vector<Color> texels = {Color(255, 0, 0, 255), Color(0, 255, 0, 255), Color(0, 0, 255, 255),
                                       Color(255, 255, 255, 255)};
    texture.SetData(texels);
    effect_->TextureEnabled = true;
    effect_->Texture = &texture;
    effect_->DiffuseColor = Vector3(1, 1, 0.5f);
    // Point sampling gives pure texel colours. Each texel covers 16 by 16 pixels, and the pixels
    // read below, at 4 and 27, lie well inside their quarters.
    Device().SamplerStates[0] = SamplerState::PointClamp;
    Device().SetRenderTarget(target_.get());
    Device().Clear(Color::Black);
    DrawTriangles(*effect_, Quad(1, 0, Vector3::UnitZ));
    Device().SetRenderTarget(nullptr);
    const auto pixels = target_->GetPixels();
    EXPECT_EQ(At(pixels, 32, 4, 4), Color(255, 0, 0, 255));
    EXPECT_EQ(At(pixels, 32, 27, 4), Color(0, 255, 0, 255));
    EXPECT_TRUE(Near(At(pixels, 32, 4, 27), Color(0, 0, 128, 255), 1));
    EXPECT_TRUE(Near(At(pixels, 32, 27, 27), Color(255, 255, 128, 255), 1));
}

} // namespace
} // namespace kitmoor::testing

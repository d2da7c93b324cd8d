/*
 * Draws small box meshes through CatalogRenderer into an off-screen frame and judges the result by
 * a few pixels. A test describes its meshes and settings in the car folder, takes the catalog data
 * from it, builds a renderer on that data and renders. Meshes and textures are loaded in the
 * renderer's constructor, so a later change to the folder needs a new renderer. The last tests
 * cover a transform and a text form that need no device.
 */
#include "core/Vehicle.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/RecordValues.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "shared/render/SceneLighting.h"
#include "support/Errors.h"
#include "tests/fixtures/ImageSamples.h"
#include "tests/renderers/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor::testing {
namespace {

const Color Background(10, 20, 30);

// Holds the car folder for one test. Edits to its meshes count from the next Data call, which is
// why the cases below change the folder first and build the renderer afterwards.
class CatalogRendererTest : public RenderTest {
protected:
    // The scene on +Z looking at the origin, studio light unless a map is named.
    std::vector<Color> Render(CatalogRenderer& renderer, const std::function<void()>& draw,
                              std::optional<std::string_view> map = std::nullopt)
    {
        // The frame must be open before Begin and the draws, and EndFrame hands back the pixels of
        // everything drawn in between.
        StartFrame(Background);
        renderer.Begin(View(), Projection(), map);
        draw();
        return EndFrame();
    }

    // Ignores differences of up to 3, so small rounding noise does not pass for a change of paint.
    static bool Changed(Color a, Color b) { return !Near(a, b, 3); }

    CarFolder car_;
};

TEST_F(CatalogRendererTest, ColouredCubeAtTheOriginShowsItsColourUnderTheDefaultLight)
{
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), {1, 0, 0})};
    CatalogRenderer renderer(Device(), car_.Data());
    const auto draw = [&] { renderer.Draw("body", Matrix::Identity); };

    // Ambient plus the key light on the face towards +Z; the fill and rim lights face away.
    const float key = SceneLighting::KeyLightVector().Z;
    const Color studio = Centre(Render(renderer, draw));
    EXPECT_TRUE(Near(studio, Color(0.27f + 0.75f * key, 0.0f, 0.0f), 10)) << ::testing::PrintToString(studio);
    EXPECT_GT(studio.R, 150);
    const Color arena = Centre(Render(renderer, draw, "garden"));
    EXPECT_TRUE(Near(arena, Color(255, 0, 0), 10));
    // Drawing leaves these states on the device, and code that draws afterwards inherits them.
    EXPECT_EQ(Device().BlendState, BlendState::Opaque);
    EXPECT_EQ(Device().RasterizerState, RasterizerState::CullNone);
    // Outside the cube the target keeps its clear colour.
    EXPECT_TRUE(Near(Pixel(Render(renderer, draw), 1, 1), Background, 0));
}

TEST_F(CatalogRendererTest, PaintChangesThePaintedPartsOnly)
{
    struct Case {
        const char* Name;
        std::int32_t Mode;
        std::vector<std::int32_t> Protected;
        float FirstAlpha;
        bool FirstChanges;
        bool SecondChanges;
    };
    // Protected holds part indices: 1 is the right-hand box and 0 the left-hand one. An alpha of
    // 0.99 is already enough to count as translucent and keep a part out of the paint.
    const Case cases[] = {
        {"mode 0 paints nothing", 0, {}, 1.0f, false, false},
        {"custom finish paints every part", 2, {}, 1.0f, true, true},
        {"a protected part keeps its material", 2, {1}, 1.0f, true, false},
        {"the game finish skips protected parts too", 1, {0}, 1.0f, false, true},
        {"a translucent part keeps its material", 2, {}, 0.99f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Two cannon boxes stand side by side with the body box above them, so one frame shows
        // both parts and an unpainted mesh.
        car_.Meshes["cannon"] = {BoxPart({-0.6f, 0, 0}, Vector3(0.8f), Vector3::One),
                                 BoxPart({0.6f, 0, 0}, Vector3(0.8f), Vector3::One)};
        car_.Meshes["cannon"][0].Alpha = c.FirstAlpha;
        car_.Meshes["body"] = {BoxPart({0, 1.2f, 0}, Vector3(0.5f), Vector3::One)};
        std::shared_ptr<CatalogData> data = car_.Data();
        CatalogRenderer plain(Device(), data);
        const auto scene = [](CatalogRenderer& renderer) {
            return [&renderer] {
                renderer.Draw("cannon", Matrix::Identity);
                renderer.Draw("body", Matrix::Identity);
            };
        };
        // Must be rendered before the paint is added, because both renderers are given the same
        // data object.
        const auto before = Render(plain, scene(plain));

        NativePaint paint;
        paint.Mode = c.Mode;
        paint.Tint = {0.1f, 0.2f, 1.0f};
        paint.Metalness = 0.8f;
        paint.Roughness = 0.2f;
        paint.ProtectedParts = c.Protected;
        // Paint is stored by mesh key; the body has no entry here and so must come out identical.
        data->Paints["cannon"] = paint;
        CatalogRenderer painted(Device(), data);
        const auto after = Render(painted, scene(painted));

        const int row = Size / 2;
        // Column 33 falls on the first cannon box and column 63 on the second; row 22 falls on the
        // body.
        EXPECT_EQ(Changed(Pixel(before, 33, row), Pixel(after, 33, row)), c.FirstChanges);
        EXPECT_EQ(Changed(Pixel(before, 63, row), Pixel(after, 63, row)), c.SecondChanges);
        EXPECT_EQ(Pixel(before, Size / 2, 22), Pixel(after, Size / 2, 22)); // the body
    }
}

TEST_F(CatalogRendererTest, BodyFinishTintsTheBodyFromHalfWeight)
{
    struct Case {
        float Finish;
        bool GameFinish;
        bool Tinted;
    };
    // The tint switches on at a weight of exactly 0.5: 0.49 leaves the body white. The last case
    // shows that the game finish tints as well.
    const Case cases[] = {{0.49f, false, false}, {0.5f, false, true}, {1.0f, true, true}};
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One)};
    for (const Case& c : cases) {
        std::shared_ptr<CatalogData> data = car_.Data();
        data->Body.Finish = c.Finish;
        data->Body.GameFinish = c.GameFinish;
        // With red and blue at zero a tinted white body turns green, which the check below
        // recognises by low red and high green.
        data->Body.Red = 0.0f;
        data->Body.Blue = 0.0f;
        CatalogRenderer renderer(Device(), data);
        const Color centre = Centre(Render(renderer, [&] { renderer.Draw("body", Matrix::Identity); }));
        EXPECT_EQ(centre.R < 60 && centre.G > 100, c.Tinted) << c.Finish << " " << ::testing::PrintToString(centre);
    }
}

TEST_F(CatalogRendererTest, BakedInteriorPartIsSkippedOnlyWhenItMatches)
{
    car_.WriteFile("skin.png", SolidPng(2, 2, Color::White));
    struct Case {
        const char* Name;
        int Baked;
        std::string Texture;
        std::size_t Parts;
    };
    // A box has 6 faces of 2 triangles, so 36 vertices. The trailing part is dropped only if its
    // vertex count equals the baked count and it has no texture; a baked count of 0 turns the rule
    // off.
    const Case cases[] = {
        {"matching trailing part", 36, "", 1},
        {"no baked count", 0, "", 2},
        {"another vertex count", 12, "", 2},
        {"a textured trailing part", 36, "skin.png", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The first box stands well off centre, so the centre pixel shows the trailing part or, if
        // that was skipped, the background.
        car_.Meshes["body"] = {BoxPart({-5, 0, 0}, Vector3(0.5f), {1, 0, 0}),
                               BoxPart({0, 0, 0}, Vector3(1.0f), {0, 1, 0}, c.Texture)};
        car_.BakedInteriorVertices = c.Baked;
        CatalogRenderer renderer(Device(), car_.Data());
        EXPECT_EQ(renderer.Parts("body").size(), c.Parts);
        const Color centre = Centre(Render(renderer, [&] { renderer.Draw("body", Matrix::Identity); }));
        EXPECT_EQ(Near(centre, Background, 0), c.Parts == 1);
    }
    // Only the body's trailing part is ever taken for the baked interiors.
    car_.Meshes["cannon"] = {BoxPart({0, 0, 0}, Vector3(1.0f), {0, 1, 0})};
    car_.BakedInteriorVertices = 36;
    CatalogRenderer renderer(Device(), car_.Data());
    EXPECT_EQ(renderer.Parts("cannon").size(), 1u);
}

TEST_F(CatalogRendererTest, DepthOnlyDrawsSkipInvisiblePartsAndWriteNoColour)
{
    // The camera is on +Z, so this box at z = 1 stands in front of the red one at z = -1.
    auto invisible = BoxPart({0, 0, 1}, Vector3(1.0f), Vector3::One);
    invisible.Alpha = 0.0f;
    car_.Meshes["body"] = {invisible};
    car_.Meshes["cannon"] = {BoxPart({0, 0, -1}, Vector3(1.0f), {1, 0, 0})};
    CatalogRenderer renderer(Device(), car_.Data());

    // An ordinary draw blends the invisible part in and lays down its depth: the box behind is hidden.
    const Color ordinary = Centre(Render(renderer, [&] {
        renderer.Draw("body", Matrix::Identity);
        renderer.Draw("cannon", Matrix::Identity);
    }));
    EXPECT_TRUE(Near(ordinary, Background, 1));
    const Color depthOnly = Centre(Render(renderer, [&] {
        // The last argument asks for depth only. The part with alpha 0 is then left out, writes no
        // depth, and the red box behind it shows.
        renderer.Draw("body", Matrix::Identity, std::nullopt, true, true);
        renderer.Draw("cannon", Matrix::Identity);
    }));
    EXPECT_GT(depthOnly.R, 100);

    // An opaque part does write its depth in this mode but no colour, so the red box is hidden and
    // the centre keeps the clear colour.
    car_.Meshes["body"] = {BoxPart({0, 0, 1}, Vector3(1.0f), {0, 1, 0})};
    CatalogRenderer opaque(Device(), car_.Data());
    const Color hidden = Centre(Render(opaque, [&] {
        opaque.Draw("body", Matrix::Identity, std::nullopt, true, true);
        opaque.Draw("cannon", Matrix::Identity);
    }));
    EXPECT_TRUE(Near(hidden, Background, 0));
}

TEST_F(CatalogRendererTest, TexturesLoadOncePerNameAndTintTheirParts)
{
    car_.WriteFile("blue.png", SolidPng(4, 4, Color(0, 0, 255)));
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One, "blue.png")};
    car_.Meshes["cannon"] = {BoxPart({0, 5, 0}, Vector3(1.0f), Vector3::One, "blue.png")};
    CatalogRenderer renderer(Device(), car_.Data());
    ASSERT_NE(renderer.Parts("body")[0].Texture, nullptr);
    // Comparing pointers proves that both meshes share one loaded texture.
    EXPECT_EQ(renderer.Parts("body")[0].Texture, renderer.Parts("cannon")[0].Texture);
    const Color centre = Centre(Render(renderer, [&] { renderer.Draw("body", Matrix::Identity); }));
    // The part's white diffuse is multiplied by the blue texture, so hardly any red remains.
    EXPECT_LT(centre.R, 30);
    EXPECT_GT(centre.B, 120);
}

TEST_F(CatalogRendererTest, OversizedTexturesAreRefusedBeforeDecoding)
{
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
    };
    // A valid 2 × 2 picture padded to one byte over the limit, so only the file size can be the
    // reason for refusing it.
    std::vector<std::uint8_t> heavy = SolidPng(2, 2, Color::White);
    heavy.resize(CatalogRenderer::MaxTextureBytes + 1, 0);
    const Case cases[] = {
        {"too wide", ImageSamples::Png(8193, 4)},
        {"too tall", ImageSamples::Png(4, 9000)},
        {"too heavy", heavy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        car_.WriteFile("huge.png", c.Bytes);
        car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One, "huge.png")};
        // Caught by hand because the whole message matters here, including the file name and the
        // limits, and not just the type of the error.
        try {
            CatalogRenderer renderer(Device(), car_.Data());
            ADD_FAILURE() << "loaded";
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(),
                         "Textura demasiado grande: huge.png. Se aceptan hasta 8192 × 8192 píxeles y 32 MiB.");
        }
    }
    // A picture of the largest accepted side passes the header check and fails only as a bad image.
    car_.WriteFile("huge.png", ImageSamples::Png(8192, 8192));
    EXPECT_THROW(CatalogRenderer(Device(), car_.Data()), InvalidDataError);
}

TEST_F(CatalogRendererTest, LoadFailuresPassOn)
{
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One, "missing.png")};
    EXPECT_THROW(CatalogRenderer(Device(), car_.Data()), IoError);
    // A texture path that leaves the car's folder is invalid data, whereas a file that is merely
    // absent is an I/O error.
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One, "../outside.png")};
    EXPECT_THROW(CatalogRenderer(Device(), car_.Data()), InvalidDataError);
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One)};
    const std::shared_ptr<CatalogData> data = car_.Data();
    // Data has already written the mesh files; removing one afterwards makes the constructor fail
    // when it comes to read it.
    std::filesystem::remove(car_.Root() / "wheel-rear.mesh");
    EXPECT_THROW(CatalogRenderer(Device(), data), IoError);
    // A preloaded key needs no file; a key not loaded is refused.
    CatalogRenderer::PreloadedParts preloaded;
    // The body's mesh stands in under the missing key, so the constructor succeeds although
    // wheel-rear.mesh is still gone.
    preloaded["wheel-rear"] = CatalogMeshReader::Read(car_.Root() / "body.mesh");
    CatalogRenderer renderer(Device(), data, std::nullopt, &preloaded);
    EXPECT_EQ(renderer.Parts("wheel-rear").size(), 1u);
    // The key list limits what is loaded, and a repeated key does no harm. Keys left out are
    // refused on use, both for drawing and for bounds.
    CatalogRenderer bodyOnly(Device(), data, std::vector<std::string>{"body", "body"});
    EXPECT_THROW(bodyOnly.Draw("cannon", Matrix::Identity), InvalidOperationError);
    EXPECT_THROW(bodyOnly.MeshBounds("cannon"), InvalidOperationError);
}

TEST_F(CatalogRendererTest, MeshBoundsCarryTheBodyTransform)
{
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.0f), Vector3::One)};
    car_.Meshes["cannon"] = {BoxPart({1, 0, 0}, Vector3(2.0f), Vector3::One)};
    std::shared_ptr<CatalogData> data = car_.Data();
    data->Body.Scale = 2.0f;
    data->Body.Height = 0.5f;
    CatalogRenderer renderer(Device(), data);
    const BoundingBox body = renderer.MeshBounds("body");
    // Scale comes first and height second: y runs from -0.5 to 0.5, doubles to -1 to 1, then rises
    // to -0.5 to 1.5. The other order would put the minimum at 0. The cannon's bounds ignore both
    // settings.
    EXPECT_EQ(body.Min, Vector3(-1.0f, -0.5f, -1.0f));
    EXPECT_EQ(body.Max, Vector3(1.0f, 1.5f, 1.0f));
    EXPECT_EQ(renderer.MeshBounds("cannon").Min, Vector3(0.0f, -1.0f, -1.0f));
}

TEST_F(CatalogRendererTest, InteriorsDrawWithTheWholeBodyOnly)
{
    struct Case {
        const char* Name;
        bool GroupEnabled;
        bool BoxEnabled;
        std::optional<int> PartIndex;
        bool Interiors;
        bool Drawn;
    };
    // Interiors need the group, the box and the draw argument all switched on, and a draw of the
    // whole mesh. Asking for a single part leaves them out, even part 0.
    const Case cases[] = {
        {"whole body", true, true, std::nullopt, true, true},
        {"one part", true, true, 0, true, false},
        {"interiors off", true, true, std::nullopt, false, false},
        {"group disabled", false, true, std::nullopt, true, false},
        {"box disabled", true, false, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::shared_ptr<CatalogData> data = car_.Data();
        InteriorCalibration interiors = InteriorCalibration::Empty();
        interiors.Enabled = c.GroupEnabled;
        InteriorBox box = InteriorBox::Create();
        box.Position = {0, 0, 0};
        box.Size = {1, 1, 1};
        box.Color = "#00FF00";
        box.Enabled = c.BoxEnabled;
        interiors.Boxes.push_back(box);
        data->Body.Interiors = interiors;
        CatalogRenderer renderer(Device(), data);
        const Color centre =
            Centre(Render(renderer, [&] { renderer.Draw("body", Matrix::Identity, c.PartIndex, c.Interiors); }));
        EXPECT_EQ(centre.G > 100 && centre.R < 40, c.Drawn) << ::testing::PrintToString(centre);
    }
}

TEST_F(CatalogRendererTest, SeeThroughBodyBelowOpaqueThreshold)
{
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(1.6f), {1, 0, 0})};
    std::shared_ptr<CatalogData> data = car_.Data();
    InteriorCalibration interiors = InteriorCalibration::Empty();
    InteriorBox box = InteriorBox::Create();
    box.Position = {0, 0, 0};
    box.Size = {0.6f, 0.6f, 0.6f};
    box.Color = "#00FF00";
    interiors.Boxes.push_back(box);
    data->Body.Interiors = interiors;
    CatalogRenderer renderer(Device(), data);
    // CalibrationPreview takes the interior opacity before the body opacity, the reverse of this
    // helper. Without an interior opacity the boxes follow the body's.
    const auto preview = [&](float opacity, std::optional<float> interiorOpacity = std::nullopt) {
        return Centre(Render(renderer, [&] {
            renderer.CalibrationPreview(true, false, false, std::nullopt, interiorOpacity, opacity);
        }));
    };
    // 0.995 still counts as opaque, so the 1.6 wide red body hides the 0.6 wide green box inside
    // it completely.
    const Color opaque = preview(0.995f);
    EXPECT_GT(opaque.R, 120);
    EXPECT_LT(opaque.G, 30);
    // Half opacity shows the interior box through the body, itself as translucent unless told.
    const Color half = preview(0.5f);
    EXPECT_GT(half.G, 30);
    EXPECT_GT(half.R, 60);
    EXPECT_LT(half.R, opaque.R);
    const Color solidInterior = preview(0.5f, 1.0f);
    EXPECT_GT(solidInterior.G, half.G + 20);
    // The translucent path must put the default depth and blend states back, or later draws would
    // inherit its settings.
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::Default);
    EXPECT_EQ(Device().BlendState, BlendState::Opaque);
}

TEST_F(CatalogRendererTest, CarShadowFadesWithHeightAndVanishesInRupture)
{
    struct Case {
        float Height;
        bool Rupture;
        bool Shadow;
    };
    // The height is measured from the ground: at 7.9 a shadow still darkens the picture, and from
    // 8.0 on there is none. Rupture mode removes it even at height 0.
    const Case cases[] = {{0.0f, false, true}, {7.9f, false, true}, {8.0f, false, false}, {0.0f, true, false}};
    CatalogRenderer renderer(Device(), car_.Data());
    PrimitiveRenderer primitives(Device());
    // The camera looks straight down, so the usual Y axis would be parallel to the view and give
    // no valid matrix. With -Z as up, world X runs right and world Z runs down the picture.
    const Matrix view = Matrix::CreateLookAt({0.08f, 30.0f, 0.09f}, {0.08f, 0.0f, 0.09f}, -Vector3::UnitZ);
    const Color ground(200, 200, 200);
    for (const Case& c : cases) {
        Vehicle vehicle;
        vehicle.GroundHeight = 1.0f;
        vehicle.Position = {0.0f, 1.0f + c.Height, 0.0f};
        vehicle.RuptureMode = c.Rupture;
        StartFrame(ground);
        // Both renderers need the same camera before Car, which receives the primitive renderer as
        // well.
        primitives.Begin(view, Projection(), std::nullopt);
        renderer.Begin(view, Projection(), std::nullopt);
        renderer.Car(vehicle, 0.0f, primitives);
        const Color centre = Centre(EndFrame());
        EXPECT_EQ(centre.R < 195, c.Shadow) << c.Height << " " << ::testing::PrintToString(centre);
        if (c.Shadow && c.Height == 0.0f) {
            // On the ground the shadow leaves 54% of the light: 200 × 0.54 = 108.
            EXPECT_TRUE(Near(centre, Color(108, 108, 108), 2));
        }
    }
}

TEST_F(CatalogRendererTest, CarPlacesBodyWheelsAndCannon)
{
    car_.Meshes["body"] = {BoxPart({0, 0, 0}, Vector3(0.5f), {1, 0, 0})};
    car_.Meshes["cannon"] = {BoxPart({0, 0, 0}, Vector3(0.3f), {0, 1, 0})};
    car_.Meshes["wheel"] = {BoxPart({0, 0, 0}, Vector3(0.3f), {0, 0, 1})};
    CatalogRenderer renderer(Device(), car_.Data());
    PrimitiveRenderer primitives(Device());
    Vehicle vehicle;
    vehicle.Position = {0.0f, -0.6f, 0.0f};
    // From above: body at the centre, cannon 1.1 up and 0.4 ahead, front wheels at x ±0.8, z −1.3.
    const Matrix view = Matrix::CreateLookAt({0, 10, 0}, {0, 0, 0}, -Vector3::UnitZ);
    StartFrame(Background);
    renderer.Begin(view, Projection(), std::nullopt);
    renderer.Car(vehicle, 0.0f, primitives, 0.0f, false);
    const auto pixels = EndFrame();
    // Pixels per world unit on a plane 9.4 below the camera, with 0.4 radians as half the angle of
    // view. Half the picture then spans about 3.97 units, so x = 0.8 lands about a fifth of the
    // way to the edge. Parts at other heights shift slightly, and the boxes are wide enough to
    // allow for it.
    const float perUnit = Size / 2 / (9.4f * std::tan(0.4f));
    const auto at = [&](float x, float z) {
        return Pixel(pixels, Size / 2 + static_cast<int>(std::lround(x * perUnit)),
                     Size / 2 + static_cast<int>(std::lround(z * perUnit)));
    };
    EXPECT_GT(at(0.0f, -0.4f).G, 100);
    // The body reaches from z = -0.25 to 0.25 and the cannon ends at about -0.25, so 0.2 shows the
    // body alone.
    EXPECT_GT(at(0.0f, 0.2f).R, 100);
    EXPECT_GT(at(-0.8f, -1.3f).B, 60);
    EXPECT_GT(at(0.8f, -1.3f).B, 60);
}

TEST(CatalogRendererTransformTest, ProjectileFacesItsVelocity)
{
    struct Case {
        Vector3 Velocity;
        Vector3 Forward;
    };
    // A speed of 0 or 0.003 is too small to give a direction, so the projectile keeps facing -Z.
    // The last velocity is almost vertical, where a sideways axis built from the Y axis comes
    // close to zero length.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, -1}},
        {{0, 0.003f, 0}, {0, 0, -1}},
        {{3, 0, 0}, {1, 0, 0}},
        {{0, 5, 0.01f}, Vector3::Normalize({0, 5, 0.01f})},
    };
    for (const Case& c : cases) {
        // Roll turns the projectile about its own direction of flight, so the forward vector must
        // be the same for both values.
        for (float roll : {0.0f, 1.0f}) {
            const Matrix m = CatalogRenderer::ProjectileTransform({1, 2, 3}, c.Velocity, roll);
            const Vector3 forward = Vector3::TransformNormal({0, 0, -1}, m);
            EXPECT_NEAR(forward.X, c.Forward.X, 1e-5f);
            EXPECT_NEAR(forward.Y, c.Forward.Y, 1e-5f);
            EXPECT_NEAR(forward.Z, c.Forward.Z, 1e-5f);
            EXPECT_EQ(m.Translation(), Vector3(1, 2, 3));
            const Vector3 up = Vector3::TransformNormal(Vector3::UnitY, m);
            // Normalising a zero-length axis would give NaN, which this catches for the still and
            // the near-vertical cases.
            EXPECT_TRUE(std::isfinite(up.X) && std::isfinite(up.Y) && std::isfinite(up.Z));
        }
    }
}

TEST(CatalogRendererPartTest, TextFormListsTheFields)
{
    CatalogRenderer::Part part;
    part.Count = 36;
    part.Diffuse = {1, 0.5f, 0};
    part.Roughness = 0.45f;
    part.Metalness = 0.15f;
    part.Lit = true;
    // Empty pointers print as null, booleans with a capital letter and whole floats without
    // decimals. Alpha was not set above, so the 1 is its default.
    EXPECT_EQ(part.ToString(), "Part { Buffer = null, Count = 36, Texture = null, Diffuse = " +
                                   RecordValues::Text(part.Diffuse) +
                                   ", Alpha = 1, Roughness = 0.45, Metalness = 0.15, Lit = True }");
    // Equality compares field values: a copy is equal, and a change to alpha alone breaks it.
    CatalogRenderer::Part other = part;
    EXPECT_EQ(part, other);
    other.Alpha = 0.5f;
    EXPECT_FALSE(part == other);
}

} // namespace
} // namespace kitmoor::testing

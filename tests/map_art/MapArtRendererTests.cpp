/*
 * Checks MapArtRenderer from loading to disposal, using the shared art folder and a graphics
 * device. Two plain tests cover the static helpers for mip levels and sky values. The others call
 * Write, load a renderer while its console output is captured, and then inspect its buffers and
 * textures or draw into an off-screen target and read the pixels back. Changes to Writer have to
 * come before Write, which puts them on disk; damage to the files comes after it.
 */
#include "shared/render/MapArtRenderer.h"

#include "shared/render/MapArtData.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/IndexBuffer.h"
#include "framework/graphics/Texture2D.h"
#include "framework/graphics/VertexBuffer.h"
#include "shared/render/SceneLighting.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/map_art/MapArtFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace kitmoor::testing {
namespace {

constexpr int Width = 160;
constexpr int Height = 120;

TEST(MapArtDownsampleTest, AveragesTwoByTwoAndRepeatsTheLastColumnAndRow)
{
    // A 5 × 3 level: red counts columns, green rows, blue and alpha vary so truncation shows.
    std::vector<Color> level(15);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) level[static_cast<std::size_t>(y * 5 + x)] = Color(x * 10, y * 10, x + y, 255 - x);

    const std::vector<Color> half = MapArtRenderer::Downsample(level, 5, 3);
    // Halving rounds down, so 5 × 3 becomes 2 × 1, and column 4 and row 2 of the source do not
    // count.
    ASSERT_EQ(half.size(), 2u);
    // Columns 0, 1 and 2, 3 of rows 0 and 1: (0 + 10 + 0 + 10) / 4, (0 + 0 + 10 + 10) / 4, (0+1+1+2)/4, (255+254+255+254)/4.
    EXPECT_EQ(half[0], Color(5, 5, 1, 254));
    // Columns 2 and 3: red (20 + 30 + 20 + 30) / 4 = 25, blue (2 + 3 + 3 + 4) / 4 = 3, alpha (253
    // + 252 + 253 + 252) / 4 = 252.5, cut to 252.
    EXPECT_EQ(half[1], Color(25, 5, 3, 252));

    // A single row has no partner, so row 0 is used twice and the height stays 1 instead of
    // falling to 0.
    const std::vector<Color> last = MapArtRenderer::Downsample(half, 2, 1);
    ASSERT_EQ(last.size(), 1u);
    // Columns 0 and 1 of row 0, each twice.
    EXPECT_EQ(last[0], Color(15, 5, 2, 253));
    EXPECT_EQ(MapArtRenderer::Downsample(last, 1, 1), last);
}

TEST(MapArtSkyTest, AnswersWithTheSceneLightsSkyOfEachMap)
{
    for (const char* id : {"garden", "Garden", "bedroom", "living", "rupture-void", "rupture-storm"}) {
        EXPECT_EQ(MapArtRenderer::Background(id), SceneLighting::Background(id)) << id;
        EXPECT_EQ(MapArtRenderer::FogStart(id), SceneLighting::FogStart(id)) << id;
        EXPECT_EQ(MapArtRenderer::FogEnd(id), SceneLighting::FogEnd(id)) << id;
    }
    // The loop would still pass if both classes changed together; these literal values pin the
    // garden's sky.
    EXPECT_EQ(MapArtRenderer::Background("garden"), Color(142, 202, 208));
    EXPECT_EQ(MapArtRenderer::FogEnd("garden"), 225.0f);
}

class MapArtRendererTest : public GraphicsTest {
protected:
    Point BackBufferSize() const override { return {Width, Height}; }

    void SetUp() override
    {
        GraphicsTest::SetUp();
        // A skip inside the base SetUp leaves just that function, so it has to be noticed here,
        // before Device() is used.
        if (IsSkipped()) return;
        target_ = std::make_unique<RenderTarget2D>(Device(), Width, Height, false, SurfaceFormat::Color,
                                                   DepthFormat::Depth24);
    }

    void TearDown() override
    {
        // The target was made with the device, so it is released before the base class cleans up.
        // After a skipped SetUp it is still empty and reset does nothing.
        target_.reset();
        GraphicsTest::TearDown();
    }

    // Loads the art and returns the renderer with what it printed.
    std::unique_ptr<MapArtRenderer> Load(std::string* printed = nullptr)
    {
        ::testing::internal::CaptureStdout();
        std::unique_ptr<MapArtRenderer> renderer;
        // The capture has to end on both paths: GoogleTest allows one capture of stdout at a time,
        // so a refusal that left it open would break the next Load. The text is stored before the
        // exception goes on, which lets the refusal test inspect it.
        try {
            renderer = std::make_unique<MapArtRenderer>(Device(), art_.Map());
        } catch (...) {
            const std::string out = ::testing::internal::GetCapturedStdout();
            if (printed) *printed = out;
            throw;
        }
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed) *printed = out;
        return renderer;
    }

    static Matrix Projection(float fieldOfView = 1.0f)
    {
        // Width is cast first, since 160 / 120 in integers would give an aspect ratio of 1.
        return Matrix::CreatePerspectiveFieldOfView(fieldOfView, static_cast<float>(Width) / Height, 0.1f, 100.0f);
    }

    // Draws over a clear colour and returns the target's pixels.
    std::vector<Color> DrawScene(MapArtRenderer& renderer, const Matrix& view, const Matrix& projection)
    {
        Device().SetRenderTarget(target_.get());
        Device().Clear(Sky);
        renderer.Draw(view, projection);
        // The target is unbound first, because a texture should not be read while it is still
        // being drawn to.
        Device().SetRenderTarget(nullptr);
        return target_->GetPixels();
    }

    // The pixel that shows a world point.
    static Color PixelOf(const std::vector<Color>& pixels, const Matrix& viewProjection, Vector3 point)
    {
        // Dividing by W brings the visible range to -1 to 1, and y is flipped because pixel rows
        // run downwards. A clip position of 0, 0 lands on pixel 80, 60. The point must lie in
        // front of the camera and on the screen, as nothing is clamped here.
        const Vector4 clip = Vector4::Transform(point, viewProjection);
        const int x = static_cast<int>((clip.X / clip.W + 1.0f) / 2.0f * Width);
        const int y = static_cast<int>((1.0f - clip.Y / clip.W) / 2.0f * Height);
        return At(pixels, Width, x, y);
    }

    static constexpr Color Sky{10, 20, 30, 255};
    // Both chunks from above and behind.
    const Matrix overview_ = Matrix::CreateLookAt({0.0f, 6.0f, 4.0f}, Vector3::Zero, Vector3::Up);

    MapArtFolder art_;
    std::unique_ptr<RenderTarget2D> target_;
};

TEST_F(MapArtRendererTest, LoadsOneBatchPerChunkAndSaysSo)
{
    art_.Write();
    std::string printed;
    const auto renderer = Load(&printed);
    EXPECT_EQ(printed, "MAP_ART_READY: garden release 7; 2 source meshes; 4 triangles; 2 spatial batches; "
                       "1 textures; baked shadows=False.\n");
    ASSERT_EQ(renderer->Batches().size(), 2u);
    // Read again without a renderer, the same folder gives the descriptions that the batches have
    // to carry, in the same order.
    const MapArtData data(art_.Map(), std::nullopt, true);
    for (std::size_t i = 0; i < 2; ++i) {
        const MapArtRenderer::Chunk& chunk = renderer->Batches()[i];
        EXPECT_EQ(chunk.Data, data.Chunks[i]);
        EXPECT_EQ(chunk.Vertices->VertexCount(), 4);
        EXPECT_EQ(chunk.Vertices->BufferUsage(), BufferUsage::WriteOnly);
        EXPECT_EQ(chunk.Indices->IndexCount(), 6);
    }
    EXPECT_EQ(renderer->Batches()[0].ToString(),
              "Chunk { Data = " + data.Chunks[0].ToString() + ", Vertices = VertexBuffer, Indices = IndexBuffer }");
    ASSERT_EQ(renderer->Textures().size(), 1u);
    // The 2 × 2 image and one level of 1 × 1.
    EXPECT_EQ(renderer->Textures()[0]->LevelCount(), 2);

    BasicEffect& effect = renderer->Effect();
    EXPECT_TRUE(effect.VertexColorEnabled);
    EXPECT_TRUE(effect.FogEnabled);
    EXPECT_EQ(effect.FogColor, MapArtRenderer::Background("garden").ToVector3());
    EXPECT_EQ(effect.FogStart, 112.0f);
    EXPECT_EQ(effect.FogEnd, 225.0f);
    EXPECT_EQ(effect.SpecularColor, Vector3::Zero);
    EXPECT_EQ(effect.AmbientLightColor, Vector3(0.64f, 0.65f, 0.69f)) << "the arena rig";
}

TEST_F(MapArtRendererTest, DrawsEachVisibleChunkOnceAndRestoresTheStates)
{
    art_.Write();
    const auto renderer = Load();
    const Matrix projection = Projection();
    const std::vector<Color> pixels = DrawScene(*renderer, overview_, projection);
    EXPECT_EQ(renderer->DrawnBatches(), 2);
    EXPECT_EQ(renderer->DrawnTriangles(), 4);
    // The textured chunk shows its texture, the untextured one its vertex colour.
    EXPECT_TRUE(Near(PixelOf(pixels, overview_ * projection, {-2.0f, 0.0f, 0.0f}), Color(255, 0, 0, 255), 2));
    // The point is about 7.5 units from the camera and the garden's fog starts at 112, so fog does
    // not tint the colour.
    EXPECT_TRUE(Near(PixelOf(pixels, overview_ * projection, {2.0f, 0.0f, 0.0f}), Color(0, 200, 0, 255), 2));
    // One chunk ends at x -1 and the other starts at x 1, so the gap between them must show the
    // clear colour.
    EXPECT_TRUE(Near(PixelOf(pixels, overview_ * projection, {0.0f, 0.0f, 0.0f}), Sky, 0));

    EXPECT_EQ(Device().RasterizerState, RasterizerState::CullNone);
    EXPECT_EQ(Device().DepthStencilState, DepthStencilState::Default);
    EXPECT_EQ(Device().BlendState, BlendState::Opaque);
    EXPECT_EQ(Device().SamplerStates[0], SamplerState::AnisotropicWrap);
}

TEST_F(MapArtRendererTest, TurnedAwayItDrawsNothing)
{
    art_.Write();
    const auto renderer = Load();
    // Drawing the visible scene first leaves the counters at 2 and 4, so the zeros below show that
    // each Draw starts them afresh.
    DrawScene(*renderer, overview_, Projection());
    ASSERT_EQ(renderer->DrawnBatches(), 2);

    // The camera stays in place but looks along +z at its own height, which leaves both chunks, at
    // z -1 to 1, behind it.
    const Matrix away = Matrix::CreateLookAt({0.0f, 6.0f, 4.0f}, {0.0f, 6.0f, 14.0f}, Vector3::Up);
    const std::vector<Color> pixels = DrawScene(*renderer, away, Projection());
    EXPECT_EQ(renderer->DrawnBatches(), 0);
    EXPECT_EQ(renderer->DrawnTriangles(), 0);
    // ASSERT ends the test at the first wrong pixel instead of reporting up to 19200 of them.
    for (const Color& pixel : pixels) ASSERT_EQ(pixel, Sky);
}

TEST_F(MapArtRendererTest, AChunkAcrossTheFrustumsEdgeIsDrawn)
{
    // Stretched to x 12, this chunk reaches well past a narrow view centred on x 4, while a.mesh
    // ends at x -1, outside it.
    art_.Writer.Chunks[1] = MapArtWriter::Quad("b.mesh", {1.0f, 0.0f, -1.0f}, {12.0f, 0.0f, 1.0f}, -1);
    art_.Write();
    const auto renderer = Load();
    const Matrix view = Matrix::CreateLookAt({4.0f, 3.0f, 3.0f}, {4.0f, 0.0f, 0.0f}, Vector3::Up);
    const Matrix projection = Projection(0.6f);
    const BoundingFrustum frustum(view * projection);
    // These two assertions secure the setup: without them a count of 1 would not prove that a box
    // partly inside the frustum is kept.
    ASSERT_EQ(frustum.Contains(renderer->Batches()[0].Data.Bounds), ContainmentType::Disjoint);
    ASSERT_EQ(frustum.Contains(renderer->Batches()[1].Data.Bounds), ContainmentType::Intersects);
    DrawScene(*renderer, view, projection);
    EXPECT_EQ(renderer->DrawnBatches(), 1);
    EXPECT_EQ(renderer->DrawnTriangles(), 2);
}

struct SideCase {
    int Side;
    bool Shown;
};

void PrintTo(const SideCase& c, std::ostream* os) { *os << "side " << c.Side; }

class MapArtSideTest : public MapArtRendererTest, public ::testing::WithParamInterface<SideCase> {};

// The fixture's quads wind clockwise as seen from above.
TEST_P(MapArtSideTest, TheSideChoosesWhichFacesAreCulled)
{
    art_.Writer.Chunks[1].Side = GetParam().Side;
    art_.Write();
    const auto renderer = Load();
    const Matrix projection = Projection();
    const std::vector<Color> pixels = DrawScene(*renderer, overview_, projection);
    const Color shown = PixelOf(pixels, overview_ * projection, {2.0f, 0.0f, 0.0f});
    // Whatever differs from the clear colour counts as shown; the exact shade is not at issue
    // here.
    EXPECT_EQ(shown != Sky, GetParam().Shown) << shown.ToString();
    EXPECT_EQ(renderer->DrawnBatches(), 2) << "culled faces still count as a draw";
}

// Seen from above, the clockwise quad disappears with side 0 and stays visible with 1 and 2.
INSTANTIATE_TEST_SUITE_P(Sides, MapArtSideTest,
                         ::testing::Values(SideCase{0, false}, SideCase{1, true}, SideCase{2, true}));

// Damage runs on the folder after it is written. With a null Message just the type of the
// exception is checked.
struct RefusalCase {
    const char* Name;
    std::function<void(MapArtFolder&)> Damage;
    const char* Message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

class MapArtRefusalTest : public MapArtRendererTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MapArtRefusalTest, NoRendererIsMadeAndNothingIsPrinted)
{
    art_.Write();
    GetParam().Damage(art_);
    std::string printed;
    try {
        Load(&printed);
        ADD_FAILURE() << "expected a refusal";
    } catch (const InvalidDataError& error) {
        // The image decoder words its own refusals.
        if (GetParam().Message) {
            EXPECT_EQ(std::string(error.what()), GetParam().Message);
        }
    }
    // Load stores the output before it rethrows, so this proves that the ready line was not
    // printed ahead of the failure.
    EXPECT_EQ(printed, "");
}

void Tamper(const std::filesystem::path& file)
{
    std::vector<std::uint8_t> bytes = Files::ReadAllBytes(file);
    // One flipped bit in the middle keeps the length as it was. The file must not be empty, or
    // there would be no byte to change.
    bytes[bytes.size() / 2] ^= 0x40;
    MapArtWriter::WriteBytes(file, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, MapArtRefusalTest,
    ::testing::Values(
        RefusalCase{"TamperedTexture", [](MapArtFolder& a) { Tamper(a.Art / "t.png"); }, "Map asset hash mismatch: t.png"},
        RefusalCase{"TamperedChunk", [](MapArtFolder& a) { Tamper(a.Art / "b.mesh"); }, "Map asset hash mismatch: b.mesh"},
        RefusalCase{"TooManyVertices",
                    [](MapArtFolder& a) {
                        a.EditManifest([](JsonNode& m) { m.Get("chunks")->At(1)->Set("vertices", 60001); });
                    },
                    "Invalid map chunk"},
        RefusalCase{"TooManyTriangles",
                    [](MapArtFolder& a) {
                        a.EditManifest([](JsonNode& m) {
                            m.Get("chunks")->At(0)->Set("triangles", 1000001);
                            // 1000001 plus the other chunk's 2 keeps the total right, so the limit
                            // per chunk is what refuses.
                            m.Set("triangles", 1000003);
                        });
                    },
                    "Invalid map chunk"},
        RefusalCase{"ChunkLongerThanDescribed",
                    [](MapArtFolder& a) {
                        MapArtWriter::Chunk bigger = a.Writer.Chunks[1];
                        // One more vertex makes the file 36 bytes longer than described.
                        // ReplaceChunkFile updates the hash but not the vertex count, so the
                        // length check is the one to answer.
                        bigger.Vertices.push_back(bigger.Vertices.back());
                        a.ReplaceChunkFile(1, MapArtWriter::ChunkBytes(bigger));
                    },
                    "Invalid map mesh length"},
        RefusalCase{"NotAnImage",
                    [](MapArtFolder& a) {
                        const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
                        MapArtWriter::WriteBytes(a.Art / "t.png", text);
                        a.EditManifest([&](JsonNode& m) {
                            // With its hash brought into line, the text passes verification and
                            // reaches the image decoder.
                            m.Get("textures")->At(0)->Set("sha256", MapArtWriter::Hash(text));
                        });
                    },
                    nullptr},
        RefusalCase{"OtherPhysics",
                    [](MapArtFolder& a) { a.EditManifest([](JsonNode& m) { m.Set("physicsRevision", "r2"); }); },
                    "Map art/physics release mismatch"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MapArtRendererTest, MipLevelsHalveDownToOnePixel)
{
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < 15; ++i) {
        // The values stay within a byte: for i = 14 they are 224, 31, 518 % 256 = 6 and 255.
        for (int c : {i * 16, 255 - i * 16, (i * 37) % 256, 255}) rgba.push_back(static_cast<std::uint8_t>(c));
    }
    art_.Writer.Textures[0].Bytes = ImageCodec::EncodePng(rgba.data(), 5, 3);
    art_.Write();
    const auto renderer = Load();
    const Texture2D& texture = *renderer->Textures()[0];
    // The levels are 5 × 3, 2 × 1 and 1 × 1.
    ASSERT_EQ(texture.LevelCount(), 3);

    std::vector<Color> level0(15);
    texture.GetData(0, std::nullopt, level0);
    std::vector<Color> expected(15);
    // The copy relies on Color being four bytes in the order red, green, blue, alpha.
    std::memcpy(expected.data(), rgba.data(), rgba.size());
    // The pixels are opaque and the art is not baked, so neither transparency nor the tone curve
    // alters them.
    EXPECT_EQ(level0, expected);
    std::vector<Color> level1(2);
    texture.GetData(1, std::nullopt, level1);
    EXPECT_EQ(level1, MapArtRenderer::Downsample(expected, 5, 3));
    std::vector<Color> level2(1);
    texture.GetData(2, std::nullopt, level2);
    // Each level is made from the one before it, rounding included, not from level 0 afresh.
    EXPECT_EQ(level2, MapArtRenderer::Downsample(level1, 2, 1));
}

TEST_F(MapArtRendererTest, BakedArtTonesItsTextures)
{
    art_.Writer.Textures[0].Bytes = SolidPng(2, 2, {128, 16, 255, 0});
    MapArtWriter::Chunk baked = MapArtWriter::Quad("baked.mesh", {-3.0f, 0.0f, -1.0f}, {3.0f, 0.0f, 1.0f}, 0);
    baked.Lit = true;
    art_.Writer.LightingChunks = {baked};
    art_.Write();
    std::string printed;
    const auto renderer = Load(&printed);
    // The mesh count is still the manifest's, while the 2 triangles and 1 batch are those of the
    // baked quad that replaced its chunks.
    EXPECT_EQ(printed, "MAP_ART_READY: garden release 7; 2 source meshes; 2 triangles; 1 spatial batches; "
                       "1 textures; baked shadows=True.\n");
    std::vector<Color> level0(4);
    renderer->Textures()[0]->GetData(0, std::nullopt, level0);
    // Fully transparent texels lose their colour before the tone curve, as the framework's loader does.
    EXPECT_EQ(level0[0], SceneLighting::MapTexture(Color(0, 0, 0, 0)));

    art_.Writer.Textures[0].Bytes = SolidPng(2, 2, {128, 16, 255, 255});
    // The same folder is written again with alpha 255, so this time the tone curve receives the
    // original colour.
    art_.Write();
    const auto opaque = Load();
    opaque->Textures()[0]->GetData(0, std::nullopt, level0);
    EXPECT_EQ(level0[0], SceneLighting::MapTexture(Color(128, 16, 255, 255)));
    // Rules out a tone curve that changes nothing, with which the line above would pass for
    // untoned art as well.
    EXPECT_NE(level0[0], Color(128, 16, 255, 255));
}

TEST_F(MapArtRendererTest, TheReadyLineCountsTheWholeArt)
{
    art_.Writer.Objects = 12;
    art_.Writer.Textures.clear();
    for (int t = 0; t < 4; ++t) art_.Writer.Textures.push_back({"t" + std::to_string(t) + ".png", SolidPng(1, 1, {1, 2, 3, 255})});
    art_.Writer.Chunks.clear();
    for (int c = 0; c < 30; ++c) {
        MapArtWriter::Chunk chunk = MapArtWriter::Quad("c" + std::to_string(c) + ".mesh", {0.0f, 0.0f, 0.0f},
                                                       {1.0f, 0.0f, 1.0f}, c % 4);
        chunk.Indices.clear();
        // 1600 copies of one triangle give 4800 indices over 4 vertices; thirty such chunks add up
        // to 48000 triangles.
        for (int i = 0; i < 1600; ++i) chunk.Indices.insert(chunk.Indices.end(), {0, 1, 2});
        art_.Writer.Chunks.push_back(chunk);
    }
    art_.Write();
    std::string printed;
    const auto renderer = Load(&printed);
    EXPECT_EQ(printed, "MAP_ART_READY: garden release 7; 12 source meshes; 48000 triangles; 30 spatial batches; "
                       "4 textures; baked shadows=False.\n");
}

TEST_F(MapArtRendererTest, DisposeReleasesEveryResource)
{
    art_.Write();
    auto renderer = Load();
    // A copy, because Dispose empties the list and a reference into it would dangle. It keeps the
    // buffers within reach for the checks that follow.
    const MapArtRenderer::Chunk chunk = renderer->Batches()[0];
    renderer->Dispose();
    EXPECT_TRUE(chunk.Vertices->IsDisposed());
    EXPECT_TRUE(chunk.Indices->IsDisposed());
    EXPECT_TRUE(renderer->Batches().empty());
    EXPECT_TRUE(renderer->Textures().empty());
    EXPECT_THROW(renderer->Draw(overview_, Projection()), InvalidOperationError);
    // A second Dispose has to pass without an exception.
    renderer->Dispose();
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks the shipped map art first as data and then as a drawn picture. The data test reads each
 * chunk and texture, with and without baked lighting, and compares them with the totals the art
 * reports. The drawing test builds a renderer for each map, places a camera behind the player's
 * start and counts the pixels that differ from the clear colour.
 */
#include "shared/match/OfflineMap.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/OnlineMap.h"
#include "shared/render/MapArtData.h"
#include "shared/render/MapArtRenderer.h"
#include "tests/content_maps/ContentMapsSupport.h"
#include "tests/fixtures/GraphicsTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using ShippedArtTest = ShippedMapsTest;

TEST_F(ShippedArtTest, EveryMapsArtVerifiesWithAndWithoutItsBakedLighting)
{
    for (const std::string& id : AllMaps) {
        SCOPED_TRACE(id);
        const OnlineMap map(id);
        for (const bool lighting : {false, true}) {
            const MapArtData art(map, std::nullopt, lighting);
            EXPECT_EQ(art.BakedShadows, lighting);
            ASSERT_FALSE(art.Chunks.empty());
            EXPECT_EQ(art.Objects, static_cast<int>(art.Chunks.size()));
            int triangles = 0;
            for (const MapChunk& chunk : art.Chunks) {
                const MapChunkMesh mesh = art.Read(chunk);
                EXPECT_EQ(static_cast<int>(mesh.Vertices.size()), chunk.VertexCount);
                // The two kinds of lighting exclude each other: with baked lighting a chunk must
                // not be marked as lit, and without it every chunk must be.
                EXPECT_EQ(chunk.Lit, !lighting) << chunk.File;
                // Culling bounds hold every vertex.
                for (const CatalogVertex& v : mesh.Vertices) {
                    // A vertex outside the bounds could vanish from view when its chunk is culled,
                    // so anything but Disjoint is accepted.
                    ASSERT_TRUE(chunk.Bounds.Contains(v.Position) != ContainmentType::Disjoint) << chunk.File;
                }
                triangles += chunk.Triangles;
            }
            EXPECT_EQ(triangles, art.Triangles);
            for (const auto& [file, sha256] : art.Textures) EXPECT_FALSE(art.ReadVerified(file, sha256).empty());
        }
    }
}

constexpr int Width = 200;
constexpr int Height = 150;

class ShippedArtDrawTest : public GraphicsTest {
protected:
    Point BackBufferSize() const override { return {Width, Height}; }

    void SetUp() override
    {
        // The path is set before the graphics setup and cleared after its teardown, so the
        // override covers the whole life of the device.
        CatalogData::SetDefaultPathForTesting(ShippedRuntime());
        GraphicsTest::SetUp();
    }

    void TearDown() override
    {
        GraphicsTest::TearDown();
        CatalogData::SetDefaultPathForTesting(std::nullopt);
    }
};

// Where the player's car starts on the map, and its heading.
std::pair<Vector3, float> PlayerStart(const std::string& id)
{
    const OfflineMap offline(id);
    // Plain maps use their first free-for-all start; on rupture maps the start is slot 0 of the
    // floor layout.
    if (!OnlineMap::IsRupture(id)) return {offline.FfaSpawns[0].Position, offline.FfaSpawns[0].Yaw};
    const OfflineRuptureArena floor(offline.Map, 1.0);
    const RuptureSpawn spawn = floor.Spawn(0);
    return {Vector3(spawn.X, spawn.Y, spawn.Z), spawn.Yaw};
}

TEST_F(ShippedArtDrawTest, EveryMapsArtShowsFromThePlayersStart)
{
    const auto target = std::make_unique<RenderTarget2D>(Device(), Width, Height, false, SurfaceFormat::Color,
                                                         DepthFormat::Depth24);
    // Opaque magenta marks the pixels that no art has covered.
    const Color clear(255, 0, 255, 255);
    for (const std::string& id : AllMaps) {
        SCOPED_TRACE(id);
        ::testing::internal::CaptureStdout();
        std::unique_ptr<MapArtRenderer> renderer;
        // GoogleTest allows one stdout capture at a time, so the capture must be closed even when
        // the constructor throws, before the exception travels on.
        try {
            renderer = std::make_unique<MapArtRenderer>(Device(), OnlineMap(id));
        } catch (...) {
            ::testing::internal::GetCapturedStdout();
            throw;
        }
        const std::string printed = ::testing::internal::GetCapturedStdout();
        // A result of 0 from rfind with start 0 means that the output begins with this text.
        EXPECT_EQ(printed.rfind("MAP_ART_READY: " + id + " release ", 0), 0u) << printed;
        EXPECT_NE(printed.find("baked shadows=True."), std::string::npos) << printed;

        // A chase view: behind and above the car, looking ahead along its heading.
        const auto [position, yaw] = PlayerStart(id);
        // A yaw of 0 faces along negative Z, giving (0, 0, -1); a quarter turn gives (-1, 0, 0).
        const Vector3 forward(-std::sin(yaw), 0.0f, -std::cos(yaw));
        // For a car at the origin with yaw 0, the eye is at (0, 2.5, 5) and looks at (0, 0, -10).
        const Matrix view = Matrix::CreateLookAt(position - forward * 5.0f + Vector3(0.0f, 2.5f, 0.0f),
                                                 position + forward * 10.0f, Vector3::Up);
        // The cast keeps the aspect ratio at 1.33; integer division of 200 by 150 would give 1.
        const Matrix projection = Matrix::CreatePerspectiveFieldOfView(1.0f, static_cast<float>(Width) / Height, 0.1f, 300.0f);
        Device().SetRenderTarget(target.get());
        Device().Clear(clear);
        renderer->Draw(view, projection);
        // The target is unbound before its pixels are read back.
        Device().SetRenderTarget(nullptr);
        EXPECT_GE(renderer->DrawnBatches(), 1);
        const std::vector<Color> pixels = target->GetPixels();
        std::size_t covered = 0;
        for (const Color& pixel : pixels) covered += pixel != clear ? 1 : 0;
        // The picture has 30000 pixels, so more than 300 must show art.
        EXPECT_GT(covered, pixels.size() / 100) << covered << " pixels of art";
    }
}

} // namespace
} // namespace kitmoor::testing

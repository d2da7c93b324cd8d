/*
 * Shared tools for tests that draw a scene and look at its pixels. BoxPart and SolidPng make
 * simple meshes and textures, and CarFolder writes meshes to a temporary folder and loads them as
 * catalog data. RenderTest supplies the camera and the off-screen target. A test calls StartFrame,
 * draws, and calls EndFrame, which hands back the pixels for Pixel and Centre to pick from.
 */
#pragma once

#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/math/Matrix.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/fixtures/CarDocument.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/GraphicsTest.h"
#include "tests/fixtures/TempFolder.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

using MeshParts = std::vector<CatalogMeshWriter::Part>;

// An axis-aligned box of 36 vertices with outward normals and white vertex colour.
inline CatalogMeshWriter::Part BoxPart(Vector3 centre, Vector3 size, Vector3 diffuse, std::string texture = {})
{
    CatalogMeshWriter::Part part;
    part.Texture = std::move(texture);
    part.Diffuse = diffuse;
    part.Roughness = 1.0f;
    part.Metalness = 0.0f;
    for (Vector3 normal : {Vector3::UnitZ, -Vector3::UnitZ, Vector3::UnitX, -Vector3::UnitX, Vector3::UnitY,
                           -Vector3::UnitY}) {
        const auto q = PrimitiveRenderer::FaceCorners(normal);
        // The four corners of a face are split into two triangles that share corners 0 and 2.
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            CatalogMeshWriter::Vertex vertex;
            // The corners lie half a unit from the centre, so size is the full extent: a width of
            // 1.6 spans -0.8 to 0.8.
            vertex.Position = centre + q[static_cast<std::size_t>(corner)] * size;
            vertex.Normal = normal;
            // All vertices sample the middle of the texture, so a face shows one texel colour
            // whatever the image's size.
            vertex.TextureCoordinate = {0.5f, 0.5f};
            part.Vertices.push_back(vertex);
        }
    }
    return part;
}

// A runtime catalog folder of one car whose meshes the test chooses; unset meshes are small
// boxes far off to the side, so they never cover what a test looks at.
class CarFolder {
public:
    std::map<std::string, MeshParts> Meshes;
    // Copied into the catalog data by Data, so it has to be set before that call.
    int BakedInteriorVertices = 0;

    CarFolder()
    {
        for (const char* key : {"body", "cannon", "tombstone", "projectile", "wheel", "wheel-rear"})
            Meshes[key] = {BoxPart({40, -40, 40}, Vector3(0.1f), Vector3::One)};
    }

    std::filesystem::path Root() const { return folder_.Path(); }

    // Writes the meshes afresh on each call. Changes to Meshes therefore reach the data returned
    // by the next call, and the files on disk change although the method is const.
    std::shared_ptr<CatalogData> Data() const
    {
        for (const auto& [key, parts] : Meshes) CatalogMeshWriter::Write(folder_ / (key + ".mesh"), parts);
        const JsonPtr document = JsonReader::Parse(CarDocument("wheel-rear"));
        auto data = std::make_shared<CatalogData>(folder_.Path(), document.get());
        data->BakedInteriorVertices = BakedInteriorVertices;
        return data;
    }

    void WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        Files::WriteAllBytes(folder_ / name, bytes);
    }

private:
    TempFolder folder_;
};

// A PNG of one colour.
inline std::vector<std::uint8_t> SolidPng(int width, int height, Color color)
{
    std::vector<std::uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {color.R, color.G, color.B, color.A});
    return ImageCodec::EncodePng(rgba.data(), width, height);
}

// Draws into an off-screen target of the window's size and reads it back.
class RenderTest : public GraphicsTest {
protected:
    static constexpr int Size = 96;
    Point BackBufferSize() const override { return {Size, Size}; }

    // A camera on +Z looking at the origin.
    static Matrix View(float distance = 5.0f)
    {
        return Matrix::CreateLookAt({0.0f, 0.0f, distance}, Vector3::Zero, Vector3::Up);
    }
    // The aspect of 1 fits the square target. At a distance of 5 the view reaches 5 * tan 0.4,
    // about 2.1 units, to each side of the centre.
    static Matrix Projection() { return Matrix::CreatePerspectiveFieldOfView(0.8f, 1.0f, 0.1f, 200.0f); }

    void StartFrame(Color clear = Color(10, 20, 30))
    {
        // No mipmaps and no multisampling, so an edge pixel is not a blend of several samples. The
        // target must be bound before Clear, which acts on whatever is bound.
        target_ = std::make_unique<RenderTarget2D>(Device(), Size, Size, false, SurfaceFormat::Color,
                                                   DepthFormat::Depth24, 0);
        Device().SetRenderTarget(target_.get());
        Device().Clear(clear);
    }

    std::vector<Color> EndFrame()
    {
        // The target is unbound before it is read, and its pixels are copied out before it is
        // released. A StartFrame must have come first, since target_ is null otherwise.
        Device().SetRenderTarget(nullptr);
        std::vector<Color> pixels = target_->GetPixels();
        target_.reset();
        return pixels;
    }

    static Color Pixel(const std::vector<Color>& pixels, int x, int y) { return At(pixels, Size, x, y); }
    // With an even size no pixel sits exactly in the middle; this one is just right of and below
    // it.
    static Color Centre(const std::vector<Color>& pixels) { return Pixel(pixels, Size / 2, Size / 2); }

    std::unique_ptr<RenderTarget2D> target_;
};

} // namespace kitmoor::testing

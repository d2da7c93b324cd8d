#pragma once

#include "framework/graphics/BlendState.h"
#include "framework/math/BoundingBox.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/CatalogMeshPart.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class BasicEffect;
class GraphicsDevice;
class PrimitiveRenderer;
class Texture2D;
class Vehicle;
class VertexBuffer;

// Draws the catalog meshes of one composed car or article with the scene's light rig, fog, and a
// material from each part, the body's finish and the article paint. Owns the GPU copies of every
// mesh and texture it loaded.
class CatalogRenderer {
public:
    // One mesh part on the GPU with its material.
    struct Part {
        VertexBuffer* Buffer = nullptr;
        std::int32_t Count = 0;
        Texture2D* Texture = nullptr;
        Vector3 Diffuse;
        float Alpha = 1.0f;
        float Roughness = 0.0f;
        float Metalness = 0.0f;
        bool Lit = false;

        std::string ToString() const;
        bool operator==(const Part& other) const;
    };

    using PreloadedParts = std::map<std::string, std::vector<CatalogMeshPart>, std::less<>>;

    static constexpr Color DefaultFogColor{67, 95, 116};
    static constexpr float DefaultFogStart = 42.0f;
    static constexpr float DefaultFogEnd = 105.0f;
    static constexpr float OpaqueAlpha = 0.995f;
    // Textures named by documents may come from shared drafts: larger files or pictures are refused
    // before they are decoded.
    static constexpr int MaxTextureSide = 8192;
    static constexpr std::uintmax_t MaxTextureBytes = 32u * 1024u * 1024u;

    // Loads every mesh of the keys (by default body, cannon, tombstone, projectile and the wheel
    // meshes); a preloaded key is taken from the map instead of its file. A failure releases what
    // was built and passes on.
    CatalogRenderer(GraphicsDevice& device, std::shared_ptr<const CatalogData> data,
                    std::optional<std::vector<std::string>> keys = std::nullopt,
                    const PreloadedParts* preloaded = nullptr);
    ~CatalogRenderer();
    CatalogRenderer(const CatalogRenderer&) = delete;
    CatalogRenderer& operator=(const CatalogRenderer&) = delete;

    const CatalogData& Data() const { return *data_; }
    // The paint the mesh key is drawn with from now on, on a copy of the data so that whoever
    // shares the old data keeps it as it was.
    void SetPaint(std::string_view key, const NativePaint& paint);
    // The body calibration drawn from now on, also on a copy of the data.
    void SetBody(const BodyCalibration& body);
    // The parts of a loaded key, in file order; a missing key is an InvalidOperationError.
    const std::vector<Part>& Parts(std::string_view key) const;
    BasicEffect& Effect() { return *effect_; }

    // The box of a mesh in mesh space; the body's is carried through the body transform.
    BoundingBox MeshBounds(std::string_view key) const;
    void Begin(const Matrix& view, const Matrix& projection, std::optional<std::string_view> mapId);
    void Draw(std::string_view key, const Matrix& world, std::optional<int> partIndex = std::nullopt,
              bool interiors = true, bool depthOnly = false, bool premultiplied = false, float opacity = 1.0f);
    void Car(const Vehicle& vehicle, float aimYaw, PrimitiveRenderer& primitives, float aimPitch = 0.0f,
             bool shadow = true, std::optional<Matrix> bodyMatrix = std::nullopt);
    // The car in mesh space, with a see-through body below full opacity.
    void CalibrationPreview(bool body, bool wheels, bool cannon, std::optional<Matrix> bodyMatrix = std::nullopt,
                            std::optional<float> interiorOpacity = std::nullopt, float bodyOpacity = 1.0f,
                            float wheelSpin = 0.0f);
    static Matrix ProjectileTransform(Vector3 position, Vector3 velocity, float roll);
    void Projectile(Vector3 position, Vector3 velocity, float roll);
    void Tombstone(Vector3 position, float yaw, PrimitiveRenderer* primitives = nullptr);

    // A PNG or JPEG of a document, refused with an InvalidDataError when the file is over
    // MaxTextureBytes or its header gives a side over MaxTextureSide. Transparent texels lose their
    // colour; colours stay straight.
    static std::unique_ptr<Texture2D> LoadTexture(GraphicsDevice& device, const std::filesystem::path& path,
                                                  std::string_view name);

    void Dispose();

private:
    void Load(const std::vector<std::string>& keys, const PreloadedParts* preloaded);
    // On a copy, so that whoever shares the old data keeps it as it was.
    void ChangeData(const std::function<void(CatalogData&)>& change);
    Texture2D* TextureNamed(const std::string& name);
    const std::vector<Part>& PartsOf(std::string_view key) const;
    void DrawInteriors(const Matrix& world, float opacity, bool depthOnly, bool depthRead);

    GraphicsDevice& device_;
    std::shared_ptr<const CatalogData> data_;
    std::unique_ptr<BasicEffect> effect_;
    BlendState depthOnly_;
    std::map<std::string, std::vector<Part>, std::less<>> parts_;
    std::map<std::string, std::unique_ptr<Texture2D>, std::less<>> textures_;
    std::map<std::string, BoundingBox, std::less<>> bounds_;
    std::vector<std::unique_ptr<VertexBuffer>> buffers_;
    std::unique_ptr<VertexBuffer> interiorCube_;
};

} // namespace kitmoor

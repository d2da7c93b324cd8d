/*
 * Pictures are kept in a map of owned textures, with a list of the same keys in order of use
 * beside it. Get answers from the map or loads an image file; PrepareOne asks Get for each visible
 * item and renders the first one it cannot supply. Both store through Add, which evicts the oldest
 * entries, so map and list have to change together.
 */
#include "shared/render/GarageThumbnails.h"

#include "core/Vehicle.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/PrimitiveRenderer.h"
#include "support/Errors.h"
#include "support/Sha256.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <system_error>

namespace kitmoor {

GarageThumbnails::GarageThumbnails(GraphicsDevice& device, const GarageCatalog& catalog, PrimitiveRenderer& primitives,
                                   bool fileLookup)
    : device_(device), catalog_(catalog), primitives_(primitives), fileLookup_(fileLookup)
{
}

GarageThumbnails::~GarageThumbnails() { Dispose(); }

std::string GarageThumbnails::FileName(int slot, std::string_view id)
{
    return std::to_string(slot) + "-" + Sha256::Hash(id).substr(0, 16) + ".png";
}

// The linear removal stays cheap because Add holds the cache to CacheLimit entries.
void GarageThumbnails::Touch(const Key& key)
{
    recency_.remove(key);
    recency_.push_back(key);
}

Texture2D* GarageThumbnails::Get(int slot, std::string_view id)
{
    Key key{std::string(id), slot};
    if (const auto found = cache_.find(key); found != cache_.end()) {
        Touch(key);
        return found->second.get();
    }
    if (!fileLookup_) return nullptr;
    std::filesystem::path file;
    // A picture named by the catalog comes first. The fallback folder carries the garage hash, so
    // a catalog with another hash looks in another folder.
    if (std::optional<std::filesystem::path> named = catalog_.ArticleThumbnail(slot, id)) file = std::move(*named);
    else file = CatalogData::DefaultPath() / "garage-thumbnails" / catalog_.GarageHash() / FileName(slot, id);
    // With the error code overload, a failed file query counts as a missing picture instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return nullptr;
    std::unique_ptr<Texture2D> texture = CatalogRenderer::LoadTexture(device_, file, file.filename().string());
    // Taken before ownership moves into the cache. The pointer is good only until the entry is
    // evicted, invalidated or disposed, so callers should ask again rather than keep it.
    Texture2D* raw = texture.get();
    Add(std::move(key), std::move(texture));
    return raw;
}

void GarageThumbnails::Add(Key key, std::unique_ptr<Texture2D> texture)
{
    // Makes room before inserting: at 32 entries the oldest is disposed, leaving 31, and the new
    // one brings it back to 32. A later Add can therefore release a texture that Get returned
    // earlier.
    while (cache_.size() >= CacheLimit && !recency_.empty()) {
        const auto oldest = cache_.find(recency_.front());
        if (oldest != cache_.end()) {
            oldest->second->Dispose();
            cache_.erase(oldest);
        }
        recency_.pop_front();
    }
    recency_.push_back(key);
    cache_.insert_or_assign(std::move(key), std::move(texture));
}

void GarageThumbnails::PrepareOne(std::span<const Key> visible, RenderTarget2D* restore)
{
    const Key* missing = nullptr;
    // Get also marks the items it passes as recently used and loads their files. Stopping at the
    // first miss limits a call to one render.
    for (const Key& key : visible)
        if (!Get(key.Slot, key.Id)) {
            missing = &key;
            break;
        }
    if (!missing) return;
    const Key key = *missing;

    // Composes the default car with just this slot exchanged, so a slot outside 1 to 4 is shown as
    // part of a complete car.
    auto data = std::make_shared<CatalogData>(catalog_.Compose(catalog_.Default().With(key.Slot, key.Id)));
    const bool single = key.Slot >= 1 && key.Slot <= 4;
    std::optional<CatalogRenderer> renderer;
    BoundingBox box;
    std::string mesh;
    if (single) {
        mesh = Mesh(*data, key.Slot);
        renderer.emplace(device_, data, std::vector<std::string>{mesh});
        box = renderer->MeshBounds(mesh);
    } else {
        renderer.emplace(device_, data);
        box = Bounds(*renderer);
    }

    const Vector3 centre = (box.Min + box.Max) * 0.5f;
    // The floor keeps the radius above zero for a degenerate box. It feeds only the far plane:
    // radius 2 gives 30, radius 4 gives 40.
    const float radius = std::max((box.Max - box.Min).Length() * 0.5f, 0.05f);
    const Vector3 direction =
        Vector3::Normalize(key.Slot == 1 ? Vector3(3.0f, 1.0f, -1.8f) : Vector3(-2.0f, 1.25f, -3.0f));
    const float distance = FitDistance(box, direction, Aspect, FieldOfView, Margin);
    const Matrix view = Matrix::CreateLookAt(centre + direction * distance, centre, Vector3::Up);
    // The cast matters: 200 / 136 in integers would be 1, not about 1.47.
    const Matrix projection = Matrix::CreatePerspectiveFieldOfView(FieldOfView, static_cast<float>(Width) / Height,
                                                                   NearPlane, std::max(10.0f * radius, 30.0f));

    auto target = std::make_unique<RenderTarget2D>(device_, Width, Height, false, SurfaceFormat::Color,
                                                   DepthFormat::Depth24, 0);
    try {
        device_.SetRenderTarget(target.get());
        device_.Clear(ClearColor);
        primitives_.Begin(view, projection, std::nullopt);
        renderer->Begin(view, projection, Lighting);
        renderer->Effect().FogEnabled = false;
        if (single) {
            renderer->Draw(mesh, Matrix::Identity);
        } else {
            Vehicle vehicle;
            data->Apply(vehicle);
            renderer->Car(vehicle, 0.0f, primitives_, 0.0f, false);
        }
    } catch (...) {
        // The caller's target is bound again before the failed one is disposed, so the device
        // never keeps a released target. Nothing enters the cache, so a later call tries again.
        device_.SetRenderTarget(restore);
        target->Dispose();
        throw;
    }
    device_.SetRenderTarget(restore);
    // The render target itself becomes the cached picture, without a copy, once it is no longer
    // bound.
    Add(key, std::move(target));
}

// Slot 0 is the car's own picture. An id that is not cached changes nothing.
void GarageThumbnails::Invalidate(std::string_view id)
{
    const Key key{std::string(id), 0};
    if (const auto found = cache_.find(key); found != cache_.end()) {
        found->second->Dispose();
        cache_.erase(found);
    }
    recency_.remove(key);
}

std::string GarageThumbnails::Mesh(const CatalogData& data, int slot)
{
    switch (slot) {
    case 1:
        if (data.Wheels.empty()) throw InvalidOperationError("The car has no wheel mounts.");
        return data.Wheels.front().Mesh;
    case 2: return "cannon";
    case 3: return "tombstone";
    case 4: return "projectile";
    default: return "tombstone";
    }
}

BoundingBox GarageThumbnails::Bounds(const CatalogRenderer& renderer)
{
    const CatalogData& data = renderer.Data();
    BoundingBox box = renderer.MeshBounds("body");
    box = BoundingBox::CreateMerged(
        box, Transform(renderer.MeshBounds("cannon"), Matrix::CreateTranslation(data.WeaponPoint)));
    for (const WheelMount& wheel : data.Wheels)
        box = BoundingBox::CreateMerged(box, Transform(renderer.MeshBounds(wheel.Mesh), wheel.Transform(0.0f, 0.0f)));
    return box;
}

// Each corner needs its sideways or vertical offset divided by the view's slope, plus its offset
// towards the camera; the most demanding corner decides. For a box from -1 to 1 on each axis, seen
// along Z at 90° and aspect 1, a near corner needs 1 + 1 = 2 and a far one 1 - 1 = 0, so margin
// 1.08 gives 2.16.
float GarageThumbnails::FitDistance(const BoundingBox& box, Vector3 direction, float aspect, float fieldOfView,
                                    float margin)
{
    const Vector3 centre = (box.Min + box.Max) * 0.5f;
    // The direction must have unit length and must not be parallel to Up, where the cross product
    // vanishes and leaves no right axis.
    const Vector3 right = Vector3::Normalize(Vector3::Cross(Vector3::Up, direction));
    const Vector3 up = Vector3::Cross(direction, right);
    const float h = std::tan(fieldOfView / 2.0f);
    float largest = -std::numeric_limits<float>::infinity();
    for (const Vector3& corner : box.GetCorners()) {
        const Vector3 r = corner - centre;
        const float value =
            std::max(std::abs(Vector3::Dot(r, right)) / (h * aspect), std::abs(Vector3::Dot(r, up)) / h) +
            Vector3::Dot(r, direction);
        largest = std::max(largest, value);
    }
    return std::max(largest * margin, 0.1f);
}

BoundingBox GarageThumbnails::Transform(const BoundingBox& box, const Matrix& matrix)
{
    // All eight corners are moved because a rotation can make any of them an extreme. The new box
    // is axis-aligned again and may be looser than the mesh inside.
    std::array<Vector3, BoundingBox::CornerCount> corners = box.GetCorners();
    for (Vector3& corner : corners) corner = Vector3::Transform(corner, matrix);
    return BoundingBox::CreateFromPoints(corners);
}

void GarageThumbnails::Dispose()
{
    for (auto& [key, texture] : cache_) texture->Dispose();
    cache_.clear();
    recency_.clear();
}

} // namespace kitmoor

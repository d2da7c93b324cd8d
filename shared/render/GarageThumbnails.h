#pragma once

#include "framework/math/BoundingBox.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"

#include <compare>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kitmoor {

class CatalogData;
class CatalogRenderer;
class GarageCatalog;
class GraphicsDevice;
class PrimitiveRenderer;
class RenderTarget2D;
class Texture2D;

// The small pictures of catalog items in lists and pickers: a PNG when one exists, else rendered off
// screen at most one per frame, kept in a small least-recently-used cache.
class GarageThumbnails {
public:
    // An item by its id and garage slot (0 vehicle … 7 engine).
    struct Key {
        std::string Id;
        int Slot = 0;

        auto operator<=>(const Key&) const = default;
    };

    static constexpr std::size_t CacheLimit = 32;
    static constexpr int Width = 200;
    static constexpr int Height = 136;
    static constexpr Color ClearColor{36, 29, 55};
    static constexpr float FieldOfView = 0.6632251f; // 38°
    static constexpr float Aspect = 1.470588f;
    static constexpr float Margin = 1.08f;
    static constexpr float NearPlane = 0.01f;
    // The garage lights its cars as the game does, and so does every picture of the catalog.
    static constexpr std::string_view Lighting = "living";

    // The catalog and the primitive renderer must outlive this object.
    GarageThumbnails(GraphicsDevice& device, const GarageCatalog& catalog, PrimitiveRenderer& primitives,
                     bool fileLookup);
    ~GarageThumbnails();
    GarageThumbnails(const GarageThumbnails&) = delete;
    GarageThumbnails& operator=(const GarageThumbnails&) = delete;

    // The shipped file name: "<slot>-<16 hex digits of the id's SHA-256>.png".
    static std::string FileName(int slot, std::string_view id);
    // The cached or stored picture, or null until PrepareOne has rendered one. A hit becomes the
    // most recent entry.
    Texture2D* Get(int slot, std::string_view id);
    // Renders the first visible item that has no picture, then binds the restore target again.
    void PrepareOne(std::span<const Key> visible, RenderTarget2D* restore);
    // Drops the cached picture of that car; other slots of the id stay.
    void Invalidate(std::string_view id);
    std::size_t Count() const { return cache_.size(); }

    // The mesh key that stands for an item of the slot.
    static std::string Mesh(const CatalogData& data, int slot);
    // The box of a whole car: body, cannon at the weapon point and the wheels at rest.
    static BoundingBox Bounds(const CatalogRenderer& renderer);
    // The camera distance along the direction (subject towards camera) that frames the box.
    static float FitDistance(const BoundingBox& box, Vector3 direction, float aspect, float fieldOfView, float margin);
    // The box around the box's corners carried through the matrix.
    static BoundingBox Transform(const BoundingBox& box, const Matrix& matrix);

    // Releases every cached picture; the object stays usable.
    void Dispose();

private:
    void Add(Key key, std::unique_ptr<Texture2D> texture);
    void Touch(const Key& key);

    GraphicsDevice& device_;
    const GarageCatalog& catalog_;
    PrimitiveRenderer& primitives_;
    bool fileLookup_;
    std::map<Key, std::unique_ptr<Texture2D>> cache_;
    // Least recently used first.
    std::list<Key> recency_;
};

} // namespace kitmoor

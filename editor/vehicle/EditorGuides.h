#pragma once

#include "framework/graphics/VertexTypes.h"
#include "framework/math/BoundingBox.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/AxleCalibration.h"

#include <array>
#include <functional>
#include <memory>
#include <span>

namespace kitmoor {

class BasicEffect;
class CatalogData;
class GraphicsDevice;
struct BodyCalibration;
struct InteriorBox;
struct InteriorCalibration;

// What the calibration guides show of a composed car.
struct CarGuides {
    Vector3 ColliderSize;
    Vector3 ColliderOffset;
    AxleCalibration Front;
    AxleCalibration Rear;
    Vector3 WeaponPoint;
    Vector3 NitroPoint;

    static CarGuides Of(const CatalogData& data);
};

// The studio's line renderer: guides go into one fixed vertex array reused every frame and are
// drawn as user-memory line lists whenever it would fill up and at each Flush.
class EditorGuides final {
public:
    static constexpr int Capacity = 8192;
    // The grid flushes from this count on, so its next two lines always fit.
    static constexpr int GridFlush = 8101;

    // Draws the vertices as a line list; the window's form sets the effect and states.
    using LineSink = std::function<void(std::span<const VertexPositionColor>, const Matrix& view,
                                        const Matrix& projection, bool through)>;

    explicit EditorGuides(GraphicsDevice& device);
    // A sink of its own, for a headless run.
    explicit EditorGuides(LineSink sink);
    ~EditorGuides();
    EditorGuides(const EditorGuides&) = delete;
    EditorGuides& operator=(const EditorGuides&) = delete;

    int Count() const { return count_; }

    // A full array drops the line: the callers flush long before.
    void Line(Color color, Vector3 a, Vector3 b);
    void Circle(Color color, Vector3 centre, float radius, Vector3 axisA, Vector3 axisB);
    void Box(Color color, Vector3 min, Vector3 max);
    void Flush(const Matrix& view, const Matrix& projection, bool through);
    void Grid(const Matrix& view, const Matrix& projection);
    void Draw(const Matrix& view, const Matrix& projection, const CatalogData& data, const BoundingBox& body,
              bool collider, bool guides, bool through);
    void Draw(const Matrix& view, const Matrix& projection, const CarGuides& car, const BoundingBox& body,
              bool collider, bool guides, bool through);
    void Interior(const Matrix& view, const Matrix& projection, const InteriorBox& box,
                  const InteriorCalibration& interiors, const BodyCalibration& body);
    void Dispose();

private:
    void Axle(Color color, float track, float height, float z, float radius, float width);
    void Mount(Color color, Vector3 at, float direction);
    void EdgesOf(Color color, const std::array<Vector3, 8>& corners);

    GraphicsDevice* device_ = nullptr;
    std::unique_ptr<BasicEffect> effect_;
    LineSink sink_;
    std::array<VertexPositionColor, Capacity> vertices_{};
    int count_ = 0;
};

} // namespace kitmoor

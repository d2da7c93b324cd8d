/*
 * Builds colored line lists for the ground grid, the car's calibration guides and an interior box
 * with its axes. The shapes all end in Line, which appends two vertices to one shared array, and
 * Flush hands the filled part to the sink and marks the array empty. Grid discards what was
 * pending, while Draw and Interior add to it, so lines placed before them go out in the same batch
 * with the same matrices. With a graphics device the sink draws through the effect; otherwise the
 * caller's sink receives the same vertices.
 */
#include "editor/vehicle/EditorGuides.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/PrimitiveType.h"
#include "shared/catalog/BodyCalibration.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/InteriorBox.h"
#include "shared/catalog/InteriorCalibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kitmoor {

namespace {

// One segment spans 5 degrees, so a circle takes 144 of the array's vertices.
constexpr int CircleSegments = 72;
// The framework's corner order: the near face (z = max) first, then the far one.
constexpr std::array<std::array<int, 2>, 12> Edges{
    {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};

constexpr Color GridColor{116, 111, 151};
constexpr Color ColliderColor{248, 108, 158};
constexpr Color FrontAxleColor{255, 218, 97};
constexpr Color RearAxleColor{86, 211, 225};
constexpr Color WheelBoxColor{133, 206, 218};
constexpr Color CannonColor{255, 203, 96};
constexpr Color NitroColor{65, 221, 231};
constexpr Color RulerColor{110, 204, 227};
constexpr Color BodyTopColor{255, 216, 65};
constexpr Color ColliderTopColor{249, 104, 160};
constexpr Color InteriorColor{0x39, 0xD9, 0xEE};
constexpr Color GizmoX{249, 125, 151};
constexpr Color GizmoY{114, 222, 168};
constexpr Color GizmoZ{88, 189, 247};

} // namespace

EditorGuides::EditorGuides(GraphicsDevice& device) : device_(&device), effect_(std::make_unique<BasicEffect>(device))
{
    effect_->VertexColorEnabled = true;
    // The sink captures this, so the object must stay where it was built; the deleted copy
    // operations, which also rule out moves, ensure that.
    sink_ = [this](std::span<const VertexPositionColor> lines, const Matrix& view, const Matrix& projection,
                   bool through) {
        GraphicsDevice& g = *device_;
        effect_->World = Matrix::Identity;
        effect_->View = view;
        effect_->Projection = projection;
        g.BlendState = BlendState::AlphaBlend;
        // With through set, depth is ignored and the guides show over the car. Otherwise they are
        // hidden behind nearer surfaces but write no depth themselves.
        g.DepthStencilState = through ? DepthStencilState::None : DepthStencilState::DepthRead;
        g.RasterizerState = RasterizerState::CullNone;
        for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
            pass.Apply();
            g.DrawUserPrimitives(PrimitiveType::LineList, lines.data(), 0, static_cast<int>(lines.size() / 2));
        }
    };
}

EditorGuides::EditorGuides(LineSink sink) : sink_(std::move(sink)) {}

EditorGuides::~EditorGuides() = default;

void EditorGuides::Line(Color color, Vector3 a, Vector3 b)
{
    // Tests room for both ends at once, so the array never holds half a line and the sink can take
    // the vertex count divided by two as its line count.
    if (count_ + 2 > Capacity) return;
    vertices_[count_++] = VertexPositionColor(a, color);
    vertices_[count_++] = VertexPositionColor(b, color);
}

void EditorGuides::Circle(Color color, Vector3 centre, float radius, Vector3 axisA, Vector3 axisB)
{
    auto point = [&](int k) {
        const float theta = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / CircleSegments;
        // The two axes must be perpendicular unit vectors, or the outline turns into an ellipse or
        // a skewed curve.
        return centre + (axisA * std::cos(theta) + axisB * std::sin(theta)) * radius;
    };
    // The last segment ends at k = 72, a full turn, which closes the outline on its first point up
    // to float rounding.
    for (int k = 0; k < CircleSegments; ++k) Line(color, point(k), point(k + 1));
}

void EditorGuides::EdgesOf(Color color, const std::array<Vector3, 8>& corners)
{
    // Only the order of the corners matters, not their alignment, so Interior can pass corners it
    // has already turned and scaled.
    for (const auto& edge : Edges) Line(color, corners[edge[0]], corners[edge[1]]);
}

void EditorGuides::Box(Color color, Vector3 min, Vector3 max) { EdgesOf(color, BoundingBox(min, max).GetCorners()); }

void EditorGuides::Flush(const Matrix& view, const Matrix& projection, bool through)
{
    if (count_ == 0) return;
    const int count = count_;
    // Emptied before the sink runs, so the lines are not sent again even if it throws. The span
    // still points into the shared array: a sink has to use it before returning, as the next Line
    // overwrites it.
    count_ = 0;
    if (sink_) sink_(std::span<const VertexPositionColor>(vertices_.data(), count), view, projection, through);
}

void EditorGuides::Grid(const Matrix& view, const Matrix& projection)
{
    count_ = 0;
    constexpr float Cell = 0.15f;
    constexpr float Height = -0.003f;
    // Draws 49 lines each way, from -3.6 to 3.6, cut into 48 pieces so that each piece can have
    // its own fade. That makes 49 * 48 * 4 = 9408 vertices, more than the array holds, hence the
    // flush inside the loop.
    for (int i = -24; i <= 24; ++i) {
        for (int j = -24; j <= 23; ++j) {
            // Fades with the distance from the center, counted in cells: 1 at the middle, about
            // 0.11 at i = 24, j = 0, and clamped to 0 in the corners, where the distance is near
            // 34.
            const float a = std::clamp(1.0f - std::sqrt(static_cast<float>(i * i + j * j)) / 27.0f, 0.0f, 1.0f);
            const Color color = GridColor * (0.22f * a);
            const float fi = Cell * static_cast<float>(i);
            const float fj = Cell * static_cast<float>(j);
            const float fk = Cell * static_cast<float>(j + 1);
            Line(color, {fi, Height, fj}, {fi, Height, fk});
            // The same piece with X and Z swapped, so one pass yields both directions.
            Line(color, {fj, Height, fi}, {fk, Height, fi});
            if (count_ >= GridFlush) Flush(view, projection, false);
        }
    }
    Flush(view, projection, false);
}

void EditorGuides::Axle(Color color, float track, float height, float z, float radius, float width)
{
    Line(color, {-track / 2.0f, height, z}, {track / 2.0f, height, z});
    for (const float s : {-1.0f, 1.0f}) {
        const float x = s * track / 2.0f;
        // The circle lies in the YZ plane because the wheels turn about the X axis.
        Circle(color, {x, height, z}, radius, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        Box(WheelBoxColor * 0.22f, {x - width / 2.0f, height - radius, z - radius},
            {x + width / 2.0f, height + radius, z + radius});
    }
}

// An arrow along Z with a crossbar at its base; direction is 1 or -1. From Z = 0 with -1, the tip
// is at -0.3 and the head's barbs end at -0.235.
void EditorGuides::Mount(Color color, Vector3 at, float direction)
{
    const Vector3 tip{at.X, at.Y, at.Z + 0.3f * direction};
    Line(color, at, tip);
    const float back = at.Z + 0.3f * direction - 0.065f * direction;
    Line(color, tip, {at.X + 0.035f, at.Y, back});
    Line(color, tip, {at.X - 0.035f, at.Y, back});
    Line(color, {at.X - 0.035f, at.Y, at.Z}, {at.X + 0.035f, at.Y, at.Z});
}

CarGuides CarGuides::Of(const CatalogData& data)
{
    // The values are matched by position. Both vector pairs and the two axles share a type, so a
    // swapped pair would still compile and draw the guides in the wrong place.
    return {data.ColliderSize, data.ColliderOffset, data.Front, data.Rear, data.WeaponPoint, data.NitroPoint};
}

void EditorGuides::Draw(const Matrix& view, const Matrix& projection, const CatalogData& data, const BoundingBox& body,
                        bool collider, bool guides, bool through)
{
    Draw(view, projection, CarGuides::Of(data), body, collider, guides, through);
}

void EditorGuides::Draw(const Matrix& view, const Matrix& projection, const CarGuides& data, const BoundingBox& body,
                        bool collider, bool guides, bool through)
{
    const Vector3 size = data.ColliderSize;
    const Vector3 centre = data.ColliderOffset;
    if (collider) Box(ColliderColor * 0.48f, centre - size * 0.5f, centre + size * 0.5f);
    if (guides) {
        for (const AxleCalibration* axle : {&data.Front, &data.Rear}) {
            // The color is chosen by address, which works because the loop walks pointers to the
            // axles and not copies.
            const Color color = (axle == &data.Front ? FrontAxleColor : RearAxleColor) * 0.56f;
            Axle(color, axle->Track, axle->Height, axle->Z, axle->Radius, axle->Width);
        }
        Mount(CannonColor * 0.7f, data.WeaponPoint, -1.0f);
        Mount(NitroColor * 0.7f, data.NitroPoint, 1.0f);
        // The ruler stands just outside the body's corner at the largest X and Z, so the body does
        // not cover its marks.
        const float a = body.Max.X + 0.2f;
        const float b = body.Max.Z + 0.08f;
        const float bodyTop = body.Max.Y;
        const float colliderTop = centre.Y + size.Y / 2.0f;
        const float top = std::max(bodyTop, colliderTop) + 0.1f;
        const Color ruler = RulerColor * 0.6f;
        Line(ruler, {a, 0.0f, b}, {a, top, b});
        // Heights come from k * 0.1 and not from a running sum, so rounding does not build up: a
        // top of 0.75 gives eight ticks, 0 to 0.7. The negated test also ends the loop if top is
        // not a number.
        for (int k = 0;; ++k) {
            const float h = static_cast<float>(k) * 0.1f;
            if (!(h <= top)) break;
            Line(ruler, {a - 0.025f, h, b}, {a + 0.025f, h, b});
        }
        Line(BodyTopColor * 0.7f, {a - 0.065f, bodyTop, b}, {a + 0.065f, bodyTop, b});
        Line(ColliderTopColor * 0.7f, {a - 0.065f, colliderTop, b}, {a + 0.065f, colliderTop, b});
    }
    Flush(view, projection, through);
}

void EditorGuides::Interior(const Matrix& view, const Matrix& projection, const InteriorBox& box,
                            const InteriorCalibration& interiors, const BodyCalibration& body)
{
    const Matrix placement = interiors.Mount * body.Transform();
    // The unit cube takes the box's own transform first, then the interior mount, then the body;
    // another order would move the box off the car's interior.
    const Matrix world = box.Transform() * placement;
    auto corners = BoundingBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}).GetCorners();
    for (Vector3& corner : corners) corner = Vector3::Transform(corner, world);
    EdgesOf(InteriorColor, corners);

    const Vector3 origin = Vector3::Transform(box.Position, placement);
    // The arrows are 0.3 of the placed box's diagonal, with a minimum that keeps them visible on
    // tiny boxes. A size of (0.2, 0.2, 0.1) under an identity placement has a diagonal of 0.3 and
    // gives 0.09.
    const float length = std::max(0.3f * Vector3::TransformNormal(box.Size, placement).Length(), 0.08f);
    const std::array<std::pair<Vector3, Color>, 3> axes{
        {{{1.0f, 0.0f, 0.0f}, GizmoX}, {{0.0f, 1.0f, 0.0f}, GizmoY}, {{0.0f, 0.0f, 1.0f}, GizmoZ}}};
    for (const auto& [axis, color] : axes) {
        // The axes go through the placement but not the box's own transform, so the arrows show
        // the directions of the mount even when the box is turned. Normalizing removes the
        // placement's scale.
        const Vector3 n = Vector3::Normalize(Vector3::TransformNormal(axis, placement));
        const Vector3 tip = origin + n * length;
        Line(color, origin, tip);
        // The cross product shrinks to zero when both vectors are nearly parallel and could not be
        // normalized, so an almost vertical arrow uses Z in place of Y.
        const Vector3 other = std::abs(n.Y) > 0.9f ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f);
        const Vector3 side = Vector3::Normalize(Vector3::Cross(n, other)) * length * 0.12f;
        Line(color, tip, tip - n * length * 0.2f + side);
        Line(color, tip, tip - n * length * 0.2f - side);
    }
    Flush(view, projection, true);
}

// Call this after the last drawing: the device sink works through the effect released here.
void EditorGuides::Dispose() { effect_.reset(); }

} // namespace kitmoor

#pragma once

#include "framework/graphics/VertexTypes.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/CatalogVertex.h"

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kitmoor {

class Arena;
class BasicEffect;
class GraphicsDevice;
class Vehicle;

// Draws what is made of a few built-in meshes: scaled cubes and cylinders, blob shadows, platforms,
// collider outlines, the chase spyre and the practice arena. Meshes are client-side triangle lists
// whose vertex colours carry a fixed shading, so they look shaded without lighting.
class PrimitiveRenderer {
public:
    using Vertices = std::vector<VertexPositionColor>;

    static constexpr int CylinderSegments = 18;
    static constexpr int ShadowSectors = 48;
    static constexpr Color DefaultFogColor{67, 95, 116};
    static constexpr float DefaultFogStart = 42.0f;
    static constexpr float DefaultFogEnd = 105.0f;

    explicit PrimitiveRenderer(GraphicsDevice& device);
    ~PrimitiveRenderer();
    PrimitiveRenderer(const PrimitiveRenderer&) = delete;
    PrimitiveRenderer& operator=(const PrimitiveRenderer&) = delete;

    const Vertices Cube;
    const Vertices Cylinder;
    const Vertices ChaseSpyre;

    // Depth test and write, opaque, no culling, the camera, and the map's fog (defaults without one).
    // Lighting is left alone.
    void Begin(const Matrix& view, const Matrix& projection, std::optional<std::string_view> mapId);
    // The vertices' shading times the colour's RGB.
    void Mesh(const Vertices& vertices, const Matrix& world, Color color);
    // The cylinder stood upright on its axis.
    void Platform(Vector3 position, float radius, float height, Color color);
    // Solid to 58 % of its radius, fading to nothing at the rim; size.Y is not used.
    void SoftShadow(Vector3 centre, Vector3 size, float yaw, float alpha);
    // The twelve edges of the car's collider box, in magenta.
    void Collider(const Vehicle& vehicle);
    // The practice arena lit by the scene's light rig ("living" for the game light), without fog.
    void CalibrationArena(const kitmoor::Arena& arena, const Matrix& view, const Matrix& projection, bool gameLight);
    // The practice arena with the unlit effect.
    void Arena(const kitmoor::Arena& arena);

    static Vertices MakeCube();
    static Vertices MakeCylinder(int segments);
    static Vertices MakeChaseSpyre();
    // The corners of the unit cube's face with that outward axis normal, counter-clockwise seen
    // from outside.
    static std::array<Vector3, 4> FaceCorners(Vector3 normal);

    void Dispose();

private:
    GraphicsDevice& device_;
    std::unique_ptr<BasicEffect> effect_;
    std::unique_ptr<BasicEffect> litEffect_;
    std::vector<CatalogVertex> litCube_;
    Vertices shadow_;
    bool litArena_ = false;
};

} // namespace kitmoor

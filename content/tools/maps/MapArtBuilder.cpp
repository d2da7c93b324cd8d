/*
 * Turns a physics world and a style into a folder of drawable art: binary mesh chunks, one floor
 * image, a manifest and a lighting file. Plain maps get a floor, walls, obstacles, ramps and
 * trampolines; void maps get rock below and around their platforms. Shapes are gathered as meshes
 * made of separate quads, and each mesh is then written twice, once to be lit and once with the
 * light already in its vertex colours. The manifest text has to be finished before the lighting
 * file is built, because the lighting file carries its hash.
 */
#include "content/tools/maps/MapArtBuilder.h"

#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonNode.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace kitmoor {

namespace {

using Rgb = MapArtStyle::Rgb;

// Pixels on each side of the square floor image. The plank sizes in FloorTexture (16 high, 48
// long, shifted by 24) are written out as plain numbers, so a change here changes how many planks
// fit.
constexpr int TextureSide = 64;
// Metres of floor one texture repeat covers.
constexpr float TextureSpan = 8.0f;
// Floor chunks are squares of this many metres, split into cells of two.
constexpr float FloorChunk = 16.0f;
// Baked light is stored per vertex, so the cell size decides how finely the floor can darken
// around an obstacle. A full chunk has 8 by 8 cells, which makes 256 vertices.
constexpr float FloorCell = 2.0f;
// Each segment adds two quads, so one cylinder costs 160 vertices and 80 triangles.
constexpr int CylinderSegments = 20;
// Chunk indices are 16 bits wide and can address 65536 vertices at most; the limit stays below
// that.
constexpr std::size_t MaxChunkVertices = 60000;

// ChunkBytes writes these fields one by one as 36 bytes, eight floats and four colour bytes. A new
// field must be added there too, and it changes the format for whatever reads the chunks.
struct ArtVertex {
    Vector3 Position;
    Vector3 Normal;
    float U = 0.0f;
    float V = 0.0f;
    std::array<std::uint8_t, 4> Color{255, 255, 255, 255};
};

// One source mesh, written as one chunk.
struct ArtMesh {
    // Becomes the chunk's file name and its entry in the manifest's objects, so it must be unique
    // within a map: a second mesh of the same name would overwrite the first one's files.
    std::string Name;
    // Index into the manifest's texture list, which holds a single entry, so 0 is the floor image.
    // Meshes that get their look from vertex colours alone keep -1.
    int Texture = -1;
    std::vector<ArtVertex> Vertices;
    std::vector<std::uint16_t> Indices;

    // Corners must go round the edge of the face, since the two triangles share the diagonal from
    // corner 0 to corner 2. Vertices are not shared between quads, which lets neighbouring faces
    // have their own normals and colours.
    void Quad(const std::array<Vector3, 4>& corners, Vector3 normal, Rgb color, float uvScale = 0.0f)
    {
        // The cast wraps once a mesh has more than 65535 vertices. Such a mesh never reaches a
        // file, because WriteChunk refuses it by its vertex count first.
        const std::uint16_t base = static_cast<std::uint16_t>(Vertices.size());
        for (const Vector3& p : corners) {
            ArtVertex v;
            v.Position = p;
            v.Normal = normal;
            // Side faces take their texture along the face, floors and tops across the ground.
            const bool flat = std::fabs(normal.Y) > 0.5f;
            // One of X and Z is constant on a side face parallel to an axis, so their sum still
            // advances one unit per metre along it. With a scale of 1/8, a face from X = 0 to X =
            // 8 spans exactly one repeat. A scale of 0 leaves both coordinates at 0.
            v.U = uvScale * (flat ? p.X : p.X + p.Z);
            v.V = uvScale * (flat ? p.Z : -p.Y);
            v.Color = {color[0], color[1], color[2], 255};
            Vertices.push_back(v);
        }
        for (const int i : {0, 1, 2, 0, 2, 3}) Indices.push_back(static_cast<std::uint16_t>(base + i));
    }

    // Needs min to be below max on each axis, as the corner order and the fixed normals assume it.
    // Without the bottom face a box has 20 vertices, with it 24.
    void Box(Vector3 min, Vector3 max, Rgb color, bool bottom = false, float uvScale = 0.0f)
    {
        Quad({Vector3(min.X, max.Y, min.Z), Vector3(min.X, max.Y, max.Z), Vector3(max.X, max.Y, max.Z), Vector3(max.X, max.Y, min.Z)},
             {0, 1, 0}, color, uvScale);
        Quad({Vector3(min.X, min.Y, max.Z), Vector3(max.X, min.Y, max.Z), Vector3(max.X, max.Y, max.Z), Vector3(min.X, max.Y, max.Z)},
             {0, 0, 1}, color, uvScale);
        Quad({Vector3(max.X, min.Y, min.Z), Vector3(min.X, min.Y, min.Z), Vector3(min.X, max.Y, min.Z), Vector3(max.X, max.Y, min.Z)},
             {0, 0, -1}, color, uvScale);
        Quad({Vector3(max.X, min.Y, max.Z), Vector3(max.X, min.Y, min.Z), Vector3(max.X, max.Y, min.Z), Vector3(max.X, max.Y, max.Z)},
             {1, 0, 0}, color, uvScale);
        Quad({Vector3(min.X, min.Y, min.Z), Vector3(min.X, min.Y, max.Z), Vector3(min.X, max.Y, max.Z), Vector3(min.X, max.Y, min.Z)},
             {-1, 0, 0}, color, uvScale);
        // The underside is left out unless asked for, since a box standing on the floor never
        // shows it.
        if (bottom) {
            Quad({Vector3(min.X, min.Y, min.Z), Vector3(max.X, min.Y, min.Z), Vector3(max.X, min.Y, max.Z), Vector3(min.X, min.Y, max.Z)},
                 {0, -1, 0}, color, uvScale);
        }
    }

    // An upright cylinder with a top cap; the two radii let it taper.
    void Cylinder(float x, float z, float bottomRadius, float topRadius, float y0, float y1, Rgb color, float uvScale = 0.0f)
    {
        // Neighbouring segments compute their shared edge from the same formula, the end of i
        // being the start of i + 1, so the sides meet without gaps.
        for (int i = 0; i < CylinderSegments; ++i) {
            const double a0 = 2.0 * std::numbers::pi * i / CylinderSegments;
            const double a1 = 2.0 * std::numbers::pi * (i + 1) / CylinderSegments;
            const float c0 = static_cast<float>(std::cos(a0));
            const float s0 = static_cast<float>(std::sin(a0));
            const float c1 = static_cast<float>(std::cos(a1));
            const float s1 = static_cast<float>(std::sin(a1));
            // The normal points through the middle of the segment, so each side is shaded flat. It
            // stays horizontal even when the radii differ.
            const float cm = static_cast<float>(std::cos((a0 + a1) / 2.0));
            const float sm = static_cast<float>(std::sin((a0 + a1) / 2.0));
            Quad({Vector3(x + bottomRadius * c0, y0, z + bottomRadius * s0), Vector3(x + bottomRadius * c1, y0, z + bottomRadius * s1),
                  Vector3(x + topRadius * c1, y1, z + topRadius * s1), Vector3(x + topRadius * c0, y1, z + topRadius * s0)},
                 {cm, 0, sm}, color, uvScale);
            // The cap is a fan of triangles passed through Quad: the centre is given twice, so
            // triangle 0-1-2 has no area and 0-2-3 is the visible slice.
            Quad({Vector3(x, y1, z), Vector3(x, y1, z), Vector3(x + topRadius * c1, y1, z + topRadius * s1),
                  Vector3(x + topRadius * c0, y1, z + topRadius * s0)},
                 {0, 1, 0}, color, uvScale);
        }
    }
};

// Deterministic texture noise in [0, 1).
double Noise(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    // The unsigned arithmetic wraps by definition, so the same three inputs give the same value on
    // every platform. Callers use a different seed for each purpose to keep their patterns apart.
    std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // Keeps 24 bits and divides by 2 to the power of 24, so the largest result is 16777215 /
    // 16777216 and 1.0 is never reached.
    return static_cast<double>(h & 0xFFFFFFu) / 16777216.0;
}

// Rounds before it clamps, so results outside a byte saturate instead of wrapping: 216.75 becomes
// 217, 270 becomes 255 and -3 becomes 0.
std::uint8_t Channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// A small tiling image of the kind's pattern in the two colours.
std::vector<std::uint8_t> FloorTexture(const std::string& kind, Rgb base, Rgb line)
{
    std::vector<std::uint8_t> pixels;
    pixels.reserve(TextureSide * TextureSide * 4);
    for (int y = 0; y < TextureSide; ++y) {
        for (int x = 0; x < TextureSide; ++x) {
            // Mix runs from the base colour at 0 to the line colour at 1; shade then brightens or
            // darkens the blend.
            double mix = 0.0;
            double shade = 1.0;
            // Four planks of 16 rows each. Odd planks are shifted by 24 pixels, so their end seam
            // falls at x = 24 while even planks have theirs at x = 0 and x = 48.
            if (kind == "planks") {
                const int plank = y / 16;
                const int offset = (plank % 2) * 24;
                const bool seam = y % 16 == 0 || (x + offset) % 48 == 0;
                mix = seam ? 1.0 : 0.25 * Noise(static_cast<std::uint32_t>(x / 6), static_cast<std::uint32_t>(y), 11);
                // The noise is taken per board, not per pixel, so a whole board shares one shade
                // between 0.92 and 1.08.
                shade = 0.92 + 0.16 * Noise(static_cast<std::uint32_t>(plank), static_cast<std::uint32_t>((x + offset) / 48), 5);
            } else if (kind == "carpet") {
                mix = Noise(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 23);
                shade = 0.95 + 0.1 * Noise(static_cast<std::uint32_t>(x / 8), static_cast<std::uint32_t>(y / 8), 29);
            } else if (kind == "grass") {
                // Dividing y by 3 makes each speck three pixels tall, like a blade. The threshold
                // turns roughly three pixels in ten fully to the line colour and leaves the others
                // at the base.
                mix = Noise(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y / 3), 37) > 0.7 ? 1.0 : 0.0;
                shade = 0.9 + 0.2 * Noise(static_cast<std::uint32_t>(x / 16), static_cast<std::uint32_t>(y / 16), 41);
            } else {
                // Any kind without a branch of its own lands here, "rock" included, so a misspelt
                // name gives this pattern and no error. Blotches are 4 pixels wide, with a strong
                // grain from 0.7 to 1.2 on top.
                mix = Noise(static_cast<std::uint32_t>(x / 4), static_cast<std::uint32_t>(y / 4), 53);
                shade = 0.7 + 0.5 * Noise(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 59);
            }
            for (int c = 0; c < 3; ++c) pixels.push_back(Channel(shade * (base[c] + (line[c] - base[c]) * mix)));
            pixels.push_back(255);
        }
    }
    return ImageCodec::EncodePng(pixels.data(), TextureSide, TextureSide);
}

Rgb Scale(Rgb color, float factor)
{
    return {Channel(color[0] * factor), Channel(color[1] * factor), Channel(color[2] * factor)};
}

void Floor(std::vector<ArtMesh>& meshes, const PhysicsWorld& world, Rgb color)
{
    // The world is centred on the origin, so the floor runs from minus half to plus half of each
    // size.
    const float x0 = -world.Width / 2.0f;
    const float z0 = -world.Depth / 2.0f;
    // Rounds up so that a partial chunk covers the rest. A width of 40 gives 3 columns: -20 to -4,
    // -4 to 12, and a last one cut at 20.
    const int columns = static_cast<int>(std::ceil(world.Width / FloorChunk));
    const int rows = static_cast<int>(std::ceil(world.Depth / FloorChunk));
    const float y = world.GroundHeight;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            ArtMesh mesh;
            mesh.Name = "floor-" + std::to_string(column) + "-" + std::to_string(row);
            mesh.Texture = 0;
            const float cx0 = x0 + column * FloorChunk;
            const float cz0 = z0 + row * FloorChunk;
            const float cx1 = std::min(cx0 + FloorChunk, world.Width / 2.0f);
            const float cz1 = std::min(cz0 + FloorChunk, world.Depth / 2.0f);
            for (float z = cz0; z < cz1; z += FloorCell) {
                for (float x = cx0; x < cx1; x += FloorCell) {
                    // Cells at the far edge are cut to the chunk's end, so the floor never reaches
                    // beyond the world when a size is no multiple of the cell.
                    const float xe = std::min(x + FloorCell, cx1);
                    const float ze = std::min(z + FloorCell, cz1);
                    mesh.Quad({Vector3(x, y, z), Vector3(x, y, ze), Vector3(xe, y, ze), Vector3(xe, y, z)}, {0, 1, 0}, color,
                              1.0f / TextureSpan);
                }
            }
            meshes.push_back(std::move(mesh));
        }
    }
}

void Ramp(ArtMesh& mesh, const kitmoor::Ramp& ramp, float ground, Rgb color)
{
    // Builds the wedge in local coordinates and turns each corner into the world. The underside is
    // left out. At RotationY 0 the low edge is at larger Z, and driving toward smaller Z goes
    // uphill.
    const float c = std::cos(ramp.RotationY);
    const float s = std::sin(ramp.RotationY);
    // Local x across, local z along; the surface is 0 at local +z and Height at local -z.
    const auto at = [&](float lx, float lz, float h) {
        return Vector3(ramp.X + lx * c - lz * s, ground + h, ramp.Z + lx * s + lz * c);
    };
    const float w = ramp.Width / 2.0f;
    const float d = ramp.Depth / 2.0f;
    const float slope = std::sqrt(ramp.Height * ramp.Height + ramp.Depth * ramp.Depth);
    // The unit normal of the slope leans toward the low end. A ramp 3 high and 4 deep has a slope
    // length of 5, which gives (0, 0.8, 0.6) before it is turned.
    const Vector3 up(-s * (ramp.Height / slope), ramp.Depth / slope, c * (ramp.Height / slope));
    mesh.Quad({at(-w, -d, ramp.Height), at(-w, d, 0), at(w, d, 0), at(w, -d, ramp.Height)}, up, color);
    mesh.Quad({at(w, -d, 0), at(-w, -d, 0), at(-w, -d, ramp.Height), at(w, -d, ramp.Height)}, Vector3(s, 0, -c), Scale(color, 0.85f));
    // The sides are triangles, so the corner at the low end is passed twice and one of the quad's
    // two triangles has no area. The darker tints set the sides apart from the driving surface.
    mesh.Quad({at(-w, -d, 0), at(-w, d, 0), at(-w, d, 0), at(-w, -d, ramp.Height)}, Vector3(-c, 0, -s), Scale(color, 0.9f));
    mesh.Quad({at(w, d, 0), at(w, -d, 0), at(w, -d, ramp.Height), at(w, d, 0)}, Vector3(c, 0, s), Scale(color, 0.9f));
}

std::vector<ArtMesh> PlainMeshes(const PhysicsWorld& world, const MapArtStyle& style)
{
    std::vector<ArtMesh> meshes;
    // White leaves the colouring to the floor texture.
    Floor(meshes, world, {255, 255, 255});
    // Walls stand just outside the drivable area, where the edge stops the cars.
    ArtMesh walls;
    walls.Name = "walls";
    const float w = world.Width / 2.0f;
    const float d = world.Depth / 2.0f;
    const float g = world.GroundHeight;
    const float height = style.FloorTexture == "grass" ? 1.4f : 6.0f;
    // These two walls run the full width plus both corners, and the next two fit between them, so
    // no two walls overlap. All are 0.6 thick with their inner face exactly on the world's edge.
    walls.Box({-w - 0.6f, g, -d - 0.6f}, {w + 0.6f, g + height, -d}, style.Trim);
    walls.Box({-w - 0.6f, g, d}, {w + 0.6f, g + height, d + 0.6f}, style.Trim);
    walls.Box({-w - 0.6f, g, -d}, {-w, g + height, d}, style.Trim);
    walls.Box({w, g, -d}, {w + 0.6f, g + height, d}, style.Trim);
    meshes.push_back(std::move(walls));
    for (std::size_t i = 0; i < world.Obstacles.size(); ++i) {
        const PhysicsObstacle& obstacle = world.Obstacles[i];
        ArtMesh mesh;
        // Names and colours are looked up by the obstacle's position without a length check, so
        // the style needs one of each per obstacle, in the same order as the world.
        mesh.Name = style.ObstacleNames[i];
        if (obstacle.IsCircle) {
            mesh.Cylinder(obstacle.X, obstacle.Z, obstacle.Radius, obstacle.Radius, obstacle.Bounds.Min.Y, obstacle.Bounds.Max.Y,
                          style.ObstacleColors[i]);
        } else {
            // Only a box raised more than a centimetre above the ground can be seen from below and
            // gets its underside.
            mesh.Box(obstacle.Bounds.Min, obstacle.Bounds.Max, style.ObstacleColors[i], obstacle.Bounds.Min.Y > g + 0.01f);
        }
        meshes.push_back(std::move(mesh));
    }
    for (std::size_t i = 0; i < world.Ramps.size(); ++i) {
        ArtMesh mesh;
        mesh.Name = "ramp-" + std::to_string(i + 1);
        Ramp(mesh, world.Ramps[i], g, {214, 158, 46});
        meshes.push_back(std::move(mesh));
    }
    for (std::size_t i = 0; i < world.Trampolines.size(); ++i) {
        const Trampoline& pad = world.Trampolines[i];
        ArtMesh mesh;
        mesh.Name = "trampoline-" + std::to_string(i + 1);
        mesh.Cylinder(pad.X, pad.Z, pad.Radius, pad.Radius, g, g + pad.Height + 0.12f, {40, 44, 52});
        // The inner disc ends 0.02 above the outer one, so the two tops do not lie in the same
        // plane and flicker.
        mesh.Cylinder(pad.X, pad.Z, pad.Radius * 0.8f, pad.Radius * 0.8f, g, g + pad.Height + 0.14f, {58, 196, 226});
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

// Under each platform a tapering column of rock, and a few stones drifting in the void.
std::vector<ArtMesh> VoidMeshes(const PhysicsWorld& world, const MapArtStyle& style)
{
    // The platform tiles are not part of this art; their mesh is in the layout file. The style's
    // centres and half size must already be filled in, and without centres the list stays empty.
    std::vector<ArtMesh> meshes;
    // The rock reaches 60 percent of the way down to a ground below zero, but at least 8: ground
    // at -30 gives 18, ground at -10 would give 6 and is raised to 8.
    const float depthBelow = std::max(8.0f, -world.GroundHeight * 0.6f);
    for (std::size_t s = 0; s < style.StageCenters.size(); ++s) {
        const Vector3 c = style.StageCenters[s];
        ArtMesh column;
        column.Name = "column-" + std::to_string(s + 1);
        column.Texture = 0;
        const float top = c.Y - 0.7f;
        column.Cylinder(c.X, c.Z, style.StageHalfSize * 0.12f, style.StageHalfSize * 0.55f, top - depthBelow, top,
                        {255, 255, 255}, 1.0f / TextureSpan);
        meshes.push_back(std::move(column));
        ArtMesh stones;
        stones.Name = "stones-" + std::to_string(s + 1);
        stones.Texture = 0;
        for (std::uint32_t k = 0; k < 4; ++k) {
            // Adding noise below 1 to k keeps each stone in its own quarter of the circle, so the
            // four never bunch up. For k = 1 and noise 0.5 the angle is 135 degrees.
            const double angle = 2.0 * std::numbers::pi * (k + Noise(k, static_cast<std::uint32_t>(s), 71)) / 4.0;
            // At 1.4 to 2.4 half sizes from the centre, in the direction of the angle. The heights
            // below put a stone's centre 3 to 9 under the platform's top.
            const float reach = style.StageHalfSize * (1.4f + static_cast<float>(Noise(k, static_cast<std::uint32_t>(s), 73)));
            const float size = 0.8f + 1.4f * static_cast<float>(Noise(k, static_cast<std::uint32_t>(s), 79));
            const Vector3 p(c.X + reach * static_cast<float>(std::cos(angle)),
                            c.Y - 3.0f - 6.0f * static_cast<float>(Noise(k, static_cast<std::uint32_t>(s), 83)),
                            c.Z + reach * static_cast<float>(std::sin(angle)));
            stones.Box(p - Vector3(size, size * 0.7f, size), p + Vector3(size, size * 0.7f, size), {255, 255, 255}, true,
                       1.0f / TextureSpan);
        }
        meshes.push_back(std::move(stones));
    }
    return meshes;
}

void PutU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    // Lowest byte first whatever the machine's own byte order, so the files are the same
    // everywhere: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutF32(std::vector<std::uint8_t>& bytes, float value) { PutU32(bytes, std::bit_cast<std::uint32_t>(value)); }

std::vector<std::uint8_t> ChunkBytes(const ArtMesh& mesh)
{
    // A 12-byte header of tag, vertex count and index count, then 36 bytes per vertex and 2 per
    // index. A mesh of one quad takes 12 + 144 + 12 = 168 bytes.
    std::vector<std::uint8_t> bytes{'V', 'W', 'P', '1'};
    PutU32(bytes, static_cast<std::uint32_t>(mesh.Vertices.size()));
    PutU32(bytes, static_cast<std::uint32_t>(mesh.Indices.size()));
    for (const ArtVertex& v : mesh.Vertices) {
        for (const float f : {v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y, v.Normal.Z, v.U, v.V}) PutF32(bytes, f);
        bytes.insert(bytes.end(), v.Color.begin(), v.Color.end());
    }
    for (const std::uint16_t index : mesh.Indices) {
        bytes.push_back(static_cast<std::uint8_t>(index));
        bytes.push_back(static_cast<std::uint8_t>(index >> 8));
    }
    return bytes;
}

JsonPtr Corner(Vector3 p)
{
    JsonPtr array = JsonNode::Array();
    array->Push(p.X);
    array->Push(p.Y);
    array->Push(p.Z);
    return array;
}

JsonPtr BoundsJson(Vector3 min, Vector3 max)
{
    JsonPtr node = JsonNode::Object();
    node->Set("min", Corner(min));
    node->Set("max", Corner(max));
    return node;
}

std::pair<Vector3, Vector3> Extent(const ArtMesh& mesh)
{
    // Starting from inverted infinities lets the first vertex set both corners. A mesh without
    // vertices would return them unchanged, but WriteChunk rejects it before calling this.
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vector3 min(inf, inf, inf);
    Vector3 max(-inf, -inf, -inf);
    for (const ArtVertex& v : mesh.Vertices) {
        min = Vector3::Min(min, v.Position);
        max = Vector3::Max(max, v.Position);
    }
    return {min, max};
}

// Writes the chunk's file and returns its description.
JsonPtr WriteChunk(const std::filesystem::path& folder, const std::string& file, const ArtMesh& mesh, bool lit, int& triangles)
{
    // Checked before anything is written, so an oversized mesh cannot leave a file with wrapped
    // indices behind.
    if (mesh.Vertices.size() < 3 || mesh.Vertices.size() > MaxChunkVertices) {
        throw InvalidDataError("Map art chunk " + file + " has " + std::to_string(mesh.Vertices.size()) + " vertices");
    }
    const std::vector<std::uint8_t> bytes = ChunkBytes(mesh);
    Files::WriteAllBytes(folder / file, bytes);
    const auto [min, max] = Extent(mesh);
    const int count = static_cast<int>(mesh.Indices.size() / 3);
    // Added to the caller's running total, which therefore has to start at zero. Triangles without
    // area count as well.
    triangles += count;
    JsonPtr node = JsonNode::Object();
    node->Set("file", file);
    node->Set("texture", mesh.Texture);
    node->Set("side", 2);
    node->Set("lit", lit);
    node->Set("bounds", BoundsJson(min, max));
    node->Set("triangles", count);
    node->Set("vertices", static_cast<int>(mesh.Vertices.size()));
    // Taken over the same bytes that went to disk, so it can be compared with the file as it
    // stands.
    node->Set("sha256", Sha256::Hash(bytes));
    return node;
}

// A fixed sun and sky, with the floor darkened where it meets obstacles.
ArtMesh Baked(const ArtMesh& mesh, const PhysicsWorld& world)
{
    const Vector3 sun = Vector3::Normalize(Vector3(0.35f, 0.85f, 0.4f));
    ArtMesh baked = mesh;
    for (ArtVertex& v : baked.Vertices) {
        // No surface falls below 0.55, and one facing the sun reaches 1.0. Level ground comes to
        // about 0.93.
        float light = 0.55f + 0.45f * std::max(0.0f, Vector3::Dot(v.Normal, sun));
        // Only upward faces at ground height are darkened, so the tops of obstacles and the walls
        // keep the plain sun light.
        if (v.Normal.Y > 0.5f && std::fabs(v.Position.Y - world.GroundHeight) < 0.01f) {
            float nearest = std::numeric_limits<float>::infinity();
            for (const PhysicsObstacle& obstacle : world.Obstacles) {
                // Distance on the ground plane to the obstacle's bounding box, 0 inside it. Round
                // obstacles are measured by their square bounds too.
                const float dx = std::max({obstacle.Bounds.Min.X - v.Position.X, 0.0f, v.Position.X - obstacle.Bounds.Max.X});
                const float dz = std::max({obstacle.Bounds.Min.Z - v.Position.Z, 0.0f, v.Position.Z - obstacle.Bounds.Max.Z});
                nearest = std::min(nearest, std::sqrt(dx * dx + dz * dz));
            }
            // The factor rises from 0.7 at the obstacle to 1.0 at 2.5 metres. One metre away it is
            // 0.82, so white floor becomes 195. With no obstacles the distance stays infinite and
            // nothing is darkened.
            light *= 0.7f + 0.3f * std::min(1.0f, nearest / 2.5f);
        }
        for (int c = 0; c < 3; ++c) v.Color[c] = Channel(v.Color[c] * light);
    }
    return baked;
}

} // namespace

void MapArtBuilder::Write(const std::filesystem::path& folder, const std::string& mapId, const std::string& physicsRevision,
                          int releaseVersion, const PhysicsWorld& world, const MapArtStyle& style)
{
    // Clears the whole folder first, so chunks of pieces that were renamed or removed do not
    // linger. The folder must therefore hold nothing but this art.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::vector<ArtMesh> meshes = style.Void ? VoidMeshes(world, style) : PlainMeshes(world, style);

    const std::string textureFile = style.FloorTexture + ".png";
    const std::vector<std::uint8_t> texture = FloorTexture(style.FloorTexture, style.FloorBase, style.FloorLine);
    Files::WriteAllBytes(folder / textureFile, texture);

    JsonPtr manifest = JsonNode::Object();
    manifest->Set("schema", "vokra-spyre-map-art@1");
    manifest->Set("mapId", mapId);
    manifest->Set("physicsRevision", physicsRevision);
    JsonPtr release = JsonNode::Object();
    release->Set("version", releaseVersion);
    manifest->Set("release", std::move(release));
    JsonPtr objects = JsonNode::Array();
    for (const ArtMesh& mesh : meshes) objects->Push(mesh.Name);
    manifest->Set("objects", std::move(objects));

    int triangles = 0;
    JsonPtr chunks = JsonNode::Array();
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vector3 min(inf, inf, inf);
    Vector3 max(-inf, -inf, -inf);
    for (const ArtMesh& mesh : meshes) {
        // Must run before the totals below are stored, since each call adds to the triangle count.
        chunks->Push(WriteChunk(folder, mesh.Name + ".mesh", mesh, true, triangles));
        const auto [low, high] = Extent(mesh);
        min = Vector3::Min(min, low);
        max = Vector3::Max(max, high);
    }
    manifest->Set("triangles", triangles);
    manifest->Set("bounds", BoundsJson(min, max));
    JsonPtr textures = JsonNode::Array();
    JsonPtr entry = JsonNode::Object();
    entry->Set("file", textureFile);
    entry->Set("sha256", Sha256::Hash(texture));
    textures->Push(std::move(entry));
    manifest->Set("textures", std::move(textures));
    manifest->Set("chunks", std::move(chunks));
    const std::string manifestText = JsonWriter::Indented(manifest.get());
    Files::WriteAllText(folder / "manifest.json", manifestText);

    JsonPtr lighting = JsonNode::Object();
    lighting->Set("schema", "vokra-spyre-map-lighting@1");
    lighting->Set("version", 2);
    // Ties the lighting to this exact manifest text. Any change in the manifest, even in its
    // spacing, gives another hash, so the two files have to be written together.
    lighting->Set("sourceHash", LocalCatalogStore::Hash(manifestText));
    int bakedTriangles = 0;
    JsonPtr bakedChunks = JsonNode::Array();
    for (const ArtMesh& mesh : meshes) {
        // Baking changes colours only, so the baked chunk has the same bounds, vertices and
        // triangles as its plain twin. It is marked unlit, or the light would be applied twice.
        bakedChunks->Push(WriteChunk(folder, mesh.Name + ".baked.mesh", Baked(mesh, world), false, bakedTriangles));
    }
    lighting->Set("chunks", std::move(bakedChunks));
    lighting->Set("triangles", bakedTriangles);
    Files::WriteAllText(folder / "lighting.json", JsonWriter::Indented(lighting.get()));
}

} // namespace kitmoor

/*
 * Builds meshes from flat-shaded primitives and serialises them to bytes. Boxes, tubes and rings
 * all reduce to Triangle, which alone appends vertices, so orientation is settled in one place:
 * callers pass a point behind the face, and winding and normal are turned away from it. MeshFile
 * then writes the gathered vertices unindexed, three per triangle. The member lookup and colour
 * parsing used on the JSON sources sit here as well.
 */
#include "content/tools/runtime/RuntimeContent.h"

#include "support/Errors.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace kitmoor::content {

namespace {

constexpr double Tau = 6.283185307179586;

// Angle 0 lies on +z for the X axis and on +x for the Z axis, turning towards +y. With 4 segments,
// index 1 is the top of the circle.
Vector3 OnAxis(Axis axis, Vector3 center, float at, float radius, int index, int segments)
{
    const double angle = Tau * index / segments;
    const auto c = static_cast<float>(std::cos(angle) * radius);
    const auto s = static_cast<float>(std::sin(angle) * radius);
    if (axis == Axis::X) return {at, center.Y + s, center.Z + c};
    return {center.X + c, center.Y + s, at};
}

Vector3 AxisPoint(Axis axis, Vector3 center, float at)
{
    return axis == Axis::X ? Vector3(at, center.Y, center.Z) : Vector3(center.X, center.Y, at);
}

class ByteWriter {
public:
    void Int32(std::int32_t value)
    {
        // Bytes go out lowest first whatever the host's byte order: 1 becomes 01 00 00 00.
        const auto word = static_cast<std::uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    void Float(float value) { Int32(std::bit_cast<std::int32_t>(value)); }
    void Floats(std::initializer_list<float> values)
    {
        for (float value : values) Float(value);
    }
    std::vector<std::uint8_t> bytes;
};

} // namespace

const JsonNode& Need(const JsonNode& node, std::string_view name)
{
    const JsonNode* member = node.Get(name);
    if (!member) throw InvalidDataError("Missing source member \"" + std::string(name) + "\"");
    return *member;
}

JsonNode& Need(JsonNode& node, std::string_view name)
{
    return const_cast<JsonNode&>(Need(static_cast<const JsonNode&>(node), name));
}

Rgba ParseColor(const std::string& text)
{
    std::uint32_t value = 0;
    const char* begin = text.data() + 1;
    const char* end = text.data() + text.size();
    // The length test runs first, so from_chars only sees six characters; it stops at the first
    // non-hex one, and the pointer comparison then rejects text such as #12345g.
    if (text.size() != 7 || text[0] != '#' || std::from_chars(begin, end, value, 16).ptr != end)
        throw InvalidDataError("Not a #rrggbb colour: " + text);
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
            static_cast<float>(value & 0xFF) / 255.0f, 1.0f};
}

void MeshPart::Triangle(Vector3 a, Vector3 b, Vector3 c, Vector3 inside, Rgba color)
{
    Vector3 normal = Vector3::Cross(b - a, c - a);
    // This is twice the triangle's area. The negated comparison below also catches NaN, which a
    // plain "less than" would let through.
    const float length = normal.Length();
    // A degenerate face would carry a non-finite normal, which the mesh reader refuses.
    if (!(length > 1e-9f)) throw InvalidOperationError("Degenerate triangle in a generated mesh");
    normal /= length;
    const Vector3 centroid = (a + b + c) / 3.0f;
    // Swapping two corners reverses the winding, so the normal flips with it to keep the two in
    // agreement.
    if (Vector3::Dot(normal, centroid - inside) < 0.0f) {
        std::swap(b, c);
        normal = -normal;
    }
    for (Vector3 position : {a, b, c}) Vertices.push_back({position, normal, color});
}

// The corners must run round the outline, because the split follows the diagonal from a to c.
void MeshPart::Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 inside, Rgba color)
{
    Triangle(a, b, c, inside, color);
    Triangle(a, c, d, inside, color);
}

void MeshPart::Hexahedron(const Vector3 (&p)[8], Rgba color)
{
    // The mean of the corners serves as the inside point, so the solid must contain it; the faces
    // below may then list their corners in either direction.
    Vector3 inside;
    for (const Vector3& corner : p) inside += corner;
    inside /= 8.0f;
    Quad(p[0], p[1], p[2], p[3], inside, color);
    Quad(p[4], p[5], p[6], p[7], inside, color);
    Quad(p[0], p[1], p[5], p[4], inside, color);
    Quad(p[3], p[2], p[6], p[7], inside, color);
    Quad(p[0], p[3], p[7], p[4], inside, color);
    Quad(p[1], p[2], p[6], p[5], inside, color);
}

void MeshPart::Box(Vector3 min, Vector3 max, Rgba color)
{
    const Vector3 corners[8] = {{min.X, min.Y, min.Z}, {max.X, min.Y, min.Z}, {max.X, min.Y, max.Z},
                                {min.X, min.Y, max.Z}, {min.X, max.Y, min.Z}, {max.X, max.Y, min.Z},
                                {max.X, max.Y, max.Z}, {min.X, max.Y, max.Z}};
    Hexahedron(corners, color);
}

// Neither radius may be 0: the side quads would collapse and Triangle would throw. Use a small
// radius for a point.
void Tube(MeshPart& part, Axis axis, Vector3 center, float from, float to, float radiusFrom, float radiusTo,
          int segments, Rgba color, bool closed)
{
    const Vector3 inside = AxisPoint(axis, center, (from + to) / 2.0f);
    for (int i = 0; i < segments; ++i) {
        part.Quad(OnAxis(axis, center, from, radiusFrom, i, segments), OnAxis(axis, center, from, radiusFrom, i + 1, segments),
                  OnAxis(axis, center, to, radiusTo, i + 1, segments), OnAxis(axis, center, to, radiusTo, i, segments),
                  inside, color);
    }
    if (!closed) return;
    // The caps face away from each other whichever way the tube runs: from 0 to -1, the first
    // faces plus and the second minus.
    Ring(part, axis, center, from, 0.0f, radiusFrom, segments, from > to, color);
    Ring(part, axis, center, to, 0.0f, radiusTo, segments, to > from, color);
}

void Ring(MeshPart& part, Axis axis, Vector3 center, float at, float inner, float outer, int segments, bool facingPlus,
          Rgba color)
{
    // The face normal runs along the axis, so a point one unit behind the plane settles the
    // direction at any radius.
    const Vector3 behind = AxisPoint(axis, center, at + (facingPlus ? -1.0f : 1.0f));
    const Vector3 middle = AxisPoint(axis, center, at);
    for (int i = 0; i < segments; ++i) {
        const Vector3 a = OnAxis(axis, center, at, outer, i, segments);
        const Vector3 b = OnAxis(axis, center, at, outer, i + 1, segments);
        // A disc needs a fan of triangles, since a quad's two inner corners would meet at the
        // centre and be degenerate.
        if (inner <= 0.0f) {
            part.Triangle(middle, a, b, behind, color);
        } else {
            part.Quad(a, b, OnAxis(axis, center, at, inner, i + 1, segments), OnAxis(axis, center, at, inner, i, segments),
                      behind, color);
        }
    }
}

// A part takes 36 header bytes plus 48 per vertex, so a file with one box has 8 + 36 + 36 * 48 =
// 1772 bytes.
std::vector<std::uint8_t> MeshFile(const std::vector<MeshPart>& parts)
{
    ByteWriter out;
    out.bytes = {'V', 'S', 'M', '1'};
    out.Int32(static_cast<std::int32_t>(parts.size()));
    for (const MeshPart& part : parts) {
        out.Int32(0); // untextured: the colours are the finish
        out.Floats({part.Diffuse.R, part.Diffuse.G, part.Diffuse.B, part.Diffuse.A, part.Roughness, part.Metalness});
        out.Int32(part.Lit ? 1 : 0);
        out.Int32(static_cast<std::int32_t>(part.Vertices.size()));
        for (const MeshVertex& v : part.Vertices) {
            out.Floats({v.Position.X, v.Position.Y, v.Position.Z, v.Normal.X, v.Normal.Y, v.Normal.Z, 0.0f, 0.0f});
            out.Floats({v.Color.R, v.Color.G, v.Color.B, v.Color.A});
        }
    }
    return std::move(out.bytes);
}

float ExtentX(const std::vector<MeshPart>& parts)
{
    // Opposite infinities let the first vertex set both bounds; without vertices the result is
    // minus infinity.
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (const MeshPart& part : parts) {
        for (const MeshVertex& v : part.Vertices) {
            low = std::min(low, v.Position.X);
            high = std::max(high, v.Position.X);
        }
    }
    return high - low;
}

} // namespace kitmoor::content

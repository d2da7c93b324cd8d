#pragma once

#include "framework/math/Vector3.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the runtime content generator: procedural meshes in the catalog mesh format,
// synthesized sounds, and the documents that tie them together.
namespace kitmoor::content {

struct Rgba {
    float R = 1.0f;
    float G = 1.0f;
    float B = 1.0f;
    float A = 1.0f;
};

// A member the sources must have; a missing one (or a JSON null) is an InvalidDataError naming it.
const JsonNode& Need(const JsonNode& node, std::string_view name);
JsonNode& Need(JsonNode& node, std::string_view name);

// "#rrggbb" of the source files; anything else is an InvalidDataError naming the text.
Rgba ParseColor(const std::string& text);

struct MeshVertex {
    Vector3 Position;
    Vector3 Normal;
    Rgba Color;
};

struct MeshPart {
    Rgba Diffuse;
    float Roughness = 0.45f;
    float Metalness = 0.15f;
    bool Lit = true;
    std::vector<MeshVertex> Vertices;

    // Flat-shaded faces; each face's normal points away from `inside`.
    void Triangle(Vector3 a, Vector3 b, Vector3 c, Vector3 inside, Rgba color = {});
    void Quad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 inside, Rgba color = {});
    // Eight corners: the bottom face (-x-z, +x-z, +x+z, -x+z), then the top face in the same order.
    // Always 36 vertices.
    void Hexahedron(const Vector3 (&corners)[8], Rgba color = {});
    void Box(Vector3 min, Vector3 max, Rgba color = {});
};

// Axis of a round solid: X for wheels, Z for barrels and projectiles.
enum class Axis { X, Z };

// A tube between `from` and `to` along the axis through `center`, with both ends closed; ring
// radii may differ (a cone frustum). Segment counts divisible by 4 give an exact unit extent.
void Tube(MeshPart& part, Axis axis, Vector3 center, float from, float to, float radiusFrom, float radiusTo,
          int segments, Rgba color = {}, bool closed = true);
// A flat ring (or a disc with inner radius 0) facing along the axis at `at`.
void Ring(MeshPart& part, Axis axis, Vector3 center, float at, float inner, float outer, int segments, bool facingPlus,
          Rgba color = {});

std::vector<std::uint8_t> MeshFile(const std::vector<MeshPart>& parts);

// x extent (largest minus smallest x) of every vertex of the parts.
float ExtentX(const std::vector<MeshPart>& parts);

// A 16-bit mono PCM WAV at the given rate.
std::vector<std::uint8_t> WavFile(const std::vector<std::int16_t>& samples, int sampleRate);

struct SoundRecipe {
    std::string Kind; // engine, hiss, whoosh, burst, boom, chime, zap, bell
    double Duration = 0.5;
    double Tone = 220.0;
    bool Loop = false;
    std::uint32_t Seed = 1;
};
std::vector<std::int16_t> Synthesize(const SoundRecipe& recipe, int sampleRate);

// The shipped picture of a nitro or an explosion (any other kind draws a burst) from its design:
// a PNG the size of a rendered garage thumbnail. A car with the effect is all a render could show.
std::vector<std::uint8_t> EffectPicture(std::string_view kind, const JsonNode& design);

// Writes the whole runtime folder's share of this generator under `output` from `sources`.
void Generate(const std::filesystem::path& sources, const std::filesystem::path& output);

} // namespace kitmoor::content

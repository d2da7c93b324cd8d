#pragma once

#include "framework/math/Color.h"
#include "framework/math/Vector3.h"

#include <optional>
#include <string_view>

namespace kitmoor {

class BasicEffect;

// The one light rig of every 3D renderer, and the colour arithmetic map art textures pass through.
struct SceneLighting {
    // Point from the scene towards the light; the effect receives their negation.
    static const Vector3& KeyLightVector();   // normalised (32, 55, 36)
    static const Vector3& FillLightVector();  // normalised (-15, 12, -8)
    static constexpr Vector3 KeyLightColor{0.75f, 0.72f, 0.65f};
    static constexpr Vector3 ArenaFillColor{0.12f, 0.17f, 0.24f};

    // A map id selects the arena rig, none the studio rig. Lighting itself stays as the caller set it.
    static void Apply(BasicEffect& effect, std::optional<std::string_view> mapId);

    // Sky colour (opaque) and fog distances of a map by exact id; unknown ids share one look. The map
    // art renderer's Background, FogStart and FogEnd answer with these.
    static Color Background(std::string_view mapId);
    static float FogStart(std::string_view mapId);
    static float FogEnd(std::string_view mapId);

    // One sRGB-encoded channel (0..1) to linear light.
    static float Linear(float value);
    // One linear channel to sRGB encoding.
    static float Display(float value);
    // One linear channel through the tone curve, sRGB-encoded.
    static float Filmic(float value);
    // Per channel, Filmic(Linear(color) × exposure).
    static Vector3 MapColor(Vector3 color, Vector3 exposure);
    // The tone-mapped texel, normalised so white stays white; alpha unchanged.
    static Color MapTexture(Color color);
};

} // namespace kitmoor

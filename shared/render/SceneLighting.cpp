/*
 * Fills a BasicEffect with an ambient term and three directional lights, answers sky and fog
 * values per map, and does the tone-mapping arithmetic for map colours. A texel entering
 * MapTexture goes through MapColor, which decodes each channel with Linear, multiplies by the
 * exposure and calls Filmic, which ends in Display. No call changes state that another reads, so
 * the functions can run in any order.
 */
#include "shared/render/SceneLighting.h"

#include "framework/graphics/BasicEffect.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

const Vector3& SceneLighting::KeyLightVector()
{
    static const Vector3 value = Vector3::Normalize(Vector3(32.0f, 55.0f, 36.0f));
    return value;
}

const Vector3& SceneLighting::FillLightVector()
{
    static const Vector3 value = Vector3::Normalize(Vector3(-15.0f, 12.0f, -8.0f));
    return value;
}

void SceneLighting::Apply(BasicEffect& effect, std::optional<std::string_view> mapId)
{
    // Already the direction in which the light travels, so unlike the key and fill vectors it is
    // handed over without a minus sign.
    static const Vector3 rimDirection = Vector3::Normalize(Vector3(-0.2f, -0.4f, 1.0f));
    // Only presence counts, not the text: an unknown id still selects the arena values, which
    // differ in the ambient colour and the fill light's diffuse colour alone.
    const bool arena = mapId.has_value();
    effect.PreferPerPixelLighting = true;
    effect.AmbientLightColor = arena ? Vector3(0.64f, 0.65f, 0.69f) : Vector3(0.27f, 0.29f, 0.34f);

    effect.DirectionalLight0.Enabled = true;
    effect.DirectionalLight0.Direction = -KeyLightVector();
    effect.DirectionalLight0.DiffuseColor = KeyLightColor;
    effect.DirectionalLight0.SpecularColor = Vector3(1.0f, 0.94f, 0.84f);

    effect.DirectionalLight1.Enabled = true;
    effect.DirectionalLight1.Direction = -FillLightVector();
    effect.DirectionalLight1.DiffuseColor = arena ? ArenaFillColor : Vector3(0.2f, 0.25f, 0.34f);
    effect.DirectionalLight1.SpecularColor = Vector3(0.24f, 0.32f, 0.44f);

    effect.DirectionalLight2.Enabled = true;
    effect.DirectionalLight2.Direction = rimDirection;
    effect.DirectionalLight2.DiffuseColor = Vector3(0.1f, 0.12f, 0.17f);
    effect.DirectionalLight2.SpecularColor = Vector3(0.34f, 0.4f, 0.5f);
}

Color SceneLighting::Background(std::string_view mapId)
{
    if (mapId == "rupture-void") return Color(23, 19, 49);
    if (mapId == "rupture-storm") return Color(16, 43, 50);
    if (mapId == "garden") return Color(142, 202, 208);
    if (mapId == "bedroom") return Color(130, 170, 189);
    return Color(195, 155, 125);
}

float SceneLighting::FogStart(std::string_view mapId) { return mapId == "garden" ? 112.0f : 92.0f; }

float SceneLighting::FogEnd(std::string_view mapId) { return mapId == "garden" ? 225.0f : 185.0f; }

float SceneLighting::Linear(float value)
{
    // Negative input takes this linear branch too, so pow never sees a negative base.
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}

float SceneLighting::Display(float value)
{
    if (value <= 0.0031308f) return 12.92f * value;
    return 1.055f * std::pow(value, 0.41666666f) - 0.055f;
}

float SceneLighting::Filmic(float value)
{
    // When its comparison fails, std::max returns its first argument, so a NaN passes through here
    // and ends as 0 below.
    const float x = std::max(value, 0.0f) * 0.98f;
    float y = x * (2.51f * x + 0.03f) / (x * (2.43f * x + 0.59f) + 0.14f);
    // NaN (an infinite input) would slip through the clamp; a huge input is full white.
    if (!(y >= 0.0f)) y = x > 1.0f ? 1.0f : 0.0f;
    // For large x the curve tends to 2.51 / 2.43, about 1.03, so the upper bound is really
    // reached.
    y = std::clamp(y, 0.0f, 1.0f);
    return Display(y);
}

Vector3 SceneLighting::MapColor(Vector3 color, Vector3 exposure)
{
    return {Filmic(Linear(color.X) * exposure.X), Filmic(Linear(color.Y) * exposure.Y),
            Filmic(Linear(color.Z) * exposure.Z)};
}

Color SceneLighting::MapTexture(Color color)
{
    // Filmic(1) is about 0.906, so without the division below a white texel would come out near
    // 231 instead of 255.
    static const float white = Filmic(1.0f);
    const Vector3 v(color.R / 255.0f, color.G / 255.0f, color.B / 255.0f);
    const Vector3 m = MapColor(v, Vector3::One);
    const auto channel = [](float c) {
        return static_cast<int>(std::clamp(c / white, 0.0f, 1.0f) * 255.0f);
    };
    return Color(channel(m.X), channel(m.Y), channel(m.Z), static_cast<int>(color.A));
}

} // namespace kitmoor

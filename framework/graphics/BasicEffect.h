#pragma once

#include "framework/graphics/DirectionalLight.h"
#include "framework/graphics/Effect.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"

#include <array>
#include <memory>

namespace kitmoor {

class ShaderProgram;
class Texture2D;

// Lighting off, per vertex or per pixel × texture × specular.
inline constexpr int BasicEffectVariants = 3 * 2 * 2;

// The framework's basic effect: a material (diffuse, emissive, specular, alpha), ambient light and
// three directional lights, per vertex or per pixel, optional vertex colour and texture, and linear
// fog by view depth. Colours come out premultiplied by alpha.
class BasicEffect : public Effect {
public:
    explicit BasicEffect(kitmoor::GraphicsDevice& device);
    ~BasicEffect() override;

    Matrix World = Matrix::Identity;
    Matrix View = Matrix::Identity;
    Matrix Projection = Matrix::Identity;

    Vector3 DiffuseColor = Vector3::One;
    Vector3 EmissiveColor = Vector3::Zero;
    Vector3 SpecularColor = Vector3::One;
    float SpecularPower = 16.0f;
    float Alpha = 1.0f;

    bool LightingEnabled = false;
    bool PreferPerPixelLighting = false;
    Vector3 AmbientLightColor = Vector3::Zero;
    kitmoor::DirectionalLight DirectionalLight0{true};
    kitmoor::DirectionalLight DirectionalLight1;
    kitmoor::DirectionalLight DirectionalLight2;

    bool FogEnabled = false;
    Vector3 FogColor = Vector3::Zero;
    float FogStart = 0.0f;
    float FogEnd = 1.0f;

    bool VertexColorEnabled = false;
    bool TextureEnabled = false;
    // Sampled through the device's sampler state 0.
    Texture2D* Texture = nullptr;

    // Lighting on, with the framework's key, fill and back lights and its ambient colour.
    void EnableDefaultLighting();

protected:
    void OnApply() override;
    void ReleaseGraphics() override;

private:
    struct Locations;
    struct Variant;
    // The program of one combination of lighting, texture and specular, built on first use, bound.
    Variant& Use(int index);

    std::unique_ptr<std::array<Variant, BasicEffectVariants>> variants_;
};

} // namespace kitmoor

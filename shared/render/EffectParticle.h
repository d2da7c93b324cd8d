/*
 * Holds the state of one pooled effect particle as a plain value that the renderer reads to sort,
 * batch and shape it.
 */
#pragma once

#include "framework/math/Color.h"
#include "framework/math/Vector3.h"

#include <cstdint>

namespace kitmoor {

struct LoadedParticleModel;

// One slot of the particle pool. A new particle starts all zero; emitters set what they name.
struct EffectParticle {
    // Shapes.
    static constexpr std::int32_t Flame = 0;
    static constexpr std::int32_t Sphere = 1;
    static constexpr std::int32_t Ring = 2;
    static constexpr std::int32_t Cube = 3;
    static constexpr std::int32_t TubeRing = 4;
    static constexpr std::int32_t Bubble = 5;
    static constexpr std::int32_t ModelShape = 6;

    // Not owned: the loaded model must outlive the particle's use of it. ModelShape particles
    // without one are skipped when drawing.
    const LoadedParticleModel* Model = nullptr;
    float Life = 0.0f;
    float MaxLife = 0.0f;
    float Gravity = 0.0f;
    float Size = 0.0f;
    float Scale = 0.0f;
    // A particle is drawn only while this is above zero.
    float Alpha = 0.0f;
    float StartScale = 0.0f;
    float EndScale = 0.0f;
    float FadeRate = 0.0f;
    float Opacity = 0.0f;
    float Drag = 0.0f;
    float StartSize = 0.0f;
    float EndSize = 0.0f;
    float Shading = 0.0f;
    float Thickness = 0.0f;
    float StartThickness = 0.0f;
    float EndThickness = 0.0f;
    float EndOpacity = 0.0f;
    float BubbleRim = 0.0f;
    std::int32_t ThicknessMode = 0;
    // Zero is Flame, so a particle whose shape is never set draws as one.
    std::int32_t Shape = 0;
    bool Additive = false;
    bool Grows = false;
    bool EaseOut = false;
    bool Layered = false;
    bool ModelTint = false;
    Vector3 Position;
    Vector3 Velocity;
    Vector3 Rotation;
    Vector3 Spin;
    Color CurrentColor;
    Color StartColor;
    Color EndColor;

    // Model is compared by address, so equal models loaded twice make particles differ.
    bool operator==(const EffectParticle&) const = default;
};

} // namespace kitmoor

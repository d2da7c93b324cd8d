/*
 * Describes how a texture is sampled, as a plain value that can be copied and compared, with
 * ready-made presets for common pairings of filter and addressing. A default-constructed state is
 * linear and wrapping.
 */
#pragma once

namespace kitmoor {

enum class TextureFilter {
    Linear,
    Point,
    Anisotropic,
    LinearMipPoint,
    PointMipLinear,
    MinLinearMagPointMipLinear,
    MinLinearMagPointMipPoint,
    MinPointMagLinearMipLinear,
    MinPointMagLinearMipPoint,
};

enum class TextureAddressMode { Wrap, Clamp, Mirror };

struct SamplerState {
    TextureFilter Filter = TextureFilter::Linear;
    TextureAddressMode AddressU = TextureAddressMode::Wrap;
    TextureAddressMode AddressV = TextureAddressMode::Wrap;
    TextureAddressMode AddressW = TextureAddressMode::Wrap;
    int MaxAnisotropy = 4;
    // The most detailed mip level sampled.
    int MaxMipLevel = 0;
    float MipMapLevelOfDetailBias = 0.0f;

    // The presets are declared here and defined below, because the struct is still incomplete
    // inside its own body.
    static const SamplerState LinearClamp;
    static const SamplerState LinearWrap;
    static const SamplerState PointClamp;
    static const SamplerState PointWrap;
    static const SamplerState AnisotropicClamp;
    static const SamplerState AnisotropicWrap;

    // Compares field by field, so two states that differ in one unused setting, such as
    // MaxAnisotropy under Point, are unequal.
    constexpr bool operator==(const SamplerState&) const = default;
};

// The values fill the fields in declaration order, so reordering the struct's fields would change
// or break these initialisers.
inline constexpr SamplerState SamplerState::LinearClamp{TextureFilter::Linear, TextureAddressMode::Clamp,
                                                        TextureAddressMode::Clamp, TextureAddressMode::Clamp};
// Takes each field's default, so a changed default changes this preset too.
inline constexpr SamplerState SamplerState::LinearWrap{};
inline constexpr SamplerState SamplerState::PointClamp{TextureFilter::Point, TextureAddressMode::Clamp,
                                                       TextureAddressMode::Clamp, TextureAddressMode::Clamp};
inline constexpr SamplerState SamplerState::PointWrap{TextureFilter::Point};
inline constexpr SamplerState SamplerState::AnisotropicClamp{TextureFilter::Anisotropic, TextureAddressMode::Clamp,
                                                             TextureAddressMode::Clamp, TextureAddressMode::Clamp};
inline constexpr SamplerState SamplerState::AnisotropicWrap{TextureFilter::Anisotropic};

} // namespace kitmoor

/*
 * Describes blending as plain values that can be compared, with four ready-made states for the
 * common cases. Colour and alpha have separate functions and factors, though each ready-made state
 * uses the same ones for both.
 */
#pragma once

#include "framework/math/Color.h"

namespace kitmoor {

enum class Blend {
    One,
    Zero,
    SourceColor,
    InverseSourceColor,
    SourceAlpha,
    InverseSourceAlpha,
    DestinationColor,
    InverseDestinationColor,
    DestinationAlpha,
    InverseDestinationAlpha,
    BlendFactor,
    InverseBlendFactor,
    SourceAlphaSaturation,
};

enum class BlendFunction { Add, Subtract, ReverseSubtract, Min, Max };

// One bit per channel, so sets combine with |: Red | Blue is 5.
enum class ColorWriteChannels : unsigned { None = 0, Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };

constexpr ColorWriteChannels operator|(ColorWriteChannels a, ColorWriteChannels b)
{
    return static_cast<ColorWriteChannels>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
// True when the two share at least one bit, so a combined channel argument matches on any of its
// parts, and None never matches.
constexpr bool HasChannel(ColorWriteChannels set, ColorWriteChannels channel)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(channel)) != 0;
}

// How a drawn colour (source) combines with the target's (destination): per channel group,
// result = source × SourceBlend (function) destination × DestinationBlend.
struct BlendState {
    BlendFunction ColorBlendFunction = BlendFunction::Add;
    Blend ColorSourceBlend = Blend::One;
    Blend ColorDestinationBlend = Blend::Zero;
    BlendFunction AlphaBlendFunction = BlendFunction::Add;
    Blend AlphaSourceBlend = Blend::One;
    Blend AlphaDestinationBlend = Blend::Zero;
    kitmoor::ColorWriteChannels ColorWriteChannels = kitmoor::ColorWriteChannels::All;
    Color BlendFactor = Color::White;

    // Source replaces destination.
    static const BlendState Opaque;
    // Premultiplied alpha: source + destination × (1 − source alpha).
    static const BlendState AlphaBlend;
    // Straight alpha: source × source alpha + destination × (1 − source alpha).
    static const BlendState NonPremultiplied;
    // source × source alpha + destination.
    static const BlendState Additive;

    // Compares every field, so states that differ only in BlendFactor are unequal even if neither
    // uses it.
    constexpr bool operator==(const BlendState&) const = default;
};

inline constexpr BlendState BlendState::Opaque{};
inline constexpr BlendState BlendState::AlphaBlend{BlendFunction::Add, Blend::One, Blend::InverseSourceAlpha,
                                                   BlendFunction::Add, Blend::One, Blend::InverseSourceAlpha};
// Alpha is weighted by itself as well: 0.5 over 1 gives 0.25 + 0.5 = 0.75.
inline constexpr BlendState BlendState::NonPremultiplied{BlendFunction::Add, Blend::SourceAlpha,
                                                         Blend::InverseSourceAlpha, BlendFunction::Add,
                                                         Blend::SourceAlpha, Blend::InverseSourceAlpha};
inline constexpr BlendState BlendState::Additive{BlendFunction::Add, Blend::SourceAlpha, Blend::One,
                                                 BlendFunction::Add, Blend::SourceAlpha, Blend::One};

} // namespace kitmoor

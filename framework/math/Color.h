#pragma once

#include "framework/math/MathHelper.h"
#include "framework/math/Vector3.h"
#include "framework/math/Vector4.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace kitmoor {

// Four bytes, red first. Float channels become bytes by c × 255 truncated toward zero, then clamped.
struct Color {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    std::uint8_t A = 0;

    constexpr Color() = default;
    // Each channel clamped to 0..255.
    constexpr Color(int r, int g, int b) : Color(r, g, b, 255) {}
    constexpr Color(int r, int g, int b, int alpha) : R(Byte(r)), G(Byte(g)), B(Byte(b)), A(Byte(alpha)) {}
    Color(float r, float g, float b) : Color(Scale(r), Scale(g), Scale(b), 255) {}
    Color(float r, float g, float b, float alpha) : Color(Scale(r), Scale(g), Scale(b), Scale(alpha)) {}
    explicit Color(Vector3 color) : Color(color.X, color.Y, color.Z) {}
    explicit Color(Vector4 color) : Color(color.X, color.Y, color.Z, color.W) {}
    constexpr Color(Color color, int alpha) : R(color.R), G(color.G), B(color.B), A(Byte(alpha)) {}
    Color(Color color, float alpha) : Color(color, Scale(alpha)) {}

    // Red in the low byte, alpha in the high one, as the GPU reads RGBA bytes.
    constexpr std::uint32_t PackedValue() const
    {
        return static_cast<std::uint32_t>(R) | static_cast<std::uint32_t>(G) << 8 |
               static_cast<std::uint32_t>(B) << 16 | static_cast<std::uint32_t>(A) << 24;
    }

    Vector3 ToVector3() const { return {R / 255.0f, G / 255.0f, B / 255.0f}; }
    Vector4 ToVector4() const { return {R / 255.0f, G / 255.0f, B / 255.0f, A / 255.0f}; }

    // Per channel, the amount clamped to 0..1 and the blend truncated.
    static Color Lerp(Color value1, Color value2, float amount)
    {
        // A NaN amount blends to zero, as truncating NaN does. Any other blend lies between its two
        // bytes, so it needs no clamping.
        if (std::isnan(amount)) return Transparent;
        amount = MathHelper::Clamp(amount, 0.0f, 1.0f);
        const auto blend = [amount](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(MathHelper::Lerp(a, b, amount));
        };
        Color color;
        color.R = blend(value1.R, value2.R);
        color.G = blend(value1.G, value2.G);
        color.B = blend(value1.B, value2.B);
        color.A = blend(value1.A, value2.A);
        return color;
    }

    // "{R:255 G:0 B:0 A:255}".
    std::string ToString() const;

    constexpr bool operator==(const Color&) const = default;

    static const Color Transparent;
    static const Color Black;
    static const Color White;
    static const Color Red;
    static const Color Green;
    static const Color Blue;
    static const Color Yellow;
    static const Color Orange;
    static const Color Gold;
    static const Color CornflowerBlue;
    static const Color Gray;
    static const Color DarkGray;
    static const Color LightGray;
    static const Color DimGray;
    static const Color Silver;
    static const Color Cyan;
    static const Color Magenta;

    static constexpr std::uint8_t Byte(int value)
    {
        return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
    // value × 255 truncated; NaN gives 0 and huge values saturate, so the cast is always defined.
    static int Scale(float value) { return Truncate(value * 255.0f); }
    static int Truncate(float value)
    {
        if (!(value > -2147483648.0f)) return value != value ? 0 : -2147483647 - 1;
        if (value >= 2147483648.0f) return 2147483647;
        return static_cast<int>(value);
    }
};

// Every channel, alpha too, scaled and truncated.
inline Color operator*(Color value, float scale)
{
    return {Color::Truncate(value.R * scale), Color::Truncate(value.G * scale), Color::Truncate(value.B * scale),
            Color::Truncate(value.A * scale)};
}
inline Color operator*(float scale, Color value) { return value * scale; }

inline constexpr Color Color::Transparent{0, 0, 0, 0};
inline constexpr Color Color::Black{0, 0, 0, 255};
inline constexpr Color Color::White{255, 255, 255, 255};
inline constexpr Color Color::Red{255, 0, 0, 255};
inline constexpr Color Color::Green{0, 128, 0, 255};
inline constexpr Color Color::Blue{0, 0, 255, 255};
inline constexpr Color Color::Yellow{255, 255, 0, 255};
inline constexpr Color Color::Orange{255, 165, 0, 255};
inline constexpr Color Color::Gold{255, 215, 0, 255};
inline constexpr Color Color::CornflowerBlue{100, 149, 237, 255};
inline constexpr Color Color::Gray{128, 128, 128, 255};
inline constexpr Color Color::DarkGray{169, 169, 169, 255};
inline constexpr Color Color::LightGray{211, 211, 211, 255};
inline constexpr Color Color::DimGray{105, 105, 105, 255};
inline constexpr Color Color::Silver{192, 192, 192, 255};
inline constexpr Color Color::Cyan{0, 255, 255, 255};
inline constexpr Color Color::Magenta{255, 0, 255, 255};

} // namespace kitmoor

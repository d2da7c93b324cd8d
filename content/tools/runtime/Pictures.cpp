/*
 * Paints a nitro flame or an explosion pixel by pixel and encodes the result as PNG. EffectPicture
 * visits each pixel once and asks Flame or Burst for its colour; both are pure functions of the
 * design and the position, so pixels do not depend on each other. Each starts from the background
 * and mixes layers over it, later ones covering earlier ones.
 */
#include "content/tools/runtime/RuntimeContent.h"

#include "framework/graphics/ImageCodec.h"

#include <algorithm>
#include <cmath>

namespace kitmoor::content {

namespace {

constexpr int Width = 200;
constexpr int Height = 136;
// The thumbnails' clear colour, so a shipped picture sits in a list like a rendered one.
constexpr Rgba Back{36 / 255.0f, 29 / 255.0f, 55 / 255.0f, 1.0f};

// Clamping t lets callers pass weights outside 0 to 1, and the result is always opaque whatever
// the inputs' alpha.
Rgba Mix(Rgba a, Rgba b, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, 1.0f};
}

// Eases from 0 to 1 with flat ends, so layers blend without a visible edge. The two edges must
// differ, as their distance is the divisor.
float Smooth(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

Rgba Color(const JsonNode& design, std::string_view name) { return ParseColor(Need(design, name).GetString()); }

// The flames of the nozzles, blowing to the right: white-hot at the nozzle, the accent in the
// core, the colour at the rim.
Rgba Flame(const JsonNode& design, float x, float y)
{
    // The lower bound of 1 keeps the division by the nozzle count valid.
    const int nozzles = std::max(1, Need(design, "nozzleCount").TryGetInt32().value_or(1));
    const Rgba color = Color(design, "color");
    const Rgba accent = Color(design, "accent");
    const Rgba spark = Color(design, "spark");
    Rgba pixel = Back;
    for (int n = 0; n < nozzles; ++n) {
        // Nozzles are spaced evenly with equal margins: two of them sit at y = 45.3 and 90.7.
        const float centre = Height * (n + 1.0f) / (nozzles + 1.0f);
        const float t = (x - 28.0f) / 156.0f;
        // This must come before the power below, which is NaN for a negative t.
        if (t < 0.0f || t > 1.0f) continue;
        const float half = 4.0f + 30.0f / nozzles * std::sin(3.14159265f * std::pow(t, 0.7f)) * (1.0f - 0.35f * t);
        const float d = std::abs(y - centre - 3.0f * std::sin(t * 9.0f)) / half;
        if (d > 1.0f) continue;
        // Heat falls off towards the rim and along the flame. In the core at t = 0.8 it is 0.4:
        // mostly accent, and too cool for any spark.
        const float heat = (1.0f - d) * (1.0f - 0.75f * t);
        Rgba flame = Mix(color, accent, Smooth(0.1f, 0.6f, heat));
        flame = Mix(flame, spark, Smooth(0.55f, 0.9f, heat));
        pixel = Mix(pixel, flame, Smooth(0.0f, 0.25f, 1.0f - d) * (1.0f - Smooth(0.8f, 1.0f, t)));
    }
    // The nozzles themselves.
    if (x >= 18.0f && x < 30.0f)
        for (int n = 0; n < nozzles; ++n)
            if (std::abs(y - Height * (n + 1.0f) / (nozzles + 1.0f)) < 7.0f) pixel = {0.35f, 0.36f, 0.4f, 1.0f};
    return pixel;
}

// A fireball with its flash at the centre and a shock ring around it.
Rgba Burst(const JsonNode& design, float x, float y)
{
    const Rgba color = Color(design, "color");
    const Rgba accent = Color(design, "accent");
    const float dx = x - Width / 2.0f;
    const float dy = y - Height / 2.0f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float angle = std::atan2(dy, dx);
    // Whole multiples of the angle make the outline meet itself where atan2 jumps from pi to -pi.
    // The edge stays within 46 plus or minus 11, so it never crosses the ring, which begins at 57.
    const float edge = 46.0f + 7.0f * std::sin(angle * 7.0f) + 4.0f * std::sin(angle * 13.0f + 1.0f);
    Rgba pixel = Back;
    const float ring = 1.0f - std::clamp(std::abs(r - 60.0f) / 3.0f, 0.0f, 1.0f);
    pixel = Mix(pixel, accent, ring * 0.7f);
    if (r < edge) {
        const float depth = 1.0f - r / edge;
        pixel = Mix(Mix(pixel, color, Smooth(0.0f, 0.15f, depth)), accent, Smooth(0.3f, 0.75f, depth));
        pixel = Mix(pixel, {1.0f, 1.0f, 0.95f, 1.0f}, Smooth(0.75f, 1.0f, depth));
    }
    return pixel;
}

} // namespace

std::vector<std::uint8_t> EffectPicture(std::string_view kind, const JsonNode& design)
{
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(Width) * Height * 4);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const float px = x + 0.5f;
            const float py = y + 0.5f;
            const Rgba pixel = kind == "nitro" ? Flame(design, px, py) : Burst(design, px, py);
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * Width + x) * 4];
            // Rounding instead of truncating brings the background back as exactly 36, 29, 55.
            out[0] = static_cast<std::uint8_t>(std::lround(std::clamp(pixel.R, 0.0f, 1.0f) * 255.0f));
            out[1] = static_cast<std::uint8_t>(std::lround(std::clamp(pixel.G, 0.0f, 1.0f) * 255.0f));
            out[2] = static_cast<std::uint8_t>(std::lround(std::clamp(pixel.B, 0.0f, 1.0f) * 255.0f));
            out[3] = 255;
        }
    }
    return ImageCodec::EncodePng(rgba.data(), Width, Height);
}

} // namespace kitmoor::content

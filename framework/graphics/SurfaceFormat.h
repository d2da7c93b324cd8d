#pragma once

namespace kitmoor {

// Colour formats of textures and render targets. Color is four bytes, red first; Coverage is one
// byte, sampled as premultiplied white of that coverage (the byte in all four channels), as a font's
// face needs no more.
enum class SurfaceFormat { Color, Coverage };

constexpr int BytesPerPixel(SurfaceFormat format) { return format == SurfaceFormat::Coverage ? 1 : 4; }

enum class DepthFormat { None, Depth16, Depth24, Depth24Stencil8 };

// What binding a render target does to its earlier contents. Contents here always survive a rebind; the
// value is kept so callers can state their intent.
enum class RenderTargetUsage { DiscardContents, PreserveContents, PlatformContents };

enum class GraphicsProfile { Reach, HiDef };

enum class ClearOptions : unsigned { Target = 1, DepthBuffer = 2, Stencil = 4 };

constexpr ClearOptions operator|(ClearOptions a, ClearOptions b)
{
    return static_cast<ClearOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool HasOption(ClearOptions set, ClearOptions option)
{
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

} // namespace kitmoor

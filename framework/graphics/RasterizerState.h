#pragma once

namespace kitmoor {

// Winding as seen on the target: a triangle whose corners run clockwise on screen is clockwise.
enum class CullMode { None, CullClockwiseFace, CullCounterClockwiseFace };

enum class FillMode { Solid, WireFrame };

struct RasterizerState {
    kitmoor::CullMode CullMode = kitmoor::CullMode::CullCounterClockwiseFace;
    kitmoor::FillMode FillMode = kitmoor::FillMode::Solid;
    // Clip to the device's ScissorRectangle.
    bool ScissorTestEnable = false;
    bool MultiSampleAntiAlias = true;
    // Added to each fragment's depth, in units of the 0..1 depth range.
    float DepthBias = 0.0f;
    float SlopeScaleDepthBias = 0.0f;

    static const RasterizerState CullNone;
    static const RasterizerState CullClockwise;
    static const RasterizerState CullCounterClockwise;

    constexpr bool operator==(const RasterizerState&) const = default;
};

inline constexpr RasterizerState RasterizerState::CullNone{CullMode::None};
inline constexpr RasterizerState RasterizerState::CullClockwise{CullMode::CullClockwiseFace};
inline constexpr RasterizerState RasterizerState::CullCounterClockwise{CullMode::CullCounterClockwiseFace};

} // namespace kitmoor

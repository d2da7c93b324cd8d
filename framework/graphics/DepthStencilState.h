#pragma once

namespace kitmoor {

enum class CompareFunction { Always, Never, Less, LessEqual, Equal, GreaterEqual, Greater, NotEqual };

struct DepthStencilState {
    bool DepthBufferEnable = true;
    bool DepthBufferWriteEnable = true;
    CompareFunction DepthBufferFunction = CompareFunction::LessEqual;

    // Depth tested and written.
    static const DepthStencilState Default;
    // Depth tested, not written.
    static const DepthStencilState DepthRead;
    // No depth test and no depth writes.
    static const DepthStencilState None;

    constexpr bool operator==(const DepthStencilState&) const = default;
};

inline constexpr DepthStencilState DepthStencilState::Default{};
inline constexpr DepthStencilState DepthStencilState::DepthRead{true, false, CompareFunction::LessEqual};
inline constexpr DepthStencilState DepthStencilState::None{false, false, CompareFunction::LessEqual};

} // namespace kitmoor

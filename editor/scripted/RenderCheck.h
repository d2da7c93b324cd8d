#pragma once

#include "framework/graphics/BlendState.h"
#include "framework/graphics/DepthStencilState.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RasterizerState.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/Viewport.h"
#include "framework/math/Color.h"

#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace kitmoor {

// A render check's hold on the device: while it lives the check draws into its own target (no mip
// levels, 24-bit depth, one sample) with dithering off, so compared renders give the same pixels.
// However the check ends, the device gets back its targets, viewport, blend, depth and rasterizer
// states and its dithering, and the target is disposed.
class RenderCheck {
public:
    RenderCheck(GraphicsDevice& device, int width, int height);
    ~RenderCheck();
    RenderCheck(const RenderCheck&) = delete;
    RenderCheck& operator=(const RenderCheck&) = delete;

    GraphicsDevice& Device() const { return device_; }
    // Shared so that a caller can see it disposed once the check is over.
    const std::shared_ptr<RenderTarget2D>& Target() const { return target_; }
    int Width() const { return target_->Width(); }
    int Height() const { return target_->Height(); }

    void Bind() { device_.SetRenderTarget(target_.get()); }
    // Back to the back buffer, which resolves what was drawn.
    void Unbind() { device_.SetRenderTarget(nullptr); }
    // Row by row, top row first.
    std::vector<Color> Pixels() const;
    // Creates the folder and writes or overwrites the file; a failed write is an IoError.
    void SavePng(const std::filesystem::path& file) const;

private:
    GraphicsDevice& device_;
    const std::vector<RenderTargetBinding> targets_;
    const Viewport viewport_;
    const BlendState blend_;
    const DepthStencilState depthStencil_;
    const RasterizerState rasterizer_;
    const bool dither_;
    std::shared_ptr<RenderTarget2D> target_;
};

// |ΔR| + |ΔG| + |ΔB| of two colours; alpha does not count.
int Difference(Color a, Color b);
// The pixel pairs, index by index, whose Difference is above 6.
int Changed(std::span<const Color> a, std::span<const Color> b);

} // namespace kitmoor

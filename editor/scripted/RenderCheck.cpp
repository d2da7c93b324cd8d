/*
 * Lends the graphics device to a render check and gives it back unchanged. The constructor saves
 * the state and creates the target, the destructor restores it, and in between pixels can be read,
 * saved and compared.
 */
#include "editor/scripted/RenderCheck.h"

#include "support/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace kitmoor {

// Members initialise in declaration order, so the device's state is saved before the target is
// created.
RenderCheck::RenderCheck(GraphicsDevice& device, int width, int height)
    : device_(device), targets_(device.GetRenderTargets()), viewport_(device.Viewport), blend_(device.BlendState),
      depthStencil_(device.DepthStencilState), rasterizer_(device.RasterizerState), dither_(device.Dither()),
      target_(std::make_shared<RenderTarget2D>(device, width, height, false, SurfaceFormat::Color,
                                               DepthFormat::Depth24, 0, RenderTargetUsage::DiscardContents))
{
    device_.SetDither(false);
}

RenderCheck::~RenderCheck()
{
    // Binding a target resets the viewport, so the targets go back first. A saved target that was
    // disposed meanwhile cannot be bound again: the back buffer stands in for it.
    try {
        device_.SetRenderTargets(std::span<const RenderTargetBinding>(targets_.data(), targets_.size()));
    } catch (const InvalidOperationError&) {
        device_.SetRenderTarget(nullptr);
    }
    device_.Viewport = viewport_;
    device_.BlendState = blend_;
    device_.DepthStencilState = depthStencil_;
    device_.RasterizerState = rasterizer_;
    device_.SetDither(dither_);
    // Disposed last, when the device no longer has it bound.
    target_->Dispose();
}

std::vector<Color> RenderCheck::Pixels() const
{
    std::vector<Color> pixels(static_cast<std::size_t>(target_->Width()) * static_cast<std::size_t>(target_->Height()));
    target_->GetData(pixels);
    return pixels;
}

void RenderCheck::SavePng(const std::filesystem::path& file) const
{
    std::error_code error;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream stream;
    if (!error) stream.open(file, std::ios::binary | std::ios::trunc);
    if (stream) target_->SaveAsPng(stream, target_->Width(), target_->Height());
    // Closing flushes the remaining bytes, so a late write error shows up in the test below.
    // Closing a stream that never opened also marks it failed.
    stream.close();
    if (error || !stream) throw IoError("Could not write " + file.string());
}

int Difference(Color a, Color b)
{
    return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B);
}

int Changed(std::span<const Color> a, std::span<const Color> b)
{
    // With unequal lengths only the shared front part is compared; the surplus is not counted as
    // changed.
    const std::size_t count = std::min(a.size(), b.size());
    int changed = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (Difference(a[i], b[i]) > 6) ++changed;
    return changed;
}

} // namespace kitmoor

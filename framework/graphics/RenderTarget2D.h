#pragma once

#include "framework/graphics/Texture2D.h"

namespace kitmoor {

// A texture the device can draw into. A multisampled target draws into its sample buffers and is
// resolved into the texture when the device unbinds it.
class RenderTarget2D : public Texture2D {
public:
    RenderTarget2D(kitmoor::GraphicsDevice& device, int width, int height);
    // The sample count is clamped by the device (GraphicsDevice::ClampMultiSampleCount).
    RenderTarget2D(kitmoor::GraphicsDevice& device, int width, int height, bool mipMap, SurfaceFormat format,
                   DepthFormat depthFormat, int preferredMultiSampleCount = 0,
                   RenderTargetUsage usage = RenderTargetUsage::DiscardContents);
    ~RenderTarget2D() override;

    kitmoor::DepthFormat DepthStencilFormat() const { return depthFormat_; }
    // 0 when not multisampled.
    int MultiSampleCount() const { return multiSampleCount_; }
    kitmoor::RenderTargetUsage RenderTargetUsage() const { return usage_; }

    // Device side: the framebuffer drawing goes to, the one holding the texture, and whether drawing
    // happened since the last resolve.
    unsigned DrawFramebuffer() const { return multiSampleCount_ > 0 ? sampleFramebuffer_ : framebuffer_; }
    unsigned TextureFramebuffer() const { return framebuffer_; }
    unsigned DepthRenderbuffer() const { return depthBuffer_; }
    bool Pending() const { return pending_; }
    void Pending(bool value) const { pending_ = value; }

protected:
    void ReleaseGraphics() override;
    void PrepareRead() const override;

private:
    void ReleaseBuffers();

    kitmoor::DepthFormat depthFormat_;
    int multiSampleCount_;
    kitmoor::RenderTargetUsage usage_;
    unsigned framebuffer_ = 0;
    unsigned sampleFramebuffer_ = 0;
    unsigned sampleColorBuffer_ = 0;
    unsigned depthBuffer_ = 0;
    mutable bool pending_ = false;
};

} // namespace kitmoor

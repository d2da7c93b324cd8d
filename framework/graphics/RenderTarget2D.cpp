/*
 * Builds the GL objects that let a texture be drawn into, and frees them again. One framebuffer
 * wraps level 0 of the texture; a multisampled target adds a second framebuffer with its own
 * colour renderbuffer, and the depth buffer hangs on whichever of the two receives drawing. The
 * device clamps the sample count before anything is allocated, and reads go through PrepareRead so
 * that the device can resolve samples into the texture first.
 */
#include "framework/graphics/RenderTarget2D.h"

#include "framework/graphics/GraphicsDevice.h"

#include <epoxy/gl.h>

#include <string>

namespace kitmoor {

namespace {

GLenum DepthInternalFormat(DepthFormat format)
{
    switch (format) {
    case DepthFormat::Depth16: return GL_DEPTH_COMPONENT16;
    case DepthFormat::Depth24: return GL_DEPTH_COMPONENT24;
    case DepthFormat::Depth24Stencil8: return GL_DEPTH24_STENCIL8;
    case DepthFormat::None: break;
    }
    return 0;
}

GLenum DepthAttachment(DepthFormat format)
{
    return format == DepthFormat::Depth24Stencil8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
}

} // namespace

RenderTarget2D::RenderTarget2D(kitmoor::GraphicsDevice& device, int width, int height)
    : RenderTarget2D(device, width, height, false, SurfaceFormat::Color, DepthFormat::None)
{
}

RenderTarget2D::RenderTarget2D(kitmoor::GraphicsDevice& device, int width, int height, bool mipMap,
                               SurfaceFormat format, DepthFormat depthFormat, int preferredMultiSampleCount,
                               kitmoor::RenderTargetUsage usage)
    : Texture2D(device, width, height, mipMap, format), depthFormat_(depthFormat),
      multiSampleCount_(device.ClampMultiSampleCount(preferredMultiSampleCount)), usage_(usage)
{
    const auto samples = static_cast<GLsizei>(multiSampleCount_);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle_, 0);
    // This checks the texture's framebuffer with colour alone, since a multisampled target binds
    // another framebuffer below and the later check would not cover this one.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (depthFormat != DepthFormat::None) {
        glGenRenderbuffers(1, &depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        if (samples > 0)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, DepthInternalFormat(depthFormat), width, height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, DepthInternalFormat(depthFormat), width, height);
    }
    if (samples > 0) {
        glGenRenderbuffers(1, &sampleColorBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, sampleColorBuffer_);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
        glGenFramebuffers(1, &sampleFramebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, sampleFramebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sampleColorBuffer_);
    }
    // Attaches to the framebuffer bound last: the sample one when samples > 0, else the texture's
    // own. Moving this above the sample block would put a multisampled depth buffer beside the
    // single-sampled texture.
    if (depthBuffer_ != 0)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, DepthAttachment(depthFormat), GL_RENDERBUFFER, depthBuffer_);
    if (status == GL_FRAMEBUFFER_COMPLETE) status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    device.RestoreFramebuffer();
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // A constructor that throws does not run its own destructor, so the buffers made so far
        // are deleted here.
        ReleaseBuffers();
        throw IoError("The driver refused a render target of " + std::to_string(width) + "x" +
                      std::to_string(height) + " pixels.");
    }
}

// Dispose is called at this level because virtual calls from a base destructor no longer reach
// this class's overrides.
RenderTarget2D::~RenderTarget2D() { Dispose(); }

void RenderTarget2D::PrepareRead() const
{
    if (device_ != nullptr) device_->ResolveTarget(*this);
}

void RenderTarget2D::ReleaseBuffers()
{
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
    if (sampleFramebuffer_ != 0) glDeleteFramebuffers(1, &sampleFramebuffer_);
    if (sampleColorBuffer_ != 0) glDeleteRenderbuffers(1, &sampleColorBuffer_);
    if (depthBuffer_ != 0) glDeleteRenderbuffers(1, &depthBuffer_);
    // Zeroed names make a second call do nothing.
    framebuffer_ = sampleFramebuffer_ = sampleColorBuffer_ = depthBuffer_ = 0;
}

void RenderTarget2D::ReleaseGraphics()
{
    ReleaseBuffers();
    Texture::ReleaseGraphics();
}

} // namespace kitmoor

/*
 * Copies render targets into a ring of pixel-pack buffers and hands the bytes out later, oldest
 * first. Start fills the slot after the pending ones and sets a fence, Ready polls or waits on the
 * oldest fence, and Take maps that buffer and moves the ring on. The state they share is oldest_
 * and pending_, which together mark the slots in use.
 */
#include "framework/graphics/PixelReadback.h"

#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/PackAlignment.h"
#include "framework/graphics/RenderTarget2D.h"
#include "support/Errors.h"

#include <epoxy/gl.h>

#include <cstring>
#include <limits>
#include <string>

namespace kitmoor {

// frameBytes_ is worked out before the body checks the size, so negative sides count as 0 rather
// than wrapping to huge unsigned values. A 640x480 target needs 1,228,800 bytes a slot.
PixelReadback::PixelReadback(kitmoor::GraphicsDevice& device, int width, int height, int slots)
    : GraphicsResource(device), width_(width), height_(height),
      frameBytes_(static_cast<std::size_t>(width > 0 ? width : 0) * static_cast<std::size_t>(height > 0 ? height : 0) *
                  4)
{
    if (width <= 0 || height <= 0) throw InvalidArgumentError("The read-back size must be positive.");
    if (slots <= 0) throw InvalidArgumentError("A read-back needs at least one buffer.");
    device.MakeCurrent();
    slots_.resize(static_cast<std::size_t>(slots));
    for (Slot& slot : slots_) {
        glGenBuffers(1, &slot.Buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.Buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(frameBytes_), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        // The destructor does not run when a constructor throws, so the buffers made so far are
        // deleted here.
        ReleaseGraphics();
        throw IoError("The driver refused read-back buffers of " + std::to_string(width) + "x" +
                      std::to_string(height) + " pixels.");
    }
}

PixelReadback::~PixelReadback() { Dispose(); }

void PixelReadback::ReleaseGraphics()
{
    for (Slot& slot : slots_) {
        if (slot.Fence != nullptr) glDeleteSync(static_cast<GLsync>(slot.Fence));
        if (slot.Buffer != 0) glDeleteBuffers(1, &slot.Buffer);
        slot = {};
    }
    pending_ = 0;
}

void PixelReadback::Start(const RenderTarget2D& target)
{
    ThrowIfDisposed();
    if (Full()) throw InvalidOperationError("Every read-back buffer is in use.");
    if (target.Width() != width_ || target.Height() != height_)
        throw InvalidArgumentError("The target does not have the read-back's size.");
    device_->ResolveTarget(target);
    // The first free slot follows the pending ones, wrapping round: with 3 slots, oldest_ 2 and
    // pending_ 1, it is (2 + 1) % 3 = 0.
    Slot& slot = slots_[static_cast<std::size_t>((oldest_ + pending_) % Slots())];
    // The texture's own framebuffer holds its rows in memory order, which is what GetData gives.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.TextureFramebuffer());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.Buffer);
    {
        // Four-byte pixels fill rows of any width at an alignment of 4 or less; 8 would pad odd widths.
        const PackAlignment rows(4);
        // With a pack buffer bound, the null pointer is an offset of 0 into it, not a client
        // address.
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    device_->RestoreFramebuffer();
    slot.Fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without a flush the fence may never be reached while nothing else is drawn.
    glFlush();
    ++pending_;
}

bool PixelReadback::Ready(bool wait)
{
    ThrowIfDisposed();
    if (pending_ == 0) return false;
    Slot& slot = slots_[static_cast<std::size_t>(oldest_)];
    // An earlier call that saw the fence reached has deleted it, so a pending slot without one has
    // landed.
    if (slot.Fence == nullptr) return true;
    const GLuint64 timeout = wait ? std::numeric_limits<GLuint64>::max() : 0;
    const GLenum status = glClientWaitSync(static_cast<GLsync>(slot.Fence), 0, timeout);
    if (status == GL_WAIT_FAILED) throw IoError("Waiting for a read-back failed.");
    if (status == GL_TIMEOUT_EXPIRED) return false;
    glDeleteSync(static_cast<GLsync>(slot.Fence));
    slot.Fence = nullptr;
    return true;
}

void PixelReadback::Take(std::span<std::uint8_t> bytes)
{
    ThrowIfDisposed();
    if (pending_ == 0) throw InvalidOperationError("No read-back is pending.");
    if (bytes.size() != frameBytes_) throw InvalidArgumentError("The data does not have the size of the read-back.");
    // The result can be ignored: a read-back is pending, and a failed wait throws before the ring
    // has moved.
    Ready(true);
    Slot& slot = slots_[static_cast<std::size_t>(oldest_)];
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.Buffer);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(frameBytes_), GL_MAP_READ_BIT);
    if (mapped != nullptr) std::memcpy(bytes.data(), mapped, frameBytes_);
    const bool unmapped = mapped != nullptr && glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // The slot is freed before the throw below, so a buffer that fails to map or unmap does not
    // block the ones behind it.
    oldest_ = (oldest_ + 1) % Slots();
    --pending_;
    if (!unmapped) throw IoError("A read-back buffer could not be read.");
}

} // namespace kitmoor

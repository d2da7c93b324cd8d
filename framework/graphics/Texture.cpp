/*
 * Gives a new texture its OpenGL name and a sorting key from an atomic counter that starts at 1,
 * and zeroes the name on release so that a second release deletes nothing.
 */
#include "framework/graphics/Texture.h"

#include "framework/graphics/GraphicsDevice.h"

#include <epoxy/gl.h>

#include <atomic>

namespace kitmoor {

namespace {

std::atomic<std::uint64_t> lastSortingKey{0};

} // namespace

Texture::Texture(kitmoor::GraphicsDevice& device, SurfaceFormat format, int levelCount)
    : GraphicsResource(device), format_(format), levelCount_(levelCount), sortingKey_(++lastSortingKey)
{
    device.MakeCurrent();
    glGenTextures(1, &handle_);
}

void Texture::ReleaseGraphics()
{
    if (handle_ != 0) glDeleteTextures(1, &handle_);
    handle_ = 0;
}

} // namespace kitmoor

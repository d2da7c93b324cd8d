#pragma once

#include "framework/graphics/GraphicsResource.h"
#include "framework/graphics/SurfaceFormat.h"

#include <cstdint>

namespace kitmoor {

// A texture of the device: its format, its mip levels and the OpenGL name behind it.
class Texture : public GraphicsResource {
public:
    SurfaceFormat Format() const { return format_; }
    int LevelCount() const { return levelCount_; }
    // Unique per texture, in creation order; sprite batches sort by it.
    std::uint64_t SortingKey() const { return sortingKey_; }
    unsigned GlHandle() const { return handle_; }

protected:
    Texture(kitmoor::GraphicsDevice& device, SurfaceFormat format, int levelCount);
    void ReleaseGraphics() override;

    unsigned handle_ = 0;

private:
    SurfaceFormat format_;
    int levelCount_;
    std::uint64_t sortingKey_;
};

} // namespace kitmoor

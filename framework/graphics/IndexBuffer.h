/*
 * Holds a GL buffer of 16-bit indices whose capacity is fixed at construction. SetData replaces
 * ranges of its contents, and the base class supplies the device and the disposal that ends in
 * ReleaseGraphics.
 */
#pragma once

#include "framework/graphics/GraphicsResource.h"
#include "framework/graphics/PrimitiveType.h"

#include <cstdint>
#include <vector>

namespace kitmoor {

// 16-bit indices.
class IndexBuffer : public GraphicsResource {
public:
    IndexBuffer(kitmoor::GraphicsDevice& device, kitmoor::IndexElementSize elementSize, int indexCount,
                kitmoor::BufferUsage usage = kitmoor::BufferUsage::None);
    ~IndexBuffer() override;

    kitmoor::IndexElementSize IndexElementSize() const { return elementSize_; }
    int IndexCount() const { return indexCount_; }
    unsigned GlHandle() const { return handle_; }

    // Indices from startIndex on; throws InvalidArgumentError past the end.
    void SetData(const std::vector<std::uint16_t>& data, int startIndex = 0);
    void SetData(const std::uint16_t* data, int count, int startIndex = 0);

protected:
    void ReleaseGraphics() override;

private:
    kitmoor::IndexElementSize elementSize_;
    int indexCount_;
    // Zero means no GL buffer is held; ReleaseGraphics sets it back, so a second release deletes
    // nothing.
    unsigned handle_ = 0;
};

} // namespace kitmoor

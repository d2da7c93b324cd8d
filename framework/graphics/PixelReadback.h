#pragma once

#include "framework/graphics/GraphicsResource.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kitmoor {

class RenderTarget2D;

// Reads render targets of one size back through a ring of pixel-pack buffers, each with a fence, so
// drawing can go on while earlier read-backs land. Bytes come out as RenderTarget2D::GetData gives
// them: RGBA, top row first. Read-backs are taken in the order they were started.
class PixelReadback : public GraphicsResource {
public:
    PixelReadback(kitmoor::GraphicsDevice& device, int width, int height, int slots);
    ~PixelReadback() override;

    std::size_t FrameBytes() const { return frameBytes_; }
    int Slots() const { return static_cast<int>(slots_.size()); }
    // Read-backs started and not yet taken.
    int Pending() const { return pending_; }
    bool Full() const { return pending_ == Slots(); }

    // Copies the whole of the target (resolved first when multisampled) into the next free buffer.
    // Throws InvalidOperationError when every buffer holds a read-back not yet taken.
    void Start(const RenderTarget2D& target);
    // Whether the oldest read-back has landed; with wait, blocks until it has. False when none is pending.
    bool Ready(bool wait = false);
    // Copies the oldest read-back into bytes (FrameBytes long), waiting for it if need be, and frees its buffer.
    void Take(std::span<std::uint8_t> bytes);

protected:
    void ReleaseGraphics() override;

private:
    struct Slot {
        unsigned Buffer = 0;
        void* Fence = nullptr;
    };

    int width_;
    int height_;
    std::size_t frameBytes_;
    std::vector<Slot> slots_;
    int oldest_ = 0;
    int pending_ = 0;
};

} // namespace kitmoor

#pragma once

namespace kitmoor {

class GraphicsDevice;

// Something that owns objects of the device's OpenGL context. Disposing frees them; a resource that
// outlives its device is left disposed by the device.
class GraphicsResource {
public:
    GraphicsResource(const GraphicsResource&) = delete;
    GraphicsResource& operator=(const GraphicsResource&) = delete;
    virtual ~GraphicsResource();

    // Throws InvalidOperationError once the device is gone.
    kitmoor::GraphicsDevice& GraphicsDevice() const;
    bool IsDisposed() const { return disposed_; }
    void Dispose();

protected:
    explicit GraphicsResource(kitmoor::GraphicsDevice& device);
    // Frees the context's objects; runs at most once, with the context current. Each class that
    // overrides it calls Dispose() in its own destructor.
    virtual void ReleaseGraphics() = 0;
    // Throws InvalidOperationError when disposed.
    void ThrowIfDisposed() const;

    kitmoor::GraphicsDevice* device_;

private:
    friend class GraphicsDevice;
    bool disposed_ = false;
};

} // namespace kitmoor

#pragma once

#include "framework/graphics/SurfaceFormat.h"

#include <memory>

namespace kitmoor {

class Game;
class GraphicsDevice;

// Makes the game's graphics device and keeps the back buffer to the preferred settings. The preferred
// values take effect when the device is made and on ApplyChanges.
class GraphicsDeviceManager {
public:
    static constexpr int DefaultBackBufferWidth = 800;
    static constexpr int DefaultBackBufferHeight = 480;

    explicit GraphicsDeviceManager(Game& game);
    ~GraphicsDeviceManager();
    GraphicsDeviceManager(const GraphicsDeviceManager&) = delete;
    GraphicsDeviceManager& operator=(const GraphicsDeviceManager&) = delete;

    int PreferredBackBufferWidth = DefaultBackBufferWidth;
    int PreferredBackBufferHeight = DefaultBackBufferHeight;
    bool SynchronizeWithVerticalRetrace = true;
    kitmoor::GraphicsProfile GraphicsProfile = kitmoor::GraphicsProfile::Reach;

    // Makes the device when there is none yet; otherwise resizes the window and back buffer and sets
    // vertical sync.
    void ApplyChanges();
    // Null until the device exists.
    kitmoor::GraphicsDevice* GraphicsDevice() const { return device_.get(); }

private:
    friend class Game;
    void CreateDevice();
    void OnClientSizeChanged();

    Game& game_;
    std::unique_ptr<kitmoor::GraphicsDevice> device_;
    int sizeToken_ = 0;
};

} // namespace kitmoor

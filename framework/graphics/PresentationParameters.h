#pragma once

#include "framework/graphics/SurfaceFormat.h"

struct SDL_Window;

namespace kitmoor {

// The back buffer's description. Its width and height are what binding the back buffer sets the
// viewport to; the window's drawable is the real buffer.
struct PresentationParameters {
    int BackBufferWidth = 800;
    int BackBufferHeight = 480;
    SurfaceFormat BackBufferFormat = SurfaceFormat::Color;
    DepthFormat DepthStencilFormat = DepthFormat::Depth24;
    bool IsFullScreen = false;
    // 1 waits for the vertical retrace on present, 0 does not.
    int PresentationInterval = 1;
    kitmoor::RenderTargetUsage RenderTargetUsage = kitmoor::RenderTargetUsage::DiscardContents;
    SDL_Window* DeviceWindowHandle = nullptr;
};

} // namespace kitmoor

/*
 * Ties one graphics device to the game's window. The preferred settings flow outward through
 * CreateDevice and ApplyChanges to the window and the device, while a change of the window's size
 * flows back through OnClientSizeChanged into the device's parameters. That way back leaves the
 * preferred fields alone, so a later ApplyChanges returns the window to them.
 */
#include "framework/game/GraphicsDeviceManager.h"

#include "framework/game/Game.h"
#include "framework/graphics/GraphicsDevice.h"
#include "support/Errors.h"

#include <SDL.h>

namespace kitmoor {

GraphicsDeviceManager::GraphicsDeviceManager(Game& game) : game_(game)
{
    if (game.graphics_ != nullptr) throw InvalidOperationError("The game already has a graphics device manager.");
    game.graphics_ = this;
    // The handler captures this, so the destructor has to remove it by the token before the object
    // goes.
    sizeToken_ = game.Window().ClientSizeChanged += [this] { OnClientSizeChanged(); };
}

GraphicsDeviceManager::~GraphicsDeviceManager()
{
    game_.Window().ClientSizeChanged.Remove(sizeToken_);
    if (game_.graphics_ == this) game_.graphics_ = nullptr;
}

void GraphicsDeviceManager::CreateDevice()
{
    SDL_Window* window = game_.Window().Handle();
    // If this raises ClientSizeChanged at once, the handler returns early, as device_ is still
    // null.
    game_.Window().Resize(PreferredBackBufferWidth, PreferredBackBufferHeight);
    PresentationParameters parameters;
    parameters.BackBufferWidth = PreferredBackBufferWidth;
    parameters.BackBufferHeight = PreferredBackBufferHeight;
    parameters.PresentationInterval = SynchronizeWithVerticalRetrace ? 1 : 0;
    parameters.DeviceWindowHandle = window;
    device_ = std::make_unique<kitmoor::GraphicsDevice>(window, parameters);
    device_->GraphicsProfile = GraphicsProfile;
}

void GraphicsDeviceManager::ApplyChanges()
{
    if (device_ == nullptr) {
        CreateDevice();
        return;
    }
    game_.Window().Resize(PreferredBackBufferWidth, PreferredBackBufferHeight);
    auto& parameters = device_->PresentationParameters();
    parameters.BackBufferWidth = PreferredBackBufferWidth;
    parameters.BackBufferHeight = PreferredBackBufferHeight;
    device_->SetSwapInterval(SynchronizeWithVerticalRetrace ? 1 : 0);
    device_->GraphicsProfile = GraphicsProfile;
    // With a render target bound, the viewport belongs to drawing into that target and stays as it
    // is.
    if (device_->RenderTargetCount() == 0)
        device_->Viewport = kitmoor::Viewport(0, 0, PreferredBackBufferWidth, PreferredBackBufferHeight);
}

void GraphicsDeviceManager::OnClientSizeChanged()
{
    if (device_ == nullptr) return;
    const Rectangle drawable = device_->DrawableBounds();
    // An empty drawable keeps the last usable size.
    if (drawable.Width <= 0 || drawable.Height <= 0) return;
    auto& parameters = device_->PresentationParameters();
    parameters.BackBufferWidth = drawable.Width;
    parameters.BackBufferHeight = drawable.Height;
    if (device_->RenderTargetCount() == 0) device_->Viewport = kitmoor::Viewport(0, 0, drawable.Width, drawable.Height);
}

} // namespace kitmoor

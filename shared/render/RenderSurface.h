#pragma once

#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Point.h"
#include "framework/math/Rectangle.h"
#include "shared/render/NativeWheel.h"
#include "shared/render/NativeWindowInput.h"

#include <memory>

namespace kitmoor {

class GameWindow;
class GraphicsDevice;
class RenderTarget2D;
class SpriteBatch;

// The editor window's frame, drawn off screen: the 3D view into a scene target, the interface into a
// target of the 1280 × 800 proportions, which is shown letterboxed on the back buffer. The interface is
// laid out in a logical space of 1280 × 800 whatever the window's size.
class RenderSurface {
public:
    static constexpr int LogicalWidth = 1280;
    static constexpr int LogicalHeight = 800;

    // Creates the window's input watchers; the targets come with the first Begin.
    RenderSurface(GraphicsDevice& device, GameWindow& window);
    ~RenderSurface();
    RenderSurface(const RenderSurface&) = delete;
    RenderSurface& operator=(const RenderSurface&) = delete;

    // Sizes the targets from the drawable, rebuilding what changed, and binds the scene target.
    void Begin(int quality, int multisampleCount);
    // Binds the interface target and, once a frame, draws the scene into it.
    void Compose(SpriteBatch& spriteBatch, bool drawScene);
    // Composes if needed, then draws the interface target into UiBounds on the back buffer.
    void Present(SpriteBatch& spriteBatch, Color clearColor);
    void Dispose();

    // Logical units to interface pixels; throws InvalidOperationError before the first Begin.
    Matrix UiTransform() const;
    Rectangle UiRect(const Rectangle& logical) const;
    Rectangle SceneRect(const Rectangle& logical) const;

    RenderTarget2D* UiTarget() const { return uiTarget_.get(); }
    RenderTarget2D* SceneTarget() const { return sceneTarget_.get(); }
    NativeWindowInput& WindowInput() { return *windowInput_; }
    NativeWheel& Wheel() { return *wheel_; }
    // Where the interface target lies on the back buffer, in drawable pixels.
    Rectangle UiBounds() const { return uiBounds_; }
    // The window's size in points.
    Point WindowSize() const { return windowSize_; }

    // The letterbox of the logical space inside an area of the given size.
    static Rectangle Fit(int width, int height);
    // 0.5 for quality 0, 0.75 for quality 1, 1 otherwise.
    static float SceneScale(int quality);
    // A logical rectangle to the pixels of a target, by its edges.
    static Rectangle Scale(const Rectangle& rectangle, int targetWidth, int targetHeight);

private:
    GraphicsDevice& device_;
    GameWindow& window_;
    std::unique_ptr<NativeWindowInput> windowInput_;
    std::unique_ptr<NativeWheel> wheel_;
    std::unique_ptr<RenderTarget2D> uiTarget_;
    std::unique_ptr<RenderTarget2D> sceneTarget_;
    int lastMultisampleCount_ = -1;
    bool composed_ = false;
    Rectangle uiBounds_;
    Point windowSize_;
};

} // namespace kitmoor

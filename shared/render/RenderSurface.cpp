/*
 * Renders a frame in stages through two off-screen targets. Begin measures the window, rebuilds
 * targets whose size or sample count changed, and binds the scene target. Compose switches to the
 * interface target, copying the scene in if asked, and leaves it bound for the interface to be
 * drawn on top. Present composes if that has not happened yet, then puts the result on the back
 * buffer inside bars. The order is Begin, scene, Compose, interface, Present, with composed_
 * tracking the middle step.
 */
#include "shared/render/RenderSurface.h"

#include "framework/game/GameWindow.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SpriteBatch.h"
#include "shared/render/NativeDisplay.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>

namespace kitmoor {

namespace {

// Nearest integer, halves to even.
int RoundHalfEven(double value)
{
    // 2.5 gives 2 and 3.5 gives 4. Because floor goes downwards the rule holds below zero too:
    // −0.5 has floor −1, which is odd, and so gives 0.
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
    return static_cast<int>(rounded);
}

// 32-bit products wrap as the framework's integers do.
int WrappingProduct(int a, int b)
{
    // Multiplying in 64 bits avoids signed overflow, which is undefined; the cast then keeps the
    // low 32 bits. 50000 × 50000 becomes −1794967296.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * b));
}

int WrappingSum(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

RenderSurface::RenderSurface(GraphicsDevice& device, GameWindow& window)
    : device_(device), window_(window), windowInput_(std::make_unique<NativeWindowInput>(&window)),
      wheel_(std::make_unique<NativeWheel>(&window))
{
    const Rectangle bounds = window.ClientBounds();
    windowSize_ = {bounds.Width, bounds.Height};
}

RenderSurface::~RenderSurface() { Dispose(); }

void RenderSurface::Dispose()
{
    if (windowInput_) windowInput_->Dispose();
    if (wheel_) wheel_->Dispose();
    // Once the targets are gone, UiTransform, UiRect and SceneRect throw as they do before the
    // first Begin.
    sceneTarget_.reset();
    uiTarget_.reset();
}

Rectangle RenderSurface::Fit(int width, int height)
{
    // The smaller ratio wins, so the whole logical area fits with its proportions kept. At twice
    // the logical width and the same height the scale is 1, and half a logical width stays free on
    // either side. Sizes of zero count as 1, so the result is never empty.
    const double scale = std::min(std::max(width, 1) / static_cast<double>(LogicalWidth),
                                  std::max(height, 1) / static_cast<double>(LogicalHeight));
    const int w = std::max(1, RoundHalfEven(LogicalWidth * scale));
    const int h = std::max(1, RoundHalfEven(LogicalHeight * scale));
    return {(width - w) / 2, (height - h) / 2, w, h};
}

float RenderSurface::SceneScale(int quality)
{
    switch (quality) {
    case 0: return 0.5f;
    case 1: return 0.75f;
    // Every quality other than 0 and 1, negative ones included, means full size.
    default: return 1.0f;
    }
}

Rectangle RenderSurface::Scale(const Rectangle& r, int targetWidth, int targetHeight)
{
    const auto x = [targetWidth](int v) {
        return RoundHalfEven(static_cast<double>(WrappingProduct(v, targetWidth)) / LogicalWidth);
    };
    const auto y = [targetHeight](int v) {
        return RoundHalfEven(static_cast<double>(WrappingProduct(v, targetHeight)) / LogicalHeight);
    };
    const int left = x(r.X);
    const int top = y(r.Y);
    // Both edges are rounded and the width is their difference, so rectangles that touch still
    // touch after scaling. At half size, X 1 with width 1 becomes 0 to 1, and X 2 becomes 1 to 2;
    // X 3 collapses to zero width, as both its edges round to 2.
    return {left, top, x(WrappingSum(r.X, r.Width)) - left, y(WrappingSum(r.Y, r.Height)) - top};
}

Matrix RenderSurface::UiTransform() const
{
    if (!uiTarget_) throw InvalidOperationError("The render surface has no interface target before Begin.");
    return Matrix::CreateScale(static_cast<float>(uiTarget_->Width()) / static_cast<float>(LogicalWidth),
                               static_cast<float>(uiTarget_->Height()) / static_cast<float>(LogicalHeight), 1.0f);
}

Rectangle RenderSurface::UiRect(const Rectangle& logical) const
{
    if (!uiTarget_) throw InvalidOperationError("The render surface has no interface target before Begin.");
    return Scale(logical, uiTarget_->Width(), uiTarget_->Height());
}

Rectangle RenderSurface::SceneRect(const Rectangle& logical) const
{
    if (!sceneTarget_) throw InvalidOperationError("The render surface has no scene target before Begin.");
    return Scale(logical, sceneTarget_->Width(), sceneTarget_->Height());
}

void RenderSurface::Begin(int quality, int multisampleCount)
{
    device_.SetVertexBuffer(nullptr);
    device_.Indices = nullptr;

    // A reference, so the sizes written below change the device's own parameters; the old ones are
    // read first, as an argument to DrawableSize.
    auto& parameters = device_.PresentationParameters();
    Point windowSize;
    const Point drawable =
        NativeDisplay::DrawableSize(window_, {parameters.BackBufferWidth, parameters.BackBufferHeight}, windowSize);
    windowSize_ = windowSize;
    parameters.BackBufferWidth = drawable.X;
    parameters.BackBufferHeight = drawable.Y;

    uiBounds_ = Fit(drawable.X, drawable.Y);
    const float scale = SceneScale(quality);
    // The scene size follows the fitted area, not the window, and so keeps its proportions. At
    // quality 0, a width of 1281 gives 640 and 1283 gives 642.
    const int sceneWidth =
        std::max(1, RoundHalfEven(static_cast<double>(scale * static_cast<float>(uiBounds_.Width))));
    const int sceneHeight =
        std::max(1, RoundHalfEven(static_cast<double>(scale * static_cast<float>(uiBounds_.Height))));

    const bool rebuildUi =
        !uiTarget_ || uiTarget_->Width() != uiBounds_.Width || uiTarget_->Height() != uiBounds_.Height;
    // This compares with the count last asked for, not the one the target reports: a device may
    // grant fewer samples, and the target would then be rebuilt every frame.
    const bool rebuildScene = !sceneTarget_ || sceneTarget_->Width() != sceneWidth ||
                              sceneTarget_->Height() != sceneHeight || multisampleCount != lastMultisampleCount_;
    if (rebuildUi || rebuildScene) {
        // A target may still be bound from the last frame, so it is unbound before being freed.
        // Each old target is released before its successor is created, so the two never take up
        // memory together; if creation fails, the null pointer makes the next Begin try again.
        device_.SetRenderTarget(nullptr);
        if (rebuildUi) {
            uiTarget_.reset();
            uiTarget_ = std::make_unique<RenderTarget2D>(device_, uiBounds_.Width, uiBounds_.Height, false,
                                                         SurfaceFormat::Color, DepthFormat::None, 0,
                                                         RenderTargetUsage::DiscardContents);
        }
        if (rebuildScene) {
            sceneTarget_.reset();
            lastMultisampleCount_ = multisampleCount;
            sceneTarget_ = std::make_unique<RenderTarget2D>(device_, sceneWidth, sceneHeight, false,
                                                            SurfaceFormat::Color, DepthFormat::Depth24,
                                                            multisampleCount, RenderTargetUsage::DiscardContents);
        }
        const Rectangle bounds = window_.ClientBounds();
        std::cout << "RENDER_SURFACE: window=" << bounds.Width << "x" << bounds.Height << "; drawable=" << drawable.X
                  << "x" << drawable.Y << "; UI=" << uiTarget_->Width() << "x" << uiTarget_->Height()
                  << "; scene=" << sceneTarget_->Width() << "x" << sceneTarget_->Height()
                  << "; MSAA=" << sceneTarget_->MultiSampleCount() << std::endl;
    }
    composed_ = false;
    // DiscardContents means the earlier picture cannot be relied on, so the caller has to clear
    // before drawing the scene.
    device_.SetRenderTarget(sceneTarget_.get());
}

void RenderSurface::Compose(SpriteBatch& spriteBatch, bool drawScene)
{
    // Only the first call after Begin counts. After Compose with drawScene false, the call in
    // Present does nothing and the scene stays out of the frame.
    if (composed_) return;
    if (!uiTarget_ || !sceneTarget_) throw InvalidOperationError("Begin the render surface before composing.");
    device_.SetVertexBuffer(nullptr);
    device_.Indices = nullptr;
    device_.SetRenderTarget(uiTarget_.get());
    device_.Clear(Color::Transparent);
    if (drawScene) {
        // Opaque copies the scene's pixels unblended, alpha included, and LinearClamp smooths the
        // enlargement at lower qualities.
        spriteBatch.Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::LinearClamp);
        spriteBatch.Draw(*sceneTarget_, Rectangle(0, 0, uiTarget_->Width(), uiTarget_->Height()), Color::White);
        spriteBatch.End();
    }
    composed_ = true;
}

void RenderSurface::Present(SpriteBatch& spriteBatch, Color clearColor)
{
    Compose(spriteBatch, true);
    device_.SetRenderTarget(nullptr);
    // The clear colour shows only in the bars around uiBounds_. Inside, the opaque draw replaces
    // it even where the interface target is transparent.
    device_.Clear(clearColor);
    spriteBatch.Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::LinearClamp);
    spriteBatch.Draw(*uiTarget_, uiBounds_, Color::White);
    spriteBatch.End();
}

} // namespace kitmoor

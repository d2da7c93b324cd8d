#pragma once

#include "framework/graphics/BlendState.h"
#include "framework/graphics/DepthStencilState.h"
#include "framework/graphics/PresentationParameters.h"
#include "framework/graphics/PrimitiveType.h"
#include "framework/graphics/RasterizerState.h"
#include "framework/graphics/SamplerState.h"
#include "framework/graphics/SurfaceFormat.h"
#include "framework/graphics/VertexDeclaration.h"
#include "framework/graphics/Viewport.h"
#include "framework/math/Color.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector4.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

struct SDL_Window;

namespace kitmoor {

class GraphicsResource;
class IndexBuffer;
class RenderTarget2D;
class ShaderProgram;
class Texture;
class VertexBuffer;

struct RenderTargetBinding {
    RenderTarget2D* RenderTarget = nullptr;

    constexpr RenderTargetBinding() = default;
    constexpr RenderTargetBinding(RenderTarget2D* target) : RenderTarget(target) {}

    constexpr bool operator==(const RenderTargetBinding&) const = default;
};

// The OpenGL 3.3 core context of one window and the framework's drawing model on top of it: state
// objects that apply at draw time, render targets whose rows run top first like every texture, and the
// 0..1 depth range of the framework's projections.
class GraphicsDevice {
public:
    static constexpr int MaxTextureSlots = 8;

    // Creates the context for the window (made with SDL_WINDOW_OPENGL) and makes it current. Throws
    // IoError when no 3.3 core context can be had.
    GraphicsDevice(SDL_Window* window, const kitmoor::PresentationParameters& parameters);
    ~GraphicsDevice();
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    // Drawing states, applied by each draw.
    kitmoor::BlendState BlendState = kitmoor::BlendState::Opaque;
    kitmoor::DepthStencilState DepthStencilState = kitmoor::DepthStencilState::Default;
    kitmoor::RasterizerState RasterizerState = kitmoor::RasterizerState::CullCounterClockwise;
    std::array<kitmoor::SamplerState, MaxTextureSlots> SamplerStates;
    std::array<Texture*, MaxTextureSlots> Textures{};
    kitmoor::Viewport Viewport;
    Rectangle ScissorRectangle;
    IndexBuffer* Indices = nullptr;

    kitmoor::PresentationParameters& PresentationParameters() { return parameters_; }
    const kitmoor::PresentationParameters& PresentationParameters() const { return parameters_; }
    kitmoor::GraphicsProfile GraphicsProfile = kitmoor::GraphicsProfile::Reach;
    SDL_Window* Window() const { return window_; }

    // Clears the whole bound target, whatever the viewport, scissor and write masks.
    void Clear(Color color);
    void Clear(ClearOptions options, Color color, float depth, int stencil);
    void Clear(ClearOptions options, Vector4 color, float depth, int stencil);

    // nullptr binds the back buffer. Unbinding a target resolves it; binding resets the viewport and
    // the scissor rectangle to the whole target.
    void SetRenderTarget(RenderTarget2D* target);
    // Several targets of one size, drawn at once; multisampled ones only alone.
    void SetRenderTargets(std::span<const RenderTargetBinding> targets);
    void SetRenderTargets(std::initializer_list<RenderTargetBinding> targets)
    {
        SetRenderTargets(std::span<const RenderTargetBinding>(targets.begin(), targets.size()));
    }
    std::vector<RenderTargetBinding> GetRenderTargets() const { return targets_; }
    int RenderTargetCount() const { return static_cast<int>(targets_.size()); }

    void SetVertexBuffer(VertexBuffer* buffer, int vertexOffset = 0);
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }

    // From the bound vertex buffer.
    void DrawPrimitives(PrimitiveType primitiveType, int vertexStart, int primitiveCount);
    // From the bound vertex buffer through Indices; index i names vertex baseVertex + i.
    void DrawIndexedPrimitives(PrimitiveType primitiveType, int baseVertex, int startIndex, int primitiveCount);
    void DrawIndexedPrimitives(PrimitiveType primitiveType, int baseVertex, int minVertexIndex, int numVertices,
                               int startIndex, int primitiveCount);
    // From memory; T names its layout as T::VertexDeclaration.
    template <class T>
    void DrawUserPrimitives(PrimitiveType primitiveType, const T* vertexData, int vertexOffset, int primitiveCount)
    {
        DrawUserPrimitives(primitiveType, vertexData, vertexOffset, primitiveCount, T::VertexDeclaration);
    }
    template <class T>
    void DrawUserPrimitives(PrimitiveType primitiveType, const T* vertexData, int vertexOffset, int primitiveCount,
                            const VertexDeclaration& declaration)
    {
        DrawUserData(primitiveType, static_cast<const void*>(vertexData + vertexOffset),
                     VertexCount(primitiveType, primitiveCount), declaration, nullptr, 0);
    }
    template <class T>
    void DrawUserIndexedPrimitives(PrimitiveType primitiveType, const T* vertexData, int vertexOffset,
                                   int numVertices, const std::uint16_t* indexData, int indexOffset,
                                   int primitiveCount)
    {
        DrawUserData(primitiveType, static_cast<const void*>(vertexData + vertexOffset), numVertices,
                     T::VertexDeclaration, indexData + indexOffset, VertexCount(primitiveType, primitiveCount));
    }

    // Shows the back buffer (SDL_GL_SwapWindow).
    void Present();
    // The back buffer's pixels, top row first; the rectangle defaults to the whole drawable.
    std::vector<Color> GetBackBufferData() const;
    std::vector<Color> GetBackBufferData(const Rectangle& rect) const;

    // GL_MAX_SAMPLES.
    int MaxSampleCount() const { return maxSamples_; }
    // 0 for 0 or 1; otherwise rounded down to a power of two and capped at MaxSampleCount.
    int ClampMultiSampleCount(int requested) const;
    int MaxTextureSize() const { return maxTextureSize_; }
    // The driver's GL_RENDERER and GL_VERSION strings.
    std::string RendererDescription() const;
    // The drawable's size in pixels.
    Rectangle DrawableBounds() const;
    // Vertical sync on (1) or off (0).
    void SetSwapInterval(int interval);
    // GL_DITHER, on as in any new context. Off, a blend's result is the same on every pixel, which
    // pixel comparisons need.
    void SetDither(bool enabled);
    bool Dither() const { return dither_; }

    static int VertexCount(PrimitiveType primitiveType, int primitiveCount);

    // Resource and effect side.
    // One program per pair of sources, built on first use and kept for the device's life.
    ShaderProgram& SharedProgram(const char* vertexSource, const char* fragmentSource);
    void UseProgram(ShaderProgram& program);
    void BindTexture(int unit, unsigned texture);
    void Register(GraphicsResource* resource);
    void Unregister(GraphicsResource* resource);
    void MakeCurrent() const;
    // Rebinds the device's framebuffer after a resource bound its own.
    void RestoreFramebuffer();
    // Resolves a multisampled target's samples into its texture and rebuilds its mip levels, if it
    // was drawn since the last time.
    void ResolveTarget(const RenderTarget2D& target);

private:
    void ApplyState();
    void ApplyBlend();
    void ApplyDepth();
    void ApplyRasterizer();
    void ApplyViewportAndScissor();
    void ApplyTextures();
    void ApplyVertexLayout(const VertexDeclaration& declaration, unsigned buffer, std::size_t baseOffset);
    void DrawUserData(PrimitiveType primitiveType, const void* vertices, int vertexCount,
                      const VertexDeclaration& declaration, const std::uint16_t* indices, int indexCount);
    void ResolveBoundTargets();
    void BindFramebuffer(unsigned framebuffer);
    unsigned SamplerObject(const SamplerState& state);
    bool FlippedRows() const { return !targets_.empty(); }
    int TargetHeight() const;
    void ForgetResource(GraphicsResource* resource);

    SDL_Window* window_;
    void* context_ = nullptr;
    kitmoor::PresentationParameters parameters_;
    std::vector<RenderTargetBinding> targets_;
    VertexBuffer* vertexBuffer_ = nullptr;
    int vertexOffset_ = 0;
    ShaderProgram* program_ = nullptr;
    std::unordered_set<GraphicsResource*> resources_;
    struct SharedProgramEntry {
        const char* VertexSource;
        const char* FragmentSource;
        std::unique_ptr<ShaderProgram> Program;
    };
    std::vector<SharedProgramEntry> sharedPrograms_;

    int maxSamples_ = 0;
    int maxTextureSize_ = 0;
    float maxAnisotropy_ = 0.0f;
    unsigned vertexArray_ = 0;
    unsigned streamVertices_ = 0;
    unsigned streamIndices_ = 0;
    unsigned multipleTargetFramebuffer_ = 0;
    unsigned boundFramebuffer_ = 0;
    bool dither_ = true;

    // What the context holds now, so draws only change what differs.
    struct Applied;
    std::unique_ptr<Applied> applied_;
};

} // namespace kitmoor

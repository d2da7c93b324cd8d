#pragma once

#include "framework/graphics/BlendState.h"
#include "framework/graphics/DepthStencilState.h"
#include "framework/graphics/GraphicsResource.h"
#include "framework/graphics/RasterizerState.h"
#include "framework/graphics/SamplerState.h"
#include "framework/graphics/VertexTypes.h"
#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kitmoor {

class Effect;
class ShaderProgram;
class Texture2D;

enum class SpriteSortMode {
    // In call order, drawn at End, consecutive sprites of one texture in one draw.
    Deferred,
    // Each sprite drawn as it is given; the states are set at Begin.
    Immediate,
    // Grouped by texture (creation order), in call order within a texture.
    Texture,
    // Highest layer depth first; equal depths in call order.
    BackToFront,
    // Lowest layer depth first; equal depths in call order.
    FrontToBack,
};

enum class SpriteEffects : unsigned { None = 0, FlipHorizontally = 1, FlipVertically = 2 };

constexpr SpriteEffects operator|(SpriteEffects a, SpriteEffects b)
{
    return static_cast<SpriteEffects>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Textured quads in the pixel space of the device's viewport (origin top-left, y down), times an
// optional transform. Colours tint by multiplication; the default blending expects premultiplied
// alpha. End leaves its states on the device.
class SpriteBatch : public GraphicsResource {
public:
    explicit SpriteBatch(kitmoor::GraphicsDevice& device);
    ~SpriteBatch() override;

    // Absent states default to AlphaBlend, LinearClamp, DepthStencilState::None and
    // CullCounterClockwise. With an effect, its passes draw instead of the batch's own shader.
    void Begin(SpriteSortMode sortMode = SpriteSortMode::Deferred, std::optional<BlendState> blendState = std::nullopt,
               std::optional<SamplerState> samplerState = std::nullopt,
               std::optional<DepthStencilState> depthStencilState = std::nullopt,
               std::optional<RasterizerState> rasterizerState = std::nullopt, Effect* effect = nullptr,
               std::optional<Matrix> transformMatrix = std::nullopt);
    void End();
    // The transform given to the last Begin (identity when none was).
    const Matrix& TransformMatrix() const { return transform_; }

    void Draw(Texture2D& texture, Vector2 position, Color color);
    void Draw(Texture2D& texture, Vector2 position, std::optional<Rectangle> sourceRectangle, Color color);
    // Rotation (radians, clockwise on screen) and scale are about origin, in source pixels.
    void Draw(Texture2D& texture, Vector2 position, std::optional<Rectangle> sourceRectangle, Color color,
              float rotation, Vector2 origin, float scale, SpriteEffects effects, float layerDepth);
    void Draw(Texture2D& texture, Vector2 position, std::optional<Rectangle> sourceRectangle, Color color,
              float rotation, Vector2 origin, Vector2 scale, SpriteEffects effects, float layerDepth);
    void Draw(Texture2D& texture, Rectangle destinationRectangle, Color color);
    void Draw(Texture2D& texture, Rectangle destinationRectangle, std::optional<Rectangle> sourceRectangle,
              Color color);
    // Origin is in source pixels and follows the stretch to the destination.
    void Draw(Texture2D& texture, Rectangle destinationRectangle, std::optional<Rectangle> sourceRectangle,
              Color color, float rotation, Vector2 origin, SpriteEffects effects, float layerDepth);
    // A sprite of texture with over sampled on top, as if over were drawn next at the same place in the
    // same colour under the default premultiplied blending, in one draw. Over shows the same picture at
    // another size, such as reduced levels of the first: a coordinate is the same fraction of either.
    // Under an effect or any blend other than AlphaBlend they are two sprites.
    void DrawLayered(Texture2D& texture, Texture2D& over, Vector2 position, Rectangle sourceRectangle, Color color,
                     Vector2 scale);

protected:
    void ReleaseGraphics() override;

private:
    struct Item {
        Texture2D* Texture;
        // The texture drawn over it in the same draw, if any.
        Texture2D* Over;
        float Depth;
        VertexPositionColorTexture Vertices[4];
    };

    void Push(Texture2D& texture, Texture2D* over, float x, float y, float width, float height,
              const std::optional<Rectangle>& source, Color color, float rotation, Vector2 origin,
              SpriteEffects effects, float depth);
    // Drawn at once in immediate mode, else kept for End.
    void Add(const Item& item);
    void ApplyStates();
    void Flush(const Item* items, std::size_t count);
    void DrawBatch(Texture2D& texture, Texture2D* over, std::size_t spriteCount);

    // The plain program, then the layered one.
    std::array<ShaderProgram*, 2> programs_{};
    std::array<int, 2> transformLocations_{-1, -1};
    bool begun_ = false;
    SpriteSortMode sortMode_ = SpriteSortMode::Deferred;
    BlendState blendState_;
    SamplerState samplerState_;
    DepthStencilState depthStencilState_;
    RasterizerState rasterizerState_;
    Effect* effect_ = nullptr;
    Matrix transform_ = Matrix::Identity;
    std::vector<Item> items_;
    std::vector<const Item*> order_;
    std::vector<VertexPositionColorTexture> vertices_;
    std::vector<std::uint16_t> indices_;
};

} // namespace kitmoor

/*
 * Turns sprite calls into textured quads and draws them in batches of indexed triangles. The Draw
 * overloads and DrawLayered work out a size and origin in pixels and hand them to Push, which
 * builds four vertices and passes them to Add. Immediate mode draws each item there and then; the
 * other modes queue it until End, which sorts the queue, cuts it into runs sharing the same
 * textures and sends each run to DrawBatch. Calls must sit between Begin and End, and vertices_ is
 * the scratch buffer that DrawBatch reads.
 */
#include "framework/graphics/SpriteBatch.h"

#include "framework/graphics/Effect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/graphics/Texture2D.h"
#include "support/Errors.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kitmoor {

namespace {

// Sprites per draw call: four vertices each stay within 16-bit indices.
constexpr std::size_t MaxBatchSize = 2048;

// PosFixup flips y to suit the target's row order. The z line maps depth from 0..w to GL's -w..w:
// with w at 1, a depth of 0.25 becomes -0.5, which the default depth range turns back into 0.25.
constexpr const char* VertexSource = "#version 330 core\n"
                                     "in vec4 Position;\n"
                                     "in vec4 Color;\n"
                                     "in vec2 TexCoord;\n"
                                     "uniform mat4 MatrixTransform;\n"
                                     "uniform float PosFixup;\n"
                                     "out vec4 vColor;\n"
                                     "out vec2 vTexCoord;\n"
                                     "void main() {\n"
                                     "    gl_Position = MatrixTransform * Position;\n"
                                     "    gl_Position.y *= PosFixup;\n"
                                     "    gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n"
                                     "    vColor = Color;\n"
                                     "    vTexCoord = TexCoord;\n"
                                     "}\n";

// The tint multiplies all four channels, so fading a premultiplied sprite to half takes 0.5 in
// each channel, not in alpha alone.
constexpr const char* FragmentSource = "#version 330 core\n"
                                       "in vec4 vColor;\n"
                                       "in vec2 vTexCoord;\n"
                                       "uniform sampler2D Texture;\n"
                                       "out vec4 FragColor;\n"
                                       "void main() {\n"
                                       "    FragColor = texture(Texture, vTexCoord) * vColor;\n"
                                       "}\n";

// A layered sprite: the second texture's sample blended over the first's as the two premultiplied
// sprites would blend, in one output.
constexpr const char* LayeredSource = "#version 330 core\n"
                                      "in vec4 vColor;\n"
                                      "in vec2 vTexCoord;\n"
                                      "uniform sampler2D Texture;\n"
                                      "uniform sampler2D Over;\n"
                                      "out vec4 FragColor;\n"
                                      "void main() {\n"
                                      "    vec4 under = texture(Texture, vTexCoord);\n"
                                      "    vec4 over = texture(Over, vTexCoord);\n"
                                      "    FragColor = (over + under * (1.0 - vColor.a * over.a)) * vColor;\n"
                                      "}\n";

// Tests one bit of a combined set: both flips together make 3, and 3 & 2 is non-zero.
bool Has(SpriteEffects set, SpriteEffects flag) { return (static_cast<unsigned>(set) & static_cast<unsigned>(flag)) != 0; }

} // namespace

SpriteBatch::SpriteBatch(kitmoor::GraphicsDevice& device) : GraphicsResource(device)
{
    // The order matters: DrawBatch picks index 0 for a plain sprite and index 1 for a layered one.
    programs_ = {&device.SharedProgram(VertexSource, FragmentSource),
                 &device.SharedProgram(VertexSource, LayeredSource)};
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        transformLocations_[i] = programs_[i]->UniformLocation("MatrixTransform");
        // glUniform1i writes to the program in use, so the program has to be selected before its
        // sampler is set.
        device.UseProgram(*programs_[i]);
        glUniform1i(programs_[i]->UniformLocation("Texture"), 0);
    }
    // Relies on the loop having left programs_[1] in use.
    glUniform1i(programs_[1]->UniformLocation("Over"), 1);
    // Corners run top-left, top-right, bottom-left, bottom-right: both triangles are clockwise on screen.
    indices_.reserve(MaxBatchSize * 6);
    // The index pattern does not depend on the sprites, so it is built once for the largest batch.
    // Sprite 1 has base 4 and gets 4, 5, 6, 5, 7, 6; the last sprite ends at 2047 * 4 + 3 = 8191,
    // well within 16 bits.
    for (std::size_t i = 0; i < MaxBatchSize; ++i) {
        const auto base = static_cast<std::uint16_t>(i * 4);
        for (std::uint16_t offset : {0, 1, 2, 1, 3, 2}) indices_.push_back(static_cast<std::uint16_t>(base + offset));
    }
}

SpriteBatch::~SpriteBatch() { Dispose(); }

// The programs came from the device's SharedProgram, so the pointers are dropped and nothing is
// deleted.
void SpriteBatch::ReleaseGraphics() { programs_ = {}; }

void SpriteBatch::Begin(SpriteSortMode sortMode, std::optional<BlendState> blendState,
                        std::optional<SamplerState> samplerState, std::optional<DepthStencilState> depthStencilState,
                        std::optional<RasterizerState> rasterizerState, Effect* effect,
                        std::optional<Matrix> transformMatrix)
{
    ThrowIfDisposed();
    // Checked before any member changes, so a misplaced Begin leaves the open batch as it was.
    if (begun_) throw InvalidOperationError("End must be called before Begin is called again.");
    sortMode_ = sortMode;
    blendState_ = blendState.value_or(BlendState::AlphaBlend);
    samplerState_ = samplerState.value_or(SamplerState::LinearClamp);
    depthStencilState_ = depthStencilState.value_or(DepthStencilState::None);
    rasterizerState_ = rasterizerState.value_or(RasterizerState::CullCounterClockwise);
    effect_ = effect;
    transform_ = transformMatrix.value_or(Matrix::Identity);
    // Drops sprites left behind if an earlier End was cut short by an exception.
    items_.clear();
    begun_ = true;
    // Immediate sprites are drawn inside Draw, so their states must be on the device now. The
    // other modes wait for End, where ApplyStates overrides whatever was set in between.
    if (sortMode_ == SpriteSortMode::Immediate) ApplyStates();
}

void SpriteBatch::End()
{
    if (!begun_) throw InvalidOperationError("Begin must be called before End.");
    // Cleared before any drawing, so an exception further down still lets the next Begin through.
    begun_ = false;
    if (sortMode_ == SpriteSortMode::Immediate) return;
    // Comes before the empty check: even a batch without sprites puts its states on the device.
    ApplyStates();
    if (items_.empty()) return;
    // Sorting pointers avoids moving whole items with their four vertices. They stay valid because
    // nothing is added to items_ until the drawing is done.
    order_.clear();
    for (const Item& item : items_) order_.push_back(&item);
    switch (sortMode_) {
    case SpriteSortMode::Texture:
        // A stable sort keeps call order among sprites of one texture. Over is not part of the
        // key, so sprites with the same base but differing overlays can still fall into separate
        // runs.
        std::stable_sort(order_.begin(), order_.end(), [](const Item* a, const Item* b) {
            return a->Texture->SortingKey() < b->Texture->SortingKey();
        });
        break;
    case SpriteSortMode::BackToFront:
        // Texture plays no part in the depth orders, so sprites of different textures that
        // interleave in depth cost a draw for each change.
        std::stable_sort(order_.begin(), order_.end(), [](const Item* a, const Item* b) { return a->Depth > b->Depth; });
        break;
    case SpriteSortMode::FrontToBack:
        std::stable_sort(order_.begin(), order_.end(), [](const Item* a, const Item* b) { return a->Depth < b->Depth; });
        break;
    case SpriteSortMode::Deferred:
    case SpriteSortMode::Immediate: break;
    }
    // Each pass of this loop takes the longest run with equal Texture and Over. Textures A, A, B,
    // A make three draws in call order, but two once sorted by texture. The run is also capped:
    // 5000 sprites of one texture go out as 2048, 2048 and 904.
    std::size_t start = 0;
    while (start < order_.size()) {
        Texture2D* texture = order_[start]->Texture;
        Texture2D* over = order_[start]->Over;
        std::size_t end = start;
        vertices_.clear();
        while (end < order_.size() && order_[end]->Texture == texture && order_[end]->Over == over &&
               end - start < MaxBatchSize) {
            vertices_.insert(vertices_.end(), std::begin(order_[end]->Vertices), std::end(order_[end]->Vertices));
            ++end;
        }
        DrawBatch(*texture, over, end - start);
        start = end;
    }
    // Leaves the pointers in order_ dangling; the next End that has sprites clears them before
    // use.
    items_.clear();
}

void SpriteBatch::ApplyStates()
{
    kitmoor::GraphicsDevice& device = GraphicsDevice();
    device.BlendState = blendState_;
    device.DepthStencilState = depthStencilState_;
    device.RasterizerState = rasterizerState_;
    // Slot 0 serves the sprite's own texture. The sampler for a layered sprite's second texture is
    // set in DrawBatch, around its draw.
    device.SamplerStates[0] = samplerState_;
}

// Expects vertices_ to hold exactly four vertices per sprite, and spriteCount to be no more than
// MaxBatchSize, since indices_ reaches no further.
void SpriteBatch::DrawBatch(Texture2D& texture, Texture2D* over, std::size_t spriteCount)
{
    kitmoor::GraphicsDevice& device = GraphicsDevice();
    // Read at each draw, so in the queued modes the viewport in place at End decides the pixel
    // space, not the one at Begin.
    const kitmoor::Viewport& viewport = device.Viewport;
    // Pixel space: x right, y down, layer depth 0..1 straight to the depth range.
    const Matrix projection = Matrix::CreateOrthographicOffCenter(
        0.0f, static_cast<float>(viewport.Width), static_cast<float>(viewport.Height), 0.0f, 0.0f, -1.0f);
    // The caller's transform acts in pixels first, then the projection goes to clip space. With an
    // identity transform and an 800 by 480 viewport, pixel (400, 0) lands at (0, 1) before
    // PosFixup.
    const Matrix matrix = transform_ * projection;
    // For two samples of alpha 0.5 under a white tint, the layered program gives 0.5 + 0.5 * 0.5 =
    // 0.75, the same coverage as blending the sprites one after the other.
    const std::size_t program = over != nullptr ? 1 : 0;
    device.UseProgram(*programs_[program]);
    // Must follow UseProgram, as the upload goes to the program in use. An effect's program gets
    // nothing from it.
    glUniformMatrix4fv(transformLocations_[program], 1, GL_FALSE, &matrix.M11);
    device.Textures[0] = &texture;
    const int vertexCount = static_cast<int>(spriteCount * 4);
    const int primitiveCount = static_cast<int>(spriteCount * 2);
    if (effect_ == nullptr) {
        // The second texture borrows the next unit for this draw alone.
        Texture* const previous = device.Textures[1];
        // Copied by value, because the slot itself is overwritten just below.
        const SamplerState previousSampler = device.SamplerStates[1];
        if (over != nullptr) {
            device.Textures[1] = over;
            device.SamplerStates[1] = samplerState_;
        }
        // Six indices per sprite are used from the start of indices_, so a short batch takes a
        // prefix of the shared pattern.
        device.DrawUserIndexedPrimitives(PrimitiveType::TriangleList, vertices_.data(), 0, vertexCount,
                                         indices_.data(), 0, primitiveCount);
        // Puts unit 1 back, so a texture the caller keeps there survives a layered sprite.
        if (over != nullptr) {
            device.Textures[1] = previous;
            device.SamplerStates[1] = previousSampler;
        }
        return;
    }
    // Each pass draws the whole batch again, so an effect with two passes draws every sprite
    // twice.
    for (EffectPass& pass : effect_->CurrentTechnique().Passes) {
        pass.Apply();
        // Set again after Apply, so the sprite's texture takes slot 0 even if the pass put another
        // one there.
        device.Textures[0] = &texture;
        device.DrawUserIndexedPrimitives(PrimitiveType::TriangleList, vertices_.data(), 0, vertexCount,
                                         indices_.data(), 0, primitiveCount);
    }
}

// Builds one quad and hands it to Add. The point (x, y) is where origin lands on the target;
// width, height and origin are already in destination pixels, while source is in texels of the
// first texture.
void SpriteBatch::Push(Texture2D& texture, Texture2D* over, float x, float y, float width, float height,
                       const std::optional<Rectangle>& source, Color color, float rotation, Vector2 origin,
                       SpriteEffects effects, float depth)
{
    if (!begun_) throw InvalidOperationError("Begin must be called before Draw.");
    const Rectangle area = source.value_or(texture.Bounds());
    const float texelWidth = 1.0f / static_cast<float>(texture.Width());
    const float texelHeight = 1.0f / static_cast<float>(texture.Height());
    // Texels become fractions of the texture: at 256 wide, a source X of 64 and width of 32 give
    // u0 = 0.25 and u1 = 0.375. Nothing is clamped, so a source beyond the edges leaves the
    // sampler's address mode to decide.
    float u0 = static_cast<float>(area.X) * texelWidth;
    float v0 = static_cast<float>(area.Y) * texelHeight;
    float u1 = static_cast<float>(area.X + area.Width) * texelWidth;
    float v1 = static_cast<float>(area.Y + area.Height) * texelHeight;
    // Flipping swaps the coordinates and leaves the corners alone, which keeps the winding
    // clockwise so the default culling does not drop the quad.
    if (Has(effects, SpriteEffects::FlipHorizontally)) std::swap(u0, u1);
    if (Has(effects, SpriteEffects::FlipVertically)) std::swap(v0, v1);

    // An effect's passes sample one texture, and the one output blends once where two sprites would blend
    // twice, which is the same only under the premultiplied blend: elsewhere a layered sprite is its two.
    const bool split = over != nullptr && (effect_ != nullptr || blendState_ != BlendState::AlphaBlend);
    Item item{&texture, split ? nullptr : over, depth, {}};
    // Corners are measured from the origin, so rotation turns about it: a 32 by 32 sprite with
    // origin (16, 16) spans -16 to 16 on both axes.
    const float left = -origin.X;
    const float top = -origin.Y;
    const float corners[4][2] = {{left, top}, {left + width, top}, {left, top + height}, {left + width, top + height}};
    const Vector2 uvs[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    // Zero rotation skips the trigonometry here and the products below, leaving a plain offset for
    // the common case.
    const float sine = rotation == 0.0f ? 0.0f : std::sin(rotation);
    const float cosine = rotation == 0.0f ? 1.0f : std::cos(rotation);
    for (int i = 0; i < 4; ++i) {
        const float cx = corners[i][0];
        const float cy = corners[i][1];
        // With y pointing down, a positive angle turns clockwise: at a quarter turn the corner
        // (10, 0) goes to about (0, 10), from right of the origin to below it.
        const Vector3 position = rotation == 0.0f
                                     ? Vector3(x + cx, y + cy, depth)
                                     : Vector3(x + cx * cosine - cy * sine, y + cx * sine + cy * cosine, depth);
        item.Vertices[i] = {position, color, uvs[i]};
    }
    Add(item);
    // The second sprite reuses the same vertices, which works because the coordinates are
    // fractions and not texels. It is added after the first, so in call order it lands on top.
    if (split) {
        item.Texture = over;
        Add(item);
    }
}

void SpriteBatch::Add(const Item& item)
{
    if (sortMode_ == SpriteSortMode::Immediate) {
        // DrawBatch takes its vertices from vertices_, so the single sprite is copied there first.
        vertices_.assign(std::begin(item.Vertices), std::end(item.Vertices));
        DrawBatch(*item.Texture, item.Over, 1);
        return;
    }
    // The queued item keeps bare texture pointers, so its textures must stay alive until End has
    // drawn them.
    items_.push_back(item);
}

void SpriteBatch::Draw(Texture2D& texture, Vector2 position, Color color)
{
    Draw(texture, position, std::nullopt, color);
}

void SpriteBatch::Draw(Texture2D& texture, Vector2 position, std::optional<Rectangle> sourceRectangle, Color color)
{
    // The size comes from the source area, so one texel covers one pixel before the transform.
    const Rectangle area = sourceRectangle.value_or(texture.Bounds());
    Push(texture, nullptr, position.X, position.Y, static_cast<float>(area.Width), static_cast<float>(area.Height),
         sourceRectangle, color, 0.0f, Vector2::Zero, SpriteEffects::None, 0.0f);
}

void SpriteBatch::Draw(Texture2D& texture, Vector2 position, std::optional<Rectangle> sourceRectangle, Color color,
                       float rotation, Vector2 origin, float scale, SpriteEffects effects, float layerDepth)
{
    Draw(texture, position, sourceRectangle, color, rotation, origin, Vector2(scale, scale), effects, layerDepth);
}

void SpriteBatch::Draw(Texture2D& texture, Vector2 position, std::optional<Rectangle> sourceRectangle, Color color,
                       float rotation, Vector2 origin, Vector2 scale, SpriteEffects effects, float layerDepth)
{
    const Rectangle area = sourceRectangle.value_or(texture.Bounds());
    // The origin arrives in source pixels and Push wants destination pixels, so it is scaled with
    // the size. A 32 by 32 source at scale 2 with origin (16, 16) becomes a 64 by 64 quad with
    // origin (32, 32), still centred on position.
    Push(texture, nullptr, position.X, position.Y, static_cast<float>(area.Width) * scale.X,
         static_cast<float>(area.Height) * scale.Y, sourceRectangle, color, rotation,
         Vector2(origin.X * scale.X, origin.Y * scale.Y), effects, layerDepth);
}

void SpriteBatch::DrawLayered(Texture2D& texture, Texture2D& over, Vector2 position, Rectangle sourceRectangle,
                              Color color, Vector2 scale)
{
    // The size and coordinates come from sourceRectangle in the first texture's texels; over is
    // sampled at the same fractions whatever its own size.
    Push(texture, &over, position.X, position.Y, static_cast<float>(sourceRectangle.Width) * scale.X,
         static_cast<float>(sourceRectangle.Height) * scale.Y, sourceRectangle, color, 0.0f, Vector2::Zero,
         SpriteEffects::None, 0.0f);
}

void SpriteBatch::Draw(Texture2D& texture, Rectangle destinationRectangle, Color color)
{
    Draw(texture, destinationRectangle, std::nullopt, color);
}

void SpriteBatch::Draw(Texture2D& texture, Rectangle destinationRectangle, std::optional<Rectangle> sourceRectangle,
                       Color color)
{
    // The destination alone sets the size, so the source is stretched to fit it.
    Push(texture, nullptr, static_cast<float>(destinationRectangle.X), static_cast<float>(destinationRectangle.Y),
         static_cast<float>(destinationRectangle.Width), static_cast<float>(destinationRectangle.Height),
         sourceRectangle, color, 0.0f, Vector2::Zero, SpriteEffects::None, 0.0f);
}

void SpriteBatch::Draw(Texture2D& texture, Rectangle destinationRectangle, std::optional<Rectangle> sourceRectangle,
                       Color color, float rotation, Vector2 origin, SpriteEffects effects, float layerDepth)
{
    const Rectangle area = sourceRectangle.value_or(texture.Bounds());
    // An empty source counts as one texel here, which keeps the divisions below from dividing by
    // zero.
    const float sourceWidth = area.Width == 0 ? 1.0f : static_cast<float>(area.Width);
    const float sourceHeight = area.Height == 0 ? 1.0f : static_cast<float>(area.Height);
    // Scales the origin by the stretch: a source 32 wide drawn 128 wide turns an origin X of 16
    // into 64, still the middle. The destination's X and Y then mark where that origin lands, not
    // the top-left corner.
    const Vector2 scaledOrigin(origin.X * (static_cast<float>(destinationRectangle.Width) / sourceWidth),
                               origin.Y * (static_cast<float>(destinationRectangle.Height) / sourceHeight));
    Push(texture, nullptr, static_cast<float>(destinationRectangle.X), static_cast<float>(destinationRectangle.Y),
         static_cast<float>(destinationRectangle.Width), static_cast<float>(destinationRectangle.Height),
         sourceRectangle, color, rotation, scaledOrigin, effects, layerDepth);
}

} // namespace kitmoor

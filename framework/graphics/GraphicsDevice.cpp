/*
 * Owns an OpenGL 3.3 context and turns public state such as BlendState, Textures and Viewport into
 * GL calls at draw time. Setting that state costs nothing until a draw, when ApplyState compares
 * it with the Applied record and sends just what differs. Code that changes GL state directly must
 * therefore update or reset the matching record, or a later draw will skip a call it needs.
 * Drawing needs a program chosen through UseProgram first. Render targets are marked pending by
 * clears and draws, then resolved when another set replaces them.
 */
#include "framework/graphics/GraphicsDevice.h"

#include "framework/graphics/IndexBuffer.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/ShaderProgram.h"
#include "framework/graphics/Texture.h"
#include "framework/graphics/VertexBuffer.h"
#include "support/Errors.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace kitmoor {

namespace {

// Attribute slots every shader binds its inputs to.
constexpr int AttributeSlots = 4;

// Maps a vertex element to the attribute slot that shader inputs use, or -1 for an element no slot
// takes. A usage index other than 0 is refused, so a second set of texture coordinates never
// reaches a shader. ApplyVertexLayout skips elements that give -1.
int AttributeSlot(VertexElementUsage usage, int usageIndex)
{
    if (usageIndex != 0) return -1;
    switch (usage) {
    case VertexElementUsage::Position: return 0;
    case VertexElementUsage::Color: return 1;
    case VertexElementUsage::TextureCoordinate: return 2;
    case VertexElementUsage::Normal: return 3;
    default: return -1;
    }
}

// The component count, type and normalize flag in the form glVertexAttribPointer takes them.
struct AttributeFormat {
    GLint Components;
    GLenum Type;
    GLboolean Normalized;
};

// The normalize flag decides what the shader sees: a byte of 255 arrives as 1.0 from Color but as
// 255.0 from Byte4. Shorts follow the same rule, so NormalizedShort2 spans -1 to 1 while Short2
// keeps its integer values as floats.
AttributeFormat FormatOf(VertexElementFormat format)
{
    switch (format) {
    case VertexElementFormat::Single: return {1, GL_FLOAT, GL_FALSE};
    case VertexElementFormat::Vector2: return {2, GL_FLOAT, GL_FALSE};
    case VertexElementFormat::Vector3: return {3, GL_FLOAT, GL_FALSE};
    case VertexElementFormat::Vector4: return {4, GL_FLOAT, GL_FALSE};
    case VertexElementFormat::Color: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case VertexElementFormat::Byte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case VertexElementFormat::Short2: return {2, GL_SHORT, GL_FALSE};
    case VertexElementFormat::Short4: return {4, GL_SHORT, GL_FALSE};
    case VertexElementFormat::NormalizedShort2: return {2, GL_SHORT, GL_TRUE};
    case VertexElementFormat::NormalizedShort4: return {4, GL_SHORT, GL_TRUE};
    }
    return {1, GL_FLOAT, GL_FALSE};
}

// Serves both the source and destination places, for colour as well as alpha. The return after the
// switch catches a value outside the enumerators, which a cast could produce.
GLenum BlendFactorOf(Blend blend)
{
    switch (blend) {
    case Blend::One: return GL_ONE;
    case Blend::Zero: return GL_ZERO;
    case Blend::SourceColor: return GL_SRC_COLOR;
    case Blend::InverseSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SourceAlpha: return GL_SRC_ALPHA;
    case Blend::InverseSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestinationColor: return GL_DST_COLOR;
    case Blend::InverseDestinationColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::DestinationAlpha: return GL_DST_ALPHA;
    case Blend::InverseDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::BlendFactor: return GL_CONSTANT_COLOR;
    case Blend::InverseBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    case Blend::SourceAlphaSaturation: return GL_SRC_ALPHA_SATURATE;
    }
    return GL_ONE;
}

// Min and Max make GL ignore the blend factors, so with those two the factors sent beside them
// have no effect.
GLenum BlendEquationOf(BlendFunction function)
{
    switch (function) {
    case BlendFunction::Add: return GL_FUNC_ADD;
    case BlendFunction::Subtract: return GL_FUNC_SUBTRACT;
    case BlendFunction::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendFunction::Min: return GL_MIN;
    case BlendFunction::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// The fallback is the same comparison that a default DepthStencilState uses.
GLenum CompareOf(CompareFunction function)
{
    switch (function) {
    case CompareFunction::Always: return GL_ALWAYS;
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::LessEqual: return GL_LEQUAL;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::GreaterEqual: return GL_GEQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    }
    return GL_LEQUAL;
}

// Must agree with VertexCount, which works out how many vertices each of these modes consumes for
// a number of primitives.
GLenum PrimitiveModeOf(PrimitiveType type)
{
    switch (type) {
    case PrimitiveType::TriangleList: return GL_TRIANGLES;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::PointList: return GL_POINTS;
    }
    return GL_TRIANGLES;
}

// Clamp uses the edge texel rather than a border colour, so sampling outside 0 to 1 repeats the
// outermost row or column.
GLenum WrapOf(TextureAddressMode mode)
{
    switch (mode) {
    case TextureAddressMode::Wrap: return GL_REPEAT;
    case TextureAddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case TextureAddressMode::Mirror: return GL_MIRRORED_REPEAT;
    }
    return GL_REPEAT;
}

// Minification (with mip filtering) and magnification filters.
std::pair<GLenum, GLenum> FiltersOf(TextureFilter filter)
{
    // In the minification names the first word filters inside a level and the last one between
    // levels, so PointMipLinear becomes GL_NEAREST_MIPMAP_LINEAR. Anisotropic gives the same pair
    // as Linear; the difference comes from the anisotropy degree that SamplerObject sets.
    switch (filter) {
    case TextureFilter::Linear: return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
    case TextureFilter::Point: return {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST};
    case TextureFilter::Anisotropic: return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
    case TextureFilter::LinearMipPoint: return {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR};
    case TextureFilter::PointMipLinear: return {GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST};
    case TextureFilter::MinLinearMagPointMipLinear: return {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST};
    case TextureFilter::MinLinearMagPointMipPoint: return {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST};
    case TextureFilter::MinPointMagLinearMipLinear: return {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR};
    case TextureFilter::MinPointMagLinearMipPoint: return {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR};
    }
    return {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
}

// Rows of a buffer read bottom row first, turned top row first.
void FlipRows(std::vector<Color>& pixels, int width, int height)
{
    // Stopping at half the height swaps each pair once; going on would swap the rows back. With
    // height 5 rows 0 and 4 change places, then 1 and 3, and row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        auto top = pixels.begin() + static_cast<std::ptrdiff_t>(y) * width;
        auto bottom = pixels.begin() + static_cast<std::ptrdiff_t>(height - 1 - y) * width;
        std::swap_ranges(top, top + width, bottom);
    }
}

} // namespace

// What the context was last told. An empty optional means unknown and compares unequal to any
// state, so the next draw sends that group again; reset() is the way to force this. The plain
// members start at 0 or false, which is also what a fresh GL context holds.
struct GraphicsDevice::Applied {
    std::optional<kitmoor::BlendState> Blend;
    std::optional<kitmoor::DepthStencilState> Depth;
    // The flag is FlippedRows() at the time of sending, because the same RasterizerState needs the
    // opposite winding when it changes.
    std::optional<std::pair<kitmoor::RasterizerState, bool>> Rasterizer;
    std::optional<std::array<int, 4>> ViewportBox;
    std::optional<std::pair<float, float>> DepthRange;
    std::optional<std::array<int, 4>> ScissorBox;
    std::array<unsigned, MaxTextureSlots> Textures{};
    // Sampler objects by unit. They are bound apart from textures, so changing a texture leaves
    // the unit's sampler in place.
    std::array<unsigned, MaxTextureSlots> Samplers{};
    // The unit glBindTexture currently affects. BindTexture must be the way to change it, or
    // textures would land on the wrong unit.
    int ActiveUnit = 0;
    unsigned Program = 0;
    std::array<bool, AttributeSlots> Attributes{};
    // Sampler objects made so far, looked up by state. They live until the device is destroyed, so
    // their number grows with the number of distinct states used in draws.
    std::vector<std::pair<kitmoor::SamplerState, unsigned>> SamplerObjects;
};

// Creates the context, reads the driver's limits, makes the objects that stay bound or are reused
// for the device's life, and sets the viewport and scissor to the whole back buffer. The window is
// kept as a plain pointer and must outlive the device, since the destructor still uses it.
GraphicsDevice::GraphicsDevice(SDL_Window* window, const kitmoor::PresentationParameters& parameters)
    : window_(window), parameters_(parameters), applied_(std::make_unique<Applied>())
{
    if (window == nullptr) throw InvalidArgumentError("A graphics device needs a window.");
    context_ = SDL_GL_CreateContext(window);
    if (context_ == nullptr)
        throw IoError(std::string("Could not create an OpenGL 3.3 core context: ") + SDL_GetError());
    // The version can only be asked once the context is current, so the order of these tests
    // matters. The destructor does not run when a constructor throws, hence the context is deleted
    // here by hand.
    if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context_)) != 0 || !epoxy_is_desktop_gl() ||
        epoxy_gl_version() < 33) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        throw IoError("The OpenGL driver does not offer a 3.3 core context.");
    }
    parameters_.DeviceWindowHandle = window;

    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // Without either extension maxAnisotropy_ is left as it was, and SamplerObject then leaves the
    // anisotropy parameter alone when it is not above 0.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);

    // A core context refuses to draw without a vertex array object. One stays bound for good, and
    // ApplyVertexLayout rewrites its attributes for each draw.
    glGenVertexArrays(1, &vertexArray_);
    glBindVertexArray(vertexArray_);
    glGenBuffers(1, &streamVertices_);
    glGenBuffers(1, &streamIndices_);
    // Rows are packed without padding. With GL's default alignment of 4, a one-byte image 5 pixels
    // wide would be read as 8 bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    Viewport = kitmoor::Viewport(0, 0, parameters_.BackBufferWidth, parameters_.BackBufferHeight);
    ScissorRectangle = Viewport.Bounds();
    SetSwapInterval(parameters_.PresentationInterval);
}

// Releases the GL objects while the context still exists, then the context itself. Resources may
// outlive the device, so each is marked disposed and loses its device pointer.
GraphicsDevice::~GraphicsDevice()
{
    MakeCurrent();
    // Iterates over a copy, so that a resource unregistering itself during release cannot
    // invalidate the loop.
    const auto resources = resources_;
    for (GraphicsResource* resource : resources) {
        if (!resource->disposed_) resource->ReleaseGraphics();
        resource->disposed_ = true;
        resource->device_ = nullptr;
    }
    for (const auto& entry : applied_->SamplerObjects) glDeleteSamplers(1, &entry.second);
    if (multipleTargetFramebuffer_ != 0) glDeleteFramebuffers(1, &multipleTargetFramebuffer_);
    glDeleteBuffers(1, &streamVertices_);
    glDeleteBuffers(1, &streamIndices_);
    glDeleteVertexArrays(1, &vertexArray_);
    SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
}

// GL calls go to whichever context is current on the thread, so public methods call this before
// touching GL. Asking first avoids a needless switch when the context is already current.
void GraphicsDevice::MakeCurrent() const
{
    if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
}

// Any value other than 0 becomes 1, so an interval of 2 still waits for one refresh, and the
// stored parameter holds the reduced value.
void GraphicsDevice::SetSwapInterval(int interval)
{
    MakeCurrent();
    SDL_GL_SetSwapInterval(interval != 0 ? 1 : 0);
    parameters_.PresentationInterval = interval != 0 ? 1 : 0;
}

void GraphicsDevice::SetDither(bool enabled)
{
    MakeCurrent();
    if (enabled) glEnable(GL_DITHER);
    else glDisable(GL_DITHER);
    dither_ = enabled;
}

// glGetString may return null, and building a string from null is undefined, so a question mark
// stands in.
std::string GraphicsDevice::RendererDescription() const
{
    MakeCurrent();
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return std::string(renderer != nullptr ? renderer : "?") + "; " + (version != nullptr ? version : "?");
}

// Measured in pixels at the time of the call. On a high-density display this can be larger than
// the window's size in screen units, and it follows a resized window.
Rectangle GraphicsDevice::DrawableBounds() const
{
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    return {0, 0, width, height};
}

// Rounds down to a power of two, then caps at the driver's limit. A request for 6 gives 4, and 16
// gives 8 where the limit is 8. No multisampling is reported as 0, never 1, which is what the
// MultiSampleCount() > 0 tests rely on.
int GraphicsDevice::ClampMultiSampleCount(int requested) const
{
    if (requested <= 1) return 0;
    int count = 1;
    while (count * 2 <= requested) count *= 2;
    count = std::min(count, maxSamples_);
    return count > 1 ? count : 0;
}

// Lists use fresh vertices for each primitive while strips share them: two triangles take 6
// vertices as a list and 4 as a strip. For indexed draws the same number counts indices. Zero or
// fewer primitives give 0, which the draw methods treat as nothing to do.
int GraphicsDevice::VertexCount(PrimitiveType primitiveType, int primitiveCount)
{
    if (primitiveCount <= 0) return 0;
    switch (primitiveType) {
    case PrimitiveType::TriangleList: return primitiveCount * 3;
    case PrimitiveType::TriangleStrip: return primitiveCount + 2;
    case PrimitiveType::LineList: return primitiveCount * 2;
    case PrimitiveType::LineStrip: return primitiveCount + 1;
    case PrimitiveType::PointList: return primitiveCount;
    }
    return 0;
}

void GraphicsDevice::Register(GraphicsResource* resource) { resources_.insert(resource); }

// References are dropped before the resource leaves the set, so no slot or binding keeps pointing
// at it.
void GraphicsDevice::Unregister(GraphicsResource* resource)
{
    ForgetResource(resource);
    resources_.erase(resource);
}

// Clears every place in which the device still refers to the resource. One resource can match
// several branches, as a render target may also sit in a texture slot, so the tests are
// independent rather than exclusive.
void GraphicsDevice::ForgetResource(GraphicsResource* resource)
{
    if (auto* texture = dynamic_cast<Texture*>(resource)) {
        for (auto& slot : Textures)
            if (slot == texture) slot = nullptr;
        // GL can hand a deleted name out again. If the old name stayed recorded, a new texture
        // with the same number would look already bound and its bind would be skipped.
        for (auto& handle : applied_->Textures)
            if (handle == texture->GlHandle()) handle = 0;
    }
    if (auto* target = dynamic_cast<RenderTarget2D*>(resource)) {
        const auto before = targets_.size();
        std::erase_if(targets_, [target](const RenderTargetBinding& b) { return b.RenderTarget == target; });
        // Losing one target drops the whole set and returns to the back buffer, without resolving
        // the others. Viewport and ScissorRectangle keep the values they had for the old targets.
        if (targets_.size() != before) {
            targets_.clear();
            BindFramebuffer(0);
        }
    }
    if (resource == static_cast<GraphicsResource*>(vertexBuffer_)) vertexBuffer_ = nullptr;
    if (resource == static_cast<GraphicsResource*>(Indices)) Indices = nullptr;
    if (auto* program = dynamic_cast<ShaderProgram*>(resource)) {
        if (program_ == program) program_ = nullptr;
        // Clearing the recorded name matters for the same reason as with textures: a later program
        // could receive the same number.
        if (applied_->Program == program->GlHandle()) {
            glUseProgram(0);
            applied_->Program = 0;
        }
    }
}

// Remembers the framebuffer as well as binding it, so that code which binds another for a moment
// can return through RestoreFramebuffer.
void GraphicsDevice::BindFramebuffer(unsigned framebuffer)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    boundFramebuffer_ = framebuffer;
}

void GraphicsDevice::RestoreFramebuffer() { glBindFramebuffer(GL_FRAMEBUFFER, boundFramebuffer_); }

// Binds at once, without comparing first, and keeps both the active unit and the texture on
// record. Code that takes over a unit this way is undone by the next draw, because ApplyTextures
// sees the difference from Textures.
void GraphicsDevice::BindTexture(int unit, unsigned texture)
{
    MakeCurrent();
    if (applied_->ActiveUnit != unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        applied_->ActiveUnit = unit;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    applied_->Textures[static_cast<std::size_t>(unit)] = texture;
}

// Finds or builds the program for a pair of sources. The entry is stored only after construction
// succeeds, so a throwing constructor leaves the list unchanged. The program has its own
// allocation, so a returned reference stays valid when the list grows.
ShaderProgram& GraphicsDevice::SharedProgram(const char* vertexSource, const char* fragmentSource)
{
    for (const auto& entry : sharedPrograms_)
        if (entry.VertexSource == vertexSource && entry.FragmentSource == fragmentSource) return *entry.Program;
    auto program = std::make_unique<ShaderProgram>(*this, vertexSource, fragmentSource);
    sharedPrograms_.push_back({vertexSource, fragmentSource, std::move(program)});
    return *sharedPrograms_.back().Program;
}

// Makes the program current at once, so uniforms can be set right after the call, and keeps it as
// the one later draws check for.
void GraphicsDevice::UseProgram(ShaderProgram& program)
{
    MakeCurrent();
    program_ = &program;
    if (applied_->Program != program.GlHandle()) {
        glUseProgram(program.GlHandle());
        applied_->Program = program.GlHandle();
    }
}

// The height that ApplyViewportAndScissor measures rows against. For the back buffer it is the
// drawable's current height, not the one in the presentation parameters.
int GraphicsDevice::TargetHeight() const
{
    if (!targets_.empty()) return targets_.front().RenderTarget->Height();
    return DrawableBounds().Height;
}

void GraphicsDevice::Clear(Color color) { Clear(ClearOptions::Target | ClearOptions::DepthBuffer | ClearOptions::Stencil, color.ToVector4(), 1.0f, 0); }

void GraphicsDevice::Clear(ClearOptions options, Color color, float depth, int stencil)
{
    Clear(options, color.ToVector4(), depth, stencil);
}

// Clears the whole of the bound target: the scissor test is turned off, and the viewport does not
// limit glClear.
void GraphicsDevice::Clear(ClearOptions options, Vector4 color, float depth, int stencil)
{
    MakeCurrent();
    glDisable(GL_SCISSOR_TEST);
    // The scissor switch belongs to the rasterizer group, so that group must be sent again before
    // the next draw.
    applied_->Rasterizer.reset();
    GLbitfield mask = 0;
    if (HasOption(options, ClearOptions::Target)) {
        // glClear obeys the write masks. After a draw with colour writes off, or with a read-only
        // depth state, the clear would otherwise leave the buffer untouched. Each forced mask
        // therefore also invalidates the record of the state it belongs to.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        applied_->Blend.reset();
        glClearColor(color.X, color.Y, color.Z, color.W);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (HasOption(options, ClearOptions::DepthBuffer)) {
        glDepthMask(GL_TRUE);
        applied_->Depth.reset();
        glClearDepth(depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (HasOption(options, ClearOptions::Stencil)) {
        glStencilMask(0xFFFFFFFFu);
        glClearStencil(stencil);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    // A clear changes the targets just as a draw does, so they need resolving even if nothing is
    // drawn afterwards.
    for (const auto& binding : targets_) binding.RenderTarget->Pending(true);
}

// Null selects the back buffer, expressed as an empty set. The span refers to a local, which is
// fine because SetRenderTargets copies the bindings.
void GraphicsDevice::SetRenderTarget(RenderTarget2D* target)
{
    if (target == nullptr) {
        SetRenderTargets(std::span<const RenderTargetBinding>());
    } else {
        const RenderTargetBinding binding(target);
        SetRenderTargets(std::span<const RenderTargetBinding>(&binding, 1));
    }
}

// Replaces the set of targets, with an empty set meaning the back buffer. Everything is validated
// before anything changes, so a throw leaves the former targets bound.
void GraphicsDevice::SetRenderTargets(std::span<const RenderTargetBinding> targets)
{
    MakeCurrent();
    std::vector<RenderTargetBinding> next;
    // Null entries are dropped and the rest close up: {A, null, B} binds A to attachment 0 and B
    // to attachment 1.
    for (const auto& binding : targets)
        if (binding.RenderTarget != nullptr) next.push_back(binding);
    // Setting the same targets again returns early, so it neither resolves them nor resets a
    // viewport the caller has chosen.
    if (next == targets_) return;
    for (const auto& binding : next)
        if (binding.RenderTarget->IsDisposed()) throw InvalidOperationError("The render target was disposed.");
    if (next.size() > 1) {
        const auto& first = *next.front().RenderTarget;
        for (const auto& binding : next) {
            const auto& target = *binding.RenderTarget;
            if (target.MultiSampleCount() > 0)
                throw InvalidOperationError("A multisampled render target can only be bound alone.");
            if (target.Width() != first.Width() || target.Height() != first.Height())
                throw InvalidOperationError("Render targets bound together must have the same size.");
        }
    }

    // Must come before targets_ is replaced, because it works through the outgoing set.
    ResolveBoundTargets();
    targets_ = std::move(next);
    int width = parameters_.BackBufferWidth;
    int height = parameters_.BackBufferHeight;
    if (targets_.empty()) {
        BindFramebuffer(0);
    } else if (targets_.size() == 1) {
        const auto& target = *targets_.front().RenderTarget;
        BindFramebuffer(target.DrawFramebuffer());
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        width = target.Width();
        height = target.Height();
    } else {
        // One framebuffer, made on first use, serves all sets of several targets; its attachments
        // are rewritten each time.
        if (multipleTargetFramebuffer_ == 0) glGenFramebuffers(1, &multipleTargetFramebuffer_);
        BindFramebuffer(multipleTargetFramebuffer_);
        GLint maxAttachments = 0;
        glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
        std::vector<GLenum> buffers;
        // Goes through all attachment points, not just those needed, so that textures left from a
        // larger earlier set are detached.
        for (GLint i = 0; i < maxAttachments; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const GLuint texture = index < targets_.size() ? targets_[index].RenderTarget->GlHandle() : 0;
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D,
                                   texture, 0);
            if (index < targets_.size()) buffers.push_back(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
        }
        const auto& first = *targets_.front().RenderTarget;
        const GLenum depthAttachment = first.DepthStencilFormat() == DepthFormat::Depth24Stencil8
                                           ? GL_DEPTH_STENCIL_ATTACHMENT
                                           : GL_DEPTH_ATTACHMENT;
        // Detaches depth and stencil together first. If the previous set had a combined buffer and
        // this one attaches depth alone, the old stencil would otherwise remain attached. The
        // first target's depth buffer serves the whole set.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, first.DepthRenderbuffer());
        glDrawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
        width = first.Width();
        height = first.Height();
    }
    // A new set of targets discards the caller's viewport and scissor rectangle, so custom ones
    // must be set after this call.
    Viewport = kitmoor::Viewport(0, 0, width, height);
    ScissorRectangle = {0, 0, width, height};
    // Winding and row order change with the target.
    applied_->Rasterizer.reset();
    applied_->ViewportBox.reset();
    applied_->ScissorBox.reset();
}

void GraphicsDevice::ResolveBoundTargets()
{
    for (const auto& binding : targets_) ResolveTarget(*binding.RenderTarget);
}

// Brings the target's texture up to date: multisampled pixels are blitted into it, then the
// smaller levels are rebuilt. This order matters, since the mipmaps are made from the blitted
// level. Targets not drawn to or cleared since the last resolve are skipped.
void GraphicsDevice::ResolveTarget(const RenderTarget2D& target)
{
    if (!target.Pending() || target.IsDisposed()) return;
    MakeCurrent();
    target.Pending(false);
    if (target.MultiSampleCount() > 0) {
        // Blits obey the scissor test.
        glDisable(GL_SCISSOR_TEST);
        applied_->Rasterizer.reset();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.DrawFramebuffer());
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.TextureFramebuffer());
        glBlitFramebuffer(0, 0, target.Width(), target.Height(), 0, 0, target.Width(), target.Height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The blit left separate read and draw framebuffers bound; this points both back at the
        // recorded one.
        RestoreFramebuffer();
    }
    if (target.LevelCount() > 1) {
        BindTexture(0, target.GlHandle());
        glGenerateMipmap(GL_TEXTURE_2D);
    }
}

// Only records the choice; the draw binds the buffer. The offset counts vertices, not bytes, and
// is forced to 0 when the buffer is null.
void GraphicsDevice::SetVertexBuffer(VertexBuffer* buffer, int vertexOffset)
{
    vertexBuffer_ = buffer;
    vertexOffset_ = buffer != nullptr ? vertexOffset : 0;
}

void GraphicsDevice::ApplyBlend()
{
    const kitmoor::BlendState& state = BlendState;
    if (applied_->Blend == state) return;
    // Source times one plus destination times zero is just the source, so blending can be switched
    // off with the same result. Both the colour and alpha halves must have this form.
    const bool replaces = state.ColorBlendFunction == BlendFunction::Add && state.ColorSourceBlend == Blend::One &&
                          state.ColorDestinationBlend == Blend::Zero &&
                          state.AlphaBlendFunction == BlendFunction::Add && state.AlphaSourceBlend == Blend::One &&
                          state.AlphaDestinationBlend == Blend::Zero;
    if (replaces) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(BlendFactorOf(state.ColorSourceBlend), BlendFactorOf(state.ColorDestinationBlend),
                            BlendFactorOf(state.AlphaSourceBlend), BlendFactorOf(state.AlphaDestinationBlend));
        glBlendEquationSeparate(BlendEquationOf(state.ColorBlendFunction), BlendEquationOf(state.AlphaBlendFunction));
        const Vector4 factor = state.BlendFactor.ToVector4();
        glBlendColor(factor.X, factor.Y, factor.Z, factor.W);
    }
    // The write mask applies with blending off too, so it is sent in both cases.
    const auto channels = state.ColorWriteChannels;
    glColorMask(HasChannel(channels, ColorWriteChannels::Red), HasChannel(channels, ColorWriteChannels::Green),
                HasChannel(channels, ColorWriteChannels::Blue), HasChannel(channels, ColorWriteChannels::Alpha));
    applied_->Blend = state;
}

void GraphicsDevice::ApplyDepth()
{
    const kitmoor::DepthStencilState& state = DepthStencilState;
    if (applied_->Depth == state) return;
    if (state.DepthBufferEnable) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(CompareOf(state.DepthBufferFunction));
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Writes need both flags, so a state with the depth test off also masks depth writes, whatever
    // its write flag says.
    glDepthMask(state.DepthBufferEnable && state.DepthBufferWriteEnable ? GL_TRUE : GL_FALSE);
    applied_->Depth = state;
}

void GraphicsDevice::ApplyRasterizer()
{
    const kitmoor::RasterizerState& state = RasterizerState;
    const bool flipped = FlippedRows();
    // Both parts must match: after a change between back buffer and target an equal state still
    // has to be sent with the other winding.
    if (applied_->Rasterizer && applied_->Rasterizer->first == state && applied_->Rasterizer->second == flipped)
        return;
    if (state.CullMode == CullMode::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        // On the back buffer GL's winding is the on-screen winding; drawing into a target turns rows
        // over, and the winding with them.
        const bool cullCounterClockwise = state.CullMode == CullMode::CullCounterClockwiseFace;
        // GL culls back faces here, so the face to keep is declared the front. Culling
        // counter-clockwise on the back buffer makes clockwise the front; with flipped rows the
        // test turns false and counter-clockwise becomes the front.
        glFrontFace(cullCounterClockwise != flipped ? GL_CW : GL_CCW);
    }
    glPolygonMode(GL_FRONT_AND_BACK, state.FillMode == FillMode::WireFrame ? GL_LINE : GL_FILL);
    if (state.ScissorTestEnable)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    if (state.MultiSampleAntiAlias)
        glEnable(GL_MULTISAMPLE);
    else
        glDisable(GL_MULTISAMPLE);
    // A bias of 0.0001, for instance, becomes about 1678 steps. Both offsets are enabled because
    // the fill mode decides whether triangles are drawn as areas or as lines.
    if (state.DepthBias != 0.0f || state.SlopeScaleDepthBias != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        // The bias is in depth-range units; GL counts steps of a 24-bit buffer.
        glPolygonOffset(state.SlopeScaleDepthBias, state.DepthBias * 16777216.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
    applied_->Rasterizer = std::make_pair(state, flipped);
}

void GraphicsDevice::ApplyViewportAndScissor()
{
    const int targetHeight = TargetHeight();
    const bool flipped = FlippedRows();
    // Converts a box measured from the top into GL's, measured from the bottom. On a back buffer
    // 600 high, a box at y 10 with height 100 starts at 600 - 10 - 100 = 490. With flipped rows y
    // is passed on unchanged.
    const auto box = [&](int x, int y, int width, int height) {
        return std::array<int, 4>{x, flipped ? y : targetHeight - y - height, width, height};
    };
    const auto viewport = box(Viewport.X, Viewport.Y, Viewport.Width, Viewport.Height);
    if (applied_->ViewportBox != viewport) {
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        applied_->ViewportBox = viewport;
    }
    const auto range = std::make_pair(Viewport.MinDepth, Viewport.MaxDepth);
    if (applied_->DepthRange != range) {
        glDepthRange(range.first, range.second);
        applied_->DepthRange = range;
    }
    // While the test is off the rectangle is not sent, and the record stays valid because it still
    // says what GL holds. Negative sizes are raised to 0, since glScissor rejects them.
    if (RasterizerState.ScissorTestEnable) {
        const auto scissor = box(ScissorRectangle.X, ScissorRectangle.Y, std::max(0, ScissorRectangle.Width),
                                 std::max(0, ScissorRectangle.Height));
        if (applied_->ScissorBox != scissor) {
            glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
            applied_->ScissorBox = scissor;
        }
    }
}

// Returns the sampler object for a state, creating it the first time an equal state is seen.
// Objects are not changed after creation, so editing a SamplerState leads to a different object at
// the next draw.
unsigned GraphicsDevice::SamplerObject(const kitmoor::SamplerState& state)
{
    for (const auto& entry : applied_->SamplerObjects)
        if (entry.first == state) return entry.second;
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    const auto [minFilter, magFilter] = FiltersOf(state.Filter);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(WrapOf(state.AddressU)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(WrapOf(state.AddressV)));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(WrapOf(state.AddressW)));
    // MaxMipLevel names the most detailed level allowed, hence the minimum LOD. A value of 2 on a
    // 256-texel texture starts sampling at the 64-texel level.
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(state.MaxMipLevel));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, state.MipMapLevelOfDetailBias);
    if (maxAnisotropy_ > 0.0f) {
        // The degree is kept between 1 and the driver's limit, so a state asking for 0 still gets
        // a valid value. Other filters get 1, which means no anisotropy.
        const float anisotropy = state.Filter == TextureFilter::Anisotropic
                                     ? std::clamp(static_cast<float>(state.MaxAnisotropy), 1.0f, maxAnisotropy_)
                                     : 1.0f;
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
    applied_->SamplerObjects.emplace_back(state, sampler);
    return sampler;
}

void GraphicsDevice::ApplyTextures()
{
    for (int unit = 0; unit < MaxTextureSlots; ++unit) {
        const auto index = static_cast<std::size_t>(unit);
        Texture* texture = Textures[index];
        const unsigned handle = texture != nullptr ? texture->GlHandle() : 0;
        if (applied_->Textures[index] != handle) BindTexture(unit, handle);
        // An empty slot has its texture unbound but keeps its old sampler, as there is nothing to
        // sample.
        if (texture == nullptr) continue;
        const unsigned sampler = SamplerObject(SamplerStates[index]);
        if (applied_->Samplers[index] != sampler) {
            glBindSampler(static_cast<GLuint>(unit), sampler);
            applied_->Samplers[index] = sampler;
        }
    }
}

// Runs before every draw and brings GL in line with the public state. Throws before sending
// anything if no program was chosen.
void GraphicsDevice::ApplyState()
{
    MakeCurrent();
    if (program_ == nullptr) throw InvalidOperationError("Apply an effect pass before drawing.");
    ApplyBlend();
    ApplyDepth();
    ApplyRasterizer();
    ApplyViewportAndScissor();
    ApplyTextures();
    // ForgetResource or another UseProgram may have changed the program in use, so it is checked
    // again here. It also has to be current before the uniform below, because glUniform1f writes
    // to the program in use.
    if (applied_->Program != program_->GlHandle()) {
        glUseProgram(program_->GlHandle());
        applied_->Program = program_->GlHandle();
    }
    const float fixup = FlippedRows() ? -1.0f : 1.0f;
    // Uniform values belong to a program, so the last value sent is remembered on the program
    // rather than in Applied. A negative location means there is no uniform to set.
    if (program_->FixupLocation() >= 0 && program_->AppliedFixup != fixup) {
        glUniform1f(program_->FixupLocation(), fixup);
        program_->AppliedFixup = fixup;
    }
    // Marked on each draw, as a resolve may have cleared the mark while the targets stayed bound.
    for (const auto& binding : targets_) binding.RenderTarget->Pending(true);
}

// Points the attribute slots at a buffer. baseOffset is in bytes and is added to each element's
// own offset, which is how the vertex offset of SetVertexBuffer takes effect.
void GraphicsDevice::ApplyVertexLayout(const VertexDeclaration& declaration, unsigned buffer, std::size_t baseOffset)
{
    // glVertexAttribPointer captures the buffer bound at the time of its call, so this bind must
    // come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    std::array<bool, AttributeSlots> used{};
    for (const VertexElement& element : declaration.GetVertexElements()) {
        const int slot = AttributeSlot(element.Usage, element.UsageIndex);
        if (slot < 0) continue;
        const AttributeFormat format = FormatOf(element.Format);
        const std::size_t offset = baseOffset + static_cast<std::size_t>(element.Offset);
        glVertexAttribPointer(static_cast<GLuint>(slot), format.Components, format.Type, format.Normalized,
                              declaration.VertexStride(), reinterpret_cast<const void*>(offset));
        used[static_cast<std::size_t>(slot)] = true;
    }
    // Slots the declaration does not fill are disabled, or they would go on reading from an
    // earlier draw's buffer. Only the on/off flags are recorded; the pointers are sent every time,
    // which lets stream and vertex buffer draws alternate freely.
    for (std::size_t slot = 0; slot < used.size(); ++slot) {
        if (used[slot] == applied_->Attributes[slot]) continue;
        if (used[slot])
            glEnableVertexAttribArray(static_cast<GLuint>(slot));
        else
            glDisableVertexAttribArray(static_cast<GLuint>(slot));
        applied_->Attributes[slot] = used[slot];
    }
}

// Draws from the bound vertex buffer. The range test runs before any state is sent and counts the
// buffer's offset: with offset 10, start 4 and two listed triangles, the buffer must hold at least
// 20 vertices.
void GraphicsDevice::DrawPrimitives(PrimitiveType primitiveType, int vertexStart, int primitiveCount)
{
    if (vertexBuffer_ == nullptr) throw InvalidOperationError("No vertex buffer is bound.");
    const int count = VertexCount(primitiveType, primitiveCount);
    if (count == 0) return;
    if (vertexStart < 0 || vertexOffset_ + vertexStart + count > vertexBuffer_->VertexCount())
        throw InvalidArgumentError("The draw reads past the end of the vertex buffer.");
    ApplyState();
    const auto& declaration = vertexBuffer_->VertexDeclaration();
    ApplyVertexLayout(declaration, vertexBuffer_->GlHandle(),
                      static_cast<std::size_t>(vertexOffset_) * static_cast<std::size_t>(declaration.VertexStride()));
    glDrawArrays(PrimitiveModeOf(primitiveType), vertexStart, count);
}

// Here primitiveCount sets the number of indices read, and only the index range is checked; the
// vertices those indices reach are up to the caller. baseVertex is added to each index, on top of
// the offset from SetVertexBuffer.
void GraphicsDevice::DrawIndexedPrimitives(PrimitiveType primitiveType, int baseVertex, int startIndex,
                                           int primitiveCount)
{
    if (vertexBuffer_ == nullptr) throw InvalidOperationError("No vertex buffer is bound.");
    if (Indices == nullptr) throw InvalidOperationError("No index buffer is bound.");
    const int count = VertexCount(primitiveType, primitiveCount);
    if (count == 0) return;
    if (startIndex < 0 || startIndex + count > Indices->IndexCount())
        throw InvalidArgumentError("The draw reads past the end of the index buffer.");
    ApplyState();
    const auto& declaration = vertexBuffer_->VertexDeclaration();
    ApplyVertexLayout(declaration, vertexBuffer_->GlHandle(),
                      static_cast<std::size_t>(vertexOffset_) * static_cast<std::size_t>(declaration.VertexStride()));
    // The element buffer binding is part of the single vertex array, and DrawUserData replaces it,
    // so it is bound for each draw.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, Indices->GlHandle());
    // Indices are 16 bits wide, so the start index becomes a byte offset by doubling: index 6
    // begins at byte 12.
    glDrawElementsBaseVertex(PrimitiveModeOf(primitiveType), count, GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<std::size_t>(startIndex) * 2), baseVertex);
}

// The two unnamed counts are ignored; the shorter overload does the work.
void GraphicsDevice::DrawIndexedPrimitives(PrimitiveType primitiveType, int baseVertex, int, int, int startIndex,
                                           int primitiveCount)
{
    DrawIndexedPrimitives(primitiveType, baseVertex, startIndex, primitiveCount);
}

// Draws from the caller's memory by copying it into the stream buffers, so the arrays can be
// reused once this returns. The counts are of vertices and indices, not primitives, and null
// indices mean a plain draw. The buffer chosen with SetVertexBuffer is unaffected.
void GraphicsDevice::DrawUserData(PrimitiveType primitiveType, const void* vertices, int vertexCount,
                                  const VertexDeclaration& declaration, const std::uint16_t* indices, int indexCount)
{
    if (vertexCount <= 0 || (indices != nullptr && indexCount <= 0)) return;
    ApplyState();
    glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
    // glBufferData replaces the whole store, so data an earlier draw may still be reading is not
    // overwritten.
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(vertexCount) * static_cast<GLsizeiptr>(declaration.VertexStride()), vertices,
                 GL_STREAM_DRAW);
    ApplyVertexLayout(declaration, streamVertices_, 0);
    if (indices == nullptr) {
        glDrawArrays(PrimitiveModeOf(primitiveType), 0, vertexCount);
        return;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount) * 2, indices, GL_STREAM_DRAW);
    glDrawElements(PrimitiveModeOf(primitiveType), indexCount, GL_UNSIGNED_SHORT, nullptr);
}

// Shows the back buffer. Its contents are undefined after the swap, so GetBackBufferData has to be
// called before this. Bound render targets are neither resolved nor unbound here.
void GraphicsDevice::Present()
{
    MakeCurrent();
    SDL_GL_SwapWindow(window_);
}

std::vector<Color> GraphicsDevice::GetBackBufferData() const { return GetBackBufferData(DrawableBounds()); }

// Reads a rectangle of the back buffer, even while a render target is bound, and returns it top
// row first. The rectangle must be non-empty and lie wholly inside the drawable; it is not
// clipped.
std::vector<Color> GraphicsDevice::GetBackBufferData(const Rectangle& rect) const
{
    MakeCurrent();
    const Rectangle drawable = DrawableBounds();
    if (rect.Width <= 0 || rect.Height <= 0 || rect.X < 0 || rect.Y < 0 || rect.Right() > drawable.Width ||
        rect.Bottom() > drawable.Height)
        throw InvalidArgumentError("The rectangle lies outside the back buffer.");
    std::vector<Color> pixels(static_cast<std::size_t>(rect.Width) * static_cast<std::size_t>(rect.Height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // GL counts rows from the bottom, so the rectangle's bottom edge gives the starting row: 490
    // for y 10 and height 100 in a drawable 600 high. The rows arrive bottom first, which FlipRows
    // then undoes.
    glReadPixels(rect.X, drawable.Height - rect.Bottom(), rect.Width, rect.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    // Only the read binding was changed, so only that one is put back.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, boundFramebuffer_);
    FlipRows(pixels, rect.Width, rect.Height);
    return pixels;
}

} // namespace kitmoor

/*
 * Prepare reads each texture's header through Dimensions, copies those that already fit, sends the
 * rest through Resize and then points the mesh parts at the new names. Resize decodes on the
 * device, draws the picture down through render targets in the steps PassSizes gives, reads the
 * pixels back and encodes them, going round again at half the size while the PNG is too heavy.
 * DeviceStateScope brackets that work.
 */
#include "editor/article/ParticleTextureOptimizer.h"

#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/RenderTarget2D.h"
#include "framework/graphics/SpriteBatch.h"
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Sha256.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace kitmoor {

namespace {

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Everything a resize changes on the device, put back when the resize ends however it ends.
class DeviceStateScope {
public:
    // Only slot 0 of the samplers and textures is captured, so work inside the scope that binds a
    // higher slot would not be undone. The raw pointers are not owned.
    explicit DeviceStateScope(GraphicsDevice& device)
        : device_(device), targets_(device.GetRenderTargets()), viewport_(device.Viewport),
          blend_(device.BlendState), depthStencil_(device.DepthStencilState), rasterizer_(device.RasterizerState),
          sampler_(device.SamplerStates[0]), scissor_(device.ScissorRectangle), texture_(device.Textures[0]),
          vertices_(device.GetVertexBuffer()), indices_(device.Indices)
    {
    }

    ~DeviceStateScope()
    {
        // Binding a target resets the viewport and the scissor, so the target goes back first.
        device_.SetRenderTargets(targets_);
        device_.Viewport = viewport_;
        device_.ScissorRectangle = scissor_;
        device_.BlendState = blend_;
        device_.DepthStencilState = depthStencil_;
        device_.RasterizerState = rasterizer_;
        device_.SamplerStates[0] = sampler_;
        device_.Textures[0] = texture_;
        // Rebinding only what changed keeps the bound buffer's vertex offset.
        if (device_.GetVertexBuffer() != vertices_) device_.SetVertexBuffer(vertices_);
        device_.Indices = indices_;
    }

    DeviceStateScope(const DeviceStateScope&) = delete;
    DeviceStateScope& operator=(const DeviceStateScope&) = delete;

private:
    GraphicsDevice& device_;
    std::vector<RenderTargetBinding> targets_;
    Viewport viewport_;
    BlendState blend_;
    DepthStencilState depthStencil_;
    RasterizerState rasterizer_;
    SamplerState sampler_;
    Rectangle scissor_;
    Texture* texture_;
    VertexBuffer* vertices_;
    IndexBuffer* indices_;
};

std::unique_ptr<Texture2D> Decode(GraphicsDevice& device, std::span<const std::uint8_t> bytes)
{
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    try {
        // Premultiplied colour keeps the linear filter from bleeding the hidden colour of
        // transparent pixels into their neighbours; StraightenAlpha reverses it before encoding.
        return Texture2D::FromStream(device, stream, DefaultColorProcessors::PremultiplyAlpha,
                                     static_cast<int>(ParticleTextureOptimizer::MaxSourceSide));
    } catch (const ImageTooLargeError&) {
        throw InvalidDataError(std::string(ParticleTextureOptimizer::SourceSideMessage));
    }
}

} // namespace

ImageSize ParticleTextureOptimizer::Dimensions(std::span<const std::uint8_t> bytes, std::string_view name)
{
    if (bytes.size() < MinSourceBytes || bytes.size() > MaxSourceBytes)
        throw InvalidDataError(std::string(SourceBytesMessage));
    std::optional<ImageSize> size;
    if (EndsWith(name, ".png"))
        size = ImageHeaders::Png(bytes);
    else if (EndsWith(name, ".jpg"))
        size = ImageHeaders::Jpeg(bytes);
    // A name with neither suffix leaves size empty and is refused here too; the match is
    // case-sensitive, so ".PNG" is also refused.
    if (!size || size->Width < 1 || size->Height < 1 || size->Width > MaxSourceSide || size->Height > MaxSourceSide)
        throw InvalidDataError(std::string(SourceSideMessage));
    return *size;
}

ImportedBody ParticleTextureOptimizer::Prepare(GraphicsDevice& device, const ImportedBody& body, int limit)
{
    if (limit != 512 && limit != 1024) throw InvalidArgumentError("limit: the texture limit must be 512 or 1024.");
    ImportedBody prepared = body;
    prepared.Textures.clear();
    std::map<std::string, std::string, std::less<>> renamed;
    for (const ImportedTexture& texture : body.Textures) {
        const ImageSize size = Dimensions(texture.Bytes, texture.Name);
        const auto side = static_cast<std::uint32_t>(limit);
        // A small picture can still be too heavy: 512 × 512 in 3 MiB goes to Resize, which first
        // re-encodes it at its own size.
        if (size.Width <= side && size.Height <= side && texture.Bytes.size() <= MaxEncodedBytes) {
            prepared.Textures.push_back(texture);
            continue;
        }
        std::vector<std::uint8_t> png = Resize(device, texture.Bytes, static_cast<int>(size.Width),
                                               static_cast<int>(size.Height), limit);
        std::string name = Sha256::Hash(png) + ".png";
        ParticleModel::ValidateTexture(png, name);
        // The map copies the name here, before the next line moves it away.
        renamed[texture.Name] = name;
        prepared.Textures.push_back({std::move(name), std::move(png)});
    }
    for (CatalogMeshPart& part : prepared.Parts) {
        if (part.Texture.empty()) continue;
        if (const auto found = renamed.find(part.Texture); found != renamed.end()) part.Texture = found->second;
    }
    return prepared;
}

std::vector<std::uint8_t> ParticleTextureOptimizer::Resize(GraphicsDevice& device, std::span<const std::uint8_t> bytes,
                                                          int width, int height, int limit)
{
    // Declared first and so destroyed last: the batch and the pictures are gone before the old
    // bindings return.
    const DeviceStateScope scope(device);
    const std::unique_ptr<Texture2D> decoded = Decode(device, bytes);
    // Prepare judged the size by the header alone, so the decoded picture has to agree with it.
    if (decoded->Width() != width || decoded->Height() != height) throw InvalidDataError(std::string(MismatchMessage));

    SpriteBatch batch(device);
    std::unique_ptr<RenderTarget2D> intermediate;
    Texture2D* current = decoded.get();
    Point target = TargetSize(width, height, limit);
    for (;;) {
        for (const Point next : PassSizes({current->Width(), current->Height()}, target)) {
            auto pass = std::make_unique<RenderTarget2D>(device, next.X, next.Y, false,
                                                         device.PresentationParameters().BackBufferFormat,
                                                         DepthFormat::None);
            device.SetRenderTarget(pass.get());
            // Opaque overwrites the target, alpha included, instead of mixing with what it held;
            // clamping keeps the opposite edge out of the filter.
            batch.Begin(SpriteSortMode::Deferred, BlendState::Opaque, SamplerState::LinearClamp,
                        DepthStencilState::None, RasterizerState::CullNone);
            batch.Draw(*current, Rectangle{0, 0, next.X, next.Y}, Color::White);
            batch.End();
            // The pass must be unbound before it can be the next source or be read back.
            device.SetRenderTarget(nullptr);
            // The move frees the previous pass, which current may still point at, so current is
            // reassigned at once.
            intermediate = std::move(pass);
            current = intermediate.get();
        }

        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(current->Width()) *
                                       static_cast<std::size_t>(current->Height()) * 4);
        current->GetData(rgba);
        StraightenAlpha(rgba);
        std::vector<std::uint8_t> png = ImageCodec::EncodePng(rgba.data(), current->Width(), current->Height());
        if (png.size() <= MaxEncodedBytes) return png;
        // A single pixel cannot be halved, so without this exit the loop would repeat forever.
        if (current->Width() == 1 && current->Height() == 1) throw InvalidDataError(std::string(TooHeavyMessage));
        target = {std::max(1, current->Width() / 2), std::max(1, current->Height() / 2)};
    }
}

Point ParticleTextureOptimizer::TargetSize(int width, int height, int limit)
{
    // Capping the scale at 1 prevents enlarging. With a limit of 512, 2000 × 1 scales by 0.256 to
    // 512 × 0, and the short side is raised to 1.
    const double scale = std::min(static_cast<double>(limit) / std::max(width, height), 1.0);
    const auto side = [scale](int length) {
        return std::max(1, static_cast<int>(Numbers::Round(scale * length)));
    };
    return {side(width), side(height)};
}

std::vector<Point> ParticleTextureOptimizer::PassSizes(Point size, Point target)
{
    std::vector<Point> passes;
    while (target.X < size.X || target.Y < size.Y) {
        // Halves round up, so no pass shrinks a side by more than two, which a linear sample still
        // covers: 2000 × 1000 to 512 × 256 goes through 1000 × 500.
        size = {std::max(target.X, (size.X + 1) / 2), std::max(target.Y, (size.Y + 1) / 2)};
        passes.push_back(size);
    }
    return passes;
}

void ParticleTextureOptimizer::StraightenAlpha(std::span<std::uint8_t> rgba)
{
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned alpha = rgba[i + 3];
        if (alpha == 0) continue;
        // Adding half of alpha rounds to nearest: colour 64 at alpha 128 gives (16320 + 64) / 128
        // = 128. The cap covers a colour above its alpha.
        for (std::size_t c = i; c < i + 3; ++c)
            rgba[c] = static_cast<std::uint8_t>(std::min(255u, (rgba[c] * 255u + alpha / 2) / alpha));
    }
}

} // namespace kitmoor

/*
 * Loads a catalog's meshes and textures onto the graphics device at construction, keeps them by
 * key and releases them together. The constructor prepares the shared effect and a list of
 * distinct keys, then Load turns each key into drawable parts and bounds. Parts hold plain
 * pointers to buffers and textures the renderer owns, so they are valid only until Dispose. Paint
 * and body settings change by swapping in a modified copy of the catalog data, without reloading a
 * mesh.
 */
#include "shared/render/CatalogRenderer.h"

#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/Texture2D.h"
#include "framework/graphics/VertexBuffer.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/RecordValues.h"
#include "shared/render/GarageThumbnails.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/ImageHeaders.h"

#include <algorithm>
#include <system_error>

namespace kitmoor {

namespace {

// Gives the type name rather than the address, so the text does not change from run to run.
std::string PointerText(const void* pointer, std::string_view type) { return pointer ? std::string(type) : "null"; }

[[noreturn]] void TooLarge(std::string_view name)
{
    throw InvalidDataError("Textura demasiado grande: " + std::string(name) +
                           ". Se aceptan hasta 8192 × 8192 píxeles y 32 MiB.");
}

} // namespace

std::string CatalogRenderer::Part::ToString() const
{
    return "Part { Buffer = " + PointerText(Buffer, "VertexBuffer") + ", Count = " + RecordValues::Text(Count) +
           ", Texture = " + PointerText(Texture, "Texture2D") + ", Diffuse = " + RecordValues::Text(Diffuse) +
           ", Alpha = " + RecordValues::Text(Alpha) + ", Roughness = " + RecordValues::Text(Roughness) +
           ", Metalness = " + RecordValues::Text(Metalness) + ", Lit = " + RecordValues::Text(Lit) + " }";
}

// Buffers and textures compare by identity: two parts with equal vertices in separate buffers are
// different.
bool CatalogRenderer::Part::operator==(const Part& other) const
{
    return Buffer == other.Buffer && Count == other.Count && Texture == other.Texture &&
           RecordValues::Same(Diffuse, other.Diffuse) && RecordValues::Same(Alpha, other.Alpha) &&
           RecordValues::Same(Roughness, other.Roughness) && RecordValues::Same(Metalness, other.Metalness) &&
           Lit == other.Lit;
}

// Missing data throws before anything is created. Without keys the four standard meshes and every
// wheel's mesh are loaded; an empty list loads nothing.
CatalogRenderer::CatalogRenderer(GraphicsDevice& device, std::shared_ptr<const CatalogData> data,
                                 std::optional<std::vector<std::string>> keys, const PreloadedParts* preloaded)
    : device_(device), data_(std::move(data))
{
    if (!data_) throw InvalidArgumentError("A catalog renderer needs catalog data.");
    depthOnly_ = BlendState::Opaque;
    // Draws with this state still write depth but leave the colours on the target alone.
    depthOnly_.ColorWriteChannels = ColorWriteChannels::None;
    try {
        effect_ = std::make_unique<BasicEffect>(device_);
        effect_->VertexColorEnabled = true;
        effect_->PreferPerPixelLighting = true;
        effect_->FogEnabled = true;
        effect_->FogColor = DefaultFogColor.ToVector3();
        effect_->FogStart = DefaultFogStart;
        effect_->FogEnd = DefaultFogEnd;
        effect_->EnableDefaultLighting();
        effect_->AmbientLightColor = Vector3(0.4f, 0.42f, 0.45f);

        std::vector<std::string> list;
        if (keys) {
            list = std::move(*keys);
        } else {
            list = {"body", "cannon", "tombstone", "projectile"};
            for (const WheelMount& wheel : data_->Wheels) list.push_back(wheel.Mesh);
        }
        std::vector<std::string> unique;
        // Wheels may share a mesh. Load appends to the list of its key, so a repeated key would
        // double the parts and draw them twice. The first occurrence keeps its place.
        for (std::string& key : list)
            if (std::find(unique.begin(), unique.end(), key) == unique.end()) unique.push_back(std::move(key));
        Load(unique, preloaded);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so whatever was
        // loaded so far is disposed here.
        Dispose();
        throw;
    }
}

CatalogRenderer::~CatalogRenderer() { Dispose(); }

// Each key is looked up in the preloaded parts first, and only a key missing there is read from
// its file.
void CatalogRenderer::Load(const std::vector<std::string>& keys, const PreloadedParts* preloaded)
{
    for (const std::string& key : keys) {
        std::vector<Part>& list = parts_[key];
        const std::vector<CatalogMeshPart>* given = nullptr;
        if (preloaded)
            if (const auto found = preloaded->find(key); found != preloaded->end()) given = &found->second;
        // Lives outside the branch because given may point at it for the rest of the iteration.
        std::vector<CatalogMeshPart> read;
        if (!given) {
            read = CatalogMeshReader::Read(data_->AssetPath(key + ".mesh"));
            given = &read;
        }
        const std::vector<CatalogMeshPart>& mesh = *given;

        std::vector<Vector3> positions;
        // The bounds cover all parts of the mesh, including a baked interior part that is left out
        // of the drawable list below.
        for (const CatalogMeshPart& part : mesh)
            if (part.Vertices)
                for (const CatalogVertex& vertex : *part.Vertices) positions.push_back(vertex.Position);
        bounds_[key] = BoundingBox::CreateFromPoints(positions);

        for (std::size_t i = 0; i < mesh.size(); ++i) {
            const CatalogMeshPart& part = mesh[i];
            const std::size_t count = part.Vertices ? part.Vertices->size() : 0;
            // The trailing part of baked interior boxes: the interiors are drawn live instead.
            if (key == "body" && data_->BakedInteriorVertices >= 1 && i + 1 == mesh.size() &&
                count == static_cast<std::size_t>(data_->BakedInteriorVertices) && part.Texture.empty())
                continue;
            Texture2D* texture = part.Texture.empty() ? nullptr : TextureNamed(part.Texture);
            auto buffer = std::make_unique<VertexBuffer>(device_, CatalogVertex::VertexDeclaration,
                                                         static_cast<int>(count), BufferUsage::WriteOnly);
            buffer->SetData(*part.Vertices);
            // The list owns the buffer and the part borrows it. Growth of the vector moves the
            // owning pointers, not the buffers, so earlier parts stay valid.
            buffers_.push_back(std::move(buffer));
            list.push_back({buffers_.back().get(), static_cast<std::int32_t>(count), texture, part.Diffuse, part.Alpha,
                            part.Roughness, part.Metalness, part.Lit});
        }
    }
}

// Loads an image on first request and returns the same texture to later parts that name it. A
// failed load throws before anything is stored, so a later request tries again.
Texture2D* CatalogRenderer::TextureNamed(const std::string& name)
{
    const auto found = textures_.find(name);
    if (found != textures_.end()) return found->second.get();
    std::unique_ptr<Texture2D> texture = LoadTexture(device_, data_->AssetPath(name), name);
    Texture2D* raw = texture.get();
    textures_.emplace(name, std::move(texture));
    return raw;
}

std::unique_ptr<Texture2D> CatalogRenderer::LoadTexture(GraphicsDevice& device, const std::filesystem::path& path,
                                                        std::string_view name)
{
    // The size query lets an oversized file be refused before it is read. An error here is
    // ignored: the read follows anyway, and the second check covers a file whose size was unknown
    // or has grown.
    std::error_code error;
    const std::uintmax_t length = std::filesystem::file_size(path, error);
    if (!error && length > MaxTextureBytes) TooLarge(name);
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
    if (bytes.size() > MaxTextureBytes) TooLarge(name);
    // The dimensions come from the header before decoding, since a small compressed file can
    // unpack to a huge image: 8192 × 8192 pixels at four bytes each take 256 MiB.
    std::optional<ImageSize> size = ImageHeaders::Png(bytes);
    if (!size) size = ImageHeaders::Jpeg(bytes);
    if (size && (size->Width > static_cast<std::uint32_t>(MaxTextureSide) ||
                 size->Height > static_cast<std::uint32_t>(MaxTextureSide)))
        TooLarge(name);
    // The device may allow less than the fixed limit, so the smaller of the two applies.
    ImageCodec::Image image = ImageCodec::Decode(bytes, std::min(MaxTextureSide, device.MaxTextureSize()));
    DefaultColorProcessors::ZeroTransparentPixels(image.Rgba);
    auto texture = std::make_unique<Texture2D>(device, image.Width, image.Height);
    texture->SetData(image.Rgba);
    return texture;
}

const std::vector<CatalogRenderer::Part>& CatalogRenderer::PartsOf(std::string_view key) const
{
    const auto found = parts_.find(key);
    if (found == parts_.end())
        throw InvalidOperationError("The mesh \"" + std::string(key) + "\" is not loaded.");
    return found->second;
}

const std::vector<CatalogRenderer::Part>& CatalogRenderer::Parts(std::string_view key) const { return PartsOf(key); }

// The stored bounds are uncalibrated. The body's transform is applied on each call, so a change
// through SetBody shows at once without a reload.
BoundingBox CatalogRenderer::MeshBounds(std::string_view key) const
{
    const auto found = bounds_.find(key);
    if (found == bounds_.end())
        throw InvalidOperationError("The mesh \"" + std::string(key) + "\" is not loaded.");
    if (key == "body") return GarageThumbnails::Transform(found->second, data_->Body.Transform());
    return found->second;
}

// Replaces any earlier paint for the key. Draw looks paints up on each call, so the next draw uses
// it.
void CatalogRenderer::SetPaint(std::string_view key, const NativePaint& paint)
{
    ChangeData([&](CatalogData& data) { data.Paints.insert_or_assign(std::string(key), paint); });
}

void CatalogRenderer::SetBody(const BodyCalibration& body)
{
    ChangeData([&](CatalogData& data) { data.Body = body; });
}

// The data is shared and read-only, so the change goes into a copy that then replaces it. Other
// holders keep the old values, and if the change throws, the renderer keeps its current data.
// References into the old data may dangle after the swap.
void CatalogRenderer::ChangeData(const std::function<void(CatalogData&)>& change)
{
    auto data = std::make_shared<CatalogData>(*data_);
    change(*data);
    data_ = std::move(data);
}

// Also runs after a failed construction, when the effect may not exist yet. Parts are dropped with
// the buffers they point at, so PartsOf throws for every key afterwards, while MeshBounds still
// answers.
void CatalogRenderer::Dispose()
{
    for (auto& buffer : buffers_) buffer->Dispose();
    buffers_.clear();
    parts_.clear();
    for (auto& [name, texture] : textures_) texture->Dispose();
    textures_.clear();
    if (interiorCube_) interiorCube_->Dispose();
    interiorCube_.reset();
    if (effect_) effect_->Dispose();
}

} // namespace kitmoor

#include "editor/article/GlbImporter.Reader.h"

#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <sys/mman.h>

namespace kitmoor {

namespace {

[[noreturn]] void Refuse(const char* message) { throw InvalidDataError(message); }

// glTF component types.
enum ComponentType : std::int32_t {
    SignedByte = 5120,
    UnsignedByte = 5121,
    SignedShort = 5122,
    UnsignedShort = 5123,
    UnsignedInt = 5125,
    Float32 = 5126,
};

enum PrimitiveMode : std::int32_t { Triangles = 4 };

int ComponentSize(std::int32_t type)
{
    switch (type) {
    case SignedByte: case UnsignedByte: return 1;
    case SignedShort: case UnsignedShort: return 2;
    case UnsignedInt: case Float32: return 4;
    default: return 0;
    }
}

int ComponentCount(std::string_view type)
{
    if (type == "SCALAR") return 1;
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    return 0;
}

bool HasExtension(const JsonNode& object, const char* name)
{
    return GlbImporter::Reader::Member(GlbImporter::Reader::Member(object, "extensions"), name) != nullptr;
}

// One component of the little-endian buffer as a float, scaled when normalized.
template <std::int32_t Type>
float Component(const std::uint8_t* at, bool normalized)
{
    if constexpr (Type == SignedByte) {
        const auto v = static_cast<std::int8_t>(at[0]);
        return normalized ? std::max(v / 127.0f, -1.0f) : static_cast<float>(v);
    } else if constexpr (Type == UnsignedByte) {
        return normalized ? at[0] / 255.0f : static_cast<float>(at[0]);
    } else if constexpr (Type == SignedShort) {
        const auto v = static_cast<std::int16_t>(at[0] | at[1] << 8);
        return normalized ? std::max(v / 32767.0f, -1.0f) : static_cast<float>(v);
    } else if constexpr (Type == UnsignedShort) {
        const auto v = static_cast<std::uint16_t>(at[0] | at[1] << 8);
        return normalized ? v / 65535.0f : static_cast<float>(v);
    } else {
        const std::uint32_t word = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                   static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
        if constexpr (Type == UnsignedInt) return static_cast<float>(word);
        else return std::bit_cast<float>(word);
    }
}

template <std::int32_t Type>
void Decode(const std::uint8_t* first, std::int64_t stride, bool normalized, std::int32_t count, int components,
            int size, float* out)
{
    bool finite = true;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = first + i * stride;
        for (int j = 0; j < components; ++j) {
            const float value = Component<Type>(element + j * size, normalized);
            finite &= std::isfinite(value);
            *out++ = value;
        }
    }
    if (!finite) Refuse("El modelo contiene valores no finitos.");
}

Vector3 Unit(Vector3 v)
{
    if (v.LengthSquared() > 1e-12f) v.Normalize();
    return v;
}

// Room for count elements whose fresh pages are asked for as huge pages and then made present in
// one call: the import writes tens of megabytes it has just allocated, and a fault for each 4 KB
// page costs more than its writing. Only whole pages inside the buffer are advised, which changes
// no byte; the kernel may refuse either advice.
template <typename T>
void ReserveFresh(std::vector<T>& buffer, std::size_t count)
{
    buffer.reserve(count);
    const auto inside = [&](std::uintptr_t page, int advice) {
        const auto first = (reinterpret_cast<std::uintptr_t>(buffer.data()) + page - 1) & ~(page - 1);
        const auto last = reinterpret_cast<std::uintptr_t>(buffer.data() + count) & ~(page - 1);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
    };
    inside(std::uintptr_t{1} << 21, MADV_HUGEPAGE);
    inside(std::uintptr_t{1} << 12, MADV_POPULATE_WRITE);
}

} // namespace

GlbImporter::Reader::ViewRange GlbImporter::Reader::View(std::int64_t index) const
{
    const JsonNode& view = At("bufferViews", index);
    if (Int(view, "buffer", 0) != 0 || HasExtension(view, "EXT_meshopt_compression"))
        Refuse("Buffer comprimido o externo no soportado.");
    ViewRange range{Int(view, "byteOffset", 0), Int(view, "byteLength", 0), Int(view, "byteStride", 0)};
    if (range.Length == 0 || range.Offset < 0 || range.Length < 0 ||
        range.Offset + range.Length > static_cast<std::int64_t>(bin_.size()) || range.Stride < 0)
        Refuse("Buffer fuera del GLB.");
    return range;
}

GlbImporter::Reader::Decoded GlbImporter::Reader::Accessor(std::int64_t index, std::string_view expectedType) const
{
    const JsonNode& accessor = At("accessors", index);
    if (Member(accessor, "sparse")) Refuse("Exportá el modelo sin accessors sparse.");
    const JsonNode* type = Member(accessor, "type");
    if (type && !type->IsString()) Structural("an accessor type that is not a text");
    const std::string_view typeName = type ? std::string_view(type->GetString()) : std::string_view();
    if (!expectedType.empty() && typeName != expectedType) Refuse("Atributo GLB con dimensiones incorrectas.");
    const std::int32_t count = Int(accessor, "count", 0);
    if (count <= 0 || count > MaxAccessorCount) Refuse("Demasiados vértices en el GLB.");
    const int components = ComponentCount(typeName);
    if (components == 0) Refuse("Atributo no soportado.");
    const std::int32_t componentType = Int(accessor, "componentType", 0);
    const int size = ComponentSize(componentType);
    if (size == 0) Refuse("Componente GLB no soportado.");

    const JsonNode* viewIndex = Member(accessor, "bufferView");
    const ViewRange view = View(viewIndex ? Int(*viewIndex) : -1);
    const std::int64_t offset = Int(accessor, "byteOffset", 0);
    const std::int64_t elementBytes = static_cast<std::int64_t>(size) * components;
    const std::int64_t stride = view.Stride != 0 ? view.Stride : elementBytes;
    // In 64 bits: a count of 1.5 million times a stride near 2^31 must not wrap into range.
    if (offset < 0 || stride < elementBytes || offset + (count - 1) * stride + elementBytes > view.Length)
        Refuse("Accessor fuera de su buffer.");

    const JsonNode* normalizedNode = Member(accessor, "normalized");
    if (normalizedNode && !normalizedNode->IsBoolean()) Structural("\"normalized\" is not a boolean");
    const bool normalized = normalizedNode && normalizedNode->GetBoolean();
    if (normalized && (componentType == UnsignedInt || componentType == Float32)) Refuse("Normalización GLB inválida.");

    Decoded decoded{count, components, nullptr, {}, false, index};
    const std::uint8_t* first = bin_.data() + view.Offset + offset;
    // Packed 32-bit values, the common case, are read where they are on this little-endian machine.
    if (std::endian::native == std::endian::little && stride == elementBytes && componentType == Float32) {
        decoded.Bytes = first;
        // Finite unless the exponent bits are all set, when adding one to the exponent carries
        // into the word's top bit; two words at a time.
        const std::size_t size = decoded.Size();
        std::uint64_t carries = 0;
        std::size_t i = 0;
        for (; i + 2 <= size; i += 2) {
            std::uint64_t pair;
            std::memcpy(&pair, first + i * sizeof(float), sizeof(pair));
            carries |= (pair & 0x7F8000007F800000u) + 0x0080000000800000u;
        }
        if (i < size) {
            std::uint32_t word;
            std::memcpy(&word, first + i * sizeof(float), sizeof(word));
            carries |= (word & 0x7F800000u) + 0x00800000u;
        }
        if (carries & 0x8000000080000000u) Refuse("El modelo contiene valores no finitos.");
        return decoded;
    }
    if (std::endian::native == std::endian::little && stride == elementBytes && componentType == UnsignedInt) {
        decoded.Bytes = first;
        decoded.Words = true;
        return decoded;
    }
    decoded.Owned = std::make_unique_for_overwrite<float[]>(decoded.Size());
    decoded.Bytes = reinterpret_cast<const std::uint8_t*>(decoded.Owned.get());
    float* out = decoded.Owned.get();
    switch (componentType) {
    case SignedByte: Decode<SignedByte>(first, stride, normalized, count, components, size, out); break;
    case UnsignedByte: Decode<UnsignedByte>(first, stride, normalized, count, components, size, out); break;
    case SignedShort: Decode<SignedShort>(first, stride, normalized, count, components, size, out); break;
    case UnsignedShort: Decode<UnsignedShort>(first, stride, normalized, count, components, size, out); break;
    case UnsignedInt: Decode<UnsignedInt>(first, stride, normalized, count, components, size, out); break;
    default: Decode<Float32>(first, stride, normalized, count, components, size, out); break;
    }
    return decoded;
}

std::string GlbImporter::Reader::TextureName(const JsonNode& reference)
{
    const JsonNode& texture = At("textures", Int(reference, "index", 0));
    const JsonNode* source = Member(texture, "source");
    const std::int64_t imageIndex = source ? Int(*source) : -1;
    const JsonNode& image = At("images", imageIndex);
    if (const auto found = imageNames_.find(imageIndex); found != imageNames_.end()) return found->second;

    if (Member(image, "uri")) Refuse("Incluí las texturas dentro del GLB.");
    const JsonNode* mime = Member(image, "mimeType");
    if (mime && !mime->IsString()) Structural("a mimeType that is not a text");
    const bool png = mime && mime->GetString() == "image/png";
    if (!png && !(mime && mime->GetString() == "image/jpeg")) Refuse("Solo se admiten texturas PNG/JPEG incluidas.");
    const JsonNode* viewIndex = Member(image, "bufferView");
    const ViewRange view = View(viewIndex ? Int(*viewIndex) : -1);
    if (view.Length > MaxImageBytes) Refuse("Textura demasiado grande.");

    const auto bytes = bin_.subspan(static_cast<std::size_t>(view.Offset), static_cast<std::size_t>(view.Length));
    std::string name = LocalCatalogStore::Hash(bytes) + (png ? ".png" : ".jpg");
    if (std::none_of(textures_.begin(), textures_.end(), [&](const ImportedTexture& t) { return t.Name == name; })) {
        std::vector<std::uint8_t> copy;
        ReserveFresh(copy, bytes.size());
        copy.assign(bytes.begin(), bytes.end());
        textures_.push_back({name, std::move(copy)});
    }
    imageNames_.emplace(imageIndex, name);
    return name;
}

GlbImporter::Reader::Geometry GlbImporter::Reader::Attributes(const JsonNode& primitive) const
{
    const JsonNode* attributes = Member(primitive, "attributes");
    if (!attributes) Structural("a primitive without attributes");
    const auto attribute = [&](const char* key) -> const JsonNode* { return Member(*attributes, key); };
    const JsonNode* positionIndex = attribute("POSITION");
    if (!positionIndex) Structural("a primitive without POSITION");
    const JsonNode* normalIndex = attribute("NORMAL");
    const JsonNode* uvIndex = attribute("TEXCOORD_0");
    const JsonNode* colourIndex = attribute("COLOR_0");
    Geometry geometry;
    geometry.Positions = Accessor(Int(*positionIndex), "VEC3");
    if (normalIndex) geometry.Normals = Accessor(Int(*normalIndex), "VEC3");
    if (uvIndex) geometry.Uvs = Accessor(Int(*uvIndex), "VEC2");
    if (colourIndex) geometry.Colours = Accessor(Int(*colourIndex), {});
    const std::int32_t count = geometry.Positions.Count;
    if ((normalIndex && geometry.Normals.Count != count) || (uvIndex && geometry.Uvs.Count != count) ||
        (colourIndex && (geometry.Colours.Count != count || geometry.Colours.Components < 3)))
        Refuse("Los atributos tienen cantidades incompatibles.");

    const JsonNode* indexAccessor = Member(primitive, "indices");
    if (indexAccessor) {
        const std::int32_t index = Int(*indexAccessor);
        const JsonNode& accessor = At("accessors", index);
        const std::int32_t componentType = Int(accessor, "componentType", 0);
        const JsonNode* normalized = Member(accessor, "normalized");
        if (normalized && !normalized->IsBoolean()) Structural("\"normalized\" is not a boolean");
        if ((componentType != UnsignedByte && componentType != UnsignedShort && componentType != UnsignedInt) ||
            (normalized && normalized->GetBoolean()))
            Refuse("Los índices deben ser enteros sin normalizar.");
        geometry.Indices = Accessor(index, "SCALAR");
        const Decoded& indices = geometry.Indices;
        if (indices.Words) {
            // Words become floats in their order, so the largest word makes the largest float.
            std::uint32_t largest = 0;
            for (std::size_t k = 0; k < indices.Size(); ++k) {
                std::uint32_t word;
                std::memcpy(&word, indices.Bytes + k * sizeof(word), sizeof(word));
                largest = std::max(largest, word);
            }
            if (!(static_cast<float>(largest) < 2147483648.0f)) Structural("an index beyond int32");
        } else {
            for (std::size_t k = 0; k < indices.Size(); ++k)
                if (!(indices[k] < 2147483648.0f)) Structural("an index beyond int32");
        }
    }
    geometry.Corners = indexAccessor ? static_cast<std::int64_t>(geometry.Indices.Size()) : count;
    return geometry;
}

void GlbImporter::Reader::Geometry::Release()
{
    for (Decoded* decoded : {&Positions, &Normals, &Uvs, &Colours, &Indices})
        if (decoded->Owned) {
            decoded->Owned.reset();
            decoded->Bytes = nullptr;
        }
}

void GlbImporter::Reader::Restore(Geometry& geometry) const
{
    for (Decoded* decoded : {&geometry.Positions, &geometry.Normals, &geometry.Uvs, &geometry.Colours, &geometry.Indices})
        if (decoded->Present() && !decoded->Bytes) *decoded = Accessor(decoded->Index, {});
}

void GlbImporter::Reader::Primitive(const JsonNode& primitive, const Matrix& world)
{
    const JsonNode* mode = Member(primitive, "mode");
    if ((mode && Int(*mode) != Triangles) || Member(primitive, "targets") ||
        HasExtension(primitive, "KHR_draco_mesh_compression"))
        Refuse("Usá triángulos estáticos sin Draco ni morph targets.");

    Geometry geometry = Attributes(primitive);
    const std::int64_t n = geometry.Corners;
    corners_ += n;
    if (n % 3 != 0 || n < 3 || corners_ > MaxCorners) Refuse("Cantidad de triángulos no soportada.");

    const JsonNode* materialIndex = Member(primitive, "material");
    const std::int64_t materialKey = materialIndex ? Int(*materialIndex) : -1;
    const JsonNode* material = materialIndex ? &At("materials", materialKey) : nullptr;
    const JsonNode* pbr = Member(material, "pbrMetallicRoughness");

    const std::pair<const JsonNode*, const char*> maps[] = {
        {material, "normalTexture"}, {material, "occlusionTexture"}, {pbr, "metallicRoughnessTexture"}};
    for (int key = 0; key < 3; ++key)
        if (Member(maps[key].first, maps[key].second)) omittedMaps_.emplace(key, materialKey);

    const JsonNode* baseFactor = Member(pbr, "baseColorFactor");
    const Vector3 base = V(baseFactor, Vector3::One);
    float alpha = 1.0f;
    if (baseFactor) {
        if (baseFactor->Count() < 4) Structural("a base colour of fewer than four numbers");
        alpha = Float(baseFactor->At(3), 1.0f);
    }
    const float roughness = Float(Member(pbr, "roughnessFactor"), 1.0f);
    const float metallic = Float(Member(pbr, "metallicFactor"), 1.0f);
    const auto finite = [](Vector3 c) { return std::isfinite(c.X) && std::isfinite(c.Y) && std::isfinite(c.Z); };
    if (!finite(base) || !std::isfinite(alpha) || !std::isfinite(roughness) || !std::isfinite(metallic))
        Refuse("Material inválido.");

    Vector3 colour = base;
    const JsonNode* textureReference = Member(pbr, "baseColorTexture");
    bool lit = !(material && HasExtension(*material, "KHR_materials_unlit"));
    const JsonNode* emissiveTexture = Member(material, "emissiveTexture");
    if (base == Vector3::Zero && emissiveTexture) {
        colour = V(Member(material, "emissiveFactor"), Vector3::Zero);
        // A colour the mesh file could not hold back.
        if (!finite(colour)) Refuse("Material inválido.");
        textureReference = emissiveTexture;
        lit = false;
    }

    std::string texture;
    if (textureReference) {
        if (!geometry.Uvs.Present() || Int(*textureReference, "texCoord", 0) != 0 ||
            HasExtension(*textureReference, "KHR_texture_transform"))
            Refuse("La textura requiere UV0 sin transformaciones.");
        texture = TextureName(*textureReference);
    }

    // Each vertex is transformed once here, and once more when the part is written, however many
    // corners share it; a non-finite position is refused only where a corner uses it, in corner
    // order, as when each corner was transformed.
    Transformed(geometry.Positions, world);
    const std::int32_t count = geometry.Positions.Count;
    BoundingBox bounds = bounds_;
    geometry.EachCorner([&](std::int64_t i) {
        if (i < 0 || i >= count) Refuse("Índice de triángulo inválido.");
        const Vector3 position = positions_[static_cast<std::size_t>(i)];
        if (!std::isfinite(position.X) || !std::isfinite(position.Y) || !std::isfinite(position.Z))
            Refuse("Posición transformada inválida.");
        bounds.Min = Vector3::Min(bounds.Min, position);
        bounds.Max = Vector3::Max(bounds.Max, position);
    });
    bounds_ = bounds;

    if (parts_.size() >= static_cast<std::size_t>(MaxParts)) Refuse("Demasiados materiales.");
    geometry.Release();
    parts_.push_back({CatalogMeshPart(std::move(texture), colour, alpha, std::clamp(roughness, 0.0f, 1.0f),
                                      std::clamp(metallic, 0.0f, 1.0f), lit, CatalogVertexArray()),
                      std::move(geometry), world});
}

void GlbImporter::Reader::Transformed(const Decoded& positions, const Matrix& world)
{
    const auto count = static_cast<std::size_t>(positions.Count);
    positions_.clear();
    positions_.reserve(count);
    for (std::size_t at = 0; at < count; ++at)
        positions_.push_back(Vector3::Transform({positions[at * 3], positions[at * 3 + 1], positions[at * 3 + 2]}, world));
}

std::vector<CatalogVertex> GlbImporter::Reader::Vertices(Part& part, const Placement& place, BoundingBox* bounds)
{
    // Taken from the part so its decoded copies go when it is written.
    Geometry geometry = std::move(part.Checked);
    Restore(geometry);
    const bool hasNormals = geometry.Normals.Present();
    const bool hasUvs = geometry.Uvs.Present();
    const Decoded& normals = geometry.Normals;
    const Decoded& uvs = geometry.Uvs;
    const Decoded& colours = geometry.Colours;
    Transformed(geometry.Positions, part.World);

    const Matrix normalMatrix = Matrix::Transpose(Matrix::Invert(part.World));
    const auto count = static_cast<std::size_t>(geometry.Positions.Count);
    std::vector<CatalogVertex>& transformed = transformed_;
    transformed.clear();
    ReserveFresh(transformed, count);
    for (std::size_t at = 0; at < count; ++at) {
        CatalogVertex& vertex = transformed.emplace_back();
        vertex.Position = place(positions_[at]);
        if (hasNormals) {
            const Vector3 normal(normals[at * 3], normals[at * 3 + 1], normals[at * 3 + 2]);
            vertex.Normal = Unit(Vector3::TransformNormal(normal, normalMatrix));
        }
        if (hasUvs) vertex.TextureCoordinate = {uvs[at * 2], uvs[at * 2 + 1]};
        if (colours.Present()) {
            const std::size_t c = at * static_cast<std::size_t>(colours.Components);
            vertex.Color = Color(colours[c], colours[c + 1], colours[c + 2], colours.Components == 4 ? colours[c + 3] : 1.0f);
        } else {
            vertex.Color = Color::White;
        }
    }

    const auto n = static_cast<std::size_t>(geometry.Corners);
    std::vector<CatalogVertex> vertices;
    ReserveFresh(vertices, n);
    geometry.EachCorner([&](std::int64_t i) { vertices.push_back(transformed[static_cast<std::size_t>(i)]); });
    if (bounds) {
        // Apart from the copying, whose growth check would keep the box out of registers.
        BoundingBox box = *bounds;
        geometry.EachCorner([&](std::int64_t i) {
            const Vector3 position = transformed[static_cast<std::size_t>(i)].Position;
            box.Min = Vector3::Min(box.Min, position);
            box.Max = Vector3::Max(box.Max, position);
        });
        *bounds = box;
    }
    // Of the positions before the normalisation, as the faces are.
    if (!hasNormals) {
        for (std::size_t k = 0; k < n; k += 3) {
            const Vector3 a = positions_[static_cast<std::size_t>(geometry.Index(k))];
            const Vector3 b = positions_[static_cast<std::size_t>(geometry.Index(k + 1))];
            const Vector3 c = positions_[static_cast<std::size_t>(geometry.Index(k + 2))];
            const Vector3 cross = Vector3::Cross(b - a, c - a);
            const Vector3 normal = cross.LengthSquared() > 1e-12f ? Vector3::Normalize(cross) : Vector3::UnitY;
            vertices[k].Normal = vertices[k + 1].Normal = vertices[k + 2].Normal = normal;
        }
    }
    return vertices;
}

} // namespace kitmoor

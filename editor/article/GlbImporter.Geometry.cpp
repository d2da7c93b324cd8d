/*
 * Reads the geometry, materials and textures of a GLB and turns them into mesh vertices. Primitive
 * checks one glTF primitive, widens the shared bounds and stores a part with its geometry and
 * world matrix; Vertices then consumes that part to write its corners. Accessor data is viewed in
 * place in bin_ where possible and decoded to floats otherwise, and decoded copies are dropped
 * between the two steps. Parts with fewer corners than vertices stay encoded and are read corner
 * by corner. Input outside the supported subset is refused by throwing.
 */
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

// Zero marks an unknown component type, which Accessor refuses before using the size in its
// arithmetic.
int ComponentSize(std::int32_t type)
{
    switch (type) {
    case SignedByte: case UnsignedByte: return 1;
    case SignedShort: case UnsignedShort: return 2;
    case UnsignedInt: case Float32: return 4;
    default: return 0;
    }
}

// Zero marks any other type, including the glTF matrix types, and Accessor refuses it.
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
        // The clamp matters for one value: -128 / 127 is about -1.008 and becomes -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : static_cast<float>(v);
    } else if constexpr (Type == UnsignedByte) {
        return normalized ? at[0] / 255.0f : static_cast<float>(at[0]);
    } else if constexpr (Type == SignedShort) {
        // The bytes are joined as an int and the cast restores the sign: FF FF joins to 65535 and
        // becomes -1.
        const auto v = static_cast<std::int16_t>(at[0] | at[1] << 8);
        return normalized ? std::max(v / 32767.0f, -1.0f) : static_cast<float>(v);
    } else if constexpr (Type == UnsignedShort) {
        const auto v = static_cast<std::uint16_t>(at[0] | at[1] << 8);
        return normalized ? v / 65535.0f : static_cast<float>(v);
    } else {
        // Each byte is widened to unsigned before its shift, so a high byte of 0x80 or more does
        // not land in the sign bit of an int.
        const std::uint32_t word = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                                   static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
        // Integers above 2^24 may be rounded here, as a float has 24 bits of precision; float data
        // keeps its exact bits.
        if constexpr (Type == UnsignedInt) return static_cast<float>(word);
        else return std::bit_cast<float>(word);
    }
}

// The type is a template argument so that it is chosen once, outside the loop. Output is tightly
// packed, whatever the source stride: out needs room for count * components floats.
template <std::int32_t Type>
void DecodeAll(const std::uint8_t* first, std::int64_t stride, bool normalized, std::int32_t count, int components,
               int size, float* out)
{
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = first + i * stride;
        for (int j = 0; j < components; ++j) *out++ = Component<Type>(element + j * size, normalized);
    }
}

// Picks the type at run time for a single component, which suits the scattered reads of
// Decoded::At.
float ComponentOf(std::int32_t type, const std::uint8_t* at, bool normalized)
{
    switch (type) {
    case SignedByte: return Component<SignedByte>(at, normalized);
    case UnsignedByte: return Component<UnsignedByte>(at, normalized);
    case SignedShort: return Component<SignedShort>(at, normalized);
    case UnsignedShort: return Component<UnsignedShort>(at, normalized);
    case UnsignedInt: return Component<UnsignedInt>(at, normalized);
    default: return Component<Float32>(at, normalized);
    }
}

// Whether every float of the elements is finite: finite unless the exponent bits are all set,
// when adding one to the exponent carries into the word's top bit.
bool FiniteFloats(const std::uint8_t* first, std::int64_t stride, std::int32_t count, int components)
{
    std::uint32_t carries = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* element = first + i * stride;
        for (int j = 0; j < components; ++j) {
            std::uint32_t word;
            // Copied rather than dereferenced, because an element may start at any byte address.
            std::memcpy(&word, element + j * 4, sizeof(word));
            // For 1.0 the exponent bits 3F800000 become 40000000 and the top bit stays clear; for
            // infinity or NaN 7F800000 becomes 80000000. Collecting the sums with OR leaves a
            // single test after the loop.
            carries |= (word & 0x7F800000u) + 0x00800000u;
        }
    }
    return !(carries & 0x80000000u);
}

// Packed floats, two words at a time.
bool FinitePacked(const std::uint8_t* first, std::size_t size)
{
    // Here size counts floats, not bytes. The lower word's sum is at most 80000000, so it never
    // carries into the upper word and the two tests stay independent.
    std::uint64_t carries = 0;
    std::size_t i = 0;
    for (; i + 2 <= size; i += 2) {
        std::uint64_t pair;
        std::memcpy(&pair, first + i * sizeof(float), sizeof(pair));
        carries |= (pair & 0x7F8000007F800000u) + 0x0080000000800000u;
    }
    // An odd count leaves one float over; its flag is bit 31, which the final mask also covers.
    if (i < size) {
        std::uint32_t word;
        std::memcpy(&word, first + i * sizeof(float), sizeof(word));
        carries |= (word & 0x7F800000u) + 0x00800000u;
    }
    return !(carries & 0x8000000080000000u);
}

constexpr const char* NoDimensions = "El modelo no tiene dimensiones válidas.";

bool Finite(Vector3 v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

// In double, for directions whose squared length a float cannot hold; the components of a
// float cross product or transform would overflow or vanish the same way. A squared length not
// above the floor gives the fallback.
Vector3 WideUnit(double x, double y, double z, double floor, Vector3 shortFallback)
{
    const double lengthSquared = x * x + y * y + z * z;
    // Written as a negation so that a NaN length also takes the fallback.
    if (!(lengthSquared > floor)) return shortFallback;
    const double length = std::sqrt(lengthSquared);
    const Vector3 unit(static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length));
    // An infinite component divided by an infinite length gives NaN, which is refused here rather
    // than written to the mesh.
    if (!Finite(unit)) Refuse(NoDimensions);
    return unit;
}

// A given normal as a direction of the normal matrix, unit length; zero where it has no direction
// (a zero normal), which the face's normal then replaces.
Vector3 NormalOf(Vector3 normal, const Matrix& m)
{
    Vector3 v = Vector3::TransformNormal(normal, m);
    const float lengthSquared = v.LengthSquared();
    // The float path is kept for lengths above about a millionth; anything shorter, or a square
    // that overflows, goes to the double path.
    if (std::isfinite(lengthSquared) && lengthSquared > 1e-12f) {
        v.Normalize();
        return v;
    }
    // Too short or too long for a float's square (a node scaled by a million shrinks a unit normal
    // to a millionth): measured in double, where neither vanishes nor overflows.
    const double x = normal.X, y = normal.Y, z = normal.Z;
    // With a floor of zero only a vector without any length falls back, so Vector3::Zero can serve
    // as the marker that Vertices looks for.
    return WideUnit(x * m.M11 + y * m.M21 + z * m.M31, x * m.M12 + y * m.M22 + z * m.M32, x * m.M13 + y * m.M23 + z * m.M33,
                    0.0, Vector3::Zero);
}

// The flat normal of a triangle, (0, 1, 0) for a degenerate one.
Vector3 FaceNormal(Vector3 a, Vector3 b, Vector3 c)
{
    const Vector3 cross = Vector3::Cross(b - a, c - a);
    const float lengthSquared = cross.LengthSquared();
    // A finite square is settled in float: legs of 0.0005 at a right angle give a cross length of
    // 2.5e-7, whose square is below the limit, so the result is (0, 1, 0). Only an overflow or NaN
    // is computed again in double.
    if (std::isfinite(lengthSquared)) return lengthSquared > 1e-12f ? Vector3::Normalize(cross) : Vector3::UnitY;
    const double ux = static_cast<double>(b.X) - a.X, uy = static_cast<double>(b.Y) - a.Y, uz = static_cast<double>(b.Z) - a.Z;
    const double vx = static_cast<double>(c.X) - a.X, vy = static_cast<double>(c.Y) - a.Y, vz = static_cast<double>(c.Z) - a.Z;
    return WideUnit(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx, 1e-12, Vector3::UnitY);
}

// Room for count elements whose fresh pages are asked for as huge pages and then made present in
// one call: the import writes tens of megabytes it has just allocated, and a fault for each 4 KB
// page costs more than its writing. Only whole pages inside the buffer are advised, which changes
// no byte; the kernel may refuse either advice.
template <typename T>
void ReserveFresh(std::vector<T>& buffer, std::size_t count)
{
    // Only capacity is made; the size stays as it was, so elements still have to be added by the
    // caller, and up to count of them fit without moving the buffer.
    buffer.reserve(count);
    const auto inside = [&](std::uintptr_t page, int advice) {
        // The start is rounded up and the end down to whole pages. With 4096-byte pages, a buffer
        // from 5000 to 14000 gives 8192 to 12288, a single page; a buffer holding no whole page is
        // skipped.
        const auto first = (reinterpret_cast<std::uintptr_t>(buffer.data()) + page - 1) & ~(page - 1);
        const auto last = reinterpret_cast<std::uintptr_t>(buffer.data() + count) & ~(page - 1);
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
    };
    // Huge pages are asked for first, because the next call makes the pages present and the advice
    // is meant to shape how that is done.
    inside(std::uintptr_t{1} << 21, MADV_HUGEPAGE);
    inside(std::uintptr_t{1} << 12, MADV_POPULATE_WRITE);
}

} // namespace

GlbImporter::Reader::ViewRange GlbImporter::Reader::View(std::int64_t index) const
{
    const JsonNode& view = At("bufferViews", index);
    // Only buffer 0 is accepted, since ranges are resolved against bin_ alone.
    if (Int(view, "buffer", 0) != 0 || HasExtension(view, "EXT_meshopt_compression"))
        Refuse("Buffer comprimido o externo no soportado.");
    ViewRange range{Int(view, "byteOffset", 0), Int(view, "byteLength", 0), Int(view, "byteStride", 0)};
    // A missing byteLength reads as 0 and is refused along with negative values, so callers always
    // get at least one byte inside bin_.
    if (range.Length == 0 || range.Offset < 0 || range.Length < 0 ||
        range.Offset + range.Length > static_cast<std::int64_t>(bin_.size()) || range.Stride < 0)
        Refuse("Buffer fuera del GLB.");
    return range;
}

// Checks an accessor completely before any element is read, then describes it without copying. The
// result points into bin_, whose bytes must outlive it. Types that cannot be read in place are
// left for Decode or At.
GlbImporter::Reader::Decoded GlbImporter::Reader::Accessor(std::int64_t index, std::string_view expectedType) const
{
    const JsonNode& accessor = At("accessors", index);
    if (Member(accessor, "sparse")) Refuse("Exportá el modelo sin accessors sparse.");
    const JsonNode* type = Member(accessor, "type");
    if (type && !type->IsString()) Structural("an accessor type that is not a text");
    const std::string_view typeName = type ? std::string_view(type->GetString()) : std::string_view();
    // An empty expected type accepts any supported one; colours use this because they may have
    // three or four components.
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
    // A stride of 0 means tightly packed elements. The check below asks only for the last
    // element's own bytes after it, not a full stride: 3 elements of 12 bytes with stride 16 need
    // 2 * 16 + 12 = 44 bytes.
    const std::int64_t stride = view.Stride != 0 ? view.Stride : elementBytes;
    // In 64 bits: a count of 1.5 million times a stride near 2^31 must not wrap into range.
    if (offset < 0 || stride < elementBytes || offset + (count - 1) * stride + elementBytes > view.Length)
        Refuse("Accessor fuera de su buffer.");

    const JsonNode* normalizedNode = Member(accessor, "normalized");
    if (normalizedNode && !normalizedNode->IsBoolean()) Structural("\"normalized\" is not a boolean");
    const bool normalized = normalizedNode && normalizedNode->GetBoolean();
    if (normalized && (componentType == UnsignedInt || componentType == Float32)) Refuse("Normalización GLB inválida.");

    Decoded decoded;
    decoded.Count = count;
    decoded.Components = components;
    decoded.First = bin_.data() + view.Offset + offset;
    decoded.Stride = stride;
    decoded.ComponentType = componentType;
    decoded.Normalized = normalized;
    const bool packed = std::endian::native == std::endian::little && stride == elementBytes;
    // Accessors that passed are remembered by index, so one shared by several primitives is
    // scanned once. Integer types cannot hold a non-finite value and skip the scan.
    if (componentType == Float32 && !finite_.contains(index)) {
        if (!(packed ? FinitePacked(decoded.First, decoded.Size()) : FiniteFloats(decoded.First, stride, count, components)))
            Refuse("El modelo contiene valores no finitos.");
        finite_.insert(index);
    }
    // Packed 32-bit values, the common case, are read where they are on this little-endian machine.
    if (packed && (componentType == Float32 || componentType == UnsignedInt)) {
        decoded.Bytes = decoded.First;
        // Tells readers that the bytes are unsigned integers and must be converted, not taken as
        // float bits.
        decoded.Words = componentType == UnsignedInt;
    }
    return decoded;
}

// Does nothing for data that is absent or already readable, so it can be called again freely. The
// copy lives on the heap, so Bytes stays correct when the Decoded is moved.
void GlbImporter::Reader::Decode(Decoded& decoded)
{
    if (decoded.Ready() || !decoded.Present()) return;
    // Left uninitialised on purpose, because DecodeAll writes every one of its floats.
    decoded.Owned = std::make_unique_for_overwrite<float[]>(decoded.Size());
    decoded.Bytes = reinterpret_cast<const std::uint8_t*>(decoded.Owned.get());
    float* out = decoded.Owned.get();
    const std::uint8_t* first = decoded.First;
    const std::int64_t stride = decoded.Stride;
    const bool normalized = decoded.Normalized;
    const std::int32_t count = decoded.Count;
    const int components = decoded.Components;
    const int size = ComponentSize(decoded.ComponentType);
    switch (decoded.ComponentType) {
    case SignedByte: DecodeAll<SignedByte>(first, stride, normalized, count, components, size, out); break;
    case UnsignedByte: DecodeAll<UnsignedByte>(first, stride, normalized, count, components, size, out); break;
    case SignedShort: DecodeAll<SignedShort>(first, stride, normalized, count, components, size, out); break;
    case UnsignedShort: DecodeAll<UnsignedShort>(first, stride, normalized, count, components, size, out); break;
    case UnsignedInt: DecodeAll<UnsignedInt>(first, stride, normalized, count, components, size, out); break;
    // Floats arrive here when they are not tightly packed; packed ones were already readable in
    // place.
    default: DecodeAll<Float32>(first, stride, normalized, count, components, size, out); break;
    }
}

float GlbImporter::Reader::Decoded::At(std::size_t i, int j) const
{
    const std::size_t k = i * static_cast<std::size_t>(Components) + static_cast<std::size_t>(j);
    // Decoded data is indexed directly; otherwise the one component is converted from its source
    // bytes, which lets sparse parts avoid decoding whole accessors.
    if (Ready()) return (*this)[k];
    const int size = ComponentSize(ComponentType);
    return ComponentOf(ComponentType, First + static_cast<std::int64_t>(i) * Stride + j * size, Normalized);
}

std::string GlbImporter::Reader::TextureName(const JsonNode& reference)
{
    const JsonNode& texture = At("textures", Int(reference, "index", 0));
    const JsonNode* source = Member(texture, "source");
    const std::int64_t imageIndex = source ? Int(*source) : -1;
    const JsonNode& image = At("images", imageIndex);
    // Images are matched in three steps, cheapest first: by image index, then by byte range, then
    // by content. A match at any step reuses the name already given and stores no second copy.
    if (const auto found = imageNames_.find(imageIndex); found != imageNames_.end()) return found->second;

    if (Member(image, "uri")) Refuse("Incluí las texturas dentro del GLB.");
    const JsonNode* mime = Member(image, "mimeType");
    if (mime && !mime->IsString()) Structural("a mimeType that is not a text");
    const bool png = mime && mime->GetString() == "image/png";
    if (!png && !(mime && mime->GetString() == "image/jpeg")) Refuse("Solo se admiten texturas PNG/JPEG incluidas.");
    const JsonNode* viewIndex = Member(image, "bufferView");
    const ViewRange view = View(viewIndex ? Int(*viewIndex) : -1);
    if (view.Length > MaxImageBytes) Refuse("Textura demasiado grande.");

    // The bytes of a range already met are its texture, however many entries name it.
    const auto range = std::make_tuple(view.Offset, view.Length, png);
    // The key includes the format because it decides the extension: the same bytes declared as PNG
    // and as JPEG get different names.
    if (const auto met = rangeNames_.find(range); met != rangeNames_.end()) {
        imageNames_.emplace(imageIndex, met->second);
        return met->second;
    }
    const auto bytes = bin_.subspan(static_cast<std::size_t>(view.Offset), static_cast<std::size_t>(view.Length));
    const std::string_view extension = png ? ".png" : ".jpg";
    // Bytes already kept are the same texture, found without hashing them again; only new bytes
    // count against the limit, all images together, before they are copied.
    const auto same = std::find_if(textures_.begin(), textures_.end(), [&](const ImportedTexture& t) {
        return t.Bytes.size() == bytes.size() && t.Name.ends_with(extension) &&
               std::equal(bytes.begin(), bytes.end(), t.Bytes.begin());
    });
    std::string name;
    if (same != textures_.end()) {
        name = same->Name;
    } else {
        // MaxImageBytes limits one image above and the sum of all kept images here. Comparing with
        // the remaining room avoids adding first and overflowing.
        if (view.Length > MaxImageBytes - textureBytes_) Refuse("Textura demasiado grande.");
        // Named after its content, so equal bytes of the same format get the same name.
        name = LocalCatalogStore::Hash(bytes) + std::string(extension);
        std::vector<std::uint8_t> copy;
        // Room is made first so that assign fills the prepared pages instead of allocating again.
        ReserveFresh(copy, bytes.size());
        copy.assign(bytes.begin(), bytes.end());
        textures_.push_back({name, std::move(copy)});
        textureBytes_ += view.Length;
    }
    rangeNames_.emplace(range, name);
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
    // The position count sets the size of the primitive; other attributes must match it, since one
    // index reads all of them. Colours need at least three components.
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
        // Indices must be plain unsigned integers; signed, float and normalized data could not
        // name a vertex exactly.
        if ((componentType != UnsignedByte && componentType != UnsignedShort && componentType != UnsignedInt) ||
            (normalized && normalized->GetBoolean()))
            Refuse("Los índices deben ser enteros sin normalizar.");
        geometry.Indices = Accessor(index, "SCALAR");
        // Decoded straight away, because the range check below and every walk over the corners
        // read the indices.
        Decode(geometry.Indices);
        const Decoded& indices = geometry.Indices;
        if (indices.Words) {
            // Words become floats in their order, so the largest word makes the largest float.
            std::uint32_t largest = 0;
            for (std::size_t k = 0; k < indices.Size(); ++k) {
                std::uint32_t word;
                std::memcpy(&word, indices.Bytes + k * sizeof(word), sizeof(word));
                largest = std::max(largest, word);
            }
            // The comparison is made after rounding to float, so 2147483647 becomes 2147483648 and
            // is refused as well.
            if (!(static_cast<float>(largest) < 2147483648.0f)) Structural("an index beyond int32");
        } else {
            for (std::size_t k = 0; k < indices.Size(); ++k)
                if (!(indices[k] < 2147483648.0f)) Structural("an index beyond int32");
        }
    }
    // Without indices the corners are the vertices in order. A primitive with 300 corners over
    // 10000 vertices is sparse and is left encoded, so the 9700 or more unused vertices are never
    // converted.
    geometry.Corners = indexAccessor ? static_cast<std::int64_t>(geometry.Indices.Size()) : count;
    geometry.Sparse = geometry.Corners < count;
    if (!geometry.Sparse) Restore(geometry);
    return geometry;
}

void GlbImporter::Reader::Geometry::Release()
{
    // Frees only decoded copies. Clearing Bytes marks them as not ready, so Restore can build them
    // again; data read in place keeps its pointer into bin_.
    for (Decoded* decoded : {&Positions, &Normals, &Uvs, &Colours, &Indices})
        if (decoded->Owned) {
            decoded->Owned.reset();
            decoded->Bytes = nullptr;
        }
}

void GlbImporter::Reader::Restore(Geometry& geometry)
{
    // Indices are needed for both kinds of part; the attributes of a sparse one stay encoded and
    // are read through At.
    Decode(geometry.Indices);
    if (geometry.Sparse) return;
    for (Decoded* decoded : {&geometry.Positions, &geometry.Normals, &geometry.Uvs, &geometry.Colours}) Decode(*decoded);
}

void GlbImporter::Reader::Primitive(const JsonNode& primitive, const Matrix& world)
{
    const JsonNode* mode = Member(primitive, "mode");
    if ((mode && Int(*mode) != Triangles) || Member(primitive, "targets") ||
        HasExtension(primitive, "KHR_draco_mesh_compression"))
        Refuse("Usá triángulos estáticos sin Draco ni morph targets.");

    Geometry geometry = Attributes(primitive);
    const std::int64_t n = geometry.Corners;
    // The total runs across all primitives, so many small ones reach the limit just as one large
    // one does. Vertices relies on the multiple of three checked next.
    corners_ += n;
    if (n % 3 != 0 || n < 3 || corners_ > MaxCorners) Refuse("Cantidad de triángulos no soportada.");

    const JsonNode* materialIndex = Member(primitive, "material");
    const std::int64_t materialKey = materialIndex ? Int(*materialIndex) : -1;
    const JsonNode* material = materialIndex ? &At("materials", materialKey) : nullptr;
    const JsonNode* pbr = Member(material, "pbrMetallicRoughness");

    const std::pair<const JsonNode*, const char*> maps[] = {
        {material, "normalTexture"}, {material, "occlusionTexture"}, {pbr, "metallicRoughnessTexture"}};
    // Maps that will not be used are recorded as a pair of map kind and material, with -1 for no
    // material, so a material met again yields the same pair.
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
    // A black base colour with an emissive texture would render black, so the emissive texture and
    // factor replace the base and lighting is turned off. A missing factor leaves the colour
    // black.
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
    // corners share it (each corner, when the part uses few of its accessor's vertices); a
    // non-finite position is refused only where a corner uses it, in corner order, as when each
    // corner was transformed.
    const std::int32_t count = geometry.Positions.Count;
    // Widened in a local copy and stored only after every corner has passed, so a refused
    // primitive leaves bounds_ unchanged.
    BoundingBox bounds = bounds_;
    const auto corner = [&](std::int64_t i, const auto& position) {
        // Checked before the position is read: with 4 vertices only indices 0 to 3 go on. Vertices
        // repeats no such check and depends on this one.
        if (i < 0 || i >= count) Refuse("Índice de triángulo inválido.");
        const Vector3 p = position(static_cast<std::size_t>(i));
        if (!Finite(p)) Refuse("Posición transformada inválida.");
        bounds.Min = Vector3::Min(bounds.Min, p);
        bounds.Max = Vector3::Max(bounds.Max, p);
    };
    if (geometry.Sparse) {
        const Decoded& positions = geometry.Positions;
        const auto transformed = [&](std::size_t i) { return Vector3::Transform(positions.At3(i), world); };
        geometry.EachCorner([&](std::int64_t i) { corner(i, transformed); });
    } else {
        Transformed(geometry.Positions, world, scratch_.Positions);
        const auto transformed = [&](std::size_t i) { return scratch_.Positions[i]; };
        geometry.EachCorner([&](std::int64_t i) { corner(i, transformed); });
    }
    bounds_ = bounds;

    if (parts_.size() >= static_cast<std::size_t>(MaxParts)) Refuse("Demasiados materiales.");
    // Decoded copies are freed while the part waits, so memory does not grow with each part;
    // Vertices restores them when it needs them.
    geometry.Release();
    parts_.push_back({CatalogMeshPart(std::move(texture), colour, alpha, std::clamp(roughness, 0.0f, 1.0f),
                                      std::clamp(metallic, 0.0f, 1.0f), lit, CatalogVertexArray()),
                      std::move(geometry), world});
}

// Reads three consecutive floats per vertex, so the positions must already be decoded. Clearing
// the vector keeps its capacity for the next part.
void GlbImporter::Reader::Transformed(const Decoded& positions, const Matrix& world, std::vector<Vector3>& transformed)
{
    const auto count = static_cast<std::size_t>(positions.Count);
    transformed.clear();
    transformed.reserve(count);
    for (std::size_t at = 0; at < count; ++at)
        transformed.push_back(Vector3::Transform({positions[at * 3], positions[at * 3 + 1], positions[at * 3 + 2]}, world));
}

// Writes one vertex per corner from a part that Primitive accepted. It moves the checked geometry
// out of the part, so a part can be written only once. Working buffers come from the caller's
// scratch, and bounds may be null when no box is wanted.
std::vector<CatalogVertex> GlbImporter::Reader::Vertices(Part& part, const Placement& place, BoundingBox* bounds,
                                                         Scratch& scratch)
{
    std::vector<Vector3>& inWorld = scratch.Positions;
    // Taken from the part so its decoded copies go when it is written.
    Geometry geometry = std::move(part.Checked);
    Restore(geometry);
    const bool hasNormals = geometry.Normals.Present();
    const bool hasUvs = geometry.Uvs.Present();
    const Decoded& positions = geometry.Positions;
    const Decoded& normals = geometry.Normals;
    const Decoded& uvs = geometry.Uvs;
    const Decoded& colours = geometry.Colours;
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
    // with x doubled, (1, 1, 0) becomes (0.5, 1, 0) before it is normalised.
    const Matrix normalMatrix = Matrix::Transpose(Matrix::Invert(part.World));
    bool directionless = false;
    // The vertex of element at, placed from its position in world space.
    const auto vertexOf = [&](std::size_t at, Vector3 world) {
        CatalogVertex vertex{};
        vertex.Position = place(world);
        if (hasNormals) {
            vertex.Normal = NormalOf(normals.At3(at), normalMatrix);
            // Remembers whether any normal came out without a direction, so the face pass below
            // can be skipped for parts that do not need it.
            directionless |= vertex.Normal == Vector3::Zero;
        }
        if (hasUvs) vertex.TextureCoordinate = {uvs.At(at, 0), uvs.At(at, 1)};
        if (colours.Present()) {
            // Colours with three components get full opacity, and parts without colours get white.
            vertex.Color = Color(colours.At(at, 0), colours.At(at, 1), colours.At(at, 2),
                                 colours.Components == 4 ? colours.At(at, 3) : 1.0f);
        } else {
            vertex.Color = Color::White;
        }
        return vertex;
    };

    const auto n = static_cast<std::size_t>(geometry.Corners);
    std::vector<CatalogVertex> vertices;
    ReserveFresh(vertices, n);
    // Positions in world space, before the normalisation, as the faces are: of each vertex, or of
    // each corner for a sparse part.
    if (geometry.Sparse) {
        inWorld.clear();
        inWorld.reserve(n);
        // Here inWorld holds one entry per corner in corner order; in the other branch it holds
        // one per vertex. The face pass has to index it accordingly.
        geometry.EachCorner([&](std::int64_t i) {
            const auto at = static_cast<std::size_t>(i);
            inWorld.push_back(Vector3::Transform(positions.At3(at), part.World));
            vertices.push_back(vertexOf(at, inWorld.back()));
        });
    } else {
        Transformed(positions, part.World, inWorld);
        const auto count = static_cast<std::size_t>(positions.Count);
        std::vector<CatalogVertex>& transformed = scratch.Transformed;
        transformed.clear();
        ReserveFresh(transformed, count);
        // Each vertex is built once and then copied to every corner that names it, which saves
        // repeating the normal and colour work for shared vertices.
        for (std::size_t at = 0; at < count; ++at) transformed.push_back(vertexOf(at, inWorld[at]));
        geometry.EachCorner([&](std::int64_t i) { vertices.push_back(transformed[static_cast<std::size_t>(i)]); });
    }
    if (bounds) {
        // Apart from the copying, whose growth check would keep the box out of registers.
        BoundingBox box = *bounds;
        // Uses the placed positions, not the world ones, and widens the caller's box instead of
        // starting a new one.
        for (const CatalogVertex& vertex : vertices) {
            box.Min = Vector3::Min(box.Min, vertex.Position);
            box.Max = Vector3::Max(box.Max, vertex.Position);
        }
        *bounds = box;
    }
    // The face's normal for every corner without a given one, and for each whose given normal has
    // no direction.
    if (!hasNormals || directionless) {
        const auto world = [&](std::size_t k) {
            // A sparse part is looked up by corner and any other by its vertex index. Mixing them
            // up would take the face normal from the wrong points.
            return inWorld[geometry.Sparse ? k : static_cast<std::size_t>(geometry.Index(k))];
        };
        const auto flat = [&](const CatalogVertex& vertex) { return !hasNormals || vertex.Normal == Vector3::Zero; };
        for (std::size_t k = 0; k < n; k += 3) {
            CatalogVertex* corner = &vertices[k];
            // A triangle whose three normals all have a direction is left alone, without computing
            // its face normal.
            if (!flat(corner[0]) && !flat(corner[1]) && !flat(corner[2])) continue;
            // The normal comes from world positions, before placement, to match the given normals,
            // which also went through the world matrix only. Corners with a usable normal keep it.
            const Vector3 normal = FaceNormal(world(k), world(k + 1), world(k + 2));
            for (int c = 0; c < 3; ++c)
                if (flat(corner[c])) corner[c].Normal = normal;
        }
    }
    return vertices;
}

} // namespace kitmoor

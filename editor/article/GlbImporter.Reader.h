#pragma once

// The reader behind GlbImporter::Parse, shared by its two source files: the container and scene
// in GlbImporter.cpp, views, accessors, primitives and materials in GlbImporter.Geometry.cpp.

#include "editor/article/GlbImporter.h"
#include "framework/math/Matrix.h"
#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kitmoor {

class GlbImporter::Reader {
public:
    explicit Reader(std::span<const std::uint8_t> file) : file_(file) {}

    // Header, chunks, checks, scene and normalisation; the body without its Source and hash.
    ImportedBody Read();

    // Where the JSON tree is not what glTF says: a missing array, a wrong kind, an index outside
    // its array, a number that is not an int32. Parse turns it into the general refusal.
    [[noreturn]] static void Structural(const std::string& what);

    // The element at that index of the root array named key.
    const JsonNode& At(const char* key, std::int64_t index) const;
    // Three numbers from the first three elements (null reads as 0), or the fallback when absent.
    static Vector3 V(const JsonNode* array, Vector3 fallback);

    // Object members; the owner must be an object. Null for a missing member or a JSON null.
    static const JsonNode* Member(const JsonNode& object, const char* key);
    static const JsonNode* Member(const JsonNode* object, const char* key);
    static std::int32_t Int(const JsonNode& number);
    static std::int32_t Int(const JsonNode& object, const char* key, std::int32_t fallback);
    static float Float(const JsonNode* number, float fallback);
    static const JsonNode& Items(const JsonNode* array, const char* what);

    struct ViewRange {
        std::int64_t Offset = 0;
        std::int64_t Length = 0;
        std::int64_t Stride = 0;
    };
    // A decoded accessor, flat: element i, component j at [i * Components + j].
    struct Decoded {
        std::int32_t Count = 0;
        int Components = 0;
        // The buffer's own bytes where they already are packed little-endian floats, otherwise
        // Owned, not zeroed first since the decoding writes every value. Read by copy, as the
        // buffer's bytes need not be aligned for a float.
        const std::uint8_t* Bytes = nullptr;
        std::unique_ptr<float[]> Owned;
        // Bytes are packed little-endian unsigned ints, read as floats as the decoding would.
        bool Words = false;
        // Element 0 in the BIN data and the layout, so that an accessor of which a primitive
        // uses a few elements is decoded element by element, and Owned again once let go.
        const std::uint8_t* First = nullptr;
        std::int64_t Stride = 0;
        std::int32_t ComponentType = 0;
        bool Normalized = false;

        bool Present() const { return Count > 0; }
        // Decoded or read in place; the accessor's own values either way.
        bool Ready() const { return Bytes != nullptr; }
        // Component j of element i, from Bytes when ready, else decoded from the BIN data.
        float At(std::size_t i, int j) const;
        Vector3 At3(std::size_t i) const { return {At(i, 0), At(i, 1), At(i, 2)}; }
        std::size_t Size() const { return static_cast<std::size_t>(Count) * static_cast<std::size_t>(Components); }
        float operator[](std::size_t k) const
        {
            if (Words) {
                std::uint32_t word;
                std::memcpy(&word, Bytes + k * sizeof(word), sizeof(word));
                return static_cast<float>(word);
            }
            float value;
            std::memcpy(&value, Bytes + k * sizeof(float), sizeof(float));
            return value;
        }
    };

    // A primitive's attributes and indices, checked against each other.
    struct Geometry {
        Decoded Positions;
        Decoded Normals;
        Decoded Uvs;
        Decoded Colours;
        // Each checked to convert to an int32; without them the corners are the vertex order.
        Decoded Indices;
        std::int64_t Corners = 0;
        // Fewer corners than vertices: the corners' own vertices are decoded and transformed,
        // not the whole accessors, so many primitives over one large accessor cost their
        // triangles only.
        bool Sparse = false;

        std::int32_t Index(std::size_t corner) const
        {
            return Indices.Present() ? static_cast<std::int32_t>(Indices[corner]) : static_cast<std::int32_t>(corner);
        }
        // Calls visit with each corner's vertex index, in corner order: Index(k) for each k, but
        // with the kind of index chosen once. Words are taken whole: through a float they would
        // round only from 2^24 up, far past any accessor's count, so no index changes whether
        // it is in range.
        static_assert(MaxAccessorCount < (1 << 24));
        template <typename Visit>
        void EachCorner(Visit&& visit) const
        {
            const auto n = static_cast<std::size_t>(Corners);
            if (!Indices.Present()) {
                for (std::size_t k = 0; k < n; ++k) visit(static_cast<std::int64_t>(k));
            } else if (Indices.Words) {
                for (std::size_t k = 0; k < n; ++k) {
                    std::uint32_t word;
                    std::memcpy(&word, Indices.Bytes + k * sizeof(word), sizeof(word));
                    visit(static_cast<std::int64_t>(word));
                }
            } else {
                for (std::size_t k = 0; k < n; ++k) visit(static_cast<std::int64_t>(static_cast<std::int32_t>(Indices[k])));
            }
        }
        // Lets go of the decoded copies and keeps what is read in place, so checked parts wait
        // for the normalisation without holding a copy each.
        void Release();
    };

    ViewRange View(std::int64_t index) const;
    // An accessor checked, its values included, and read in place where they are packed 32-bit
    // words; others are decoded by Decode. An empty expected type takes the accessor's own.
    Decoded Accessor(std::int64_t index, std::string_view expectedType) const;
    // Decodes an accessor that is not read in place; its values were checked by Accessor.
    static void Decode(Decoded& decoded);
    Geometry Attributes(const JsonNode& primitive) const;
    // Decodes the indices and, unless the part is sparse, the attributes: first, or again after
    // Release; the values were checked when the accessors were first read.
    static void Restore(Geometry& geometry);
    void Primitive(const JsonNode& primitive, const Matrix& world);

private:
    // A part checked and measured; its vertices are written once the normalisation is known, so
    // each corner is written once and in place.
    struct Part {
        CatalogMeshPart Material;
        Geometry Checked;
        Matrix World;
    };

    void Chunks();
    void Checks() const;
    void Visit(std::int64_t index, const Matrix& parent, int depth);
    std::string TextureName(const JsonNode& reference);
    // The scale and placement every import gets: the largest extent to NormalSize about the
    // centre in x and z, the lowest height to NormalFloor.
    struct Placement {
        float Scale = 1.0f;
        float CentreX = 0.0f;
        float LowestY = 0.0f;
        float CentreZ = 0.0f;

        Vector3 operator()(Vector3 p) const
        {
            return {(p.X - CentreX) * Scale, (p.Y - LowestY) * Scale + NormalFloor, (p.Z - CentreZ) * Scale};
        }
    };

    // Buffers of one primitive's vertices, each transformed once; kept from one primitive to the
    // next so their pages are reused.
    struct Scratch {
        std::vector<Vector3> Positions;
        std::vector<CatalogVertex> Transformed;
    };

    ImportedBody Normalised();
    // Each position of the accessor in world space, into positions.
    static void Transformed(const Decoded& positions, const Matrix& world, std::vector<Vector3>& transformed);
    // The part's corners, placed; their box joins bounds when it is given.
    static std::vector<CatalogVertex> Vertices(Part& part, const Placement& place, BoundingBox* bounds, Scratch& scratch);

    std::span<const std::uint8_t> file_;
    JsonPtr root_;
    std::span<const std::uint8_t> bin_;
    std::vector<Part> parts_;
    std::vector<ImportedTexture> textures_;
    // Of all kept textures together, held to the image limit.
    std::int64_t textureBytes_ = 0;
    // Image index to texture name, so an image shared by many primitives is hashed once.
    std::unordered_map<std::int64_t, std::string> imageNames_;
    // (offset, length, PNG rather than JPEG) of a view to texture name, so the image entries that
    // name one range of bytes, through one view or several, compare its bytes once.
    std::map<std::tuple<std::int64_t, std::int64_t, bool>, std::string> rangeNames_;
    // Accessors whose values were found finite, so each is read through once however many
    // primitives use it.
    mutable std::unordered_set<std::int64_t> finite_;
    // (map key, material index); -1 for a primitive without material.
    std::set<std::pair<int, std::int64_t>> omittedMaps_;
    std::int64_t corners_ = 0;
    // Of every transformed position so far, kept as they are made so the normalisation takes
    // one pass over the vertices.
    BoundingBox bounds_{Vector3(std::numeric_limits<float>::infinity()), Vector3(-std::numeric_limits<float>::infinity())};
    std::vector<bool> visited_;
    // Of the primitives as they are checked.
    Scratch scratch_;
};

} // namespace kitmoor

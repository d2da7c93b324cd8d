/*
 * Loading happens in two stages. The constructor checks the manifest against the physics map,
 * records textures and chunks, and may take the chunk list from a baked lighting document instead.
 * Vertex data is read only when Read is called for a chunk: ReadVerified checks the file's name
 * and hash, then the bytes are decoded against the counts recorded earlier. Content that fails a
 * check raises InvalidDataError, so no partly valid map or mesh is returned.
 */
#include "shared/render/MapArtData.h"

#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/match/OnlineMap.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Numbers.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kitmoor {

namespace {

constexpr std::string_view ManifestSchema = "vokra-spyre-map-art@1";
constexpr std::string_view LightingSchema = "vokra-spyre-map-lighting@1";
constexpr std::uint32_t Magic = 0x31505756u; // "VWP1"
// Three 32-bit words: the magic, the vertex count and the index count.
constexpr std::int64_t HeaderBytes = 12;
// Eight floats (position 3, normal 3, texture coordinate 2) take 32 bytes, and four colour bytes
// follow.
constexpr std::int64_t VertexBytes = 36;

// An absent member reads as 0 and a number beyond the int range is pinned to its limit, leaving
// the range checks of the callers to refuse it.
int Whole(const JsonNode* node, std::string_view name) { return Numbers::SaturateToInt32(WireProtocol::N(node, name, 0.0)); }

// Members the reader cannot do without: a missing list is not read as empty.
const JsonNode& Required(const JsonNode* node, std::string_view name, JsonKind kind)
{
    const JsonNode* member = node ? node->Get(name) : nullptr;
    if (!member || member->Kind() != kind) {
        throw InvalidDataError("Map art document has no \"" + std::string(name) + "\" " + JsonNode::KindName(kind));
    }
    return *member;
}

// Array elements that are not objects read as absent, so their members take the defaults.
const JsonNode* AsObject(const JsonPtr& item) { return item && item->IsObject() ? item.get() : nullptr; }

float Coordinate(const JsonNode& corner, std::size_t index)
{
    // Elements after the third are ignored; a short corner or one with a non-number is refused.
    if (corner.Count() <= index || !corner.At(index) || !corner.At(index)->IsNumber()) {
        throw InvalidDataError("Map bounds need three numbers per corner");
    }
    const float value = corner.At(index)->GetFloat();
    if (!std::isfinite(value)) throw InvalidDataError("Non-finite map bounds");
    return value;
}

Vector3 Corner(const JsonNode* node, std::string_view name)
{
    const JsonNode& corner = Required(node, name, JsonKind::Array);
    return {Coordinate(corner, 0), Coordinate(corner, 1), Coordinate(corner, 2)};
}

MapChunk ReadChunk(const JsonNode* node, std::size_t textureCount)
{
    MapChunk chunk;
    chunk.File = WireProtocol::S(node, "file", "");
    chunk.Texture = Whole(node, "texture");
    chunk.Side = Whole(node, "side");
    chunk.Lit = WireProtocol::B(node, "lit");
    chunk.Bounds = MapArtData::Box(&Required(node, "bounds", JsonKind::Object));
    chunk.Triangles = Whole(node, "triangles");
    chunk.VertexCount = Whole(node, "vertices");
    chunk.Hash = WireProtocol::S(node, "sha256", "");
    // Texture -1 is accepted as an index outside the list: with three textures, -1 to 2 pass. The
    // count is cast to a signed type because -1 compared with an unsigned size would become a huge
    // number and fail.
    const bool valid = chunk.Texture >= -1 && chunk.Texture < static_cast<std::int64_t>(textureCount) &&
                       chunk.Side >= 0 && chunk.Side <= 2 && chunk.VertexCount >= MapArtData::MinVertices &&
                       chunk.VertexCount <= MapArtData::MaxVertices && chunk.Triangles >= MapArtData::MinTriangles &&
                       chunk.Triangles <= MapArtData::MaxTriangles;
    if (!valid) throw InvalidDataError("Invalid map chunk");
    return chunk;
}

// The file-name part as the platform's path rules see it on either separator.
bool BareFileName(std::string_view file)
{
    if (file.empty() || file == "." || file == "..") return false;
    // Where the platform does not treat a backslash as a separator, filename() would leave it
    // inside the name, so it is refused separately. A name such as "a/b" fails the comparison
    // below, since its filename is only "b".
    if (file.find('\\') != std::string_view::npos) return false;
    return std::filesystem::path(file).filename() == std::filesystem::path(file);
}

std::uint32_t Word(const std::uint8_t* bytes)
{
    // Assembles the word low byte first, whatever the byte order of the host. The casts come
    // before the shifts because a byte promotes to signed int, and a high bit shifted by 24 would
    // not fit there.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

float VertexFloat(const std::uint8_t* bytes)
{
    const float value = std::bit_cast<float>(Word(bytes));
    if (!std::isfinite(value)) throw InvalidDataError("Non-finite map vertex");
    return value;
}

} // namespace

MapArtData::MapArtData(const OnlineMap& map, std::optional<std::filesystem::path> folder, bool lighting)
    : Folder(folder ? std::move(*folder) : CatalogData::DefaultPath() / (map.Id + "-art"))
{
    // The raw bytes are kept, not just the parsed document, because the lighting file is matched
    // against their hash further down.
    const std::vector<std::uint8_t> manifestBytes = Files::ReadAllBytes(Folder / "manifest.json");
    const std::string_view manifestText(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size());
    const JsonPtr manifestDocument = JsonReader::Parse(manifestText);
    // Anything but an object becomes null, which fails the release test below with the ordinary
    // mismatch error. After that test the manifest is known to be present.
    const JsonNode* manifest = manifestDocument && manifestDocument->IsObject() ? manifestDocument.get() : nullptr;
    const JsonNode* release = manifest ? manifest->Get("release") : nullptr;
    if (release && !release->IsObject()) release = nullptr;
    const bool same = manifest && WireProtocol::S(manifest, "schema", "") == ManifestSchema &&
                      WireProtocol::S(manifest, "mapId", "") == map.Id &&
                      WireProtocol::S(manifest, "physicsRevision", "") == map.PhysicsRevision &&
                      Whole(release, "version") == map.ReleaseVersion;
    if (!same) throw InvalidDataError("Map art/physics release mismatch");

    Objects = static_cast<int>(Required(manifest, "objects", JsonKind::Array).Count());
    Triangles = Whole(manifest, "triangles");
    Bounds = Box(&Required(manifest, "bounds", JsonKind::Object));
    // Textures are read before the chunks, whose texture indices are checked against this list.
    // Even an element that is not an object adds an entry, so later indices do not shift.
    for (const JsonPtr& item : Required(manifest, "textures", JsonKind::Array).Items()) {
        const JsonNode* texture = AsObject(item);
        Textures.emplace_back(WireProtocol::S(texture, "file", ""), WireProtocol::S(texture, "sha256", ""));
    }

    // This pointer may move into the lighting document, which is therefore declared outside the
    // block below and lives until the chunk loop is done.
    const JsonNode* chunkList = &Required(manifest, "chunks", JsonKind::Array);
    JsonPtr lightingDocument;
    const std::filesystem::path lightingPath = Folder / "lighting.json";
    if (lighting && std::filesystem::exists(lightingPath)) {
        lightingDocument = JsonReader::Parse(Files::ReadAllText(lightingPath));
        const JsonNode* baked = lightingDocument && lightingDocument->IsObject() ? lightingDocument.get() : nullptr;
        // Lighting baked from another manifest would not fit these chunks; it is left out quietly.
        const bool matches = baked && WireProtocol::S(baked, "schema", "") == LightingSchema &&
                             WireProtocol::N(baked, "version", 0.0) == 2.0 &&
                             WireProtocol::S(baked, "sourceHash", "") == LocalCatalogStore::Hash(manifestBytes);
        // From here a missing list or triangle total is an error, no longer a quiet fallback. List
        // and total are replaced together because the sum below has to agree; textures and overall
        // bounds still come from the manifest.
        if (matches) {
            chunkList = &Required(baked, "chunks", JsonKind::Array);
            Triangles = Numbers::SaturateToInt32(Required(baked, "triangles", JsonKind::Number).GetDouble());
            BakedShadows = true;
        }
    }

    // The 64-bit sum cannot wrap into a false match. Chunks of 100 and 250 triangles need a
    // declared total of exactly 350, so a missing or extra chunk shows up here.
    std::int64_t total = 0;
    for (const JsonPtr& item : chunkList->Items()) {
        Chunks.push_back(ReadChunk(AsObject(item), Textures.size()));
        total += Chunks.back().Triangles;
    }
    if (Chunks.empty() || Chunks.size() > static_cast<std::size_t>(MaxChunks) || total != Triangles) {
        throw InvalidDataError("Incomplete map geometry");
    }
}

BoundingBox MapArtData::Box(const JsonNode* node)
{
    const Vector3 min = Corner(node, "min");
    const Vector3 max = Corner(node, "max");
    // Equal corners pass, so a flat chunk with no thickness on one axis is valid.
    if (min.X > max.X || min.Y > max.Y || min.Z > max.Z) throw InvalidDataError("Inverted map bounds");
    return {min, max};
}

std::vector<std::uint8_t> MapArtData::ReadVerified(std::string_view file, std::string_view sha256) const
{
    // Names come from the manifest: nothing may reach outside the art folder.
    if (!BareFileName(file)) throw InvalidDataError("Invalid map asset filename");
    // The bytes that were hashed are the ones returned, without a second read, so the caller
    // decodes exactly what was checked. The hex digits may be in either case.
    std::vector<std::uint8_t> bytes = Files::ReadAllBytes(Folder / std::filesystem::path(file));
    if (!Text::EqualsOrdinalIgnoreCase(Sha256::Hash(bytes), sha256)) {
        throw InvalidDataError("Map asset hash mismatch: " + std::string(file));
    }
    return bytes;
}

MapChunkMesh MapArtData::Read(const MapChunk& chunk) const
{
    const std::vector<std::uint8_t> bytes = ReadVerified(chunk.File, chunk.Hash);
    // The magic needs only four bytes, so a foreign file is reported as a wrong format before its
    // length is judged. The next check makes sure both counts can be read.
    if (bytes.size() < 4 || Word(bytes.data()) != Magic) throw InvalidDataError("Invalid map mesh format");
    if (bytes.size() < HeaderBytes) throw InvalidDataError("Invalid map mesh length");
    const auto vertexCount = static_cast<std::int32_t>(Word(bytes.data() + 4));
    const auto indexCount = static_cast<std::int32_t>(Word(bytes.data() + 8));
    // The counts must equal the recorded ones before anything is allocated from them, which also
    // rules out negative values for a chunk that passed ReadChunk. The length must fit exactly: 4
    // vertices and 2 triangles need 12 + 144 + 12 = 168 bytes. The products are computed in 64
    // bits so they cannot overflow.
    if (vertexCount != chunk.VertexCount || indexCount != static_cast<std::int64_t>(chunk.Triangles) * 3 ||
        static_cast<std::int64_t>(bytes.size()) != HeaderBytes + VertexBytes * vertexCount + 2 * std::int64_t{indexCount}) {
        throw InvalidDataError("Invalid map mesh length");
    }

    MapChunkMesh mesh;
    mesh.Vertices.resize(static_cast<std::size_t>(vertexCount));
    const std::uint8_t* at = bytes.data() + HeaderBytes;
    for (CatalogVertex& vertex : mesh.Vertices) {
        vertex.Position = {VertexFloat(at), VertexFloat(at + 4), VertexFloat(at + 8)};
        vertex.Normal = {VertexFloat(at + 12), VertexFloat(at + 16), VertexFloat(at + 20)};
        vertex.TextureCoordinate = {VertexFloat(at + 24), VertexFloat(at + 28)};
        vertex.Color = Color(at[32], at[33], at[34], at[35]);
        // After the last vertex this points at the first index, where the next loop carries on.
        at += VertexBytes;
    }
    mesh.Indices.resize(static_cast<std::size_t>(indexCount));
    for (std::uint16_t& index : mesh.Indices) {
        index = static_cast<std::uint16_t>(at[0] | at[1] << 8);
        // Indices count from zero: with 4 vertices, 3 passes and 4 is refused, so no triangle
        // refers to a vertex beyond the buffer.
        if (index >= vertexCount) throw InvalidDataError("Map index outside vertex buffer");
        at += 2;
    }
    return mesh;
}

} // namespace kitmoor

/*
 * Turns the bytes of a binary glTF file into an ImportedBody scaled and placed to one standard
 * size. Parse runs a Reader over the bytes while their hash is worked out beside it. The chunks
 * yield a JSON root and a binary span, the checks settle what later steps rely on, the node walk
 * hands primitives on with their world transforms, and the gathered parts are written as vertices
 * on several lanes. The Reader looks into the caller's bytes without owning them, so they must
 * outlive it. Specific refusals reach the author unchanged; structural errors become one general
 * sentence with the cause nested.
 */
#include "editor/article/GlbImporter.h"

#include "editor/article/GlbImporter.Reader.h"
#include "framework/math/Quaternion.h"
#include "shared/catalog/CatalogMeshWriter.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/OutOfMemory.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

namespace kitmoor {

namespace {

// Compared with what Word returns, lowest byte first: the file's first byte, 'g' or 0x67, is the
// low byte of Magic.
constexpr std::uint32_t Magic = 0x46546C67;     // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t BinChunk = 0x004E4942;  // "BIN\0"
constexpr std::int64_t HeaderBytes = 12;
constexpr std::int64_t ChunkHeaderBytes = 8;
// Lanes that write parts at once; past a few, memory is the limit, not the cores.
constexpr std::size_t MaxLanes = 4;

constexpr const char* GeneralRefusal = "GLB inválido: revisá geometría, índices y materiales.";

// The message is text the author reads, since Parse lets an InvalidDataError through unchanged.
[[noreturn]] void Refuse(const std::string& message) { throw InvalidDataError(message); }

// Builds a little-endian value byte by byte, so neither the host's byte order nor the alignment of
// offset matters. There is no bounds check: the caller must already know that four bytes exist at
// offset.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::int64_t offset)
{
    const std::uint8_t* b = bytes.data() + offset;
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Both limits are inclusive. The lower one also guarantees the twelve header bytes that the reader
// examines first, and at least one pass of the loop in Chunks.
bool SizeAccepted(std::int64_t length)
{
    return length >= GlbImporter::MinFileBytes && length <= GlbImporter::MaxFileBytes;
}

[[noreturn]] void RefuseSize() { Refuse("El GLB debe ocupar entre 28 bytes y 128 MB."); }

// Called from a catch block: the error in hand becomes the cause of the general refusal.
[[noreturn]] void RefuseWithCause() { std::throw_with_nested(InvalidDataError(GeneralRefusal)); }

// Called from a catch block of an allocation failure: the file was not judged, so it is not refused.
[[noreturn]] void OutOfMemory() { std::throw_with_nested(OutOfMemoryError()); }

} // namespace

ImportedBody GlbImporter::Read(const std::filesystem::path& path)
{
    // With an error code the filesystem calls do not throw for a missing or unreadable path, so
    // such a path gets the same refusal as a wrong size.
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(path, error);
    const std::uintmax_t length = regular ? std::filesystem::file_size(path, error) : 0;
    if (!regular || error || !SizeAccepted(static_cast<std::int64_t>(length))) RefuseSize();
    std::vector<std::uint8_t> bytes;
    try {
        // This read happens outside the catch blocks of Parse, so running out of memory has to be
        // translated here; other read errors travel on unchanged.
        bytes = Files::ReadAllBytes(path);
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    }
    return Parse(std::move(bytes));
}

ImportedBody GlbImporter::Parse(std::vector<std::uint8_t> bytes)
{
    // Repeated for callers that bring their own bytes, and because a file may change size between
    // the check in Read and its reading.
    if (!SizeAccepted(static_cast<std::int64_t>(bytes.size()))) RefuseSize();
    // Any other failure of the standard library is the general refusal, so the author's file
    // cannot end the editor; a machine out of memory says so instead.
    try {
        // The file's hash needs nothing of the parse, so it is worked out beside it; where no
        // thread can be had, when it is asked for. The future waits for it however the parse ends.
        const std::span<const std::uint8_t> file(bytes);
        std::future<std::string> hash =
            std::async(std::launch::async | std::launch::deferred, [file] { return LocalCatalogStore::Hash(file); });
        ImportedBody body = Reader(file).Read();
        // Collected before bytes is given up, because the task reads through a span over that
        // vector. A deferred task runs here; after a failed parse it does not run at all.
        body.SourceHash = hash.get();
        body.Source = std::move(bytes);
        return body;
    } catch (const InvalidDataError&) {
        // Kept ahead of the general handler, so that a specific sentence is not replaced by the
        // general one.
        throw;
    } catch (const std::bad_alloc&) {
        OutOfMemory();
    } catch (const std::exception&) {
        RefuseWithCause();
    }
}

std::vector<std::uint8_t> GlbImporter::MeshBytes(const std::vector<CatalogMeshPart>& parts)
{
    return CatalogMeshWriter::Bytes(parts);
}

// JSON access -----------------------------------------------------------------------------------

void GlbImporter::Reader::Structural(const std::string& what) { throw InvalidOperationError(what); }

// Asking something other than an object for a member is a structural error, not an absent value.
const JsonNode* GlbImporter::Reader::Member(const JsonNode& object, const char* key)
{
    if (!object.IsObject()) Structural(std::string("\"") + key + "\" read from a " + JsonNode::KindName(object.Kind()));
    return object.Get(key);
}

// Passes null through so that lookups can be chained: in Checks a missing asset simply gives a
// missing version.
const JsonNode* GlbImporter::Reader::Member(const JsonNode* object, const char* key)
{
    return object ? Member(*object, key) : nullptr;
}

std::int32_t GlbImporter::Reader::Int(const JsonNode& number)
{
    if (!number.IsNumber()) Structural(std::string("an integer expected, a ") + JsonNode::KindName(number.Kind()) + " found");
    const std::optional<std::int32_t> value = number.TryGetInt32();
    if (!value) Structural("\"" + number.NumberText() + "\" is not an int32");
    return *value;
}

// The fallback stands for an absent key only; a present value of the wrong kind still fails.
std::int32_t GlbImporter::Reader::Int(const JsonNode& object, const char* key, std::int32_t fallback)
{
    const JsonNode* number = Member(object, key);
    return number ? Int(*number) : fallback;
}

// Null yields the fallback, which lets V and NodeRotation read a null array entry as a default
// component.
float GlbImporter::Reader::Float(const JsonNode* number, float fallback)
{
    if (!number) return fallback;
    if (!number->IsNumber()) Structural(std::string("a number expected, a ") + JsonNode::KindName(number->Kind()) + " found");
    return number->GetFloat();
}

const JsonNode& GlbImporter::Reader::Items(const JsonNode* array, const char* what)
{
    if (!array || !array->IsArray()) Structural(std::string("\"") + what + "\" is not an array");
    return *array;
}

// Resolves an index taken from the file against an array of the root. It never returns a missing
// element: an absent array, an index out of range and a null entry are all structural errors. With
// three entries, 0 to 2 are accepted.
const JsonNode& GlbImporter::Reader::At(const char* key, std::int64_t index) const
{
    const JsonNode& array = Items(Member(*root_, key), key);
    if (index < 0 || static_cast<std::uint64_t>(index) >= array.Count())
        Structural("index " + std::to_string(index) + " outside \"" + key + "\"");
    const JsonNode* element = array.At(static_cast<std::size_t>(index));
    if (!element) Structural(std::string("null element in \"") + key + "\"");
    return *element;
}

// The fallback replaces the vector as a whole, while a null entry inside a present one reads as 0.
// Numbers past the third are ignored.
Vector3 GlbImporter::Reader::V(const JsonNode* array, Vector3 fallback)
{
    if (!array) return fallback;
    const JsonNode& items = Items(array, "vector");
    if (items.Count() < 3) Structural("a vector of fewer than three numbers");
    return {Float(items.At(0), 0.0f), Float(items.At(1), 0.0f), Float(items.At(2), 0.0f)};
}

// Container and checks --------------------------------------------------------------------------

ImportedBody GlbImporter::Reader::Read()
{
    const auto length = static_cast<std::int64_t>(file_.size());
    // The third word is the total length and has to equal the real size, so a file cut short or
    // with bytes appended is refused.
    if (Word(file_, 0) != Magic || Word(file_, 4) != 2 || Word(file_, 8) != static_cast<std::uint64_t>(length))
        Refuse("Se necesita un archivo GLB 2.0 válido.");
    // The order matters: Chunks fills root_ and bin_, and Checks proves that nodes is a non-empty
    // array, which the visited_ line below dereferences without a test.
    Chunks();
    Checks();

    const JsonNode* sceneIndex = Member(*root_, "scene");
    const JsonNode& scene = At("scenes", sceneIndex ? Int(*sceneIndex) : 0);
    visited_.assign(Member(*root_, "nodes")->Count(), false);
    // All roots share one visited_ table, so a node listed twice in the scene is refused just like
    // a cycle.
    for (const JsonPtr& node : Items(Member(scene, "nodes"), "nodes").Items()) {
        if (!node) Structural("null node index");
        Visit(Int(*node), Matrix::Identity, 0);
    }
    // Nodes without a mesh are legal, so emptiness can only be judged after the whole walk. From 1
    // to 512 parts pass.
    if (parts_.empty() || parts_.size() > static_cast<std::size_t>(MaxParts) || corners_ == 0)
        Refuse("El GLB no contiene triángulos visibles.");
    return Normalised();
}

// For a first chunk of 24 bytes at offset 12, the payload starts at 20 and the next chunk header
// at 44. The first pass either sets root_ or throws, so root_ is present when this returns.
void GlbImporter::Reader::Chunks()
{
    const auto length = static_cast<std::int64_t>(file_.size());
    bool first = true;
    for (std::int64_t offset = HeaderBytes; offset < length;) {
        // One to seven leftover bytes cannot hold a chunk header. The test also keeps both Word
        // calls inside the file.
        if (length - offset < ChunkHeaderBytes) Refuse("Cabecera GLB truncada.");
        const std::uint32_t word = Word(file_, offset);
        if (word >= 0x80000000u) Structural("chunk length " + std::to_string(word) + " beyond int32");
        const std::int64_t size = word;
        const std::uint32_t type = Word(file_, offset + 4);
        const std::int64_t data = offset + ChunkHeaderBytes;
        // The size is compared with what remains after the chunk header, so a chunk can end
        // exactly at the end of the file but not beyond it.
        if (size % 4 != 0 || size > length - data) Refuse("Bloque GLB inválido.");
        const std::span<const std::uint8_t> bytes = file_.subspan(static_cast<std::size_t>(data), static_cast<std::size_t>(size));

        if (first && type != JsonChunk) Refuse("El primer bloque debe ser JSON.");
        // A chunk of any other type matches neither branch and is skipped, provided it is not the
        // first.
        if (type == JsonChunk) {
            if (!first) Refuse("JSON GLB duplicado.");
            try {
                root_ = JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            } catch (const InvalidDataError&) {
                // The JSON reader's own sentence must not pass for one of ours.
                std::throw_with_nested(InvalidDataError(GeneralRefusal));
            }
            if (!root_ || !root_->IsObject()) Structural("the JSON root is not an object");
        } else if (type == BinChunk) {
            if (!bin_.empty()) Refuse("Buffer GLB duplicado.");
            bin_ = bytes;
        }
        first = false;
        offset = data + size;
    }
}

void GlbImporter::Reader::Checks() const
{
    const JsonNode* asset = Member(*root_, "asset");
    const JsonNode* version = Member(asset, "version");
    // The version must be the text "2.0"; a JSON number is refused. An absent or empty binary
    // chunk fails here too.
    if (!version || !version->IsString() || version->GetString() != "2.0" || bin_.empty())
        Refuse("Falta la escena o el buffer de geometría.");

    if (const JsonNode* required = Member(*root_, "extensionsRequired")) {
        for (const JsonPtr& entry : Items(required, "extensionsRequired").Items()) {
            if (!entry || !entry->IsString()) Structural("a required extension that is not a text");
            if (entry->GetString() != "KHR_materials_unlit")
                Refuse("Extensión requerida no soportada: " + entry->GetString() +
                       ". Exportá un GLB estático sin compresión.");
        }
    }

    const JsonNode* buffers = Member(*root_, "buffers");
    // One buffer, no uri, and a byteLength that fits the binary chunk. The chunk may be longer,
    // since its size is a multiple of four: 102 declared bytes in a chunk of 104 pass. A missing
    // byteLength reads as 0 and fails.
    bool embedded = buffers && Items(buffers, "buffers").Count() == 1;
    if (embedded) {
        const JsonNode& buffer = At("buffers", 0);
        const std::int32_t byteLength = Int(buffer, "byteLength", 0);
        embedded = !Member(buffer, "uri") && byteLength >= 1 && static_cast<std::size_t>(byteLength) <= bin_.size();
    }
    if (!embedded) Refuse("Usá un GLB con recursos incluidos, sin buffers externos.");

    // An empty list is accepted; only an actual entry refuses the file.
    for (const char* key : {"skins", "animations"}) {
        const JsonNode* list = Member(*root_, key);
        if (list && Items(list, key).Count() > 0) Refuse("Importá un modelo estático, sin esqueletos ni animaciones.");
    }

    const JsonNode* nodes = Member(*root_, "nodes");
    // An absent array counts as zero nodes and gets the same refusal.
    const std::size_t nodeCount = nodes ? Items(nodes, "nodes").Count() : 0;
    if (nodeCount < 1 || nodeCount > static_cast<std::size_t>(MaxNodes)) Refuse("Cantidad de nodos no soportada.");
}

// Scene -----------------------------------------------------------------------------------------

namespace {

// The glTF column-major array read in order as the row-vector matrix: the same transform.
Matrix NodeMatrix(const JsonNode& items)
{
    if (items.Count() != 16) Refuse("Matriz GLB inválida.");
    float m[16];
    for (std::size_t i = 0; i < 16; ++i) {
        const JsonNode* value = items.At(i);
        if (!value) GlbImporter::Reader::Structural("null matrix element");
        m[i] = GlbImporter::Reader::Float(value, 0.0f);
    }
    // The translation is in elements 12 to 14, which become the fourth row, where a row-vector
    // matrix holds it, so nothing is transposed.
    return {m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

Quaternion NodeRotation(const JsonNode* rotation)
{
    if (!rotation) return Quaternion::Identity;
    const JsonNode& items = GlbImporter::Reader::Items(rotation, "rotation");
    if (items.Count() < 4) GlbImporter::Reader::Structural("a rotation of fewer than four numbers");
    // A null entry takes its identity value: 0 for the first three, 1 for the last.
    Quaternion q(GlbImporter::Reader::Float(items.At(0), 0.0f), GlbImporter::Reader::Float(items.At(1), 0.0f),
                 GlbImporter::Reader::Float(items.At(2), 0.0f), GlbImporter::Reader::Float(items.At(3), 1.0f));
    // The negated comparison also refuses NaN, which would slip past a plain "less than" test.
    // Lengths above about 0.001 pass and are brought to one: (0, 0, 0, 2) becomes (0, 0, 0, 1).
    if (!(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W > 0.000001f)) Refuse("Rotación inválida.");
    q.Normalize();
    return q;
}

} // namespace

void GlbImporter::Reader::Visit(std::int64_t index, const Matrix& parent, int depth)
{
    // The range is tested before the table is read; an index outside it counts as not seen, so
    // that At reports it below.
    const bool seen = index >= 0 && static_cast<std::uint64_t>(index) < visited_.size() && visited_[static_cast<std::size_t>(index)];
    // Depths 0 to 127 pass, which also bounds the recursion. Marks in visited_ are not cleared on
    // the way back up, so a node reached through two parents is refused as well as a true cycle.
    if (depth >= MaxNodeDepth || seen) Refuse("Jerarquía GLB cíclica o repetida.");
    const JsonNode& node = At("nodes", index);
    visited_[static_cast<std::size_t>(index)] = true;
    if (Member(node, "skin")) Refuse("No se admiten nodos animados.");

    Matrix local;
    const JsonNode* matrix = Member(node, "matrix");
    // A matrix array takes precedence; rotation, scale and translation are then not read.
    if (matrix && matrix->IsArray()) {
        local = NodeMatrix(*matrix);
    } else {
        const Quaternion rotation = NodeRotation(Member(node, "rotation"));
        const Vector3 scale = V(Member(node, "scale"), Vector3::One);
        const Vector3 translation = V(Member(node, "translation"), Vector3::Zero);
        // With row vectors the leftmost factor applies first: scale, rotation, translation, and
        // then the parent's transform.
        local = Matrix::CreateScale(scale) * Matrix::CreateFromQuaternion(rotation) * Matrix::CreateTranslation(translation);
    }
    const Matrix world = local * parent;
    // Judged on the world matrix because scales multiply down the tree: a uniform scale of 0.001
    // passes at about 1e-9, but two of them nested give about 1e-18 and are refused. Mirrored
    // nodes have a negative determinant and pass thanks to fabs.
    const float determinant = world.Determinant();
    if (!std::isfinite(determinant) || !(std::fabs(determinant) > 1e-12f)) Refuse("Transformación singular o inválida.");

    // Nodes are marked as visited but meshes are not, so a mesh used by two nodes goes to
    // Primitive twice, with a different node's transform each time.
    if (const JsonNode* mesh = Member(node, "mesh")) {
        const JsonNode& primitives = Items(Member(At("meshes", Int(*mesh)), "primitives"), "primitives");
        for (const JsonPtr& primitive : primitives.Items()) {
            if (!primitive) Structural("null primitive");
            Primitive(*primitive, world);
        }
    }
    if (const JsonNode* children = Member(node, "children")) {
        for (const JsonPtr& child : Items(children, "children").Items()) {
            if (!child) Structural("null child index");
            Visit(Int(*child), world, depth + 1);
        }
    }
}

// Normalisation ---------------------------------------------------------------------------------

ImportedBody GlbImporter::Reader::Normalised()
{
    const BoundingBox& box = bounds_;
    const Vector3 extent = box.Max - box.Min;
    const float largest = std::max(extent.X, std::max(extent.Y, extent.Z));
    // The scale divides by this side. A flat model passes as long as one side has length.
    if (!std::isfinite(largest) || !(largest > 0.000001f)) Refuse("El modelo no tiene dimensiones válidas.");
    // Halved first where the sum of two sides near the float limit would overflow.
    const auto middle = [](float low, float high) {
        const float sum = (low + high) * 0.5f;
        return std::isfinite(sum) ? sum : low * 0.5f + high * 0.5f;
    };
    // For a box of X 0 to 4, Y 1 to 3 and Z -1 to 1 the largest side is 4, so the scale is 1.3 / 4
    // = 0.325, the centre is X 2 and Z 0, and the lowest height is 1.
    const Placement place{NormalSize / largest, middle(box.Min.X, box.Max.X), box.Min.Y, middle(box.Min.Z, box.Max.Z)};
    // Placing keeps the order of coordinates, so the placed corners' box is the placed box, bit
    // for bit, unless a side lands on zero, whose sign the corners' order picks: then it is
    // measured on the corners.
    const BoundingBox placed(place(box.Min), place(box.Max));
    // Every corner lies inside the placed box, so it is finite when the box is.
    const auto finite = [](Vector3 v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); };
    if (!finite(placed.Min) || !finite(placed.Max)) Refuse("El modelo no tiene dimensiones válidas.");
    const bool exact = placed.Min.X != 0.0f && placed.Min.Y != 0.0f && placed.Min.Z != 0.0f &&
                       placed.Max.X != 0.0f && placed.Max.Y != 0.0f && placed.Max.Z != 0.0f;
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    // Inverted infinities are neutral under Min and Max, so a part that measured nothing leaves
    // the total unchanged.
    const BoundingBox empty(Vector3(Infinity), Vector3(-Infinity));

    // The parts are written on a few lanes at once, each with buffers of its own: writing tens of
    // megabytes of vertices is most of an import. Each part's box and failure are kept apart and
    // taken in part order, so the result and the failure are those of one part after another.
    const std::size_t count = parts_.size();
    // One slot per part, sized before any lane starts. A lane touches only the slots of its own
    // parts, so no lock is needed.
    std::vector<std::vector<CatalogVertex>> written(count);
    std::vector<BoundingBox> boxes(count, empty);
    std::vector<std::exception_ptr> faults(count);
    // Lane k writes parts k, k + lanes, ...: the same lane writes the same parts every time.
    const auto lane = [&](std::size_t first, std::size_t lanes) {
        Scratch scratch;
        for (std::size_t i = first; i < count; i += lanes) {
            try {
                written[i] = Vertices(parts_[i], place, exact ? nullptr : &boxes[i], scratch);
            } catch (...) {
                faults[i] = std::current_exception();
            }
        }
    };
    {
        // A lane that gets no thread of its own runs when it is waited for.
        const std::size_t lanes = std::min<std::size_t>({count, MaxLanes, std::max(1u, std::thread::hardware_concurrency())});
        // Declared after everything the lanes refer to: if something throws here, the futures wait
        // for their running lanes before those vectors are destroyed.
        std::vector<std::future<void>> helpers;
        helpers.reserve(lanes);
        for (std::size_t k = 1; k < lanes; ++k)
            helpers.push_back(std::async(std::launch::async | std::launch::deferred, lane, k, lanes));
        // The calling thread works lane 0 itself, so a single lane starts no helper.
        lane(0, lanes);
        for (std::future<void>& helper : helpers) helper.get();
    }
    BoundingBox measured = empty;
    std::vector<CatalogMeshPart> parts;
    parts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (faults[i]) std::rethrow_exception(faults[i]);
        measured = BoundingBox(Vector3::Min(measured.Min, boxes[i].Min), Vector3::Max(measured.Max, boxes[i].Max));
        parts_[i].Material.Vertices = std::make_shared<const std::vector<CatalogVertex>>(std::move(written[i]));
        parts.push_back(std::move(parts_[i].Material));
    }

    ImportedBody body;
    // When exact holds, no lane was given a box to fill and measured is still the empty one.
    body.Bounds = exact ? placed : measured;
    body.Triangles = static_cast<int>(corners_ / 3);
    body.OmittedPbrMaps = static_cast<int>(omittedMaps_.size());
    body.Textures = std::move(textures_);
    body.Parts = std::move(parts);
    return body;
}

} // namespace kitmoor

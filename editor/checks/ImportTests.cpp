/*
 * Follows one car body from a small binary glTF file built in memory to a saved, drivable article.
 * The sample is first decoded and then damaged in one way at a time to prove that bad files are
 * refused. The intact file, or one given by the caller, is then imported into an editor workspace,
 * edited, recovered by a second workspace, saved twice and read back through fresh catalogs as the
 * game would. The steps build on each other: the second workspace and the copy of version one are
 * kept so that they are outdated by the time they are used.
 */
#include "editor/checks/ImportTests.h"

#include "core/Controls.h"
#include "editor/article/GlbImporter.h"
#include "editor/checks/LittleEndian.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/match/Arena.h"
#include "support/Base64.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <cmath>
#include <fstream>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Check{"IMPORT_TEST: "};
constexpr SuiteReject<IoError, InvalidDataError> Reject{"IMPORT_TEST accepted "};

constexpr std::uint32_t GlbMagic = 0x46546C67;
constexpr std::uint32_t JsonChunk = 0x4E4F534A;
constexpr std::uint32_t BinChunk = 0x004E4942;

// The buffer is 48 bytes of positions at a stride of 16, 6 bytes of indices and 12 of colours, 66
// in total, and must match SampleBuffer byte for byte. The mesh hangs below a moved parent and is
// itself scaled, so decoding has to combine both transforms.
constexpr std::string_view SampleJson =
    R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"translation":[2,3,4],"children":[1]},{"mesh":0,"scale":[2,2,2]}],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"COLOR_0":2},"indices":1}]}],"buffers":[{"byteLength":66}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":48,"byteStride":16},{"buffer":0,"byteOffset":48,"byteLength":6},{"buffer":0,"byteOffset":54,"byteLength":12}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},{"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},{"bufferView":2,"componentType":5121,"normalized":true,"count":3,"type":"VEC4"}]})";

// The 1 × 1 PNG every thumbnail check saves.
constexpr std::string_view ThumbnailPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mP8/x8AAwMCAO+aPj8AAAAASUVORK5CYII=";

constexpr std::string_view PassLine =
    "IMPORT_TEST_PASS: GLB decode/validation, mesh roundtrip, isolated drafts, recovery, source retention, save + "
    "thumbnail, game discovery/physics, body calibration, versions and stale-write rejection.";

// Rounds up to a multiple of four, as chunk lengths in a GLB require: 66 becomes 68, and 68 stays
// 68.
constexpr std::uint32_t Padded(std::size_t length) { return static_cast<std::uint32_t>((length + 3) / 4 * 4); }

// Three strided positions (the fourth float is skipped), three indices and three colours.
std::vector<std::uint8_t> SampleBuffer()
{
    std::vector<std::uint8_t> bin;
    // The 999 fills the gap between positions. A reader that ignored the stride would take it for
    // a coordinate.
    for (const auto& [x, y, z] : {std::array{-1.0f, 0.0f, -1.0f}, std::array{1.0f, 0.0f, -1.0f}, std::array{0.0f, 1.0f, 1.0f}}) {
        for (float value : {x, y, z, 999.0f}) LittleEndian::Put(bin, value);
    }
    // Sixteen-bit indices, low byte first; the fixed zero high byte is enough for values below
    // 256.
    for (std::uint16_t index : {0, 1, 2}) bin.insert(bin.end(), {static_cast<std::uint8_t>(index), 0});
    for (int colour = 0; colour < 3; ++colour) bin.insert(bin.end(), {255, 128, 0, 255});
    return bin;
}

// Gives a reference into the live tree, so edits through it change the document. Both the array
// and the entry must exist, since neither is tested.
JsonNode& Node(JsonNode& root, std::string_view array, std::size_t index) { return *root.Get(array)->At(index); }

int Body(const std::optional<std::filesystem::path>& glb)
{
    const SuiteFolder folder("vokra-import-test-");
    const std::filesystem::path sample = folder / "sample.glb";
    const JsonPtr document = JsonReader::Parse(SampleJson);
    const std::vector<std::uint8_t> bin = SampleBuffer();
    // Captures the document by reference, so each call rewrites the same file from its current
    // state. An edit has no effect on the reader until this is called.
    const auto write = [&] { ImportTests::Write(*document, sample, bin); };
    write();

    const ImportedBody body = GlbImporter::Read(sample);
    Check(body.Triangles == 1 && !body.Parts.empty() && body.Parts[0].Vertices &&
              (*body.Parts[0].Vertices)[0].Color.G == 128,
          "geometry/color decode");
    // With the node transforms applied, the triangle spans 4 in X, 2 in Y and 4 in Z, with its
    // lowest point at Y 3. Import has to bring that to a length of 1.3 and a lowest point of 0.08.
    Check(std::abs(body.Bounds.Max.Z - body.Bounds.Min.Z - 1.3f) <= 0.0001f && std::abs(body.Bounds.Min.Y - 0.08f) <= 0.0001f,
          "normalization");

    const std::filesystem::path mesh = folder / "sample.mesh";
    // Writes the imported parts in the runtime format and loads them with the game's reader, so
    // writer and reader are checked against each other.
    Files::WriteAllBytes(mesh, GlbImporter::MeshBytes(body.Parts));
    const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(mesh);
    Check(!parts.empty() && parts[0].Vertices && parts[0].Vertices->size() > 1 &&
              (*parts[0].Vertices)[1].Position == (*body.Parts[0].Vertices)[1].Position,
          "runtime mesh roundtrip");

    const auto read = [&] { GlbImporter::Read(sample); };
    JsonNode& indexAccessor = Node(*document, "accessors", 1);
    JsonNode& positionAccessor = Node(*document, "accessors", 0);
    // From here each case makes one change, writes the file, expects a refusal and undoes the
    // change, so that every refusal has a single cause.
    indexAccessor.Set("normalized", true);
    write();
    Reject(read, "normalized index");
    indexAccessor.Remove("normalized");
    // 999 positions at a stride of 16 would need 15,980 bytes, while the view holds 48.
    positionAccessor.Set("count", 999);
    write();
    Reject(read, "truncated accessor");
    positionAccessor.Set("count", 3);
    JsonPtr extensions = JsonNode::Array();
    extensions->Push("KHR_draco_mesh_compression");
    document->Set("extensionsRequired", std::move(extensions));
    write();
    Reject(read, "compressed required extension");
    document->Remove("extensionsRequired");
    JsonPtr children = JsonNode::Array();
    // Node 0 already lists node 1 as its child, so this closes a loop that a naive walk would
    // follow forever.
    children->Push(JsonNode::Number(0));
    Node(*document, "nodes", 1).Set("children", std::move(children));
    write();
    Reject(read, "cyclic nodes");
    Node(*document, "nodes", 1).Remove("children");
    // Puts the intact sample back on disk, because the import below reads this file when the
    // caller gave none.
    write();

    const std::filesystem::path workspaceFolder = folder / "workspace";
    EditorWorkspace workspace(workspaceFolder, true);
    const std::size_t cars = workspace.Catalog().Count(0);
    const std::string id = workspace.Import(glb.value_or(sample), [](const std::filesystem::path& path) {
        return GlbImporter::Read(path);
    });
    Check(workspace.Catalog().Count(0) == cars + 1 && workspace.CurrentDirty(), "import draft");

    const std::filesystem::path catalogFolder = workspace.LocalStore().DirectoryPath();
    // A catalog opened on the store's folder sees what the game would see, and an import that has
    // not been saved must not appear there.
    Check(!GarageCatalog(std::nullopt, catalogFolder).Contains(0, id), "draft leaked into game");

    const auto form = [&](const std::string& name, const std::string& description) {
        workspace.Metadata(name, description, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false);
    };
    form("Mi auto de prueba", "Descripción del auto");
    // The values come back in the game calibration check: 0.2 on field 23 gives a scale of 1.2,
    // and 90 on field 25 a yaw of 90 degrees.
    workspace.Change(23, 0.2f, true);
    workspace.Change(25, 90.0f, true);
    workspace.Change(10, 0.01f, true);

    // Opened on the same folder before anything is saved. It must pick up the draft now, and it
    // stays open so that its own save can be refused once the first workspace has moved on.
    EditorWorkspace stale(workspaceFolder, true);
    stale.Select(id);
    Check(stale.Document().Current() == workspace.Document().Current() && stale.CurrentDirty(), "draft recovery");

    const std::vector<std::uint8_t> thumbnail = Base64::Decode(ThumbnailPng);
    Check(workspace.Save(thumbnail), "save article");

    const GarageCatalog saved(std::nullopt, catalogFolder);
    const LocalVehicle* first = saved.LocalVehicleOf(id);
    const std::optional<std::filesystem::path> thumbnailPath = saved.ThumbnailPath(id);
    // The pointer and the optional path are tested before they are used; the order of the
    // conditions matters.
    Check(first && saved.ItemName(0, id) == "Mi auto de prueba" && first->Version == 1 && thumbnailPath &&
              std::filesystem::exists(*thumbnailPath),
          "saved article/thumbnail discovery");
    // A copy rather than the catalog's pointer, kept to be offered again as a draft after version
    // two exists.
    const LocalVehicle versionOne = *first;

    auto data = std::make_shared<CatalogData>(saved.Compose(saved.Default().With(0, id)));
    const VehicleCalibration& current = workspace.Document().Current();
    Check(data->Body.Scale == 1.2f && data->Body.Yaw == 90.0f && current.Rig && data->Front == current.Rig->Front,
          "game calibration");

    // The original file is kept under its hash, apart from the converted mesh.
    Check(first->SourceHash && std::filesystem::exists(workspace.LocalStore().Asset(*first->SourceHash + ".glb")),
          "source GLB not retained");

    Arena arena;
    arena.UseCatalog(data);
    arena.Reset();
    Controls throttle;
    throttle.Throttle = 0.7f;
    // Two seconds at 70 percent throttle; the car must cover more than 1 unit, which shows that
    // the imported body works in the physics as well as in the catalog.
    for (int step = 0; step < 120; ++step) arena.Step(throttle, 1.0f / 60.0f);
    Check(arena.Player->Distance > 1.0f, "imported car driving");

    workspace.Change(24, 0.1f, true);
    form("Borrador nuevo", "Sin aplicar");
    // The second name exists only as an unsaved edit here, so a fresh catalog must still give the
    // first one.
    Check(GarageCatalog(std::nullopt, catalogFolder).ItemName(0, id) == "Mi auto de prueba", "unsaved metadata leaked");

    const bool second = workspace.Save(thumbnail);
    // Looked up after the save, so that the version read is the one just written.
    const LocalVehicle* latest = workspace.Catalog().LocalVehicleOf(id);
    Check(second && latest && latest->Version == 2, "second version");
    Check(!stale.Save(thumbnail), "stale editor overwrote saved version");

    // Offers version one as a draft over saved version two. Loading with drafts must still give a
    // single entry, at version 2.
    workspace.LocalStore().Draft(versionOne);
    const std::vector<LocalVehicle> withDrafts = workspace.LocalStore().Load(true);
    Check(withDrafts.size() == 1 && withDrafts[0].Version == 2, "stale draft replaced latest saved version");

    Reject([&] { workspace.LocalStore().Asset("../escape.mesh"); }, "path traversal");

    // An empty JSON object is no valid article. Loading has to pass over it and still return the
    // one good car.
    Files::WriteAllText(catalogFolder / "items" / "bad.json", "{}");
    Check(workspace.LocalStore().Load(false).size() == 1, "corrupt article stopped catalog");

    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace

void ImportTests::Write(const JsonNode& document, const std::filesystem::path& path, std::span<const std::uint8_t> bin)
{
    const std::string json = JsonWriter::Compact(&document);
    // The header and both chunk headers take 12 + 8 + 8 = 28 bytes, and the lengths written are
    // the padded ones. For the 66-byte sample buffer b is 68.
    const std::uint32_t j = Padded(json.size());
    const std::uint32_t b = Padded(bin.size());
    std::vector<std::uint8_t> out;
    out.reserve(28 + j + b);
    LittleEndian::Put(out, GlbMagic);
    LittleEndian::Put(out, 2u);
    LittleEndian::Put(out, 28 + j + b);
    LittleEndian::Put(out, j);
    LittleEndian::Put(out, JsonChunk);
    out.insert(out.end(), json.begin(), json.end());
    // Offset 20 is where the JSON begins. Its padding is spaces, so the chunk remains valid JSON
    // text, whereas the binary chunk is filled with zeros below.
    out.resize(20 + j, ' ');
    LittleEndian::Put(out, b);
    LittleEndian::Put(out, BinChunk);
    out.insert(out.end(), bin.begin(), bin.end());
    out.resize(28 + j + b, 0);

    // The stream closes as it goes out of scope, also when the write fails.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) throw IoError("No se pudo escribir " + path.string());
}

int ImportTests::Run(const std::optional<std::filesystem::path>& glb)
{
    // Body's exceptions go through the shared catcher, unlike the equipment and expanding-effect
    // suites, where a failure leaves Run.
    return SuiteRun::Catching([&] { return Body(glb); });
}

} // namespace kitmoor

/*
 * Creates local draft cars, either from an imported GLB or as a copy of the selected car. Both
 * paths first put the mesh and textures in the local store, then build a calibration and an entry
 * around the names it returned. They end in AddLocal, which writes the draft, registers the entry
 * and selects it, and which takes back the draft and restores the editor's selection and notice if
 * registering or selecting fails.
 */
#include "editor/vehicle/EditorWorkspace.h"

#include "editor/vehicle/VehicleColliderFit.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/CatalogMeshWriter.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/StoreFiles.h"
#include "support/Culture.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <exception>

namespace kitmoor {

namespace {

constexpr std::size_t SlugUnits = 36;
constexpr float MinimumColliderSize = 0.05f;

std::string Slug(const std::filesystem::path& path)
{
    std::u16string units = Text::ToUtf16(Text::ToLowerInvariant(path.stem().string()));
    std::string slug;
    slug.reserve(units.size());
    // Each UTF-16 unit outside a-z and 0-9 becomes a dash, accented letters included: "Mi Auto_2"
    // gives "mi-auto-2". The result is plain ASCII, so the cut to 36 below cannot split a
    // character.
    for (char16_t c : units) slug.push_back((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ? static_cast<char>(c) : '-');
    const std::size_t first = slug.find_first_not_of('-');
    // A name made up entirely of other characters is all dashes by now; it becomes empty and ends
    // as "auto".
    slug = first == std::string::npos ? std::string() : slug.substr(first, slug.find_last_not_of('-') - first + 1);
    slug.resize(std::min(slug.size(), SlugUnits));
    return slug.empty() ? "auto" : slug;
}

std::string ImportName(const std::filesystem::path& path)
{
    std::string name = path.stem().string();
    std::replace(name.begin(), name.end(), '_', ' ');
    return Text::Truncate(name, EditorWorkspace::ImportNameUnits);
}

// Each texture once, under the content name of its bytes.
std::vector<std::string> StoreTextures(const LocalCatalogStore& store, const ImportedBody& body)
{
    std::vector<std::string> names;
    for (const ImportedTexture& texture : body.Textures)
        names.push_back(store.Put(texture.Bytes, std::filesystem::path(texture.Name).extension().string()));
    return names;
}

VehicleRigCalibration ImportRig(const Vector3& size, const BoundingBox& bounds)
{
    // Serves as both the height of the axle and the wheel radius, so the wheels touch zero. A body
    // 0.6 tall gives 0.132; the limits keep very low or very tall models within 0.07 to 0.2.
    const float h = std::clamp(0.22f * size.Y, 0.07f, 0.2f);
    // The axles sit at 32% of the length on either side of zero, the front one at negative Z: a
    // length of 4 gives -1.28 and 1.28. The lower limit keeps them apart on very short models.
    const float z = std::max(0.32f * size.Z, 0.05f);
    const float track = std::max(0.9f * size.X, 0.05f);
    VehicleRigCalibration rig;
    rig.Front = AxleCalibration{-z, h, track, h, 0.1f};
    rig.Rear = AxleCalibration{z, h, track, h, 0.1f};
    // First guesses to be adjusted later: the weapon goes on the top of the body and the nitro at
    // its largest Z, the rear end.
    rig.Weapon = {0.0f, bounds.Max.Y, 0.0f};
    rig.Nitro = {0.0f, 0.13f, bounds.Max.Z};
    return rig;
}

BodyCalibration ImportBody()
{
    BodyCalibration body;
    body.Finish = 1.0f;
    body.GameFinish = true;
    return body;
}

LocalVehicle NewEntry(std::string id, std::string name, std::string sourceHash, std::string mesh,
                      std::vector<std::string> textures, const VehicleCalibration& calibration)
{
    LocalVehicle entry;
    entry.Id = std::move(id);
    entry.Name = std::move(name);
    entry.SourceHash = std::move(sourceHash);
    entry.Mesh = std::move(mesh);
    entry.Textures = std::move(textures);
    entry.Baseline = calibration;
    entry.Calibration = calibration;
    entry.DefaultBodyOffer = true;
    return entry;
}

} // namespace

std::string EditorWorkspace::Import(const std::filesystem::path& path, const BodyReader& read, const BodyCheck& check)
{
    // Reading and checking come before the first write to the store, so a file refused here leaves
    // nothing behind.
    const ImportedBody body = read(path);
    if (check) check(body);

    // The random tail gives two imports of the same file different ids.
    const std::string id = "local-" + Slug(path) + "-" + Guid::NewGuid().ToString("N").substr(0, 8);
    const std::string mesh = localStore_.Put(CatalogMeshWriter::Bytes(body.Parts), ".mesh");
    std::vector<std::string> textures = StoreTextures(localStore_, body);
    localStore_.Put(body.Source, ".glb");

    const BoundingBox& bounds = body.Bounds;
    const Vector3 extent = bounds.Max - bounds.Min;
    // A flat model would have an extent of zero on one axis; the minimum keeps every side usable
    // for the collider and rig sizes derived from it.
    const Vector3 size{std::max(extent.X, MinimumColliderSize), std::max(extent.Y, MinimumColliderSize),
                       std::max(extent.Z, MinimumColliderSize)};

    // The new id is not in the catalog yet, so the first catalog car is composed in its place and
    // its mesh, body and rig are overwritten below.
    CatalogData data = catalog_.Compose(selection_.With(0, catalog_.Id(0, 0).value_or("")));
    VehicleCalibration calibration;
    calibration.VehicleId = id;
    calibration.SourceRelease = data.ReleaseNumber;
    calibration.SourceHash = body.SourceHash;
    calibration.Size = size;
    calibration.Center = (bounds.Min + bounds.Max) / 2.0f;
    // Slightly more than half the width: 1.6 wide gives 0.848.
    calibration.Radius = std::clamp(0.53f * size.X, 0.05f, 1.0f);
    calibration.Rig = ImportRig(size, bounds);
    calibration.Body = ImportBody();
    calibration.Reference = selection_.With(0, id);

    data.AssetPaths.insert_or_assign("body.mesh", localStore_.Asset(mesh));
    // The borrowed count describes the other car's mesh. Left in place, it would make part of the
    // new mesh pass for a baked interior.
    data.BakedInteriorVertices = 0;
    data.Body = *calibration.Body;
    data.ApplyRig(*calibration.Rig);
    // Constrained first and fitted second, as in RecalculateCollider, so the collider matches the
    // final heights.
    const VehicleCalibration constrained = floor_.Constrain(calibration, data);
    const VehicleCalibration fitted = VehicleColliderFit::Fit(constrained, data);

    AddLocal(NewEntry(id, ImportName(path), body.SourceHash, mesh, std::move(textures), fitted));
    Notice("GLB IMPORTADO · " + Numbers::Format(static_cast<std::int64_t>(body.Triangles), "N0", Culture::Current()) +
           " TRIÁNGULOS · BORRADOR LOCAL");
    return id;
}

std::string EditorWorkspace::DuplicateVehicle()
{
    const CatalogData data = Compose();
    // The baked interior is taken out before the mesh is written, so the copy holds the body
    // alone.
    const std::vector<CatalogMeshPart> parts =
        VehicleFloor::WithoutBakedPart(CatalogMeshReader::Read(data.AssetPath("body.mesh")), data.BakedInteriorVertices);
    const std::string mesh = localStore_.Put(CatalogMeshWriter::Bytes(parts), ".mesh");

    std::vector<std::string> textures;
    for (const CatalogMeshPart& part : parts) {
        // Parts may share a texture; it is listed once, at its first appearance, and parts without
        // one are skipped.
        if (part.Texture.empty() || std::find(textures.begin(), textures.end(), part.Texture) != textures.end()) continue;
        textures.push_back(part.Texture);
    }
    for (std::string& texture : textures)
        texture = localStore_.Put(Files::ReadAllBytes(data.AssetPath(texture)),
                                  std::filesystem::path(texture).extension().string());

    const std::string source = selection_.Vehicle;
    const LocalVehicle* local = catalog_.LocalVehicleOf(source);
    const std::string id = "local-" + Guid::NewGuid().ToString("N");
    // Taken from the document, so the copy includes edits made in this session.
    VehicleCalibration calibration = Document().Current();
    calibration.VehicleId = id;
    // Slot 0 is replaced by the new id so that the reference names the copy and not the car it
    // came from.
    calibration.Reference = (local && local->PurchaseModel ? AuthoredReference() : selection_).With(0, id);

    // The name is shortened before the suffix is added, so " · copia" survives with long names
    // too.
    const std::string name = Text::Truncate(catalog_.ItemName(0, source).value_or(""), CopyNameUnits) + " · copia";
    LocalVehicle entry = NewEntry(id, name, calibration.SourceHash, mesh, std::move(textures), calibration);
    // The offer is copied only when the source is a local car sold in a sale currency; other
    // copies keep the defaults of a new entry.
    if (local && CatalogReadiness::SaleCurrency(local->Acquisition)) {
        entry.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
        entry.Acquisition = local->Acquisition;
        entry.Price = local->Price;
        entry.Commerce = local->Commerce;
        // The copied record still names the original car as its product, so it has to be pointed
        // at the copy.
        if (entry.Commerce) entry.Commerce->ProductId = id;
    }
    AddLocal(entry);
    return id;
}

void EditorWorkspace::AddLocal(const LocalVehicle& entry)
{
    // Saved before anything changes, since selecting the new car can replace both.
    const GarageSelection selection = selection_;
    const StampedNotice message = message_;
    // Outside the try: if this write throws, nothing has been registered or selected that would
    // need undoing.
    localStore_.Draft(entry);
    try {
        catalog_.Register(entry);
        Select(entry.Id);
    } catch (...) {
        // Held so the caller gets the original failure after the cleanup. The deletion is guarded
        // for the same reason: a draft file that cannot be removed must not replace that error or
        // stop the steps below.
        const std::exception_ptr failure = std::current_exception();
        StoreFiles::Unreadable([&] { StoreFiles::DeleteIfExists(localStore_.ItemPath(entry.Id, DraftsFolder)); });
        documents_.erase(entry.Id);
        equipmentByCar_.erase(entry.Id);
        // Comes after the draft is deleted, so the refresh does not find it again, and before the
        // selection and notice are restored, so it cannot alter them afterwards.
        RefreshCatalog();
        selection_ = selection;
        message_ = message;
        std::rethrow_exception(failure);
    }
}

} // namespace kitmoor

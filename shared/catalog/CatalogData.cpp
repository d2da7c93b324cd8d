/*
 * Builds the description of one car from a JSON document and keeps it adjustable afterwards. The
 * constructor settles the folders and the audio manifest first, then reads items, loadout,
 * collider, points and wheels, and ends by deriving the two axles; later steps lean on values read
 * by earlier ones. A private copy of the wheels and axles as read is kept, and ApplyRig rebuilds
 * the public ones from it. AssetPath and AudioAssetPath turn names into files, looking at the path
 * map before joining a name to a folder. The override of the default path is process-wide and sits
 * behind a mutex.
 */
#include "shared/catalog/CatalogData.h"

#include "core/Vehicle.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/DocumentFields.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <system_error>
#include <utility>

namespace kitmoor {

namespace {

// Guards defaultPathOverride, which one thread may read in DefaultPath while another replaces it.
std::mutex defaultPathMutex;
std::optional<std::filesystem::path> defaultPathOverride;

[[noreturn]] void InvalidCalibration() { throw InvalidDataError("Invalid vehicle calibration"); }

// A bare file name: no folder part, no backslash, and not a name that means a folder.
bool IsBareName(std::string_view name)
{
    // Joined to a folder, an empty name or "." would give the folder itself and ".." its parent.
    // Only the whole name is compared with the dots, so "a..b" still passes.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

const JsonNode& Member(const JsonNode& object, std::string_view name)
{
    // A missing field is refused under its own name, so callers get a reference they need not
    // test.
    const JsonNode* node = object.Get(name);
    if (!node) DocumentFields::Refuse(name);
    return *node;
}

bool RequiredBoolean(const JsonNode& object, std::string_view name)
{
    const JsonNode& node = Member(object, name);
    if (!node.IsBoolean()) DocumentFields::Refuse(name);
    return node.GetBoolean();
}

std::optional<float> OptionalNumber(const JsonNode& object, std::string_view name)
{
    // Absent and wrong are kept apart: a missing field gives none and lets the caller choose a
    // fallback, while a field of another type is refused.
    const JsonNode* node = object.Get(name);
    if (!node) return std::nullopt;
    if (!node->IsNumber()) DocumentFields::Refuse(name);
    return node->GetFloat();
}

// The first three elements of an array of numbers; further elements are ignored.
Vector3 ReadVector(const JsonNode& node, std::string_view name)
{
    if (!node.IsArray() || node.Count() < 3) DocumentFields::Refuse(name);
    float values[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const JsonNode* element = node.At(i);
        if (!element || !element->IsNumber()) DocumentFields::Refuse(name);
        values[i] = element->GetFloat();
        // Stops infinities and NaN here, before they can spread into axle averages and wheel
        // positions.
        if (!std::isfinite(values[i])) throw InvalidDataError("Non-finite catalog vector");
    }
    return {values[0], values[1], values[2]};
}

Vector3 RequiredVector(const JsonNode& object, std::string_view name) { return ReadVector(Member(object, name), name); }

// An item's id and name; a null name reads as the slot's word.
void ReadItem(const JsonNode& items, std::string_view slot, std::string& id, std::string& name)
{
    const JsonNode& item = DocumentFields::RequireObject(items.Get(slot), slot);
    id = DocumentFields::RequiredString(item, "id");
    // Find gives the member rather than its value, which lets a missing name be refused while a
    // name present as null falls back to the slot's word, such as "wheel".
    const JsonMember* member = item.Find("name");
    if (!member) DocumentFields::Refuse("name");
    if (!member->Value) {
        name = std::string(slot);
    } else {
        if (!member->Value->IsString()) DocumentFields::Refuse("name");
        name = member->Value->GetString();
    }
}

WheelMount ReadWheel(const JsonNode* node)
{
    const JsonNode& object = DocumentFields::RequireObject(node, "wheels");
    WheelMount wheel;
    wheel.Mesh = DocumentFields::RequiredString(object, "mesh");
    wheel.Position = RequiredVector(object, "position");
    wheel.Front = RequiredBoolean(object, "front");
    // Scale and yaw may be left out: the mount then keeps its default scale and gets a yaw of 0.
    // Mesh, position and front are required.
    if (const JsonNode* scale = object.Get("scale")) wheel.Scale = ReadVector(*scale, "scale");
    wheel.Yaw = OptionalNumber(object, "yaw").value_or(0.0f);
    return wheel;
}

// Root is used only when no document is given; otherwise nothing is read from disk here.
JsonPtr ReadDocument(const std::filesystem::path& root, const JsonNode* document)
{
    // A given tree goes through its text too, so numbers read the same as from the file.
    const std::string text = document ? JsonWriter::Compact(document) : Files::ReadAllText(root / "catalog.json");
    return JsonReader::Parse(text);
}

} // namespace

CatalogData::CatalogData(std::optional<std::filesystem::path> root, const JsonNode* document,
                         std::optional<AssetMap> assetNames, std::shared_ptr<const JsonNode> audioManifest,
                         std::shared_ptr<const JsonNode> effects, std::optional<PathMap> assetPaths)
    : Root(root ? std::move(*root) : DefaultPath()), Effects(std::move(effects)), AssetNames(std::move(assetNames)),
      AssetPaths(assetPaths ? std::move(*assetPaths) : PathMap())
{
    // Must be decided before the manifest is moved from below. A manifest handed in means its
    // audio files lie directly in Root, otherwise they lie in the "audio" folder.
    AudioRoot = audioManifest ? Root : Root / "audio";
    if (audioManifest) {
        AudioManifest = std::move(audioManifest);
    } else {
        const std::filesystem::path manifestPath = AudioRoot / "manifest.json";
        // The overload with an error code does not throw, so a folder that cannot be looked at
        // counts as having no manifest. Once the file is found, though, a failure to read or parse
        // it ends the construction.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(manifestPath, ignored)) {
            std::shared_ptr<const JsonNode> manifest = JsonReader::Parse(Files::ReadAllText(manifestPath));
            DocumentFields::RequireObject(manifest.get(), "manifest.json");
            AudioManifest = std::move(manifest);
        }
    }

    const JsonPtr tree = ReadDocument(Root, document);
    const JsonNode& catalog = DocumentFields::RequireObject(tree.get(), "catalog.json");
    // Checked before the other fields, so a document of another format is reported as such and not
    // as a missing field.
    if (DocumentFields::RequiredString(catalog, "schema") != Schema)
        throw InvalidDataError("Unsupported native catalog schema");
    ReleaseNumber = DocumentFields::RequiredInt32(catalog, "releaseNumber");
    // ReadLoadout compares the manifest with VehicleId and ReleaseNumber, so both have to be
    // filled before it runs.
    ReadItems(catalog);
    ReadLoadout();

    const JsonNode& collider = DocumentFields::RequireObject(catalog.Get("collider"), "collider");
    ColliderSize = RequiredVector(collider, "size");
    ColliderOffset = RequiredVector(collider, "offset");
    Radius = DocumentFields::RequiredNumber(collider, "radius");
    WheelRadius = DocumentFields::RequiredNumber(catalog, "wheelRadius");
    WeaponPoint = RequiredVector(catalog, "weapon");
    NitroPoint = RequiredVector(catalog, "nitro");

    const JsonNode& wheels = Member(catalog, "wheels");
    if (!wheels.IsArray()) DocumentFields::Refuse("wheels");
    for (const JsonPtr& wheel : wheels.Items()) Wheels.push_back(ReadWheel(wheel.get()));

    // Written as "not greater than zero" so that NaN fails too, which a plain "less than or equal"
    // test would let through. The count must equal the size of baseWheels_, four, because the copy
    // below writes into that fixed array without a check.
    if (Wheels.size() != baseWheels_.size() || !(ColliderSize.X > 0.0f) || !(ColliderSize.Y > 0.0f) ||
        !(ColliderSize.Z > 0.0f) || !(Radius > 0.0f) || !(WheelRadius > 0.0f))
        InvalidCalibration();

    std::copy(Wheels.begin(), Wheels.end(), baseWheels_.begin());
    // Axle reads Wheels and WheelRadius and may open a wheel mesh through AssetPath, so it can
    // only run once those members are set. The public and the base axle start out equal; ApplyRig
    // later changes just the public one.
    Front = baseFront_ = Axle(catalog, true);
    Rear = baseRear_ = Axle(catalog, false);
}

void CatalogData::ReadItems(const JsonNode& document)
{
    const JsonNode& items = DocumentFields::RequireObject(document.Get("items"), "items");
    ReadItem(items, "vehicle", VehicleId, VehicleName);
    ReadItem(items, "wheel", WheelId, WheelName);
    ReadItem(items, "cannon", CannonId, CannonName);
    ReadItem(items, "tombstone", TombstoneId, TombstoneName);
}

void CatalogData::ReadLoadout()
{
    // Only a manifest of this car and release speaks for its loadout.
    if (!AudioManifest) return;
    const JsonNode& manifest = DocumentFields::RequireObject(AudioManifest.get(), "manifest.json");
    // A manifest for another car or release is no error: the loadout simply stays empty. Within a
    // matching manifest, a loadout value that is not a string is refused.
    if (DocumentFields::RequiredString(manifest, "vehicleId") != VehicleId) return;
    if (DocumentFields::RequiredInt32(manifest, "release") != ReleaseNumber) return;
    const JsonNode& loadout = DocumentFields::RequireObject(manifest.Get("loadout"), "loadout");
    for (const JsonMember& member : loadout.Members()) {
        if (!member.Value || !member.Value->IsString()) DocumentFields::Refuse(member.Name);
        Loadout.insert_or_assign(member.Name, member.Value->GetString());
    }
}

// Derives one axle from the wheels on it: averages for Z and height, the spread in X for the
// track, and radius and width from the axle's first wheel alone.
AxleCalibration CatalogData::Axle(const JsonNode& document, bool front) const
{
    std::vector<const WheelMount*> mounts;
    for (const WheelMount& wheel : Wheels)
        if (wheel.Front == front) mounts.push_back(&wheel);
    // Wheels and the document's array are in the same order, so the first mount is the first
    // object of the axle.
    const JsonNode* first = nullptr;
    // The lookups in this loop are not tested because the constructor has already passed each
    // element through ReadWheel, which demands an object with a boolean "front".
    for (const JsonPtr& wheel : document.Get("wheels")->Items()) {
        if (wheel->Get("front")->GetBoolean() == front) {
            first = wheel.get();
            break;
        }
    }
    // Four wheels that are all front or all rear pass the count check but leave one axle empty;
    // refusing here also keeps the division by count away from zero.
    if (mounts.empty() || !first) InvalidCalibration();

    double z = 0.0;
    double height = 0.0;
    float minX = mounts.front()->Position.X;
    float maxX = minX;
    for (const WheelMount* mount : mounts) {
        z += mount->Position.Z;
        height += mount->Position.Y;
        minX = std::min(minX, mount->Position.X);
        maxX = std::max(maxX, mount->Position.X);
    }
    const auto count = static_cast<double>(mounts.size());

    AxleCalibration axle;
    axle.Z = static_cast<float>(z / count);
    axle.Height = static_cast<float>(height / count);
    // Wheels at X -0.8 and 0.8 give a track of 1.6; an axle with a single wheel gives 0.
    axle.Track = maxX - minX;
    axle.Radius = OptionalNumber(*first, "radius").value_or(WheelRadius);

    // Width is taken from the first source that exists: the wheel's own "width", then the
    // normalized width times the wheel's X scale (0.5 and 0.6 give 0.3), then the mesh itself. The
    // mesh file is opened only in the last case.
    const std::optional<float> normalizedWidth = OptionalNumber(document, "wheelNormalizedWidth");
    if (const std::optional<float> width = OptionalNumber(*first, "width")) {
        axle.Width = *width;
    } else if (first->Get("scale") && normalizedWidth) {
        axle.Width = *normalizedWidth * mounts.front()->Scale.X;
    } else {
        axle.Width = MeasuredWidth(*mounts.front());
    }
    return axle;
}

float CatalogData::MeasuredWidth(const WheelMount& wheel) const
{
    // The first vertex replaces both infinities. There always is one, since CatalogMeshReader
    // refuses a file without parts and a part with fewer than three vertices.
    float minX = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    for (const CatalogMeshPart& part : CatalogMeshReader::Read(AssetPath(wheel.Mesh + ".mesh"))) {
        for (const CatalogVertex& vertex : *part.Vertices) {
            minX = std::min(minX, vertex.Position.X);
            maxX = std::max(maxX, vertex.Position.X);
        }
    }
    return maxX - minX;
}

std::filesystem::path CatalogData::DefaultPath()
{
    {
        // The lock covers just the copy of the override and is released before the file system is
        // asked.
        const std::lock_guard lock(defaultPathMutex);
        if (defaultPathOverride) return *defaultPathOverride;
    }
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw IoError("Could not find the application folder: " + error.message() + ".");
    // An executable at /opt/game/bin gives /opt/game/content/runtime.
    return executable.parent_path() / "content" / "runtime";
}

void CatalogData::SetDefaultPathForTesting(std::optional<std::filesystem::path> path)
{
    const std::lock_guard lock(defaultPathMutex);
    defaultPathOverride = std::move(path);
}

std::filesystem::path CatalogData::AssetPath(std::string_view name) const
{
    if (!IsBareName(name)) throw InvalidDataError("Invalid asset path");
    // The path map wins over the name map, and its entry is returned as it stands, so it may lie
    // outside Root.
    if (const auto entry = AssetPaths.find(name); entry != AssetPaths.end()) return entry->second;
    if (AssetNames) {
        if (const auto mapped = AssetNames->find(name); mapped != AssetNames->end()) {
            // The mapped name is held to the same rule as the key, or a map entry such as "../x"
            // would lead out of Root.
            if (!IsBareName(mapped->second)) throw InvalidDataError("Invalid mapped asset path");
            return Root / mapped->second;
        }
    }
    return Root / std::string(name);
}

std::filesystem::path CatalogData::AudioAssetPath(std::string_view name) const
{
    // The map is searched before the name is checked, unlike in AssetPath, so a key with a folder
    // part is accepted here when the map has it.
    if (const auto entry = AssetPaths.find(name); entry != AssetPaths.end()) return entry->second;
    // Manifests can come from a downloaded release, so a name never leaves the audio folder.
    if (!IsBareName(name)) throw InvalidDataError("Invalid asset path");
    return AudioRoot / std::string(name);
}

void CatalogData::Apply(Vehicle& vehicle) const
{
    vehicle.ColliderWidth = ColliderSize.X;
    // Length runs along Z and height along Y, so the last two components change places in the
    // order of these lines.
    vehicle.ColliderLength = ColliderSize.Z;
    vehicle.ColliderHeight = ColliderSize.Y;
    vehicle.ColliderOffset = ColliderOffset;
    vehicle.ColliderRadius = Radius;
    vehicle.WheelRadius = WheelRadius;
}

void CatalogData::ApplyRig(const VehicleRigCalibration& rig)
{
    Wheels.clear();
    // Each wheel is built from its base mount and the rig axle on its side, front or rear; mesh,
    // yaw and order are kept.
    for (const WheelMount& base : baseWheels_) {
        const AxleCalibration& axle = base.Front ? rig.Front : rig.Rear;
        const AxleCalibration& baseAxle = base.Front ? baseFront_ : baseRear_;
        WheelMount wheel;
        wheel.Mesh = base.Mesh;
        wheel.Front = base.Front;
        wheel.Yaw = base.Yaw;
        // The rig has no sides, so the sign of the base X decides: a track of 1.6 puts a wheel
        // with base X -0.7 at -0.8. Both wheels of an axle share its height and Z.
        wheel.Position = {std::copysign(axle.Track / 2.0f, base.Position.X), axle.Height, axle.Z};
        // Scales by the ratio of new to base size: width 0.3 over a base of 0.2 turns an X scale
        // of 1 into 1.5. Y and Z both follow the radius, so they change by the same factor.
        wheel.Scale = {base.Scale.X * axle.Width / baseAxle.Width, base.Scale.Y * axle.Radius / baseAxle.Radius,
                       base.Scale.Z * axle.Radius / baseAxle.Radius};
        Wheels.push_back(std::move(wheel));
    }
    Front = rig.Front;
    Rear = rig.Rear;
    // The car has one wheel radius for both axles, and the larger of the two is taken.
    WheelRadius = std::max(rig.Front.Radius, rig.Rear.Radius);
    WeaponPoint = rig.Weapon;
    NitroPoint = rig.Nitro;
}

} // namespace kitmoor

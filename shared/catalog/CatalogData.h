#pragma once

#include "framework/math/Vector3.h"
#include "shared/catalog/AxleCalibration.h"
#include "shared/catalog/BodyCalibration.h"
#include "shared/catalog/NativePaint.h"
#include "shared/catalog/VehicleRigCalibration.h"
#include "shared/catalog/WheelMount.h"
#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class Vehicle;

// The runtime description of one equipped car: its items, collider, wheels and axles, weapon and
// nitro points, body, paints, asset files and audio. Built from a "vokra-spyre-native-catalog@1"
// document, then changed in place by calibrations and the garage composition.
class CatalogData {
public:
    static constexpr std::string_view Schema = "vokra-spyre-native-catalog@1";

    // Asset key (such as "wheel.mesh") to a file name of Root.
    using AssetMap = std::map<std::string, std::string, std::less<>>;
    // Asset key or file name to a file outside Root.
    using PathMap = std::map<std::string, std::filesystem::path, std::less<>>;

    // Every argument may be left out: no root means DefaultPath(), no document means the root's
    // "catalog.json", no audio manifest means the root's "audio/manifest.json" when there is one.
    // A bad document or wheel mesh is an InvalidDataError, an unreadable file an IoError.
    explicit CatalogData(std::optional<std::filesystem::path> root = std::nullopt, const JsonNode* document = nullptr,
                         std::optional<AssetMap> assetNames = std::nullopt,
                         std::shared_ptr<const JsonNode> audioManifest = nullptr,
                         std::shared_ptr<const JsonNode> effects = nullptr,
                         std::optional<PathMap> assetPaths = std::nullopt);

    // The shipped runtime data folder: "content/runtime" beside the executable.
    static std::filesystem::path DefaultPath();
    // Points DefaultPath elsewhere until reset with none.
    static void SetDefaultPathForTesting(std::optional<std::filesystem::path> path);

    // The file of a bare asset key or file name: the path map's entry, else Root joined to the
    // name or to its mapped name. Names with a folder part are InvalidDataErrors.
    std::filesystem::path AssetPath(std::string_view name) const;
    // The path map's entry of an audio file name, else the name in AudioRoot.
    std::filesystem::path AudioAssetPath(std::string_view name) const;

    // Copies the collider and the wheel radius into the car; nothing else of it changes.
    void Apply(Vehicle& vehicle) const;
    // Moves and scales the wheels to the rig's axles, always starting from the wheels and axles as
    // read, so applying a rig twice is the same as applying it once.
    void ApplyRig(const VehicleRigCalibration& rig);

    // The mounts and axles as read; never changed.
    const std::array<WheelMount, 4>& BaseWheels() const { return baseWheels_; }
    const AxleCalibration& BaseFront() const { return baseFront_; }
    const AxleCalibration& BaseRear() const { return baseRear_; }

    std::filesystem::path Root;
    std::shared_ptr<const JsonNode> Effects;
    std::shared_ptr<const JsonNode> AudioManifest;
    std::filesystem::path AudioRoot;
    std::optional<AssetMap> AssetNames;
    PathMap AssetPaths;
    // Paint per mesh key ("cannon", "tombstone", "projectile", wheel meshes).
    std::map<std::string, NativePaint, std::less<>> Paints;
    BodyCalibration Body;

    std::string VehicleId;
    std::string WheelId;
    std::string CannonId;
    std::string TombstoneId;
    std::string VehicleName;
    std::string WheelName;
    std::string CannonName;
    std::string TombstoneName;

    std::map<std::string, std::string, std::less<>> Loadout;
    std::vector<WheelMount> Wheels;
    AxleCalibration Front;
    AxleCalibration Rear;
    // Vertices of the last body part when it holds baked interior boxes; 0 otherwise.
    std::int32_t BakedInteriorVertices = 0;
    std::int32_t ReleaseNumber = 0;
    float Radius = 0.0f;
    float WheelRadius = 0.0f;
    Vector3 ColliderSize;
    Vector3 ColliderOffset;
    Vector3 WeaponPoint;
    Vector3 NitroPoint;

private:
    void ReadItems(const JsonNode& document);
    void ReadLoadout();
    AxleCalibration Axle(const JsonNode& document, bool front) const;
    float MeasuredWidth(const WheelMount& wheel) const;

    std::array<WheelMount, 4> baseWheels_;
    AxleCalibration baseFront_;
    AxleCalibration baseRear_;
};

} // namespace kitmoor

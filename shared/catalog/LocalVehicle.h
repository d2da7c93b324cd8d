#pragma once

#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// One car of the local catalog, as its document "vokra-spyre-local-vehicle@1" holds it. Edits copy
// the record with some fields replaced.
struct LocalVehicle {
    static constexpr std::string_view Schema = "vokra-spyre-local-vehicle@1";
    // A car sold as a body, its equipment offered separately.
    static constexpr std::string_view BodyOptionsModel = "body-options-v1";

    std::string Id;
    std::string Name;
    std::string Description;
    std::optional<std::string> SourceHash;
    std::optional<std::string> Mesh;
    std::vector<std::string> Textures;
    // The calibration as the body was first imported, and the current one.
    VehicleCalibration Baseline;
    VehicleCalibration Calibration;
    // The save counter of the local catalog store.
    std::int32_t Version = 0;
    std::optional<std::string> Thumbnail;
    std::string Rarity = "comun";
    std::string Status = "draft";
    // In spyres.
    std::int32_t Price = 0;
    // Left by the legacy catalog migration; never edited, so copies share it.
    std::shared_ptr<const JsonNode> Migration;
    // None and an empty list are written alike ("[]"), read back as the empty list and compare equal.
    std::optional<std::vector<std::string>> Originals;
    std::string Acquisition = "auto";
    // Review stamp of the factory equipment.
    std::optional<std::string> EquipmentReview;
    std::optional<CatalogCommerce> Commerce;
    std::optional<std::string> PurchaseModel;
    bool DefaultBodyOffer = false;

    // Vertices of interior boxes that the legacy importer baked into the body mesh: 36 for each
    // enabled box of the migration's enabled legacy interiors, else 0.
    std::int32_t BakedInteriorVertices() const;

    // The document, with deep copies of the subtrees.
    JsonPtr Json() const;
    // A validated record. A wrong schema, a missing required member or a broken rule is an
    // InvalidDataError; a member of the wrong JSON kind an InvalidOperationError.
    static LocalVehicle Parse(std::string_view text);
    // The first broken rule as an InvalidDataError.
    void Validate() const;

    std::string ToString() const;
    // The migration compares by content.
    bool operator==(const LocalVehicle& other) const;
};

} // namespace kitmoor

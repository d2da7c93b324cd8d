/*
 * Converts a car article between its JSON document and memory, and holds the rules a car must
 * meet. Parse checks the schema, reads the members, copies the interiors of a legacy source
 * profile into both calibrations and ends with Validate, so a car it returns has passed every
 * check. Json writes the members back, including the migration data that the legacy interiors are
 * derived from. Equality treats some different representations of the same document as equal.
 */
#include "shared/catalog/LocalVehicle.h"

#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/ItemMembers.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>
#include <array>

namespace kitmoor {

namespace {

// Shared by Refuse and the integer reader, so a bad number and a broken rule give the same
// message.
constexpr std::string_view Refusal = "Datos del artículo inválidos.";

// Marked noreturn because callers go on to use the value they have just tested, as in "if (!node)
// Refuse();".
[[noreturn]] void Refuse() { throw InvalidDataError(std::string(Refusal)); }

using M = ItemMembers;

VehicleCalibration ReadCalibration(const JsonNode& root, std::string_view name)
{
    const JsonNode* node = root.Get(name);
    if (!node) Refuse();
    // VehicleCalibration::Parse is given text here, so the subtree is written out again first.
    return VehicleCalibration::Parse(JsonWriter::Compact(node));
}

// The result points into the migration node and is valid only as long as that node lives. It may
// be null, which FromLegacy accepts and answers with nothing.
const JsonNode* SourceProfile(const JsonNode* migration)
{
    return migration && migration->IsObject() ? migration->Get("sourceProfile") : nullptr;
}

VehicleCalibration WithLegacyInteriors(VehicleCalibration calibration, const InteriorCalibration& legacy)
{
    BodyCalibration body = calibration.Body.value_or(BodyCalibration{});
    // Only a body without interiors is filled. Interiors that the document already carries win, so
    // reading a saved car again does not undo changes made to them.
    if (!body.Interiors) body.Interiors = legacy;
    calibration.Body = std::move(body);
    return calibration;
}

std::string Shown(const std::optional<std::string>& value) { return value.value_or(""); }

std::string Shown(const std::vector<std::string>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : ", ") + values[i];
    return text + "]";
}

std::string Compact(const JsonNode* node) { return node ? JsonWriter::Compact(node) : std::string(); }

// No list and an empty one are one document: both are written "[]".
bool SameList(const std::optional<std::vector<std::string>>& a, const std::optional<std::vector<std::string>>& b)
{
    const auto empty = [](const std::optional<std::vector<std::string>>& list) { return !list || list->empty(); };
    return (empty(a) && empty(b)) || a == b;
}

} // namespace

// Counts from the legacy profile in Migration and not from Calibration, so editing the calibrated
// boxes does not change the result. Three enabled boxes out of four give 3 * 36 = 108; a disabled
// group or a car without legacy boxes gives 0.
std::int32_t LocalVehicle::BakedInteriorVertices() const
{
    const std::optional<InteriorCalibration> legacy = InteriorCalibration::FromLegacy(SourceProfile(Migration.get()));
    if (!legacy || !legacy->Enabled) return 0;
    const auto enabled = std::count_if(legacy->Boxes.begin(), legacy->Boxes.end(), [](const InteriorBox& box) { return box.Enabled; });
    return static_cast<std::int32_t>(enabled) * 36;
}

JsonPtr LocalVehicle::Json() const
{
    JsonPtr root = JsonNode::Object();
    root->Set("schema", Schema);
    root->Set("id", Id);
    root->Set("name", Name);
    root->Set("description", Description);
    root->Set("acquisition", Acquisition);
    root->Set("commerce", Commerce ? CatalogCommerce::Json(*Commerce) : JsonPtr());
    root->Set("equipmentReview", M::OptionalText(EquipmentReview));
    root->Set("sourceHash", M::OptionalText(SourceHash));
    root->Set("mesh", M::OptionalText(Mesh));
    root->Set("textures", M::StringArray(Textures));
    root->Set("baseline", Baseline.Json());
    root->Set("calibration", Calibration.Json());
    root->Set("version", Version);
    root->Set("thumbnail", M::OptionalText(Thumbnail));
    root->Set("rarity", Rarity);
    root->Set("status", Status);
    root->Set("price", Price);
    // The document gets its own copy, so changing the returned tree leaves the car's migration
    // data alone.
    root->Set("migration", JsonNode::Clone(Migration.get()));
    root->Set("originals", M::StringArray(Originals.value_or(std::vector<std::string>{})));
    // Unlike the optional members above, which are written as null, these two are left out when
    // unset. For "purchaseModel" that matters, because Parse refuses an explicit null there.
    if (PurchaseModel) root->Set("purchaseModel", *PurchaseModel);
    if (DefaultBodyOffer) root->Set("defaultBodyOffer", true);
    return root;
}

LocalVehicle LocalVehicle::Parse(std::string_view text)
{
    const JsonPtr document = JsonReader::Parse(text);
    if (!document) throw InvalidOperationError("The JSON node is a null, not an object.");
    document->RequireKind(JsonKind::Object);
    const JsonNode& root = *document;
    // The schema is tested before any other member, so a document of another schema is refused as
    // such and not for a detail of its content.
    const JsonNode* schema = root.Get("schema");
    if (!schema || !schema->IsString() || schema->GetString() != Schema)
        throw InvalidDataError("Versión de artículo desconocida.");

    // A missing price becomes 0 and a missing rarity "comun", but textures, version and both
    // calibrations are required. Textures and Version hold placeholders here until the checks
    // below have found them.
    LocalVehicle vehicle{
        .Id = M::OptionalString(root, "id").value_or(""),
        .Name = M::OptionalString(root, "name").value_or(""),
        .Description = M::OptionalString(root, "description").value_or(""),
        .SourceHash = M::OptionalString(root, "sourceHash"),
        .Mesh = M::OptionalString(root, "mesh"),
        .Textures = {},
        .Baseline = ReadCalibration(root, "baseline"),
        .Calibration = ReadCalibration(root, "calibration"),
        .Version = 0,
        .Thumbnail = M::OptionalString(root, "thumbnail"),
        .Rarity = M::OptionalString(root, "rarity").value_or("comun"),
        .Status = M::OptionalString(root, "status").value_or("draft"),
        .Price = M::OptionalInt32(root, "price", Refusal).value_or(0),
        .Migration = nullptr,
        .Originals = std::nullopt,
        .Acquisition = M::OptionalString(root, "acquisition").value_or("auto"),
        .EquipmentReview = M::OptionalString(root, "equipmentReview"),
        .Commerce = CatalogCommerce::Parse(root.Get("commerce")),
        .PurchaseModel = std::nullopt,
        .DefaultBodyOffer = false,
    };

    const JsonNode* textures = root.Get("textures");
    if (!textures) Refuse();
    vehicle.Textures = M::Strings(*textures);
    const std::optional<std::int32_t> version = M::OptionalInt32(root, "version", Refusal);
    if (!version) Refuse();
    vehicle.Version = *version;
    // A missing and a null "migration" both leave the pointer empty; a value of another kind than
    // object is an error.
    if (const JsonNode* migration = root.Get("migration")) {
        migration->RequireKind(JsonKind::Object);
        // The parsed document is destroyed when this method returns, so the car needs a copy of
        // its own.
        vehicle.Migration = migration->Clone();
    }
    // An absent list reads as the empty list that Json writes for none.
    const JsonNode* originals = root.Get("originals");
    vehicle.Originals = originals ? M::Strings(*originals) : std::vector<std::string>{};

    // Contains tells an absent member from a null one: absence leaves the model unset, while null
    // is refused like an unknown model.
    if (root.Contains("purchaseModel")) {
        const JsonNode* model = root.Get("purchaseModel");
        if (!model || !model->IsString() || model->GetString() != BodyOptionsModel)
            throw InvalidDataError("Modelo de compra de carrocería desconocido.");
        vehicle.PurchaseModel = model->GetString();
    }
    if (const JsonNode* offer = root.Get("defaultBodyOffer")) vehicle.DefaultBodyOffer = offer->GetBoolean();

    // Runs before Validate, so the checks see the calibrations in their final form. Baseline and
    // Calibration get the same boxes and mount, each only where it has no interiors yet.
    if (const std::optional<InteriorCalibration> legacy = InteriorCalibration::FromLegacy(SourceProfile(vehicle.Migration.get()))) {
        vehicle.Baseline = WithLegacyInteriors(std::move(vehicle.Baseline), *legacy);
        vehicle.Calibration = WithLegacyInteriors(std::move(vehicle.Calibration), *legacy);
    }

    vehicle.Validate();
    return vehicle;
}

// Throws at the first broken rule, so the order decides which message appears: the calibrations,
// acquisition and commerce come before the car's own members and the asset names.
void LocalVehicle::Validate() const
{
    Baseline.Validate();
    Calibration.Validate();
    CatalogReadiness::ValidateAcquisition(Acquisition);
    CatalogCommerce::Validate(Id, "vehicle", Acquisition, Price, Commerce, Status == "ready");

    // Both calibrations must carry this car's id and source hash and share one source release. The
    // bounds are inclusive: a price of 0 or 1,000,000 passes and 1,000,001 does not.
    const bool basic = Id == Baseline.VehicleId && Id == Calibration.VehicleId &&
                       SourceHash == std::optional(Baseline.SourceHash) && SourceHash == std::optional(Calibration.SourceHash) &&
                       Baseline.SourceRelease == Calibration.SourceRelease && Version >= 0 &&
                       !Text::IsNullOrWhiteSpace(Name) && Text::Length(Name) <= 64 && Text::Length(Description) <= 400 &&
                       Price >= 0 && Price <= 1'000'000 && M::OneOf(M::Rarities, Rarity) && M::OneOf(M::Statuses, Status);
    if (!basic) Refuse();

    // AssetName is called for its exception alone; the name it returns is not needed. It checks
    // the form of the name, not whether the file exists.
    if (Originals)
        for (const std::string& name : *Originals) LocalCatalogStore::AssetName(name);
    // The type allows a car without a mesh, but this rule does not. StoredDocuments::Cars relies
    // on it when it reads the mesh name without a test.
    if (!Mesh) throw InvalidDataError("Referencia de archivo inválida.");
    LocalCatalogStore::AssetName(*Mesh);
    for (const std::string& name : Textures) LocalCatalogStore::AssetName(name);
    if (Thumbnail) LocalCatalogStore::AssetName(*Thumbnail);
}

std::string LocalVehicle::ToString() const
{
    return "LocalVehicle { Id = " + Id + ", Name = " + Name + ", Description = " + Description +
           ", SourceHash = " + Shown(SourceHash) + ", Mesh = " + Shown(Mesh) + ", Textures = " + Shown(Textures) +
           ", Baseline = " + Baseline.ToString() + ", Calibration = " + Calibration.ToString() +
           ", Version = " + RecordValues::Text(Version) + ", Thumbnail = " + Shown(Thumbnail) + ", Rarity = " + Rarity +
           ", Status = " + Status + ", Price = " + RecordValues::Text(Price) + ", Migration = " + Compact(Migration.get()) +
           ", Originals = " + (Originals ? Shown(*Originals) : std::string()) + ", Acquisition = " + Acquisition +
           ", EquipmentReview = " + Shown(EquipmentReview) +
           ", Commerce = " + (Commerce ? Commerce->ToString() : std::string()) + ", PurchaseModel = " + Shown(PurchaseModel) +
           ", DefaultBodyOffer = " + RecordValues::Text(DefaultBodyOffer) + " }";
}

bool LocalVehicle::operator==(const LocalVehicle& other) const
{
    // Two cars sharing one node, or both without one, match at once. Separate nodes are compared
    // by their compact text, and a node never equals a missing one.
    const bool sameMigration = Migration == other.Migration ||
                               (Migration && other.Migration && Compact(Migration.get()) == Compact(other.Migration.get()));
    return Id == other.Id && Name == other.Name && Description == other.Description && SourceHash == other.SourceHash &&
           Mesh == other.Mesh && Textures == other.Textures && Baseline == other.Baseline &&
           Calibration == other.Calibration && Version == other.Version && Thumbnail == other.Thumbnail &&
           Rarity == other.Rarity && Status == other.Status && Price == other.Price && sameMigration &&
           SameList(Originals, other.Originals) && Acquisition == other.Acquisition && EquipmentReview == other.EquipmentReview &&
           Commerce == other.Commerce && PurchaseModel == other.PurchaseModel && DefaultBodyOffer == other.DefaultBodyOffer;
}

} // namespace kitmoor

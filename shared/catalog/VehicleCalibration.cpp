/*
 * Gives the values of a vehicle calibration a flat field numbering, and reads, edits, checks and
 * stores the record through it. Value and Change split a number into a part and an index within
 * it, and the range table follows the same numbering. Parse builds a record from JSON and
 * validates it before returning, while Change returns an edited copy. The rig and the body are
 * both optional but behave differently: rig fields fail when there is no rig, and body fields fall
 * back to defaults.
 */
#include "shared/catalog/VehicleCalibration.h"

#include "framework/math/MathHelper.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/GaragePreferences.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// Inclusive minimum and maximum by field number: 0-2 size, 3-5 center, 6 radius, 7-11 front axle,
// 12-16 rear axle, 17-19 weapon, 20-22 nitro, then the body from 23. The order must match the
// branches in Value and Change. The first front value must be negative and the first rear value
// positive.
constexpr std::pair<float, float> Ranges[VehicleCalibration::FieldCount] = {
    {0.05f, 5.0f}, {0.05f, 5.0f}, {0.05f, 5.0f},
    {-5.0f, 5.0f}, {-5.0f, 5.0f}, {-5.0f, 5.0f},
    {0.05f, 5.0f},
    {-4.0f, -0.01f}, {0.01f, 3.0f}, {0.05f, 4.0f}, {0.01f, 1.5f}, {0.01f, 1.2f},
    {0.01f, 4.0f}, {0.01f, 3.0f}, {0.05f, 4.0f}, {0.01f, 1.5f}, {0.01f, 1.2f},
    {-4.0f, 4.0f}, {-4.0f, 4.0f}, {-4.0f, 4.0f},
    {-4.0f, 4.0f}, {-4.0f, 4.0f}, {-4.0f, 4.0f},
    {0.1f, 3.0f}, {-2.0f, 2.0f},
    {-180.0f, 180.0f}, {-180.0f, 180.0f}, {-180.0f, 180.0f},
    {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 1.0f},
};

// Parse accepts each of these and then reads the document the same way whichever it names.
constexpr std::string_view Schemas[] = {
    "vokra-spyre-vehicle-calibration@4",
    "vokra-spyre-vehicle-calibration@1",
    "vokra-spyre-vehicle-calibration@2",
    "vokra-spyre-vehicle-calibration@3",
};

// Rig fields run from 7 to 22. Validate skips that span when there is no rig, so both bounds must
// move with the table.
constexpr int FirstRigField = 7;
constexpr int FirstBodyField = 23;

void CheckField(int field)
{
    if (field < 0 || field >= VehicleCalibration::FieldCount) RecordValues::FieldOutOfRange();
}

// The reference points into the calibration and is valid only as long as its rig is.
const VehicleRigCalibration& RequireRig(const VehicleCalibration& calibration)
{
    if (!calibration.Rig) throw InvalidOperationError("The calibration has no rig.");
    return *calibration.Rig;
}

// An axis other than 0 or 1 means Z, so callers subtract the base of the group first.
float& Component(Vector3& vector, int axis) { return axis == 0 ? vector.X : axis == 1 ? vector.Y : vector.Z; }

float Component(const Vector3& vector, int axis) { return axis == 0 ? vector.X : axis == 1 ? vector.Y : vector.Z; }

// Compares ASCII ranges directly, so the locale has no say and bytes of accented letters are
// refused.
bool IsIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

JsonPtr VectorArray(Vector3 value)
{
    JsonPtr node = JsonNode::Array();
    node->Push(value.X);
    node->Push(value.Y);
    node->Push(value.Z);
    return node;
}

// Requires an array of exactly three numbers. A null or non-object parent is refused with the same
// error, which Parse relies on for a missing collider.
Vector3 ReadVector(const JsonNode* parent, std::string_view name)
{
    const auto refuse = [] { return InvalidDataError("Vector invalido"); };
    if (!parent || !parent->IsObject()) throw refuse();
    const JsonNode* node = parent->Get(name);
    if (!node || !node->IsArray() || node->Count() != 3) throw refuse();
    float values[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const JsonNode* element = node->At(i);
        if (!element || !element->IsNumber()) throw refuse();
        values[i] = element->GetFloat();
    }
    return {values[0], values[1], values[2]};
}

// The braces evaluate left to right, so with several bad members the front axle is reported first.
VehicleRigCalibration ReadRig(const JsonNode& rig)
{
    return {AxleCalibration::Parse(&DocumentFields::RequireObject(rig.Get("front"), "front")),
            AxleCalibration::Parse(&DocumentFields::RequireObject(rig.Get("rear"), "rear")),
            ReadVector(&rig, "weapon"), ReadVector(&rig, "nitro")};
}

} // namespace

// Finds the group by ascending upper bounds, then subtracts its first number. Field 14 passes the
// front axle test (14 < 12 fails), meets 14 < 17 and reads rear value 14 - 12 = 2.
float VehicleCalibration::Value(int field) const
{
    CheckField(field);
    if (field < 3) return Component(Size, field);
    if (field < 6) return Component(Center, field - 3);
    if (field == 6) return Radius;
    if (field < FirstBodyField) {
        const VehicleRigCalibration& rig = RequireRig(*this);
        if (field < 12) return rig.Front.Value(field - 7);
        if (field < 17) return rig.Rear.Value(field - 12);
        if (field < 20) return Component(rig.Weapon, field - 17);
        return Component(rig.Nitro, field - 20);
    }
    return Body.value_or(BodyCalibration{}).Value(field - FirstBodyField);
}

std::pair<float, float> VehicleCalibration::Range(int field)
{
    CheckField(field);
    return Ranges[field];
}

// Adds the delta, rounds to thousandths and then clamps, leaving this record untouched. A radius
// of 0.5 with a delta of 0.0504 gives 550.4, rounded to 550, hence 0.55; a radius of 4.98 with a
// delta of 0.05 gives 5.03 and is clamped to 5.
VehicleCalibration VehicleCalibration::Change(int field, float delta) const
{
    CheckField(field);
    // A NaN would otherwise pass through the sum into the stored value.
    if (!std::isfinite(delta)) RecordValues::FieldOutOfRange();
    const auto [min, max] = Range(field);
    // Value throws for a rig field when there is no rig, which is what allows the unchecked
    // dereference of copy.Rig below.
    float value = Value(field) + delta;
    value = Numbers::Round(value * 1000.0f) / 1000.0f;
    value = MathHelper::Clamp(value, min, max);

    VehicleCalibration copy = *this;
    if (field < 3) {
        Component(copy.Size, field) = value;
    } else if (field < 6) {
        Component(copy.Center, field - 3) = value;
    } else if (field == 6) {
        copy.Radius = value;
    } else if (field < FirstBodyField) {
        VehicleRigCalibration& rig = *copy.Rig;
        if (field < 12) rig.Front = rig.Front.With(field - 7, value);
        else if (field < 17) rig.Rear = rig.Rear.With(field - 12, value);
        else if (field < 20) Component(rig.Weapon, field - 17) = value;
        else Component(rig.Nitro, field - 20) = value;
    } else {
        // Editing a body field of a calibration without a body gives the copy a default body with
        // that one change.
        copy.Body = Body.value_or(BodyCalibration{}).With(field - FirstBodyField, value);
    }
    return copy;
}

void VehicleCalibration::Validate() const
{
    // The id needs 1 to 80 characters, the release must be positive, and the hash must be 64 hex
    // digits of either case.
    const bool identity = !VehicleId.empty() && VehicleId.size() <= 80 &&
                          std::all_of(VehicleId.begin(), VehicleId.end(), IsIdCharacter) && SourceRelease > 0 &&
                          SourceHash.size() == 64 && std::all_of(SourceHash.begin(), SourceHash.end(), IsHexDigit);
    if (!identity) throw InvalidDataError("Identidad de auto invalida");

    for (int field = 0; field < FieldCount; ++field) {
        // Value would throw InvalidOperationError for these fields, but a calibration without a
        // rig is valid.
        if (!Rig && field >= FirstRigField && field < FirstBodyField) continue;
        const float value = Value(field);
        const auto [min, max] = Ranges[field];
        // NaN compares false with both bounds, so the finite test is what catches it.
        if (!std::isfinite(value) || value < min || value > max)
            throw InvalidDataError("Valor fuera de rango: " + std::string(Labels[field]));
    }

    if (Body && Body->Interiors) Body->Interiors->Validate();
}

JsonPtr VehicleCalibration::Json() const
{
    JsonPtr node = JsonNode::Object();
    node->Set("schema", Schema);
    node->Set("vehicleId", VehicleId);
    node->Set("sourceRelease", SourceRelease);
    node->Set("sourceHash", SourceHash);
    node->Set("reference", Reference ? GaragePreferences::Json(*Reference) : JsonPtr());
    // An absent body is written out as the default one, while an absent rig or reference is
    // written as null.
    node->Set("body", Body.value_or(BodyCalibration{}).Json());

    JsonPtr collider = JsonNode::Object();
    collider->Set("size", VectorArray(Size));
    collider->Set("center", VectorArray(Center));
    collider->Set("radius", Radius);
    node->Set("collider", std::move(collider));

    if (Rig) {
        JsonPtr rig = JsonNode::Object();
        rig->Set("front", Rig->Front.Json());
        rig->Set("rear", Rig->Rear.Json());
        rig->Set("weapon", VectorArray(Rig->Weapon));
        rig->Set("nitro", VectorArray(Rig->Nitro));
        node->Set("rig", std::move(rig));
    } else {
        node->Set("rig", nullptr);
    }
    return node;
}

// Checks the schema first, then the identity and collider, then the optional parts, so the first
// problem in that order decides the error.
VehicleCalibration VehicleCalibration::Parse(std::string_view text)
{
    const JsonPtr document = JsonReader::Parse(text);
    if (!document) throw InvalidDataError("Documento vacio");
    if (!document->IsObject()) throw InvalidDataError("Documento invalido");
    const JsonNode& root = *document;

    const JsonNode* schema = root.Get("schema");
    if (schema && !schema->IsString()) DocumentFields::Refuse("schema");
    if (!schema || std::find(std::begin(Schemas), std::end(Schemas), schema->GetString()) == std::end(Schemas))
        throw InvalidDataError("Version de calibracion desconocida");

    VehicleCalibration calibration;
    calibration.VehicleId = DocumentFields::RequiredString(root, "vehicleId");
    calibration.SourceRelease = DocumentFields::RequiredInt32(root, "sourceRelease");
    calibration.SourceHash = DocumentFields::RequiredString(root, "sourceHash");
    const JsonNode* collider = root.Get("collider");
    calibration.Size = ReadVector(collider, "size");
    calibration.Center = ReadVector(collider, "center");
    // The dereference relies on ReadVector having already thrown for a missing collider or one
    // that is not an object.
    calibration.Radius = DocumentFields::RequiredNumber(*collider, "radius");

    if (const JsonNode* rig = root.Get("rig")) calibration.Rig = ReadRig(DocumentFields::RequireObject(rig, "rig"));
    calibration.Body = BodyCalibration::Parse(root.Get("body"));
    if (const JsonNode* reference = root.Get("reference")) {
        try {
            calibration.Reference = GaragePreferences::Parse(reference);
        } catch (const InvalidOperationError&) {
            // Turns this failure into the refusal used for other bad members, naming "reference";
            // other exceptions pass through unchanged.
            DocumentFields::Refuse("reference");
        }
    }

    // Runs last because the range checks need the rig and body in place; no record leaves Parse
    // unchecked.
    calibration.Validate();
    return calibration;
}

// An absent rig, body or reference prints as nothing after its equals sign.
std::string VehicleCalibration::ToString() const
{
    return "VehicleCalibration { VehicleId = " + VehicleId + ", SourceRelease = " + RecordValues::Text(SourceRelease) +
           ", SourceHash = " + SourceHash + ", Size = " + RecordValues::Text(Size) + ", Center = " + RecordValues::Text(Center) +
           ", Radius = " + RecordValues::Text(Radius) + ", Rig = " + (Rig ? Rig->ToString() : std::string()) +
           ", Body = " + (Body ? Body->ToString() : std::string()) +
           ", Reference = " + (Reference ? Reference->ToString() : std::string()) + " }";
}

// Size, center and radius go through Same, so NaN matches NaN. The hash is compared as text: two
// that differ only in letter case are unequal, although Validate accepts both.
bool VehicleCalibration::operator==(const VehicleCalibration& other) const
{
    return VehicleId == other.VehicleId && SourceRelease == other.SourceRelease && SourceHash == other.SourceHash &&
           RecordValues::Same(Size, other.Size) && RecordValues::Same(Center, other.Center) &&
           RecordValues::Same(Radius, other.Radius) && Rig == other.Rig && Body == other.Body && Reference == other.Reference;
}

} // namespace kitmoor

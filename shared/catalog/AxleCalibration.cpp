/*
 * Gives one axle's five numbers their JSON form, indexed access, text and equality. Value, With,
 * Json and Parse all go through the same switch, and the last two pair it with a name table, while
 * ToString and the comparison spell the fields out, so a new field must be added in both places.
 */
#include "shared/catalog/AxleCalibration.h"

#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/RecordValues.h"

namespace kitmoor {

namespace {

// Entry n names the field that case n of Field returns: 2 is "track" and Track. Changing one order
// alone would swap values in documents without an error.
constexpr const char* MemberNames[5] = {"z", "height", "track", "radius", "width"};

// A template so one switch serves a const axle, for reading, and a mutable one, for assigning
// through the reference.
template <typename Axle>
auto& Field(Axle& axle, int field)
{
    switch (field) {
    case 0: return axle.Z;
    case 1: return axle.Height;
    case 2: return axle.Track;
    case 3: return axle.Radius;
    case 4: return axle.Width;
    default: RecordValues::FieldOutOfRange();
    }
}

} // namespace

float AxleCalibration::Value(int field) const { return Field(*this, field); }

AxleCalibration AxleCalibration::With(int field, float value) const
{
    AxleCalibration copy = *this;
    Field(copy, field) = value;
    return copy;
}

JsonPtr AxleCalibration::Json() const
{
    JsonPtr node = JsonNode::Object();
    for (int field = 0; field < 5; ++field) node->Set(MemberNames[field], Value(field));
    return node;
}

AxleCalibration AxleCalibration::Parse(const JsonNode* node)
{
    const JsonNode& object = DocumentFields::RequireObject(node, "axle");
    AxleCalibration axle;
    // A missing member throws here, before a partly filled axle can be returned.
    for (int field = 0; field < 5; ++field) Field(axle, field) = DocumentFields::RequiredNumber(object, MemberNames[field]);
    return axle;
}

std::string AxleCalibration::ToString() const
{
    return "AxleCalibration { Z = " + RecordValues::Text(Z) + ", Height = " + RecordValues::Text(Height) +
           ", Track = " + RecordValues::Text(Track) + ", Radius = " + RecordValues::Text(Radius) +
           ", Width = " + RecordValues::Text(Width) + " }";
}

bool AxleCalibration::operator==(const AxleCalibration& other) const
{
    return RecordValues::Same(Z, other.Z) && RecordValues::Same(Height, other.Height) &&
           RecordValues::Same(Track, other.Track) && RecordValues::Same(Radius, other.Radius) &&
           RecordValues::Same(Width, other.Width);
}

} // namespace kitmoor

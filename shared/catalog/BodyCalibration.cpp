/*
 * Turns a car body's placement and finish into a matrix and to and from JSON, with indexed access
 * for editing. The eleven floats share one index order across the name table, the switch, Json,
 * Parse and equality; GameFinish and Interiors lie outside it and are handled separately in each
 * of them. Parse starts from a default body and overwrites it, so whatever the document leaves out
 * keeps its default.
 */
#include "shared/catalog/BodyCalibration.h"

#include "framework/math/Quaternion.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/RecordValues.h"

namespace kitmoor {

namespace {

// Positions match the cases of Field. The order also splits required from optional: the first five
// names, up to "roll", must be present when a body is parsed, so inserting a name among them
// shifts that boundary.
constexpr const char* MemberNames[11] = {"scale", "height", "yaw", "pitch", "roll", "finish",
                                         "metalness", "roughness", "red", "green", "blue"};
// The first five are required; the rest fall back to the default body.
constexpr int RequiredMembers = 5;

// Multiplies in double and rounds to float once at the end; 90 degrees gives about 1.5707964.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295); }

template <typename Body>
auto& Field(Body& body, int index)
{
    switch (index) {
    case 0: return body.Scale;
    case 1: return body.Height;
    case 2: return body.Yaw;
    case 3: return body.Pitch;
    case 4: return body.Roll;
    case 5: return body.Finish;
    case 6: return body.Metalness;
    case 7: return body.Roughness;
    case 8: return body.Red;
    case 9: return body.Green;
    case 10: return body.Blue;
    default: RecordValues::FieldOutOfRange();
    }
}

} // namespace

Matrix BodyCalibration::Transform() const
{
    const Quaternion rotation = Quaternion::CreateFromYawPitchRoll(Radians(Yaw), Radians(Pitch), Radians(Roll));
    // Height comes last, so it is neither scaled nor rotated: with Scale 2 and Height 0.5 the body
    // still rises by 0.5.
    return Matrix::CreateScale(Scale) * Matrix::CreateFromQuaternion(rotation) * Matrix::CreateTranslation(0.0f, Height, 0.0f);
}

float BodyCalibration::Value(int index) const { return Field(*this, index); }

BodyCalibration BodyCalibration::With(int index, float value) const
{
    BodyCalibration copy = *this;
    Field(copy, index) = value;
    // 6 is Metalness and 7 is Roughness. Setting either, even to the value it already has, drops
    // the game's finish; other indexes, Finish at 5 included, keep it.
    if (index == 6 || index == 7) copy.GameFinish = false;
    return copy;
}

JsonPtr BodyCalibration::Json() const
{
    JsonPtr node = JsonNode::Object();
    for (int index = 0; index < 11; ++index) node->Set(MemberNames[index], Value(index));
    // Written only when set; Parse reads a missing member as false, so the round trip holds.
    if (GameFinish) node->Set("gameFinish", true);
    if (Interiors) node->Set("interiors", Interiors->Json());
    return node;
}

BodyCalibration BodyCalibration::Parse(const JsonNode* node)
{
    BodyCalibration body;
    if (!node) return body;
    const JsonNode& object = DocumentFields::RequireObject(node, "body");
    for (int index = 0; index < RequiredMembers; ++index)
        Field(body, index) = DocumentFields::RequiredNumber(object, MemberNames[index]);
    // The fallback is read from the same field before it is assigned, so it is still the default,
    // such as 0.15 for "metalness".
    for (int index = RequiredMembers; index < 11; ++index)
        Field(body, index) = ArticleKinds::F(&object, MemberNames[index], body.Value(index));
    body.GameFinish = DocumentFields::OptionalBoolean(object, "gameFinish", false);
    // Without the member, Interiors stays empty, and Json in turn leaves it out.
    if (const JsonNode* interiors = object.Get("interiors")) body.Interiors = InteriorCalibration::Parse(interiors);
    return body;
}

std::string BodyCalibration::ToString() const
{
    return "BodyCalibration { Scale = " + RecordValues::Text(Scale) + ", Height = " + RecordValues::Text(Height) +
           ", Yaw = " + RecordValues::Text(Yaw) + ", Pitch = " + RecordValues::Text(Pitch) +
           ", Roll = " + RecordValues::Text(Roll) + ", Finish = " + RecordValues::Text(Finish) +
           ", Metalness = " + RecordValues::Text(Metalness) + ", Roughness = " + RecordValues::Text(Roughness) +
           ", Red = " + RecordValues::Text(Red) + ", Green = " + RecordValues::Text(Green) +
           ", Blue = " + RecordValues::Text(Blue) + ", GameFinish = " + RecordValues::Text(GameFinish) +
           ", Interiors = " + (Interiors ? Interiors->ToString() : std::string()) + " }";
}

bool BodyCalibration::operator==(const BodyCalibration& other) const
{
    for (int index = 0; index < 11; ++index)
        if (!RecordValues::Same(Value(index), other.Value(index))) return false;
    // Two bodies without interiors are equal; one with and one without differ, whatever the
    // interiors hold.
    return GameFinish == other.GameFinish && Interiors == other.Interiors;
}

} // namespace kitmoor

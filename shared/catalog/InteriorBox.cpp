/*
 * Describes a box placed in a car's interior: its default values, JSON form, limits, color and
 * world matrix. The nine numbers of position, size and rotation can also be reached by field
 * index, which Validate and the hash use to loop over them. Parse and With accept values outside
 * the limits, so Validate has to be called before a box is relied on to be in range.
 */
#include "shared/catalog/InteriorBox.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"
#include "support/Guid.h"
#include "support/Text.h"

#include <cmath>

namespace kitmoor {

namespace {

// Both ends are allowed values.
struct Limits {
    float Min;
    float Max;
};

// Position x, y, z, then Size, then Rotation.
constexpr Limits FieldLimits[9] = {
    {-6.0f, 6.0f}, {-4.0f, 6.0f}, {-8.0f, 8.0f},
    {0.01f, 10.0f}, {0.01f, 8.0f}, {0.01f, 14.0f},
    {-180.0f, 180.0f}, {-180.0f, 180.0f}, {-180.0f, 180.0f},
};

// Multiplies in double and narrows once at the end, which keeps the rounding error to that of a
// float: 180 degrees gives about 3.1415927.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Expects a character that IsHexDigit accepts; anything else falls through to the last line and
// gives a meaningless number.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Accepts exactly "#" and six hex digits in either case; short forms such as "#fff" and forms with
// an alpha part are refused.
bool IsColorText(const std::string& color)
{
    if (color.size() != 7 || color[0] != '#') return false;
    for (std::size_t i = 1; i < 7; ++i)
        if (!IsHexDigit(color[i])) return false;
    return true;
}

// The numbering must stay in step with FieldLimits, because Validate pairs the two by index.
template <typename Box>
auto& Field(Box& box, int field)
{
    switch (field) {
    case 0: return box.Position.X;
    case 1: return box.Position.Y;
    case 2: return box.Position.Z;
    case 3: return box.Size.X;
    case 4: return box.Size.Y;
    case 5: return box.Size.Z;
    case 6: return box.Rotation.X;
    case 7: return box.Rotation.Y;
    case 8: return box.Rotation.Z;
    default: RecordValues::FieldOutOfRange();
    }
}

JsonPtr VectorObject(Vector3 value)
{
    JsonPtr node = JsonNode::Object();
    node->Set("x", value.X);
    node->Set("y", value.Y);
    node->Set("z", value.Z);
    return node;
}

// An absent vector gives the whole fallback; in a present one, each component is read with its own
// fallback.
Vector3 ReadVector(const JsonNode& box, std::string_view name, Vector3 fallback)
{
    const JsonNode* node = DocumentFields::OptionalObject(box, name);
    if (!node) return fallback;
    return {ArticleKinds::F(node, "x", fallback.X), ArticleKinds::F(node, "y", fallback.Y),
            ArticleKinds::F(node, "z", fallback.Z)};
}

} // namespace

// Every call makes a new id. Parse starts from this box too, so a document without an id gets a
// different one each time it is read.
InteriorBox InteriorBox::Create()
{
    return {Guid::NewGuid().ToString("N"), "Caja interior", true, {0.0f, 0.35f, 0.0f}, {1.4f, 0.25f, 3.0f},
            {0.0f, 0.0f, 0.0f}, "#202126"};
}

Matrix InteriorBox::Transform() const
{
    // The order matters: scaling first stretches the box along its own axes, then come the turns
    // about Z, Y and X, and translating last keeps Position from being rotated.
    return Matrix::CreateScale(Size) * Matrix::CreateRotationZ(Radians(Rotation.Z)) *
           Matrix::CreateRotationY(Radians(Rotation.Y)) * Matrix::CreateRotationX(Radians(Rotation.X)) *
           Matrix::CreateTranslation(Position);
}

Color InteriorBox::Tint() const
{
    // Checked here as well as in Validate, since Tint may be called on a box that was not
    // validated and HexValue needs real hex digits.
    if (!IsColorText(Color)) throw InvalidDataError("Caja interior inválida");
    // Two digits make one channel: "#202126" gives 2 * 16 + 0 = 32, then 33 and 38.
    const auto channel = [this](std::size_t at) { return HexValue(Color[at]) * 16 + HexValue(Color[at + 1]); };
    // The namespace is spelled out because the member Color hides the type of that name.
    return kitmoor::Color(channel(1), channel(3), channel(5), 255);
}

float InteriorBox::Value(int field) const { return Field(*this, field); }

// Returns a changed copy without checking the limits, so an editor can hold a value that Validate
// would refuse.
InteriorBox InteriorBox::With(int field, float value) const
{
    InteriorBox copy = *this;
    Field(copy, field) = value;
    return copy;
}

JsonPtr InteriorBox::Json() const
{
    JsonPtr node = JsonNode::Object();
    node->Set("id", Id);
    node->Set("name", Name);
    node->Set("enabled", Enabled);
    node->Set("position", VectorObject(Position));
    node->Set("size", VectorObject(Size));
    node->Set("rotationDegrees", VectorObject(Rotation));
    node->Set("color", Color);
    return node;
}

// Missing members keep the values of Create, and a missing "enabled" means true. Neither the
// ranges nor the color text are checked here.
InteriorBox InteriorBox::Parse(const JsonNode* node)
{
    const JsonNode& object = DocumentFields::RequireObject(node, "boxes");
    InteriorBox box = Create();
    if (auto id = DocumentFields::OptionalString(object, "id")) box.Id = std::move(*id);
    if (auto name = DocumentFields::OptionalString(object, "name")) box.Name = std::move(*name);
    if (auto color = DocumentFields::OptionalString(object, "color")) box.Color = std::move(*color);
    box.Enabled = DocumentFields::OptionalBoolean(object, "enabled", true);
    box.Position = ReadVector(object, "position", box.Position);
    box.Size = ReadVector(object, "size", box.Size);
    box.Rotation = ReadVector(object, "rotationDegrees", box.Rotation);
    return box;
}

void InteriorBox::Validate() const
{
    const std::size_t idLength = Text::Length(Id);
    const std::size_t nameLength = Text::Length(Name);
    // Lengths at the limits pass: an id may have 1 to 100 units and a name 1 to 80.
    if (idLength < 1 || idLength > 100 || nameLength < 1 || nameLength > 80 || !IsColorText(Color))
        throw InvalidDataError("Caja interior inválida");
    for (int field = 0; field < 9; ++field) {
        const float value = Value(field);
        // The finite test is needed because NaN compares false with both limits and would
        // otherwise pass.
        if (!std::isfinite(value) || value < FieldLimits[field].Min || value > FieldLimits[field].Max)
            throw InvalidDataError("Dimensiones de caja interior inválidas");
    }
}

std::string InteriorBox::ToString() const
{
    return "InteriorBox { Id = " + Id + ", Name = " + Name + ", Enabled = " + RecordValues::Text(Enabled) +
           ", Position = " + RecordValues::Text(Position) + ", Size = " + RecordValues::Text(Size) +
           ", Rotation = " + RecordValues::Text(Rotation) + ", Color = " + Color + " }";
}

// Vectors are compared through RecordValues::Same, which the hash has to agree with.
bool InteriorBox::operator==(const InteriorBox& other) const
{
    return Id == other.Id && Name == other.Name && Enabled == other.Enabled &&
           RecordValues::Same(Position, other.Position) && RecordValues::Same(Size, other.Size) &&
           RecordValues::Same(Rotation, other.Rotation) && Color == other.Color;
}

} // namespace kitmoor

std::size_t std::hash<kitmoor::InteriorBox>::operator()(const kitmoor::InteriorBox& box) const noexcept
{
    using kitmoor::RecordValues;
    // Covers the same fields as operator==, so a field added to one must be added to the other, or
    // equal boxes could hash differently.
    std::size_t seed = std::hash<std::string>()(box.Id);
    RecordValues::Combine(seed, std::hash<std::string>()(box.Name));
    RecordValues::Combine(seed, box.Enabled ? 1 : 0);
    for (int field = 0; field < 9; ++field) RecordValues::Combine(seed, RecordValues::Hash(box.Value(field)));
    RecordValues::Combine(seed, std::hash<std::string>()(box.Color));
    return seed;
}

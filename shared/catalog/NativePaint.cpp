/*
 * Converts a paint finish between its record and two JSON forms, and works out the material a part
 * is drawn with. Json and Parse handle a separate object in which every member is required;
 * FromModel and ApplyToModel handle flat members of an article's model, where missing values take
 * defaults. Parse validates what it has read, while FromModel leaves that call to its user.
 * Resolve combines a finish with the body calibration of a car and changes neither.
 */
#include "shared/catalog/NativePaint.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// Bounds the length of the list as well as the indexes in it, so valid indexes run from 0 to 511.
constexpr std::size_t MaxProtectedParts = 512;

// Takes the node itself instead of looking it up, so array elements can be checked like members.
// The name serves only the refusal.
const JsonNode& Required(const JsonNode* node, std::string_view name, JsonKind kind)
{
    if (!node) DocumentFields::Refuse(name);
    node->RequireKind(kind);
    return *node;
}

const JsonNode& Member(const JsonNode& object, std::string_view name, JsonKind kind)
{
    return Required(object.Get(name), name, kind);
}

// A number outside the 32-bit range, such as 3000000000, is refused and not clamped.
std::int32_t Integer(const JsonNode& number)
{
    const std::optional<std::int32_t> value = number.TryGetInt32();
    if (!value) throw InvalidOperationError("The JSON number is not a 32-bit integer.");
    return *value;
}

std::vector<std::int32_t> Integers(const JsonNode& array, std::string_view name)
{
    std::vector<std::int32_t> values;
    values.reserve(array.Count());
    for (const JsonPtr& item : array.Items()) values.push_back(Integer(Required(item.get(), name, JsonKind::Number)));
    return values;
}

JsonPtr IntegerArray(const std::vector<std::int32_t>& values)
{
    JsonPtr array = JsonNode::Array();
    for (std::int32_t value : values) array->Push(value);
    return array;
}

// Both ends are inside the range; NaN and the infinities are not.
bool InUnitRange(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

} // namespace

// The tint is written as red, green, blue, the order in which Parse reads it back.
JsonPtr NativePaint::Json(const NativePaint& paint)
{
    JsonPtr node = JsonNode::Object();
    node->Set("mode", paint.Mode);
    node->Set("inheritColor", paint.InheritColor);
    JsonPtr tint = JsonNode::Array();
    tint->Push(paint.Tint.X);
    tint->Push(paint.Tint.Y);
    tint->Push(paint.Tint.Z);
    node->Set("tint", std::move(tint));
    node->Set("metalness", paint.Metalness);
    node->Set("roughness", paint.Roughness);
    node->Set("protectedParts", IntegerArray(paint.ProtectedParts));
    return node;
}

std::optional<NativePaint> NativePaint::Parse(const JsonNode* node)
{
    if (!node) return std::nullopt;
    node->RequireKind(JsonKind::Object);

    const JsonNode& tint = Member(*node, "tint", JsonKind::Array);
    // The count is checked before the three elements are read by position.
    if (tint.Count() != 3) throw InvalidDataError("Color de pintura inválido.");

    NativePaint paint;
    paint.Mode = Integer(Member(*node, "mode", JsonKind::Number));
    paint.InheritColor = Member(*node, "inheritColor", JsonKind::Boolean).GetBoolean();
    paint.Tint = {Required(tint.At(0), "tint", JsonKind::Number).GetFloat(),
                  Required(tint.At(1), "tint", JsonKind::Number).GetFloat(),
                  Required(tint.At(2), "tint", JsonKind::Number).GetFloat()};
    paint.Metalness = Member(*node, "metalness", JsonKind::Number).GetFloat();
    paint.Roughness = Member(*node, "roughness", JsonKind::Number).GetFloat();
    paint.ProtectedParts = Integers(Member(*node, "protectedParts", JsonKind::Array), "protectedParts");
    Validate(paint);
    return paint;
}

void NativePaint::Validate(const NativePaint& paint)
{
    const auto refuse = [] { throw InvalidDataError("Acabado de pintura inválido."); };
    if (paint.Mode < 0 || paint.Mode > 2) refuse();
    if (!InUnitRange(paint.Metalness) || !InUnitRange(paint.Roughness)) refuse();
    const Vector3 tint = paint.Tint;
    // One NaN or infinite component makes the whole sum non-finite, so a single test covers all
    // three. A finite sum proves no range: (2, -1, 0) adds up to 1 and is refused by the next
    // line.
    if (!std::isfinite(tint.X + tint.Y + tint.Z)) refuse();
    if (!InUnitRange(tint.X) || !InUnitRange(tint.Y) || !InUnitRange(tint.Z)) refuse();

    const std::vector<std::int32_t>& parts = paint.ProtectedParts;
    if (parts.size() > MaxProtectedParts) refuse();
    // One flag for each possible index finds duplicates in a single pass: with 3, 7, 3 the third
    // entry meets the flag set by the first. The range test must come before the flag is read, or
    // a bad index would reach outside the array.
    std::array<bool, MaxProtectedParts> seen{};
    for (std::int32_t part : parts) {
        if (part < 0 || part >= static_cast<std::int32_t>(MaxProtectedParts)) refuse();
        if (seen[static_cast<std::size_t>(part)]) refuse();
        seen[static_cast<std::size_t>(part)] = true;
    }
}

std::optional<NativePaint> NativePaint::FromModel(const JsonNode* model)
{
    if (!model) return std::nullopt;
    model->RequireKind(JsonKind::Object);
    // The presence of "paintMode" alone decides whether the model has a finish; the other paint
    // members do not count without it.
    if (!model->Get("paintMode")) return std::nullopt;

    // An object or array in "paintMode" reads as no mode at all, which is refused below.
    const float mode = ArticleKinds::F(model, "paintMode", -1.0f);
    const float inherit = ArticleKinds::F(model, "inheritColor", 0.0f);
    // Compared exactly before the cast below, which would otherwise cut a mode of 1.5 down to 1.
    if (mode != 0.0f && mode != 1.0f && mode != 2.0f) throw InvalidDataError("Perfil de pintura inválido.");
    // The flag is a number in this form, 0 or 1, where the object form has a boolean.
    if (inherit != 0.0f && inherit != 1.0f) throw InvalidDataError("Perfil de pintura inválido.");

    NativePaint paint;
    paint.Mode = static_cast<std::int32_t>(mode);
    paint.InheritColor = inherit == 1.0f;
    paint.Tint = {ArticleKinds::F(model, "red", 1.0f), ArticleKinds::F(model, "green", 1.0f),
                  ArticleKinds::F(model, "blue", 1.0f)};
    paint.Metalness = ArticleKinds::F(model, "metalness", 0.15f);
    paint.Roughness = ArticleKinds::F(model, "roughness", 0.45f);
    if (const JsonNode* parts = model->Get("paintProtected")) {
        parts->RequireKind(JsonKind::Array);
        paint.ProtectedParts = Integers(*parts, "paintProtected");
    }
    return paint;
}

// Writes the members that FromModel reads, with the flag as a number. Since the mode is written
// even when it is 0, FromModel finds a finish in the model afterwards.
void NativePaint::ApplyToModel(const NativePaint& paint, JsonNode& model)
{
    model.Set("paintMode", paint.Mode);
    model.Set("inheritColor", std::int32_t{paint.InheritColor ? 1 : 0});
    model.Set("red", paint.Tint.X);
    model.Set("green", paint.Tint.Y);
    model.Set("blue", paint.Tint.Z);
    model.Set("metalness", paint.Metalness);
    model.Set("roughness", paint.Roughness);
    model.Set("paintProtected", IntegerArray(paint.ProtectedParts));
}

// ProtectedParts is not consulted, so keeping those parts out is up to the caller.
NativePaint::Material NativePaint::Resolve(const NativePaint& paint, const BodyCalibration& body)
{
    // The car's colour counts only when the finish inherits it and the body's Finish is at least
    // 0.5. White is the neutral base: multiplied by it, the tint stays as it is. A tint of (1,
    // 0.5, 0) on a body of (0.5, 0.5, 0.5) gives (0.5, 0.25, 0).
    const Vector3 base = paint.InheritColor && body.Finish >= 0.5f ? Vector3(body.Red, body.Green, body.Blue)
                                                                    : Vector3(1.0f, 1.0f, 1.0f);
    Material material;
    material.Color = paint.Tint * base;
    // Mode 1 ignores the stored values and uses fixed ones, the same as the record's defaults.
    // Modes 0 and 2 both hand on what is stored.
    if (paint.Mode == 1) {
        material.Metalness = 0.15f;
        material.Roughness = 0.45f;
    } else {
        material.Metalness = paint.Metalness;
        material.Roughness = paint.Roughness;
    }
    return material;
}

std::string NativePaint::ToString() const
{
    std::string parts;
    for (std::size_t i = 0; i < ProtectedParts.size(); ++i) {
        if (i > 0) parts += ", ";
        parts += RecordValues::Text(ProtectedParts[i]);
    }
    return "NativePaint { Mode = " + RecordValues::Text(Mode) + ", InheritColor = " + RecordValues::Text(InheritColor) +
           ", Tint = " + RecordValues::Text(Tint) + ", Metalness = " + RecordValues::Text(Metalness) +
           ", Roughness = " + RecordValues::Text(Roughness) + ", ProtectedParts = [" + parts + "] }";
}

// The protected parts compare in order: 3, 7 and 7, 3 are different finishes here, though Validate
// accepts either.
bool NativePaint::operator==(const NativePaint& other) const
{
    return Mode == other.Mode && InheritColor == other.InheritColor && Tint == other.Tint &&
           RecordValues::Same(Metalness, other.Metalness) && RecordValues::Same(Roughness, other.Roughness) &&
           ProtectedParts == other.ProtectedParts;
}

} // namespace kitmoor

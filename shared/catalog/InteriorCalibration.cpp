/*
 * Carries a car's group of interior boxes and its shared mount matrix between JSON and memory.
 * Parse reads the current layout, while FromLegacy works out the same model from the scale,
 * rotation and offset of a legacy profile. Neither of them calls Validate, so a caller that needs
 * the limits on boxes and mount has to call it afterwards. Comparison, text and hash all cover the
 * same three members.
 */
#include "shared/catalog/InteriorCalibration.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"

#include <array>
#include <cmath>

namespace kitmoor {

namespace {

// Row by row: M11, M12, M13, M14, M21, … M44.
std::array<float, 16> Elements(const Matrix& m)
{
    // This order is also the order of "mount" in the JSON and of FromElements, so the two
    // functions must change together.
    return {m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24,
            m.M31, m.M32, m.M33, m.M34, m.M41, m.M42, m.M43, m.M44};
}

Matrix FromElements(const std::array<float, 16>& e)
{
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]};
}

// The product is formed in double and rounded once, so 180 degrees give the float nearest to pi.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295); }

// A member that must be an object to be of use; anything else counts as absent.
const JsonNode* ObjectMember(const JsonNode* node, std::string_view name)
{
    if (!node || !node->IsObject()) return nullptr;
    const JsonNode* member = node->Get(name);
    return member && member->IsObject() ? member : nullptr;
}

} // namespace

// The values are matched to the members by position: Enabled, Boxes, Mount. Reordering the
// struct's fields means reordering them here.
InteriorCalibration InteriorCalibration::Empty() { return {true, {}, Matrix::Identity}; }

JsonPtr InteriorCalibration::Json() const
{
    JsonPtr node = JsonNode::Object();
    node->Set("enabled", Enabled);
    JsonPtr boxes = JsonNode::Array();
    for (const InteriorBox& box : Boxes) boxes->Push(box.Json());
    node->Set("boxes", std::move(boxes));
    JsonPtr mount = JsonNode::Array();
    for (const float element : Elements(Mount)) mount->Push(element);
    node->Set("mount", std::move(mount));
    return node;
}

InteriorCalibration InteriorCalibration::Parse(const JsonNode* node)
{
    if (!node) return Empty();
    const JsonNode& object = DocumentFields::RequireObject(node, "interiors");
    InteriorCalibration interiors = Empty();
    // A "boxes" member that is missing or not an array leaves the list empty.
    if (const JsonNode* boxes = object.Get("boxes"); boxes && boxes->IsArray()) {
        for (const JsonPtr& box : boxes->Items()) interiors.Boxes.push_back(InteriorBox::Parse(box.get()));
    }
    // Only an array of exactly 16 items replaces the identity. Fifteen numbers are ignored,
    // whereas sixteen items with a string among them go to Refuse.
    if (const JsonNode* mount = object.Get("mount"); mount && mount->IsArray() && mount->Count() == 16) {
        std::array<float, 16> elements{};
        for (std::size_t i = 0; i < 16; ++i) {
            const JsonNode* element = mount->At(i);
            if (!element || !element->IsNumber()) DocumentFields::Refuse("mount");
            elements[i] = element->GetFloat();
        }
        interiors.Mount = FromElements(elements);
    }
    interiors.Enabled = DocumentFields::OptionalBoolean(object, "enabled", true);
    return interiors;
}

void InteriorCalibration::Validate() const
{
    bool repeated = false;
    // Each pair is compared once, 120 pairs for 16 boxes, and both loops stop at the first
    // repeated id.
    for (std::size_t i = 0; i < Boxes.size() && !repeated; ++i)
        for (std::size_t j = i + 1; j < Boxes.size() && !repeated; ++j) repeated = Boxes[i].Id == Boxes[j].Id;
    if (Boxes.size() > 16 || repeated) throw InvalidDataError("Demasiadas cajas interiores o IDs repetidos");
    for (const InteriorBox& box : Boxes) box.Validate();
    for (const float element : Elements(Mount)) {
        // The finite test is needed beside the range test because NaN > 100 is false. Exactly 100
        // and -100 pass.
        if (!std::isfinite(element) || std::fabs(element) > 100.0f)
            throw InvalidDataError("Transformación de interiores inválida");
    }
}

std::optional<InteriorCalibration> InteriorCalibration::FromLegacy(const JsonNode* profile)
{
    const JsonNode* body = ObjectMember(profile, "body");
    const JsonNode* legacy = ObjectMember(body, "interiors");
    if (!legacy) return std::nullopt;
    const JsonNode* boxes = legacy->Get("boxes");
    // An empty list counts as no legacy interiors at all, so the caller leaves its calibrations as
    // they are.
    if (!boxes || !boxes->IsArray() || boxes->Count() == 0) return std::nullopt;

    // With the defaults k is 0.56 * 0.46 = 0.2576. A body scale of 2 then gives a mount scale of
    // 0.5152, while an offset of 10 becomes 2.576: offsets take k but not the body's own scale.
    const float k = ArticleKinds::F(ObjectMember(profile, "game"), "visualScale", 0.56f) * 0.46f;
    const float scale = ArticleKinds::F(body, "scale", 1.0f) * k;
    const JsonNode* rotation = DocumentFields::OptionalObject(*body, "rotationDegrees");
    const float rx = ArticleKinds::F(rotation, "x", 0.0f);
    const float ry = ArticleKinds::F(rotation, "y", 0.0f);
    const float rz = ArticleKinds::F(rotation, "z", 0.0f);
    const JsonNode* offset = DocumentFields::OptionalObject(*body, "offset");
    const Vector3 translation(ArticleKinds::F(offset, "x", 0.0f) * k, ArticleKinds::F(offset, "y", 0.0f) * k,
                              ArticleKinds::F(offset, "z", 0.0f) * k);

    InteriorCalibration interiors;
    // Matrix products do not commute, so the order of scale, Z, Y, X and translation is part of
    // the result.
    interiors.Mount = Matrix::CreateScale(scale) * Matrix::CreateRotationZ(Radians(rz)) *
                      Matrix::CreateRotationY(Radians(ry)) * Matrix::CreateRotationX(Radians(rx)) *
                      Matrix::CreateTranslation(translation);
    interiors.Enabled = DocumentFields::OptionalBoolean(*legacy, "enabled", true);
    for (const JsonPtr& box : boxes->Items()) interiors.Boxes.push_back(InteriorBox::Parse(box.get()));
    return interiors;
}

std::string InteriorCalibration::ToString() const
{
    std::string boxes = "[";
    // No boxes give "[]", two give "[ a, b ]".
    for (std::size_t i = 0; i < Boxes.size(); ++i) boxes += (i == 0 ? " " : ", ") + Boxes[i].ToString();
    boxes += Boxes.empty() ? "]" : " ]";
    return "InteriorCalibration { Enabled = " + RecordValues::Text(Enabled) + ", Boxes = " + boxes +
           ", Mount = " + RecordValues::Text(Mount) + " }";
}

bool InteriorCalibration::operator==(const InteriorCalibration& other) const
{
    return Enabled == other.Enabled && RecordValues::Same(Mount, other.Mount) && Boxes == other.Boxes;
}

} // namespace kitmoor

// Folds in the members that operator== compares, with the boxes in list order, because equal
// groups must hash alike. For the same reason RecordValues::Hash has to agree for floats that
// RecordValues::Same takes as equal.
std::size_t std::hash<kitmoor::InteriorCalibration>::operator()(const kitmoor::InteriorCalibration& interiors) const noexcept
{
    using kitmoor::RecordValues;
    std::size_t seed = interiors.Enabled ? 1 : 0;
    const kitmoor::Matrix& m = interiors.Mount;
    for (const float element : {m.M11, m.M12, m.M13, m.M14, m.M21, m.M22, m.M23, m.M24,
                                m.M31, m.M32, m.M33, m.M34, m.M41, m.M42, m.M43, m.M44})
        RecordValues::Combine(seed, RecordValues::Hash(element));
    for (const kitmoor::InteriorBox& box : interiors.Boxes) RecordValues::Combine(seed, std::hash<kitmoor::InteriorBox>()(box));
    return seed;
}

/*
 * Holds the rules for editing a car's interior boxes: naming, copying, mirroring and placing them,
 * turning slider and typed input into values, and laying out the editor screen. The functions keep
 * no state; they hand back a result, except Type, which edits the caller's text and flag. Fields 0
 * to 8 run position, size, rotation, so f / 3 is the tab and f % 3 the axis, while name and colour
 * are handled apart. An edit starts from StartText, grows through Type and ends in ParseValue or
 * WithText.
 */
#include "editor/vehicle/InteriorEditing.h"

#include "editor/vehicle/TypedText.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Guid.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// The rows must keep this order, because the layout and SlideRange derive tab and axis from the
// index. The size limits are repeated in NewBox and must match it.
constexpr std::array<InteriorFieldSpec, InteriorEditing::FieldCount> Fields{{
    {"Izquierda / derecha", "POSICIÓN", -6.0f, 6.0f, 0.01f, 0.001f},
    {"Altura", "POSICIÓN", -4.0f, 6.0f, 0.01f, 0.001f},
    {"Adelante / atrás", "POSICIÓN", -8.0f, 8.0f, 0.01f, 0.001f},
    {"Ancho", "TAMAÑO", 0.01f, 10.0f, 0.01f, 0.001f},
    {"Alto", "TAMAÑO", 0.01f, 8.0f, 0.01f, 0.001f},
    {"Largo", "TAMAÑO", 0.01f, 14.0f, 0.01f, 0.001f},
    {"Inclinación", "ROTACIÓN", -180.0f, 180.0f, 1.0f, 0.1f},
    {"Orientación", "ROTACIÓN", -180.0f, 180.0f, 1.0f, 0.1f},
    {"Balanceo", "ROTACIÓN", -180.0f, 180.0f, 1.0f, 0.1f},
}};

constexpr char32_t Backspace = 8;
constexpr std::string_view NamePrefix = "Caja interior ";

float Axis(Vector3 v, int axis) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; }

bool Control(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// Filters single characters only, so "1-2" can be typed in a number field; judging the whole text
// is left to ParseValue.
bool Allowed(int field, char32_t c)
{
    if (field == InteriorEditing::NameField) return true;
    const bool digit = c >= '0' && c <= '9';
    if (field == InteriorEditing::ColourField)
        return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '#';
    return digit || c == ',' || c == '-' || c == '.';
}

std::size_t Limit(int field)
{
    if (field == InteriorEditing::NameField) return InteriorEditing::NameUnits;
    if (field == InteriorEditing::ColourField) return InteriorEditing::ColourUnits;
    return InteriorEditing::NumberUnits;
}

// The result is aligned to the axes and can be larger than the shape itself: a unit cube turned 45
// degrees about Y gets a box 1.414 wide and long.
BoundingBox Around(std::array<Vector3, BoundingBox::CornerCount> corners, const Matrix& transform)
{
    for (Vector3& corner : corners) corner = Vector3::Transform(corner, transform);
    return BoundingBox::CreateFromPoints(corners);
}

} // namespace

const InteriorFieldSpec& InteriorEditing::Field(int field)
{
    if (field < 0 || field >= FieldCount) throw InvalidArgumentError("Unknown interior field " + std::to_string(field));
    return Fields[static_cast<std::size_t>(field)];
}

std::string InteriorEditing::NextName(const InteriorCalibration& interiors)
{
    const auto taken = [&](const std::string& name) {
        return std::any_of(interiors.Boxes.begin(), interiors.Boxes.end(),
                           [&](const InteriorBox& box) { return box.Name == name; });
    };
    // Counting starts past the number of boxes and only goes up: with boxes 1 and 3 present, 3 is
    // taken and the new one becomes 4, while the gap at 2 stays.
    std::size_t n = interiors.Boxes.size() + 1;
    while (taken(std::string(NamePrefix) + std::to_string(n))) ++n;
    return std::string(NamePrefix) + std::to_string(n);
}

InteriorBox InteriorEditing::Copy(const InteriorBox& box, std::string_view suffix)
{
    InteriorBox copy = box;
    copy.Id = Guid::NewGuid().ToString("N");
    copy.Name = Text::Truncate(box.Name + std::string(suffix), NameUnits);
    return copy;
}

InteriorBox InteriorEditing::Mirror(const InteriorBox& box)
{
    InteriorBox mirror = Copy(box, " espejo");
    // Reflects across the plane X = 0, so turns about Y and Z change sign while the one about X
    // stays. A box at X 0.8 turned 30 about Y ends at -0.8 and -30.
    mirror.Position.X = -mirror.Position.X;
    mirror.Rotation.Y = -mirror.Rotation.Y;
    mirror.Rotation.Z = -mirror.Rotation.Z;
    return mirror;
}

BoundingBox InteriorEditing::BodyInFrame(const BoundingBox& bodyMesh, const InteriorCalibration& interiors,
                                         const BodyCalibration& body)
{
    // Undoes the Mount and body steps of PlacedBounds, which gives the body's bounds in the space
    // where box positions and sizes are set.
    return Around(bodyMesh.GetCorners(), Matrix::Invert(interiors.Mount * body.Transform()));
}

InteriorBox InteriorEditing::NewBox(std::string name, const BoundingBox& frame)
{
    InteriorBox box = InteriorBox::Create();
    box.Name = std::move(name);
    const Vector3 extent = frame.Max - frame.Min;
    box.Position = (frame.Min + frame.Max) * 0.5f;
    // A frame of 2 by 1.5 by 4 gives a box of 1.3 by 0.33 by 2.4, centred in it.
    box.Size = {std::clamp(extent.X * 0.65f, 0.01f, 10.0f), std::clamp(extent.Y * 0.22f, 0.01f, 8.0f),
                std::clamp(extent.Z * 0.6f, 0.01f, 14.0f)};
    return box;
}

std::pair<float, float> InteriorEditing::SlideRange(int field, float value, const BoundingBox& frame)
{
    const InteriorFieldSpec& spec = Field(field);
    if (Rotation(field)) return {spec.Minimum, spec.Maximum};
    const int axis = field % 3;
    const float extent = std::abs(Axis(frame.Max, axis) - Axis(frame.Min, axis));
    // Leaves room beyond the current value, and 0.2 keeps the slider usable on a tiny body. With
    // extent 2 and value 0.5 the span is max(0.625, 3, 0.2) = 3, so a position slides over -3 to 3
    // and a size over 0.01 to 3. As the value takes part, the range can change when the value
    // does.
    const float span = std::max({std::abs(value) * 1.25f, 1.5f * extent, 0.2f});
    if (field < 3) return {std::max(spec.Minimum, -span), std::min(span, spec.Maximum)};
    return {spec.Minimum, std::min(span, spec.Maximum)};
}

float InteriorEditing::SlideValue(float x, Rectangle slider, std::pair<float, float> range)
{
    // The minimum of 1 avoids a division by zero. A quarter of the way along a range of -3 to 3
    // gives -1.5.
    const float width = static_cast<float>(std::max(slider.Width, 1));
    const float t = std::clamp((x - static_cast<float>(slider.X)) / width, 0.0f, 1.0f);
    return Numbers::Round(range.first + (range.second - range.first) * t, 3);
}

float InteriorEditing::Stepped(int field, float value, int direction, bool fine)
{
    const InteriorFieldSpec& spec = Field(field);
    const float step = fine ? spec.FineStep : spec.Step;
    return Numbers::Round(std::clamp(value + step * static_cast<float>(direction), spec.Minimum, spec.Maximum), 3);
}

std::string InteriorEditing::StartText(const InteriorBox& box, int field)
{
    if (field == NameField) return box.Name;
    if (field == ColourField) return box.Color;
    return Numbers::Format(box.Value(field), "0.###");
}

void InteriorEditing::Type(int field, std::string& text, bool& replace, char32_t character)
{
    if (character == Backspace) {
        if (replace) text.clear();
        else TypedText::RemoveLast(text);
        replace = false;
        return;
    }
    // Control characters return before replace is looked at, so they leave the text and the
    // pending replacement as they were.
    if (Control(character) || !TypedText::Scalar(character)) return;
    if (replace) {
        text.clear();
        replace = false;
    }
    // The limit counts units, not characters, so a character of two units is refused when one is
    // left.
    if (Allowed(field, character) && Text::Length(text) + TypedText::Units(character) <= Limit(field)) TypedText::Append(text, character);
}

// Cycles through the name, the three fields of the open tab, the colour, and back to the name.
// With tab 1 that is name, 3, 4, 5, colour.
int InteriorEditing::NextField(int field, int tab)
{
    if (field == ColourField) return NameField;
    if (field == NameField) return tab * 3;
    if (field % 3 == 2) return ColourField;
    return field + 1;
}

std::optional<float> InteriorEditing::ParseValue(int field, std::string_view text)
{
    const InteriorFieldSpec& spec = Field(field);
    std::string typed = Text::Trim(text);
    std::replace(typed.begin(), typed.end(), ',', '.');
    const std::optional<float> value = Numbers::TryParseFloat(typed);
    // NaN would pass both range comparisons, so the finite test is needed. Values out of range are
    // refused, not clamped: 7 for field 0, whose limit is 6, gives none.
    if (!value || !std::isfinite(*value) || *value < spec.Minimum || *value > spec.Maximum) return std::nullopt;
    return Numbers::Round(*value, 3);
}

std::string InteriorEditing::RangeNotice(int field)
{
    const InteriorFieldSpec& spec = Field(field);
    const Culture& culture = Culture::Current();
    return "Ingresá un valor entre " + Numbers::RoundTrip(spec.Minimum, culture) + " y " +
           Numbers::RoundTrip(spec.Maximum, culture) + ".";
}

// Works on a copy, so a refused text leaves the given box unchanged. Any field but NameField is
// taken as the colour, where "202126" becomes "#202126"; numbers must go through ParseValue
// instead.
std::optional<InteriorBox> InteriorEditing::WithText(const InteriorBox& box, int field, std::string_view text)
{
    InteriorBox next = box;
    std::string trimmed = Text::Trim(text);
    if (field == NameField) next.Name = std::move(trimmed);
    else next.Color = trimmed.starts_with('#') ? trimmed : "#" + trimmed;
    try {
        next.Validate();
    } catch (const KitmoorError&) {
        return std::nullopt;
    }
    return next;
}

std::string_view InteriorEditing::TextNotice(int field)
{
    return field == ColourField ? "Usá seis dígitos de color. Ejemplo: #202126." : "Escribí un nombre para esta pieza.";
}

BoundingBox InteriorEditing::PlacedBounds(const InteriorBox& box, const InteriorCalibration& interiors,
                                          const BodyCalibration& body)
{
    const BoundingBox unit({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    return Around(unit.GetCorners(), box.Transform() * interiors.Mount * body.Transform());
}

// 277 and 165 are the left edge and width of the OpacitySlider rectangle in Controls and must
// change with it.
float InteriorEditing::Opacity(float x) { return std::clamp((x - 277.0f) / 165.0f, MinimumOpacity, 1.0f); }

float InteriorEditing::ScrollTo(int index, float scroll)
{
    const float top = static_cast<float>(index * RowHeight);
    if (top < scroll) return top;
    if (top + RowHeight > scroll + ListHeight) return top + RowHeight - ListHeight;
    return scroll;
}

float InteriorEditing::MaxScroll(int count) { return static_cast<float>(std::max(0, RowHeight * count - ListHeight)); }

Rectangle InteriorEditing::Row(int i, float scroll)
{
    return {930, 227 + RowHeight * i - static_cast<int>(scroll), 318, 33};
}

Rectangle InteriorEditing::VisibilityToggle(int i, float scroll)
{
    const Rectangle row = Row(i, scroll);
    return {row.X + row.Width - 34, row.Y + 2, 30, 29};
}

Rectangle InteriorEditing::TabBounds(int t) { return {930 + 108 * t, 499, 102, 32}; }

Rectangle InteriorEditing::FieldCard(int f, int tab)
{
    // The negative test matters because -1 / 3 is 0 in integer division and would pass for tab 0.
    // The empty rectangle tells the slider, step and number bounds below that the field is not on
    // the open tab.
    if (f < 0 || f >= FieldCount || f / 3 != tab) return {};
    return {930, 548 + 52 * (f % 3), 318, 47};
}

Rectangle InteriorEditing::SliderBounds(int f, int tab)
{
    const Rectangle card = FieldCard(f, tab);
    if (card.IsEmpty()) return {};
    return {card.X + 2, card.Y + 25, 149, 20};
}

Rectangle InteriorEditing::StepBounds(int f, int tab, int direction)
{
    const Rectangle card = FieldCard(f, tab);
    if (card.IsEmpty()) return {};
    return direction < 0 ? Rectangle(card.X + 158, card.Y + 13, 30, 32)
                         : Rectangle(card.X + card.Width - 30, card.Y + 13, 30, 32);
}

Rectangle InteriorEditing::NumberBounds(int f, int tab)
{
    const Rectangle card = FieldCard(f, tab);
    if (card.IsEmpty()) return {};
    return {card.X + 192, card.Y + 13, 88, 32};
}

Rectangle InteriorEditing::Swatch(int k) { return {930 + 33 * k, 732, 26, 28}; }

Rectangle InteriorEditing::ViewButton(int v) { return {30 + 173 * v, 731, 165, 34}; }

std::vector<InteriorControl> InteriorEditing::Controls(const InteriorScreen& s)
{
    using Id = InteriorControlId;
    const bool room = s.BoxCount < BoxLimit;
    std::vector<InteriorControl> list{
        {Id::Back, {18, 27, 163, 40}, true, std::nullopt},
        {Id::Save, {1006, 25, 248, 44}, true, std::nullopt},
        {Id::Undo, {812, 25, 86, 44}, s.CanUndo, std::nullopt},
        {Id::Redo, {909, 25, 86, 44}, s.CanRedo, std::nullopt},
        {Id::AddBox, {930, 147, 318, 36}, room, std::nullopt},
        {Id::ShowInteriors, {930, 191, 318, 28}, s.BoxCount > 0, std::nullopt},
    };
    for (int i = 0; i < s.BoxCount; ++i) {
        // Rows scrolled out of the list are still added, so they carry ListArea to bound them. A
        // visibility toggle lies inside its row's rectangle and follows it in the list.
        list.push_back({Id::FirstRow + i, Row(i, s.Scroll), true, ListArea});
        list.push_back({Id::FirstVisibility + i, VisibilityToggle(i, s.Scroll), true, ListArea});
    }
    // A duplicate or mirror needs a free place as well as a selection; if one is lacking, the
    // button stays listed but disabled. The controls in the block below are left out altogether
    // when nothing is selected.
    list.push_back({Id::DuplicateBox, {930, 379, 99, 31}, s.Selected && room, std::nullopt});
    list.push_back({Id::MirrorBox, {1037, 379, 109, 31}, s.Selected && room, std::nullopt});
    list.push_back({Id::RemoveBox, {1154, 379, 94, 31}, s.Selected, std::nullopt});
    if (s.Selected) {
        list.push_back({Id::NameBox, {930, 451, 318, 34}, true, std::nullopt});
        list.push_back({Id::ColourBox, {1100, 730, 148, 32}, true, std::nullopt});
        for (int t = 0; t < 3; ++t) list.push_back({Id::FirstTab + t, TabBounds(t), true, std::nullopt});
        for (int f = s.Tab * 3; f < s.Tab * 3 + 3; ++f)
            list.push_back({Id::FirstNumber + f, NumberBounds(f, s.Tab), true, std::nullopt});
        for (int k = 0; k < static_cast<int>(Palette.size()); ++k)
            list.push_back({Id::FirstSwatch + k, Swatch(k), true, std::nullopt});
    }
    list.push_back({Id::NormalView, {30, 116, 94, 30}, true, std::nullopt});
    list.push_back({Id::SeeInside, {130, 116, 122, 30}, true, std::nullopt});
    list.push_back({Id::OpacitySlider, {277, 111, 165, 39}, true, std::nullopt});
    list.push_back({Id::Wheels, {466, 116, 92, 30}, true, std::nullopt});
    list.push_back({Id::Guides, {570, 116, 100, 30}, true, std::nullopt});
    list.push_back({Id::FramePiece, {714, 116, 176, 30}, s.Selected, std::nullopt});
    for (int v = 0; v < static_cast<int>(Views.size()); ++v)
        list.push_back({Id::FirstView + v, ViewButton(v), true, std::nullopt});
    return list;
}

std::vector<int> InteriorEditing::FocusOrder(const std::vector<InteriorControl>& controls)
{
    std::vector<int> ids;
    // Keeps the order of Controls, so moving an entry there also moves it in the focus order.
    for (const InteriorControl& control : controls)
        if (control.Enabled) ids.push_back(control.Id);
    return ids;
}

} // namespace kitmoor

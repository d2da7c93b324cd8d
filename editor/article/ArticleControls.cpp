/*
 * Locates the studio's controls and turns presses and typed characters into field values. Control
 * finds a rectangle by name, and RowPart splits a press on a field row into step buttons, slider
 * or typed entry. Stepped, Slid and Parse are three ways to a new float, which Number turns into a
 * JSON number. The functions work on their arguments alone and keep no state between calls.
 */
#include "editor/article/ArticleControls.h"

#include "editor/vehicle/TypedText.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kitmoor {

namespace {

// Some rectangles overlap or coincide, such as "loop" and "advanced", so a position alone does not
// identify a control; the caller has to know which name applies.
constexpr std::array<std::pair<std::string_view, Rectangle>, 22> Named{{
    {"back", {18, 32, 151, 34}},          {"name", {192, 34, 440, 33}},
    {"save", {934, 25, 310, 44}},         {"drive", {626, 640, 270, 38}},
    {"review", {18, 646, 598, 30}},       {"speed", {18, 601, 148, 30}},
    {"step", {176, 601, 148, 30}},        {"solo", {334, 601, 180, 30}},
    {"frameEffect", {524, 601, 180, 30}}, {"engineSpeed", {18, 601, 230, 30}},
    {"engineBoost", {258, 601, 200, 30}}, {"play", {18, 703, 166, 40}},
    {"restart", {194, 703, 136, 40}},     {"context", {340, 703, 176, 40}},
    {"audio", {526, 703, 190, 40}},       {"frame", {726, 703, 170, 40}},
    {"undo", {926, 699, 73, 31}},         {"redo", {1007, 699, 73, 31}},
    {"discard", {1088, 699, 74, 31}},     {"archive", {1170, 699, 74, 31}},
    {"advanced", {926, 740, 318, 36}},    {"loop", {926, 740, 318, 36}},
}};

// Backspace falls in the first range, so Type has to handle it before this test.
bool Ignored(char32_t c) { return c <= 31 || (c >= 127 && c <= 159) || !TypedText::Scalar(c); }

} // namespace

Rectangle ArticleControls::Control(std::string_view name, std::span<const std::string> tools)
{
    const auto tool = std::find(tools.begin(), tools.end(), name);
    if (tool != tools.end()) return Tool(static_cast<int>(tool - tools.begin()));
    for (const auto& [key, bounds] : Named) {
        if (key == name) return bounds;
    }
    return Rectangle::Empty;
}

ArticleRowPart ArticleValues::RowPart(float x, float y, int top)
{
    using C = ArticleControls;
    // The buttons take only the top 18 units at the right. For a row at 270, (1200, 280) is Minus,
    // (1000, 300) is Slider and (1000, 280) is Entry.
    if (y < static_cast<float>(top + C::StepButtonsHeight) && x >= static_cast<float>(C::StepButtonsLeft)) {
        return x < static_cast<float>(C::PlusButtonLeft) ? ArticleRowPart::Minus : ArticleRowPart::Plus;
    }
    if (x < static_cast<float>(C::SliderRight) && y >= static_cast<float>(top + C::SliderBandTop)) {
        return ArticleRowPart::Slider;
    }
    return ArticleRowPart::Entry;
}

void ArticleValues::Type(std::string& text, bool& replaceOnType, char32_t character)
{
    if (character == Backspace) {
        if (replaceOnType || text.empty()) {
            text.clear();
        } else {
            TypedText::RemoveLast(text);
        }
        replaceOnType = false;
        return;
    }
    if (Ignored(character) || Text::Length(text) + TypedText::Units(character) > MaxTextUnits) return;
    if (replaceOnType) text.clear();
    replaceOnType = false;
    TypedText::Append(text, character);
}

std::optional<float> ArticleValues::Parse(std::string_view text, const ArticleField& field)
{
    std::string invariant(text);
    // A comma is read as a decimal point, not as a thousands mark, so "1,500" means 1.5.
    std::replace(invariant.begin(), invariant.end(), ',', '.');
    const std::optional<float> value = Numbers::TryParseFloat(invariant);
    // NaN would slip past both range comparisons, since each is false for it, so the finite test
    // is needed.
    if (!value || !std::isfinite(*value) || *value < field.Min || *value > field.Max) return std::nullopt;
    return value;
}

std::string ArticleValues::RangeMessage(const ArticleField& field, const Culture& culture)
{
    return "Valor entre " + Numbers::RoundTrip(field.Min, culture) + " y " + Numbers::RoundTrip(field.Max, culture);
}

float ArticleValues::Stepped(float value, const ArticleField& field, bool plus)
{
    // Rounding stops float error from building up over repeated presses; clamping comes second
    // because rounding may carry the value past a bound.
    const float moved = Numbers::Round(plus ? value + field.Step : value - field.Step, 4);
    return std::clamp(moved, field.Min, field.Max);
}

float ArticleValues::Slid(float x, const ArticleField& field)
{
    // The press band runs to 1123 but the track ends at 938 + 169 = 1107, so presses beyond that
    // give t = 1.
    const float t = std::clamp((x - ArticleControls::SliderLeft) / ArticleControls::SliderWidth, 0.0f, 1.0f);
    const float value = field.Min + t * (field.Max - field.Min);
    return field.Step >= 1.0f ? Numbers::Round(value) : Numbers::Round(value, 3);
}

JsonPtr ArticleValues::Number(float value, const ArticleField& field)
{
    if (field.Step >= 1.0f) return JsonNode::Number(Numbers::SaturateToInt32(Numbers::Round(value)));
    return JsonNode::Number(value);
}

float ArticleValues::ThumbnailBurstStep(const JsonNode* emitters)
{
    constexpr float DefaultLife = 0.55f;
    constexpr float Share = 0.2f;
    float shortest = DefaultLife;
    // The flag keeps the default from competing with real layers: lives of 0.8 and 1.2 give 0.8,
    // not 0.55, and a step of 0.16.
    bool first = true;
    if (emitters != nullptr && emitters->IsArray()) {
        for (const JsonPtr& emitter : emitters->Items()) {
            if (!emitter || !emitter->IsObject()) continue;
            const float life = ArticleKinds::F(emitter.get(), "life", DefaultLife);
            shortest = first ? life : std::min(shortest, life);
            first = false;
        }
    }
    return Share * shortest;
}

} // namespace kitmoor

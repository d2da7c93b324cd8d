#pragma once

#include "framework/math/Rectangle.h"
#include "shared/catalog/ArticleField.h"
#include "support/Culture.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kitmoor {

// The article studio's controls in the 1280 x 800 interface space: one table that the studio's
// hit tests and its drawing both read. Presses are tested against these rectangles whether or not
// the control is drawn at that moment; the studio's dispatch decides what a press does.
struct ArticleControls {
    // A tool of the top row gets the rectangle of its position in tools; any other name gets its
    // rectangle from the fixed table; an unknown name, or a tool the kind leaves out, gets the
    // empty rectangle, which no press hits.
    static Rectangle Control(std::string_view name, std::span<const std::string> tools);
    static Rectangle Tool(int index) { return {18 + 177 * index, 96, 167, 36}; }

    // The layer row of the Effects tab.
    static constexpr Rectangle ChooseLayer{926, 224, 75, 28};
    static constexpr Rectangle AddLayer{1006, 224, 75, 28};
    static constexpr Rectangle RemoveLayer{1086, 224, 75, 28};
    static constexpr Rectangle LayerDesign{1166, 224, 78, 28};
    static constexpr Rectangle AudioSource{926, 224, 318, 28};

    // The Data tab's form.
    static constexpr Rectangle Description{928, 234, 314, 48};
    static constexpr Rectangle Rarity{928, 293, 152, 36};
    static constexpr Rectangle Status{1090, 293, 152, 36};
    static constexpr Rectangle Price{928, 340, 314, 36};
    static constexpr Rectangle Acquisition{928, 384, 314, 32};
    static Rectangle LinkRow(int index) { return {928, 424 + 31 * index, 314, 28}; }

    // The two overlays.
    static constexpr Rectangle EntryCancel{502, 460, 228, 42};
    static constexpr Rectangle EntryApply{752, 460, 228, 42};
    static constexpr Rectangle ArchiveCancel{340, 430, 220, 48};
    static constexpr Rectangle ArchiveConfirm{655, 430, 220, 48};

    // The field list, its scroll bar and the parts of a row.
    static constexpr Rectangle FieldList{926, 270, 318, 404};
    static constexpr Rectangle ScrollHit{1248, 270, 15, 404};
    static constexpr Rectangle Scene{0, 146, 914, 441};
    static Rectangle FieldRow(int top) { return {928, top, 314, 55}; }
    static constexpr int RowHeight = 59;
    static constexpr int StepButtonsLeft = 1190;
    static constexpr int PlusButtonLeft = 1216;
    static constexpr int StepButtonsHeight = 18;
    static constexpr int SliderRight = 1123;
    static constexpr int SliderBandTop = 28;
    static constexpr float SliderLeft = 938.0f;
    static constexpr float SliderWidth = 169.0f;
};

// What a part of a field row does with a press at (x, y) on a row whose top is at top.
enum class ArticleRowPart : int { Minus, Plus, Slider, Entry };

// The rules of the studio's typed values and field edits; nothing here draws or edits an article.
struct ArticleValues {
    static constexpr std::size_t MaxTextUnits = 400;
    static constexpr char32_t Backspace = 8;

    static ArticleRowPart RowPart(float x, float y, int top);

    // One typed character into the open entry: Backspace clears a pending replacement or an empty
    // text and otherwise removes the last character; control characters are ignored, and so is
    // every character while the text is full (checked before a pending replacement happens).
    static void Type(std::string& text, bool& replaceOnType, char32_t character);

    // The typed value of a numeric field, read with either decimal separator; none when it does
    // not parse, is not finite or lies outside the field's range.
    static std::optional<float> Parse(std::string_view text, const ArticleField& field);
    // "Valor entre 0 y 2", the bounds in the culture's default float text.
    static std::string RangeMessage(const ArticleField& field, const Culture& culture = Culture::Current());
    // The value one step button gives: rounded to 4 decimals and kept inside the range.
    static float Stepped(float value, const ArticleField& field, bool plus);
    // The value under x on a row's slider track.
    static float Slid(float x, const ArticleField& field);
    // The JSON number a typed or slid value is written as: a whole number for fields whose step
    // is 1 or more.
    static JsonPtr Number(float value, const ArticleField& field);

    // How far an explosion's thumbnail burst has run: a fifth of the shortest layer life, each
    // life read with its default.
    static float ThumbnailBurstStep(const JsonNode* emitters);
};

} // namespace kitmoor

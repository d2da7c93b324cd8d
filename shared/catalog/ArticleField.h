#pragma once

#include <string>

namespace kitmoor {

// One editable numeric member of an article object: its key, the control's label and the range,
// default and step of its value. The label is also the subject of the range message.
struct ArticleField {
    std::string Key;
    std::string Label;
    float Min = 0.0f;
    float Max = 0.0f;
    float Default = 0.0f;
    float Step = 0.0f;

    ArticleField() = default;
    ArticleField(std::string key, std::string label, float min, float max, float defaultValue, float step);

    // "ArticleField { Key = scale, Label = ESCALA, Min = 0.01, Max = 5, Default = 1, Step = 0.01 }"
    std::string ToString() const;
    bool operator==(const ArticleField& other) const;
};

} // namespace kitmoor

#pragma once

#include "shared/catalog/ArticleField.h"

#include <string>
#include <string_view>

namespace kitmoor {

// Units, keyboard steps, labels and help lines of the numeric fields of both studios: the car's 34
// calibration parameters by index, and the article fields by key and studio tab. Pure functions.
struct EditorParameter {
    // Article studio tabs that change a field's meaning; every other tab number counts as neither.
    enum Tab : int { EffectsTab = 1, AudioTab = 2 };

    static std::string_view VehicleUnit(int parameter);
    static float VehicleStep(int parameter, bool fine);

    static std::string_view Unit(const ArticleField& field, int tab);
    // Empty for 0-to-1 fields, whose printed range already says so.
    static std::string_view RangeUnit(const ArticleField& field, int tab);
    static std::string Label(const ArticleField& field, int tab);
    // One step up or down, kept to four decimals and to the field's range. A field whose minimum
    // exceeds its maximum is an InvalidArgumentError.
    static float Step(const ArticleField& field, int direction, bool fine, float current);
    static std::string_view Help(const ArticleField& field, int tab);
};

} // namespace kitmoor

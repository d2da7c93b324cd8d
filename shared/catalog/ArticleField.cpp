/*
 * Builds, prints and compares the description of one numeric control. Printing and equality both
 * walk the same six members, with the floats going through RecordValues and the strings used
 * directly, so a member added to the type must be added to both by hand.
 */
#include "shared/catalog/ArticleField.h"

#include "shared/catalog/RecordValues.h"

#include <utility>

namespace kitmoor {

ArticleField::ArticleField(std::string key, std::string label, float min, float max, float defaultValue, float step)
    : Key(std::move(key)), Label(std::move(label)), Min(min), Max(max), Default(defaultValue), Step(step)
{
}

std::string ArticleField::ToString() const
{
    return "ArticleField { Key = " + Key + ", Label = " + Label + ", Min = " + RecordValues::Text(Min) +
           ", Max = " + RecordValues::Text(Max) + ", Default = " + RecordValues::Text(Default) +
           ", Step = " + RecordValues::Text(Step) + " }";
}

bool ArticleField::operator==(const ArticleField& other) const
{
    return Key == other.Key && Label == other.Label && RecordValues::Same(Min, other.Min) &&
           RecordValues::Same(Max, other.Max) && RecordValues::Same(Default, other.Default) &&
           RecordValues::Same(Step, other.Step);
}

} // namespace kitmoor

#pragma once

#include <string>

namespace kitmoor {

// One option of a choice list: its label and an optional line under it.
struct UiChoice {
    std::string Label;
    std::string Description;

    bool operator==(const UiChoice&) const = default;
    std::string ToString() const { return "UiChoice { Label = " + Label + ", Description = " + Description + " }"; }
};

} // namespace kitmoor

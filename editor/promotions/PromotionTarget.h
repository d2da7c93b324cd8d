#pragma once

#include <string>

namespace kitmoor {

// A catalog item the author may pick as the target of a shop-item card.
struct PromotionTarget {
    std::string Id;
    std::string Name;
    // The article kind, or "vehicle" for a car.
    std::string Kind;
    // The car is sold through the body-options purchase model.
    bool BodyOnly = false;

    bool operator==(const PromotionTarget&) const = default;

    // "PromotionTarget { Id = …, Name = …, Kind = …, BodyOnly = True }".
    std::string ToString() const;
};

} // namespace kitmoor

/*
 * Renders a card target as one line of text, its flag written True or False.
 */
#include "editor/promotions/PromotionTarget.h"

namespace kitmoor {

std::string PromotionTarget::ToString() const
{
    return "PromotionTarget { Id = " + Id + ", Name = " + Name + ", Kind = " + Kind +
           ", BodyOnly = " + (BodyOnly ? "True" : "False") + " }";
}

} // namespace kitmoor

/*
 * Prints Point and Rectangle as brace-wrapped text; the integers go through std::to_string, so no
 * digit grouping is added.
 */
#include "framework/math/Point.h"
#include "framework/math/Rectangle.h"

#include <string>

namespace kitmoor {

std::string Point::ToString() const { return "{X:" + std::to_string(X) + " Y:" + std::to_string(Y) + "}"; }

std::string Rectangle::ToString() const
{
    return "{X:" + std::to_string(X) + " Y:" + std::to_string(Y) + " Width:" + std::to_string(Width) +
           " Height:" + std::to_string(Height) + "}";
}

} // namespace kitmoor

/*
 * Formats a colour as text; std::to_string promotes each byte to int, printing digits.
 */
#include "framework/math/Color.h"

#include <string>

namespace kitmoor {

std::string Color::ToString() const
{
    return "{R:" + std::to_string(R) + " G:" + std::to_string(G) + " B:" + std::to_string(B) +
           " A:" + std::to_string(A) + "}";
}

} // namespace kitmoor

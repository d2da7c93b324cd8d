#include "framework/math/Color.h"

#include "framework/math/MathHelper.h"

#include <string>

namespace kitmoor {

Color Color::Lerp(Color value1, Color value2, float amount)
{
    amount = MathHelper::Clamp(amount, 0.0f, 1.0f);
    return {Truncate(MathHelper::Lerp(value1.R, value2.R, amount)), Truncate(MathHelper::Lerp(value1.G, value2.G, amount)),
            Truncate(MathHelper::Lerp(value1.B, value2.B, amount)), Truncate(MathHelper::Lerp(value1.A, value2.A, amount))};
}

std::string Color::ToString() const
{
    return "{R:" + std::to_string(R) + " G:" + std::to_string(G) + " B:" + std::to_string(B) +
           " A:" + std::to_string(A) + "}";
}

} // namespace kitmoor

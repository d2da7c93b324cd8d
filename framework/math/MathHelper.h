#pragma once

#include <cmath>

namespace kitmoor {

// Scalar helpers of the game framework, in single precision.
struct MathHelper {
    // The double constants narrowed to float, as the framework defines them.
    static constexpr float E = 2.71828175f;
    static constexpr float Log10E = 0.4342945f;
    static constexpr float Log2E = 1.442695f;
    static constexpr float Pi = 3.14159274f;
    static constexpr float TwoPi = 6.28318548f;
    static constexpr float PiOver2 = 1.57079637f;
    static constexpr float PiOver4 = 0.785398185f;

    static constexpr float Clamp(float value, float min, float max)
    {
        value = value > max ? max : value;
        return value < min ? min : value;
    }
    static constexpr int Clamp(int value, int min, int max)
    {
        value = value > max ? max : value;
        return value < min ? min : value;
    }

    static constexpr float Lerp(float value1, float value2, float amount) { return value1 + (value2 - value1) * amount; }
    // Exact at both ends, at the price of one more multiply.
    static constexpr float LerpPrecise(float value1, float value2, float amount)
    {
        return (1.0f - amount) * value1 + value2 * amount;
    }

    static constexpr float Min(float value1, float value2) { return value1 < value2 ? value1 : value2; }
    static constexpr float Max(float value1, float value2) { return value1 > value2 ? value1 : value2; }
    static constexpr int Min(int value1, int value2) { return value1 < value2 ? value1 : value2; }
    static constexpr int Max(int value1, int value2) { return value1 > value2 ? value1 : value2; }

    static float Distance(float value1, float value2) { return std::fabs(value1 - value2); }

    // The factor is a double, so the product is formed in double and narrowed once.
    static constexpr float ToRadians(float degrees) { return static_cast<float>(degrees * 0.017453292519943295); }
    static constexpr float ToDegrees(float radians) { return static_cast<float>(radians * 57.29577951308232); }

    // Into (−π, π].
    static float WrapAngle(float angle)
    {
        if (angle > -Pi && angle <= Pi) return angle;
        angle = std::fmod(angle, TwoPi);
        if (angle <= -Pi) return angle + TwoPi;
        if (angle > Pi) return angle - TwoPi;
        return angle;
    }

    static constexpr bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
};

} // namespace kitmoor

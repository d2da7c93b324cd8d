/*
 * Builds rotations from angles, an axis or a matrix, and blends two rotations. Apart from the
 * matrix case, the builders work on half angles, since a unit quaternion holds the axis times the
 * sine of half the angle in X, Y, Z and the cosine in W. Matrix input is read in the same
 * row-vector layout that RotationRows produces. Both blends use the sign of Dot to pick the
 * shorter way round.
 */
#include "framework/math/Quaternion.h"

#include "framework/math/Matrix.h"

#include <cmath>

namespace kitmoor {

namespace {

float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }

} // namespace

// A yaw of π with no pitch or roll gives sy = 1 and cy near 0, so the result is about {0, 1, 0,
// 0}.
Quaternion Quaternion::CreateFromYawPitchRoll(float yaw, float pitch, float roll)
{
    const float halfRoll = roll * 0.5f;
    const float sr = Sin(halfRoll);
    const float cr = Cos(halfRoll);
    const float halfPitch = pitch * 0.5f;
    const float sp = Sin(halfPitch);
    const float cp = Cos(halfPitch);
    const float halfYaw = yaw * 0.5f;
    const float sy = Sin(halfYaw);
    const float cy = Cos(halfYaw);
    // yaw × pitch × roll written out.
    return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
            cy * cp * cr + sy * sp * sr};
}

Quaternion Quaternion::CreateFromAxisAngle(Vector3 axis, float angle)
{
    const float half = angle * 0.5f;
    const float s = Sin(half);
    return {axis.X * s, axis.Y * s, axis.Z * s, Cos(half)};
}

Quaternion Quaternion::CreateFromRotationMatrix(const Matrix& m)
{
    // Pivot on the largest of w, x, y, z so the square root never goes near zero.
    const float trace = m.M11 + m.M22 + m.M33;
    if (trace > 0.0f) {
        // For a unit quaternion trace + 1 equals 4W², so root is 2|W|. The identity has trace 3,
        // hence root 2, half 0.25 and W = 1.
        const float root = std::sqrt(trace + 1.0f);
        const float half = 0.5f / root;
        return {(m.M23 - m.M32) * half, (m.M31 - m.M13) * half, (m.M12 - m.M21) * half, root * 0.5f};
    }
    // With trace at or below 0, W² is at most 1/4, so the largest of X², Y², Z² is at least 1/4
    // and root stays near 1 or above. A half turn about X has M11 = 1 and M22 = M33 = -1, giving
    // root 2 and X = 1.
    if (m.M11 >= m.M22 && m.M11 >= m.M33) {
        const float root = std::sqrt(1.0f + m.M11 - m.M22 - m.M33);
        const float half = 0.5f / root;
        return {0.5f * root, (m.M12 + m.M21) * half, (m.M13 + m.M31) * half, (m.M23 - m.M32) * half};
    }
    if (m.M22 > m.M33) {
        const float root = std::sqrt(1.0f + m.M22 - m.M11 - m.M33);
        const float half = 0.5f / root;
        return {(m.M21 + m.M12) * half, 0.5f * root, (m.M32 + m.M23) * half, (m.M31 - m.M13) * half};
    }
    const float root = std::sqrt(1.0f + m.M33 - m.M11 - m.M22);
    const float half = 0.5f / root;
    return {(m.M31 + m.M13) * half, (m.M32 + m.M23) * half, 0.5f * root, (m.M12 - m.M21) * half};
}

Quaternion Quaternion::Slerp(Quaternion from, Quaternion to, float amount)
{
    float cosine = Dot(from, to);
    // q and −q are the same rotation: blend toward whichever is nearer.
    const bool flip = cosine < 0.0f;
    if (flip) cosine = -cosine;
    float weightFrom;
    float weightTo;
    // Close inputs would divide by a sine near zero. A cosine rounded to just above 1 also lands
    // here, which keeps it away from acos and a NaN.
    if (cosine > 0.999999f) {
        weightFrom = 1.0f - amount;
        weightTo = flip ? -amount : amount;
    } else {
        const float angle = static_cast<float>(std::acos(static_cast<double>(cosine)));
        const float inverseSine = static_cast<float>(1.0 / std::sin(static_cast<double>(angle)));
        // For inputs at right angles and amount 0.5, both weights are sin(π/4) / 1, about 0.707.
        weightFrom = Sin((1.0f - amount) * angle) * inverseSine;
        const float sine = Sin(amount * angle);
        weightTo = flip ? -sine * inverseSine : sine * inverseSine;
    }
    return {weightFrom * from.X + weightTo * to.X, weightFrom * from.Y + weightTo * to.Y,
            weightFrom * from.Z + weightTo * to.Z, weightFrom * from.W + weightTo * to.W};
}

Quaternion Quaternion::Lerp(Quaternion from, Quaternion to, float amount)
{
    const float keep = 1.0f - amount;
    Quaternion result;
    if (Dot(from, to) >= 0.0f) {
        result = {keep * from.X + amount * to.X, keep * from.Y + amount * to.Y, keep * from.Z + amount * to.Z,
                  keep * from.W + amount * to.W};
    } else {
        result = {keep * from.X - amount * to.X, keep * from.Y - amount * to.Y, keep * from.Z - amount * to.Z,
                  keep * from.W - amount * to.W};
    }
    // A straight blend cuts inside the unit sphere: halfway between perpendicular unit inputs the
    // length is about 0.707.
    result.Normalize();
    return result;
}

} // namespace kitmoor

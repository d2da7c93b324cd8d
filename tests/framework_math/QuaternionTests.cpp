/*
 * Checks quaternion algebra against the matrix side of the library, so that both describe the same
 * rotations. The key difference is order: a quaternion product applies its right factor first, a
 * matrix product its left one. Because q and -q are one rotation, tests either align signs before
 * comparing or require the blends to choose the shorter way themselves. Exact comparisons mark
 * places where the precise sequence of float operations is part of the contract.
 */
#include "framework/math/MathHelper.h"
#include "framework/math/Matrix.h"
#include "framework/math/Quaternion.h"
#include "tests/framework_math/MathAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kitmoor {
namespace {

using testing::Near;

// The angle is in radians, and a positive one turns Z towards X.
Quaternion AboutY(float angle) { return Quaternion::CreateFromAxisAngle(Vector3::UnitY, angle); }

TEST(QuaternionTest, ProductAppliesTheRightFactorFirst)
{
    const Quaternion yaw = AboutY(MathHelper::PiOver2);
    const Quaternion pitch = Quaternion::CreateFromAxisAngle(Vector3::UnitX, MathHelper::PiOver2);
    // pitch turns Y to Z, then yaw turns Z to X.
    EXPECT_TRUE(Near(Vector3::Transform(Vector3::UnitY, yaw * pitch), Vector3::UnitX));
    // yaw leaves Y alone, then pitch turns it to Z.
    EXPECT_TRUE(Near(Vector3::Transform(Vector3::UnitY, pitch * yaw), Vector3::UnitZ));
    // Concatenate takes its arguments in the order they are applied, the reverse of the product.
    EXPECT_EQ(Quaternion::Concatenate(pitch, yaw), yaw * pitch);
    // The same rotation as matrices has the factors the other way round.
    EXPECT_TRUE(Near(Matrix::CreateFromQuaternion(yaw * pitch),
                     Matrix::CreateFromQuaternion(pitch) * Matrix::CreateFromQuaternion(yaw)));
    EXPECT_EQ(yaw * Quaternion::Identity, yaw);
    EXPECT_EQ(Quaternion::Identity * yaw, yaw);
}

TEST(QuaternionTest, HamiltonProductOfBasisUnits)
{
    // Components are passed as X, Y, Z, W with the scalar last, so minusOne is the real number -1.
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0), minusOne(0, 0, 0, -1);
    EXPECT_EQ(i * j, k);
    EXPECT_EQ(j * k, i);
    EXPECT_EQ(k * i, j);
    // Swapping two different units flips the sign, which fixes the handedness of the product.
    EXPECT_EQ(j * i, -k);
    EXPECT_EQ(i * i, minusOne);
}

TEST(QuaternionTest, ConstructorsAgreeWithTheirMatrices)
{
    const float yaw = 0.8f, pitch = -0.4f, roll = 2.2f;
    const Quaternion q = Quaternion::CreateFromYawPitchRoll(yaw, pitch, roll);
    // As matrices, roll is written first; the quaternion check after it writes roll last for the
    // same effect.
    EXPECT_TRUE(Near(Matrix::CreateFromQuaternion(q),
                     Matrix::CreateRotationZ(roll) * Matrix::CreateRotationX(pitch) * Matrix::CreateRotationY(yaw)));
    EXPECT_TRUE(Near(q, AboutY(yaw) * Quaternion::CreateFromAxisAngle(Vector3::UnitX, pitch) *
                            Quaternion::CreateFromAxisAngle(Vector3::UnitZ, roll)));
    EXPECT_NEAR(q.Length(), 1.0f, 1e-6f);

    const Vector3 axis = Vector3::Normalize({1, 2, -3});
    EXPECT_TRUE(Near(Matrix::CreateFromQuaternion(Quaternion::CreateFromAxisAngle(axis, 1.1f)),
                     Matrix::CreateFromAxisAngle(axis, 1.1f)));
    const Quaternion half = AboutY(MathHelper::Pi);
    // The half angle goes through cos in double. PiOver2 as a float is slightly above pi / 2, so W
    // is about -4.4e-8 and not zero; comparing with 0 would fail.
    EXPECT_EQ(half.W, static_cast<float>(std::cos(static_cast<double>(MathHelper::PiOver2))));
}

TEST(QuaternionTest, FromRotationMatrixRoundTripsEveryPivot)
{
    // One rotation per branch: trace positive, and x, y or z the largest.
    const Quaternion cases[] = {
        Quaternion::CreateFromYawPitchRoll(0.3f, 0.2f, 0.1f),
        Quaternion::CreateFromAxisAngle(Vector3::UnitX, 3.0f),
        Quaternion::CreateFromAxisAngle(Vector3::UnitY, 3.0f),
        Quaternion::CreateFromAxisAngle(Vector3::UnitZ, 3.0f),
        Quaternion::CreateFromAxisAngle(Vector3::Normalize({1, 1, 0}), MathHelper::Pi),
    };
    // A turn of 3 radians has trace 1 + 2 * cos(3), about -0.98, so it cannot use the
    // positive-trace branch. The half turn about (1, 1, 0) has a tie between x and y and must work
    // whichever is picked.
    for (const Quaternion& q : cases) {
        Quaternion back = Quaternion::CreateFromRotationMatrix(Matrix::CreateFromQuaternion(q));
        // The conversion may return either sign of the same rotation.
        if (Quaternion::Dot(back, q) < 0) back = -back;
        EXPECT_TRUE(Near(back, q, 1e-6f)) << q.X << " " << q.Y << " " << q.Z << " " << q.W;
    }
}

TEST(QuaternionTest, SlerpEndsMiddleAndSignFlip)
{
    const Quaternion from = Quaternion::Identity;
    const Quaternion to = AboutY(MathHelper::PiOver2);
    struct Case {
        float amount;
        Quaternion expected;
    };
    const Case cases[] = {
        {0.0f, from}, {0.5f, AboutY(MathHelper::PiOver4)}, {1.0f, to}, {0.25f, AboutY(MathHelper::PiOver4 / 2)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Quaternion::Slerp(from, to, c.amount), c.expected)) << c.amount;
        // −to is the same rotation: the blend takes the short way and lands on the same numbers.
        EXPECT_EQ(Quaternion::Slerp(from, -to, c.amount), Quaternion::Slerp(from, to, c.amount)) << c.amount;
    }

    // Across the hemisphere: 170° to −170° about Y is a 20° step, not 340°.
    const Quaternion a = AboutY(MathHelper::ToRadians(170));
    const Quaternion b = AboutY(MathHelper::ToRadians(-170));
    const Quaternion middle = Quaternion::Slerp(a, b, 0.5f);
    // The short way has its middle at 180 degrees, which sends X to -X. The long way would pass
    // through 0 degrees and leave X where it is.
    EXPECT_TRUE(Near(Vector3::Transform(Vector3::UnitX, middle), -Vector3::UnitX, 1e-6f));
}

TEST(QuaternionTest, SlerpOfNearlyEqualRotationsBlendsLinearly)
{
    const Quaternion from = Quaternion::Identity;
    const Quaternion to = AboutY(1e-4f);
    // Guards the test itself: the two rotations must be close enough to reach the linear branch,
    // where dividing by the sine of a tiny angle would lose precision.
    ASSERT_GT(Quaternion::Dot(from, to), 0.999999f);
    const float t = 0.3f;
    // Plain weighted components with no normalising afterwards, compared exactly.
    const Quaternion linear((1 - t) * from.X + t * to.X, (1 - t) * from.Y + t * to.Y, (1 - t) * from.Z + t * to.Z,
                            (1 - t) * from.W + t * to.W);
    EXPECT_EQ(Quaternion::Slerp(from, to, t), linear);
    // With -to the dot product is negative, so the second weight is subtracted. The expected value
    // repeats that form, and both minus signs cancel to the same blend.
    const Quaternion flipped((1 - t) * from.X - t * -to.X, (1 - t) * from.Y - t * -to.Y,
                             (1 - t) * from.Z - t * -to.Z, (1 - t) * from.W - t * -to.W);
    EXPECT_EQ(Quaternion::Slerp(from, -to, t), flipped);
}

TEST(QuaternionTest, LerpNormalizesAndTakesTheShortWay)
{
    const Quaternion from = Quaternion::Identity;
    const Quaternion to = AboutY(MathHelper::PiOver2);
    const Quaternion middle = Quaternion::Lerp(from, to, 0.5f);
    // Halfway between these two the straight blend is only cos(22.5 degrees), about 0.92, long, so
    // a length of 1 shows that Lerp normalises.
    EXPECT_NEAR(middle.Length(), 1.0f, 1e-6f);
    // At the midpoint both weights are equal, so Lerp meets the true half angle; at other amounts
    // it would only come near it.
    EXPECT_TRUE(Near(middle, AboutY(MathHelper::PiOver4)));
    EXPECT_TRUE(Near(Quaternion::Lerp(from, -to, 0.5f), middle));
}

TEST(QuaternionTest, ConjugateInverseNormalize)
{
    const Quaternion q(1, 2, 3, 4);
    EXPECT_EQ(Quaternion::Conjugate(q), Quaternion(-1, -2, -3, 4));
    Quaternion c = q;
    c.Conjugate();
    EXPECT_EQ(c, Quaternion::Conjugate(q));
    // The squared length is 1 + 4 + 9 + 16 = 30, so q is not a unit. The conjugate alone would
    // give 30 times the identity; the inverse has to divide by 30.
    EXPECT_TRUE(Near(q * Quaternion::Inverse(q), Quaternion::Identity));
    EXPECT_TRUE(Near(Quaternion::Normalize(q), Quaternion(1, 2, 3, 4) * (1.0f / std::sqrt(30.0f))));
    EXPECT_EQ(Quaternion::Dot(q, q), 30.0f);
    EXPECT_EQ(q.LengthSquared(), 30.0f);
}

TEST(QuaternionTest, TransformByQuaternionMatchesItsMatrix)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 500; ++i) {
        Quaternion q(unit(random), unit(random), unit(random), unit(random));
        // Very short quaternions are skipped, since normalising them has little or nothing to
        // divide by.
        if (q.LengthSquared() < 1e-3f) continue;
        q.Normalize();
        const Vector3 v(unit(random), unit(random), unit(random));
        // The direct path and the one through a matrix must agree for unit quaternions, hence the
        // Normalize before it.
        EXPECT_TRUE(Near(Vector3::Transform(v, q), Vector3::Transform(v, Matrix::CreateFromQuaternion(q)), 1e-6f))
            << i;
        // The rotation keeps lengths.
        EXPECT_NEAR(Vector3::Transform(v, q).Length(), v.Length(), 1e-5f) << i;
    }
}

} // namespace
} // namespace kitmoor

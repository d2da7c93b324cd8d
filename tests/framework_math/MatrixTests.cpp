/*
 * Pins the matrix conventions that the rest of the math relies on: row vectors, so the leftmost
 * factor of a product acts first, right-handed axes with the view looking along -Z, and clip depth
 * running from 0 to 1. Builders are compared with hand-worked elements where the result is exact,
 * and through transformed points with a tolerance where trigonometry or square roots round. Later
 * tests feed built matrices into Invert and Decompose and expect the inputs back.
 */
#include "framework/math/MathHelper.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector4.h"
#include "support/Errors.h"
#include "tests/framework_math/MathAssertions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kitmoor {
namespace {

using testing::Near;

TEST(MatrixTest, QuarterTurnsMoveUnitVectorsCounterClockwise)
{
    const float quarter = MathHelper::PiOver2;
    struct Case {
        const char* name;
        Matrix rotation;
        Vector3 input;
        Vector3 expected;
    };
    // The same quarter turn is built by several routes (single axis, axis and angle, quaternion,
    // yaw/pitch/roll), so a sign that differs in one of them shows up by name.
    const Case cases[] = {
        {"X turns Y to Z", Matrix::CreateRotationX(quarter), Vector3::UnitY, Vector3::UnitZ},
        {"X turns Z to -Y", Matrix::CreateRotationX(quarter), Vector3::UnitZ, -Vector3::UnitY},
        {"Y turns Z to X", Matrix::CreateRotationY(quarter), Vector3::UnitZ, Vector3::UnitX},
        {"Y turns X to -Z", Matrix::CreateRotationY(quarter), Vector3::UnitX, -Vector3::UnitZ},
        {"Z turns X to Y", Matrix::CreateRotationZ(quarter), Vector3::UnitX, Vector3::UnitY},
        {"Z turns Y to -X", Matrix::CreateRotationZ(quarter), Vector3::UnitY, -Vector3::UnitX},
        {"axis X", Matrix::CreateFromAxisAngle(Vector3::UnitX, quarter), Vector3::UnitY, Vector3::UnitZ},
        {"axis Y", Matrix::CreateFromAxisAngle(Vector3::UnitY, quarter), Vector3::UnitZ, Vector3::UnitX},
        {"axis Z", Matrix::CreateFromAxisAngle(Vector3::UnitZ, quarter), Vector3::UnitX, Vector3::UnitY},
        {"quaternion Y", Matrix::CreateFromQuaternion(Quaternion::CreateFromAxisAngle(Vector3::UnitY, quarter)),
         Vector3::UnitX, -Vector3::UnitZ},
        {"yaw turns forward to left", Matrix::CreateFromYawPitchRoll(quarter, 0, 0), Vector3::Forward, Vector3::Left},
        {"pitch turns forward to up", Matrix::CreateFromYawPitchRoll(0, quarter, 0), Vector3::Forward, Vector3::Up},
        {"roll turns up to left", Matrix::CreateFromYawPitchRoll(0, 0, quarter), Vector3::Up, Vector3::Left},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Near(Vector3::Transform(c.input, c.rotation), c.expected)) << c.name;
        // A pure rotation has a zero translation row, so points and directions must land in the
        // same place.
        EXPECT_TRUE(Near(Vector3::TransformNormal(c.input, c.rotation), c.expected)) << c.name;
    }
}

TEST(MatrixTest, RotationElementsAreTheNarrowedDoubleTrigonometry)
{
    const float angle = 0.7f;
    // The float argument picks the float overload of cos, whose last bit may differ from the
    // double result narrowed below. That is why c and s are only compared with a tolerance, while
    // the matrices must equal cd and sd exactly.
    const float c = static_cast<float>(std::cos(0.7f));
    const float s = static_cast<float>(std::sin(0.7f));
    const float cd = static_cast<float>(std::cos(static_cast<double>(angle)));
    const float sd = static_cast<float>(std::sin(static_cast<double>(angle)));
    const Matrix x = Matrix::CreateRotationX(angle);
    EXPECT_EQ(x, Matrix(1, 0, 0, 0, 0, cd, sd, 0, 0, -sd, cd, 0, 0, 0, 0, 1));
    // About Y the minus sign sits in the first row, M13, and not in the lower one as for X and Z,
    // because a positive turn takes X to -Z.
    EXPECT_EQ(Matrix::CreateRotationY(angle), Matrix(cd, 0, -sd, 0, 0, 1, 0, 0, sd, 0, cd, 0, 0, 0, 0, 1));
    EXPECT_EQ(Matrix::CreateRotationZ(angle), Matrix(cd, sd, 0, 0, -sd, cd, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    EXPECT_NEAR(c, cd, 1e-6f);
    EXPECT_NEAR(s, sd, 1e-6f);
}

TEST(MatrixTest, YawPitchRollAppliesRollThenPitchThenYaw)
{
    const float yaw = 0.4f, pitch = -0.9f, roll = 1.3f;
    // Row vectors meet the leftmost factor first, so roll stands at the left and yaw at the right.
    // Swapping the factors gives another rotation.
    const Matrix composed =
        Matrix::CreateRotationZ(roll) * Matrix::CreateRotationX(pitch) * Matrix::CreateRotationY(yaw);
    EXPECT_TRUE(Near(Matrix::CreateFromYawPitchRoll(yaw, pitch, roll), composed, 1e-6f));
}

TEST(MatrixTest, RowVectorsComposeScaleRotationTranslationLeftToRight)
{
    const Matrix world = Matrix::CreateScale(2.0f) * Matrix::CreateRotationY(MathHelper::PiOver2) *
                         Matrix::CreateTranslation(10, 20, 30);
    // (1, 0, 0) → scaled (2, 0, 0) → turned (0, 0, -2) → moved.
    EXPECT_TRUE(Near(Vector3::Transform(Vector3::UnitX, world), {10, 20, 28}, 1e-5f));
    // Directions skip the translation row, so only the scale and the turn remain.
    EXPECT_TRUE(Near(Vector3::TransformNormal(Vector3::UnitX, world), {0, 0, -2}, 1e-6f));
    EXPECT_EQ(world.Translation(), Vector3(10, 20, 30));
    EXPECT_EQ(Matrix::CreateScale(1, 2, 3), Matrix::CreateScale(Vector3(1, 2, 3)));
    // The uniform scale leaves M44 at 1; scaling it too would change W and cancel the effect after
    // a divide.
    EXPECT_EQ(Matrix::CreateScale(4), Matrix(4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
}

TEST(MatrixTest, LookAtFromKnownEyes)
{
    const Matrix fromFront = Matrix::CreateLookAt({0, 0, 5}, Vector3::Zero, Vector3::Up);
    // An eye on +Z looking at the origin already faces along -Z, so the view has no rotation and
    // just moves the world back by 5.
    EXPECT_EQ(fromFront, Matrix::CreateTranslation(0, 0, -5));

    // From +X: the world's −Z becomes the camera's right.
    const Matrix fromSide = Matrix::CreateLookAt({3, 0, 0}, Vector3::Zero, Vector3::Up);
    // The columns hold the camera axes: right (0, 0, -1), up (0, 1, 0), backward (1, 0, 0). The
    // last row is minus the dot product of the eye with each axis, here -(3 * 1) = -3 for the
    // third.
    EXPECT_EQ(fromSide, Matrix(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, -3, 1));
    EXPECT_TRUE(Near(Vector3::Transform(Vector3::Zero, fromSide), {0, 0, -3}));
    EXPECT_TRUE(Near(Vector3::Transform({3, 0, 0}, fromSide), Vector3::Zero));
    EXPECT_TRUE(Near(Vector3::Transform({0, 0, -1}, fromSide), {1, 0, -3}));

    // An eye off every axis checks the general case: the target must lie straight ahead at minus
    // its distance, and the eye at the origin.
    const Vector3 eye(3, 2.7f, -3.5f);
    const Vector3 target(0, 0.65f, 0);
    const Matrix view = Matrix::CreateLookAt(eye, target, Vector3::Up);
    const Vector3 seen = Vector3::Transform(target, view);
    EXPECT_TRUE(Near(seen, {0, 0, -Vector3::Distance(eye, target)}, 1e-5f));
    EXPECT_TRUE(Near(Vector3::Transform(eye, view), Vector3::Zero, 1e-5f));
    // A determinant of 1 shows that the view neither scales nor mirrors.
    EXPECT_NEAR(view.Determinant(), 1.0f, 1e-5f);
}

TEST(MatrixTest, PerspectiveMapsNearToZeroAndFarToOne)
{
    const Matrix projection = Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver2, 2.0f, 1.0f, 11.0f);
    // A 90 degree field of view gives 1 / tan(45 degrees) = 1 for M22, and the aspect ratio 2
    // halves it for M11. Depth uses far / (near - far) = 11 / -10 for M33, and that times near for
    // M43, equal here because near is 1.
    EXPECT_EQ(projection, Matrix(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 11.0f / -10.0f, -1, 0, 0, 11.0f / -10.0f, 0));
    struct Case {
        Vector3 view;
        Vector3 ndc;
    };
    // Near and far centres, then two opposite corners. For z = -11 the clip depth is -11 * -1.1 -
    // 1.1 = 11 and W is 11, so the divide gives 1.
    const Case cases[] = {
        {{0, 0, -1}, {0, 0, 0}},
        {{0, 0, -11}, {0, 0, 1}},
        {{2, 1, -1}, {1, 1, 0}},
        {{-22, -11, -11}, {-1, -1, 1}},
    };
    for (const Case& c : cases) {
        // Vector4 keeps W, which the perspective divide below needs.
        const Vector4 clip = Vector4::Transform(c.view, projection);
        EXPECT_TRUE(Near(Vector3(clip.X, clip.Y, clip.Z) / clip.W, c.ndc, 1e-6f));
        // M34 is -1, so W is the distance in front of the camera.
        EXPECT_FLOAT_EQ(clip.W, -c.view.Z);
    }
}

TEST(MatrixTest, PerspectiveRejectsImpossibleVolumes)
{
    struct Case {
        float fieldOfView, nearPlane, farPlane;
    };
    // Covers both ends of the open range (0, Pi) for the angle, near planes at or below zero, and
    // far planes at zero, equal to near or before it. NAN compares false with everything, so a
    // plain "too small or too large" test would let it through.
    const Case cases[] = {
        {0.0f, 1, 10}, {MathHelper::Pi, 1, 10}, {-0.5f, 1, 10}, {1, 0, 10}, {1, -1, 10},
        {1, 1, 0}, {1, 10, 10}, {1, 10, 5}, {NAN, 1, 10},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Matrix::CreatePerspectiveFieldOfView(c.fieldOfView, 1.0f, c.nearPlane, c.farPlane),
                     InvalidArgumentError)
            << c.fieldOfView << " " << c.nearPlane << " " << c.farPlane;
}

TEST(MatrixTest, OrthographicVolumes)
{
    // Depth from 1 to 3 gives M33 = 1 / (1 - 3) = -0.5 and M43 = 1 / (1 - 3) = -0.5: z = -1 maps
    // to 0 and z = -3 to 1.
    EXPECT_EQ(Matrix::CreateOrthographic(4, 2, 1, 3), Matrix(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.5f, 0, 0, 0, -0.5f, 1));
    EXPECT_EQ(Matrix::CreateOrthographicOffCenter(0, 4, 0, 2, 0, 1),
              Matrix(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1));
    // Passing a bottom of 800 and a top of 0 flips Y, so pixel (0, 0) is the upper left corner
    // (-1, 1) and Y grows downwards.
    const Matrix pixels = Matrix::CreateOrthographicOffCenter(0, 1280, 800, 0, 0, 1);
    EXPECT_TRUE(Near(Vector3::Transform({0, 0, 0}, pixels), {-1, 1, 0}));
    EXPECT_TRUE(Near(Vector3::Transform({1280, 800, 0}, pixels), {1, -1, 0}));
}

TEST(MatrixTest, WorldAndDirectionAccessors)
{
    // Forward and up have lengths 2 and 3 and must be normalised; once they are, they are the
    // default axes and only the translation is left.
    const Matrix world = Matrix::CreateWorld({1, 2, 3}, {0, 0, -2}, {0, 3, 0});
    EXPECT_EQ(world, Matrix::CreateTranslation(1, 2, 3));
    const Matrix turned = Matrix::CreateWorld(Vector3::Zero, Vector3::Right, Vector3::Up);
    EXPECT_TRUE(Near(turned.Forward(), Vector3::Right));
    EXPECT_TRUE(Near(turned.Up(), Vector3::Up));
    // Right is forward cross up: (1, 0, 0) x (0, 1, 0) = (0, 0, 1), which is Backward.
    EXPECT_TRUE(Near(turned.Right(), Vector3::Backward));
    EXPECT_EQ(turned.Backward(), -turned.Forward());
    EXPECT_EQ(turned.Left(), -turned.Right());
    EXPECT_EQ(turned.Down(), -turned.Up());

    Matrix m = Matrix::Identity;
    m.Translation({4, 5, 6});
    // The third row stores backward, so setting forward to (0, 1, 0) has to write -1 into M32.
    m.Forward({0, 1, 0});
    EXPECT_EQ(m.M41, 4.0f);
    EXPECT_EQ(m.M43, 6.0f);
    EXPECT_EQ(m.M32, -1.0f);
}

TEST(MatrixTest, DeterminantTransposeAndArithmetic)
{
    // The first and third rows add up to twice the second, so this matrix is singular and its
    // determinant is 0.
    const Matrix m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    EXPECT_EQ(Matrix::CreateScale(2, 3, 4).Determinant(), 24.0f);
    EXPECT_EQ(m.Determinant(), 0.0f);
    EXPECT_EQ(Matrix::CreateRotationX(1.0f).Determinant() > 0.999f, true);
    EXPECT_EQ(Matrix::Transpose(m), Matrix(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
    EXPECT_EQ(m * Matrix::Identity, m);
    EXPECT_EQ(Matrix::Identity * m, m);
    EXPECT_EQ((m * 2.0f).M34, 24.0f);
    // Whole numbers this small are exact in float, so the sums can be compared without a
    // tolerance.
    EXPECT_EQ((m + m) - m, m);
    EXPECT_EQ((-m).M11, -1.0f);
    EXPECT_EQ((m * m).M11, 1 * 1 + 2 * 5 + 3 * 9 + 4 * 13);
    // Fourth row times third column: 39 + 98 + 165 + 240 = 542. An entry off the diagonal also
    // catches swapped rows and columns.
    EXPECT_EQ((m * m).M43, 13 * 3 + 14 * 7 + 15 * 11 + 16 * 15);
}

TEST(MatrixTest, InvertTimesOriginalIsIdentityForWellConditionedMatrices)
{
    // A fixed seed repeats the same engine output on each run, so the index printed on failure can
    // be traced again with the same build.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // Scales stay away from zero, which keeps the inverse well conditioned enough for the 1e-5
    // tolerance.
    std::uniform_real_distribution<float> scale(0.5f, 2.0f);
    for (int i = 0; i < 200; ++i) {
        const Matrix m = Matrix::CreateScale(scale(random), scale(random), scale(random)) *
                         Matrix::CreateFromYawPitchRoll(unit(random) * 3, unit(random) * 3, unit(random) * 3) *
                         Matrix::CreateTranslation(unit(random) * 10, unit(random) * 10, unit(random) * 10);
        EXPECT_TRUE(Near(Matrix::Invert(m) * m, Matrix::Identity, 1e-5f)) << i;
        EXPECT_TRUE(Near(m * Matrix::Invert(m), Matrix::Identity, 1e-5f)) << i;
    }
    // A general (projective) matrix too.
    const Matrix projection = Matrix::CreatePerspectiveFieldOfView(0.7f, 1.5f, 0.1f, 50.0f);
    EXPECT_TRUE(Near(Matrix::Invert(projection) * projection, Matrix::Identity, 1e-5f));
    // The singular matrix has no inverse. The call does not throw; a division by the zero
    // determinant leaves infinity or NaN, and the check accepts either.
    EXPECT_FALSE(std::isfinite(Matrix::Invert(Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)).M11));
}

TEST(MatrixTest, DecomposeRecoversScaleRotationTranslation)
{
    const Quaternion rotation = Quaternion::CreateFromYawPitchRoll(0.5f, -0.3f, 1.1f);
    // Scale must come first: it then becomes the length of each of the first three rows, which
    // Decompose can read back. Scaling unevenly after the turn would add shear.
    const Matrix m = Matrix::CreateScale(2, 3, 4) * Matrix::CreateFromQuaternion(rotation) *
                     Matrix::CreateTranslation(1, -2, 3);
    Vector3 scale, translation;
    Quaternion found;
    ASSERT_TRUE(m.Decompose(scale, found, translation));
    EXPECT_TRUE(Near(scale, {2, 3, 4}, 1e-5f));
    // Translation is read from the fourth row without arithmetic, so it is compared exactly,
    // unlike scale and rotation.
    EXPECT_EQ(translation, Vector3(1, -2, 3));
    // A quaternion and its negation are the same rotation, so the sign is aligned before comparing
    // components.
    if (Quaternion::Dot(found, rotation) < 0) found = -found;
    EXPECT_TRUE(Near(found, rotation, 1e-5f));

    Quaternion unused;
    // A zero scale flattens one axis and its direction cannot be recovered, so the call returns
    // false and the rotation argument must hold the identity.
    EXPECT_FALSE(Matrix::CreateScale(1, 0, 1).Decompose(scale, unused, translation));
    EXPECT_EQ(unused, Quaternion::Identity);
}

} // namespace
} // namespace kitmoor

/*
 * Pins down the geometry of boxes, spheres, planes, rays and the view frustum with cases small
 * enough to work out by hand. Many tests use tables of a shape and its expected answer, and where
 * two calls answer related questions, such as Contains and Intersects, both are checked against
 * the same entry. The expected values fix the conventions: forward is -Z, a plane's value is
 * normal · point + D, touching boxes intersect, and a ray's hit is measured in multiples of its
 * direction. Results that are exact in float are compared with equality, and tolerances are kept
 * for values that involve rounding.
 */
#include "framework/math/BoundingBox.h"
#include "framework/math/BoundingFrustum.h"
#include "framework/math/BoundingSphere.h"
#include "framework/math/MathHelper.h"
#include "framework/math/Matrix.h"
#include "framework/math/Plane.h"
#include "framework/math/Ray.h"
#include "support/Errors.h"
#include "tests/framework_math/MathAssertions.h"

#include <gtest/gtest.h>

#include <vector>

namespace kitmoor {
namespace {

using testing::Near;

TEST(BoundingBoxTest, CornersNearFaceFirstClockwiseFromTopLeft)
{
    // The near face is the one at z = 3, the larger Z, because the view looks down -Z.
    const BoundingBox box({-1, -2, -3}, {1, 2, 3});
    const std::array<Vector3, 8> expected = {{
        {-1, 2, 3}, {1, 2, 3}, {1, -2, 3}, {-1, -2, 3},
        {-1, 2, -3}, {1, 2, -3}, {1, -2, -3}, {-1, -2, -3},
    }};
    EXPECT_EQ(box.GetCorners(), expected);
}

TEST(BoundingBoxTest, FromPointsAndMerged)
{
    const std::vector<Vector3> points = {{1, 5, -2}, {-3, 0, 4}, {2, -1, 0}};
    EXPECT_EQ(BoundingBox::CreateFromPoints(points), BoundingBox({-3, -1, -2}, {2, 5, 4}));
    const Vector3 single[] = {{7, 8, 9}};
    // One point gives a box of zero size, whereas an empty span has no extent to report and
    // throws.
    EXPECT_EQ(BoundingBox::CreateFromPoints(single), BoundingBox({7, 8, 9}, {7, 8, 9}));
    EXPECT_THROW(BoundingBox::CreateFromPoints(std::span<const Vector3>()), InvalidArgumentError);
    EXPECT_EQ(BoundingBox::CreateMerged({{0, 0, 0}, {1, 1, 1}}, {{-1, 0.5f, 0.5f}, {0.5f, 3, 0.7f}}),
              BoundingBox({-1, 0, 0}, {1, 3, 1}));
    EXPECT_EQ(BoundingBox::CreateFromSphere({{1, 2, 3}, 2}), BoundingBox({-1, 0, 1}, {3, 4, 5}));
}

// Containment is asked of the other shape: a box that encloses this one merely intersects it.
// Faces are inclusive, so an identical box is contained and one that shares just the plane x = 4
// still intersects.
TEST(BoundingBoxTest, ContainsAndIntersects)
{
    const BoundingBox box(Vector3::Zero, {4, 4, 4});
    struct Case {
        BoundingBox other;
        ContainmentType expected;
    };
    const Case cases[] = {
        {{{1, 1, 1}, {2, 2, 2}}, ContainmentType::Contains},
        {{{0, 0, 0}, {4, 4, 4}}, ContainmentType::Contains},
        {{{3, 3, 3}, {5, 5, 5}}, ContainmentType::Intersects},
        {{{4, 0, 0}, {5, 1, 1}}, ContainmentType::Intersects},
        {{{-2, -2, -2}, {6, 6, 6}}, ContainmentType::Intersects},
        {{{5, 0, 0}, {6, 1, 1}}, ContainmentType::Disjoint},
        {{{0, 0, -3}, {1, 1, -0.5f}}, ContainmentType::Disjoint},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.Contains(c.other), c.expected) << c.other.Min.X << " " << c.other.Max.X;
        EXPECT_EQ(box.Intersects(c.other), c.expected != ContainmentType::Disjoint);
    }
    EXPECT_EQ(box.Contains(Vector3(4, 4, 4)), ContainmentType::Contains);
    EXPECT_EQ(box.Contains(Vector3(2, 2, 4.01f)), ContainmentType::Disjoint);
    EXPECT_EQ(box.Contains(BoundingSphere({2, 2, 2}, 1)), ContainmentType::Contains);
    // The centre at z = 4.5 is outside, but the sphere reaches back to 3.5.
    EXPECT_EQ(box.Contains(BoundingSphere({2, 2, 4.5f}, 1)), ContainmentType::Intersects);
    EXPECT_EQ(box.Contains(BoundingSphere({5, 5, 5}, 1)), ContainmentType::Disjoint);
    // The distance from the centre to the face is exactly the radius, and touching counts.
    EXPECT_TRUE(box.Intersects(BoundingSphere({5, 2, 2}, 1)));
    // The nearest point is the corner (4, 4, 4), about 1.73 away. Comparing axis by axis would
    // wrongly accept this sphere, since 5 - 1.5 is below 4 on each axis.
    EXPECT_FALSE(box.Intersects(BoundingSphere({5, 5, 5}, 1.5f)));
}

// The side is the sign of normal · point + D over the whole box. With D = -2 the values run from
// -3 to -1, so Back; with 2 from 1 to 3, so Front; with 0.5 from -0.5 to 1.5, so the plane cuts
// the box.
TEST(BoundingBoxTest, SideOfPlane)
{
    const BoundingBox box({-1, -1, -1}, {1, 1, 1});
    EXPECT_EQ(box.Intersects(Plane(Vector3::UnitY, -2)), PlaneIntersectionType::Back);
    EXPECT_EQ(box.Intersects(Plane(Vector3::UnitY, 2)), PlaneIntersectionType::Front);
    EXPECT_EQ(box.Intersects(Plane(Vector3::UnitY, 0.5f)), PlaneIntersectionType::Intersecting);
    EXPECT_EQ(Plane(-Vector3::UnitX, 2).Intersects(box), PlaneIntersectionType::Front);
}

TEST(RayTest, HitsBoxesPlanesAndSpheres)
{
    const BoundingBox box({-1, -1, -1}, {1, 1, 1});
    struct Case {
        Ray ray;
        std::optional<float> expected;
    };
    // The result is the multiple of the direction at which the ray enters, so doubling the
    // direction halves 4 to 2. A start inside gives 0 and a box behind gives nothing. The diagonal
    // from (-5, 5) reaches x = -1 and y = 1 together at 4; the one from (-5, 0) has left the y
    // range at 1, before it enters x at 4.
    const Case cases[] = {
        {{{-5, 0, 0}, {1, 0, 0}}, 4.0f},
        {{{-5, 0, 0}, {2, 0, 0}}, 2.0f},
        {{{0, 0, 0}, {0, 1, 0}}, 0.0f},
        {{{-5, 0, 0}, {-1, 0, 0}}, std::nullopt},
        {{{-5, 2, 0}, {1, 0, 0}}, std::nullopt},
        {{{-5, 5, 0}, {1, -1, 0}}, 4.0f},
        {{{-5, 0, 0}, {1, 1, 0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.ray.Intersects(box), c.expected) << c.ray.Position.X << " " << c.ray.Direction.X;
        EXPECT_EQ(box.Intersects(c.ray), c.expected);
    }

    const Plane ground(Vector3::Up, 0);
    // 10 - 2t = 0 gives t = 5. A parallel ray, or one whose crossing lies behind its start, has no
    // hit.
    EXPECT_EQ(Ray({0, 10, 0}, {0, -2, 0}).Intersects(ground), 5.0f);
    EXPECT_EQ(Ray({0, 10, 0}, {1, 0, 0}).Intersects(ground), std::nullopt);
    EXPECT_EQ(Ray({0, 10, 0}, {0, 1, 0}).Intersects(ground), std::nullopt);

    const BoundingSphere sphere({0, 0, -10}, 2);
    EXPECT_EQ(Ray(Vector3::Zero, Vector3::Forward).Intersects(sphere), 8.0f);
    EXPECT_EQ(Ray(Vector3::Zero, Vector3::Backward).Intersects(sphere), std::nullopt);
    EXPECT_EQ(Ray({0, 3, 0}, Vector3::Forward).Intersects(sphere), std::nullopt);
    EXPECT_EQ(Ray({0, 0, -9}, Vector3::Forward).Intersects(sphere), 0.0f);
}

TEST(PlaneTest, FromPointsAndNormalize)
{
    // The normal is (b - a) × (c - a) = (1, 0, 0) × (0, 0, -1) = (0, 1, 0), so swapping two points
    // would turn it over. D is -1 because the plane lies at y = 1.
    const Plane p({0, 1, 0}, {1, 1, 0}, {0, 1, -1});
    EXPECT_EQ(p.Normal, Vector3::Up);
    EXPECT_EQ(p.D, -1.0f);
    // DotCoordinate adds D (3 - 1), DotNormal leaves it out, and Dot multiplies it by the fourth
    // component.
    EXPECT_EQ(p.DotCoordinate({5, 3, 5}), 2.0f);
    EXPECT_EQ(p.DotNormal({5, 3, 5}), 3.0f);
    EXPECT_EQ(p.Dot({0, 3, 0, 1}), 2.0f);
    // The normal's length is 5, and D is divided by it too; otherwise the plane would move.
    EXPECT_EQ(Plane::Normalize(Plane(0, 3, 4, 10)), Plane(0, 0.6f, 0.8f, 2));
}

TEST(BoundingSphereTest, ConstructionAndContainment)
{
    const BoundingSphere fromBox = BoundingSphere::CreateFromBoundingBox({{0, 0, 0}, {2, 2, 2}});
    EXPECT_EQ(fromBox.Center, Vector3(1, 1, 1));
    EXPECT_FLOAT_EQ(fromBox.Radius, std::sqrt(3.0f));

    const BoundingSphere a(Vector3::Zero, 1), b({3, 0, 0}, 1);
    const BoundingSphere merged = BoundingSphere::CreateMerged(a, b);
    // Together the spheres span x from -1 to 4, hence centre 1.5 and radius 2.5.
    EXPECT_EQ(merged, BoundingSphere({1.5f, 0, 0}, 2.5f));
    // The small sphere reaches at most 0.2 + 0.5 = 0.7 from the origin, so the larger one is
    // returned unchanged whichever comes first.
    EXPECT_EQ(BoundingSphere::CreateMerged(a, {{0.2f, 0, 0}, 0.5f}), a);
    EXPECT_EQ(BoundingSphere::CreateMerged({{0.2f, 0, 0}, 0.5f}, a), a);

    const std::vector<Vector3> points = {{1, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {0, 0, -2}, {0.5f, 0.5f, 0.5f}};
    const BoundingSphere around = BoundingSphere::CreateFromPoints(points);
    // Points on the surface count as Intersects, so the check excludes Disjoint instead of
    // demanding Contains.
    for (const Vector3& p : points) EXPECT_NE(around.Contains(p), ContainmentType::Disjoint);
    EXPECT_THROW(BoundingSphere::CreateFromPoints(std::span<const Vector3>()), InvalidArgumentError);

    EXPECT_EQ(a.Contains(Vector3(0.5f, 0, 0)), ContainmentType::Contains);
    // A point on a sphere's surface intersects, unlike a point on a box's face, which is
    // contained.
    EXPECT_EQ(a.Contains(Vector3(1, 0, 0)), ContainmentType::Intersects);
    EXPECT_EQ(a.Contains(Vector3(2, 0, 0)), ContainmentType::Disjoint);
    EXPECT_EQ(a.Contains(BoundingSphere({0.2f, 0, 0}, 0.5f)), ContainmentType::Contains);
    EXPECT_EQ(a.Contains(b), ContainmentType::Disjoint);
    EXPECT_EQ(a.Contains(BoundingSphere({1.5f, 0, 0}, 1)), ContainmentType::Intersects);
    EXPECT_EQ(a.Contains(BoundingBox({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f})), ContainmentType::Contains);
    EXPECT_EQ(a.Contains(BoundingBox({0.5f, 0, 0}, {3, 1, 1})), ContainmentType::Intersects);
    EXPECT_EQ(a.Contains(BoundingBox({2, 2, 2}, {3, 3, 3})), ContainmentType::Disjoint);
    EXPECT_EQ(a.Intersects(Plane(Vector3::UnitX, -3)), PlaneIntersectionType::Back);

    // Scale applies before translation, so the centre goes to (5, 0, 0) unscaled. The radius takes
    // the largest axis factor, 3, so that the result still covers the stretched shape.
    const BoundingSphere moved = a.Transform(Matrix::CreateScale(1, 3, 2) * Matrix::CreateTranslation(5, 0, 0));
    EXPECT_EQ(moved, BoundingSphere({5, 0, 0}, 3));
}

// Shared frustum for the tests below. The near plane is at z = 4 and the far one at z = -95; with
// 45° to either side, the half-width at depth z is 5 - z, which makes it 5 at the origin.
class BoundingFrustumTest : public ::testing::Test {
protected:
    // Camera at z = 5 looking at the origin, 90° wide, depth 1 to 100.
    BoundingFrustum frustum{Matrix::CreateLookAt({0, 0, 5}, Vector3::Zero, Vector3::Up) *
                            Matrix::CreatePerspectiveFieldOfView(MathHelper::PiOver2, 1.0f, 1.0f, 100.0f)};
};

TEST_F(BoundingFrustumTest, BoxesInsideStraddlingAndOutside)
{
    struct Case {
        const char* name;
        BoundingBox box;
        ContainmentType expected;
    };
    // The numbers follow from the half-width of 5 - z. At z = -50 it is 55, so a box of ±10 fits;
    // near the origin it is about 5, so x from 3 to 8 crosses the side while x = -20 is well
    // outside.
    const Case cases[] = {
        {"inside", {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, ContainmentType::Contains},
        {"far inside", {{-10, -10, -60}, {10, 10, -50}}, ContainmentType::Contains},
        {"across the right side", {{3, -1, -1}, {8, 1, 1}}, ContainmentType::Intersects},
        {"across the near plane", {{-0.1f, -0.1f, 3.5f}, {0.1f, 0.1f, 4.5f}}, ContainmentType::Intersects},
        {"across the far plane", {{-1, -1, -100}, {1, 1, -90}}, ContainmentType::Intersects},
        {"around the camera", {{-50, -50, -50}, {50, 50, 50}}, ContainmentType::Intersects},
        {"behind the camera", {{-1, -1, 6}, {1, 1, 7}}, ContainmentType::Disjoint},
        {"between camera and near plane", {{-0.1f, -0.1f, 4.2f}, {0.1f, 0.1f, 4.8f}}, ContainmentType::Disjoint},
        {"off to the left", {{-21, -1, -1}, {-20, 1, 1}}, ContainmentType::Disjoint},
        {"above", {{-1, 20, -1}, {1, 21, 1}}, ContainmentType::Disjoint},
        {"beyond the far plane", {{-1, -1, -200}, {1, 1, -150}}, ContainmentType::Disjoint},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frustum.Contains(c.box), c.expected) << c.name;
        EXPECT_EQ(frustum.Intersects(c.box), c.expected != ContainmentType::Disjoint) << c.name;
    }
}

// A positive plane value means outside. At the origin the near and far planes give -4 and -95,
// both negative, as an inside point must.
TEST_F(BoundingFrustumTest, PlanesPointOutward)
{
    EXPECT_TRUE(Near(frustum.Near().Normal, Vector3::Backward));
    EXPECT_TRUE(Near(frustum.Far().Normal, Vector3::Forward));
    EXPECT_TRUE(Near(frustum.Left().Normal, Vector3::Normalize({-1, 0, 1})));
    EXPECT_TRUE(Near(frustum.Right().Normal, Vector3::Normalize({1, 0, 1})));
    EXPECT_TRUE(Near(frustum.Top().Normal, Vector3::Normalize({0, 1, 1})));
    EXPECT_TRUE(Near(frustum.Bottom().Normal, Vector3::Normalize({0, -1, 1})));
    EXPECT_NEAR(frustum.Near().D, -4.0f, 1e-5f);
    // Looser than the near plane's tolerance, because neighbouring floats around 95 are already
    // about 8e-6 apart.
    EXPECT_NEAR(frustum.Far().D, -95.0f, 1e-3f);
}

TEST_F(BoundingFrustumTest, PointsAndSpheres)
{
    EXPECT_EQ(frustum.Contains(Vector3::Zero), ContainmentType::Contains);
    EXPECT_EQ(frustum.Contains(Vector3(0, 0, 6)), ContainmentType::Disjoint);
    EXPECT_EQ(frustum.Contains(BoundingSphere(Vector3::Zero, 1)), ContainmentType::Contains);
    // The centre lies exactly on the right side, where the half-width is 5.
    EXPECT_EQ(frustum.Contains(BoundingSphere({5, 0, 0}, 1)), ContainmentType::Intersects);
    EXPECT_EQ(frustum.Contains(BoundingSphere({0, 0, 10}, 1)), ContainmentType::Disjoint);
    EXPECT_TRUE(frustum.Intersects(BoundingSphere({5, 0, 0}, 1)));

    BoundingFrustum moved = frustum;
    // The translation stands on the left, so points are moved by -100 in z before the view
    // applies. The origin lands at z = -100, past the far plane at -95, and the planes must be
    // derived again from the new matrix for this to show.
    moved.Matrix(Matrix::CreateTranslation(0, 0, -100) * frustum.Matrix());
    EXPECT_EQ(moved.Contains(Vector3::Zero), ContainmentType::Disjoint);
    EXPECT_FALSE(moved == frustum);
}

} // namespace
} // namespace kitmoor

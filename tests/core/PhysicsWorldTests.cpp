/*
 * Pins the geometry that cars collide with: ramp heights, the check on obstacle boxes, circle
 * contacts and swept moves. HeightAt takes the higher of ground and ramp surface at a point.
 * CircleContact reports how deep a circle sits in an obstacle and which way leads out, and Sweep
 * reports the fraction of a move at which the shape first touches. Most expected values can be
 * worked out by hand from obstacles placed at or near the origin.
 */
#include "core/PhysicsWorld.h"
#include "support/Errors.h"
#include "tests/core/CoreFixtures.h"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>

namespace kitmoor {
namespace {

using testing::BoxObstacle;
using testing::CylinderObstacle;

void ExpectNear(Vector3 actual, Vector3 expected)
{
    EXPECT_NEAR(actual.X, expected.X, 1e-6f);
    EXPECT_NEAR(actual.Y, expected.Y, 1e-6f);
    EXPECT_NEAR(actual.Z, expected.Z, 1e-6f);
}

TEST(PhysicsWorld, DefaultsToAnEmptyThousandMetreWorld)
{
    const PhysicsWorld world;
    EXPECT_EQ(world.Width, 1000.0f);
    EXPECT_EQ(world.Depth, 1000.0f);
    EXPECT_EQ(world.GroundHeight, 0.0f);
    EXPECT_TRUE(world.Obstacles.empty() && world.Ramps.empty() && world.Trampolines.empty());
    EXPECT_TRUE(PhysicsObstacle().Solid);
}

TEST(PhysicsWorld, RampRisesFromItsPlusZEdgeToItsHeight)
{
    PhysicsWorld world;
    world.GroundHeight = 0.5f;
    world.Ramps.push_back({0.0f, 0.0f, 4.0f, 6.0f, 1.8f, 0.0f});
    struct Case {
        float x, z, height;
    };
    // The surface follows 1.8 * (3 - z) / 6, so z = 1.5 gives 0.45, which loses to the ground at
    // 0.5. The footprint reaches 2 to each side in x and 3 in z. The y of 99 passed to HeightAt
    // must have no influence.
    const Case cases[] = {
        {0.0f, -3.0f, 1.8f},  // high edge
        {0.0f, 0.0f, 0.9f},   // middle
        {0.0f, 3.0f, 0.5f},   // low edge at 0, under the raised ground
        {0.0f, 1.5f, 0.5f},   // 0.45, still under the ground
        {2.1f, 0.0f, 0.5f},   // beside the ramp
        {0.0f, -3.1f, 0.5f},  // beyond the high edge
    };
    for (const Case& c : cases) EXPECT_NEAR(world.HeightAt({c.x, 99.0f, c.z}), c.height, 1e-5f) << c.x << "," << c.z;
}

TEST(PhysicsWorld, RampTurnedAQuarterSwapsWidthAndDepth)
{
    PhysicsWorld world;
    world.Ramps.push_back({0.0f, 0.0f, 4.0f, 6.0f, 1.8f, std::numbers::pi_v<float> / 2.0f});
    // Depth now runs along x (high edge at +x), width along z.
    EXPECT_NEAR(world.HeightAt({2.99f, 0.0f, 0.0f}), 1.8f * 5.99f / 6.0f, 1e-4f);
    // Only 0.01 in from the low edge, so the height is about 0.003, and z = 1.9 is still inside
    // the half width of 2.
    EXPECT_NEAR(world.HeightAt({-2.99f, 0.0f, 1.9f}), 1.8f * 0.01f / 6.0f, 1e-4f);
    EXPECT_NEAR(world.HeightAt({0.0f, 0.0f, 1.9f}), 0.9f, 1e-4f);
    EXPECT_EQ(world.HeightAt({0.0f, 0.0f, 2.1f}), 0.0f);
    EXPECT_EQ(world.HeightAt({3.1f, 0.0f, 0.0f}), 0.0f);
}

TEST(PhysicsWorld, RejectsABoxWithItsMinimumAboveItsMaximum)
{
    // The bad obstacle is placed second, so the expected message names index 1, counted from zero.
    const auto build = [](PhysicsObstacle bad) {
        return PhysicsWorld(50.0f, 50.0f, 0.0f, {BoxObstacle({0, 0, 0}, {1, 1, 1}), bad}, {}, {});
    };
    try {
        build(BoxObstacle({2, 0, 0}, {1, 1, 1}));
        // Reached only if nothing was thrown; the expected text names the offending axis as well
        // as the index.
        FAIL() << "an inverted box was accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Obstacle 1 is a box whose minimum exceeds its maximum on x.");
    }
    EXPECT_THROW(build(BoxObstacle({0, 0, 2}, {1, 1, 1})), InvalidDataError);
    // Height order and cylinders are not what makes the contact test fail.
    EXPECT_NO_THROW(build(BoxObstacle({0, 2, 0}, {1, 1, 1})));
    // The order check concerns boxes, so a cylinder whose minimum x has been overwritten must
    // still be accepted.
    PhysicsObstacle cylinder = CylinderObstacle(0, 0, 1, 0, 1);
    cylinder.Bounds.Min.X = 5.0f;
    EXPECT_NO_THROW(build(cylinder));
}

TEST(PhysicsObstacle, CircleContactOfAnInvertedBoxIsAnInvalidArgument)
{
    // An obstacle can be built inverted on its own; without a world to reject it, the contact
    // query itself throws, and with a different error type.
    const PhysicsObstacle bad = BoxObstacle({2, 0, 0}, {1, 1, 1});
    EXPECT_THROW((void)bad.CircleContact({0, 0, 0}, 0.3f), InvalidArgumentError);
}

TEST(PhysicsObstacle, CircleContactPointsOutOfTheObstacle)
{
    const PhysicsObstacle box = BoxObstacle({0, 0, 0}, {2, 1, 2});
    // The centre is 0.2 from the face and the radius is 0.3, which leaves a depth of 0.1. At x =
    // 2.31 the gap of 0.31 exceeds the radius, so there is no contact.
    const auto beside = box.CircleContact({2.2f, 0, 1}, 0.3f);
    ASSERT_TRUE(beside);
    EXPECT_NEAR(beside->Depth, 0.1f, 1e-6f);
    ExpectNear(beside->Normal, {1, 0, 0});
    EXPECT_FALSE(box.CircleContact({2.31f, 0, 1}, 0.3f));

    const PhysicsObstacle pillar = CylinderObstacle(0, 0, 1, 0, 2);
    const auto near = pillar.CircleContact({0, 0, -1.2f}, 0.5f);
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->Depth, 0.3f, 1e-6f);
    ExpectNear(near->Normal, {0, 0, -1});
    // A centre on the pillar's axis has no outward direction of its own. The expected answer is +x
    // with a depth of both radii together, 1 + 0.5.
    const auto centred = pillar.CircleContact({0, 0, 0}, 0.5f);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->Depth, 1.5f);
    EXPECT_EQ(centred->Normal, Vector3(1, 0, 0));
}

TEST(PhysicsObstacle, ACentreInsideABoxLeavesByTheNearestFaceWithTheCircleClear)
{
    const PhysicsObstacle box = BoxObstacle({0, 0, 0}, {4, 1, 2});
    struct Case {
        Vector3 centre;
        Vector3 normal;
    };
    const Case cases[] = {
        {{0.5f, 0, 1}, {-1, 0, 0}},
        {{3.7f, 0, 1}, {1, 0, 0}},
        {{2, 0, 0.2f}, {0, 0, -1}},
        {{2, 0, 1.9f}, {0, 0, 1}},
        {{1, 0, 1}, {-1, 0, 0}},  // equal to −x and both z faces: −x comes first
    };
    for (const Case& c : cases) {
        const auto contact = box.CircleContact(c.centre, 0.3f);
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->Normal, c.normal);
        // The depth has to cover the way to the face plus the radius. For x = 0.5 that is 0.5 +
        // 0.3 = 0.8, and the extra 0.012 leaves the circle just clear instead of touching.
        const Vector3 moved = c.centre + contact->Normal * (contact->Depth + 0.012f);
        EXPECT_FALSE(box.CircleContact(moved, 0.3f)) << moved.ToString();
    }
}

TEST(PhysicsObstacle, SweepFindsTheFirstTouchOfTheGrownShape)
{
    const PhysicsObstacle box = BoxObstacle({0, 0, 0}, {2, 1, 2});
    // Growing the box by the radius moves its left face to x = -0.5, so the move from -3 travels
    // 2.5 of its 4 units before touching.
    const auto hit = box.Sweep({-3, 0, 1}, {1, 0, 1}, 0.5f, 0.8f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->Fraction, 2.5f / 4.0f, 1e-6f);
    EXPECT_EQ(hit->Normal, Vector3(-1, 0, 0));

    // The end point just touches the grown box.
    const auto touch = box.Sweep({-3, 0, 1}, {-0.5f, 0, 1}, 0.5f, 0.8f);
    ASSERT_TRUE(touch);
    EXPECT_EQ(touch->Fraction, 1.0f);

    const PhysicsObstacle pillar = CylinderObstacle(0, 0, 1, 0, 2);
    // The grown pillar has radius 1.5, so contact comes after 3.5 of the 5 units.
    const auto round = pillar.Sweep({0, 0, 5}, {0, 0, 0}, 0.5f, 0.8f);
    ASSERT_TRUE(round);
    EXPECT_NEAR(round->Fraction, 0.7f, 1e-6f);
    EXPECT_NEAR(round->Normal.Z, 1.0f, 1e-6f);
}

TEST(PhysicsObstacle, SweepMissesWhenItStartsInsideOrPassesAboveOrBelow)
{
    const PhysicsObstacle box = BoxObstacle({0, 0, 0}, {2, 1, 2});
    const PhysicsObstacle pillar = CylinderObstacle(0, 0, 1, 0, 2);
    // The moving shape spans from its y up to y + 0.8. Starting at y = 1.0 it only meets the top,
    // and ending at y = -0.8 it only meets the bottom; both count as misses. The last case starts
    // outside the grown radius of 1.5 and has zero length, so it must not turn into a bad
    // division.
    EXPECT_FALSE(box.Sweep({-0.2f, 0, 1}, {1, 0, 1}, 0.5f, 0.8f));       // inside the grown box
    EXPECT_FALSE(pillar.Sweep({0, 0, 1.2f}, {0, 0, -3}, 0.5f, 0.8f));    // inside the grown circle
    EXPECT_FALSE(box.Sweep({-3, 1.0f, 1}, {3, 1.2f, 1}, 0.5f, 0.8f));    // above the top
    EXPECT_FALSE(box.Sweep({-3, -0.9f, 1}, {3, -0.8f, 1}, 0.5f, 0.8f));  // below the bottom
    EXPECT_FALSE(box.Sweep({-3, 0, 5}, {3, 0, 5}, 0.5f, 0.8f));          // beside it
    EXPECT_FALSE(pillar.Sweep({0, 0, 1.6f}, {0, 0, 1.6f}, 0.5f, 0.8f));  // no move at all
}

} // namespace
} // namespace kitmoor

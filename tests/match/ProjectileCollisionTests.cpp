/*
 * Checks how far along a straight shot first meets a box, a cylinder or a car. The answer is a
 * fraction of the path: 0 when the shot starts inside or on the surface, 1 when it arrives exactly
 * at its end, and infinity for a miss. Obstacles are grown by the radius passed in, while the car
 * tests expect a fixed margin of 0.12. The expected fractions come from those grown sizes, so a
 * change to a margin or to the treatment of touching edges shows up here.
 */
#include "MatchFixtures.h"

#include "core/Vehicle.h"
#include "framework/math/Quaternion.h"
#include "shared/match/ProjectileCollision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor {
namespace {

// Infinity is larger than any fraction of the path, so a "less than 1" check also rules out a
// miss.
constexpr float Miss = std::numeric_limits<float>::infinity();

TEST(ProjectileCollision, SegmentBoxTable)
{
    const Vector3 min(-1, -1, -1);
    const Vector3 max(1, 1, 1);
    struct Row {
        const char* Name;
        Vector3 A;
        Vector3 B;
        float Expected;
    };
    // The shot from -3 to 3 covers 6 units and meets the face at -1 after 2, hence 1/3. Touching
    // counts as a hit: the corner shot is at X 1, Z -1 halfway along, while the same shot moved by
    // 0.01 passes at X 1.01 and misses. The two "still" rows move about a millionth of a unit,
    // which tests the near-zero direction.
    const Row rows[] = {
        {"through the middle", {-3, 0, 0}, {3, 0, 0}, 1.0f / 3.0f},
        {"starting inside", {0, 0, 0}, {5, 0, 0}, 0.0f},
        {"ending on the face", {-3, 0, 0}, {-1, 0, 0}, 1.0f},
        {"ending just short", {-3, 0, 0}, {-1.01f, 0, 0}, Miss},
        {"parallel outside", {-3, 2, 0}, {3, 2, 0}, Miss},
        {"sliding along a face", {-3, 1, 0}, {3, 1, 0}, 1.0f / 3.0f},
        {"touching a corner", {0, 0, -2}, {2, 0, 0}, 0.5f},
        {"missing a corner", {0.01f, 0, -2}, {2.01f, 0, 0}, Miss},
        {"moving away", {3, 0, 0}, {5, 0, 0}, Miss},
        {"still, inside", {0.5f, 0.5f, 0.5f}, {0.500001f, 0.5f, 0.5f}, 0.0f},
        {"still, outside", {1.5f, 0.5f, 0.5f}, {1.500001f, 0.5f, 0.5f}, Miss},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ProjectileCollision::SegmentBox(row.A, row.B, min, max), row.Expected) << row.Name;
    }
}

TEST(ProjectileCollision, ObstacleBoxHitsAtEndsAndAboveTheTop)
{
    // Spans -1 to 1 in X and Z, with its top at height 1.
    const PhysicsObstacle box = testing::Box(-1, -1, 1, 1, 0, 1);
    struct Row {
        const char* Name;
        Vector3 From;
        Vector3 To;
        double Radius;
        float Expected;
    };
    // With radius 0.12 the near face moves from -1 to -1.12, so a shot from -3 hits after 1.88 of
    // 6 units. The top grows as well: height 1.11 hits and 1.13 misses. Rows that end, start or
    // graze exactly on the surface use 0.125, because 1.125 is exact in binary and 1.12 is not.
    const Row rows[] = {
        {"starting inside", {0, 0.5f, 0}, {4, 0.5f, 0}, 0.12, 0.0f},
        {"0.11 above the top", {-3, 1.11f, 0}, {3, 1.11f, 0}, 0.12, static_cast<float>((3.0 - 1.12) / 6.0)},
        {"0.13 above the top", {-3, 1.13f, 0}, {3, 1.13f, 0}, 0.12, Miss},
        {"ending on the grown face", {-3, 0.5f, 0}, {-1.125f, 0.5f, 0}, 0.125, 1.0f},
        {"ending short of it", {-3, 0.5f, 0}, {-1.126f, 0.5f, 0}, 0.125, Miss},
        {"starting on it", {-1.125f, 0.5f, 0}, {-3, 0.5f, 0}, 0.125, 0.0f},
        {"dropping onto the top", {0, 2, 0}, {0, 0.5f, 0}, 0.0, static_cast<float>(1.0 / 1.5)},
        {"passing beside", {-3, 0.5f, 1.2f}, {3, 0.5f, 1.2f}, 0.12, Miss},
        {"grazing the grown side", {-3, 0.5f, 1.125f}, {3, 0.5f, 1.125f}, 0.125, static_cast<float>(1.875 / 6.0)},
        {"stopping before it", {-5, 0.5f, 0}, {-3, 0.5f, 0}, 0.12, Miss},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ProjectileCollision::Obstacle(box, row.From, row.To, row.Radius), row.Expected) << row.Name;
    }
}

TEST(ProjectileCollision, ObstacleCylinder)
{
    const PhysicsObstacle post = testing::Cylinder(0, 0, 1, 0, 1);
    struct Row {
        const char* Name;
        Vector3 From;
        Vector3 To;
        double Radius;
        float Expected;
    };
    // The tangent shot touches at X 0, halfway along, so a single touching point counts as a hit.
    // The vertical shot at X 1.1 lies outside the bare radius 1 but inside 1.12, and it hits at
    // height 1.12: (2 - 1.12) / 3. The grown cylinder therefore keeps a flat top with no rounded
    // edge.
    const Row rows[] = {
        {"through the middle", {-3, 0.5f, 0}, {3, 0.5f, 0}, 0.125, static_cast<float>((3.0 - 1.125) / 6.0)},
        {"tangent to the grown radius", {-3, 0.5f, 1.125f}, {3, 0.5f, 1.125f}, 0.125, 0.5f},
        {"just outside it", {-3, 0.5f, 1.127f}, {3, 0.5f, 1.127f}, 0.125, Miss},
        {"ending on it", {-3, 0.5f, 0}, {-1.125f, 0.5f, 0}, 0.125, 1.0f},
        {"starting inside", {0.5f, 0.5f, 0}, {3, 0.5f, 0}, 0.12, 0.0f},
        {"vertical, inside the grown radius", {1.1f, 2, 0}, {1.1f, -1, 0}, 0.12,
         static_cast<float>((2.0 - 1.12) / 3.0)},
        {"vertical, outside it", {1.13f, 2, 0}, {1.13f, -1, 0}, 0.12, Miss},
        {"vertical, above it", {0.5f, 3, 0}, {0.5f, 2, 0}, 0.12, Miss},
        {"moving away", {2, 0.5f, 0}, {4, 0.5f, 0}, 0.12, Miss},
    };
    for (const Row& row : rows) {
        // Allows a few units of rounding, unlike the box tables, which demand exact equality.
        EXPECT_FLOAT_EQ(ProjectileCollision::Obstacle(post, row.From, row.To, row.Radius), row.Expected) << row.Name;
    }
}

// Gives each test a grounded car at height 0 and the collision box it had at that moment.
class VehicleShot : public ::testing::Test {
protected:
    VehicleShot()
    {
        car_.Grounded = true;
        car_.GroundHeight = 0.0f;
        // Copied before any test turns or lifts the car, so box_ keeps the unturned sizes that the
        // expected values are built from.
        box_ = car_.Collider();
    }

    // Half the width plus the 0.12 margin: how far from the centre a shot along X meets the
    // unturned car. Along gives the same for Z.
    float Across() const { return box_.HalfWidth + 0.12f; }
    float Along() const { return box_.HalfLength + 0.12f; }

    Vehicle car_;
    VehicleBox box_;
};

TEST_F(VehicleShot, HitsTheGrownBox)
{
    // Mid-height keeps the top and bottom out of play, so the sides alone decide the result.
    const float y = (box_.Bottom + box_.Top) / 2.0f;
    EXPECT_FLOAT_EQ(ProjectileCollision::Vehicle(car_, false, {-3, y, 0}, {3, y, 0}, 0), (3.0f - Across()) / 6.0f);
    // Ends exactly on the grown side, and starts there.
    EXPECT_EQ(ProjectileCollision::Vehicle(car_, false, {-3, y, 0}, {-Across(), y, 0}, 0), 1.0f);
    EXPECT_EQ(ProjectileCollision::Vehicle(car_, false, {-Across(), y, 0}, {-3, y, 0}, 0), 0.0f);
    // Grazing along the grown side hits; a hair outside misses.
    EXPECT_FLOAT_EQ(ProjectileCollision::Vehicle(car_, false, {Across(), y, -3}, {Across(), y, 3}, 0),
                    (3.0f - Along()) / 6.0f);
    EXPECT_EQ(ProjectileCollision::Vehicle(car_, false, {Across() + 0.001f, y, -3}, {Across() + 0.001f, y, 3}, 0),
              Miss);
    // Over the top, and under the grown top.
    EXPECT_EQ(ProjectileCollision::Vehicle(car_, false, {-3, box_.Top + 0.13f, 0}, {3, box_.Top + 0.13f, 0}, 0), Miss);
    // 0.11 lies within the margin that 0.13 exceeds.
    EXPECT_LT(ProjectileCollision::Vehicle(car_, false, {-3, box_.Top + 0.11f, 0}, {3, box_.Top + 0.11f, 0}, 0), 1.0f);
}

TEST_F(VehicleShot, TurnsWithTheCar)
{
    // A quarter turn about the vertical axis. Orientation and Yaw are set together so that the two
    // describe the same pose.
    car_.Orientation = Quaternion::CreateFromAxisAngle(Vector3::UnitY, 1.5707964f);
    car_.Yaw = 1.5707964f;
    const float y = (box_.Bottom + box_.Top) / 2.0f;
    // The car's length now lies along X, so Along and Across change places. The tolerance absorbs
    // the rounding of the rotation.
    EXPECT_NEAR(ProjectileCollision::Vehicle(car_, false, {-3, y, 0}, {3, y, 0}, 0), (3.0f - Along()) / 6.0f, 1e-5);
    EXPECT_NEAR(ProjectileCollision::Vehicle(car_, false, {0, y, -3}, {0, y, 3}, 0), (3.0f - Across()) / 6.0f, 1e-5);
}

TEST_F(VehicleShot, FlatFloorShotsIgnoreHeight)
{
    // Well above the 0.12 margin, so a hit can come only from the rule that leaves height out.
    const float high = box_.Top + 1.0f;
    struct Row {
        const char* Name;
        bool LaunchGrounded;
        bool TargetGrounded;
        float TargetGround;
        float LaunchHeight;
        bool Hits;
    };
    // Height is ignored when shooter and target are both grounded and their floors are close. A
    // gap of 0.3 still counts and 0.5 does not, whichever of the two stands higher.
    const Row rows[] = {
        {"both grounded on one floor", true, true, 0.0f, 0.0f, true},
        {"launched in the air", false, true, 0.0f, 0.0f, false},
        {"target in the air", true, false, 0.0f, 0.0f, false},
        {"target 0.3 higher", true, true, 0.3f, 0.0f, true},
        {"target 0.5 higher", true, true, 0.5f, 0.0f, false},
        {"target 0.5 lower", true, true, 0.0f, 0.5f, false},
    };
    for (const Row& row : rows) {
        // car_ is shared by the rows, so both fields are set on every pass.
        car_.Grounded = row.TargetGrounded;
        car_.GroundHeight = row.TargetGround;
        const float hit = ProjectileCollision::Vehicle(car_, row.LaunchGrounded, {-3, high, 0}, {3, high, 0},
                                                       row.LaunchHeight);
        if (row.Hits) EXPECT_FLOAT_EQ(hit, (3.0f - Across()) / 6.0f) << row.Name;
        else EXPECT_EQ(hit, Miss) << row.Name;
    }
}

} // namespace
} // namespace kitmoor

/*
 * Checks two small readers for online play: one builds a vector from three named members of a JSON
 * object, the other maps a powerup kind to its colour.
 */
#include "shared/online/OnlinePowerups.h"
#include "shared/online/OnlineVehicleState.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

TEST(OnlineVehicleState, VectorReadsThreeNumbersAsFloats)
{
    const JsonPtr node = JsonReader::Parse(R"({"x":1.5,"y":0.1,"z":-2,"w":9})");
    const Vector3 v = OnlineVehicleState::Vector(node.get(), "x", "y", "z");
    EXPECT_EQ(v, Vector3(1.5f, 0.1f, -2.0f));
    // The names choose the members, so any member can fill any axis: w gives X, x gives Y, and the
    // missing q gives 0.
    EXPECT_EQ(OnlineVehicleState::Vector(node.get(), "w", "x", "q"), Vector3(9.0f, 1.5f, 0.0f));
}

TEST(OnlineVehicleState, VectorOfAbsentNodeOrMembersIsZero)
{
    EXPECT_EQ(OnlineVehicleState::Vector(nullptr, "x", "y", "z"), Vector3());
    // Null, an array and a number too large even for a double read as zero here, whereas the
    // string and boolean in the next test throw.
    const JsonPtr node = JsonReader::Parse(R"({"x":null,"y":[1],"z":1e400})");
    EXPECT_EQ(OnlineVehicleState::Vector(node.get(), "x", "y", "z"), Vector3());
}

TEST(OnlineVehicleState, VectorFailsAsTheNumberReaderDoes)
{
    EXPECT_THROW(OnlineVehicleState::Vector(JsonReader::Parse(R"({"x":"1"})").get(), "x", "y", "z"), InvalidDataError);
    EXPECT_THROW(OnlineVehicleState::Vector(JsonReader::Parse(R"({"y":true})").get(), "x", "y", "z"), InvalidDataError);
}

TEST(OnlinePowerups, ColorOfEachKind)
{
    struct Expected {
        int Kind;
        Color Value;
    };
    // Kinds outside 1 to 4 share one grey. Alpha is checked apart, as 255 for every row.
    const Expected table[] = {{1, {255, 183, 53}}, {2, {97, 239, 255}}, {3, {207, 140, 255}}, {4, {255, 101, 124}},
                              {0, {153, 180, 185}}, {5, {153, 180, 185}}, {-1, {153, 180, 185}}};
    for (const auto& row : table) {
        const Color color = OnlinePowerups::Color(row.Kind);
        EXPECT_EQ(color.R, row.Value.R) << row.Kind;
        EXPECT_EQ(color.G, row.Value.G) << row.Kind;
        EXPECT_EQ(color.B, row.Value.B) << row.Kind;
        EXPECT_EQ(color.A, 255) << row.Kind;
    }
}

} // namespace
} // namespace kitmoor

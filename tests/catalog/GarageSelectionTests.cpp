/*
 * Checks that a garage selection behaves as a plain value and survives a trip through JSON. The
 * tests share one constant sample whose eight texts all differ, so a mixed-up slot shows. Slot
 * access, changed copies, equality, hashing and text form come first; the preferences tests then
 * write the sample, read it back and try incomplete or wrongly typed input.
 */
#include "shared/catalog/GaragePreferences.h"
#include "shared/catalog/GarageSelection.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace kitmoor {
namespace {

const GarageSelection Sample{"car", "wheel", "cannon", "stone", "shot", "nitro", "boom", "engine"};

TEST(GarageSelection, SlotsBeyondSixMeanTheEngine)
{
    for (int slot = 0; slot < 7; ++slot) EXPECT_NE(Sample.At(slot), "engine") << slot;
    EXPECT_EQ(Sample.At(1), "wheel");
    EXPECT_EQ(Sample.At(6), "boom");
    // Slot 7 is not special: 8 and -1 land on the engine too, so no index tried here is refused.
    for (const int slot : {7, 8, -1}) EXPECT_EQ(Sample.At(slot), "engine") << slot;
    GarageSelection expected = Sample;
    expected.Engine = "x";
    // With returns a changed copy; the check on Sample below shows that the source keeps its
    // engine.
    EXPECT_EQ(Sample.With(9, "x"), expected);
    EXPECT_EQ(Sample.With(-4, "x"), expected);
    EXPECT_EQ(Sample.Engine, "engine");
}

TEST(GarageSelection, EqualityIsOrdinal)
{
    EXPECT_NE(Sample.With(0, "CAR"), Sample);
    EXPECT_EQ(Sample.With(2, "cannon"), Sample);
    // Three entries collapse to two because hash and equality agree on the rewritten cannon, while
    // CAR differs from car by case.
    std::unordered_set<GarageSelection> set{Sample, Sample.With(2, "cannon"), Sample.With(0, "CAR")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(GarageSelection, TextForm)
{
    EXPECT_EQ(Sample.ToString(), "GarageSelection { Vehicle = car, Wheel = wheel, Cannon = cannon, Tombstone = stone, Projectile = shot, "
                                 "Nitro = nitro, Explosion = boom, Engine = engine }");
}

TEST(GaragePreferences, JsonThenParseGivesAnEqualSelection)
{
    const JsonPtr node = GaragePreferences::Json(Sample);
    EXPECT_EQ(JsonWriter::Compact(node.get()), R"({"vehicle":"car","wheel":"wheel","cannon":"cannon","tombstone":"stone",)"
                                               R"("projectile":"shot","nitro":"nitro","explosion":"boom","engine":"engine"})");
    EXPECT_EQ(GaragePreferences::Parse(node.get()), Sample);
}

TEST(GaragePreferences, MissingOrNullMembersAreEmpty)
{
    const JsonPtr node = JsonReader::Parse(R"({"vehicle":"car","wheel":null})");
    const GarageSelection selection = GaragePreferences::Parse(node.get());
    EXPECT_EQ(selection, (GarageSelection{"car", "", "", "", "", "", "", ""}));
}

TEST(GaragePreferences, WrongKindsAreInvalidOperations)
{
    EXPECT_THROW(GaragePreferences::Parse(JsonReader::Parse(R"({"engine":5})").get()), InvalidOperationError);
    EXPECT_THROW(GaragePreferences::Parse(JsonReader::Parse(R"(["car"])").get()), InvalidOperationError);
    EXPECT_THROW(GaragePreferences::Parse(nullptr), InvalidOperationError);
}

} // namespace
} // namespace kitmoor

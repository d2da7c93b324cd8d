/*
 * Exercises the JSON tree as a data structure: members set, added, taken, removed and cloned, and
 * nodes read as the wrong kind. Objects keep insertion order, and lookups must stay right as they
 * grow and shrink. A null member is stored under its name without a node, so several tests check
 * presence apart from value. The last tests fix when a number counts as an integer and which texts
 * may become numbers.
 */
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

std::vector<std::string> Names(const JsonNode& object)
{
    std::vector<std::string> names;
    for (const auto& member : object.Members()) names.push_back(member.Name);
    return names;
}

TEST(JsonTree, ObjectKeepsInsertionOrderAndReplacesInPlace)
{
    JsonPtr object = JsonNode::Object();
    object->Set("b", 1).Set("a", 2).Set("c", 3);
    // Replacing a value keeps its place: "a" stays second. Add, in contrast, refuses a name that
    // is already there.
    object->Set("a", "two");
    EXPECT_EQ(Names(*object), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(object->Get("a")->GetString(), "two");
    EXPECT_THROW(object->Add("b", JsonNode::Boolean(true)), InvalidOperationError);
    EXPECT_TRUE(object->Remove("b"));
    // The result tells whether a member was there to remove, so a second call gives false.
    EXPECT_FALSE(object->Remove("b"));
    EXPECT_EQ(Names(*object), (std::vector<std::string>{"a", "c"}));
}

TEST(JsonTree, TakeHandsTheMemberOverAndRemovesIt)
{
    JsonPtr object = JsonNode::Object();
    for (int i = 0; i < 40; ++i) object->Set("k" + std::to_string(i), i);
    object->Set("n", nullptr);
    const JsonPtr taken = object->Take("k7");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->TryGetInt32(), 7);
    EXPECT_FALSE(object->Contains("k7"));
    EXPECT_EQ(object->Get("k39")->TryGetInt32(), 39);
    // Take returns an empty pointer both for a null member and for a missing name, but the null
    // member is still removed.
    EXPECT_EQ(object->Take("n"), nullptr);
    EXPECT_FALSE(object->Contains("n"));
    EXPECT_EQ(object->Take("missing"), nullptr);
    // 41 members went in; taking k7 and n leaves 39, and the missing name changes nothing.
    EXPECT_EQ(object->Count(), 39u);
}

TEST(JsonTree, NullMemberIsPresentButHasNoNode)
{
    JsonPtr object = JsonNode::Object();
    object->Set("gone", nullptr);
    EXPECT_TRUE(object->Contains("gone"));
    // Find separates the two cases that Get merges: it is non-null for a null member and null for
    // a missing one.
    EXPECT_NE(object->Find("gone"), nullptr);
    EXPECT_EQ(object->Get("gone"), nullptr);
    EXPECT_FALSE(object->Contains("missing"));
    EXPECT_EQ(object->Find("missing"), nullptr);
}

// Large objects are looked up through an index that must survive growth and removals.
TEST(JsonTree, LargeObjectLookupsStayRightThroughGrowthAndRemoval)
{
    JsonPtr object = JsonNode::Object();
    for (int i = 0; i < 500; ++i) object->Set("k" + std::to_string(i), i);
    // Removes k0, k3 and so on to k498, which is 167 members, leaving gaps all through the object.
    for (int i = 0; i < 500; i += 3) ASSERT_TRUE(object->Remove("k" + std::to_string(i)));
    for (int i = 0; i < 500; ++i) {
        const JsonNode* value = object->Get("k" + std::to_string(i));
        if (i % 3 == 0) {
            EXPECT_EQ(value, nullptr) << i;
        } else {
            ASSERT_NE(value, nullptr) << i;
            // The value is checked as well as its presence, because a stale index entry could lead
            // to a different member.
            EXPECT_EQ(value->TryGetInt32(), i);
        }
    }
    // k1 survived the removals, so its name must still count as taken.
    EXPECT_THROW(object->Add("k1", nullptr), InvalidOperationError);
    JsonPtr copy = object->Clone();
    EXPECT_EQ(copy->Get("k499")->TryGetInt32(), 499);
    EXPECT_EQ(copy->Count(), object->Count());
}

TEST(JsonTree, CloneSharesNothing)
{
    JsonPtr original = JsonReader::Parse(R"({"a":[1,{"b":"x"}],"n":null})");
    JsonPtr copy = original->Clone();
    // Edits at two depths, inside the nested object and on the array, so a copy that shared either
    // would alter the original.
    copy->Get("a")->At(1)->Set("b", "changed");
    copy->Get("a")->Push(3);
    EXPECT_EQ(JsonWriter::Compact(original.get()), R"({"a":[1,{"b":"x"}],"n":null})");
    EXPECT_EQ(JsonWriter::Compact(copy.get()), R"({"a":[1,{"b":"changed"},3],"n":null})");
    EXPECT_EQ(JsonNode::Clone(nullptr), nullptr);
}

TEST(JsonTree, WrongKindIsAnInvalidOperation)
{
    JsonPtr number = JsonNode::Number(1.0);
    EXPECT_THROW(number->GetString(), InvalidOperationError);
    EXPECT_THROW(number->Members(), InvalidOperationError);
    EXPECT_THROW(number->Push(1), InvalidOperationError);
    EXPECT_THROW(JsonNode::String("x")->GetDouble(), InvalidOperationError);
    // An index out of range raises the same error type as a wrong kind.
    EXPECT_THROW(JsonNode::Array()->At(0), InvalidOperationError);
    try {
        number->RequireKind(JsonKind::Object);
        FAIL();
    } catch (const InvalidOperationError& error) {
        EXPECT_STREQ(error.what(), "The JSON node is a number, not an object.");
    }
}

TEST(JsonTree, IntegersAreExactOnly)
{
    EXPECT_EQ(JsonReader::Parse("7")->TryGetInt32(), 7);
    EXPECT_EQ(JsonReader::Parse("-7")->TryGetInt64(), -7);
    // Being whole is not enough: 7.0 and 1e2 are refused for their spelling, and further down a
    // node made from the double 3.0 is refused too.
    EXPECT_EQ(JsonReader::Parse("7.0")->TryGetInt32(), std::nullopt);
    EXPECT_EQ(JsonReader::Parse("1e2")->TryGetInt32(), std::nullopt);
    // One above the largest 32-bit signed value, so it fits only the 64-bit read on the next line.
    EXPECT_EQ(JsonReader::Parse("2147483648")->TryGetInt32(), std::nullopt);
    EXPECT_EQ(JsonReader::Parse("2147483648")->TryGetInt64(), 2147483648);
    EXPECT_EQ(JsonReader::Parse("-1")->TryGetUInt32(), std::nullopt);
    EXPECT_EQ(JsonNode::Number(std::int64_t{-1})->TryGetUInt32(), std::nullopt);
    EXPECT_EQ(JsonNode::Number(std::uint32_t{4000000000u})->TryGetInt64(), 4000000000);
    EXPECT_EQ(JsonNode::Number(3.0)->TryGetInt32(), std::nullopt);
}

TEST(JsonTree, NumberFromTextChecksTheGrammar)
{
    EXPECT_EQ(JsonNode::NumberFromText("-1.5E+3")->GetDouble(), -1500.0);
    // The whole text must be one number, so even a trailing space is refused. The error is
    // InvalidArgumentError, not the InvalidDataError that the reader raises for malformed
    // documents.
    for (const char* bad : {"", "-", "01", "1.", ".5", "+1", "1e", "NaN", "1 "})
        EXPECT_THROW(JsonNode::NumberFromText(bad), InvalidArgumentError) << bad;
}

} // namespace
} // namespace kitmoor

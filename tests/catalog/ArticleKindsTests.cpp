/*
 * Pins down the numbers these lookups must give for members of a JSON object, both parsed from
 * text and set from C++. A null, missing or object member gives the fallback, while a boolean
 * member or an array as root throws.
 */
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor {
namespace {

TEST(ArticleKinds, FReadsFloatsWithItsFallback)
{
    const JsonPtr node = JsonReader::Parse(R"({"a":0.1,"n":null,"o":{},"big":1e39,"i":16777217})");
    EXPECT_EQ(ArticleKinds::F(node.get(), "a", 0), 0.1f);
    EXPECT_EQ(ArticleKinds::F(node.get(), "n", 2), 2.0f);
    EXPECT_EQ(ArticleKinds::F(node.get(), "o", 2), 2.0f);
    EXPECT_EQ(ArticleKinds::F(node.get(), "missing", 2), 2.0f);
    // 1e39 exceeds the largest float, about 3.4e38, so infinity is expected and not the fallback
    // 2.
    EXPECT_EQ(ArticleKinds::F(node.get(), "big", 2), INFINITY);
    // 16777217 is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216.
    EXPECT_EQ(ArticleKinds::F(node.get(), "i", 2), 16777216.0f);
    EXPECT_EQ(ArticleKinds::F(nullptr, "a", 2), 2.0f);
}

TEST(ArticleKinds, FNarrowsProgramNumbers)
{
    JsonPtr node = JsonNode::Object();
    node->Set("d", 0.1).Set("i", std::int32_t{7}).Set("l", std::int64_t{-5});
    EXPECT_EQ(ArticleKinds::F(node.get(), "d", 0), 0.1f);
    EXPECT_EQ(ArticleKinds::F(node.get(), "i", 0), 7.0f);
    EXPECT_EQ(ArticleKinds::F(node.get(), "l", 0), -5.0f);
}

TEST(ArticleKinds, FFailsForBooleansAndNonObjects)
{
    const JsonPtr node = JsonReader::Parse(R"({"b":true})");
    try {
        ArticleKinds::F(node.get(), "b", 0);
        FAIL();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Número inválido: b");
    }
    EXPECT_THROW(ArticleKinds::F(JsonReader::Parse("[1]").get(), "b", 0), InvalidOperationError);
}

} // namespace
} // namespace kitmoor

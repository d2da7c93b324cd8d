/*
 * Checks how single JSON fields are read and how a whole document is put into canonical form. Each
 * table row pairs a document with an operation that takes the parsed root, so one parameterized
 * test can drive the member readers and the canonical writer alike. A row ends in a text result,
 * in an InvalidDataError whose message is compared, or in an InvalidOperationError of which only
 * the type counts. A separate test builds a tree in code and requires the same canonical text as
 * its parsed counterpart.
 */
#include "network/WireProtocol.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <string>

namespace kitmoor {
namespace {

enum class Outcome { Value, InvalidData, InvalidOperation };

struct EdgeCase {
    const char* Name;
    const char* Document;
    std::function<std::string(const JsonNode*)> Operation;
    Outcome Expect;
    std::string Expected; // the result, or the error's message when it matters
};

// Without a precision, to_chars gives the shortest digits that read back to the same value, so
// 42.0 becomes "42" whatever the locale. 32 bytes are enough for every double in this form.
std::string Shortest(double value)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string Shortest(float value)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

std::string CanonicalText(const JsonNode* node) { return JsonWriter::Compact(NativeDraftSync::Canonical(node).get()); }

// These factories capture only the name's pointer, which stays valid in the static table because
// the rows pass string literals. The fallbacks "default", 42 and 7.5 occur in no row's document,
// so a row can tell a fallback from a value that was read.
auto S(const char* name) { return [=](const JsonNode* node) { return WireProtocol::S(node, name, "default"); }; }
auto N(const char* name) { return [=](const JsonNode* node) { return Shortest(WireProtocol::N(node, name, 42.0)); }; }
auto B(const char* name) { return [=](const JsonNode* node) { return std::string(WireProtocol::B(node, name) ? "true" : "false"); }; }
auto F(const char* name) { return [=](const JsonNode* node) { return Shortest(ArticleKinds::F(node, name, 7.5f)); }; }

// 1e400 is valid JSON but infinite as a double, and its row expects the fallback instead of
// infinity. In the canonical rows names sort by character code, which puts "B" before "a", and
// numbers lose their spelling: 1.50 becomes 1.5 and 10E-1 becomes 1.
const EdgeCase Cases[] = {
    {"SEmptyStringIsNotDefault", R"({"x":""})", S("x"), Outcome::Value, ""},
    {"SNullGivesDefault", R"({"x":null})", S("x"), Outcome::Value, "default"},
    {"SNumberFails", R"({"x":5})", S("x"), Outcome::InvalidOperation, ""},
    {"NStringOfDigitsFails", R"({"speed":"5"})", N("speed"), Outcome::InvalidData, "Expected numeric speed"},
    {"NArrayGivesDefault", R"({"x":[1]})", N("x"), Outcome::Value, "42"},
    {"NObjectGivesDefault", R"({"x":{"y":1}})", N("x"), Outcome::Value, "42"},
    {"NBeyondDoubleGivesDefault", R"({"x":1e400})", N("x"), Outcome::Value, "42"},
    {"NNegativeFraction", R"({"x":-0.25})", N("x"), Outcome::Value, "-0.25"},
    {"BMissingIsFalse", R"({})", B("x"), Outcome::Value, "false"},
    {"BStringTrueFails", R"({"x":"true"})", B("x"), Outcome::InvalidOperation, ""},
    {"FInteger", R"({"x":3})", F("x"), Outcome::Value, "3"},
    {"FArrayGivesFallback", R"({"x":[3]})", F("x"), Outcome::Value, "7.5"},
    {"FStringOfDigitsFails", R"({"width":"3"})", F("width"), Outcome::InvalidData, "Número inválido: width"},
    {"CanonicalSortsAndRewrites", R"({"b":1.50,"a":[2.000,{"d":null,"c":"x"}],"B":true})", CanonicalText, Outcome::Value,
     R"({"B":true,"a":[2,{"c":"x","d":null}],"b":1.5})"},
    {"CanonicalOne", "[1,1.0,1.00,1e0,10E-1]", CanonicalText, Outcome::Value, "[1,1,1,1,1]"},
    {"CanonicalSmall", "[0.00001,0.0001]", CanonicalText, Outcome::Value, "[1E-05,0.0001]"},
    {"CanonicalEscapes", R"(["é","<"])", CanonicalText, Outcome::Value, R"(["\u00E9","\u003C"])"},
};

class FieldReaderEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FieldReaderEdge, GivesTheDocumentedResult)
{
    const EdgeCase& c = GetParam();
    // The tree is owned here until the test ends; the operations only borrow its root.
    const JsonPtr document = JsonReader::Parse(c.Document);
    switch (c.Expect) {
    case Outcome::Value: EXPECT_EQ(c.Operation(document.get()), c.Expected); break;
    case Outcome::InvalidData:
        // EXPECT_THROW could not compare the message, hence the explicit catch. An exception of
        // another type leaves the switch and is reported by the framework as a failure.
        try {
            c.Operation(document.get());
            ADD_FAILURE() << "no error";
        } catch (const InvalidDataError& error) {
            EXPECT_EQ(std::string(error.what()), c.Expected);
        }
        break;
    case Outcome::InvalidOperation: EXPECT_THROW(c.Operation(document.get()), InvalidOperationError); break;
    }
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, FieldReaderEdge, ::testing::ValuesIn(Cases), [](const auto& info) { return std::string(info.param.Name); });

// A document built by the program hashes like the same document read from text.
TEST(CanonicalText, OfABuiltDocumentEqualsThatOfItsText)
{
    // Members go in here in exactly the reverse of their order in the text below, so the two
    // results agree only if names are sorted.
    JsonPtr built = JsonNode::Object();
    built->Set("schema", "vokra-spyre-article@1");
    built->Set("price", 1.5);
    // Must come out as 0.1, as the text's 0.10 does, so the value has to be written as a float and
    // not widened first.
    built->Set("scale", 0.1f);
    built->Set("count", std::int32_t{3});
    built->Set("mask", std::uint32_t{4000000000u});
    // One past 2^53 in magnitude, which a double cannot hold; a detour through double would change
    // the last digit.
    built->Set("stamp", std::int64_t{-9007199254740993});
    built->Set("big", 1e21);
    built->Set("tiny", 0.00001);
    built->Set("name", "Cañón <rápido> & \"feroz\"");
    built->Set("none", nullptr);
    JsonPtr list = JsonNode::Array();
    list->Push(2.0f).Push(true).Push(-0.0);
    built->Set("list", std::move(list));

    const char* text = R"({"list":[2.000,true,-0.0],"none":null,"name":"Ca\u00f1\u00f3n <r\u00E1pido> & \"feroz\"",
        "tiny":1e-5,"big":1000000000000000000000,"stamp":-9007199254740993,"mask":4000000000,"count":3.0,
        "scale":0.10,"price":1.50,"schema":"vokra-spyre-article@1"})";
    const std::string fromText = CanonicalText(JsonReader::Parse(text).get());
    EXPECT_EQ(CanonicalText(built.get()), fromText);
    // Pins the exact characters as well, since the comparison above would still pass if both sides
    // changed alike.
    EXPECT_EQ(fromText, R"({"big":1000000000000000000000,"count":3,"list":[2,true,0],"mask":4000000000,)"
                        R"("name":"Ca\u00F1\u00F3n \u003Cr\u00E1pido\u003E \u0026 \u0022feroz\u0022","none":null,"price":1.5,)"
                        R"("scale":0.1,"schema":"vokra-spyre-article@1","stamp":-9007199254740993,"tiny":1E-05})");
}

} // namespace
} // namespace kitmoor

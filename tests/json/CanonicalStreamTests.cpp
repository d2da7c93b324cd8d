/*
 * Holds CanonicalJson's text and hash functions, whether they start from JSON text or from a
 * parsed tree, to one reference: the tree made by CanonicalJson::Form, written compactly and
 * hashed with SHA-256. ExpectSameEveryWay does that comparison for a table of awkward documents,
 * for large generated ones and for the JSON files on disk. Refused input must fail with the same
 * message as JsonReader gives. The last groups cover members left out of a hash and the content
 * hash that NativeDraftSync builds in that way.
 */
#include "shared/catalog/CanonicalJson.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Json.h"
#include "support/Sha256.h"
#include "tests/fixtures/CarDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// The canonical text the way it was first made: a canonical tree, then its compact text.
std::string TreeText(const JsonNode* node) { return JsonWriter::Compact(CanonicalJson::Form(node).get()); }

// Every way to the canonical text and hash agrees with the tree's.
void ExpectSameEveryWay(const std::string& json)
{
    // Parse throws on a document it refuses, so this check is only for accepted ones; refusals
    // have their own test.
    const JsonPtr tree = JsonReader::Parse(json);
    const std::string expected = TreeText(tree.get());
    EXPECT_EQ(CanonicalJson::TextOfJson(json), expected);
    EXPECT_EQ(CanonicalJson::Text(tree.get()), expected);
    EXPECT_EQ(CanonicalJson::HashOfJson(json), Sha256::Hash(expected));
    EXPECT_EQ(CanonicalJson::Hash(tree.get()), Sha256::Hash(expected));
}

std::string Deep(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i) text += i % 2 ? R"({"z":1,"a":)" : "[2.50,";
    text += R"("\u00e9")";
    // Runs backwards so that each closing bracket matches the one opened at the same level.
    for (int i = depth - 1; i >= 0; --i) text += i % 2 ? "}" : "]";
    return text;
}

// An object of many members in descending order, past the size at which names are looked up by
// hash.
std::string Wide(int count)
{
    std::string text = "{";
    // Wide(2) gives {"k2":[2.0],"k1":[1.0]}. Sorted as text, k10 comes before k2, so merely
    // reversing the members would not give the sorted order.
    for (int i = count; i > 0; --i) text += "\"k" + std::to_string(i) + "\":[" + std::to_string(i) + ".0]" + (i > 1 ? "," : "");
    return text + "}";
}

// Every ASCII character and a few longer ones in strings long enough to be scanned in blocks, each
// at another offset, with names out of order.
std::string EveryCharacter()
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text = "{";
    for (int c = 0x7F; c >= 0x01; --c) {
        // The lead of 0 to 22 letters moves the tested character about: for c = 31 it is 31 % 23 =
        // 8 letters.
        std::string value(static_cast<std::size_t>(c % 23), 'x');
        if (c == '"' || c == '\\') value += '\\', value += static_cast<char>(c);
        else if (c < 0x20) value += std::string("\\u00") + Hex[c >> 4] + Hex[c & 15];
        else value += static_cast<char>(c);
        value += std::string(17, 'y');
        text += "\"c" + std::to_string(c) + "\":\"" + value + "\",";
    }
    const char* wide[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF"};
    // Each longer character stands once behind 15 letters and once ahead of 16, so it is met both
    // late and at the very start of a string.
    for (int i = 0; i < 5; ++i)
        text += "\"w" + std::to_string(i) + "\":[\"" + std::string(15, 'z') + wide[i] + "\",\"" + wide[i] + std::string(16, 'z') + "\"],";
    // The members before this one all end in a comma, so a last empty member is needed to close
    // the object validly.
    return text + "\"end\":\"\"}";
}

struct Awkward {
    // Used as the test's name, so it must be unique in the table and hold only letters, digits and
    // underscores.
    const char* Name;
    std::string Json;
};

// Utf16Order tells two sort orders apart: by UTF-16 unit the pair starting with D83D comes before
// FF61, by UTF-8 bytes or code point it comes after. IntegerEdges holds neighbours such as
// 9223372036854775807 and 9223372036854775808, which become the same double, so a detour through
// double would show. The entries made by Deep, Wide and EveryCharacter are built at program start,
// before any test runs.
const Awkward Documents[] = {
    {"Null", "null"},
    {"BareNumber", "1.50"},
    {"BareString", R"("a\u0000b")"},
    {"Empties", R"({"b":{},"a":[],"c":[{},[]]})"},
    {"Escapes", R"({"s":"\"\\\/\b\f\n\r\t\u0001\u001f\u007f & ' + < > `"})"},
    {"SurrogatePairs", R"({"\uD83D\uDE00":"\ud83d\ude00x","\uFF61":"😀","é":"e\u0301"})"},
    {"Utf16Order", R"({"\uFF61":1,"\uD83D\uDE00":2,"b":3,"B":4,"ab":5,"a":6,"é":7,"":8})"},
    {"ByteOrderMark", "\xEF\xBB\xBF {\"b\" : 1 , \"a\" : 2}"},
    {"Deep", Deep(64)},
    {"Wide", Wide(300)},
    {"SortedAlready", R"({"a":{"x":1,"y":2},"b":[3],"c":null})"},
    {"NumberEdges", R"([0,-0,-0.0,1e2,1E+2,1e-7,0.00001,1.7976931348623157e308,-1.7976931348623157e308,5e-324,)"
                    R"(2.2250738585072014e-308,9007199254740993,18446744073709551616,-9223372036854775809,)"
                    R"(79228162514264337593543950335,79228162514264337593543950336,0.00000000000000000000000000005,)"
                    R"(0.000000000000000000000000000051,9.99999999999999999999999999995,3.4028235E+38,1e28,1e29,)"
                    R"(123456789012345678901234567890.5,1.0e-28,1e-29])"},
    {"IntegerEdges", R"({"b":[9223372036854775807,9223372036854775808,-9223372036854775808,-9223372036854775809,)"
                     R"(18446744073709551615,18446744073709551616,-18446744073709551616,9999999999999999999999999999,)"
                     R"(99999999999999999999999999999,1000000000000000000000000000,10000000000000000000000000000,)"
                     R"(79228162514264337593543950335,-79228162514264337593543950335,79228162514264337593543950336,0,-0],"a":-0})"},
    {"ShortDecimals", R"({"z":[1.5,1.50,-1.5,0.1,0.0001,0.00012,0.00001,0.000012,-0.0,0.0,123.4560,1.000,100,1e2,1E2,1e-2,)"
                      R"(0e5,-0e-5,12.5e-3,1.25E+1,1e28,1e-28,0.123456789012345678901234567,0.1234567890123456789012345678,)"
                      R"(12345678901234567890123456.78,1234567890123456789012345678.9,3.14159265358979323846264338327950288,)"
                      R"(2.5000000000000000000000000005,1.7976931348623157e308,-5e-324],"y":0.5})"},
    {"EscapedValuesPlainNames", R"({"v":"\ud83d\ude00\uD83D\uDE00x\u00e9\u00C9\u20ac\/","u":"é😀 € ","t":"\u0022\"\u005c"})"},
    {"EveryCharacter", EveryCharacter()},
    {"WrittenEscapes", R"({"a":"\u00E9\u003C\u0022\\\n\t\b\f\r\u0000\u001F\u007F\uD83D\uDE00\uFFFF","b":"x\u00e9","c":"\u0041","d":"\/",)"
                       R"("e":"\"","f":"\u005C","g":"\u000A","h":"\uD83D\uDE00x\u00C9","i":"\u00E9&","j":"\uD83D\ude00","k":"\u0026\u002B"})"},
    {"DuplicateLooking", R"({"a":{"ab":1,"a":2,"abc":3},"aa":[{"b":1,"a":2}],"A":0,"":1})"},
    {"BeyondTheReader", R"({"z":1e400,"a":[-1e400,1e-400,)" + std::string(400, '9') + R"(],"m":1E+309})"},
    {"SpaceEverywhere", " \n\t{ \"b\" :\r\n [ 1 , 2 ] ,\n\"a\" : { } } \n"},
};

class CanonicalStream : public ::testing::TestWithParam<Awkward> {};

TEST_P(CanonicalStream, EqualsTheCanonicalTree) { ExpectSameEveryWay(GetParam().Json); }

INSTANTIATE_TEST_SUITE_P(Table, CanonicalStream, ::testing::ValuesIn(Documents), [](const auto& info) { return std::string(info.param.Name); });

// Large enough that finished text goes to the hash in pieces, then a number the reader can only
// take on a second pass: nothing of the first pass may stay in the hash. A name that is not plain
// ASCII at the end leaves the whole text to the reader.
TEST(CanonicalStreamLarge, SecondPassStartsTheHashOver)
{
    // The generator's sequence for a given seed is fixed by the C++ standard, and the plain
    // remainder below keeps it so; a standard distribution could differ between libraries.
    std::mt19937 random(5);
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        text += R"({"v":)" + std::to_string(random() % 100000) + ".250," + R"("n":"Cañón <)" + std::to_string(i) + R"(>","a":[true,null]},)";
        // Three quarters of the way in, so much of the text has been handled before this number
        // turns up.
        if (i == 15000) text += "1e400,";
    }
    // Guards the test's own premise: a shorter text might never reach the hash in pieces.
    ASSERT_GT(text.size(), 1'000'000u);
    // The text ends in a comma, so both tails supply a last element and then close the outer
    // array.
    for (const std::string& list : {text + "[]]", text + "{\"\\u00e9\":1}]"}) {
        ExpectSameEveryWay(list);
        // Here the list stands before "a" but must come after it in canonical order, so it cannot
        // simply be passed on in the order it is read.
        ExpectSameEveryWay("{\"root\":" + list + ",\"a\":1}");
    }
}

TEST(CanonicalStreamRefusal, IsTheReadersOwn)
{
    // The Wide(40) entry repeats k7 as its first member, far from the other one, so the duplicate
    // must be found across a large object. The text with a zero byte gives its length, as it would
    // otherwise end at that byte.
    const std::string refused[] = {
        "", "[1,]", R"({"a":1,"b":{"y":2,"x":3,"y":4}})", Wide(40).insert(1, R"("k7":0,)"), R"(["\uDC00"])", Deep(65),
        "[1e400x]", "{} {}", std::string("{}\0", 3), "[\"\xC3\x28\"]", "[1] 1e400",
        // Where a reading in one pass gives up.
        R"(["\uD800x"])", R"(["\uD800\u0041"])", R"(["\uDBFF\uDBFF"])", R"(["a\u00"])", R"(["\x"])", R"({"a":{"b":1,"b":2}})",
        "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[1e+]", "[+1]", "[tru]", "[nulll]", "[1 2]", "[1,,2]", R"({"a" 1})", R"({"a":1,})",
        "{\"a\":1}x", "[\"a\tb\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xC0\xAF\"]", "[\"abc", "{\"a",
        "\xEF\xBB\xBF\xEF\xBB\xBF[]", " ", "[\"" + std::string(40, 'a') + "\x01\"]",
    };
    for (const std::string& json : refused) {
        // The expected message is taken from JsonReader itself, so the wording may change there
        // without a change here.
        std::string expected;
        try {
            JsonReader::Parse(json);
            FAIL() << "accepted " << json;
        } catch (const InvalidDataError& error) {
            expected = error.what();
        }
        // The plus turns the lambda into a plain function pointer, so both entries of the list
        // have one type. The lambda is needed because HashOfJson also takes a filter, which does
        // not fit that type.
        for (const auto& read : {CanonicalJson::TextOfJson, +[](std::string_view text) { return CanonicalJson::HashOfJson(text); }}) {
            try {
                read(json);
                ADD_FAILURE() << "accepted " << json;
            } catch (const InvalidDataError& error) {
                EXPECT_EQ(error.what(), expected);
            }
        }
    }
}

TEST(CanonicalStreamTree, ProgramNumbersGoThroughTheirWrittenText)
{
    JsonPtr list = JsonNode::Array();
    // These numbers were never read from JSON, so there is no source text to normalise, and every
    // route has to start from what the writer makes of them.
    list->Push(0.1f).Push(1e21).Push(1e-7).Push(std::numeric_limits<float>::max()).Push(std::int64_t{-12});
    list->Push(std::numeric_limits<std::uint32_t>::max()).Push(-0.0).Push(std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(CanonicalJson::Text(list.get()), TreeText(list.get()));
    EXPECT_EQ(CanonicalJson::Hash(list.get()), Sha256::Hash(TreeText(list.get())));
    // NaN has no JSON form. Adding it is accepted and only writing or hashing fails, so it comes
    // last, after the checks that need a writable list.
    list->Push(NAN);
    EXPECT_THROW(TreeText(list.get()), InvalidOperationError);
    EXPECT_THROW(CanonicalJson::Text(list.get()), InvalidOperationError);
    EXPECT_THROW(CanonicalJson::Hash(list.get()), InvalidOperationError);
}

// True means the member is left out: "version" whatever its value, "gone" only when it is null.
bool DropsVersion(std::string_view name, bool isNull) { return name == "version" || (name == "gone" && isNull); }

TEST(CanonicalStreamOmit, LeavesOutRootMembersOnly)
{
    // Both names appear at the root and again inside "keep". Only the root ones go; the inner ones
    // stay and are merely sorted, "gone" before "version".
    const std::string json = R"({"version":3,"gone":null,"keep":{"version":1,"gone":null},"z":0})";
    const std::string expected = Sha256::Hash(R"({"keep":{"gone":null,"version":1},"z":0})");
    EXPECT_EQ(CanonicalJson::HashOfJson(json, DropsVersion), expected);
    EXPECT_EQ(CanonicalJson::Hash(JsonReader::Parse(json).get(), DropsVersion), expected);
    // Not null: kept.
    EXPECT_EQ(CanonicalJson::HashOfJson(R"({"gone":[]})", DropsVersion), Sha256::Hash(R"({"gone":[]})"));
    // An array root has no members for the filter to act on.
    EXPECT_EQ(CanonicalJson::HashOfJson("[1]", DropsVersion), Sha256::Hash("[1]"));
}

// The content hash of a document is the canonical tree's without its bookkeeping.
TEST(CanonicalStreamContent, ContentHashEqualsTheTreeWithoutBookkeeping)
{
    // The three cases are a null commerce, one with content, and an object with nothing to remove.
    for (const char* json : {R"({"id":"a","version":7,"commerce":null,"b":[1.50]})", R"({"id":"a","commerce":{"price":2.0}})", "{}"}) {
        const JsonPtr document = JsonReader::Parse(json);
        JsonPtr canonical = CanonicalJson::Form(document.get());
        canonical->Remove("version");
        // Only a commerce without content is dropped; with a price in it, it counts towards the
        // hash.
        if (!canonical->Get("commerce")) canonical->Remove("commerce");
        EXPECT_EQ(NativeDraftSync::ContentHash(*document), Sha256::Hash(JsonWriter::Compact(canonical.get()))) << json;
        EXPECT_EQ(NativeDraftSync::ContentHashOfJson(json), NativeDraftSync::ContentHash(*document)) << json;
    }
    // Valid JSON whose root is not an object, partly behind a space or a byte order mark, must be
    // refused with the same message on both routes. If the tree route did not throw, expected
    // would stay empty and the comparison would fail.
    for (const char* json : {"[]", " \"a\"", "\xEF\xBB\xBF true", "-1"}) {
        std::string expected;
        try {
            NativeDraftSync::ContentHash(*JsonReader::Parse(json));
        } catch (const InvalidOperationError& error) {
            expected = error.what();
        }
        try {
            NativeDraftSync::ContentHashOfJson(json);
            ADD_FAILURE() << "hashed " << json;
        } catch (const InvalidOperationError& error) {
            EXPECT_EQ(error.what(), expected);
        }
    }
    // Checked apart from the loop, which dereferences the parsed tree. A null document is an
    // invalid operation, while broken JSON on the next line is invalid data, so callers can tell
    // the two apart.
    EXPECT_THROW(NativeDraftSync::ContentHashOfJson("null"), InvalidOperationError);
    EXPECT_THROW(NativeDraftSync::ContentHashOfJson("{"), InvalidDataError);
}

// Every JSON document the repository ships and the build writes, and the fixture documents.
TEST(CanonicalStreamShipped, EveryDocumentAgrees)
{
    std::vector<std::string> documents = {testing::CarDocument("wheel"), JsonWriter::Indented(NativeArticle().Json().get())};
    int files = 0;
    for (const char* folder : {KITMOOR_SOURCE_DIR "/content", KITMOOR_SOURCE_DIR "/tests", KITMOOR_RUNTIME_DIR}) {
        // A missing folder is passed over, as the iterator would throw on it.
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".json") continue;
            // Any .json file put under these folders must be one that JsonReader accepts, or the
            // parse in ExpectSameEveryWay throws and fails the test.
            documents.push_back(Files::ReadAllText(entry.path()));
            ++files;
        }
    }
    // Without a lower limit, wrong folder paths would leave almost nothing to compare and the test
    // would still pass.
    EXPECT_GE(files, 10);
    for (const std::string& json : documents) {
        // A failure then shows the start of the document, since the checks themselves do not name
        // the file.
        SCOPED_TRACE(json.substr(0, 200));
        ExpectSameEveryWay(json);
    }
}

} // namespace
} // namespace kitmoor

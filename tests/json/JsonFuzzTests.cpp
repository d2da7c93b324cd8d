/*
 * Feeds generated JSON, most of it damaged at random, to the reader and checks that each text is
 * either accepted or refused in the expected way. An accepted text must give a tree whose compact,
 * indented and canonical forms survive another parse. A refused one must draw the same message
 * from the reader that goes straight from text to canonical form. The generator recursively
 * appends to one string and takes all its choices from a single engine with a fixed seed.
 */
#include "shared/catalog/CanonicalJson.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kitmoor {
namespace {

// Every draw advances the shared engine, so adding, dropping or moving one changes all the
// documents that follow.
class DocumentMaker {
public:
    explicit DocumentMaker(std::uint32_t seed) : random_(seed) {}

    std::string Document() { std::string out; Value(out, 0); return out; }

    // Applies one to four edits to its own copy. The result can still be valid JSON, for instance
    // when only whitespace was hit, so callers cannot assume a refusal.
    std::string Mutate(std::string text)
    {
        static const std::string Alphabet = "{}[]\",:.-+eE0123456789 \t\n\\u/tfnal\xC3\xA9\xED\xA0\x80\xEF\xBB\xBF\0";
        const int edits = 1 + Below(4);
        for (int i = 0; i < edits; ++i) {
            // Empty text gets position 0 without a draw, because Below(0) would divide by zero.
            // Otherwise the position is always inside the text.
            const std::size_t at = text.empty() ? 0 : static_cast<std::size_t>(Below(static_cast<int>(text.size())));
            switch (Below(6)) {
            case 0: if (!text.empty()) text[at] = static_cast<char>(Below(256)); break;
            case 1: text.insert(at, 1, Alphabet[static_cast<std::size_t>(Below(static_cast<int>(Alphabet.size())))]); break;
            // erase and substr both stop at the end of the text, so the drawn lengths need no
            // bounds check here or in the next case.
            case 2: if (!text.empty()) text.erase(at, 1 + static_cast<std::size_t>(Below(3))); break;
            case 3: text.insert(at, text.substr(at, static_cast<std::size_t>(Below(12)))); break;
            case 4: text.resize(at); break;
            // Up to 79 opening brackets in a row, enough to pass the reader's limit of 64 levels.
            default: text.insert(at, std::string(static_cast<std::size_t>(Below(80)), Below(2) ? '[' : '{')); break;
            }
        }
        return text;
    }

private:
    // Gives 0 to n - 1; n must be positive.
    int Below(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }

    void Space(std::string& out)
    {
        static const char* Spaces[] = {"", "", "", " ", "\n", "\t ", "\r\n  "};
        out += Spaces[Below(7)];
    }

    void String(std::string& out)
    {
        // The surrogate pair is a single piece, so a lone half can only come from damage. The
        // bound 14 below has to match the number of pieces.
        static const char* Pieces[] = {"a", "Z", "é", "\\u00e9", "\\ud83d\\ude00", "\\\"", "\\\\", "\\n", "<&>", "ñandú", "\\u0000", "key", "+", "`"};
        out += '"';
        for (int n = Below(5); n > 0; --n) out += Pieces[Below(14)];
        out += '"';
    }

    void Number(std::string& out)
    {
        // All of these follow the JSON grammar, though 1e400 overflows a double and -1e-400
        // underflows to zero. The bound 17 below has to match the list.
        static const char* Numbers[] = {"0", "-0", "1", "1.50", "2.000", "-0.25", "1e2", "10E-1", "1e400", "-1e-400", "0.00001",
                                        "79228162514264337593543950335", "79228162514264337593543950336", "123456789012345678901234567890.5",
                                        "3.4028235E+38", "5e-324", "0.00000000000000000000000000005"};
        out += Numbers[Below(17)];
    }

    void Value(std::string& out, int depth)
    {
        Space(out);
        // Beyond depth 6 only kinds 2 to 6 remain, which are scalars, so the recursion ends.
        // Containers nest at most seven deep, and an undamaged document stays far below the
        // reader's limit.
        const int kind = depth > 6 ? 2 + Below(5) : Below(7);
        switch (kind) {
        case 0: {
            out += '{';
            const int count = Below(5);
            // With three members the names run m0, m1, m2 or m3, m2, m1. The numbers differ within
            // an object, so an undamaged document has no duplicate names, whichever of them get
            // the accent.
            const bool reversed = Below(2) == 0;
            for (int i = 0; i < count; ++i) {
                if (i) out += ',';
                Space(out);
                // Some objects come with their names out of order.
                out += "\"m" + std::to_string(reversed ? count - i : i) + (Below(3) ? "" : "é") + '"';
                Space(out);
                out += ':';
                Value(out, depth + 1);
            }
            Space(out);
            out += '}';
            break;
        }
        case 1: {
            out += '[';
            const int count = Below(5);
            for (int i = 0; i < count; ++i) {
                if (i) out += ',';
                Value(out, depth + 1);
            }
            Space(out);
            out += ']';
            break;
        }
        case 2: String(out); break;
        case 3: Number(out); break;
        case 4: out += "true"; break;
        case 5: out += "false"; break;
        default: out += "null"; break;
        }
        Space(out);
    }

    std::mt19937 random_;
};

// Random and damaged documents: the reader either builds a tree that writes back stably or
// refuses with an InvalidDataError; nothing else may happen.
TEST(JsonFuzz, TenThousandDocumentsEitherParseOrFailCleanly)
{
    DocumentMaker maker(1234567);
    int parsed = 0, refused = 0;
    for (int i = 0; i < 10000; ++i) {
        // One document in five goes in undamaged.
        const std::string document = i % 5 == 0 ? maker.Document() : maker.Mutate(maker.Document());
        JsonPtr tree;
        try {
            // The text null parses to an empty pointer, so the writers below are also called with
            // a null node.
            tree = JsonReader::Parse(document);
        } catch (const InvalidDataError& error) {
            ++refused;
            // Read without a tree, the text is refused alike.
            try {
                CanonicalJson::TextOfJson(document);
                ADD_FAILURE() << "the canonical reader accepted " << document;
            } catch (const InvalidDataError& streamed) {
                // The whole message must match, including any byte position in it.
                ASSERT_STREQ(streamed.what(), error.what()) << document;
            }
            continue;
        } catch (const std::exception& error) {
            FAIL() << "not an invalid-data error: " << error.what() << " for " << document;
        }
        ++parsed;
        const std::string compact = JsonWriter::Compact(tree.get());
        // Compared with the first output and not with the document, whose spacing and escapes need
        // not be kept.
        ASSERT_EQ(JsonWriter::Compact(JsonReader::Parse(compact).get()), compact) << document;
        ASSERT_EQ(JsonWriter::Compact(JsonReader::Parse(JsonWriter::Indented(tree.get())).get()), compact) << document;
        const std::string canonical = JsonWriter::Compact(NativeDraftSync::Canonical(tree.get()).get());
        // Canonical form must be a fixed point: applying it to its own output changes nothing. The
        // next two checks reach the same text directly from the document and from the tree.
        ASSERT_EQ(JsonWriter::Compact(NativeDraftSync::Canonical(JsonReader::Parse(canonical).get()).get()), canonical) << document;
        ASSERT_EQ(CanonicalJson::TextOfJson(document), canonical) << document;
        ASSERT_EQ(CanonicalJson::Text(tree.get()), canonical) << document;
    }
    // The 2000 undamaged documents alone cannot satisfy this bound, so some damaged ones must be
    // accepted too. Both bounds keep the test from passing with one branch hardly used.
    EXPECT_GT(parsed, 2000);
    EXPECT_GT(refused, 2000);
}

} // namespace
} // namespace kitmoor

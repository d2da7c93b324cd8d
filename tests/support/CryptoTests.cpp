/*
 * Checks the SHA-256, hex, Base64 and GUID helpers against known vectors, round trips and
 * malformed input. Where a helper takes both text and bytes, Bytes turns the same sample into the
 * second form so that both give one result. The parsers are strict: bad input raises
 * InvalidDataError instead of being repaired, and Guid::TryParse reports it as an empty result.
 */
#include "support/Base64.h"
#include "support/Errors.h"
#include "support/Guid.h"
#include "support/Sha256.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

// Copies the characters one by one, so "\xFB" becomes the byte 0xFB even where char is signed. A
// plain literal ends at its first zero byte; input containing zeros has to arrive as a std::string
// with an explicit length.
std::vector<std::uint8_t> Bytes(std::string_view s)
{
    return {s.begin(), s.end()};
}

TEST(Sha256Test, KnownVectors)
{
    struct Case {
        std::string input;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sha256::Hash(c.input), c.digest);
        EXPECT_EQ(Sha256::Hash(Bytes(c.input)), c.digest);
    }
}

TEST(Sha256Test, MillionAsStreamedInUnevenChunks)
{
    // 997 is not a multiple of SHA-256's 64-byte block, so the chunk edges fall at changing places
    // within a block. The loop feeds 1003 full chunks, 999991 bytes, and then a last one of 9.
    const std::string chunk(997, 'a');
    Sha256 sha;
    std::size_t left = 1000000;
    while (left > 0) {
        const std::size_t n = std::min(left, chunk.size());
        sha.Update(std::string_view(chunk).substr(0, n));
        left -= n;
    }
    EXPECT_EQ(sha.Final(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Final starts a new hash.
    sha.Update("ab");
    // An empty update adds nothing, and text and bytes can be mixed: "ab", nothing and "c" give
    // the digest of "abc".
    sha.Update(std::string_view());
    sha.Update(Bytes("c"));
    EXPECT_EQ(sha.Final(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Nothing was added since the last Final, so this is the digest of empty input, which shows
    // that no earlier state is left over.
    EXPECT_EQ(Hex::Encode(sha.FinalBytes()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(HexTest, LowerCaseTwoDigitsPerByte)
{
    EXPECT_EQ(Hex::Encode(std::vector<std::uint8_t>{}), "");
    // 0x00 and 0x0F show that the leading zero is kept: five bytes always make ten digits.
    EXPECT_EQ(Hex::Encode(std::vector<std::uint8_t>{0x00, 0x0F, 0xA0, 0xFF, 0x5C}), "000fa0ff5c");
    EXPECT_EQ(Hex::Encode(std::string_view("Az")), "417a");
}

TEST(Base64Test, Rfc4648Vectors)
{
    struct Case {
        std::string bytes;
        std::string standard;
        std::string url;
    };
    // The inputs from "f" to "foobar" cover each possible remainder of a three-byte group. The
    // bytes FB FF split into the six-bit values 62, 63 and 60, which gives "+/8=" in the standard
    // alphabet and "-_8" in the URL one, where the padding is dropped.
    const std::vector<Case> cases = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"fooba", "Zm9vYmE=", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xFB\xFF", "+/8=", "-_8"},
        {"\xFF\xFE\xFD", "//79", "__79"},
        {std::string("\0\0\0\0", 4), "AAAAAA==", "AAAAAA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::Encode(c.bytes), c.standard);
        EXPECT_EQ(Base64::Encode(Bytes(c.bytes)), c.standard);
        EXPECT_EQ(Base64::EncodeUrl(c.bytes), c.url);
        EXPECT_EQ(Base64::Decode(c.standard), Bytes(c.bytes)) << c.standard;
        EXPECT_EQ(Base64::DecodeUrl(c.url), Bytes(c.bytes)) << c.url;
    }
    // The URL form may also come padded.
    EXPECT_EQ(Base64::DecodeUrl("Zm8="), Bytes("fo"));
    EXPECT_EQ(Base64::DecodeUrl("-_8="), Bytes("\xFB\xFF"));
}

TEST(Base64Test, RoundTripsEveryByteValue)
{
    std::vector<std::uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    // Seven sizes in a row cover each remainder modulo 3, and so each padding length: 250 leaves
    // 1, 251 leaves 2, 252 leaves 0. The byte 255 takes part only at size 256.
    for (std::size_t size = 250; size <= 256; ++size) {
        const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(Base64::Decode(Base64::Encode(bytes)), bytes);
        EXPECT_EQ(Base64::DecodeUrl(Base64::EncodeUrl(bytes)), bytes);
    }
}

TEST(Base64Test, RejectsBadCharactersAndLengths)
{
    // The standard form needs full groups of four, with padding nowhere but at the very end. That
    // rules out "Zg", "Zm=v" and two padded texts joined together, as well as whitespace and the
    // URL characters.
    for (const char* text : {"Zg", "Zg=", "Zm8", "Z===", "====", "=", "Zm9vY", "Zm9v!", "Zm-8", "Zm_8", "Zm9v Yg==",
                             "Zm9v\nYg==", "Zg==Zg==", "Zm=v", "Zm9vYg=", "Zm9vYg==="}) {
        EXPECT_THROW(Base64::Decode(text), InvalidDataError) << text;
    }
    // Padding may be left out here, but if present it must complete the group: "Zg" is fine while
    // "Zg=" is not. A single leftover character as in "Zm9vY" carries six bits, too few for a
    // byte.
    for (const char* text : {"Z", "Zm9vY", "Zg=", "Zg=a", "Z===", "+/8", "Zm9v Yg", "Zm8==", "Zm9vYg="}) {
        EXPECT_THROW(Base64::DecodeUrl(text), InvalidDataError) << text;
    }
}

TEST(GuidTest, NewGuidIsVersion4InBothForms)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const Guid guid = Guid::NewGuid();
        const std::string n = guid.ToString("N");
        const std::string d = guid.ToString("D");
        ASSERT_EQ(n.size(), 32u);
        ASSERT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos) << n;
        // In the form without hyphens, digit 12 holds the version and digit 16 starts with the
        // variant bits 10, which leaves 8, 9, a or b.
        EXPECT_EQ(n[12], '4') << n;
        EXPECT_NE(std::string("89ab").find(n[16]), std::string::npos) << n;
        ASSERT_EQ(d.size(), 36u);
        // Joins the groups of 8, 4, 4, 4 and 12 digits around the hyphens at 8, 13, 18 and 23, so
        // both forms must hold the same digits.
        EXPECT_EQ(d.substr(0, 8) + d.substr(9, 4) + d.substr(14, 4) + d.substr(19, 4) + d.substr(24), n);
        EXPECT_EQ(d[8], '-');
        EXPECT_EQ(d[13], '-');
        EXPECT_EQ(d[18], '-');
        EXPECT_EQ(d[23], '-');
        EXPECT_EQ(guid.ToString(), d);
        EXPECT_EQ(Guid::Parse(n), guid);
        EXPECT_EQ(Guid::Parse(d), guid);
        EXPECT_FALSE(guid.IsEmpty());
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 64u);
}

TEST(GuidTest, ParsesEitherFormInAnyCase)
{
    const std::string d = "01234567-89ab-cdef-0123-456789abcdef";
    for (const char* text : {"0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDEF",
                             "01234567-89AB-cdef-0123-456789ABCDEF", "01234567-89ab-cdef-0123-456789abcdef"}) {
        const auto guid = Guid::TryParse(text);
        ASSERT_TRUE(guid.has_value()) << text;
        EXPECT_EQ(guid->ToString("D"), d);
        EXPECT_EQ(guid->ToString("N"), "0123456789abcdef0123456789abcdef");
    }
    EXPECT_TRUE(Guid::Parse("00000000-0000-0000-0000-000000000000").IsEmpty());
    EXPECT_EQ(Guid().ToString(), "00000000-0000-0000-0000-000000000000");
    // The order follows the digits from the left, so a value that ends in 1 comes before one that
    // starts with 1.
    EXPECT_LT(Guid::Parse("00000000000000000000000000000001"), Guid::Parse("10000000000000000000000000000000"));
}

TEST(GuidTest, RejectsOtherForms)
{
    // Several rows get the length right but not the layout: "0123456-789ab-..." has 36 characters
    // and 32 digits, yet its first hyphen is one place early. Spaces, signs, braces and
    // parentheses are not skipped.
    for (const char* text : {"",
                             "0123456789abcdef0123456789abcde",
                             "0123456789abcdef0123456789abcdef0",
                             "0123456789abcdef0123456789abcdeg",
                             " 0123456789abcdef0123456789abcdef",
                             "0123456789abcdef0123456789abcdef ",
                             "{01234567-89ab-cdef-0123-456789abcdef}",
                             "(01234567-89ab-cdef-0123-456789abcdef)",
                             "0123456-789ab-cdef-0123-456789abcdef",
                             "01234567-89ab-cdef-0123-456789abcdef0",
                             "01234567_89ab_cdef_0123_456789abcdef",
                             "01234567-89ab-cdef-0123-456789abcde-",
                             "+1234567-89ab-cdef-0123-456789abcdef",
                             "0123456789ab-cdef-0123-456789abcdef-",
                             "{0x01234567,0x89ab,0xcdef,{0x01,0x23,0x45,0x67,0x89,0xab,0xcd,0xef}}"}) {
        EXPECT_FALSE(Guid::TryParse(text).has_value()) << text;
        EXPECT_THROW(Guid::Parse(text), InvalidDataError) << text;
    }
    // An unsupported format name raises an error instead of falling back to the default form.
    EXPECT_THROW(static_cast<void>(Guid().ToString("B")), InvalidArgumentError);
}

} // namespace
} // namespace kitmoor

/*
 * Pins how Url parses, normalises, resolves, escapes and compares addresses, mostly through tables
 * of input and expected text. Refusals are usually checked both ways: Parse throws
 * InvalidDataError, and TryParse gives an empty result for the same text. The resolving and
 * comparing tests read their results through the normal form, so a change there can make them fail
 * as well.
 */
#include "services/Url.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

// Port is the effective one, so 443 is expected for an https address that names none. The pointers
// are not owned; the rows use literals, which live long enough.
struct NormalCase {
    const char* Text;
    const char* Absolute;
    const char* Host;
    int Port;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const NormalCase& normal, std::ostream* out) { *out << normal.Text; }

class UrlNormalForm : public ::testing::TestWithParam<NormalCase> {};

TEST_P(UrlNormalForm, ParsesToItsNormalForm)
{
    const NormalCase& c = GetParam();
    const Url url = Url::Parse(c.Text);
    EXPECT_EQ(url.AbsoluteUri(), c.Absolute);
    EXPECT_EQ(url.Host(), c.Host);
    EXPECT_EQ(url.Port(), c.Port);
}

// Scheme and host are lowered, but the path keeps its case. A port that is the scheme's default
// disappears: 443 for https and wss, 80 for http. Dot segments are worked out, so /a/../b/./c
// becomes /b/c. Outer spaces are trimmed and inner ones become %20. An existing %2F is left alone,
// since turning it into a slash would change the path, while a lone percent sign becomes %25. A
// bare question mark survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlNormalForm,
    ::testing::Values(NormalCase{"https://example.com", "https://example.com/", "example.com", 443},
                      NormalCase{"HTTPS://Example.COM:443/Path", "https://example.com/Path", "example.com", 443},
                      NormalCase{"https://example.com:8443/", "https://example.com:8443/", "example.com", 8443},
                      NormalCase{"http://Example.com:80", "http://example.com/", "example.com", 80},
                      NormalCase{"wss://h.example:443/play", "wss://h.example/play", "h.example", 443},
                      NormalCase{"https://example.com/a/../b/./c", "https://example.com/b/c", "example.com", 443},
                      NormalCase{"https://example.com/a b?q=x y#f g", "https://example.com/a%20b?q=x%20y#f%20g",
                                 "example.com", 443},
                      NormalCase{"https://example.com/é", "https://example.com/%C3%A9", "example.com", 443},
                      NormalCase{"https://example.com/a%2Fb", "https://example.com/a%2Fb", "example.com", 443},
                      NormalCase{"https://example.com/100%", "https://example.com/100%25", "example.com", 443},
                      NormalCase{"https://[::1]:8443/x", "https://[::1]:8443/x", "[::1]", 8443},
                      NormalCase{"  https://example.com/  ", "https://example.com/", "example.com", 443},
                      NormalCase{"https://example.com?", "https://example.com/?", "example.com", 443}));

// Query and Fragment include their leading mark, and Authority leaves out the user info.
TEST(Url, KeepsItsParts)
{
    const Url url = Url::Parse("https://user:pw@Host.example:444/p/q?x=1#frag");
    EXPECT_EQ(url.Scheme(), "https");
    EXPECT_EQ(url.UserInfo(), "user:pw");
    EXPECT_EQ(url.Authority(), "host.example:444");
    EXPECT_EQ(url.AbsolutePath(), "/p/q");
    EXPECT_EQ(url.Query(), "?x=1");
    EXPECT_EQ(url.Fragment(), "#frag");
    EXPECT_EQ(url.PathAndQuery(), "/p/q?x=1");
    EXPECT_FALSE(url.IsDefaultPort());
}

// The rows cover blank text, a missing scheme, an empty host, a space in the host, ports out of
// range or not numeric, a malformed bracketed address and a second @ sign.
TEST(Url, RefusesWhatIsNotAnAbsoluteUrl)
{
    for (const char* text : {"", "   ", "example.com/x", "/relative", "rest/v1/x", "https://", "https:///x",
                             "https://exa mple.com/", "https://example.com:99999/", "https://example.com:x/",
                             "https://[::g]/", "https://a@b@/"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Url::Parse(text), InvalidDataError);
        EXPECT_FALSE(Url::TryParse(text).has_value());
    }
}

// The value 4294967297 is 2 to the power of 32 plus 1, which would turn into 1 if cut to 32 bits,
// so the range must be judged before narrowing. Signs, spaces and hexadecimal are refused, while
// leading zeros are allowed and read as decimal.
TEST(Url, APortIsOneTo65535InDigitsOnly)
{
    struct Case {
        const char* Port;
        int Expected; // 0: refused
    };
    const Case cases[] = {{"-5", 0}, {"0", 0}, {"-0", 0}, {"00", 0}, {"65536", 0}, {"4294967297", 0}, {"+80", 0},
                          {"", 0}, {" 80", 0}, {"8 0", 0}, {"0x50", 0}, {"1", 1}, {"65535", 65535}, {"08080", 8080},
                          {"443", 443}};
    for (const Case& c : cases) {
        const std::string text = std::string("https://host.example:") + c.Port + "/";
        SCOPED_TRACE(text);
        if (c.Expected == 0) {
            EXPECT_EQ(testing::MessageOf<InvalidDataError>([&] { Url::Parse(text); }), "Invalid URI: Invalid port specified.");
            EXPECT_FALSE(Url::TryParse(text).has_value());
        } else {
            EXPECT_EQ(Url::Parse(text).Port(), c.Expected);
        }
    }
    EXPECT_EQ(Url::Parse("https://host.example:08080/").AbsoluteUri(), "https://host.example:8080/");
    // The port is compared as a number, so 0443 counts as the https default and is dropped.
    EXPECT_EQ(Url::Parse("https://[::1]:0443/").AbsoluteUri(), "https://[::1]/");
    EXPECT_THROW(Url::Parse("https://[::1]:/"), InvalidDataError);
}

TEST(Url, AReferenceCannotGiveAHostToABaseWithoutOne)
{
    // This base has no host. Working out the dots in "..//evil.example/x" leaves a path that
    // starts with two slashes, and written after "urn:" it would read as a host. Resolve therefore
    // has to refuse it.
    const Url base = Url::Parse("urn:a/b");
    for (const char* reference : {"..//evil.example/x", "/.//evil.example/x", "../..//evil.example/x"}) {
        SCOPED_TRACE(reference);
        EXPECT_THROW(Url::Resolve(base, reference), InvalidDataError);
    }
    // Against a base with a host the same paths stay paths.
    EXPECT_EQ(Url::Resolve(Url::Parse("https://p.example/a/b"), "..//evil.example/x").AbsoluteUri(),
              "https://p.example//evil.example/x");
    // An ordinary climb still works: a/b with ../c gives /c, whose single slash cannot be taken
    // for a host.
    EXPECT_EQ(Url::Resolve(base, "../c").AbsoluteUri(), "urn:/c");
}

// A relative path replaces what follows the base's last slash, so /base/doc with "other" gives
// /base/other. A lone query keeps the path, "//" keeps only the scheme, a full address ignores the
// base, and an empty reference returns it.
TEST(Url, ResolvesReferencesAgainstABase)
{
    struct Case {
        const char* Base;
        const char* Reference;
        const char* Expected;
    };
    const Case cases[] = {
        {"https://p.example/", "rest/v1/rpc/vs_native_info", "https://p.example/rest/v1/rpc/vs_native_info"},
        {"https://p.example/", "auth/v1/token?grant_type=password", "https://p.example/auth/v1/token?grant_type=password"},
        {"https://p.example/", "", "https://p.example/"},
        {"https://p.example/base/doc", "other", "https://p.example/base/other"},
        {"https://p.example/base/doc", "../up", "https://p.example/up"},
        {"https://p.example/base/doc", "/root", "https://p.example/root"},
        {"https://p.example/base/doc?q", "?r", "https://p.example/base/doc?r"},
        {"https://p.example/base/", "//other.example/x", "https://other.example/x"},
        {"https://p.example/", "https://mirror.example/assets/a", "https://mirror.example/assets/a"},
        {"https://d.example/", "auth/confirmed", "https://d.example/auth/confirmed"},
        {"https://p.example/", "storage/v1/object/b/a name.png", "https://p.example/storage/v1/object/b/a%20name.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reference);
        EXPECT_EQ(Url::Resolve(Url::Parse(c.Base), c.Reference).AbsoluteUri(), c.Expected);
    }
}

// Letters, digits and - . _ ~ pass unchanged. The rest is escaped byte by byte in UTF-8, so ñ
// becomes two escapes, and a space becomes %20, not a plus sign.
TEST(Url, EscapesDataStrings)
{
    EXPECT_EQ(Url::EscapeDataString("https://d.example/auth/confirmed"), "https%3A%2F%2Fd.example%2Fauth%2Fconfirmed");
    EXPECT_EQ(Url::EscapeDataString("aZ09-._~ +&=?/ñ"), "aZ09-._~%20%2B%26%3D%3F%2F%C3%B1");
    EXPECT_EQ(Url::EscapeDataString(""), "");
}

TEST(Url, DetectsLoopbackHosts)
{
    for (const char* text : {"https://localhost/", "https://LOCALHOST:8443/", "http://127.0.0.1:8080/play",
                             "https://127.45.0.9/", "https://[::1]/"})
        EXPECT_TRUE(Url::Parse(text).IsLoopback()) << text;
    for (const char* text : {"https://example.com/", "https://128.0.0.1/", "https://localhost.example/",
                             "https://[::2]/", "https://10.0.0.1/"})
        EXPECT_FALSE(Url::Parse(text).IsLoopback()) << text;
}

// Equal addresses may still differ in user info or fragment, so equality does not mean identical
// text. Equal values must also hash alike, or lookups in hashed containers would miss them.
TEST(Url, ComparesNormalFormsWithoutUserInfoOrFragment)
{
    EXPECT_EQ(Url::Parse("https://Example.com:443"), Url::Parse("https://example.com/"));
    EXPECT_EQ(Url::Parse("https://u@example.com/#a"), Url::Parse("https://example.com/#b"));
    EXPECT_NE(Url::Parse("https://example.com/a"), Url::Parse("https://example.com/A"));
    EXPECT_NE(Url::Parse("https://example.com/"), Url::Parse("http://example.com/"));
    EXPECT_EQ(Url::Parse("https://Example.com").Hash(), Url::Parse("https://example.com/").Hash());
}

} // namespace
} // namespace kitmoor

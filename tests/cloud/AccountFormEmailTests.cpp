/*
 * Runs a table of strings through EmailAddress::Parse and checks which ones it accepts. An
 * accepted string must split into a local part and a domain, and ToString must then give the input
 * back. The rest must yield an empty optional.
 */
#include "shared/cloud/EmailAddress.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

TEST(AccountFormEmail, OnlyAPlainAddrSpecParses)
{
    struct Case {
        const char* Text;
        bool Valid;
        const char* Local;
        const char* Domain;
    };
    for (const Case c : {
             // The seven accepted rows come first. Quotes, backslashes and brackets belong to the
             // parts, so the local part of the quoted row keeps its quotes, and the address
             // literal keeps its brackets as the domain.
             Case{"autora@kitmoor.test", true, "autora", "kitmoor.test"},
             Case{"a.b+etiqueta@sub.kitmoor.test", true, "a.b+etiqueta", "sub.kitmoor.test"},
             Case{"!#$%&'*+-/=?^_`{|}~@x", true, "!#$%&'*+-/=?^_`{|}~", "x"},
             Case{"\"con espacio\"@kitmoor.test", true, "\"con espacio\"", "kitmoor.test"},
             Case{"\"a\\\"b\"@kitmoor.test", true, "\"a\\\"b\"", "kitmoor.test"},
             Case{"autora@[192.0.2.1]", true, "autora", "[192.0.2.1]"},
             Case{"josé@ejemplo.test", true, "josé", "ejemplo.test"},
             Case{"", false, "", ""},
             Case{"autora", false, "", ""},
             Case{"@kitmoor.test", false, "", ""},
             Case{"autora@", false, "", ""},
             Case{"autora@@kitmoor.test", false, "", ""},
             Case{"a@b@kitmoor.test", false, "", ""},
             Case{".autora@kitmoor.test", false, "", ""},
             Case{"autora.@kitmoor.test", false, "", ""},
             Case{"au..tora@kitmoor.test", false, "", ""},
             Case{"autora@kitmoor..test", false, "", ""},
             Case{"autora@kitmoor.test.", false, "", ""},
             Case{"au tora@kitmoor.test", false, "", ""},
             Case{" autora@kitmoor.test", false, "", ""},
             Case{"Autora <autora@kitmoor.test>", false, "", ""},
             Case{"<autora@kitmoor.test>", false, "", ""},
             Case{"autora@kitmoor.test (casa)", false, "", ""},
             Case{"(casa)autora@kitmoor.test", false, "", ""},
             Case{"\"sin cerrar@kitmoor.test", false, "", ""},
             Case{"\"a\"b@kitmoor.test", false, "", ""},
             Case{"autora@[192.0.2.1", false, "", ""},
             Case{"autora@[a[b]", false, "", ""},
             Case{"autora@kit\x01moor.test", false, "", ""},
         }) {
        SCOPED_TRACE(c.Text);
        const std::optional<EmailAddress> parsed = EmailAddress::Parse(c.Text);
        // A wrong verdict ends the whole test here, so the rows after it are not tried. The trace
        // above names the row that failed.
        ASSERT_EQ(parsed.has_value(), c.Valid);
        // Rejected rows have nothing to compare. Their empty Local and Domain are only fillers.
        if (!parsed) continue;
        EXPECT_EQ(parsed->LocalPart, c.Local);
        EXPECT_EQ(parsed->Domain, c.Domain);
        // Joining the parts must restore the text exactly, which rules out unescaping or changing
        // letter case while parsing.
        EXPECT_EQ(parsed->ToString(), c.Text);
    }
}

} // namespace
} // namespace kitmoor

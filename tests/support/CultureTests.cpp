/*
 * Checks the number symbols of three shared cultures, then how a culture is chosen from a locale
 * name and from the process environment. Cultures are compared by address, so the lookups must
 * return the same objects as the named accessors, not equal copies. The environment cases change
 * process-wide variables, which the fixture clears before a test and restores after it.
 */
#include "support/Culture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kitmoor {
namespace {

TEST(Culture, Separators)
{
    struct Case {
        const Culture* culture;
        const char* name;
        const char* decimal;
        const char* group;
        const char* infinity;
    };
    const Case cases[] = {
        {&Culture::Invariant(), "", ".", ",", "Infinity"},
        {&Culture::EsAr(), "es-AR", ",", ".", "∞"},
        {&Culture::EnUs(), "en-US", ".", ",", "∞"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.culture->Name, c.name);
        EXPECT_EQ(c.culture->DecimalSeparator, c.decimal) << c.name;
        EXPECT_EQ(c.culture->GroupSeparator, c.group) << c.name;
        EXPECT_EQ(c.culture->NegativeSign, "-") << c.name;
        EXPECT_EQ(c.culture->PositiveSign, "+") << c.name;
        EXPECT_EQ(c.culture->NaNSymbol, "NaN") << c.name;
        EXPECT_EQ(c.culture->PositiveInfinitySymbol, c.infinity) << c.name;
        // Derived from the infinity column: Invariant expects "-Infinity", the other two "-∞".
        EXPECT_EQ(c.culture->NegativeInfinitySymbol, "-" + std::string(c.infinity)) << c.name;
    }
}

TEST(Culture, FromLocaleName)
{
    struct Case {
        const char* name;
        const Culture* expected;
    };
    // Letter case and the choice of '-' or '_' do not matter, and a suffix from '.' or '@' is
    // ignored, so "ES_ar.utf8" gives es-AR. What remains must match whole: "es", "es_ES" and
    // "es-AR-x" all fall back to Invariant.
    const Case cases[] = {
        {"es-AR", &Culture::EsAr()},
        {"es_AR", &Culture::EsAr()},
        {"es_AR.UTF-8", &Culture::EsAr()},
        {"ES_ar.utf8", &Culture::EsAr()},
        {"es_AR@euro", &Culture::EsAr()},
        {"en-US", &Culture::EnUs()},
        {"en_US.UTF-8", &Culture::EnUs()},
        {"", &Culture::Invariant()},
        {"C", &Culture::Invariant()},
        {"C.UTF-8", &Culture::Invariant()},
        {"POSIX", &Culture::Invariant()},
        {"es", &Culture::Invariant()},
        {"es_ES.UTF-8", &Culture::Invariant()},
        {"fr_FR.UTF-8", &Culture::Invariant()},
        {"es-AR-x", &Culture::Invariant()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(&Culture::FromLocaleName(c.name), c.expected) << c.name;
    }
}

// Saves the locale variables and puts them back, so each case starts from a known environment.
class CurrentCulture : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(Names[i]);
            // Copied because getenv's pointer may not survive later changes to the environment;
            // nullopt keeps an unset variable apart from an empty one.
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(Names[i]);
        }
    }

    void TearDown() override
    {
        for (int i = 0; i < 3; ++i) {
            if (saved_[i]) setenv(Names[i], saved_[i]->c_str(), 1);
            else unsetenv(Names[i]);
        }
    }

    // A null argument unsets its variable, while "" leaves it set but empty; the cases need both.
    static void Set(const char* lcAll, const char* lcNumeric, const char* lang)
    {
        const char* values[] = {lcAll, lcNumeric, lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) setenv(Names[i], values[i], 1);
            else unsetenv(Names[i]);
        }
    }

    // Listed in the order of precedence the cases expect; saved_ and the values in Set use the
    // same indexes.
    static constexpr const char* Names[3] = {"LC_ALL", "LC_NUMERIC", "LANG"};

private:
    std::optional<std::string> saved_[3];
};

TEST_F(CurrentCulture, FirstNonEmptyVariableWins)
{
    struct Case {
        const char* lcAll;
        const char* lcNumeric;
        const char* lang;
        const Culture* expected;
    };
    // An empty variable is skipped like an unset one, but "C" is a real choice: LC_ALL=C with
    // LANG=es_AR.UTF-8 gives Invariant. An unsupported locale gives Invariant too.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, &Culture::Invariant()},
        {"es_AR.UTF-8", "en_US.UTF-8", "en_US.UTF-8", &Culture::EsAr()},
        {"", "en_US.UTF-8", "es_AR.UTF-8", &Culture::EnUs()},
        {nullptr, "", "es_AR.UTF-8", &Culture::EsAr()},
        {"C", nullptr, "es_AR.UTF-8", &Culture::Invariant()},
        {nullptr, nullptr, "POSIX", &Culture::Invariant()},
        {nullptr, nullptr, "de_DE.UTF-8", &Culture::Invariant()},
    };
    for (const auto& c : cases) {
        // Replaces all three variables, so nothing carries over between rows. Current must read
        // them on each call: a result kept from the first row would fail the second.
        Set(c.lcAll, c.lcNumeric, c.lang);
        EXPECT_EQ(&Culture::Current(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcNumeric ? c.lcNumeric : "-") << " / " << (c.lang ? c.lang : "-");
    }
}

} // namespace
} // namespace kitmoor

/*
 * Checks how Spanish interface texts become English, first through the program-wide GameText
 * functions and then through TextTable objects built from short tables in the tests. A table holds
 * one source and one translation per line, split by a tab, and the loading tests show what it
 * refuses and how it orders its templates. The EnglishText tests then translate exact entries,
 * composites split at separators and templates with numbered slots. Each of them gets a fresh
 * table from its fixture, which the cache counts rely on.
 */
#include "shared/ui/GameText.h"
#include "shared/ui/TextTable.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

// Spanish is the fallback. English needs "en" alone or followed by a hyphen and region, in either
// case, so "english" and "en_US" do not count.
TEST(GameText, NormalizeKnowsOnlyEnglishAndSpanish)
{
    for (const char* en : {"EN", "en-US", "En-gb", "en"}) EXPECT_EQ(GameText::Normalize(en), "en") << en;
    for (const char* es : {"e", "", "english", "es-AR", "fr", "en_US"}) EXPECT_EQ(GameText::Normalize(es), "es") << es;
    EXPECT_EQ(GameText::Normalize(std::nullopt), "es");
}

TEST(GameText, ThisProgramPassesTextsUnchanged)
{
    // What comes back is the second argument, the fallback text, not the key.
    EXPECT_EQ(GameText::Get("map.void", "VACIO"), "VACIO");
    EXPECT_EQ(GameText::Translate("JUGAR"), "JUGAR");
    EXPECT_EQ(GameText::Translate("Ganó el equipo ROJO"), "Ganó el equipo ROJO");
}

// The built-in table must load, and its templates must work when English is chosen.
TEST(GameText, BuiltInTableResolvesInEnglish)
{
    // Resolve takes the choice of English as an argument, so the built-in table can be tested
    // although Translate leaves texts alone in this program.
    EXPECT_EQ(GameText::Resolve("JUGAR", true), "PLAY");
    EXPECT_EQ(GameText::Resolve("Ganó el equipo ROJO", true), "Team RED won");
    EXPECT_EQ(GameText::Resolve("Protección 3 s  /  Inestabilidad 40%", true), "Protection 3 s  /  Instability 40%");
}

struct BadTable {
    const char* Name;
    std::string Text;
    std::string Message;
};

// The message quotes the offending line without its line ending, or just the source when slots
// differ. Slots are compared by number of uses: "{0} y {0}" needs {0} twice in its translation. A
// repeated source is refused even when its translation is new.
const BadTable BadTables[] = {
    {"ThreeFields", "A\tB\n\nJUGAR\tPLAY\tX\n", "Invalid/duplicate translation: JUGAR\tPLAY\tX"},
    {"OneField", "# note\nJUGAR\n", "Invalid/duplicate translation: JUGAR"},
    {"Duplicate", "JUGAR\tPLAY\r\nJUGAR\tGO\r\n", "Invalid/duplicate translation: JUGAR\tGO"},
    {"SlotMissing", "Ronda {0} de {1}\tRound {1}\n", "Translation slots differ: Ronda {0} de {1}"},
    {"SlotRepeatedOnce", "{0} y {0}\t{0}\n", "Translation slots differ: {0} y {0}"},
};

class GameTextLoading : public ::testing::TestWithParam<BadTable> {};

TEST_P(GameTextLoading, RefusesADamagedTable)
{
    // Written as try and catch because the exact message matters, not just the exception type.
    try {
        TextTable table(GetParam().Text, "en");
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().Message);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, GameTextLoading, ::testing::ValuesIn(BadTables), [](const auto& info) { return std::string(info.param.Name); });

TEST(GameTextLoading, AcceptsSlotsInAnyOrderAndKeepsSpaces)
{
    TextTable table("\xEF\xBB\xBF# comment\rRonda {1} de {0}\tRound {0} of {1}\rlobby.you\t · you\r\n\r\n", "en");
    // The byte order mark must be dropped first, or the first line would not start with # and
    // would not pass as a comment. A lone CR, a lone LF and CRLF all end lines here.
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Get("lobby.you", "x"), " · you");
    // Slots are matched by number, not position: {1} captures 2 and {0} captures 5, so the English
    // order swaps them.
    EXPECT_EQ(table.Resolve("Ronda 2 de 5", true), "Round 5 of 2");
}

// Fixed text is what remains without the slots: 15 characters for "El equipo {0} gana", 5 for both
// "{0} gana" and "{0}{1} gana", 2 for "x {0}". In file order "{0} gana" would match first and give
// "El equipo AZUL wins".
TEST(GameTextLoading, TemplatesWithLongerFixedTextComeFirst)
{
    TextTable table("{0} gana\t{0} wins\nEl equipo {0} gana\tTeam {0} wins\nx {0}\tX {0}\n{0}{1} gana\t{0}{1} wins\n", "en");
    ASSERT_EQ(table.Templates().size(), 4u);
    EXPECT_EQ(table.Templates()[0].Source, "El equipo {0} gana");
    EXPECT_EQ(table.Templates()[1].Source, "{0} gana");
    EXPECT_EQ(table.Templates()[2].Source, "{0}{1} gana"); // ties keep file order
    EXPECT_EQ(table.Templates()[3].Source, "x {0}");
    EXPECT_EQ(table.Resolve("El equipo AZUL gana", true), "Team AZUL wins");
}

TEST(GameTextLoading, SpanishTableTranslatesNothing)
{
    TextTable table("JUGAR\tPLAY\n", "es");
    EXPECT_EQ(table.Translate("JUGAR"), "JUGAR");
    // With a Spanish table even a key that exists yields the fallback.
    EXPECT_EQ(table.Get("JUGAR", "fallback"), "fallback");
}

class EnglishText : public ::testing::Test {
protected:
    TextTable Table{"JUGAR\tPLAY\n"
                    "VOLVER\tBACK\n"
                    "ROJO\tRED\n"
                    "map.void\tVOID\n"
                    "Ganó el equipo {0}\tTeam {0} won\n"
                    "Equipo {0}\tTeam {0}\n"
                    "PISO {0}/6 / {1}\tFLOOR {0}/6 / {1}\n"
                    "Vida {0} · {1}\tLife {0} · {1}\n"
                    "{0} contra {0}\t{0} versus {0}\n"
                    "Ronda {0}.\tRound {0}.\n",
                    "en"};
};

TEST_F(EnglishText, ExactEntriesAndKeys)
{
    EXPECT_EQ(Table.Translate("JUGAR"), "PLAY");
    EXPECT_EQ(Table.Get("map.void", "VACIO"), "VOID");
    EXPECT_EQ(Table.Get("map.none", "NADA"), "NADA");
    EXPECT_EQ(Table.Translate("NADA"), "NADA");
}

TEST_F(EnglishText, SurroundingSpacesAreKept)
{
    // The lookup ignores the outer spaces and puts them back around the result.
    EXPECT_EQ(Table.Translate("  JUGAR "), "  PLAY ");
}

TEST_F(EnglishText, CompositesSplitAtTheirSeparators)
{
    EXPECT_EQ(Table.Translate("JUGAR · VOLVER"), "PLAY · BACK");
    EXPECT_EQ(Table.Translate("JUGAR / NADA"), "PLAY / NADA");
    EXPECT_EQ(Table.Translate("NADA · NADA"), "NADA · NADA");
}

TEST_F(EnglishText, TemplatesFillTheirSlots)
{
    EXPECT_EQ(Table.Translate("Equipo AZUL"), "Team AZUL");
    // Only some templates translate what they captured.
    EXPECT_EQ(Table.Translate("Equipo ROJO"), "Team ROJO");
    EXPECT_EQ(Table.Translate("Ganó el equipo ROJO"), "Team RED won");
    // Translation of captures is decided slot by slot: here {1} turns ROJO into RED, while the
    // next line shows {0} of the same template keeping it.
    EXPECT_EQ(Table.Translate("PISO 3/6 / ROJO"), "FLOOR 3/6 / RED");
    EXPECT_EQ(Table.Translate("PISO ROJO/6 / 2"), "FLOOR ROJO/6 / 2");
    EXPECT_EQ(Table.Translate("Ronda 4."), "Round 4.");
    // The full stop in "Ronda {0}." is a literal character, so an x in its place must not match.
    EXPECT_EQ(Table.Translate("Ronda 4x"), "Ronda 4x");
}

TEST_F(EnglishText, RepeatedSlotTakesItsLastCapture)
{
    // {0} captures A and then B; the later value fills both places.
    EXPECT_EQ(Table.Translate("A contra B"), "B versus B");
}

TEST_F(EnglishText, CompositeTextsSkipTemplatesWithoutTheSeparator)
{
    EXPECT_EQ(Table.Translate("Vida 3 · 4"), "Life 3 · 4");
    // "Equipo {0}" could swallow the whole text, but a composite text skips it and splits instead.
    EXPECT_EQ(Table.Translate("Equipo A · JUGAR"), "Team A · PLAY");
}

TEST_F(EnglishText, OverlongTextsPassUncached)
{
    // One unit over the limit of 4096: the text comes back unchanged and leaves no cache entry.
    // The empty text is not cached either.
    const std::string longText(4097, 'J');
    EXPECT_EQ(Table.Translate(longText), longText);
    EXPECT_EQ(Table.CachedCount(), 0u);
    EXPECT_EQ(Table.Translate(""), "");
    EXPECT_EQ(Table.CachedCount(), 0u);
    // Length counts UTF-16 code units: 2048 two-byte letters are within the limit.
    std::string accents;
    // These 4096 letters take 8192 bytes but 4096 units, so the text is cached; a limit counted in
    // bytes would turn it away.
    for (int i = 0; i < 4096; ++i) accents += "é";
    Table.Translate(accents);
    EXPECT_EQ(Table.CachedCount(), 1u);
}

TEST_F(EnglishText, CacheEmptiesWhenFull)
{
    for (std::size_t i = 0; i < TextTable::CacheLimit; ++i) Table.Translate("t" + std::to_string(i));
    EXPECT_EQ(Table.CachedCount(), TextTable::CacheLimit);
    // Unknown texts fill the cache too. The first new text after the limit clears it completely
    // and is then stored alone, hence a count of 1.
    EXPECT_EQ(Table.Translate("JUGAR"), "PLAY");
    EXPECT_EQ(Table.CachedCount(), 1u);
}

} // namespace
} // namespace kitmoor

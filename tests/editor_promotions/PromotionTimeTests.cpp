/*
 * Checks the conversions between the local time an author types and the UTC text a card stores,
 * and the label a card gets at a given instant. ToUtc goes from entry and zone to UTC text, Local
 * goes back, and Parse takes only the UTC form. GameKeeps puts the same texts through the game's
 * reader, so that the editor and the game agree on which times count. Failures are compared by
 * their exact sentence, because a bad entry, a skipped hour, a repeated hour and bad UTC text each
 * tell the author something different.
 */
#include "editor/promotions/PromotionTime.h"

#include "editor/promotions/PromotionCardDraft.h"
#include "services/promotions/HomePromotionDocument.h"
#include "tests/editor_promotions/CardSamples.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/promotions/PromotionFixtures.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor {
namespace {

using namespace std::chrono;
using testing::EventDraft;
using testing::MessageOf;
using testing::ShopDraft;

const char* const EntryFormat = "Usá yyyy-MM-dd HH:mm:ss o dejá vacío para quitar la fecha.";
const char* const Skipped = "Esa hora no existe por el cambio horario. Elegí otra hora.";
const char* const Repeated = "Esa hora ocurre dos veces por el cambio horario. Elegí UTC e ingresá el instante exacto.";
const char* const BadUtc = "Fecha inválida: se requiere UTC yyyy-MM-ddTHH:mm:ssZ.";

std::string ToUtcFailure(const std::string& local, const TimeZone& zone)
{
    return MessageOf<InvalidDataError>([&] { PromotionTime::ToUtc(local, zone); });
}

TEST(PromotionTime, CordobaEveningRollsOverToTheNextUtcDay)
{
    const TimeZone cordoba = TimeZone::Find("America/Argentina/Cordoba");
    // Córdoba is three hours behind UTC, so 23:00 plus three hours is 02:00 on the next day.
    EXPECT_EQ(PromotionTime::ToUtc("2026-10-20 23:00:00", cordoba), "2026-10-21T02:00:00Z");
    EXPECT_EQ(PromotionTime::Local("2026-10-21T02:00:00Z", cordoba), "2026-10-20 23:00:00");
}

TEST(PromotionTime, UtcRoundTrip)
{
    const TimeZone utc = TimeZone::Find("UTC");
    const std::string local = PromotionTime::Local("2026-10-21T02:00:00Z", utc);
    EXPECT_EQ(local, "2026-10-21 02:00:00");
    EXPECT_EQ(PromotionTime::ToUtc(local, utc), "2026-10-21T02:00:00Z");
    // A missing time shows as an empty entry, the mirror of empty entries giving no time in ToUtc.
    EXPECT_EQ(PromotionTime::Local(std::nullopt, utc), "");
    // Local expects the stored form. Text in the entry form, with a space and no Z, fails with the
    // UTC sentence and not with the entry one.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { PromotionTime::Local("2026-10-21 02:00:00", utc); }), BadUtc);
}

TEST(PromotionTime, EmptyEntriesRemoveTheTime)
{
    // Tabs and the no-break space count as blank too. The result is an absent time, not a refusal.
    for (const char* entry : {"", " ", "\t \u00A0"})
        EXPECT_EQ(PromotionTime::ToUtc(entry, TimeZone::Utc()), std::nullopt) << entry;
}

TEST(PromotionTime, MalformedEntriesAreRefused)
{
    // Blank space is forgiven only when nothing else is there: one space before or after a good
    // date is refused. The last entry begins with a full-width digit, which does not count as a
    // digit here.
    for (const char* entry : {"2026-02-30 12:00:00", "2026-10-21 25:00:00", "2026-10-21 12:00", " 2026-10-21 12:00:00",
                              "2026-10-21 12:00:00 ", "2026-10-21T12:00:00", "2026-10-21T12:00:00Z", "0000-01-01 00:00:00",
                              "2026-13-01 00:00:00", "2026-10-21 12:00:60", "２026-10-21 12:00:00"})
        EXPECT_EQ(ToUtcFailure(entry, TimeZone::Utc()), EntryFormat) << entry;
}

TEST(PromotionTime, MadridClockChangesAreRefusedAndTheirEdgesConvert)
{
    const TimeZone madrid = TimeZone::Find("Europe/Madrid");
    // On this day Madrid's clocks jump from 02:00 to 03:00, so local times from 02:00:00 to
    // 02:59:59 never occur.
    EXPECT_EQ(ToUtcFailure("2026-03-29 02:30:00", madrid), Skipped);
    EXPECT_EQ(ToUtcFailure("2026-03-29 02:00:00", madrid), Skipped);
    // In October the clocks go back from 03:00 to 02:00, so that hour runs twice. 02:30 could mean
    // 00:30Z or 01:30Z, and the entry is refused instead of one being picked.
    EXPECT_EQ(ToUtcFailure("2026-10-25 02:30:00", madrid), Repeated);
    EXPECT_EQ(ToUtcFailure("2026-10-25 02:00:00", madrid), Repeated);
    struct Case {
        const char* Local;
        const char* Utc;
    };
    // The March edges are one second apart in UTC: 01:59:59 at +1 is 00:59:59Z and 03:00:00 at +2
    // is 01:00:00Z. In October 01:59:59 is still at +2, which lands on the evening before in UTC,
    // and 03:00:00 is at +1.
    for (const Case c : {Case{"2026-03-29 01:59:59", "2026-03-29T00:59:59Z"}, Case{"2026-03-29 03:00:00", "2026-03-29T01:00:00Z"},
                         Case{"2026-10-25 01:59:59", "2026-10-24T23:59:59Z"}, Case{"2026-10-25 03:00:00", "2026-10-25T02:00:00Z"}})
        EXPECT_EQ(PromotionTime::ToUtc(c.Local, madrid), c.Utc) << c.Local;
    // The repeated hour stays readable: both of its instants show as the same wall time.
    EXPECT_EQ(PromotionTime::Local("2026-10-25T00:30:00Z", madrid), "2026-10-25 02:30:00");
    EXPECT_EQ(PromotionTime::Local("2026-10-25T01:30:00Z", madrid), "2026-10-25 02:30:00");
}

TEST(PromotionTime, ResultsOutsideTheCalendarAreRefused)
{
    const TimeZone west = TimeZone::Find("America/Argentina/Cordoba");
    const TimeZone east = TimeZone::Find("Asia/Tokyo");
    // 23:00 plus three hours falls in the year 10000, which four digits cannot hold. 20:59:59 is
    // the last local second that fits.
    EXPECT_EQ(ToUtcFailure("9999-12-31 23:00:00", west), EntryFormat);
    EXPECT_EQ(PromotionTime::ToUtc("9999-12-31 20:59:59", west), "9999-12-31T23:59:59Z");
    // Tokyo is ahead of UTC, so its first midnight of year 1 falls in the year before.
    EXPECT_EQ(ToUtcFailure("0001-01-01 00:00:00", east), EntryFormat);
    // For dates this old the zone uses its local mean time, 4:16:48 behind UTC, and not the modern
    // three hours.
    EXPECT_EQ(PromotionTime::ToUtc("0001-01-01 00:00:00", west), "0001-01-01T04:16:48Z");
}

// Whether the game's reader keeps a shop card that ends at the text.
bool GameKeeps(const std::string& text)
{
    PromotionCardDraft card = ShopDraft();
    card.EndsAt = text;
    std::vector<JsonPtr> cards;
    cards.push_back(card.Json());
    const JsonPtr row = testing::Row(testing::Document(std::move(cards)));
    // An unreadable time makes the reader drop the card and not fail the document, so the count is
    // the answer.
    return HomePromotionDocument::Parse(row.get()).Cards.size() == 1;
}

TEST(PromotionTime, ParseTakesExactUtcTextAndTheGameAgrees)
{
    struct Case {
        const char* Text;
        std::optional<sys_seconds> Instant; // none: refused
    };
    // The refused texts include forms that other readers take for the same instant, such as
    // +00:00, a fraction of a second or a lower-case z. Exactly one spelling is valid.
    const Case cases[] = {
        {"2026-10-21T02:00:00Z", sys_days(2026y / 10 / 21) + 2h},
        {"9999-12-31T23:59:59Z", sys_days(9999y / 12 / 31) + 23h + 59min + 59s},
        {"0001-01-01T00:00:00Z", sys_days(1y / 1 / 1)},
        {"2028-02-29T12:00:00Z", sys_days(2028y / 2 / 29) + 12h},
        {"2026-10-21T02:00:00+00:00", std::nullopt},
        {"2026-10-21T02:00:00.000Z", std::nullopt},
        {"2026-02-30T02:00:00Z", std::nullopt},
        {"2026-10-21T24:00:00Z", std::nullopt},
        {"2026-10-21T02:60:00Z", std::nullopt},
        {"0000-01-01T00:00:00Z", std::nullopt},
        {"2026-10-21 02:00:00Z", std::nullopt},
        {"2026-10-21T02:00:00z", std::nullopt},
        {"2026-10-21T02:00:00", std::nullopt},
        {"+026-10-21T02:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.Instant) EXPECT_EQ(PromotionTime::Parse(std::string(c.Text)), c.Instant) << c.Text;
        else EXPECT_EQ(MessageOf<InvalidDataError>([&] { PromotionTime::Parse(std::string(c.Text)); }), BadUtc) << c.Text;
        EXPECT_EQ(GameKeeps(c.Text), c.Instant.has_value()) << c.Text;
    }
    // No text at all means no time and is fine, while the empty string in the table above is
    // refused.
    EXPECT_EQ(PromotionTime::Parse(std::nullopt), std::nullopt);
}

TEST(PromotionTime, StateOfAnEventThroughItsDay)
{
    PromotionCardDraft event = EventDraft();
    // Midnight UTC of the event's day. Seen from here the event becomes visible at -24h, starts at
    // +2h and ends at +4h; each limit already belongs to the phase it opens, so +2h is under way
    // and +4h is over.
    const sys_seconds day = sys_days(2026y / 10 / 21);
    struct Case {
        sys_seconds At;
        const char* Label;
    };
    for (const Case& c : {Case{day - 24h - 1s, "PREVIO · todavía oculto"}, Case{day - 24h, "PREVIO · visible"}, Case{day + 1h + 59min + 59s, "PREVIO · visible"},
                          Case{day + 2h, "EN CURSO · IR A ONLINE"}, Case{day + 3h + 59min + 59s, "EN CURSO · IR A ONLINE"},
                          Case{day + 4h, "FINALIZADO · oculto"}})
        EXPECT_EQ(PromotionTime::State(event, c.At), c.Label) << c.Label;
    // A fraction of a second before the start is still before it.
    EXPECT_EQ(PromotionTime::State(event, day + 2h - 1ms), "PREVIO · visible");
    // Enabled plays no part.
    event.Enabled = false;
    EXPECT_EQ(PromotionTime::State(event, day + 2h), "EN CURSO · IR A ONLINE");
}

TEST(PromotionTime, StateOfOtherCardsAndOfCardsWithProblems)
{
    const sys_seconds day = sys_days(2026y / 10 / 21);
    EXPECT_EQ(PromotionTime::State(ShopDraft(), day), "VISIBLE");
    EXPECT_EQ(PromotionTime::State(ShopDraft(), sys_days(2026y / 11 / 1)), "FINALIZADO · oculto");
    PromotionCardDraft malformed = EventDraft();
    malformed.StartsAt = "2026-10-21T02:00";
    // State never lets the problem escape as an exception for these cards: the sentence goes into
    // the label after "REVISAR: ".
    EXPECT_EQ(PromotionTime::State(malformed, day), std::string("REVISAR: ") + BadUtc);
    PromotionCardDraft untitled = ShopDraft();
    untitled.Title = "";
    EXPECT_EQ(PromotionTime::State(untitled, day), "REVISAR: Título: 1 a 60 caracteres, sin etiquetas ni saltos de línea.");
}

} // namespace
} // namespace kitmoor

/*
 * Checks when a dated promotion is live or visible, how its times are written on a local clock,
 * and how TimeZone maps between instants and wall clock times. Utc and Wall return different
 * chrono types, so an instant cannot be passed where a local time is meant. Expected values are
 * written out by hand, with dates picked around midnight and daylight saving changes. Two tests
 * change the TZ variable of the whole process through ScopedTz, so they must not run alongside
 * other threads that read the environment.
 */
#include "services/promotions/HomePromotion.h"
#include "services/promotions/TimeZone.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace kitmoor {
namespace {

using namespace std::chrono;

sys_seconds Utc(year_month_day date, hours h, minutes m = 0min, seconds s = 0s)
{
    return sys_days(date) + h + m + s;
}

local_seconds Wall(year_month_day date, hours h, minutes m = 0min)
{
    return local_days(date) + h + m;
}

HomePromotion Event(sys_seconds start, sys_seconds end)
{
    HomePromotion card;
    card.Id = "event";
    card.ActionType = "community-event";
    card.HideOwned = false;
    card.StartsAt = start;
    card.EndsAt = end;
    return card;
}

// Sets TZ for one test and puts the old value back.
class ScopedTz {
public:
    explicit ScopedTz(const char* value)
    {
        // Copied before setenv, because the pointer from getenv may no longer hold once the
        // variable is changed.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", value, 1);
    }
    ~ScopedTz()
    {
        if (old_) ::setenv("TZ", old_->c_str(), 1);
        else ::unsetenv("TZ");
    }
    // A copy would restore TZ a second time, possibly after another test had set it.
    ScopedTz(const ScopedTz&) = delete;
    ScopedTz& operator=(const ScopedTz&) = delete;

private:
    // Empty when TZ was not set, which is not the same as TZ set to an empty text; the destructor
    // then removes the variable.
    std::optional<std::string> old_;
};

TEST(HomePromotion, LiveFromStartUntilJustBeforeEnd)
{
    // The range is half open: the start belongs to it and the end does not. Taking 1ns from a time
    // in seconds gives a nanosecond time point, so the checks sit right at the edges.
    const HomePromotion event = Event(Utc(2026y / 10 / 21, 2h), Utc(2026y / 10 / 21, 4h));
    const sys_seconds start = *event.StartsAt;
    const sys_seconds end = *event.EndsAt;
    EXPECT_FALSE(event.Live(start - 1ns));
    EXPECT_TRUE(event.Live(start));
    EXPECT_TRUE(event.Live(end - 1ns));
    EXPECT_FALSE(event.Live(end));

    // The same times on a card of another action type do not make it live, nor does an event
    // without an end.
    HomePromotion shop = event;
    shop.ActionType = "shop-item";
    EXPECT_FALSE(shop.Live(start));
    HomePromotion open = event;
    open.EndsAt.reset();
    EXPECT_FALSE(open.Live(start));
}

TEST(HomePromotion, VisibleFromVisibleFromUntilEnd)
{
    HomePromotion event = Event(Utc(2026y / 10 / 21, 2h), Utc(2026y / 10 / 21, 4h));
    // Shown before it starts.
    EXPECT_TRUE(event.Visible(*event.StartsAt - 24h));
    EXPECT_TRUE(event.Visible(*event.EndsAt - 1ns));
    EXPECT_FALSE(event.Visible(*event.EndsAt));

    // With VisibleFrom set, the card is hidden until that instant, which is itself included.
    // Without it, only the end limits the event.
    event.VisibleFrom = Utc(2026y / 10 / 20, 0h);
    EXPECT_FALSE(event.Visible(*event.VisibleFrom - 1ns));
    EXPECT_TRUE(event.Visible(*event.VisibleFrom));

    // A shop card with no dates is visible even at the clock's epoch.
    HomePromotion always;
    always.ActionType = "shop-item";
    EXPECT_TRUE(always.Visible(system_clock::time_point{}));
}

TEST(HomePromotion, LocalScheduleInUtc)
{
    // The end date is written only when it falls on another local day than the start, and the day
    // comes before the month. Times are cut to the minute, not rounded: 23:59:59 stays 23:59 and
    // 00:00:30 becomes 00:00.
    const TimeZone utc = TimeZone::Utc();
    EXPECT_EQ("05/03 18:00 a 21:30 \u00B7 Hora local",
              Event(Utc(2026y / 3 / 5, 18h), Utc(2026y / 3 / 5, 21h, 30min)).LocalSchedule(utc));
    EXPECT_EQ("05/03 18:00 a 06/03 01:00 \u00B7 Hora local",
              Event(Utc(2026y / 3 / 5, 18h), Utc(2026y / 3 / 6, 1h)).LocalSchedule(utc));
    // Seconds are not shown.
    EXPECT_EQ("31/12 23:59 a 01/01 00:00 \u00B7 Hora local",
              Event(Utc(2026y / 12 / 31, 23h, 59min, 59s), Utc(2027y / 1 / 1, 0h, 0min, 30s)).LocalSchedule(utc));
}

TEST(HomePromotion, LocalScheduleNeedsBothTimes)
{
    HomePromotion event = Event(Utc(2026y / 3 / 5, 18h), Utc(2026y / 3 / 5, 21h));
    event.EndsAt.reset();
    EXPECT_EQ("", event.LocalSchedule(TimeZone::Utc()));
    // The end takes the start's value before the start is cleared, so this half has an end only,
    // where the first half had a start only.
    event.EndsAt = event.StartsAt;
    event.StartsAt.reset();
    EXPECT_EQ("", event.LocalSchedule(TimeZone::Utc()));
}

TEST(HomePromotion, LocalScheduleInNamedZones)
{
    struct Case {
        const char* Zone;
        sys_seconds Start;
        sys_seconds End;
        const char* Expected;
    };
    // Whether the end date appears depends on the local day, not the UTC one. Cordoba at 04:00 and
    // 06:00 UTC gives 01:00 and 03:00 on the same day, so one date is enough. Madrid in July is
    // two hours ahead, so 20:00 to 22:00 UTC ends at midnight and shows the next date.
    const Case cases[] = {
        // Three hours behind UTC: a late event ends on the next local day, an early UTC one starts
        // on the local day before.
        {"America/Argentina/Cordoba", Utc(2026y / 10 / 21, 1h), Utc(2026y / 10 / 21, 3h), "20/10 22:00 a 21/10 00:00"},
        {"America/Argentina/Cordoba", Utc(2026y / 10 / 21, 4h), Utc(2026y / 10 / 21, 6h), "21/10 01:00 a 03:00"},
        // Clocks go forward at 02:00 CET: an hour of UTC spans two hours of wall clock.
        {"Europe/Madrid", Utc(2026y / 3 / 29, 0h, 30min), Utc(2026y / 3 / 29, 1h, 30min), "29/03 01:30 a 03:30"},
        // Clocks go back at 03:00 CEST: 02:30 is shown for the first and the second pass alike.
        {"Europe/Madrid", Utc(2026y / 10 / 25, 0h, 30min), Utc(2026y / 10 / 25, 1h, 30min), "25/10 02:30 a 02:30"},
        {"Europe/Madrid", Utc(2026y / 7 / 1, 20h), Utc(2026y / 7 / 1, 22h), "01/07 22:00 a 02/07 00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zone);
        EXPECT_EQ(std::string(c.Expected) + " \u00B7 Hora local", Event(c.Start, c.End).LocalSchedule(TimeZone::Find(c.Zone)));
    }
}

TEST(HomePromotion, LocalScheduleWithoutZoneUsesTheMachineZone)
{
    // TZ has to be set before Local or LocalSchedule is called, and the named object keeps it in
    // place until the test ends.
    const ScopedTz tz("America/Argentina/Cordoba");
    EXPECT_EQ("America/Argentina/Cordoba", TimeZone::Local().Id());
    EXPECT_EQ("20/10 23:00 a 21/10 01:00 \u00B7 Hora local",
              Event(Utc(2026y / 10 / 21, 2h), Utc(2026y / 10 / 21, 4h)).LocalSchedule());
}

TEST(TimeZone, MachineZoneFallsBackWhenTzIsNotAZone)
{
    const ScopedTz tz("../../etc/passwd");
    // Whatever the system is set to, it is a zone the database knows (or UTC).
    const TimeZone local = TimeZone::Local();
    EXPECT_NE("../../etc/passwd", local.Id());
    // The machine's zone cannot be known here, so the test asks only that the returned identifier
    // can be looked up again.
    EXPECT_NO_THROW(TimeZone::Find(local.Id()));
}

TEST(TimeZone, WallClockTimesAcrossDaylightSavingChanges)
{
    const TimeZone madrid = TimeZone::Find("Europe/Madrid");
    // 2026-03-29 02:30 does not happen in Madrid: clocks jump from 02:00 to 03:00.
    EXPECT_EQ(LocalTimeKind::Skipped, madrid.FromLocal(Wall(2026y / 3 / 29, 2h, 30min)).Kind);
    // 03:00 is the first wall clock time after the gap, and it maps to a single instant.
    EXPECT_EQ(LocalTimeKind::Unique, madrid.FromLocal(Wall(2026y / 3 / 29, 3h)).Kind);
    // 2026-10-25 02:30 happens twice: first in summer time, then again an hour later.
    const LocalTimeMapping twice = madrid.FromLocal(Wall(2026y / 10 / 25, 2h, 30min));
    // Summer time is two hours ahead of UTC and winter time one, so 02:30 is 00:30 UTC on the
    // first pass and 01:30 UTC on the second. Both convert back to the same wall clock time.
    EXPECT_EQ((LocalTimeMapping{LocalTimeKind::Repeated, Utc(2026y / 10 / 25, 0h, 30min), Utc(2026y / 10 / 25, 1h, 30min)}),
              twice);
    EXPECT_EQ(Wall(2026y / 10 / 25, 2h, 30min), madrid.ToLocal(twice.Earlier));
    EXPECT_EQ(Wall(2026y / 10 / 25, 2h, 30min), madrid.ToLocal(twice.Later));

    // In UTC nothing is skipped or repeated.
    const TimeZone utc = TimeZone::Utc();
    // A unique time carries the same instant as both Earlier and Later, so callers can read either
    // one.
    EXPECT_EQ((LocalTimeMapping{LocalTimeKind::Unique, Utc(2026y / 3 / 29, 2h, 30min), Utc(2026y / 3 / 29, 2h, 30min)}),
              utc.FromLocal(Wall(2026y / 3 / 29, 2h, 30min)));
}

TEST(TimeZone, DateRollsOverInCordoba)
{
    const TimeZone cordoba = TimeZone::Find("America/Argentina/Cordoba");
    const LocalTimeMapping evening = cordoba.FromLocal(Wall(2026y / 10 / 20, 23h));
    // 23:00 plus three hours is 02:00 UTC on the following day.
    EXPECT_EQ((LocalTimeMapping{LocalTimeKind::Unique, Utc(2026y / 10 / 21, 2h), Utc(2026y / 10 / 21, 2h)}), evening);
    EXPECT_EQ(Wall(2026y / 10 / 20, 23h), cordoba.ToLocal(evening.Earlier));
    EXPECT_EQ(Wall(2026y / 10 / 21, 2h), TimeZone::Utc().ToLocal(evening.Earlier));
}

TEST(TimeZone, FindsIanaIdentifiers)
{
    EXPECT_EQ("Europe/Madrid", TimeZone::Find("Europe/Madrid").Id());
    EXPECT_EQ("UTC", TimeZone::Find("UTC").Id());
    EXPECT_EQ(TimeZone::Utc(), TimeZone::Find("UTC"));
    EXPECT_EQ(Wall(2026y / 1 / 1, 0h), TimeZone::Find("Etc/UTC").ToLocal(Utc(2026y / 1 / 1, 0h)));
}

TEST(TimeZone, RefusesUnknownAndPathLikeIdentifiers)
{
    // Identifiers must match in letter case and may not be paths. Europe/../Europe/Madrid is
    // refused even though, read as a path, it would lead to a real zone.
    for (const char* id : {"", "Nowhere/City", "europe/madrid", "/usr/share/zoneinfo/Europe/Madrid", "/Europe/Madrid",
                           "../zoneinfo/Europe/Madrid", "Europe/../Europe/Madrid", "Europe/Madrid/..", "..",
                           "../../../etc/passwd"}) {
        SCOPED_TRACE(id);
        try {
            TimeZone::Find(id);
            FAIL() << "found";
        } catch (const InvalidArgumentError& error) {
            EXPECT_STREQ("Zona horaria desconocida.", error.what());
        }
    }
}

} // namespace
} // namespace kitmoor

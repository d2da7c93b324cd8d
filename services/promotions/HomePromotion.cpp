/*
 * Decides whether a promotion card is visible and whether its event is running, and writes the
 * event's schedule as local text. Both decisions cut the current time to whole seconds and exclude
 * the end instant. The schedule converts both times to the zone first, then formats them through
 * the small text helpers.
 */
#include "services/promotions/HomePromotion.h"

#include <cstdio>

namespace kitmoor {

namespace {

// The times are whole seconds, so comparing with now cut down to its second gives the same
// answers as an exact comparison, and never widens a far date into nanoseconds.
std::chrono::sys_seconds Seconds(std::chrono::system_clock::time_point now)
{
    // At 12:00:00.9 a start of 12:00:01 is still ahead and an end of 12:00:00 has passed, just as
    // with the uncut time.
    return std::chrono::floor<std::chrono::seconds>(now);
}

std::string TwoDigits(unsigned value)
{
    char text[4];
    // The remainder keeps the text at two digits, which fits the buffer with its terminator.
    std::snprintf(text, sizeof text, "%02u", value % 100);
    return text;
}

std::string Clock(std::chrono::local_seconds local)
{
    const std::chrono::hh_mm_ss time(local - std::chrono::floor<std::chrono::days>(local));
    return TwoDigits(static_cast<unsigned>(time.hours().count())) + ":" + TwoDigits(static_cast<unsigned>(time.minutes().count()));
}

std::string DayAndClock(std::chrono::local_seconds local)
{
    const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(local));
    return TwoDigits(static_cast<unsigned>(date.day())) + "/" + TwoDigits(static_cast<unsigned>(date.month())) + " " + Clock(local);
}

} // namespace

bool HomePromotion::Live(std::chrono::system_clock::time_point now) const
{
    if (!IsEvent() || !StartsAt || !EndsAt) return false;
    const std::chrono::sys_seconds at = Seconds(now);
    return *StartsAt <= at && at < *EndsAt;
}

bool HomePromotion::Visible(std::chrono::system_clock::time_point now) const
{
    const std::chrono::sys_seconds at = Seconds(now);
    if (VisibleFrom && at < *VisibleFrom) return false;
    return !EndsAt || at < *EndsAt;
}

std::string HomePromotion::LocalSchedule(const std::optional<TimeZone>& zone) const
{
    if (!StartsAt || !EndsAt) return {};
    const TimeZone local = zone ? *zone : TimeZone::Local();
    const std::chrono::local_seconds start = local.ToLocal(*StartsAt);
    const std::chrono::local_seconds end = local.ToLocal(*EndsAt);
    // Days are compared after conversion: 23:00 to 01:00 UTC is 20:00 to 22:00 at UTC-3, one local
    // day, so the end shows only its clock.
    const bool sameDay = std::chrono::floor<std::chrono::days>(start) == std::chrono::floor<std::chrono::days>(end);
    return DayAndClock(start) + " a " + (sameDay ? Clock(end) : DayAndClock(end)) + " \u00B7 Hora local";
}

} // namespace kitmoor

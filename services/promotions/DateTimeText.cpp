/*
 * Converts between fixed-width date-time texts and whole-second times. Both parsers share Read and
 * differ only in the shape they pass; both formatters share Write and differ only in separator and
 * suffix. The seconds are merely labelled as UTC or local, with no zone conversion. A text that
 * parses is formatted back to the same text.
 */
#include "services/promotions/DateTimeText.h"

#include <cstdio>

namespace kitmoor {

namespace {

using std::chrono::seconds;

constexpr std::string_view UtcShape = "0000-00-00T00:00:00Z";
constexpr std::string_view LocalShape = "0000-00-00 00:00:00";

// Does no checking of its own: Read calls it only after the shape test has proved these positions
// to be digits.
int Number(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// Seconds from the epoch of the text's calendar, when it has the shape (a 0 stands for a digit)
// and names a real date and time.
std::optional<seconds> Read(std::string_view text, std::string_view shape)
{
    // Equal lengths let the loop below index both texts with one counter.
    if (text.size() != shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != shape[i]) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(Number(text, 0, 4)),
                                           std::chrono::month(static_cast<unsigned>(Number(text, 5, 2))),
                                           std::chrono::day(static_cast<unsigned>(Number(text, 8, 2)))};
    const int hours = Number(text, 11, 2);
    const int minutes = Number(text, 14, 2);
    const int secs = Number(text, 17, 2);
    // chrono accepts impossible dates and reports them through ok(), which refuses 2023-02-29.
    // Year 0 is valid to chrono, so it needs its own test. A seconds value of 60 is refused, so
    // leap seconds cannot be written.
    if (date.year() < std::chrono::year(1) || !date.ok() || hours > 23 || minutes > 59 || secs > 59) return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hours) + std::chrono::minutes(minutes) +
           seconds(secs);
}

std::string Write(seconds sinceEpoch, char separator, std::string_view suffix)
{
    const std::chrono::sys_seconds time(sinceEpoch);
    // floor, unlike a truncating cast, also works before 1970: one second before the epoch falls
    // on 1969-12-31 and leaves a clock of 23:59:59, not a negative one.
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss clock(time - day);
    char text[40];
    // Year 1 is padded to "0001". A year above 9999 would take five digits, which Read refuses;
    // Representable tells this beforehand.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u%c%02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), separator,
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return std::string(text) + std::string(suffix);
}

} // namespace

std::optional<std::chrono::sys_seconds> DateTimeText::ParseUtc(std::string_view text)
{
    const std::optional<seconds> time = Read(text, UtcShape);
    if (!time) return std::nullopt;
    return std::chrono::sys_seconds(*time);
}

std::optional<std::chrono::local_seconds> DateTimeText::ParseLocal(std::string_view text)
{
    const std::optional<seconds> time = Read(text, LocalShape);
    if (!time) return std::nullopt;
    return std::chrono::local_seconds(*time);
}

std::string DateTimeText::FormatUtc(std::chrono::sys_seconds time)
{
    return Write(time.time_since_epoch(), 'T', "Z");
}

std::string DateTimeText::FormatLocal(std::chrono::local_seconds time)
{
    return Write(time.time_since_epoch(), ' ', "");
}

bool DateTimeText::Representable(std::chrono::sys_seconds time)
{
    // These are the bounds Read keeps, where the upper one follows from the four-digit year.
    const std::chrono::year year = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(time)).year();
    return year >= std::chrono::year(1) && year <= std::chrono::year(9999);
}

} // namespace kitmoor

#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The date-time texts of home promotions, read and written exactly, without a culture: a real
// calendar date and time of years 1 to 9999 with a 24-hour clock. The game's reader and the editor
// both read times through here, so they accept the same texts.
struct DateTimeText {
    // "yyyy-MM-ddTHH:mm:ssZ", a UTC instant as the document stores it.
    static std::optional<std::chrono::sys_seconds> ParseUtc(std::string_view text);
    // "yyyy-MM-dd HH:mm:ss", a wall-clock time of no zone of its own.
    static std::optional<std::chrono::local_seconds> ParseLocal(std::string_view text);

    static std::string FormatUtc(std::chrono::sys_seconds time);
    static std::string FormatLocal(std::chrono::local_seconds time);

    // Whether the instant falls in years 1 to 9999, the only ones the texts can hold.
    static bool Representable(std::chrono::sys_seconds time);
};

} // namespace kitmoor

#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

namespace date {
class time_zone;
}

namespace kitmoor {

// What a wall-clock time of a zone stands for: one instant, none (the hour skipped when clocks
// go forward) or two (the hour repeated when they go back).
enum class LocalTimeKind { Unique, Skipped, Repeated };

struct LocalTimeMapping {
    LocalTimeKind Kind = LocalTimeKind::Unique;
    // The instant when unique, the first of the two when repeated; unset when skipped.
    std::chrono::sys_seconds Earlier{};
    // Equal to Earlier when unique; the second instant when repeated.
    std::chrono::sys_seconds Later{};

    bool operator==(const LocalTimeMapping&) const = default;
};

// A zone of the system's IANA time-zone database, or UTC (which needs no database).
class TimeZone {
public:
    static TimeZone Utc();
    // The zone named by TZ when it is a known identifier, else the system's configured zone;
    // UTC when neither can be found.
    static TimeZone Local();
    // An IANA identifier ("Europe/Madrid", "America/Argentina/Cordoba", "UTC"). Unknown ids, and
    // ids that look like paths into the database folder, are an InvalidArgumentError.
    static TimeZone Find(std::string_view id);

    const std::string& Id() const { return id_; }

    std::chrono::local_seconds ToLocal(std::chrono::sys_seconds utc) const;
    LocalTimeMapping FromLocal(std::chrono::local_seconds local) const;

    bool operator==(const TimeZone& other) const { return id_ == other.id_; }

private:
    TimeZone(std::string id, const date::time_zone* zone) : id_(std::move(id)), zone_(zone) {}

    std::string id_;
    const date::time_zone* zone_; // null for UTC
};

} // namespace kitmoor

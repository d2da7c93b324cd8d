#include "services/promotions/TimeZone.h"

#include "support/Errors.h"

#include <date/tz.h>

#include <cstdlib>
#include <stdexcept>

namespace kitmoor {

namespace {

constexpr std::string_view UtcId = "UTC";

// The database resolves names against its own list, but a name must never be able to reach
// outside the zone folder in the first place.
bool SafeId(std::string_view id)
{
    return !id.empty() && !id.starts_with('/') && id.find("..") == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

const date::time_zone* Locate(std::string_view id)
{
    if (!SafeId(id)) return nullptr;
    try {
        return date::locate_zone(id);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

date::local_seconds ToDate(std::chrono::local_seconds local)
{
    return date::local_seconds(local.time_since_epoch());
}

std::chrono::local_seconds FromDate(date::local_seconds local)
{
    return std::chrono::local_seconds(local.time_since_epoch());
}

} // namespace

TimeZone TimeZone::Utc()
{
    return TimeZone(std::string(UtcId), nullptr);
}

TimeZone TimeZone::Local()
{
    // As the C library does, TZ names the process's zone ahead of the system setting.
    if (const char* variable = std::getenv("TZ"); variable && *variable) {
        std::string_view id = variable;
        if (id.starts_with(':')) id.remove_prefix(1);
        if (id == UtcId) return Utc();
        if (const date::time_zone* zone = Locate(id)) return TimeZone(std::string(zone->name()), zone);
    }
    try {
        if (const date::time_zone* zone = date::current_zone()) return TimeZone(std::string(zone->name()), zone);
    } catch (const std::runtime_error&) {
        // A machine without a configured zone or without the database runs on UTC.
    }
    return Utc();
}

TimeZone TimeZone::Find(std::string_view id)
{
    if (id == UtcId) return Utc();
    const date::time_zone* zone = Locate(id);
    if (!zone) throw InvalidArgumentError("Zona horaria desconocida.");
    return TimeZone(std::string(id), zone);
}

std::chrono::local_seconds TimeZone::ToLocal(std::chrono::sys_seconds utc) const
{
    if (!zone_) return std::chrono::local_seconds(utc.time_since_epoch());
    return FromDate(zone_->to_local(utc));
}

LocalTimeMapping TimeZone::FromLocal(std::chrono::local_seconds local) const
{
    if (!zone_) {
        const std::chrono::sys_seconds utc(local.time_since_epoch());
        return {LocalTimeKind::Unique, utc, utc};
    }
    const date::local_info info = zone_->get_info(ToDate(local));
    const std::chrono::sys_seconds first(local.time_since_epoch() - info.first.offset);
    switch (info.result) {
    case date::local_info::unique: return {LocalTimeKind::Unique, first, first};
    case date::local_info::ambiguous:
        return {LocalTimeKind::Repeated, first, std::chrono::sys_seconds(local.time_since_epoch() - info.second.offset)};
    default: return {LocalTimeKind::Skipped, {}, {}};
    }
}

} // namespace kitmoor

/*
 * Joins route prefixes and names into paths, copying them into new strings and escaping nothing.
 */
#include "services/NativeRoutes.h"

namespace kitmoor {

std::string NativeRoutes::Table(std::string_view route, std::string_view query)
{
    std::string path(route);
    // Without a query no "?" is added, so the route comes back unchanged.
    if (!query.empty()) path += "?" + std::string(query);
    return path;
}

std::string NativeRoutes::Procedure(std::string_view name)
{
    return std::string(ProcedurePrefix) + std::string(name);
}

std::string NativeRoutes::Object(std::string_view bucket, std::string_view name)
{
    return std::string(StoragePrefix) + std::string(bucket) + "/" + std::string(name);
}

std::string NativeRoutes::Auth(std::string_view endpoint)
{
    return std::string(AuthPrefix) + std::string(endpoint);
}

} // namespace kitmoor

/*
 * Works out the per-user settings folder from the environment, with the account database as a last
 * source. Folder asks HomeFolder only when XDG_CONFIG_HOME gives no absolute path, and turns an
 * empty answer into an IoError.
 */
#include "support/AppData.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/Errors.h"

namespace kitmoor {

namespace {

std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    // Without HOME, the account database still knows the folder.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit, so 16384 bytes stand in. The strings of entry
    // point into this buffer, so pw_dir must be copied out before it goes.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && *found->pw_dir != '\0') {
        return found->pw_dir;
    }
    return {};
}

} // namespace

std::filesystem::path AppData::Folder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') return config;
    const std::string home = HomeFolder();
    if (home.empty()) throw IoError("The per-user application-data folder is unknown: HOME is not set.");
    return std::filesystem::path(home) / ".config";
}

} // namespace kitmoor

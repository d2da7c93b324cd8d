/*
 * Keeps file texts in a process-wide map keyed by path, each with the stamp taken just before its
 * read. A request stamps the file, returns the stored text on a match, and otherwise reads the
 * file and replaces the entry. The mutex guards the map but is not held during disk access.
 */
#include "shared/catalog/ShippedFileCache.h"

#include "support/Errors.h"
#include "support/Files.h"

#include <map>
#include <mutex>
#include <system_error>

namespace kitmoor {

namespace {

struct CachedText {
    ShippedFileCache::Stamp Stamp;
    std::string Text;
};

std::mutex cacheMutex;
std::map<std::filesystem::path, CachedText> cache;

} // namespace

ShippedFileCache::Stamp ShippedFileCache::Of(const std::filesystem::path& path)
{
    std::error_code error;
    Stamp stamp;
    stamp.Size = std::filesystem::file_size(path, error);
    // Skipped after a failure, so the second call cannot overwrite the first error.
    if (!error) stamp.Modified = std::filesystem::last_write_time(path, error);
    if (error) throw IoError("Could not read the file \"" + path.string() + "\": " + error.message() + ".");
    return stamp;
}

std::string ShippedFileCache::Text(const std::filesystem::path& path)
{
    // Stamped before reading: a change during the read makes the next call read again.
    const Stamp stamp = Of(path);
    {
        const std::lock_guard lock(cacheMutex);
        if (const auto found = cache.find(path); found != cache.end() && found->second.Stamp == stamp)
            return found->second.Text;
    }
    std::string text = Files::ReadAllText(path);
    const std::lock_guard lock(cacheMutex);
    cache.insert_or_assign(path, CachedText{stamp, text});
    return text;
}

} // namespace kitmoor

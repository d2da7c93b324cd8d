#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kitmoor {

// Texts of shipped files kept in memory while the file's size and modification time stay the
// same, so checks that run every frame do not read the disk each time.
struct ShippedFileCache {
    struct Stamp {
        std::uintmax_t Size = 0;
        std::filesystem::file_time_type Modified;

        bool operator==(const Stamp&) const = default;
    };

    // An IoError naming the file when it cannot be examined.
    static Stamp Of(const std::filesystem::path& path);
    // The file as UTF-8 text without a leading byte-order mark; read again only when its stamp
    // changed.
    static std::string Text(const std::filesystem::path& path);
};

} // namespace kitmoor

#pragma once

#include <filesystem>

namespace kitmoor {

struct AppData {
    // The per-user application-data folder: $XDG_CONFIG_HOME when it is set to an absolute path,
    // else ".config" in the home folder. Throws IoError when no home folder is known.
    static std::filesystem::path Folder();
};

} // namespace kitmoor

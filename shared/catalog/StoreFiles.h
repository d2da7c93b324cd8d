#pragma once

#include "support/Errors.h"
#include "support/FileLock.h"
#include "support/JsonNode.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

// File chores that the local stores share.
struct StoreFiles {
    // The files of the folder whose names end in ".json", in ordinal order; none when the folder
    // does not exist.
    static std::vector<std::filesystem::path> JsonFiles(const std::filesystem::path& folder);
    // The file name without ".json".
    static std::string IdOf(const std::filesystem::path& file);
    // Removes the file when it is there; any other failure is an IoError naming it.
    static void DeleteIfExists(const std::filesystem::path& path);
    // The indented document text that the stores write.
    static std::string DocumentText(const JsonNode* document);

    // Removes the temporary files that an atomic save killed midway left in the folder: regular
    // files (links are neither followed nor removed) named "<name>.<32 hex digits>.tmp", starting
    // with the prefix, last written longer ago than the age, that no save under way holds (where the
    // lock cannot be asked, the age alone decides). Nothing else is touched, and a file that cannot
    // be removed stays.
    static void RemoveLeftoverTemporaries(const std::filesystem::path& folder, std::string_view prefix = {},
                                          std::chrono::seconds age = LeftoverAge);
    static constexpr std::chrono::seconds LeftoverAge = std::chrono::hours(1);

    // Runs the read of one stored file. A failure that means "this file cannot be used" (input and
    // output, refused access, bad data, a member of the wrong JSON kind) gives its message, so the
    // caller can skip the file; any other failure passes through.
    template <typename Read>
    static std::optional<std::string> Unreadable(Read&& read)
    {
        try {
            read();
            return std::nullopt;
        } catch (const IoError& error) {
            return error.what();
        } catch (const InvalidDataError& error) {
            return error.what();
        } catch (const InvalidOperationError& error) {
            return error.what();
        } catch (const std::filesystem::filesystem_error& error) {
            return error.what();
        }
    }
};

// An exclusive lock on a stored file for as long as this lives, the same between threads and
// between processes. It is taken on the lock file beside it, the file's path followed by ".lock"
// (created with its folder when missing, never removed, always empty). A lock held by anyone else
// is waited for up to the patience (none by default), then fails with a FileBusyError (an IoError).
class StoreLock {
public:
    explicit StoreLock(const std::filesystem::path& file,
                       std::chrono::milliseconds patience = std::chrono::milliseconds::zero());

private:
    FileLock lock_;
};

} // namespace kitmoor

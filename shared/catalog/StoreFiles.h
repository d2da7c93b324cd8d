#pragma once

#include "support/Errors.h"
#include "support/JsonNode.h"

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

} // namespace kitmoor

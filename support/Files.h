#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whole-file reads and writes. Every failure is an IoError whose message names the file.
namespace kitmoor {

enum class ListKind { All, FilesOnly, FoldersOnly };

struct Files {
    // UTF-8; a leading byte-order mark is dropped and ill-formed bytes become U+FFFD.
    static std::string ReadAllText(const std::filesystem::path& path);
    static std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& path);
    // Creates or truncates the file; UTF-8 without a byte-order mark.
    static void WriteAllText(const std::filesystem::path& path, std::string_view text);
    static void WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

    // Never leaves a partial file under the final name: missing folders are created, the bytes go
    // to "<path>.<GUID N>.tmp" beside it, are flushed to disk and renamed over the path; the
    // temporary file is removed whenever a step fails. The temporary file is locked from its
    // creation to the rename, and each save first removes the temporary files of the same path
    // that earlier saves left when their process died.
    static void AtomicSave(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    static void AtomicSave(const std::filesystem::path& path, std::string_view bytes);

    // A name as AtomicSave names its temporary files: a name, a dot, 32 hexadecimal digits, ".tmp".
    static bool IsAtomicTemporary(std::string_view name);
    // Removes a temporary file of AtomicSave whose save is over: a regular file (a link is neither
    // followed nor removed) whose lock nobody holds. A save under way holds it, in this process or
    // another, and a process that dies lets go of it. True when the file was removed.
    static bool RemoveAbandonedTemporary(const std::filesystem::path& temporary);

    // The folder's entries (full paths) sorted ordinally by the UTF-16 code units of their names.
    // Folders are entries that are (or lead by link to) directories; everything else counts as a file.
    static std::vector<std::filesystem::path> ListDirectory(const std::filesystem::path& folder,
                                                           ListKind kind = ListKind::All);

    // Runs with the temporary file's path after it is written and synced, before the rename, so
    // tests can make a save fail midway. Empty by default.
    using AtomicSaveHook = std::function<void(const std::filesystem::path& temporary)>;
    static void SetAtomicSaveHookForTesting(AtomicSaveHook hook);

    // Stands in for fsync on the temporary file's descriptor: returns 0 or the errno value to fail
    // with. Lets tests see the flush happen and make it fail; empty restores fsync.
    using AtomicSaveSync = std::function<int(int fd)>;
    static void SetAtomicSaveSyncForTesting(AtomicSaveSync sync);
};

} // namespace kitmoor

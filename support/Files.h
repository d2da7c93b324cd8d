#pragma once

#include <chrono>
#include <cstddef>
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

    // Which of a folder's temporary files a save's sweep (below) may take for those of dead saves.
    //
    // The project's own folders sweep whole, and their saves pass WholeFolder: the stores' folders
    // (the local catalog's items, drafts, trash, assets and thumbnails, the articles', the
    // calibrations', the sync's state under the catalog, a release's staging), the release cache,
    // the garage preferences and the connection file at their places under the per-user
    // application-data folder (AppData), and the development backend's state. Only the project's
    // saves write there.
    //
    // Every other folder is the author's: a film saved through the file panel, a capture, an
    // export, a generated asset, a file named on the command line. Other programs write there too,
    // so its saves pass SavedFiles, and only the temporary files of the files this process saves
    // there go.
    enum class TemporarySweep {
        // "<name>.<32 lower-case hexadecimal digits>.tmp", where <name> is the file being saved or
        // one this process saved into the folder since the save that last swept it, that one
        // included, or one whose temporary that sweep kept (noted for the first SavedNamesKept
        // saves, so that past them a save costs no more).
        SavedFiles,
        // Every file of the folder named as IsAtomicTemporary says.
        WholeFolder,
    };
    static constexpr std::size_t SavedNamesKept = 1024;

    // Never leaves a partial file under the final name: missing folders are created, the bytes go
    // to "<path>.<32 hexadecimal digits>.tmp" beside it, are flushed to disk and renamed over the
    // path; the temporary file is removed whenever a step fails. The temporary file is locked from
    // its creation to the rename; a new temporary that another process's sweep took before its lock
    // is removed by the save while its name still leads to it (that sweep may not be allowed to),
    // and the save goes on with a new one. The lock is let go before the save returns, also by the
    // copies that programs started meanwhile hold, so the saved file can be locked at once. The
    // first save into a folder in a process, and then one save every AbandonedTemporaryAge, first
    // removes the folder's temporary files that saves left when their process died (see
    // RemoveAbandonedTemporary and TemporarySweep), so a save's cost does not grow with its folder.
    static void AtomicSave(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                           TemporarySweep sweep = TemporarySweep::SavedFiles);
    static void AtomicSave(const std::filesystem::path& path, std::string_view bytes,
                           TemporarySweep sweep = TemporarySweep::SavedFiles);

    // A name as AtomicSave names its temporary files: a name, a dot, 32 hexadecimal digits, ".tmp".
    static bool IsAtomicTemporary(std::string_view name);
    // How long a temporary file must have gone unwritten before a save's sweep takes it for a dead
    // save's, and how long a folder goes between those sweeps.
    static constexpr std::chrono::minutes AbandonedTemporaryAge{5};
    // Removes a temporary file of AtomicSave whose save is over: a regular file (a link is neither
    // followed nor removed) last written longer than `age` ago whose lock nobody holds. A save under
    // way holds it, in this process or another, and a process that dies lets go of it. Where the
    // lock cannot be asked (some network file systems), the age alone decides; where a writer's
    // lock cannot be seen, the age keeps its file. Where the file can be opened only for reading and
    // the lock is refused on that descriptor (NFS grants exclusive locks only to writers), nobody
    // can tell whether a save holds it: it goes only once it is older than UnknownLockAge too.
    // True when the file was removed.
    static bool RemoveAbandonedTemporary(const std::filesystem::path& temporary, std::chrono::seconds age);
    static constexpr std::chrono::hours UnknownLockAge{1};

    // How many folders the sweeps' schedule remembers; past it, the folder swept longest ago is
    // forgotten, and its next save sweeps it again.
    static constexpr std::size_t SweptFoldersKept = 64;
    // Forgets every folder's sweeps and saved files, as a new process starts, so that each test of
    // the schedule starts from none whatever ran before it.
    static void ForgetSweepsForTesting();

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

    // Stands in for the exclusive lock taken without waiting on a temporary file's descriptor, at
    // its creation and in a sweep: returns 0 or the errno value. Lets tests give the answers of file
    // systems whose locks fail; empty restores flock.
    using AtomicSaveLock = std::function<int(int fd)>;
    static void SetAtomicSaveLockForTesting(AtomicSaveLock lock);

    // Stands in for the clock by which temporary files are old and folders are due for a sweep;
    // empty restores the system clock.
    using AtomicSaveClock = std::function<std::chrono::system_clock::time_point()>;
    static void SetAtomicSaveClockForTesting(AtomicSaveClock clock);

    // Runs with a temporary file's path once a sweep has taken its lock, before it is removed, so
    // tests can put another file under its name. Empty by default.
    static void SetAbandonedTemporaryHookForTesting(AtomicSaveHook hook);
};

} // namespace kitmoor

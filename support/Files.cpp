#include "support/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "support/Errors.h"
#include "support/Guid.h"
#include "support/Text.h"

namespace kitmoor {

namespace {

std::string Quoted(const std::filesystem::path& path)
{
    return "\"" + path.string() + "\"";
}

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int error)
{
    throw IoError(what + " " + Quoted(path) + ": " + std::strerror(error) + ".");
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    // Closing can report a deferred write error, so it is checked where data was written.
    int Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

int WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::span<const std::uint8_t> AsBytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::mutex hookMutex;
Files::AtomicSaveHook atomicSaveHook;
Files::AtomicSaveSync atomicSaveSync;
Files::AtomicSaveLock atomicSaveLock;
Files::AtomicSaveClock atomicSaveClock;
Files::AtomicSaveHook abandonedTemporaryHook;

template <typename Seam>
Seam Current(const Seam& seam)
{
    const std::lock_guard lock(hookMutex);
    return seam;
}

template <typename Seam>
void Replace(Seam& seam, Seam value)
{
    const std::lock_guard lock(hookMutex);
    seam = std::move(value);
}

int SyncToDisk(int fd)
{
    if (const Files::AtomicSaveSync sync = Current(atomicSaveSync)) return sync(fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}

int LockWithoutWaiting(int fd)
{
    if (const Files::AtomicSaveLock lock = Current(atomicSaveLock)) return lock(fd);
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

std::chrono::system_clock::time_point Now()
{
    if (const Files::AtomicSaveClock clock = Current(atomicSaveClock)) return clock();
    return std::chrono::system_clock::now();
}

constexpr std::string_view TemporarySuffix = ".tmp";
constexpr std::size_t TemporaryDigits = 32;

enum class DigitCase { Lower, Any };

// The name a temporary file is of ("<name>.<32 hexadecimal digits>.tmp"), or nothing when the
// name is not a temporary's.
std::optional<std::string_view> SavedNameOf(std::string_view temporary, DigitCase digitCase)
{
    if (!temporary.ends_with(TemporarySuffix) || temporary.size() < TemporaryDigits + 2 + TemporarySuffix.size())
        return std::nullopt;
    const std::size_t start = temporary.size() - TemporarySuffix.size() - TemporaryDigits;
    const std::string_view digits = temporary.substr(start, TemporaryDigits);
    const auto isHex = [digitCase](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (digitCase == DigitCase::Any && c >= 'A' && c <= 'F');
    };
    if (temporary[start - 1] != '.' || !std::all_of(digits.begin(), digits.end(), isHex)) return std::nullopt;
    return temporary.substr(0, start - 1);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool WrittenBefore(const struct stat& file, std::chrono::system_clock::time_point moment)
{
    const auto written = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(file.st_mtim.tv_sec) +
                                                                         std::chrono::nanoseconds(file.st_mtim.tv_nsec)));
    return written < moment;
}

// The name relative to the folder (its path for the tests' hook). Only a regular file that has not
// been written for `age` is opened at all; it is removed when its lock can be taken, or cannot be
// asked, and the name still gives the file opened.
bool RemoveIfAbandoned(int folder, const std::filesystem::path& folderPath, const char* name, std::chrono::seconds age)
{
    const auto now = Now();
    const auto oldest = now - age;
    struct stat found {};
    if (::fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode) ||
        !WrittenBefore(found, oldest))
        return false;
    // Some file systems (NFS) grant an exclusive lock only on a descriptor open for writing.
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, name, O_WRONLY | Flags);
    const bool readOnly = fd < 0;
    if (readOnly) fd = ::openat(folder, name, O_RDONLY | Flags);
    FileDescriptor file(fd);
    struct stat opened {};
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !SameFile(opened, found) ||
        !WrittenBefore(opened, oldest))
        return false;
    // Held: a save is under way. Any other failure says the lock cannot be asked here, except a
    // refusal of a descriptor for reading alone, which says nothing of who holds it.
    const int locked = LockWithoutWaiting(file.Get());
    if (locked == EWOULDBLOCK) return false;
    if (locked == EBADF && readOnly &&
        !WrittenBefore(opened, now - std::max<std::chrono::seconds>(age, Files::UnknownLockAge)))
        return false;
    if (const Files::AtomicSaveHook hook = Current(abandonedTemporaryHook)) hook(folderPath / name);
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

// Files saved into a folder: in the order saved while they are noted, sorted for a sweep's look-ups.
using SavedNames = std::vector<std::string>;

bool Saved(const SavedNames& names, std::string_view name) { return std::binary_search(names.begin(), names.end(), name); }

// When each folder was last swept by this process's saves, and which files they saved there since.
// A folder is due at its first save and then once the age has passed again, so a dead save's
// temporary goes within twice the age in a process that keeps saving there, and a save's cost does
// not grow with its folder. Folders are known by the path they are saved by, separately for each
// kind of sweep; past the limit the one swept longest ago is forgotten, which costs one more sweep of it at
// most.
class SweepSchedule {
public:
    struct Sweep {
        bool due = false;
        // For a sweep of saved files: their names.
        SavedNames names;
    };

    // Notes the save of the named file into the folder. When the folder is due, it counts as swept
    // at `now`, and the answer says what its sweep may take.
    Sweep Due(const std::string& folder, Files::TemporarySweep kind, std::string_view name,
              std::chrono::system_clock::time_point now)
    {
        const std::lock_guard lock(mutex_);
        const auto isFolder = [&](const Swept& s) { return s.kind == kind && s.folder == folder; };
        // Saves come in runs into one folder: the last one's is looked at first.
        auto found = last_ < swept_.size() && isFolder(swept_[last_])
                         ? swept_.begin() + static_cast<std::ptrdiff_t>(last_)
                         : std::find_if(swept_.begin(), swept_.end(), isFolder);
        const bool known = found != swept_.end();
        if (!known) {
            if (swept_.size() < Files::SweptFoldersKept) {
                found = swept_.emplace(swept_.end());
            } else {
                found = std::min_element(swept_.begin(), swept_.end(),
                                         [](const Swept& a, const Swept& b) { return a.at < b.at; });
                *found = Swept{};
            }
            found->folder = folder;
            found->kind = kind;
        }
        last_ = static_cast<std::size_t>(found - swept_.begin());
        const bool savedFiles = kind == Files::TemporarySweep::SavedFiles;
        if (savedFiles) Note(found->names, name);
        // A clock set back counts as the age passed.
        if (known && now >= found->at && now - found->at < Files::AbandonedTemporaryAge) return {};
        found->at = now;
        Sweep sweep{true, std::exchange(found->names, {})};
        if (savedFiles) {
            // Past the limit the file being saved is not noted, but its own sweep still takes its
            // temporaries.
            sweep.names.emplace_back(name);
            std::sort(sweep.names.begin(), sweep.names.end());
            // Noted again for the next sweep: a temporary of it too young for this one may be a
            // dead save's.
            found->names.emplace_back(name);
        }
        return sweep;
    }

    // Notes again a file whose temporary a sweep kept, so that the next sweep looks at it too: a
    // dead save's temporary too young for this sweep is gone at the next one, saved again or not.
    void Keep(const std::string& folder, std::string_view name)
    {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(swept_.begin(), swept_.end(), [&](const Swept& s) {
            return s.kind == Files::TemporarySweep::SavedFiles && s.folder == folder;
        });
        if (found != swept_.end()) Note(found->names, name);
    }

    void Forget()
    {
        const std::lock_guard lock(mutex_);
        swept_.clear();
        last_ = 0;
    }

private:
    struct Swept {
        std::string folder;
        Files::TemporarySweep kind = Files::TemporarySweep::SavedFiles;
        std::chrono::system_clock::time_point at;
        // The files saved there since its last sweep, in the order saved, repeats among the last
        // few apart.
        SavedNames names;
    };

    // An append that stops at the limit, so that a save costs the same however many files go into
    // the folder, and less than a set's look-up and node would: a few files saved in turn are noted
    // once each.
    static void Note(SavedNames& names, std::string_view name)
    {
        constexpr std::size_t Recent = 4;
        if (names.size() >= Files::SavedNamesKept) return;
        const auto recent = names.end() - static_cast<std::ptrdiff_t>(std::min(names.size(), Recent));
        if (std::find(recent, names.end(), name) == names.end()) names.emplace_back(name);
    }

    std::mutex mutex_;
    std::vector<Swept> swept_;
    std::size_t last_ = 0;
};

SweepSchedule sweeps;

// The temporary files that the sweep's kind may take, whoever's save left them. Best effort: a
// folder that cannot be listed, or a file that cannot be removed, is left as it is.
void RemoveAbandonedTemporariesIn(const std::string& folder, std::string_view name, Files::TemporarySweep kind)
{
    const SweepSchedule::Sweep sweep = sweeps.Due(folder, kind, name, Now());
    if (!sweep.due) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!listing) return;
    const bool whole = kind == Files::TemporarySweep::WholeFolder;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::optional<std::string_view> of = SavedNameOf(entry->d_name, whole ? DigitCase::Any : DigitCase::Lower);
        if (!of || (!whole && !Saved(sweep.names, *of))) continue;
        if (!RemoveIfAbandoned(::dirfd(listing.get()), folder, entry->d_name, Files::AbandonedTemporaryAge) && !whole)
            sweeps.Keep(folder, *of);
    }
}

void CreateFoldersOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        throw IoError("Could not create the folder " + Quoted(folder) + " to save " + Quoted(path) + ": " +
                      ec.message() + ".");
    }
}

// The 32 hexadecimal digits of temporary files' names: half drawn from the system's random source
// once, half a count, so that a save costs no call to the random source. A forked process picks its
// parent's names until one it picks is taken; it then draws its own.
class TemporaryNames {
public:
    // Appends the next name's digits.
    void AppendNext(std::string& name)
    {
        static constexpr char Digits[] = "0123456789abcdef";
        const std::lock_guard lock(mutex_);
        if (drawn_.empty()) drawn_ = Guid::NewGuid().ToString("N").substr(0, TemporaryDigits / 2);
        name.append(drawn_);
        const std::uint64_t count = ++count_;
        for (int shift = 60; shift >= 0; shift -= 4) name.push_back(Digits[(count >> shift) & 0xF]);
    }
    void Redraw()
    {
        const std::lock_guard lock(mutex_);
        drawn_.clear();
    }

private:
    std::mutex mutex_;
    std::string drawn_;
    std::uint64_t count_ = 0;
};

TemporaryNames temporaryNames;

// The folder a file is saved into, open for the calls by name in it and for its flush; missing
// folders are made only for a save that cannot do without them.
int OpenFolder(const std::string& folder, const std::filesystem::path& path)
{
    const char* name = folder.empty() ? "." : folder.c_str();
    for (bool foldersMade = false;; foldersMade = true) {
        int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder that may be written but not read is still saved into; only its flush is lost.
        if (fd < 0 && errno == EACCES) fd = ::open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) return fd;
        const int error = errno;
        if ((error != ENOENT && error != ENOTDIR) || foldersMade) Fail("Could not save the file", path, error);
        CreateFoldersOf(path);
    }
}

// 0 when the name in the folder still leads to the open file.
int NamedHere(int fd, int folder, const char* name)
{
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return SameFile(opened, named) ? 0 : ENOENT;
}

// 0 when the new temporary file is the save's to keep: another process's sweep may have taken it for
// a dead save's before its lock (its clock set back, or its writer stopped before the lock), and
// then holds its lock or has removed it. Where the file system has no locks, or the lock fails
// otherwise, the file's age keeps sweeps off it.
int KeptAsOwn(int fd, int folder, const char* name)
{
    const int locked = LockWithoutWaiting(fd);
    if (locked == EWOULDBLOCK) return locked;
    return NamedHere(fd, folder, name);
}

// A new temporary file in the folder, locked where the file system has locks: `temporary` is its
// path, which ends with its name in the folder.
int CreateLockedTemporary(const std::filesystem::path& path, int folder, std::size_t nameStart, std::string& temporary)
{
    constexpr int Tries = 8;
    for (int attempt = 1;; ++attempt) {
        temporary.reserve(path.native().size() + 1 + TemporaryDigits + TemporarySuffix.size());
        temporary.assign(path.native()).append(".");
        temporaryNames.AppendNext(temporary);
        temporary.append(TemporarySuffix);
        const char* name = temporary.c_str() + nameStart;
        FileDescriptor file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.Get() >= 0) {
            const int lost = KeptAsOwn(file.Get(), folder, name);
            if (lost == 0) return file.Release();
            // Created with O_EXCL, so ours while its name leads to it: removed here, as the sweep
            // that took it may not be allowed to (a sticky folder of another user's). The save goes
            // on under a new name.
            if (NamedHere(file.Get(), folder, name) == 0) ::unlinkat(folder, name, 0);
            if (attempt < Tries) continue;
            Fail("Could not save the file", path, lost);
        }
        const int error = errno;
        if (error != EEXIST || attempt == Tries) Fail("Could not save the file", path, error);
        temporaryNames.Redraw();
    }
}

} // namespace

std::vector<std::uint8_t> Files::ReadAllBytes(const std::filesystem::path& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) Fail("Could not open the file", path, errno);
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    if (::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("Could not read the file", path, errno);
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::string Files::ReadAllText(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = ReadAllBytes(path);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (Text::IsValidUtf8(text)) return std::string(text);
    return Text::ToUtf8(Text::ToUtf16(text));
}

void Files::WriteAllBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.Get() < 0) Fail("Could not create the file", path, errno);
    if (const int error = WriteAll(file.Get(), bytes)) Fail("Could not write the file", path, error);
    if (const int error = file.Close()) Fail("Could not write the file", path, error);
}

void Files::WriteAllText(const std::filesystem::path& path, std::string_view text)
{
    WriteAllBytes(path, AsBytes(text));
}

void Files::AtomicSave(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, TemporarySweep sweep)
{
    // The folder as the path gives it, with its last separator. Calls by name in it, once it is
    // open, spare the walks of the whole path.
    const std::size_t lastSeparator = path.native().rfind('/');
    const std::size_t nameStart = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    const std::string folderPath = path.native().substr(0, nameStart);
    // First, so that the room they take is there for this save.
    RemoveAbandonedTemporariesIn(folderPath, std::string_view(path.native()).substr(nameStart), sweep);
    const FileDescriptor folder(OpenFolder(folderPath, path));
    std::string temporary;
    FileDescriptor file(CreateLockedTemporary(path, folder.Get(), nameStart, temporary));

    // From here on the temporary file is ours, and it must not outlive a failure.
    struct RemoveOnFailure {
        int folder;
        const char* name;
        bool armed = true;
        ~RemoveOnFailure()
        {
            if (!armed) return;
            // An empty folder put under its name goes as well, so that the name is left free.
            if (::unlinkat(folder, name, 0) != 0 && errno == EISDIR) ::unlinkat(folder, name, AT_REMOVEDIR);
        }
    } cleanup{folder.Get(), temporary.c_str() + nameStart};

    if (const int error = WriteAll(file.Get(), bytes)) Fail("Could not save the file", path, error);
    if (const int error = SyncToDisk(file.Get())) Fail("Could not save the file", path, error);
    // The lock stays on with this copy until the rename, while the close is still checked. A
    // program started meanwhile must not take the copy with it.
    FileDescriptor lock(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
    if (lock.Get() < 0) Fail("Could not save the file", path, errno);
    if (const int error = file.Close()) Fail("Could not save the file", path, error);

    if (const AtomicSaveHook hook = Current(atomicSaveHook)) hook(std::filesystem::path(temporary));

    if (::renameat(folder.Get(), temporary.c_str() + nameStart, folder.Get(), path.c_str() + nameStart) != 0)
        Fail("Could not save the file", path, errno);
    cleanup.armed = false;
    // A program forked meanwhile holds a copy of the descriptor until it execs; unlocking lets
    // every copy go at once.
    ::flock(lock.Get(), LOCK_UN);
    lock.Close();

    // Make the rename itself durable; the new content is already in place, so this is best effort.
    ::fsync(folder.Get());
}

void Files::AtomicSave(const std::filesystem::path& path, std::string_view bytes, TemporarySweep sweep)
{
    AtomicSave(path, AsBytes(bytes), sweep);
}

bool Files::IsAtomicTemporary(std::string_view name) { return SavedNameOf(name, DigitCase::Any).has_value(); }

bool Files::RemoveAbandonedTemporary(const std::filesystem::path& temporary, std::chrono::seconds age)
{
    return RemoveIfAbandoned(AT_FDCWD, {}, temporary.c_str(), age);
}

std::vector<std::filesystem::path> Files::ListDirectory(const std::filesystem::path& folder, ListKind kind)
{
    std::vector<std::filesystem::path> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    const std::filesystem::directory_iterator end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const bool isFolder = it->is_directory(statusError);
        if (kind == ListKind::FilesOnly && isFolder) continue;
        if (kind == ListKind::FoldersOnly && !isFolder) continue;
        entries.push_back(it->path());
    }
    if (ec) throw IoError("Could not list the folder " + Quoted(folder) + ": " + ec.message() + ".");
    std::sort(entries.begin(), entries.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
        const int order = Text::CompareOrdinal(a.filename().native(), b.filename().native());
        // Names that differ only in ill-formed bytes still get a fixed order.
        return order != 0 ? order < 0 : a.filename().native() < b.filename().native();
    });
    return entries;
}

void Files::SetAtomicSaveHookForTesting(AtomicSaveHook hook) { Replace(atomicSaveHook, std::move(hook)); }

void Files::SetAtomicSaveSyncForTesting(AtomicSaveSync sync) { Replace(atomicSaveSync, std::move(sync)); }

void Files::SetAtomicSaveLockForTesting(AtomicSaveLock lock) { Replace(atomicSaveLock, std::move(lock)); }

void Files::SetAtomicSaveClockForTesting(AtomicSaveClock clock) { Replace(atomicSaveClock, std::move(clock)); }

void Files::ForgetSweepsForTesting() { sweeps.Forget(); }

void Files::SetAbandonedTemporaryHookForTesting(AtomicSaveHook hook) { Replace(abandonedTemporaryHook, std::move(hook)); }

} // namespace kitmoor

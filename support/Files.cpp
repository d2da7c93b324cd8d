#include "support/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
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
    const auto oldest = Now() - age;
    struct stat found {};
    if (::fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode) ||
        !WrittenBefore(found, oldest))
        return false;
    // Some file systems (NFS) grant an exclusive lock only on a descriptor open for writing.
    constexpr int Flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(folder, name, O_WRONLY | Flags);
    if (fd < 0) fd = ::openat(folder, name, O_RDONLY | Flags);
    FileDescriptor file(fd);
    struct stat opened {};
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !SameFile(opened, found) ||
        !WrittenBefore(opened, oldest))
        return false;
    // Held: a save is under way. Any other failure says the lock cannot be asked here.
    if (LockWithoutWaiting(file.Get()) == EWOULDBLOCK) return false;
    if (const Files::AtomicSaveHook hook = Current(abandonedTemporaryHook)) hook(folderPath / name);
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

// When each folder was last swept by this process's saves. A folder is due at its first save and
// then once the age has passed again, so a dead save's temporary goes within twice the age in a
// process that keeps saving there, and a save's cost does not grow with its folder. Folders are
// known by the path they are saved by; past MaxFolders the one swept longest ago is forgotten,
// which costs one more sweep of it at most.
class SweepSchedule {
public:
    // True when the folder is due; it then counts as swept at `now`.
    bool Due(const std::filesystem::path& folder, std::chrono::system_clock::time_point now)
    {
        const std::lock_guard lock(mutex_);
        const auto found =
            std::find_if(swept_.begin(), swept_.end(), [&](const Swept& s) { return s.folder == folder.native(); });
        if (found != swept_.end()) {
            // A clock set back counts as the age passed.
            if (now >= found->at && now - found->at < Files::AbandonedTemporaryAge) return false;
            found->at = now;
            return true;
        }
        if (swept_.size() == MaxFolders) {
            *std::min_element(swept_.begin(), swept_.end(), [](const Swept& a, const Swept& b) { return a.at < b.at; }) =
                Swept{folder.native(), now};
        } else {
            swept_.push_back(Swept{folder.native(), now});
        }
        return true;
    }

private:
    static constexpr std::size_t MaxFolders = 64;
    struct Swept {
        std::string folder;
        std::chrono::system_clock::time_point at;
    };
    std::mutex mutex_;
    std::vector<Swept> swept_;
};

SweepSchedule sweeps;

// Every temporary file of the folder, whoever's save left it. Best effort: a folder that cannot be
// listed, or a file that cannot be removed, is left as it is.
void RemoveAbandonedTemporariesIn(const std::filesystem::path& folder)
{
    if (!sweeps.Due(folder, Now())) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (Files::IsAtomicTemporary(entry->d_name))
            RemoveIfAbandoned(::dirfd(listing.get()), folder, entry->d_name, Files::AbandonedTemporaryAge);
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
    std::string Next()
    {
        static constexpr char Digits[] = "0123456789abcdef";
        const std::lock_guard lock(mutex_);
        if (drawn_.empty()) drawn_ = Guid::NewGuid().ToString("N").substr(0, TemporaryDigits / 2);
        std::string name = drawn_;
        const std::uint64_t count = ++count_;
        for (int shift = 60; shift >= 0; shift -= 4) name.push_back(Digits[(count >> shift) & 0xF]);
        return name;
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

// A new temporary file beside the path, locked where the file system has locks. Where it has none,
// or the lock fails otherwise, the file's age keeps sweeps off it, as it does before the lock.
int CreateLockedTemporary(const std::filesystem::path& path, std::string& temporary)
{
    constexpr int Tries = 8;
    bool foldersMade = false;
    for (int attempt = 1;; ++attempt) {
        temporary = path.native() + "." + temporaryNames.Next() + std::string(TemporarySuffix);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            LockWithoutWaiting(fd);
            return fd;
        }
        const int error = errno;
        // Folders are made only for a save that cannot do without them.
        if ((error == ENOENT || error == ENOTDIR) && !foldersMade) {
            CreateFoldersOf(path);
            foldersMade = true;
        } else if (error == EEXIST && attempt < Tries) {
            temporaryNames.Redraw();
        } else {
            Fail("Could not save the file", path, error);
        }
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

void Files::AtomicSave(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    const std::filesystem::path folder = path.parent_path();
    // First, so that the room they take is there for this save.
    RemoveAbandonedTemporariesIn(folder);
    std::string temporary;
    FileDescriptor file(CreateLockedTemporary(path, temporary));

    // From here on the temporary file is ours, and it must not outlive a failure.
    struct RemoveOnFailure {
        const std::string& temporary;
        bool armed = true;
        ~RemoveOnFailure()
        {
            if (armed) std::remove(temporary.c_str());
        }
    } cleanup{temporary};

    if (const int error = WriteAll(file.Get(), bytes)) Fail("Could not save the file", path, error);
    if (const int error = SyncToDisk(file.Get())) Fail("Could not save the file", path, error);
    // The lock stays on with this copy until the rename, while the close is still checked. A
    // program started meanwhile must not take the copy with it.
    FileDescriptor lock(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
    if (lock.Get() < 0) Fail("Could not save the file", path, errno);
    if (const int error = file.Close()) Fail("Could not save the file", path, error);

    if (const AtomicSaveHook hook = Current(atomicSaveHook)) hook(std::filesystem::path(temporary));

    if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("Could not save the file", path, errno);
    cleanup.armed = false;
    lock.Close();

    // Make the rename itself durable; the new content is already in place, so this is best effort.
    FileDescriptor directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() >= 0) ::fsync(directory.Get());
}

void Files::AtomicSave(const std::filesystem::path& path, std::string_view bytes)
{
    AtomicSave(path, AsBytes(bytes));
}

bool Files::IsAtomicTemporary(std::string_view name)
{
    if (!name.ends_with(TemporarySuffix) || name.size() < TemporaryDigits + 2 + TemporarySuffix.size()) return false;
    const std::size_t start = name.size() - TemporarySuffix.size() - TemporaryDigits;
    const std::string_view digits = name.substr(start, TemporaryDigits);
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    return name[start - 1] == '.' && std::all_of(digits.begin(), digits.end(), isHex);
}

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

void Files::SetAbandonedTemporaryHookForTesting(AtomicSaveHook hook) { Replace(abandonedTemporaryHook, std::move(hook)); }

} // namespace kitmoor

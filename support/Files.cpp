#include "support/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

Files::AtomicSaveHook CurrentHook()
{
    const std::lock_guard lock(hookMutex);
    return atomicSaveHook;
}

Files::AtomicSaveSync atomicSaveSync;

int SyncToDisk(int fd)
{
    Files::AtomicSaveSync sync;
    {
        const std::lock_guard lock(hookMutex);
        sync = atomicSaveSync;
    }
    if (sync) return sync(fd);
    return ::fsync(fd) == 0 ? 0 : errno;
}

constexpr std::string_view TemporarySuffix = ".tmp";
constexpr std::size_t TemporaryDigits = 32;

int LockWithoutWaiting(int fd)
{
    int result;
    do result = ::flock(fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The name relative to the folder: a temporary file whose writer's lock can be taken at once is
// one whose writer is gone, so it is removed, as long as the name still gives the file locked.
bool RemoveIfAbandoned(int folder, const char* name)
{
    FileDescriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    if (LockWithoutWaiting(file.Get()) != 0) return false;
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) return false;
    return ::unlinkat(folder, name, 0) == 0;
}

// Best effort: a folder that cannot be listed, or a file that cannot be removed, is left as it is.
void RemoveAbandonedTemporariesOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.parent_path();
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!listing) return;
    const std::string target = path.filename().native();
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name.size() == target.size() + 1 + TemporaryDigits + TemporarySuffix.size() && name.starts_with(target) &&
            Files::IsAtomicTemporary(name))
            RemoveIfAbandoned(::dirfd(listing.get()), entry->d_name);
    }
}

// A new temporary file beside the path, locked. A sweep that opened it before the lock was taken
// may have removed it since; then another name is tried.
int CreateLockedTemporary(const std::filesystem::path& path, std::filesystem::path& temporary)
{
    constexpr int Tries = 8;
    for (int attempt = 1;; ++attempt) {
        temporary = path;
        temporary += "." + Guid::NewGuid().ToString("N") + std::string(TemporarySuffix);
        FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.Get() < 0) Fail("Could not save the file", path, errno);
        const int locked = LockWithoutWaiting(file.Get());
        // Where the file system has no locks, no sweep can take one either, so the file is safe.
        if (locked != 0 && locked != EWOULDBLOCK) return file.Release();
        struct stat opened {}, named {};
        if (locked == 0 && ::fstat(file.Get(), &opened) == 0 && ::stat(temporary.c_str(), &named) == 0 &&
            SameFile(opened, named))
            return file.Release();
        if (attempt == Tries) Fail("Could not save the file", path, EWOULDBLOCK);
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
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            throw IoError("Could not create the folder " + Quoted(folder) + " to save " + Quoted(path) + ": " +
                          ec.message() + ".");
        }
    }

    // First, so that the room they take is there for this save.
    RemoveAbandonedTemporariesOf(path);
    std::filesystem::path temporary;
    FileDescriptor file(CreateLockedTemporary(path, temporary));

    // From here on the temporary file is ours, and it must not outlive a failure.
    struct RemoveOnFailure {
        const std::filesystem::path& temporary;
        bool armed = true;
        ~RemoveOnFailure()
        {
            if (!armed) return;
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
    } cleanup{temporary};

    if (const int error = WriteAll(file.Get(), bytes)) Fail("Could not save the file", path, error);
    if (const int error = SyncToDisk(file.Get())) Fail("Could not save the file", path, error);
    // The lock stays on with this copy until the rename, while the close is still checked.
    const FileDescriptor lock(::dup(file.Get()));
    if (lock.Get() < 0) Fail("Could not save the file", path, errno);
    if (const int error = file.Close()) Fail("Could not save the file", path, error);

    if (const AtomicSaveHook hook = CurrentHook()) hook(temporary);

    if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("Could not save the file", path, errno);
    cleanup.armed = false;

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

bool Files::RemoveAbandonedTemporary(const std::filesystem::path& temporary)
{
    return RemoveIfAbandoned(AT_FDCWD, temporary.c_str());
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

void Files::SetAtomicSaveHookForTesting(AtomicSaveHook hook)
{
    const std::lock_guard lock(hookMutex);
    atomicSaveHook = std::move(hook);
}

void Files::SetAtomicSaveSyncForTesting(AtomicSaveSync sync)
{
    const std::lock_guard lock(hookMutex);
    atomicSaveSync = std::move(sync);
}

} // namespace kitmoor

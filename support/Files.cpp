#include "support/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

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

    std::filesystem::path temporary = path;
    temporary += "." + Guid::NewGuid().ToString("N") + ".tmp";
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.Get() < 0) Fail("Could not save the file", path, errno);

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

#pragma once

#include <filesystem>

namespace kitmoor {

// An exclusive advisory lock (flock) on a file, created when missing, held for as long as this
// lives. Locks exclude each other across processes and across separate opens in one process.
class FileLock {
public:
    enum class Mode { Wait, Fail };

    // With Fail, a lock held by anyone else is an IoError at once; with Wait, it is waited for.
    // A file that cannot be opened is an IoError naming it.
    FileLock(const std::filesystem::path& path, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

} // namespace kitmoor

#pragma once

#include "support/Cancellation.h"
#include "support/Errors.h"

#include <chrono>
#include <filesystem>

namespace kitmoor {

// The lock is held by someone else: the file is busy, not refused.
class FileBusyError : public IoError {
public:
    using IoError::IoError;
};

// An exclusive advisory lock (flock) on a file, created when missing, held for as long as this
// lives. Locks exclude each other across processes and across separate opens in one process.
class FileLock {
public:
    enum class Mode { Wait, Fail };

    // With Fail, a lock held by anyone else is a FileBusyError at once; with Wait, it is waited for.
    // A file that cannot be opened is an IoError naming it.
    FileLock(const std::filesystem::path& path, Mode mode);
    // Waits up to the patience for a lock held by anyone else, then fails with a FileBusyError;
    // a patience of milliseconds::max() waits as long as it takes.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience);
    // As above, and a cancellation ends the wait with OperationCanceled.
    FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience, const CancellationToken& cancel);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

} // namespace kitmoor

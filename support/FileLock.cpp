/*
 * Takes an exclusive flock and holds it through the open descriptor until destruction. The shorter
 * constructors delegate to the one with a cancellation token, which either blocks in flock or
 * polls. The destructor does not run when that constructor throws, so its failure paths after the
 * open close the descriptor themselves.
 */
#include "support/FileLock.h"

#include "support/Errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace kitmoor {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int error)
{
    throw IoError("Could not open the file \"" + path.string() + "\": " + std::strerror(error) + ".");
}

int TryLock(int fd, int operation)
{
    int result;
    do result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

} // namespace

FileLock::FileLock(const std::filesystem::path& path, Mode mode)
    : FileLock(path, mode == Mode::Wait ? std::chrono::milliseconds::max() : std::chrono::milliseconds::zero())
{
}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience)
    : FileLock(path, patience, CancellationToken())
{
}

FileLock::FileLock(const std::filesystem::path& path, std::chrono::milliseconds patience,
                   const CancellationToken& cancel)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    if (fd_ < 0) Fail(path, errno);
    int error;
    // Blocking in flock is kept for waits that neither a deadline nor a token could end.
    if (patience == std::chrono::milliseconds::max() && !cancel.StopToken().stop_possible()) {
        error = TryLock(fd_, LOCK_EX);
    } else {
        // flock has no timed wait: a short sleep between tries costs a holder's save little.
        constexpr auto Step = std::chrono::milliseconds(2);
        // The maximum is handled apart because adding it to the current time would overflow.
        const auto deadline = patience == std::chrono::milliseconds::max()
                                  ? std::chrono::steady_clock::time_point::max()
                                  : std::chrono::steady_clock::now() + patience;
        // The lock is tried before the clock is read, so a patience of zero still gets one
        // attempt.
        while ((error = TryLock(fd_, LOCK_EX | LOCK_NB)) == EWOULDBLOCK && std::chrono::steady_clock::now() < deadline) {
            if (cancel.IsCancellationRequested()) {
                ::close(fd_);
                // A stop request is never withdrawn, so this throws and the closed descriptor is
                // not used again.
                cancel.ThrowIfCancellationRequested();
            }
            std::this_thread::sleep_for(Step);
        }
    }
    if (error == 0) return;
    ::close(fd_);
    if (error == EWOULDBLOCK)
        throw FileBusyError("The file \"" + path.string() + "\" is in use by another process.");
    Fail(path, error);
}

FileLock::~FileLock()
{
    ::close(fd_);
}

} // namespace kitmoor

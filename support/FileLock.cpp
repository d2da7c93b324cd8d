#include "support/FileLock.h"

#include "support/Errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kitmoor {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& path, int error)
{
    throw IoError("Could not open the file \"" + path.string() + "\": " + std::strerror(error) + ".");
}

} // namespace

FileLock::FileLock(const std::filesystem::path& path, Mode mode)
    : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
{
    if (fd_ < 0) Fail(path, errno);
    const int operation = mode == Mode::Wait ? LOCK_EX : LOCK_EX | LOCK_NB;
    int result;
    do result = ::flock(fd_, operation);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd_);
        if (error == EWOULDBLOCK) throw IoError("The file \"" + path.string() + "\" is in use by another process.");
        Fail(path, error);
    }
}

FileLock::~FileLock()
{
    ::close(fd_);
}

} // namespace kitmoor

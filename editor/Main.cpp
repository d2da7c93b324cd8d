#include "editor/checks/SuiteRun.h"
#include "editor/shell/Program.h"
#include "platform/ChildProcess.h"

#include <openssl/crypto.h>

#include <string>
#include <vector>

// The one try sits here, at the very top: an exception nobody catches need not unwind, and the
// clean-up of every mode (temporary folders, the game object) runs only if it does.
int main(int argc, char** argv)
{
    // A child that stops reading (ffmpeg failing mid-export) must be a write error, not our end.
    kitmoor::ChildProcess::IgnoreBrokenPipes();
    // OpenSSL frees its per-thread state when a thread ends, but only until its own exit clean-up
    // has run; started first, its clean-up runs last, after the task pool's threads have ended.
    OPENSSL_init_crypto(0, nullptr);
    try {
        return kitmoor::Program::Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
        kitmoor::SuiteRun::ReportCurrent();
        return 1;
    }
}

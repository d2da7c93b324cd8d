#include "editor/checks/SuiteRun.h"
#include "editor/shell/Program.h"
#include "platform/ChildProcess.h"
#include "services/CurlHttpTransport.h"

#include <string>
#include <vector>

// The one try sits here, at the very top: an exception nobody catches need not unwind, and the
// clean-up of every mode (temporary folders, the game object) runs only if it does.
int main(int argc, char** argv)
{
    // A child that stops reading (ffmpeg failing mid-export) must be a write error, not our end.
    kitmoor::ChildProcess::IgnoreBrokenPipes();
    try {
        kitmoor::CurlHttpTransport::GlobalInit();
        return kitmoor::Program::Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (...) {
        kitmoor::SuiteRun::ReportCurrent();
        return 1;
    }
}

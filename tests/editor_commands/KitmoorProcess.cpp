/*
 * Runs the built editor with a temporary output folder that lives for one call; a negative exit
 * code adds a non-fatal test failure and is still returned.
 */
#include "tests/editor_commands/KitmoorProcess.h"

#include "tests/fixtures/ProgramRun.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {

KitmoorRun RunKitmoor(const std::vector<std::string>& arguments)
{
    const TempFolder outputs;
    const ProgramResult result = RunProgram(KITMOOR_EXECUTABLE, arguments, {}, outputs.Path());
    if (result.ExitCode < 0) ADD_FAILURE() << KITMOOR_EXECUTABLE << " did not exit normally";
    return {result.ExitCode, result.Out, result.Err};
}

} // namespace kitmoor::testing

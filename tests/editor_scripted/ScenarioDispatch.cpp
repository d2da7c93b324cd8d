#include "tests/editor_shell/EditorGameTest.h"

namespace kitmoor::testing {
namespace {

// This program tests the scenarios and their dispatch: its scripted windows run them.
[[maybe_unused]] const bool ScenariosRunInThisProgram = (EditorGameTest::ScenarioDispatch = true);

} // namespace
} // namespace kitmoor::testing

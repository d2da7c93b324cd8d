#include "editor/checks/WorkflowTests.h"
#include "support/Errors.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/TmpdirOverride.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kitmoor::testing {
namespace {

// The workflow suite over the small garage, with a temporary folder of its own.
class WorkflowSuiteTest : public WorkspaceTest {
protected:
    TmpdirOverride tmp;
};

TEST_F(WorkflowSuiteTest, PassesAndLeavesNothingBehind)
{
    int status = -1;
    const std::string printed = PrintedBy([&] { status = WorkflowTests::Run(); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed.rfind("WORKFLOW_PASS: gesture undo/redo, branch invalidation, metadata, saved revisions", 0), 0u)
        << printed;
    EXPECT_EQ(tmp.Count(), 0u);
}

TEST_F(WorkflowSuiteTest, AFailureLeavesRunAfterItsFolderIsGone)
{
    // The duplicate stores the body's mesh in the folder before it needs the missing texture.
    std::filesystem::remove(garage.Garage() / "paint.png");
    std::string printed;
    EXPECT_ANY_THROW(printed = PrintedBy([] { WorkflowTests::Run(); }));
    EXPECT_EQ(printed.find("WORKFLOW_PASS"), std::string::npos);
    EXPECT_EQ(tmp.Count(), 0u);
}

TEST(WorkflowCheckTest, AFalseConditionIsAnIoErrorWithTheLabel)
{
    EXPECT_NO_THROW(WorkflowTests::Check(true, "car redo"));
    try {
        WorkflowTests::Check(false, "car redo");
        FAIL() << "no failure";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "WORKFLOW_TEST: car redo");
    }
}

} // namespace
} // namespace kitmoor::testing

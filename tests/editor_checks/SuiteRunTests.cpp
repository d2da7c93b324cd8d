/*
 * Tests the scaffolding that check suites share: a temporary folder that removes itself, checks
 * that throw with a prefix, rejections that demand an error, and a runner that turns exceptions
 * into an exit status and a text on stderr. DummyBody plays a small suite with a selectable
 * ending, and RunCatching runs it under SuiteRun::Catching while collecting both output streams.
 * The fixture redirects the temporary directory, so folders left behind can be counted. The last
 * test runs the real choice dialog suite through the same capture.
 */
#include "editor/checks/ChoiceTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/fixtures/CapturedOutput.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TmpdirOverride.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr SuiteCheck<IoError> Check{"DUMMY_TEST: "};

// FailedCheck fails through Check and so carries its prefix; Throw raises an error of another type
// without one; NestedThrow raises an error that holds a second one as its cause.
enum class Ending { Pass, FailedCheck, Throw, NestedThrow };

// A suite as the real ones are written: its folder, a file in it, one check, one pass line.
int DummyBody(Ending ending, fs::path& folderSeen)
{
    SuiteFolder folder("vokra-dummy-");
    // Handed out before anything below can throw, so the caller can look for the folder after a
    // failed run too.
    folderSeen = folder.Path();
    Files::WriteAllText(folder / "fixture.json", "{}");
    Check(ending != Ending::FailedCheck, "fixture lost");
    if (ending == Ending::Throw) throw InvalidDataError("Documento inválido.");
    if (ending == Ending::NestedThrow) {
        try {
            throw HttpRequestError("Synthetic connection reset");
        } catch (...) {
            // Must be called inside the handler: it stores the exception being handled as the
            // cause of the new IoError.
            std::throw_with_nested(IoError("Falló la transferencia."));
        }
    }
    // Reached by Ending::Pass alone, which is why the failing endings leave stdout empty.
    SuiteRun::Pass("DUMMY_PASS: fixture written and checked.");
    return 0;
}

struct Outcome {
    int Status;
    std::string Out;
    std::string Err;
};

Outcome RunCatching(Ending ending, fs::path& folderSeen)
{
    ::testing::internal::CaptureStderr();
    // Stays -1 if Catching does not return, a value no test expects.
    int status = -1;
    const std::string out =
        PrintedBy([&] { status = SuiteRun::Catching([&] { return DummyBody(ending, folderSeen); }); });
    // The stderr capture is closed here, after the body has run, so it holds whatever Catching
    // reported.
    return {status, out, ::testing::internal::GetCapturedStderr()};
}

class SuiteRunTest : public ::testing::Test {
protected:
    // A temporary directory of the test's own, so Count() sees what the suites left and nothing
    // from other programs.
    TmpdirOverride tmp_;
    fs::path folder_;
};

TEST_F(SuiteRunTest, APassingSuitePrintsItsLineAndReturnsZero)
{
    const Outcome outcome = RunCatching(Ending::Pass, folder_);
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Out, "DUMMY_PASS: fixture written and checked.\n");
    EXPECT_EQ(outcome.Err, "");
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SuiteRunTest, AFailedCheckGivesOneWithTheWholeTextAndItsPrefix)
{
    const Outcome outcome = RunCatching(Ending::FailedCheck, folder_);
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Out, "");
    // The report is the type name, a colon, the message with the check's prefix, and a line break.
    EXPECT_EQ(outcome.Err, "IoError: DUMMY_TEST: fixture lost\n");
    EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SuiteRunTest, AThrowingBodyRemovesItsFolderAndGivesOne)
{
    const Outcome outcome = RunCatching(Ending::Throw, folder_);
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Err, "InvalidDataError: Documento inválido.\n");
    EXPECT_FALSE(fs::exists(folder_));
    EXPECT_EQ(tmp_.Count(), 0u);
}

TEST_F(SuiteRunTest, TheWholeTextCarriesEveryNestedCause)
{
    const Outcome outcome = RunCatching(Ending::NestedThrow, folder_);
    EXPECT_EQ(outcome.Status, 1);
    // The outer error comes first, and its cause follows on a line of its own behind an arrow.
    EXPECT_EQ(outcome.Err, "IoError: Falló la transferencia.\n ---> HttpRequestError: Synthetic connection reset\n");
}

TEST_F(SuiteRunTest, ANonCatchingSuiteLetsTheErrorEscapeAfterItsFolderIsGone)
{
    try {
        // No Catching here: unwinding destroys the SuiteFolder before the handler is entered, so
        // the folder is already gone inside it.
        DummyBody(Ending::FailedCheck, folder_);
        FAIL() << "the failure did not escape";
    } catch (const IoError& failure) {
        EXPECT_STREQ(failure.what(), "DUMMY_TEST: fixture lost");
        EXPECT_FALSE(fs::exists(folder_));
    }
}

TEST_F(SuiteRunTest, AFailureOfAnotherTypeIsStillReported)
{
    ::testing::internal::CaptureStderr();
    // An int has neither a type name nor a message to report, so a fixed text stands in. The
    // return type is spelled out because a body that just throws would be deduced as void.
    EXPECT_EQ(SuiteRun::Catching([]() -> int { throw 42; }), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Exception: unknown failure\n");
}

TEST(SuiteCheck, RaisesTheSuitesKindWithItsExactPrefix)
{
    constexpr SuiteCheck<KitmoorError> choice{"CHOICE_TEST: "};
    EXPECT_NO_THROW(choice(true, "fine"));
    try {
        choice(false, "cancel changed value");
        FAIL() << "nothing raised";
    } catch (const KitmoorError& failure) {
        EXPECT_STREQ(failure.what(), "CHOICE_TEST: cancel changed value");
        // ErrorText gives the text without the line break that Catching's output ends with.
        EXPECT_EQ(SuiteRun::ErrorText(failure), "KitmoorError: CHOICE_TEST: cancel changed value");
    }
    EXPECT_EQ(MessageOf<IoError>([] { Check(false, "x"); }), "DUMMY_TEST: x");
}

TEST(SuiteReject, SwallowsTheAcceptedKindsOnly)
{
    // The first type is the one raised when nothing was thrown; those after it are the accepted
    // refusals. So InvalidDataError is swallowed, InvalidOperationError passes through unchanged,
    // and an empty body raises IoError with the label appended to the prefix.
    constexpr SuiteReject<IoError, InvalidDataError, InvalidArgumentError> reject{"IMPORT_TEST accepted "};
    EXPECT_NO_THROW(reject([] { throw InvalidDataError("bad"); }, "normalized index"));
    EXPECT_NO_THROW(reject([] { throw InvalidArgumentError("bad"); }, "path traversal"));
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { reject([] { throw InvalidOperationError("other"); }, "x"); }),
              "other");
    EXPECT_EQ(MessageOf<IoError>([&] { reject([] {}, "cyclic nodes"); }), "IMPORT_TEST accepted cyclic nodes");
}

TEST(SuiteReject, ABareTextForSuitesWithoutLabels)
{
    constexpr SuiteReject<IoError, InvalidDataError> reject{"Invalid money data accepted"};
    // Without a label the message is the bare text, with nothing appended.
    EXPECT_EQ(MessageOf<IoError>([&] { reject([] {}); }), "Invalid money data accepted");
    // An expected refusal of the suite's own failure kind is not swallowed unless accepted.
    EXPECT_EQ(MessageOf<IoError>([&] { reject([] { throw IoError("conflict"); }); }), "conflict");
}

TEST_F(SuiteRunTest, AFolderIsNamedByItsPrefixAndAGuidAndCreatedOnlyWhenAsked)
{
    {
        SuiteFolder created("vokra-import-test-");
        EXPECT_EQ(created.Path().parent_path(), tmp_.Path());
        // The Guid is written as 32 lowercase hexadecimal digits without dashes.
        EXPECT_TRUE(std::regex_match(created.Path().filename().string(), std::regex("vokra-import-test-[0-9a-f]{32}")));
        EXPECT_TRUE(fs::is_directory(created.Path()));
        // PathOnly picks a name and leaves creating the folder to the suite. Its destructor must
        // therefore cope with a folder that does not exist.
        SuiteFolder pathOnly("vokra-editor-smoke-", SuiteFolder::Creation::PathOnly);
        EXPECT_FALSE(fs::exists(pathOnly.Path()));
        EXPECT_NE(pathOnly.Path(), created.Path());
    }
    EXPECT_EQ(tmp_.Count(), 0u);
}

TEST_F(SuiteRunTest, AFolderRemovesALinkInsideItWithoutFollowingIt)
{
    TempFolder outside;
    Files::WriteAllText(outside / "keep.txt", "mine");
    fs::path path;
    {
        SuiteFolder folder("vokra-link-");
        path = folder.Path();
        // Both links lead out of the folder. A removal that followed the first would delete
        // keep.txt along with it; the right one deletes the links themselves.
        fs::create_directory_symlink(outside.Path(), folder / "escape");
        fs::create_symlink(outside / "keep.txt", folder / "keep-link.txt");
    }
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(Files::ReadAllText(outside / "keep.txt"), "mine");
}

TEST(ChoiceTests, PassesOnTheChoiceDialog)
{
    ::testing::internal::CaptureStderr();
    int status = -1;
    const std::string out = PrintedBy([&] { status = ChoiceTests::Run(); });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "CHOICE_PASS: cancel, paged pointer selection, keyboard/mando navigation, focus, wheel, "
                   "commit-once and reopen.\n");
}

} // namespace
} // namespace kitmoor::testing

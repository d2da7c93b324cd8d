/*
 * Checks how Program::Main turns an argument list into one outcome: a command row run, an awaited
 * task's result, a missing-value error, a "not available" line or the editor window. Most tests go
 * through RecordingTable, which keeps the shipped rows but swaps their runners for recorders, so a
 * test can compare which row ran, the command line it got and the status that came back. The tests
 * of awaited and unbuilt rows use small tables of their own or the shipped one. The last test
 * exercises CommandLine alone, whose lookup rules the dispatch cases rely on.
 */
#include "editor/shell/Program.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TmpdirOverride.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

using Arguments = std::vector<std::string>;

// The shipped table's words and required values, every runner replaced by one that records the
// call; the window mode records that it was reached.
struct RecordingTable {
    // The runners and the window factory capture this, so a RecordingTable has to stay where it
    // was built: a copy's table would still write into the original.
    RecordingTable()
    {
        Table = Program::Table();
        // Statuses count up from 10 in row order, so each row returns its own value and none can
        // be mistaken for the window's 0 or the unbuilt row's 2. Row 0 returns 10 and row 31
        // returns 41.
        int status = 10;
        for (ProgramOption& option : Table.Options) {
            const std::string word(option.Words.front());
            const int code = status++;
            option.Run = SyncRunner([this, word, code](const CommandLine& line) {
                Ran = word;
                Line = line;
                return code;
            });
        }
        // The idle game returns from Run at once, so a test that reaches the window mode ends
        // without a real window.
        Table.NewGame = [this](const EditorStart&) -> std::unique_ptr<EditorGame> {
            WindowOpened = true;
            struct Idle : EditorGame {
                void Run() override {}
            };
            return std::make_unique<Idle>();
        };
    }

    // Repeats the constructor's numbering, so it holds only while the rows keep their order. A
    // word that is not the first of its row gives -1, which no recording runner returns.
    int StatusOf(std::string_view word) const
    {
        for (std::size_t i = 0; i < Table.Options.size(); ++i)
            if (Table.Options[i].Words.front() == word) return 10 + static_cast<int>(i);
        return -1;
    }

    ProgramTable Table;
    // Empty until a runner is called; a later dispatch through the same table overwrites it
    // together with Line.
    std::optional<std::string> Ran;
    std::optional<CommandLine> Line;
    bool WindowOpened = false;
};

// The order is part of the behaviour, because when several options are present the earliest row
// wins, whatever their order on the command line.
TEST(ProgramTable, HoldsTheConnectionCommandsThenTheThirtyOneOptionsInTheirOrder)
{
    const auto& options = Program::Table().Options;
    ASSERT_EQ(options.size(), 32u);
    EXPECT_EQ(options[0].Words, (std::vector<std::string_view>{"--configure-native", "--check-bundled-native",
                                                                "--check-native", "--download-native"}));
    const std::vector<std::string_view> order{
        "--vehicle-floor-test", "--collider-fit-test", "--particle-model-test", "--cinema-test", "--session-test",
        "--choice-test", "--keychain-test", "--authoring-sync-test", "--publication-transfer-test", "--service-test",
        "--item-paint-test", "--audio-loop-test", "--article-test", "--equipment-test", "--motion-test",
        "--expanding-effect-test", "--particle-layer-test", "--promotions-test", "--body-options-test",
        "--commerce-test", "--readiness-test", "--workflow-test", "--self-test", "--online-cloud-check",
        "--matchmaking-cloud-check", "--matchmaking-account", "--online-inventory-check",
        "--publish-reviewed-catalog", "--audit-catalog", "--migrate-legacy", "--import-test"};
    // Row 0 holds the four connection words, so the expected list starts at row 1.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(options[i + 1].Words, std::vector<std::string_view>{order[i]}) << "row " << i + 1;
}

struct DispatchCase {
    const char* Name;
    Arguments Args;
    // The first word of the row expected to run, which may differ from the word in Args:
    // "--download-native" is recorded as "--configure-native".
    const char* Runs;
};

class ProgramDispatch : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(ProgramDispatch, RunsTheFirstPresentOptionWithTheWholeArgumentList)
{
    RecordingTable recording;
    const DispatchCase& c = GetParam();
    const int status = Program::Main(c.Args, recording.Table);
    // Has to be an assertion that stops the test, since Line is dereferenced below and is set only
    // when a runner was called.
    ASSERT_EQ(recording.Ran, std::optional<std::string>(c.Runs));
    EXPECT_EQ(status, recording.StatusOf(c.Runs));
    EXPECT_EQ(recording.Line->Arguments(), c.Args);
    EXPECT_FALSE(recording.WindowOpened);
}

// With "--self-test --service-test", the service row is row 10 and the self-test row 23, so the
// service runner answers with status 20. A word also counts as present when it stands as another
// option's value, which is why "--workspace --choice-test" runs the choice test.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramDispatch,
    ::testing::Values(
        DispatchCase{"ServiceBeforeSelfTest", {"--self-test", "--service-test"}, "--service-test"},
        DispatchCase{"PresentAsAnotherOptionsValue", {"--workspace", "--choice-test"}, "--choice-test"},
        DispatchCase{"ConnectionBeforeTheOptions", {"--vehicle-floor-test", "--download-native"}, "--configure-native"},
        DispatchCase{"AnyConnectionWord", {"--check-bundled-native"}, "--configure-native"},
        DispatchCase{"LastOfTheTable", {"--import-test", "--import-glb", "body.glb"}, "--import-test"},
        DispatchCase{"KeychainWithItsMode", {"--keychain-test", "write", "abc"}, "--keychain-test"},
        DispatchCase{"ValueThatLooksLikeAnOption", {"--online-cloud-check", "--matchmaking-account"},
                     "--online-cloud-check"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ProgramDispatch, HandsTheRunnerTheValuesItsCalleeTakes)
{
    RecordingTable recording;
    Program::Main({"--online-cloud-check", "--matchmaking-account"}, recording.Table);
    EXPECT_EQ(recording.Line->Option("--online-cloud-check"), "--matchmaking-account");

    Program::Main({"--import-test", "--import-glb", "body.glb"}, recording.Table);
    EXPECT_EQ(recording.Line->Option("--import-glb"), "body.glb");
    // The option now comes last and has no value. The runner still has to be called, otherwise
    // Line would keep "body.glb" from the dispatch before.
    Program::Main({"--import-test", "--import-glb"}, recording.Table);
    EXPECT_EQ(recording.Line->Option("--import-glb"), std::nullopt);
}

// One word plays two parts here: "--report" is the value that follows "--audit-catalog", and it is
// also the option whose own value is "F".
TEST(ProgramDispatch, TheAuditTakesTheWordReportAsItsFolderAndTheFileAfterItAsItsReport)
{
    RecordingTable recording;
    Program::Main({"--audit-catalog", "--report", "F"}, recording.Table);
    ASSERT_EQ(recording.Ran, "--audit-catalog");
    EXPECT_EQ(recording.Line->Option("--audit-catalog"), "--report");
    EXPECT_EQ(Program::AuditReport(*recording.Line), "F");
}

TEST(ProgramDispatch, TheAuditReportDefaultsToTheTemporaryFolder)
{
    // Has to stand before AuditReport is called, so that the default path is built from the
    // replaced temporary folder.
    TmpdirOverride tmp;
    const CommandLine line({"--audit-catalog"});
    EXPECT_EQ(line.Option("--audit-catalog"), std::nullopt);
    EXPECT_EQ(Program::AuditReport(line), tmp.Path() / "vokra-catalog-review.json");
}

struct MissingValueCase {
    const char* Name;
    Arguments Args;
    const char* Message;
};

class ProgramMissingValue : public ::testing::TestWithParam<MissingValueCase> {};

// The exception leaves Main before any runner or window is reached, so a command never starts with
// half its values.
TEST_P(ProgramMissingValue, RaisesInvalidArgumentBeforeTheRunner)
{
    RecordingTable recording;
    const MissingValueCase& c = GetParam();
    EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { Program::Main(c.Args, recording.Table); }), c.Message);
    EXPECT_EQ(recording.Ran, std::nullopt);
    EXPECT_FALSE(recording.WindowOpened);
}

// The migration needs two values and asks for the folder first. In "--migrate-legacy --workspace"
// the second word is taken as the folder, and being last it has no value of its own, so the
// message is the one about the workspace.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramMissingValue,
    ::testing::Values(
        MissingValueCase{"OnlineCloudCheck", {"--online-cloud-check"}, "Falta la URL WSS"},
        MissingValueCase{"MatchmakingCloudCheck", {"--matchmaking-cloud-check"}, "Falta la URL del coordinador"},
        MissingValueCase{"PublishReviewedCatalog", {"--publish-reviewed-catalog"}, "Falta el catálogo revisado"},
        MissingValueCase{"MigrateLegacyFolder", {"--migrate-legacy"}, "Falta el directorio preparado"},
        MissingValueCase{"MigrateLegacyFolderFirst", {"--workspace", "w", "--migrate-legacy"},
                         "Falta el directorio preparado"},
        MissingValueCase{"MigrateLegacyWorkspace", {"--migrate-legacy", "prepared"}, "Indicá un workspace nuevo"},
        MissingValueCase{"MigrateLegacyWorkspaceLast", {"--migrate-legacy", "--workspace"},
                         "Indicá un workspace nuevo"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ProgramDispatch, MigrationWithBothValuesRuns)
{
    RecordingTable recording;
    Program::Main({"--migrate-legacy", "prepared", "--workspace", "new"}, recording.Table);
    ASSERT_EQ(recording.Ran, "--migrate-legacy");
    EXPECT_EQ(recording.Line->Option("--migrate-legacy"), "prepared");
    EXPECT_EQ(recording.Line->Option("--workspace"), "new");
}

TEST(ProgramDispatch, NoOptionOpensTheWindow)
{
    RecordingTable recording;
    EXPECT_EQ(Program::Main({}, recording.Table), 0);
    EXPECT_EQ(recording.Ran, std::nullopt);
    EXPECT_TRUE(recording.WindowOpened);
}

// The sleep makes the wait observable: a Main that returned without waiting would leave finished
// false. Waiting also keeps the locals captured by reference alive until the task has ended.
TEST(ProgramDispatch, WaitsOnAnAwaitedRunnerAndReturnsItsResult)
{
    ProgramTable table;
    std::atomic<bool> finished = false;
    table.Options.push_back({{"--slow"}, AwaitedRunner([&](const CommandLine&) {
                                 return Tasks::Run([&](std::stop_token) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     finished = true;
                                     return 7;
                                 });
                             })});
    EXPECT_EQ(Program::Main({"--slow"}, table), 7);
    EXPECT_TRUE(finished);
}

TEST(ProgramDispatch, AnAwaitedRunnersFailureLeavesMain)
{
    ProgramTable table;
    table.Options.push_back({{"--broken"}, AwaitedRunner([](const CommandLine&) {
                                 // The explicit int is needed because a body that only throws
                                 // would otherwise deduce void as the task's result.
                                 return Tasks::Run([](std::stop_token) -> int { throw IoError("lost"); });
                             })});
    EXPECT_EQ(MessageOf<IoError>([&] { Program::Main({"--broken"}, table); }), "lost");
}

// The line names the word that was typed, not the first word of its row, and the word is found
// even behind an unrelated argument.
TEST(ProgramDispatch, ANotBuiltRowSaysSoAndExitsTwo)
{
    ProgramTable table;
    table.Options.push_back({{"--first-word", "--second-word"}, NotBuilt{}});
    ::testing::internal::CaptureStderr();
    const int status = Program::Main({"x", "--second-word"}, table);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "--second-word: not available in this build\n");
    EXPECT_EQ(status, 2);
}

TEST(ProgramDispatch, EveryNotBuiltRowOfTheShippedTableExitsTwoWithItsLine)
{
    for (const ProgramOption& option : Program::Table().Options) {
        // Rows that have a runner are skipped, since dispatching them here would start the real
        // command.
        if (!std::holds_alternative<NotBuilt>(option.Run)) continue;
        // Every value it requires, so the row itself answers.
        Arguments args{std::string(option.Words.front()), "value"};
        for (const RequiredValue& required : option.Required)
            if (required.Option != option.Words.front()) args.insert(args.end(), {std::string(required.Option), "v"});
        ::testing::internal::CaptureStderr();
        const int status = Program::Main(args, Program::Table());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string(option.Words.front()) + ": not available in this build\n");
        EXPECT_EQ(status, 2) << option.Words.front();
    }
}

// The value is whatever word follows the first exact match, even one that looks like an option. So
// "--capture" gives "a.png" rather than "b.png", "--Capture" gives "--capture", and a word in last
// place or absent gives nothing.
TEST(CommandLine, PresenceIsExactAndValuesFollowTheFirstOccurrence)
{
    const CommandLine line({"--capture", "a.png", "--Capture", "--capture", "b.png", "--last"});
    EXPECT_TRUE(line.Present("--capture"));
    EXPECT_FALSE(line.Present("--captur"));
    EXPECT_FALSE(line.Present("--CAPTURE"));
    EXPECT_EQ(line.Option("--capture"), "a.png");
    EXPECT_EQ(line.Option("--Capture"), "--capture");
    EXPECT_EQ(line.Option("--last"), std::nullopt);
    EXPECT_EQ(line.Option("--absent"), std::nullopt);
}

} // namespace
} // namespace kitmoor::testing

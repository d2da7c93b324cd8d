/*
 * Runs the match check inside the test process against a scripted match server, with one clock
 * shared by both, so intervals and deadlines are measured in test time. A test edits the server's
 * script before Run() and then compares the exit code, the captured output, the recorded pauses
 * and the messages the server received. The server numbers its connections: 0 creates the room and
 * starts the match, 1 resumes it and leaves.
 */
#include "tests/online_check/OnlineCheckFixture.h"

#include "support/JsonReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// The match check in this process on the test's clock, against the scripted match server.
class CloudMatchTest : public OnlineCheckTest {
protected:
    void SetUp() override
    {
        // The backend has to exist before the server is built, because the server is handed a
        // reference to it.
        StartBackend(FirstCarEquipment());
        InstallSettings();
        server = std::make_unique<ScriptedMatchServer>(matchCertificate, *backend, &clock);
    }

    // The false selects the direct match server check; the matchmaking tests pass true with a
    // coordinator's address. Timing() puts the check on the same clock the server uses.
    CheckOutcome Run()
    {
        OnlineCloudCheck::Options options;
        options.Time = clock.Timing();
        return RunCaptured([&] { return OnlineCloudCheck::Run(server->Url(), false, options); });
    }

    // Recognises the pauses between result reads by their length alone, so another pause of
    // exactly ResultPause would be counted with them.
    long ResultPauses() const
    {
        const auto pauses = clock.Pauses();
        return std::count(pauses.begin(), pauses.end(), CheckClock::Duration(OnlineCloudCheck::ResultPause));
    }

    // Declared before the server, which keeps a pointer to it: members are destroyed in reverse
    // order, so the clock outlives its user.
    CheckClock clock;
    std::unique_ptr<ScriptedMatchServer> server;
};

TEST_F(CloudMatchTest, PlaysTheMatchResumesAndLeavesTheRoomOnTheSecondConnection)
{
    // About 60 snapshots a second of the check's clock: it reads it once per snapshot, and the
    // connection once per message.
    clock.PerRead = std::chrono::microseconds(8333);
    // Two reads of 8333 µs make about 16.7 ms per snapshot, so 60 waiting snapshots last about a
    // second and the 60 playing ones another.
    server->ChangeScript([](MatchScript& script) {
        script.Waiting = 60;
        script.Playing = 60;
    });
    const CheckOutcome outcome = Run();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Err, "");
    EXPECT_NE(outcome.Out.find("CLOUD_LOADOUT: "), std::string::npos);
    EXPECT_NE(outcome.Out.find("CLOUD_MATCH_STARTED: m1\nCLOUD_RECONNECT_PASS\n"), std::string::npos) << outcome.Out;
    // 121 is the 60 waiting and 60 playing snapshots plus one more.
    EXPECT_NE(outcome.Out.find("CLOUD_CHECK_PASS: authenticated WSS; published catalog; reconnect; 121 snapshots; "
                               "reward=120; participation=true\n"),
              std::string::npos)
        << outcome.Out;
    // Progress is printed every 450 snapshots, which a run of 121 never reaches.
    EXPECT_EQ(outcome.Out.find("CLOUD_PROGRESS"), std::string::npos);

    ASSERT_TRUE(server->WaitForBothConnections());
    const std::vector<std::string> first = server->Received(0);
    EXPECT_EQ(first, (std::vector<std::string>{"room:create", "room:ready", "room:start"}));
    // At least two messages are needed for front and back to be different ones.
    ASSERT_TRUE(server->Received(1).size() >= 2);
    EXPECT_EQ(server->Received(1).front(), "session:resume");
    EXPECT_EQ(server->Received(1).back(), "room:leave");

    // An input at most every 0.1 s, counted from 1, and none during the second before the start:
    // the inputs fit the time from the first playing snapshot to the end.
    const std::vector<std::uint32_t> seqs = server->InputSeqs();
    ASSERT_FALSE(seqs.empty());
    ASSERT_TRUE(server->PlayingFrom());
    const auto played = clock.Peek() - *server->PlayingFrom();
    // The division of durations truncates, and the 1 added stands for the input sent at the very
    // beginning. With 1 s played and an interval of 0.1 s the limit is 11.
    EXPECT_LE(seqs.size(), static_cast<std::size_t>(played / OnlineCloudCheck::InputInterval) + 1);
    // 20 lies well below the 60 playing snapshots, so a check that answered each snapshot with an
    // input would fail here.
    EXPECT_LT(seqs.size(), 20u) << "one input per snapshot";
    for (std::size_t i = 0; i < seqs.size(); ++i) EXPECT_EQ(seqs[i], i + 1);
}

TEST_F(CloudMatchTest, ProgressComesEvery450SnapshotsRoundedHalfToEven)
{
    server->ChangeScript([](MatchScript& script) {
        script.Waiting = 0;
        // 1000 snapshots pass the marks at 450 and 900 but not the one at 1350, hence two progress
        // lines.
        script.Playing = 1000;
    });
    const CheckOutcome outcome = Run();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    // Half to even turns 2.5 into 2 and 3.5 into 4, where rounding halves up would give 3 and 4.
    const std::string progress = "CLOUD_PROGRESS: snapshots=450; remaining=2\nCLOUD_PROGRESS: snapshots=900; remaining=4\n";
    // The searched text runs from the reconnect line to the start of the pass line, so it also
    // proves that nothing else is printed between them.
    EXPECT_NE(outcome.Out.find("CLOUD_RECONNECT_PASS\n" + progress + "CLOUD_CHECK_PASS"), std::string::npos)
        << outcome.Out;
}

TEST_F(CloudMatchTest, ARowOnTheThirdReadPassesAfterTwoPauses)
{
    server->ChangeScript([](MatchScript& script) { script.Rows = 0; });
    // The server adds no row itself, so the first two reads find nothing. The hook sees all pauses
    // so far and adds the row at the second result pause, just before the third read. The odd
    // reward and the null are printed as they come.
    clock.AfterPause = [this](const std::vector<CheckClock::Duration>& pauses) {
        if (std::count(pauses.begin(), pauses.end(), CheckClock::Duration(OnlineCloudCheck::ResultPause)) == 2)
            backend->AddMatchResult(*JsonReader::Parse(R"({"match_id":"m1","reward":"x","participation":null})"));
    };
    const CheckOutcome outcome = Run();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(ResultPauses(), 2);
    EXPECT_NE(outcome.Out.find("; reward=x; participation=null\n"), std::string::npos) << outcome.Out;
}

TEST_F(CloudMatchTest, TwoRowsCountAsNoneUntilTheFifteenthRead)
{
    // The result has to be exactly one row. Two are treated like a result that has not arrived, so
    // the check keeps reading until it gives up.
    server->ChangeScript([](MatchScript& script) { script.Rows = 2; });
    const CheckOutcome outcome = Run();
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err,
              "CLOUD_CHECK_ERROR: Partida finalizada, pero el resultado todavía no aparece en Supabase.\n");
    // Each of the fifteen reads is followed by a pause, the last one included.
    EXPECT_EQ(ResultPauses(), 15);
    ASSERT_TRUE(server->WaitForBothConnections());
    // The room is left even when the check fails.
    EXPECT_EQ(server->Received(1).back(), "room:leave");
}

// One way to spoil the script and the message expected for it, without the CLOUD_CHECK_ERROR
// prefix that the test adds. Name becomes part of the GoogleTest name, so it must be unique and
// hold no spaces or punctuation.
struct FailureCase {
    const char* Name;
    std::function<void(MatchScript&)> Change;
    const char* Error;
};

class CloudMatchFailure : public CloudMatchTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CloudMatchFailure, EndsTheRunWithItsMessage)
{
    // SetUp has already built the server, but nothing has connected yet, so the change covers the
    // whole run.
    server->ChangeScript(GetParam().Change);
    const CheckOutcome outcome = Run();
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "CLOUD_CHECK_ERROR: " + std::string(GetParam().Error) + "\n");
    EXPECT_EQ(outcome.Out.find("CLOUD_CHECK_PASS"), std::string::npos);
}

// Input numbers start at 1, so an Ack of 0 confirms none of them. In the stall case the wait ends
// through the check's deadline, which is why its message is a general time-out and not one about
// the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloudMatchFailure,
    ::testing::Values(
        FailureCase{"ResumeNotConfirmed", [](MatchScript& s) { s.Resumed = false; }, "Reconexión no confirmada."},
        FailureCase{"AnotherMatchAfterTheResume", [](MatchScript& s) { s.ResumedMatch = "m2"; },
                    "La reconexión cambió de partida."},
        FailureCase{"FinishedBeforeAnyAcknowledgedInput", [](MatchScript& s) { s.Ack = 0; },
                    "No se confirmaron controles."},
        FailureCase{"ErrorEvent", [](MatchScript& s) { s.Error = "Sala llena"; }, "Cloud check: Sala llena"},
        FailureCase{"DeadlineDuringAWait", [](MatchScript& s) { s.StallAfterResume = true; },
                    "The operation timed out."}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kitmoor::testing

/*
 * Plays a whole quick match through the matchmaking check: the coordinator hands out an endpoint,
 * the match server double answers the client's messages there, and the backend holds the result
 * row. The match has no timer of its own. It moves one tick for each input received and finishes
 * on the last expected one, so a client that stops sending also stops the match. Tests spoil one
 * piece through the fixture's public knobs, the coordinator's responder or the clock's hook before
 * calling Run(). Server callbacks and the test body may run on different threads, so the progress
 * they share is atomic or locked.
 */
#include "tests/online_check/OnlineCheckFixture.h"

#include "network/WireProtocol.h"
#include "shared/match/OnlineMap.h"
#include "shared/online/play/MatchmakingDomain.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/online_lobby/LobbyFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

// Gives the text as a JSON string with quotes and escapes, ready to be spliced into the raw
// literals below.
std::string Quoted(const std::string& text) { return JsonWriter::Compact(JsonNode::String(text).get()); }

// The room is already assigned, so the search ends with this one answer. The endpoint's host has
// to agree with the route, the certificate and the domain suffix set up in the fixture.
std::string QuickReply()
{
    return CoordinatorReply(
        R"("playerId":"c1","room":{"visibility":"public","code":"QWERT","mode":"ffa","mapId":"living",)"
        R"("fillBots":true,"status":"assigned"},"endpoint":"wss://play.edgegap.test/play")");
}

// The physics revision is read from the map itself, so the message stays valid when the map
// changes. The hash is left to the caller, because a wrong one must make the client refuse the
// match. startsAt equals serverTime, so there is no countdown.
std::string MatchStart(const std::string& hash)
{
    const OnlineMap map("living");
    return R"({"type":"match:start","match":{"id":"m1","contentHash":)" + Quoted(hash) +
           R"(,"nativeProtocol":1,"mode":"ffa","mapId":"living","physicsRevision":)" + Quoted(map.PhysicsRevision) +
           R"(,"startsAt":50000,"serverTime":50000,"players":[)" +
           R"({"id":"p1","spawn":{"x":0,"y":0,"z":0,"yaw":0}},{"id":"p2","spawn":{"x":12,"y":0,"z":0,"yaw":0}}]}})";
}

// Time follows the tick: tick 0 carries serverTime 50000, the same as the match start, and tick 40
// carries 51320. The ".5" is appended as text, so remaining runs from 90.5 at tick 0 to 50.5 at
// tick 40. This works only while 90 - tick is not negative.
std::string Snapshot(int tick, std::uint32_t ack, bool finished)
{
    return R"({"type":"match:snapshot","matchId":"m1","tick":)" + std::to_string(tick) + R"(,"serverTime":)" +
           std::to_string(50000 + tick * 33) + R"(,"matchState":{"remaining":)" + std::to_string(90 - tick) +
           R"(.5,"finished":)" + (finished ? "true" : "false") +
           R"(},"players":[{"id":"p1","x":0,"y":0,"z":0,"qw":1,"disabled":false,"ack":)" + std::to_string(ack) +
           R"(}],"projectiles":[],"events":[]})";
}

// The quick match through the coordinator double, the endpoint it assigns (a wss match server
// double reached as play.edgegap.test) and the development backend, on the test's clock. Every
// pause of the check also waits a little real time, so the lobby's network work keeps pace.
class MatchmakingCheckTest : public OnlineCheckTest {
protected:
    // The input that finishes the match. It is also the last one acknowledged, which the pass line
    // reports as ack=40.
    static constexpr int Inputs = 40;

    void SetUp() override
    {
        StartBackend(FirstCarEquipment());
        InstallSettings();
        // Only the "quick" action receives the room; the other actions get a plain acknowledgement
        // with the same player id.
        coordinator.SetResponder([](const JsonNode& body) {
            if (WireProtocol::S(&body, "action", "") == "quick") return CoordinatorDouble::Answer{200, QuickReply()};
            return CoordinatorDouble::Answer{200, CoordinatorReply(R"("playerId":"c1")")};
        });
        server.SetReplies([this](int, const JsonNode& message) { return Reply(message); });
        // The connection goes to the loopback double while the URL keeps its public-looking name,
        // and TLS is still checked against that name with the test authority. These are the
        // defaults for new connections, so they must be set before Run() opens one.
        OnlineConnection::Options options;
        options.CaFile = authority.Cert;
        options.ConnectTo = {server.Route("play.edgegap.test", 443)};
        OnlineConnection::ReplaceDefaultOptions(options);
    }

    // Lets go of requests that a test parked with Hold(), before the doubles are destroyed.
    void TearDown() override { coordinator.Release(); }

    // Maps one client message to the messages sent back, in order. Joining gives the session, the
    // room, the match start and a first snapshot; types not handled here get an empty list. The
    // order of the checks matters, as everything after the match:input test counts as an input.
    std::vector<std::string> Reply(const JsonNode& message)
    {
        const std::string type = WireProtocol::S(&message, "type", "");
        // An empty MatchHash sends the client's own contentHash back, which makes the contents
        // match whatever the build computes.
        if (type == "room:join")
            return {R"({"type":"session","playerId":"p1","roomCode":"QWERT","resumeToken":"t1","reconnectGraceMs":15000})",
                    R"({"type":"room:state","room":{"code":"QWERT","status":"lobby","mode":"ffa","mapId":"living"}})",
                    MatchStart(MatchHash.empty() ? WireProtocol::S(&message, "contentHash", "") : MatchHash),
                    Snapshot(0, 0, false)};
        // The replica drives only on fresh snapshots: a ping restarts a stream that went quiet.
        if (type == "client:ping" && inputs_ < Inputs) return {Snapshot(inputs_, lastSeq_, false)};
        if (type != "match:input") return {};
        const int count = ++inputs_;
        // The sequence number is both acknowledged at once and kept, so that a later ping can
        // repeat the same tick with the same acknowledgement.
        const auto seq = static_cast<std::uint32_t>(WireProtocol::N(&message, "seq", 0));
        lastSeq_ = seq;
        if (count < Inputs) return {Snapshot(count, seq, false)};
        // Inputs still on their way after the finish are ignored. Otherwise the finish time would
        // move and the result row would be added again.
        if (count > Inputs) return {};
        {
            // The finish is stamped before the row and the last snapshot exist, so whatever the
            // check does in response is measured from a time that is not too late.
            std::lock_guard lock(mutex_);
            finishedAt_ = clock.Now();
        }
        // The row is in place before the final snapshot goes out, so the check can find it on its
        // first read.
        if (RowAtFinish)
            backend->AddMatchResult(*JsonReader::Parse(R"({"match_id":"m1","reward":120,"participation":true})"));
        return {Snapshot(count, seq, true), R"({"type":"server:closing","message":)" + Quoted(Closing) + "}"};
    }

    CheckOutcome Run()
    {
        OnlineCloudCheck::Options options;
        options.Time = clock.Timing();
        // The original wait is copied first and captured by value. Calling options.Time.Wait from
        // inside its own replacement would recurse without end.
        const auto wait = options.Time.Wait;
        options.Time.Wait = [wait](CheckClock::Duration pause, const CancellationToken& cancel) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            wait(pause, cancel);
        };
        // Ticket requests would go to this double instead of the real service.
        options.TicketHttp = tickets.Client();
        return RunCaptured([&] { return OnlineCloudCheck::Run(coordinator.Base().AbsoluteUri(), true, options); });
    }

    // Returns a copy taken under the lock, empty until the finishing input has arrived.
    std::optional<std::chrono::steady_clock::time_point> FinishedAt() const
    {
        std::lock_guard lock(mutex_);
        return finishedAt_;
    }

    // Being first of these members, the suffix is in force before the doubles are built and is
    // undone after they are gone.
    const ScopedMatchmakingDomainSuffix suffix{".edgegap.test"};
    // Must precede the coordinator and the server, whose constructors take it.
    LobbyClock lobbyClock;
    CoordinatorDouble coordinator{lobbyClock};
    TicketsDouble tickets;
    // This initializer runs before SetUp(), so it relies on the base fixture having the folder and
    // the authority ready once it is constructed.
    MatchServerDouble server{lobbyClock, MakeLeaf(folder.Path(), "play", "DNS:play.edgegap.test", authority)};
    CheckClock clock;
    // Knobs for the tests, to be set before Run(). The defaults describe a match that passes:
    // matching contents, the closing notice the check expects and a row at the finish.
    std::string MatchHash;
    std::string Closing = std::string(OnlineCloudCheck::ClosingNotice);
    bool RowAtFinish = true;

private:
    std::atomic<int> inputs_{0};
    std::atomic<std::uint32_t> lastSeq_{0};
    mutable std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> finishedAt_;
};

TEST_F(MatchmakingCheckTest, PlaysAQuickMatchAndPassesAMinuteAfterTheEnd)
{
    // The row appears 10 s after the end: found on a later read, printed once.
    RowAtFinish = false;
    std::atomic<bool> added = false;
    // The hook runs after each pause, and the condition stays true from 10 s on, so the flag is
    // what keeps it to a single row.
    clock.AfterPause = [&](const std::vector<CheckClock::Duration>&) {
        const auto finished = FinishedAt();
        if (finished && !added && clock.Now() - *finished >= std::chrono::seconds(10)) {
            added = true;
            backend->AddMatchResult(*JsonReader::Parse(R"({"match_id":"m1","reward":120,"participation":true})"));
        }
    };
    const CheckOutcome outcome = Run();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err << outcome.Out;
    EXPECT_EQ(outcome.Err, "");
    EXPECT_TRUE(outcome.Out.starts_with("CLOUD_LOADOUT: ")) << outcome.Out;
    EXPECT_NE(outcome.Out.find("MATCHMAKING_STATUS: "), std::string::npos);
    EXPECT_NE(outcome.Out.find("MATCHMAKING_STARTED: m1\n"), std::string::npos) << outcome.Out;
    EXPECT_NE(outcome.Out.find("MATCHMAKING_PROGRESS: snapshots="), std::string::npos) << outcome.Out;
    const std::string reward = "MATCHMAKING_REWARD: 120; participation=true\n";
    const std::size_t first = outcome.Out.find(reward);
    ASSERT_NE(first, std::string::npos) << outcome.Out;
    // Searching again from one character past the first match finds any second copy. The check
    // goes on for the rest of the minute after it found the row, which is when a repeat could
    // appear.
    EXPECT_EQ(outcome.Out.find(reward, first + 1), std::string::npos) << "printed once";
    EXPECT_NE(outcome.Out.find("MATCHMAKING_CHECK_PASS: match=m1; snapshots="), std::string::npos) << outcome.Out;
    EXPECT_NE(outcome.Out.find("; ack=" + std::to_string(Inputs) +
                               "; reward persisted; results preserved after shutdown\n"),
              std::string::npos)
        << outcome.Out;
    // The pass waited a minute after the end, then the lobby closed and settled for a second.
    ASSERT_TRUE(FinishedAt());
    // 61 s is the minute after the end plus the second in which the closed lobby settles. That
    // settling is also the last pause of the run.
    EXPECT_GE(clock.Now() - *FinishedAt(), std::chrono::seconds(61));
    EXPECT_EQ(clock.Pauses().back(), CheckClock::Duration(OnlineCloudCheck::CloseSettle));
}

TEST_F(MatchmakingCheckTest, AnotherClosingMessageFailsAMinuteAfterTheEnd)
{
    // Everything else still succeeds, the reward line included, so the wrong notice alone causes
    // the failure.
    Closing = "Servidor reiniciándose.";
    const CheckOutcome outcome = Run();
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "CLOUD_CHECK_ERROR: El cliente no recibió el aviso de cierre automático.\n") << outcome.Out;
    EXPECT_NE(outcome.Out.find("MATCHMAKING_REWARD: "), std::string::npos);
    ASSERT_TRUE(FinishedAt());
    EXPECT_GE(clock.Now() - *FinishedAt(), std::chrono::seconds(60));
}

TEST_F(MatchmakingCheckTest, ALobbyFailureEndsTheRunWithItsMessage)
{
    // Differs from the hash the client sends on joining, so the lobby refuses at the match start
    // and its own message becomes the error.
    MatchHash = "otro-contenido";
    const CheckOutcome outcome = Run();
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "CLOUD_CHECK_ERROR: Contenido incompatible con la sala nativa.\n") << outcome.Out;
}

TEST_F(MatchmakingCheckTest, AFinishedSearchFailsWithItsDetailAfterItsStatusLines)
{
    // Replaces the responder from SetUp(), so every request is refused. The detail shows up twice,
    // in the last status line and in the error.
    coordinator.SetResponder(
        [](const JsonNode&) { return CoordinatorDouble::Answer{503, R"({"error":"Sin cupo por ahora."})"}; });
    const CheckOutcome outcome = Run();
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "CLOUD_CHECK_ERROR: Sin cupo por ahora.\n");
    EXPECT_TRUE(outcome.Out.ends_with("MATCHMAKING_STATUS: BÚSQUEDA FINALIZADA | Sin cupo por ahora.\n")) << outcome.Out;
}

TEST_F(MatchmakingCheckTest, StillSearchingAtTheDeadlineFailsAndClosesTheLobby)
{
    // With the coordinator's answers held back, the search can neither succeed nor fail by itself.
    coordinator.Hold();
    // The first pause moves the clock by the whole deadline, so the test need not sit through it.
    // The size test keeps the jump from happening twice.
    clock.AfterPause = [&](const std::vector<CheckClock::Duration>& pauses) {
        if (pauses.size() == 1) clock.Advance(OnlineCloudCheck::MatchmakingDeadline);
    };
    const CheckOutcome outcome = Run();
    EXPECT_EQ(outcome.ExitCode, 1);
    EXPECT_EQ(outcome.Err, "CLOUD_CHECK_ERROR: La prueba excedió su plazo; verificar la instancia existente antes "
                           "de reintentar.\n");
    EXPECT_EQ(outcome.Out.find("MATCHMAKING_STARTED"), std::string::npos);
    // Ending on the settling pause shows that the lobby is closed on this failure too.
    EXPECT_EQ(clock.Pauses().back(), CheckClock::Duration(OnlineCloudCheck::CloseSettle));
}

} // namespace
} // namespace kitmoor::testing

#pragma once

#include "editor/commands/OnlineCloudCheck.h"
#include "tests/devbackend/server/DevBackend.h"
#include "tests/fixtures/TempFolder.h"
#include "tests/fixtures/TestCertificates.h"
#include "tests/fixtures/WebSocketTestServer.h"

#include <gtest/gtest.h>

#include <map>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kitmoor::testing {

// The check's clock, moved by its own pauses and by the match server double; deadlines fire when
// it passes them.
class CheckClock {
public:
    using Duration = std::chrono::steady_clock::duration;

    // Every read moves the clock on by PerRead: the check's and the connection's reads pace a
    // match whose server sends as fast as it can.
    std::chrono::steady_clock::time_point Now();
    std::chrono::steady_clock::time_point Peek() const;
    void Advance(Duration span);
    Duration PerRead{};
    // The pauses the check asked for, in order.
    std::vector<Duration> Pauses() const;
    // Runs after each pause, with the pauses so far.
    std::function<void(const std::vector<Duration>&)> AfterPause;
    OnlineCloudCheck::Timing Timing();

private:
    struct Limit {
        std::chrono::steady_clock::time_point End;
        std::shared_ptr<CancellationSource> Source;
    };
    void Fire();

    mutable std::mutex mutex_;
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1000)};
    std::vector<Duration> pauses_;
    std::vector<Limit> limits_;
};

// What the match server double plays on its second connection, after the resume.
struct MatchScript {
    bool Resumed = true;
    std::string ResumedMatch = "m1";
    // Before the server's start time, then from it on.
    int Waiting = 2;
    int Playing = 6;
    // Real time between two snapshots, for runs of the executable.
    std::chrono::milliseconds RealInterval{0};
    int Ack = 1;
    // Sent instead of the first snapshot when set.
    std::string Error;
    // Results rows written when the match finishes.
    int Rows = 1;
    // After the resume, the clock passes the deadline and nothing more comes.
    bool StallAfterResume = false;
};

// A native match server on wss://127.0.0.1 that plays the check's match: room, ready, start, one
// snapshot, then on the next connection the resume and the match as the script says, and
// records what the client sent.
class ScriptedMatchServer {
public:
    ScriptedMatchServer(const Certificate& certificate, DevBackend& backend, CheckClock* clock);

    std::string Url() const;
    // Changes what the next connections play; safe while the server runs.
    void ChangeScript(const std::function<void(MatchScript&)>& change);
    // Every message type received on the connection, in order.
    std::vector<std::string> Received(int connection) const;
    std::vector<std::uint32_t> InputSeqs() const;
    // The clock when the first snapshot from the start time on was sent.
    std::optional<std::chrono::steady_clock::time_point> PlayingFrom() const;
    int Connections() const { return server_->Connections(); }
    // Waits until both connections' scripts have read everything the client sent: the check may end
    // before the server has read its last message.
    bool WaitForBothConnections() const { return server_->WaitForScripts(2); }

private:
    void Serve(WebSocketPeer& peer);
    void Record(int connection, const std::string& type, const JsonNode* message);

    DevBackend& backend_;
    CheckClock* clock_;
    mutable std::mutex mutex_;
    MatchScript script_;
    std::vector<std::vector<std::string>> received_{2};
    std::vector<std::uint32_t> seqs_;
    std::optional<std::chrono::steady_clock::time_point> playingFrom_;
    std::atomic<int> next_{0};
    std::unique_ptr<WebSocketTestServer> server_;
};

struct CheckOutcome {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs a check in this process: its exit code and what it printed, without the request lines
// that the backend double writes on the same standard output.
CheckOutcome RunCaptured(const std::function<Task<int>()>& start);

// A development backend on loopback with an account whose refresh token is in the real key ring,
// a published release, settings installed under a home folder of its own, and the match
// authority beside the backend's in one trusted file (SSL_CERT_FILE).
class OnlineCheckTest : public ::testing::Test {
protected:
    OnlineCheckTest();
    ~OnlineCheckTest() override;

    // Starts the backend with an account owning these items; signed in unless told otherwise.
    void StartBackend(const std::set<std::string>& owned, bool signedIn = true);
    void InstallSettings() const;
    // The shipped catalog's first car's factory equipment, and that of the second car.
    static std::set<std::string> FirstCarEquipment();
    std::map<std::string, std::optional<std::string>> Environment() const;
    std::filesystem::path Home() const { return folder.Path() / "home"; }

    TempFolder folder;
    Certificate authority;
    Certificate matchCertificate;
    std::filesystem::path trusted;
    std::unique_ptr<DevBackend> backend;
    std::string account = "7d3e4b5a-0c8f-4a6e-9f21-3b0c1d2e4f50";

private:
    std::optional<std::string> oldHome_;
    std::optional<std::string> oldTrust_;
    std::optional<std::string> oldConfig_;
};

} // namespace kitmoor::testing

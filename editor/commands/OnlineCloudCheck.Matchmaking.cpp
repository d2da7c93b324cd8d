/*
 * Checks the whole matchmaking path by driving the game's own lobby without a window, from the
 * search to the stored reward and the server's closing notice. RunMatchmaking sets up the lobby,
 * then loops: pump the lobby, advance the match with a fixed input, watch for the finish, read the
 * result and pause. The lobby, the token source and the closing guard depend on their order of
 * declaration, because they are torn down in reverse. Success is returned only from inside the
 * loop; other ends are exceptions, the deadline included.
 */
#include "editor/commands/OnlineCloudCheck.Shared.h"

#include "core/Controls.h"
#include "services/NativeServiceClient.h"
#include "services/Url.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativeMatchContent.h"
#include "shared/online/play/OnlineLobby.h"
#include "shared/replica/OnlineMatch.h"
#include "support/Errors.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace kitmoor {

namespace {

using namespace online_check;
using Check = OnlineCloudCheck;
using Duration = std::chrono::steady_clock::duration;

constexpr const char* DeadlinePassed =
    "La prueba excedió su plazo; verificar la instancia existente antes de reintentar.";

double Seconds(Duration span) { return std::chrono::duration<double>(span).count(); }

Controls DriverInput()
{
    Controls controls;
    controls.Throttle = 0.6f;
    controls.Steer = 0.3f;
    controls.Fire = true;
    return controls;
}

// The lobby is closed and left to settle, whatever ended the run; the deadline does not cut the
// settling short.
class LobbyEnd {
public:
    LobbyEnd(OnlineLobby& lobby, const Check::Timing& timing) : lobby_(lobby), timing_(timing) {}
    ~LobbyEnd()
    {
        try {
            lobby_.Close();
            timing_.Wait(Check::CloseSettle, {});
        } catch (...) {
            // The run's own outcome stands.
        }
    }
    LobbyEnd(const LobbyEnd&) = delete;
    LobbyEnd& operator=(const LobbyEnd&) = delete;

private:
    OnlineLobby& lobby_;
    const Check::Timing& timing_;
};

// The lobby's token source, which a leave request still running after the check may call: once
// the check ends it answers none, and never while the client goes.
class TokenSource {
public:
    explicit TokenSource(NativeServiceClient& client) : state_(std::make_shared<State>(&client)) {}
    ~TokenSource()
    {
        // Taking the lock waits for a token request that is already running, so the client is not
        // in use through this source once the destructor returns.
        std::lock_guard lock(state_->Mutex);
        state_->Client = nullptr;
    }
    TokenSource(const TokenSource&) = delete;
    TokenSource& operator=(const TokenSource&) = delete;

    OnlineLobby::AccessTokenSource Source() const
    {
        // The function holds its own share of the state, so it can still be called after the
        // TokenSource is gone and then answers none. The lock is held for the whole client call,
        // not just for the pointer test.
        return [state = state_]() -> std::optional<std::string> {
            std::lock_guard lock(state->Mutex);
            return state->Client ? state->Client->OnlineAccessToken() : std::nullopt;
        };
    }

private:
    struct State {
        explicit State(NativeServiceClient* client) : Client(client) {}
        std::mutex Mutex;
        NativeServiceClient* Client;
    };
    std::shared_ptr<State> state_;
};

} // namespace

int OnlineCloudCheck::RunMatchmaking(const std::string& coordinator, NativeServiceClient& client,
                                     const GarageCatalog& catalog, const CatalogData& car, const BackendRead& read,
                                     const Options& options)
{
    const Timing timing = RealTime(options.Time);
    const auto started = timing.Now();
    const auto elapsed = [&timing, started] { return Seconds(timing.Now() - started); };
    // Declared before the lobby and so destroyed after it: a leave request sent while the lobby
    // closes can still get a token.
    const TokenSource tokens(client);
    OnlineLobby lobby(car, [now = timing.Now] {
        return std::chrono::duration<double, std::milli>(now().time_since_epoch()).count();
    });
    lobby.CoordinatorUrl = Url::Parse(coordinator);
    lobby.AccessToken = tokens.Source();
    lobby.Ready = [] { return true; };
    lobby.ContentFingerprint = NativeMatchContent::Identity(catalog);
    lobby.FillBots = true;
    lobby.TicketHttp = options.TicketHttp;
    lobby.TicketTiming.Now = timing.Now;
    lobby.TicketTiming.Wait = [wait = timing.Wait](std::chrono::milliseconds pause, const CancellationToken& cancel) {
        wait(pause, cancel);
    };

    const CancellationToken deadline = timing.Limit(MatchmakingDeadline);
    // Declared after the lobby, so that it runs first on every return or throw and closes a lobby
    // that still exists.
    const LobbyEnd end(lobby, timing);
    const auto expired = [&] {
        if (deadline.IsCancellationRequested()) throw OperationCanceled(DeadlinePassed, true);
    };

    // Times from here on are seconds since the start of the run. Zero in the two "next" values
    // makes the first progress line and the first read due at once, as far as their other
    // conditions allow.
    double lastStep = elapsed();
    double nextProgress = 0.0;
    double nextRead = 0.0;
    double finishedAt = 0.0;
    bool finishedSeen = false;
    bool rewardFound = false;
    std::string lastStatus;
    std::string matchId;
    std::uint32_t acknowledged = 0;
    const Controls input = DriverInput();

    lobby.Open();
    lobby.QuickMatch();
    for (;;) {
        expired();
        lobby.Pump();
        if (!lobby.Failure().empty()) throw IoError(lobby.Failure());
        const double now = elapsed();
        // A step is capped at 0.1 seconds. After a pause of 0.25 the match advances by 0.1 and the
        // other 0.15 is dropped, because lastStep moves on to now regardless.
        const double dt = std::min(now - lastStep, 0.1);
        lastStep = now;

        const std::string status = lobby.Status() + " | " + lobby.Detail();
        if (status != lastStatus) {
            std::cout << "MATCHMAKING_STATUS: " << status << std::endl;
            lastStatus = status;
        }
        // These two states are recognised by their displayed text, so a change of wording in the
        // lobby has to be made here as well.
        if (lobby.Status() == "BÚSQUEDA FINALIZADA" || lobby.Status() == "CONEXIÓN AGOTADA")
            throw IoError(lobby.Detail());

        if (OnlineMatch* match = lobby.Match()) {
            // The first match seen fixes the id for the rest of the run; a later one with another
            // id is a failure, even if it would finish properly.
            if (matchId.empty()) {
                matchId = match->MatchId();
                std::cout << "MATCHMAKING_STARTED: " << matchId << std::endl;
            }
            if (match->MatchId() != matchId) throw IoError("El coordinador cambió de partida inesperadamente.");
            match->Advance(input, [&lobby](const JsonNode& message) { return lobby.SendInput(message); }, -0.0f,
                           -0.0f, -1.0f, dt);
            acknowledged = std::max(acknowledged, match->LastAck);
            if (now >= nextProgress) {
                std::cout << "MATCHMAKING_PROGRESS: snapshots=" << lobby.SnapshotCounter() << "; ack=" << acknowledged
                          << "; remaining=" << Remaining(match->MatchState.get()) << std::endl;
                nextProgress = now + Seconds(ProgressInterval);
            }
            const JsonNode* state = match->MatchState.get();
            const JsonNode* finished = state && state->IsObject() ? state->Get("finished") : nullptr;
            if (finished && finished->IsBoolean() && finished->GetBoolean()) {
                // The finish time is taken once, on the first finished state, since the result
                // waits below are measured from it while the loop keeps running.
                if (!finishedSeen) {
                    finishedSeen = true;
                    finishedAt = now;
                }
                if (acknowledged == 0) throw IoError("No se confirmaron controles.");
                // The first read waits one result pause after the finish and later ones keep the
                // same distance. Reading stops once the row is found, so the reward is printed
                // once.
                if (!rewardFound && now - finishedAt >= Seconds(ResultPause) && now >= nextRead) {
                    nextRead = now + Seconds(ResultPause);
                    const JsonPtr reply = read(online_check::ResultsPath(matchId));
                    if (const JsonNode* row = SingleRow(reply.get())) {
                        rewardFound = true;
                        std::cout << "MATCHMAKING_REWARD: " << Pass(*row) << std::endl;
                    }
                }
                // The full wait is served even when the reward came early, because the lobby must
                // keep being pumped to receive the closing notice. Only then are the reward, a
                // clean lobby without recovery or detail, and the notice itself required.
                if (now - finishedAt >= Seconds(ResultWait)) {
                    if (!rewardFound) throw IoError("El resultado todavía no aparece en Supabase.");
                    if (lobby.Recovering() || !lobby.Detail().empty())
                        throw IoError("El cierre automático dejó un error en el cliente.");
                    if (lobby.Status() != ClosingNotice)
                        throw IoError("El cliente no recibió el aviso de cierre automático.");
                    std::cout << "MATCHMAKING_CHECK_PASS: match=" << matchId << "; snapshots=" << lobby.SnapshotCounter()
                              << "; ack=" << acknowledged << "; reward persisted; results preserved after shutdown"
                              << std::endl;
                    return Passed;
                }
            }
        } else if (!matchId.empty()) {
            throw IoError("Se perdió la partida o su pantalla de resultados.");
        }

        try {
            timing.Wait(rewardFound ? Duration(RewardStepPause) : Duration(StepPause), deadline);
        } catch (const OperationCanceled&) {
            // A pause cut short by the deadline is reported with the deadline's own message; a
            // cancellation from elsewhere passes on unchanged.
            expired();
            throw;
        }
    }
}

} // namespace kitmoor

#pragma once

#include "services/HttpClient.h"
#include "support/Cancellation.h"
#include "support/JsonNode.h"
#include "support/Tasks.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class CatalogData;
class GarageCatalog;
class NativeServiceClient;
struct GarageSelection;

// The operator checks of the live online services, run from the command line with the editor's
// stored session: the account, its online inventory, one match on a match server and one quick
// match through the coordinator. Each prints its report lines, one error line when it fails, and
// gives the exit code (0 passed, 1 failed).
class OnlineCloudCheck {
public:
    enum ExitCode : int { Passed = 0, Failed = 1 };

    // Every wait, pause and deadline of a run reads one clock, which the connections and the lobby
    // share; tests move it instead of waiting. Empty members are real time.
    struct Timing {
        using Clock = std::function<std::chrono::steady_clock::time_point()>;
        // A pause that ends early with OperationCanceled.
        using Delay = std::function<void(std::chrono::steady_clock::duration, const CancellationToken&)>;
        // A token that times out once the length has passed on the clock.
        using Deadline = std::function<CancellationToken(std::chrono::steady_clock::duration)>;

        Clock Now;
        Delay Wait;
        Deadline Limit;
    };

    struct Options {
        Timing Time;
        // The ticket service's client for the quick match; none is the shared one.
        std::shared_ptr<HttpClient> TicketHttp;
        // The garage preferences file; none is the editor's.
        std::optional<std::filesystem::path> Preferences;
    };

    // GET unless POST; the parsed reply.
    using BackendRead = std::function<JsonPtr(const std::string& path)>;

    static constexpr std::chrono::seconds MatchDeadline{360};
    static constexpr std::chrono::seconds MatchmakingDeadline{600};
    static constexpr std::chrono::seconds ReadTimeout{100};
    static constexpr std::chrono::milliseconds ReconnectPause{500};
    static constexpr std::chrono::milliseconds InputInterval{100};
    static constexpr std::chrono::seconds ResultPause{2};
    static constexpr std::chrono::seconds ResultWait{60};
    static constexpr std::chrono::seconds ProgressInterval{30};
    static constexpr std::chrono::seconds CloseSettle{1};
    static constexpr std::chrono::milliseconds StepPause{20};
    static constexpr std::chrono::milliseconds RewardStepPause{100};
    static constexpr int ResultReads = 15;
    static constexpr long ProgressEvery = 450;
    static constexpr std::string_view ResultsPath =
        "rest/v1/vs_native_match_results?select=match_id,reward,participation&match_id=eq.";
    static constexpr std::string_view ClosingNotice = "Partida finalizada. Resultados guardados.";

    static Task<int> Account();
    static Task<int> Inventory(Options options = {});
    // The match check on a wss "/play" URL, or with matchmaking the quick match through the
    // coordinator at an https "/" root.
    static Task<int> Run(std::string url, bool matchmaking, Options options = {});
    // Throws the failure that ends the run; the lobby is closed before it returns either way.
    static int RunMatchmaking(const std::string& coordinator, NativeServiceClient& client, const GarageCatalog& catalog,
                              const CatalogData& car, const BackendRead& read, const Options& options);

    // Helpers the checks share, public for their tests.

    // Fills the empty members with real time.
    static Timing RealTime(Timing timing);
    // The item's text of a result row: a string as it is, another value as its JSON, none empty.
    static std::string RowText(const JsonNode& row, std::string_view member);
    // "remaining" of a match state, 0 when absent, rounded half to even.
    static std::string Remaining(const JsonNode* matchState);
    // The factory equipment of every car, in catalog order, that is owned in every slot.
    static std::vector<GarageSelection> PlayableCars(const GarageCatalog& catalog, const std::set<std::string>& owned);
};

} // namespace kitmoor

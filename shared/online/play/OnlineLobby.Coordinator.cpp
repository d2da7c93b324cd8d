/*
 * Carries the lobby's exchange with the matchmaker: requests and ticket searches run as tasks, and
 * PumpCoordinator collects their results on the game thread. A reply may bring a room, a grant
 * that starts a search, or a server endpoint. A found ticket and an endpoint both end in
 * AssignServer, which connects and leaves a join pending. Tasks work on copies and report through
 * their result or the locked progress queue. CoordinatorClose forgets all of this and sends a
 * leave, which the next request waits for.
 */
#include "shared/match/OnlineMap.h"
#include "shared/online/play/NativeMatchmakingClient.h"
#include "shared/online/play/OnlineLobby.h"
#include "shared/online/play/ReplyMembers.h"
#include "shared/online/play/TaskOutcome.h"
#include "support/Errors.h"

#include <deque>
#include <mutex>
#include <utility>

namespace kitmoor {

// Filled by the ticket search's thread, drained by the game thread.
class OnlineLobby::ProgressQueue {
public:
    void Push(const std::string& text)
    {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }

    // Returns nullopt at once when nothing is queued, so the pump can drain it in a loop without
    // waiting for the search.
    std::optional<std::string> Take()
    {
        std::lock_guard lock(mutex_);
        if (texts_.empty()) return std::nullopt;
        std::string text = std::move(texts_.front());
        texts_.pop_front();
        return text;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> texts_;
};

namespace {

constexpr const char* Unavailable = "Online temporalmente no disponible. Volvé a intentar más tarde.";

// A status not listed here, the empty one included, reads as an open room that can be joined by
// code.
std::string RoomStatusText(const std::string& status)
{
    if (status == "uncertain") return "ARRANQUE PENDIENTE DE VERIFICACIÓN";
    if (status == "ticketing" || status == "searching") return "BUSCANDO PILOTOS EN EDGEGAP…";
    if (status == "reserved" || status == "creating" || status == "booting") return "PREPARANDO EL SERVIDOR…";
    if (status == "assigned") return "ENTRANDO A LA PARTIDA…";
    if (status == "stopping") return "CANCELANDO EL ARRANQUE…";
    return "EN SALA · INVITÁ CON EL CÓDIGO";
}

// A missing member or one of another type, such as the text "true", counts as false.
bool BooleanOrFalse(const JsonNode& node, std::string_view name)
{
    const JsonNode* member = node.Get(name);
    return member && member->IsBoolean() && member->GetBoolean();
}

// No source and a source without a token both give "". The source runs on the caller's thread,
// here that of a task.
std::string TokenOf(const OnlineLobby::AccessTokenSource& tokens)
{
    return tokens ? tokens().value_or("") : "";
}

} // namespace

// The map is fitted to the mode only in the body; MapId itself stays as the player chose it.
JsonPtr OnlineLobby::CoordinatorBody(std::string_view action) const
{
    JsonPtr body = JsonNode::Object();
    body->Set("action", action);
    body->Set("code", RoomCode);
    body->Set("mode", Mode);
    body->Set("mapId", OnlineMap::ForMode(MapId, Mode));
    body->Set("contentHash", ContentFingerprint);
    body->Set("fillBots", FillBots);
    body->Set("botDifficulty", BotDifficulty);
    body->Set("player", Player());
    return body;
}

// Keeps one request in flight and at most one waiting; a newer waiting action replaces the older.
void OnlineLobby::CoordinatorRequest(const std::string& action, JsonPtr body)
{
    if (!UsesMatchmaker()) return;
    // A leave still under way must end first, or it could reach the matchmaker after this request
    // and undo it.
    if (!request_.IsValid() && LeaveDone()) {
        coordinatorActive_ = true;
        // Busy() counts only action requests, so a background poll doesn't block the player.
        actionRequest_ = action != "poll";
        detail_.clear();
        std::shared_ptr<const JsonNode> sent(body ? std::move(body) : CoordinatorBody(action));
        request_ = Tasks::Run([sent = std::move(sent), tokens = AccessToken, url = *CoordinatorUrl](
                                  const CancellationToken& cancel) {
            return NativeMatchmakingClient::Request(url, TokenOf(tokens), *sent, cancel);
        });
        return;
    }
    // A poll is dropped because the pump makes another, and so is an action behind another action.
    // An action that meets a poll or a leave waits: "create" during a poll goes out once the
    // poll's reply is in.
    if (action == "poll" || actionRequest_) return;
    queued_ = QueuedRequest{action, std::move(body)};
}

// When the player isn't ready this only asks for sign-in; the quick match isn't remembered and has
// to be started again.
void OnlineLobby::QuickMatch()
{
    failure_.clear();
    if (!CoordinatedLobby() || room_ || quickMatch_ || Busy()) return;
    if (Ready && !Ready()) {
        if (SignIn) SignIn();
        return;
    }
    quickMatch_ = true;
    searchFinished_ = false;
    quickStart_ = Now();
    ScreenCode = 20;
    // Set before the request, because its body is built from these members.
    FillBots = true;
    BotDifficulty = "medium";
    CoordinatorRequest("quick");
}

void OnlineLobby::PumpCoordinator()
{
    if (!UsesMatchmaker()) return;
    FinishRequest();
    // Drained before FinishSearch, which drops the queue and sets a status that older progress
    // text must not overwrite. The last text wins.
    if (progress_) {
        while (std::optional<std::string> text = progress_->Take()) status_ = std::move(*text);
    }
    FinishSearch();
    if (!request_.IsValid() && LeaveDone() && queued_) {
        QueuedRequest next = std::move(*queued_);
        queued_.reset();
        CoordinatorRequest(next.Action, std::move(next.Body));
    }
    // Reached after the queued action, which fills request_ and so takes precedence over a poll.
    // Without a Ready callback there is no polling.
    if (coordinatorActive_ && !serverAssigned_ && !request_.IsValid() && Now() >= nextPoll_ && Ready && Ready() &&
        LeaveDone()) {
        CoordinatorRequest("poll");
    }
    // Once a match or a resume token exists, a lost connection belongs to the recovery steps
    // instead of these retries.
    const bool awaitingServer = serverAssigned_ && !match_ && resumeToken_.empty();
    if (awaitingServer && (!connection_ || !connection_->Connected()) && !Busy() && !recovering_ && serverDeadline_ &&
        Now() >= nextConnectAttempt_ && Now() < *serverDeadline_) {
        DropTransport();
        nextConnectAttempt_ = Now() + ConnectRetryMs;
        Connect();
        // Connect clears the pending action with the rest of the session, so the join is set after
        // it.
        pendingAction_ = "join";
    }
    if (awaitingServer && serverDeadline_ && Now() >= *serverDeadline_) {
        // Without a deadline neither this branch nor the retry above runs again.
        serverDeadline_.reset();
        DropTransport();
        pendingAction_.clear();
        searchFinished_ = quickMatch_;
        detail_ = "El servidor no terminó de iniciar. Volvé a buscar desde Online.";
        status_ = "CONEXIÓN AGOTADA";
    }
}

void OnlineLobby::FinishRequest()
{
    if (!request_.IsValid() || !request_.IsCompleted()) return;
    // Taken out first, so request_ is free for the next request whatever the outcome.
    const Task<JsonPtr> done = std::exchange(request_, Task<JsonPtr>());
    actionRequest_ = false;
    nextPoll_ = Now() + PollAfterReplyMs;
    if (!done.IsCompletedSuccessfully()) {
        detail_ = InvalidDataOf(done).value_or(Unavailable);
        nextPoll_ = Now() + PollAfterFailureMs;
        // Only a quick match without a room or a queued action ends here. Other failures leave
        // coordinatorActive_ alone, so polling can go on after the longer delay.
        if (quickMatch_ && !room_ && !queued_) {
            searchFinished_ = true;
            coordinatorActive_ = false;
            status_ = "BÚSQUEDA FINALIZADA";
        }
        return;
    }

    const JsonNode& reply = *done.Result();
    playerId_ = StringOrEmpty(reply, "playerId");
    const JsonNode* room = ObjectMember(&reply, "room");
    room_ = room ? room->Clone() : nullptr;
    if (!room) {
        status_ = "ELEGÍ CÓMO JUGAR";
        // With searchRunning_ false, FinishSearch refuses the result even if the search succeeds
        // before it sees the cancel.
        if (searchCancel_) searchCancel_->Cancel();
        searchRunning_ = false;
    } else {
        // A public room can turn up without QuickMatch, for instance in a poll's reply; the
        // quick-match screen is then set up here.
        if (StringOrEmpty(*room, "visibility") == "public" && !quickMatch_) {
            quickMatch_ = true;
            quickStart_ = Now();
            ScreenCode = 20;
        }
        RoomCode = StringOrEmpty(*room, "code");
        Mode = StringOrEmpty(*room, "mode");
        MapId = StringOrEmpty(*room, "mapId");
        FillBots = BooleanOrFalse(*room, "fillBots");
        BotDifficulty = StringOrEmpty(*room, "botDifficulty");
        // While a search is held, its progress texts own the status line.
        if (!search_.IsValid()) status_ = RoomStatusText(StringOrEmpty(*room, "status"));
    }
    if (const std::string message = StringOrEmpty(reply, "message"); !message.empty()) detail_ = message;

    // A grant that arrives while a search runs is ignored.
    if (const JsonNode* grant = ObjectMember(&reply, "edgegap"); grant && !searchRunning_) {
        try {
            StartSearch(*grant);
        } catch (const InvalidDataError& error) {
            detail_ = error.what();
            coordinatorActive_ = false;
        }
    }
    if (const std::string endpoint = StringOrEmpty(reply, "endpoint"); !endpoint.empty()) {
        try {
            AssignServer(NativeMatchmakingClient::ValidateEndpoint(endpoint), EndpointDeadlineMs);
        } catch (const InvalidDataError& error) {
            detail_ = error.what();
            coordinatorActive_ = false;
        }
    }
}

void OnlineLobby::StartSearch(const JsonNode& grant)
{
    // Built before any member changes, so a grant that is refused here leaves the search state as
    // it was.
    auto tickets = std::make_shared<const EdgegapTickets>(grant, TicketHttp, TicketTiming);
    searchCancel_ = std::make_shared<CancellationSource>();
    searchRunning_ = true;
    progress_ = std::make_shared<ProgressQueue>();
    search_ = Tasks::Run(
        [tickets, progress = progress_](const CancellationToken& cancel) {
            // The callback only queues: the search's thread never touches the lobby.
            return tickets->Find([progress](const std::string& text) { progress->Push(text); }, cancel);
        },
        searchCancel_->Token());
}

// Ends polling and starts the first attempt at once; PumpCoordinator repeats it every
// ConnectRetryMs until the deadline.
void OnlineLobby::AssignServer(const std::string& url, double deadlineMs)
{
    ServerUrl = url;
    coordinatorActive_ = false;
    serverAssigned_ = true;
    serverDeadline_ = Now() + deadlineMs;
    nextConnectAttempt_ = Now() + ConnectRetryMs;
    Connect();
    pendingAction_ = "join";
}

void OnlineLobby::FinishSearch()
{
    if (!search_.IsValid() || !search_.IsCompleted()) return;
    const Task<EdgegapAssignment> done = std::exchange(search_, Task<EdgegapAssignment>());
    progress_.reset();
    const bool cancelled = done.IsCanceled() || (searchCancel_ && searchCancel_->IsCancellationRequested());
    searchCancel_.reset();
    // False when a reply without a room has withdrawn the search.
    const bool wanted = std::exchange(searchRunning_, false);
    if (done.IsCompletedSuccessfully() && wanted) {
        const EdgegapAssignment& assignment = done.Result();
        ticketId_ = assignment.TicketId;
        // Join checks the code's length before it sends the code with the ticket id; "MATCH" has
        // the five characters its message asks for.
        RoomCode = "MATCH";
        queued_.reset();
        // A reply still on its way is forgotten, or FinishRequest would overwrite the room code
        // and the assignment.
        request_ = {};
        actionRequest_ = false;
        AssignServer(assignment.Endpoint, SearchDeadlineMs);
        return;
    }
    coordinatorActive_ = false;
    searchFinished_ = quickMatch_;
    detail_ = cancelled ? "Búsqueda cancelada."
                        : InvalidDataOf(done).value_or("No se pudo confirmar la búsqueda. Salí y volvé a intentar.");
    status_ = "BÚSQUEDA FINALIZADA";
}

void OnlineLobby::CoordinatorClose()
{
    if (!UsesMatchmaker()) return;
    if (searchCancel_) searchCancel_->Cancel();
    if (search_.IsValid()) {
        // The source goes once the search has seen it.
        Tasks::Run([search = search_, source = searchCancel_](std::stop_token) { search.Wait(); });
    }
    search_ = {};
    searchCancel_.reset();
    progress_.reset();
    searchRunning_ = false;
    ticketId_.clear();

    // The reply is no longer wanted, but the leave waits for the request to end so that it reaches
    // the matchmaker last.
    const Task<JsonPtr> forgotten = std::exchange(request_, Task<JsonPtr>());
    queued_.reset();
    coordinatorActive_ = false;
    serverAssigned_ = false;
    actionRequest_ = false;
    leave_ = Tasks::Run([forgotten, tokens = AccessToken, url = *CoordinatorUrl](const CancellationToken& cancel) {
        if (forgotten.IsValid()) forgotten.Wait();
        const std::string token = TokenOf(tokens);
        // Without a token no leave is sent, and the task simply ends.
        if (token.empty()) return;
        JsonPtr body = JsonNode::Object();
        body->Set("action", "leave");
        NativeMatchmakingClient::Request(url, token, *body, cancel);
    });
}

} // namespace kitmoor

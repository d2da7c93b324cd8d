/*
 * Runs the player's online session: calls such as Create and Join start background tasks, and Pump
 * later collects their outcome, handles the connection's events and updates the status, room and
 * match. One main operation at a time sits in pending_, while input and pings have slots of their
 * own. A wish that can't be met yet waits in pendingAction_ until the connection is ready. When a
 * connection is lost, a resume token lets the lobby retry until a grace deadline; without one the
 * session ends. Tasks hold shared pointers and copies, so the lobby can drop a connection that is
 * still in use.
 */
#include "shared/online/play/OnlineLobby.h"

#include "network/WireProtocol.h"
#include "shared/match/OnlineMap.h"
#include "shared/online/OnlineMessages.h"
#include "shared/online/play/ReplyMembers.h"
#include "shared/online/play/TaskOutcome.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <iostream>
#include <utility>

namespace kitmoor {

namespace {

// The versions the lobby asks for; the connection presents its native ones instead.
constexpr const char* CallerVersion = "0.1.9";
constexpr int CallerProtocol = 22;

constexpr const char* SignInFirst = "Iniciá sesión con tu cuenta para jugar por internet.";
constexpr const char* NotConnected = "No se pudo conectar. Comprobá que el servidor esté encendido y reintentá.";
constexpr const char* PreparingServer = "PREPARANDO EL SERVIDOR…";
constexpr const char* ConnectionClosed = "SE CERRO LA CONEXION";
constexpr const char* IncompatibleContent = "Contenido incompatible con la sala nativa.";

// Fractions are kept: 2,500,000 ns gives 2.5 ms. The steady clock means that changes to the system
// time don't move the lobby's deadlines.
double MonotonicMilliseconds()
{
    using namespace std::chrono;
    const auto nanoseconds = duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<double>(nanoseconds) * 1000.0 / 1e9;
}

// Flushed each time, so whoever reads the output sees a line as soon as it is printed.
void PrintLine(const std::string& line)
{
    std::cout << line << '\n' << std::flush;
}

// The lobby's milliseconds as the connection's time points, so silence and receive times share
// the lobby's clock.
OnlineConnection::Clock ConnectionClock(OnlineLobby::Clock clock)
{
    return [clock = std::move(clock)] {
        const std::chrono::duration<double, std::milli> now(clock());
        return std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(now));
    };
}

void ConnectAuthenticated(OnlineConnection& connection, const std::string& url,
                          const OnlineLobby::AccessTokenSource& tokens)
{
    // Asked for inside the connect task, so a slow token source doesn't hold up the game thread.
    const std::string token = tokens ? tokens().value_or("") : "";
    if (token.empty()) {
        const std::optional<Url> parsed = Url::TryParse(url);
        // Only a loopback server is tried without a token. InvalidDataError makes FinishPending
        // show this text and end the session instead of retrying.
        if (parsed && !parsed->IsLoopback()) throw InvalidDataError(SignInFirst);
    }
    // The cancellation token is empty; the connection's own 5 s deadline bounds the wait.
    connection.ConnectAsync(url, {}, CallerVersion, CallerProtocol, true, token);
}

// The leave of a closing connection, given a second before the connection goes anyway.
std::exception_ptr SendWithin(OnlineConnection& connection, const JsonNode& message, std::chrono::milliseconds limit)
{
    std::future<void> sent = std::async(std::launch::async, [&] { connection.SendAsync(message); });
    if (sent.wait_for(limit) != std::future_status::ready) {
        // Disposal comes before the wait so that the blocked send can end. The wait is needed
        // because the sending thread uses the connection and the message by reference.
        connection.DisposeAsync();
        sent.wait();
        return std::make_exception_ptr(OperationCanceled(true));
    }
    try {
        sent.get();
    } catch (...) {
        // Handed back instead of thrown, so Close's task can dispose the connection before it
        // reports the failure.
        return std::current_exception();
    }
    return nullptr;
}

// Stands in for events that carry no message, so handlers can read members and get their defaults.
const JsonNode& EmptyMessage()
{
    static const JsonPtr empty = JsonNode::Object();
    return *empty;
}

} // namespace

// An empty clock or line sink is replaced by the default, so both can be called without a check.
OnlineLobby::OnlineLobby(CatalogData defaultCar, Clock clock, LineSink lines)
    : clock_(clock ? std::move(clock) : Clock(MonotonicMilliseconds)),
      lines_(lines ? std::move(lines) : LineSink(PrintLine)),
      defaultCar_(std::make_shared<const CatalogData>(std::move(defaultCar)))
{
}

OnlineLobby::~OnlineLobby()
{
    if (searchCancel_) searchCancel_->Cancel();
    if (connection_) connection_->DisposeAsync();
}

// While this holds, a failed connect or a closed connection is part of waiting for the server to
// start, and the handlers show the preparing text instead of an error.
bool OnlineLobby::WaitingForAssignedServer() const
{
    return UsesMatchmaker() && serverAssigned_ && !match_ && resumeToken_.empty() && serverDeadline_ &&
           Now() < *serverDeadline_;
}

// Polls don't count, but a leave still on its way does, so nothing new starts before the old
// session is gone.
bool OnlineLobby::Busy() const
{
    return (pending_.IsValid() && !pending_.IsCompleted()) || (request_.IsValid() && actionRequest_) || !LeaveDone();
}

// In the coordinated lobby the matchmaker takes the requests, so no connection is needed.
bool OnlineLobby::CanAct() const
{
    return (CoordinatedLobby() || (connection_ && connection_->Connected())) && !Busy() && !recovering_;
}

// Falls back on the default car both without a source and when the source returns null, so Player
// and Loadout can dereference the result.
std::shared_ptr<const CatalogData> OnlineLobby::Car() const
{
    std::shared_ptr<const CatalogData> car = Cars ? Cars() : nullptr;
    return car ? car : defaultCar_;
}

JsonPtr OnlineLobby::Player() const { return OnlineMessages::Player(PlayerName, *Car()); }

JsonPtr OnlineLobby::Loadout() const { return OnlineMessages::Loadout(*Car()); }

void OnlineLobby::Print(const std::string& line) { lines_(line); }

std::shared_ptr<OnlineConnection> OnlineLobby::NewConnection() const
{
    return std::make_shared<OnlineConnection>(ConnectionClock(clock_));
}

Task<void> OnlineLobby::ConnectTask(std::shared_ptr<OnlineConnection> connection, const std::string& url,
                                    std::shared_ptr<OnlineConnection> previous) const
{
    return Tasks::Run([connection = std::move(connection), url, previous = std::move(previous),
                       tokens = AccessToken](std::stop_token) {
        // Disposal blocks, so it happens in the task, and the old connection is gone before the
        // new one opens.
        if (previous) previous->DisposeAsync();
        ConnectAuthenticated(*connection, url, tokens);
    });
}

Task<void> OnlineLobby::SendTask(JsonPtr message) const
{
    // Thrown on the caller's thread before any task exists; Begin turns it into detail_, while
    // elsewhere it reaches Pump.
    if (!connection_) throw InvalidOperationError("No hay conexion con el servidor.");
    return Tasks::Run([connection = connection_, sent = std::shared_ptr<const JsonNode>(std::move(message))](
                          std::stop_token) { connection->SendAsync(*sent); });
}

// An operation begun while another runs is dropped, not queued. Only errors from starting it are
// caught here; those from inside the task come out in FinishPending.
void OnlineLobby::Begin(const Operation& start)
{
    if (Busy()) return;
    detail_.clear();
    try {
        pending_ = start();
    } catch (const std::exception& error) {
        detail_ = error.what();
    }
}

void OnlineLobby::Open()
{
    failure_.clear();
    ScreenFlags = {};
    ScreenCode = UsesMatchmaker() ? 15 : 1;
    MenuVisible = true;
    if (CoordinatedLobby()) {
        // No connection yet: the next pump polls the matchmaker instead.
        coordinatorActive_ = true;
        status_ = "ELEGÍ CÓMO JUGAR";
        return;
    }
    if ((connection_ && connection_->Connected()) || recovering_) return;
    if (Busy()) {
        // For instance while the leave of an earlier Close is still going out; PumpSteps connects
        // once that is done.
        pendingAction_ = "connect";
        return;
    }
    Connect();
}

// This also empties pendingAction_ and resumeUrl_, so callers that need either must set it
// afterwards.
void OnlineLobby::ClearSession()
{
    pendingAction_.clear();
    playerId_.clear();
    sessionRoomCode_.clear();
    resumeUrl_.clear();
    resumeToken_.clear();
    recovering_ = false;
    resumeSent_ = false;
    sessionAcknowledged_ = false;
}

void OnlineLobby::Connect()
{
    if (CoordinatedLobby()) {
        CoordinatorRequest("poll");
        return;
    }
    if (recovering_ || Busy() || (connection_ && connection_->Connected())) return;
    // The old connection is handed to the connect task, which disposes it.
    std::shared_ptr<OnlineConnection> previous = std::move(connection_);
    connection_ = NewConnection();
    ClearSession();
    connectionUrl_ = ServerUrl;
    // Kept apart from ServerUrl, which may change before a session has to be resumed.
    resumeUrl_ = ServerUrl;
    room_.reset();
    match_.reset();
    inMatch_ = false;
    snapshotCounter_ = 0;
    status_ = "CONECTANDO";
    Begin([&] { return ConnectTask(connection_, ServerUrl, previous); });
}

void OnlineLobby::ConnectForRoom(const std::string& action)
{
    if (recovering_) {
        detail_ = "RECONECTANDO. ESPERA UN MOMENTO.";
        return;
    }
    if (connection_ && connection_->Connected()) {
        detail_ = "ESPERANDO LA RESPUESTA DEL SERVIDOR.";
        return;
    }
    // When busy, only the wish is stored, and PumpSteps connects later. After Connect the action
    // must be set again, because Connect clears it.
    if (!Busy()) Connect();
    pendingAction_ = action;
    status_ = action == "create" ? "CONECTANDO PARA CREAR SALA" : "CONECTANDO PARA UNIRSE";
}

void OnlineLobby::Create()
{
    failure_.clear();
    if (UsesMatchmaker() && Ready && !Ready()) {
        if (SignIn) SignIn();
        return;
    }
    if (CoordinatedLobby()) {
        CoordinatorRequest("create");
        return;
    }
    if (room_) {
        detail_ = "YA ESTAS EN UNA SALA. F8: LISTO; ENTER: INICIAR.";
        return;
    }
    if (!CanAct()) {
        ConnectForRoom("create");
        return;
    }
    // Written back to MapId, so the lobby shows the map that is really asked for.
    MapId = OnlineMap::ForMode(MapId, Mode);
    Begin([&] {
        return SendTask(OnlineMessages::RoomCreate(ContentFingerprint, Mode, MapId, FillBots, BotDifficulty, Player()));
    });
}

void OnlineLobby::Join()
{
    failure_.clear();
    if (UsesMatchmaker() && Ready && !Ready()) {
        if (SignIn) SignIn();
        return;
    }
    if (CoordinatedLobby()) {
        CoordinatorRequest("join");
        return;
    }
    if (room_) {
        detail_ = "YA ESTAS EN UNA SALA. F9 PARA SALIR.";
        return;
    }
    // Checked before connecting, so a code of the wrong length costs no connection attempt.
    if (Text::Length(RoomCode) != RoomCodeLength) {
        detail_ = "Ingresá el código de 5 caracteres de la sala.";
        return;
    }
    if (!CanAct()) {
        ConnectForRoom("join");
        return;
    }
    // The ticket id comes from a finished search and lets the server match the join to it.
    Begin([&] { return SendTask(OnlineMessages::RoomJoin(ContentFingerprint, RoomCode, Player(), ticketId_)); });
}

void OnlineLobby::Close()
{
    CoordinatorClose();
    quickMatch_ = false;
    searchFinished_ = false;
    MenuVisible = false;
    Selection = -1;
    ScreenFlags = {};
    ClearSession();
    failure_.clear();
    if (connection_) {
        std::shared_ptr<OnlineConnection> old = std::move(connection_);
        connection_.reset();
        // The unfinished operation is handed to the closing task, which becomes the new pending_.
        // Busy() therefore stays true until the leave and the disposal are over.
        Task<void> previous = std::move(pending_);
        pending_ = Tasks::Run([old, previous, leave = std::shared_ptr<const JsonNode>(OnlineMessages::RoomLeave())](
                                  std::stop_token) {
            std::exception_ptr failure;
            if (old->Connected())
                failure = SendWithin(*old, *leave, std::chrono::duration_cast<std::chrono::milliseconds>(LeaveSendLimit));
            // Disposed before waiting for the earlier operation, which may itself be blocked on
            // this connection. A failed leave is rethrown only after both.
            old->DisposeAsync();
            if (previous.IsValid()) previous.Wait();
            if (failure) std::rethrow_exception(failure);
        });
    }
    inputSend_ = {};
    pingSend_ = {};
    room_.reset();
    match_.reset();
    inMatch_ = false;
    detail_.clear();
    status_ = "SIN CONEXION";
}

// Returns false when the input was not taken. While an earlier input is still being sent, new ones
// are dropped, so a slow link doesn't build up a backlog of old input.
bool OnlineLobby::SendInput(const JsonNode& input)
{
    if (recovering_ || !connection_ || !connection_->Connected()) return false;
    if (inputSend_.IsValid() && !inputSend_.IsCompleted()) return false;
    // Cloned because the caller's node may be gone before the task reads it.
    inputSend_ = Tasks::Run([connection = connection_, sent = std::shared_ptr<const JsonNode>(input.Clone())](
                                std::stop_token) { connection->SendInputAsync(*sent); });
    return true;
}

void OnlineLobby::DropTransport()
{
    std::shared_ptr<OnlineConnection> old = std::move(connection_);
    connection_.reset();
    // The tasks are forgotten, not awaited, so a late failure on the old connection can't be taken
    // for one on the next.
    pending_ = {};
    inputSend_ = {};
    pingSend_ = {};
    if (old) Tasks::Run([old](std::stop_token) { old->DisposeAsync(); });
}

// Also ends a session that was not recovering: it drops the connection, token, room and match and
// brings the menu back.
void OnlineLobby::StopRecovery(const std::string& detail)
{
    DropTransport();
    ClearSession();
    room_.reset();
    match_.reset();
    inMatch_ = false;
    MenuVisible = true;
    status_ = "DESCONECTADO";
    detail_ = detail;
}

void OnlineLobby::LostConnection()
{
    DropTransport();
    if (WaitingForAssignedServer()) {
        // The coordinator step makes the next attempt on its own pace, as after a failed connect.
        pendingAction_.clear();
        status_ = PreparingServer;
        detail_.clear();
        return;
    }
    // Without a token there is nothing to resume. A detail left by an earlier connection error is
    // shown in preference to the general text.
    if (resumeToken_.empty()) {
        StopRecovery(detail_.empty() ? std::string(ConnectionClosed) : std::string(detail_));
        return;
    }
    // Only the first loss sets the grace deadline; failed attempts after it don't extend the time.
    if (!recovering_) {
        recovering_ = true;
        attempts_ = 0;
        graceDeadline_ = Now() + grace_;
        if (match_) match_->Suspend();
    }
    // Each new connection has to send its own resume and have it acknowledged.
    resumeSent_ = false;
    sessionAcknowledged_ = false;
    // The wait doubles with the attempts made and is capped: 500 ms before the first attempt, then
    // 1000, 2000, and 3000 from the third failure on, where the formula alone would give 4000.
    nextRetry_ = Now() + std::min(500.0 * std::pow(2.0, std::min(attempts_, 3)), 3000.0);
    detail_.clear();
    status_ = "RECONECTANDO";
}

// Does nothing outside a recovery, so it can be called on every room state or snapshot that
// qualifies.
void OnlineLobby::Recovered()
{
    if (!recovering_) return;
    recovering_ = false;
    ++recoveredCount_;
    detail_.clear();
    status_ = match_ ? "PARTIDA RECUPERADA" : "SALA RECUPERADA";
    Print("ONLINE_RECOVERED:" + std::to_string(recoveredCount_));
}

// No exception leaves this call; each one ends the session through Fail.
void OnlineLobby::Pump()
{
    try {
        PumpSteps();
    } catch (const std::exception& error) {
        Fail(error.what());
    } catch (...) {
        Fail("No se pudo completar la operación online.");
    }
}

// A failure met while pumping ends the session as a refused match start does.
void OnlineLobby::Fail(const std::string& message)
{
    failure_ = message;
    try {
        StopRecovery(message);
    } catch (...) {
        // Ending the session failed too, so the fields are set directly, without starting another
        // task.
        connection_.reset();
        recovering_ = false;
        status_ = "DESCONECTADO";
        detail_ = message;
    }
}

// The order matters: outcomes and events come first, then timeouts, so data already received is
// counted before silence is judged. Waiting actions and the ping follow, acting on the state those
// steps leave.
void OnlineLobby::PumpSteps()
{
    PumpCoordinator();
    FinishPending();
    while (connection_) {
        // A handler may drop connection_, so it is read afresh each round, and this copy keeps the
        // current one alive meanwhile.
        const std::shared_ptr<OnlineConnection> connection = connection_;
        std::optional<NetworkEvent> event = connection->Events().TryRead();
        if (!event) break;
        HandleEvent(*event);
    }
    // A failed input or ping send is treated as a lost connection, without waiting for the receive
    // loop to report it.
    if ((inputSend_.IsValid() && Failed(inputSend_)) || (pingSend_.IsValid() && Failed(pingSend_))) {
        inputSend_ = {};
        pingSend_ = {};
        LostConnection();
    }
    PumpRecovery();
    // During a recovery the attempt deadline takes the place of this silence limit.
    if (connection_ && connection_->Connected() && !recovering_ &&
        connection_->SilentMilliseconds() > SilenceLimitMs) {
        LostConnection();
    }
    // Serves a wish stored while the lobby was busy. It is copied first and put back after,
    // because Connect clears it.
    if (!pendingAction_.empty() && !connection_ && !Busy() && !recovering_) {
        const std::string action = pendingAction_;
        Connect();
        pendingAction_ = action;
    }
    if (CanAct() && !room_ && !pendingAction_.empty()) {
        // Taken out first, because Create and Join may store it again. A plain "connect" is
        // fulfilled by now and just disappears.
        const std::string action = std::exchange(pendingAction_, std::string());
        if (action == "create") Create();
        else if (action == "join") Join();
    }
    PumpPing();
}

void OnlineLobby::FinishPending()
{
    if (!pending_.IsValid() || !pending_.IsCompleted()) return;
    const Task<void> done = std::exchange(pending_, Task<void>());
    if (done.IsCompletedSuccessfully()) return;
    // Invalid data would fail the same way again, so it ends the session even during a recovery.
    if (const std::optional<std::string> invalid = InvalidDataOf(done)) {
        StopRecovery(*invalid);
    } else if (recovering_) {
        // A failed attempt is one more loss, which schedules the next retry.
        LostConnection();
    } else if (WaitingForAssignedServer()) {
        // PumpCoordinator makes the next attempt and sets the join again.
        pendingAction_.clear();
        detail_.clear();
        status_ = PreparingServer;
    } else {
        pendingAction_.clear();
        // The connection still stands, so only the operation is reported as failed and the status
        // is kept.
        if (connection_ && connection_->Connected()) {
            detail_ = "NO SE PUDO COMPLETAR LA OPERACION";
        } else {
            detail_ = NotConnected;
            status_ = "DESCONECTADO";
        }
    }
}

// Moves a recovery on by at most one step per pump: wait, connect, then send the resume. The
// events that follow decide whether it succeeded.
void OnlineLobby::PumpRecovery()
{
    if (!recovering_) return;
    const double now = Now();
    if (now >= graceDeadline_) {
        StopRecovery("NO SE RECUPERO LA SESION A TIEMPO. VUELVE A CONECTARTE.");
        return;
    }
    // This limit covers the whole attempt, from connecting until Recovered is called, so a server
    // that accepts but never restores the session is given up as well.
    if (connection_ && now >= attemptDeadline_) {
        LostConnection();
        return;
    }
    if (!connection_ && now >= nextRetry_) {
        // Unlike Connect, this keeps the room, match and session, which the resume still needs.
        connection_ = NewConnection();
        ++attempts_;
        attemptDeadline_ = std::min(graceDeadline_, now + AttemptLimitMs);
        connectionUrl_ = resumeUrl_;
        pending_ = ConnectTask(connection_, resumeUrl_);
        return;
    }
    // The connect task must be over first, because the resume takes its place in pending_.
    if (connection_ && connection_->Connected() && !Busy() && !resumeSent_) {
        resumeSent_ = true;
        pending_ = SendTask(OnlineMessages::SessionResume(sessionRoomCode_, playerId_, resumeToken_));
    }
}

void OnlineLobby::PumpPing()
{
    if (!connection_ || !connection_->Connected()) return;
    // Until the server has acknowledged the resumed session, only the resume itself is sent.
    if (recovering_ && !sessionAcknowledged_) return;
    const double now = Now();
    if (now < nextPing_) return;
    // nextPing_ is left alone here, so the ping goes out as soon as the earlier one has finished.
    if (pingSend_.IsValid() && !pingSend_.IsCompleted()) return;
    nextPing_ = now + PingIntervalMs;
    pingSend_ = SendTask(match_ ? match_->Ping() : OnlineMessages::ClientPing("native-lobby", now));
}

// Events of a kind not listed are ignored.
void OnlineLobby::HandleEvent(const NetworkEvent& event)
{
    const JsonNode& message = event.Message ? *event.Message : EmptyMessage();
    const std::string& kind = event.Kind;
    if (kind == "server:hello") {
        if (!recovering_) status_ = "CONECTADO";
    } else if (kind == "session") {
        HandleSession(message);
    } else if (kind == "room:state") {
        HandleRoomState(message);
    } else if (kind == "room:left") {
        ClearSession();
        room_.reset();
        match_.reset();
        inMatch_ = false;
        MenuVisible = true;
        status_ = "CONECTADO";
    } else if (kind == "error") {
        // Any server error during a recovery ends it; otherwise the error is only shown and the
        // session goes on.
        if (recovering_) {
            StopRecovery(WireProtocol::S(&message, "code", "") == "SESSION_EXPIRED"
                             ? "SESION VENCIDA. VUELVE A CONECTARTE Y UNIRTE A UNA SALA."
                             : WireProtocol::S(&message, "message", ""));
        } else {
            detail_ = WireProtocol::S(&message, "message", "");
        }
    } else if (kind == "match:start") {
        HandleMatchStart(message);
    } else if (kind == "server:pong") {
        if (match_) match_->Pong(message, event.ReceivedAt);
    } else if (kind == "match:snapshot") {
        ++snapshotCounter_;
        if (match_) match_->Snapshot(message);
        // An acknowledged session isn't enough during a match: a snapshot must have been applied
        // and the match must be running again.
        if (sessionAcknowledged_ && match_ && match_->SnapshotsApplied > 0 && !match_->Suspended) Recovered();
    } else if (kind == "server:closing") {
        HandleClosing(message);
    } else if (kind == "connection:error") {
        if (WaitingForAssignedServer()) {
            status_ = PreparingServer;
            detail_.clear();
        } else {
            // Kept so that LostConnection can show the cause if the connection then closes without
            // a token.
            detail_ = event.Error.value_or("ERROR DE CONEXION");
        }
    } else if (kind == "connection:closed") {
        LostConnection();
    } else if (kind == "connection:rejected") {
        // A rejection ends the session at once, even with a resume token, since no retry is
        // scheduled.
        StopRecovery(event.Error.value_or("CONEXION RECHAZADA"));
    }
}

void OnlineLobby::HandleSession(const JsonNode& message)
{
    const std::string playerId = WireProtocol::S(&message, "playerId", "");
    const std::string roomCode = WireProtocol::S(&message, "roomCode", "");
    // A resumed session must name the same player and room and say it was resumed; otherwise the
    // room and match kept here could belong to another session.
    if (recovering_ &&
        (playerId != playerId_ || roomCode != sessionRoomCode_ || !WireProtocol::B(&message, "resumed"))) {
        StopRecovery("NO SE PUDO VALIDAR LA SESION RECUPERADA");
        return;
    }
    playerId_ = playerId;
    sessionRoomCode_ = roomCode;
    RoomCode = roomCode;
    resumeToken_ = WireProtocol::S(&message, "resumeToken", "");
    // The address this connection really used, so a later change to ServerUrl doesn't send the
    // resume elsewhere.
    resumeUrl_ = connectionUrl_;
    grace_ = OnlineMessages::ReconnectGraceMs(&message);
    sessionAcknowledged_ = true;
}

void OnlineLobby::HandleRoomState(const JsonNode& message)
{
    const JsonNode* room = message.Get("room");
    // Thrown out to Pump, which ends the session with this message.
    if (!room || !room->IsObject()) throw InvalidDataError("Expected object room");
    room_ = room->Clone();
    RoomCode = WireProtocol::S(room, "code", "");
    FillBots = WireProtocol::B(room, "fillBots");
    BotDifficulty = WireProtocol::S(room, "botDifficulty", "medium");
    Mode = WireProtocol::S(room, "mode", "");
    MapId = WireProtocol::S(room, "mapId", "");
    status_ = "EN SALA";
    // A room back in its lobby has no running match. The menu is reopened only if there was one,
    // and a recovery is complete here without a snapshot.
    if (WireProtocol::S(room, "status", "") == "lobby") {
        if (match_) MenuVisible = true;
        inMatch_ = false;
        match_.reset();
        if (sessionAcknowledged_) Recovered();
    }
    // Room states repeat, so the line is printed only when the code changes.
    if (RoomCode != lastLoggedRoom_) {
        lastLoggedRoom_ = RoomCode;
        Print("ONLINE_ROOM:" + RoomCode);
    }
}

void OnlineLobby::HandleMatchStart(const JsonNode& message)
{
    inMatch_ = true;
    snapshotCounter_ = 0;
    status_ = "PARTIDA INICIADA EN SERVIDOR";
    try {
        const JsonNode* match = ObjectMember(&message, "match");
        const std::string* hash = match ? StringMember(*match, "contentHash") : nullptr;
        const JsonNode* protocol = match ? match->Get("nativeProtocol") : nullptr;
        // A missing match leaves the hash null and is refused here too, so the code below can
        // dereference match.
        if (!hash || *hash != ContentFingerprint || !protocol || !protocol->IsNumber() || protocol->GetDouble() != 1.0)
            throw InvalidDataError(IncompatibleContent);
        // During a recovery the same match is resumed in its existing object; a different id, or a
        // start outside a recovery, builds a new one.
        if (recovering_ && match_ && StringOrEmpty(*match, "id") == match_->MatchId())
            match_->Resume(*match);
        else
            match_ = std::make_unique<OnlineMatch>(*match, playerId_, nullptr, clock_);
        MenuVisible = false;
        // Makes a ping due at once instead of after the rest of the lobby's interval.
        nextPing_ = Now();
    } catch (const InvalidDataError& error) {
        failure_ = error.what();
        StopRecovery(error.what());
    }
}

void OnlineLobby::HandleClosing(const JsonNode& message)
{
    DropTransport();
    recovering_ = false;
    // With neither a token nor a server deadline left, no recovery or reconnect follows an
    // announced closing.
    resumeToken_.clear();
    detail_.clear();
    status_ = WireProtocol::S(&message, "message", "");
    serverDeadline_.reset();
    // A finished match stays with its room, so its result can still be shown after the server has
    // gone.
    if (match_ && match_->Finished()) return;
    match_.reset();
    room_.reset();
    inMatch_ = false;
    MenuVisible = true;
    CoordinatorClose();
}

} // namespace kitmoor

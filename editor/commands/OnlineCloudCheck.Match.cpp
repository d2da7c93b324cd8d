/*
 * Plays one whole match over a direct connection to check the match server, its reconnect path and
 * the stored result together. PlayMatch creates and starts a room, cuts the connection after the
 * first snapshot, resumes the session, drives until the match finishes and then polls the results
 * table. MatchLink owns the connection and turns its events into blocking waits for one kind of
 * message under a shared deadline. Failures leave as exceptions, and the link's destructor still
 * tries to leave the room.
 */
#include "editor/commands/OnlineCloudCheck.Shared.h"

#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativeMatchContent.h"
#include "shared/online/OnlineMessages.h"
#include "shared/online/play/OnlineConnection.h"
#include "support/Errors.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>

namespace kitmoor::online_check {

namespace {

constexpr const char* ClientVersion = "0.1.9";
constexpr int ProtocolVersion = 22;
constexpr float Throttle = 0.6f;
constexpr float Steer = 0.3f;

using Message = std::shared_ptr<const JsonNode>;

// The current connection; leaving it says goodbye to the room when it still can.
class MatchLink {
public:
    // The timing is kept by reference and must outlive the link; the endpoint, token and deadline
    // are the link's own, so Connect can be called again after a Drop.
    MatchLink(const OnlineCloudCheck::Timing& timing, std::string endpoint, std::string token,
              const CancellationToken& deadline)
        : timing_(timing), endpoint_(std::move(endpoint)), token_(std::move(token)), deadline_(deadline)
    {
    }
    ~MatchLink() { Leave(); }
    MatchLink(const MatchLink&) = delete;
    MatchLink& operator=(const MatchLink&) = delete;

    void Connect()
    {
        connection_ = std::make_unique<OnlineConnection>(timing_.Now);
        connection_->ConnectAsync(endpoint_, deadline_, ClientVersion, ProtocolVersion, true, token_);
    }

    // Ends the connection without telling the room, which is what a simulated network loss needs.
    // Without a connection it does nothing, so Leave may follow it.
    void Drop()
    {
        if (connection_) connection_->DisposeAsync();
        connection_.reset();
    }

    void Leave()
    {
        if (!connection_) return;
        if (connection_->Connected()) {
            try {
                // Leave also runs from the destructor, possibly while another exception unwinds,
                // so a failed goodbye must not escape from here.
                connection_->SendAsync(*OnlineMessages::RoomLeave());
            } catch (...) {
                // The connection goes anyway.
            }
        }
        Drop();
    }

    void Send(const JsonNode& message) { connection_->SendAsync(message); }
    void SendInput(const JsonNode& message) { connection_->SendInputAsync(message); }

    // The message of the next event of that kind; other kinds are dropped, an error ends the run.
    Message Wait(const std::string& kind)
    {
        for (;;) {
            // An empty result means that the event stream has ended, so waiting on would be
            // pointless; the error names the awaited kind to show how far the run got.
            std::optional<NetworkEvent> event = connection_->Events().Read(deadline_);
            if (!event) throw IoError("Conexión cerrada esperando " + kind);
            // An event without a message gives an empty object, so callers may dereference the
            // result of Wait without a null check.
            if (event->Kind == kind) return event->Message ? event->Message : Message(JsonNode::Object());
            if (event->Kind == "error" || event->Kind == "connection:error" || event->Kind == "connection:rejected") {
                if (event->Message) throw IoError("Cloud check: " + WireProtocol::S(event->Message.get(), "message", ""));
                throw IoError("Cloud check: " + event->Error.value_or(""));
            }
        }
    }

private:
    const OnlineCloudCheck::Timing& timing_;
    std::string endpoint_;
    std::string token_;
    CancellationToken deadline_;
    std::unique_ptr<OnlineConnection> connection_;
};

// The result points into the snapshot and is valid only as long as the caller holds that message.
const JsonNode* PlayerOf(const JsonNode& snapshot, const std::string& playerId)
{
    const JsonNode* players = snapshot.Get("players");
    if (!players || !players->IsArray()) return nullptr;
    for (const JsonPtr& player : players->Items())
        if (player && player->IsObject() && WireProtocol::S(player.get(), "id", "") == playerId) return player.get();
    return nullptr;
}

} // namespace

int PlayMatch(const std::string& endpoint, const std::string& accessToken, const GarageCatalog& catalog,
              const CatalogData& car, const BackendReader& reader, const OnlineCloudCheck::Timing& timing)
{
    using Check = OnlineCloudCheck;
    const CancellationToken deadline = timing.Limit(Check::MatchDeadline);
    MatchLink link(timing, endpoint, accessToken, deadline);
    link.Connect();
    link.Send(*OnlineMessages::CheckRoomCreate(NativeMatchContent::Identity(catalog), "ffa", "living", true, car));
    // The waits must follow the order in which the server answers. Wait discards events of other
    // kinds, so a message that comes before its own wait is lost.
    const Message session = link.Wait("session");
    link.Wait("room:state");
    link.Send(*OnlineMessages::RoomReady());
    link.Wait("room:state");
    link.Send(*OnlineMessages::RoomStart());
    const Message start = link.Wait("match:start");
    const JsonNode* match = start->Get("match");
    const std::string matchId = WireProtocol::S(match, "id", "");
    std::cout << "CLOUD_MATCH_STARTED: " << matchId << std::endl;
    link.Wait("match:snapshot");

    // Drop is used instead of Leave because a goodbye would give up the place in the room that the
    // resume below asks for.
    link.Drop();
    timing.Wait(Check::ReconnectPause, deadline);
    link.Connect();
    const std::string playerId = WireProtocol::S(session.get(), "playerId", "");
    link.Send(*OnlineMessages::SessionResume(WireProtocol::S(session.get(), "roomCode", ""), playerId,
                                             WireProtocol::S(session.get(), "resumeToken", "")));
    const Message resumed = link.Wait("session");
    if (!WireProtocol::B(resumed.get(), "resumed")) throw IoError("Reconexión no confirmada.");
    const Message restart = link.Wait("match:start");
    // A resumed session alone is not enough: the id must equal that of the first start message, or
    // the player has landed in a different match.
    if (WireProtocol::S(restart->Get("match"), "id", "") != matchId) throw IoError("La reconexión cambió de partida.");
    std::cout << "CLOUD_RECONNECT_PASS" << std::endl;

    // The match node belongs to the first start message, which stays in scope until the function
    // returns.
    const double startsAt = WireProtocol::N(match, "startsAt", 0.0);
    std::uint32_t sequence = 0;
    long snapshots = 0;
    double acknowledged = 0.0;
    auto lastInput = timing.Now();
    for (;;) {
        const Message snapshot = link.Wait("match:snapshot");
        ++snapshots;
        const JsonNode* player = PlayerOf(*snapshot, playerId);
        if (!player) throw InvalidDataError("El jugador de la prueba no aparece en la partida.");
        // The highest acknowledgement is kept, so a snapshot with a lower or missing one takes
        // nothing back: 4, then 7, then none leaves 7.
        acknowledged = std::max(acknowledged, WireProtocol::N(player, "ack", 0.0));
        const JsonNode* state = snapshot->Get("matchState");
        if (WireProtocol::B(state, "finished")) break;
        const auto now = timing.Now();
        // Inputs go out only on the arrival of a snapshot, not before the match's start time on
        // the server's clock, and at least one input interval apart. The sequence is raised before
        // use, so the first input carries 1.
        if (WireProtocol::N(snapshot.get(), "serverTime", 0.0) >= startsAt && now - lastInput >= Check::InputInterval) {
            lastInput = now;
            link.SendInput(*OnlineMessages::CheckInput(matchId, ++sequence, Throttle, Steer, true));
        }
        if (snapshots % Check::ProgressEvery == 0)
            std::cout << "CLOUD_PROGRESS: snapshots=" << snapshots << "; remaining=" << Check::Remaining(state)
                      << std::endl;
    }
    // A match can finish without the server having taken a single input, and that must not count
    // as a pass.
    if (!(acknowledged > 0.0)) throw IoError("No se confirmaron controles.");

    // The row may be written after the match ends, so a reply without exactly one row means
    // another try after a pause, up to the limit of reads. The pauses obey the match deadline,
    // while each read has its own time-out.
    for (int read = 1; read <= Check::ResultReads; ++read) {
        const JsonPtr reply = reader.Read(ResultsPath(matchId), "GET");
        if (const JsonNode* row = SingleRow(reply.get())) {
            std::cout << "CLOUD_CHECK_PASS: authenticated WSS; published catalog; reconnect; " << snapshots
                      << " snapshots; reward=" << Pass(*row) << std::endl;
            return Check::Passed;
        }
        timing.Wait(Check::ResultPause, deadline);
    }
    throw IoError("Partida finalizada, pero el resultado todavía no aparece en Supabase.");
}

} // namespace kitmoor::online_check

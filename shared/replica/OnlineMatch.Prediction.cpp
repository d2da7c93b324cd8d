/*
 * Runs the local car ahead of the server in fixed ticks and brings it back into line when a
 * snapshot arrives. Advance turns frame time and held input into numbered messages, keeps each
 * sent one in Unacknowledged and feeds it to Predict. ReconcileLocal drops what the server has
 * acknowledged, loads the server's state and puts the remaining inputs through Predict again. The
 * difference left over lives in CorrectionOffset, which Advance adds to the drawn car and fades
 * out.
 */
#include "shared/replica/OnlineMatch.h"

#include "core/VehicleCollider.h"
#include "core/WeaponAim.h"
#include "network/WireProtocol.h"
#include "shared/match/OnlineChase.h"
#include "shared/online/OnlineMessages.h"
#include "shared/online/OnlineVehicleState.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kitmoor {

namespace {

// Summed frame times can land a hair under a full tick; this lets such a tick run now rather than
// a frame late.
constexpr double TickTolerance = 1e-9;
constexpr float RemoteContactRangeSquared = 36.0f;
constexpr float SnapDistance = 3.0f;
constexpr double CorrectionFade = 14.0;
constexpr std::size_t MaxProjectiles = 64;

} // namespace

std::uint32_t OnlineMatch::AckOf(const JsonNode* player)
{
    const double ack = WireProtocol::N(player, "ack", 0.0);
    // The negated test also turns NaN into 0, and the cap below keeps the cast in range, because
    // converting a too large double is undefined. An ack of 7.9 becomes 7.
    if (!(ack > 0.0)) return 0;
    if (ack >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(ack);
}

void OnlineMatch::ClearInput()
{
    FireAims.clear();
    JumpLatch = false;
    PowerupLatch = false;
    InputAccumulator = 0.0;
}

void OnlineMatch::Advance(const Controls& controls, const Send& send, float aimX, float aimY, float aimZ, double dt)
{
    dt = std::clamp(dt, 0.0, 0.1);
    const Vector3 frameAim(aimX, aimY, aimZ);
    Controls frame = controls;
    if (Finished() || ServerNow() < startsAt_ || SnapshotsApplied == 0 || Stale()) {
        ClearInput();
        PreviousVehicle = LocalVehicle;
    } else {
        if (LocalVehicle.Disabled) {
            frame = Controls();
            FireAims.clear();
            JumpLatch = false;
            PowerupLatch = false;
        }
        // Presses are latched because a frame may be too short to run a tick. The next tick sent
        // takes them and resets them, so a second tick in the same frame does not repeat the
        // press.
        JumpLatch |= frame.Jump;
        PowerupLatch |= frame.Powerup;
        if (frame.Fire && FireAims.size() < MaxFireAims) FireAims.push_back(frameAim);
        InputAccumulator += dt;

        while (InputAccumulator + TickTolerance >= TickSeconds) {
            // With too many inputs unanswered the saved time is thrown away, so no rush of ticks
            // follows once acknowledgements return.
            if (Unacknowledged.size() >= MaxUnacknowledged) {
                InputAccumulator = 0.0;
                break;
            }
            Controls tick = frame;
            tick.Jump = JumpLatch;
            tick.Fire = !FireAims.empty();
            tick.Powerup = PowerupLatch;
            tick.TestKo = false;
            const Vector3 aim = FireAims.empty() ? frameAim : FireAims.front();
            // LastSent moves only after a successful send, so a refused message's number is used
            // again and the sequence keeps no gap.
            const std::uint32_t seq = LastSent + 1;
            if (!send(*InputMessage(seq, tick, aim))) {
                // Sending stalls: at most one tick waits for the next frame.
                InputAccumulator = std::min(InputAccumulator, TickSeconds);
                break;
            }
            LastSent = seq;
            Unacknowledged.push_back({seq, tick, aim});

            PreviousVehicle = LocalVehicle;
            const bool fired = Predict(tick, aim);
            if (!LocalVehicle.Disabled) {
                for (const auto& [id, remote] : RemoteVehicles) {
                    if (Vector3::DistanceSquared(LocalVehicle.Position, remote.Position) > RemoteContactRangeSquared) continue;
                    // The contact is solved on copies: only its closing speed is kept, and the
                    // prediction pushes neither car.
                    Vehicle local = LocalVehicle;
                    Vehicle other = remote;
                    if (const auto contact = VehicleCollider::ResolveVehicles(local, other))
                        LocalVehicle.ImpactSpeed = std::max(LocalVehicle.ImpactSpeed, contact->ClosingSpeed);
                }
            }
            SoundFeedback.Emit(LocalVehicle, Combat->Feedback, true, localPlayerId_, ServerNow() / 1000.0);
            if (fired) PredictLocalShot(seq);
            // A sent tick uses up one queued aim even when Predict refused the shot.
            if (!FireAims.empty()) {
                FireAims.pop_front();
                if (fired || !native_) LastFireTime = ServerNow();
            }
            JumpLatch = false;
            PowerupLatch = false;
            InputAccumulator -= TickSeconds;
        }
    }

    // The fade depends on elapsed time, not on the number of frames: 0.05 s leaves exp(-0.7),
    // about half of the offset.
    CorrectionOffset *= static_cast<float>(std::exp(-CorrectionFade * dt));
    RenderVehicle = OnlineVehicleState::Interpolate(PreviousVehicle, LocalVehicle,
                                                    static_cast<float>(std::clamp(InputAccumulator * 30.0, 0.0, 1.0)));
    RenderVehicle.Position += CorrectionOffset;
    if (Rupture) {
        if (Stale()) Rupture->Fragments.Clear();
        else Rupture->Fragments.Step(dt);
    }
    Combat->Tick(ServerNow());
    RenderShots.clear();
    RemoteView(dt);
}

// Returns whether the tick fired. Replay in ReconcileLocal ignores the result, so a shot already
// shown is not created twice.
bool OnlineMatch::Predict(const Controls& controls, Vector3 aim)
{
    if (LocalVehicle.Disabled) return false;
    Controls adjusted = controls;
    if (mode_ == "chase") {
        OnlineChase::Tick(LocalVehicle, TickSeconds);
        adjusted = OnlineChase::Adjust(LocalVehicle, adjusted);
    }
    Controls step = adjusted;
    step.Fire = false;
    step.Powerup = false;
    step.TestKo = false;
    LocalVehicle.Step(step, TickSeconds);
    LocalVehicle.AimDirection = WeaponAim::Slew(LocalVehicle, LocalVehicle.AimDirection, aim, static_cast<float>(TickSeconds));

    // A shot needs a charge, room among the last snapshot's projectiles and an aim with some
    // length; the negated test also refuses a NaN aim.
    if (!native_ || !adjusted.Fire || LocalVehicle.FireCharges < 1 || Projectiles->Items().size() >= MaxProjectiles ||
        !(aim.LengthSquared() > 1e-6f))
        return false;
    --LocalVehicle.FireCharges;
    return true;
}

JsonPtr OnlineMatch::InputMessage(std::uint32_t seq, const Controls& controls, Vector3 aim) const
{
    return OnlineMessages::Input(matchId_, seq, ServerNow(), SmoothedRoundTrip, RemoteViewDelayMs(), controls, aim);
}

void OnlineMatch::ReconcileLocal(const JsonNode& player, bool wasStale)
{
    LastLocalPlayer = player.Clone();
    const Vector3 predicted = LocalVehicle.Position;
    const Quaternion predictedOrientation = LocalVehicle.Orientation;
    const Vector3 drawn = predicted + CorrectionOffset;
    const bool wasDisabled = LocalVehicle.Disabled;

    const std::uint32_t ack = AckOf(&player);
    LastAck = ack;
    LastSent = std::max(LastSent, ack);
    std::erase_if(Unacknowledged, [ack](const InputFrame& input) { return input.Seq <= ack; });
    // Pending inputs were made for a situation that no longer holds, so they are dropped before
    // the replay. Finished already answers from this snapshot, since MatchState is replaced before
    // the players are handled.
    if (wasStale || Finished() || WireProtocol::B(&player, "disabled") != wasDisabled) {
        Unacknowledged.clear();
        ClearInput();
    }

    OnlineVehicleState::Apply(LocalVehicle, &player);
    for (const InputFrame& input : Unacknowledged) Predict(input.Controls, input.Aim);

    const Vector3 replayed = LocalVehicle.Position;
    CorrectionError = (drawn - replayed).Length();
    if (!wasStale && !Finished() && LocalVehicle.Disabled == wasDisabled && CorrectionError < SnapDistance) {
        // The drawn car stays put; the difference fades out over the next frames.
        CorrectionOffset = drawn - replayed;
        // The start of the running interpolation gets the same shift and turn as its end, so the
        // correction does not show up as motion. With 10.4 drawn and 10.0 replayed, the offset of
        // 0.4 hides the jump.
        PreviousVehicle.Position += replayed - predicted;
        PreviousVehicle.Orientation = Quaternion::Normalize(
            (LocalVehicle.Orientation * Quaternion::Inverse(predictedOrientation)) * PreviousVehicle.Orientation);
        PreviousVehicle.SyncOrientation();
    } else {
        CorrectionOffset = Vector3();
        PreviousVehicle = LocalVehicle;
    }
}

} // namespace kitmoor

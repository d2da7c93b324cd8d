/*
 * Converts between a live car and a flat array of 25 floats, blends recorded frames and camera
 * poses, and derives the view matrix from a pose. Capture writes the floats in the order of the
 * CinemaState indices, and Place and Mix read them back by position, so all three must change
 * together with that enum. A frame's parts pass through its constructor into shared constant
 * arrays, and a blend therefore builds a new frame.
 */
#include "editor/film/CinemaRecords.h"

#include "core/Vehicle.h"
#include "shared/catalog/RecordValues.h"
#include "support/Errors.h"

#include <cmath>

namespace kitmoor {

namespace {

// Empty arrays are shared, as the framework shares its empty arrays.
template <class T>
std::shared_ptr<const std::vector<T>> Share(std::vector<T> values)
{
    // One empty array per element type. Frame equality compares pointers, so two frames without
    // cues still agree on Cues.
    static const auto empty = std::make_shared<const std::vector<T>>();
    if (values.empty()) return empty;
    return std::make_shared<const std::vector<T>>(std::move(values));
}

// The constructor accepts any length, so Place and Mix come through here before they index. The
// reference points into the frame's own array and lasts only as long as that array.
const std::vector<float>& RequireState(const CinemaFrame& frame)
{
    if (frame.State->size() != CinemaState::Length) throw InvalidOperationError("A frame holds 25 state values.");
    return *frame.State;
}

float Flag(bool value) { return value ? 1.0f : 0.0f; }

} // namespace

Matrix CinemaPose::View() const
{
    // The limit is on the squared distance: 1e-4 means 0.01 units. Closer than that, the look-at
    // would have almost no direction to normalize.
    const Vector3 target =
        Vector3::DistanceSquared(Position, Target) < 1e-4f ? Position + Vector3(0.0f, 0.0f, -1.0f) : Target;
    // The small offset keeps Normalize away from a zero vector when Target equals Position.
    const Vector3 direction = Vector3::Normalize(Target - Position + Vector3(1e-6f));
    // 0.999 is about 2.6 degrees from vertical, where Y is nearly parallel to the view and gives
    // no stable sideways axis.
    const Vector3 up = std::fabs(direction.Y) > 0.999f ? Vector3::UnitZ : Vector3::UnitY;
    return Matrix::CreateLookAt(Position, target, up);
}

// Fov 58 to 40 at factor 0.25 gives 53.5; a factor outside 0 to 1 extrapolates.
CinemaPose CinemaPose::Mix(const CinemaPose& a, const CinemaPose& b, float factor)
{
    return {a.Position + (b.Position - a.Position) * factor, a.Target + (b.Target - a.Target) * factor,
            a.Fov + (b.Fov - a.Fov) * factor};
}

std::string CinemaPose::ToString() const
{
    return "CinemaPose { Position = " + RecordValues::Text(Position) + ", Target = " + RecordValues::Text(Target) +
           ", Fov = " + RecordValues::Text(Fov) + ", View = " + RecordValues::Text(View()) + " }";
}

std::string CinemaProjectile::ToString() const
{
    return "CinemaProjectile { Id = " + RecordValues::Text(Id) + ", Position = " + RecordValues::Text(Position) +
           ", Velocity = " + RecordValues::Text(Velocity) + " }";
}

std::string CinemaCue::ToString() const
{
    return "CinemaCue { Kind = " + kitmoor::ToString(Kind) + ", Position = " + RecordValues::Text(Position) +
           ", Gain = " + RecordValues::Text(Gain) + " }";
}

std::string CinemaFrame::ToString() const
{
    return "CinemaFrame { State = System.Single[], Shots = CinemaProjectile[], Cues = CinemaCue[] }";
}

bool CinemaPose::operator==(const CinemaPose& other) const
{
    // View is left out because it is computed from Position and Target.
    return Position == other.Position && Target == other.Target && RecordValues::Same(Fov, other.Fov);
}

bool CinemaCue::operator==(const CinemaCue& other) const
{
    return Kind == other.Kind && Position == other.Position && RecordValues::Same(Gain, other.Gain);
}

CinemaFrame::CinemaFrame(std::vector<float> state, std::vector<CinemaProjectile> shots, std::vector<CinemaCue> cues)
    : State(Share(std::move(state))), Shots(Share(std::move(shots))), Cues(Share(std::move(cues)))
{
}

CinemaFrame CinemaFrame::Capture(const Vehicle& car, std::span<const CinemaProjectile> shots,
                                 std::span<const CinemaCue> cues, float aimYaw, float aimPitch)
{
    // Position here is the format: inserting or swapping a value shifts what Place reads.
    std::vector<float> state{
        car.Position.X, car.Position.Y, car.Position.Z,
        car.Orientation.X, car.Orientation.Y, car.Orientation.Z, car.Orientation.W,
        car.Velocity.X, car.Velocity.Y, car.Velocity.Z,
        car.Nitro, car.SteerState, car.ThrottleState, car.WheelSpin, car.Distance, car.ForwardSpeed, car.Skid,
        car.GroundHeight,
        Flag(car.Grounded), Flag(car.OnWheels), Flag(car.Boosting), Flag(car.Drifting), Flag(car.Disabled),
        aimYaw, aimPitch,
    };
    return {std::move(state), {shots.begin(), shots.end()}, {cues.begin(), cues.end()}};
}

void CinemaFrame::Apply(Vehicle& car) const
{
    Place(car);
    // Must follow Place, since the angles come from the orientation just written.
    car.SyncOrientation();
}

void CinemaFrame::Place(Vehicle& car) const
{
    // Checked before the first write, so a wrong length throws with the car unchanged.
    const std::vector<float>& s = RequireState(*this);
    car.Position = {s[0], s[1], s[2]};
    car.Orientation = {s[3], s[4], s[5], s[6]};
    car.Velocity = {s[7], s[8], s[9]};
    car.Nitro = s[CinemaState::Nitro];
    car.SteerState = s[CinemaState::Steer];
    car.ThrottleState = s[CinemaState::Throttle];
    car.WheelSpin = s[CinemaState::WheelSpin];
    car.Distance = s[CinemaState::Distance];
    car.ForwardSpeed = s[CinemaState::ForwardSpeed];
    car.Skid = s[CinemaState::Skid];
    car.GroundHeight = s[CinemaState::GroundHeight];
    car.Grounded = s[CinemaState::Grounded] > 0.0f;
    car.OnWheels = s[CinemaState::WheelsGrounded] > 0.0f;
    car.Boosting = s[CinemaState::Boosting] > 0.0f;
    // Drifting travels in the slot named Braking, matching Capture.
    car.Drifting = s[CinemaState::Braking] > 0.0f;
    car.Disabled = s[CinemaState::Disabled] > 0.0f;
}

CinemaFrame CinemaFrame::Mix(const CinemaFrame& a, const CinemaFrame& b, float factor)
{
    const std::vector<float>& from = RequireState(a);
    const std::vector<float>& to = RequireState(b);
    // Starting from a copy of a leaves its flags in place when the loop skips them.
    std::vector<float> state = from;
    for (int i = 0; i < CinemaState::Length; ++i) {
        // A blended flag would mislead Place: 0 to 1 at factor 0.1 gives 0.1, which already reads
        // as true.
        if (i >= CinemaState::Grounded && i <= CinemaState::Disabled) continue;
        state[i] = from[i] + (to[i] - from[i]) * factor;
    }
    // Reads from and to, because state[3] to state[6] already hold the linear blend, which is not
    // unit length in general; these four are then overwritten.
    const Quaternion q = Quaternion::Slerp({from[3], from[4], from[5], from[6]}, {to[3], to[4], to[5], to[6]}, factor);
    state[3] = q.X;
    state[4] = q.Y;
    state[5] = q.Z;
    state[6] = q.W;

    std::vector<CinemaProjectile> shots;
    shots.reserve(a.Shots->size());
    // Only a's shots are walked, so one that exists only in b does not show between the ticks.
    for (const CinemaProjectile& shot : *a.Shots) {
        const CinemaProjectile* match = nullptr;
        for (const CinemaProjectile& candidate : *b.Shots) {
            if (candidate.Id == shot.Id) {
                match = &candidate;
                break;
            }
        }
        if (match == nullptr) {
            // A shot gone by b stays where a recorded it for the whole interval.
            shots.push_back(shot);
            continue;
        }
        shots.push_back({shot.Id, shot.Position + (match->Position - shot.Position) * factor,
                         shot.Velocity + (match->Velocity - shot.Velocity) * factor});
    }
    return {std::move(state), std::move(shots), {}};
}

} // namespace kitmoor

/*
 * Works out what a project shows at a given moment: the actor's frame, the playback speed and the
 * camera's pose. CameraAt picks the shot, Pose places it from the frame that Sample gives for its
 * actor and then lets the shot's keys take over, and Ease shapes both blends. Advance moves
 * project time forward through the segments whose speed Speed looks up. Nothing is kept between
 * calls, so moments can be asked for in any order.
 */
#include "core/Vehicle.h"
#include "editor/film/CinemaProject.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kitmoor {

namespace {

// Ascending with NaN first, as the framework orders doubles, so a stray NaN cannot break the sort.
bool Earlier(double a, double b) { return (std::isnan(a) && !std::isnan(b)) || a < b; }

// The elements in stable order of their time.
template <class T, class Time>
std::vector<const T*> ByTime(const std::vector<T>& items, Time time)
{
    // The pointers lead into the caller's vector and hold only while it is unchanged. Equal times
    // keep their list order, which the searches below rely on to let the later element win.
    std::vector<const T*> order;
    order.reserve(items.size());
    for (const T& item : items) order.push_back(&item);
    std::stable_sort(order.begin(), order.end(), [&](const T* a, const T* b) { return Earlier(time(*a), time(*b)); });
    return order;
}

} // namespace

std::optional<CinemaFrame> CinemaActor::Sample(double t) const
{
    if (Frames.empty()) return std::nullopt;
    // The margin keeps a time that rounding pushed just past the end on the last frame,
    // projectiles included, instead of parking the car early.
    if (t > Duration() + 1e-7) {
        // Parked where the take ended: silent and without projectiles.
        std::vector<float> state = *Frames.back().State;
        for (int index : {CinemaState::VelocityX, CinemaState::VelocityY, CinemaState::VelocityZ,
                          CinemaState::Throttle, CinemaState::ForwardSpeed, CinemaState::Skid, CinemaState::Boosting})
            if (static_cast<std::size_t>(index) < state.size()) state[index] = 0.0f;
        return CinemaFrame(std::move(state), {}, {});
    }
    const double last = static_cast<double>(Frames.size() - 1);
    double f = t * 60.0;
    // Written as a negation so that NaN lands on frame 0 too.
    if (!(f > 0.0)) f = 0.0;
    if (f > last) f = last;
    // At 0.025 s f is 1.5, so frames 1 and 2 are mixed half and half. The last frame has no
    // neighbour and is returned whole.
    const auto i = static_cast<std::size_t>(f);
    if (i + 1 < Frames.size()) return CinemaFrame::Mix(Frames[i], Frames[i + 1], static_cast<float>(f - i));
    return Frames[i];
}

float CinemaProject::Speed(double t) const
{
    float speed = 1.0f;
    // Where segments overlap, the one that starts last wins. The end is exclusive, so on a shared
    // edge the next segment's speed holds.
    for (const CinemaTime* time : ByTime(Times, [](const CinemaTime& s) { return s.Start; }))
        if (time->Start <= t && t < time->End) speed = time->Speed;
    return speed;
}

// Cuts dt at the segment edges so that each piece runs at one speed. With half speed from 1 to 2,
// t 0.5 and dt 1, the first 0.5 reaches 1 and the other 0.5 adds 0.25, giving 1.25.
double CinemaProject::Advance(double t, double dt) const
{
    const double duration = Duration();
    double time = t;
    double remaining = dt;
    while (true) {
        if (remaining <= 1e-9 || time >= duration) return time;
        // Looked up just past the current time, so that standing on an edge gives the speed of the
        // segment ahead. The division below needs a speed above zero, and Validate refuses any
        // under 0.05.
        const double speed = Speed(time + 1e-9);
        double next = duration;
        for (const CinemaTime& segment : Times) {
            if (segment.Start > time + 1e-9) next = std::min(next, segment.Start);
            if (segment.End > time + 1e-9) next = std::min(next, segment.End);
        }
        const double step = std::min(remaining, std::max(next - time, 0.0) / speed);
        if (step < 1e-10) return std::min(duration, time + remaining * speed);
        time = std::min(duration, time + step * speed);
        remaining -= step;
    }
}

float CinemaProject::Ease(std::string_view easing, float u)
{
    if (easing == "linear") return u;
    if (easing == "easeIn") return u * u;
    if (easing == "easeOut") return 1.0f - (1.0f - u) * (1.0f - u);
    return u * u * (3.0f - 2.0f * u);
}

CinemaPose CinemaProject::CameraAt(double t, const CinemaPose& fallback) const
{
    const std::vector<const CinemaCamera*> order = ByTime(Cameras, [](const CinemaCamera& c) { return c.At; });
    std::size_t active = order.size();
    for (std::size_t i = 0; i < order.size(); ++i)
        if (order[i]->At <= t) active = i;
    if (active == order.size()) return fallback;
    const CinemaCamera& shot = *order[active];
    const CinemaPose pose = Pose(shot, t, fallback);
    // The previous shot is still evaluated at t, so it keeps moving during the blend. For a shot
    // at 4 with a blend of 2, t 4.5 gives 0.25, eased to about 0.16.
    if (active > 0 && shot.Transition == "smooth" && t < shot.At + shot.Blend) {
        const CinemaPose previous = Pose(*order[active - 1], t, fallback);
        return CinemaPose::Mix(previous, pose, Ease("smooth", static_cast<float>((t - shot.At) / shot.Blend)));
    }
    return pose;
}

CinemaPose CinemaProject::Pose(const CinemaCamera& shot, double t, const CinemaPose& fallback) const
{
    const auto actor =
        std::find_if(Actors.begin(), Actors.end(), [&](const CinemaActor& a) { return a.Id == shot.Actor; });
    const std::optional<CinemaFrame> frame = actor == Actors.end() ? std::nullopt : actor->Sample(t);
    Vehicle car;
    if (frame) frame->Apply(car);

    const Vector3 anchor = car.Position + Vector3(0.0f, shot.LookHeight, 0.0f);
    const Vector3 forward = car.BodyForward();
    // A zero cross product normalizes to NaN: forward is straight up or down.
    Vector3 right = Vector3::Normalize(Vector3::Cross(forward, Vector3::Up));
    if (!std::isfinite(right.X)) right = Vector3::UnitX;

    CinemaPose pose;
    pose.Fov = shot.Fov;
    if (shot.Type == "fixed") {
        pose.Position = shot.Fixed.Position;
        pose.Target = shot.Fixed.Target;
    } else if (shot.Type == "orbit") {
        const float angle = shot.OrbitAngle + static_cast<float>(t - shot.At) * shot.OrbitSpeed;
        pose.Position =
            anchor + Vector3(std::sin(angle) * shot.Radius, shot.OrbitHeight, std::cos(angle) * shot.Radius);
        pose.Target = anchor;
    } else {
        pose.Position = car.Position - forward * shot.Distance + Vector3(0.0f, shot.Height, 0.0f) + right * shot.Lateral;
        pose.Target = anchor + forward * shot.LookAhead;
    }

    const bool mounted = shot.Type == "projectileMounted";
    // With no projectile in the frame, or one almost at rest and so without a direction, the chase
    // placement computed above stands.
    if ((mounted || shot.Type == "projectileFollow") && frame && !frame->Shots->empty()) {
        const CinemaProjectile& projectile = frame->Shots->back();
        if (projectile.Velocity.LengthSquared() > 1e-4f) {
            const Vector3 direction = Vector3::Normalize(projectile.Velocity);
            Vector3 side = Vector3::Cross(direction, Vector3::Up);
            side = side.LengthSquared() >= 1e-4f ? Vector3::Normalize(side) : Vector3::UnitX;
            const float back = mounted ? 0.0f : shot.Distance;
            pose.Position = projectile.Position - direction * back + Vector3(0.0f, shot.Height, 0.0f) + side * shot.Lateral;
            pose.Target = projectile.Position + direction * std::max(shot.LookAhead, 0.25f) +
                          Vector3(0.0f, shot.LookHeight, 0.0f);
        }
    }
    // Without a frame the car is only a default one, so a placement derived from it is dropped; a
    // fixed shot never needed the car.
    if (!frame && shot.Type != "fixed") pose = fallback;

    const std::vector<const CinemaKey*> keys = ByTime(shot.Keys, [](const CinemaKey& k) { return k.At; });
    const CinemaKey* previous = nullptr;
    const CinemaKey* next = nullptr;
    for (const CinemaKey* key : keys) {
        if (key->At <= t) previous = key;
        else if (next == nullptr && key->At > t) next = key;
    }
    // Past the last key its pose is held, and the live placement no longer counts. Before the
    // first key the camera travels from the live placement, starting at the shot's own start.
    if (next == nullptr) return previous != nullptr ? previous->Pose : pose;
    const double start = previous != nullptr ? previous->At : shot.At;
    const float u =
        MathHelper::Clamp(static_cast<float>((t - start) / std::max(next->At - start, 1e-5)), 0.0f, 1.0f);
    const CinemaPose& from = previous != nullptr ? previous->Pose : pose;
    // The easing is that of the key being approached, not of the one left behind.
    return CinemaPose::Mix(from, next->Pose, Ease(next->Easing ? std::string_view(*next->Easing) : std::string_view{}, u));
}

} // namespace kitmoor

#include "editor/film/CinemaSession.h"

#include "core/Vehicle.h"
#include "core/WeaponAim.h"
#include "shared/render/GameAudio.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

constexpr int BurstParticles = 8;
constexpr float BurstSize = 5.0f;

// The frame index of a film time: halves to even, within the take.
std::size_t FrameIndex(double t, std::size_t frames)
{
    const double index = std::nearbyint(t * 60.0);
    if (!(index > 0.0)) return 0;
    return std::min(static_cast<std::size_t>(index), frames - 1);
}

// A replay reads the take's frames in order, and each frame's arrays live apart on the heap:
// asking for those of frames a few ticks ahead hides the wait for them.
void ReadAhead(const std::vector<CinemaFrame>& frames, std::size_t i)
{
    if (i + 8 < frames.size()) {
        const CinemaFrame& far = frames[i + 8];
        __builtin_prefetch(far.State.get());
        __builtin_prefetch(far.Shots.get());
    }
    if (i + 4 < frames.size()) {
        const CinemaFrame& near = frames[i + 4];
        __builtin_prefetch(near.State->data());
        __builtin_prefetch(near.Shots->data());
    }
}

// The right-hand direction of a pose, for placing sounds left or right.
Vector3 RightOf(const CinemaPose& pose)
{
    const Vector3 right = Vector3::Normalize(Vector3::Cross(pose.Target - pose.Position, Vector3::Up));
    return std::isfinite(right.X) && std::isfinite(right.Y) && std::isfinite(right.Z) ? right : Vector3::UnitX;
}

} // namespace

void CinemaSession::Step(Controls& input, float dt, double now, bool audible)
{
    if (Is(CinemaModes::Countdown)) {
        Countdown -= dt;
        if (!(Countdown > 0.0f)) StartRecording();
    } else if (Is(CinemaModes::Playing)) {
        Seek(Project.Advance(Time, std::min(dt, LongestStep)), audible, now);
        if (Time >= Project.Duration()) Stop();
    } else if (Is(CinemaModes::Rehearse) || Is(CinemaModes::Recording)) {
        FixedStep(input, dt, now, audible);
    }
}

void CinemaSession::FixedStep(const Controls& input, float dt, double now, bool audible)
{
    // A press shorter than a tick still reaches the next one.
    JumpLatch = JumpLatch || input.Jump;
    FireLatch = FireLatch || input.Fire;
    KnockoutLatch = KnockoutLatch || input.TestKo;
    Accumulator += std::min(dt, LongestStep);
    while (Accumulator >= Tick) {
        const bool recording = Is(CinemaModes::Recording);
        const double next = recording ? static_cast<double>(Active().Frames.size()) / 60.0 : Time + Tick;

        Arena.Targets.clear();
        std::erase_if(Arena.Shots, [&](const Shot& shot) { return shot.Owner != Arena.Player; });
        ReplayOthers(next);

        Controls controls = input;
        controls.Jump = JumpLatch;
        controls.Fire = FireLatch;
        controls.TestKo = KnockoutLatch;
        controls.Powerup = false;
        JumpLatch = FireLatch = KnockoutLatch = false;

        Arena.Aim = WeaponAim::Direction(*Arena.Player, Camera.AimYaw, Camera.AimPitch);
        if (BeforeArenaStep) BeforeArenaStep(Arena);
        Arena.Step(controls, static_cast<float>(Tick));
        Camera.Step(*Arena.Player, controls, static_cast<float>(Tick), Arena.Elapsed);

        std::vector<CinemaCue> cues;
        while (const std::optional<FeedbackCue> cue = Arena.Feedback.TryDequeue())
            cues.push_back({cue->Kind, cue->Position, cue->Gain});
        const CinemaFrame captured = Capture(std::move(cues));
        if (recording) Active().Frames.push_back(captured);
        Time = next;

        for (const CinemaActor& actor : Project.Actors) {
            const bool active = actor.Id == ActiveId;
            const std::optional<CinemaFrame> frame = active ? std::optional<CinemaFrame>(captured) : actor.Sample(Time);
            if (!frame || !actor.Visible) continue;
            CinemaActorView& view = ViewOf(actor);
            frame->Apply(*view.Vehicle);
            if (active) {
                VisualStep(view, actor, *frame, audible, now, true);
                continue;
            }
            // A sampled frame has no cues between ticks: the recorded tick's fire exactly once.
            std::vector<CinemaCue> recorded;
            if (Time <= actor.Duration()) recorded = *actor.Frames[FrameIndex(Time, actor.Frames.size())].Cues;
            VisualStep(view, actor, CinemaFrame(*frame->State, *frame->Shots, std::move(recorded)), audible, now, true);
        }

        Accumulator -= Tick;
        Cursor = Time;
        // Live visuals are not a seek's.
        for (auto& [id, track] : tracks_) track.Straight = false;
        if (recording && Active().Duration() >= static_cast<double>(Project.MaxSeconds)) {
            Stop();
            break;
        }
    }
}

void CinemaSession::ReplayOthers(double next)
{
    for (const CinemaActor& actor : Project.Actors) {
        if (actor.Id == ActiveId || !actor.Visible) continue;
        const std::optional<CinemaFrame> frame = actor.Sample(next);
        if (!frame) continue;
        CinemaActorView& view = ViewOf(actor);
        frame->Apply(*view.Vehicle);
        view.Vehicle->World = Arena.World;
        if (!view.Vehicle->Disabled) {
            auto target = std::make_shared<Target>(view.Vehicle->Position, 0.0f);
            target->Vehicle = view.Vehicle;
            target->Stationary = true;
            target->Health = 100;
            Arena.Targets.push_back(std::move(target));
        }
        // Recorded shots fly again for this one tick; the next tick rebuilds them from the take.
        const std::optional<CinemaFrame> previous = actor.Sample(next - Tick);
        if (!previous) continue;
        for (const CinemaProjectile& projectile : *previous->Shots) {
            Shot shot;
            shot.Owner = view.Vehicle;
            shot.Position = projectile.Position;
            shot.Velocity = projectile.Velocity;
            shot.Life = static_cast<float>(Tick);
            shot.Serial = ++Arena.LastShotSerial;
            Arena.Shots.push_back(std::move(shot));
        }
    }
}

CinemaFrame CinemaSession::Capture(std::vector<CinemaCue> cues)
{
    std::vector<CinemaProjectile> projectiles;
    // Only live shots keep their ids: a finished shot never comes back.
    std::map<std::uint64_t, std::int32_t> live;
    for (const Shot& shot : Arena.Shots) {
        if (shot.Owner != Arena.Player) continue;
        const auto known = ShotIds.find(shot.Serial);
        const std::int32_t id = known != ShotIds.end() ? known->second : ++NextShotId;
        live.emplace(shot.Serial, id);
        projectiles.push_back({id, shot.Position, shot.Velocity});
    }
    ShotIds = std::move(live);
    return CinemaFrame::Capture(*Arena.Player, projectiles, cues, Camera.AimYaw, Camera.AimPitch);
}

void CinemaSession::StartRecording()
{
    ResetActive();
    Enter(CinemaModes::Recording);
    Active().Frames.push_back(Capture({}));
    Dirty = true;
}

void CinemaSession::Seek(double t, bool audible, double now)
{
    const double duration = Project.Duration();
    t = std::clamp(t, 0.0, duration);
    if (t < Cursor) ResetVisuals();
    const std::vector<Track*> tracks = MatchTracks();
    const auto reaches = [&] { return Cursor + Tick <= t + 1e-8; };
    const std::int64_t seen = SeenBy(t);
    try {
        // An audible seek plays the sounds of the ticks on its way.
        if (!audible) Resume(t, tracks);
        while (reaches()) {
            // On the tick grid, so that the last frame of a take is met exactly.
            Cursor = (std::nearbyint(Cursor * 60.0) + 1.0) / 60.0;
            const auto tick = static_cast<std::int64_t>(std::nearbyint(Cursor * 60.0));
            const bool drawn = !reaches();
            for (std::size_t a = 0; a < Project.Actors.size(); ++a) {
                const CinemaActor& actor = Project.Actors[a];
                if (!actor.Visible || actor.Frames.empty())
                    tracks[a]->Straight = false;
                else
                    ReplayTick(actor, *tracks[a], tick, audible, now, drawn, seen);
            }
        }
    } catch (...) {
        // Visuals left halfway through a seek are no seek's, and particles only aged on its way
        // would show: the next seek starts over.
        ResetVisuals();
        throw;
    }
    Time = t;
    for (const CinemaActor& actor : Project.Actors) {
        if (const std::optional<CinemaFrame> frame = actor.Sample(t)) frame->Apply(*ViewOf(actor).Vehicle);
        if (!audible && ViewOf(actor).Audio) ViewOf(actor).Audio->Stop();
    }
}

std::int64_t CinemaSession::SeenBy(double t)
{
    // A seek to t ends on the first tick from which one more would pass t: never before this one.
    return static_cast<std::int64_t>(std::floor(t * 60.0)) - 1;
}

void CinemaSession::ReplayTick(const CinemaActor& actor, Track& track, std::int64_t tick, bool audible, double now,
                               bool drawn, std::int64_t seen)
{
    const double cursor = static_cast<double>(tick) / 60.0;
    const std::size_t i = FrameIndex(cursor, actor.Frames.size());
    // Past its take an actor holds a sampled frame; within it the recorded one is read in place.
    const std::optional<CinemaFrame> held = cursor <= actor.Duration() ? std::nullopt : actor.Sample(cursor);
    const CinemaFrame& frame = held ? *held : actor.Frames[i];
    if (!held) ReadAhead(actor.Frames, i);
    // The actor's view, as the seek matched it at its start.
    CinemaActorView& view = *track.View;
    Vehicle& car = *view.Vehicle;
    // Nothing reads the car's angles on a tick that is neither drawn nor heard.
    if (drawn || audible) {
        if (track.Heading) {
            car.Orientation = *track.Heading;
            car.SyncOrientation();
            track.Heading.reset();
        }
        frame.Apply(car);
    } else {
        frame.Place(car);
        if (Vehicle::HasHeading(car.Orientation)) track.Heading = car.Orientation;
    }
    track.Take(actor, tick);
    // Nothing looks at the particles before the seek ends or the next checkpoint is laid.
    const std::int64_t checkpoint = (tick + CheckpointTicks - 1) / CheckpointTicks * CheckpointTicks;
    VisualStep(view, actor, frame, audible, now, static_cast<std::size_t>(tick) == i, drawn,
               std::min(seen, checkpoint) - tick);
    if (track.Straight && tick > 0 && tick % CheckpointTicks == 0 && !track.Kept.contains(tick))
        track.Kept.emplace(tick, Checkpoint{view.Effects->Save(), view.Motion});
}

void CinemaSession::VisualStep(CinemaActorView& view, const CinemaActor& actor, const CinemaFrame& frame, bool audible,
                               double now, bool cuesFire, bool drawn, std::int64_t unseen)
{
    ++visualSteps_;
    CatalogEffects& effects = *view.Effects;
    const Vehicle& car = *view.Vehicle;
    const auto tick = static_cast<float>(Tick);
    if (drawn)
        effects.Step(tick);
    else
        effects.Advance(tick, unseen);
    view.Motion.Step(tick, car, effects, Project.Map ? std::string_view(*Project.Map) : std::string_view("practice"),
                     drawn || unseen <= 0);
    if (actor.Visible && !car.Disabled && car.Boosting)
        effects.Boost(effects.NitroSocket(car, *view.Data), car.Orientation, effects.Design().VisualScale(), tick);
    for (const CinemaProjectile& projectile : *frame.Shots) effects.Smoke(projectile.Position, false, tick);
    if (cuesFire) {
        for (const CinemaCue& cue : *frame.Cues) {
            if (cue.Kind == FeedbackKind::Explosion) {
                effects.Elimination(cue.Position);
            } else if (cue.Kind == FeedbackKind::Fire || cue.Kind == FeedbackKind::Impact ||
                       cue.Kind == FeedbackKind::BodyImpact) {
                effects.Burst(cue.Position, effects.Design().Accent(), BurstParticles, BurstSize);
            }
            if (audible) view.Feedback.Enqueue({cue.Kind, cue.Position, false, &car, std::string(), cue.Gain});
        }
    }
    if (audible && view.Audio) {
        const CinemaPose pose = Pose();
        view.Audio->Update(view.Feedback, car, true, RightOf(pose), now, true, false, pose.Position);
    }
}

} // namespace kitmoor

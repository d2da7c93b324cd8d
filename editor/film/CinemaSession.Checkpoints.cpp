#include "editor/film/CinemaSession.h"

#include "core/Vehicle.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kitmoor {

namespace {

// Checking the takes against what was read costs more than replaying a few ticks.
constexpr std::int64_t ShortestJump = 60;

bool Same(const CinemaFrame& a, const CinemaFrame& b)
{
    // Frames share their immutable parts, and what was read is kept alive: the same pointers mean the same frame.
    return a.State == b.State && a.Shots == b.Shots && a.Cues == b.Cues;
}

std::array<std::uint32_t, 6> CarOf(const Vehicle& car)
{
    return {std::bit_cast<std::uint32_t>(car.LateralSpeed),       std::bit_cast<std::uint32_t>(car.ColliderWidth),
            std::bit_cast<std::uint32_t>(car.ColliderLength),     std::bit_cast<std::uint32_t>(car.ColliderOffset.X),
            std::bit_cast<std::uint32_t>(car.ColliderOffset.Y), std::bit_cast<std::uint32_t>(car.ColliderOffset.Z)};
}

} // namespace

void CinemaSession::Track::Forget(std::size_t tick)
{
    Kept.erase(Kept.lower_bound(static_cast<std::int64_t>(tick)), Kept.end());
    if (tick < Read.size()) Read.erase(Read.begin() + static_cast<std::ptrdiff_t>(tick), Read.end());
    End = 0;
}

void CinemaSession::Track::Take(const CinemaActor& actor, std::int64_t tick)
{
    if (!Straight) return;
    const auto k = static_cast<std::size_t>(tick);
    const std::size_t frames = actor.Frames.size();
    if (k < frames) {
        if (k < Read.size() && Same(Read[k], actor.Frames[k])) return;
        if (k > Read.size()) {
            Straight = false;
            return;
        }
        // A replay mostly reads one frame past what was read, with nothing kept from there on: then
        // there is nothing to forget.
        if (k < Read.size() || End != 0 || (!Kept.empty() && Kept.rbegin()->first >= tick)) Forget(k);
        if (Read.empty()) Read.reserve(frames);
        Read.push_back(actor.Frames[k]);
        return;
    }
    // Past the take the car is held at its last frame: what counts is where the take ends.
    if (End == frames && Read.size() == frames) return;
    if (k != frames || Read.size() < frames) {
        Straight = false;
        return;
    }
    Forget(frames);
    End = frames;
}

std::vector<CinemaSession::Track*> CinemaSession::MatchTracks()
{
    std::erase_if(tracks_, [&](const auto& track) { return !Views.contains(track.first); });
    const std::string map = Project.Map ? *Project.Map : std::string("practice");
    std::vector<Track*> tracks;
    tracks.reserve(Project.Actors.size());
    for (const CinemaActor& actor : Project.Actors) {
        CinemaActorView& view = ViewOf(actor);
        Track& track = tracks_[*actor.Id];
        const std::array<std::uint32_t, 6> car = CarOf(*view.Vehicle);
        if (track.View != &view || track.Data != view.Data || track.Map != map || track.Car != car) {
            track = Track{};
            track.Data = view.Data;
            track.View = &view;
            track.Map = map;
            track.Car = car;
            // Reset visuals are the same whatever the take, the view or the car.
            track.Straight = Cursor < 0.0;
        }
        // Two actors on one view step it twice a tick.
        if (std::find(tracks.begin(), tracks.end(), &track) != tracks.end()) track.Straight = false;
        tracks.push_back(&track);
    }
    return tracks;
}

void CinemaSession::Resume(double t, const std::vector<Track*>& tracks)
{
    const auto reaches = [&](std::int64_t tick) { return static_cast<double>(tick) / 60.0 + Tick <= t + 1e-8; };
    const auto at = static_cast<std::int64_t>(std::nearbyint(Cursor * 60.0));
    std::int64_t last = (static_cast<std::int64_t>(t * 60.0) / CheckpointTicks + 1) * CheckpointTicks;
    while (last > at && !reaches(last)) last -= CheckpointTicks;
    if (last - at < ShortestJump) return;

    // Actors never meet in their visuals: each starts from its own latest checkpoint, or from where
    // it stands, and catches up alone with the one that starts latest.
    std::vector<std::int64_t> starts(Project.Actors.size(), at);
    bool straight = true;
    for (std::size_t a = 0; a < Project.Actors.size(); ++a) {
        const CinemaActor& actor = Project.Actors[a];
        if (!actor.Visible || actor.Frames.empty()) continue;
        Track& track = *tracks[a];
        // Whatever no longer matches the take goes, and with it the visuals that were built on it.
        const std::size_t frames = actor.Frames.size();
        const std::size_t shared = std::min(track.Read.size(), frames);
        std::size_t same = 0;
        while (same < shared && Same(track.Read[same], actor.Frames[same])) ++same;
        if (same < track.Read.size()) {
            if (at >= static_cast<std::int64_t>(same)) track.Straight = false;
            track.Forget(same);
        } else if (track.End != 0 && track.End != frames) {
            if (at >= static_cast<std::int64_t>(track.End)) track.Straight = false;
            track.Forget(track.End);
        }
        if (!track.Straight) {
            straight = false;
            continue;
        }
        for (auto kept = track.Kept.upper_bound(last); kept != track.Kept.begin();) {
            --kept;
            if (kept->first <= at) break;
            if (static_cast<std::size_t>(kept->first) < track.Read.size() || track.End == frames) {
                starts[a] = kept->first;
                break;
            }
        }
    }
    // Straight visuals lay their checkpoints as they go: each actor then goes all the way alone,
    // its particles and frames staying in cache, and only the ticks past the last one are stepped together.
    const std::int64_t start = straight ? last : *std::max_element(starts.begin(), starts.end());
    if (start == at) return;
    const std::int64_t seen = SeenBy(t);

    for (std::size_t a = 0; a < Project.Actors.size(); ++a) {
        const CinemaActor& actor = Project.Actors[a];
        Track& track = *tracks[a];
        if (!actor.Visible || actor.Frames.empty()) {
            track.Straight = false;
            continue;
        }
        if (starts[a] > at) {
            const Checkpoint& kept = track.Kept.at(starts[a]);
            CinemaActorView& view = ViewOf(actor);
            view.Effects->Restore(kept.Effects);
            // The counters tell what the motion did, not where the film is.
            const int puffs = view.Motion.DustPuffs;
            const int landings = view.Motion.Landings;
            view.Motion = kept.Motion;
            view.Motion.DustPuffs = puffs;
            view.Motion.Landings = landings;
        }
        // Not the last tick of the seek: that one is stepped with every actor, and drawn.
        for (std::int64_t tick = starts[a] + 1; tick <= start; ++tick)
            ReplayTick(actor, track, tick, false, 0.0, false, seen);
    }
    Cursor = static_cast<double>(start) / 60.0;
}

std::size_t CinemaSession::CheckpointBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [id, track] : tracks_) {
        bytes += sizeof(Track) + track.Read.capacity() * sizeof(CinemaFrame);
        for (const auto& [tick, kept] : track.Kept)
            bytes += sizeof(tick) + 4 * sizeof(void*) + sizeof(VehicleMotion) + kept.Effects.Bytes();
    }
    return bytes;
}

} // namespace kitmoor

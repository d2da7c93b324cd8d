#pragma once

#include "core/Vehicle.h"
#include "editor/film/CinemaProject.h"

#include <cmath>
#include <vector>

namespace kitmoor::testing {

inline GarageSelection FilmLoadout() { return {"car", "wheel", "cannon", "stone", "shot", "nitro", "explosion", "engine"}; }

// Frame i of a take: at x = i/60 turning slowly about Y, one projectile and one cue, or as many as
// given, spread along the car's way.
inline CinemaFrame FilmFrame(int i, int shotCount = 1, int cueCount = 1)
{
    Vehicle car;
    car.Position = {static_cast<float>(i) / 60.0f, 1.0f, 0.0f};
    const float h = static_cast<float>(i) / 120.0f * 0.5f;
    car.Orientation = {0.0f, std::sin(h), 0.0f, std::cos(h)};
    car.Velocity = {1.0f, 0.0f, 0.0f};
    std::vector<CinemaProjectile> shots;
    for (int s = 0; s < shotCount; ++s) {
        const float n = static_cast<float>(s);
        shots.push_back({1 + s, {car.Position.X + n * 0.37f, 2.0f, n * 0.19f}, {1.0f, 0.0f, 0.0f}});
    }
    std::vector<CinemaCue> cues;
    for (int c = 0; c < cueCount; ++c) {
        const float n = static_cast<float>(c);
        cues.push_back({static_cast<FeedbackKind>(c % (static_cast<int>(FeedbackKind::BodyImpact) + 1)),
                        {car.Position.X, car.Position.Y + n * 0.13f, car.Position.Z}, 1.0f - n * 0.031f});
    }
    return CinemaFrame::Capture(car, shots, cues, 0.1f, 0.2f);
}

// A valid project with one actor of `frames` frames (2 s for 121), one fixed camera with one key
// and one segment.
inline CinemaProject FilmProject(int frames = 121)
{
    CinemaProject project;
    CinemaActor actor(FilmLoadout());
    for (int i = 0; i < frames; ++i) actor.Frames.push_back(FilmFrame(i));
    CinemaCamera camera;
    camera.Actor = actor.Id;
    camera.Type = "fixed";
    camera.Fixed = {{0.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, 58.0f};
    CinemaKey key;
    key.At = 1.0;
    key.Easing = "linear";
    key.Pose = {{2.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, 62.0f};
    camera.Keys.push_back(key);
    CinemaTime time;
    time.Start = 0.5;
    time.End = 1.5;
    project.Actors.push_back(std::move(actor));
    project.Cameras.push_back(std::move(camera));
    project.Times.push_back(time);
    return project;
}

} // namespace kitmoor::testing

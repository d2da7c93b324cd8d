#pragma once

#include "core/Vehicle.h"
#include "editor/film/CinemaProject.h"

#include <cmath>

namespace kitmoor::testing {

inline GarageSelection FilmLoadout() { return {"car", "wheel", "cannon", "stone", "shot", "nitro", "explosion", "engine"}; }

// Frame i of a take: at x = i/60 turning slowly about Y, one projectile and one cue.
inline CinemaFrame FilmFrame(int i)
{
    Vehicle car;
    car.Position = {static_cast<float>(i) / 60.0f, 1.0f, 0.0f};
    const float h = static_cast<float>(i) / 120.0f * 0.5f;
    car.Orientation = {0.0f, std::sin(h), 0.0f, std::cos(h)};
    car.Velocity = {1.0f, 0.0f, 0.0f};
    const CinemaProjectile shot{1, {car.Position.X, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const CinemaCue cue{FeedbackKind::Fire, car.Position, 1.0f};
    return CinemaFrame::Capture(car, {&shot, 1}, {&cue, 1}, 0.1f, 0.2f);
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

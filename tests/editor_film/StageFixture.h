#pragma once

#include "core/Vehicle.h"
#include "editor/film/CinemaSession.h"
#include "editor/film/CinemaViewFactory.h"
#include "editor/vehicle/DriveLoadout.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CatalogData.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

inline std::filesystem::path ShippedRuntime() { return KITMOOR_FILM_RUNTIME_DIR; }

// The film loadout composition over a car workspace; `refuse` makes every composition fail.
inline CinemaSession::ComposeFunction FilmCompose(const EditorWorkspace& workspace, const bool* refuse = nullptr)
{
    return [&workspace, refuse](const GarageSelection& loadout) {
        if (refuse != nullptr && *refuse) throw IoError("Composición rechazada.");
        return DriveLoadout::ComposeTake(workspace, loadout);
    };
}

// One recorded tick of a car moving along +x at `speed` from `start`, optionally boosting, with the
// given projectiles and cues.
inline CinemaFrame StageFrame(int i, Vector3 start, std::vector<CinemaProjectile> shots = {},
                              std::vector<CinemaCue> cues = {}, bool boosting = false, bool disabled = false)
{
    Vehicle car;
    car.Position = start + Vector3(static_cast<float>(i) * 0.1f, 0.0f, 0.0f);
    car.Velocity = {6.0f, 0.0f, 0.0f};
    car.ForwardSpeed = 6.0f;
    car.Boosting = boosting;
    car.Disabled = disabled;
    car.Grounded = true;
    return CinemaFrame::Capture(car, shots, cues, 0.1f, 0.05f);
}

// A take of `frames` ticks: boosting, a projectile in flight on most ticks, an explosion cue at
// each of `explosions`.
inline std::vector<CinemaFrame> StageTake(int frames, Vector3 start, const std::vector<int>& explosions = {})
{
    std::vector<CinemaFrame> take;
    for (int i = 0; i < frames; ++i) {
        std::vector<CinemaProjectile> shots;
        if (i % 40 < 30) {
            const float age = static_cast<float>(i % 40) / 60.0f;
            shots.push_back({1 + i / 40, start + Vector3(age * 28.0f, 0.6f, -1.0f), {28.0f, 0.0f, 0.0f}});
        }
        std::vector<CinemaCue> cues;
        for (int at : explosions)
            if (at == i) cues.push_back({FeedbackKind::Explosion, start, 1.0f});
        take.push_back(StageFrame(i, start, std::move(shots), std::move(cues), i % 3 != 0));
    }
    return take;
}

// The recording stage over the shipped content and a temporary car workspace, headless.
class StageTest : public ::testing::Test {
protected:
    StageTest()
    {
        CatalogData::SetDefaultPathForTesting(ShippedRuntime());
        workspace = std::make_unique<EditorWorkspace>(folder / "workspace", true);
    }

    ~StageTest() override { CatalogData::SetDefaultPathForTesting(std::nullopt); }

    GarageSelection Loadout() const { return workspace->Catalog().Default(); }

    std::unique_ptr<CinemaSession> NewStage()
    {
        return std::make_unique<CinemaSession>(views, FilmCompose(*workspace, &refuse), Loadout());
    }

    CinemaSession& Stage()
    {
        if (!stage) stage = NewStage();
        return *stage;
    }

    // A project on `map` with one actor per take, each actor of the stage's loadout.
    CinemaProject Project(const std::vector<int>& takes, const std::string& map = "living") const
    {
        CinemaProject project;
        project.Map = map;
        for (std::size_t a = 0; a < takes.size(); ++a) {
            CinemaActor actor(Loadout());
            actor.Name = "ACTOR 0" + std::to_string(a + 1);
            actor.Frames = StageTake(takes[a], Vector3(-6.0f + 3.0f * static_cast<float>(a), 0.0f, 4.0f));
            project.Actors.push_back(std::move(actor));
        }
        return project;
    }

    // Steps with neutral input.
    static void Run(CinemaSession& stage, int steps, float dt = 1.0f / 60.0f)
    {
        Controls idle;
        for (int i = 0; i < steps; ++i) stage.Step(idle, dt, 0.0, false);
    }

    // Through the countdown into recording.
    static void Countdown(CinemaSession& stage)
    {
        Controls idle;
        for (int i = 0; i < 400 && stage.Mode == CinemaModes::Countdown; ++i) stage.Step(idle, 1.0f / 60.0f, 0.0, false);
    }

    TempFolder folder;
    std::unique_ptr<EditorWorkspace> workspace;
    HeadlessCinemaViews views;
    bool refuse = false;
    std::unique_ptr<CinemaSession> stage;
};

} // namespace kitmoor::testing

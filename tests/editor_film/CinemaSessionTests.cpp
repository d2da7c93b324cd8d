#include "editor/film/CinemaSession.h"
#include "shared/render/CatalogEffects.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/editor_film/StageFixture.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

constexpr float Frame = 1.0f / 60.0f;

std::string Compact(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

bool HasCue(const CinemaFrame& frame, FeedbackKind kind)
{
    return std::any_of(frame.Cues->begin(), frame.Cues->end(), [&](const CinemaCue& cue) { return cue.Kind == kind; });
}

std::vector<const Shot*> Replayed(const Arena& arena)
{
    std::vector<const Shot*> shots;
    for (const Shot& shot : arena.Shots)
        if (shot.Owner != arena.Player) shots.push_back(&shot);
    return shots;
}

TEST(ShotSerialTest, EveryFiredShotGetsTheNextSerial)
{
    Arena arena;
    arena.Reset();
    arena.Player->FireCharges = 3;
    ASSERT_TRUE(arena.Fire(arena.Player, {0.0f, 0.0f, -1.0f}));
    ASSERT_TRUE(arena.Fire(arena.Player, {0.0f, 0.0f, -1.0f}));
    ASSERT_EQ(arena.Shots.size(), 2u);
    EXPECT_EQ(arena.Shots[0].Serial, 1u);
    EXPECT_EQ(arena.Shots[1].Serial, 2u);
    EXPECT_EQ(arena.LastShotSerial, 2u);
    arena.Reset();
    ASSERT_TRUE(arena.Fire(arena.Player, {0.0f, 0.0f, -1.0f}));
    EXPECT_EQ(arena.Shots[0].Serial, 3u);
}

TEST_F(StageTest, ANewStageReviewsOneEmptyActorOnTheLivingRoom)
{
    CinemaSession& stage = Stage();
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
    ASSERT_EQ(stage.Project.Actors.size(), 1u);
    EXPECT_EQ(stage.Project.Actors[0].Loadout, Loadout());
    EXPECT_EQ(stage.ActiveId, stage.Project.Actors[0].Id);
    EXPECT_EQ(stage.Views.size(), 1u);
    EXPECT_EQ(stage.Arena.MapId(), "living");
    EXPECT_EQ(stage.Arena.Player, stage.Views.begin()->second->Vehicle);
    EXPECT_FALSE(stage.Dirty);
    EXPECT_DOUBLE_EQ(stage.Cursor, 0.0);
    // After the reset nothing stands in the arena but the driven car, and the crate never comes.
    EXPECT_TRUE(stage.Arena.Targets.empty());
    EXPECT_EQ(stage.Arena.CrateCooldown, std::numeric_limits<float>::max());
    EXPECT_TRUE(stage.Arena.Endless);
}

TEST_F(StageTest, RecordingCountsDownThenStopsByItselfAtTheLimit)
{
    CinemaSession& stage = Stage();
    stage.Project.MaxSeconds = 5;
    stage.Record();
    EXPECT_EQ(stage.Mode, CinemaModes::Countdown);
    const Vector3 start = stage.Arena.Player->Position;
    Controls held;
    held.Throttle = 1.0f;
    held.Fire = true;
    held.Jump = true;
    int steps = 0;
    while (stage.Mode == CinemaModes::Countdown && steps < 400) {
        stage.Step(held, Frame, 0.0, false);
        ++steps;
        if (stage.Mode != CinemaModes::Countdown) break;
        ASSERT_EQ(stage.Arena.Player->Position, start);
        ASSERT_FALSE(stage.FireLatch || stage.JumpLatch);
        ASSERT_EQ(stage.Arena.Elapsed, 0.0f);
    }
    EXPECT_NEAR(steps, 180, 1);
    ASSERT_EQ(stage.Mode, CinemaModes::Recording);
    EXPECT_EQ(stage.Active().Frames.size(), 1u);
    held = Controls();
    held.Throttle = 1.0f;
    for (int i = 0; i < 400 && stage.Mode == CinemaModes::Recording; ++i) stage.Step(held, Frame, 0.0, false);
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
    EXPECT_EQ(stage.Active().Frames.size(), 301u);
    EXPECT_TRUE(stage.Dirty);
    EXPECT_NE(stage.Arena.Player->Position, start);
}

TEST_F(StageTest, ATapShorterThanATickReachesTheNextTick)
{
    for (const bool fire : {true, false}) {
        SCOPED_TRACE(fire ? "fire" : "jump");
        CinemaSession& stage = Stage();
        stage.Rerecord();
        stage.Record();
        Countdown(stage);
        ASSERT_EQ(stage.Mode, CinemaModes::Recording);
        Run(stage, 5);
        const std::size_t frames = stage.Active().Frames.size();
        Controls tap;
        (fire ? tap.Fire : tap.Jump) = true;
        stage.Step(tap, 0.004f, 0.0, false);
        ASSERT_EQ(stage.Active().Frames.size(), frames);
        Run(stage, 1);
        ASSERT_EQ(stage.Active().Frames.size(), frames + 1);
        const CinemaFrame& captured = stage.Active().Frames.back();
        if (fire) {
            EXPECT_EQ(captured.Shots->size(), 1u);
            EXPECT_TRUE(HasCue(captured, FeedbackKind::Fire));
        } else {
            EXPECT_GT((*captured.State)[CinemaState::VelocityY], 0.0f);
            EXPECT_TRUE(HasCue(captured, FeedbackKind::Jump));
        }
        stage.Stop();
    }
}

TEST_F(StageTest, OneLongFrameRunsAtMostSixTicks)
{
    CinemaSession& stage = Stage();
    stage.Rehearse();
    Run(stage, 1, 0.5f);
    EXPECT_NEAR(stage.Time, 6.0 / 60.0, 1e-9);
    EXPECT_NEAR(stage.Arena.Elapsed, 0.1f, 1e-5f);
}

TEST_F(StageTest, AddActorPlacesEachNewActorBesideTheFirstUpToEight)
{
    CinemaSession& stage = Stage();
    const Vector3 first = stage.Arena.Player->Position;
    for (int i = 0; i < 7; ++i) stage.AddActor();
    EXPECT_EQ(stage.Project.Actors.size(), 8u);
    EXPECT_EQ(stage.Active().Name, "ACTOR 08");
    EXPECT_EQ(stage.Project.Actors[1].Name, "ACTOR 02");
    EXPECT_EQ(stage.Mode, CinemaModes::Rehearse);
    EXPECT_EQ(stage.Views.size(), 8u);
    EXPECT_TRUE(stage.Dirty);
    const Vector3 offset = stage.Arena.Player->Position - first;
    EXPECT_NEAR(offset.X, 8.4f, 1e-4f);
    EXPECT_NEAR(offset.Y, 0.0f, 1e-4f);
    EXPECT_NEAR(offset.Z, 4.2f, 1e-4f);
    EXPECT_EQ(stage.Arena.Player, stage.Views.at(stage.ActiveId)->Vehicle);

    const std::string before = Compact(stage.Project);
    EXPECT_EQ(MessageOf<IoError>([&] { stage.AddActor(); }), "Máximo 8 actores por proyecto.");
    EXPECT_EQ(Compact(stage.Project), before);
    EXPECT_EQ(stage.Mode, CinemaModes::Rehearse);
}

struct GuardCase {
    const char* Name;
    // Takes of the loaded project; none loads no project at all.
    std::vector<int> Takes;
    std::function<void(CinemaSession&)> Action;
    std::string Message;
};

class StageGuardTest : public StageTest, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(StageGuardTest, RefusesWithItsMessageAndChangesNothing)
{
    const GuardCase& c = GetParam();
    CinemaSession& stage = Stage();
    stage.Load(Project(c.Takes));
    stage.Dirty = false;
    const std::string before = Compact(stage.Project);
    const std::string mode = stage.Mode;
    const std::string active = stage.ActiveId;
    std::string message;
    try {
        c.Action(stage);
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(Compact(stage.Project), before);
    EXPECT_EQ(stage.Mode, mode);
    EXPECT_EQ(stage.ActiveId, active);
    EXPECT_FALSE(stage.Dirty);
}

INSTANTIATE_TEST_SUITE_P(
    Guards, StageGuardTest,
    ::testing::Values(
        GuardCase{"EquipTaken", {121}, [](CinemaSession& s) { s.Equip(s.Active().Loadout); },
                  "Regrabá el actor antes de cambiar su equipamiento."},
        GuardCase{"MapTaken", {1, 121}, [](CinemaSession& s) { s.Map("garden"); },
                  "El mapa pertenece a toda la escena. Creá un proyecto nuevo para cambiarlo después de grabar."},
        GuardCase{"NinthActor", {0, 0, 0, 0, 0, 0, 0, 0}, [](CinemaSession& s) { s.AddActor(); },
                  "Máximo 8 actores por proyecto."},
        GuardCase{"LastActor", {121}, [](CinemaSession& s) { s.DeleteActor(); }, "Conservá al menos un actor."},
        GuardCase{"RehearseTaken", {121}, [](CinemaSession& s) { s.Rehearse(); },
                  "Usá Regrabar para reemplazar una toma existente."},
        GuardCase{"RecordTaken", {121}, [](CinemaSession& s) { s.Record(); },
                  "Usá Regrabar antes de reemplazar una toma."},
        GuardCase{"PlayWithoutTake", {0, 0}, [](CinemaSession& s) { s.Play(); }, "Grabá una toma primero."},
        GuardCase{"PlayWithOneFrame", {1}, [](CinemaSession& s) { s.Play(); }, "Grabá una toma primero."},
        GuardCase{"LoadWithoutActors", {121}, [](CinemaSession& s) { s.Load(CinemaProject()); },
                  "El proyecto debe tener al menos un actor."},
        GuardCase{"SelectUnknown", {121, 0}, [](CinemaSession& s) { s.Select("actor-nadie"); },
                  "No hay ningún actor actor-nadie en este proyecto."}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.Name); });


TEST_F(StageTest, ALiveShotKeepsItsIdAndEachTakeCountsFromOne)
{
    CinemaSession& stage = Stage();
    Controls fire;
    fire.Fire = true;
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        if (take == 1) stage.Rerecord();
        stage.Record();
        Countdown(stage);
        stage.Step(fire, Frame, 0.0, false);
        Run(stage, 20);
        stage.Step(fire, Frame, 0.0, false);
        Run(stage, 20);
        stage.Stop();
        // Each id over one unbroken run of ticks: its whole flight.
        std::vector<int> firstSeen;
        std::map<int, std::pair<std::size_t, std::size_t>> flights;
        std::map<int, std::size_t> ticks;
        const std::vector<CinemaFrame>& frames = stage.Active().Frames;
        for (std::size_t i = 0; i < frames.size(); ++i)
            for (const CinemaProjectile& shot : *frames[i].Shots) {
                if (ticks[shot.Id]++ == 0) {
                    firstSeen.push_back(shot.Id);
                    flights[shot.Id].first = i;
                }
                flights[shot.Id].second = i;
            }
        ASSERT_EQ(firstSeen, (std::vector<int>{1, 2}));
        for (const auto& [id, flight] : flights) {
            EXPECT_GT(ticks[id], 5u);
            EXPECT_EQ(flight.second - flight.first + 1, ticks[id]);
        }
    }
}

TEST_F(StageTest, AnotherTakeReplaysAsATargetAndItsShotsForOneTickEach)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121});
    // A disabled stretch: no target then.
    for (int i = 60; i < 70; ++i) {
        CinemaActor& actor = project.Actors[0];
        std::vector<float> state = *actor.Frames[i].State;
        state[CinemaState::Disabled] = 1.0f;
        actor.Frames[i] = CinemaFrame(std::move(state), *actor.Frames[i].Shots, *actor.Frames[i].Cues);
    }
    stage.Load(project);
    stage.AddActor();
    const CinemaActor& replayed = stage.Project.Actors[0];
    const std::shared_ptr<Vehicle> car = stage.Views.at(*replayed.Id)->Vehicle;
    int ticks = 0;
    stage.BeforeArenaStep = [&](const Arena& arena) {
        const double next = stage.Time + CinemaSession::Tick;
        const bool disabled = (*replayed.Sample(next)->State)[CinemaState::Disabled] > 0.0f;
        if (disabled) {
            EXPECT_TRUE(arena.Targets.empty());
        } else {
            ASSERT_EQ(arena.Targets.size(), 1u);
            EXPECT_EQ(arena.Targets[0]->Vehicle, car);
            EXPECT_TRUE(arena.Targets[0]->Stationary);
            EXPECT_EQ(arena.Targets[0]->Health, 100);
        }
        const std::optional<CinemaFrame> previous = replayed.Sample(next - CinemaSession::Tick);
        const std::vector<CinemaProjectile>& recorded = *previous->Shots;
        const std::vector<const Shot*> shots = Replayed(arena);
        ASSERT_EQ(shots.size(), recorded.size());
        for (std::size_t i = 0; i < shots.size(); ++i) {
            EXPECT_EQ(shots[i]->Owner, car);
            EXPECT_EQ(shots[i]->Life, 1.0f / 60.0f);
            EXPECT_EQ(shots[i]->Position, recorded[i].Position);
            EXPECT_EQ(shots[i]->Velocity, recorded[i].Velocity);
        }
        ++ticks;
    };
    Run(stage, 100);
    EXPECT_EQ(ticks, 100);
    EXPECT_TRUE(Replayed(stage.Arena).empty());
}

TEST_F(StageTest, ARecordedShotThroughTheDrivenCarsStartHitsIt)
{
    CinemaSession& stage = Stage();
    stage.Load(Project({121}));
    stage.AddActor();
    const Vector3 start = stage.Arena.Player->Position;
    CinemaActor& shooter = stage.Project.Actors[0];
    for (std::size_t i = 0; i < shooter.Frames.size(); ++i) {
        const CinemaProjectile shot{1, start + Vector3(-0.25f, 0.4f, 0.0f), {30.0f, 0.0f, 0.0f}};
        shooter.Frames[i] = StageFrame(0, {-15.0f, 0.0f, -15.0f}, {shot});
    }
    Run(stage, 1);
    EXPECT_LT(stage.Arena.Player->Health, 100);
}

TEST_F(StageTest, AHiddenActorNeitherReplaysNorMoves)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121});
    project.Actors[0].Visible = false;
    stage.Load(project);
    stage.AddActor();
    const std::shared_ptr<Vehicle> car = stage.Views.at(*stage.Project.Actors[0].Id)->Vehicle;
    const Vector3 parked = car->Position;
    const std::int64_t visuals = stage.VisualSteps();
    stage.BeforeArenaStep = [&](const Arena& arena) {
        EXPECT_TRUE(arena.Targets.empty());
        EXPECT_TRUE(Replayed(arena).empty());
    };
    Run(stage, 30);
    EXPECT_EQ(car->Position, parked);
    // Only the driven actor advanced its visuals.
    EXPECT_EQ(stage.VisualSteps() - visuals, 30);
}

} // namespace
} // namespace kitmoor::testing

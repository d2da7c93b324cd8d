/*
 * Exercises a film stage from the outside: most tests load a project or record a take, drive the
 * stage with Step, Seek or an edit, then read its public state. Tests of refused or failed actions
 * take a compact JSON copy of the project first, and often the mode or the addresses of the views,
 * and require them unchanged afterwards. Replay tests look into the arena through the
 * BeforeArenaStep hook, while seek tests compare particles and cars with those of a second, fresh
 * stage. Film time runs at 60 ticks a second and a take holds its opening frame too, so 121 frames
 * last two seconds.
 */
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

// One Step of this length runs about one tick, so loop counts read as tick counts. Repeated sums
// of it are rounded, which is why the tests that count steps allow a small slack.
constexpr float Frame = 1.0f / 60.0f;

// Two projects count as unchanged when these strings match, so a member that Json leaves out is
// not covered by the comparison.
std::string Compact(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

bool HasCue(const CinemaFrame& frame, FeedbackKind kind)
{
    return std::any_of(frame.Cues->begin(), frame.Cues->end(), [&](const CinemaCue& cue) { return cue.Kind == kind; });
}

// The pointers lead into arena.Shots and hold only until that list changes, so use them at once
// and do not keep them across a tick.
std::vector<const Shot*> Replayed(const Arena& arena)
{
    std::vector<const Shot*> shots;
    for (const Shot& shot : arena.Shots)
        if (shot.Owner != arena.Player) shots.push_back(&shot);
    return shots;
}

// The serial counter belongs to the arena and outlives Reset, while the list of shots does not:
// after serials 1 and 2 and a Reset, the next shot is alone in the list and carries 3.
TEST(ShotSerialTest, EveryFiredShotGetsTheNextSerial)
{
    Arena arena;
    arena.Reset();
    // Two shots leave with no tick between them, so the charges have to be there beforehand.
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

// Pins the starting state that the other tests build on: one actor without a take, whose car is
// the arena's player, and a project that does not yet count as changed.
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

// The countdown takes about 180 steps, three seconds, and ignores the held controls. Recording
// then ends by itself: MaxSeconds of 5 gives 300 ticks, and with the frame taken at the start the
// take has 301.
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
        // The step that ends the countdown already starts the recording, so the checks below apply
        // only to steps that leave the countdown running.
        if (stage.Mode != CinemaModes::Countdown) break;
        ASSERT_EQ(stage.Arena.Player->Position, start);
        // The latches must stay empty as well, or a button held during the countdown would fire or
        // jump on the first recorded tick.
        ASSERT_FALSE(stage.FireLatch || stage.JumpLatch);
        ASSERT_EQ(stage.Arena.Elapsed, 0.0f);
    }
    EXPECT_NEAR(steps, 180, 1);
    ASSERT_EQ(stage.Mode, CinemaModes::Recording);
    // This frame is the pose at time zero, captured before any recorded tick has run.
    EXPECT_EQ(stage.Active().Frames.size(), 1u);
    // Fire and jump are released here, so the take is driven by the throttle alone.
    held = Controls();
    held.Throttle = 1.0f;
    // The bound of 400 lies above the 300 ticks expected, so a recording that never stopped would
    // fail the checks below instead of hanging the test.
    for (int i = 0; i < 400 && stage.Mode == CinemaModes::Recording; ++i) stage.Step(held, Frame, 0.0, false);
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
    EXPECT_EQ(stage.Active().Frames.size(), 301u);
    EXPECT_TRUE(stage.Dirty);
    EXPECT_NE(stage.Arena.Player->Position, start);
}

// A press that begins and ends between two ticks must not be lost: the stage latches it and hands
// it to the next tick, for fire and for jump alike.
TEST_F(StageTest, ATapShorterThanATickReachesTheNextTick)
{
    for (const bool fire : {true, false}) {
        SCOPED_TRACE(fire ? "fire" : "jump");
        CinemaSession& stage = Stage();
        // Record refuses an actor that already has a take, so each pass empties the take before it
        // starts.
        stage.Rerecord();
        stage.Record();
        Countdown(stage);
        ASSERT_EQ(stage.Mode, CinemaModes::Recording);
        Run(stage, 5);
        const std::size_t frames = stage.Active().Frames.size();
        Controls tap;
        (fire ? tap.Fire : tap.Jump) = true;
        // 0.004 s is less than a tick of about 0.0167 s, so no frame is captured yet. The next
        // call passes no controls, so a shot or jump in its frame can only come from the latch.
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

// Half a second holds 30 ticks, yet one Step runs six of them, so film time and the arena's clock
// both show 0.1 s.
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
    // AddActor makes the new actor the driven one, so this is the distance from the first car to
    // the eighth.
    const Vector3 offset = stage.Arena.Player->Position - first;
    EXPECT_NEAR(offset.X, 8.4f, 1e-4f);
    EXPECT_NEAR(offset.Y, 0.0f, 1e-4f);
    EXPECT_NEAR(offset.Z, 4.2f, 1e-4f);
    EXPECT_EQ(stage.Arena.Player, stage.Views.at(stage.ActiveId)->Vehicle);

    // The ninth actor must be refused before anything is touched, since both the project and the
    // mode are compared after the throw.
    const std::string before = Compact(stage.Project);
    EXPECT_EQ(MessageOf<IoError>([&] { stage.AddActor(); }), "Máximo 8 actores por proyecto.");
    EXPECT_EQ(Compact(stage.Project), before);
    EXPECT_EQ(stage.Mode, CinemaModes::Rehearse);
}

struct GuardCase {
    const char* Name;
    // Takes of the loaded project; none loads no project at all.
    std::vector<int> Takes;
    // Must throw on the loaded stage. An action that returns leaves the message empty, which then
    // differs from the one expected.
    std::function<void(CinemaSession&)> Action;
    std::string Message;
};

class StageGuardTest : public StageTest, public ::testing::WithParamInterface<GuardCase> {};

// Checks the text of the refusal but not the type of the exception, then compares project, mode,
// active actor and the Dirty flag with their values before the action.
TEST_P(StageGuardTest, RefusesWithItsMessageAndChangesNothing)
{
    const GuardCase& c = GetParam();
    CinemaSession& stage = Stage();
    stage.Load(Project(c.Takes));
    // Cleared after Load, so that a true value at the end can only come from the refused action.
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

// The numbers are the frames of each actor: 121 is a take of two seconds and 0 is none. A single
// frame spans no time, so Play refuses it with the same message as an empty actor.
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


// Ids within a take start from 1 again on the second recording, even though the arena's own
// serials carry on over a Reset. The two shots are fired 21 ticks apart, so they have to receive
// two different ids.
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
        // First and last frame index in which each id is seen.
        std::map<int, std::pair<std::size_t, std::size_t>> flights;
        // Number of frames that hold each id. Together with the first and last index it shows
        // gaps: an id seen from frame 4 to frame 30 must be counted 27 times.
        std::map<int, std::size_t> ticks;
        const std::vector<CinemaFrame>& frames = stage.Active().Frames;
        for (std::size_t i = 0; i < frames.size(); ++i)
            for (const CinemaProjectile& shot : *frames[i].Shots) {
                // The count is read before it is raised, so this branch runs once for each id, at
                // its first sight.
                if (ticks[shot.Id]++ == 0) {
                    firstSeen.push_back(shot.Id);
                    flights[shot.Id].first = i;
                }
                flights[shot.Id].second = i;
            }
        ASSERT_EQ(firstSeen, (std::vector<int>{1, 2}));
        for (const auto& [id, flight] : flights) {
            // A shot that was given a new id on every tick would be counted once under each, so a
            // longer count shows that the id stays with the shot.
            EXPECT_GT(ticks[id], 5u);
            EXPECT_EQ(flight.second - flight.first + 1, ticks[id]);
        }
    }
}

// While one actor is driven, the take of the other must stand in the arena as a target and fire
// its recorded shots. The hook sees the arena just before each step, when targets and shots for
// that tick are already in place.
TEST_F(StageTest, AnotherTakeReplaysAsATargetAndItsShotsForOneTickEach)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121});
    // A disabled stretch: no target then.
    for (int i = 60; i < 70; ++i) {
        CinemaActor& actor = project.Actors[0];
        // The state is copied, changed and put into a new frame, which takes the place of the old
        // one with the same shots and cues.
        std::vector<float> state = *actor.Frames[i].State;
        state[CinemaState::Disabled] = 1.0f;
        actor.Frames[i] = CinemaFrame(std::move(state), *actor.Frames[i].Shots, *actor.Frames[i].Cues);
    }
    stage.Load(project);
    stage.AddActor();
    // Taken after AddActor, which grows the list that this reference points into.
    const CinemaActor& replayed = stage.Project.Actors[0];
    const std::shared_ptr<Vehicle> car = stage.Views.at(*replayed.Id)->Vehicle;
    int ticks = 0;
    // A failed ASSERT in here leaves only this lambda, not the test. The tick is then not counted,
    // so the total at the end is wrong too.
    stage.BeforeArenaStep = [&](const Arena& arena) {
        // Time has not moved on yet when the hook runs, so the tick about to be stepped lies one
        // Tick ahead.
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
        // The shots come from the frame one tick before the target's pose: the arena moves them
        // itself during the step, from where they were to where they were recorded next.
        const std::optional<CinemaFrame> previous = replayed.Sample(next - CinemaSession::Tick);
        const std::vector<CinemaProjectile>& recorded = *previous->Shots;
        const std::vector<const Shot*> shots = Replayed(arena);
        ASSERT_EQ(shots.size(), recorded.size());
        for (std::size_t i = 0; i < shots.size(); ++i) {
            EXPECT_EQ(shots[i]->Owner, car);
            // A life of exactly one tick lets a replayed shot expire within its step. The next
            // tick adds it again from its own frame, so copies do not pile up.
            EXPECT_EQ(shots[i]->Life, 1.0f / 60.0f);
            EXPECT_EQ(shots[i]->Position, recorded[i].Position);
            EXPECT_EQ(shots[i]->Velocity, recorded[i].Velocity);
        }
        ++ticks;
    };
    Run(stage, 100);
    // Shows that the hook really ran on every tick; without it, the checks inside could pass by
    // never running.
    EXPECT_EQ(ticks, 100);
    EXPECT_TRUE(Replayed(stage.Arena).empty());
}

// A recorded shot must be able to hurt the driven car, not merely be drawn.
TEST_F(StageTest, ARecordedShotThroughTheDrivenCarsStartHitsIt)
{
    CinemaSession& stage = Stage();
    stage.Load(Project({121}));
    stage.AddActor();
    const Vector3 start = stage.Arena.Player->Position;
    CinemaActor& shooter = stage.Project.Actors[0];
    for (std::size_t i = 0; i < shooter.Frames.size(); ++i) {
        // At 30 units a second the shot covers 0.5 in one tick, so starting 0.25 to the side it
        // passes from -0.25 to +0.25 across the car's start.
        const CinemaProjectile shot{1, start + Vector3(-0.25f, 0.4f, 0.0f), {30.0f, 0.0f, 0.0f}};
        // Every frame holds the shot, so it is there whichever frame the first tick samples. The
        // shooter's own car is set far off, clear of the driven one.
        shooter.Frames[i] = StageFrame(0, {-15.0f, 0.0f, -15.0f}, {shot});
    }
    Run(stage, 1);
    EXPECT_LT(stage.Arena.Player->Health, 100);
}

// A hidden actor gives the arena neither target nor shots, its car stays where it was, and its
// visuals are not stepped.
TEST_F(StageTest, AHiddenActorNeitherReplaysNorMoves)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121});
    project.Actors[0].Visible = false;
    stage.Load(project);
    stage.AddActor();
    const std::shared_ptr<Vehicle> car = stage.Views.at(*stage.Project.Actors[0].Id)->Vehicle;
    const Vector3 parked = car->Position;
    // This counter grows by one for each actor stepped on a tick, so two moving actors would add
    // 60 over the 30 ticks below.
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


// What the visuals of a stage look like: every visible actor's particles and car.
struct Visuals {
    // Particles of all actors share one flat list, so the count of each is kept as well: otherwise
    // 3 and 5 particles could pass for 4 and 4.
    std::vector<int> Counts;
    std::vector<Vector3> Particles;
    std::vector<Vector3> Cars;
    std::vector<Quaternion> Turns;
    double Cursor = 0.0;

    // Compares floats exactly, with no tolerance: a rebuilt stage has to repeat the same
    // arithmetic, not just come close.
    bool operator==(const Visuals&) const = default;
};

// Reads the actors in project order and copies what it reads, so the result stays valid after the
// stage is gone, and two results are comparable only for the same project.
Visuals VisualsOf(const CinemaSession& stage)
{
    Visuals visuals;
    for (const CinemaActor& actor : stage.Project.Actors) {
        const CinemaActorView& view = stage.ViewOf(actor);
        visuals.Counts.push_back(view.Effects->Count());
        for (int i = 0; i < view.Effects->Count(); ++i) visuals.Particles.push_back(view.Effects->Particles()[i].Position);
        visuals.Cars.push_back(view.Vehicle->Position);
        visuals.Turns.push_back(view.Vehicle->Orientation);
    }
    visuals.Cursor = stage.Cursor;
    return visuals;
}

// The visuals of one seek to t on a fresh stage.
Visuals StraightSeek(CinemaSession& stage, const CinemaProject& project, double t)
{
    stage.Load(project);
    stage.Seek(t, false, 0.0);
    return VisualsOf(stage);
}

// Goes to 4 s, back to 1 s, then forward to 2 s, so the result rests on a rewind and on a forward
// seek made after it.
TEST_F(StageTest, SeekingBackRebuildsTheVisualsAsAStraightSeek)
{
    const CinemaProject project = Project({301, 241});
    CinemaSession& wandering = Stage();
    wandering.Load(project);
    wandering.Seek(4.0, false, 0.0);
    wandering.Seek(1.0, false, 0.0);
    wandering.Seek(2.0, false, 0.0);
    // The fresh stage is a temporary that dies at the end of this statement; the visuals are
    // copies and remain.
    const Visuals expected = StraightSeek(*NewStage(), project, 2.0);
    // Without this floor, two stages with no particles at all would compare equal and prove
    // nothing.
    EXPECT_GT(expected.Particles.size(), 20u);
    EXPECT_EQ(VisualsOf(wandering), expected);
    EXPECT_DOUBLE_EQ(wandering.Time, 2.0);
}

// A seek that fails halfway leaves no visuals behind it: the next one, forward, starts over.
TEST_F(StageTest, ASeekForwardAfterOneThatFailedShowsWhatAStraightSeekShows)
{
    const CinemaProject project = Project({301, 241});
    CinemaSession& failing = Stage();
    failing.Load(project);
    failing.Seek(1.0, false, 0.0);
    CinemaFrame& frame = failing.Project.Actors[1].Frames[150];
    // Kept as a copy because the frame above is a reference into the project and is about to be
    // overwritten.
    const CinemaFrame good = frame;
    // Frame 150 lies at 2.5 s, between the 1 s already reached and the 4 s asked for. A state with
    // a single value cannot be applied, so the seek throws after some ticks have been stepped.
    frame = CinemaFrame({1.0f}, {}, {});
    EXPECT_THROW(failing.Seek(4.0, false, 0.0), InvalidOperationError);
    frame = good;
    // The target lies beyond the bad frame. Carrying on from the half-finished seek would step
    // some ticks twice or not at all, so the result must equal that of a fresh stage.
    failing.Seek(3.0, false, 0.0);
    const Visuals expected = StraightSeek(*NewStage(), project, 3.0);
    EXPECT_GT(expected.Particles.size(), 20u);
    EXPECT_EQ(VisualsOf(failing), expected);
}

// A long seek refreshes the particles' looks on its last tick only; they end as stepping every tick.
TEST_F(StageTest, ALongSeekLeavesEveryParticleAsSeekingTickByTick)
{
    const CinemaProject project = Project({301, 241});
    CinemaSession& jumping = Stage();
    jumping.Load(project);
    jumping.Seek(3.5, false, 0.0);
    const std::unique_ptr<CinemaSession> ticking = NewStage();
    ticking->Load(project);
    // 210 ticks make the same 3.5 s as the single seek above, but each one is the last tick of its
    // own seek.
    for (int tick = 1; tick <= 210; ++tick) ticking->Seek(tick / 60.0, false, 0.0);
    int layered = 0;
    for (const CinemaActor& actor : project.Actors) {
        const CatalogEffects& expected = *ticking->ViewOf(actor).Effects;
        const CatalogEffects& effects = *jumping.ViewOf(actor).Effects;
        // Stops the test on a difference, since the loop below indexes both lists with the same i.
        ASSERT_EQ(effects.Count(), expected.Count());
        for (int i = 0; i < effects.Count(); ++i) {
            EXPECT_EQ(effects.Particles()[i], expected.Particles()[i]) << i;
            layered += expected.Particles()[i].Layered ? 1 : 0;
        }
    }
    // Makes sure that the comparison covered a fair number of layered particles.
    EXPECT_GT(layered, 10);
}

// From 1 s to 2 s there are 60 ticks and one visible actor, so 60 steps. A replay from the start
// would take 120, and stepping the hidden actor would double the figure.
TEST_F(StageTest, ASeekForwardReplaysOnlyTheTicksInBetween)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({181, 181});
    project.Actors[1].Visible = false;
    stage.Load(project);
    stage.Seek(1.0, false, 0.0);
    const std::int64_t before = stage.VisualSteps();
    stage.Seek(2.0, false, 0.0);
    EXPECT_EQ(stage.VisualSteps() - before, 60);
    EXPECT_DOUBLE_EQ(stage.Cursor, 2.0);
    // Past the end: clamped to the film.
    stage.Seek(9.0, false, 0.0);
    EXPECT_DOUBLE_EQ(stage.Time, 3.0);
}

// Each recorded explosion must reach the effects exactly once, however the frames of the playback
// fall on the ticks.
TEST_F(StageTest, OnePlayFiresEveryRecordedCueOnce)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121, 61});
    const Vector3 start{-6.0f, 0.0f, 4.0f};
    // Covers neighbouring ticks, 60 and 61, and the last frame of the take, 120, which falls on
    // the very end of the film. Frames 37, 60 and 61 lie inside the time segment from 0.4 s to 1.1
    // s.
    const std::vector<int> explosions{10, 37, 60, 61, 119, 120};
    project.Actors[0].Frames = StageTake(121, start, explosions);
    // This take ends on an explosion at 1 s while the film runs on to 2 s, so holding the last
    // frame must not fire its cue again.
    project.Actors[1].Frames = StageTake(61, start, {30, 60});
    CinemaTime slow;
    slow.Start = 0.4;
    slow.End = 1.1;
    project.Times.push_back(slow);
    stage.Load(project);
    stage.Play();
    Controls idle;
    // Uneven frames: some shorter than a tick, some several.
    const float steps[] = {0.004f, Frame, 0.05f, 0.011f, 0.033f};
    for (int i = 0; i < 2000 && stage.Mode == CinemaModes::Playing; ++i) stage.Step(idle, steps[i % 5], 0.0, false);
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
    // The effects count one elimination for each explosion, so a cue that was skipped or repeated
    // shows as a wrong total.
    EXPECT_EQ(stage.ViewOf(stage.Project.Actors[0]).Effects->Eliminations(), static_cast<int>(explosions.size()));
    EXPECT_EQ(stage.ViewOf(stage.Project.Actors[1]).Effects->Eliminations(), 2);
}

// At a speed of 0.25 the half second inside the segment lasts two seconds, about 120 steps,
// against 30 steps for the half second before it.
TEST_F(StageTest, PlayRewindsAtTheEndStopsAtTheDurationAndSlowsInsideASegment)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121});
    CinemaTime slow;
    slow.Start = 0.5;
    slow.End = 1.0;
    slow.Speed = 0.25f;
    project.Times.push_back(slow);
    stage.Load(project);
    stage.Seek(2.0, false, 0.0);
    stage.FreeCamera = true;
    stage.Play();
    EXPECT_EQ(stage.Mode, CinemaModes::Playing);
    EXPECT_DOUBLE_EQ(stage.Time, 0.0);
    EXPECT_FALSE(stage.FreeCamera);

    Controls idle;
    int before = 0;
    int inside = 0;
    int steps = 0;
    while (stage.Mode == CinemaModes::Playing && steps < 1000) {
        // Read before the step, so that each step is counted where it began. The small margin
        // keeps rounding from moving a step across a border of the segment.
        const double t = stage.Time;
        stage.Step(idle, Frame, 0.0, false);
        ++steps;
        if (t < 0.5 - 1e-9) ++before;
        else if (t < 1.0 - 1e-9) ++inside;
    }
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
    EXPECT_DOUBLE_EQ(stage.Time, 2.0);
    EXPECT_NEAR(inside, 4 * before, 2);
    EXPECT_NEAR(before, 30, 1);
}

// Removing the two-second take leaves a film of one second, and whatever no longer fits is cut or
// dropped: cameras, their keys and time segments. The view of the remaining actor is kept, not
// built anew.
TEST_F(StageTest, DeletingAnActorRemovesItsShotsAndTrimsToTheNewDuration)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121, 61});
    const std::string kept = *project.Actors[1].Id;
    const auto shot = [](const std::string& actor, double at, std::vector<double> keys) {
        CinemaCamera camera;
        camera.Actor = actor;
        camera.At = at;
        for (double key : keys) {
            CinemaKey k;
            k.At = key;
            camera.Keys.push_back(k);
        }
        return camera;
    };
    // The first camera goes with its actor. The second stays but loses its key at 1.5. The third
    // starts at 1.5, beyond the new end, and goes; the fourth starts exactly on the end, 1.0, and
    // stays.
    project.Cameras = {shot(*project.Actors[0].Id, 0.0, {}), shot(kept, 0.0, {0.5, 1.0, 1.5}),
                       shot(kept, 1.5, {}), shot(kept, 1.0, {})};
    CinemaTime clamped;
    clamped.Start = 0.5;
    clamped.End = 1.5;
    CinemaTime gone;
    gone.Start = 1.0;
    gone.End = 1.8;
    // The first segment is cut to end at 1.0. The second starts there, so cutting it would leave
    // no length, and it is removed.
    project.Times = {clamped, gone};
    stage.Load(project);
    stage.Seek(1.5, false, 0.0);
    const CinemaActorView* survivor = stage.Views.at(kept).get();

    stage.DeleteActor();
    ASSERT_EQ(stage.Project.Actors.size(), 1u);
    EXPECT_EQ(stage.ActiveId, kept);
    EXPECT_EQ(stage.Views.size(), 1u);
    EXPECT_EQ(stage.Views.at(kept).get(), survivor);
    ASSERT_EQ(stage.Project.Cameras.size(), 2u);
    EXPECT_DOUBLE_EQ(stage.Project.Cameras[0].At, 0.0);
    ASSERT_EQ(stage.Project.Cameras[0].Keys.size(), 2u);
    EXPECT_DOUBLE_EQ(stage.Project.Cameras[0].Keys[1].At, 1.0);
    EXPECT_DOUBLE_EQ(stage.Project.Cameras[1].At, 1.0);
    ASSERT_EQ(stage.Project.Times.size(), 1u);
    EXPECT_DOUBLE_EQ(stage.Project.Times[0].End, 1.0);
    // The stage stood at 1.5 s, beyond the new film, and returns to the start rather than to the
    // new end.
    EXPECT_DOUBLE_EQ(stage.Time, 0.0);
    EXPECT_TRUE(stage.Dirty);
    EXPECT_NO_THROW(stage.Project.Validate());
}

// Without the first take the film lasts one second, so the segment from 1.2 s to 2.0 s has nothing
// left to act on and is removed.
TEST_F(StageTest, RerecordEmptiesTheTakeAndTrimsTheRest)
{
    CinemaSession& stage = Stage();
    CinemaProject project = Project({121, 61});
    CinemaTime late;
    late.Start = 1.2;
    late.End = 2.0;
    project.Times = {late};
    stage.Load(project);
    stage.Rerecord();
    EXPECT_TRUE(stage.Active().Frames.empty());
    EXPECT_TRUE(stage.Project.Times.empty());
    EXPECT_EQ(stage.Mode, CinemaModes::Rehearse);
    EXPECT_TRUE(stage.Dirty);
}

struct FailedLoad {
    const char* Name;
    // Applied to a project of three actors on the garden map just before it is loaded; it leaves
    // behind the one reason for the refusal.
    std::function<void(CinemaProject&)> Change;
    // The message, or the part of it that names the missing file.
    std::string Message;
};

class StageLoadTest : public StageTest, public ::testing::WithParamInterface<FailedLoad> {};

// Load must finish every step that can fail before it replaces anything. The old film is therefore
// compared in full: project, views, map art, active actor, mode, time, map and player.
TEST_P(StageLoadTest, AFailedLoadKeepsThePreviousFilm)
{
    const FailedLoad& c = GetParam();
    CinemaSession& stage = Stage();
    stage.Load(Project({121, 61}));
    stage.Select(*stage.Project.Actors[1].Id);
    stage.Seek(0.5, false, 0.0);
    const std::string before = Compact(stage.Project);
    // Addresses rather than contents: views rebuilt with equal contents would still mean that the
    // old film had been touched.
    std::map<std::string, const CinemaActorView*> views;
    for (const auto& [id, view] : stage.Views) views[id] = view.get();
    const MapArtRenderer* art = stage.MapArt.get();
    const std::string active = stage.ActiveId;
    const std::shared_ptr<Vehicle> player = stage.Arena.Player;

    // A runtime folder like the shipped one without the garden's map.
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    for (const fs::directory_entry& entry : fs::directory_iterator(ShippedRuntime()))
        if (entry.path().filename() != "garden.json") fs::create_symlink(entry.path(), runtime / entry.path().filename());
    // Comes after the first film is loaded, so only the second load meets the folder that lacks a
    // map.
    CatalogData::SetDefaultPathForTesting(runtime);

    CinemaProject next = Project({30, 30, 30}, "garden");
    c.Change(next);
    std::string message;
    try {
        stage.Load(next);
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(Compact(stage.Project), before);
    std::map<std::string, const CinemaActorView*> after;
    for (const auto& [id, view] : stage.Views) after[id] = view.get();
    EXPECT_EQ(after, views);
    EXPECT_EQ(stage.MapArt.get(), art);
    EXPECT_EQ(stage.ActiveId, active);
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
    EXPECT_DOUBLE_EQ(stage.Time, 0.5);
    EXPECT_EQ(stage.Arena.MapId(), "living");
    EXPECT_EQ(stage.Arena.Player, player);
}

// The first three cases move to the living room map, so that the missing garden file cannot be
// what stops them; the last one stays on the garden for that very reason.
INSTANTIATE_TEST_SUITE_P(
    Refusals, StageLoadTest,
    ::testing::Values(
        FailedLoad{"MissingItem",
                   [](CinemaProject& p) {
                       p.Map = "living";
                       // The fault sits on the third actor, so a load that replaced views one at a
                       // time would already have changed two before failing.
                       p.Actors[2].Loadout.Wheel = "rueda-perdida";
                   },
                   "Falta en este catálogo el artículo rueda-perdida. Actualizá el catálogo antes de abrir esta toma."},
        FailedLoad{"InvalidProject",
                   [](CinemaProject& p) {
                       p.Map = "living";
                       p.MaxSeconds = 4;
                   },
                   "Proyecto inválido."},
        FailedLoad{"NoActors",
                   [](CinemaProject& p) {
                       p.Map = "living";
                       p.Actors.clear();
                   },
                   "El proyecto debe tener al menos un actor."},
        FailedLoad{"MissingMapFile", [](CinemaProject&) {}, "garden.json"}),
    [](const ::testing::TestParamInfo<FailedLoad>& info) { return std::string(info.param.Name); });

// Covers two ways to fail, an item that the catalog lacks and a composition that is refused, and
// requires that neither leaves a new view, a new actor or a changed project behind.
TEST_F(StageTest, EquipAndAddActorChangeNothingWhenTheCompositionFails)
{
    CinemaSession& stage = Stage();
    const std::string before = Compact(stage.Project);
    const CinemaActorView* view = stage.Views.at(stage.ActiveId).get();
    GarageSelection missing = Loadout();
    missing.Cannon = "canon-perdido";
    EXPECT_EQ(MessageOf<IoError>([&] { stage.Equip(missing); }),
              "Falta en este catálogo el artículo canon-perdido. Actualizá el catálogo antes de abrir esta toma.");
    refuse = true;
    EXPECT_EQ(MessageOf<IoError>([&] { stage.AddActor(); }), "Composición rechazada.");
    EXPECT_EQ(Compact(stage.Project), before);
    EXPECT_EQ(stage.Views.size(), 1u);
    EXPECT_EQ(stage.Views.at(stage.ActiveId).get(), view);
    EXPECT_FALSE(stage.Dirty);
    EXPECT_EQ(stage.Mode, CinemaModes::Review);

    refuse = false;
    stage.Equip(Loadout());
    // Even the same loadout builds a new view, so a pointer to a view must not be kept across
    // Equip. The arena's player has to follow to the new car, as the next check shows.
    EXPECT_NE(stage.Views.at(stage.ActiveId).get(), view);
    EXPECT_EQ(stage.Arena.Player, stage.Views.at(stage.ActiveId)->Vehicle);
    EXPECT_TRUE(stage.Dirty);
}

// Project and arena change map together or not at all, which is why both are checked after the
// failed change.
TEST_F(StageTest, MapChangesTheArenaOrNothing)
{
    CinemaSession& stage = Stage();
    stage.Map("garden");
    EXPECT_EQ(stage.Project.Map, "garden");
    EXPECT_EQ(stage.Arena.MapId(), "garden");
    EXPECT_TRUE(stage.Dirty);
    stage.Map("practice");
    EXPECT_EQ(stage.Arena.MapId(), "practice");
    // Cleared so that the check at the end shows whether the failed change set it.
    stage.Dirty = false;

    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    for (const fs::directory_entry& entry : fs::directory_iterator(ShippedRuntime()))
        if (entry.path().filename() != "bedroom.json") fs::create_symlink(entry.path(), runtime / entry.path().filename());
    CatalogData::SetDefaultPathForTesting(runtime);
    // Accepts any exception, because what matters here is the state that is left behind.
    EXPECT_ANY_THROW(stage.Map("bedroom"));
    EXPECT_EQ(stage.Project.Map, "practice");
    EXPECT_EQ(stage.Arena.MapId(), "practice");
    EXPECT_FALSE(stage.Dirty);
}

// The second actor has no take of its own, yet selecting it keeps the film at 1 s; only the driven
// car changes.
TEST_F(StageTest, SelectDrivesAnotherActorAndReturnsToTheSameTime)
{
    CinemaSession& stage = Stage();
    stage.Load(Project({121, 0}));
    stage.Seek(1.0, false, 0.0);
    const std::string second = *stage.Project.Actors[1].Id;
    stage.Select(second);
    EXPECT_EQ(stage.ActiveId, second);
    EXPECT_EQ(stage.Arena.Player, stage.Views.at(second)->Vehicle);
    EXPECT_DOUBLE_EQ(stage.Time, 1.0);
    EXPECT_EQ(stage.Mode, CinemaModes::Review);
}

} // namespace
} // namespace kitmoor::testing

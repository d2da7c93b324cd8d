#include "core/Vehicle.h"
#include "editor/film/CinemaSession.h"
#include "framework/math/MathHelper.h"
#include "shared/render/CatalogEffects.h"
#include "tests/editor_film/StageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kitmoor::testing {
namespace {

constexpr std::int64_t Every = CinemaSession::CheckpointTicks;

double At(std::int64_t tick) { return static_cast<double>(tick) / 60.0; }

// What each layer array has accumulated, without the tree it belongs to: two stages read two trees.
using Emission = std::tuple<std::vector<float>, std::vector<int>, std::vector<std::int64_t>, std::vector<int>,
                            std::vector<int>, int>;

std::vector<Emission> Emissions(const CatalogEffects::Snapshot& snapshot)
{
    std::vector<Emission> emissions;
    for (const auto& [node, state] : snapshot.EmissionStates)
        emissions.emplace_back(state.Accumulators, state.Counts, state.Remainders, state.ModelCounts,
                               state.ModelTriangles, state.Offset);
    std::sort(emissions.begin(), emissions.end());
    return emissions;
}

// Every actor's visuals, field by field: particles, budgets, random stream, motion and car.
void ExpectSameVisuals(const CinemaSession& actual, const CinemaSession& expected)
{
    EXPECT_EQ(actual.Cursor, expected.Cursor);
    EXPECT_EQ(actual.Time, expected.Time);
    ASSERT_EQ(actual.Project.Actors.size(), expected.Project.Actors.size());
    for (std::size_t a = 0; a < actual.Project.Actors.size(); ++a) {
        SCOPED_TRACE("actor " + std::to_string(a));
        const CinemaActorView& got = actual.ViewOf(actual.Project.Actors[a]);
        const CinemaActorView& want = expected.ViewOf(expected.Project.Actors[a]);
        const CatalogEffects::Snapshot g = got.Effects->Save();
        const CatalogEffects::Snapshot w = want.Effects->Save();
        ASSERT_EQ(g.Particles.size(), w.Particles.size());
        for (std::size_t i = 0; i < g.Particles.size(); ++i) ASSERT_EQ(g.Particles[i], w.Particles[i]) << i;
        EXPECT_EQ(g.Models, w.Models);
        EXPECT_EQ(std::tie(g.Peak, g.Requested, g.Granted, g.Boosts, g.Eliminations, g.BudgetLimited, g.NozzleCounter,
                           g.Random),
                  std::tie(w.Peak, w.Requested, w.Granted, w.Boosts, w.Eliminations, w.BudgetLimited, w.NozzleCounter,
                           w.Random));
        EXPECT_EQ(Emissions(g), Emissions(w));
        EXPECT_EQ(got.Motion.BodyTransform, want.Motion.BodyTransform);
        EXPECT_EQ(std::tie(got.Motion.Bob, got.Motion.Lean, got.Motion.FallTime, got.Motion.DustTimer),
                  std::tie(want.Motion.Bob, want.Motion.Lean, want.Motion.FallTime, want.Motion.DustTimer));
        EXPECT_EQ(got.Vehicle->Position, want.Vehicle->Position);
        EXPECT_EQ(got.Vehicle->Orientation, want.Vehicle->Orientation);
        EXPECT_EQ(std::tie(got.Vehicle->Yaw, got.Vehicle->Pitch, got.Vehicle->Roll, got.Vehicle->Uprightness),
                  std::tie(want.Vehicle->Yaw, want.Vehicle->Pitch, want.Vehicle->Roll, want.Vehicle->Uprightness));
        EXPECT_EQ(got.Feedback.Count(), want.Feedback.Count());
    }
}

class CheckpointTest : public StageTest {
protected:
    // Three actors whose takes cross two checkpoints: one ends between them, one is hidden, and one
    // lands after a fall, so dust, landings, boosts, smoke and explosions all run.
    CinemaProject Film() const
    {
        CinemaProject project = Project({2 * static_cast<int>(Every) + 61, static_cast<int>(Every) + 121, 400});
        project.Actors[0].Frames = StageTake(2 * static_cast<int>(Every) + 61, {-6.0f, 0.0f, 4.0f},
                                             {5, Every - 1, Every, Every + 1, 2 * Every});
        project.Actors[2].Visible = false;
        std::vector<CinemaFrame>& falling = project.Actors[1].Frames;
        for (std::size_t i = 0; i < falling.size(); ++i) {
            if (i % 97 > 20) continue;
            Vehicle car;
            falling[i].Apply(car);
            car.Position.Y = 3.0f - 0.15f * static_cast<float>(i % 97);
            car.Velocity.Y = i % 97 < 20 ? -9.0f : 0.0f;
            car.OnWheels = i % 97 == 20;
            car.Grounded = car.OnWheels;
            falling[i] = CinemaFrame::Capture(car, *falling[i].Shots, *falling[i].Cues, 0.1f, 0.05f);
        }
        return project;
    }

    // A stage that was taken to the end, so that its checkpoints are laid, then back to t.
    std::unique_ptr<CinemaSession> Wandered(const CinemaProject& project, double t)
    {
        std::unique_ptr<CinemaSession> stage = NewStage();
        stage->Load(project);
        stage->Seek(project.Duration(), false, 0.0);
        stage->Seek(t, false, 0.0);
        return stage;
    }

    std::unique_ptr<CinemaSession> Straight(const CinemaProject& project, double t)
    {
        std::unique_ptr<CinemaSession> stage = NewStage();
        stage->Load(project);
        stage->Seek(t, false, 0.0);
        return stage;
    }
};

TEST_F(CheckpointTest, ASeekAroundACheckpointGivesExactlyAStraightSeek)
{
    const CinemaProject project = Film();
    for (const std::int64_t tick : {Every - 1, Every, Every + 1, 2 * Every - 1, 2 * Every, 2 * Every + 1}) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const std::unique_ptr<CinemaSession> wandered = Wandered(project, At(tick));
        const std::unique_ptr<CinemaSession> straight = Straight(project, At(tick));
        ExpectSameVisuals(*wandered, *straight);
        // What the state holds beyond what is compared shows in the ticks after it, through the next checkpoint.
        wandered->Seek(At(tick + Every / 2), false, 0.0);
        straight->Seek(At(tick + Every / 2), false, 0.0);
        ExpectSameVisuals(*wandered, *straight);
        EXPECT_GT(straight->ViewOf(straight->Project.Actors[1]).Motion.Landings, 0);
    }
}

// A first seek lets each actor replay alone, its checkpoints laid on the way, and steps only the
// last ticks together; what it shows is what a seek tick by tick, every tick drawn, shows. The
// first actor turns a little a few ticks before the last and points straight up on it: its yaw is
// the turn's.
TEST_F(CheckpointTest, AFirstSeekGivesExactlyWhatSeekingTickByTickGives)
{
    for (const std::int64_t tick : {Every + 121, 2 * Every + 30}) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        CinemaProject project = Film();
        project.Actors[2].Visible = true;
        const auto turn = [&](std::int64_t at, Quaternion orientation) {
            CinemaFrame& frame = project.Actors[0].Frames[static_cast<std::size_t>(at)];
            Vehicle car;
            frame.Apply(car);
            car.Orientation = orientation;
            frame = CinemaFrame::Capture(car, *frame.Shots, *frame.Cues, 0.1f, 0.05f);
        };
        turn(tick - 3, Quaternion::CreateFromAxisAngle(Vector3::UnitY, 0.7f));
        turn(tick - 2, Quaternion::CreateFromAxisAngle(Vector3::UnitX, MathHelper::PiOver2));
        turn(tick - 1, Quaternion::CreateFromAxisAngle(Vector3::UnitX, -MathHelper::PiOver2));
        turn(tick, Quaternion::CreateFromAxisAngle(Vector3::UnitX, MathHelper::PiOver2));
        ASSERT_FALSE(Vehicle::HasHeading(Quaternion::CreateFromAxisAngle(Vector3::UnitX, MathHelper::PiOver2)));
        const std::unique_ptr<CinemaSession> first = Straight(project, At(tick));
        const std::unique_ptr<CinemaSession> ticked = NewStage();
        ticked->Load(project);
        for (std::int64_t k = 1; k <= tick; ++k) ticked->Seek(At(k), false, 0.0);
        ExpectSameVisuals(*first, *ticked);
    }
}

TEST_F(CheckpointTest, ASeekBackReplaysFromTheNearestCheckpointBeforeIt)
{
    const CinemaProject project = Film();
    CinemaSession& stage = Stage();
    stage.Load(project);
    stage.Seek(project.Duration(), false, 0.0);
    const struct {
        std::int64_t Tick;
        std::int64_t Replayed;
    } cases[] = {{2 * Every + 1, 1}, {2 * Every, Every}, {Every + 30, 30}, {Every - 1, Every}};
    for (const auto& c : cases) {
        SCOPED_TRACE("tick " + std::to_string(c.Tick));
        stage.Seek(project.Duration(), false, 0.0);
        const std::int64_t before = stage.VisualSteps();
        stage.Seek(At(c.Tick), false, 0.0);
        // Two visible actors step each tick.
        EXPECT_EQ(stage.VisualSteps() - before, 2 * c.Replayed);
    }
    // A sound is heard on the way: an audible seek back replays from the start.
    stage.Seek(project.Duration(), false, 0.0);
    const std::int64_t before = stage.VisualSteps();
    stage.Seek(At(Every + 30), true, 0.0);
    EXPECT_EQ(stage.VisualSteps() - before, 2 * (Every + 31));
}

// The second actor's take ends on a boost a few ticks after an explosion and before a checkpoint,
// so that its particles live past both. Hidden a few ticks after its end and shown again, it then
// crosses the checkpoint forward and back: shown through the panel, which refreshes the stage,
// both seeks show what a straight one shows; shown alone, its visuals missed the hidden ticks
// until a seek back, and no checkpoint laid on them serves that seek.
TEST_F(CheckpointTest, AnEndedActorHiddenAndShownAgainSeeksAsAStraightSeek)
{
    CinemaProject project = Film();
    const auto ended = 2 * Every - 7;
    project.Actors[1].Frames = StageTake(static_cast<int>(ended), {2.0f, 0.0f, 1.0f}, {ended - 6});
    ASSERT_NE((*project.Actors[1].Frames.back().State)[CinemaState::Boosting], 0.0f);
    for (const bool panel : {true, false}) {
        SCOPED_TRACE(panel ? "through the panel" : "alone");
        const std::unique_ptr<CinemaSession> stage = Straight(project, At(ended + 1));
        const auto show = [&](bool visible) {
            stage->Project.Actors[1].Visible = visible;
            if (panel) stage->Refresh();
        };
        show(false);
        for (std::int64_t tick = ended + 2; tick <= ended + 5; ++tick) stage->Seek(At(tick), false, 0.0);
        show(true);
        stage->Seek(At(2 * Every + 40), false, 0.0);
        if (panel) ExpectSameVisuals(*stage, *Straight(project, At(2 * Every + 40)));
        stage->Seek(At(2 * Every + 10), false, 0.0);
        ExpectSameVisuals(*stage, *Straight(project, At(2 * Every + 10)));
    }
}

// Each edit of a take that a checkpoint was built on, and how many actor ticks a seek back then
// replays: each actor starts from its own latest checkpoint that still holds.
struct EditCase {
    const char* Name;
    std::function<void(CinemaProject&)> Edit;
    std::int64_t Steps;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.Name; }

class CheckpointEditTest : public CheckpointTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(CheckpointEditTest, AStaleCheckpointNeverServesASeek)
{
    const EditCase& c = GetParam();
    const std::int64_t target = 2 * Every + 20;
    std::unique_ptr<CinemaSession> wandered = Wandered(Film(), At(target));
    c.Edit(wandered->Project);
    const CinemaProject edited = wandered->Project;
    wandered->Seek(edited.Duration(), false, 0.0);
    const std::int64_t before = wandered->VisualSteps();
    wandered->Seek(At(target), false, 0.0);
    EXPECT_EQ(wandered->VisualSteps() - before, c.Steps);
    ExpectSameVisuals(*wandered, *Straight(edited, At(target)));
}

std::vector<CinemaFrame>& First(CinemaProject& project) { return project.Actors[0].Frames; }
std::vector<CinemaFrame>& Second(CinemaProject& project) { return project.Actors[1].Frames; }

INSTANTIATE_TEST_SUITE_P(
    Edits, CheckpointEditTest,
    ::testing::Values(
        EditCase{"Unchanged", [](CinemaProject&) {}, 2 * 20},
        EditCase{"AFrameBeforeTheFirstCheckpoint",
                 [](CinemaProject& p) { First(p)[10] = StageFrame(10, {0.0f, 0.0f, 0.0f}, {}, {}, true); },
                 2 * Every + 21 + 20},
        EditCase{"AFrameBetweenTheCheckpoints",
                 [](CinemaProject& p) {
                     First(p)[Every + 5] = StageFrame(5, {0.0f, 0.0f, 0.0f}, {}, {{FeedbackKind::Explosion, {}, 1.0f}});
                 },
                 Every + 20 + 20},
        EditCase{"AFrameAtTheCheckpoint",
                 [](CinemaProject& p) { First(p)[2 * Every] = StageFrame(3, {1.0f, 0.0f, 0.0f}); },
                 Every + 20 + 20},
        EditCase{"AShorterTakeThatEndsBeforeTheCheckpoint",
                 [](CinemaProject& p) { Second(p).erase(Second(p).begin() + Every + 90, Second(p).end()); },
                 20 + Every + 20},
        EditCase{"ALongerTakeThatNowReachesTheCheckpoint",
                 [](CinemaProject& p) {
                     const std::vector<CinemaFrame> more =
                         StageTake(2 * static_cast<int>(Every) + 30, {2.0f, 0.0f, 1.0f});
                     const auto from = more.begin() + static_cast<std::ptrdiff_t>(Second(p).size());
                     Second(p).insert(Second(p).end(), from, more.end());
                 },
                 20 + Every + 20},
        EditCase{"AHiddenActorShown", [](CinemaProject& p) { p.Actors[2].Visible = true; },
                 2 * 20 + 2 * Every + 21}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CheckpointTest, ARerecordedTakeStartsItsSeeksAfresh)
{
    CinemaProject project = Film();
    project.Actors[2].Visible = true;
    CinemaSession& stage = Stage();
    stage.Load(project);
    stage.Seek(project.Duration(), false, 0.0);
    stage.Select(*stage.Project.Actors[2].Id);
    stage.Rerecord();
    stage.StartRecording();
    Controls drive;
    drive.Throttle = 1.0f;
    for (int i = 0; i < 2 * Every + 80; ++i) stage.Step(drive, 1.0f / 60.0f, 0.0, false);
    stage.Stop();
    ASSERT_GT(stage.Project.Actors[2].Frames.size(), static_cast<std::size_t>(2 * Every));

    for (const std::int64_t tick : {2 * Every + 40, Every + 10}) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        stage.Seek(At(tick), false, 0.0);
        ExpectSameVisuals(stage, *Straight(stage.Project, At(tick)));
    }
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks a film as a function of time: which frame a take gives, how fast the clock runs, and
 * which camera pose is seen. Most tests start from the fixture project and change only the
 * segments, shots or frames they are about, so the expected numbers follow from that project's
 * values. Sampling and mixing come first, then the clock and easing, then the cameras, which build
 * on both. The last two tests run the editor's own cinema suite, once normally and once with
 * saving made to fail.
 */
#include "editor/checks/CinemaTests.h"
#include "editor/film/CinemaProject.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_film/FilmFixture.h"
#include "tests/fixtures/TmpdirOverride.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace kitmoor::testing {
namespace {

// A pose unlike those the tests expect from a shot, so getting it back shows that no shot supplied
// one.
const CinemaPose Fallback{{7, 7, 7}, {0, 0, 0}, 33};

TEST(CinemaSampleTest, BetweenTicksAfterTheTakeAndBeforeZero)
{
    const CinemaProject project = FilmProject();
    const CinemaActor& actor = project.Actors[0];
    const CinemaFrame between = *actor.Sample(0.125);
    EXPECT_NEAR((*between.State)[0], 0.125f, 1e-5f);
    EXPECT_EQ(between.Shots->size(), 1u);
    EXPECT_TRUE(between.Cues->empty());
    Vehicle car;
    between.Apply(car);
    EXPECT_NEAR(car.Orientation.Length(), 1.0f, 1e-4f);

    // Past its end a take holds the last position, but shots and cues are gone and the listed
    // state entries are zero, so a stopped car does not seem to go on moving.
    const CinemaFrame after = *actor.Sample(3.0);
    EXPECT_TRUE(after.Shots->empty());
    EXPECT_TRUE(after.Cues->empty());
    for (int index : {7, 8, 9, 12, 15, 16, 20}) EXPECT_EQ((*after.State)[index], 0.0f) << index;
    EXPECT_EQ((*after.State)[0], (*actor.Frames.back().State)[0]);

    EXPECT_FALSE(*actor.Sample(-1.0) == actor.Frames[0]) << "a mix, even at factor 0";
    EXPECT_EQ((*actor.Sample(-1.0)->State)[0], 0.0f);
    EXPECT_EQ(*actor.Sample(2.0), actor.Frames.back()) << "the last tick itself";
    // A take without frames gives an empty result, so callers must test it before dereferencing.
    EXPECT_FALSE(CinemaActor(FilmLoadout()).Sample(0.0));
}

// At factor 0.5, shot 1 goes from (0, 0, 0) to (1, 0, 0), halfway to (2, 0, 0), although it is
// second in the other list. Shot 2, found only in the first frame, stays unchanged, and shot 3,
// found only in the second, is left out. Nitro is a blended number and gives 75, while Boosting is
// a flag and is taken whole from the first frame.
TEST(CinemaMixTest, KeepsTheFlagsOfAMatchesShotsByIdAndGivesNoCues)
{
    std::vector<float> a = *FilmFrame(0).State;
    std::vector<float> b = *FilmFrame(60).State;
    a[CinemaState::Boosting] = 1;
    b[CinemaState::Boosting] = 0;
    b[CinemaState::Nitro] = 50;
    const CinemaFrame from(a, {{1, {0, 0, 0}, {0, 0, 0}}, {2, {5, 5, 5}, {}}},
                           {{FeedbackKind::Fire, {}, 1}});
    const CinemaFrame to(b, {{3, {9, 9, 9}, {}}, {1, {2, 0, 0}, {4, 0, 0}}}, {{FeedbackKind::Fire, {}, 1}});
    const CinemaFrame mixed = CinemaFrame::Mix(from, to, 0.5f);
    EXPECT_EQ((*mixed.State)[CinemaState::Boosting], 1.0f);
    EXPECT_EQ((*mixed.State)[CinemaState::Nitro], 75.0f);
    ASSERT_EQ(mixed.Shots->size(), 2u);
    EXPECT_EQ((*mixed.Shots)[0], (CinemaProjectile{1, {1, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ((*mixed.Shots)[1], (CinemaProjectile{2, {5, 5, 5}, {}}));
    EXPECT_TRUE(mixed.Cues->empty());
}

// Entries 3 to 6 of the state hold the rotation as X, Y, Z, W.
CinemaFrame Oriented(Quaternion q)
{
    std::vector<float> state = *FilmFrame(0).State;
    state[3] = q.X, state[4] = q.Y, state[5] = q.Z, state[6] = q.W;
    return {state, {}, {}};
}

TEST(CinemaMixTest, SlerpTakesTheShorterArcAndNearEqualRotationsBlendLinearly)
{
    const Quaternion turn = Quaternion::CreateFromAxisAngle(Vector3::UnitY, 1.0f);
    // −turn is the same rotation: halfway is half the angle, not a detour through the long arc.
    const CinemaFrame mixed = CinemaFrame::Mix(Oriented(Quaternion::Identity), Oriented(-turn), 0.5f);
    const Quaternion half = Quaternion::CreateFromAxisAngle(Vector3::UnitY, 0.5f);
    // A quaternion and its negative are the same rotation, so the absolute dot product is
    // compared: 1 means equal whatever the sign.
    EXPECT_NEAR(std::fabs(Quaternion::Dot({(*mixed.State)[3], (*mixed.State)[4], (*mixed.State)[5], (*mixed.State)[6]}, half)),
                1.0f, 1e-5f);
    // Slerp divides by the sine of the angle, which is almost zero here, hence the check for a
    // finite result.
    const Quaternion near = Quaternion::CreateFromAxisAngle(Vector3::UnitY, 1e-4f);
    const CinemaFrame close = CinemaFrame::Mix(Oriented(Quaternion::Identity), Oriented(near), 0.5f);
    EXPECT_TRUE(std::isfinite((*close.State)[6]));
    EXPECT_NEAR((*close.State)[4], near.Y * 0.5f, 1e-7f);
}

// The fixture's segment runs at speed 0.25 from 0.5 to 1.5. From 0, the first 0.5 s reach its
// start and the other 2 s add 0.5, giving 1.0. From 1.0, 2 s reach its end and the last 0.5 s run
// at full speed to 2.0. The 300 small steps make the same 5 s, so step size must not matter.
TEST(CinemaClockTest, AdvanceCrossesSegmentEdgesExactly)
{
    CinemaProject project = FilmProject();
    EXPECT_NEAR(project.Advance(0.0, 2.5), 1.0, 1e-7);
    EXPECT_NEAR(project.Advance(1.0, 2.5), 2.0, 1e-7);
    double t = 0.0;
    for (int i = 0; i < 300; ++i) t = project.Advance(t, 1.0 / 60.0);
    EXPECT_NEAR(t, 2.0, 1e-6);
    // A time already past the end stays where it is, neither moved on nor pulled back.
    EXPECT_EQ(project.Advance(5.0, 1.0), 5.0);
    EXPECT_EQ(project.Speed(1.5), 1.0f) << "End is outside";
}

TEST(CinemaClockTest, OverlappingSegmentsTheLatestStartWinsThenListOrder)
{
    CinemaProject project = FilmProject();
    CinemaTime inner;
    inner.Start = 0.8, inner.End = 1.2, inner.Speed = 0.5f;
    project.Times.push_back(inner);
    EXPECT_EQ(project.Speed(1.0), 0.5f);
    EXPECT_EQ(project.Speed(1.3), 0.25f);
    CinemaTime same = project.Times[0];
    same.Speed = 0.75f;
    // The copy starts at 0.5 like the first segment and wins at 0.6 by coming later in the list.
    // At 1.0 the inner one still wins, since its start of 0.8 counts before list order.
    project.Times.push_back(same);
    EXPECT_EQ(project.Speed(0.6), 0.75f);
    EXPECT_EQ(project.Speed(1.0), 0.5f);
}

TEST(CinemaClockTest, Ease)
{
    EXPECT_EQ(CinemaProject::Ease("easeOut", 0.5f), 0.75f);
    EXPECT_EQ(CinemaProject::Ease("smooth", 0.5f), 0.5f);
    // Unknown names fall back to the smooth curve: 3 · 0.25² − 2 · 0.25³ = 0.15625.
    EXPECT_EQ(CinemaProject::Ease("unknown", 0.25f), 0.15625f);
    EXPECT_EQ(CinemaProject::Ease("Linear", 0.25f), 0.15625f) << "names are case-sensitive";
    EXPECT_EQ(CinemaProject::Ease("easeIn", 2.0f), 4.0f) << "not clamped";
}

TEST(CinemaCameraTest, KeyframesAndTransitions)
{
    CinemaProject project = FilmProject();
    EXPECT_NEAR(project.CameraAt(0.5, Fallback).Position.X, 1.0f, 1e-4f);
    EXPECT_EQ(project.CameraAt(1.5, Fallback).Fov, 62.0f);
    project.Cameras[0].At = 0.25;
    EXPECT_EQ(project.CameraAt(0.1, Fallback), Fallback) << "before the first shot";

    project.Cameras[0].Keys.clear();
    CinemaCamera second = project.Cameras[0];
    second.At = 1.0;
    second.Transition = "smooth";
    second.Blend = 1.0f;
    second.Fixed.Position.X = 10;
    project.Cameras.push_back(second);
    // At 1.5 the one-second blend is half done, and smooth(0.5) is 0.5, so X lies midway between 0
    // and 10.
    EXPECT_NEAR(project.CameraAt(1.5, Fallback).Position.X, 5.0f, 0.001f);
    project.Cameras[1].Transition = "cut";
    EXPECT_EQ(project.CameraAt(1.0, Fallback).Position.X, 10.0f) << "a cut switches at At";

    CinemaCamera same = project.Cameras[1];
    same.Fixed.Position.X = 20;
    project.Cameras.push_back(same);
    EXPECT_EQ(project.CameraAt(1.2, Fallback).Position.X, 20.0f) << "equal starts: the later in the list";
}

TEST(CinemaCameraTest, BeforeItsFirstKeyAShotMovesFromTheLivePose)
{
    CinemaProject project = FilmProject();
    CinemaCamera& shot = project.Cameras[0];
    shot.Type = "follow";
    // The key is put far up at Y = 50, so any pull towards it before its time would show in the
    // start pose.
    shot.Keys[0].Pose.Position = {0, 50, 0};
    const CinemaPose start = project.Pose(shot, 0.0, Fallback);
    shot.Keys.clear();
    const CinemaPose live = project.Pose(shot, 0.0, Fallback);
    EXPECT_EQ(start.Position, live.Position);
    EXPECT_NEAR(live.Position.Z, 4.2f, 1e-3f) << "behind the car";
}

TEST(CinemaCameraTest, EveryTypeGivesAFinitePoseOnATake)
{
    CinemaProject project = FilmProject();
    project.Cameras[0].Keys.clear();
    for (const char* type : {"follow", "fixed", "orbit", "projectileFollow", "projectileMounted"}) {
        project.Cameras[0].Type = type;
        const CinemaPose pose = project.CameraAt(0.5, Fallback);
        EXPECT_TRUE(std::isfinite(pose.View().M11)) << type;
        EXPECT_NE(pose.Position, pose.Target) << type;
    }
    project.Cameras[0].Type = "follow";
    project.Actors[0].Frames.clear();
    EXPECT_EQ(project.CameraAt(0.0, Fallback), Fallback) << "no recorded car";
}

TEST(CinemaCameraTest, ASlowProjectileKeepsTheCarPose)
{
    CinemaProject project = FilmProject();
    CinemaCamera& shot = project.Cameras[0];
    shot.Keys.clear();
    shot.Type = "follow";
    const CinemaPose follow = project.Pose(shot, 0.5, Fallback);
    shot.Type = "projectileMounted";
    // The fixture's own shot does move the camera, so the equality below comes from the slow shot
    // and not from a type that has no effect.
    EXPECT_NE(project.Pose(shot, 0.5, Fallback).Position, follow.Position);
    for (CinemaFrame& frame : project.Actors[0].Frames)
        frame = CinemaFrame(*frame.State, {{1, {0, 2, 0}, {0.005f, 0, 0}}}, {});
    EXPECT_EQ(project.Pose(shot, 0.5, Fallback).Position, follow.Position);
}

TEST(CinemaCameraTest, ACarFacingStraightUpTakesXAsItsRight)
{
    // The zero cross product normalizes to NaN, which is what sends right to (1, 0, 0).
    EXPECT_TRUE(std::isnan(Vector3::Normalize(Vector3::Zero).X));
    CinemaProject project = FilmProject(2);
    project.Cameras[0].Keys.clear();
    // A quarter turn about X takes the forward direction from -Z to +Y, parallel to the world's
    // up, so their cross product vanishes.
    const Quaternion up = Quaternion::CreateFromAxisAngle(Vector3::UnitX, MathHelper::PiOver2);
    for (CinemaFrame& frame : project.Actors[0].Frames) frame = Oriented(up);
    CinemaCamera& shot = project.Cameras[0];
    shot.Type = "follow";
    // One unit of lateral offset makes the chosen right direction readable as the pose's X.
    shot.Lateral = 1.0f;
    const CinemaPose pose = project.Pose(shot, 0.0, Fallback);
    EXPECT_NEAR(pose.Position.X, 1.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(pose.View().M11));
}

// With eye and target equal there is no direction to look in, so the view acts as if the target
// were one unit further along -Z: (1, 2, 2) for an eye at (1, 2, 3).
TEST(CinemaPoseTest, ViewOfAPoseOnItsTargetLooksDownMinusZ)
{
    const CinemaPose onTarget{{1, 2, 3}, {1, 2, 3}, 58};
    const Matrix view = onTarget.View();
    const Matrix expected = Matrix::CreateLookAt({1, 2, 3}, {1, 2, 2}, Vector3::UnitY);
    EXPECT_EQ(view.M11, expected.M11);
    EXPECT_EQ(view.M33, expected.M33);
    const CinemaPose down{{0, 5, 0}, {0, 0, 0}, 58};
    EXPECT_TRUE(std::isfinite(down.View().M11)) << "straight down takes Z as up";
}

TEST(CinemaSuiteTest, PassesAndLeavesNoFolder)
{
    const TmpdirOverride tmp;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CinemaTests::Run(), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("CINEMA_TEST_PASS: "), std::string::npos);
    EXPECT_EQ(tmp.Count(), 0u);
}

TEST(CinemaSuiteTest, AFailingStepStillRemovesItsFolder)
{
    const TmpdirOverride tmp;
    // Every atomic save now throws. Run has to catch that itself, report the error's type and
    // message on stderr, and return 1.
    Files::SetAtomicSaveHookForTesting([](const std::filesystem::path&) { throw IoError("disk full"); });
    ::testing::internal::CaptureStderr();
    const int status = CinemaTests::Run();
    const std::string error = ::testing::internal::GetCapturedStderr();
    // The hook outlives the test unless cleared, and would make later saves in the same process
    // fail.
    Files::SetAtomicSaveHookForTesting({});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(error, "IoError: disk full\n");
    EXPECT_EQ(tmp.Count(), 0u);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Builds one small film project in memory and pushes it through sampling, cameras, slow motion and
 * storage. A synthetic two-second take, whose X position equals its time in seconds, feeds the
 * actor that the cameras point at, so most expected values can be worked out by hand. The same
 * project is altered from block to block: keys are cleared before the camera types are tried, a
 * second camera is added for the transition, and the time segment stays in place for the save
 * checks. Values made invalid on purpose are put back before the next refusal is tried.
 */
#include "editor/checks/CinemaTests.h"

#include "core/Vehicle.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/film/CinemaProject.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <cmath>
#include <limits>
#include <string>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Check{""};
constexpr SuiteReject<KitmoorError, InvalidDataError> Reject{""};

// Frame i of the take: along +X at one unit a second, turning about the vertical axis.
CinemaFrame TakeFrame(int i)
{
    Vehicle car;
    car.Position = {static_cast<float>(i) / 60.0f, 1.0f, 0.0f};
    // A quaternion holds the sine and cosine of half the turn. The turn is i / 120 radians, so
    // frame 120 has turned by 1 radian and h is 0.5.
    const float h = static_cast<float>(i) / 120.0f * 0.5f;
    car.Orientation = {0.0f, std::sin(h), 0.0f, std::cos(h)};
    car.Velocity = {1.0f, 0.0f, 0.0f};
    const CinemaProjectile shot{1, {static_cast<float>(i) / 60.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    const CinemaCue cue{FeedbackKind::Fire, car.Position, 1.0f};
    return CinemaFrame::Capture(car, {&shot, 1}, {&cue, 1}, 0.1f, 0.2f);
}

CinemaCamera FixedShot(const CinemaActor& actor, Vector3 position)
{
    CinemaCamera camera;
    camera.Actor = actor.Id;
    camera.Type = "fixed";
    camera.Fixed = {position, {0.0f, 0.0f, 0.0f}, 58.0f};
    return camera;
}

std::string Compact(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

int Body()
{
    SuiteFolder folder("cinema-test-");
    CinemaProject project;
    CinemaActor actor({"car", "wheel", "cannon", "stone", "shot", "nitro", "explosion", "engine"});
    // Both ends are included: 121 frames at 60 a second span exactly 0 to 2 seconds.
    for (int i = 0; i <= 120; ++i) actor.Frames.push_back(TakeFrame(i));
    project.Actors.push_back(std::move(actor));
    const CinemaActor& take = project.Actors[0];
    CinemaCamera first = FixedShot(take, {0.0f, 3.0f, 6.0f});
    first.Fov = 48.0f;
    CinemaKey key;
    key.At = 1.0;
    key.Easing = "linear";
    key.Pose = {{2.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 0.0f}, 62.0f};
    first.Keys.push_back(key);
    project.Cameras.push_back(first);
    const std::filesystem::path file = folder / "project.json";
    // Looks the camera up again on each call, because a reference kept across the later push_back
    // could dangle.
    const auto camera = [&]() -> CinemaCamera& { return project.Cameras[0]; };

    // The linear key at 1.0 moves X from 0 to 2, so halfway there X is 1. After the last key its
    // pose holds, which keeps the field of view at 62.
    Check(std::fabs(project.CameraAt(0.5, camera().Fixed).Position.X - 1.0f) <= 1e-4f, "Keyframe interpolation");
    Check(project.CameraAt(1.5, camera().Fixed).Fov == 62.0f, "Keyframe hold");

    // 0.125 s falls at frame 7.5, so X is blended to 0.125. The shot is kept, but a cue is a
    // single event and would fire more than once if frames in between repeated it.
    const std::optional<CinemaFrame> between = take.Sample(0.125);
    Check(between && std::fabs((*between->State)[0] - 0.125f) <= 1e-5f && between->Shots->size() == 1 &&
              between->Cues->empty(),
          "Fractional sample must not duplicate cues");
    const std::optional<CinemaFrame> after = take.Sample(3.0);
    Check(after && after->Shots->empty() && after->Cues->empty() && (*after->State)[CinemaState::ForwardSpeed] == 0.0f,
          "Ended take must not retain projectiles or moving audio");
    Vehicle car;
    between->Apply(car);
    Check(std::fabs(car.Orientation.LengthSquared() - 1.0f) < 1e-4f, "Quaternion interpolation");

    for (const char* type : {"follow", "fixed", "orbit", "projectileFollow", "projectileMounted"}) {
        camera().Type = type;
        // Without keys the pose has to come from the camera type itself. Position and target must
        // differ, or the view would have no direction.
        camera().Keys.clear();
        const CinemaPose pose = project.CameraAt(0.5, camera().Fixed);
        Check(std::isfinite(pose.View().M11) && pose.Position != pose.Target, std::string("Invalid camera ") + type);
    }

    camera().Type = "fixed";
    CinemaCamera second = FixedShot(take, {10.0f, 3.0f, 6.0f});
    second.At = 1.0;
    second.Transition = "smooth";
    second.Blend = 1.0f;
    project.Cameras.push_back(second);
    // The second camera starts at 1.0 and blends for one second, so 1.5 is the midpoint between X
    // 0 and X 10.
    Check(std::fabs(project.CameraAt(1.5, camera().Fixed).Position.X - 5.0f) <= 0.001f, "Camera transition");

    CinemaTime segment;
    segment.Start = 0.5;
    segment.End = 1.5;
    segment.Speed = 0.25f;
    project.Times.push_back(segment);
    // Reaching 0.5 takes half a second, and the two seconds left run at a quarter speed and add
    // 0.5, which gives 1.0.
    Check(std::fabs(project.Advance(0.0, 2.5) - 1.0) <= 1e-7, "Time integration crossing entry");
    // From 1.0 the slow part still needs two seconds to reach 1.5, then half a second at full
    // speed ends at 2.0.
    Check(std::fabs(project.Advance(1.0, 2.5) - 2.0) <= 1e-7, "Time integration crossing exit");
    double t = 0.0;
    // 300 frames make five seconds: 0.5 before the segment, 4 inside it and 0.5 after it. Small
    // steps must land on the same 2.0 as large ones.
    for (int i = 0; i < 300; ++i) t = project.Advance(t, 1.0 / 60.0);
    Check(std::fabs(t - 2.0) <= 1e-6, "60fps export clock");

    project.Save(file);
    Check(Compact(CinemaProject::Read(file)) == Compact(project), "Project roundtrip lost data");

    const std::string saved = Files::ReadAllText(file);
    // The end now lies past the two-second take. The save must refuse it before it touches the
    // file, whose text is compared with the copy read above.
    project.Times[0].End = 4.0;
    Reject([&] { project.Save(file); }, "Accepted invalid time");
    Check(Files::ReadAllText(file) == saved, "Failed save overwrote valid project");

    // The valid end goes back first, so that the NaN is the one thing left to refuse.
    project.Times[0].End = 1.5;
    camera().Fov = std::numeric_limits<float>::quiet_NaN();
    Reject([&] { project.Validate(); }, "Accepted NaN");

    camera().Fov = 48.0f;
    Files::WriteAllText(file, "{\"schema\":\"vokra-spyre-cinematic-project@1\"}");
    Reject([&] { CinemaProject::Read(file); }, "Accepted web schema");

    SuiteRun::Pass("CINEMA_TEST_PASS: native project roundtrip, transforms, projectiles/cues, all five cameras, "
                   "keyframes, transitions, slow-motion clock, invalid files and atomic save.");
    return 0;
}

} // namespace

int CinemaTests::Run() { return SuiteRun::Catching(Body); }

} // namespace kitmoor

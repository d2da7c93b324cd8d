/*
 * Checks how a film project is held in memory, validated, written as JSON and read back. Most
 * tests start from the valid fixture project, change one thing and compare the exact message,
 * empty when nothing is refused. One table changes the object and calls Validate; the other
 * changes a piece of the compact text and goes through Read. The file tests each work in a
 * temporary folder, and those of refused or failed saves also compare the folder's listing, so
 * that a file left behind is noticed.
 */
#include "editor/film/CinemaProject.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/editor_film/FilmFixture.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <unistd.h>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// Used for structural faults in the text and also by Validate for an absent project or actor name.
// An absent map gets the project step's message instead.
constexpr const char* NotAProject = "El archivo no es un proyecto cinematográfico válido.";

// The same bytes that Save puts in a file, as the round-trip test below checks, so text cases can
// be made without saving first.
std::string Compact(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

// Empty when Validate accepts the project, which is how the table marks its valid cases.
std::string ValidationMessage(const CinemaProject& project)
{
    return MessageOf<InvalidDataError>([&] { project.Validate(); });
}

TEST(CinemaFrameTest, CaptureAndApplyCarryEveryIndexBothWays)
{
    // Flags are mixed and neighbouring numbers differ, so a value stored at the index next to its
    // own shows up in the comparison.
    Vehicle car;
    car.Position = {1, 2, 3};
    car.Orientation = Quaternion::Normalize({0.1f, 0.2f, 0.3f, 0.9f});
    car.Velocity = {4, 5, 6};
    car.Nitro = 7;
    car.SteerState = 0.5f;
    car.ThrottleState = -0.25f;
    car.WheelSpin = 8;
    car.Distance = 9;
    car.ForwardSpeed = 10;
    car.Skid = 0.75f;
    car.GroundHeight = 0.5f;
    car.Grounded = false;
    car.OnWheels = true;
    car.Boosting = true;
    car.Drifting = false;
    car.Disabled = true;
    const CinemaFrame frame = CinemaFrame::Capture(car, {}, {}, 0.1f, 0.2f);
    // The 25 values in order: position at 0, orientation at 3, velocity at 7, then from 10 nitro,
    // steering, throttle, wheel spin, distance, forward speed, skid and ground height, five flags
    // from 18, and the two aim values at 23 and 24. Saved takes hold this order, and the
    // validation cases below index into it.
    const std::vector<float> expected{1, 2, 3, car.Orientation.X, car.Orientation.Y, car.Orientation.Z,
                                      car.Orientation.W, 4, 5, 6, 7, 0.5f, -0.25f, 8, 9, 10, 0.75f, 0.5f,
                                      0, 1, 1, 0, 1, 0.1f, 0.2f};
    EXPECT_EQ(*frame.State, expected);

    Vehicle target;
    // Health and angular velocity have no place in the state, so Apply must leave them as they
    // are. The two flags start as true where the frame has 0, to see that Apply also clears flags
    // and does not only set them.
    target.Health = 33;
    target.AngularVelocity = {1, 1, 1};
    target.Grounded = true;
    target.Drifting = true;
    frame.Apply(target);
    // The aim is passed in again because it is not taken from the vehicle; the other 23 values
    // must come from what Apply wrote.
    EXPECT_EQ(*CinemaFrame::Capture(target, {}, {}, 0.1f, 0.2f).State, expected);
    EXPECT_NE(target.Yaw, 0.0f) << "yaw is recomputed from the orientation";
    EXPECT_EQ(target.Health, 33);
    EXPECT_EQ(target.AngularVelocity, Vector3(1, 1, 1));

    // Flags are "> 0"; the aim is never written back.
    std::vector<float> state = expected;
    state[CinemaState::Grounded] = 0.5f;
    state[CinemaState::Boosting] = -1.0f;
    state[CinemaState::AimYaw] = 99.0f;
    Vehicle other;
    CinemaFrame(state, {}, {}).Apply(other);
    EXPECT_TRUE(other.Grounded);
    EXPECT_FALSE(other.Boosting);
    EXPECT_EQ(other.AimDirection, Vehicle().AimDirection);
}

TEST(CinemaFrameTest, EqualityIsIdentityOfTheArrays)
{
    // A copy shares the arrays of its source and is equal to it. Building the same tick twice
    // gives equal values in separate arrays, which are not equal, so a test of contents has to
    // compare the arrays themselves.
    const CinemaFrame a = FilmFrame(3);
    const CinemaFrame copy = a;
    EXPECT_EQ(a, copy);
    EXPECT_FALSE(a == FilmFrame(3));
}

TEST(CinemaFrameTest, RecordsPrintTheirMembersInOrder)
{
    EXPECT_EQ((CinemaCue{FeedbackKind::Explosion, {1, 2, 3}, 0.5f}).ToString(),
              "CinemaCue { Kind = Explosion, Position = {X:1 Y:2 Z:3}, Gain = 0.5 }");
    EXPECT_EQ((CinemaProjectile{4, {}, {1, 0, 0}}).ToString(),
              "CinemaProjectile { Id = 4, Position = {X:0 Y:0 Z:0}, Velocity = {X:1 Y:0 Z:0} }");
    // The 79 characters end right after the word View, so the members up to the fov are checked
    // and the rest of the text is left open.
    EXPECT_EQ(CinemaPose().ToString().substr(0, 79),
              "CinemaPose { Position = {X:0 Y:3 Z:6}, Target = {X:0 Y:0.4 Z:0}, Fov = 58, View");
    // Arrays print as their type's name and not their contents, so the text of a frame does not
    // grow with its shots.
    EXPECT_EQ(FilmFrame(0).ToString(),
              "CinemaFrame { State = System.Single[], Shots = CinemaProjectile[], Cues = CinemaCue[] }");
}

TEST(CinemaProjectTest, NewRecordsHaveTheirDefaults)
{
    const CinemaCamera camera;
    // A camera's id is 32 characters. An actor's is the prefix of 6 and 32 more, which makes the
    // 38 below.
    EXPECT_EQ(camera.Id->size(), 32u);
    EXPECT_EQ(camera.Blend, 0.35f);
    EXPECT_EQ(camera.OrbitAngle, 3.1415927f);
    EXPECT_EQ(camera.Fixed, (CinemaPose{{0, 3, 6}, {0, 0.4f, 0}, 58}));
    const CinemaActor actor(FilmLoadout());
    EXPECT_EQ(actor.Id->substr(0, 6), "actor-");
    EXPECT_EQ(actor.Id->size(), 38u);
    // An actor without frames lasts no time at all.
    EXPECT_EQ(actor.Duration(), 0.0);
    EXPECT_EQ(CinemaTime().Name, "CÁMARA LENTA");
    EXPECT_EQ(CinemaKey().Easing, "smooth");
    EXPECT_EQ(FilmProject().Duration(), 2.0);
}

// Change gets a fresh fixture project for each case, so cases cannot affect one another.
struct ValidationCase {
    const char* Name;
    std::function<void(CinemaProject&)> Change;
    std::string Message; // empty: valid
};

// The numbers follow the order in which Validate checks. Only messages that several cases share
// have a constant here; the others stand in their case.
const std::string Step1 = "Proyecto inválido.";
const std::string Step4 = "Actor inválido.";
const std::string Step9 = "Revisá tipo, actor, inicio y transición de cámara.";
const std::string Step10 = "Cámara inválida.";
const std::string Step11 = "Keyframe inválido.";
const std::string Step12 = "Tramo inválido: inicio < fin, dentro de la toma; velocidad 5–100%.";

// Frame 0 of the fixture with one state value replaced and no shots or cues. The index is not
// checked and must be from 0 to 24.
CinemaFrame WithState(int index, float value)
{
    std::vector<float> state = *FilmFrame(0).State;
    state[index] = value;
    return {state, {}, {}};
}

// Each a counts as one UTF-16 unit, the unit of the length limits. The letter ñ is two bytes but
// one unit, so with 79 more it makes 80 and passes. The emoji is four bytes and two units, so it
// passes with 78 more and fails with 79.
std::string Units(std::size_t count) { return std::string(count, 'a'); }

class CinemaValidationTest : public ::testing::TestWithParam<ValidationCase> {};

// The case without a change shows that the fixture itself is valid, so the message in the other
// cases comes from their change.
TEST_P(CinemaValidationTest, ReportsTheFirstFailingStep)
{
    CinemaProject project = FilmProject();
    GetParam().Change(project);
    EXPECT_EQ(ValidationMessage(project), GetParam().Message);
}

// Ordering comparisons with a NaN are false, so a range check may let it by. The table expects a
// NaN fov to be stopped by step 10, where 19.9 is already refused by step 9.
const float NaN = std::numeric_limits<float>::quiet_NaN();

// Many cases stand on the two sides of a limit, so a check changed from < to <= fails one of them.
// The fixture lasts 2 seconds: a key at 2.0 is still valid and a camera at 2.0001 is not.
INSTANTIATE_TEST_SUITE_P(
    Steps, CinemaValidationTest,
    ::testing::Values(
        ValidationCase{"Valid", [](CinemaProject&) {}, ""},
        ValidationCase{"Name80WithEnye", [](CinemaProject& p) { p.Name = "ñ" + Units(79); }, ""},
        ValidationCase{"Name81", [](CinemaProject& p) { p.Name = "ñ" + Units(80); }, Step1},
        ValidationCase{"NameEmoji80", [](CinemaProject& p) { p.Name = "😀" + Units(78); }, ""},
        ValidationCase{"NameEmoji81", [](CinemaProject& p) { p.Name = "😀" + Units(79); }, Step1},
        ValidationCase{"NameEmpty", [](CinemaProject& p) { p.Name = ""; }, Step1},
        ValidationCase{"NameAbsent", [](CinemaProject& p) { p.Name.reset(); }, NotAProject},
        ValidationCase{"MapUnknown", [](CinemaProject& p) { p.Map = "Living"; }, Step1},
        ValidationCase{"MapAbsent", [](CinemaProject& p) { p.Map.reset(); }, Step1},
        ValidationCase{"MaxSeconds5", [](CinemaProject& p) { p.MaxSeconds = 5; }, ""},
        ValidationCase{"MaxSeconds301", [](CinemaProject& p) { p.MaxSeconds = 301; }, Step1},
        ValidationCase{"NineActors",
                       [](CinemaProject& p) {
                           // With the fixture's own actor, eight more go past the limit of 8.
                           for (int i = 0; i < 8; ++i) p.Actors.emplace_back(FilmLoadout());
                       },
                       "Máximo 8 actores, 200 cámaras y 100 tramos."},
        ValidationCase{"SharedActorIds",
                       [](CinemaProject& p) {
                           p.Actors.emplace_back(FilmLoadout());
                           // A new actor comes with an id of its own, so the repeated one has to
                           // be set by hand.
                           p.Actors.back().Id = p.Actors[0].Id;
                       },
                       "IDs de actores repetidos."},
        ValidationCase{"ActorNameAbsent", [](CinemaProject& p) { p.Actors[0].Name.reset(); }, NotAProject},
        ValidationCase{"ActorId81", [](CinemaProject& p) { p.Actors[0].Id = Units(81); }, Step4},
        ValidationCase{"Loadout160", [](CinemaProject& p) { p.Actors[0].Loadout.Engine = Units(160); }, ""},
        ValidationCase{"Loadout161", [](CinemaProject& p) { p.Actors[0].Loadout.Engine = Units(161); }, Step4},
        ValidationCase{"State24",
                       [](CinemaProject& p) {
                           // One value fewer than the 25 of a state. The frame is built anew from
                           // a changed copy, as its arrays may be shared with other frames.
                           std::vector<float> state = *p.Actors[0].Frames[0].State;
                           state.pop_back();
                           p.Actors[0].Frames[0] = CinemaFrame(state, {}, {});
                       },
                       "Toma inválida."},
        ValidationCase{"StateTooLarge", [](CinemaProject& p) { p.Actors[0].Frames[0] = WithState(10, 1.1e7f); },
                       "Toma inválida."},
        ValidationCase{"Quaternion1005",
                       [](CinemaProject& p) {
                           std::vector<float> state = *p.Actors[0].Frames[0].State;
                           // With x, y and z at 0 the squared length is w squared, here 1.005,
                           // which is still taken as a unit quaternion. The next case has 1.02 and
                           // is refused, so the tolerance lies between the two.
                           state[3] = 0, state[4] = 0, state[5] = 0, state[6] = std::sqrt(1.005f);
                           p.Actors[0].Frames[0] = CinemaFrame(state, {}, {});
                       },
                       ""},
        ValidationCase{"Quaternion102",
                       [](CinemaProject& p) {
                           std::vector<float> state = *p.Actors[0].Frames[0].State;
                           state[3] = 0, state[4] = 0, state[5] = 0, state[6] = std::sqrt(1.02f);
                           p.Actors[0].Frames[0] = CinemaFrame(state, {}, {});
                       },
                       "Orientación inválida."},
        ValidationCase{"ShotFar",
                       [](CinemaProject& p) {
                           // The state comes from a valid frame, which leaves the shot's position
                           // as the one thing wrong.
                           p.Actors[0].Frames[0] = CinemaFrame(*FilmFrame(0).State, {{1, {1e7f, 0, 0}, {}}}, {});
                       },
                       "Proyectil inválido."},
        ValidationCase{"CueKind10",
                       [](CinemaProject& p) {
                           // The event sits in frame 5 and not in the first, so a check that
                           // looked at frame 0 alone would miss it.
                           p.Actors[0].Frames[5] =
                               CinemaFrame(*FilmFrame(5).State, {}, {{static_cast<FeedbackKind>(10), {}, 1}});
                       },
                       "Evento inválido."},
        ValidationCase{"Fov48", [](CinemaProject& p) { p.Cameras[0].Fov = 48; }, ""},
        ValidationCase{"Fov19_9", [](CinemaProject& p) { p.Cameras[0].Fov = 19.9f; }, Step9},
        ValidationCase{"FovNaN", [](CinemaProject& p) { p.Cameras[0].Fov = NaN; }, Step10},
        ValidationCase{"Blend0OnCut", [](CinemaProject& p) { p.Cameras[0].Blend = 0; }, Step9},
        ValidationCase{"Blend005", [](CinemaProject& p) { p.Cameras[0].Blend = 0.05f; }, ""},
        ValidationCase{"Blend3", [](CinemaProject& p) { p.Cameras[0].Blend = 3; }, ""},
        ValidationCase{"CameraAtDuration", [](CinemaProject& p) { p.Cameras[0].At = 1.0; }, ""},
        ValidationCase{"CameraPastDuration", [](CinemaProject& p) { p.Cameras[0].At = 2.0001; }, Step9},
        ValidationCase{"CameraUnknownActor", [](CinemaProject& p) { p.Cameras[0].Actor = "nobody"; }, Step9},
        ValidationCase{"CameraTypeAbsent", [](CinemaProject& p) { p.Cameras[0].Type.reset(); }, Step9},
        ValidationCase{"TransitionAbsent", [](CinemaProject& p) { p.Cameras[0].Transition.reset(); }, Step9},
        ValidationCase{"RadiusHuge", [](CinemaProject& p) { p.Cameras[0].Radius = 10'001; }, Step10},
        ValidationCase{"FixedOnItsTarget", [](CinemaProject& p) { p.Cameras[0].Fixed.Target = p.Cameras[0].Fixed.Position; },
                       Step10},
        ValidationCase{"KeyAtCameraAt", [](CinemaProject& p) { p.Cameras[0].Keys[0].At = p.Cameras[0].At; }, ""},
        ValidationCase{"KeyAtDuration", [](CinemaProject& p) { p.Cameras[0].Keys[0].At = 2.0; }, ""},
        ValidationCase{"KeyBeforeCamera",
                       [](CinemaProject& p) {
                           // Both times lie inside the take. What is wrong is only their order, as
                           // a key may not come before its camera starts.
                           p.Cameras[0].At = 0.5;
                           p.Cameras[0].Keys[0].At = 0.4;
                       },
                       Step11},
        ValidationCase{"KeyEasingAbsent", [](CinemaProject& p) { p.Cameras[0].Keys[0].Easing.reset(); }, Step11},
        ValidationCase{"SegmentEndAtDuration", [](CinemaProject& p) { p.Times[0].End = 2.0; }, ""},
        ValidationCase{"SegmentEndEqualsStart", [](CinemaProject& p) { p.Times[0].End = p.Times[0].Start; }, Step12},
        ValidationCase{"SegmentPastDuration", [](CinemaProject& p) { p.Times[0].End = 4; }, Step12},
        ValidationCase{"Speed005", [](CinemaProject& p) { p.Times[0].Speed = 0.05f; }, ""},
        ValidationCase{"Speed004", [](CinemaProject& p) { p.Times[0].Speed = 0.04f; }, Step12},
        ValidationCase{"Steps4And9ReportStep4",
                       [](CinemaProject& p) {
                           // Each change is refused when made alone, the empty actor name at step
                           // 4 and the fov of 10 at step 9. Together they must give the earlier
                           // message only.
                           p.Actors[0].Name = "";
                           p.Cameras[0].Fov = 10;
                       },
                       Step4}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CinemaProjectTest, AnEmptyProjectHoldsNoCameraOrSegment)
{
    // A project without takes is valid and lasts no time, so even a default segment has no room to
    // end in.
    CinemaProject project;
    EXPECT_EQ(ValidationMessage(project), "");
    project.Times.emplace_back();
    EXPECT_EQ(ValidationMessage(project), Step12);
}

TEST(CinemaWriterTest, ANewProjectIsWrittenCompactly)
{
    // The whole text is compared because the member order and the lack of spaces are part of the
    // form. Characters outside ASCII are written as escapes with capital hex digits, here the í as
    // 00ED.
    EXPECT_EQ(Compact(CinemaProject()),
              "{\"schema\":\"vokra-spyre-native-cinema@1\",\"name\":\"Mi pel\\u00EDcula\",\"map\":\"living\","
              "\"maxSeconds\":90,\"actors\":[],\"cameras\":[],\"times\":[]}");
}

TEST(CinemaWriterTest, FloatsAreShortestAndAbsentTextsNull)
{
    CinemaProject project = FilmProject();
    project.Cameras[0].Name.reset();
    const std::string text = Compact(project);
    // The float 0.35 is really about 0.34999999404; the writer gives the shortest text that reads
    // back to the same float, not the digits of its double.
    EXPECT_NE(text.find("\"blend\":0.35,"), std::string::npos);
    // An absent text keeps its member with a null value and is not left out.
    EXPECT_NE(text.find("\"name\":null,\"type\":\"fixed\""), std::string::npos);
    EXPECT_NE(text.find("\"speed\":0.25}"), std::string::npos);
    EXPECT_NE(text.find("[[1,[0,2,0],[1,0,0]]]"), std::string::npos) << "a shot as [id, position, velocity]";
}

class CinemaFileTest : public ::testing::Test {
protected:
    // Declared before file_, which is built from it: members are initialised in the order of their
    // declaration.
    TempFolder folder_;
    fs::path file_ = folder_ / "project.json";

    // Replaces the contents of file_ and gives the message of the refusal, or an empty text when
    // the project is read.
    std::string ReadMessage(const std::string& text)
    {
        Files::WriteAllText(file_, text);
        return MessageOf<InvalidDataError>([&] { CinemaProject::Read(file_); });
    }
};

TEST_F(CinemaFileTest, SaveReadAndWriteAgainGiveTheSameBytes)
{
    CinemaProject project = FilmProject();
    // An absent name must survive as absent. Read back as an empty text it would be written as a
    // pair of quotes, and the second file would differ from the first.
    project.Cameras[0].Name.reset();
    project.Save(file_);
    const std::string saved = Files::ReadAllText(file_);
    const CinemaProject read = CinemaProject::Read(file_);
    EXPECT_FALSE(read.Cameras[0].Name);
    EXPECT_EQ(Compact(read), saved);
    read.Save(folder_ / "again.json");
    EXPECT_EQ(Files::ReadAllText(folder_ / "again.json"), saved);
}

TEST_F(CinemaFileTest, TheUnescapedFormReadsToo)
{
    const CinemaProject project = [&] {
        // The name has its í as raw UTF-8 here, where the writer would put an escape. Both forms
        // must give the same text.
        Files::WriteAllText(file_, "{\"schema\":\"vokra-spyre-native-cinema@1\",\"name\":\"Mi película\",\"map\":"
                                   "\"living\",\"maxSeconds\":90,\"actors\":[],\"cameras\":[],\"times\":[]}");
        return CinemaProject::Read(file_);
    }();
    EXPECT_EQ(project.Name, "Mi película");
}

// Find must occur in the compact text of the project built in the test, and only its first
// occurrence is replaced.
struct ReaderCase {
    const char* Name;
    const char* Find;
    const char* Replace;
    std::string Message;
};

// Derives from the file fixture for its folder and ReadMessage, and adds only the parameter.
class CinemaReaderTest : public CinemaFileTest, public ::testing::WithParamInterface<ReaderCase> {};

// The saved fixture project's text with one piece replaced.
TEST_P(CinemaReaderTest, RefusesWithItsMessage)
{
    // Three frames keep the text short but last only about 0.03 seconds, so the key and the
    // segment's end are moved inside the take. Otherwise the cases that expect no message would be
    // refused for their times.
    CinemaProject project = FilmProject(3);
    project.Cameras[0].Keys[0].At = 0.01;
    project.Times[0] = CinemaTime();
    project.Times[0].End = 0.02;
    std::string text = Compact(project);
    const std::string find = GetParam().Find;
    const std::size_t at = text.find(find);
    // Without this check a piece that no longer occurs would make the replacement throw, with
    // nothing to show which text was searched.
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, find.size(), GetParam().Replace);
    EXPECT_EQ(ReadMessage(text), GetParam().Message);
}

// Numbers are judged by how they are written: 90.0 and 9e1 equal 90 but are refused where an
// integer belongs. Values past the range of a float (1e39) or a double (1e309) are refused too.
// Unknown members and further elements after a frame's three lists are passed over and the project
// is still read.
INSTANTIATE_TEST_SUITE_P(
    Cases, CinemaReaderTest,
    ::testing::Values(ReaderCase{"MaxSecondsDecimal", "\"maxSeconds\":90", "\"maxSeconds\":90.0", NotAProject},
                      ReaderCase{"MaxSecondsExponent", "\"maxSeconds\":90", "\"maxSeconds\":9e1", NotAProject},
                      ReaderCase{"ShotIdFraction", "[[1,[", "[[1.5,[", NotAProject},
                      ReaderCase{"CueKindText", "[[0,[", "[[\"3\",[", NotAProject},
                      ReaderCase{"FloatOverflow", "\"blend\":0.35", "\"blend\":1e39", NotAProject},
                      ReaderCase{"DoubleOverflow", "\"end\":0.02", "\"end\":1e309", NotAProject},
                      ReaderCase{"TwoElementFrame", ",[[1,[0,2,0],[1,0,0]]],[[0,[0,1,0],1]]]", ",[]]", NotAProject},
                      ReaderCase{"LoadoutOfSeven", "\"car\",", "", "Equipamiento incompleto."},
                      ReaderCase{"NullLoadoutId", "\"car\"", "null", NotAProject},
                      ReaderCase{"VisibleMissing", "\"visible\":true,", "", NotAProject},
                      ReaderCase{"MapNull", "\"map\":\"living\"", "\"map\":null", "Proyecto inválido."},
                      ReaderCase{"CameraTypeMissing", "\"type\":\"fixed\",", "", Step9},
                      ReaderCase{"ExtraFrameElements", ",[[0,[0,1,0],1]]]", ",[[0,[0,1,0],1,7]],{\"future\":1}]", ""},
                      ReaderCase{"UnknownKeys", "\"visible\":true,", "\"visible\":true,\"future\":{\"a\":[1]},", ""},
                      ReaderCase{"WebSchema", "vokra-spyre-native-cinema@1", "vokra-spyre-cinematic-project@1",
                                 "Este archivo no es un proyecto de Reelmoor nativo: creá un proyecto nuevo en esta "
                                 "edición de Reelmoor. Las tomas web anteriores tienen otro formato."}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CinemaFileTest, RefusesDocumentsThatAreNotProjects)
{
    // With the right schema and nothing else the document is refused as malformed. The empty
    // object in the last check has no schema and gets the message on foreign files, so the schema
    // is looked at before the other members.
    EXPECT_EQ(ReadMessage("{\"schema\":\"vokra-spyre-native-cinema@1\"}"), NotAProject);
    EXPECT_EQ(ReadMessage("not json"), NotAProject);
    EXPECT_EQ(ReadMessage("[]"), NotAProject);
    EXPECT_EQ(ReadMessage("{}").substr(0, 10), "Este archi");
}

TEST_F(CinemaFileTest, AStructuralFaultCarriesItsCause)
{
    Files::WriteAllText(file_, "{\"schema\":\"vokra-spyre-native-cinema@1\"}");
    try {
        CinemaProject::Read(file_);
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), NotAProject);
        try {
            // Does nothing when the error carries no cause, so reaching the next line means that
            // the cause was lost. The outer message is the general one for the user; the inner one
            // has to name the missing member.
            std::rethrow_if_nested(error);
            FAIL() << "no cause";
        } catch (const InvalidDataError& cause) {
            EXPECT_NE(std::string(cause.what()).find("maxSeconds"), std::string::npos) << cause.what();
        }
    }
}

TEST_F(CinemaFileTest, AMissingFileIsAnIoError)
{
    // A file that cannot be found has a different error type from one with bad contents, so
    // callers can tell the two apart.
    EXPECT_THROW(CinemaProject::Read(folder_ / "missing.json"), IoError);
}

// Makes a file of the given length without writing its contents: the file is created empty and
// then extended, and the added bytes read as zeros.
void Truncate(const fs::path& path, std::uintmax_t size)
{
    Files::WriteAllText(path, "");
    fs::resize_file(path, size);
}

TEST_F(CinemaFileTest, TheSizeCapIsCheckedFromTheLength)
{
    // Exactly at the cap the file passes the length check, is read, and fails because zeros are
    // not JSON. One byte more is refused for its size, so the cap itself is still allowed.
    Truncate(file_, CinemaProject::MaxFileBytes);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { CinemaProject::Read(file_); }), NotAProject);
    Truncate(file_, CinemaProject::MaxFileBytes + 1);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { CinemaProject::Read(file_); }), "Máximo 256 MiB por proyecto.");
}

TEST_F(CinemaFileTest, AnOversizedFileIsNotRead)
{
    // Root is not held back by permission bits, so under it the test could not show whether the
    // file was opened.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    Truncate(file_, CinemaProject::MaxFileBytes + 1);
    // With no permissions an attempt to open the file would fail with another error. Getting the
    // size message shows that the length is checked before the contents are touched.
    fs::permissions(file_, fs::perms::none);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { CinemaProject::Read(file_); }), "Máximo 256 MiB por proyecto.");
}

std::vector<fs::path> Listing(const fs::path& folder) { return Files::ListDirectory(folder); }

TEST_F(CinemaFileTest, AnInvalidSaveTouchesNothing)
{
    CinemaProject project = FilmProject();
    project.Save(file_);
    const std::string before = Files::ReadAllText(file_);
    const auto listing = Listing(folder_.Path());
    // The fixture lasts 2 seconds, so a segment that ends at 4 is refused. Validation has to come
    // before any write, or the old file would already be lost when the message appears.
    project.Times[0].End = 4;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { project.Save(file_); }), Step12);
    EXPECT_EQ(Files::ReadAllText(file_), before);
    EXPECT_EQ(Listing(folder_.Path()), listing);
}

TEST_F(CinemaFileTest, AFailedRenameKeepsTheOldFileAndNoTemporary)
{
    CinemaProject project = FilmProject();
    project.Save(file_);
    const std::string before = Files::ReadAllText(file_);
    const auto listing = Listing(folder_.Path());
    // The new name makes the text differ from the saved one, so a save that went through in spite
    // of the error would show in the bytes.
    project.Name = "Otra";
    // Stands in for a rename that the system refuses, by throwing from inside the save.
    Files::SetAtomicSaveHookForTesting([](const fs::path&) { throw IoError("rename refused"); });
    EXPECT_THROW(project.Save(file_), IoError);
    // The hook is not tied to this fixture and would make later saves in the process throw.
    // EXPECT_THROW does not leave the test when it fails, so this line is reached in that case
    // too.
    Files::SetAtomicSaveHookForTesting({});
    EXPECT_EQ(Files::ReadAllText(file_), before);
    EXPECT_EQ(Listing(folder_.Path()), listing);
}

TEST_F(CinemaFileTest, SaveCreatesAMissingFolder)
{
    // Neither a nor b exists yet, so more than one level of folders has to be made before the file
    // can be written.
    const fs::path nested = folder_ / "a" / "b" / "film.json";
    CinemaProject().Save(nested);
    EXPECT_EQ(CinemaProject::Read(nested).Name, "Mi película");
}

} // namespace
} // namespace kitmoor::testing

// The document's text made and read without a tree: the same bytes as the tree writer, the same
// records and refusals as the tree reader, whatever the order of faults in the text.
#include "editor/film/CinemaProject.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/editor_film/FilmFixture.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kitmoor::testing::film_text {
namespace {

namespace fs = std::filesystem;

// Message expected when the text fails as JSON or as a record, with the detail nested as the
// cause. Broken content rules carry their own message instead, such as "Keyframe inválido." for a
// null easing.
constexpr const char* NotAProject = "El archivo no es un proyecto cinematográfico válido.";

// Reference bytes for the comparisons below. The temporary from Json() lives to the end of the
// full expression, so the pointer from get() stays valid while Compact writes.
std::string TreeText(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

// A frame whose cue gain carries the number under test (the one float member with no range).
CinemaFrame GainFrame(float gain, std::vector<CinemaProjectile> shots = {})
{
    // Only the state is borrowed from the fixture frame. The cue's vector also carries a negative
    // zero and a tiny value, so those forms are tried beside the gain.
    CinemaFrame base = FilmFrame(0);
    return {*base.State, std::move(shots), {{FeedbackKind::BodyImpact, {0.0f, -0.0f, 1e-30f}, gain}}};
}

// Floats and doubles at the edges of their text forms: the switch to exponents, subnormals, the
// largest values, negative zero, the last digits of the round-trip width.
std::vector<float> EdgeFloats()
{
    // 16777216 is 2^24, past which floats skip odd integers, so 16777217.0f is stored as 16777216.
    // 1e-45f rounds to the smallest subnormal and 1.17549421e-38f is the largest one. The pairs
    // 1e9f/1e10f and 1e-4f/1e-5f sit around magnitudes where a writer may change notation.
    std::vector<float> values{0.0f, -0.0f, 1.0f, -1.0f, 0.35f, 0.1f, 1.0f / 3.0f, 1e-45f, -1e-45f, FLT_MIN,
                              FLT_MAX, -FLT_MAX, 16777216.0f, 16777217.0f, 123456789.0f, 999999999.0f,
                              1e9f, 1e10f, 1e-4f, 1e-5f, 0.00012345f, 0.000012345f, 3.4028235e38f, 1.17549421e-38f};
    // Every decade is joined by its two neighbouring floats, which need many digits to read back
    // exactly, and by a negative of the same size. Repeated multiplication rounds, so later
    // decades may be slightly off a true power of ten.
    for (float decade = 1e-6f; decade < 1e12f; decade *= 10.0f) {
        values.push_back(decade);
        values.push_back(std::nextafter(decade, 0.0f));
        values.push_back(std::nextafter(decade, FLT_MAX));
        values.push_back(-decade * 7.77f);
    }
    // Bit patterns spread over the whole range.
    for (std::uint32_t bits = 0x00000001u; bits < 0x7F800000u; bits += 0x00A3D70Bu)
        values.push_back(std::bit_cast<float>(bits));
    // The loop's bound is the bit pattern of positive infinity, so it stops short of infinity and
    // NaN. Starting at 1 with that stride it adds 200 positive finite floats, from the smallest
    // subnormal upwards.
    return values;
}

std::vector<double> EdgeDoubles()
{
    // These stay within 0 to 1 because they become key times. 5e-324 is the smallest subnormal,
    // 2.2250738585072014e-308 the smallest normal, and 0.1 + 0.2 needs 17 digits
    // (0.30000000000000004).
    std::vector<double> values{0.0, 5e-324, 2.2250738585072014e-308, 1e-300, 0.1 + 0.2, 1.0 / 3.0, 1e-5, 1e-4,
                               0.00012345678901234567, 1.0, 0.5, 2.0 / 3.0};
    // The bound is the bit pattern of 1.0, and positive doubles sort as their bit patterns do,
    // which keeps the values below 1. The stride gives 333 values, 345 with the list above.
    for (std::uint64_t bits = 1; bits < 0x3FF0000000000000ull; bits += 0x0031415926535897ull)
        values.push_back(std::bit_cast<double>(bits)); // all within [0, 1]
    return values;
}

// Projects with awkward texts, absent texts and numbers at the edges, all valid.
std::vector<CinemaProject> VariedProjects()
{
    // The order matters: the test of unwritable numbers takes the project at index 2, the one with
    // many takes and shots, and its cases index into that project.
    std::vector<CinemaProject> projects;
    // A default-made project covers the document with nothing filled in.
    projects.emplace_back();
    projects.push_back(FilmProject());

    // Eight takes of different lengths, one empty: each is written apart and must come back in order.
    CinemaProject cast = FilmProject(5);
    for (int a = 1; a < 8; ++a) {
        CinemaActor actor(FilmLoadout());
        actor.Name = "actor " + std::to_string(a);
        // The lengths come out as 13, 26, 39, 0, 65, 78 and 91 frames, so a take put in another's
        // place would change the text.
        const int frames = a == 4 ? 0 : 13 * a;
        // Starting at i + a gives takes different opening frames, so a mix-up shows in the content
        // as well as in the length.
        for (int i = 0; i < frames; ++i) actor.Frames.push_back(FilmFrame(i + a));
        cast.Actors.push_back(std::move(actor));
    }
    // Shots of different lengths, one without keys, each written apart too.
    for (int c = 1; c < 6; ++c) {
        CinemaCamera camera = cast.Cameras[0];
        // The takes must already be in the cast, since the shot refers to one by its Id. With c =
        // 4 it points at the actor whose take is empty, which must be accepted too.
        camera.Actor = cast.Actors[static_cast<std::size_t>(c)].Id;
        camera.Type = c % 2 == 0 ? "orbit" : "follow";
        camera.At = 0.1 * c;
        camera.Keys.clear();
        // Key counts are 40, 80, 0, 160 and 200. The keys copied from the first camera were
        // cleared above, so the third shot really has none.
        for (int k = 0; k < (c == 3 ? 0 : 40 * c); ++k) {
            CinemaKey key;
            // Offsets start from the shot's own time, so no key comes before its camera: for c = 2
            // the keys run from 0.2 to about 0.437.
            key.At = camera.At + 0.003 * k;
            key.Pose.Position = {static_cast<float>(k) * 0.37f, 3.0f, -static_cast<float>(c)};
            camera.Keys.push_back(key);
        }
        cast.Cameras.push_back(std::move(camera));
    }
    projects.push_back(std::move(cast));

    CinemaProject texts = FilmProject(3);
    texts.Cameras[0].Keys[0].At = 0.01;
    texts.Times[0].Start = 0.0;
    texts.Times[0].End = 0.02;
    texts.Name = "\"comillas\" \\ <b>&amp;</b> 'x' +1 `y` \t\n\x7F ñandú 🎬";
    texts.Actors[0].Name = "Ω \x01\x1F";
    texts.Actors[0].Visible = false;
    // From here the optional texts are emptied. Absent must come back as absent, not as an empty
    // text, for the written bytes to match again.
    texts.Cameras[0].Name.reset();
    texts.Cameras[0].Id.reset();
    texts.Cameras[0].Keys[0].Id.reset();
    texts.Times[0].Name.reset();
    texts.Times[0].Id.reset();
    texts.MaxSeconds = 300;
    projects.push_back(std::move(texts));

    CinemaProject floats = FilmProject(2);
    floats.Actors[0].Frames.clear();
    for (float value : EdgeFloats()) {
        // The gain takes any finite value, but the shot's position gets 0 in place of anything
        // beyond one million either way: 1e10f goes to the gain as it is and to the shot as 0. The
        // id is the lowest int32; the highest follows in the last frame.
        const CinemaProjectile shot{std::numeric_limits<std::int32_t>::min(), {value > 1e6f || value < -1e6f ? 0.0f : value, 0.0f, 0.0f}, {-0.0f, 1e-45f, 0.0f}};
        floats.Actors[0].Frames.push_back(GainFrame(value, {shot}));
    }
    // A copy of the first frame's state, so the loop above must have added at least one frame.
    // 9999999 is the last whole number below the 1e7 put in the first slot, and both are exact as
    // floats.
    std::vector<float> state = *floats.Actors[0].Frames[0].State;
    state[0] = 1e7f;
    state[1] = -1e7f;
    state[2] = -0.0f;
    state[CinemaState::AimYaw] = 9999999.0f;
    state[CinemaState::AimPitch] = 1e-38f;
    // This frame has a shot of plain zeros and no cues, so an empty cue list is written beside a
    // filled shot list.
    floats.Actors[0].Frames.push_back({state, {{std::numeric_limits<std::int32_t>::max(), {}, {}}}, {}});
    floats.Cameras[0].Blend = 0.05f;
    floats.Cameras[0].OrbitAngle = -10000.0f;
    floats.Cameras[0].Lateral = 1e-45f;
    projects.push_back(std::move(floats));

    CinemaProject doubles = FilmProject(61);
    doubles.Cameras[0].Keys.clear();
    // Set to the smallest positive double; the key times below are raised to at least this, so
    // none precedes its camera.
    doubles.Cameras[0].At = 5e-324;
    // The times go in unsorted and with repeats, since 0.0 is raised to 5e-324, which is in the
    // list as well. They must be saved and read back in this very order.
    for (double value : EdgeDoubles()) {
        CinemaKey key;
        key.At = std::max(value, 5e-324);
        key.Easing = "easeOut";
        doubles.Cameras[0].Keys.push_back(key);
        // A cap on the number of keys, should the list of doubles grow. With 345 values it is not
        // reached.
        if (doubles.Cameras[0].Keys.size() == 500) break;
    }
    doubles.Times[0].Start = 0.0;
    // A span of 1e-300 is still longer than none, so it must pass as a valid range.
    doubles.Times[0].End = 1e-300;
    doubles.Times[0].Speed = 0.05f;
    CinemaTime last;
    last.Start = 0.1 + 0.2;
    last.End = 1.0;
    last.Speed = 1.0f;
    doubles.Times.push_back(last);
    projects.push_back(std::move(doubles));
    return projects;
}

class CinemaTextTest : public ::testing::Test {
protected:
    TempFolder folder_;
    // Built from folder_, so it has to be declared after it: members are initialised in
    // declaration order. GoogleTest makes a new fixture object for every test, so tests don't
    // share this file.
    fs::path file_ = folder_ / "project.json";

    // The refusal's message and the message of its cause ("" for none).
    std::pair<std::string, std::string> Refusal(const std::string& text)
    {
        // The text stays on disk after the call, and a test may read the same file again to look
        // at the records.
        Files::WriteAllText(file_, text);
        try {
            CinemaProject::Read(file_);
        } catch (const InvalidDataError& error) {
            // Throws the nested cause if the error carries one; otherwise it returns and control
            // falls through to the empty cause below.
            try {
                std::rethrow_if_nested(error);
            } catch (const std::exception& cause) {
                return {error.what(), cause.what()};
            }
            return {error.what(), ""};
        }
        // Two empty texts mean the file was accepted. An exception of another type is not caught
        // here and fails the test.
        return {"", ""};
    }
};

TEST_F(CinemaTextTest, SaveWritesTheTreeWritersBytes)
{
    int index = 0;
    for (const CinemaProject& project : VariedProjects()) {
        // All projects go to the same file in turn, so a short one saved over a long one must
        // leave none of the old bytes behind.
        project.Save(file_);
        EXPECT_EQ(Files::ReadAllText(file_), TreeText(project)) << "project " << index;
        ++index;
    }
}

TEST_F(CinemaTextTest, ReadGivesBackTheRecordsThatWereSaved)
{
    int index = 0;
    for (const CinemaProject& project : VariedProjects()) {
        project.Save(file_);
        const CinemaProject read = CinemaProject::Read(file_);
        // Equal text covers the whole document. The loops below then compare the frames directly,
        // so a fault shared by both texts can't hide there.
        EXPECT_EQ(TreeText(read), TreeText(project)) << "project " << index;
        // Sizes are asserted, not just expected, because the loops index both sides by the size of
        // one.
        ASSERT_EQ(read.Actors.size(), project.Actors.size());
        for (std::size_t a = 0; a < read.Actors.size(); ++a) {
            ASSERT_EQ(read.Actors[a].Frames.size(), project.Actors[a].Frames.size());
            for (std::size_t f = 0; f < read.Actors[a].Frames.size(); ++f) {
                const CinemaFrame& got = read.Actors[a].Frames[f];
                const CinemaFrame& want = project.Actors[a].Frames[f];
                // Bit for bit, so a negative zero stays negative.
                ASSERT_EQ(got.State->size(), want.State->size());
                for (std::size_t i = 0; i < got.State->size(); ++i)
                    EXPECT_EQ(std::bit_cast<std::uint32_t>((*got.State)[i]), std::bit_cast<std::uint32_t>((*want.State)[i]));
                // Dereferenced on both sides, so the contents are compared and not the members
                // that hold them.
                EXPECT_EQ(*got.Shots, *want.Shots);
                EXPECT_EQ(*got.Cues, *want.Cues);
            }
        }
        ++index;
    }
}

// The fixture's text, from which each case below cuts or rewrites a piece.
std::string FixtureText()
{
    CinemaProject project = FilmProject(3);
    // Several cases search for "at":0.01 literally, so changing this number means changing them
    // too.
    project.Cameras[0].Keys[0].At = 0.01;
    project.Times[0] = CinemaTime();
    project.Times[0].End = 0.02;
    return TreeText(project);
}

// Occurrences count from 0. A missing piece gives a marker text instead of the unchanged input;
// the parameterised test looks for that marker, because the marker itself isn't JSON and could be
// refused for the wrong reason.
std::string Replaced(std::string text, std::string_view find, std::string_view replace, int occurrence = 0)
{
    std::size_t at = text.find(find);
    for (int i = 0; i < occurrence && at != std::string::npos; ++i) at = text.find(find, at + 1);
    if (at == std::string::npos) return "piece not found: " + std::string(find);
    return text.replace(at, find.size(), replace);
}

// The first frame's text and its piece of the document.
constexpr std::string_view FirstFrameStart = "\"frames\":[[[";

struct TextCase {
    // Becomes part of the GoogleTest name, so it must be unique and made of letters, digits or
    // underscores.
    const char* Name;
    std::function<std::string(const std::string&)> Edit;
    // Compared whole, while Cause need only occur somewhere. An empty Cause occurs in any text, so
    // such a case checks just this message.
    std::string Message;
    std::string Cause; // a piece of the cause's message
};

class CinemaTextRefusalTest : public CinemaTextTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(CinemaTextRefusalTest, RefusesAsTheTreeReaderDid)
{
    // The edit runs here and not when the suite is registered, so each case starts from a freshly
    // made fixture text.
    const std::string text = GetParam().Edit(FixtureText());
    ASSERT_EQ(text.find("piece not found"), std::string::npos) << text;
    const auto [message, cause] = Refusal(text);
    EXPECT_EQ(message, GetParam().Message) << text;
    EXPECT_NE(cause.find(GetParam().Cause), std::string::npos) << cause;
}

// The piece replaced in the n-th frame of the fixture, searched from where that frame opens. Each
// fixture frame holds one shot and one cue, so "]]],[[" closes its shots and then the frame itself.
std::string InFrame(const std::string& text, int frame, std::string_view find, std::string_view replace)
{
    // Stepping back 2 from the end of "frames":[[[ lands on the bracket that opens frame 0, so
    // "[[" there matches the frame and its state.
    std::size_t at = text.find(FirstFrameStart) + FirstFrameStart.size() - 2;
    for (int i = 0; i < frame; ++i) {
        // The first match closes the shots; adding 1 keeps the next search from finding it again.
        // The second closes the frame, and adding 4 steps over "]]]," to the bracket that opens
        // the next one.
        at = text.find("]]],[[", at) + 1;
        at = text.find("]]],[[", at) + 4;
    }
    // The search doesn't stop at the frame's end, so the piece has to occur in the frame asked
    // for, or a later one is changed.
    const std::size_t found = text.find(find, at);
    if (found == std::string::npos) return "piece not found: " + std::string(find);
    return std::string(text).replace(found, find.size(), replace);
}

// Cases with two faults fix which one is reported: broken JSON or a repeated name anywhere beats a
// bad record, and an earlier frame beats a later one. A reader that meets a bad frame must
// therefore still go through the rest of the text before refusing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CinemaTextRefusalTest,
    ::testing::Values(
        TextCase{"Truncated", [](const std::string& t) { return t.substr(0, t.size() / 2); }, NotAProject,
                 "Invalid JSON at byte"},
        TextCase{"TruncatedAfterAFaultyFrame",
                 [](const std::string& t) { std::string s = InFrame(t, 0, "[[", "[[\"x\","); return s.substr(0, s.size() - 10); },
                 NotAProject, "Invalid JSON at byte"},
        TextCase{"StateValueText", [](const std::string& t) { return InFrame(t, 1, "[[", "[[\"1\","); }, NotAProject,
                 "state value is not a number"},
        TextCase{"StateValueNull", [](const std::string& t) { return InFrame(t, 0, "[[", "[[null,"); }, NotAProject,
                 "state value is not a number"},
        TextCase{"StateValueBeyondFloat", [](const std::string& t) { return InFrame(t, 2, "[[", "[[1e39,"); },
                 NotAProject, "state value does not fit a float32"},
        TextCase{"StateValueBeyondDouble", [](const std::string& t) { return InFrame(t, 2, "[[", "[[-1e400,"); },
                 NotAProject, "state value does not fit a float32"},
        TextCase{"StateNotAnArray", [](const std::string& t) { return InFrame(t, 1, "[[", "[{},["); }, NotAProject,
                 "frame state is not an array"},
        TextCase{"FrameNotAnArray", [](const std::string& t) { return Replaced(t, FirstFrameStart, "\"frames\":[7,[["); },
                 NotAProject, "frame is not an array"},
        TextCase{"FrameObject", [](const std::string& t) { return Replaced(t, FirstFrameStart, "\"frames\":[{\"a\":[1]},[["); },
                 NotAProject, "frame is not an array"},
        // The tree reader counts a frame's elements before it looks into them.
        TextCase{"ShortFrameWithABadState", [](const std::string& t) { return Replaced(t, FirstFrameStart, "\"frames\":[[[\"x\"]],[["); },
                 NotAProject, "frame has fewer than 3 elements"},
        TextCase{"ShortShotWithABadId", [](const std::string& t) { return InFrame(t, 1, "[[1,[", "[[1.5],[1,["); },
                 NotAProject, "shot has fewer than 3 elements"},
        TextCase{"ShortVector", [](const std::string& t) { return InFrame(t, 1, ",[1,0,0]]]", ",[1,0]]]"); }, NotAProject,
                 "vector has fewer than 3 elements"},
        TextCase{"ShotIdFraction", [](const std::string& t) { return InFrame(t, 2, "[[1,[", "[[1.5,["); }, NotAProject,
                 "shot id is not an integer"},
        TextCase{"ShotIdBeyondInt32", [](const std::string& t) { return InFrame(t, 2, "[[1,[", "[[2147483648,["); },
                 NotAProject, "shot id is not an integer"},
        TextCase{"CueKindText", [](const std::string& t) { return InFrame(t, 0, "[[0,[", "[[\"0\",["); }, NotAProject,
                 "cue kind is not a number"},
        TextCase{"CueGainNull", [](const std::string& t) { return InFrame(t, 0, "],1]]]", "],null]]]"); }, NotAProject,
                 "cue gain is not a number"},
        TextCase{"FirstFaultyFrameWins",
                 [](const std::string& t) { return InFrame(InFrame(t, 2, "[[1,[", "[[1.5,["), 1, "[[", "[[true,"); },
                 NotAProject, "state value is not a number"},
        TextCase{"FramesNotAnArray",
                 [](const std::string& t) { return Replaced(t, FirstFrameStart, "\"frames\":{\"a\":1},\"old\":[[["); },
                 NotAProject, "frames is not an array"},
        // Faults come out in the reader's order, not the text's.
        TextCase{"MembersBeforeFrames",
                 [](const std::string& t) {
                     // The frame has a bad state value and the actor lacks "visible"; the missing
                     // member must be the one reported.
                     return Replaced(InFrame(t, 0, "[[", "[[\"x\","), "\"visible\":true,", "");
                 },
                 NotAProject, "\"visible\" is missing or null"},
        TextCase{"FramesWrittenFirst",
                 [](const std::string& t) {
                     std::string s = InFrame(t, 0, "[[", "[[\"x\",");
                     const std::size_t actor = s.find("{\"id\":\"actor-");
                     const std::size_t frames = s.find(",\"frames\":");
                     // Finds the end of the cue, its list, the frame and the frame list, followed
                     // by the actor's closing brace. Adding 4 stops at that brace, so it stays in
                     // place.
                     const std::size_t end = s.find("]]]]}", frames) + 4;
                     std::string moved = s.substr(frames + 1, end - frames - 1) + ",";
                     // Erasing before inserting keeps both positions good: the actor opens before
                     // its frames, so its position doesn't move, whereas inserting first would
                     // shift the frames.
                     s.erase(frames, end - frames);
                     s.insert(actor + 1, moved);
                     // With the loadout one entry short, its refusal must win although the faulty
                     // frame now stands earlier in the text.
                     return Replaced(s, "\"car\",", "");
                 },
                 "Equipamiento incompleto.", ""},
        TextCase{"AFrameBeforeAKey",
                 [](const std::string& t) {
                     // Here the frame's fault must be reported and not the key's, so takes are
                     // judged before shots.
                     return Replaced(InFrame(t, 1, "[[", "[[[],"), "\"at\":0.01,", "\"at\":\"0.01\",");
                 },
                 NotAProject, "state value is not a number"},
        TextCase{"KeyAtText", [](const std::string& t) { return Replaced(t, "\"at\":0.01,", "\"at\":\"0.01\","); },
                 NotAProject, "at is not a number"},
        TextCase{"KeyAtMissing", [](const std::string& t) { return Replaced(t, "\"at\":0.01,", ""); }, NotAProject,
                 "\"at\" is missing or null"},
        TextCase{"KeyNotAnObject", [](const std::string& t) { return Replaced(t, "\"keys\":[{", "\"keys\":[[],{"); },
                 NotAProject, "key is not an object"},
        TextCase{"KeyPoseShort", [](const std::string& t) { return Replaced(t, "[[2,3,6],[0,0,0],62]", "[[2,3,6],[0,0,0]]"); },
                 NotAProject, "pose has fewer than 3 elements"},
        TextCase{"KeyIdNumber", [](const std::string& t) { return Replaced(t, "\"keys\":[{\"id\":\"", "\"keys\":[{\"id\":7,\"x\":\""); },
                 NotAProject, "\"id\" is not a text"},
        TextCase{"KeyEasingNull", [](const std::string& t) { return Replaced(t, "\"easing\":\"linear\"", "\"easing\":null"); },
                 "Keyframe inválido.", ""},
        // Repeated names are refused by the JSON reader wherever they are, also past a faulty frame.
        TextCase{"RepeatedKeyMember", [](const std::string& t) { return Replaced(t, "\"easing\":", "\"at\":1,\"easing\":"); },
                 NotAProject, "appears twice in one object"},
        TextCase{"RepeatedInAnExtraFrameElement",
                 [](const std::string& t) { return InFrame(t, 1, "]]]", "]],{\"a\":1,\"a\":2}]"); }, NotAProject,
                 "appears twice in one object"},
        TextCase{"RepeatedPastAFaultyFrame",
                 [](const std::string& t) {
                     // The later frame is edited first, so the brackets walked over are still the
                     // fixture's. The first "]]]" after a frame opens closes a vector, its shot
                     // and the shot list, so the object lands as an extra element in that list.
                     return InFrame(InFrame(t, 2, "]]]", "]],{\"a\":[],\"a\":2}]"), 0, "[[", "[[\"x\",");
                 },
                 NotAProject, "appears twice in one object"},
        TextCase{"RepeatedFrames", [](const std::string& t) { return Replaced(t, FirstFrameStart, "\"frames\":[],\"frames\":[[["); },
                 NotAProject, "appears twice in one object"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CinemaTextTest, ElementsOutOfTheWritersFormReadAsTheTreeReaderReadThem)
{
    const std::string text = FixtureText();
    Files::WriteAllText(file_, text);
    CinemaProject expected = CinemaProject::Read(file_);
    // Numbers in other forms, a key's members in another order with unknown ones and an extra
    // pose element, and a beyond-double number where nothing reads it (the JSON reader then reads
    // the whole text again).
    std::string odd = InFrame(text, 1, "[[0.016666668,1,", "[[1.6666668E-2,10e-1,");
    // -0 must be taken as the integer 0, which is why the expected shot id is set to 0 further
    // down.
    odd = InFrame(odd, 2, "[[1,[", "[[-0,[");
    odd = Replaced(odd, "\"keys\":[{\"id\":\"", "\"keys\":[{\"future\":[{\"x\":1e999}],\"pose\":[[2,3,6],[0,0,0],62,\"extra\"],\"id\":\"");
    // The pose now stands at the front of the key, so the old one has to go, or the name would
    // appear twice and be refused.
    odd = Replaced(odd, ",\"easing\":\"linear\",\"pose\":[[2,3,6],[0,0,0],62]}", ",\"easing\":\"linear\"}");
    // Besides checking that nothing is refused, this call writes the odd text to the file read
    // next.
    ASSERT_EQ(Refusal(odd), std::make_pair(std::string(), std::string())) << odd;
    const CinemaProject read = CinemaProject::Read(file_);
    CinemaFrame& shifted = expected.Actors[0].Frames[2];
    std::vector<CinemaProjectile> shots = *shifted.Shots;
    shots[0].Id = 0;
    shifted = CinemaFrame(*shifted.State, shots, *shifted.Cues);
    EXPECT_EQ(TreeText(read), TreeText(expected));
}

// Files of some megabytes are read by another way than small ones; they must read the same.
TEST_F(CinemaTextTest, ALargeFileReadsAsASmallOne)
{
    CinemaProject project = FilmProject(18'001);
    project.Cameras[0].Keys[0].At = 299.5;
    CinemaActor second = project.Actors[0];
    second.Id = "actor-2";
    project.Actors.push_back(second);
    project.Save(file_);
    const std::string text = Files::ReadAllText(file_);
    // Guards the test itself: should the text shrink to 4 MiB (4194304 bytes) or less, it might no
    // longer take the way meant for large files.
    ASSERT_GT(text.size(), 4u << 20);
    EXPECT_EQ(TreeText(CinemaProject::Read(file_)), text);

    // Z is not a hex digit, so it ends the \xFF escape; a letter from A to F would be swallowed
    // into it. Only the first actor is renamed, although the second is a copy with the same name.
    Files::WriteAllText(file_, "\xEF\xBB\xBF" + Replaced(text, "\"name\":\"ACTOR 01\"", "\"name\":\"A\xFFZ\""));
    // The byte 0xFF can't occur in UTF-8 and comes back as U+FFFD, the bytes EF BF BD. The byte
    // order mark in front must not get in the way.
    EXPECT_EQ(CinemaProject::Read(file_).Actors[0].Name, "A\xEF\xBF\xBDZ");

    const auto [message, cause] = Refusal(text.substr(0, text.size() - 3));
    EXPECT_EQ(message, NotAProject);
    EXPECT_NE(cause.find("Invalid JSON at byte"), std::string::npos) << cause;
}

TEST_F(CinemaTextTest, ABeyondFloatNumberInATakeReadsTheTextTwice)
{
    // 1e400 makes the JSON reader start over; what was heard before must not linger.
    const auto [message, cause] = Refusal(InFrame(FixtureText(), 2, "[[", "[[1e400,"));
    // 1e400 is valid JSON though past the largest double, about 1.8e308, so the cause must speak
    // of the state value and not of invalid JSON.
    EXPECT_EQ(message, NotAProject);
    EXPECT_NE(cause.find("state value does not fit a float32"), std::string::npos) << cause;
}

TEST_F(CinemaTextTest, TextThatIsNotUtf8IsMendedAsTheTextReaderMendsIt)
{
    std::string text = "\xEF\xBB\xBF" + Replaced(FixtureText(), "\"name\":\"Mi pel\\u00EDcula\"", "\"name\":\"A\xFFZ\"");
    Files::WriteAllText(file_, text);
    EXPECT_EQ(CinemaProject::Read(file_).Name, "A\xEF\xBF\xBDZ");
}

// Validation runs beside the writers: a number no writer can write is refused with Validate's own
// message, first in its order, and the saved file stays as it was.
TEST_F(CinemaTextTest, ANumberTheWriterCannotWriteIsRefusedAsValidateRefusesIt)
{
    // Being constexpr lets the lambdas below use these without capturing them, as they only read
    // the values.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // The edits need a project with at least seven actors and three cameras, and a third frame in
    // the fourth take.
    const std::vector<std::pair<std::function<void(CinemaProject&)>, std::string>> cases{
        {[](CinemaProject& p) {
             std::vector<float> state = *p.Actors.back().Frames.back().State;
             state[0] = nan;
             p.Actors.back().Frames.back() = {state, {}, {}};
         }, "Toma inválida."},
        {[](CinemaProject& p) { p.Actors[3].Frames[2] = GainFrame(infinity); }, "Evento inválido."},
        {[](CinemaProject& p) { p.Cameras.back().Keys.back().Pose.Position.X = infinity; }, "Keyframe inválido."},
        {[](CinemaProject& p) { p.Cameras[2].Lateral = nan; }, "Cámara inválida."},
        // Both a take and a shot are wrong: the take comes first in Validate's order.
        {[](CinemaProject& p) {
             p.Cameras[0].Lateral = nan;
             p.Actors[6].Frames[0] = GainFrame(nan);
         }, "Evento inválido."},
    };
    const CinemaProject valid = VariedProjects()[2];
    valid.Save(file_);
    const std::string before = Files::ReadAllText(file_);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A fresh copy for every case, so one case's bad number doesn't reach the next.
        CinemaProject project = valid;
        cases[i].first(project);
        std::string message;
        try {
            project.Save(file_);
        } catch (const InvalidDataError& error) {
            message = error.what();
        } catch (const std::exception& error) {
            // Kept as text so that a wrong exception type shows as a mismatch and the remaining
            // cases still run. If Save throws nothing, the message stays empty and mismatches too.
            message = std::string("not a refusal: ") + error.what();
        }
        EXPECT_EQ(message, cases[i].second) << "case " << i;
        EXPECT_EQ(Files::ReadAllText(file_), before) << "case " << i;
        // The project file must be the folder's sole entry, so a refused save may not leave a
        // half-written or temporary file beside it.
        EXPECT_EQ(Files::ListDirectory(folder_.Path()).size(), 1u) << "case " << i;
    }
}

} // namespace
} // namespace kitmoor::testing::film_text

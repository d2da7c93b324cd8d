// The writer's form read straight from its bytes: exactly what the event reader hears from the same
// text, bit for bit, or nothing at all, so the event reader reads it and refuses as it always did.
#include "editor/film/CinemaDocumentText.h"
#include "support/JsonEvents.h"
#include "support/JsonWriter.h"
#include "tests/editor_film/FilmFixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kitmoor::testing::film_scan {
namespace {

// The cases below search this text for exact pieces, such as a name with its colon and no space
// after it. A change of spacing or member order in the writer therefore breaks the edits, not only
// the comparison.
std::string TreeText(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

// Values are compared by their bits because == takes -0 for 0 and would miss a reader that lost
// the sign of a zero.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// The three checks are EXPECT, so one wrong component does not hide the other two.
void ExpectSameVector(Vector3 got, Vector3 want, const std::string& where)
{
    EXPECT_EQ(Bits(got.X), Bits(want.X)) << where;
    EXPECT_EQ(Bits(got.Y), Bits(want.Y)) << where;
    EXPECT_EQ(Bits(got.Z), Bits(want.Z)) << where;
}

// Sizes are asserted before any element is indexed, at each level: frames, state values, shots,
// cues. A take read short therefore ends the comparison instead of reading past the end of a
// vector.
void ExpectSameFrames(const std::vector<CinemaFrame>& got, const std::vector<CinemaFrame>& want, const std::string& where)
{
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t f = 0; f < got.size(); ++f) {
        const std::string at = where + " frame " + std::to_string(f);
        ASSERT_EQ(got[f].State->size(), want[f].State->size()) << at;
        // ASSERT leaves at the first value that differs, so a take of 18'001 frames read wrongly
        // does not print a failure for each of its 450'025 state values. It returns from this
        // helper only, and the calling test goes on.
        for (std::size_t i = 0; i < got[f].State->size(); ++i)
            ASSERT_EQ(Bits((*got[f].State)[i]), Bits((*want[f].State)[i])) << at << " value " << i;
        ASSERT_EQ(got[f].Shots->size(), want[f].Shots->size()) << at;
        for (std::size_t i = 0; i < got[f].Shots->size(); ++i) {
            EXPECT_EQ((*got[f].Shots)[i].Id, (*want[f].Shots)[i].Id) << at;
            ExpectSameVector((*got[f].Shots)[i].Position, (*want[f].Shots)[i].Position, at);
            ExpectSameVector((*got[f].Shots)[i].Velocity, (*want[f].Shots)[i].Velocity, at);
        }
        ASSERT_EQ(got[f].Cues->size(), want[f].Cues->size()) << at;
        for (std::size_t i = 0; i < got[f].Cues->size(); ++i) {
            EXPECT_EQ((*got[f].Cues)[i].Kind, (*want[f].Cues)[i].Kind) << at;
            ExpectSameVector((*got[f].Cues)[i].Position, (*want[f].Cues)[i].Position, at);
            EXPECT_EQ(Bits((*got[f].Cues)[i].Gain), Bits((*want[f].Cues)[i].Gain)) << at;
        }
    }
}

// At is a double and goes to the 64-bit Bits, while the fov and the vectors are floats and go to
// the 32-bit one. A time rounded through float on the way would show here.
void ExpectSameKeys(const std::vector<CinemaKey>& got, const std::vector<CinemaKey>& want, const std::string& where)
{
    ASSERT_EQ(got.size(), want.size()) << where;
    for (std::size_t k = 0; k < got.size(); ++k) {
        const std::string at = where + " key " + std::to_string(k);
        EXPECT_EQ(got[k].Id, want[k].Id) << at;
        EXPECT_EQ(Bits(got[k].At), Bits(want[k].At)) << at;
        EXPECT_EQ(got[k].Easing, want[k].Easing) << at;
        ExpectSameVector(got[k].Pose.Position, want[k].Pose.Position, at);
        ExpectSameVector(got[k].Pose.Target, want[k].Pose.Target, at);
        EXPECT_EQ(Bits(got[k].Pose.Fov), Bits(want[k].Pose.Fov)) << at;
    }
}

// The text read straight and by the event reader: both must hear the same.
void ExpectReadAsTheEventReaderReadsIt(const std::string& text, const std::string& where)
{
    // Two separate event objects take the same text, one through the direct scan and one through
    // the event reader, so neither can fill in what the other missed. The failure message keeps
    // 300 characters because some texts run to megabytes.
    const auto scanned = CinemaDocumentEvents::Make();
    ASSERT_TRUE(scanned->ReadWriterForm(text)) << where << ": " << text.substr(0, 300);
    const auto heard = CinemaDocumentEvents::Make();
    JsonEvents::Read(text, *heard);
    // The roots are compared as compact text first. Frames and keys are reached apart from them,
    // by actor and camera index, and are compared in the loops below.
    const JsonPtr scannedRoot = scanned->TakeRoot();
    const JsonPtr heardRoot = heard->TakeRoot();
    ASSERT_NE(scannedRoot, nullptr) << where;
    ASSERT_EQ(JsonWriter::Compact(scannedRoot.get()), JsonWriter::Compact(heardRoot.get())) << where;
    const JsonNode* actors = scannedRoot->Get("actors");
    const JsonNode* cameras = scannedRoot->Get("cameras");
    // The scanned root gives the count for both sides, which holds because the two roots have just
    // been found equal. A document without the member gives a null pointer and skips the loop.
    for (std::size_t a = 0; actors != nullptr && a < actors->Count(); ++a) {
        CinemaBulk<CinemaFrame>* got = scanned->Frames(a);
        CinemaBulk<CinemaFrame>* want = heard->Frames(a);
        // An index may have no bulk list at all, but then it must be missing on both sides; only
        // after that check is one pointer enough to guard both Take calls.
        ASSERT_EQ(got == nullptr, want == nullptr) << where;
        if (got != nullptr) ExpectSameFrames(got->Take(), want->Take(), where + " actor " + std::to_string(a));
    }
    for (std::size_t c = 0; cameras != nullptr && c < cameras->Count(); ++c) {
        CinemaBulk<CinemaKey>* got = scanned->Keys(c);
        CinemaBulk<CinemaKey>* want = heard->Keys(c);
        ASSERT_EQ(got == nullptr, want == nullptr) << where;
        if (got != nullptr) ExpectSameKeys(got->Take(), want->Take(), where + " camera " + std::to_string(c));
    }
}

// Numbers in every text form the writer gives, and some it does not but which are plain JSON:
// digits past the round-trip width, halfway cases, exponents, subnormals.
std::vector<std::string> AwkwardNumbers()
{
    // Floats above 16777216 (2^24) step by 2, so 16777217 lies halfway between two of them and
    // ties to the even 16777216, while 16777219 ties up to 16777220. With a little more,
    // 16777217.000001 must give 16777218. A reader that rounds to double and then to float, or
    // drops late digits, goes wrong on texts of this kind.
    std::vector<std::string> numbers{
        "0", "-0", "0.0", "-0.0", "1", "-1", "0.1", "0.35", "16777216", "16777217", "16777219", "-16777217",
        "16777217.000001", "16777216.999999", "33554434", "33554435", "0.30000001192092896", "1.0000000596046448",
        "1.00000005960464477539", "1.000000059604644775390625", "1.0000000596046447753906251", "0.5000000298023224",
        "8388608.5", "8388609.5", "4194304.25", "4194304.75", "123456789", "999999999", "999999999999999",
        "9999999999999999", "0.000123", "0.00012345678901234", "1E+09", "1.5E-05", "1e-45", "1.4E-45",
        "1.17549435E-38", "1.1754942E-38", "3.4028235E+38", "3.40282347e38", "340282346638528859811704183484516925440",
        "2.5e1", "2.5E+1", "25e-1", "1e0", "1E-0", "0.016666668", "-0.016666668", "1.2345678e-3", "0.000000000000000000001",
        "0.0000000000000000000000000000000000000000000014", "-1.4e-45",
        // Of 15 digits or fewer, their nearest doubles exactly halfway between two floats, from a
        // search over float midpoints: ties to even would take the float above for the first five
        // and the one below for the last five, where the nearest float is the other one.
        "3.94024121761322", "6.57711386680603", "3.54696786403656", "-1.31928151845932", "4.10815691947937",
        "8.06208086013794", "9.88863229751587", "-7.25677227973938", "5.11740517616272", "8.50707483291626"};
    return numbers;
}

// A take whose state values, shot ids and vectors, cue kinds and gains are the texts given, a
// shot whose key at, positions and fov are too, in the writer's layout.
std::string TextWithNumbers(const std::vector<std::string>& numbers, std::mt19937& random)
{
    // The tree text of a one-frame project serves as the frame around the new lists: its frames
    // and keys are cut out at the end and the ones built here put in their place.
    const CinemaProject base = FilmProject(1);
    std::string text = TreeText(base);
    std::string frames = "[";
    std::string keys = "[";
    // The list is walked round and round, starting again when it runs out. It must not be empty,
    // as the remainder would then divide by zero.
    std::size_t next = 0;
    const auto number = [&] { return numbers[next++ % numbers.size()]; };
    // The order in which + evaluates its operands is unspecified, so which component gets which
    // number may differ between compilers. It does not matter here, since both readers are given
    // the one finished text.
    const auto vector = [&] { return "[" + number() + "," + number() + "," + number() + "]"; };
    // Each frame uses at least 25 numbers, so this count puts the whole list into state values
    // alone: 60'000 numbers give 2'408 frames and 60'200 places.
    const std::size_t count = numbers.size() / 25 + 8;
    for (std::size_t f = 0; f < count; ++f) {
        frames += f > 0 ? ",[[" : "[[";
        for (int i = 0; i < 25; ++i) frames += (i > 0 ? "," : "") + number();
        frames += "],[";
        // None, one or two shots, so empty lists and separating commas both occur. The ids are
        // cast from 32 random bits and are negative about half the time.
        const int shots = static_cast<int>(random() % 3);
        for (int s = 0; s < shots; ++s)
            frames += std::string(s > 0 ? "," : "") + "[" + std::to_string(static_cast<std::int32_t>(random())) + "," + vector() + "," + vector() + "]";
        frames += "],[";
        const int cues = static_cast<int>(random() % 3);
        // Kinds go up to 39, although a project's validation already refuses 10. Reading has to
        // carry the number as it stands, as the check on kinds comes later.
        for (int c = 0; c < cues; ++c) frames += std::string(c > 0 ? "," : "") + "[" + std::to_string(random() % 40) + "," + vector() + "," + number() + "]";
        frames += "]]";
        // The same number texts are read here as a double for the time and as floats for the pose,
        // and every third key has a null easing.
        keys += std::string(f > 0 ? "," : "") + "{\"id\":\"k" + std::to_string(f) + "\",\"at\":" + number() +
                ",\"easing\":" + (f % 3 == 0 ? "null" : "\"linear\"") + ",\"pose\":[" + vector() + "," + vector() + "," + number() + "]}";
    }
    frames += "]";
    keys += "]";
    // The name with its quotes and colon is 9 characters. The four brackets searched for close the
    // last cue, the cue list, the frame and the frames; the brace belongs to the actor and stays.
    // This needs a cue in the last frame and frames as the actor's last member.
    const std::size_t framesAt = text.find("\"frames\":") + 9;
    text.replace(framesAt, text.find("]]]]}", framesAt) + 4 - framesAt, frames);
    // The keys are looked up only now because the replacement above moved them. The 3 characters
    // at the end close the pose, the key and the list, and all three are replaced, as the new text
    // brings its own.
    const std::size_t keysAt = text.find("\"keys\":") + 7;
    text.replace(keysAt, text.find("]}]", keysAt) + 3 - keysAt, keys);
    return text;
}

// Takes of megabytes, as a document at the limits holds, and shots of many keys whose texts have
// brackets and escaped quotes in them.
CinemaProject LargeProject()
{
    CinemaProject large = FilmProject(18'001);
    // These are copies and not references: emplace_back may move the vector's elements, and a
    // reference to the first would dangle in the next round.
    const CinemaActor firstActor = large.Actors[0];
    const CinemaCamera firstCamera = large.Cameras[0];
    for (int a = 0; a < 3; ++a) {
        CinemaActor& actor = large.Actors.emplace_back(firstActor);
        for (CinemaFrame& frame : actor.Frames) {
            // Copied frames share their arrays, so the values are changed in a copy and a new
            // frame is built from it. The scaling gives most values long fractions, and the shift
            // by a/7 makes the three takes differ.
            std::vector<float> state = *frame.State;
            for (float& value : state) value = value * 1.37f + static_cast<float>(a) / 7.0f;
            frame = CinemaFrame(state, *frame.Shots, *frame.Cues);
        }
    }
    for (int c = 0; c < 3; ++c) {
        CinemaCamera& camera = large.Cameras.emplace_back(firstCamera);
        // Thirds and sevenths have no short decimal form, so these times and angles are written at
        // full width.
        for (int k = 0; k < 500; ++k) {
            CinemaKey& key = camera.Keys.emplace_back();
            key.At = k / 3.0 + c;
            // Key 2 gets the id ]"[2]] and key 3 a backslash before its number. A scan that
            // counted brackets or looked for the next quote without following the escapes would
            // end the list inside such a text.
            key.Id = k % 2 == 0 ? "]\"[" + std::to_string(k) + "]]" : "\\" + std::to_string(k);
            key.Pose.Fov = 20.0f + static_cast<float>(k) / 7.0f;
        }
    }
    return large;
}

TEST(CinemaDocumentScan, TheWritersTextsReadAsTheEventReaderReadsThem)
{
    std::vector<CinemaProject> projects;
    // A default project has empty lists of actors, cameras and segments, the shortest document the
    // writer makes.
    projects.emplace_back();
    projects.push_back(FilmProject());
    CinemaProject texts = FilmProject(3);
    texts.Name = "\"comillas\" \\ / <b>&amp;</b> 'x' +1 `y` \b\f\n\r\t\x7F ñandú 🎬 \x01\x1F";
    // Absent texts are written as null, and have to come back as absent in the tree and in the
    // keys alike.
    texts.Actors[0].Name.reset();
    texts.Actors[0].Visible = false;
    texts.Cameras[0].Keys[0].Id.reset();
    texts.Cameras[0].Keys[0].Easing = "ñ\"\\🎬";
    projects.push_back(std::move(texts));
    // Values of every kind of bit pattern in every place a take and a key hold one.
    CinemaProject spread = FilmProject(1);
    std::mt19937 random(81);
    // Any 32 bits are taken as a float and drawn again while they are infinite or NaN, which JSON
    // cannot write. Subnormals and negative zero stay in.
    const auto anyFloat = [&] {
        float value = 0.0f;
        do value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        while (!std::isfinite(value));
        return value;
    };
    for (int a = 0; a < 3; ++a) {
        CinemaActor& actor = a == 0 ? spread.Actors[0] : spread.Actors.emplace_back(FilmLoadout());
        actor.Frames.clear();
        for (int f = 0; f < 400; ++f) {
            std::vector<float> state(25);
            // 2^-100 times 1e30 is about 0.79, so large values in odd frames come back near their
            // size. Those below 2^-26 lose low bits on the way through the subnormals, and those
            // below about 2^-50 end as a signed zero.
            for (float& value : state) value = f % 2 == 0 ? anyFloat() : std::ldexp(anyFloat(), -100) * 1e30f;
            std::vector<CinemaProjectile> shots(random() % 3);
            for (CinemaProjectile& shot : shots)
                shot = {static_cast<std::int32_t>(random()), {anyFloat(), anyFloat(), anyFloat()}, {anyFloat(), anyFloat(), anyFloat()}};
            std::vector<CinemaCue> cues(random() % 3);
            for (CinemaCue& cue : cues)
                cue = {static_cast<FeedbackKind>(random() % 12), {anyFloat(), anyFloat(), anyFloat()}, anyFloat()};
            actor.Frames.emplace_back(state, shots, cues);
        }
    }
    for (int k = 0; k < 400; ++k) {
        CinemaKey& key = spread.Cameras[0].Keys.emplace_back();
        // The mask clears the sign and the lowest exponent bit. The exponent can then never be all
        // ones, so the time is finite and not negative without drawing again.
        key.At = std::bit_cast<double>((static_cast<std::uint64_t>(random()) << 32 | random()) & 0x7FEFFFFFFFFFFFFFu);
        key.Pose = {{anyFloat(), anyFloat(), anyFloat()}, {anyFloat(), anyFloat(), anyFloat()}, anyFloat()};
    }
    projects.push_back(std::move(spread));
    projects.push_back(LargeProject());

    for (std::size_t p = 0; p < projects.size(); ++p)
        ExpectReadAsTheEventReaderReadsIt(TreeText(projects[p]), "project " + std::to_string(p));

    // Texts as the writer does not write them but any JSON writer may: raw UTF-8, escapes it
    // leaves out, hex in lower case, a pair for a character beyond the first plane.
    std::string other = TreeText(FilmProject(2));
    const std::size_t map = other.find("\"living\"");
    // The escaped zero puts a NUL inside the value, so a reader that took the length from a
    // terminator would cut the name short at that point.
    other.replace(map, 8, "\"ñandú 🎬 \\/\\u00f1\\uD83C\\uDFAC\\u0000\\u007F\"");
    ExpectReadAsTheEventReaderReadsIt(other, "other texts");
}

TEST(CinemaDocumentScan, AwkwardNumbersReadAsTheEventReaderReadsThem)
{
    // The seed is fixed, so a failure comes back on the next run with the same random draws.
    std::mt19937 random(7);
    ExpectReadAsTheEventReaderReadsIt(TextWithNumbers(AwkwardNumbers(), random), "awkward numbers");
    // Decimal texts of every width and scale, shortest and longer than needed.
    std::vector<std::string> numbers;
    char text[64];
    for (int i = 0; i < 60'000; ++i) {
        // A fraction below 1 with eight decimals, scaled by a power of two from 2^-40 to 2^39.
        const float value = std::ldexp(static_cast<float>(random() % 100'000'000) / 1e8f, static_cast<int>(random() % 80) - 40);
        const int digits = 1 + static_cast<int>(random() % 17);
        // Even rounds print 0 to 11 decimals, odd ones 1 to 17 significant digits, which brings in
        // exponents. The longest text, 12 digits before the point and 11 after it with a sign, is
        // far below the 64 characters of the buffer.
        std::snprintf(text, sizeof text, i % 2 == 0 ? "%.*f" : "%.*g", i % 2 == 0 ? digits % 12 : digits, i % 3 == 0 ? -value : value);
        numbers.emplace_back(text);
    }
    ExpectReadAsTheEventReaderReadsIt(TextWithNumbers(numbers, random), "decimal texts");
}

// A fault at the very end of a large text voids all that was heard before it.
TEST(CinemaDocumentScan, LargeTextsAreLeftWholeAsSmallOnes)
{
    const std::string text = TreeText(LargeProject());
    // Guards the premise: if the fixture shrank, the cases below would no longer try a fault that
    // comes after megabytes of good text.
    ASSERT_GT(text.size(), 8u << 20);
    const std::size_t lastFrames = text.rfind("]]]]}");
    const std::size_t lastKey = text.rfind("\"easing\":");
    // Each edit works on its own copy, so each text has one fault: a further element in the last
    // cue, a lone low surrogate before the last easing, a space before that name, and one closing
    // bracket too few. The first and third are still valid JSON.
    for (const std::string& odd : {std::string(text).replace(lastFrames, 1, ",1]"), std::string(text).insert(lastKey + 9, "\"\\uDC00\","),
                                   std::string(text).insert(lastKey, " "), std::string(text).replace(lastFrames + 2, 1, "")}) {
        const auto events = CinemaDocumentEvents::Make();
        EXPECT_FALSE(events->ReadWriterForm(odd));
        EXPECT_EQ(events->TakeRoot(), nullptr);
        EXPECT_EQ(events->Frames(0), nullptr);
        EXPECT_EQ(events->Keys(1), nullptr);
    }
}

// Edit gets a whole valid text and returns the one to be declined. Name becomes part of the test's
// name, so it must be unique and made of letters, digits or underscores.
struct DeclineCase {
    const char* Name;
    std::function<std::string(std::string)> Edit;
};

// The first piece found replaced.
std::function<std::string(std::string)> Replacing(std::string find, std::string replace)
{
    // A piece that is not there gives a marker text instead of the unchanged one. The strings are
    // captured by value because the returned function outlives this call.
    return [find, replace](std::string text) {
        const std::size_t at = text.find(find);
        return at == std::string::npos ? "piece not found: " + find : text.replace(at, find.size(), replace);
    };
}

class CinemaDocumentScanDecline : public ::testing::TestWithParam<DeclineCase> {};

// Anything not in the writer's form, even where it is valid JSON the event reader takes, is left to
// the event reader whole, and nothing heard before lingers.
TEST_P(CinemaDocumentScanDecline, LeavesTheTextToTheEventReader)
{
    const std::string text = GetParam().Edit(TreeText(FilmProject(3)));
    // The marker is not in the writer's form either and would be declined like the rest, so
    // without this check a case whose piece no longer occurs would pass without trying its fault.
    ASSERT_EQ(text.find("piece not found"), std::string::npos) << text;
    const auto events = CinemaDocumentEvents::Make();
    EXPECT_FALSE(events->ReadWriterForm(text)) << text;
    EXPECT_EQ(events->TakeRoot(), nullptr);
    EXPECT_EQ(events->Frames(0), nullptr);
    EXPECT_EQ(events->Keys(0), nullptr);
}

// The number cases replace the second value of the first frame. Some are valid JSON that the
// direct read still declines, such as a space after a comma, an id of 1e0 or members in another
// order. The id 2147483648 is one past the largest int32, and the NUL case gives its length, 9,
// because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, CinemaDocumentScanDecline,
    ::testing::Values(
        DeclineCase{"Empty", [](std::string) { return std::string(); }},
        DeclineCase{"SpaceAfterAName", Replacing("\"map\":", "\"map\": ")},
        DeclineCase{"NewlineAtTheEnd", [](std::string t) { return t + "\n"; }},
        DeclineCase{"ContentAfter", [](std::string t) { return t + "{}"; }},
        DeclineCase{"Truncated", [](std::string t) { return t.substr(0, t.size() - 1); }},
        DeclineCase{"AnArray", [](std::string t) { return "[" + t + ",{}]"; }},
        DeclineCase{"SpaceInAFrame", Replacing("[[0,1,", "[[0, 1,")},
        DeclineCase{"ByteOrderMark", [](std::string t) { return "\xEF\xBB\xBF" + t; }},
        DeclineCase{"ControlCharacterInAText", Replacing("\"living\"", "\"liv\ting\"")},
        DeclineCase{"LoneHighSurrogate", Replacing("\"living\"", "\"liv\\uD83Cing\"")},
        DeclineCase{"HighSurrogateBeforeAnother", Replacing("\"living\"", "\"liv\\uD83C\\uD83Cing\"")},
        DeclineCase{"LoneLowSurrogate", Replacing("\"living\"", "\"liv\\uDFACing\"")},
        DeclineCase{"UnknownEscape", Replacing("\"living\"", "\"liv\\xing\"")},
        DeclineCase{"ShortEscape", Replacing("\"living\"", "\"liv\\u00E\"")},
        DeclineCase{"NotUtf8", Replacing("\"living\"", "\"liv\xFFing\"")},
        DeclineCase{"NulByte", Replacing("\"living\"", std::string("\"liv\0ing\"", 9))},
        DeclineCase{"UnclosedText", [](std::string t) { return t.substr(0, t.rfind(':') + 1) + "\"1}"; }},
        DeclineCase{"LeadingZero", Replacing("[[0,1,", "[[0,01,")},
        DeclineCase{"PointWithoutDigits", Replacing("[[0,1,", "[[0,1.,")},
        DeclineCase{"ExponentWithoutDigits", Replacing("[[0,1,", "[[0,1e,")},
        DeclineCase{"BareMinus", Replacing("[[0,1,", "[[0,-,")},
        DeclineCase{"PlusSign", Replacing("[[0,1,", "[[0,+1,")},
        DeclineCase{"BeyondFloat", Replacing("[[0,1,", "[[0,1e39,")},
        DeclineCase{"BelowFloat", Replacing("[[0,1,", "[[0,1e-50,")},
        DeclineCase{"BeyondDouble", Replacing("[[0,1,", "[[0,1e400,")},
        DeclineCase{"TextInAFrame", Replacing("[[0,1,", "[[0,\"1\",")},
        DeclineCase{"NullInAFrame", Replacing("[[0,1,", "[[0,null,")},
        DeclineCase{"EmptyShot", Replacing("]]]", "]],[]]")},
        DeclineCase{"ShotIdFraction", Replacing("[[1,[", "[[1.5,[")},
        DeclineCase{"ShotIdExponent", Replacing("[[1,[", "[[1e0,[")},
        DeclineCase{"ShotIdBeyondInt32", Replacing("[[1,[", "[[2147483648,[")},
        DeclineCase{"ShortVector", Replacing("[[1,[", "[[1,[1,2],[")},
        DeclineCase{"FrameAnObject", Replacing("\"frames\":[[", "\"frames\":[{},[")},
        DeclineCase{"KeyMemberFirst", Replacing("\"keys\":[{\"id\":", "\"keys\":[{\"easing\":null,\"id\":")},
        DeclineCase{"UnknownKeyMember", Replacing(",\"easing\":", ",\"x\":1,\"easing\":")},
        DeclineCase{"KeyAtText", Replacing("\"at\":1,", "\"at\":\"1\",")},
        DeclineCase{"EndsInAKey",
                    [](std::string) {
                        // This text stands alone: it stops right after a key's closing brace, with
                        // the key list, the camera and the document still open. A reader must see
                        // the end there before it looks for a comma or a bracket.
                        return std::string("{\"cameras\":[{\"keys\":[{\"id\":null,\"at\":1,\"easing\":null,\"pose\":[[1,2,3],[1,2,3],4]}");
                    }},
        DeclineCase{"KeyAtBeyondDouble", Replacing("\"at\":1,", "\"at\":1e999,")},
        DeclineCase{"RepeatedName", Replacing("\"map\":", "\"name\":1,\"map\":")},
        DeclineCase{"DeepNesting", Replacing("\"times\":", "\"deep\":[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]],\"times\":")},
        DeclineCase{"BadLiteral", Replacing("\"visible\":true", "\"visible\":tru")}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace kitmoor::testing::film_scan

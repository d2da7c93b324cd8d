/*
 * Mixes short films into a WAV file and checks the header, the samples and the mixer's voices and
 * loops. The order matters: Load builds the stage and the audio folder, Sounds then writes the
 * clips and gives each view its manifest, and only then is CinemaAudio constructed, because it
 * reads the clips at that moment. MixFilm moves the stage and the mixer together, frame by frame.
 * The samples are read back after Dispose or the end of the mixer's scope.
 */
#include "editor/film/CinemaAudio.h"

#include "editor/film/CinemaSession.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/editor_film/StageFixture.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// The largest positive 16-bit sample; the negative end reaches one further, to -32768.
constexpr int FullScale = 32767;

// The sound track of a film over fixture catalogs: every actor's car gets the given manifest sounds
// (name to WAV bytes) from a folder of the test, and the listener stands still at ListenerAt.
class CinemaAudioTest : public StageTest {
protected:
    const Vector3 ListenerAt{0.0f, 2.0f, 0.0f};

    // A constant full-scale 48 kHz mono clip of a second.
    static std::vector<std::uint8_t> Constant(int value = FullScale, int frames = 48000, int channels = 1,
                                              int bits = 16, int rate = 48000)
    {
        return PcmWav(std::vector<int>(static_cast<std::size_t>(frames * channels), value), channels, bits, rate);
    }

    // Needs the folder and views made by Load. One clip named fire gives
    // {"sounds":{"fire":{"file":"fixture-fire.wav"}}}; extra goes right after the file name, so it
    // must begin with a comma when it is not empty.
    void Sounds(const std::map<std::string, std::vector<std::uint8_t>>& clips, const std::string& extra = "")
    {
        std::string manifest = "{\"sounds\":{";
        bool first = true;
        for (const auto& [name, bytes] : clips) {
            const std::string file = "fixture-" + name + ".wav";
            Files::WriteAllBytes(folder / "audio" / file, bytes);
            manifest += std::string(first ? "" : ",") + "\"" + name + "\":{\"file\":\"" + file + "\"" + extra + "}";
            first = false;
        }
        manifest += "}}";
        std::shared_ptr<const JsonNode> json = JsonReader::Parse(manifest);
        for (auto& [id, view] : Stage().Views) {
            view->Data->AudioManifest = json;
            view->Data->AudioRoot = folder / "audio";
        }
    }

    // Sets the listener last, on the loaded stage. It looks along -Z, which puts +X on its right.
    void Load(CinemaProject project)
    {
        std::filesystem::create_directories(folder / "audio");
        Stage().Load(std::move(project));
        Listen({ListenerAt, ListenerAt + Vector3(0.0f, 0.0f, -10.0f), 58.0f});
    }

    void Listen(const CinemaPose& pose)
    {
        Stage().FreeCamera = true;
        Stage().FreePose = pose;
    }

    // The export's clock over the whole film: one mix frame per video frame.
    int MixFilm(CinemaAudio& audio)
    {
        CinemaSession& stage = Stage();
        const double duration = stage.Project.Duration();
        double clock = 0.0;
        int frames = 0;
        // The tolerance absorbs the rounding gathered by adding sixtieths, which could otherwise
        // cause one frame too many. The frames > 0 part mixes at least one frame even when the
        // film has no length.
        while (!(frames > 0 && clock >= duration - 1e-8)) {
            // The stage must stand at the start of the interval before the mixer covers clock to
            // next.
            stage.Seek(clock, false, 0.0);
            const double next = stage.Project.Advance(clock, 1.0 / 60.0);
            audio.Frame(stage, clock, next);
            clock = next;
            ++frames;
        }
        return frames;
    }

    // One actor at rest far from the listener, with cues on chosen frames.
    CinemaProject Film(int frames, const std::map<int, std::vector<CinemaCue>>& cues, bool boosting = false)
    {
        // Only the frames named in cues are replaced, so boosting applies to those alone. Each key
        // must be below the number of frames, as it is used as an index without a check.
        CinemaProject project = Project({frames});
        for (auto& [at, list] : cues)
            project.Actors[0].Frames[static_cast<std::size_t>(at)] =
                StageFrame(at, {-6.0f, 0.0f, 4.0f}, {}, list, boosting);
        return project;
    }

    CinemaCue Cue(FeedbackKind kind, Vector3 at, float gain = 1.0f) const { return {kind, at, gain}; }

    // Skips the header and joins little-endian byte pairs. Left and right alternate, so sample
    // frame n has its left side at 2n and its right side at 2n + 1.
    std::vector<std::int16_t> Samples() const
    {
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(wav);
        std::vector<std::int16_t> samples;
        for (std::size_t i = CinemaAudio::HeaderBytes; i + 1 < bytes.size(); i += 2)
            samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8))));
        return samples;
    }

    std::filesystem::path wav = folder / "audio.wav";
};

TEST_F(CinemaAudioTest, TenSecondsGiveSixHundredFramesAndAnExactHeader)
{
    // 601 recorded frames span 600 intervals of a sixtieth, which is ten seconds.
    Load(Film(601, {}));
    Sounds({{"fire", Constant()}});
    CinemaAudio audio(Stage(), wav);
    EXPECT_EQ(MixFilm(audio), 600);
    audio.Dispose();
    // The second call must change nothing; the size and header checks below would show it.
    audio.Dispose();

    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(wav);
    // 480,000 sample frames of 4 bytes are 1,920,000 bytes of data, plus 44 of header. The size in
    // the RIFF field leaves out its own first 8 bytes, hence 1,920,036.
    ASSERT_EQ(bytes.size(), 1'920'044u);
    std::string header = "RIFF";
    PutU32(header, 1'920'036);
    header += "WAVEfmt ";
    PutU32(header, 16);
    PutU16(header, 1);
    PutU16(header, 2);
    PutU32(header, 48000);
    PutU32(header, 192000);
    PutU16(header, 4);
    PutU16(header, 16);
    header += "data";
    PutU32(header, 1'920'000);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 44), header);
    EXPECT_EQ(audio.SampleFrames, 480'000);
}

TEST_F(CinemaAudioTest, ACueStartsWhenTheClockPassesItsFrame)
{
    // Frame 30 is passed at half a second, which is sample frame 24,000 at 48 kHz. The cue sits at
    // the listener, so both sides are equal.
    Load(Film(61, {{30, {Cue(FeedbackKind::Fire, ListenerAt)}}}));
    Sounds({{"fire", Constant()}});
    {
        CinemaAudio audio(Stage(), wav);
        MixFilm(audio);
    }
    const std::vector<std::int16_t> samples = Samples();
    ASSERT_GT(samples.size(), 2u * 24'001u);
    for (std::size_t i = 0; i < 2u * 24'000u; ++i) ASSERT_EQ(samples[i], 0) << "sample frame " << i / 2;
    EXPECT_NE(samples[2 * 24'000], 0);
    EXPECT_EQ(samples[2 * 24'000], samples[2 * 24'000 + 1]);
}

TEST_F(CinemaAudioTest, AHiddenActorIsSilent)
{
    // The cues and the boosting would both be heard if the actor were visible, so silence covers
    // one-shot sounds and loops alike.
    CinemaProject project = Film(31, {{0, {Cue(FeedbackKind::Fire, ListenerAt)}}, {5, {Cue(FeedbackKind::Fire, ListenerAt)}}}, true);
    project.Actors[0].Visible = false;
    // The copy keeps a visible actor in the film; its own frames carry no cues, so any sound could
    // only come from the hidden one.
    project.Actors.push_back(project.Actors[0]);
    project.Actors[1].Id = "actor-visible-without-cues";
    project.Actors[1].Visible = true;
    project.Actors[1].Frames = StageTake(31, {200.0f, 0.0f, 200.0f});
    Load(project);
    Sounds({{"fire", Constant()}, {"nitro", Constant()}});
    CinemaAudio audio(Stage(), wav);
    // A hidden actor does not even get a bank of clips.
    EXPECT_EQ(audio.Banks.count(*Stage().Project.Actors[0].Id), 0u);
    MixFilm(audio);
    audio.Dispose();
    for (std::int16_t s : Samples()) ASSERT_EQ(s, 0);
}

TEST_F(CinemaAudioTest, AMonoEightBitClipStraightAheadPlaysEquallyOnBothSides)
{
    Load(Film(11, {{0, {Cue(FeedbackKind::Fire, ListenerAt + Vector3(0.0f, 0.0f, -6.0f))}}}));
    // The clip differs from the output in both sample width and rate, so it has to be converted
    // and resampled on the way.
    Sounds({{"fire", Constant(100, 22050, 1, 8, 22050)}});
    {
        CinemaAudio audio(Stage(), wav);
        MixFilm(audio);
    }
    const std::vector<std::int16_t> samples = Samples();
    EXPECT_NE(samples[0], 0);
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) ASSERT_EQ(samples[i], samples[i + 1]) << i;
}

TEST_F(CinemaAudioTest, AListenerLookingStraightDownStillMixesWithRightAlongX)
{
    Load(Film(11, {{0, {Cue(FeedbackKind::Fire, ListenerAt + Vector3(6.0f, 0.0f, 0.0f))}}}));
    // A view parallel to the vertical gives no sideways direction from their cross product, so the
    // mixer needs a fixed right side; the expected one is +X.
    Listen({ListenerAt, ListenerAt - Vector3(0.0f, 10.0f, 0.0f), 58.0f});
    Sounds({{"fire", Constant()}});
    {
        CinemaAudio audio(Stage(), wav);
        MixFilm(audio);
    }
    const std::vector<std::int16_t> samples = Samples();
    // To the right: the left side is turned down by the pan, the right keeps the gain.
    const float gain = std::pow(1.0f - 6.0f / 48.0f, 2.0f) * 0.24f * 32767.0f / 32768.0f;
    // At 6 units of a reach of 48 the falloff is 0.875 squared, about 0.766; times 0.24 it gives a
    // gain near 0.184, so about 6021 on the right. The left keeps 15 percent of that, about 903.
    EXPECT_NEAR(samples[1], gain * 32767.0f, 2.0f);
    EXPECT_NEAR(samples[0], gain * (1.0f - 0.85f) * 32767.0f, 2.0f);
}

TEST_F(CinemaAudioTest, FullScaleVoicesClipInsteadOfWrapping)
{
    // Half a second up, half a second down, four voices of gain 1.5 at the listener.
    std::vector<int> wave(48000, FullScale);
    std::fill(wave.begin() + 24000, wave.end(), -32768);
    // Four voices of 1.5 with the 0.24 factor for this sound add up to 1.44, beyond full scale in
    // both directions.
    std::vector<CinemaCue> four(4, Cue(FeedbackKind::Fire, ListenerAt, 1.5f));
    Load(Film(61, {{0, four}}));
    Sounds({{"fire", PcmWav(wave, 1, 16, 48000)}});
    {
        CinemaAudio audio(Stage(), wav);
        MixFilm(audio);
    }
    const std::vector<std::int16_t> samples = Samples();
    EXPECT_EQ(samples[0], 32767);
    // The points at 23,000 and 25,000 lie on either side of the flip at sample frame 24,000.
    EXPECT_EQ(samples[2 * 23'000], 32767);
    EXPECT_EQ(samples[2 * 25'000], -32768);
    EXPECT_EQ(samples[2 * 47'000 + 1], -32768);
    // A sum that wrapped around would turn negative here. The loop stops 100 sample frames before
    // the flip.
    for (std::size_t i = 0; i < 2u * 23'900u; ++i) ASSERT_GT(samples[i], 0) << i;
}

TEST_F(CinemaAudioTest, SamplesRoundHalfToEvenAndClamp)
{
    struct Case {
        float x;
        std::int16_t expected;
    };
    // The scale is 32767 both ways, so -1 gives -32767 and only values beyond it are clamped to
    // -32768. 2.5 going to 2 while 3.5 goes to 4 is what sets half-to-even apart from rounding
    // away from zero. Not-a-number becomes silence.
    const std::vector<Case> cases{{0.0f, 0},         {0.5f, 16384},     {-0.5f, -16384},
                                  {1.0f, 32767},     {-1.0f, -32767},   {1.0001f, 32767},
                                  {-1.5f, -32768},   {1e30f, 32767},    {-std::numeric_limits<float>::infinity(), -32768},
                                  {std::numeric_limits<float>::quiet_NaN(), 0},
                                  {2.5f / 32767.0f, 2}, {3.5f / 32767.0f, 4}};
    for (const Case& c : cases) EXPECT_EQ(CinemaAudio::ToSample(c.x), c.expected) << c.x;
}

TEST_F(CinemaAudioTest, InsideAQuarterSpeedSegmentALoopAdvancesAtAQuarterRate)
{
    CinemaProject project = Project({241});
    // Boosting on every frame keeps the nitro loop running for the whole four seconds.
    for (int i = 0; i < 241; ++i) project.Actors[0].Frames[static_cast<std::size_t>(i)] = StageFrame(i, ListenerAt, {}, {}, true);
    CinemaTime slow;
    slow.Start = 0.0;
    slow.End = 2.0;
    slow.Speed = 0.25f;
    project.Times.push_back(slow);
    Load(project);
    // Two seconds of clip are longer than what is played here, so the loop position never wraps
    // and can be compared directly.
    Sounds({{"nitro", Constant(1000, 96000)}});
    CinemaAudio audio(Stage(), wav);
    CinemaAudio::Bank& bank = audio.Banks.begin()->second;

    const double next = Stage().Project.Advance(0.0, 1.0 / 60.0);
    audio.Frame(Stage(), 0.0, next);
    // A sixtieth of a second is 800 output sample frames; at quarter speed the loop moves 200.
    EXPECT_NEAR(bank.Loops["nitro"], 200.0, 0.01);
    // Second 3 lies after the slow segment, so this frame adds the full 800 and the position
    // becomes 1000.
    audio.Frame(Stage(), 3.0, 3.0 + 1.0 / 60.0);
    EXPECT_NEAR(bank.Loops["nitro"], 1000.0, 0.01);
}

TEST_F(CinemaAudioTest, TheOldestVoiceGoesAtOneHundredTwentyNine)
{
    // Three recorded frames of 43 cues, all passed by the first mixed frame.
    std::map<int, std::vector<CinemaCue>> cues;
    // The gains rise from 0.001 to 0.129 in cue order, so each voice can be recognised by its
    // gain.
    for (int i = 0; i < 129; ++i)
        cues[i / 43].push_back(Cue(FeedbackKind::Fire, ListenerAt, static_cast<float>(i + 1) / 1000.0f));
    Load(Film(11, cues));
    // Without a travel clip, which a fire cue also names, each cue starts just one voice.
    Sounds({{"fire", Constant()}});
    CinemaAudio audio(Stage(), wav);
    audio.Frame(Stage(), 2.0 / 60.0, 3.0 / 60.0);
    ASSERT_EQ(audio.Voices.size(), 128u);
    // The voice of 0.001 was dropped and the order of the others kept, so the list now starts at
    // 0.002.
    EXPECT_FLOAT_EQ(audio.Voices.front().Gain, 0.002f);
    EXPECT_FLOAT_EQ(audio.Voices.back().Gain, 0.129f);
}

TEST_F(CinemaAudioTest, AClipOfNoFramesIsSilentAndKeepsItsPositionAtZero)
{
    CinemaAudio::Clip empty;
    empty.Bytes = std::make_shared<const std::vector<std::uint8_t>>();
    empty.Pcm = {22050, 1, 16, 0, 0};
    for (const bool loop : {false, true}) {
        // With no frames there is nothing to read, and a looped position cannot be wrapped by a
        // length of zero, so the result must be plain 0.
        EXPECT_EQ(empty.Sample(0.0, 0, loop), 0.0f);
        EXPECT_EQ(empty.Sample(3.5, 1, loop), 0.0f);
    }

    CinemaProject project = Project({31});
    for (int i = 0; i < 31; ++i)
        project.Actors[0].Frames[static_cast<std::size_t>(i)] =
            StageFrame(i, ListenerAt, {}, i == 2 ? std::vector{Cue(FeedbackKind::Jump, ListenerAt)} : std::vector<CinemaCue>{}, true);
    Load(project);
    Sounds({{"nitro", Constant()}});
    CinemaAudio audio(Stage(), wav);
    CinemaAudio::Bank& bank = audio.Banks.begin()->second;
    // The clips are swapped after construction, since the bank was already filled then. Jump is
    // not in the manifest and is added to the bank directly.
    bank.Clips["nitro"] = empty;
    bank.Clips["jump"] = empty;
    MixFilm(audio);
    EXPECT_EQ(bank.Loops["nitro"], 0.0);
    // The jump voice must end by itself instead of waiting for a clip that has no end to reach.
    EXPECT_TRUE(audio.Voices.empty());
    audio.Dispose();
    for (std::int16_t s : Samples()) ASSERT_EQ(s, 0);
}

TEST_F(CinemaAudioTest, EveryCueKindHasItsSounds)
{
    using Names = std::vector<std::string_view>;
    // The kinds are plain numbers so that -1 and 10, outside the table, can be tried too; like
    // kind 7 they give an empty list.
    const std::vector<std::pair<int, Names>> table{
        {0, {"fire", "travel"}}, {1, {"impact"}},    {2, {"impact"}}, {3, {"explosion"}}, {4, {"tombstone"}},
        {5, {"pickup"}},         {6, {"activate"}}, {7, {}},         {8, {"jump"}},      {9, {"body-impact"}},
        {10, {}},                {-1, {}}};
    for (const auto& [kind, names] : table) {
        const std::span<const std::string_view> sounds = CinemaAudio::Sounds(kind);
        EXPECT_EQ(Names(sounds.begin(), sounds.end()), names) << kind;
    }
}

TEST_F(CinemaAudioTest, AnUnreadableClipFailsTheMix)
{
    Load(Film(11, {}));
    // Four bytes are only the start of a WAV file, so the constructor rejects the data before
    // anything is mixed.
    Sounds({{"fire", Bytes("RIFF")}});
    EXPECT_THROW(CinemaAudio(Stage(), wav), InvalidDataError);
    Sounds({{"fire", Constant()}});
    // The file is removed after the manifest has named it, which turns the failure into one of
    // reading instead of one of bad data.
    std::filesystem::remove(folder / "audio" / "fixture-fire.wav");
    EXPECT_THROW(CinemaAudio(Stage(), wav), IoError);
}

} // namespace
} // namespace kitmoor::testing

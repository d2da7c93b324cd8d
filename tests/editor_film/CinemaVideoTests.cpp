/*
 * Exercises the film exporter from drawn frames to finished file. Most tests load a film into the
 * shared stage, construct an export, render until it completes or reaches a chosen state, then
 * dispose of it and check that its work folder is gone. The real FFmpeg covers picture, sound,
 * rate and length, while small shell scripts stand in for it to force failures, stalls and slow
 * starts at a known point. An output file written beforehand shows that a failed or cancelled
 * export leaves the old one alone. The last tests cover encoder lookup, progress text and encoder
 * arguments without rendering anything.
 */
#include "editor/film/CinemaVideo.h"

#include "editor/film/CinemaAudio.h"
#include "framework/graphics/RenderTarget2D.h"
#include "shared/render/MapArtRenderer.h"
#include "support/Errors.h"
#include "tests/editor_film/VideoFixture.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kitmoor::testing {
namespace {

// What ffprobe reports about one file. Frames stays at -1 when no count is printed, which no
// expected length can match.
struct Probe {
    std::string Video;
    std::string Audio;
    std::string Rate;
    int Frames = -1;
};

// Runs ffprobe twice, once per stream. With -count_frames the video stream is actually decoded, so
// Frames is what a player would get and not a number copied from the header.
Probe ProbeFile(const std::filesystem::path& file)
{
    Probe probe;
    const std::string video = CommandOutput("/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                            "stream=codec_name,r_frame_rate,nb_read_frames -of default=nw=1 '" +
                                            file.string() + "'");
    std::istringstream lines(video);
    for (std::string line; std::getline(lines, line);) {
        // The substr offsets are the lengths of the prefixes, 11, 13 and 15 characters with the
        // equals sign, so a changed key needs its offset changed too.
        if (line.starts_with("codec_name=")) probe.Video = line.substr(11);
        if (line.starts_with("r_frame_rate=")) probe.Rate = line.substr(13);
        if (line.starts_with("nb_read_frames=")) probe.Frames = std::stoi(line.substr(15));
    }
    // With nk=1 ffprobe prints the bare value, so only the line end has to go. A file without
    // sound leaves Audio empty.
    std::string audio = CommandOutput("/usr/bin/ffprobe -v error -select_streams a:0 -show_entries stream=codec_name "
                                      "-of default=nw=1:nk=1 '" + file.string() + "'");
    while (!audio.empty() && audio.back() == '\n') audio.pop_back();
    probe.Audio = audio;
    return probe;
}

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, so
// callers check a size before trusting that two results are equal.
std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool HaveFfmpeg() { return std::filesystem::exists("/usr/bin/ffmpeg") && std::filesystem::exists("/usr/bin/ffprobe"); }

class CinemaVideoTest : public VideoTest {
protected:
    void SetUp() override
    {
        VideoTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked about
        // here before going on.
        if (IsSkipped()) return;
        if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    }
};

TEST_F(CinemaVideoTest, ATwoSecondFilmHasSixtyFramesASecondWithSound)
{
    // 121 ticks enclose 120 steps of 1/60 s, which makes two seconds and 120 video frames.
    Film(121);
    Original();
    auto video = Export();
    EXPECT_FALSE(video->Succeeded());
    ASSERT_TRUE(Run(*video));
    EXPECT_EQ(video->Error(), "");
    EXPECT_TRUE(video->Succeeded());
    EXPECT_EQ(video->Frames(), 120);
    const Probe probe = ProbeFile(output);
    EXPECT_EQ(probe.Video, "h264");
    EXPECT_EQ(probe.Audio, "aac");
    EXPECT_EQ(probe.Rate, "60/1");
    EXPECT_EQ(probe.Frames, 120);
    video->Dispose();
    video.reset();
    EXPECT_TRUE(CleanedUp());
}

TEST_F(CinemaVideoTest, SlowMotionLengthensTheVideoAndAnEmptyFilmIsOneFrame)
{
    // A take length, its speed segments and the number of video frames they should give.
    struct Case {
        int takeFrames;
        std::vector<CinemaTime> times;
        int expected;
    };
    CinemaTime slow;
    slow.Start = 0.0;
    slow.End = 2.0;
    slow.Speed = 0.25f;
    // Two seconds at quarter speed last eight, and 8 * 60 = 480 frames. A single tick has no
    // duration at all, yet the video still gets one frame.
    const std::vector<Case> cases{{121, {slow}, 480}, {1, {}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Film(c.takeFrames, c.times);
        auto video = Export();
        ASSERT_TRUE(Run(*video));
        ASSERT_TRUE(video->Succeeded()) << video->Error();
        EXPECT_EQ(video->Frames(), c.expected);
        EXPECT_EQ(ProbeFile(output).Frames, c.expected);
    }
}

TEST_F(CinemaVideoTest, TheFirstFrameMatchesTheSurfaceTheRightWayUp)
{
    Film(31);
    auto video = Export();
    ASSERT_TRUE(Run(*video));
    ASSERT_TRUE(video->Succeeded()) << video->Error();

    // The export left the stage's clock at the end of the film, so it goes back to zero to draw
    // the frame being compared.
    stage->Seek(0.0, false, 0.0);
    RenderTarget2D target(Device(), Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24);
    Device().SetRenderTarget(&target);
    Device().Clear(ClearOptions::Target | ClearOptions::DepthBuffer, MapArtRenderer::Background("living"), 1.0f, 0);
    stage->Draw(*primitives, 16.0f / 9.0f);
    Device().SetRenderTarget(nullptr);
    std::vector<Color> expected(static_cast<std::size_t>(Width) * Height);
    target.GetData(expected);

    // Decodes one frame to bare RGBA bytes with the top row first, the layout the comparison below
    // indexes by hand.
    const std::string decoded = CommandOutput("/usr/bin/ffmpeg -v error -i '" + output.string() +
                                              "' -frames:v 1 -f rawvideo -pix_fmt rgba pipe:1");
    // Has to stop the test on a mismatch, because the comparison reads the decoded bytes through a
    // raw pointer.
    ASSERT_EQ(decoded.size(), expected.size() * 4);
    // Mean absolute difference per colour channel on the 0 to 255 scale, leaving alpha out. When
    // flipped, row y is compared with row Height - 1 - y of the video.
    const auto difference = [&](bool flipped) {
        double total = 0.0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const Color e = expected[static_cast<std::size_t>(y * Width + x)];
                const int row = flipped ? Height - 1 - y : y;
                // Read as unsigned bytes, since a plain char may be signed and would turn channel
                // values above 127 negative.
                const auto* d = reinterpret_cast<const std::uint8_t*>(decoded.data()) + (row * Width + x) * 4;
                total += std::abs(d[0] - e.R) + std::abs(d[1] - e.G) + std::abs(d[2] - e.B);
            }
        return total / (Width * Height * 3.0);
    };
    const double straight = difference(false);
    const double flipped = difference(true);
    // H.264 with reduced colour resolution is lossy, so a small average error is allowed. The
    // flipped comparison proves the picture is uneven enough to reveal an upside-down video: a
    // straight error of 3 needs a flipped one above 6.
    EXPECT_LT(straight, 6.0);
    EXPECT_GT(flipped, straight * 2.0);
}

TEST_F(CinemaVideoTest, DisposeDuringTheFramePassKeepsTheOldOutput)
{
    // Ten seconds give 600 frames, so stopping after 20 falls well inside the frame pass.
    Film(601);
    Original();
    auto video = Export();
    const std::filesystem::path work = video->WorkFolder();
    EXPECT_TRUE(std::filesystem::is_directory(work));
    ASSERT_TRUE(RenderUntil(*video, [&] { return video->Frames() >= 20; }));
    video->Dispose();
    // Rendering after Dispose must do no harm. The output is then checked on both sides of the
    // clean-up, since neither step may touch it.
    video->Render(*primitives);
    EXPECT_EQ(OutputText(), "original");
    EXPECT_TRUE(CleanedUp());
    EXPECT_EQ(OutputText(), "original");
}

TEST_F(CinemaVideoTest, DisposeDuringFinishIsCancelled)
{
    Film(11);
    Original();
    const std::filesystem::path marker = folder / "muxing";
    // The script tells the passes apart by their arguments. The one with rawvideo drains its input
    // and succeeds; the other leaves the marker and then becomes the sleep through exec, so the
    // mux hangs without a child process of its own.
    const std::filesystem::path ffmpeg = FakeEncoder("case \"$*\" in *rawvideo*) cat >/dev/null; exit 0;; esac\n"
                                                     "touch '" + marker.string() + "'\nexec sleep 30");
    auto video = Export(ffmpeg);
    ASSERT_TRUE(RenderUntil(*video, [&] { return std::filesystem::exists(marker); }));
    EXPECT_FALSE(video->Complete());
    video->Dispose();
    // Nothing renders in this wait, so the cancelled export has to reach completion by itself.
    ASSERT_TRUE(Within(10s, [&] { return video->Complete(); }));
    EXPECT_EQ(video->Error(), "Cancelado.");
    EXPECT_FALSE(video->Succeeded());
    EXPECT_EQ(OutputText(), "original");
    EXPECT_TRUE(CleanedUp());
}

TEST_F(CinemaVideoTest, FakeEncodersFailWithTheirTextOrTheirEnd)
{
    struct Case {
        std::string name;
        std::string script;
        std::string error;
    };
    // Put before a script, this lets the frame pass read its whole input and succeed, so what
    // follows runs only in the mux.
    const std::string encodePasses = "case \"$*\" in *rawvideo*) cat >/dev/null; exit 0;; esac\n";
    // An empty error asks only for some message. Text on the error stream is reported as it is;
    // without it the message gives the signal or the exit code. In the scripts $$ is the shell's
    // own process id, so kill -9 $$ ends it by signal 9. The last case drains its input before
    // failing, so the exit code is what gets reported and not a broken pipe.
    const std::vector<Case> cases{
        {"exits at once", "exit 1", ""},
        {"mux fails with text", encodePasses + "echo 'Error opening output files: Invalid argument' >&2; exit 1",
         "Error opening output files: Invalid argument"},
        {"mux killed", encodePasses + "kill -9 $$", "FFmpeg se detuvo por la señal 9."},
        {"mux fails silently", encodePasses + "exit 3", "FFmpeg terminó con el código 3."},
        {"encode fails silently", "cat >/dev/null; exit 2", "FFmpeg terminó con el código 2."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Film(31);
        Original();
        auto video = Export(FakeEncoder(c.script));
        ASSERT_TRUE(Run(*video, 30s));
        EXPECT_FALSE(video->Succeeded());
        EXPECT_NE(video->Error(), "");
        if (!c.error.empty()) {
            EXPECT_EQ(video->Error(), c.error);
        }
        EXPECT_EQ(OutputText(), "original");
        video->Dispose();
        video.reset();
        EXPECT_TRUE(CleanedUp());
    }
}

TEST_F(CinemaVideoTest, DisposeEndsAnEncoderThatNeverReadsAndWhatItStarted)
{
    Film(121);
    const std::filesystem::path pids = folder / "pids";
    // Writes the ids of the shell and of the sleep it started, then waits without reading its
    // input. Both processes must end, not just the one the export launched.
    auto video = Export(FakeEncoder("sleep 30 & echo $$ $! > '" + pids.string() + "'\nwait"));
    // The redirection creates the file before echo fills it, so existence alone could let the ids
    // be read too early.
    ASSERT_TRUE(Within(10s, [&] { return std::filesystem::exists(pids) && std::filesystem::file_size(pids) > 0; }));
    // One frame is more than the pipe holds: the export waits on its pending write.
    EXPECT_FALSE(RenderUntil(*video, [&] { return video->Frames() > 1; }, 300ms));
    EXPECT_EQ(video->Frames(), 1);
    EXPECT_FALSE(video->Complete());
    pid_t shell = 0;
    pid_t sleeper = 0;
    std::ifstream(pids) >> shell >> sleeper;
    video->Dispose();
    // Destroyed at once: the pending write and the clean-up keep what they share.
    video.reset();
    // A process counts as gone when its stat entry cannot be read or its state is Z: ended, but
    // not yet collected by its parent.
    const auto gone = [](pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) return true;
        // The name in parentheses may itself hold spaces or parentheses, so the search is for the
        // last one. In "812 (sh) Z 1" it sits at index 7 and the state two further on, at 9.
        const auto close = line.rfind(')');
        return close + 2 < line.size() && line[close + 2] == 'Z';
    };
    EXPECT_TRUE(Within(10s, [&] { return gone(shell) && gone(sleeper); }));
    EXPECT_TRUE(CleanedUp());
}

TEST_F(CinemaVideoTest, ConstructionFailuresLeaveNoFolder)
{
    CinemaProject invalid;
    invalid.Map = "living";
    CinemaActor actor(workspace->Catalog().Default());
    actor.Frames = StageTake(11, Vector3(0.0f, 0.0f, 0.0f));
    invalid.Actors.push_back(actor);
    stage->Load(invalid);
    // Set on the project already loaded, so it is the export that meets the bad value and not
    // Load.
    stage->Project.MaxSeconds = -5;
    EXPECT_THROW(Export(), InvalidDataError);
    EXPECT_TRUE(WorkFolders().empty());

    // Puts a valid film back, so the next failures come from the encoder and the folder alone.
    Film(11);
    // A real script but with mode 0644, so it exists and still cannot be executed.
    const std::filesystem::path plain = folder / "plain" / "ffmpeg";
    std::filesystem::create_directories(plain.parent_path());
    Files::WriteAllText(plain, "#!/bin/sh\nexit 0\n");
    ::chmod(plain.c_str(), 0644);
    EXPECT_EQ(MessageOf<IoError>([&] { Export(plain); }), "No se pudo iniciar FFmpeg.");
    EXPECT_TRUE(WorkFolders().empty());

    // Root may write to a folder whatever its mode, so the read-only case would not fail there.
    // The mode is restored afterwards so the folder can be written to again.
    if (::geteuid() != 0) {
        ::chmod(out.c_str(), 0555);
        EXPECT_THROW(Export(), IoError);
        ::chmod(out.c_str(), 0755);
        EXPECT_TRUE(WorkFolders().empty());
    }
}

// The frames and the sound of the export, against the same film drawn, read back and mixed one
// frame at a time at the same clocks.
TEST_F(CinemaVideoTest, FramesInFlightGoOutInOrderAsOneAtATimeWithTheSameSound)
{
    CinemaProject project;
    project.Map = "living";
    CinemaActor actor(workspace->Catalog().Default());
    // The explosions fall at about 0.17 s and 0.83 s, one on each side of the slow segment, so a
    // sound placed by the wrong clock would show.
    actor.Frames = StageTake(91, Vector3(-3.0f, 0.0f, 6.0f), {10, 50});
    project.Actors.push_back(std::move(actor));
    CinemaTime slow;
    slow.Start = 0.3;
    slow.End = 0.6;
    // Inside the segment one video frame moves the film by 0.4/60 s instead of 1/60, stretching
    // 0.3 s of film to 0.75 s of video.
    slow.Speed = 0.4f;
    project.Times.push_back(slow);
    stage->Load(project);

    // A first pass that keeps the raw frames, slow to start so every buffer fills; a second that
    // keeps the WAV and writes an empty film.
    const std::filesystem::path frames = folder / "frames.raw";
    const std::filesystem::path sound = folder / "sound.wav";
    // In the second pass the eighth argument is the WAV, which is copied out before the work
    // folder goes. The empty loop leaves the final argument in last, the path where the empty film
    // is written.
    const std::filesystem::path ffmpeg =
        FakeEncoder("case \"$*\" in *rawvideo*) sleep 1; cat > '" + frames.string() + "'; exit 0;; esac\n"
                    "cp \"$8\" '" + sound.string() + "'\nfor last; do :; done\n: > \"$last\"");
    auto video = Export(ffmpeg);
    ASSERT_TRUE(Run(*video));
    ASSERT_TRUE(video->Succeeded()) << video->Error();
    // Taken from the finished export before the loop below starts moving the same stage.
    const double exportedClock = video->Clock();
    const int exported = video->Frames();

    RenderTarget2D target(Device(), Width, Height, false, SurfaceFormat::Color, DepthFormat::Depth24);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(Width) * Height * 4);
    std::string expected;
    const std::filesystem::path mixed = folder / "mixed.wav";
    auto audio = std::make_unique<CinemaAudio>(*stage, mixed);
    double t = 0.0;
    int count = 0;
    // The count makes sure an empty film still has one frame. The 1e-8 absorbs the rounding of
    // many added steps, which could otherwise stop just short of the end and give one frame too
    // many.
    for (; count == 0 || t < stage->Project.Duration() - 1e-8; ++count) {
        stage->Seek(t, false, 0.0);
        Device().SetRenderTarget(&target);
        Device().Clear(ClearOptions::Target | ClearOptions::DepthBuffer, MapArtRenderer::Background("living"), 1.0f,
                       0);
        stage->Draw(*primitives, 16.0f / 9.0f);
        Device().SetRenderTarget(nullptr);
        target.GetData(pixels);
        expected.append(reinterpret_cast<const char*>(pixels.data()), pixels.size());
        // The sound gets the same stretch of film the frame covers, from t to next, so it slows
        // down along with the picture.
        const double next = stage->Project.Advance(t, 1.0 / 60.0);
        audio->Frame(*stage, t, next);
        t = next;
    }
    audio->Dispose();
    EXPECT_EQ(exported, count);
    // Exact equality is meant: both clocks must come from the same sequence of steps, as another
    // way of adding them could differ in the last bits.
    EXPECT_EQ(exportedClock, t);
    const std::string written = Bytes(frames);
    // A lost or repeated frame ends the test here, and the offsets used below are then valid in
    // both strings.
    ASSERT_EQ(written.size(), expected.size());
    // Compared one frame at a time, so a failure names the frame that is out of order.
    for (int frame = 0; frame < count; ++frame) {
        const std::size_t at = static_cast<std::size_t>(frame) * pixels.size();
        EXPECT_EQ(written.compare(at, pixels.size(), expected, at, pixels.size()), 0) << "frame " << frame;
    }
    const std::string wav = Bytes(mixed);
    // A plain WAV header takes 44 bytes, so anything longer holds samples. This also keeps two
    // empty reads from passing as equal sound.
    EXPECT_GT(wav.size(), 44u);
    // A plain bool keeps a failure from printing both files.
    EXPECT_TRUE(Bytes(sound) == wav);
}

TEST_F(CinemaVideoTest, FramesInFlightStayWithinThePoolAndEndWithTheEncoder)
{
    EXPECT_EQ(CinemaVideo::FramesInFlight(1920, 1080), 4);
    // A 3840x2160 frame takes 33,177,600 bytes, four times a 1920x1080 one, so fewer are held at
    // once.
    EXPECT_EQ(CinemaVideo::FramesInFlight(3840, 2160), 3);
    EXPECT_EQ(CinemaVideo::FramesInFlight(Width, Height), 4);

    struct Case {
        std::string name;
        std::string script;
        std::string error;
    };
    // Bytes in one RGBA frame, so head -c in the scripts takes exactly the first frame and the
    // encoder ends before the second.
    const std::string frame = std::to_string(Width * Height * 4);
    const std::vector<Case> cases{
        {"dies after a frame", "head -c " + frame + " >/dev/null; echo 'no more' >&2; exit 1",
         std::string(CinemaVideo::PipeBroken)},
        {"killed after a frame", "head -c " + frame + " >/dev/null; kill -9 $$", std::string(CinemaVideo::PipeBroken)},
        // Cancelled while the writer waits on an encoder that never reads and the pool is full.
        {"never reads", "exec sleep 30", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Film(301);
        Original();
        const std::filesystem::path ffmpeg = FakeEncoder(c.script);
        auto video = Export(ffmpeg);
        // Points into the export, so it may only be used until video.reset().
        const Task<void>* cleanup = nullptr;
        if (c.error.empty()) {
            // However long it renders, the frames stay in the pool and only the first one is sent.
            EXPECT_FALSE(RenderUntil(*video, [&] { return video->Frames() > 1; }, 500ms));
            EXPECT_EQ(video->Frames(), 1);
            EXPECT_FALSE(video->Complete());
        } else {
            ASSERT_TRUE(Run(*video, 30s));
            // The broken pipe is what gets reported, even for the script that printed text of its
            // own before ending.
            EXPECT_EQ(video->Error(), c.error);
            // The writer stops at the first write that fails.
            EXPECT_EQ(video->Frames(), 2);
        }
        EXPECT_FALSE(video->Succeeded());
        video->Dispose();
        cleanup = &video->Cleanup();
        // The writer and the clean-up end with the encoder, without anyone rendering.
        EXPECT_TRUE(Within(10s, [&] { return cleanup->IsCompleted(); }));
        video.reset();
        EXPECT_TRUE(CleanedUp());
        EXPECT_EQ(OutputText(), "original");
    }
}

// Built on the plain test class, so these run without a graphics device or an installed FFmpeg.
class FindEncoderTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(FindEncoderTest, OnlyAbsolutePathEntriesAndRegularFilesCount)
{
    const std::filesystem::path bin = folder / "bin";
    std::filesystem::create_directories(bin);
    Files::WriteAllText(bin / "ffmpeg", "#!/bin/sh\n");
    const std::filesystem::path here = std::filesystem::current_path();
    // From here the entries "", "." and "bin" would each lead to a real ffmpeg file if relative
    // entries were accepted, so the refusals below mean something.
    std::filesystem::current_path(folder.Path());
    // Neither place exists, which leaves the search path alone to decide.
    const std::vector<std::filesystem::path> nowhere{folder / "none" / "ffmpeg", folder / "missing"};
    Files::WriteAllText(folder / "ffmpeg", "#!/bin/sh\n");
    for (const std::string path : {"", ".", "bin", ":.::bin:"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(MessageOf<IoError>([&] { CinemaVideo::FindEncoder(path, nowhere); }),
                  std::string(CinemaVideo::NotInstalled));
    }
    EXPECT_EQ(MessageOf<IoError>([&] { CinemaVideo::FindEncoder(std::nullopt, nowhere); }),
              std::string(CinemaVideo::NotInstalled));
    // The current folder belongs to the whole process, so it is put back before later tests run.
    std::filesystem::current_path(here);

    const std::filesystem::path folderNamedFfmpeg = folder / "dirs";
    std::filesystem::create_directories(folderNamedFfmpeg / "ffmpeg");
    // The search passes over the relative entry, the directory that happens to be called ffmpeg
    // and the empty entry, then settles on the file in bin.
    EXPECT_EQ(CinemaVideo::FindEncoder(".:" + folderNamedFfmpeg.string() + "::" + bin.string(), nowhere), bin / "ffmpeg");

    // The fixed places come first.
    const std::vector<std::filesystem::path> fixed{folder / "missing", folder / "ffmpeg"};
    EXPECT_EQ(CinemaVideo::FindEncoder(bin.string(), fixed), folder / "ffmpeg");
    const std::vector<std::filesystem::path> folderFirst{folderNamedFfmpeg / "ffmpeg", bin / "ffmpeg"};
    // A directory among the fixed places is passed over too, and the next one is used even with an
    // empty search path.
    EXPECT_EQ(CinemaVideo::FindEncoder("", folderFirst), bin / "ffmpeg");
    EXPECT_EQ(CinemaVideo::FixedEncoderPaths(),
              (std::vector<std::filesystem::path>{"/usr/bin/ffmpeg", "/usr/local/bin/ffmpeg"}));
}

// Only the decimal separator changes with the culture; the words and the frame count stay the
// same.
TEST(CinemaVideoProgressTest, NumbersFollowTheCurrentCulture)
{
    {
        CultureScope english("en_US.UTF-8");
        EXPECT_EQ(CinemaVideo::Progress(12.3, 45.0, 739), "12.3 / 45.0 s · 739 fotogramas");
    }
    {
        CultureScope spanish("es_AR.UTF-8");
        EXPECT_EQ(CinemaVideo::Progress(12.3, 45.0, 739), "12,3 / 45,0 s · 739 fotogramas");
    }
}

// Raw frames carry no header, so their format, size and rate must come before -i, while the second
// -pix_fmt belongs to the output. The sound is left out with -an and joined in the second pass.
// The fake encoders recognise this pass by the word rawvideo, so changing it here means changing
// their scripts.
TEST(CinemaVideoArgumentsTest, TheFirstPassTakesRawFramesOnItsInput)
{
    EXPECT_EQ(CinemaVideo::EncoderArguments(1920, 1080, "/w/video.mp4"),
              (std::vector<std::string>{"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                        "rgba", "-s", "1920x1080", "-r", "60", "-i", "pipe:0", "-an", "-c:v",
                                        "libx264", "-preset", "fast", "-crf", "18", "-pix_fmt", "yuv420p",
                                        "/w/video.mp4"}));
}

} // namespace
} // namespace kitmoor::testing

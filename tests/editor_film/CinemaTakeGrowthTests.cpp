// Takes whose later frames are much longer than their first 32, the frames a take's room is reckoned
// from: the room must grow as the text goes on, and give back what it has left over.
#include "editor/film/CinemaProject.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "support/OutOfMemory.h"
#include "tests/editor_film/FilmFixture.h"
#include "tests/fixtures/AddressSpace.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>
#include <pthread.h>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// The frame with the longest text there is, some 11 KB: 64 shots and 64 cues, ids of 11 characters
// and numbers of 14 or 15 ("-1.23456791E-30").
CinemaFrame LongestFrame(int i)
{
    const auto longest = [](int n) { return -1.23456791e-30f * (1.0f + static_cast<float>(n) * 0.000123457f); };
    std::vector<float> state = *FilmFrame(i).State;
    for (int k = 0; k < CinemaState::Length; ++k)
        if (k < 3 || k > 6)
            state[static_cast<std::size_t>(k)] = -1.23456791e-5f * (1.0f + static_cast<float>(k) * 0.0123457f);
    std::vector<CinemaProjectile> shots;
    for (int s = 0; s < 64; ++s)
        shots.push_back({INT_MIN + s, {longest(s), longest(s + 1), longest(s + 2)},
                         {longest(s + 3), longest(s + 4), longest(s + 5)}});
    std::vector<CinemaCue> cues;
    for (int c = 0; c < 64; ++c)
        cues.push_back({FeedbackKind::BodyImpact, {longest(c), longest(c + 1), longest(c + 2)}, longest(c + 3)});
    return {state, shots, cues};
}

// 32 frames without shots or cues, then `later` frames of 32 shots and 16 cues each.
std::vector<CinemaFrame> OutgrowingFrames(int later)
{
    std::vector<CinemaFrame> frames;
    for (int i = 0; i < 32; ++i) frames.push_back(FilmFrame(i, 0, 0));
    for (int i = 0; i < later; ++i) frames.push_back(FilmFrame(32 + i, 32, 16));
    return frames;
}

// The fixture film with the takes given, the first in place of its own.
CinemaProject FilmOf(const std::vector<std::vector<CinemaFrame>>& takes)
{
    CinemaProject film = FilmProject();
    film.MaxSeconds = 300;
    film.Actors[0].Frames = takes[0];
    for (std::size_t t = 1; t < takes.size(); ++t) {
        CinemaActor actor(FilmLoadout());
        actor.Frames = takes[t];
        film.Actors.push_back(std::move(actor));
    }
    return film;
}

std::string TreeText(const CinemaProject& project) { return JsonWriter::Compact(project.Json().get()); }

// The takes of a saved film read back as they were saved, number for number.
void ExpectTheSameTakes(const CinemaProject& read, const CinemaProject& saved, const std::string& what)
{
    ASSERT_EQ(read.Actors.size(), saved.Actors.size()) << what;
    for (std::size_t a = 0; a < read.Actors.size(); ++a) {
        const std::vector<CinemaFrame>& got = read.Actors[a].Frames;
        const std::vector<CinemaFrame>& want = saved.Actors[a].Frames;
        ASSERT_EQ(got.size(), want.size()) << what << " take " << a;
        for (std::size_t f = 0; f < got.size(); ++f) {
            const bool same =
                *got[f].State == *want[f].State && *got[f].Shots == *want[f].Shots && *got[f].Cues == *want[f].Cues;
            ASSERT_TRUE(same) << what << " take " << a << " frame " << f;
        }
    }
}

// A take that outgrows its first frames saves byte for byte as the tree writer writes it, and reads
// back to the frames saved. Then short takes of 32 frames without shots and 600 with one shot and
// one cue, twice as long: reckoned from the first ones, the later frames fit the room the take
// starts in, and they fill it without its growing. A frame at its longest, longer than an eighth of
// that room, takes the place of every second one in turn, so one comes when the room is nearly used.
TEST(CinemaTakeGrowth, TakesThatOutgrowTheirFirstFramesSaveWhole)
{
    const TempFolder folder;
    const fs::path file = folder / "film.json";

    const CinemaProject outgrowing = FilmOf({OutgrowingFrames(3000)});
    outgrowing.Save(file);
    EXPECT_TRUE(Files::ReadAllText(file) == TreeText(outgrowing));
    ExpectTheSameTakes(CinemaProject::Read(file), outgrowing, "outgrowing");

    const std::size_t blank = TreeText(FilmOf({{}})).size();
    ASSERT_GT(TreeText(FilmOf({{LongestFrame(0)}})).size() - blank, 11'000u);
    ASSERT_LT(TreeText(FilmOf({{FilmFrame(0)}})).size() - blank, 200u);
    constexpr int Later = 600;
    constexpr int Step = 2;
    constexpr int Takes = 8;
    for (int first = 0; first < Later; first += Takes * Step) {
        std::vector<std::vector<CinemaFrame>> takes;
        for (int at = first; at < first + Takes * Step && at < Later; at += Step) {
            std::vector<CinemaFrame> frames = OutgrowingFrames(0);
            for (int i = 0; i < Later; ++i) frames.push_back(i == at ? LongestFrame(32 + i) : FilmFrame(32 + i));
            takes.push_back(std::move(frames));
        }
        const CinemaProject film = FilmOf(takes);
        film.Save(file);
        ExpectTheSameTakes(CinemaProject::Read(file), film, "longest from " + std::to_string(first));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// The save in a child process allowed `files` times the file's size more than it maps: "saved", or
// what it said. What the child maps is then the save's own buffers: its threads get small stacks,
// as the stacks of the threads the parent ended are not all kept for new ones, and no heap arenas
// of their own, which glibc reserves 64 MB at a time for threads beyond those the parent had.
std::string CappedSave(const CinemaProject& film, const fs::path& file, double files, double size)
{
    ChildProcess child([&] {
        pthread_attr_t small;
        pthread_attr_init(&small);
        pthread_attr_setstacksize(&small, 64 * 1024);
        pthread_setattr_default_np(&small);
        mallopt(M_ARENA_MAX, 1);
        CapAddressSpace(static_cast<std::uint64_t>(files * size));
        try {
            film.Save(file);
        } catch (const OutOfMemoryError& error) {
            return std::string(error.what());
        }
        return std::string("saved");
    });
    return child.Wait();
}

// The film saved as the reference, so that the children find the heaps as a save leaves them; the
// film file beside it holds the fixture film, to be kept by every save that fails.
class CappedFilm {
public:
    explicit CappedFilm(CinemaProject film) : film_(std::move(film))
    {
        film_.Save(reference_);
        size_ = static_cast<double>(fs::file_size(reference_));
        FilmProject().Save(file_);
        kept_ = Files::ReadAllText(file_);
    }

    double Size() const { return size_; }

    // The save under a cap of `files` times the file's size: what it said, after checking that a
    // save that did not succeed kept the file and left nothing beside it, and that one that did
    // wrote the reference's bytes (then put back for the next).
    std::string Save(double files)
    {
        const std::string outcome = CappedSave(film_, file_, files, size_);
        const std::string text = Files::ReadAllText(file_);
        EXPECT_TRUE(text == (outcome == "saved" ? Files::ReadAllText(reference_) : kept_)) << files;
        std::vector<std::string> names;
        for (const fs::path& entry : Files::ListDirectory(folder_.Path())) names.push_back(entry.filename().string());
        EXPECT_EQ(names, (std::vector<std::string>{"film.json", "reference.json"})) << files;
        if (outcome == "saved") Files::WriteAllText(file_, kept_);
        return outcome;
    }

private:
    TempFolder folder_;
    fs::path reference_ = folder_ / "reference.json";
    fs::path file_ = folder_ / "film.json";
    CinemaProject film_;
    double size_ = 0;
    std::string kept_;
};

// Under a cap on the address space, a take that outgrows its first frames, of some 9 MB, says memory
// ran out and keeps the file saved before wherever the cap stops it: while its room grows, once it
// is written, while the document is put together. It never crashes, and in two and a half times
// the file it saves.
TEST(CinemaTakeGrowth, UnderAnAddressSpaceCapATakeThatOutgrowsItsRoomSaysMemoryRanOutAndKeepsTheFile)
{
    if (!AddressSpaceCapsHold) GTEST_SKIP() << "no address-space cap holds a sanitized build";
    CappedFilm film(FilmOf({OutgrowingFrames(6000)}));
    ASSERT_GT(film.Size(), 8e6);
    for (const double files : {0.05, 0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75})
        EXPECT_EQ(film.Save(files), OutOfMemoryError::SaveMessage) << files;
    EXPECT_EQ(film.Save(2.5), "saved");
}

// Eight takes that outgrow their first frames, of some 40 MB together, save in little more than
// twice the file: each take gives back the room it has left over before the document is put
// together, and the document then takes as much again. Short of twice the file, memory runs out.
TEST(CinemaTakeGrowth, WithManyTakesTheSavesPeakStaysAboutTwiceTheFile)
{
    if (!AddressSpaceCapsHold) GTEST_SKIP() << "no address-space cap holds a sanitized build";
    std::vector<std::vector<CinemaFrame>> takes;
    for (int t = 0; t < 8; ++t) takes.push_back(OutgrowingFrames(3000 + 97 * t));
    CappedFilm film(FilmOf(takes));
    ASSERT_GT(film.Size(), 40e6);
    EXPECT_EQ(film.Save(1.95), OutOfMemoryError::SaveMessage);
    EXPECT_EQ(film.Save(2.05), "saved");
}

} // namespace
} // namespace kitmoor::testing

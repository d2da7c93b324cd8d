#include "editor/film/CinemaProject.h"
#include "support/Files.h"
#include "support/OutOfMemory.h"
#include "tests/editor_article/AllocationProbe.h"
#include "tests/editor_film/FilmFixture.h"
#include "tests/fixtures/AddressSpace.h"
#include "tests/fixtures/ChildProcess.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

// Every allocation of a read fails in turn: each says memory ran out, none is taken for a file
// that is not a project, and no other reader takes the read over and succeeds.
TEST(CinemaDocumentMemory, AnAllocationThatFailsAnywhereInTheReadSaysMemoryRanOut)
{
    const TempFolder folder;
    const auto written = folder / "written.json";
    FilmProject().Save(written);
    // A leading space takes the text past the writer's form, to the event reader.
    const std::string text = Files::ReadAllText(written);
    const auto spaced = folder / "spaced.json";
    Files::WriteAllText(spaced, " " + text);

    for (const auto& file : {written, spaced}) {
        std::uint64_t allocations = 0;
        {
            const AllocationProbe probe;
            CinemaProject::Read(file);
            allocations = probe.Count();
        }
        ASSERT_GT(allocations, 20u) << file;
        for (std::uint64_t failing = 1; failing <= allocations; ++failing) {
            const FailingRead result = UnderFailingAllocation(failing, 0, [&] { CinemaProject::Read(file); });
            ASSERT_TRUE(result.Failed) << file << " " << failing;
            EXPECT_EQ(result.Outcome, OutOfMemoryError::Message) << file << " " << failing;
        }
    }
}

// The names in a folder, to see that a failed save left nothing beside the file.
std::vector<std::string> Names(const TempFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every allocation of a save fails in turn: each says memory ran out and keeps the file saved
// before as it was, with nothing left beside it. The take is long enough that its text outgrows
// the room it starts in.
TEST(CinemaDocumentMemory, AnAllocationThatFailsAnywhereInTheSaveSaysMemoryRanOutAndKeepsTheFile)
{
    const TempFolder folder;
    const auto file = folder / "film.json";
    const CinemaProject project = FilmProject(600);
    // Counted at a second save: the first makes what the process keeps for later ones.
    project.Save(file);
    std::uint64_t allocations = 0;
    {
        const AllocationProbe probe;
        project.Save(file);
        allocations = probe.Count();
    }
    FilmProject().Save(file);
    const std::string kept = Files::ReadAllText(file);
    ASSERT_GT(allocations, 20u);
    for (std::uint64_t failing = 1; failing <= allocations; ++failing) {
        const FailingRead result = UnderFailingAllocation(failing, 0, [&] { project.Save(file); });
        ASSERT_TRUE(result.Failed) << failing;
        EXPECT_EQ(result.Outcome, OutOfMemoryError::SaveMessage) << failing;
        ASSERT_EQ(Files::ReadAllText(file), kept) << failing;
        ASSERT_EQ(Names(folder), std::vector<std::string>{"film.json"}) << failing;
    }
}

// Under a cap on the address space, a save needs twice the file's size and a little more beyond
// what the process maps: in two and a half it saves; in less than twice, or with no room for a
// writer's thread, it says memory ran out and keeps the file saved before. The take is one at its
// longest with 32 shots and 16 cues a tick, some 28 MB.
TEST(CinemaDocumentMemory, UnderAnAddressSpaceCapASaveFitsInTwiceTheFileOrSaysMemoryRanOut)
{
    if (!AddressSpaceCapsHold) GTEST_SKIP() << "no address-space cap holds a sanitized build";
    const TempFolder folder;
    CinemaProject film = FilmProject();
    film.MaxSeconds = 300;
    film.Actors[0].Frames.clear();
    for (int i = 0; i < 18'001; ++i) film.Actors[0].Frames.push_back(FilmFrame(i, 32, 16));
    // The children find the writers' threads and their heaps as this save leaves them.
    const auto reference = folder / "reference.json";
    film.Save(reference);
    const auto size = static_cast<double>(std::filesystem::file_size(reference));
    ASSERT_GT(size, 25e6);
    const auto file = folder / "film.json";
    FilmProject().Save(file);
    const std::string kept = Files::ReadAllText(file);

    // The save in a child allowed `files` times the file's size more than it maps; with `parked`,
    // after threads that hold every stack kept for new threads, so that the save's own must be
    // mapped anew.
    const auto capped = [&](double files, bool parked = false) {
        ChildProcess child([&] {
            std::mutex mutex;
            std::condition_variable wake;
            bool done = false;
            std::vector<std::thread> holders;
            for (int i = 0; parked && i < 16; ++i)
                holders.emplace_back([&] {
                    std::unique_lock lock(mutex);
                    wake.wait(lock, [&] { return done; });
                });
            CapAddressSpace(static_cast<std::uint64_t>(files * size));
            std::string outcome = "saved";
            try {
                film.Save(file);
            } catch (const OutOfMemoryError& error) {
                outcome = error.what();
            }
            {
                const std::lock_guard lock(mutex);
                done = true;
            }
            wake.notify_all();
            for (std::thread& holder : holders) holder.join();
            return outcome;
        });
        return child.Wait();
    };
    // Short of room while the take's text grows, once it is written, for the document, and for a
    // writer's thread.
    struct Shortage {
        double Files;
        bool Parked;
    };
    for (const Shortage shortage : {Shortage{0.5, false}, Shortage{1.5, false}, Shortage{0.02, true}}) {
        EXPECT_EQ(capped(shortage.Files, shortage.Parked), OutOfMemoryError::SaveMessage) << shortage.Files;
        EXPECT_TRUE(Files::ReadAllText(file) == kept) << shortage.Files;
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"film.json", "reference.json"})) << shortage.Files;
    }
    EXPECT_EQ(capped(2.5), "saved");
    EXPECT_TRUE(Files::ReadAllText(file) == Files::ReadAllText(reference));
}

} // namespace
} // namespace kitmoor::testing

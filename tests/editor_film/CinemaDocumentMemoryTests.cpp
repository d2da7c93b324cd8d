#include "editor/film/CinemaProject.h"
#include "support/Files.h"
#include "support/OutOfMemory.h"
#include "tests/editor_article/AllocationProbe.h"
#include "tests/editor_film/FilmFixture.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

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

} // namespace
} // namespace kitmoor::testing

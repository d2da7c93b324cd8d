/*
 * Checks that progress reports sent from several threads at once are thinned to one in twenty and
 * never mixed within a line.
 */
#include "editor/commands/CatalogPublicationCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {
namespace {

TEST(PublicationProgress, EveryTwentiethReportIsPrintedAsOneWholeLine)
{
    std::ostringstream out;
    CatalogPublicationCommand::PublicationProgress progress(out);
    const NativeCatalogSync::Progress sink = progress.Sink();
    std::vector<std::thread> threads;
    // 45 reports from 4 threads: 12, 11, 11 and 11.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // The thread number is captured by value because the loop goes on changing t while the
            // threads run.
            for (int i = 0; i < (t == 0 ? 12 : 11); ++i) sink("Recursos verificados en origen y distribución: " + std::to_string(t));
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::istringstream lines(out.str());
    std::vector<std::string> printed;
    for (std::string line; std::getline(lines, line);) printed.push_back(line);
    // Of 45 reports the 20th and the 40th are printed; the last five print nothing.
    ASSERT_EQ(printed.size(), 2u) << out.str();
    for (const std::string& line : printed) {
        EXPECT_TRUE(line.starts_with("Recursos verificados en origen y distribución: ")) << line;
        // The thread number is a single digit, so a longer line would mean two reports run
        // together.
        EXPECT_EQ(line.size(), std::string("Recursos verificados en origen y distribución: 0").size()) << line;
    }
}

} // namespace
} // namespace kitmoor::testing

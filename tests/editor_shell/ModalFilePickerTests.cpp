/*
 * Checks that a blocking file panel runs on another thread while the caller's thread keeps the
 * window alive. The fake panel does not answer until it has seen three keep-alive rounds, so the
 * two threads must overlap. The test runs it once to an answer and once to an error, and expects
 * the same begin, alive, end sequence both times.
 */
#include "editor/shell/ModalFilePicker.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor {
namespace {

using namespace std::chrono_literals;

// Stays open until the window has been kept alive three times, then answers or fails.
class SlowPanels : public IFilePicker {
public:
    explicit SlowPanels(const std::atomic<int>& rounds) : rounds_(rounds) {}

    bool Fail = false;
    std::thread::id OpenedOn;

    std::optional<std::string> Body(std::string_view type) override { return Answer("open " + std::string(type)); }
    std::optional<std::string> Save(std::string_view name) override { return Answer("save " + std::string(name)); }

private:
    std::optional<std::string> Answer(std::string answer)
    {
        // Records the thread for the test to compare. The 30 second limit turns missing rounds
        // into a failed count instead of a hang.
        OpenedOn = std::this_thread::get_id();
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (rounds_.load() < 3 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(1ms);
        if (Fail) throw IoError("zenity: no display");
        return answer;
    }

    // Shared between two threads, hence atomic; the test's counter must outlive the panel.
    const std::atomic<int>& rounds_;
};

TEST(ModalFilePicker, ThePanelRunsOffTheCallersThreadWhichKeepsTheWindowAliveAndClosesOnEveryOutcome)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failed" : "answered");
        std::atomic<int> rounds{0};
        std::vector<std::string> steps;
        SlowPanels panels(rounds);
        panels.Fail = fail;
        ModalFilePicker picker([&]() -> IFilePicker& { return panels; },
                               {[&] { steps.push_back("begin"); },
                                [&] {
                                    // Repeated rounds collapse into one entry, so three rounds or
                                    // three hundred give the same steps. Reading the last entry
                                    // relies on "begin" having come first.
                                    if (steps.back() != "alive") steps.push_back("alive");
                                    ++rounds;
                                },
                                [&] { steps.push_back("end"); }});
        if (fail) {
            EXPECT_THROW(picker.Save("pelicula.mp4"), IoError);
        } else {
            EXPECT_EQ(picker.Body("glb"), std::optional<std::string>("open glb"));
            EXPECT_EQ(picker.Rounds(), rounds.load());
        }
        EXPECT_NE(panels.OpenedOn, std::this_thread::get_id());
        EXPECT_GE(rounds.load(), 3);
        EXPECT_EQ(steps, (std::vector<std::string>{"begin", "alive", "end"}));
    }
}

} // namespace
} // namespace kitmoor

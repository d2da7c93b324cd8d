/*
 * Gives editor tests a home promotions panel to drive without a real backend, clock or file
 * picker. PanelSetup puts a fixture backend under a workspace and the workspace under the panel,
 * and hands the panel callbacks that read the setup's own fields. A test changes those fields or
 * the workspace, sends input, and calls Finish() before checking the result of a pending
 * operation.
 */
#pragma once

#include "CardSamples.h"
#include "WorkspaceSamples.h"
#include "editor/promotions/HomePromotionsPanel.h"
#include "services/promotions/DateTimeText.h"
#include "tests/cloud/NativeCloudPanelFixture.h"
#include "tests/services/FakeBackend.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor::testing {

// 2026-10-21T02:00:00Z, the start of the sample event.
inline std::chrono::system_clock::time_point EventStart() { return *DateTimeText::ParseUtc("2026-10-21T02:00:00Z"); }

inline std::shared_ptr<ManualUtcClock> ClockAt(std::chrono::system_clock::time_point at)
{
    auto clock = std::make_shared<ManualUtcClock>();
    // The offset is taken from the clock's own reading, so the result shows `at` whatever time a
    // new clock starts from.
    clock->Advance(at - clock->GetUtcNow());
    return clock;
}

inline MenuInput Sideways(int horizontal)
{
    MenuInput input;
    input.MoveX = horizontal;
    return input;
}

inline MenuInput ClickOn(int id)
{
    const Point centre = HomePromotionsPanel::Bounds(id).Center();
    return ClickAt(static_cast<float>(centre.X), static_cast<float>(centre.Y));
}

// A panel over a fixture-backed workspace, with a fixed clock and a picker that gives `Picked`.
struct PanelSetup {
    // The callbacks capture this, so a setup must stay at its address while the panel lives. They
    // read Picked and PictureFailure when called, so a test may set either after construction.
    explicit PanelSetup(bool load = true, std::vector<PromotionTarget> targets = DefaultTargets())
        : Backend(std::make_shared<PromotionFixture>()), Workspace(std::make_shared<PromotionWorkspace>(Backend))
    {
        if (load) Workspace->Load();
        Panel = std::make_unique<HomePromotionsPanel>(
            Workspace, std::move(targets), [this] { return Picked; },
            [this](std::span<const std::uint8_t>) {
                ++PictureChecks;
                if (PictureFailure) throw InvalidDataError(*PictureFailure);
            },
            Clock, Ticks.Function());
    }

    static std::vector<PromotionTarget> DefaultTargets()
    {
        return {{"car-1", "Auto uno", "vehicle", true}, {"wheel-1", "Ruedas", "wheel", false}};
    }

    // Cards added straight to the workspace; the panel sees them on its next frame.
    void AddCards(const std::vector<PromotionCardDraft>& cards)
    {
        for (const PromotionCardDraft& card : cards) Workspace->Add(card);
    }

    // The pending operation, collected.
    void Finish()
    {
        // Real time, not Clock, bounds the wait, so a stuck operation fails after 30 seconds
        // instead of hanging. ASSERT leaves only this function; the calling test body goes on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Panel->Busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Panel->Poll();
        }
        ASSERT_FALSE(Panel->Busy());
    }

    void Type(std::u32string_view text)
    {
        for (char32_t c : text) Panel->Text(c);
    }

    std::shared_ptr<PromotionFixture> Backend;
    std::shared_ptr<PromotionWorkspace> Workspace;
    std::shared_ptr<ManualUtcClock> Clock = ClockAt(EventStart());
    SteppedClock Ticks;
    std::optional<std::filesystem::path> Picked;
    std::optional<std::string> PictureFailure;
    int PictureChecks = 0;
    // Declared last so that it is destroyed first, while the members its callbacks use still
    // exist.
    std::unique_ptr<HomePromotionsPanel> Panel;
};

} // namespace kitmoor::testing

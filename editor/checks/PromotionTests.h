#pragma once

#include <functional>
#include <memory>

namespace kitmoor {

class PromotionFixture;

// "--promotions-test": the promotions model, times, workspace, transport and panel against the
// simulated promotions backend, in memory; then the real backend client over the HTTP double.
struct PromotionTests {
    using FixtureFactory = std::function<std::shared_ptr<PromotionFixture>()>;

    // 0 after its three pass lines; 1 with the failure's whole text on standard error.
    static int Run();
    // The same over fixtures from `make` for the shared draft the editors fight over.
    static int Run(const FixtureFactory& make);

    // The operation must fail with an input/output, invalid-data or HTTP failure; a normal return
    // is the failure "Expected rejection", any other kind passes through.
    static void Reject(const std::function<void()>& operation);

    // The second-version checks; prints their pass line.
    static void Announcements();
    static void AnnouncementNavigation();
    static void Navigation();
    // The workspace over the real backend client and the promotions HTTP double; prints its line.
    static void PromotionTransportContract();
};

} // namespace kitmoor

#pragma once

#include "support/Cancellation.h"

#include <filesystem>
#include <functional>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace kitmoor {

class NativeCloudPanel;

// The checks of the editor's backend work against the simulated backend, and the cloud panels in
// known states that the scripted editor checks drive.
struct ServiceTests {
    // Waited for before every drafts listing of the panel's backend.
    using DraftGate = std::function<void(const CancellationToken&)>;

    // A false condition raises the IoError "NATIVE_TEST: " + label.
    static void Check(bool condition, std::string_view label);

    // A signed-in editor panel, opened, over the folder; its drafts listings wait for the gate, or a
    // second each when slow.
    static std::unique_ptr<NativeCloudPanel> AuthoringPanel(const std::filesystem::path& folder, bool slow = false,
                                                            DraftGate gate = {});
    // A panel preparing the review of three shared articles, one changed since its release; with
    // the problem, the last one's shared thumbnail is gone. The caller polls it.
    static std::unique_ptr<NativeCloudPanel> PublicationPreview(const std::filesystem::path& folder,
                                                                bool problem = false);
    // A panel whose save of an article is running into another author's shared edit; polling it
    // opens the comparison.
    static std::unique_ptr<NativeCloudPanel> ConflictPreview(const std::filesystem::path& folder);

    // "--authoring-sync-test": two editors on the same shared drafts through the real draft sync,
    // client and cloud panel, then the conflict recovery and transfer checks and the pagination.
    // 0 after its last pass line; 1 with the failure's whole text on standard error.
    static int Authoring();

    // Two authors on one article and one car in folders below the root: comparison, keeping a
    // copy, backups, stale recoveries refused, failed downloads and the comparison page's
    // confirmation. Prints its pass line; a failure is raised.
    static void ConflictRecoveryTests(const std::filesystem::path& root, std::span<const std::uint8_t> thumbnail);

    // The shared-draft file transfers of the authoring suite in folders below the root: bounded
    // parallel downloads, cache reuse, stalled and slow bodies, a cancelled refresh, a failed one
    // that keeps local work and its retry. Prints its pass line; a failure is raised.
    static void TransferTests(const std::filesystem::path& root, std::span<const std::uint8_t> thumbnail);

    // "--service-test": connection settings, identity checks, the account form and inventory, then
    // shared authoring up to installed releases the game serves. 0 after its four pass lines; 1
    // with the failure's whole text on standard error.
    static int Run();

    // "--commerce-test": money prices from the price entry through the article and car models,
    // readiness, shared drafts and release preparation, in two cultures; nothing is published.
    // 0 after its pass line; 1 with the failure's whole text on standard error.
    static int Commerce();

    // "--body-options-test": cars sold with one explicit accessory per equipment slot, in spyres and
    // in dollars, through readiness, shared drafts and full and single release reviews; nothing is
    // published. 0 after its pass line; 1 with the failure's whole text on standard error.
    static int BodyOptions();

    // "--particle-model-test": the particle-model checks, then a model layer through shared drafts,
    // a second folder, a conflict and a release manifest. 0 after its pass line; 1 with the
    // failure's whole text on standard error.
    static int ParticleModels();
    // Valid model layers publish, locally and shared; a layer that lost its model is refused before
    // the release head moves. Raises on failure.
    static void ParticlePublication(const std::filesystem::path& folder);

    // "--publication-transfer-test": uploads and a publication through injected network faults.
    // 0 after its pass line; 1 with the failure's whole text on standard error.
    static int PublicationTransfer();
};

} // namespace kitmoor

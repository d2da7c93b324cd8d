#pragma once

#include "editor/promotions/IPromotionTransport.h"
#include "services/fake/PromotionHttpFixture.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kitmoor {

// An in-memory promotions backend: one shared draft, its publications and pictures, revision
// checks and publication that a repeated request id answers from the record. Never touches the
// network or the disk. It is also the store the HTTP double serves.
class PromotionFixture : public IPromotionTransport, public PromotionStore {
public:
    PromotionFixture();

    // The account reported to workspaces; a check changes it to simulate an account switch.
    std::string Account() const override { return account_; }
    void SetAccount(std::string account) { account_ = std::move(account); }

    JsonPtr Draft() override;
    JsonPtr Save(std::int64_t expected, const JsonNode& document) override;
    JsonPtr Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished) override;
    JsonPtr History() override;
    void Upload(std::string_view name, std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> Image(std::string_view name) override;

    void Upload(const std::string& name, const std::vector<std::uint8_t>& bytes) override;
    std::vector<std::uint8_t> Image(const std::string& name) override;

    static constexpr std::string_view ReleaseTime = "2026-10-16T12:00:00Z";
    // The "created_at" text of a new publication; ReleaseTime when none is given.
    std::function<std::string()> PublicationTime;

    JsonPtr CurrentDocument;
    std::int64_t DraftRevision = 0;
    std::int64_t PublishedRevision = 0;
    // Newest first.
    std::vector<JsonPtr> Releases;
    std::map<std::string, std::vector<std::uint8_t>> Images;
    // Every publication request id received, repeats included.
    std::vector<Guid> Requests;
    int Saves = 0;
    int Uploads = 0;
    // Saves fail; the draft still answers.
    bool Offline = false;
    // The next publication is recorded but its answer is lost.
    bool LoseResponse = false;
    // Every picture download fails.
    bool MissingImages = false;

private:
    std::string account_ = "test-editor";
};

} // namespace kitmoor

/*
 * Declares the IPromotionTransport that forwards to the backend client; PromotionWorkspace takes
 * it by the interface, so PromotionFixture can take its place.
 */
#pragma once

#include "editor/promotions/IPromotionTransport.h"

#include <memory>

namespace kitmoor {

class NativeServiceClient;

// The promotions backend reached through the signed-in backend client.
class PromotionTransport : public IPromotionTransport {
public:
    explicit PromotionTransport(std::shared_ptr<NativeServiceClient> client);

    std::string Account() const override;
    JsonPtr Draft() override;
    JsonPtr Save(std::int64_t expected, const JsonNode& document) override;
    JsonPtr Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished) override;
    JsonPtr History() override;
    void Upload(std::string_view name, std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> Image(std::string_view name) override;

private:
    // Shared ownership keeps the client alive for as long as a workspace holds this transport.
    std::shared_ptr<NativeServiceClient> client_;
};

} // namespace kitmoor

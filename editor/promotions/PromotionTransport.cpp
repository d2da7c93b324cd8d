/*
 * Hands each promotions call straight to the shared backend client, adding no retry, caching or
 * error handling, so failures reach the caller as the client threw them.
 */
#include "editor/promotions/PromotionTransport.h"

#include "services/NativeServiceClient.h"

#include <utility>

namespace kitmoor {

PromotionTransport::PromotionTransport(std::shared_ptr<NativeServiceClient> client) : client_(std::move(client)) {}

std::string PromotionTransport::Account() const
{
    // Without a user id the account is empty, which PromotionWorkspace::CheckAccount refuses in
    // the same way as a switched session.
    return client_->UserId().value_or("");
}

JsonPtr PromotionTransport::Draft()
{
    return client_->PromotionDraft();
}

JsonPtr PromotionTransport::Save(std::int64_t expected, const JsonNode& document)
{
    return client_->SavePromotions(expected, document);
}

JsonPtr PromotionTransport::Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished)
{
    return client_->PublishPromotions(requestId, expectedDraft, expectedPublished);
}

JsonPtr PromotionTransport::History()
{
    return client_->PromotionHistory();
}

void PromotionTransport::Upload(std::string_view name, std::span<const std::uint8_t> bytes)
{
    client_->UploadPromotionImage(name, bytes);
}

std::vector<std::uint8_t> PromotionTransport::Image(std::string_view name)
{
    return client_->DownloadPromotionImage(name, {}, true);
}

} // namespace kitmoor

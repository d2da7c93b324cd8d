/*
 * Keeps a promotions backend in memory, with the same revision rules the workspace meets when
 * saving and publishing. Save advances the draft revision, and Publish copies the current document
 * into a release and advances the published one. Switches such as Offline, LoseResponse and
 * MissingImages make chosen calls fail.
 */
#include "editor/promotions/PromotionFixture.h"

#include "editor/promotions/PromotionWorkspace.h"
#include "services/NativeFailures.h"
#include "services/promotions/HomePromotionDocument.h"
#include "support/Errors.h"

namespace kitmoor {

PromotionFixture::PromotionFixture() : CurrentDocument(PromotionWorkspace::Empty()) {}

JsonPtr PromotionFixture::Draft()
{
    JsonPtr envelope = JsonNode::Object();
    envelope->Set("revision", DraftRevision);
    envelope->Set("published_revision", PublishedRevision);
    envelope->Set("document", CurrentDocument->Clone());
    return envelope;
}

JsonPtr PromotionFixture::Save(std::int64_t expected, const JsonNode& document)
{
    if (Offline) throw IoError("Synthetic offline");
    if (expected != DraftRevision) throw NativePromotionConflictException();
    // The result is dropped; a throw here leaves the document, revision and counter untouched.
    PromotionWorkspace::Read(document, true);
    CurrentDocument = document.Clone();
    ++DraftRevision;
    ++Saves;
    return Draft();
}

JsonPtr PromotionFixture::Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished)
{
    // Recorded before any check, so refused and repeated attempts are listed too.
    Requests.push_back(requestId);
    const std::string id = requestId.ToString("D");
    // Must precede the revision check. If publishing from 2 to 3 loses its answer, the retry still
    // expects 2; its id finds the release, where the check would report a conflict.
    for (const JsonPtr& release : Releases) {
        const JsonNode* recorded = release->Get("id");
        if (recorded && recorded->IsString() && recorded->GetString() == id) return release->Clone();
    }
    if (expectedDraft != DraftRevision || expectedPublished != PublishedRevision)
        throw NativePromotionConflictException();
    ++PublishedRevision;
    JsonPtr entry = JsonNode::Object();
    entry->Set("id", id);
    entry->Set("revision", PublishedRevision);
    entry->Set("document", CurrentDocument->Clone());
    entry->Set("created_at", PublicationTime ? PublicationTime() : std::string(ReleaseTime));
    // Inserted at the front, which gives History its newest-first order.
    Releases.insert(Releases.begin(), entry->Clone());
    // Fails after the release is stored, and once only, so a retry with the same id succeeds.
    if (LoseResponse) {
        LoseResponse = false;
        throw HttpRequestError("Synthetic lost response");
    }
    return entry;
}

JsonPtr PromotionFixture::History()
{
    JsonPtr list = JsonNode::Array();
    for (const JsonPtr& release : Releases) list->Push(release->Clone());
    return list;
}

void PromotionFixture::Upload(std::string_view name, std::span<const std::uint8_t> bytes)
{
    // Validated first, so a refused image is neither counted nor stored.
    HomePromotionDocument::ValidateImage(bytes, name);
    ++Uploads;
    Images[std::string(name)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> PromotionFixture::Image(std::string_view name)
{
    if (MissingImages) throw IoError("Missing image");
    auto found = Images.find(std::string(name));
    if (found == Images.end()) throw IoError("Missing image");
    return found->second;
}

void PromotionFixture::Upload(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    // The conversions select the other overload; passing the arguments unchanged would call this
    // one again without end.
    Upload(std::string_view(name), std::span<const std::uint8_t>(bytes));
}

std::vector<std::uint8_t> PromotionFixture::Image(const std::string& name)
{
    return Image(std::string_view(name));
}

} // namespace kitmoor

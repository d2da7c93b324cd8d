/*
 * Handles promotion documents as JSON and promotion images as bytes. The document calls go
 * straight to Json; the image calls run Verify first if instanceVerified_ is not set. Images pass
 * HomePromotionDocument's checks in both directions, before an upload is sent and before a
 * download is returned. An upload that is refused reads the stored image back and succeeds if the
 * bytes are equal.
 */
#include "services/NativeServiceClient.h"

#include "services/promotions/HomePromotionDocument.h"
#include "support/Errors.h"

#include <algorithm>

namespace kitmoor {

namespace {

std::string ImagePath(std::string_view name)
{
    return std::string(NativeRoutes::PromotionObjects) + std::string(name);
}

} // namespace

JsonPtr NativeServiceClient::PromotionDraft(const CancellationToken& cancel)
{
    const JsonPtr reply = Json("GET", std::string(NativeRoutes::PromotionDraft) +
                                          "?select=revision,document,published_revision",
                               nullptr, cancel, true);
    reply->RequireKind(JsonKind::Array);
    // Exactly one row is expected: an empty table throws here instead of giving null, as FirstRow
    // does for profiles.
    if (reply->Count() != 1) throw InvalidOperationError("Sequence contains no elements or more than one element.");
    return JsonNode::Clone(reply->At(0));
}

JsonPtr NativeServiceClient::SavePromotions(std::int64_t expected, const JsonNode& document,
                                            const CancellationToken& cancel)
{
    JsonPtr body = JsonNode::Object();
    body->Set("p_expected", expected);
    body->Set("p_document", document.Clone());
    return Json("POST", NativeRoutes::SavePromotions, body.get(), cancel, true);
}

// Sends two expected revisions, one for the draft and one for the published document; the caller
// chooses requestId.
JsonPtr NativeServiceClient::PublishPromotions(const Guid& requestId, std::int64_t expectedDraft,
                                               std::int64_t expectedPublished, const CancellationToken& cancel)
{
    JsonPtr body = JsonNode::Object();
    body->Set("p_id", requestId.ToString("D"));
    body->Set("p_expected_draft", expectedDraft);
    body->Set("p_expected_published", expectedPublished);
    return Json("POST", NativeRoutes::PublishPromotions, body.get(), cancel, true);
}

// Up to 20 rows, newest revision first, handed over as the reply came.
JsonPtr NativeServiceClient::PromotionHistory(const CancellationToken& cancel)
{
    return Json("GET", std::string(NativeRoutes::PromotionReleases) +
                           "?select=revision,id,document,created_at&order=revision.desc&limit=20",
                nullptr, cancel, true);
}

std::vector<std::uint8_t> NativeServiceClient::DownloadPromotionImage(std::string_view name,
                                                                      const CancellationToken& cancel,
                                                                      bool authenticated)
{
    // Checked before the name becomes part of a path, since ImagePath escapes nothing.
    if (!HomePromotionDocument::IsImageName(name)) throw InvalidDataError("Imagen inválida.");
    // Only the authenticated form asks for a session.
    if (authenticated) EnsureSession(cancel);
    if (!instanceVerified_) Verify(cancel);
    const RequestBuilder build = [&](std::optional<std::string>* speaker) {
        return Request("GET", ImagePath(name), authenticated, std::nullopt, speaker);
    };
    // The plain branch passes no speaker, since only SendAuthenticated supplies one.
    HttpResponse response = authenticated ? SendAuthenticated(build, cancel) : Send(build(nullptr), cancel);
    if (!response.IsSuccessStatusCode())
        throw HttpRequestError("Imagen de promoción: HTTP " + std::to_string(response.Status), response.Status);
    std::vector<std::uint8_t> bytes = ReadLimited(response, PromotionImageLimit, cancel);
    HomePromotionDocument::ValidateImage(bytes, name);
    return bytes;
}

void NativeServiceClient::UploadPromotionImage(std::string_view name, std::span<const std::uint8_t> bytes,
                                               const CancellationToken& cancel)
{
    HomePromotionDocument::ValidateImage(bytes, name);
    EnsureSession(cancel);
    if (!instanceVerified_) Verify(cancel);
    const HttpResponse sent = SendAuthenticated(
        [&](std::optional<std::string>* speaker) {
            HttpRequest request = Request("POST", ImagePath(name), true, std::nullopt, speaker);
            // bytes is only a view, so the caller's buffer must stay alive until the upload
            // returns; each request built gets its own copy.
            request.Content = std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            // A name not ending in lower-case ".png" is sent as JPEG.
            request.Headers.Set("Content-Type", name.ends_with(".png") ? "image/png" : "image/jpeg");
            return request;
        },
        cancel);
    if (sent.IsSuccessStatusCode()) return;

    // The object may exist already: the same bytes count as uploaded.
    const std::vector<std::uint8_t> stored = DownloadPromotionImage(name, cancel, true);
    // Different lengths compare unequal too. If the download itself fails, its exception reaches
    // the caller instead of this one.
    if (!std::ranges::equal(stored, bytes)) throw IoError("No se pudo subir la imagen.");
}

} // namespace kitmoor

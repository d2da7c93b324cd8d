/*
 * Answers promotions requests from a PromotionStore and passes every other request to the
 * simulated backend, choosing by the path. The transport calls SendAsync, which records the path,
 * parses a JSON body and picks the side; Answer then tries one route after another, with image
 * transfers as the last case. Store results go back as JSON and images as raw bytes. A revision
 * conflict becomes a 409 reply, while other exceptions leave SendAsync and fail the call.
 */
#include "services/fake/PromotionHttpFixture.h"

#include "services/InProcessHttpTransport.h"
#include "services/NativeFailures.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

namespace kitmoor {

namespace {

HttpResponse JsonAnswer(const JsonNode& node, int status = 200)
{
    HttpHeaders headers;
    headers.Add("Content-Type", "text/plain; charset=utf-8");
    return InProcessHttpTransport::Reply(status, JsonWriter::Compact(&node), std::move(headers));
}

// The media type without its parameters.
std::string MediaType(const HttpRequest& request)
{
    std::string type = request.Headers.Get("Content-Type").value_or("");
    // Without a ';' find gives npos and the whole text stays. "application/json ; charset=utf-8"
    // is first cut to "application/json " and then loses the trailing space below.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type;
}

// Throws when the body is null, which is also how content of another media type arrives, since
// SendAsync parses only application/json.
const JsonNode& Member(const JsonPtr& body, std::string_view key)
{
    if (!body) throw InvalidOperationError("The request has no JSON body.");
    body->RequireKind(JsonKind::Object);
    const JsonNode* node = body->Get(key);
    if (!node) throw InvalidOperationError("The request has no \"" + std::string(key) + "\".");
    return *node;
}

std::int64_t Integer(const JsonPtr& body, std::string_view key)
{
    const JsonNode& node = Member(body, key);
    node.RequireKind(JsonKind::Number);
    const std::optional<std::int64_t> value = node.TryGetInt64();
    if (!value) throw InvalidOperationError("\"" + std::string(key) + "\" is not a 64-bit integer.");
    return *value;
}

} // namespace

PromotionHttpFixture::PromotionHttpFixture(Guid instance, std::shared_ptr<PromotionStore> promotions)
    : Backend(std::make_shared<FakeService>(instance)), Promotions(std::move(promotions))
{
}

// The lambda holds a shared_ptr to the fixture, so the fixture lives at least as long as the
// transport. shared_from_this throws unless a shared_ptr already owns the object.
std::shared_ptr<HttpTransport> PromotionHttpFixture::Transport()
{
    return std::make_shared<InProcessHttpTransport>(
        [self = shared_from_this()](const HttpRequest& request, const CancellationToken& cancel) {
            return self->SendAsync(request, cancel);
        });
}

HttpResponse PromotionHttpFixture::SendAsync(const HttpRequest& request, const CancellationToken& cancel)
{
    const std::string& path = request.Target.AbsolutePath();
    Paths.push_back(path);
    JsonPtr body;
    if (request.Content && MediaType(request) == "application/json") body = JsonReader::Parse(*request.Content);

    // A route accepted here needs its own branch in Answer, because whatever no branch there
    // matches is handled as an image transfer.
    const bool promotions = path.find("vs_native_promotion_draft") != std::string::npos ||
                            path.find("vs_native_promotion_releases") != std::string::npos ||
                            path.ends_with("vs_native_save_promotions") ||
                            path.ends_with("vs_native_publish_promotions") ||
                            path.find("/vs-native-promotions/") != std::string::npos;
    if (!promotions) return Backend->SendAsync(request, cancel);
    try {
        return Answer(request, path, body);
    } catch (const NativePromotionConflictException&) {
        JsonPtr conflict = JsonNode::Object();
        conflict->Set("code", "40001");
        conflict->Set("message", "Promotions changed");
        return JsonAnswer(*conflict, 409);
    }
}

HttpResponse PromotionHttpFixture::Answer(const HttpRequest& request, const std::string& path, const JsonPtr& body)
{
    // This route replies with an array of rows, so the single draft is wrapped in one; History's
    // result is sent as it comes.
    if (path.find("vs_native_promotion_draft") != std::string::npos) {
        JsonPtr rows = JsonNode::Array();
        rows->Push(Promotions->Draft());
        return JsonAnswer(*rows);
    }
    if (path.find("vs_native_promotion_releases") != std::string::npos) return JsonAnswer(*Promotions->History());
    if (path.ends_with("vs_native_save_promotions")) {
        // Both arguments are read and checked before Save runs, so a request lacking either one
        // leaves the store unchanged.
        const std::int64_t expected = Integer(body, "p_expected");
        const JsonNode& document = Member(body, "p_document");
        document.RequireKind(JsonKind::Object);
        return JsonAnswer(*Promotions->Save(expected, document));
    }
    if (path.ends_with("vs_native_publish_promotions")) {
        // The denial comes before the arguments are read, so while the switch is on even a
        // malformed publish gets the 403 and the store is not called.
        if (DenyPublish) {
            JsonPtr denied = JsonNode::Object();
            denied->Set("code", "42501");
            return JsonAnswer(*denied, 403);
        }
        const Guid id = Guid::Parse(Member(body, "p_id").GetString());
        return JsonAnswer(*Promotions->Publish(id, Integer(body, "p_expected_draft"),
                                               Integer(body, "p_expected_published")));
    }

    // Only image paths get this far. Check throws when the header is absent, so the client sees a
    // failed call and not a status.
    FakeService::Check(request.Headers.Contains("Authorization"), "private promotion image has no session");
    const std::string name = path.substr(path.rfind('/') + 1);
    if (request.Method == "POST") {
        // value_or returns a temporary, which the const reference keeps alive to the end of the
        // block. A POST without content uploads zero bytes.
        const std::string& content = request.Content.value_or(std::string());
        Promotions->Upload(name, std::vector<std::uint8_t>(content.begin(), content.end()));
        return JsonAnswer(*JsonNode::Object());
    }
    // Any method but POST reads the image. The string is built from iterators, so zero bytes
    // inside the image are kept.
    const std::vector<std::uint8_t> bytes = Promotions->Image(name);
    return InProcessHttpTransport::Reply(200, std::string(bytes.begin(), bytes.end()));
}

} // namespace kitmoor

/*
 * Checks which requests the client sends for promotions and how it reads the replies. The fixture
 * signs in, then intercepts paths containing "promotion", records them in seen_ and answers them
 * with Reply; the rest, sign-in included, goes to the simulated service. A test sets Reply,
 * directly or through Answer, before the client call and afterwards compares the result with the
 * recorded request. Png and Jpeg build small pictures whose hashes give the names that image
 * uploads and downloads need.
 */
#include "services/NativeServiceClient.h"

#include "support/Sha256.h"
#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace kitmoor {
namespace {

using testing::FakeBackend;
using testing::MessageOf;
using Bytes = std::vector<std::uint8_t>;

// Both saving and publishing promotions must end in this one text when the revision has moved on.
constexpr const char* Conflict =
    "Las promociones cambiaron en otro editor. Recargá el borrador antes de guardar o publicar.";

void Append32(Bytes& bytes, std::uint32_t value)
{
    // Writes the highest byte first, as PNG expects: 16 becomes 00 00 00 10. The counter is signed
    // so that it can drop to -8 and end the loop.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Signature and header chunk of a small picture; seed changes the padding so pictures differ.
Bytes Png(std::uint8_t seed = 0)
{
    Bytes bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The IHDR data is 13 bytes long: width 16 and height 9 at four bytes each, then the first
    // five of the nine bytes below. The other four fill the chunk's checksum field.
    Append32(bytes, 13);
    bytes.insert(bytes.end(), {'I', 'H', 'D', 'R'});
    Append32(bytes, 16);
    Append32(bytes, 9);
    bytes.insert(bytes.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    // The header takes 33 bytes, so 31 bytes of seed follow. Png(0) and Png(1) differ only there,
    // which gives them equal dimensions but different hashes and names.
    bytes.resize(64, seed);
    return bytes;
}

Bytes Jpeg()
{
    // A start marker, a frame header, a scan header, two bytes of scan data and the end marker.
    // The frame header states a length of 0x0011, which is 17 bytes, then 8 bits, height 0x0020
    // and width 0x0040: 32 high and 64 wide with three components.
    return {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 8, 0x00, 0x20, 0x00, 0x40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1,
            0xFF, 0xDA, 0x00, 0x08, 1, 1, 0, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9};
}

std::string NameOf(const Bytes& bytes, const char* extension)
{
    return Sha256::Hash(bytes) + extension;
}

// Holds copies, since the request is gone by the time a test looks. The optional fields keep a
// header that was not sent apart from an empty one; a missing body is stored as an empty string.
struct Seen {
    std::string Method;
    std::string Path;
    std::string Body;
    std::optional<std::string> ContentType;
    std::optional<std::string> Authorization;
};

// Signed in; promotion routes are answered by Reply, everything else by the service.
class PromotionRoutes : public ::testing::Test {
protected:
    void SetUp() override
    {
        client().SignIn("autora@kitmoor.test", "pw", false);
        backend_.Service->Intercept = [this](const HttpRequest& request,
                                             const CancellationToken&) -> std::optional<HttpResponse> {
            const std::string path = request.Target.PathAndQuery();
            if (path.find("promotion") == std::string::npos) return std::nullopt;
            // Recorded before Reply runs, so refused calls appear in seen_ too.
            seen_.push_back({request.Method, path, request.Content.value_or(""), request.Headers.Get("Content-Type"),
                             request.Headers.Get("Authorization")});
            return Reply(request);
        };
    }

    NativeServiceClient& client() { return *backend_.Client; }

    void Answer(int status, std::string body)
    {
        Reply = [status, body](const HttpRequest&) { return InProcessHttpTransport::JsonReply(status, body); };
    }

    FakeBackend backend_;
    std::vector<Seen> seen_;
    // Must be set before a promotion request is made, because calling an empty std::function
    // throws. Tests that expect nothing to be sent can leave it unset.
    std::function<HttpResponse(const HttpRequest&)> Reply;
};

TEST_F(PromotionRoutes, DraftIsTheOneEnvelopeRow)
{
    Answer(200, R"([{"revision":4,"document":{"cards":[]},"published_revision":3}])");
    const JsonPtr draft = client().PromotionDraft();
    EXPECT_EQ(JsonWriter::Compact(draft.get()), R"({"revision":4,"document":{"cards":[]},"published_revision":3})");
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].Method, "GET");
    EXPECT_EQ(seen_[0].Path, "/rest/v1/vs_native_promotion_draft?select=revision,document,published_revision");
    EXPECT_EQ(seen_[0].Authorization, "Bearer plum-amber");

    // The draft is unwrapped from an array that must hold exactly one row; none and two are both
    // refused.
    for (const char* rows : {"[]", R"([{"revision":1},{"revision":2}])"}) {
        Answer(200, rows);
        EXPECT_THROW(client().PromotionDraft(), InvalidOperationError) << rows;
    }
}

TEST_F(PromotionRoutes, SaveSendsTheExpectedRevisionAndMapsTheConflict)
{
    Answer(200, R"({"revision":5,"document":{"a":1},"published_revision":3})");
    const JsonPtr document = JsonReader::Parse(R"({"a":1})");
    EXPECT_EQ(client().SavePromotions(4, *document)->Get("revision")->GetDouble(), 5);
    EXPECT_EQ(seen_.back().Path, "/rest/v1/rpc/vs_native_save_promotions");
    EXPECT_EQ(seen_.back().Body, R"({"p_expected":4,"p_document":{"a":1}})");

    // With a JSON body the code decides, not the status: 40001 is the conflict, while the same 409
    // with 23505 is an ordinary refusal.
    Answer(409, R"({"code":"40001","message":"Promotions changed"})");
    EXPECT_EQ(MessageOf<NativePromotionConflictException>([&] { client().SavePromotions(4, *document); }), Conflict);
    Answer(409, R"({"code":"23505"})");
    EXPECT_EQ(MessageOf<IoError>([&] { client().SavePromotions(4, *document); }),
              "Servicio nativo: HTTP 409. Verificá sesión, permisos o versión de publicación.");
}

// A refusal whose body is empty or not JSON keeps its status: 409 is the conflict, any other
// status the refused call with its number.
TEST_F(PromotionRoutes, RefusalsWithoutAJsonBodyKeepTheirStatus)
{
    const JsonPtr document = JsonReader::Parse(R"({"a":1})");
    const Guid request = Guid::NewGuid();
    // Saving and publishing are run through the same cases, so the two must treat refusals alike.
    const std::vector<std::function<void()>> calls = {[&] { client().SavePromotions(4, *document); },
                                                      [&] { client().PublishPromotions(request, 6, 7); }};
    struct Case {
        int Status;
        const char* Body;
    };
    // The bodies are empty, plain text or markup, so no code can be read from them and the status
    // has to decide alone.
    for (const Case& c : {Case{409, ""}, Case{409, "Conflict"}, Case{400, ""}, Case{403, "Forbidden\n"},
                          Case{409, "<html>busy</html>"}}) {
        for (const std::function<void()>& call : calls) {
            SCOPED_TRACE(std::to_string(c.Status) + " " + c.Body);
            Reply = [c](const HttpRequest&) { return InProcessHttpTransport::Reply(c.Status, c.Body); };
            if (c.Status == 409) {
                EXPECT_EQ(MessageOf<NativePromotionConflictException>(call), Conflict);
                continue;
            }
            try {
                call();
                // ADD_FAILURE records the problem and lets the remaining cases run, where FAIL
                // would leave the test.
                ADD_FAILURE() << "no refusal";
            } catch (const NativeRefusalException& refusal) {
                EXPECT_EQ(refusal.Status(), c.Status);
            }
        }
    }
}

TEST_F(PromotionRoutes, PublishRepeatsTheSameBodyForTheSameRequest)
{
    // Written in upper case but expected in lower case in the body. The caller owns this id and
    // passes it again when repeating a publish, and the client sends it unchanged rather than
    // making a new one.
    const Guid request = Guid::Parse("5A4B3C2D-1E0F-4A9B-8C7D-6E5F4A3B2C1D");
    Answer(200, R"({"revision":8})");
    client().PublishPromotions(request, 6, 7);
    client().PublishPromotions(request, 6, 7);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].Path, "/rest/v1/rpc/vs_native_publish_promotions");
    EXPECT_EQ(seen_[0].Body,
              R"({"p_id":"5a4b3c2d-1e0f-4a9b-8c7d-6e5f4a3b2c1d","p_expected_draft":6,"p_expected_published":7})");
    EXPECT_EQ(seen_[1].Body, seen_[0].Body);

    Answer(409, R"({"code":"40001"})");
    EXPECT_EQ(MessageOf<NativePromotionConflictException>([&] { client().PublishPromotions(request, 6, 7); }), Conflict);
    Answer(403, R"({"code":"42501"})");
    EXPECT_EQ(MessageOf<IoError>([&] { client().PublishPromotions(request, 6, 7); }),
              "Servicio nativo: HTTP 403. Verificá sesión, permisos o versión de publicación.");
}

TEST_F(PromotionRoutes, HistoryAsksForTheNewestTwenty)
{
    Answer(200, R"([{"revision":2},{"revision":1}])");
    EXPECT_EQ(client().PromotionHistory()->Count(), 2u);
    EXPECT_EQ(seen_.back().Path,
              "/rest/v1/vs_native_promotion_releases?select=revision,id,document,created_at&order=revision.desc&limit=20");
}

TEST_F(PromotionRoutes, ImageNamesOutsideTheRuleSendNothing)
{
    // Upper-case digits, the long ".jpeg" ending and a stem that is no hash are all refused. Upper
    // case is where this rule is stricter than the one for assets.
    for (const std::string& name : {std::string(64, 'A') + ".png", std::string(64, 'a') + ".jpeg", std::string("x.png")})
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { client().DownloadPromotionImage(name); }), "Imagen inválida.") << name;
    EXPECT_TRUE(seen_.empty());
}

TEST_F(PromotionRoutes, DownloadChecksStatusAndPicture)
{
    const Bytes png = Png();
    const std::string name = NameOf(png, ".png");
    // The string is built from iterators because the picture contains zero bytes, at which a C
    // string would end.
    Reply = [&](const HttpRequest&) { return InProcessHttpTransport::Reply(200, std::string(png.begin(), png.end())); };
    EXPECT_EQ(client().DownloadPromotionImage(name), png);
    EXPECT_EQ(seen_.back().Path, "/storage/v1/object/vs-native-promotions/" + name);
    EXPECT_EQ(seen_.back().Authorization, "Bearer plum-amber");
    // The last argument false leaves out the bearer token; the picture is still fetched and
    // checked.
    client().DownloadPromotionImage(name, {}, false);
    EXPECT_EQ(seen_.back().Authorization, std::nullopt);

    // Reply still serves Png(0) while the name belongs to Png(1), so the download succeeds with
    // status 200 and then fails on its content.
    EXPECT_THROW(client().DownloadPromotionImage(NameOf(Png(1), ".png")), InvalidDataError);
    Answer(404, "");
    try {
        client().DownloadPromotionImage(name);
        FAIL() << "no failure";
    } catch (const HttpRequestError& error) {
        EXPECT_EQ(error.Status(), 404);
    }
}

TEST_F(PromotionRoutes, UploadNamesTheMediaType)
{
    Answer(200, "{}");
    const Bytes png = Png();
    const Bytes jpeg = Jpeg();
    client().UploadPromotionImage(NameOf(png, ".png"), png);
    EXPECT_EQ(seen_.back().ContentType, "image/png");
    EXPECT_EQ(seen_.back().Body, std::string(png.begin(), png.end()));
    client().UploadPromotionImage(NameOf(jpeg, ".jpg"), jpeg);
    EXPECT_EQ(seen_.back().ContentType, "image/jpeg");

    // Cleared so that the empty check below covers just the next call. The name has the right hash
    // for the JPEG bytes but a .png ending, and the mismatch is caught before anything is sent.
    seen_.clear();
    EXPECT_THROW(client().UploadPromotionImage(NameOf(jpeg, ".png"), jpeg), InvalidDataError);
    EXPECT_TRUE(seen_.empty());
}

TEST_F(PromotionRoutes, UploadOfAnExistingNameComparesTheStoredBytes)
{
    const Bytes png = Png();
    const std::string name = NameOf(png, ".png");
    Bytes stored = png;
    // stored is captured by reference, so changing it later changes what the GET returns. The POST
    // is answered with 409 each time, which sends every upload here into the read-back.
    Reply = [&](const HttpRequest& request) {
        if (request.Method == "POST") return InProcessHttpTransport::Reply(409);
        return InProcessHttpTransport::Reply(200, std::string(stored.begin(), stored.end()));
    };
    EXPECT_NO_THROW(client().UploadPromotionImage(name, png));
    // The POST and one GET: equal bytes make the existing object count as uploaded, with no second
    // POST.
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].Method, "GET");

    // Other stored bytes never match the name, so the read-back refuses them as a picture.
    stored = Png(1);
    EXPECT_THROW(client().UploadPromotionImage(name, png), InvalidDataError);
}

} // namespace
} // namespace kitmoor

/*
 * Checks the HTTP double for promotions by running a NativeServiceClient through its transport
 * into a small store in memory. The fixture signs the client in first, so each test begins with a
 * live session and two requests already recorded. Tests call the client and then look at the far
 * side: the store's fields, the recorded paths or the error that came back. Saving and publishing
 * both rest on expected revision numbers, which the store compares before it changes anything.
 */
#include "services/fake/PromotionHttpFixture.h"

#include "services/NativeServiceClient.h"
#include "support/Sha256.h"
#include "tests/services/FakeBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kitmoor {
namespace {

using testing::MessageOf;
using Bytes = std::vector<std::uint8_t>;

// A promotions store kept as plainly as the double needs.
class TestPromotions final : public PromotionStore {
public:
    // Hands out a clone of the document, so changing the reply cannot change the stored draft.
    JsonPtr Draft() override
    {
        JsonPtr draft = JsonNode::Object();
        draft->Set("revision", Revision);
        draft->Set("published_revision", Published);
        draft->Set("document", Document->Clone());
        return draft;
    }

    JsonPtr History() override { return Releases->Clone(); }

    JsonPtr Save(std::int64_t expected, const JsonNode& document) override
    {
        // A save must name the revision it started from. Two editors both starting at 0 show why:
        // the first save moves the revision to 1, and the second, still sending 0, is refused
        // before the document is touched.
        if (expected != Revision) throw NativePromotionConflictException();
        Document = document.Clone();
        ++Revision;
        return Draft();
    }

    JsonPtr Publish(const Guid& requestId, std::int64_t expectedDraft, std::int64_t expectedPublished) override
    {
        // Both numbers must be current. Publishing with 0 and 0 creates release 1 and leaves the
        // draft revision alone, so repeating the same call fails on the published number.
        if (expectedDraft != Revision || expectedPublished != Published) throw NativePromotionConflictException();
        JsonPtr entry = JsonNode::Object();
        entry->Set("id", requestId.ToString("D"));
        entry->Set("revision", ++Published);
        entry->Set("document", Document->Clone());
        entry->Set("created_at", "2026-10-16T12:00:00Z");
        // Rebuilds the list with the newest release in front. The entry is cloned into it because
        // the original goes to the caller.
        JsonPtr releases = JsonNode::Array();
        releases->Push(entry->Clone());
        for (const JsonPtr& old : Releases->Items()) releases->Push(old->Clone());
        Releases = std::move(releases);
        return entry;
    }

    void Upload(const std::string& name, const Bytes& bytes) override { Images[name] = bytes; }

    // Throws for an unknown name instead of returning empty bytes; the last test expects this
    // message to reach the client's caller.
    Bytes Image(const std::string& name) override
    {
        const auto found = Images.find(name);
        if (found == Images.end()) throw IoError("Missing image");
        return found->second;
    }

    std::int64_t Revision = 0;
    std::int64_t Published = 0;
    JsonPtr Document = JsonReader::Parse(R"({"schema":"vokra-spyre-home-promotions@2","cards":[]})");
    JsonPtr Releases = JsonNode::Array();
    std::map<std::string, Bytes> Images;
};

// A fixed header padded with zeros to 64 bytes, with no picture data behind it. The content is the
// same on each call, so the name hashed from it is stable too.
Bytes Png()
{
    Bytes bytes = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                   0,    0,    0,    32,   0,    0,    0,    16,   8, 6, 0, 0,  0};
    bytes.resize(64, 0);
    return bytes;
}

class PromotionDouble : public ::testing::Test {
protected:
    void SetUp() override { client_->SignIn("autora@kitmoor.test", "pw", false); }

    // The order of these members matters: they are initialised from top to bottom, the double
    // needs the id and the store, and the client needs the id and the double's transport. Client
    // and double must share one id.
    Guid instance_ = Guid::NewGuid();
    std::shared_ptr<TestPromotions> store_ = std::make_shared<TestPromotions>();
    std::shared_ptr<PromotionHttpFixture> double_ = std::make_shared<PromotionHttpFixture>(instance_, store_);
    std::unique_ptr<NativeServiceClient> client_ =
        std::make_unique<NativeServiceClient>(FakeService::Settings(instance_), double_->Transport());
};

TEST_F(PromotionDouble, OtherRoutesReachTheInnerServiceAndAreRecorded)
{
    // Both requests come from the sign-in in SetUp, so this comparison depends on the fixture
    // making no other call.
    EXPECT_EQ(double_->Paths, (std::vector<std::string>{"/rest/v1/rpc/vs_native_info", "/auth/v1/token"}));
    EXPECT_TRUE(double_->Backend->TokenRequest);
}

TEST_F(PromotionDouble, DraftWithoutCardsIsOneRow)
{
    const JsonPtr draft = client_->PromotionDraft();
    EXPECT_EQ(draft->Get("revision")->GetDouble(), 0);
    EXPECT_EQ(draft->Get("document")->Get("cards")->Count(), 0u);
    EXPECT_EQ(double_->Paths.back(), "/rest/v1/vs_native_promotion_draft");
}

// The two documents differ only in "demoIntro", which lets the comparison of compact text tell
// which one the store kept.
TEST_F(PromotionDouble, StaleSaveIsAConflictAndKeepsTheDraft)
{
    const JsonPtr document = JsonReader::Parse(R"({"schema":"vokra-spyre-home-promotions@2","cards":[],"demoIntro":false})");
    EXPECT_EQ(client_->SavePromotions(0, *document)->Get("revision")->GetDouble(), 1);
    const JsonPtr other = JsonReader::Parse(R"({"schema":"vokra-spyre-home-promotions@2","cards":[]})");
    EXPECT_THROW(client_->SavePromotions(0, *other), NativePromotionConflictException);
    EXPECT_EQ(JsonWriter::Compact(store_->Document.get()), JsonWriter::Compact(document.get()));
    EXPECT_EQ(store_->Revision, 1);
}

// The later publish succeeds with the same 0 and 0, which shows that the denied attempt moved
// neither number. The third call reuses them once more and conflicts, because the published
// revision is now 1.
TEST_F(PromotionDouble, DeniedPublishNeverReachesTheStore)
{
    double_->DenyPublish = true;
    EXPECT_EQ(MessageOf<IoError>([&] { client_->PublishPromotions(Guid::NewGuid(), 0, 0); }),
              "Servicio nativo: HTTP 403. Verificá sesión, permisos o versión de publicación.");
    EXPECT_EQ(store_->Releases->Count(), 0u);
    double_->DenyPublish = false;
    const Guid id = Guid::NewGuid();
    EXPECT_EQ(client_->PublishPromotions(id, 0, 0)->Get("id")->GetString(), id.ToString("D"));
    EXPECT_EQ(client_->PromotionHistory()->Count(), 1u);
    EXPECT_THROW(client_->PublishPromotions(Guid::NewGuid(), 0, 0), NativePromotionConflictException);
}

TEST_F(PromotionDouble, UploadedImageReadsBackAndNeedsASession)
{
    const Bytes png = Png();
    // An image is named by the hash of its bytes. The missing image below uses 64 hexadecimal
    // characters, the same shape, so that the request gets as far as the store.
    const std::string name = Sha256::Hash(png) + ".png";
    client_->UploadPromotionImage(name, png);
    EXPECT_EQ(store_->Images.at(name), png);
    EXPECT_EQ(client_->DownloadPromotionImage(name), png);
    // The final false sends the download without the session, and the double itself refuses it.
    EXPECT_EQ(MessageOf<IoError>([&] { client_->DownloadPromotionImage(name, {}, false); }),
              "NATIVE_TEST: private promotion image has no session");
    EXPECT_EQ(MessageOf<IoError>([&] { client_->DownloadPromotionImage(std::string(64, 'b') + ".png"); }),
              "Missing image");
}

} // namespace
} // namespace kitmoor

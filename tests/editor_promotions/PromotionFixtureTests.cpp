/*
 * Pins down how the simulated promotions backend behaves on its own, with no workspace in front of
 * it. A save or publication is accepted only against the revision it expects, a repeated request
 * id gives back the first release, and an image must match its name. The tests build a fixture
 * each, so revisions and counters start at zero.
 */
#include "WorkspaceSamples.h"
#include "services/NativeFailures.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

TEST(PromotionFixture, SecondSaveOnTheSameRevisionConflicts)
{
    PromotionFixture fixture;
    JsonPtr draft = fixture.Draft();
    EXPECT_EQ(draft->Get("revision")->TryGetInt64(), 0);
    EXPECT_EQ(draft->Get("document")->Get("cards")->Count(), 0u);
    JsonPtr document = DocumentOf({PlainShop()});
    fixture.Save(0, *document);
    EXPECT_EQ(fixture.DraftRevision, 1);
    // The first save moved the draft to revision 1, so expecting 0 again conflicts even though the
    // document is the same.
    EXPECT_EQ(MessageOf<NativePromotionConflictException>([&] { fixture.Save(0, *document); }),
              "Las promociones cambiaron en otro editor. Recargá el borrador antes de guardar o publicar.");
    fixture.Offline = true;
    // Revision 1 is the right one here, so the failure can only come from Offline. Draft() below
    // still answers while the flag is set.
    EXPECT_EQ(MessageOf<IoError>([&] { fixture.Save(1, *document); }), "Synthetic offline");
    EXPECT_EQ(fixture.Saves, 1);
    EXPECT_NO_THROW(fixture.Draft());
}

TEST(PromotionFixture, SaveRefusesAnInvalidDocument)
{
    PromotionFixture fixture;
    PromotionCardDraft card = PlainShop();
    card.Title = "";
    EXPECT_THROW(fixture.Save(0, *DocumentOf({card})), InvalidDataError);
    EXPECT_EQ(fixture.DraftRevision, 0);
}

TEST(PromotionFixture, PublicationIsIdempotentByRequestId)
{
    PromotionFixture fixture;
    const Guid id = Guid::NewGuid();
    fixture.LoseResponse = true;
    // The release is recorded before the answer is lost: the caller sees a failure, yet the
    // published revision is already 1.
    EXPECT_EQ(MessageOf<HttpRequestError>([&] { fixture.Publish(id, 0, 0); }), "Synthetic lost response");
    EXPECT_EQ(fixture.PublishedRevision, 1);
    ASSERT_EQ(fixture.Releases.size(), 1u);
    // Revisions 7 and 7 match nothing stored. The call still succeeds because a known request id
    // is answered before revisions are compared.
    JsonPtr entry = fixture.Publish(id, 7, 7);
    EXPECT_EQ(entry->Get("id")->GetString(), id.ToString());
    EXPECT_EQ(entry->Get("created_at")->GetString(), PromotionFixture::ReleaseTime);
    EXPECT_EQ(fixture.Requests, (std::vector<Guid>{id, id}));
    EXPECT_THROW(fixture.Publish(Guid::NewGuid(), 0, 0), NativePromotionConflictException);
    EXPECT_EQ(fixture.Releases.size(), 1u);
    EXPECT_EQ(fixture.History()->Count(), 1u);
}

TEST(PromotionFixture, ImagesAreCheckedAndCanGoMissing)
{
    PromotionFixture fixture;
    NamedImage image = PngImage();
    EXPECT_EQ(MessageOf<IoError>([&] { fixture.Image(image.Name); }), "Missing image");
    // The name has a valid shape, 64 hex digits and an extension, so only its mismatch with the
    // bytes can refuse it.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { fixture.Upload(std::string(64, 'b') + ".png", image.Bytes); }),
              "Imagen de promoción inválida.");
    EXPECT_EQ(fixture.Uploads, 0);
    fixture.Upload(image.Name, image.Bytes);
    EXPECT_EQ(fixture.Image(image.Name), image.Bytes);
    fixture.MissingImages = true;
    EXPECT_THROW(fixture.Image(image.Name), IoError);
}

} // namespace
} // namespace kitmoor::testing

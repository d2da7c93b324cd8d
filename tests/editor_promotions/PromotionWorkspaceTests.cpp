/*
 * Checks the editor's workspace against the simulated backend. The usual path is to store a
 * document in the backend, Load it, edit the cards locally, Save against the loaded revision and
 * Publish what was saved. Several states block the next step until they are settled: unsaved
 * edits, a conflict, a publication whose outcome is unknown, and a changed account.
 * ScriptedTransport wraps the fixture where a failure or an account switch has to happen in the
 * middle of a call.
 */
#include "WorkspaceSamples.h"
#include "services/NativeFailures.h"
#include "services/promotions/HomePromotionDocument.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace kitmoor::testing {
namespace {

constexpr std::string_view V1 = "vokra-spyre-home-promotions@1";

// The workspace takes the backend when it is built, so backend is declared first. A test that
// replaces backend later must build its own workspace, because this one stays on the old backend.
class Workspace : public ::testing::Test {
protected:
    std::shared_ptr<PromotionFixture> backend = std::make_shared<PromotionFixture>();
    PromotionWorkspace workspace{backend};

    void Store(const std::vector<PromotionCardDraft>& cards, std::string_view schema = "vokra-spyre-home-promotions@2")
    {
        // This changes the backend directly and leaves the draft revision alone, so the workspace
        // learns of it only on its next Load.
        backend->CurrentDocument = DocumentOf(cards, schema);
    }
    void Loaded(const std::vector<PromotionCardDraft>& cards = {})
    {
        Store(cards);
        workspace.Load();
    }
};

TEST_F(Workspace, FreshIsNotLoadedAndRefusesEdits)
{
    EXPECT_FALSE(workspace.Loaded());
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Add(PlainShop()); }), PromotionWorkspace::NotEditable);
    // Before any load, publishing fails with a different sentence from editing and saving, because
    // there is no saved draft to publish.
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Publish(); }), PromotionWorkspace::SaveFirst);
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Save(); }), PromotionWorkspace::NotEditable);
}

TEST_F(Workspace, EmptyEnvelopeLoadsClean)
{
    workspace.Load();
    EXPECT_TRUE(workspace.Loaded());
    EXPECT_TRUE(workspace.Cards().empty());
    EXPECT_TRUE(workspace.DemoIntro());
    EXPECT_FALSE(workspace.Dirty());
    // The snapshot has to agree with the getters above: loaded, both revisions at 0 and no flag
    // set.
    EXPECT_EQ(workspace.Status(), (PromotionStatus{true, 0, 0, false, false, false, false}));
}

TEST_F(Workspace, TwentyFirstAddIsRefused)
{
    Loaded();
    for (int i = 0; i < 20; ++i) workspace.Add(PlainShop());
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Add(PlainShop()); }), PromotionWorkspace::TooManyCards);
    EXPECT_EQ(workspace.Cards().size(), 20u);
    // Duplicating adds a card as well, so a full list refuses it although index 0 is valid.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Duplicate(0); }), PromotionWorkspace::TooManyCards);
    EXPECT_TRUE(workspace.Cards()[0].Id->starts_with("promo-"));
    // The generated id is the six characters of "promo-" followed by 32 more.
    EXPECT_EQ(workspace.Cards()[0].Id->size(), 6u + 32u);
}

// Each refused envelope leaves the loaded cards and the copy set aside as they were.
TEST_F(Workspace, RefusedEnvelopesReplaceNothing)
{
    struct Case {
        const char* Name;
        std::function<void(JsonNode&)> Spoil;
        const char* Message;
    };
    // Each case spoils one thing in a valid document that holds the single card "keep", so the
    // message can only come from that change.
    const std::vector<Case> cases = {
        {"21 cards",
         [](JsonNode& d) {
             // Twenty more cards on top of "keep" make 21. Their ids differ, so only the number is
             // wrong.
             for (int i = 0; i < 20; ++i) d.Get("cards")->Push(PlainShop("s" + std::to_string(i)).Json());
         },
         "Formato de promociones no compatible."},
        {"duplicate ids", [](JsonNode& d) { d.Get("cards")->Push(PlainShop("keep").Json()); },
         "Hay tarjetas con el mismo ID."},
        {"unknown key", [](JsonNode& d) { d.Set("later", true); },
         "Hay campos desconocidos en las promociones. Actualizá el editor; no se descartó ningún dato."},
        {"null demoIntro", [](JsonNode& d) { d.Set("demoIntro", nullptr); }, "demoIntro debe ser booleano."},
        {"unknown schema", [](JsonNode& d) { d.Set("schema", "vokra-spyre-home-promotions@3"); },
         "Formato de promociones no compatible."},
    };
    Loaded({PlainShop("keep")});
    // Loading over an unsaved edit puts the edited version aside. The test needs that copy, so
    // that it can see whether a refused load disturbs it.
    workspace.Edit(0, [] { PromotionCardDraft c = PlainShop("keep"); c.Title = "Local"; return c; }());
    workspace.Load();
    ASSERT_NE(workspace.Kept(), nullptr);
    const std::string kept = JsonWriter::Compact(workspace.Kept());
    const std::vector<PromotionCardDraft> cards = workspace.Cards();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh document for each case keeps the damage from one out of the next.
        JsonPtr document = DocumentOf({PlainShop("keep")});
        c.Spoil(*document);
        backend->CurrentDocument = std::move(document);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Load(); }), c.Message);
        EXPECT_EQ(workspace.Cards(), cards);
        EXPECT_EQ(JsonWriter::Compact(workspace.Kept()), kept);
    }
}

TEST_F(Workspace, NegativeRevisionIsRefused)
{
    // A negative revision cannot have come from a save, and the workspace must not adopt it: it
    // stays unloaded.
    backend->DraftRevision = -1;
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Load(); }), "Revisión inválida.");
    EXPECT_FALSE(workspace.Loaded());
}

TEST_F(Workspace, VersionOneUpgradesOnSave)
{
    Store({PlainShop()}, V1);
    workspace.Load();
    // The old format is converted while loading. The result differs from what is stored, so the
    // workspace is dirty although the author changed nothing, and Save is what writes the new
    // schema.
    EXPECT_TRUE(workspace.Upgraded());
    EXPECT_TRUE(workspace.Dirty());
    workspace.Save();
    EXPECT_EQ(backend->CurrentDocument->Get("schema")->GetString(), "vokra-spyre-home-promotions@2");
    EXPECT_FALSE(workspace.Dirty());
}

TEST_F(Workspace, VersionOneRefusesNewerFields)
{
    PromotionCardDraft scheduled = PlainShop();
    scheduled.VisibleFrom = "2026-10-01T00:00:00Z";
    // A wishlist card and a start time both belong to the second format. In a document marked as
    // the first they are refused, not quietly accepted.
    for (const PromotionCardDraft& card : {WishlistDraft(), scheduled}) {
        Store({card}, V1);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Load(); }), "Campos v2 en un documento v1.");
    }
}

TEST_F(Workspace, MoveClampsAndRefusesBadIndexes)
{
    // Without a load the call fails as not editable. After loading an empty list the same kind of
    // call fails for its index instead, so the state is checked before the index.
    EXPECT_THROW(workspace.Move(0, 1), IoError);
    Loaded();
    EXPECT_THROW(workspace.Move(0, -1), InvalidArgumentError);
    Loaded({PlainShop("a"), PlainShop("b"), PlainShop("c")});
    // A step past either end stops at the end. Here the card does not move, so the workspace stays
    // clean.
    EXPECT_EQ(workspace.Move(0, -1), 0u);
    EXPECT_EQ(workspace.Move(2, 1), 2u);
    EXPECT_FALSE(workspace.Dirty());
    // Target 0 + 5 is cut to 2, and the two cards trade places: a, b, c becomes c, b, a and not b,
    // c, a.
    EXPECT_EQ(workspace.Move(0, 5), 2u);
    EXPECT_EQ(*workspace.Cards()[0].Id, "c");
    EXPECT_EQ(*workspace.Cards()[2].Id, "a");
    EXPECT_THROW(workspace.Edit(3, PlainShop()), InvalidArgumentError);
    EXPECT_THROW(workspace.Duplicate(3), InvalidArgumentError);
    EXPECT_THROW(workspace.Delete(3), InvalidArgumentError);
    EXPECT_EQ(workspace.Cards().size(), 3u);
}

TEST_F(Workspace, CreateCutsTitlesAtCodePoints)
{
    Loaded();
    const std::string emoji = "\xF0\x9F\x9A\x97"; // two UTF-16 units
    std::string name = std::string(59, 'a') + emoji;
    // The limit is 60 UTF-16 units and this name has 59 + 2 = 61. Cutting at 60 would split the
    // emoji, so it is dropped whole and 59 letters remain.
    workspace.Create("car-1", name);
    EXPECT_EQ(*workspace.Cards()[0].Title, std::string(59, 'a'));
    // Here 58 + 2 makes exactly 60, so the emoji stays and only the final b is cut.
    workspace.Create("car-2", std::string(58, 'a') + emoji + "b");
    EXPECT_EQ(*workspace.Cards()[1].Title, std::string(58, 'a') + emoji);
    EXPECT_EQ(workspace.Cards()[1].ButtonText, "VER EN TIENDA");
    EXPECT_TRUE(workspace.Cards()[1].HideOwned);
}

TEST_F(Workspace, ImagesUploadOnceAndAreNamedByContent)
{
    Loaded();
    ImageSamples::Bytes jpeg = ImageSamples::Jpeg(4, 4);
    const std::string name = workspace.Import(jpeg, ".JPEG");
    // The name is the hash of the bytes plus an extension in its normal form: ".JPEG" becomes
    // ".jpg".
    EXPECT_EQ(name, NativeServiceClient::Hash(jpeg) + ".jpg");
    // The bytes are a good JPEG, so it is the extension alone that is refused.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Import(jpeg, ".gif"); }), "Imagen de promoción inválida.");
    for (const char* id : {"a", "b"}) {
        PromotionCardDraft card = PlainShop(id);
        card.Image = name;
        workspace.Edit(workspace.Add(card), card);
    }
    workspace.Save();
    // Two cards use the picture, but pending bytes are held by name, so one upload serves both.
    EXPECT_EQ(backend->Uploads, 1);
    EXPECT_TRUE(workspace.PendingUploads().empty());
    // Writing the same card back and deleting the other changes nothing about the picture. The
    // next save must not send it again.
    workspace.Edit(0, workspace.Cards()[0]);
    workspace.Delete(1);
    workspace.Save();
    EXPECT_EQ(backend->Uploads, 1);

    // A new workspace starts with an empty cache, so these bytes must have come from the backend.
    PromotionWorkspace other(backend);
    other.Load();
    EXPECT_EQ(other.ImageCache().at(name), jpeg);
    EXPECT_EQ(other.ImageNotice(), "");
}

TEST_F(Workspace, StaleSaveHoldsTheConflict)
{
    Loaded({PlainShop()});
    // Both workspaces load revision 0. The save below moves the draft to 1 and leaves the first
    // workspace behind.
    PromotionWorkspace other(backend);
    other.Load();
    other.Add(PlainShop());
    other.Save();

    workspace.Delete(0);
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Save(); }), NativePromotionConflictException().what());
    EXPECT_NE(workspace.Conflict(), nullptr);
    // The refused save keeps the local deletion, and the shared version is held beside it as the
    // conflict.
    EXPECT_TRUE(workspace.Cards().empty());
    // A second try is stopped with another sentence: nothing more is saved until the conflict is
    // resolved.
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Save(); }), PromotionWorkspace::ResolveFirst);
    EXPECT_TRUE(workspace.Status().HasConflict);
}

TEST_F(Workspace, OfflineSaveFindsNoConflict)
{
    Loaded();
    workspace.Add(PlainShop());
    // Offline fails the save, but reading the draft still works. The check after the failure
    // therefore finds the revision unchanged and reports no conflict.
    backend->Offline = true;
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Save(); }), "Synthetic offline");
    EXPECT_EQ(workspace.Conflict(), nullptr);
    EXPECT_EQ(backend->Saves, 0);
}

TEST_F(Workspace, ResolveKeepsOrTakes)
{
    for (bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal);
        // Each choice needs a draft at revision 0, so both the backend and the two workspaces are
        // new in each round.
        backend = std::make_shared<PromotionFixture>();
        PromotionWorkspace mine(backend), theirs(backend);
        mine.Load();
        theirs.Load();
        theirs.Add(PlainShop());
        theirs.Save();
        const std::string shared = *theirs.Cards()[0].Id;
        mine.Add(PlainShop("mine"));
        EXPECT_THROW(mine.Save(), NativePromotionConflictException);
        // Either choice takes over the shared revision, 1, so the next save is accepted. Keeping
        // the local cards leaves them unsaved; taking the shared ones leaves the workspace clean.
        mine.Resolve(keepLocal);
        EXPECT_EQ(mine.Conflict(), nullptr);
        EXPECT_EQ(mine.Revision(), 1);
        EXPECT_EQ(mine.Dirty(), keepLocal);
        ASSERT_NE(mine.Kept(), nullptr);
        if (keepLocal) {
            EXPECT_NE(*mine.Cards()[0].Id, shared);
            mine.Save();
            // The kept edits were saved on top of revision 1, which makes 2.
            EXPECT_EQ(backend->DraftRevision, 2);
        } else {
            EXPECT_EQ(*mine.Cards()[0].Id, shared);
            // The local card was put aside when the shared version was taken, and Recover brings
            // it back.
            mine.Recover();
            EXPECT_NE(*mine.Cards()[0].Id, shared);
        }
    }
}

TEST_F(Workspace, LoadOverEditsKeepsThemAside)
{
    Loaded({PlainShop("shared")});
    workspace.Add(PlainShop());
    const std::string local = JsonWriter::Compact(workspace.Document().get());
    workspace.Load();
    EXPECT_FALSE(workspace.Dirty());
    ASSERT_NE(workspace.Kept(), nullptr);
    workspace.Recover();
    EXPECT_EQ(JsonWriter::Compact(workspace.Document().get()), local);
    EXPECT_TRUE(workspace.Dirty());
    // Recover exchanges the current version with the one set aside. A second call therefore
    // returns to the loaded draft, with its single card and nothing unsaved.
    workspace.Recover();
    EXPECT_EQ(workspace.Cards().size(), 1u);
    EXPECT_FALSE(workspace.Dirty());
}

TEST_F(Workspace, RestoreKeepsRevisionsAndWaitsForSave)
{
    Loaded({PlainShop("first")});
    // The release holds "first", while the draft then moves on to "second" at revision 1.
    // Restoring has to bring back the old content without the old revision.
    workspace.Publish();
    workspace.Edit(0, PlainShop("second"));
    workspace.Save();
    workspace.FetchHistory();
    ASSERT_EQ(workspace.History().size(), 1u);

    PromotionCardDraft pictured = PlainShop("first");
    // This picture was never uploaded, so the restored card refers to an image that the backend
    // cannot supply.
    pictured.Image = PngImage().Name;
    JsonPtr entry = workspace.History()[0]->Clone();
    entry->Set("document", DocumentOf({pictured}));
    workspace.Restore(*entry);
    // Restoring replaces only the content. The revision stays that of the shared draft, otherwise
    // the following save would conflict.
    EXPECT_EQ(workspace.Revision(), 1);
    EXPECT_EQ(workspace.PublishedRevision(), 1);
    EXPECT_TRUE(workspace.Dirty());
    EXPECT_EQ(*workspace.Cards()[0].Id, "first");
    // The missing picture becomes a notice and the restoration still goes through.
    EXPECT_EQ(workspace.ImageNotice(), PromotionWorkspace::ImageMissing);
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Publish(); }), PromotionWorkspace::SaveFirst);
}

TEST_F(Workspace, MissingImagesLeaveTheDraftLoaded)
{
    NamedImage image = PngImage();
    backend->Upload(image.Name, image.Bytes);
    PromotionCardDraft card = PlainShop();
    card.Image = image.Name;
    // A picture that cannot be fetched must not stop the author from opening the draft, so the
    // load succeeds and only the notice reports it.
    backend->MissingImages = true;
    Loaded({card});
    EXPECT_TRUE(workspace.Loaded());
    EXPECT_EQ(workspace.ImageNotice(), PromotionWorkspace::ImageMissing);
    backend->MissingImages = false;
    // The next load tries the picture again and clears the notice once it arrives.
    workspace.Load();
    EXPECT_EQ(workspace.ImageNotice(), "");
    EXPECT_EQ(workspace.ImageCache().at(image.Name), image.Bytes);
}

TEST_F(Workspace, DocumentSizeCountsEscapedBytes)
{
    // 20 cards of a CJK character at their limits: about 31 KB as UTF-8, well over as escapes.
    auto han = [](std::size_t count) {
        std::string text;
        for (std::size_t k = 0; k < count; ++k) text += "\xE6\xBC\xA2";
        return text;
    };
    std::vector<PromotionCardDraft> cards;
    for (int i = 0; i < 20; ++i) {
        PromotionCardDraft card = PlainShop("c" + std::to_string(i));
        card.Title = han(60);
        card.Subtitle = han(100);
        card.Badge = han(24);
        card.ButtonText = han(32);
        card.Body = han(240);
        // The cards must be valid one by one, so that the document can only fail for its total
        // size.
        ASSERT_FALSE(card.Issue());
        cards.push_back(card);
    }
    JsonPtr big = DocumentOf(cards);
    // Each escape is six bytes where UTF-8 takes three.
    const std::size_t utf8 = JsonWriter::Compact(big.get()).size() - 3 * 20 * 456;
    EXPECT_LT(utf8, 32768u);
    EXPECT_GT(utf8, 30000u);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { PromotionWorkspace::Read(*big, false); }),
              "Máximo 32768 bytes por documento.");

    JsonPtr exact = DocumentOf({PlainShop()});
    const std::size_t base = JsonWriter::Compact(exact.get()).size();
    PromotionCardDraft padded = PlainShop();
    // The gap to 32768 is added to the body's present length. The padding is plain ASCII, one byte
    // a letter, so the document lands exactly on the limit.
    padded.Body = std::string(32768 - base + padded.Body.size(), 'x');
    exact = DocumentOf({padded});
    ASSERT_EQ(JsonWriter::Compact(exact.get()).size(), 32768u);
    EXPECT_NO_THROW(PromotionWorkspace::Read(*exact, false));
    // One more byte puts the document over, so the limit itself is still allowed.
    padded.Body += "x";
    EXPECT_THROW(PromotionWorkspace::Read(*DocumentOf({padded}), false), InvalidDataError);
}

// Each of these characters counts as one towards a text's limit but takes six in the written JSON,
// which lets short texts fill a row quickly.
std::string Han(std::size_t count)
{
    std::string text;
    for (std::size_t k = 0; k < count; ++k) text += "\xE6\xBC\xA2";
    return text;
}

// The row the game reads once the document is published under that revision.
JsonPtr PublishedRow(std::int64_t revision, const JsonNode& document)
{
    JsonPtr row = JsonNode::Object();
    row->Set("revision", revision);
    row->Set("document", document.Clone());
    return row;
}

JsonPtr WrittenDocument(const std::vector<PromotionCardDraft>& cards)
{
    JsonPtr document = DocumentOf(cards);
    // The member adds to the length, so it has to be here for the measure to match what the
    // workspace writes.
    document->Set("demoIntro", true);
    return document;
}

// 20 valid cards whose document, as the workspace writes it, makes a published row of exactly
// `length` characters under `revision`: escaped characters fill the texts, plain ones the rest.
std::vector<PromotionCardDraft> CardsForRow(std::size_t length, std::int64_t revision)
{
    std::vector<PromotionCardDraft> cards;
    for (int i = 0; i < 20; ++i) {
        cards.push_back(PlainShop("big-" + std::to_string(i)));
        // Short titles and empty texts give the smallest row to measure first. The empty strings
        // also make sure that Subtitle and Badge hold a value, because the filling loop
        // dereferences them.
        cards.back().Title = "T" + std::to_string(i);
        cards.back().Subtitle = "";
        cards.back().Badge = "";
        cards.back().Body = "";
    }
    const auto measured = [&] {
        return HomePromotionDocument::RowLength(*PublishedRow(revision, *WrittenDocument(cards)));
    };
    // What is left to fill, in characters of the row. The subtraction is unsigned, so length must
    // not be below the bare row's own length.
    std::size_t room = length - measured();
    for (PromotionCardDraft& card : cards) {
        for (auto [text, limit] : {std::pair{&card.Body, std::size_t{240}}, std::pair{&*card.Subtitle, std::size_t{100}},
                                   std::pair{&*card.Badge, std::size_t{24}}}) {
            // Five places are left free in each text for the plain characters of the remainder.
            // With room 100, 16 escaped characters take 96 and four x fill the rest. Once room is
            // 0, the later texts come out empty.
            const std::size_t escaped = std::min(limit - 5, room / 6);
            *text = Han(escaped);
            room -= 6 * escaped;
            if (room < 6) {
                *text += std::string(room, 'x');
                room = 0;
            }
        }
    }
    // Confirms that the texts had space enough to reach the asked length; otherwise the limit
    // tests would measure some other size.
    EXPECT_EQ(measured(), length);
    return cards;
}

// What the editor saves and publishes, the game reads: the limit is the published row's, with
// its own members, one character over is refused by both.
TEST_F(Workspace, SaveAndPublishHoldTheLimitOfThePublishedRow)
{
    for (const std::size_t length : {HomePromotionDocument::MaxRowLength, HomePromotionDocument::MaxRowLength + 1}) {
        SCOPED_TRACE(length);
        const std::vector<PromotionCardDraft> cards = CardsForRow(length, 42);
        auto store = std::make_shared<PromotionFixture>();
        // The next publication makes revision 42, the one the cards were measured for. The
        // revision's digits are part of the row, so they have to match.
        store->PublishedRevision = 41;
        std::vector<PromotionCardDraft> small;
        // Small cards with the same ids are loaded first and then edited to full size, so the
        // limit is met in Save and not while loading.
        for (const PromotionCardDraft& card : cards) small.push_back(PlainShop(*card.Id));
        store->CurrentDocument = DocumentOf(small);
        PromotionWorkspace mine(store);
        mine.Load();
        for (std::size_t i = 0; i < cards.size(); ++i) mine.Edit(i, cards[i]);

        bool gameReads = true;
        try {
            // The game's reader gets the same row that the publication would make, and its verdict
            // decides which branch the editor has to follow.
            HomePromotionDocument::Parse(PublishedRow(42, *mine.Document()).get());
        } catch (const InvalidDataError&) {
            gameReads = false;
        }
        EXPECT_EQ(gameReads, length <= HomePromotionDocument::MaxRowLength);
        if (!gameReads) {
            EXPECT_EQ(MessageOf<InvalidDataError>([&] { mine.Save(); }), PromotionWorkspace::TooLarge);
            // The refusal comes before anything is sent, so the backend counts no save.
            EXPECT_EQ(store->Saves, 0);
            continue;
        }
        mine.Save();
        mine.Publish();
        const JsonNode& release = *store->Releases.at(0);
        // Reads what the backend really recorded, under the revision it assigned, and not a row
        // built from the editor's copy.
        const HomePromotionDocument read = HomePromotionDocument::Parse(
            PublishedRow(release.Get("revision")->TryGetInt64().value_or(-1), *release.Get("document")).get());
        EXPECT_EQ(read.Revision, 42);
        EXPECT_EQ(read.Cards.size(), 20u);
    }
}

// A draft that fits under revision 9 but not under 10: the publication that would make 10 is
// refused before anything is sent.
TEST_F(Workspace, PublishMeasuresTheRevisionItWillMake)
{
    // The row is exactly at the limit with a one-digit revision. With 10 it has one character more
    // and no longer fits.
    const std::vector<PromotionCardDraft> cards = CardsForRow(HomePromotionDocument::MaxRowLength, 9);
    backend->PublishedRevision = 9;
    backend->CurrentDocument = WrittenDocument(cards);
    workspace.Load();
    // The draft has to load clean, or Publish would ask for a save first and never measure the
    // row.
    ASSERT_FALSE(workspace.Dirty());
    EXPECT_THROW(HomePromotionDocument::Parse(PublishedRow(10, *workspace.Document()).get()), InvalidDataError);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Publish(); }), PromotionWorkspace::TooLarge);
    EXPECT_TRUE(backend->Requests.empty());
    EXPECT_FALSE(workspace.UncertainPublication());
}

// An @1 draft that fits as it is but not once written as @2: the author is told on load which
// card to shorten, the stored draft and the publication stay as they were, and the shortened
// card saves and publishes.
TEST_F(Workspace, OversizedUpgradeNamesTheCardsAndKeepsTheVersionOneDraft)
{
    // These cards are 150 characters over the limit in the new format under revision 2, the one
    // the next publication would make. The eighth card is then changed to be the longest, so the
    // exact length is measured again after loading.
    std::vector<PromotionCardDraft> cards = CardsForRow(HomePromotionDocument::MaxRowLength + 150, 2);
    cards[7].Title = "La más larga";
    cards[7].Body = Han(240);
    JsonPtr v1 = DocumentOf(cards, V1);
    // An older editor left out the picture and the body when they were empty.
    for (const JsonPtr& card : v1->Get("cards")->Items())
        for (const char* key : {"image", "body"})
            if (const JsonMember* member = card->Find(key);
                member && (!member->Value || (member->Value->IsString() && member->Value->GetString().empty())))
                card->Remove(key);
    // The test needs a draft that is fine in the old format. Were it too long already, the upgrade
    // would not be what broke it.
    ASSERT_LE(HomePromotionDocument::RowLength(*PublishedRow(1, *v1)), HomePromotionDocument::MaxRowLength);
    backend->CurrentDocument = v1->Clone();
    backend->DraftRevision = 3;
    backend->PublishedRevision = 1;
    JsonPtr release = JsonNode::Object();
    release->Set("id", Guid::NewGuid().ToString("D"));
    release->Set("revision", 1);
    release->Set("document", v1->Clone());
    release->Set("created_at", "2026-11-02T10:00:00Z");
    backend->Releases.push_back(release->Clone());
    // The stored text is remembered so that the refused save and publication can be shown to leave
    // the shared draft untouched, old schema included.
    const std::string stored = JsonWriter::Compact(v1.get());

    workspace.Load();
    EXPECT_TRUE(workspace.Upgraded());
    EXPECT_EQ(workspace.Cards().size(), 20u);
    // The longest card alone covers what the draft is over the limit, so it is the only one named.
    const std::size_t length = HomePromotionDocument::RowLength(*PublishedRow(2, *workspace.Document()));
    ASSERT_GT(length, HomePromotionDocument::MaxRowLength);
    EXPECT_EQ(workspace.UpgradeNotice(), "En el formato nuevo el borrador ocupa " + std::to_string(length) +
                                             " bytes al publicarse (máximo 32768). Acortá «La más larga» y guardá; el "
                                             "borrador compartido y lo publicado no cambian.");
    // The two calls fail for different reasons. Save measures the document and finds it too long;
    // Publish stops earlier, because the upgrade has not been saved.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Save(); }), PromotionWorkspace::TooLarge);
    EXPECT_EQ(MessageOf<IoError>([&] { workspace.Publish(); }), PromotionWorkspace::SaveFirst);
    EXPECT_EQ(backend->Saves, 0);
    EXPECT_TRUE(backend->Requests.empty());
    EXPECT_EQ(JsonWriter::Compact(backend->CurrentDocument.get()), stored);
    ASSERT_EQ(backend->Releases.size(), 1u);
    EXPECT_EQ(HomePromotionDocument::Parse(PublishedRow(1, *backend->Releases[0]->Get("document")).get()).Cards.size(),
              20u);

    PromotionCardDraft shortened = workspace.Cards()[7];
    // The body goes from 240 escaped characters, 1440 in the row, to six plain ones, far more than
    // the excess. The save then passes and clears the notice.
    shortened.Body = "Breve.";
    workspace.Edit(7, shortened);
    workspace.Save();
    EXPECT_EQ(workspace.UpgradeNotice(), "");
    workspace.Publish();
    EXPECT_EQ(HomePromotionDocument::Parse(PublishedRow(2, *backend->Releases[0]->Get("document")).get()).Cards.size(),
              20u);
}

// Cards that cover the excess exactly are enough: the next one is not named. An upgrade adds only
// the members an older editor left out, some fifty characters a card, while a draft over the limit
// holds a card of over 1600: no loaded draft reaches this edge, so the cards are built here.
TEST_F(Workspace, OversizeNoticeStopsAtTheCardsThatCoverTheExcess)
{
    std::vector<PromotionCardDraft> cards;
    // The order is short, long, middle on purpose: the notice has to pick cards by size and not by
    // their place in the list.
    for (const auto& [title, body] : {std::pair{"Corta", 10}, std::pair{"Larga", 200}, std::pair{"Media", 100}}) {
        cards.push_back(PlainShop(title));
        cards.back().Title = title;
        cards.back().Body = std::string(body, 'x');
    }
    // The size of a card as written in the document, the same measure by which a card covers the
    // excess.
    const auto size = [&](std::size_t i) { return JsonWriter::Compact(cards[i].Json().get()).size(); };
    ASSERT_GT(size(1), size(2));
    ASSERT_GT(size(2), size(0));
    // An excess equal to the longest card is covered by that card alone. The second excess is the
    // sum of the two longest, so both are named, the longer first.
    const std::pair<std::size_t, std::string> cases[] = {
        {size(1), "«Larga»"},
        {size(1) + size(2), "«Larga», «Media»"},
    };
    for (const auto& [excess, names] : cases) {
        SCOPED_TRACE(names);
        const std::size_t length = HomePromotionDocument::MaxRowLength + excess;
        EXPECT_EQ(PromotionWorkspace::OversizeNotice(cards, length),
                  "En el formato nuevo el borrador ocupa " + std::to_string(length) +
                      " bytes al publicarse (máximo 32768). Acortá " + names +
                      " y guardá; el borrador compartido y lo publicado no cambian.");
    }
    // A row exactly at the limit has no excess, so there is no notice.
    EXPECT_EQ(PromotionWorkspace::OversizeNotice(cards, HomePromotionDocument::MaxRowLength), "");
}

// Outcomes of a publication whose answer failed: which keep the request id for the retry.
TEST_F(Workspace, RequestIdRule)
{
    struct Case {
        const char* Name;
        std::function<void()> Failure;
        bool Recorded;
        bool Keeps;
    };
    // Only a conflict, 400, 403 and 409 prove that nothing was published, so they end the request.
    // After the other failures the release may exist, and the id must survive. The decision rests
    // on the exception's kind and status: the text "HTTP 403" on a 500 or on a plain input error
    // changes nothing.
    const std::vector<Case> cases = {
        {"lost answer", [] { throw HttpRequestError("Synthetic lost response"); }, true, true},
        {"time-out", [] { throw OperationCanceled(true); }, true, true},
        {"cancellation", [] { throw OperationCanceled(false); }, true, true},
        {"500", [] { throw NativeRefusalException(500, "/rpc"); }, true, true},
        {"403 text, 500 status", [] { throw NativeRefusalException(500, "/rpc", "HTTP 403"); }, true, true},
        {"io text HTTP 403", [] { throw IoError("HTTP 403"); }, true, true},
        {"conflict", [] { throw NativePromotionConflictException(); }, false, false},
        {"400", [] { throw NativeRefusalException(400, "/rpc"); }, false, false},
        {"403", [] { throw NativeRefusalException(403, "/rpc"); }, false, false},
        {"409", [] { throw NativeRefusalException(409, "/rpc"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto fixture = std::make_shared<PromotionFixture>();
        auto scripted = std::make_shared<ScriptedTransport>(fixture);
        PromotionWorkspace mine(scripted);
        fixture->CurrentDocument = DocumentOf({PlainShop()});
        mine.Load();
        scripted->PublishFailure = c.Failure;
        // RecordFirst lets the fixture record the publication before the failure is thrown, like
        // an answer lost on its way back.
        scripted->RecordFirst = c.Recorded;
        EXPECT_ANY_THROW(mine.Publish());
        EXPECT_EQ(mine.UncertainPublication(), c.Keeps);
        EXPECT_EQ(mine.Status().UncertainPublication, c.Keeps);
        if (c.Keeps) {
            // Copied before the retry, because a successful publication clears the pending
            // request.
            const Guid id = *mine.PendingRequest();
            EXPECT_EQ(mine.Conflict(), nullptr);
            // While the outcome is unknown, loading and editing are refused, so the retry sends
            // the id with the same draft that may already be published.
            EXPECT_EQ(MessageOf<IoError>([&] { mine.Load(); }), PromotionWorkspace::RetryFirst);
            EXPECT_EQ(MessageOf<IoError>([&] { mine.Add(PlainShop()); }), PromotionWorkspace::NotEditable);
            mine.Publish();
            // Two requests with one id made one release: the retry was recognised and nothing was
            // published twice.
            EXPECT_EQ(fixture->Requests, (std::vector<Guid>{id, id}));
            EXPECT_EQ(fixture->Releases.size(), 1u);
            EXPECT_EQ(mine.PublishedRevision(), 1);
        } else {
            mine.Publish();
            // The failed attempt was not recorded in these cases, so the fixture knows only the
            // second request, and its release carries that id.
            ASSERT_EQ(fixture->Requests.size(), 1u);
            EXPECT_EQ(fixture->Releases[0]->Get("id")->GetString(), fixture->Requests[0].ToString());
        }
        EXPECT_FALSE(mine.UncertainPublication());
    }
}

TEST_F(Workspace, LostAnswerThroughTheFixture)
{
    Loaded({PlainShop()});
    backend->LoseResponse = true;
    EXPECT_EQ(MessageOf<HttpRequestError>([&] { workspace.Publish(); }), "Synthetic lost response");
    // The backend has already published, although the workspace saw only a failure.
    EXPECT_EQ(backend->PublishedRevision, 1);
    workspace.Publish();
    EXPECT_EQ(backend->Requests.size(), 2u);
    EXPECT_EQ(backend->Requests[0], backend->Requests[1]);
    EXPECT_EQ(workspace.PublishedRevision(), 1);
}

TEST_F(Workspace, ConflictingPublicationEndsTheRequest)
{
    Loaded({PlainShop()});
    PromotionWorkspace other(backend);
    other.Load();
    other.Publish();
    // The other workspace moved the published revision to 1 while this one still expects 0. The
    // draft revision did not change, so a conflict can come from the publication alone.
    EXPECT_THROW(workspace.Publish(), NativePromotionConflictException);
    EXPECT_FALSE(workspace.UncertainPublication());
    EXPECT_NE(workspace.Conflict(), nullptr);
    EXPECT_EQ(backend->Releases.size(), 1u);
    workspace.Load();
    workspace.Publish();
    ASSERT_EQ(backend->Requests.size(), 3u);
    // Request 0 is the other editor's, 1 the refused one and 2 the one after loading. A refused id
    // is finished, so the new publication gets its own.
    EXPECT_NE(backend->Requests[1], backend->Requests[2]);
}

// The account switches while each call waits; the operation stops with the session sentence.
TEST_F(Workspace, AccountSwitchDuringEachWait)
{
    NamedImage image = PngImage();
    struct Case {
        const char* Call;
        std::function<void(PromotionWorkspace&)> Operation;
    };
    const std::vector<Case> cases = {
        {"Draft", [](PromotionWorkspace& w) { w.Load(); }},
        {"Save", [](PromotionWorkspace& w) { w.Save(); }},
        {"Upload", [](PromotionWorkspace& w) { w.Save(); }},
        {"Publish", [](PromotionWorkspace& w) { w.Publish(); }},
        {"History", [](PromotionWorkspace& w) { w.FetchHistory(); }},
        {"Image", [](PromotionWorkspace& w) { w.Load(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Call);
        auto fixture = std::make_shared<PromotionFixture>();
        auto scripted = std::make_shared<ScriptedTransport>(fixture);
        PromotionCardDraft card = PlainShop();
        card.Image = image.Name;
        // The picture is placed in the backend directly, so that a load has something to fetch.
        fixture->Upload(image.Name, image.Bytes);
        fixture->CurrentDocument = DocumentOf({card});
        PromotionWorkspace mine(scripted);
        // Draft and Image are calls made by Load itself, so in those two cases the first load has
        // to be the one under test.
        if (std::string_view(c.Call) != "Draft" && std::string_view(c.Call) != "Image") mine.Load();
        if (std::string_view(c.Call) == "Save") mine.Add(PlainShop());
        if (std::string_view(c.Call) == "Upload") {
            // With the backend's copy gone and the bytes imported here, the save has a picture to
            // send and reaches the upload.
            fixture->Images.clear();
            mine.Import(image.Bytes, ".png");
            mine.Add(PlainShop());
        }
        // Set only now, so that the calls that prepare the case run under the original account.
        scripted->SwitchDuring = c.Call;
        EXPECT_EQ(MessageOf<IoError>([&] { c.Operation(mine); }), PromotionWorkspace::SessionChanged);
        if (std::string_view(c.Call) == "Save") {
            // The save reached the backend, which is at revision 1, but its answer came under
            // another account. The workspace ignores it and keeps revision 0 and its unsaved edit.
            EXPECT_EQ(fixture->DraftRevision, 1);
            EXPECT_EQ(mine.Revision(), 0);
            EXPECT_TRUE(mine.Dirty());
        }
        if (std::string_view(c.Call) == "Image") {
            // The draft was taken before the wait for the picture, so it stays loaded, while the
            // bytes that arrived after the switch are not cached.
            EXPECT_TRUE(mine.Loaded());
            EXPECT_TRUE(mine.ImageCache().empty());
        }
        if (std::string_view(c.Call) == "Draft") {
            EXPECT_FALSE(mine.Loaded());
        }
        // The stop is lasting: a later call is refused too, although no switch is going on any
        // more.
        EXPECT_EQ(MessageOf<IoError>([&] { mine.FetchHistory(); }), PromotionWorkspace::SessionChanged);
    }
}

TEST_F(Workspace, EmptyAccountFailsEveryGuardedCall)
{
    // The account is empty before the workspace is built, so nothing changes during its life. An
    // empty account is refused in itself.
    backend->SetAccount("");
    PromotionWorkspace signedOut(backend);
    // This workspace was never loaded, yet these calls give the session sentence and not the one
    // about loading or saving first. The account is therefore checked before the rest, even for
    // purely local edits.
    const std::vector<std::function<void()>> calls = {
        [&] { signedOut.Load(); },         [&] { signedOut.Save(); },       [&] { signedOut.Publish(); },
        [&] { signedOut.FetchHistory(); }, [&] { signedOut.Resolve(true); }, [&] { signedOut.Recover(); },
        [&] { signedOut.Add(PlainShop()); }, [&] { signedOut.SetDemoIntro(false); },
    };
    for (const auto& call : calls) EXPECT_EQ(MessageOf<IoError>(call), PromotionWorkspace::SessionChanged);
}

} // namespace
} // namespace kitmoor::testing

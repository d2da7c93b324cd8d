/*
 * Tests how a JSON row of home-page promotion cards is read into a HomePromotionDocument. Two
 * kinds of outcome are kept apart: a faulty card is left out while the rest of the document is
 * still read, and a faulty row or document makes Parse throw. A table of single edits to valid
 * fixture cards covers the per-card rules, each edit run as its own parameterised test through
 * ParseCards. The separate tests below it build whole rows to check revision, schema, size limits,
 * duplicate ids and link hosts. Many of them edit one row and parse it again, so their steps
 * depend on the order they are written in.
 */
#include "services/promotions/HomePromotionDocument.h"

#include "support/Errors.h"
#include "support/Json.h"
#include "tests/promotions/PromotionFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace kitmoor {
namespace {

using namespace std::chrono;
using testing::Document;
using testing::EventCard;
using testing::Row;
using testing::ShopCard;
using testing::WishlistCard;

// Matches the accepted picture form: 64 lower-case hex digits and then the extension. The table
// shows that the same length in upper case, or with ".jpeg", drops the card.
const std::string ImageName = std::string(64, 'a') + ".png";

// Wraps the cards in a document and row with the fixture defaults and parses them with the default
// link hosts. The row is destroyed on return, so the result has to own its values and not point
// into the JSON tree.
HomePromotionDocument ParseCards(std::vector<JsonPtr> cards)
{
    const JsonPtr row = Row(Document(std::move(cards)));
    return HomePromotionDocument::Parse(row.get());
}

// Keeps the order of the parsed cards, so comparing the result checks order as well as membership.
std::vector<std::string> Ids(const HomePromotionDocument& document)
{
    std::vector<std::string> ids;
    for (const HomePromotion& card : document.Cards) ids.push_back(card.Id);
    return ids;
}

// Expects the whole row to be rejected with InvalidDataError and exactly this message. An
// unrelated exception type is not caught here and fails the calling test, which keeps this refusal
// distinct from the InvalidOperationError cases further down.
void ExpectRefused(const JsonNode* row)
{
    try {
        HomePromotionDocument::Parse(row);
        // FAIL returns from the function at once, which is why the helper has to return void.
        FAIL() << "accepted";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ("Promociones inválidas.", error.what());
    }
}

// --- One card, changed one way, kept or left out. ---

struct CardCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* Name;
    // A factory and not a ready card, because each test edits its card and then moves it into the
    // document.
    std::function<JsonPtr()> Base;
    // Called without a check for emptiness, so a row that changes nothing passes Nothing(); an
    // empty std::function would throw when called.
    std::function<void(JsonNode&)> Change;
    // False means that this one card is missing from the result. Parse must still succeed, since
    // an exception would fail the test.
    bool Kept;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// CardCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CardCase& c, std::ostream* out)
{
    *out << c.Name;
}

class CardRules : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardRules, KeepsOrDropsTheCard)
{
    const CardCase& c = GetParam();
    JsonPtr card = c.Base();
    c.Change(*card);
    // The vector is built with push_back because a braced list would have to copy its elements,
    // and the card is handed over by move.
    const HomePromotionDocument document = ParseCards([&] {
        std::vector<JsonPtr> cards;
        cards.push_back(std::move(card));
        return cards;
    }());
    EXPECT_EQ(c.Kept ? 1u : 0u, document.Cards.size());
}

// The lambda copies the two pointers, not the text, so both arguments must outlive the table.
// String literals do.
auto Set(const char* key, const char* value)
{
    return [=](JsonNode& card) { card.Set(key, value); };
}
// Takes the text as std::string and keeps its own copy in the lambda, which lets the table pass
// strings built on the spot, such as 61 repeated letters.
auto SetText(const char* key, std::string value)
{
    return [=](JsonNode& card) { card.Set(key, value); };
}
// Leaves the member present with a JSON null, unlike Drop, which removes it. For a link or an end
// time null counts as not given, so the card stays, while an empty link drops it.
auto SetNull(const char* key)
{
    return [=](JsonNode& card) { card.Set(key, nullptr); };
}
auto SetFlag(const char* key, bool value)
{
    return [=](JsonNode& card) { card.Set(key, value); };
}
// Puts a number where text is expected. In a card such a wrong kind only costs that card, whereas
// a wrong kind in the row's revision makes Parse throw.
auto SetNumber(const char* key)
{
    return [=](JsonNode& card) { card.Set(key, std::int32_t{5}); };
}
auto Drop(const char* key)
{
    return [=](JsonNode& card) { card.Remove(key); };
}
auto Nothing()
{
    return [](JsonNode&) {};
}
// Edits the nested action object in place, so the base card must already have one.
auto ActionType(const char* type)
{
    return [=](JsonNode& card) { card.Get("action")->Set("type", type); };
}

// "😀" is one character that takes two UTF-16 code units.
const std::string Emoji = "\xF0\x9F\x98\x80";

// Most limits come as a pair, one value at the edge and one just past it. Units matter: 58 letters
// plus the emoji make 58 + 2 = 60 UTF-16 units and are kept, though they take 62 bytes in UTF-8;
// 59 letters plus the emoji make 61 and are dropped. The rows use Emoji and ImageName while the
// table is being initialised, so both constants must stay defined above it in this source file.
const CardCase CardCases[] = {
    {"ShopAsWritten", [] { return ShopCard(); }, Nothing(), true},
    {"WishlistAsWritten", [] { return WishlistCard(); }, Nothing(), true},
    {"EventAsWritten", [] { return EventCard(); }, Nothing(), true},
    {"UnknownCardMember", [] { return ShopCard(); }, SetText("futureField", "x"), true},
    {"UnknownActionMember", [] { return ShopCard(); }, [](JsonNode& c) { c.Get("action")->Set("itemId", "car-1"); }, true},
    // Text limits, counted in UTF-16 code units.
    {"Title60", [] { return ShopCard(); }, SetText("title", std::string(60, 't')), true},
    {"Title61", [] { return ShopCard(); }, SetText("title", std::string(61, 't')), false},
    {"Title60WithSurrogatePair", [] { return ShopCard(); }, SetText("title", std::string(58, 't') + Emoji), true},
    {"Title61WithSurrogatePair", [] { return ShopCard(); }, SetText("title", std::string(59, 't') + Emoji), false},
    {"TitleLineBreak", [] { return ShopCard(); }, Set("title", "Nuevo\nauto"), false},
    {"TitleBlank", [] { return ShopCard(); }, Set("title", "   "), false},
    {"TitleMissing", [] { return ShopCard(); }, Drop("title"), false},
    {"TitleNumber", [] { return ShopCard(); }, SetNumber("title"), false},
    {"Subtitle100", [] { return ShopCard(); }, SetText("subtitle", std::string(100, 's')), true},
    {"Subtitle101", [] { return ShopCard(); }, SetText("subtitle", std::string(101, 's')), false},
    {"SubtitleNull", [] { return ShopCard(); }, SetNull("subtitle"), true},
    {"Badge24", [] { return ShopCard(); }, SetText("badge", std::string(24, 'b')), true},
    {"Badge25", [] { return ShopCard(); }, SetText("badge", std::string(25, 'b')), false},
    {"ButtonText32", [] { return ShopCard(); }, SetText("buttonText", std::string(32, 'b')), true},
    {"ButtonText33", [] { return ShopCard(); }, SetText("buttonText", std::string(33, 'b')), false},
    {"ButtonTextEmpty", [] { return ShopCard(); }, Set("buttonText", ""), false},
    {"Body240", [] { return ShopCard(); }, SetText("body", std::string(240, 'b')), true},
    {"Body241", [] { return ShopCard(); }, SetText("body", std::string(241, 'b')), false},
    {"BodyTab", [] { return ShopCard(); }, Set("body", "a\tb"), false},
    // Ids and targets.
    {"Id80", [] { return ShopCard(std::string(80, 'i')); }, Nothing(), true},
    {"Id81", [] { return ShopCard(std::string(81, 'i')); }, Nothing(), false},
    {"IdWithSpace", [] { return ShopCard("bad id"); }, Nothing(), false},
    {"IdNonAscii", [] { return ShopCard("tarjeta-\xC3\xB1"); }, Nothing(), false},
    {"ShopWithoutItem", [] { return ShopCard(); }, Drop("itemId"), false},
    {"ShopItemBadPattern", [] { return ShopCard(); }, Set("itemId", "car/1"), false},
    {"ShopWithoutHideOwned", [] { return ShopCard(); }, Drop("hideOwned"), true},
    {"AudienceMain", [] { return ShopCard(); }, Set("audience", "main"), true},
    {"AudienceUnknown", [] { return ShopCard(); }, Set("audience", "everyone"), false},
    {"AudienceUpperCase", [] { return ShopCard(); }, Set("audience", "ALL"), false},
    // Pictures.
    {"ImageName", [] { return ShopCard(); }, SetText("image", ImageName), true},
    {"ImageJpg", [] { return ShopCard(); }, SetText("image", std::string(64, '0') + ".jpg"), true},
    {"ImageUpperCaseHex", [] { return ShopCard(); }, SetText("image", std::string(64, 'A') + ".png"), false},
    {"ImageJpeg", [] { return ShopCard(); }, SetText("image", std::string(64, 'a') + ".jpeg"), false},
    {"ImageTrailingLineBreak", [] { return ShopCard(); }, SetText("image", ImageName + "\n"), false},
    {"ImageEmpty", [] { return ShopCard(); }, Set("image", ""), false},
    {"ImageNumber", [] { return ShopCard(); }, SetNumber("image"), false},
    // Actions.
    {"Disabled", [] { return ShopCard(); }, SetFlag("enabled", false), false},
    {"EnabledMissing", [] { return ShopCard(); }, Drop("enabled"), false},
    {"EnabledAsText", [] { return ShopCard(); }, Set("enabled", "true"), false},
    {"ActionUnknown", [] { return ShopCard(); }, ActionType("future-action"), false},
    {"ActionMissing", [] { return ShopCard(); }, Drop("action"), false},
    {"ActionAsText", [] { return ShopCard(); }, Set("action", "shop-item"), false},
    {"WishlistWithoutHideOwned", [] { return WishlistCard(); }, Drop("hideOwned"), false},
    {"WishlistHideOwnedTrue", [] { return WishlistCard(); }, SetFlag("hideOwned", true), false},
    {"WishlistHideOwnedNull", [] { return WishlistCard(); }, SetNull("hideOwned"), false},
    {"WishlistWithItem", [] { return WishlistCard(); }, Set("itemId", "car-1"), false},
    {"WishlistWithEmptyItem", [] { return WishlistCard(); }, Set("itemId", ""), true},
    // Schedules.
    {"EventStartEqualsEnd", [] { return EventCard(); }, Set("endsAt", "2026-03-05T18:00:00Z"), false},
    {"EventVisibleAtStart", [] { return EventCard(); }, Set("visibleFrom", "2026-03-05T18:00:00Z"), true},
    {"EventVisibleAfterStart", [] { return EventCard(); }, Set("visibleFrom", "2026-03-05T18:00:01Z"), false},
    {"EventWithoutEnd", [] { return EventCard(); }, Drop("endsAt"), false},
    {"EventWithoutStart", [] { return EventCard(); }, Drop("startsAt"), false},
    {"ShopEndOnly", [] { return ShopCard(); }, Set("endsAt", "2026-03-05T21:30:00Z"), true},
    {"ShopWithStart", [] { return ShopCard(); }, Set("startsAt", "2026-03-05T18:00:00Z"), false},
    {"ShopVisibleAtEnd",
     [] {
         // The case needs two members but Change makes one edit, so the end time goes into the
         // base. An end alone is accepted, as ShopEndOnly shows, so the drop comes from
         // visibleFrom being equal to it. Equality with an event's start, by contrast, is allowed.
         JsonPtr card = ShopCard();
         card->Set("endsAt", "2026-03-05T21:30:00Z");
         return card;
     },
     Set("visibleFrom", "2026-03-05T21:30:00Z"), false},
    {"WishlistWithLink", [] { return WishlistCard(); },
     Set("steamEventUrl", "https://store.steampowered.com/news/app/4391862/view/123"), false},
    {"TimeWithoutZ", [] { return EventCard(); }, Set("startsAt", "2026-03-05T18:00:00"), false},
    {"TimeFractional", [] { return EventCard(); }, Set("startsAt", "2026-03-05T18:00:00.000Z"), false},
    {"TimeOffset", [] { return EventCard(); }, Set("startsAt", "2026-03-05T18:00:00+00:00"), false},
    {"TimeMonth13", [] { return EventCard(); }, Set("startsAt", "2026-13-05T18:00:00Z"), false},
    {"TimeFebruary30", [] { return EventCard(); }, Set("startsAt", "2026-02-30T18:00:00Z"), false},
    {"TimeHour24", [] { return EventCard(); }, Set("startsAt", "2026-03-05T24:00:00Z"), false},
    {"TimeSecond60", [] { return EventCard(); }, Set("startsAt", "2026-03-05T18:00:60Z"), false},
    {"TimeYearZero", [] { return EventCard(); }, Set("visibleFrom", "0000-01-01T00:00:00Z"), false},
    {"TimeYearOne", [] { return EventCard(); }, Set("visibleFrom", "0001-01-01T00:00:00Z"), true},
    {"TimeFarEnd", [] { return EventCard(); }, Set("endsAt", "9999-12-31T23:59:59Z"), true},
    {"TimeLeapDay", [] { return ShopCard(); }, Set("endsAt", "2028-02-29T12:00:00Z"), true},
    {"TimeNumber", [] { return ShopCard(); }, SetNumber("endsAt"), false},
    {"TimeNull", [] { return ShopCard(); }, SetNull("endsAt"), true},
    // Announcement links.
    {"LinkWithFinalSlash", [] { return EventCard(); },
     Set("steamEventUrl", "https://store.steampowered.com/news/app/4391862/view/123/"), true},
    {"LinkCommunity", [] { return EventCard(); },
     Set("steamEventUrl", "https://steamcommunity.com/games/4618273/announcements/detail/987"), true},
    {"LinkPlainHttp", [] { return EventCard(); },
     Set("steamEventUrl", "http://store.steampowered.com/news/app/4391862/view/123"), false},
    {"LinkWithQuery", [] { return EventCard(); },
     Set("steamEventUrl", "https://store.steampowered.com/news/app/4391862/view/123?q=x"), false},
    {"LinkEmpty", [] { return EventCard(); }, Set("steamEventUrl", ""), false},
    {"LinkNull", [] { return EventCard(); }, SetNull("steamEventUrl"), true},
};

// The last argument names each test after its row, giving names such as
// Cards/CardRules.KeepsOrDropsTheCard/Title60 in place of an index that would shift when rows are
// added.
INSTANTIATE_TEST_SUITE_P(Cards, CardRules, ::testing::ValuesIn(CardCases),
                         [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.Name); });

// --- The whole document. ---

TEST(HomePromotionDocument, ReadsEveryFieldOfAnEventCard)
{
    JsonPtr card = EventCard("evento_2026");
    card->Set("subtitle", "Sábado");
    card->Set("badge", "EN VIVO");
    card->Set("image", ImageName);
    card->Set("body", "Traé tu mejor auto.");
    card->Set("visibleFrom", "2026-03-01T00:00:00Z");
    card->Set("steamEventUrl", "https://steamcommunity.com/games/4391862/announcements/detail/42");
    std::vector<JsonPtr> cards;
    cards.push_back(std::move(card));
    const HomePromotionDocument document = ParseCards(std::move(cards));

    HomePromotion expected;
    expected.Id = "evento_2026";
    // An event has no shop item, and the field reads as empty text.
    expected.ItemId = "";
    expected.Title = "Encuentro";
    expected.Subtitle = "Sábado";
    expected.Badge = "EN VIVO";
    expected.ButtonText = "VER DETALLES";
    expected.Image = ImageName;
    expected.HideOwned = false;
    expected.Audience = "main";
    expected.ActionType = "community-event";
    expected.Body = "Traé tu mejor auto.";
    // sys_days counts from midnight UTC, which matches the required "Z" ending of the times in the
    // JSON.
    expected.VisibleFrom = sys_days(2026y / March / 1);
    // This start and the end below come from the EventCard fixture; the test itself sets only
    // visibleFrom.
    expected.StartsAt = sys_days(2026y / March / 5) + 18h;
    expected.EndsAt = sys_days(2026y / March / 5) + 21h + 30min;
    expected.SteamEventUrl = "https://steamcommunity.com/games/4391862/announcements/detail/42";
    // Compares the revision, the full card and the demo flag at once, so a field that is read
    // wrongly shows up here. The extra parentheses stop the macro from splitting its arguments at
    // the commas inside the braces.
    EXPECT_EQ((HomePromotionDocument{7, {expected}, true}), document);
    EXPECT_TRUE(document.Cards[0].IsEvent());
}

TEST(HomePromotionDocument, ShopCardWithoutHideOwnedHidesOwnedItems)
{
    JsonPtr shop = ShopCard();
    // A missing hideOwned reads as true on a shop card. A wishlist card gets no such default:
    // without an explicit false it is dropped, as the table shows.
    shop->Remove("hideOwned");
    std::vector<JsonPtr> cards;
    cards.push_back(std::move(shop));
    cards.push_back(WishlistCard());
    const HomePromotionDocument document = ParseCards(std::move(cards));
    ASSERT_EQ(2u, document.Cards.size());
    EXPECT_TRUE(document.Cards[0].HideOwned);
    EXPECT_EQ("car-1", document.Cards[0].ItemId);
    EXPECT_FALSE(document.Cards[1].HideOwned);
    EXPECT_EQ("", document.Cards[1].ItemId);
    EXPECT_FALSE(document.Cards[0].IsEvent());
}

TEST(HomePromotionDocument, TwentyCardsAreReadAndTwentyOneRefused)
{
    std::vector<JsonPtr> cards;
    for (int i = 0; i < 20; ++i) cards.push_back(ShopCard("card-" + std::to_string(i)));
    // One disabled card makes the number written differ from the number kept: 20 go in and 19 come
    // out. The gap closes without reordering, so index 3 holds card-3 and index 4 holds card-5.
    cards[4]->Set("enabled", false);
    JsonPtr row = Row(Document(std::move(cards)));
    const HomePromotionDocument document = HomePromotionDocument::Parse(row.get());
    EXPECT_EQ(19u, document.Cards.size());
    EXPECT_EQ("card-3", document.Cards[3].Id);
    EXPECT_EQ("card-5", document.Cards[4].Id);

    // Now 21 cards are written but only 20 are enabled, and the row is still refused. The limit
    // therefore counts the elements of the array before any are dropped, and passing it rejects
    // everything instead of cutting the list short.
    row->Get("document")->Get("cards")->Push(ShopCard("card-20"));
    ExpectRefused(row.get());
}

TEST(HomePromotionDocument, RowLengthIsLimitedAtTheEdgeCountingUnknownMembers)
{
    JsonPtr row = Row(Document({}));
    row->Set("padding", "");
    // Measured with the empty padding member already in place, so its key, quotes and comma are
    // part of the count and only its content has to be filled in.
    const std::size_t bare = JsonWriter::Compact(row.get()).size();
    // Escaped characters count as written: each "é" becomes the six characters \u00E9.
    std::string padding(HomePromotionDocument::MaxRowLength - bare - 6, 'x');
    padding += "\xC3\xA9";
    row->Set("padding", padding);
    // Guards the arithmetic: bare + (MaxRowLength - bare - 6) + 6 is exactly the limit. If the
    // writer escaped differently, the test would stop here and not check a wrong edge.
    ASSERT_EQ(HomePromotionDocument::MaxRowLength, JsonWriter::Compact(row.get()).size());
    EXPECT_EQ(7, HomePromotionDocument::Parse(row.get()).Revision);

    // One more plain letter is written as one character, so the row is now a single character over
    // the limit.
    row->Set("padding", padding + "x");
    ExpectRefused(row.get());
}

TEST(HomePromotionDocument, UnknownMembersOfRowAndDocumentAreIgnored)
{
    std::vector<JsonPtr> cards;
    cards.push_back(ShopCard());
    JsonPtr document = Document(std::move(cards));
    document->Set("futureSetting", JsonReader::Parse(R"({"nested":[1,2,3]})"));
    JsonPtr row = Row(std::move(document));
    // An unknown member beside the known revision; it must not be mistaken for it or cause a
    // refusal.
    row->Set("published_revision", std::int64_t{6});
    const std::string before = JsonWriter::Compact(row.get());

    const HomePromotionDocument read = HomePromotionDocument::Parse(row.get());
    EXPECT_EQ(std::vector<std::string>{"shop-1"}, Ids(read));
    // Parsing must leave the tree as it was, unknown members included, so the row can be written
    // out again without loss.
    EXPECT_EQ(before, JsonWriter::Compact(row.get()));
}

TEST(HomePromotionDocument, RevisionMustBeANonNegativeInteger)
{
    // Zero is the lowest revision accepted; the next step, -1, is refused.
    JsonPtr row = Row(Document({}), 0);
    EXPECT_EQ(0, HomePromotionDocument::Parse(row.get()).Revision);
    row->Set("revision", std::int64_t{-1});
    ExpectRefused(row.get());
    row->Remove("revision");
    ExpectRefused(row.get());
    // A null row is refused with the same error as a bad one and is not dereferenced.
    ExpectRefused(nullptr);
    // The member was removed above, so this adds it back with the wrong kind. A missing or
    // negative revision gives InvalidDataError, but text, or a number that is not whole, gives
    // InvalidOperationError, even when the text reads "7".
    row->Set("revision", "7");
    EXPECT_THROW(HomePromotionDocument::Parse(row.get()), InvalidOperationError);
    row->Set("revision", JsonNode::NumberFromText("1.5"));
    EXPECT_THROW(HomePromotionDocument::Parse(row.get()), InvalidOperationError);
}

TEST(HomePromotionDocument, KnownSchemaNeedsACardArray)
{
    // Both schemas that are understood follow the same rule. Each pass builds a new row because
    // the steps below damage it.
    for (const char* schema : {"vokra-spyre-home-promotions@2", "vokra-spyre-home-promotions@1"}) {
        SCOPED_TRACE(schema);
        JsonPtr row = Row(Document({}, schema));
        row->Get("document")->Remove("cards");
        ExpectRefused(row.get());
        // An object in place of the array is refused like a missing member; it is not treated as
        // an empty list.
        row->Get("document")->Set("cards", JsonNode::Object());
        ExpectRefused(row.get());
    }
}

TEST(HomePromotionDocument, UnknownSchemaOrNoDocumentGivesNoCards)
{
    std::vector<JsonPtr> cards;
    cards.push_back(ShopCard());
    JsonPtr row = Row(Document(std::move(cards), "vokra-spyre-home-promotions@3"));
    // Set to false on purpose: the expected result still has the flag on, which shows that nothing
    // inside a document of unknown schema is read, not even its settings.
    row->Get("document")->Set("demoIntro", false);
    // The revision comes from the row and not the document, so it stays 7 in all four cases:
    // unknown schema, no schema, null document and no document.
    const HomePromotionDocument empty{7, {}, true};
    EXPECT_EQ(empty, HomePromotionDocument::Parse(row.get()));
    row->Get("document")->Remove("schema");
    EXPECT_EQ(empty, HomePromotionDocument::Parse(row.get()));
    row->Set("document", nullptr);
    EXPECT_EQ(empty, HomePromotionDocument::Parse(row.get()));
    row->Remove("document");
    EXPECT_EQ(empty, HomePromotionDocument::Parse(row.get()));
}

TEST(HomePromotionDocument, DemoIntroIsOnUnlessTurnedOff)
{
    JsonPtr row = Row(Document({}));
    EXPECT_TRUE(HomePromotionDocument::Parse(row.get()).DemoIntro);
    row->Get("document")->Set("demoIntro", false);
    EXPECT_FALSE(HomePromotionDocument::Parse(row.get()).DemoIntro);
    // A flag of the wrong kind throws; it falls back neither to true nor to false.
    row->Get("document")->Set("demoIntro", "no");
    EXPECT_THROW(HomePromotionDocument::Parse(row.get()), InvalidOperationError);
}

TEST(HomePromotionDocument, OlderDocumentIsReadAsShopItemsWithTheDemoWelcome)
{
    std::vector<JsonPtr> cards;
    cards.push_back(WishlistCard());
    cards.push_back(ShopCard());
    cards.push_back(EventCard());
    JsonPtr row = Row(Document(std::move(cards), "vokra-spyre-home-promotions@1"));
    // The older schema ignores this flag, so DemoIntro is still expected to be true below.
    row->Get("document")->Set("demoIntro", false);
    const HomePromotionDocument document = HomePromotionDocument::Parse(row.get());
    // Under the older schema only the shop card is taken; the wishlist and event cards are left
    // out, though both are valid in the current one.
    EXPECT_EQ(std::vector<std::string>{"shop-1"}, Ids(document));
    EXPECT_TRUE(document.DemoIntro);
    // Read into the current model: the same card as from the current schema.
    row->Get("document")->Set("schema", "vokra-spyre-home-promotions@2");
    // The current schema keeps all three cards in written order, so the shop card moves from index
    // 0 to index 1 behind the wishlist card.
    EXPECT_EQ(document.Cards[0], HomePromotionDocument::Parse(row.get()).Cards[1]);
}

TEST(HomePromotionDocument, FirstCardWithAnIdWins)
{
    // A repeated id costs only the later card. The second "same" is left out even though its
    // action differs, and "other" after it is still read.
    std::vector<JsonPtr> cards;
    cards.push_back(ShopCard("same"));
    cards.push_back(WishlistCard("same"));
    cards.push_back(WishlistCard("other"));
    EXPECT_EQ((std::vector<std::string>{"same", "other"}), Ids(ParseCards(std::move(cards))));
}

// Pins the order of the checks on a card. Two cards share an id and the first is spoiled; whether
// the second survives tells if the first had already claimed the id when it was dropped. Moving a
// check to the other side of that point changes which cards are shown.
TEST(HomePromotionDocument, IdIsSpentOnlyOnceItsPatternsPass)
{
    struct Case {
        const char* Name;
        std::function<void(JsonNode&)> Spoil;
        bool LaterCardKept;
    };
    // The audience is checked twice. "everybody" fails on length before the id is claimed, so the
    // later card is kept. "nobody" is short enough to pass that step and is found to be unknown
    // only afterwards, so the id is spent and both cards are lost.
    const Case cases[] = {
        // Dropped before the id is taken.
        {"disabled", SetFlag("enabled", false), true},
                {"bad item pattern", Set("itemId", "car 1"), true},
        {"over-long audience", Set("audience", "everybody"), true},
        // Dropped after the id is taken.
        {"unknown audience", Set("audience", "nobody"), false},
        {"bad image", Set("image", "x.png"), false},
        {"bad time", Set("endsAt", "soon"), false},
        {"blank title", Set("title", " "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<JsonPtr> cards;
        cards.push_back(ShopCard("twin"));
        c.Spoil(*cards[0]);
        cards.push_back(WishlistCard("twin"));
        const HomePromotionDocument document = ParseCards(std::move(cards));
        EXPECT_EQ(c.LaterCardKept ? std::vector<std::string>{"twin"} : std::vector<std::string>{}, Ids(document));
        if (c.LaterCardKept) {
            // Both cards have the same id, so the action type is what proves that the survivor is
            // the second one.
            EXPECT_EQ("wishlist", document.Cards[0].ActionType);
        }
    }
}

TEST(HomePromotionDocument, ElementsThatAreNotObjectsAreLeftOut)
{
    // The first four elements are not objects. The last, {}, is one, but it lacks required members
    // such as enabled and title and is left out by the ordinary card rules.
    JsonPtr row = JsonReader::Parse(R"({"revision":3,"document":{"schema":"vokra-spyre-home-promotions@2",
        "cards":[null,1,"card",[],{}]}})");
    row->Get("document")->Get("cards")->Push(ShopCard());
    EXPECT_EQ(std::vector<std::string>{"shop-1"}, Ids(HomePromotionDocument::Parse(row.get())));
}

TEST(HomePromotionDocument, DeploymentHostsDecideTheLinks)
{
    // These hosts replace the built-in ones and do not add to them, so each parse below keeps
    // exactly one of the two cards.
    const StorefrontHosts hosts{"news.example.test", "community.example.test"};
    std::vector<JsonPtr> cards;
    cards.push_back(EventCard("public"));
    cards.back()->Set("steamEventUrl", "https://store.steampowered.com/news/app/4391862/view/1");
    cards.push_back(EventCard("deployed"));
    cards.back()->Set("steamEventUrl", "https://news.example.test/news/app/4391862/view/1");
    const JsonPtr row = Row(Document(std::move(cards)));
    // The same row is parsed twice, which works because Parse neither takes ownership of it nor
    // changes it. Without a hosts argument the public Steam host is the one accepted.
    EXPECT_EQ(std::vector<std::string>{"deployed"}, Ids(HomePromotionDocument::Parse(row.get(), hosts)));
    EXPECT_EQ(std::vector<std::string>{"public"}, Ids(HomePromotionDocument::Parse(row.get())));
}

} // namespace
} // namespace kitmoor

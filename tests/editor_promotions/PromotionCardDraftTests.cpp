/*
 * Pins down how a promotion card draft is written to JSON, read back, checked for problems,
 * switched between action types and turned into its runtime form. Two tables drive most of it: one
 * pairs malformed JSON with the message the reader refuses it with, the other pairs an edited
 * sample card with the first problem Issue() reports. The sample drafts are shown to be
 * publishable by the round-trip test, so in the second table the edit alone accounts for the
 * message. Expected texts are compared whole, so a change of wording in the editor has to be made
 * here too.
 */
#include "editor/promotions/PromotionCardDraft.h"
#include "editor/promotions/PromotionTarget.h"

#include "tests/editor_promotions/CardSamples.h"
#include "tests/fixtures/ErrorMessage.h"

#include "support/Errors.h"
#include "support/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::CommunityLink;
using testing::EventDraft;
using testing::MessageOf;
using testing::NewsLink;
using testing::ShopDraft;
using testing::WishlistDraft;

// Expected both from Read(), for a stray key in the card or in its action, and from Known() called
// directly.
const char* const UnknownFields = "Hay campos desconocidos en las promociones. Actualizá el editor; no se descartó ningún dato.";

// Keeps the object's own order and any repeated names, so comparing the result with a list checks
// the order in which keys are written as well as which keys are there.
std::vector<std::string> MemberNames(const JsonNode& object)
{
    std::vector<std::string> keys;
    for (const JsonMember& member : object.Members()) keys.push_back(member.Name);
    return keys;
}

std::string ReadFailure(const std::string& json)
{
    // Parsed outside the lambda, so a sample that is not valid JSON at all is not mistaken for a
    // refusal by the card reader.
    const JsonPtr node = JsonReader::Parse(json);
    return MessageOf<InvalidDataError>([&] { PromotionCardDraft::Read(node.get()); });
}

TEST(PromotionCardDraft, ShopCardWritesItsItemRightAfterTheBody)
{
    const JsonPtr json = ShopDraft().Json();
    // The full list also shows what is left out: this card has an end but no visibleFrom, startsAt
    // or steamEventUrl, and those keys are absent rather than null.
    EXPECT_EQ(MemberNames(*json), (std::vector<std::string>{"id", "title", "subtitle", "badge", "buttonText", "image", "enabled",
                                                     "hideOwned", "audience", "action", "body", "itemId", "endsAt"}));
    EXPECT_EQ(json->Get("itemId")->GetString(), "car-1");
    EXPECT_EQ(MemberNames(*json->Get("action")), (std::vector<std::string>{"type"}));
    EXPECT_TRUE(json->Get("hideOwned")->GetBoolean());
}

TEST(PromotionCardDraft, OtherTypesWriteNoItemAndNoKeysForWhatIsUnset)
{
    PromotionCardDraft wishlist = WishlistDraft();
    // With its one date removed the wishlist card has no optional key left, so the list below ends
    // at body.
    wishlist.VisibleFrom.reset();
    wishlist.ItemId = "stray"; // never written outside shop cards
    EXPECT_EQ(MemberNames(*wishlist.Json()), (std::vector<std::string>{"id", "title", "subtitle", "badge", "buttonText", "image",
                                                                "enabled", "hideOwned", "audience", "action", "body"}));
    EXPECT_EQ(MemberNames(*EventDraft().Json()),
              (std::vector<std::string>{"id", "title", "subtitle", "badge", "buttonText", "image", "enabled", "hideOwned",
                                        "audience", "action", "body", "visibleFrom", "startsAt", "endsAt", "steamEventUrl"}));
}

TEST(PromotionCardDraft, NoImageIsWrittenAsNullAndReadBackAsNone)
{
    const PromotionCardDraft card = WishlistDraft();
    const JsonPtr json = card.Json();
    // Find() gives the member itself, which tells a key that is present with a null value from a
    // key that is missing. An unset image must be the former, unlike unset dates, whose keys are
    // dropped.
    const JsonMember* image = json->Find("image");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Value, nullptr);
    EXPECT_EQ(JsonWriter::Compact(json.get()).find("\"image\":null") != std::string::npos, true);
    EXPECT_EQ(PromotionCardDraft::Read(json.get()).Image, std::nullopt);
}

TEST(PromotionCardDraft, PublishableCardsOfEveryTypeRoundTrip)
{
    for (const PromotionCardDraft& card : {ShopDraft(), WishlistDraft(), EventDraft(), PromotionCardDraft::Intro()}) {
        // Checked first because the round trip is promised here for publishable cards. A sample
        // that had gone bad would stop the test at this point instead of showing up as a confusing
        // mismatch below.
        ASSERT_EQ(card.Issue(), std::nullopt) << card.ActionType;
        const JsonPtr json = card.Json();
        EXPECT_EQ(PromotionCardDraft::Read(json.get()), card) << JsonWriter::Compact(json.get());
    }
}

TEST(PromotionCardDraft, ReaderLeavesAbsentTextsNullButItemAndBodyEmpty)
{
    // The title is an explicit null while subtitle, badge and the other texts are missing; both
    // must read as unset. Comparing with a default draft that differs only in ActionType covers
    // every field, including the ones not named here.
    const JsonPtr json = JsonReader::Parse(R"({"enabled":false,"hideOwned":false,"action":{"type":"wishlist"},"title":null})");
    const PromotionCardDraft card = PromotionCardDraft::Read(json.get());
    PromotionCardDraft expected;
    expected.ActionType = "wishlist";
    EXPECT_EQ(card, expected);
    EXPECT_EQ(card.ItemId, "");
    EXPECT_EQ(card.Body, "");
    EXPECT_EQ(card.Title, std::nullopt);
}

struct Refusal {
    const char* Name;
    std::string Json;
    std::string Message; // empty: any invalid-data failure of the reader's own wording
};

class ReadRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReadRefusals, RefusesTheWholeCard)
{
    const Refusal& c = GetParam();
    const std::string message = ReadFailure(c.Json);
    if (c.Message.empty()) EXPECT_NE(message, "") << "accepted";
    else EXPECT_EQ(message, c.Message);
}

// Both required booleans in valid form, so a row built on it fails for its own reason. For
// example, FutureField becomes
// {"enabled":true,"hideOwned":false,"action":{"type":"wishlist"},"futureField":1}. It must stay
// above RefusalCases, since globals in one source file are initialised from top to bottom and the
// rows copy its text.
const std::string Flags = R"("enabled":true,"hideOwned":false)";

// The rows also fix the order of the checks: unknown keys come before a missing action. Key names
// and action types match by exact case, so "Title" is an unknown key and "Wishlist" an unsupported
// type. The action object has its own key check, which is why an itemId inside it is refused
// although the same key is valid on the card.
const Refusal RefusalCases[] = {
    {"NotAnObject", R"(["id"])", "Cada tarjeta de promoción debe ser un objeto JSON."},
    {"NullElement", "null", "Cada tarjeta de promoción debe ser un objeto JSON."},
    {"FutureField", "{" + Flags + R"(,"action":{"type":"wishlist"},"futureField":1})", UnknownFields},
    {"KeysDifferingInCase", "{" + Flags + R"(,"action":{"type":"wishlist"},"Title":"x"})", UnknownFields},
    // The unknown key wins even over a missing action.
    {"FutureFieldWithoutAction", R"({"futureField":1})", UnknownFields},
    {"ItemInsideTheAction", "{" + Flags + R"(,"action":{"type":"shop-item","itemId":"car-1"}})", UnknownFields},
    {"NoAction", "{" + Flags + "}", "Falta la acción de la tarjeta."},
    {"NullAction", "{" + Flags + R"(,"action":null})", "Falta la acción de la tarjeta."},
    {"ActionNotAnObject", "{" + Flags + R"(,"action":"wishlist"})", "Falta la acción de la tarjeta."},
    {"FutureActionType", "{" + Flags + R"(,"action":{"type":"future-action"}})", "Acción no compatible. Actualizá el editor."},
    {"TypeInOtherCase", "{" + Flags + R"(,"action":{"type":"Wishlist"}})", "Acción no compatible. Actualizá el editor."},
    {"TypeMissing", "{" + Flags + R"(,"action":{}})", "Acción no compatible. Actualizá el editor."},
    {"TypeNotText", "{" + Flags + R"(,"action":{"type":3}})", "Acción no compatible. Actualizá el editor."},
    {"EnabledMissing", R"({"hideOwned":false,"action":{"type":"wishlist"}})",
     "El campo \"enabled\" de la tarjeta de promoción debe ser verdadero o falso."},
    {"EnabledAsText", R"({"enabled":"true","hideOwned":false,"action":{"type":"wishlist"}})",
     "El campo \"enabled\" de la tarjeta de promoción debe ser verdadero o falso."},
    {"HideOwnedNull", R"({"enabled":true,"hideOwned":null,"action":{"type":"wishlist"}})",
     "El campo \"hideOwned\" de la tarjeta de promoción debe ser verdadero o falso."},
    {"NumericTitle", "{" + Flags + R"(,"action":{"type":"wishlist"},"title":5})",
     "El campo \"title\" de la tarjeta de promoción debe ser texto."},
    {"BodyAsArray", "{" + Flags + R"(,"action":{"type":"wishlist"},"body":[]})",
     "El campo \"body\" de la tarjeta de promoción debe ser texto."},
};

// The row's Name becomes part of the test name, so it must be unique within the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cards, ReadRefusals, ::testing::ValuesIn(RefusalCases),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.Name); });

TEST(PromotionCardDraft, KnownAcceptsTheListedKeysOnly)
{
    static constexpr std::string_view Allowed[] = {"schema", "cards"};
    // The keys come in the opposite order to Allowed, which shows that order does not matter to
    // the check.
    const JsonPtr good = JsonReader::Parse(R"({"cards":[],"schema":"x"})");
    EXPECT_NO_THROW(PromotionCardDraft::Known(*good, Allowed));
    const JsonPtr bad = JsonReader::Parse(R"({"schema":"x","demoIntro":true})");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { PromotionCardDraft::Known(*bad, Allowed); }), UnknownFields);
}

TEST(PromotionCardDraft, SameTypeKeepsTheCardUnchanged)
{
    PromotionCardDraft event = EventDraft();
    // A custom button text makes the difference visible: a real change of type puts in that type's
    // standard text, while asking for the current type must leave the custom one alone.
    event.ButtonText = "MI BOTÓN";
    EXPECT_EQ(event.AsType("community-event"), event);
}

TEST(PromotionCardDraft, EventToWishlistClearsScheduleLinkAndHiding)
{
    PromotionCardDraft event = EventDraft();
    // An event that hides owned items breaks the rule for announcements, so the final Issue()
    // check passes only if the conversion clears this flag.
    event.HideOwned = true;
    const PromotionCardDraft wishlist = event.AsType("wishlist");
    // Starts as a copy of the event and lists each field that should differ, so the comparison
    // also proves that id, title, image, audience and the rest carry over.
    PromotionCardDraft expected = event;
    expected.ActionType = "wishlist";
    expected.VisibleFrom.reset();
    expected.StartsAt.reset();
    expected.EndsAt.reset();
    expected.SteamEventUrl.reset();
    expected.HideOwned = false;
    expected.ButtonText = "AGREGAR A LA LISTA DE DESEADOS";
    EXPECT_EQ(wishlist, expected);
    EXPECT_EQ(wishlist.Issue(), std::nullopt);
}

TEST(PromotionCardDraft, WishlistToShopAsksForAnItem)
{
    // The new shop card gets an empty item and hides owned by default. It is therefore not
    // publishable yet: Issue() asks for an item until one is chosen.
    const PromotionCardDraft shop = WishlistDraft().AsType("shop-item");
    EXPECT_TRUE(shop.HideOwned);
    EXPECT_EQ(shop.ButtonText, "VER EN TIENDA");
    EXPECT_EQ(shop.ItemId, "");
    EXPECT_EQ(shop.VisibleFrom, std::nullopt);
    EXPECT_EQ(shop.Title, WishlistDraft().Title);
    EXPECT_EQ(shop.Issue(), "Elegí un artículo del catálogo.");
    EXPECT_EQ(ShopDraft().AsType("community-event").ButtonText, "VER DETALLES");
}

struct IssueCase {
    const char* Name;
    // A function rather than a finished card, so each draft is built when its test runs and no two
    // rows share one.
    std::function<PromotionCardDraft()> Make;
    const char* Issue; // null when publishable
};

class CardIssues : public ::testing::TestWithParam<IssueCase> {};

TEST_P(CardIssues, FirstProblemWins)
{
    const IssueCase& c = GetParam();
    const std::optional<std::string> issue = c.Make().Issue();
    // The null test has to come first, because building a std::string from a null pointer is
    // undefined behaviour.
    if (c.Issue) EXPECT_EQ(issue, std::optional<std::string>(c.Issue));
    else EXPECT_EQ(issue, std::nullopt);
}

// Turns a sample and an edit into a table entry. Both are captured by value, because the returned
// function is stored in the table and runs long after this call has ended. Each run makes a fresh
// card, so an edit cannot leak into another row. The sample has to be a plain function without
// parameters to match the pointer type.
template <typename F>
std::function<PromotionCardDraft()> Changed(PromotionCardDraft (*make)(), F change)
{
    return [=] {
        PromotionCardDraft card = make();
        change(card);
        return card;
    };
}

// Repeats a whole UTF-8 sequence, which std::string(count, char) cannot do for characters of
// several bytes. The limits count UTF-16 units: 60 "漢" are 180 bytes but 60 units and pass, 30 "😀"
// are 60 units and pass, and 31 are 62 units and fail.
std::string Repeat(const std::string& text, int count)
{
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

// Covers an unset id, an empty one, a space inside, and length: 80 characters pass and 81 do not.
const char* const BadId = "ID de tarjeta inválido.";
const char* const NoItem = "Elegí un artículo del catálogo.";
const char* const BadType = "Tipo no compatible.";
// Shared by wishlist and event cards; either a filled item or the hide-owned flag is enough to
// trigger it.
const char* const AnnouncementExtras = "Los anuncios no tienen artículo ni se ocultan por compras.";
// A title of spaces counts as empty. Control characters such as delete and U+0085 are refused
// along with the line feed, and so is a lone ">" that forms no tag.
const char* const TitleLimit = "Título: 1 a 60 caracteres, sin etiquetas ni saltos de línea.";
const char* const BadAudience = "Público objetivo inválido.";
// The name must be in lower case and end in the short extension: 64 times "f" with .jpg passes,
// while 64 times "a" with .jpeg and 64 times "A" with .png fail.
const char* const BadImage = "Imagen inválida.";
// Only the exact form passes. A missing Z, added milliseconds and an empty text all fail, and
// Runtime() throws with this same message.
const char* const BadTime = "Fecha inválida: se requiere UTC yyyy-MM-ddTHH:mm:ssZ.";
// The end must be strictly later, so a card that becomes visible at the very moment it ends is
// refused.
const char* const EndFirst = "El fin debe ser posterior al inicio y a la visibilidad.";
// For events only. The sample starts at 02:00:00, so visibility from 02:00:00 passes and from
// 02:00:01 fails. Visibility from 05:00:00 is also past the 04:00:00 end, and then the end rule
// speaks first.
const char* const EventTimes = "Completá inicio y fin; mostrar desde no puede ser posterior al inicio.";
// Concerns the start and the link. An end date or a visible-from date is fine on a wishlist card.
const char* const EventExtras = "Fechas de encuentro o enlace en otro tipo de tarjeta.";
const char* const BadLink = "Enlace no permitido. Usá un anuncio de Steam de las apps 4391862 o 4618273, sin parámetros.";

using Card = PromotionCardDraft;

// The number in a row's name is the rule's place in the order Issue() checks them, and the rows
// with two broken rules hold that order in place. Moving a check inside Issue() can therefore fail
// these rows even when each rule still works alone. A null message marks a card that must be
// publishable, mostly the last value inside a limit.
const IssueCase IssueCases[] = {
    // One rule broken at a time, in order.
    {"Rule1IdWithSpace", Changed(ShopDraft, [](Card& c) { c.Id = "shop 1"; }), BadId},
    {"Rule1IdNull", Changed(ShopDraft, [](Card& c) { c.Id.reset(); }), BadId},
    {"Rule1Id81", Changed(ShopDraft, [](Card& c) { c.Id = std::string(81, 'a'); }), BadId},
    {"Rule1Id80", Changed(ShopDraft, [](Card& c) { c.Id = std::string(80, 'a'); }), nullptr},
    {"Rule2NoItem", Changed(ShopDraft, [](Card& c) { c.ItemId = ""; }), NoItem},
    {"Rule2BadItem", Changed(ShopDraft, [](Card& c) { c.ItemId = "car/1"; }), NoItem},
    {"Rule3UnknownType", Changed(WishlistDraft, [](Card& c) { c.ActionType = "future-action"; }), BadType},
    {"Rule4WishlistWithItem", Changed(WishlistDraft, [](Card& c) { c.ItemId = "car-1"; }), AnnouncementExtras},
    {"Rule4EventHidesOwned", Changed(EventDraft, [](Card& c) { c.HideOwned = true; }), AnnouncementExtras},
    {"Rule5Title", Changed(ShopDraft, [](Card& c) { c.Title = ""; }), TitleLimit},
    {"Rule6Audience", Changed(ShopDraft, [](Card& c) { c.Audience = "All"; }), BadAudience},
    {"Rule6AudienceNull", Changed(ShopDraft, [](Card& c) { c.Audience.reset(); }), BadAudience},
    {"Rule7ImageUpperCase", Changed(ShopDraft, [](Card& c) { c.Image = std::string(64, 'A') + ".png"; }), BadImage},
    {"Rule7ImageJpeg", Changed(ShopDraft, [](Card& c) { c.Image = std::string(64, 'a') + ".jpeg"; }), BadImage},
    {"Rule7ImageJpg", Changed(ShopDraft, [](Card& c) { c.Image = std::string(64, 'f') + ".jpg"; }), nullptr},
    {"Rule8VisibleFrom", Changed(WishlistDraft, [](Card& c) { c.VisibleFrom = "2026-10-01T00:00:00"; }), BadTime},
    {"Rule8StartsAt", Changed(EventDraft, [](Card& c) { c.StartsAt = "2026-10-21T02:00:00.000Z"; }), BadTime},
    {"Rule8EndsAt", Changed(ShopDraft, [](Card& c) { c.EndsAt = ""; }), BadTime},
    {"Rule9VisibleAtTheEnd", Changed(ShopDraft, [](Card& c) { c.VisibleFrom = c.EndsAt; }), EndFirst},
    {"Rule9StartAtTheEnd", Changed(EventDraft, [](Card& c) { c.StartsAt = c.EndsAt; c.VisibleFrom.reset(); }), EndFirst},
    {"Rule10NoStart", Changed(EventDraft, [](Card& c) { c.StartsAt.reset(); }), EventTimes},
    {"Rule10NoEnd", Changed(EventDraft, [](Card& c) { c.EndsAt.reset(); }), EventTimes},
    {"Rule10VisibleAfterStart", Changed(EventDraft, [](Card& c) { c.VisibleFrom = "2026-10-21T02:00:01Z"; }), EventTimes},
    {"Rule10VisibleAtStart", Changed(EventDraft, [](Card& c) { c.VisibleFrom = c.StartsAt; }), nullptr},
    {"Rule11WishlistStart", Changed(WishlistDraft, [](Card& c) { c.StartsAt = "2026-10-02T00:00:00Z"; }), EventExtras},
    {"Rule11ShopLink", Changed(ShopDraft, [](Card& c) { c.SteamEventUrl = NewsLink(); }), EventExtras},
    {"Rule11WishlistOnlyEnd", Changed(WishlistDraft, [](Card& c) { c.VisibleFrom.reset(); c.EndsAt = "2026-12-01T00:00:00Z"; }), nullptr},
    {"Rule12Link", Changed(EventDraft, [](Card& c) { c.SteamEventUrl = "https://example.com/x"; }), BadLink},
    // Two rules broken: the earlier one speaks.
    {"Rules1And12", Changed(EventDraft, [](Card& c) { c.Id = ""; c.SteamEventUrl = "x"; }), BadId},
    {"Rules5And6", Changed(ShopDraft, [](Card& c) { c.Title = "<b>"; c.Audience = "nadie"; }), TitleLimit},
    {"Rules9And10",
     Changed(EventDraft, [](Card& c) { c.VisibleFrom = "2026-10-21T05:00:00Z"; }), EndFirst},
    {"Rules9And11",
     Changed(WishlistDraft, [](Card& c) { c.StartsAt = "2026-10-02T00:00:00Z"; c.EndsAt = "2026-10-01T00:00:00Z"; }), EndFirst},
    {"Rules10And12", Changed(EventDraft, [](Card& c) { c.EndsAt.reset(); c.SteamEventUrl = "http://x"; }), EventTimes},
    // Text limits count UTF-16 code units.
    {"Title60", Changed(ShopDraft, [](Card& c) { c.Title = std::string(60, 'x'); }), nullptr},
    {"Title61", Changed(ShopDraft, [](Card& c) { c.Title = std::string(61, 'x'); }), TitleLimit},
    {"Title60Han", Changed(ShopDraft, [](Card& c) { c.Title = Repeat("漢", 60); }), nullptr},
    {"Title30Emoji", Changed(ShopDraft, [](Card& c) { c.Title = Repeat("😀", 30); }), nullptr},
    {"Title31Emoji", Changed(ShopDraft, [](Card& c) { c.Title = Repeat("😀", 31); }), TitleLimit},
    {"TitleThreeSpaces", Changed(ShopDraft, [](Card& c) { c.Title = "   "; }), TitleLimit},
    {"TitleLineBreak", Changed(ShopDraft, [](Card& c) { c.Title = "x\ny"; }), TitleLimit},
    {"TitleNextLine", Changed(ShopDraft, [](Card& c) { c.Title = "x\u0085y"; }), TitleLimit},
    {"TitleDelete", Changed(ShopDraft, [](Card& c) { c.Title = "x\x7Fy"; }), TitleLimit},
    {"TitleTag", Changed(ShopDraft, [](Card& c) { c.Title = "<b>"; }), TitleLimit},
    {"TitleGreaterThan", Changed(ShopDraft, [](Card& c) { c.Title = "a > b"; }), TitleLimit},
    {"SubtitleEmpty", Changed(ShopDraft, [](Card& c) { c.Subtitle = ""; }), nullptr},
    {"SubtitleNull", Changed(ShopDraft, [](Card& c) { c.Subtitle.reset(); }),
     "Texto breve: 0 a 100 caracteres, sin etiquetas ni saltos de línea."},
    {"Subtitle101", Changed(ShopDraft, [](Card& c) { c.Subtitle = std::string(101, 's'); }),
     "Texto breve: 0 a 100 caracteres, sin etiquetas ni saltos de línea."},
    {"BadgeTab", Changed(ShopDraft, [](Card& c) { c.Badge = "a\tb"; }),
     "Etiqueta: 0 a 24 caracteres, sin etiquetas ni saltos de línea."},
    {"Badge25", Changed(ShopDraft, [](Card& c) { c.Badge = std::string(25, 'b'); }),
     "Etiqueta: 0 a 24 caracteres, sin etiquetas ni saltos de línea."},
    {"ButtonBlank", Changed(ShopDraft, [](Card& c) { c.ButtonText = " "; }),
     "Texto del botón: 1 a 32 caracteres, sin etiquetas ni saltos de línea."},
    {"BodyLineBreak", Changed(ShopDraft, [](Card& c) { c.Body = "x\ny"; }),
     "Cuerpo: 0 a 240 caracteres, sin etiquetas ni saltos de línea."},
    {"Body240", Changed(ShopDraft, [](Card& c) { c.Body = std::string(240, 'c'); }), nullptr},
    // The title is checked before the body.
    {"TitleBeforeBody", Changed(ShopDraft, [](Card& c) { c.Body = "<i>"; c.Title = "<b>"; }), TitleLimit},
    {"Intro", PromotionCardDraft::Intro, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Cards, CardIssues, ::testing::ValuesIn(IssueCases),
                         [](const ::testing::TestParamInfo<IssueCase>& info) { return std::string(info.param.Name); });

TEST(PromotionCardDraft, AnnouncementLinks)
{
    // Only the link varies, on an event card that is otherwise publishable, so any problem
    // reported comes from the link.
    const auto issueWith = [](const std::string& link) {
        PromotionCardDraft card = EventDraft();
        card.SteamEventUrl = link;
        return card.Issue();
    };
    for (const std::string app : {"4391862", "4618273"})
        for (const std::string& link : {NewsLink(app), CommunityLink(app)}) {
            EXPECT_EQ(issueWith(link), std::nullopt) << link;
            // One trailing slash is accepted; the refused list below shows that two are not.
            EXPECT_EQ(issueWith(link + "/"), std::nullopt) << link;
        }
    const std::string news = NewsLink();
    // Taken from the configured hosts instead of being written out, so the edited links below keep
    // the same host as NewsLink().
    const std::string host = StorefrontHosts::Default().NewsHost;
    const std::vector<std::string> refused = {
        "http" + news.substr(5),
        NewsLink("111"),
        NewsLink("43918620"),
        NewsLink("439186"),
        news + "?q=x",
        "https://" + host + ":443" + news.substr(8 + host.size()),
        "https://x@" + news.substr(8),
        news + "#x",
        "https://store.example.com" + news.substr(8 + host.size()),
        news + "\n",
        news + "//",
        news + " ",
        " " + news,
        "https://" + host + "/news/app/4391862/view/",
    };
    for (const std::string& link : refused) EXPECT_EQ(issueWith(link), std::optional<std::string>(BadLink)) << link;
}

TEST(PromotionCardDraft, RuntimeCarriesEveryMemberButTheFlag)
{
    const HomePromotion runtime = EventDraft().Runtime();
    HomePromotion expected;
    expected.Id = "event-1";
    expected.Title = "Encuentro";
    expected.ButtonText = "VER DETALLES";
    expected.HideOwned = false;
    expected.Audience = "main";
    expected.ActionType = "community-event";
    using namespace std::chrono;
    // The text dates must arrive as UTC time points: the 20th at midnight, then 02:00 and 04:00 on
    // the 21st.
    expected.VisibleFrom = sys_days(2026y / 10 / 20);
    expected.StartsAt = sys_days(2026y / 10 / 21) + 2h;
    expected.EndsAt = sys_days(2026y / 10 / 21) + 4h;
    expected.SteamEventUrl = NewsLink();
    EXPECT_EQ(runtime, expected);

    PromotionCardDraft broken = EventDraft();
    // The same instant as the sample's end, but written with an offset instead of Z. Runtime()
    // must throw rather than convert it or drop the date.
    broken.EndsAt = "2026-10-21T04:00:00+00:00";
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { broken.Runtime(); }), BadTime);
}

TEST(PromotionCardDraft, IntroIsRebuiltAsTheWelcomeCard)
{
    PromotionCardDraft intro = PromotionCardDraft::Intro();
    EXPECT_EQ(intro.Id, "demo-intro");
    EXPECT_EQ(intro.Audience, "demo");
    EXPECT_EQ(intro.ActionType, "wishlist");
    EXPECT_EQ(intro.Image, std::nullopt);
    EXPECT_EQ(intro.Title, "ESTO RECIÉN EMPIEZA");
    // Changes only this copy; the next Intro() call must still give the original title, so the
    // card is not kept as shared state that callers could alter.
    intro.Title = "otro";
    EXPECT_EQ(PromotionCardDraft::Intro().Title, "ESTO RECIÉN EMPIEZA");
}

TEST(PromotionTarget, RecordTextAndEquality)
{
    const PromotionTarget target{"car-1", "Auto", "vehicle", true};
    // The flag is printed as True or False with a capital letter, unlike the lower-case form of
    // C++ streams and JSON.
    EXPECT_EQ(target.ToString(), "PromotionTarget { Id = car-1, Name = Auto, Kind = vehicle, BodyOnly = True }");
    EXPECT_EQ((PromotionTarget{"w", "Rueda", "wheel", false}).ToString(),
              "PromotionTarget { Id = w, Name = Rueda, Kind = wheel, BodyOnly = False }");
    // Differs from the target in BodyOnly alone, so equality has to take that flag into account.
    EXPECT_NE(target, (PromotionTarget{"car-1", "Auto", "vehicle", false}));
}

} // namespace
} // namespace kitmoor

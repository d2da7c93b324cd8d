/*
 * Exercises the promotions editor against synthetic services, from the draft workspace and its
 * date and link rules up to the panel and the HTTP transport. Run plays one long scenario in which
 * editors share a stored draft, then starts the announcement, navigation and transport checks,
 * which build fixtures of their own. Within a scenario the steps depend on each other: expected
 * revisions, request counts and card positions are the result of what ran before, so inserting or
 * moving a save or publication changes later expectations. A pass line is reported only after the
 * checks ahead of it have held.
 */
#include "editor/checks/PromotionTests.h"

#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteRun.h"
#include "editor/promotions/HomePromotionsPanel.h"
#include "editor/promotions/PromotionFixture.h"
#include "editor/promotions/PromotionTime.h"
#include "editor/promotions/PromotionTransport.h"
#include "editor/promotions/PromotionWorkspace.h"
#include "framework/input/GamePadState.h"
#include "framework/input/KeyboardState.h"
#include "framework/input/MouseState.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "services/fake/PromotionHttpFixture.h"
#include "services/promotions/DateTimeText.h"
#include "services/promotions/HomePromotionDocument.h"
#include "services/promotions/StorefrontHosts.h"
#include "shared/render/MenuInputReader.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor {

namespace {

using namespace std::chrono_literals;
using Card = PromotionCardDraft;
using C = PromotionControls;

constexpr SuiteCheck<IoError> Check{""};

constexpr std::string_view V2Pass =
    "PROMOTIONS_V2_PASS: types, schedules/DST/UTC, URLs, demo fallback, audience/order, legacy upgrade, restoration, "
    "unknown-field protection and conflicts; synthetic only.";
constexpr std::string_view HttpPass =
    "PROMOTION_HTTP_PASS: shared helpers, authenticated image transfer, save/publish CAS, role denial and no catalog "
    "publication endpoints; fake HTTP only.";
constexpr std::string_view Pass =
    "PROMOTIONS_PASS: contract, CRUD/order, disabled cards, images, shared CAS conflicts, recovery/history, isolated "
    "publication, lost-response UUID, limits, account isolation, keyboard and gamepad navigation. Synthetic services "
    "only.";

// Two calls with the same transport give two independent editors of one stored draft, which is how
// the conflict checks get a stale side.
std::shared_ptr<PromotionWorkspace> Loaded(const std::shared_ptr<IPromotionTransport>& transport)
{
    auto workspace = std::make_shared<PromotionWorkspace>(transport);
    workspace->Load();
    return workspace;
}

template <class Change> void EditCard(PromotionWorkspace& workspace, std::size_t index, Change change)
{
    // Works on a copy and hands the whole card back through Edit, so the change goes the way an
    // editor's change does; a bad index throws from at().
    Card card = workspace.Cards().at(index);
    change(card);
    workspace.Edit(index, card);
}

std::string Json(const JsonNode& node) { return JsonWriter::Compact(&node); }

// The sequence operations the checks lean on, failing as an empty or crowded sequence does.
const Card& First(const std::vector<Card>& cards)
{
    if (cards.empty()) throw InvalidOperationError("Sequence contains no elements");
    return cards.front();
}

const Card& Single(const std::vector<Card>& cards)
{
    // Only the crowded case is tested here; an empty sequence falls through to First and fails
    // with its message.
    if (cards.size() > 1) throw InvalidOperationError("Sequence contains more than one element");
    return First(cards);
}

bool HasEvent(const std::vector<Card>& cards)
{
    return std::any_of(cards.begin(), cards.end(), [](const Card& card) { return card.ActionType == Card::CommunityEvent; });
}

std::vector<std::uint8_t> WidePng()
{
    // Copies the shared PNG and overwrites bytes 16 to 19, the big-endian width that follows the
    // signature and the header chunk's length and type. 0x00000801 is 2049 pixels; the height
    // stays 1.
    std::vector<std::uint8_t> bytes = ParticleModelTests::Png();
    bytes[16] = 0;
    bytes[17] = 0;
    bytes[18] = 0x08;
    bytes[19] = 0x01;
    return bytes;
}

// Drives a panel as the host does, one frame per press and a frame with nothing held after it.
class PanelDriver {
public:
    explicit PanelDriver(HomePromotionsPanel& panel) : panel_(panel) {}

    void Key(Keys key) { Frame(KeyboardState{key}, GamePadState()); }
    void Pad(Buttons button) { Frame(KeyboardState(), GamePadState(Vector2(), Vector2(), 0, 0, {button})); }

    void Type(std::string_view text)
    {
        // The panel takes UTF-16 units, so a character outside the basic plane arrives as two
        // calls.
        for (char16_t unit : Text::ToUtf16(text)) panel_.Text(unit);
    }

    // Types into the open field and applies it.
    void Enter(int field, std::string_view text)
    {
        // If the panel refuses the value, it stays in the text view after Apply; the bad-link
        // check relies on that.
        panel_.Activate(field);
        Type(text);
        panel_.Activate(C::Apply);
    }

    // The background operation a control started, collected.
    void Finish()
    {
        // A steady clock keeps the 30 seconds independent of changes to the system time, and the
        // limit turns a stuck task into a failure instead of a hang.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (panel_.Busy()) {
            if (std::chrono::steady_clock::now() > deadline) throw IoError("panel task never finished");
            std::this_thread::sleep_for(1ms);
            panel_.Poll();
        }
    }

private:
    void Frame(const KeyboardState& keyboard, const GamePadState& pad)
    {
        panel_.Update(reader_.Read(keyboard, pad, MouseState(), 1280, 800, panel_.Typing()));
        // The result is dropped, so the panel doesn't see this frame. It leaves the reader with
        // nothing held, which lets the same key or button count as a new press in the next frame.
        // Typing is asked again because the update may have opened or closed a field.
        reader_.Read(KeyboardState(), GamePadState(), MouseState(), 1280, 800, panel_.Typing());
    }

    // Held by reference, so the panel must outlive its driver.
    HomePromotionsPanel& panel_;
    MenuInputReader reader_;
};

HomePromotionsPanel Panel(const std::shared_ptr<PromotionWorkspace>& workspace, std::vector<PromotionTarget> targets)
{
    // The path callback yields no file and the byte callback does nothing, so pictures enter these
    // checks through the workspace's Import, not through the panel.
    return HomePromotionsPanel(
        workspace, std::move(targets), [] { return std::optional<std::filesystem::path>(); },
        [](std::span<const std::uint8_t>) {});
}

// The hosts come from the storefront defaults, so the links built here follow the configured hosts
// instead of repeating them.
std::string News(std::string_view rest) { return "https://" + StorefrontHosts::Default().NewsHost + std::string(rest); }
std::string Community(std::string_view rest)
{
    return "https://" + StorefrontHosts::Default().CommunityHost + std::string(rest);
}

// Dereferences the parse result directly, so the text must be a valid UTC time.
std::chrono::system_clock::time_point Utc(std::string_view text) { return *DateTimeText::ParseUtc(text); }

} // namespace

void PromotionTests::Reject(const std::function<void()>& operation)
{
    static constexpr SuiteReject<IoError, IoError, InvalidDataError, HttpRequestError> Refused{"Expected rejection"};
    Refused(operation);
}

int PromotionTests::Run()
{
    return Run([] { return std::make_shared<PromotionFixture>(); });
}

// The factory must return a fresh fixture on each call: the checks compare upload, save and
// publication counts with exact numbers that start from zero.
int PromotionTests::Run(const FixtureFactory& make)
{
    return SuiteRun::Catching([&] {
        const std::vector<std::uint8_t>& png = ParticleModelTests::Png();

        // 1–4: editing, order and deletion by position.
        const std::shared_ptr<PromotionFixture> f1 = make();
        const auto w1 = Loaded(f1);
        w1->Create("local-car", "Auto de prueba");
        EditCard(*w1, 0, [](Card& card) {
            card.Subtitle = "Un auto y su kit";
            card.Badge = "NUEVO";
            card.Audience = "demo";
        });
        // A copy of the card as it stands now, enabled, for the demo audience and without a
        // picture. Later steps derive faulty and disabled cards from it after the workspace has
        // moved on.
        const Card sample = w1->Cards()[0];
        w1->Duplicate(0);
        Check(w1->Cards()[0].Id != w1->Cards()[1].Id, "duplicate identity");
        EditCard(*w1, 1, [](Card& card) {
            card.Enabled = false;
            card.Audience = "main";
        });
        // The disabled duplicate goes from position 1 to 0 and back again, so the deletion at 1
        // removes it and leaves the enabled original.
        w1->Move(1, -1);
        Check(!w1->Cards()[0].Enabled, "order");
        w1->Move(0, 1);
        w1->Delete(1);
        Check(w1->Cards().size() == 1, "delete");

        // 5–7: a picture travels with the save, not with a publication.
        const std::string image = w1->Import(png, ".png");
        EditCard(*w1, 0, [&](Card& card) { card.Image = image; });
        // The draft has unsaved edits here, so publishing must be refused. The counts checked
        // after the save also prove that this attempt published nothing.
        Reject([&] { w1->Publish(); });
        w1->Save();
        Check(f1->Uploads == 1 && f1->Saves == 1 && f1->PublishedRevision == 0, "save published or failed image transfer");
        // Loaded before the next edits on purpose: this editor now holds the revision that the
        // first one is about to replace.
        const auto w2 = Loaded(f1);
        Check(w2->Cards()[0] == w1->Cards()[0] && w2->ImageCache().contains(image), "roundtrip");

        // 8–10: two editors of one shared draft.
        EditCard(*w1, 0, [](Card& card) { card.Title = "Edición A"; });
        w1->Save();
        EditCard(*w2, 0, [](Card& card) { card.Title = "Edición B"; });
        Reject([&] { w2->Save(); });
        Check(w2->Conflict() && w2->Cards()[0].Title == "Edición B", "conflict lost edits");
        // True keeps the local edits and takes over the stored revision. The draft therefore stays
        // dirty, and the next save is accepted with the second editor's title. False, used further
        // down, takes the stored copy instead.
        w2->Resolve(true);
        Check(w2->Revision() == f1->DraftRevision && w2->Dirty(), "conflict rebase");
        w2->Save();
        // Without this reload the first editor would still hold the older revision, and its next
        // save would end in a conflict.
        w1->Load();
        Check(w1->Cards()[0].Title == "Edición B", "resolved save");

        // 11–13: offline saves and a publication whose answer was lost.
        f1->Offline = true;
        EditCard(*w1, 0, [](Card& card) { card.Badge = "OFERTA"; });
        Reject([&] { w1->Save(); });
        // A connection failure must stay distinct from a conflict: the edits remain unsaved,
        // nothing needs resolving, and the same save goes through once the fixture is online
        // again.
        Check(w1->Dirty() && !w1->Conflict(), "offline edits");
        f1->Offline = false;
        w1->Save();
        // The flag costs a single answer, as the second attempt succeeds without clearing it.
        f1->LoseResponse = true;
        Reject([&] { w1->Publish(); });
        Check(w1->UncertainPublication(), "lost request not retained");
        w1->Publish();
        // The fixture received two requests but counts one publication. That works because the
        // workspace keeps the identity of the unanswered request and sends it again; a new
        // identity could publish the same draft twice.
        Check(f1->Requests.size() == 2 && f1->Requests[0] == f1->Requests[1] && f1->PublishedRevision == 1 &&
                  !w1->UncertainPublication(),
              "idempotent retry");

        // 14–16: history and restore.
        EditCard(*w1, 0, [](Card& card) {
            card.Enabled = false;
            card.Title = "Oculta";
        });
        w1->Save();
        w1->Publish();
        w1->FetchHistory();
        const std::int64_t revision = w1->Revision();
        // back() on an empty vector is undefined, so an empty history is turned into an ordinary
        // failure first.
        if (w1->History().empty()) throw InvalidOperationError("Sequence contains no elements");
        w1->Restore(*w1->History().back());
        // Restoring changes only the local draft: the content comes from the earlier publication,
        // where the card was still enabled, while the revision stays the current one. The save
        // that follows therefore counts on by exactly one.
        Check(w1->Revision() == revision && w1->Dirty() && f1->PublishedRevision == 2 && w1->Cards()[0].Enabled,
              "history used old draft revision or published");
        w1->Save();
        Check(w1->Revision() == revision + 1, "restore CAS");

        // 17–19: a publication from a stale draft, and the edition set aside by the remote copy.
        const auto w3 = Loaded(f1);
        EditCard(*w1, 0, [](Card& card) { card.Title = "Otro cambio"; });
        w1->Save();
        Reject([&] { w3->Publish(); });
        // A refusal for a stale revision is a definite answer, so it must not be recorded as an
        // uncertain publication the way a lost response is.
        Check(!w3->UncertainPublication() && w3->Conflict(), "publication conflict");
        w3->Resolve(false);
        Check(w3->Cards()[0].Title == "Otro cambio", "remote resolution");
        // Taking the stored copy sets the local edition aside rather than dropping it, and Recover
        // brings it back.
        w3->Recover();
        Check(w3->Cards()[0].Title != "Otro cambio", "local recovery");

        // 20–22: pictures and text limits.
        f1->MissingImages = true;
        const auto w4 = Loaded(f1);
        Check(w4->Loaded() && !w4->ImageNotice().empty(), "missing image blocked draft");
        f1->MissingImages = false;
        // 2,097,153 is 2 × 1,048,576 + 1, one byte more than 2 MiB. The next two calls are refused
        // for the extension and for the width of 2049 pixels.
        Reject([&] { w1->Import(std::vector<std::uint8_t>(2097153, 0), ".png"); });
        Reject([&] { w1->Import(png, ".gif"); });
        Reject([&] { w1->Import(WidePng(), ".png"); });
        // Six copies of a valid card with one fault each: empty title, title of 61 characters,
        // line break, angle brackets, empty button text and unknown audience. Since the rest of
        // each card is valid, every rule has to catch its own case.
        std::vector<Card> faulty(6, sample);
        faulty[0].Title = "";
        faulty[1].Title = std::string(61, 'a');
        faulty[2].Subtitle = "x\ny";
        faulty[3].Badge = "<b>";
        faulty[4].ButtonText = "";
        faulty[5].Audience = "other";
        Check(std::all_of(faulty.begin(), faulty.end(), [](const Card& card) { return card.Issue().has_value(); }),
              "invalid text accepted");

        // 23–24: disabled cards stay in the draft and never reach the game.
        Card disabled = sample;
        disabled.Enabled = false;
        JsonPtr document = JsonNode::Object();
        document->Set("schema", HomePromotionDocument::Schema);
        document->Set("cards", JsonNode::Array()).Get("cards")->Push(disabled.Json());
        // The editor's reader has to keep a disabled card so that it can be enabled again, while
        // the game's parser drops it from the same document.
        Check(PromotionWorkspace::Read(*document, true).size() == 1, "disabled card discarded");
        JsonPtr row = JsonNode::Object();
        row->Set("revision", std::int64_t{1});
        row->Set("document", document->Clone());
        Check(HomePromotionDocument::Parse(row.get()).Cards.empty(), "runtime disabled contract");

        // 25–28: the card limit and the account of the transport.
        while (w1->Cards().size() < PromotionWorkspace::MaxCards) {
            const std::string n = std::to_string(w1->Cards().size());
            w1->Create("article-" + n, "Tarjeta " + n);
        }
        Reject([&] { w1->Duplicate(0); });
        Check(w1->Cards().size() == PromotionWorkspace::MaxCards, "max cards changed state");
        // The workspace was loaded under the earlier account, so after the switch both directions
        // must be refused. Later checks need a new fixture because of this.
        f1->SetAccount("other-account");
        Reject([&] { w1->Save(); });
        Reject([&] { w1->Load(); });
        Check(f1->PublishedRevision == 2, "unexpected publication");

        // 29: a picture of an edition set aside is uploaded once the edition comes back.
        const std::shared_ptr<PromotionFixture> f2 = make();
        const auto w5 = Loaded(f2);
        w5->Create("article-recovery", "Recuperable");
        w5->Save();
        const std::string pending = w5->Import(png, ".png");
        EditCard(*w5, 0, [&](Card& card) { card.Image = pending; });
        w5->Load();
        // This save runs while no card refers to the imported picture. If it discarded the waiting
        // bytes, the save after Recover would have nothing to upload for the card that returns.
        w5->Save();
        w5->Recover();
        w5->Save();
        Check(f2->Images.contains(pending), "recovered pending image was never uploaded");

        // These build their own fixtures instead of calling the factory, and they run first so
        // that the pass line below also vouches for them.
        Announcements();
        Navigation();
        PromotionTransportContract();
        SuiteRun::Pass(Pass);
        return 0;
    });
}

void PromotionTests::Announcements()
{
    // Measures one unit per character, so the widths below are plain character counts: "uno dos"
    // has exactly 7 and still fits, and the 11 unbroken letters split into 4, 4 and 3.
    const auto characters = [](std::string_view text) { return static_cast<float>(Text::Length(text)); };
    Check(HomePromotionsPanel::WrapLines("uno dos tres", 7, characters) == std::vector<std::string>{"uno dos", "tres"},
          "body word wrapping");
    Check(HomePromotionsPanel::WrapLines("abcdefghijk", 4, characters) ==
              std::vector<std::string>{"abcd", "efgh", "ijk"},
          "body unbroken word wrapping");

    const TimeZone cordoba = TimeZone::Find("America/Argentina/Cordoba");
    const TimeZone madrid = TimeZone::Find("Europe/Madrid");
    // Córdoba is three hours behind UTC, so 23:00 on the 20th is 02:00 on the 21st; the next check
    // goes the other way.
    Check(PromotionTime::ToUtc("2026-10-20 23:00:00", cordoba) == "2026-10-21T02:00:00Z", "zone date rollover");
    Check(PromotionTime::Local("2026-10-21T02:00:00Z", cordoba) == "2026-10-20 23:00:00", "zone UTC roundtrip");
    // An impossible day, an impossible hour, missing seconds, and the UTC form where a local time
    // is expected.
    for (std::string_view local : {"2026-02-30 12:00:00", "2026-10-21 25:00:00", "2026-10-21 12:00", "2026-10-21T12:00:00Z"})
        Reject([&] { PromotionTime::ToUtc(local, cordoba); });
    // Madrid skips 02:30 on 29 March, when clocks go from 02:00 to 03:00, and has it twice on 25
    // October, when they go back. Neither names one instant, so both are refused rather than
    // guessed.
    for (std::string_view local : {"2026-03-29 02:30:00", "2026-10-25 02:30:00"})
        Reject([&] { PromotionTime::ToUtc(local, madrid); });
    // The first two are valid ISO times for the same instant, yet only whole seconds with a
    // closing Z are accepted. The stored form thus has a single spelling.
    for (std::string_view utc : {"2026-10-21T02:00:00+00:00", "2026-10-21T02:00:00.000Z", "2026-02-30T02:00:00Z",
                                 "2026-10-21T24:00:00Z"})
        Reject([&] { PromotionTime::Parse(std::string(utc)); });
    Check(!PromotionTime::ToUtc("", cordoba), "optional date");

    const auto t0 = Utc("2026-10-21T02:00:00Z");
    Card shop;
    shop.Id = "shop";
    shop.ItemId = "local-car";
    shop.Title = "Auto";
    shop.Subtitle = "";
    shop.Badge = "";
    shop.ButtonText = "VER EN TIENDA";
    shop.Enabled = true;
    shop.HideOwned = true;
    shop.Audience = "all";
    shop.ActionType = std::string(Card::ShopItem);
    const Card info = shop.AsType(Card::Wishlist);
    const JsonPtr infoJson = info.Json();
    // The action may be absent, hence the null test in the check. The item id must be missing from
    // the written JSON altogether, both on the card and inside its action, not merely be empty.
    const JsonNode* infoAction = infoJson->Get("action");
    Check(info.ItemId.empty() && !info.HideOwned && !info.Issue() && !infoJson->Get("itemId") &&
              !(infoAction && infoAction->Get("itemId")),
          "shop to info residuals");

    // The event is visible from the 20th and runs from 02:00 to 04:00 UTC on the 21st, so t0 is
    // exactly its start.
    Card event = info.AsType(Card::CommunityEvent);
    event.VisibleFrom = "2026-10-20T00:00:00Z";
    event.StartsAt = "2026-10-21T02:00:00Z";
    event.EndsAt = "2026-10-21T04:00:00Z";
    event.SteamEventUrl = News("/news/app/4391862/view/123");
    event.Body = "Encuentro de prueba, sin publicación real.";
    Check(!event.Issue() && event.Runtime().Live(t0), "valid event");
    // In Córdoba the event lasts from 23:00 on the 20th to 01:00 on the 21st, so the text has to
    // name the second day.
    Check(event.Runtime().LocalSchedule(cordoba).find("21/10") != std::string::npos,
          "cross midnight schedule missing end date");
    for (std::string_view type : {Card::Wishlist, Card::ShopItem}) {
        const Card switched = event.AsType(type);
        Check(!switched.StartsAt && !switched.EndsAt && !switched.VisibleFrom && !switched.SteamEventUrl &&
                  switched.ItemId.empty(),
              "event fields survived type change");
    }

    // The four events end when they start, become visible only at their end, lack a start, or lack
    // an end. The four informational cards carry what doesn't belong to them, an ownership flag,
    // an item id or a start time, or a body of 241 characters.
    std::vector<Card> faulty(4, event);
    faulty[0].EndsAt = faulty[0].StartsAt;
    faulty[1].VisibleFrom = faulty[1].EndsAt;
    faulty[2].StartsAt.reset();
    faulty[3].EndsAt.reset();
    faulty.insert(faulty.end(), 4, info);
    faulty[4].HideOwned = true;
    faulty[5].ItemId = "car";
    faulty[6].StartsAt = event.StartsAt;
    faulty[7].Body = std::string(241, 'x');
    Check(std::all_of(faulty.begin(), faulty.end(), [](const Card& card) { return card.Issue().has_value(); }),
          "invalid announcement accepted");

    const auto withLink = [&](std::string link) {
        Card copy = event;
        copy.SteamEventUrl = std::move(link);
        return copy;
    };
    // Both app ids and both hosts are accepted, with or without a closing slash.
    for (const std::string& link :
         {News("/news/app/4391862/view/123/"), News("/news/app/4618273/view/1"),
          Community("/games/4391862/announcements/detail/1"), Community("/games/4618273/announcements/detail/1/")})
        Check(!withLink(link).Issue(), "allowlisted URL");
    const std::string& news = StorefrontHosts::Default().NewsHost;
    // Each link breaks the accepted form in one way: plain http, another app id, a query, an
    // explicit port, user information, a fragment, a foreign host and a trailing line break.
    for (const std::string& link :
         {"http://" + news + "/news/app/4391862/view/1", News("/news/app/111/view/1"),
          News("/news/app/4391862/view/1?q=x"), "https://" + news + ":443/news/app/4391862/view/1",
          "https://x@" + news + "/news/app/4391862/view/1", News("/news/app/4391862/view/1#x"),
          std::string("https://example.com/"), News("/news/app/4391862/view/1\n")})
        Check(withLink(link).Issue().has_value(), "bad URL accepted");

    // 16–27: the home preview.
    auto f1 = std::make_shared<PromotionFixture>();
    const auto w1 = Loaded(f1);
    // Previews for the demo audience with the item simulated as owned. The workspace is captured
    // by reference, so each call reflects the edits made since the last one.
    const auto demoAt = [&](std::chrono::system_clock::time_point now) {
        return PromotionTime::Preview(*w1, "demo", true, now);
    };
    const auto demo = [&] { return demoAt(t0); };
    Check(Single(demo()) == Card::Intro(), "default fallback");
    Check(PromotionTime::Preview(*w1, "main", false, t0).empty(), "main fallback leak");
    Card demoInfo = info;
    demoInfo.Audience = "demo";
    w1->Add(demoInfo);
    w1->Add(event);
    w1->Add(shop);
    {
        const std::vector<Card> shown = demo();
        // Two of the three cards remain: the demo's own wishlist card replaces the built-in one,
        // the event follows, and the shop card is hidden because it hides owned items. For the
        // main audience without ownership the event and the shop card remain.
        Check(shown.size() == 2 && shown[0].Id == w1->Cards()[0].Id && shown[1].Id == w1->Cards()[1].Id,
              "editorial replacement/order/ownership");
    }
    Check(PromotionTime::Preview(*w1, "main", false, t0).size() == 2, "audience filtering");
    EditCard(*w1, 0, [](Card& card) { card.Enabled = false; });
    Check(First(demo()) == Card::Intro(), "disabled wishlist suppresses fallback");
    EditCard(*w1, 0, [](Card& card) {
        card.Enabled = true;
        card.VisibleFrom = "2026-10-22T00:00:00Z";
    });
    Check(First(demo()) == Card::Intro(), "future wishlist suppresses fallback");
    // The end equals t0 and the card already counts as expired, so an end time is exclusive. As
    // with the disabled and the future card, one that isn't shown must not hold back the built-in
    // introduction.
    EditCard(*w1, 0, [](Card& card) {
        card.VisibleFrom.reset();
        card.EndsAt = "2026-10-21T02:00:00Z";
    });
    Check(First(demo()) == Card::Intro(), "expired wishlist suppresses fallback");
    w1->SetDemoIntro(false);
    Check(Single(demo()).ActionType == Card::CommunityEvent, "fallback switch");
    // The start is inclusive and the end exclusive: one second before 02:00 is still ahead, 02:00
    // is running, and t0 + 2h, exactly 04:00, is over.
    Check(PromotionTime::State(event, t0 - 1s).starts_with("PREVIO") &&
              PromotionTime::State(event, t0).starts_with("EN CURSO") &&
              PromotionTime::State(event, t0 + 2h).starts_with("FINALIZADO"),
          "event boundaries");
    Check(!HasEvent(demoAt(t0 + 2h)), "ended event visible");

    // 28–33: the second version through save, the game's reader, conflicts, restore and publication.
    w1->Duplicate(1);
    w1->Move(2, -1);
    // Taken before saving, then compared as compact JSON text with what a second editor loads, so
    // a lost field or a changed card order shows up.
    const JsonPtr snapshot = w1->Document();
    w1->Save();
    w1->Publish();
    w1->FetchHistory();
    const auto w2 = Loaded(f1);
    Check(Json(*w2->Document()) == Json(*snapshot) && !w2->DemoIntro(), "v2 roundtrip");
    {
        JsonPtr row = JsonNode::Object();
        row->Set("revision", std::int64_t{1});
        row->Set("document", w2->Document());
        const HomePromotionDocument game = HomePromotionDocument::Parse(row.get());
        const bool bodyKept = std::any_of(game.Cards.begin(), game.Cards.end(), [&](const HomePromotion& card) {
            return card.IsEvent() && card.Body == event.Body;
        });
        // All cards of this draft are enabled, so the game's parser must return as many as the
        // editor holds.
        Check(game.Cards.size() == w2->Cards().size() && !game.DemoIntro && bodyKept, "shared model compatibility");
    }
    // The first editor changes a document-wide switch and a card text that the second one also
    // holds. Keeping the local side has to preserve both, not only the card fields.
    w1->SetDemoIntro(true);
    EditCard(*w1, 1, [](Card& card) { card.Body = "A cambió el cuerpo"; });
    w1->Save();
    EditCard(*w2, 1, [](Card& card) { card.Body = "B cambió el cuerpo"; });
    Reject([&] { w2->Save(); });
    w2->Resolve(true);
    Check(!w2->DemoIntro() && w2->Cards()[1].Body == "B cambió el cuerpo", "conflict discarded global or new fields");
    w2->Save();
    // The only history entry so far is the publication of the snapshot, so the draft must match
    // that text again while keeping the current revision.
    w2->Restore(*w1->History().at(0));
    Check(Json(*w2->Document()) == Json(*snapshot) && w2->Revision() == f1->DraftRevision,
          "restore v2 preservation/CAS");
    w2->Save();
    w2->Publish();
    Check(f1->PublishedRevision == 2, "restore publication revision");

    // 34–36: first-version documents are upgraded, never published as they are.
    JsonPtr legacy = JsonNode::Object();
    legacy->Set("schema", HomePromotionDocument::SchemaV1);
    legacy->Set("cards", JsonNode::Array()).Get("cards")->Push(shop.Json());
    auto f2 = std::make_shared<PromotionFixture>();
    f2->CurrentDocument = legacy->Clone();
    const auto w3 = Loaded(f2);
    // Loading already converts the document in memory, so the draft is dirty without any edit and
    // publication is refused until a save has stored the new schema.
    Check(w3->Dirty() && w3->Upgraded() && w3->DemoIntro(), "legacy upgrade state");
    Reject([&] { w3->Publish(); });
    w3->Save();
    Check(f2->CurrentDocument->Get("schema")->GetString() == HomePromotionDocument::Schema && !w3->Dirty(),
          "legacy save not v2");
    JsonPtr legacyEntry = JsonNode::Object();
    legacyEntry->Set("document", legacy->Clone());
    w2->Restore(*legacyEntry);
    // The draft had the introduction switched off before this restore, so finding it on shows that
    // the value came from the upgrade of the old entry.
    Check(w2->DemoIntro() && w2->Document()->Get("schema")->GetString() == HomePromotionDocument::Schema &&
              w2->Cards().at(0) == shop,
          "legacy restore");

    // 37–40: what a newer editor wrote is refused whole.
    w2->Save();
    const auto entryOf = [](JsonPtr document) {
        JsonPtr entry = JsonNode::Object();
        entry->Set("document", std::move(document));
        return entry;
    };
    // Places the unknown field in the document, then in the first card, then in that card's
    // action. Each must be refused with the draft left as it was, since accepting it could
    // silently lose data on the next save.
    for (int place = 0; place < 3; ++place) {
        JsonPtr changed = w2->Document();
        JsonNode* target = changed.get();
        if (place >= 1) target = target->Get("cards")->At(0);
        if (place == 2) target = target->Get("action");
        target->Set("futureField", JsonNode::Boolean(true));
        const std::string before = Json(*w2->Document());
        const JsonPtr entry = entryOf(std::move(changed));
        Reject([&] { w2->Restore(*entry); });
        Check(Json(*w2->Document()) == before, "unsupported restore changed draft");
    }
    {
        JsonPtr changed = w2->Document();
        changed->Get("cards")->At(0)->Get("action")->Set("type", "future-action");
        Reject([&] { PromotionWorkspace::Read(*changed, true); });
    }
    {
        JsonPtr changed = w2->Document();
        JsonPtr cards = JsonNode::Array();
        // Takes three bytes in UTF-8, so sizes in bytes outrun the character counts. A card below
        // has 240 + 100 + 60 + 24 + 32 = 456 characters, or 1,368 bytes, and twenty make 27,360
        // before ids and keys. The document must be refused although a 60-character title and a
        // 240-character body stay under the lengths rejected earlier.
        const std::string han = Text::ToUtf8(u"\u6F22");
        const auto repeat = [&](int n) {
            std::string text;
            for (int i = 0; i < n; ++i) text += han;
            return text;
        };
        for (int i = 0; i < 20; ++i) {
            Card copy = shop;
            copy.Id = "card-" + std::to_string(i);
            copy.Body = repeat(240);
            copy.Subtitle = repeat(100);
            copy.Title = repeat(60);
            copy.Badge = repeat(24);
            copy.ButtonText = repeat(32);
            cards->Push(copy.Json());
        }
        changed->Set("cards", std::move(cards));
        Reject([&] { PromotionWorkspace::Read(*changed, true); });
    }
    {
        JsonPtr changed = w2->Document();
        changed->Set("demoIntro", "yes");
        Reject([&] { PromotionWorkspace::Read(*changed, true); });
    }

    // 41–43: an incomplete edition set aside comes back whole; a lost answer keeps its request id.
    Card unstarted = event;
    unstarted.StartsAt.reset();
    w2->Add(unstarted);
    const std::string kept = Json(*w2->Document());
    w2->Load();
    w2->Recover();
    Check(Json(*w2->Document()) == kept, "incomplete recovery");
    // The unfinished card has to go before the save, which is expected to succeed.
    w2->Delete(w2->Cards().size() - 1);
    w2->Save();
    f1->LoseResponse = true;
    Reject([&] { w2->Publish(); });
    w2->Publish();
    const auto& requests = f1->Requests;
    // Only the last two requests are compared, as this fixture already holds those of the earlier
    // publications.
    Check(requests.size() >= 2 && requests[requests.size() - 1] == requests[requests.size() - 2], "v2 retry UUID");

    AnnouncementNavigation();
    SuiteRun::Pass(V2Pass);
}

void PromotionTests::AnnouncementNavigation()
{
    const auto fixture = std::make_shared<PromotionFixture>();
    const auto workspace = Loaded(fixture);
    // No targets are offered, so creating a card here can't depend on the catalog.
    HomePromotionsPanel panel = Panel(workspace, {});
    PanelDriver drive(panel);
    // Looks the card up on each call, so a check sees the state after the latest edit and fails
    // with an exception if no card exists.
    const auto card = [&]() -> const Card& { return workspace->Cards().at(0); };

    drive.Pad(Buttons::A);
    Check(panel.View() == "type", "controller type selector");
    // The first entry of the selector leads to the item picker, as Navigation shows; one step down
    // is the informational card.
    drive.Pad(Buttons::DPadDown);
    drive.Pad(Buttons::A);
    Check(workspace->Cards().size() == 1 && card().ActionType == Card::Wishlist,
          "controller informational creation without catalog");
    drive.Enter(C::Body, "Cuerpo informativo");
    Check(card().Body == "Cuerpo informativo", "body input");
    panel.Activate(C::Type);
    panel.Activate(C::TypeEvent);
    panel.Activate(C::Schedule);
    Check(panel.View() == "schedule", "schedule open");
    // The zone goes in before the times because they are converted with it: 23:00 in Córdoba is
    // stored as 02:00 UTC on the next day.
    drive.Enter(C::Zone, "America/Argentina/Cordoba");
    drive.Enter(C::StartsAt, "2026-10-20 23:00:00");
    drive.Enter(C::EndsAt, "2026-10-21 01:00:00");
    Check(panel.View() == "schedule" && card().StartsAt == "2026-10-21T02:00:00Z", "schedule input conversion");
    drive.Enter(C::EventLink, "https://example.com/news/app/4391862/view/1");
    // A refused link keeps the text view open and leaves the card untouched. One press of B then
    // returns to the schedule, and a second one leaves it.
    Check(panel.View() == "text" && !card().SteamEventUrl, "UI accepted bad URL");
    drive.Pad(Buttons::B);
    Check(panel.View() == "schedule", "text cancel lost schedule");
    drive.Pad(Buttons::B);
    panel.Activate(C::SaveDraft);
    drive.Finish();
    Check(fixture->Saves == 1 && fixture->PublishedRevision == 0, "event save");

    const auto preview = [&] {
        return PromotionTime::Preview(*workspace, panel.PreviewAudience(), panel.SimulateOwned(), panel.PreviewNow());
    };
    panel.Activate(C::Preview);
    // The preview time is local too: midnight in Córdoba is 03:00 UTC, inside the event, and 01:00
    // is 04:00 UTC, its exclusive end.
    drive.Enter(C::PreviewTime, "2026-10-21 00:00:00");
    Check(HasEvent(preview()), "preview event");
    drive.Enter(C::PreviewTime, "2026-10-21 01:00:00");
    Check(!HasEvent(preview()), "preview end");
    drive.Pad(Buttons::B);
    panel.Activate(C::Type);
    panel.Activate(C::TypeWishlist);
    Check(!card().StartsAt && !card().EndsAt, "UI type residual fields");
    panel.Activate(C::Type);
    panel.Activate(C::TypeTemplate);
    // The template would overwrite the card, so the panel asks first; the text changes only after
    // Apply.
    Check(fixture->PublishedRevision == 0 && panel.View() == "confirm", "template auto publishes");
    panel.Activate(C::Apply);
    Check(card().Body == Card::Intro().Body, "optional approved template");
}

void PromotionTests::Navigation()
{
    const auto fixture = std::make_shared<PromotionFixture>();
    const auto workspace = Loaded(fixture);
    std::vector<PromotionTarget> targets;
    for (int n = 0; n < 14; ++n)
        targets.push_back({"article-" + std::to_string(n), "Artículo " + std::to_string(n), "wheel", false});
    HomePromotionsPanel panel = Panel(workspace, targets);
    PanelDriver drive(panel);

    drive.Key(Keys::Enter);
    Check(panel.View() == "type", "type selector keyboard");
    drive.Pad(Buttons::A);
    Check(panel.View() == "items" && panel.Focus() == C::Search, "keyboard open item picker");
    // Text and key presses reach the panel separately. With the search field active the S key must
    // not move the focus, although the Tab character, which comes in as text, does.
    panel.Text(U'1');
    Check(panel.Typing(), "search focus");
    drive.Key(Keys::S);
    Check(panel.Focus() == C::Search, "typing S navigated");
    panel.Text(U'\t');
    Check(panel.Focus() == C::ItemRow, "Tab picker focus");
    drive.Pad(Buttons::A);
    Check(workspace->Cards().size() == 1, "gamepad item select");
    panel.Activate(C::Title);
    panel.Text(U'W');
    drive.Key(Keys::W);
    Check(panel.View() == "text" && panel.Focus() == C::Apply, "typing W navigated");
    drive.Key(Keys::Enter);
    // Exactly "W": the key press that followed the typed letter neither added anything nor moved
    // the focus away from Apply.
    Check(workspace->Cards()[0].Title == "W", "text apply");
    panel.Activate(C::Delete);
    drive.Pad(Buttons::B);
    Check(workspace->Cards().size() == 1, "cancel delete");
    panel.Activate(C::Duplicate);
    Check(workspace->Cards().size() == 2, "duplicate UI");
    panel.Activate(C::MoveUp);
    // The duplicate was selected at position 1, and the selection has to follow the card to 0.
    Check(panel.Selection() == 0, "move UI");
    panel.Activate(C::SaveDraft);
    drive.Finish();
    Check(!workspace->Dirty() && fixture->PublishedRevision == 0, "UI save published");
    panel.Activate(C::Publish);
    // Publishing from the panel only opens the confirmation; neither this step nor the cancel
    // after it may reach the fixture.
    Check(fixture->PublishedRevision == 0 && panel.View() == "confirm", "publication lacked explicit confirmation");
    drive.Pad(Buttons::B);
    Check(fixture->PublishedRevision == 0, "cancel publication");
    panel.Activate(C::Preview);
    drive.Pad(Buttons::DPadDown);
    Check(panel.Focus() == C::PreviewOwned, "gamepad preview navigation");
    drive.Pad(Buttons::A);
    // The first B leaves only the preview, so it takes the Escape that follows to close the panel.
    drive.Pad(Buttons::B);
    Check(panel.IsOpen(), "preview Back closed editor");
    drive.Key(Keys::Escape);
    Check(!panel.IsOpen(), "exit panel");
}

void PromotionTests::PromotionTransportContract()
{
    const Guid instance = Guid::NewGuid();
    const auto store = std::make_shared<PromotionFixture>();
    // The HTTP fixture answers from this store, so the checks below can compare what went over the
    // wire with what was stored.
    const auto backend = std::make_shared<PromotionHttpFixture>(instance, store);
    const auto client = std::make_shared<NativeServiceClient>(
        FakeService::Settings(instance, std::filesystem::temp_directory_path()), backend->Transport());
    // Disposes the client even when a check throws. Declared before the transport and the
    // workspaces, it is destroyed after them, so the client stays usable for as long as they
    // exist.
    struct Disposer {
        NativeServiceClient& Client;
        ~Disposer() { Client.Dispose(); }
    } disposer{*client};
    const auto mustFail = [](const std::function<void()>& operation, std::string_view text) {
        try {
            operation();
        } catch (const std::exception&) {
            return;
        }
        // Stands outside the try block; thrown inside, it would be caught as the expected failure.
        throw KitmoorError(std::string(text));
    };

    client->SignIn("editora@kitmoor.test", "brambling", false);
    const auto transport = std::make_shared<PromotionTransport>(client);
    const auto first = Loaded(transport);
    // Both editors load before the first one saves, so the second is stale when it saves its own
    // card.
    const auto second = Loaded(transport);

    first->Create("article-wheel", "Ruedas");
    const std::string image = first->Import(ParticleModelTests::Png(), ".png");
    EditCard(*first, 0, [&](Card& card) { card.Image = image; });
    first->Add(Card::Intro());
    Card event = Card::Intro().AsType(Card::CommunityEvent);
    event.StartsAt = "2026-10-21T02:00:00Z";
    event.EndsAt = "2026-10-21T04:00:00Z";
    first->Add(event);
    first->SetDemoIntro(false);
    first->Save();
    {
        // Reads the stored JSON directly instead of through a workspace, which could fill in
        // defaults. Each lookup is tested first, so a missing field fails the check rather than
        // dereferencing null. The three cards are the wheel, the introduction and the event.
        const JsonNode& stored = *store->CurrentDocument;
        const JsonNode* schema = stored.Get("schema");
        const JsonNode* intro = stored.Get("demoIntro");
        const JsonNode* cards = stored.Get("cards");
        FakeService::Check(schema && schema->IsString() && schema->GetString() == HomePromotionDocument::Schema && intro &&
                               intro->IsBoolean() && !intro->GetBoolean() && cards && cards->IsArray() &&
                               cards->Count() == 3,
                           "HTTP v2 payload lost fields");
    }

    second->Create("local-car", "Auto");
    mustFail([&] { second->Save(); }, "Expected shared conflict exception");
    FakeService::Check(second->Conflict() != nullptr, "HTTP 40001 not surfaced");

    first->Publish();
    first->FetchHistory();
    FakeService::Check(first->History().size() == 1 && store->PublishedRevision == 1, "independent promotion endpoints");

    // Looks at the paths recorded so far; the denied publication further down is not among them.
    const bool promotionRoutes = std::all_of(backend->Paths.begin(), backend->Paths.end(), [](const std::string& path) {
        return path.find("promotions") != std::string::npos || path.find("promotion_") != std::string::npos ||
               path.find("vs-native-promotions") != std::string::npos || path.starts_with("/auth/") ||
               path.find("vs_native_info") != std::string::npos;
    });
    FakeService::Check(promotionRoutes, "promotion workflow called catalog endpoint");

    backend->DenyPublish = true;
    mustFail([&] { first->Publish(); }, "Permission denial accepted");
    // A denial is a clear answer, unlike a lost response: no request may be kept for a retry, and
    // the saved draft must not turn dirty.
    FakeService::Check(!first->UncertainPublication() && !first->Dirty(), "permission denial locked or modified draft");
    SuiteRun::Pass(HttpPass);
}

} // namespace kitmoor

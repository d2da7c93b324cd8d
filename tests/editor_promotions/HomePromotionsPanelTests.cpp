/*
 * Drives the promotions panel through the entry points a user reaches (focus steps, clicks,
 * activations, typed characters, image paths) and checks its view, focus and notice together with
 * the workspace and backend behind it. Edits change the local draft at once, while loading, saving
 * and publishing run as tasks, so a test calls Finish before reading their outcome. The view is a
 * name, empty for the main one, and a control's effect can depend on it; the order of activations
 * in a test therefore matters. Focus orders are compared as plain numbers, which pins the order
 * even if the constants are renamed.
 */
#include "PanelSamples.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <future>

namespace kitmoor::testing {
namespace {

using C = PromotionControls;
using Ids = std::vector<int>;

// Focus orders

TEST(PromotionsPanelFocus, AnEmptyDraftListsTheMainControlsInOrder)
{
    // The list is the focus order and isn't sorted by number: 9 and 24 come between 1 and 2. The
    // controls for a card are absent because nothing is selected.
    PanelSetup setup;
    EXPECT_EQ(setup.Panel->Controls(), (Ids{1, 9, 24, 2, 3, 4, 5, 6, 7}));
}

TEST(PromotionsPanelFocus, CardControlsFollowTheSelectedCardsType)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft(), WishlistDraft()});
    // One id from 100 upwards stands for a card row, here 100 and 101 for two cards. The controls
    // of the selected card sit between 3 and 4.
    const Ids shop = {1, 9, 24, 100, 101, 2, 3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27,
                      4, 5,  6,  7};
    EXPECT_EQ(setup.Panel->Controls(), shop);
    setup.Panel->Activate(C::CardRow + 1);
    Ids wishlist = shop;
    // Hiding an owned item applies to shop cards, so a wishlist card loses that one control and
    // keeps the order of the others.
    wishlist.erase(std::find(wishlist.begin(), wishlist.end(), C::HideOwned));
    EXPECT_EQ(setup.Panel->Controls(), wishlist);
}

TEST(PromotionsPanelFocus, RecoverCopyJoinsOnlyWhileACopyIsKept)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    EXPECT_EQ(setup.Panel->Controls().back(), C::Publish);
    // Loading over unsaved edits sets the local version aside as a kept copy, and the control that
    // recovers it is then added after Publish. Calling the workspace directly avoids the question
    // and the task that the panel puts in front of a load.
    setup.Workspace->Load();
    ASSERT_NE(setup.Workspace->Kept(), nullptr);
    EXPECT_EQ(setup.Panel->Controls().back(), C::RecoverCopy);
}

TEST(PromotionsPanelFocus, TheScheduleOrderDependsOnTheCardType)
{
    struct Case {
        PromotionCardDraft Card;
        Ids Order;
    };
    // An event has two controls more than the other types, 92 and 94. Focus starts on the zone for
    // all three cards, though 0 leads the order.
    for (const Case& c : {Case{EventDraft(), {0, 90, 91, 92, 93, 94}}, Case{WishlistDraft(), {0, 90, 91, 93}},
                          Case{ShopDraft(), {0, 90, 91, 93}}}) {
        PanelSetup setup;
        setup.AddCards({c.Card});
        setup.Panel->Activate(C::Schedule);
        ASSERT_EQ(setup.Panel->View(), "schedule");
        EXPECT_EQ(setup.Panel->Focus(), C::Zone);
        EXPECT_EQ(setup.Panel->Controls(), c.Order) << c.Card.ActionType;
    }
}

TEST(PromotionsPanelFocus, TheWalkWrapsBothWaysAndAStrayFocusStartsAtTheFirst)
{
    PanelSetup setup;
    HomePromotionsPanel& panel = *setup.Panel;
    panel.SetFocus(C::Publish);
    panel.Update(Step(1));
    EXPECT_EQ(panel.Focus(), C::NewCard);
    panel.Update(Step(-1));
    EXPECT_EQ(panel.Focus(), C::Publish);
    panel.Update(Sideways(1));
    EXPECT_EQ(panel.Focus(), C::NewCard);
    // This control belongs to the conflict view and isn't in the current order. Such a focus
    // counts as standing on the first control, so one step forward lands on the second and one
    // step back wraps to the last.
    panel.SetFocus(C::KeepLocal);
    panel.MoveFocus(1);
    EXPECT_EQ(panel.Focus(), C::DemoWelcome);
    panel.SetFocus(C::KeepLocal);
    panel.MoveFocus(-1);
    EXPECT_EQ(panel.Focus(), C::Publish);
}

TEST(PromotionsPanelFocus, AClickFocusesAndActivatesTheControlUnderIt)
{
    PanelSetup setup;
    setup.Panel->Update(ClickOn(C::Preview));
    EXPECT_EQ(setup.Panel->View(), "preview");
    EXPECT_EQ(setup.Panel->Focus(), C::PreviewAudience);
    // No control lies at this point, so the click changes nothing.
    setup.Panel->Update(ClickAt(5, 790));
    EXPECT_EQ(setup.Panel->View(), "preview");
}

TEST(PromotionsPanelFocus, AClickOnTheDrawnCatalogButtonClosesThePanel)
{
    PanelSetup setup;
    setup.Panel->Update(ClickOn(C::Back));
    EXPECT_FALSE(setup.Panel->IsOpen());

    PanelSetup walked;
    // Nine controls are in the order, so twenty steps go round it more than twice. Back can be
    // clicked but isn't reached by walking.
    for (int i = 0; i < 20; ++i) {
        walked.Panel->Update(Step(1));
        EXPECT_NE(walked.Panel->Focus(), C::Back);
    }
}

TEST(PromotionsPanelFocus, BoundsIsOneTableWithRowsByStep)
{
    // The position of a row is its group's top plus its index times the step: card row 5 lies at
    // 174 + 66 * 5 = 504.
    EXPECT_EQ(HomePromotionsPanel::Bounds(C::CardRow + 5), Rectangle(24, 174 + 66 * 5, 270, 58));
    EXPECT_EQ(HomePromotionsPanel::Bounds(C::ItemRow + 2), Rectangle(264, 196 + 64 * 2, 750, 54));
    EXPECT_EQ(HomePromotionsPanel::Bounds(C::HistoryRow + 4), Rectangle(264, 156 + 86 * 4, 750, 72));
    EXPECT_EQ(HomePromotionsPanel::Bounds(C::Publish), Rectangle(1012, 718, 244, 42));
    EXPECT_EQ(HomePromotionsPanel::Bounds(C::TypeTemplate), Rectangle(264, 476, 750, 64));
    // Ids outside the table give the empty rectangle. With six card rows, 100 to 105, the id 106
    // is the first one past them.
    for (int id : {28, 42, 56, 68, 77, 86, 95, 106, 114, -1})
        EXPECT_EQ(HomePromotionsPanel::Bounds(id), Rectangle::Empty) << id;
}

// Activation

TEST(PromotionsPanelActivation, NewCardNeedsALoadedDraftAndRoom)
{
    PanelSetup unloaded(false);
    unloaded.Panel->Activate(C::NewCard);
    EXPECT_EQ(unloaded.Panel->Notice(), "Actualizá el borrador primero.");
    EXPECT_EQ(unloaded.Panel->View(), "");

    PanelSetup full;
    // Fills the draft to its limit of 20 through the workspace. The panel then refuses before it
    // opens the type view, so the user isn't led through a choice that cannot be kept.
    for (int i = 0; i < 20; ++i) full.Workspace->Create("car-1", "Auto " + std::to_string(i));
    full.Panel->Activate(C::NewCard);
    EXPECT_EQ(full.Panel->Notice(), "Máximo 20 tarjetas.");
    EXPECT_EQ(full.Panel->View(), "");
    EXPECT_EQ(full.Workspace->Cards().size(), 20u);
}

TEST(PromotionsPanelActivation, RefreshOpensTheConflictAsksWhenDirtyAndLoadsWhenClean)
{
    PanelSetup setup;
    // A clean draft has nothing to lose, so the load starts without a question.
    setup.Panel->Activate(C::Refresh);
    EXPECT_TRUE(setup.Panel->Busy());
    setup.Finish();
    EXPECT_EQ(setup.Panel->Notice(), "Borrador compartido actualizado. No se publicó ningún cambio.");

    setup.AddCards({ShopDraft()});
    // Unsaved edits put a question first, and no task starts until Apply. The load then keeps the
    // discarded edits as a copy.
    setup.Panel->Activate(C::Refresh);
    EXPECT_EQ(setup.Panel->View(), "confirm");
    EXPECT_EQ(setup.Panel->ConfirmationTitle(), "ACTUALIZAR BORRADOR");
    EXPECT_FALSE(setup.Panel->Busy());
    setup.Panel->Activate(C::Apply);
    EXPECT_TRUE(setup.Panel->Busy());
    setup.Finish();
    EXPECT_NE(setup.Workspace->Kept(), nullptr);

    // Makes the next save build on an outdated revision, which is how these tests provoke a
    // conflict.
    ++setup.Backend->DraftRevision;
    setup.AddCards({ShopDraft()});
    setup.Panel->Activate(C::SaveDraft);
    setup.Finish();
    ASSERT_NE(setup.Workspace->Conflict(), nullptr);
    // Leaving the conflict view doesn't settle the conflict. While it stands, Refresh leads back
    // to it instead of loading over it.
    setup.Panel->Activate(C::ConflictBack);
    setup.Panel->Activate(C::Refresh);
    EXPECT_EQ(setup.Panel->View(), "conflict");
    EXPECT_EQ(setup.Panel->Focus(), C::KeepLocal);
    EXPECT_EQ(setup.Panel->ConflictPosition(), 0);
}

TEST(PromotionsPanelActivation, PublishIsGuardedThenOnlyAsks)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    // Publishing works from the saved draft, so local edits block it with a notice rather than a
    // question.
    setup.Panel->Activate(C::Publish);
    EXPECT_EQ(setup.Panel->Notice(), "Guardá y resolvé el borrador antes de publicar.");
    EXPECT_EQ(setup.Panel->View(), "");
    setup.Panel->Activate(C::SaveDraft);
    setup.Finish();
    setup.Panel->Activate(C::Publish);
    EXPECT_EQ(setup.Panel->View(), "confirm");
    EXPECT_EQ(setup.Panel->ConfirmationTitle(), "PUBLICAR PROMOCIONES");
    EXPECT_TRUE(setup.Panel->ConfirmationBody().starts_with("Se publicará r1 en formato v2."));
    // The published revision is still 0 here, which shows that opening and cancelling the question
    // sends nothing.
    setup.Panel->Activate(C::Cancel);
    EXPECT_EQ(setup.Backend->PublishedRevision, 0);
    setup.Panel->Activate(C::Publish);
    setup.Panel->Activate(C::Apply);
    setup.Finish();
    EXPECT_EQ(setup.Backend->PublishedRevision, 1);
    EXPECT_EQ(setup.Panel->Notice(), "Promociones publicadas. Catálogo sin cambios.");
}

TEST(PromotionsPanelActivation, AudienceCyclesAndAnUnknownOneBecomesAll)
{
    PanelSetup setup;
    PromotionCardDraft odd = ShopDraft();
    odd.Audience = "otros";
    setup.AddCards({odd});
    const auto audience = [&] { return setup.Workspace->Cards()[0].Audience.value_or(""); };
    // The cycle is all, demo, main. A value outside it goes to "all", so a card with a foreign
    // audience comes back to a known one with a single press.
    for (std::string_view expected : {"all", "demo", "main", "all"}) {
        setup.Panel->Activate(C::Audience);
        EXPECT_EQ(audience(), expected);
    }
    EXPECT_EQ(setup.Panel->Notice(), "Cambios locales sin guardar.");
}

TEST(PromotionsPanelActivation, CardControlsDoNothingWithoutASelectedCard)
{
    PanelSetup setup;
    // Without a card to act on, these controls stay silent: neither a dialog nor a notice.
    for (int id : {10, 11, 15, 17, 18, 19, 20, 21, 22, 26, 27}) {
        setup.Panel->Activate(id);
        EXPECT_EQ(setup.Panel->View(), "") << id;
        EXPECT_EQ(setup.Panel->Notice(), "") << id;
    }
}

TEST(PromotionsPanelActivation, SelectionAndPagesFollowDuplicateMoveAndRows)
{
    PanelSetup setup;
    // Six cards make a page, so seven give pages 0 and 1, and NextPage stops at 1.
    std::vector<PromotionCardDraft> cards(7, ShopDraft());
    setup.AddCards(cards);
    setup.Panel->Activate(C::NextPage);
    EXPECT_EQ(setup.Panel->ListPage(), 1);
    setup.Panel->Activate(C::NextPage);
    EXPECT_EQ(setup.Panel->ListPage(), 1);
    // A row id counts within the page: row 0 of page 1 is card 6. Row 1 would be card 7, which
    // doesn't exist, so the selection stays put.
    setup.Panel->Activate(C::CardRow);
    EXPECT_EQ(setup.Panel->Selection(), 6);
    setup.Panel->Activate(C::CardRow + 1);
    EXPECT_EQ(setup.Panel->Selection(), 6);
    // The selection follows the moved card from 6 to 5, and the page follows the selection back to
    // 0.
    setup.Panel->Activate(C::MoveUp);
    EXPECT_EQ(setup.Panel->Selection(), 5);
    EXPECT_EQ(setup.Panel->ListPage(), 0);
    // The copy goes right after its source and becomes the selection, so index 5 leads to 6 and
    // the list turns to page 1 again.
    setup.Panel->Activate(C::Duplicate);
    EXPECT_EQ(setup.Panel->Selection(), 6);
    EXPECT_EQ(setup.Panel->ListPage(), 1);
    EXPECT_EQ(setup.Workspace->Cards().size(), 8u);
    setup.Panel->Activate(C::PreviousPage);
    setup.Panel->Activate(C::PreviousPage);
    EXPECT_EQ(setup.Panel->ListPage(), 0);
}

TEST(PromotionsPanelActivation, DeletingTheFirstOrTheOnlyCardAsksFirst)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft(), WishlistDraft()});
    setup.Panel->Activate(C::Delete);
    EXPECT_EQ(setup.Panel->View(), "confirm");
    EXPECT_EQ(setup.Panel->ConfirmationTitle(), "ELIMINAR DEL BORRADOR");
    // The next card slides into index 0 and is selected. After the last deletion there is no card
    // to select, and focus moves to NewCard because the card controls are gone.
    setup.Panel->Activate(C::Apply);
    EXPECT_EQ(setup.Panel->Selection(), 0);
    ASSERT_EQ(setup.Workspace->Cards().size(), 1u);
    EXPECT_EQ(setup.Workspace->Cards()[0].ActionType, "wishlist");
    setup.Panel->Activate(C::Delete);
    setup.Panel->Activate(C::Apply);
    EXPECT_TRUE(setup.Workspace->Cards().empty());
    EXPECT_EQ(setup.Panel->Card(), nullptr);
    EXPECT_EQ(setup.Panel->Focus(), C::NewCard);
}

TEST(PromotionsPanelActivation, TheTypeViewCreatesAndChangesCards)
{
    PanelSetup setup;
    setup.Panel->Activate(C::NewCard);
    ASSERT_EQ(setup.Panel->View(), "type");
    EXPECT_TRUE(setup.Panel->Creating());
    // An event needs nothing more to exist, so the card is created at once with default texts and
    // a generated id, and focus returns to the type control.
    setup.Panel->Activate(C::TypeEvent);
    ASSERT_EQ(setup.Workspace->Cards().size(), 1u);
    const PromotionCardDraft created = setup.Workspace->Cards()[0];
    EXPECT_EQ(created.ActionType, "community-event");
    EXPECT_EQ(created.Title, "Encuentro con la comunidad");
    EXPECT_EQ(created.ButtonText, "VER DETALLES");
    EXPECT_TRUE(created.Id->starts_with("promo-"));
    EXPECT_EQ(setup.Panel->View(), "");
    EXPECT_EQ(setup.Panel->Focus(), C::Type);

    // Opened from an existing card, the same view changes that card's type instead of adding one;
    // the count stays at 1.
    setup.Panel->Activate(C::Type);
    EXPECT_FALSE(setup.Panel->Creating());
    setup.Panel->Activate(C::TypeShop);
    EXPECT_EQ(setup.Workspace->Cards()[0].ActionType, "shop-item");
    EXPECT_EQ(setup.Workspace->Cards().size(), 1u);

    setup.Panel->Activate(C::NewCard);
    // A new shop card needs an item, so the view moves on to the item list and the card appears
    // once a row is chosen. Row 1 is the second item, wheel-1.
    setup.Panel->Activate(C::TypeShop);
    EXPECT_EQ(setup.Panel->View(), "items");
    setup.Panel->Activate(C::ItemRow + 1);
    ASSERT_EQ(setup.Workspace->Cards().size(), 2u);
    EXPECT_EQ(setup.Workspace->Cards()[1].ItemId, "wheel-1");
    EXPECT_EQ(setup.Panel->Selection(), 1);
    EXPECT_EQ(setup.Panel->Focus(), C::Title);
}

TEST(PromotionsPanelActivation, TheTemplateAsksAndKeepsTheCardsId)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    const std::string id = *setup.Workspace->Cards()[0].Id;
    setup.Panel->Activate(C::Type);
    setup.Panel->Activate(C::TypeTemplate);
    EXPECT_EQ(setup.Panel->View(), "confirm");
    EXPECT_EQ(setup.Panel->ConfirmationTitle(), "USAR PLANTILLA DE DEMO");
    // Still the old card: the template overwrites its contents, so nothing changes before Apply.
    EXPECT_EQ(setup.Workspace->Cards()[0].ActionType, "shop-item");
    setup.Panel->Activate(C::Apply);
    PromotionCardDraft expected = PromotionCardDraft::Intro();
    // The id is the one field that survives the template, so the card remains the same entry in
    // the draft.
    expected.Id = id;
    EXPECT_EQ(setup.Workspace->Cards()[0], expected);
    EXPECT_EQ(setup.Panel->Focus(), C::Type);
}

TEST(PromotionsPanelActivation, TargetsAreSortedIgnoringCaseAndFound)
{
    // Given out of order, with two names that differ in case alone and one that starts with an
    // accented letter.
    PanelSetup setup(true, {{"b", "beta", "wheel", false}, {"a2", "Álamo", "wheel", false}, {"a", "ALFA", "wheel", false},
                            {"c", "alfa", "engine", false}, {"z", "Zeta", "vehicle", false}});
    std::vector<std::string> names;
    for (const PromotionTarget& target : setup.Panel->Targets()) names.push_back(target.Name);
    // Upper-cased ordinally, "Á" sorts after the ASCII letters; equal keys keep their order.
    EXPECT_EQ(names, (std::vector<std::string>{"ALFA", "alfa", "beta", "Zeta", "Álamo"}));
    // Looks a name up by item id. An unknown id gives a sentence that contains it, so a card
    // pointing at a removed item can still be described.
    EXPECT_EQ(setup.Panel->Target("z"), "Zeta");
    EXPECT_EQ(setup.Panel->Target("nada"), "Artículo no disponible: nada");
}

// Typing

struct TypingPanel : PanelSetup {
    // Opens the title dialog on a shop card, so the buffer starts out holding "Nuevo auto".
    TypingPanel()
    {
        AddCards({ShopDraft()});
        Panel->Activate(C::Title);
    }
};

TEST(PromotionsPanelTyping, TheSearchTakesLettersWithoutMovingTheFocus)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    setup.Panel->Activate(C::Target);
    ASSERT_EQ(setup.Panel->View(), "items");
    ASSERT_TRUE(setup.Panel->Typing());
    // The letter goes into the search and leaves the focus on it. The list narrows at once,
    // without an Apply.
    setup.Type(U"W");
    EXPECT_EQ(setup.Panel->Search(), "W");
    EXPECT_EQ(setup.Panel->Focus(), C::Search);
    EXPECT_EQ(setup.Panel->Items().size(), 1u);
    // The control characters are handled, not inserted: they take away the one letter and add
    // nothing, even once the search is empty.
    setup.Type(U"\b\x7f\r");
    EXPECT_EQ(setup.Panel->Search(), "");
}

TEST(PromotionsPanelTyping, TheSearchCountsUtf16Units)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    setup.Panel->Activate(C::Target);
    // The limit is 80 UTF-16 units. An emoji takes two, so after 79 letters it would reach 81 and
    // is refused whole; half a pair would leave broken text.
    setup.Type(std::u32string(79, U'a'));
    setup.Type(U"\U0001F600");
    EXPECT_EQ(setup.Panel->Search().size(), 79u) << "a pair of units does not fit in one";
    // One UTF-16 unit but two bytes in UTF-8, so from here on the length is taken with
    // Text::Length instead of size().
    setup.Type(U"ñ");
    EXPECT_EQ(Text::Length(setup.Panel->Search()), 80u);
    setup.Type(U"b");
    EXPECT_EQ(Text::Length(setup.Panel->Search()), 80u);
    // Erases the whole "ñ", not one of its bytes.
    setup.Type(U"\b");
    EXPECT_EQ(Text::Length(setup.Panel->Search()), 79u);
    EXPECT_TRUE(setup.Panel->Search().ends_with("a"));
}

TEST(PromotionsPanelTyping, TheFirstKeyReplacesThePrefilledText)
{
    TypingPanel typed;
    EXPECT_EQ(typed.Panel->Buffer(), "Nuevo auto");
    // The prefilled text behaves as if selected: the first letter replaces it, and later ones are
    // appended.
    typed.Type(U"Q");
    EXPECT_EQ(typed.Panel->Buffer(), "Q");
    typed.Type(U"\U0001F600");
    // One backspace removes both units of the emoji, which leaves the "Q" intact.
    typed.Type(U"\b");
    EXPECT_EQ(typed.Panel->Buffer(), "Q");

    TypingPanel erased;
    // As the first key, backspace clears the whole prefilled text rather than its last letter.
    erased.Type(U"\b");
    EXPECT_EQ(erased.Panel->Buffer(), "");
    // Enter as a typed character neither adds text nor applies the dialog, which stays open.
    erased.Type(U"\r");
    EXPECT_EQ(erased.Panel->Buffer(), "");
    EXPECT_EQ(erased.Panel->View(), "text");
}

TEST(PromotionsPanelTyping, TheBufferStopsAt1024Units)
{
    TypingPanel typed;
    // The first letter replaces the prefilled title, so the buffer holds exactly 1023 units. The
    // emoji needs two and is refused; a single letter still fits.
    typed.Type(std::u32string(1023, U'x'));
    typed.Type(U"\U0001F600");
    EXPECT_EQ(typed.Panel->Buffer().size(), 1023u);
    typed.Type(U"y");
    EXPECT_EQ(typed.Panel->Buffer().size(), 1024u);
}

TEST(PromotionsPanelTyping, ALongTitleKeepsTheDialogAndEscStoresNothing)
{
    TypingPanel typed;
    // The buffer accepts more than a title may have. The limit of 60 is checked on Apply, and the
    // refused text stays in the dialog to be shortened.
    typed.Type(std::u32string(61, U'a'));
    typed.Panel->Activate(C::Apply);
    EXPECT_EQ(typed.Panel->View(), "text");
    EXPECT_EQ(typed.Panel->Notice(), "Título: 1 a 60 caracteres, sin etiquetas ni saltos de línea.");
    EXPECT_EQ(typed.Panel->Buffer().size(), 61u);
    typed.Panel->Update(Back());
    EXPECT_EQ(typed.Panel->View(), "");
    EXPECT_EQ(typed.Workspace->Cards()[0].Title, "Nuevo auto");
}

TEST(PromotionsPanelTyping, AppliedTextReturnsToTheTitleWithItsNotice)
{
    TypingPanel typed;
    typed.Type(U"Otro título");
    typed.Panel->Activate(C::Apply);
    EXPECT_EQ(typed.Workspace->Cards()[0].Title, "Otro título");
    EXPECT_EQ(typed.Panel->View(), "");
    EXPECT_EQ(typed.Panel->Focus(), C::Title);
    EXPECT_EQ(typed.Panel->Notice(), "Cambios locales; revisá y guardá cuando estén completos.");
}

TEST(PromotionsPanelTyping, LinksAreRefusedWithThePanelsSentenceAndAnEmptyOneClears)
{
    PanelSetup setup;
    setup.AddCards({EventDraft()});
    setup.Panel->Activate(C::Schedule);
    // The refused links are a valid one with a query added, one with plain http on the right host,
    // and one on a foreign host.
    for (const std::string& link : {NewsLink() + "?q=1", "http://" + StorefrontHosts::Default().NewsHost +
                                                            "/news/app/4391862/view/1",
                                    std::string("https://example.com/")}) {
        setup.Panel->Activate(C::EventLink);
        // Sends UTF-16 units one at a time, as the keyboard would. The first one replaces the link
        // the dialog was filled with.
        for (char16_t c : Text::ToUtf16(link)) setup.Panel->Text(c);
        setup.Panel->Activate(C::Apply);
        EXPECT_EQ(setup.Panel->View(), "text") << link;
        EXPECT_EQ(setup.Panel->Notice(), HomePromotionsPanel::LinkRefused) << link;
        EXPECT_EQ(setup.Workspace->Cards()[0].SteamEventUrl, NewsLink());
        // Closes the dialog and returns to the schedule it was opened from, so the next link
        // starts from the same state.
        setup.Panel->Activate(C::Cancel);
        EXPECT_EQ(setup.Panel->View(), "schedule");
        EXPECT_EQ(setup.Panel->Focus(), C::Zone);
    }
    setup.Panel->Activate(C::EventLink);
    // Backspace clears the link and the blanks are trimmed away on Apply. An empty link passes and
    // removes the field instead of storing an empty string.
    setup.Type(U"\b   ");
    setup.Panel->Activate(C::Apply);
    EXPECT_EQ(setup.Panel->View(), "schedule");
    EXPECT_FALSE(setup.Workspace->Cards()[0].SteamEventUrl);
}

TEST(PromotionsPanelTyping, APathLikeZoneGivesANoticeAndKeepsTheZone)
{
    PanelSetup setup;
    setup.AddCards({EventDraft()});
    setup.Panel->Activate(C::Schedule);
    const std::string before = setup.Panel->Zone().Id();
    setup.Panel->Activate(C::Zone);
    // Zone names look like paths, so one with ".." in it is refused and the zone in use stays.
    setup.Type(U"Europe/../x");
    setup.Panel->Activate(C::Apply);
    EXPECT_EQ(setup.Panel->View(), "text");
    EXPECT_FALSE(setup.Panel->Notice().empty());
    EXPECT_EQ(setup.Panel->Zone().Id(), before);
    setup.Panel->Activate(C::Cancel);
    setup.Panel->Activate(C::Zone);
    // Blanks around a valid name are dropped before it is used.
    setup.Type(U" Europe/Madrid ");
    setup.Panel->Activate(C::Apply);
    EXPECT_EQ(setup.Panel->Zone().Id(), "Europe/Madrid");
}

// Image import

struct ImportPanel : PanelSetup {
    // The sample wishlist card has no image, so an image found later must come from the import.
    ImportPanel() { AddCards({WishlistDraft()}); }

    std::filesystem::path Write(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        const std::filesystem::path path = Folder.Path() / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    TempFolder Folder;
};

TEST(PromotionsPanelImport, AnOversizedSparseFileIsRefusedUnread)
{
    ImportPanel setup;
    const std::filesystem::path path = setup.Folder.Path() / "grande.png";
    std::ofstream(path, std::ios::binary).put('\0');
    // One byte over 2 MiB: 2 * 1024 * 1024 + 1. Growing the file this way sets its size without
    // writing the data.
    std::filesystem::resize_file(path, 2097153);
    setup.Panel->ImportPath(path);
    EXPECT_EQ(setup.Panel->Notice(), "No se pudo importar: Máximo 2 MiB por imagen.");
    // The count of host checks stays at 0, so the size alone led to the refusal.
    EXPECT_EQ(setup.PictureChecks, 0);
    EXPECT_FALSE(setup.Workspace->Cards()[0].Image);
}

TEST(PromotionsPanelImport, JpegInAnyCaseIsStoredAsJpg)
{
    ImportPanel setup;
    const std::vector<std::uint8_t> jpeg = ImageSamples::Jpeg(8, 8);
    setup.Panel->ImportPath(setup.Write("foto.JPEG", jpeg));
    EXPECT_EQ(setup.Panel->Notice(), "Cambios locales sin guardar.");
    // The stored name is the hash of the bytes plus a normalised extension; the original name
    // "foto" is dropped and ".JPEG" becomes ".jpg".
    EXPECT_EQ(setup.Workspace->Cards()[0].Image, NativeServiceClient::Hash(jpeg) + ".jpg");
    EXPECT_EQ(setup.PictureChecks, 1);
}

TEST(PromotionsPanelImport, RefusedPicturesLeaveTheCardAndSkipTheHostCheck)
{
    std::vector<std::uint8_t> huge = ImageSamples::Png(4, 4);
    // Bytes 16 to 19 of a PNG hold its width, high byte first. 00 00 10 00 makes it 4096 while the
    // picture data stays tiny.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x10, huge[19] = 0;
    struct Case {
        std::string Name;
        std::vector<std::uint8_t> Bytes;
    };
    // The first file holds PNG bytes of a size accepted elsewhere, so its extension is what gets
    // it refused. The second has a good name and too large a width.
    for (const Case& c : {Case{"animada.gif", ImageSamples::Png(4, 4)}, Case{"ancha.png", huge}}) {
        ImportPanel setup;
        setup.Panel->ImportPath(setup.Write(c.Name, c.Bytes));
        EXPECT_TRUE(setup.Panel->Notice().starts_with("No se pudo importar: ")) << c.Name;
        EXPECT_EQ(setup.PictureChecks, 0) << c.Name;
        EXPECT_FALSE(setup.Workspace->Cards()[0].Image) << c.Name;
    }
}

TEST(PromotionsPanelImport, TheHostsRefusalIsShownAndAFifoDoesNotBlock)
{
    ImportPanel setup;
    // Makes the host's picture check fail with this text, which the panel shows after its own
    // prefix.
    setup.PictureFailure = "Máximo 2048 × 2048 píxeles.";
    setup.Panel->ImportPath(setup.Write("foto.png", ImageSamples::Png(4, 4)));
    EXPECT_EQ(setup.Panel->Notice(), "No se pudo importar: Máximo 2048 × 2048 píxeles.");
    EXPECT_FALSE(setup.Workspace->Cards()[0].Image);

    const std::filesystem::path fifo = setup.Folder.Path() / "tubo.png";
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. The panel
    // must look at the kind of file before opening it, or this test would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    setup.Panel->ImportPath(fifo);
    EXPECT_EQ(setup.Panel->Notice(), "No se pudo importar: Elegí un archivo de imagen.");
    setup.Panel->ImportPath(setup.Folder.Path());
    EXPECT_TRUE(setup.Panel->Notice().starts_with("No se pudo importar: "));
}

TEST(PromotionsPanelImport, ThePickerFeedsTheImportOnlyFromTheMainView)
{
    ImportPanel setup;
    setup.Picked = setup.Write("foto.png", ImageSamples::Png(4, 4));
    setup.Panel->Activate(C::ImportImage);
    EXPECT_TRUE(setup.Workspace->Cards()[0].Image);
    setup.Panel->Activate(C::ClearImage);
    setup.Panel->Activate(C::Preview);
    // Called directly while the preview is open: the file is good, yet the import is ignored
    // because the main view isn't showing.
    setup.Panel->ImportPath(*setup.Picked);
    EXPECT_FALSE(setup.Workspace->Cards()[0].Image);
}

// Tasks

TEST(PromotionsPanelTasks, WhileBusyASecondRunAndAnyInputAreIgnored)
{
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    setup.Panel->Run([open](PromotionWorkspace&) { open.wait(); }, "primera");
    // The panel takes one task at a time. If this second one ran, the save count at the end would
    // not be 0.
    setup.Panel->Run([](PromotionWorkspace& w) { w.Save(); }, "segunda");
    EXPECT_EQ(setup.Panel->Notice(), "Trabajando…");
    // The inputs are dropped, not queued: after them the panel is still open, in the main view and
    // on the same control.
    setup.Panel->Update(Confirm());
    setup.Panel->Update(Step(1));
    setup.Panel->Update(Back());
    setup.Panel->Text(U'x');
    setup.Panel->Activate(C::NewCard);
    EXPECT_TRUE(setup.Panel->IsOpen());
    EXPECT_EQ(setup.Panel->View(), "");
    EXPECT_EQ(setup.Panel->Focus(), C::NewCard);
    // Lets the first task end; its own notice then replaces the working one.
    gate->set_value();
    setup.Finish();
    EXPECT_EQ(setup.Panel->Notice(), "primera");
    EXPECT_EQ(setup.Backend->Saves, 0);
}

TEST(PromotionsPanelTasks, ASaveMeetingAChangedDraftOpensTheConflict)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft(), ShopDraft()});
    // Selects the second card, so the conflict position of 0 below shows that the comparison
    // starts at the top and not at the selection.
    setup.Panel->Activate(C::CardRow + 1);
    ++setup.Backend->DraftRevision;
    setup.Panel->Activate(C::SaveDraft);
    setup.Finish();
    EXPECT_EQ(setup.Panel->View(), "conflict");
    EXPECT_EQ(setup.Panel->Focus(), C::KeepLocal);
    EXPECT_EQ(setup.Panel->ConflictPosition(), 0);
    EXPECT_EQ(setup.Panel->Notice(), "El borrador compartido cambió. Resolvé el conflicto; tu edición se conserva.");
    // Keeps both local cards and settles the conflict without saving them: the draft stays dirty
    // until the next save.
    setup.Panel->Activate(C::KeepLocal);
    setup.Finish();
    EXPECT_EQ(setup.Panel->View(), "");
    EXPECT_EQ(setup.Workspace->Cards().size(), 2u);
    EXPECT_TRUE(setup.Workspace->Dirty());
}

TEST(PromotionsPanelTasks, FailuresBecomeTheUncertainOrTheGeneralNotice)
{
    PanelSetup setup;
    setup.AddCards({ShopDraft()});
    setup.Panel->Activate(C::SaveDraft);
    setup.Finish();
    // The publication ends without an answer, so the outcome is unknown. The request is kept for a
    // retry, since a new one could publish twice.
    setup.Backend->LoseResponse = true;
    setup.Panel->Activate(C::Publish);
    setup.Panel->Activate(C::Apply);
    setup.Finish();
    EXPECT_EQ(setup.Panel->Notice(),
              "No se confirmó el resultado. Usá Reintentar publicación; se conserva la misma solicitud.");
    EXPECT_EQ(setup.Panel->View(), "");
    // With an uncertain publication pending, the same control asks to confirm the retry instead of
    // starting anew.
    setup.Panel->Activate(C::Publish);
    EXPECT_EQ(setup.Panel->ConfirmationTitle(), "REINTENTAR CONFIRMACIÓN");
    setup.Panel->Activate(C::Apply);
    setup.Finish();
    EXPECT_FALSE(setup.Workspace->UncertainPublication());

    setup.Backend->Offline = true;
    // Changes the card first, so the save has something to send. Being offline isn't an uncertain
    // publication, so it gets the general notice.
    setup.Panel->Activate(C::Audience);
    setup.Panel->Activate(C::SaveDraft);
    setup.Finish();
    EXPECT_TRUE(setup.Panel->Notice().starts_with("No se pudo completar: ")) << setup.Panel->Notice();
}

TEST(PromotionsPanelTasks, ADroppedPanelLeavesItsTaskTheWorkspace)
{
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    PanelSetup setup;
    std::weak_ptr<PromotionWorkspace> workspace = setup.Workspace;
    setup.Panel->Run(
        [open](PromotionWorkspace& w) {
            open.wait();
            w.Load();
        },
        "");
    // Must return while the task is still blocked: the gate opens further down, so a panel that
    // waited for its task here would lock up the test.
    setup.Panel.reset();
    setup.Workspace.reset();
    // The panel and the setup have let go, so the running task is what keeps the workspace alive
    // for the load it has yet to do.
    EXPECT_FALSE(workspace.expired());
    gate->set_value();
    // The worker drops the last reference at a moment of its own choosing, hence a wait with a
    // limit of at least 30 seconds.
    for (int i = 0; i < 30000 && !workspace.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(workspace.expired());
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks the panel's static functions with plain values, without opening a window: how issues are
 * put together, paged, worded, placed and routed to a correction. The tests share no state, so
 * each can run alone. The window tests reach the same functions through a running editor and rely
 * on the texts, page sizes and rectangles fixed here.
 */
#include "editor/shell/ReadinessPanel.h"

#include "support/JsonReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor {
namespace {

using Issue = CatalogReadiness::Issue;
using Panel = ReadinessPanel;

TEST(ReadinessPanelTest, ChangeKeyTakesTheItemItsCompactDocumentAndTheStudioError)
{
    // The spaces in this source are missing from the expected key, so reformatting a document does
    // not count as a change.
    const JsonPtr document = JsonReader::Parse(R"({ "id": "a",  "price": 3 })");
    EXPECT_EQ(Panel::ChangeKey("a", document.get(), ""), R"(a:{"id":"a","price":3}:)");
    // A null document leaves its part empty but both colons stay, so the error keeps its place in
    // the key.
    EXPECT_EQ(Panel::ChangeKey("a", nullptr, ""), "a::");
    EXPECT_EQ(Panel::ChangeKey("a", document.get(), "sin modelo"), R"(a:{"id":"a","price":3}:sin modelo)");
    EXPECT_NE(Panel::ChangeKey("a", nullptr, ""), Panel::ChangeKey("b", nullptr, ""));
}

TEST(ReadinessPanelTest, StudioErrorComesFirstAsAPreviewIssue)
{
    const std::vector<Issue> details = {{"n", "Falta el precio", "price", 0}};
    const std::vector<Issue> issues = Panel::Compose(details, "n", "El modelo no se pudo leer", {});
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0], (Issue{"n", "El modelo no se pudo leer", "preview", 0}));
    EXPECT_EQ(issues[1], details[0]);
    // An empty studio error adds no issue: the details come back unchanged.
    EXPECT_EQ(Panel::Compose(details, "n", "", {}), details);
}

TEST(ReadinessPanelTest, ServerIssuesEqualToACurrentOneAreNotRepeated)
{
    // One detail, one studio error and three server messages make three issues, not five: the
    // first message repeats the detail, the third repeats the studio error, and only the middle
    // one is added.
    const std::vector<Issue> details = {{"n", "Falta el precio", "price", 0}};
    const std::vector<std::string> reviewed = {"Falta el precio", "El archivo no está en el servidor",
                                               "El modelo no se pudo leer"};
    const std::vector<Issue> issues = Panel::Compose(details, "n", "El modelo no se pudo leer", reviewed);
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[2],
              (Issue{"n", "Última revisión del servidor: El archivo no está en el servidor", "server-check", 0}));
}

TEST(ReadinessPanelTest, PagesOfThree)
{
    // No issues still make one page, so page 0 exists even for an empty list.
    EXPECT_EQ(Panel::PageCount(0), 1);
    EXPECT_EQ(Panel::PageCount(3), 1);
    EXPECT_EQ(Panel::PageCount(4), 2);
    // Pages count from zero: four issues fill pages 0 and 1, so 5 is brought back to 1.
    EXPECT_EQ(Panel::ClampPage(5, 4), 1);
    EXPECT_EQ(Panel::ClampPage(-1, 4), 0);
    EXPECT_EQ(Panel::ClampPage(2, 0), 0);
    // Left on the first page stays; right on the last stays; a long step moves one page.
    EXPECT_EQ(Panel::StepPage(0, -1, 4), 0);
    EXPECT_EQ(Panel::StepPage(1, 1, 4), 1);
    // Seven issues make pages 0 to 2. A step of 5 that was only clamped to the last page would
    // give 2; the expected 1 shows that the step itself is cut to one.
    EXPECT_EQ(Panel::StepPage(0, 5, 7), 1);
    EXPECT_EQ(Panel::StepPage(1, 0, 7), 1);
    // The review screen's pages of ten: 21 lines make three.
    EXPECT_EQ(Panel::PageCount(21, 10), 3);
    EXPECT_EQ(Panel::StepPage(2, 1, 21, 10), 2);
}

TEST(ReadinessPanelTest, BadgeAndSummaryCountPendingIssues)
{
    EXPECT_EQ(Panel::BadgeText(true, 1), "1 PENDIENTE DE CONTENIDO");
    EXPECT_EQ(Panel::BadgeText(true, 2), "2 PENDIENTES DE CONTENIDO");
    EXPECT_EQ(Panel::BadgeText(true, 0), "CONTENIDO SIN PROBLEMAS");
    // With false as the first argument the text names the base catalog instead of reporting that
    // no problems were found.
    EXPECT_EQ(Panel::BadgeText(false, 0), "CATÁLOGO BASE");
    EXPECT_EQ(Panel::Summary(true, 11), "11 PENDIENTES DE CONTENIDO");
    EXPECT_EQ(Panel::Summary(true, 0), "SIN PROBLEMAS DE CONTENIDO DETECTADOS");
    EXPECT_EQ(Panel::Summary(false, 0), "RECURSO DEL CATÁLOGO BASE");
}

TEST(ReadinessPanelTest, ShownDropsOnlyTheItemsOwnNamePrefix)
{
    EXPECT_EQ(Panel::Shown("Cabina: falta la miniatura.", "Cabina"), "falta la miniatura.");
    // The name is matched by case, and the next line shows that it must be followed by a colon.
    EXPECT_EQ(Panel::Shown("cabina: falta la miniatura.", "Cabina"), "cabina: falta la miniatura.");
    EXPECT_EQ(Panel::Shown("Cabina sin miniatura", "Cabina"), "Cabina sin miniatura");
    EXPECT_EQ(Panel::Shown("Otra: falta", "Cabina"), "Otra: falta");
}

TEST(ReadinessPanelTest, BadgeFollowsTheTopBar)
{
    // The flags move only the left edge; the size stays 244 by 44.
    EXPECT_EQ(Panel::Badge(false, false), Rectangle(494, 18, 244, 44));
    EXPECT_EQ(Panel::Badge(true, false), Rectangle(556, 18, 244, 44));
    EXPECT_EQ(Panel::Badge(false, true), Rectangle(650, 18, 244, 44));
    // Index 2 is the last action a page of three can show.
    EXPECT_EQ(Panel::Action(2), Rectangle(808, 542, 336, 32));
}

TEST(ReadinessPanelTest, CorrectionsRouteByCodeAndSide)
{
    using Car = Panel::CarRoute;
    using Article = Panel::ArticleRoute;
    struct Row {
        const char* Code;
        Car CarSide;
        Article ArticleSide;
    };
    // The last row is a code with no route of its own: it falls back to the data form for a car
    // and the data tab for an article.
    const Row rows[] = {
        {"server-check", Car::Review, Article::Review},
        {"thumbnail", Car::Save, Article::Save},
        {"equipment", Car::Equipment, Article::DataTab},
        {"equipment-review", Car::Equipment, Article::DataTab},
        {"particle-model", Car::DataForm, Article::ParticleModel},
        {"preview", Car::DataForm, Article::KeepTab},
        {"presentation", Car::DataForm, Article::EffectTab},
        {"particles", Car::DataForm, Article::EffectTab},
        {"commerce", Car::DataForm, Article::DataTab},
        {"price", Car::DataForm, Article::DataTab},
        {"link", Car::DataForm, Article::DataTab},
        {"data", Car::DataForm, Article::DataTab},
        {"whatever", Car::DataForm, Article::DataTab},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Panel::CarCorrection(row.Code), row.CarSide) << row.Code;
        EXPECT_EQ(Panel::ArticleCorrection(row.Code), row.ArticleSide) << row.Code;
    }
}

TEST(ReadinessPanelTest, EffectTabByKind)
{
    // The correction tests in the window file see the same split by tab name: nitro lands on
    // Effects, engine on Audio and pack on Data.
    for (const char* kind : {"projectile", "nitro", "explosion"}) EXPECT_EQ(Panel::EffectTab(kind), 1) << kind;
    for (const char* kind : {"wheel", "cannon", "tombstone", "engine", "sound"}) EXPECT_EQ(Panel::EffectTab(kind), 2) << kind;
    EXPECT_EQ(Panel::EffectTab("pack"), 3);
}

} // namespace
} // namespace kitmoor

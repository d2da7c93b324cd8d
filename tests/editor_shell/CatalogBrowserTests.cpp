/*
 * Checks how the catalog browser turns the cars and articles of a workspace into rows, and how it
 * searches, filters, sorts, counts and words them. The fixture's tests write to the stores, call
 * Open, and then ask with a HomeState that holds the category, the search, the filter and the
 * sort. The search narrows the rows first; the filter counts and the final item list work on what
 * it leaves. The CatalogBrowserRows tests need no workspace, as they call static functions, on
 * rows built by hand where a row is needed.
 */
#include "editor/shell/CatalogBrowser.h"
#include "services/NativeServiceConfig.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/calibration/CalibrationSamples.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Ids = std::vector<std::string>;

// A workspace over the small garage (cars "car-a" "Auto A", "car-b" "Auto B", "car-fit" "Auto con
// llantas") with local cars and articles written through the stores before the browser opens.
class CatalogBrowserTest : public WorkspaceTest {
protected:
    CatalogBrowserTest() { fs::create_directories(folder / "home"); }

    // Writes an article to the store, where the next Open finds it. With draft set it goes through
    // Draft and its row counts as unsaved; otherwise it is written straight to its place under
    // "articles". No status is set in either case.
    NativeArticle Article(const std::string& id, std::string name, const std::string& kind = "wheel",
                          std::int32_t price = 0, bool draft = false)
    {
        NativeArticle article;
        article.Id = id;
        article.Kind = kind;
        article.Name = std::move(name);
        article.Price = price;
        const ArticleStore store(Store());
        if (draft) store.Draft(article);
        else store.Write(store.PathFor(id, "articles"), article);
        return article;
    }

    // Builds a new workspace and browser over what the stores hold now, so it has to come after
    // the writes. A scripted browser does not read the sync register and leaves Synced empty on
    // the rows.
    CatalogBrowser& Open(bool scripted = true)
    {
        // The old browser was built on the old workspace, so it goes before that workspace is
        // replaced.
        browser.reset();
        cars = std::make_unique<EditorWorkspace>(Workspace(), true, garage.Garage());
        browser = std::make_unique<CatalogBrowser>(*cars, scripted);
        return *browser;
    }

    // Starts from a fresh HomeState on each call, so nothing carries over from an earlier query.
    Ids Items(int category, std::string query = "", int filter = 0, int sort = 0)
    {
        HomeState home;
        home.browserCategory = category;
        home.searchQuery = std::move(query);
        home.browserFilter = filter;
        home.browserSort = sort;
        return browser->Items(home);
    }

    ScopedEnvironment home_{"HOME", (folder / "home").c_str()};
    // Programs that follow the XDG convention prefer these two variables to HOME, so both get null
    // here instead of whatever the machine running the tests has set.
    ScopedEnvironment data_{"XDG_DATA_HOME", nullptr};
    ScopedEnvironment config_{"XDG_CONFIG_HOME", nullptr};
    std::unique_ptr<EditorWorkspace> cars;
    // Declared after the workspace it was built on, so it is destroyed before it.
    std::unique_ptr<CatalogBrowser> browser;
};

TEST_F(CatalogBrowserTest, TheSearchMatchesNameOrIdInAnyCaseAndAnUnnamedRowByItsId)
{
    Article("article-llanta", "Llanta Roja");
    Article("article-xyz-rl", "Otra");
    // The entry has to lose its name and be saved before Open, which reads the garage.
    garage.Entry("vehicles", "car-b").Remove("name");
    garage.Save();
    Open();
    // "lL" is found in the name and the id of the first article, "RL" only in the second one's id,
    // and "-LLANTA" only in an id, as no name has the hyphen. " llanta" finds nothing because the
    // name starts with that word: the space counts as part of the query and is not trimmed.
    const struct {
        std::string Query;
        Ids Expected;
    } cases[] = {
        {"", {"article-llanta", "article-xyz-rl"}},
        {"lL", {"article-llanta"}},
        {"RL", {"article-xyz-rl"}},
        {"-LLANTA", {"article-llanta"}},
        {" llanta", {}},
    };
    for (const auto& c : cases) {
        Ids found;
        HomeState home;
        home.browserCategory = 1;
        home.searchQuery = c.Query;
        for (const BrowserRow& row : browser->Searched(home)) found.push_back(row.Id);
        // Both sides are sorted because only which rows are found matters here, not their order.
        std::sort(found.begin(), found.end());
        Ids expected = c.Expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << "query \"" << c.Query << "\"";
    }
    // A car without a name is found by its id alone.
    HomeState cars;
    cars.searchQuery = "AR-B";
    ASSERT_EQ(browser->Searched(cars).size(), 1u);
    EXPECT_EQ(browser->Searched(cars)[0].Name, std::nullopt);
    // No category is set on this HomeState, so the query also shows that the cars are the default
    // one.
    cars.searchQuery = "auto a";
    EXPECT_EQ(browser->Items(cars), Ids{"car-a"});
    EXPECT_EQ(browser->CarIds("R-B"), Ids{"car-b"});
    EXPECT_EQ(browser->CarIds("LLANTAS"), Ids{"car-fit"});
}

TEST_F(CatalogBrowserTest, CarRowsTakeLocalDataOrTheShippedEntryAndDraftsMarkThemUnsaved)
{
    // Written to the store first and then drafted with other values. The row has to show those of
    // the draft and be marked unsaved, even with the status "ready".
    LocalVehicle local = WriteLocal("local-one", StandingBody());
    local.Name = "Mi Auto";
    local.Price = 500;
    local.Status = "ready";
    Store().Draft(local);
    Open();
    const auto& rows = browser->Rows();
    const BrowserRow& base = rows.at("car-a");
    EXPECT_EQ(base.Name, "Auto A");
    EXPECT_EQ(base.Status, "base");
    EXPECT_EQ(base.Rarity, "comun");
    EXPECT_EQ(base.Acquisition, "auto");
    EXPECT_EQ(base.Data, nullptr);
    EXPECT_FALSE(base.Unsaved);
    const BrowserRow& mine = rows.at("local-one");
    EXPECT_EQ(mine.Name, "Mi Auto");
    EXPECT_EQ(mine.Status, "ready");
    EXPECT_EQ(mine.Price, 500);
    EXPECT_TRUE(mine.Unsaved);
    // Stops here when null, since the next line reads through it.
    ASSERT_NE(mine.Data, nullptr);
    EXPECT_EQ(mine.Data->Get("id")->GetString(), "local-one");
    // The three cars of the small garage and the local one.
    EXPECT_EQ(browser->CategoryCount(0), 4);
    // No panel: nothing published, no conflicts, no register read in a scripted run.
    EXPECT_FALSE(mine.Published.has_value());
    EXPECT_FALSE(mine.Conflict);
    EXPECT_FALSE(mine.Synced.has_value());
}

// Builds a row with just the fields that the filters and the status look at. Synced and Published
// have three states: empty means not known, which is different from false.
BrowserRow Row(std::string status, bool unsaved = false, std::optional<bool> synced = std::nullopt, int problems = 0,
               std::optional<bool> published = std::nullopt, bool conflict = false)
{
    BrowserRow row;
    row.Id = "article-x";
    row.Status = std::move(status);
    row.Unsaved = unsaved;
    row.Synced = synced;
    row.Problems = problems;
    row.Published = published;
    row.Conflict = conflict;
    return row;
}

TEST(CatalogBrowserRows, EveryFilterMatchesItsGroupAndTheGroupsOverlap)
{
    const struct {
        const char* What;
        BrowserRow Row;
        // Indexed by filter number: everything, draft status, ready with nothing pending, local
        // changes, problems, published, conflict. Local changes covers both unsaved rows and rows
        // known to be out of sync. A row can match several: the last case is in groups 0, 1, 3, 4
        // and 6.
        std::array<bool, 7> Matches;
        // A row has one status text although it can be in several groups. A conflict is named
        // before problems, and local changes before the draft status.
        const char* Status;
    } cases[] = {
        {"shipped", Row("base"), {true, false, false, false, false, false, false}, "CATÁLOGO BASE"},
        {"draft", Row("draft"), {true, true, false, false, false, false, false}, "BORRADOR"},
        {"ready, saved, synced", Row("ready", false, true), {true, false, true, false, false, false, false},
         "PREPARADO PARA REVISIÓN"},
        {"ready and published", Row("ready", false, true, 0, true), {true, false, false, false, false, true, false},
         "PUBLICADO"},
        {"unsaved though synced", Row("ready", true, true), {true, false, false, true, false, false, false},
         "CAMBIOS LOCALES"},
        {"out of sync draft", Row("draft", false, false), {true, true, false, true, false, false, false},
         "CAMBIOS LOCALES"},
        {"problems", Row("ready", false, std::nullopt, 2), {true, false, false, false, true, false, false},
         "NECESITA REVISIÓN"},
        {"conflict with problems", Row("draft", true, false, 1, false, true), {true, true, false, true, true, false, true},
         "CONFLICTO DE VERSIONES"},
    };
    for (const auto& c : cases) {
        for (int filter = 0; filter < 7; ++filter)
            EXPECT_EQ(CatalogBrowser::Matches(c.Row, filter), c.Matches[static_cast<std::size_t>(filter)])
                << c.What << ", filter " << filter;
        // Numbers outside 0 to 6 act like no filter, so an unknown one does not hide rows.
        EXPECT_TRUE(CatalogBrowser::Matches(c.Row, 9)) << c.What;
        EXPECT_TRUE(CatalogBrowser::Matches(c.Row, -1)) << c.What;
        EXPECT_EQ(CatalogBrowser::RowStatus(c.Row), c.Status) << c.What;
    }
}

TEST(CatalogBrowserRows, RarityAndPriceTexts)
{
    BrowserRow row = Row("draft");
    // An empty code gets the same text as "mitico".
    for (const auto& [code, text] : std::vector<std::pair<std::string, std::string>>{
             {"comun", "COMÚN"}, {"raro", "RARO"}, {"epico", "ÉPICO"}, {"mitico", "LEGENDARIO"}, {"", "LEGENDARIO"}}) {
        row.Rarity = code;
        EXPECT_EQ(CatalogBrowser::RowRarity(row), text) << code;
    }

    row.Acquisition = "money";
    EXPECT_EQ(CatalogBrowser::RowPrice(row), "DINERO · PRECIO PENDIENTE");
    // A commerce entry that is null reads the same as having no data at all: the price is still
    // pending.
    row.Data = JsonReader::Parse(R"({"commerce": null})");
    EXPECT_EQ(CatalogBrowser::RowPrice(row), "DINERO · PRECIO PENDIENTE");
    row.Data = JsonReader::Parse(
        R"({"commerce": {"schema": "vokra-spyre-commerce@1", "productId": "article-x", "basePrice": {"currency": "USD", "amount": 299}}})");
    // The amount is in hundredths, so 299 reads as 2,99.
    EXPECT_EQ(CatalogBrowser::RowPrice(row), "DINERO · USD 2,99");

    // The commerce data is dropped so that the texts below come from Acquisition and Price alone.
    // The 900 then shows that a starter item ignores its price.
    row.Data = nullptr;
    row.Acquisition = "starter";
    row.Price = 900;
    EXPECT_EQ(CatalogBrowser::RowPrice(row), "INICIAL");
    row.Acquisition = "auto";
    row.Price = 0;
    EXPECT_EQ(CatalogBrowser::RowPrice(row), "SIN PRECIO");
    // The digits are grouped by the culture in force when RowPrice is called, so the same row
    // gives dots in one scope and commas in the other.
    row.Price = 1234567;
    {
        CultureScope culture("es_AR.UTF-8");
        EXPECT_EQ(CatalogBrowser::RowPrice(row), "1.234.567 ESPYRAS");
    }
    {
        CultureScope culture("en_US.UTF-8");
        EXPECT_EQ(CatalogBrowser::RowPrice(row), "1,234,567 ESPYRAS");
    }
}

// Names compare without regard to case, so "beta" and "Beta" tie, as do "alfa" and "Alfa", and the
// id decides between them. A price of 0 means no price, and not the cheapest one.
TEST_F(CatalogBrowserTest, SortsBreakTiesByNameThenIdAndPutUnpricedRowsLast)
{
    Article("article-c", "beta", "wheel", 100);
    Article("article-a", "Beta", "wheel", 100);
    Article("article-b", "alfa", "wheel", 300);
    Article("article-d", "Alfa", "wheel", 0);
    Article("article-e", "zeta", "wheel", 50);
    Open();
    EXPECT_EQ(Items(1, "", 0, CatalogBrowser::NameAscending),
              (Ids{"article-b", "article-d", "article-a", "article-c", "article-e"}));
    // The exact reverse of the ascending list, so the ids of tied names run backwards too.
    EXPECT_EQ(Items(1, "", 0, CatalogBrowser::NameDescending),
              (Ids{"article-e", "article-c", "article-a", "article-d", "article-b"}));
    // 50, 100, 100, 300 and then the article without a price. The two at 100 also tie by name, so
    // article-a comes before article-c.
    EXPECT_EQ(Items(1, "", 0, CatalogBrowser::PriceLowest),
              (Ids{"article-e", "article-a", "article-c", "article-b", "article-d"}));
    // Only the prices turn round: the tie at 100 is still settled by ascending id, and the
    // unpriced article stays last.
    EXPECT_EQ(Items(1, "", 0, CatalogBrowser::PriceHighest),
              (Ids{"article-b", "article-a", "article-c", "article-e", "article-d"}));
    // An unknown sort number falls back to sort 0.
    EXPECT_EQ(Items(1, "", 0, 7), Items(1, "", 0, 0));
}

TEST_F(CatalogBrowserTest, CategoryArticlesFollowTheCurrentCulturesOrderAndKeepEqualNamesInListOrder)
{
    Article("article-n", "nube", "cannon");
    Article("article-enie", "ñandú", "cannon");
    Article("article-o", "oso", "cannon");
    Article("article-twin-2", "Par", "cannon");
    Article("article-twin-1", "Par", "cannon");
    Article("article-wheel", "aaa", "wheel");
    Open();
    // Asks again on each call, so each block below gets the order of its own culture from the same
    // open browser.
    const auto names = [&] {
        Ids ids;
        for (const NativeArticle* article : browser->CategoryArticles(2)) ids.push_back(*article->Id);
        return ids;
    };
    // The order in which the browser lists the two articles called "Par" is read, not assumed. The
    // sort has to keep it, which a tie-break by id would not guarantee.
    std::vector<std::string> listed;
    for (const NativeArticle& article : browser->Articles())
        if (article.Id->starts_with("article-twin")) listed.push_back(*article.Id);
    {
        CultureScope culture("es_AR.UTF-8");
        const Ids ids = names();
        // The indexing below needs all five cannons; the wheel must not be among them.
        ASSERT_EQ(ids.size(), 5u);
        // In Spanish ñ is a letter of its own between n and o, so "ñandú" comes after "nube" and
        // before "oso".
        EXPECT_EQ((Ids{ids[0], ids[1], ids[2]}), (Ids{"article-n", "article-enie", "article-o"}));
        EXPECT_EQ((Ids{ids[3], ids[4]}), listed);
    }
    {
        CultureScope culture("C");
        const Ids ids = names();
        // The root order puts ñ among the n's, before "nube".
        EXPECT_EQ((Ids{ids[0], ids[1], ids[2]}), (Ids{"article-enie", "article-n", "article-o"}));
        EXPECT_EQ((Ids{ids[3], ids[4]}), listed);
    }
    // Category 0 holds cars, so it has no articles to give.
    EXPECT_TRUE(browser->CategoryArticles(0).empty());
    EXPECT_EQ(browser->CategoryCount(2), 5);
    EXPECT_EQ(browser->CategoryCount(1), 1);
}

TEST_F(CatalogBrowserTest, FilterCountsAreOfTheSearchedRows)
{
    Article("article-uno", "Rueda Uno");
    Article("article-dos", "Rueda Dos", "wheel", 0, true);
    Article("article-tres", "Tres");
    Open();
    HomeState home;
    home.browserCategory = 1;
    EXPECT_EQ(browser->FilterCounts(home)[0], 3);
    EXPECT_EQ(browser->FilterCounts(home)[CatalogBrowser::LocalChanges], 1);
    home.searchQuery = "rueda";
    const auto counts = browser->FilterCounts(home);
    EXPECT_EQ(counts[0], 2);
    // Both found articles count as drafts though only article-dos was written as an unsaved one.
    // This filter follows the status, while LocalChanges follows the unsaved copy.
    EXPECT_EQ(counts[CatalogBrowser::Drafts], 2);
    EXPECT_EQ(counts[CatalogBrowser::LocalChanges], 1);
    home.browserFilter = CatalogBrowser::LocalChanges;
    EXPECT_EQ(browser->Items(home), Ids{"article-dos"});
}

// Two drafted articles from different categories and one drafted car make three. The article
// written straight to its place is not counted.
TEST_F(CatalogBrowserTest, TheUnsavedCountTakesEveryCategory)
{
    Article("article-rueda", "Rueda", "wheel", 0, true);
    Article("article-nitro", "Nitro", "nitro", 0, true);
    Article("article-guardada", "Guardada", "nitro");
    Store().Draft(WriteLocal("local-one", StandingBody()));
    Open();
    EXPECT_EQ(browser->UnsavedCount(), 3);
}

TEST_F(CatalogBrowserTest, TheSyncRegisterMarksRowsAndAnUnreadableOneLeavesThemUnmarkedWithANotice)
{
    Article("article-igual", "Igual");
    Article("article-cambiada", "Cambiada");
    const fs::path catalog = Workspace() / "catalog";
    const std::optional<NativeServiceConfig> settings = NativeServiceConfig::Load();
    ASSERT_TRUE(settings);
    // The register's path depends on both the service instance and the catalog folder, so it is
    // worked out from the same settings the browser loads.
    const fs::path state = NativeDraftSync::StatePath(settings->Instance, catalog);
    // Read after both articles are written, because the acknowledgements below are made from these
    // documents.
    const NativeDraftSync::DocumentMap documents = NativeDraftSync::Documents(catalog);
    JsonPtr entries = JsonNode::Object();
    entries->Set("article-igual", NativeDraftSync::Acknowledged(3, *documents.Find("article-igual")));
    // Acknowledges the other article's document under this id, so what the register holds does not
    // match the article's own document and the row reads as out of sync.
    JsonPtr other = NativeDraftSync::Acknowledged(3, *documents.Find("article-igual"));
    entries->Set("article-cambiada", std::move(other));
    NativeDraftSync::SaveState(state, *entries);

    Open(false);
    EXPECT_EQ(browser->Rows().at("article-igual").Synced, std::optional<bool>(true));
    EXPECT_EQ(browser->Rows().at("article-cambiada").Synced, std::optional<bool>(false));
    // A register that can be read gives no notice.
    EXPECT_EQ(browser->TakeNotice(), std::nullopt);
    Open(true);
    EXPECT_FALSE(browser->Rows().at("article-igual").Synced.has_value());

    Files::WriteAllText(state, "{ broken");
    Open(false);
    // Empty and not false: when the register cannot be read, nothing is known about the row, so it
    // must not look out of sync.
    EXPECT_FALSE(browser->Rows().at("article-igual").Synced.has_value());
    // Taking the notice also clears it, so the second call gets nothing and the message is shown
    // once.
    EXPECT_EQ(browser->TakeNotice(), std::string(CatalogBrowser::SyncNotice));
    EXPECT_EQ(browser->TakeNotice(), std::nullopt);
}

TEST(CatalogBrowserRows, PagesAndDataLines)
{
    // Pages count from 0 and hold six rows: 6 rows still fit on page 0, the seventh opens page 1
    // and the thirteenth page 2. An empty list still has page 0.
    EXPECT_EQ(CatalogBrowser::LastPage(0), 0);
    EXPECT_EQ(CatalogBrowser::LastPage(6), 0);
    EXPECT_EQ(CatalogBrowser::LastPage(7), 1);
    EXPECT_EQ(CatalogBrowser::LastPage(13), 2);

    const std::string line(200, 'x');
    // The 200 letters are cut into 88, 88 and 24, and the blank line between the breaks stays as
    // an empty one. The last part has 89 characters, so its "b" moves to a line of its own.
    const std::vector<std::string> cut = CatalogBrowser::CutLines(line + "\n\n" + "ñ" + std::string(87, 'a') + "b", 88);
    ASSERT_EQ(cut.size(), 6u);
    EXPECT_EQ(cut[0].size(), 88u);
    EXPECT_EQ(cut[1].size(), 88u);
    EXPECT_EQ(cut[2].size(), 24u);
    EXPECT_EQ(cut[3], "");
    // This line is 89 bytes long, as ñ takes two in UTF-8, yet it counts as 88: the width is not
    // measured in bytes.
    EXPECT_EQ(cut[4], "ñ" + std::string(87, 'a'));
    EXPECT_EQ(cut[5], "b");
    // A pair of surrogates is never split: 87 units and a four-byte character make two lines.
    const std::vector<std::string> pair = CatalogBrowser::CutLines(std::string(87, 'a') + "\xF0\x9F\x9A\x97", 88);
    EXPECT_EQ(pair, (std::vector<std::string>{std::string(87, 'a'), "\xF0\x9F\x9A\x97"}));

    BrowserRow base;
    base.Id = "car-a";
    // A row without data gives its id and a fixed hint to duplicate the article, in place of the
    // data.
    EXPECT_EQ(CatalogBrowser::DataLines(base),
              (std::vector<std::string>{"ID: car-a", "Recurso del catálogo base. Duplicá el artículo para editar sus datos."}));
}

} // namespace
} // namespace kitmoor::testing

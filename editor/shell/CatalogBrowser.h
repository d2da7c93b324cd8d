#pragma once

#include "editor/shell/HomeState.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class EditorWorkspace;

// One car or article of the catalog home, with its local, shared and published state.
struct BrowserRow {
    std::string Id;
    // None for a shipped car whose entry has no name.
    std::optional<std::string> Name;
    // "base" for a shipped car without local data, else the document's "draft" or "ready".
    std::string Status;
    std::string Rarity;
    // In spyres; 0 for none.
    std::int32_t Price = 0;
    std::string Acquisition;
    // A draft file of the item exists.
    bool Unsaved = false;
    // From the local sync register: none without an entry, else whether the document is the shared one.
    std::optional<bool> Synced;
    // The item's whole local document; null for a shipped car without local data. Rows compare it
    // by identity: a row's copies share it.
    std::shared_ptr<const JsonNode> Data;
    std::int32_t Problems = 0;
    // None while no published catalog has been consulted.
    std::optional<bool> Published;
    bool Conflict = false;

    bool operator==(const BrowserRow&) const = default;
};

// What the cloud panel knows of an item; nothing without a panel.
struct BrowserCloud {
    // The panel's comparison found the local copy and the shared draft differ.
    std::function<bool(std::string_view id)> Conflict;
    // The document equals the last consulted publication; none while none was consulted.
    std::function<std::optional<bool>(std::string_view id, const JsonNode& data)> Published;
};

// The list model of the catalog home: rows of every car and article, the status filters, the
// text search, the four sort orders and the cards' short texts. Draws nothing; rebuilt from the
// stores on demand and cached until Refresh.
class CatalogBrowser {
public:
    static constexpr int FilterCount = 7;
    static constexpr int SortCount = 4;
    static constexpr std::size_t PageSize = 6;
    static constexpr std::size_t QueryUnits = 60;
    static constexpr std::string_view SyncNotice = "No se pudo leer el registro local de sincronización.";

    enum Filter : int {
        AllStates = 0,
        Drafts = 1,
        ReadyToPublish = 2,
        LocalChanges = 3,
        NeedReview = 4,
        PublishedItems = 5,
        Conflicts = 6,
    };
    enum Sort : int { NameAscending = 0, NameDescending = 1, PriceLowest = 2, PriceHighest = 3 };

    // A scripted run reads no sync register.
    CatalogBrowser(const EditorWorkspace& cars, bool scripted);

    const EditorWorkspace& Cars() const { return cars_; }
    void SetCloud(BrowserCloud cloud) { cloud_ = std::move(cloud); }

    // Every article of the local catalog, loaded once.
    const std::vector<NativeArticle>& Articles();
    // The articles of the category's kind by name in the current culture's order; none for cars.
    std::vector<const NativeArticle*> CategoryArticles(int category);
    // Id -> row of every car and article, built on first use.
    const std::map<std::string, BrowserRow, std::less<>>& Rows();
    // The rows of the category that match the query, in the category's order.
    std::vector<BrowserRow> Searched(const HomeState& home);
    static bool Matches(const BrowserRow& row, int filter);
    std::array<int, FilterCount> FilterCounts(const HomeState& home);
    // The ids that pass the query and the filter, in the sort's order.
    std::vector<std::string> Items(const HomeState& home);
    // The car ids whose catalog name or id contains the query, ordinally ignoring case.
    std::vector<std::string> CarIds(std::string_view query) const;
    // Search and filter do not apply.
    int CategoryCount(int category);
    // Rows of every category with a draft file.
    int UnsavedCount();

    static std::string RowStatus(const BrowserRow& row);
    static std::string RowRarity(const BrowserRow& row);
    static std::string RowPrice(const BrowserRow& row);
    // The filter's dialog label, its description, and its shorter label on the home's field.
    static std::string_view FilterLabel(int filter);
    static std::string_view FilterDescription(int filter);
    static std::string_view FilterField(int filter);
    static std::string_view SortField(int sort);
    static std::string_view SortRow(int sort);
    static std::string_view SortDescription(int sort);

    // The row actions' read-only data view: the document as indented JSON (or the note of a shipped
    // car), every line cut into pieces of at most 88 UTF-16 units on code-point boundaries.
    static constexpr std::size_t DataLineUnits = 88;
    static constexpr int DataLinesPerPage = 16;
    static std::vector<std::string> DataLines(const BrowserRow& row);
    static std::vector<std::string> CutLines(std::string_view text, std::size_t units);

    // The query occurs in the text, ordinally ignoring case.
    static bool ContainsIgnoreCase(std::string_view text, std::string_view query);
    // The last page that still shows an item; 0 without items.
    static int LastPage(std::size_t items);
    // The kind of category 1 to 9; none for cars or out of range.
    static std::optional<std::string_view> Kind(int category);

    // Drops the rows and the article list.
    void Refresh();
    // The notice of the last build (an unreadable sync register), handed over once.
    std::optional<std::string> TakeNotice();

    // The catalog folder of the workspace: its store's root.
    std::filesystem::path CatalogFolder() const;

private:
    // Invariant upper-case forms of a row's id and name, for search and sort.
    struct Keys {
        std::string Id;
        std::optional<std::string> Name;
    };

    std::map<std::string, bool> SyncMap();
    void Build();
    struct Entry {
        const BrowserRow* Row;
        const Keys* Key;
    };
    // The rows of a category in its order, kept until Refresh (articles: per culture).
    const std::vector<Entry>& Entries(int category);
    std::vector<Entry> Find(const HomeState& home);

    const EditorWorkspace& cars_;
    const bool scripted_;
    BrowserCloud cloud_;
    std::optional<std::vector<NativeArticle>> articles_;
    std::optional<std::map<std::string, BrowserRow, std::less<>>> rows_;
    std::map<std::string, Keys, std::less<>> keys_;
    std::vector<std::string> carOrder_;
    // Category -> (culture name, its articles in that culture's order).
    std::map<int, std::pair<std::string, std::vector<const NativeArticle*>>> ordered_;
    std::map<int, std::pair<std::string, std::vector<Entry>>> entries_;
    std::optional<std::string> notice_;
};

// The default string order of the current culture (an ICU collator of its name, the root order for
// the invariant culture).
struct CultureText {
    static int Compare(std::string_view a, std::string_view b);
};

} // namespace kitmoor

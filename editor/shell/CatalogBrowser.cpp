/*
 * Turns the editor's cars and articles into rows for the catalog home, then searches, filters,
 * sorts and words them. Everything is built on first use: Articles feeds the ordered category
 * lists, Build joins cars and articles with their sync, readiness and cloud state, and Entries
 * keeps a list per category over those rows. These caches point into one another, so Refresh drops
 * them together and the next query builds them again from the stores. The filters and the status
 * text read the same row fields.
 */
#include "editor/shell/CatalogBrowser.h"

#include "editor/vehicle/EditorCommerce.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "services/NativeServiceConfig.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <mutex>

namespace kitmoor {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorClose>;

// One collator per culture name, opened on first use; ICU collators may be shared for comparing.
const UCollator& CollatorFor(const std::string& culture)
{
    static std::mutex lock;
    static std::map<std::string, Collator, std::less<>> collators;
    // Guards both the search and the insertion. The reference outlives the lock because entries
    // are not removed and a map does not move its elements.
    const std::lock_guard<std::mutex> guard(lock);
    auto found = collators.find(culture);
    if (found != collators.end()) return *found->second;
    // ICU names use underscores, so "es-AR" opens as "es_AR"; the empty culture name opens the
    // root collation.
    std::string locale = culture.empty() ? std::string("root") : culture;
    std::replace(locale.begin(), locale.end(), '-', '_');
    UErrorCode status = U_ZERO_ERROR;
    Collator opened(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) throw InvalidOperationError("The collation of " + locale + " is not available.");
    // With normalization on, an accented letter compares equal whether it is stored as one code
    // point or as a letter plus a combining mark.
    ucol_setAttribute(opened.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    return *collators.emplace(culture, std::move(opened)).first->second;
}

// A missing name orders before every name, as a null string does.
int CompareNames(const std::optional<std::string>& a, const std::optional<std::string>& b,
                 int (*compare)(std::string_view, std::string_view))
{
    // Both missing gives 0, only the second missing 1, only the first missing -1; compare sees two
    // present names.
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    return compare(*a, *b);
}

// These two keep unknown apart from no: an empty value is neither true nor false, so a row whose
// sync state is unknown is not reported as changed.
bool IsTrue(const std::optional<bool>& value) { return value.value_or(false); }
bool IsFalse(const std::optional<bool>& value) { return value.has_value() && !*value; }

// An index outside the list falls back to its first text, so the list must not be empty.
std::string_view Pick(int index, std::initializer_list<std::string_view> values)
{
    const auto* begin = values.begin();
    return index >= 0 && index < static_cast<int>(values.size()) ? begin[index] : begin[0];
}

} // namespace

// Orders by the rules of the current culture, reduced to -1, 0 or 1. The lengths are passed, so
// the views need no terminating zero.
int CultureText::Compare(std::string_view a, std::string_view b)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(&CollatorFor(Culture::Current().Name), a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) throw InvalidArgumentError("Text that cannot be compared.");
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

CatalogBrowser::CatalogBrowser(const EditorWorkspace& cars, bool scripted) : cars_(cars), scripted_(scripted) {}

std::filesystem::path CatalogBrowser::CatalogFolder() const
{
    const std::filesystem::path& root = cars_.LocalStore().DirectoryPath();
    // A store without a directory of its own falls back to the default catalog folder.
    if (!root.empty()) return root;
    return CalibrationStore::DefaultDirectory() / EditorWorkspace::CatalogFolder;
}

const std::vector<NativeArticle>& CatalogBrowser::Articles()
{
    if (!articles_) articles_ = ArticleStore(cars_.LocalStore()).Load(true);
    return *articles_;
}

std::optional<std::string_view> CatalogBrowser::Kind(int category)
{
    // Category 0 stands for the cars and has no kind; category 1 is the first article kind, hence
    // the shift by one below.
    if (category < 1 || category > static_cast<int>(ArticleKinds::Kinds.size())) return std::nullopt;
    return ArticleKinds::Kinds[static_cast<std::size_t>(category - 1)];
}

// The pointers lead into the vector held by articles_, so the list is good only until Refresh,
// although the list itself is returned as a copy.
std::vector<const NativeArticle*> CatalogBrowser::CategoryArticles(int category)
{
    std::vector<const NativeArticle*> list;
    const std::optional<std::string_view> kind = Kind(category);
    if (!kind) return list;
    const std::string& culture = Culture::Current().Name;
    // The order depends on the culture, so a list sorted under another one is rebuilt.
    if (const auto cached = ordered_.find(category); cached != ordered_.end() && cached->second.first == culture)
        return cached->second.second;
    for (const NativeArticle& article : Articles())
        if (article.Kind == *kind) list.push_back(&article);
    // Stable, so articles with equal names keep the order in which the store loaded them.
    std::stable_sort(list.begin(), list.end(), [](const NativeArticle* a, const NativeArticle* b) {
        return CompareNames(a->Name, b->Name, &CultureText::Compare) < 0;
    });
    ordered_[category] = {culture, list};
    return list;
}

std::map<std::string, bool> CatalogBrowser::SyncMap()
{
    // Scripted runs neither read the service settings nor leave a notice; their rows have an
    // unknown sync state.
    if (scripted_) return {};
    try {
        const std::optional<NativeServiceConfig> settings = NativeServiceConfig::Load();
        if (!settings) return {};
        return NativeDraftSync::LocalSyncStatus(CatalogFolder(), settings->Instance);
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    }
    // Reached only after a caught error. The rows are still built, with sync unknown, and the
    // notice waits for TakeNotice.
    notice_ = std::string(SyncNotice);
    return {};
}

const std::map<std::string, BrowserRow, std::less<>>& CatalogBrowser::Rows()
{
    if (!rows_) Build();
    return *rows_;
}

// Gathers the rows in a local map and stores it at the very end, so an error on the way leaves
// rows_ unset and the next call to Rows starts over.
void CatalogBrowser::Build()
{
    const std::map<std::string, bool> sync = SyncMap();
    // An id the map does not mention stays unknown rather than becoming false, which would list it
    // under local changes.
    const auto synced = [&](const std::string& id) -> std::optional<bool> {
        const auto found = sync.find(id);
        if (found == sync.end()) return std::nullopt;
        return found->second;
    };
    const LocalCatalogStore& store = cars_.LocalStore();
    const ArticleStore articleStore(store);
    std::map<std::string, BrowserRow, std::less<>> rows;

    const GarageCatalog& catalog = cars_.Catalog();
    for (const std::string& id : cars_.Vehicles()) {
        // Null for a car that has no local record. Such a car takes its name from the catalog item
        // and the fixed values below, and its "base" status is what RowStatus tests first.
        const LocalVehicle* local = catalog.LocalVehicleOf(id);
        BrowserRow row;
        row.Id = id;
        if (local) {
            row.Name = local->Name;
        } else if (const JsonNode* name = catalog.Item(0, id).Get("name"); name && name->IsString()) {
            row.Name = name->GetString();
        }
        row.Status = local ? local->Status : "base";
        row.Rarity = local ? local->Rarity : "comun";
        row.Acquisition = local ? local->Acquisition : "auto";
        row.Price = local ? local->Price : 0;
        // Unsaved means that a draft file exists on disk at this moment; the answer is kept until
        // the next Refresh.
        row.Unsaved = std::filesystem::exists(store.ItemPath(id, EditorWorkspace::DraftsFolder));
        row.Synced = synced(id);
        // A base car keeps Data empty, so its published state stays unknown and DataLines shows a
        // short text instead of JSON.
        if (local) row.Data = local->Json();
        rows.insert_or_assign(id, std::move(row));
    }

    for (const NativeArticle& article : Articles()) {
        BrowserRow row;
        // Articles without an id share the empty key, and the last one read keeps the row.
        row.Id = article.Id.value_or("");
        row.Name = article.Name;
        row.Status = article.Status;
        row.Rarity = article.Rarity;
        row.Acquisition = article.Acquisition;
        row.Price = article.Price;
        row.Unsaved = std::filesystem::exists(articleStore.PathFor(row.Id, "article-drafts"));
        row.Synced = synced(row.Id);
        row.Data = article.Json();
        // The key is copied first because the row is moved in the same call and must keep its own
        // Id.
        std::string id = row.Id;
        rows.insert_or_assign(std::move(id), std::move(row));
    }

    const std::vector<LocalVehicle> vehicles = store.Load(true);
    std::map<std::string, std::int32_t, std::less<>> problems;
    // Counts issues by id, starting from zero: three issues for one article give it Problems 3.
    for (const CatalogReadiness::Issue& issue : CatalogReadiness::Details(vehicles, Articles())) ++problems[issue.Id];

    for (auto& [id, row] : rows) {
        BrowserRow copy = row;
        const auto found = problems.find(id);
        copy.Problems = found == problems.end() ? 0 : found->second;
        // Both cloud callbacks may be unset: then no row is in conflict and the published state is
        // unknown. Published is asked only for rows that have data to compare.
        copy.Conflict = cloud_.Conflict && cloud_.Conflict(id);
        copy.Published = copy.Data && cloud_.Published ? cloud_.Published(id, *copy.Data) : std::nullopt;
        row = std::move(copy);
    }
    keys_.clear();
    // Upper-casing the names and ids here, once for a build, spares Find the work on each search.
    for (const auto& [id, row] : rows) {
        Keys keys{Text::ToUpperInvariant(id), std::nullopt};
        if (row.Name) keys.Name = Text::ToUpperInvariant(*row.Name);
        keys_.emplace(id, std::move(keys));
    }
    // The row map is ordered by id, so the order of the cars is kept apart for Entries.
    carOrder_ = cars_.Vehicles();
    rows_ = std::move(rows);
}

bool CatalogBrowser::ContainsIgnoreCase(std::string_view text, std::string_view query)
{
    if (query.empty()) return true;
    // Invariant upper-casing maps each UTF-16 unit alone, so a match of the mapped texts is a match
    // of the units.
    return Text::ToUpperInvariant(text).find(Text::ToUpperInvariant(query)) != std::string::npos;
}

const std::vector<CatalogBrowser::Entry>& CatalogBrowser::Entries(int category)
{
    const auto& rows = Rows();
    const std::string& culture = Culture::Current().Name;
    auto& [entriesCulture, entries] = entries_[category];
    // Cars keep their own order under any culture, while article lists are rebuilt when it
    // changes. An empty list does not count as cached and is gathered again.
    if (!entries.empty() && (category == 0 || entriesCulture == culture)) return entries;
    entries.clear();
    entriesCulture = culture;
    const auto take = [&](std::string_view id) {
        const auto row = rows.find(id);
        // An id without a row is skipped. The key lookup needs no check of its own, since Build
        // fills keys_ with the same ids as the rows.
        if (row != rows.end()) entries.push_back({&row->second, &keys_.find(id)->second});
    };
    if (category == 0) {
        for (const std::string& id : carOrder_) take(id);
    } else {
        for (const NativeArticle* article : CategoryArticles(category)) take(article->Id.value_or(""));
    }
    return entries;
}

// Applies the category and the search text, but neither the filter nor the sort. The entries point
// into the cached rows and keys, so they must not be held across a Refresh.
std::vector<CatalogBrowser::Entry> CatalogBrowser::Find(const HomeState& home)
{
    const std::string query = Text::ToUpperInvariant(home.searchQuery);
    std::vector<Entry> found;
    for (const Entry& entry : Entries(home.browserCategory)) {
        const bool named = entry.Key->Name && entry.Key->Name->find(query) != std::string::npos;
        if (query.empty() || named || entry.Key->Id.find(query) != std::string::npos) found.push_back(entry);
    }
    return found;
}

std::vector<BrowserRow> CatalogBrowser::Searched(const HomeState& home)
{
    std::vector<BrowserRow> rows;
    // Copies the rows, so the result stays valid after a Refresh.
    for (const Entry& entry : Find(home)) rows.push_back(*entry.Row);
    return rows;
}

bool CatalogBrowser::Matches(const BrowserRow& row, int filter)
{
    switch (filter) {
    case Drafts:
        return row.Status == "draft";
    case ReadyToPublish:
        // Unknown states pass here: a ready row with no sync or published answer still qualifies,
        // while a known unsynced or known published one does not.
        return row.Status == "ready" && row.Problems == 0 && !IsTrue(row.Published) && !row.Unsaved &&
               !IsFalse(row.Synced) && !row.Conflict;
    case LocalChanges:
        return row.Unsaved || IsFalse(row.Synced);
    case NeedReview:
        return row.Problems > 0;
    case PublishedItems:
        return IsTrue(row.Published);
    case Conflicts:
        return row.Conflict;
    // A filter without a case of its own lets every row through.
    default:
        return true;
    }
}

std::array<int, CatalogBrowser::FilterCount> CatalogBrowser::FilterCounts(const HomeState& home)
{
    std::array<int, FilterCount> counts{};
    // Filters overlap, so one row can count several times: a draft with an unsaved file and two
    // problems adds one each to Drafts, LocalChanges and NeedReview.
    for (const BrowserRow& row : Searched(home))
        for (int filter = 0; filter < FilterCount; ++filter)
            if (Matches(row, filter)) ++counts[static_cast<std::size_t>(filter)];
    return counts;
}

std::vector<std::string> CatalogBrowser::Items(const HomeState& home)
{
    std::vector<Entry> sorted = Find(home);
    std::erase_if(sorted, [&](const Entry& entry) { return !Matches(*entry.Row, home.browserFilter); });
    const int sort = home.browserSort;
    const auto less = [&](const Entry& x, const Entry& y) {
        const BrowserRow& a = *x.Row;
        const BrowserRow& b = *y.Row;
        // Rows without a price go last in both directions: prices 0, 500 and 200 give 200, 500, 0
        // for the lowest first and 500, 200, 0 for the highest first. Equal prices go on to the
        // name.
        if (sort == PriceLowest || sort == PriceHighest) {
            const bool pricedA = a.Price > 0;
            const bool pricedB = b.Price > 0;
            if (pricedA != pricedB) return pricedA;
            if (a.Price != b.Price) return sort == PriceLowest ? a.Price < b.Price : a.Price > b.Price;
        }
        // Compares the upper-cased names by ordinal, not by culture, and settles equal names by
        // id. Descending reverses both, so rows without a name come first in ascending order and
        // last in descending order.
        const int names = CompareNames(x.Key->Name, y.Key->Name, &Text::CompareOrdinal);
        const int order = names != 0 ? names : Text::CompareOrdinal(a.Id, b.Id);
        return sort == NameDescending ? order > 0 : order < 0;
    };
    std::stable_sort(sorted.begin(), sorted.end(), less);
    std::vector<std::string> ids;
    ids.reserve(sorted.size());
    for (const Entry& entry : sorted) ids.push_back(entry.Row->Id);
    return ids;
}

// Reads the cars directly, without building the rows or using their caches, and keeps the
// workspace's order.
std::vector<std::string> CatalogBrowser::CarIds(std::string_view query) const
{
    std::vector<std::string> ids;
    for (const std::string& id : cars_.Vehicles()) {
        const std::optional<std::string> name = cars_.Catalog().ItemName(0, id);
        if ((name && ContainsIgnoreCase(*name, query)) || ContainsIgnoreCase(id, query)) ids.push_back(id);
    }
    return ids;
}

// Counts without building rows, so it needs no sync, readiness or cloud state. A category with no
// kind gives 0.
int CatalogBrowser::CategoryCount(int category)
{
    if (category == 0) return static_cast<int>(cars_.Vehicles().size());
    const std::optional<std::string_view> kind = Kind(category);
    if (!kind) return 0;
    const auto& articles = Articles();
    return static_cast<int>(
        std::count_if(articles.begin(), articles.end(), [&](const NativeArticle& a) { return a.Kind == *kind; }));
}

// Covers cars and articles together, whatever category or search is active.
int CatalogBrowser::UnsavedCount()
{
    const auto& rows = Rows();
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const auto& row) { return row.second.Unsaved; }));
}

// The first match wins, so the order is the priority: a published item with an unsaved draft reads
// "CAMBIOS LOCALES", and a conflict hides both.
std::string CatalogBrowser::RowStatus(const BrowserRow& row)
{
    if (row.Status == "base") return "CATÁLOGO BASE";
    if (row.Conflict) return "CONFLICTO DE VERSIONES";
    if (row.Unsaved || IsFalse(row.Synced)) return "CAMBIOS LOCALES";
    if (IsTrue(row.Published)) return "PUBLICADO";
    if (row.Problems > 0) return "NECESITA REVISIÓN";
    if (row.Status == "ready") return "PREPARADO PARA REVISIÓN";
    return "BORRADOR";
}

std::string CatalogBrowser::RowRarity(const BrowserRow& row)
{
    if (row.Rarity == "comun") return "COMÚN";
    if (row.Rarity == "raro") return "RARO";
    if (row.Rarity == "epico") return "ÉPICO";
    // Any rarity other than the three above ends here.
    return "LEGENDARIO";
}

std::string CatalogBrowser::RowPrice(const BrowserRow& row)
{
    // The acquisition is tested before the price: a money item shows the amount from its
    // "commerce" data, or a pending text when that yields none, and its Price field is not read.
    if (row.Acquisition == "money") {
        const JsonNode* commerce = row.Data && row.Data->IsObject() ? row.Data->Get("commerce") : nullptr;
        const std::optional<CatalogCommerce> money = CatalogCommerce::Parse(commerce);
        if (money) return "DINERO · USD " + EditorCommerce::Price(money);
        return "DINERO · PRECIO PENDIENTE";
    }
    if (row.Acquisition == "starter") return "INICIAL";
    if (row.Price < 1) return "SIN PRECIO";
    // Grouping follows the current culture: 12500 reads "12.500 ESPYRAS" where the point separates
    // thousands.
    return Numbers::Format(static_cast<std::int64_t>(row.Price), "N0", Culture::Current()) + " ESPYRAS";
}

std::string_view CatalogBrowser::FilterLabel(int filter)
{
    // The texts are picked by position, so their order must follow the filter numbers; the same
    // holds for the descriptions and the sort texts.
    return Pick(filter, {"TODOS LOS ESTADOS", "BORRADORES", "PREPARADOS PARA REVISIÓN", "CAMBIOS LOCALES",
                         "NECESITAN REVISIÓN", "PUBLICADOS", "CONFLICTOS"});
}

std::string_view CatalogBrowser::FilterDescription(int filter)
{
    return Pick(filter, {"Incluye todos los estados de esta búsqueda.", "Artículos que todavía no se incluyen al publicar.",
                         "Guardados, sin problemas detectados y aún por publicar.",
                         "Trabajo local que falta guardar o compartir.",
                         "Artículos con problemas de contenido por resolver.",
                         "Coinciden con la última publicación consultada.",
                         "Tu copia y el borrador compartido tienen cambios."});
}

std::string_view CatalogBrowser::FilterField(int filter)
{
    if (filter == ReadyToPublish) return "POR PUBLICAR";
    if (filter == NeedReview) return "POR REVISAR";
    return FilterLabel(filter);
}

std::string_view CatalogBrowser::SortField(int sort)
{
    return Pick(sort, {"NOMBRE A-Z", "NOMBRE Z-A", "PRECIO MENOR", "PRECIO MAYOR"});
}

std::string_view CatalogBrowser::SortRow(int sort)
{
    return Pick(sort, {"Nombre A-Z", "Nombre Z-A", "Precio: menor primero", "Precio: mayor primero"});
}

std::string_view CatalogBrowser::SortDescription(int sort)
{
    // States the rule that Items applies under both price sorts.
    return sort == PriceLowest || sort == PriceHighest ? "Los artículos sin precio aparecen al final." : "";
}

// Splits at line ends first, then cuts long lines into pieces of at most the given UTF-16 units:
// with 4, "ABCDEFGHIJ" gives "ABCD", "EFGH" and "IJ". Blank lines are kept, so "ab\r\n\ncd" gives
// "ab", an empty line and "cd".
std::vector<std::string> CatalogBrowser::CutLines(std::string_view text, std::size_t units)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) lines.emplace_back();
        while (!line.empty()) {
            // A surrogate pair needs two units, so a piece of at least two always takes some text.
            std::string piece = Text::Truncate(line, std::max<std::size_t>(units, 2));
            line.remove_prefix(std::min(line.size(), piece.size()));
            lines.push_back(std::move(piece));
        }
        // Tested after the line is stored, so the text behind the last line end is kept, and an
        // empty text gives one empty line.
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> CatalogBrowser::DataLines(const BrowserRow& row)
{
    const std::string text = row.Data ? JsonWriter::Indented(row.Data.get())
                                      : "ID: " + row.Id +
                                            "\nRecurso del catálogo base. Duplicá el artículo para editar sus datos.";
    return CutLines(text, DataLineUnits);
}

int CatalogBrowser::LastPage(std::size_t items)
{
    // Pages count from 0: a full page of items still gives 0 and one item more gives 1. The test
    // for none keeps the unsigned subtraction from wrapping around.
    return items == 0 ? 0 : static_cast<int>((items - 1) / PageSize);
}

// Drop these together: ordered_ points into articles_, and entries_ into rows_ and keys_. A
// waiting notice is kept.
void CatalogBrowser::Refresh()
{
    rows_.reset();
    articles_.reset();
    ordered_.clear();
    entries_.clear();
    keys_.clear();
    carOrder_.clear();
}

std::optional<std::string> CatalogBrowser::TakeNotice()
{
    std::optional<std::string> notice = std::move(notice_);
    // A moved-from optional still holds a value, so without this reset the next call would return
    // a notice again.
    notice_.reset();
    return notice;
}

} // namespace kitmoor

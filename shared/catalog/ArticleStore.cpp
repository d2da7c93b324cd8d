/*
 * Keeps each article as a JSON file named after its id, in separate folders for published
 * articles, drafts and trash under the catalog directory. PathFor checks the id before building a
 * path, and Write validates an article before storing it. Save and Delete hold a lock on the
 * published path from their first read to their last change. Loading merges published articles
 * with drafts, and Delete uses that merged list both to look for users and to find what it
 * removes.
 */
#include "shared/catalog/ArticleStore.h"

#include "shared/catalog/StoreFiles.h"
#include "shared/catalog/StoredDocuments.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <iostream>
#include <system_error>
#include <unordered_map>

namespace kitmoor {

namespace {

bool IsArticleIdCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// The id becomes a file name, so characters such as "." and "/" must not get in: "article-../x" is
// refused. The limit of 80 includes the eight characters of the prefix, which leaves 72 for the
// rest.
void CheckArticleId(std::string_view id)
{
    if (!id.starts_with("article-") || id.size() > 80 || !std::all_of(id.begin(), id.end(), IsArticleIdCharacter))
        throw InvalidDataError("ID inválido");
}

// The overload with an error code reports a path that cannot be examined as no file instead of
// throwing.
bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

bool Holds(const GarageSelection& selection, std::string_view id)
{
    // Slots 1 to 7 are the ones ArticleKinds::Row hands out.
    for (int slot = 1; slot <= 7; ++slot)
        if (selection.At(slot) == id) return true;
    return false;
}

bool References(const VehicleCalibration& calibration, std::string_view id)
{
    return calibration.Reference && Holds(*calibration.Reference, id);
}

// The key of a link does not matter: any string member equal to the id counts, and values of other
// types are passed over.
bool LinksTo(const NativeArticle& article, std::string_view id)
{
    if (!article.Links || !article.Links->IsObject()) return false;
    return std::any_of(article.Links->Members().begin(), article.Links->Members().end(), [&](const JsonMember& link) {
        return link.Value && link.Value->IsString() && link.Value->GetString() == id;
    });
}

// The workspace folder is the one that holds the catalog folder.
std::filesystem::path WorkspaceOf(const std::filesystem::path& root)
{
    // A trailing separator leaves the normalized path without a file name, so one more step up is
    // needed: "data/catalog" and "data/catalog/" both give "data". A bare "catalog" has no parent
    // and gives ".".
    const std::filesystem::path normal = root.lexically_normal();
    const std::filesystem::path parent = normal.has_filename() ? normal.parent_path() : normal.parent_path().parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

} // namespace

ArticleStore::ArticleStore(LocalCatalogStore catalog) : catalog_(std::move(catalog)) {}

std::filesystem::path ArticleStore::PathFor(std::string_view id, std::string_view folder) const
{
    CheckArticleId(id);
    return catalog_.DirectoryPath() / folder / (std::string(id) + ".json");
}

void ArticleStore::Write(const std::filesystem::path& path, const NativeArticle& article) const
{
    article.Validate();
    const JsonPtr document = article.Json();
    LocalCatalogStore::Atomic(path, StoreFiles::DocumentText(document.get()));
}

void ArticleStore::Draft(const NativeArticle& article) const
{
    // An absent id becomes empty text, which CheckArticleId refuses, so no nameless draft is
    // written.
    Write(PathFor(article.Id.value_or(""), "article-drafts"), article);
}

bool ArticleStore::HasDraft(std::string_view id) const { return IsFile(PathFor(id, "article-drafts")); }

void ArticleStore::DeleteDraft(std::string_view id) const { StoreFiles::DeleteIfExists(PathFor(id, "article-drafts")); }

std::vector<NativeArticle> ArticleStore::Load(bool includeDrafts) const
{
    std::vector<NativeArticle> articles;
    for (StoredDocument<NativeArticle>& stored : StoredDocuments::Articles(*this, includeDrafts)) articles.push_back(std::move(stored.Value));
    return articles;
}

// Gives one entry per id. A draft takes the place of the published article when its version is
// equal or higher: over a published version 4, a draft at 4 replaces it and a draft at 3 is
// ignored. A draft with no published article gets an entry of its own.
std::vector<StoredDocument<NativeArticle>> StoredDocuments::Articles(const ArticleStore& store, bool includeDrafts)
{
    std::vector<StoredDocument<NativeArticle>> articles;
    std::unordered_map<std::string, std::size_t> positions;

    const auto visit = [&](std::string_view folder, bool drafts) {
        const std::vector<std::filesystem::path> files = StoreFiles::JsonFiles(store.Catalog().DirectoryPath() / folder);
        articles.reserve(articles.size() + files.size());
        for (const std::filesystem::path& file : files) {
            // A failure caught here costs only this file: it is logged and the loop goes on.
            const std::optional<std::string> failure = StoreFiles::Unreadable([&] {
                std::string text = Files::ReadAllText(file);
                NativeArticle article = NativeArticle::Parse(text);
                const std::string id = article.Id.value_or("");
                // Paths are derived from ids, so a file copied under another name would stand for
                // an article that Save and Delete look for elsewhere.
                if (StoreFiles::IdOf(file) != id) throw InvalidDataError("ID no coincide");

                const auto found = positions.find(id);
                if (found == positions.end()) {
                    // The index is taken before the push, when the size is still the place the new
                    // entry will get.
                    positions.emplace(id, articles.size());
                    articles.push_back({std::move(article), std::move(text)});
                } else if (!drafts || articles[found->second].Value.Version <= article.Version) {
                    articles[found->second] = {std::move(article), std::move(text)};
                }
            });
            if (failure) std::cout << "ARTICLE_SKIP: " << *failure << std::endl;
        }
    };
    // Published articles go first, so that the drafts have versions to be compared with.
    visit("articles", false);
    if (includeDrafts) visit("article-drafts", true);
    return articles;
}

NativeArticle ArticleStore::Save(const NativeArticle& article, std::span<const std::uint8_t> thumbnail) const
{
    article.Validate();
    const std::filesystem::path path = PathFor(*article.Id, "articles");
    // Taken before the version is read; otherwise two saves could both pass the check and one
    // would overwrite the other.
    const StoreLock lock(path);

    // Zero stands for no published file, so a new article must arrive with version 0 and is stored
    // as 1. If version 3 is stored, a save carrying 3 writes 4, and another window still holding 3
    // is then refused.
    std::int32_t stored = 0;
    if (IsFile(path)) stored = NativeArticle::Parse(Files::ReadAllText(path)).Version;
    if (stored != article.Version) throw IoError("Cambió en otra ventana. Recargá antes de guardar.");

    NativeArticle saved = article.Clone();
    saved.Version = article.Version + 1;
    // The picture is stored before the document that refers to it, so a failure here leaves the
    // published article as it was.
    saved.Thumbnail = catalog_.Put(thumbnail, ".png");
    Write(path, saved);

    // The article is already saved at this point, so a failed cleanup is only logged. A draft left
    // at the old version loses to the new one when articles are loaded.
    if (const std::optional<std::string> failure = StoreFiles::Unreadable([&] { DeleteDraft(*article.Id); }))
        std::cout << "ARTICLE_DRAFT_CLEANUP: " << *failure << std::endl;
    return saved;
}

void ArticleStore::Delete(std::string_view id) const
{
    // Held from the first read to the removal, so no save can land in between and be lost.
    const StoreLock lock(PathFor(id, "articles"));

    std::vector<std::string> users;
    const std::vector<NativeArticle> articles = Load(true);
    for (const NativeArticle& article : articles)
        if (article.Id != id && LinksTo(article, id)) users.push_back(article.Name.value_or(""));
    for (const LocalVehicle& vehicle : catalog_.Load(true))
        if (vehicle.PurchaseModel != LocalVehicle::BodyOptionsModel && References(vehicle.Calibration, id))
            users.push_back(vehicle.Name);
    const std::filesystem::path workspace = WorkspaceOf(catalog_.DirectoryPath());
    for (const std::filesystem::path& folder : {workspace, workspace / "recovery"}) {
        for (const std::filesystem::path& file : StoreFiles::JsonFiles(folder)) {
            // The result is dropped on purpose of the search: a file that cannot be read as a
            // calibration adds no user and does not stop the loop.
            StoreFiles::Unreadable([&] {
                const VehicleCalibration calibration = VehicleCalibration::Parse(Files::ReadAllText(file));
                if (References(calibration, id)) users.push_back(calibration.VehicleId);
            });
        }
    }

    // One name can be found through several sources; it is kept once, in the order first met.
    std::vector<std::string> distinct;
    for (std::string& user : users)
        if (std::find(distinct.begin(), distinct.end(), user) == distinct.end()) distinct.push_back(std::move(user));
    if (!distinct.empty()) {
        std::string names;
        for (const std::string& name : distinct) names += (names.empty() ? "" : ", ") + name;
        throw IoError("Usado por: " + names);
    }

    // The list includes drafts, so an article that exists only as a draft can be deleted too, and
    // a draft that replaced the published version is what goes to the trash.
    const auto current = std::find_if(articles.begin(), articles.end(), [&](const NativeArticle& article) { return article.Id == id; });
    if (current == articles.end()) throw IoError("No existe el artículo local.");
    // The trash copy is written before anything is removed, so if writing fails the originals are
    // still in place.
    Write(PathFor(id, "article-trash"), *current);
    StoreFiles::DeleteIfExists(PathFor(id, "articles"));
    DeleteDraft(id);
}

} // namespace kitmoor

/*
 * Holds the one article being edited and moves it between memory, its draft on disk and the saved
 * store. Edit is the path for changes: it works on a copy, writes the draft, and only then
 * replaces current_ and the histories, which keep whole articles as compact JSON text. Opening,
 * creating or reloading an article clears both histories, while saving keeps them. The list behind
 * Items is a cache that has to be dropped whenever a draft or saved article changes. Template
 * copies also bring their mesh, textures and sound into the local assets.
 */
#include "editor/article/ArticleWorkspace.h"

#include "editor/article/GlbImporter.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/JsonWriter.h"
#include "support/Text.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <memory>
#include <system_error>

namespace kitmoor {

namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// The current culture's collation; the root collation for the invariant
// culture.
std::unique_ptr<UCollator, CollatorClose> CurrentCollator()
{
    std::string locale = Culture::Current().Name;
    // ICU writes locale names with underscores, so es-AR becomes es_AR.
    std::replace(locale.begin(), locale.end(), '-', '_');
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> collator(ucol_open(locale.c_str(), &status));
    // A locale without its own rules gives only a warning, which U_FAILURE does not count, so this
    // retry with the root collation is for real errors. If that fails too the result is null, and
    // SortByName compares by ordinal instead.
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    if (U_FAILURE(status)) collator.reset();
    return collator;
}

std::string CompactText(const NativeArticle& article) { return JsonWriter::Compact(article.Json().get()); }

std::string MemberText(const JsonNode* object, std::string_view key)
{
    // The marker starts with a control character that JSON text cannot start with, so a missing
    // member differs from each stored value, null included.
    if (!object || !object->IsObject()) return "\x01missing";
    const JsonMember* member = object->Find(key);
    if (!member) return "\x01missing";
    return JsonWriter::Compact(member->Value.get());
}

bool Changed(const JsonNode* before, const JsonNode* after, std::string_view key)
{
    return MemberText(before, key) != MemberText(after, key);
}

// Custom colours on the common finish stay on it; any material change, or
// colours on the imported material, move the model to the custom finish.
void ApplyPaintRule(const JsonNode* before, JsonNode* after)
{
    if (!after || !after->IsObject()) return;
    const bool material = Changed(before, after, "roughness") || Changed(before, after, "metalness");
    const bool colour =
        Changed(before, after, "red") || Changed(before, after, "green") || Changed(before, after, "blue");
    // A change of finish or colour ends the preserved materials even if paintMode was edited too;
    // PreparedMesh would otherwise go on using the parts' own roughness and metalness.
    if (material || colour) after->Remove("preserveMaterials");
    // A paintMode set in the same edit is an explicit choice and is not overridden by the rules
    // below.
    if (Changed(before, after, "paintMode")) return;
    if (material) {
        after->Set("paintMode", std::int32_t{2});
        return;
    }
    const JsonNode* mode = after->Get("paintMode");
    // A missing paintMode counts as 0, the imported material. So a new red moves a model with mode
    // 0 or none to 2, and leaves one with mode 1 at 1.
    const bool imported = !mode || (mode->IsNumber() && mode->GetDouble() == 0.0);
    if (imported && colour) after->Set("paintMode", std::int32_t{2});
}

// The error_code overload turns a failed lookup into false instead of an exception.
bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A file of the shipped garage folder: a bare file name, never a path that
// leaves the folder.
std::filesystem::path ShippedFile(const std::filesystem::path& folder, std::string_view name)
{
    // The filename comparison refuses names with directories. The separate search for both slashes
    // is needed because a backslash is an ordinary character in POSIX paths.
    const std::filesystem::path file(name);
    if (name.empty() || file.filename() != file || name == "." || name == ".." ||
        name.find_first_of("/\\") != std::string_view::npos)
        throw InvalidDataError("Nombre de archivo inválido: " + std::string(name));
    return folder / file;
}

// Returns the last dot and what follows, so a.b.png gives .png; a name without a dot gives an
// empty string.
std::string Extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

} // namespace

// Members are initialised in the order the class declares them, not in the order written here.
// store_ has to come before catalog_, which asks it for the directory, and catalog_ before
// garageFolder_, which moves the argument away.
ArticleWorkspace::ArticleWorkspace(std::optional<std::filesystem::path> catalogFolder,
                                   std::optional<std::filesystem::path> garageFolder)
    : store_(LocalCatalogStore(catalogFolder ? *catalogFolder : CalibrationStore::DefaultDirectory() / "catalog")),
      catalog_(garageFolder, store_.Catalog().DirectoryPath()), garageFolder_(std::move(garageFolder))
{}

std::string ArticleWorkspace::NewId() { return "article-" + Guid::NewGuid().ToString("N"); }

// The name is cut before the suffix is added, so the suffix stays whole however long the name is.
std::string ArticleWorkspace::CopyName(std::string_view name)
{
    return Text::Truncate(name, CopyNameCharacters) + " · copia";
}

// Dirty means that a draft exists on disk; the content is not compared. Undo writes a draft as
// well, so stepping back to the saved content does not clear it.
bool ArticleWorkspace::Dirty() const { return current_ && current_->Id && store_.HasDraft(*current_->Id); }

void ArticleWorkspace::ClearGesture()
{
    GestureOpen = false;
    GestureRecorded = false;
}

std::filesystem::path ArticleWorkspace::AssetFolder() const { return store_.Catalog().DirectoryPath() / "assets"; }

std::filesystem::path ArticleWorkspace::AssetPath(std::string_view name) const { return store_.Catalog().Asset(name); }

bool ArticleWorkspace::HasAsset(std::string_view name) const { return IsFile(AssetPath(name)); }

// Files are named by the hash of their bytes plus the extension of the given name, so equal
// textures called a.png and b.png share one file. A file that already exists is not written again.
std::string ArticleWorkspace::PutNamed(std::span<const std::uint8_t> bytes, std::string_view name) const
{
    const std::string content = LocalCatalogStore::AssetName(LocalCatalogStore::Hash(bytes) + Extension(name));
    const std::filesystem::path path = AssetPath(content);
    if (!IsFile(path)) LocalCatalogStore::Atomic(path, bytes);
    return content;
}

// Loads the store once and answers later calls from items_ until a change resets it. Callers get
// clones, so altering them does not touch the cache.
std::vector<NativeArticle> ArticleWorkspace::Items(std::string_view kind)
{
    if (!items_) items_ = store_.Load(true);
    std::vector<NativeArticle> found;
    for (const NativeArticle& article : *items_)
        if (article.Kind && *article.Kind == kind) found.push_back(article.Clone());

    SortByName(found);
    return found;
}

// The sort is stable, so articles with equal names keep the order they came in. An article without
// a name sorts as an empty string.
void ArticleWorkspace::SortByName(std::vector<NativeArticle>& articles)
{
    const auto collator = CurrentCollator();
    std::stable_sort(articles.begin(), articles.end(), [&](const NativeArticle& a, const NativeArticle& b) {
        const std::string& left = a.Name ? *a.Name : std::string();
        const std::string& right = b.Name ? *b.Name : std::string();
        if (!collator) return Text::LessOrdinal(left, right);
        // ICU calls do nothing when the status passed in is already a failure, so each comparison
        // starts with a fresh one.
        UErrorCode status = U_ZERO_ERROR;
        return ucol_strcollUTF8(collator.get(), left.data(), static_cast<int32_t>(left.size()), right.data(),
                                static_cast<int32_t>(right.size()), &status) == UCOL_LESS;
    });
}

void ArticleWorkspace::Open(std::string_view id)
{
    std::vector<NativeArticle> articles = store_.Load(true);
    const auto found =
        std::find_if(articles.begin(), articles.end(), [&](const NativeArticle& a) { return a.Id == id; });
    if (found == articles.end()) throw InvalidOperationError("No existe el artículo local: " + std::string(id));
    // Reached only when the article was found, so a wrong id leaves the open article and its
    // histories alone. The histories go because they hold texts of the article that was open
    // before.
    current_ = std::move(*found);
    ClearGesture();
    undo_.clear();
    redo_.clear();
    // Dirty looks at current_, so the notice has to be chosen after the new article is in place.
    notice_ = Dirty() ? "BORRADOR RECUPERADO" : "ARTÍCULO GUARDADO";
}

// The draft is written first; if that throws, the article that was open stays open with its
// histories. No notice is set here.
void ArticleWorkspace::Begin(NativeArticle article)
{
    store_.Draft(article);
    current_ = std::move(article);
    ClearGesture();
    undo_.clear();
    redo_.clear();
    items_.reset();
}

// A template that is a whole article in the catalog is cloned under a new id, and nothing else is
// built. Otherwise a fresh article of the kind is made; a kind with a catalog row takes its entry
// from the template or, without one, from the row's first item, and copies the assets that entry
// names.
void ArticleWorkspace::Create(std::string_view kind, std::optional<std::string_view> templateId)
{
    const std::string kindName(kind);
    if (templateId) {
        if (const NativeArticle* source = catalog_.ArticleOf(*templateId)) {
            NativeArticle copy = source->Clone();
            copy.Id = NewId();
            copy.Version = 0;
            copy.Name = CopyName(source->Name.value_or(""));
            // Commerce is built with the article's id, so it is made again for the new id with the
            // same amount and currency. Duplicate does the same.
            if (copy.Commerce)
                copy.Commerce = CatalogCommerce(*copy.Id, copy.Commerce->Amount, copy.Commerce->Currency);
            Begin(std::move(copy));
            return;
        }
    }

    // The steps below write straight into Model, Emitters, Audio and Links, so a default
    // NativeArticle has to supply them non-null for the kinds concerned.
    NativeArticle article;
    article.Id = NewId();
    article.Kind = kindName;
    article.Name = "Nuevo " + Text::ToLowerInvariant(ArticleKinds::Name(kind));
    if (ArticleKinds::Model(kind)) article.Model->Set("paintMode", std::int32_t{1});

    const int slot = ArticleKinds::Row(kind);
    if (slot >= 0) {
        std::string source;
        if (templateId) {
            if (!catalog_.Contains(slot, *templateId))
                throw InvalidDataError("El catálogo no tiene el artículo " + std::string(*templateId) + ".");
            source = std::string(*templateId);
        } else {
            source = catalog_.Id(slot, 0).value_or("");
        }
        article.Entry = catalog_.ExportEntry(slot, source);
        if (!article.Entry || !article.Entry->IsObject()) throw InvalidDataError("Entrada de catálogo inválida.");
        const JsonNode* name = article.Entry->Get("name");
        article.Name = (name && name->IsString() ? name->GetString() : std::string()) + " · copia";
        CopyCatalogAssets(article);
    }

    if (ArticleKinds::Effect(kind)) article.Emitters->Push(Preset(kind == "explosion" ? 2 : 0));
    if (kind == "engine") {
        article.Audio->Set("tone", std::int32_t{60});
        article.Audio->Set("duration", std::int32_t{2});
        article.Audio->Set("decay", std::int32_t{0});
        article.Audio->Set("wave", std::int32_t{1});
    }
    // Each part of the pack starts as an empty link. Compile skips empty links, so a pack may
    // leave some of them unset.
    if (kind == "pack") {
        for (std::string_view key :
             {"vehicle", "wheel", "cannon", "projectile", "tombstone", "nitro", "explosion", "engine"})
            article.Links->Set(key, "");
    }

    Begin(std::move(article));
    notice_ = "ARTÍCULO NUEVO / BORRADOR";
}

// Expects Entry to be an object, which Create has checked. An entry whose id belongs to an article
// in the catalog has its mesh among the assets; for any other id the mesh comes from the shipped
// garage folder.
void ArticleWorkspace::CopyCatalogAssets(NativeArticle& article) const
{
    const std::filesystem::path& garage = catalog_.GarageFolder();
    const JsonNode* entry = article.Entry.get();
    const JsonNode* idNode = entry->Get("id");
    const bool local = idNode && idNode->IsString() && catalog_.ArticleOf(idNode->GetString()) != nullptr;

    if (const JsonNode* mesh = entry->Get("mesh"); mesh && mesh->IsString()) {
        const std::string& name = mesh->GetString();
        const std::filesystem::path meshPath = local ? AssetPath(name) : ShippedFile(garage, name);
        const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(meshPath);
        std::vector<std::string> textures;
        for (const CatalogMeshPart& part : parts) {
            if (part.Texture.empty()) continue;
            const std::string texture = LocalCatalogStore::AssetName(part.Texture);
            const std::filesystem::path source = HasAsset(texture) ? AssetPath(texture) : ShippedFile(garage, texture);
            const std::string stored = PutNamed(Files::ReadAllBytes(source), texture);
            // Stored names come from the content, so parts that share a texture, or use equal
            // copies of one, add it to the list once.
            if (std::find(textures.begin(), textures.end(), stored) == textures.end()) textures.push_back(stored);
        }
        article.Mesh = store_.Catalog().Put(GlbImporter::MeshBytes(parts), ".mesh");
        article.Textures = std::move(textures);
    }

    if (const JsonNode* sound = entry->Get("sound"); sound && sound->IsObject()) {
        if (const JsonNode* file = sound->Get("file"); file && file->IsString()) {
            const std::string& name = file->GetString();
            bool inAssets = false;
            try {
                inAssets = HasAsset(name);
            } catch (const InvalidDataError&) {
                // A shipped file name is no asset name; it lives in the garage folder.
            }
            const std::filesystem::path source = inAssets ? AssetPath(name) : ShippedFile(garage, name);
            article.Sound = store_.Catalog().Put(Files::ReadAllBytes(source), ".wav");
        }
    }
}

// The change runs on a clone, so an exception from it or from Validate leaves the open article
// untouched. An edit that gives the same text ends early: no draft, no history entry, and redo is
// kept.
void ArticleWorkspace::Edit(const Change& change, bool record)
{
    if (!current_) return;
    const std::string before = CompactText(*current_);
    NativeArticle copy = current_->Clone();
    change(copy);
    ApplyPaintRule(current_->Model.get(), copy.Model.get());
    copy.Validate();
    const std::string after = CompactText(copy);
    if (after == before) return;

    // On disk first: a failed write leaves the article and both histories as they
    // were.
    store_.Draft(copy);

    redo_.clear();
    // During a gesture only the first change is recorded and record is ignored, so five edits of
    // one drag undo in a single step. Edits outside a gesture also set GestureRecorded, so whoever
    // opens one must start with it false, or its first change gets no undo entry.
    if (GestureOpen ? !GestureRecorded : record) {
        undo_.push_back(before);
        GestureRecorded = true;
        // The oldest snapshot is at the front, so that is the one dropped when the limit is
        // passed.
        if (undo_.size() > MaxUndo) undo_.erase(undo_.begin());
    }
    items_.reset();
    current_ = std::move(copy);
    notice_ = "BORRADOR PROTEGIDO / GUARDÁ ANTES DE PUBLICAR";
}

// One routine serves both directions: it takes the last text from one stack and puts the current
// article on the other. This cannot push the histories past MaxUndo, as an entry only changes
// sides and Edit empties redo when it records.
void ArticleWorkspace::Undo(bool redo)
{
    ClearGesture();
    std::vector<std::string>& source = redo ? redo_ : undo_;
    std::vector<std::string>& target = redo ? undo_ : redo_;
    if (!current_ || source.empty()) return;

    NativeArticle restored = NativeArticle::Parse(source.back());
    // Saving keeps the histories, so a snapshot may predate the last save. Version and Thumbnail
    // are taken from the current article so that undo does not bring back those from before it.
    restored.Version = current_->Version;
    restored.Thumbnail = current_->Thumbnail;
    // Written before the stacks move, so a failed write leaves both histories and the article as
    // they were.
    store_.Draft(restored);

    target.push_back(CompactText(*current_));
    source.pop_back();
    current_ = std::move(restored);
    items_.reset();
    notice_ = redo ? "CAMBIO REHECHO · GUARDÁ PARA COMPARTIR" : "CAMBIO DESHECHO · GUARDÁ PARA COMPARTIR";
}

void ArticleWorkspace::Reload()
{
    if (!current_) return;
    // Load(false) is used for saved versions, while Open and Items call Load(true). An article
    // that exists only as a draft is not found here, and its draft is kept.
    std::vector<NativeArticle> saved = store_.Load(false);
    const auto found =
        std::find_if(saved.begin(), saved.end(), [&](const NativeArticle& a) { return a.Id == current_->Id; });
    if (found == saved.end()) throw IoError("Todavía no hay una versión guardada.");

    // The draft goes first, so a failure keeps the edited article in memory and
    // on disk.
    store_.DeleteDraft(current_->Id.value_or(""));
    current_ = std::move(*found);
    items_.reset();
    ClearGesture();
    undo_.clear();
    redo_.clear();
    notice_ = "VERSIÓN GUARDADA RECARGADA";
}

// The copy starts as an unsaved draft with its own id, version 0 and no thumbnail. It is taken
// from the article in memory, so edits not yet saved are included.
void ArticleWorkspace::Duplicate()
{
    if (!current_) return;
    NativeArticle copy = current_->Clone();
    copy.Id = NewId();
    if (copy.Commerce) copy.Commerce = CatalogCommerce(*copy.Id, copy.Commerce->Amount, copy.Commerce->Currency);
    copy.Name = CopyName(current_->Name.value_or(""));
    copy.Version = 0;
    copy.Status = "draft";
    copy.Thumbnail.reset();
    Begin(std::move(copy));
}

// The store goes first, so a failure keeps the article open. The histories are not cleared here;
// Undo does nothing without an open article, and Open and Begin clear them.
void ArticleWorkspace::Delete()
{
    if (!current_) return;
    store_.Delete(current_->Id.value_or(""));
    items_.reset();
    current_.reset();
    notice_ = "ARTÍCULO ARCHIVADO";
}

// Does not compile: the caller passes the finished article. current_ becomes what the store
// returns, and the catalog is reloaded so that templates and lookups see the saved version.
void ArticleWorkspace::Save(const NativeArticle& compiled, std::span<const std::uint8_t> thumbnail)
{
    ClearGesture();
    current_ = store_.Save(compiled, thumbnail);
    items_.reset();
    catalog_.ReloadLocal();
    notice_ = "ARTÍCULO Y MINIATURA GUARDADOS LOCALMENTE / PUBLICÁ PARA VERLO EN "
              "EL JUEGO";
}

// Reads the store on each call and does not see drafts, which is why Compile asks for linked
// sounds to be saved first. Both id and kind must match, so a link to an article of another kind
// finds nothing.
std::optional<NativeArticle> ArticleWorkspace::SavedArticle(std::string_view id, std::string_view kind) const
{
    for (NativeArticle& article : store_.Load(false))
        if (article.Id == id && article.Kind == kind) return std::move(article);
    return std::nullopt;
}

} // namespace kitmoor

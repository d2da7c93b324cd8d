#pragma once

#include "editor/vehicle/ImportedBody.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogMeshPart.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonNode.h"
#include "support/StampedNotice.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// The editing model of the article studio: the local articles of a kind, the
// one article being edited with its undo and redo history, its unsaved draft on
// disk, and the studio's notice. Every change replaces the whole document and
// is on disk before it becomes current, so a failed write leaves the article,
// its histories and the disk as they were. Game thread only; draws nothing.
class ArticleWorkspace {
public:
    static constexpr std::size_t MaxUndo = 80;
    static constexpr std::size_t CopyNameCharacters = 55;
    static constexpr std::uintmax_t MaxParticleModelBytes = 33'554'432;
    static constexpr std::string_view StartNotice = "Elegí una categoría y creá o abrí un artículo.";

    using Change = std::function<void(NativeArticle&)>;
    using BodyCallback = std::function<void(const ImportedBody&)>;
    using BodyTransform = std::function<ImportedBody(ImportedBody)>;

    // No folder means "catalog" in CalibrationStore::DefaultDirectory(). The
    // catalog is the shipped garage (or the given garage folder) plus that
    // folder.
    explicit ArticleWorkspace(std::optional<std::filesystem::path> catalogFolder = std::nullopt,
                              std::optional<std::filesystem::path> garageFolder = std::nullopt);

    const ArticleStore& Store() const { return store_; }
    const GarageCatalog& Catalog() const { return catalog_; }
    const std::optional<NativeArticle>& Current() const { return current_; }
    bool Dirty() const;
    const std::string& Notice() const { return notice_; }
    // Notice with the moment it was last set.
    const StampedNotice& NoticeLine() const { return notice_; }
    void SetNotice(std::string notice) { notice_ = std::move(notice); }
    const std::vector<std::uint8_t>& PreparedSound() const { return preparedSound_; }
    std::size_t UndoCount() const { return undo_.size(); }
    std::size_t RedoCount() const { return redo_.size(); }

    bool GestureOpen = false;
    bool GestureRecorded = false;

    // The local articles of the kind, drafts in place of their saved files, by
    // name in the current culture's collation (stable).
    std::vector<NativeArticle> Items(std::string_view kind);
    // Orders articles by name in the current culture's collation, keeping the order of equal names.
    static void SortByName(std::vector<NativeArticle>& articles);
    // An id no local article has is an InvalidOperationError; nothing changes.
    void Open(std::string_view id);
    void Create(std::string_view kind, std::optional<std::string_view> templateId = std::nullopt);
    // Applies the change to a copy; a refused copy or a failed draft write
    // changes nothing.
    void Edit(const Change& change, bool record);
    void Undo(bool redo = false);
    void Reload();
    void Duplicate();
    void Delete();
    void Save(const NativeArticle& compiled, std::span<const std::uint8_t> thumbnail);

    // A complete emitter layer of one of the six designs; other numbers give
    // design 0.
    static JsonPtr Preset(int preset);

    // The article's mesh transformed by its model fields and painted; reads only.
    std::vector<CatalogMeshPart> PreparedMesh(const NativeArticle& article) const;
    // A copy of Current with its runtime entry built. Without writeAssets nothing
    // is written.
    NativeArticle Compile(bool writeAssets);

    void ImportMesh(const std::filesystem::path& path, const BodyCallback& callback = {});
    void ImportSound(const std::filesystem::path& path);
    static bool UsesSynth(const NativeArticle& article);
    static bool UsesRecordedAudio(const NativeArticle& article);
    std::optional<std::string> RetainedWave(const NativeArticle& article) const;
    void UseSynth();
    void UseRecordedWave();
    void LinkSound(std::string_view key, std::optional<std::string_view> id);
    // The WAV the article plays and the asset it came from; none when
    // synthesized.
    std::pair<std::vector<std::uint8_t>, std::optional<std::string>> AudioSource(const NativeArticle& article) const;
    void SetParticleShape(int layer, int shape);
    void ImportParticleModel(const std::filesystem::path& path, int layer, const BodyCallback& callback = {},
                             const BodyTransform& transform = {});

    // "article-" and a new GUID in its 32-digit form.
    static std::string NewId();
    // The first 55 characters of the name and " · copia".
    static std::string CopyName(std::string_view name);

private:
    // Writes the draft, then makes it current with fresh histories.
    void Begin(NativeArticle article);
    void ClearGesture();
    std::filesystem::path AssetFolder() const;
    // The asset's path after the name passed the store's asset-name check.
    std::filesystem::path AssetPath(std::string_view name) const;
    bool HasAsset(std::string_view name) const;
    // Stores texture bytes under their content name unless present; returns the
    // name.
    std::string PutNamed(std::span<const std::uint8_t> bytes, std::string_view name) const;
    // The catalog entry's mesh, textures and sound, stored in the asset folder by
    // content.
    void CopyCatalogAssets(NativeArticle& article) const;
    std::optional<NativeArticle> SavedArticle(std::string_view id, std::string_view kind) const;

    ArticleStore store_;
    GarageCatalog catalog_;
    std::optional<std::filesystem::path> garageFolder_;
    std::optional<NativeArticle> current_;
    std::vector<std::string> undo_;
    std::vector<std::string> redo_;
    StampedNotice notice_{std::string(StartNotice)};
    std::optional<std::vector<NativeArticle>> items_;
    std::vector<std::uint8_t> preparedSound_;
};

} // namespace kitmoor

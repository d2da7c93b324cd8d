#pragma once

#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/NativeArticle.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// The article documents of a local catalog: "articles" (saved, each with a ".lock" file beside it),
// "article-drafts" and "article-trash".
//
// Locks: Save and Delete hold the article's StoreLock from their first read to their last write, so
// a save is never lost to a concurrent save or delete, in this process or another; the second one
// fails at once with an IoError instead of waiting. Load and Draft take no lock: every write is
// atomic, so readers see the old or the new document.
class ArticleStore {
public:
    explicit ArticleStore(LocalCatalogStore catalog);

    const LocalCatalogStore& Catalog() const { return catalog_; }

    // root/folder/id.json. The id must be "article-" and ASCII letters, digits or "-", at most 80
    // characters, else an InvalidDataError "ID inválido" before any path is made.
    std::filesystem::path PathFor(std::string_view id, std::string_view folder) const;

    // Validates the article, then writes its indented document atomically.
    void Write(const std::filesystem::path& path, const NativeArticle& article) const;
    void Draft(const NativeArticle& article) const;
    bool HasDraft(std::string_view id) const;
    void DeleteDraft(std::string_view id) const;

    // The saved articles, and with drafts the drafts whose version is at least the saved one's, in
    // the order first seen. Unreadable files are reported on standard output and skipped.
    std::vector<NativeArticle> Load(bool includeDrafts) const;
    // Holds the article's lock for the whole save; another holder makes it fail at once with an
    // IoError instead of waiting. Refused unless the stored version is the article's. Returns a
    // new article with the version raised by one and the thumbnail stored as an asset.
    NativeArticle Save(const NativeArticle& article, std::span<const std::uint8_t> thumbnail) const;
    // Moves the current form of the article to "article-trash"; refused while an article, a car
    // or a calibration of the workspace uses it. Holds the article's lock as Save does.
    void Delete(std::string_view id) const;

private:
    LocalCatalogStore catalog_;
};

} // namespace kitmoor

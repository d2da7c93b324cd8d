#pragma once

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// The legacy entries of a prepared document in document order, with the new id of each legacy id.
class LegacyItems {
public:
    // Every item needs its "source" object; a legacy id seen twice is refused.
    explicit LegacyItems(const JsonNode& items);

    // The new id of a legacy id of the document, or none.
    const std::string* NewId(std::string_view legacyId) const;
    // The legacy id of the first entry of that legacy type, or none.
    const std::string* FirstOfType(std::string_view legacyType) const;

private:
    std::vector<std::pair<std::string, std::string>> typed_; // legacy id, legacy type
    std::map<std::string, std::string, std::less<>> ids_;
};

// Turns the items of a prepared folder into cars and articles saved in the staging catalog.
class LegacyItemConversion {
public:
    LegacyItemConversion(const LegacyItems& legacy, std::filesystem::path prepared, const GarageCatalog& shipped,
                         const LocalCatalogStore& staging, std::int32_t release);

    // Converts and saves one item; its report object {"sourceId", "id", "kind"}.
    JsonPtr Convert(const JsonNode& item);

    // The file of the folder stored among the staging assets under its own name, once its bytes
    // proved to be that name's content.
    std::string Copy(const std::filesystem::path& folder, std::string_view name) const;
    // A file of the shipped garage, stored among the staging assets under its content address.
    std::string CopyShipped(std::string_view name) const;
    // The new id of the car's factory piece named at "profile" "game" key, else of the document's
    // first item of the legacy type.
    std::string Ref(const JsonNode& source, std::string_view legacyType, std::string_view key) const;

private:
    struct Common;

    void Vehicle(const JsonNode& source, const Common& common, const std::vector<std::uint8_t>& thumbnail) const;
    void Article(const JsonNode& item, const JsonNode& source, const Common& common,
                 const std::vector<std::uint8_t>& thumbnail) const;
    // The distinct non-empty texture names of the staged mesh's parts, each copied by `copy`.
    template <typename CopyFile>
    std::vector<std::string> MeshTextures(std::string_view mesh, CopyFile&& copy) const;

    const LegacyItems& legacy_;
    std::filesystem::path prepared_;
    const GarageCatalog& shipped_;
    LocalCatalogStore staging_;
    ArticleStore articles_;
    std::int32_t release_;
};

} // namespace kitmoor

#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

// The item catalog of the game: the shipped garage document plus the cars and articles of a
// downloaded release folder and of the author's workspace, one ordered list of entries per
// selection slot.
class GarageCatalog {
public:
    static constexpr std::array<std::string_view, 8> Categories = {
        "vehicles", "wheels", "cannons", "tombstones", "projectiles", "nitros", "explosions", "engines"};

    // No garage folder means "garage" in the runtime data folder. A local root makes a local
    // store; a remote directory is a downloaded release laid out like a local catalog folder.
    // An unreadable garage.json is an IoError; a bad one an InvalidDataError.
    explicit GarageCatalog(std::optional<std::filesystem::path> garageFolder = std::nullopt,
                           std::optional<std::filesystem::path> localRoot = std::nullopt,
                           std::optional<std::filesystem::path> remoteDirectory = std::nullopt);

    const std::filesystem::path& GarageFolder() const { return folder_; }
    // The first 16 hex digits of the SHA-256 of garage.json.
    const std::string& GarageHash() const { return garageHash_; }
    const std::optional<LocalCatalogStore>& LocalStore() const { return localStore_; }
    // Takes effect at the next ReloadLocal.
    std::optional<std::filesystem::path> RemoteDirectory;

    // Drops every merged item and merges the release and workspace items again.
    void ReloadLocal();
    // Adds or replaces one item; no store means the local store.
    void Register(const LocalVehicle& vehicle, std::optional<LocalCatalogStore> store = std::nullopt);
    void RegisterArticle(const NativeArticle& article, std::optional<LocalCatalogStore> store = std::nullopt);

    // The entry is shared with every caller; change a copy from ExportEntry instead. An absent id
    // is an InvalidOperationError.
    const JsonNode& Item(int slot, std::string_view id) const;
    bool Contains(int slot, std::string_view id) const;
    std::size_t Count(int slot) const;
    // A position outside the list is an InvalidOperationError.
    std::optional<std::string> Id(int slot, std::size_t index) const;
    std::optional<std::string> ItemName(int slot, std::string_view id) const;
    std::optional<std::string> Name(int slot, const GarageSelection& selection) const;
    std::optional<std::string> VehicleHash(std::string_view id) const;
    JsonPtr ExportEntry(int slot, std::string_view id) const;

    GarageSelection Default() const;
    // Replaces each id the catalog lacks by the item migrated from it, else the default.
    GarageSelection Normalize(const GarageSelection& selection) const;
    // Moves one slot to the neighbouring item in the direction's sign, wrapping around.
    GarageSelection Cycle(const GarageSelection& selection, int slot, int direction) const;
    // The car's factory equipment.
    GarageSelection Reference(const std::string& vehicleId, const GarageSelection& selection) const;
    // The "pack" articles by name.
    std::vector<const NativeArticle*> Packs() const;
    GarageSelection ApplyPack(const GarageSelection& selection, const NativeArticle& pack) const;
    // The ids a player owns without an account; built on first use.
    const std::set<std::string, std::less<>>& GuestItems() const;
    // The spyres a shop charges for a local car or article; 0 for everything else.
    std::int32_t ShopPrice(int slot, std::string_view id) const;
    // An InvalidOperationError "Artículo sin origen: <id>" for an item of no store.
    const LocalCatalogStore& ItemStore(std::string_view id) const;
    std::optional<std::filesystem::path> ThumbnailPath(std::string_view vehicleId) const;
    std::optional<std::filesystem::path> ArticleThumbnail(int slot, std::string_view id) const;

    // The registered local car or article of that id, or null.
    const LocalVehicle* LocalVehicleOf(std::string_view id) const;
    const NativeArticle* ArticleOf(std::string_view id) const;
    // In registration order.
    std::vector<const LocalVehicle*> LocalVehicles() const;
    std::vector<const NativeArticle*> Articles() const;

    // The runtime data of the selection's equipped car; the catalog is not changed.
    CatalogData Compose(const GarageSelection& selection) const;

private:
    using Entries = std::vector<JsonPtr>;

    void InitializeExtraCategories();
    void LoadArticles();
    const JsonNode* Find(int slot, std::string_view id) const;
    void RemoveFirst(int slot, std::string_view id);
    std::optional<std::string> MigratedId(int slot, std::string_view id) const;
    const Entries& Category(int slot) const;
    void ComposeArticles(const GarageSelection& selection, JsonNode& effects, JsonNode& audio,
                         CatalogData::AssetMap& assets, CatalogData::PathMap& paths) const;

    std::filesystem::path folder_;
    std::string garageHash_;
    JsonPtr audio_;
    JsonPtr release_;
    std::array<Entries, 8> categories_;
    std::array<Entries, 8> base_;
    std::optional<LocalCatalogStore> localStore_;
    std::vector<std::pair<std::string, LocalVehicle>> vehicles_;
    std::vector<std::pair<std::string, NativeArticle>> articles_;
    std::vector<std::pair<std::string, LocalCatalogStore>> stores_;
    mutable std::optional<std::set<std::string, std::less<>>> guestItems_;
};

} // namespace kitmoor

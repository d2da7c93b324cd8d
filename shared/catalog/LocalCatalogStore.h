#pragma once

#include "shared/catalog/LocalVehicle.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// One local catalog folder: the car documents in "items", "drafts" and "trash", the
// content-addressed files in "assets", the cars' base thumbnails in "thumbnails", and the article
// folders of the article store. Every write is atomic.
//
// Locks: Save and Archive hold the car's StoreLock ("items/<id>.json.lock") from their first read to
// their last write, so two processes saving one car never both succeed from the same version; the
// second fails at once with an IoError instead of waiting. Load, Draft, Put and the thumbnails take no
// lock.
class LocalCatalogStore {
public:
    // No folder means "catalog" in the default workspace folder. Temporary files that a killed save
    // left in the store's folders more than an hour ago are removed.
    explicit LocalCatalogStore(std::optional<std::filesystem::path> root = std::nullopt);

    // The folders a store keeps below its root.
    static constexpr std::array<std::string_view, 8> Folders = {
        "items", "drafts", "trash", "assets", "thumbnails", "articles", "article-drafts", "article-trash"};

    const std::filesystem::path& DirectoryPath() const { return root_; }

    // The content-addressed part of an asset name: SHA-256 as 64 lower-case hex digits.
    static std::string Hash(std::span<const std::uint8_t> bytes);
    static std::string Hash(std::string_view bytes);
    // The name itself when it is 64 hex digits (either case) plus ".mp3", ".png", ".wav",
    // ".glb", ".jpg", ".mesh" or ".webp", with no folder part; otherwise an InvalidDataError.
    static std::string AssetName(std::string_view name);

    // root/assets/name, the name checked by AssetName first.
    std::filesystem::path Asset(std::string_view name) const;
    // root/folder/id.json. The id must be 1 to 80 ASCII letters, digits, "-" or "_", else an
    // InvalidDataError "ID inválido." before any path is made.
    std::filesystem::path ItemPath(std::string_view id, std::string_view folder) const;

    // Missing folders are created; the file is replaced whole or not at all. For the files of the
    // stores' folders, which are the project's: a save sweeps the whole folder's dead temporaries.
    static void Atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
    static void Atomic(const std::filesystem::path& path, std::string_view bytes);

    // Stores the bytes as an asset unless one of that name exists already; returns its name.
    std::string Put(std::span<const std::uint8_t> bytes, std::string_view extension) const;
    std::string Put(std::string_view bytes, std::string_view extension) const;

    // Validates the car, then writes its indented document.
    void Write(const std::filesystem::path& path, const LocalVehicle& vehicle) const;
    // Write to the car's file in "drafts".
    void Draft(const LocalVehicle& vehicle) const;
    // The saved cars, and with drafts the drafts whose version is at least the saved one's, in the
    // order first seen. Unreadable files are reported on standard output and skipped.
    std::vector<LocalVehicle> Load(bool includeDrafts) const;
    // Refused with an IoError unless the stored version is the car's; stores the car with its
    // version raised by one and the thumbnail as an asset, and removes its draft. Holds the car's lock.
    LocalVehicle Save(const LocalVehicle& vehicle, std::span<const std::uint8_t> thumbnail) const;
    // Moves a car to "trash"; refused while an article links to it. Holds the car's lock.
    void Archive(std::string_view id) const;

    // The car's file in "thumbnails", written atomically.
    void BaseThumbnail(std::string_view id, std::span<const std::uint8_t> png) const;
    // That file when it exists.
    std::optional<std::filesystem::path> Thumbnail(std::string_view id) const;

private:
    std::filesystem::path root_;
};

} // namespace kitmoor

/*
 * Keeps car documents and their asset files in one folder tree. Ids and asset names are checked
 * before they become paths, and assets are named by the hash of their content. Loading visits the
 * saved cars and then the drafts, merging them by id and skipping files that fail. Saving compares
 * versions under the car's lock, stores the thumbnail, writes the document and finally clears the
 * draft.
 */
#include "shared/catalog/LocalCatalogStore.h"

#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/StoreFiles.h"
#include "shared/catalog/StoredDocuments.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Sha256.h"

#include <algorithm>
#include <array>
#include <iostream>
#include <system_error>
#include <unordered_map>

namespace kitmoor {

namespace {

// Plain ASCII ranges do not depend on the locale as std::isalnum does. Dots and separators are
// excluded, so an id cannot name another folder.
bool IsCarIdCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Ids become file names: nothing but the plain characters gets near a path.
void CheckCarId(std::string_view id)
{
    if (id.empty() || id.size() > 80 || !std::all_of(id.begin(), id.end(), IsCarIdCharacter))
        throw InvalidDataError("ID inválido.");
}

// The error_code overload reports failure by returning false, so a path that cannot be examined
// counts as no file, as does a directory.
bool IsFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The span borrows the text's memory and must not outlive it.
std::span<const std::uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

LocalCatalogStore::LocalCatalogStore(std::optional<std::filesystem::path> root)
    : root_(root ? std::move(*root) : CalibrationStore::DefaultDirectory() / "catalog")
{
    for (const std::string_view folder : Folders) StoreFiles::RemoveLeftoverTemporaries(root_ / folder);
}

std::string LocalCatalogStore::Hash(std::span<const std::uint8_t> bytes) { return Sha256::Hash(bytes); }

std::string LocalCatalogStore::Hash(std::string_view bytes) { return Sha256::Hash(bytes); }

std::string LocalCatalogStore::AssetName(std::string_view name)
{
    static constexpr std::array<std::string_view, 7> Extensions = {".mp3", ".png", ".wav", ".glb", ".jpg", ".mesh", ".webp"};
    const auto refuse = [] { return InvalidDataError("Referencia de archivo inválida."); };
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) throw refuse();
    const auto dot = name.rfind('.');
    // The last dot at index 64 means exactly 64 characters before the extension, so a ".png" name
    // is 68 long. A name without a dot fails here too, and the range below relies on the length
    // this proves.
    if (dot != 64) throw refuse();
    const auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (!std::all_of(name.begin(), name.begin() + 64, isHex)) throw refuse();
    // The extension is compared exactly: ".PNG" is refused although the hex digits may be of
    // either case.
    if (std::find(Extensions.begin(), Extensions.end(), name.substr(dot)) == Extensions.end()) throw refuse();
    return std::string(name);
}

std::filesystem::path LocalCatalogStore::Asset(std::string_view name) const { return root_ / "assets" / AssetName(name); }

std::filesystem::path LocalCatalogStore::ItemPath(std::string_view id, std::string_view folder) const
{
    CheckCarId(id);
    return root_ / folder / (std::string(id) + ".json");
}

void LocalCatalogStore::Atomic(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    Files::AtomicSave(path, bytes, Files::TemporarySweep::WholeFolder);
}

void LocalCatalogStore::Atomic(const std::filesystem::path& path, std::string_view bytes)
{
    Files::AtomicSave(path, bytes, Files::TemporarySweep::WholeFolder);
}

std::string LocalCatalogStore::Put(std::span<const std::uint8_t> bytes, std::string_view extension) const
{
    std::string name = Hash(bytes) + std::string(extension);
    // Asset also checks the extension, so an unlisted one throws before anything is written.
    const std::filesystem::path path = Asset(name);
    std::error_code error;
    // The name is derived from the bytes, so a file already there under it stands for the same
    // content and the write can be skipped. If the existence test itself fails, the write is
    // attempted.
    if (!std::filesystem::exists(path, error)) Atomic(path, bytes);
    return name;
}

std::string LocalCatalogStore::Put(std::string_view bytes, std::string_view extension) const
{
    return Put(AsBytes(bytes), extension);
}

void LocalCatalogStore::Write(const std::filesystem::path& path, const LocalVehicle& vehicle) const
{
    // Validation comes before the file is touched, so a refused car leaves the earlier document as
    // it was.
    vehicle.Validate();
    const JsonPtr document = vehicle.Json();
    Atomic(path, StoreFiles::DocumentText(document.get()));
}

void LocalCatalogStore::Draft(const LocalVehicle& vehicle) const { Write(ItemPath(vehicle.Id, "drafts"), vehicle); }

std::vector<LocalVehicle> LocalCatalogStore::Load(bool includeDrafts) const
{
    std::vector<LocalVehicle> vehicles;
    for (StoredDocument<LocalVehicle>& stored : StoredDocuments::Cars(*this, includeDrafts)) vehicles.push_back(std::move(stored.Value));
    return vehicles;
}

// Builds the merged list with the source text beside each car. The map gives each id its index in
// the list, so a later document for that id replaces the entry in place and the order of first
// sight is kept.
std::vector<StoredDocument<LocalVehicle>> StoredDocuments::Cars(const LocalCatalogStore& store, bool includeDrafts)
{
    std::vector<StoredDocument<LocalVehicle>> vehicles;
    std::unordered_map<std::string, std::size_t> positions;

    const auto visit = [&](std::string_view folder, bool drafts) {
        const std::vector<std::filesystem::path> files = StoreFiles::JsonFiles(store.DirectoryPath() / folder);
        vehicles.reserve(vehicles.size() + files.size());
        for (const std::filesystem::path& file : files) {
            const std::optional<std::string> failure = StoreFiles::Unreadable([&] {
                std::string text = Files::ReadAllText(file);
                LocalVehicle vehicle = LocalVehicle::Parse(text);
                const auto missing = [] { return InvalidDataError("Faltan archivos del artículo."); };
                // Paths are made from ids, so a document whose file name differs from its id could
                // not be found again by ItemPath.
                if (StoreFiles::IdOf(file) != vehicle.Id) throw missing();
                // Parse ends in Validate, which refuses a car without a mesh, so the optional
                // holds a value here.
                if (!IsFile(store.Asset(*vehicle.Mesh))) throw missing();
                for (const std::string& texture : vehicle.Textures)
                    if (!IsFile(store.Asset(texture))) throw missing();

                // Reached only after all the checks above, so a broken draft cannot displace a
                // good saved car. Against a saved version 3, a draft of version 3 wins and one of
                // version 2 is dropped.
                const auto found = positions.find(vehicle.Id);
                if (found == positions.end()) {
                    positions.emplace(vehicle.Id, vehicles.size());
                    vehicles.push_back({std::move(vehicle), std::move(text)});
                } else if (!drafts || vehicles[found->second].Value.Version <= vehicle.Version) {
                    vehicles[found->second] = {std::move(vehicle), std::move(text)};
                }
            });
            if (failure) std::cout << "LOCAL_CATALOG_SKIP: " << file.filename().string() << " / " << *failure << std::endl;
        }
    };
    // Saved cars must come first, because the version test for drafts compares with what is
    // already in the list.
    visit("items", false);
    if (includeDrafts) visit("drafts", true);
    return vehicles;
}

LocalVehicle LocalCatalogStore::Save(const LocalVehicle& vehicle, std::span<const std::uint8_t> thumbnail) const
{
    const std::filesystem::path path = ItemPath(vehicle.Id, "items");
    const StoreLock lock(path);
    // A car with no file counts as version 0, so a new car must arrive with 0 and is stored as 1.
    // With 4 on disk, a car holding 4 is stored as 5, and a second editor still holding 4 is then
    // refused.
    std::int32_t stored = 0;
    if (IsFile(path)) stored = LocalVehicle::Parse(Files::ReadAllText(path)).Version;
    if (stored != vehicle.Version)
        throw IoError("El artículo cambió en otra ventana. Reabrí el editor antes de guardar.");

    LocalVehicle saved = vehicle;
    saved.Version = stored + 1;
    // The thumbnail is stored before the document that names it, so a failure between the two
    // leaves an unused asset and not a dangling reference.
    saved.Thumbnail = Put(thumbnail, ".png");
    Write(path, saved);

    const std::filesystem::path draft = ItemPath(vehicle.Id, "drafts");
    // The car is already saved at this point, so a failed clean-up is only reported. A leftover
    // draft with the version the save started from is older than the new document, and Load passes
    // it over.
    if (const std::optional<std::string> failure = StoreFiles::Unreadable([&] { StoreFiles::DeleteIfExists(draft); }))
        std::cout << "LOCAL_DRAFT_CLEANUP: " << *failure << std::endl;
    return saved;
}

void LocalCatalogStore::BaseThumbnail(std::string_view id, std::span<const std::uint8_t> png) const
{
    // This path is built without ItemPath, so the id needs its own check.
    CheckCarId(id);
    Atomic(root_ / "thumbnails" / (std::string(id) + ".png"), png);
}

std::optional<std::filesystem::path> LocalCatalogStore::Thumbnail(std::string_view id) const
{
    CheckCarId(id);
    std::filesystem::path path = root_ / "thumbnails" / (std::string(id) + ".png");
    if (!IsFile(path)) return std::nullopt;
    return path;
}

} // namespace kitmoor

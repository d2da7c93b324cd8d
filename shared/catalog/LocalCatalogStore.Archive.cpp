/*
 * Retires a car under its lock: collects the names of the articles that link to it, refuses if
 * there are any, then writes the car to the trash and deletes its item and draft files.
 */
#include "shared/catalog/LocalCatalogStore.h"

#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/StoreFiles.h"
#include "support/Errors.h"

#include <algorithm>

namespace kitmoor {

// Lives beside the article store, which it needs to know who links to the car.
void LocalCatalogStore::Archive(std::string_view id) const
{
    const std::filesystem::path trash = ItemPath(id, "trash");
    const StoreLock lock(ItemPath(id, "items"));

    std::string users;
    for (const NativeArticle& article : ArticleStore(*this).Load(true)) {
        const JsonNode* vehicle = article.Links && article.Links->IsObject() ? article.Links->Get("vehicle") : nullptr;
        if (vehicle && vehicle->IsString() && vehicle->GetString() == id)
            users += (users.empty() ? "" : ", ") + article.Name.value_or("");
    }
    if (!users.empty()) throw IoError("Usado por: " + users);

    // Drafts are included, so a car that exists only as a draft can be archived, and a draft at
    // least as new as the item is what gets kept.
    const std::vector<LocalVehicle> vehicles = Load(true);
    const auto car = std::find_if(vehicles.begin(), vehicles.end(), [&](const LocalVehicle& vehicle) { return vehicle.Id == id; });
    if (car == vehicles.end()) throw IoError("No existe el auto local");

    // The copy comes before the deletions, so a failed write leaves the car in place.
    Write(trash, *car);
    StoreFiles::DeleteIfExists(ItemPath(id, "items"));
    StoreFiles::DeleteIfExists(ItemPath(id, "drafts"));
}

} // namespace kitmoor

/*
 * Computes one SHA-256 digest over the game content that matching players need in common. A single
 * running hash takes the texts in a fixed order: physics line, garage hash, runtime files, then
 * the items of slots 0 to 7. Within a slot the ids are sorted first, so the order in which the
 * catalog holds its items does not matter.
 */
#include "shared/catalog/NativeMatchContent.h"

#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/ShippedFileCache.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

// The order of this list is part of the fingerprint: moving a name changes the digest even when
// the files stay the same.
constexpr std::string_view RuntimeFiles[] = {"living.json",        "bedroom.json",          "garden.json",
                                             "rupture-void.json",  "rupture-storm.json",    "rupture-void-arena.json",
                                             "rupture-storm-arena.json", "offline-maps.json"};

} // namespace

std::string NativeMatchContent::Identity(const GarageCatalog& catalog)
{
    // Every file is read before anything is hashed, so a failure leaves no partial work behind.
    const std::filesystem::path runtime = CatalogData::DefaultPath();
    std::vector<std::string> files;
    for (std::string_view name : RuntimeFiles) files.push_back(ShippedFileCache::Text(runtime / name));

    Sha256 hash;
    hash.Update(std::string_view(PhysicsLine));
    hash.Update(catalog.GarageHash());
    for (const std::string& text : files) hash.Update(text);

    for (int slot = 0; slot < 8; ++slot) {
        std::vector<std::string> ids;
        for (std::size_t index = 0; index < catalog.Count(slot); ++index)
            if (std::optional<std::string> id = catalog.Id(slot, index)) ids.push_back(std::move(*id));
        // Without the sort, two players with the same items in a different order would get
        // different digests.
        std::sort(ids.begin(), ids.end(), Text::LessOrdinal);
        for (const std::string& id : ids) {
            const JsonPtr entry = catalog.ExportEntry(slot, id);
            hash.Update(JsonWriter::Compact(entry.get()));
            // Local vehicles are looked up for slot 0 only; other ids, and those without a
            // vehicle, are tried as articles. An item with neither document counts through its
            // exported entry alone.
            const LocalVehicle* vehicle = slot == 0 ? catalog.LocalVehicleOf(id) : nullptr;
            if (vehicle) {
                const JsonPtr document = vehicle->Json();
                hash.Update(JsonWriter::Compact(document.get()));
            } else if (const NativeArticle* article = catalog.ArticleOf(id)) {
                const JsonPtr document = article->Json();
                hash.Update(JsonWriter::Compact(document.get()));
            }
        }
    }
    return hash.Final();
}

} // namespace kitmoor

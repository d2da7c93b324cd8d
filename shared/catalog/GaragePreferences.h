#pragma once

#include "shared/catalog/GarageSelection.h"
#include "support/JsonNode.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

namespace kitmoor {

class GarageCatalog;

// The player's garage preferences file: the current loadout and the loadout last saved per car.
//
// Locks: Save holds the file's StoreLock ("<file>.lock") from its read to its write, so saves of
// different cars from two processes never drop each other's loadout; the second one waits up to
// LockPatience for the first to end, and reports Busy when it did not. Load and Personalizations take
// no lock: the write is atomic.
class GaragePreferences {
public:
    enum class SaveResult : int { Saved = 0, Busy = 1, Refused = 2 };
    // Far longer than a save holds the lock, short enough for a window to stay responsive.
    static constexpr std::chrono::milliseconds LockPatience{2000};

    // The selection object: "vehicle", "wheel", "cannon", "tombstone", "projectile", "nitro",
    // "explosion", "engine", in that order.
    static JsonPtr Json(const GarageSelection& selection);
    // A missing member or JSON null gives an empty id; a member that is not a string, or a node
    // that is not an object, is an InvalidOperationError.
    static GarageSelection Parse(const JsonNode* node);

    // "garage.json" in "VokraSpyreMonoGame" under the per-user application-data folder.
    static std::filesystem::path DefaultFile();
    // The current loadout made valid for the catalog; the catalog's default when the file is
    // missing, unreadable or damaged. Removes the temporary files that a killed save left beside the
    // file more than an hour ago.
    static GarageSelection Load(const GarageCatalog& catalog, std::optional<std::filesystem::path> path = std::nullopt);
    // The remembered loadouts of the catalog's cars, one per car, the current loadout winning;
    // nothing when the file is missing, unreadable or damaged.
    static std::vector<GarageSelection> Personalizations(const GarageCatalog& catalog,
                                                         std::optional<std::filesystem::path> path = std::nullopt);
    // Makes the selection current and remembers it for its car. Replaces the file atomically;
    // Busy when another process held the file's lock all the while, Refused when the file system
    // refused, and then nothing was written.
    static SaveResult Save(const GarageSelection& selection, std::optional<std::filesystem::path> path = std::nullopt);
};

} // namespace kitmoor

/*
 * Reads and writes the preferences file, whose root object is the current loadout with an added
 * "customizations" object of loadouts keyed by car id. Load reads the root alone, while
 * Personalizations reads both parts and merges them by car. Save reads the old file to carry over
 * the other cars' entries, then writes the whole document anew. Expected failures become the
 * catalog default, an empty list or a SaveResult instead of reaching the caller as exceptions.
 */
#include "shared/catalog/GaragePreferences.h"

#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/StoreFiles.h"
#include "support/AppData.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <system_error>

namespace kitmoor {

namespace {

// A null document is turned into InvalidDataError, so both readers handle it like damaged text.
JsonPtr ReadDocument(const std::filesystem::path& path)
{
    JsonPtr document = JsonReader::Parse(Files::ReadAllText(path));
    if (!document) throw InvalidDataError("Empty garage preferences");
    return document;
}

std::filesystem::path Resolve(const std::optional<std::filesystem::path>& path)
{
    return path ? *path : GaragePreferences::DefaultFile();
}

} // namespace

std::filesystem::path GaragePreferences::DefaultFile()
{
    return AppData::Folder() / "VokraSpyreMonoGame" / "garage.json";
}

GarageSelection GaragePreferences::Load(const GarageCatalog& catalog, std::optional<std::filesystem::path> path)
{
    const std::filesystem::path file = Resolve(path);
    // The trailing dot limits the sweep to names that extend the file's own, such as
    // "garage.json." plus a suffix, and leaves out the file itself.
    StoreFiles::RemoveLeftoverTemporaries(file.parent_path(), file.filename().native() + ".");
    try {
        const JsonPtr document = ReadDocument(file);
        return catalog.Normalize(Parse(document.get()));
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const InvalidOperationError&) {
    } catch (const InvalidArgumentError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
    // Reached after any of the failures caught above.
    return catalog.Default();
}

std::vector<GarageSelection> GaragePreferences::Personalizations(const GarageCatalog& catalog,
                                                                 std::optional<std::filesystem::path> path)
{
    std::vector<GarageSelection> parsed;
    try {
        const JsonPtr document = ReadDocument(Resolve(path));
        // A missing "customizations" is allowed. A root that is not an object skips this part and
        // then fails in Parse below, which gives an empty list.
        if (const JsonNode* customizations = document->IsObject() ? document->Get("customizations") : nullptr) {
            customizations->RequireKind(JsonKind::Object);
            for (const JsonMember& member : customizations->Members()) parsed.push_back(Parse(member.Value.get()));
        }
        // Added last, because the merge below lets later entries win.
        parsed.push_back(Parse(document.get()));
    } catch (const IoError&) {
        return {};
    } catch (const InvalidDataError&) {
        return {};
    } catch (const InvalidOperationError&) {
        return {};
    } catch (const InvalidArgumentError&) {
        return {};
    } catch (const std::filesystem::filesystem_error&) {
        return {};
    }

    std::vector<GarageSelection> result;
    for (const GarageSelection& selection : parsed) {
        // Tested on the id as read, so an entry for a car the catalog lacks is left out rather
        // than passed to Normalize.
        if (!catalog.Contains(0, selection.Vehicle)) continue;
        GarageSelection normal = catalog.Normalize(selection);
        const auto group = std::find_if(result.begin(), result.end(),
                                        [&](const GarageSelection& kept) { return kept.Vehicle == normal.Vehicle; });
        // A later loadout replaces the earlier one in place: customizations for cars A and B
        // followed by a current A give the current A, then B.
        if (group != result.end())
            *group = std::move(normal);
        else
            result.push_back(std::move(normal));
    }
    return result;
}

GaragePreferences::SaveResult GaragePreferences::Save(const GarageSelection& selection, std::optional<std::filesystem::path> path)
{
    try {
        const std::filesystem::path file = Resolve(path);
        // Held across the read and the write, or a concurrent save of another car would drop this one's.
        const StoreLock lock(file, LockPatience);
        JsonPtr customizations = JsonNode::Object();
        if (std::filesystem::exists(file)) {
            // Damaged content does not block saving; the remembered loadouts just start empty. An
            // IoError is not caught here, so a file that cannot be read ends in Refused and is not
            // overwritten.
            try {
                const JsonPtr document = JsonReader::Parse(Files::ReadAllText(file));
                const JsonNode* kept = document && document->IsObject() ? document->Get("customizations") : nullptr;
                // Cloned because kept points into document, which is destroyed at the end of this
                // block.
                if (kept && kept->IsObject()) customizations = kept->Clone();
            } catch (const InvalidDataError&) {
            } catch (const InvalidOperationError&) {
            }
        }
        customizations->Set(selection.Vehicle, Json(selection));
        // The root repeats the loadout as the current one; Parse looks up the slot names alone, so
        // the extra member does not disturb it.
        JsonPtr document = Json(selection);
        document->Set("customizations", std::move(customizations));
        // A file named by the caller may lie in a folder of the author's.
        Files::AtomicSave(file, JsonWriter::Compact(document.get()),
                          path ? Files::TemporarySweep::SavedFiles : Files::TemporarySweep::WholeFolder);
        return SaveResult::Saved;
    } catch (const FileBusyError&) {
        return SaveResult::Busy;
    } catch (const IoError&) {
        return SaveResult::Refused;
    } catch (const std::filesystem::filesystem_error&) {
        return SaveResult::Refused;
    }
}

} // namespace kitmoor

#pragma once

#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/cloud/NativePublication.h"
#include "support/Cancellation.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class NativeServiceClient;
struct NativeServiceConfig;

// The published catalog: releases, each described by a manifest of the public forms of its cars
// and articles and of the asset files they name. Nothing stays in memory between calls.
struct NativeCatalogSync {
    using Root = std::optional<std::filesystem::path>;

    static constexpr std::string_view Schema = "vokra-spyre-native-release@1";
    // Cars and articles together.
    static constexpr std::size_t MaxItems = 2000;
    static constexpr std::size_t MaxAssets = 10000;
    // Asset files moving at once: uploads of a publication, fetches of a download.
    static constexpr int PublishTransfers = 4;
    static constexpr int DownloadFetches = 8;
    static constexpr std::string_view ActiveRecord = "current.json";

    // Receives short status texts, possibly from several threads at once.
    using Progress = std::function<void(const std::string&)>;

    // The release that the local folder's ready items make on top of the newest one. Reads the
    // backend and the folder and writes nothing; readiness problems and unsaved local work become
    // Issues of the result, never a failure. A missing root is the default catalog of the workspace.
    static NativePublication Prepare(NativeServiceClient& client, const Root& root, const CancellationToken& cancel = {});

    // Turns the prepared publication into the new release; only the final publish call changes
    // what players get, so a publication that stops early leaves the last release in place.
    // Network failures come back as a sentence naming the step; a caller's cancellation stays one.
    static void Publish(NativeServiceClient& client, const NativePublication& publication,
                        const Progress& progress = {}, const CancellationToken& cancel = {});

    // Installs the newest release into a new folder of the cache and makes it the active one;
    // an active folder that holds it intact is kept. None when nothing was published and no
    // folder is active.
    static Root Download(NativeServiceClient& client, const Progress& progress = {}, const CancellationToken& cancel = {});
    // The folder "current.json" names, when that record is sound and the folder exists.
    static Root ActiveDirectory(const NativeServiceConfig& settings);
    // Whether the folder holds every document and asset file of the manifest, unchanged.
    static bool Intact(const std::filesystem::path& folder, const JsonNode& manifest, const CancellationToken& cancel = {});

    // The first broken rule of the manifest as an InvalidDataError; the readiness of cars sold as a
    // body is checked only when strict.
    static void Validate(const JsonNode& manifest, const NativeServiceConfig& settings, bool strict);

    // What players get of a document: no private sources, no import notes meant for the author, an
    // article's compiled mesh and sound with only its paint in the model. Reader failures pass.
    static JsonPtr PublicDocument(const JsonNode& document);
    static LocalVehicle PublicVehicle(LocalVehicle vehicle);
    static NativeArticle PublicArticle(NativeArticle article);
    // A copy without the legacy source profile and its review flag; null stays null.
    static JsonPtr PublicMigration(const JsonNode* migration);

    // The asset names a public document needs, in order; a name may come twice.
    static std::vector<std::string> References(const LocalVehicle& vehicle);
    static std::vector<std::string> References(const NativeArticle& article);

    // Whether both documents publish the same content, whatever their version, status or review stamps.
    static bool SamePublished(const JsonNode& a, const JsonNode& b);

    // Id to a copy of every car, then every article, of the manifest; none gives an empty map.
    // An id given twice is an InvalidDataError.
    static std::map<std::string, JsonPtr, std::less<>> Documents(const JsonNode* manifest);
};

} // namespace kitmoor

#pragma once

#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/cloud/NativePublication.h"
#include "support/Cancellation.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <filesystem>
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

    // The release that the local folder's ready items make on top of the newest one. Reads the
    // backend and the folder and writes nothing; readiness problems and unsaved local work become
    // Issues of the result, never a failure. A missing root is the default catalog of the workspace.
    static NativePublication Prepare(NativeServiceClient& client, const Root& root, const CancellationToken& cancel = {});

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

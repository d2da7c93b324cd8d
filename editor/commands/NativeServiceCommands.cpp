/*
 * Runs the command-line modes that select backend settings, verify them against the live service
 * and then, on request, save them or download the published catalog. Run returns unhandled unless
 * it finds a known option; otherwise ChosenSettings supplies the settings and the client verifies
 * them before anything is saved or fetched. A standard exception at any of these steps becomes one
 * error line and exit code 1.
 */
#include "editor/commands/NativeServiceCommands.h"

#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>

namespace kitmoor {

namespace {

// A member of the instance reply as plain text: a string as it is, a number as its digits.
std::string Plain(const JsonNode* reply, std::string_view key)
{
    // A null reply, a reply that is no object, a missing member and a member of another type all
    // give an empty string, so the summary line is still printed with a blank in that place.
    const JsonNode* node = reply && reply->IsObject() ? reply->Get(key) : nullptr;
    if (!node) return "";
    if (node->IsString()) return node->GetString();
    if (node->IsNumber()) return node->NumberText();
    return "";
}

NativeServiceConfig ChosenSettings(const std::vector<std::string>& arguments)
{
    const auto has = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    std::optional<NativeServiceConfig> settings;
    const auto configure = std::find(arguments.begin(), arguments.end(), NativeServiceCommands::Configure);
    // The file of the configure option comes first, then the bundled settings, then the default
    // load, whatever the order of the arguments.
    if (configure != arguments.end()) {
        // The next argument is taken as the path unchecked: "--configure-native --check-native"
        // tries to load a file called "--check-native".
        if (configure + 1 == arguments.end()) throw InvalidArgumentError("Indicá el archivo de configuración");
        settings = NativeServiceConfig::Load(std::filesystem::path(*(configure + 1)));
    } else if (has(NativeServiceCommands::CheckBundled)) {
        settings = NativeServiceConfig::LoadBundled();
    } else {
        settings = NativeServiceConfig::Load();
    }
    if (!settings) throw IoError("No hay configuración nativa. Ver README.md (Connecting to a backend)");
    return std::move(*settings);
}

} // namespace

NativeServiceCommands::Outcome NativeServiceCommands::Run(const std::vector<std::string>& arguments)
{
    const auto has = [&](std::string_view option) {
        return std::find(arguments.begin(), arguments.end(), option) != arguments.end();
    };
    if (!has(Configure) && !has(CheckBundled) && !has(Check) && !has(DownloadRelease)) return {};

    try {
        const NativeServiceConfig settings = ChosenSettings(arguments);
        NativeServiceClient client(settings);
        const JsonPtr info = client.Verify();
        // The options combine: with both the configure and the download option, one run verifies,
        // saves and then downloads.
        if (has(Configure)) {
            settings.Save();
            std::cout << "Configuración nativa verificada y guardada. No se leyó el .env del juego anterior." << std::endl;
        }
        if (has(DownloadRelease)) {
            if (const NativeCatalogSync::Root folder = NativeCatalogSync::Download(client))
                std::cout << "Catálogo nativo verificado: " << folder->string() << std::endl;
            else
                std::cout << "El proyecto nativo todavía no tiene publicaciones." << std::endl;
        }
        std::cout << "NATIVE_SERVICE: " << Plain(info.get(), "product") << "; instance=" << settings.Instance.ToString("D")
                  << "; revision=" << Plain(info.get(), "head") << std::endl;
        return {true, 0};
    } catch (const std::exception& failure) {
        std::cerr << "NATIVE_SERVICE_ERROR: " << failure.what() << std::endl;
        return {true, 1};
    }
}

} // namespace kitmoor

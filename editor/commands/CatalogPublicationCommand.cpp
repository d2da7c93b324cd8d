/*
 * Publishes a catalog folder from the command line and confirms the result with the backend. Run
 * goes through fixed stages: check the folder, load the settings, restore the stored session,
 * prepare, publish, then read the latest revision back. A stage that fails throws, and the single
 * handler in Run turns that into the error line and status 1. Progress reports pass through a
 * thinning printer that several threads may call.
 */
#include "editor/commands/CatalogPublicationCommand.h"

#include "platform/SecretServiceSessionStore.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kitmoor {

namespace {

// A folder that holds no store would publish the previous release again as a new revision.
void RequireCatalogRoot(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    const std::string named = "\"" + folder.string() + "\"";
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // Tested before the error code, because a missing path can set that code as well and would
    // then be reported as a read failure.
    if (status.type() == fs::file_type::not_found) throw InvalidArgumentError("No existe la carpeta " + named + ".");
    if (error) throw IoError("No se pudo leer " + named + ": " + error.message());
    if (!fs::is_directory(status)) throw InvalidArgumentError(named + " no es una carpeta.");
    std::string folders;
    // One of the store's folders is enough, since a catalog need not have them all. A folder that
    // is not there moves the search on, while any other error stops it, so an unreadable catalog
    // is not mistaken for an empty one.
    for (const std::string_view name : LocalCatalogStore::Folders) {
        const fs::file_status inside = fs::status(folder / name, error);
        if (fs::is_directory(inside)) return;
        if (error && inside.type() != fs::file_type::not_found)
            throw IoError("No se pudo leer " + named + ": " + error.message());
        // Collects the names tried, separated by commas, for the message below.
        folders += (folders.empty() ? "" : ", ") + std::string(name);
    }
    throw InvalidArgumentError("La carpeta " + named + " no es un catálogo local: no tiene ninguna de sus carpetas (" +
                               folders + ").");
}

} // namespace

CatalogPublicationCommand::PublicationProgress::PublicationProgress(std::ostream& out) : out_(out) {}

CatalogPublicationCommand::PublicationProgress::PublicationProgress() : out_(std::cout) {}

void CatalogPublicationCommand::PublicationProgress::Report(const std::string& text)
{
    // The atomic increment gives each report its own number without taking the lock. Reports 20,
    // 40 and so on are printed: 45 reports give two lines, and the last five leave no trace.
    if (++count_ % Every != 0) return;
    // One write per line, so lines of two threads never interleave.
    const std::string line = text + "\n";
    std::lock_guard lock(mutex_);
    out_ << line << std::flush;
}

NativeCatalogSync::Progress CatalogPublicationCommand::PublicationProgress::Sink()
{
    return [this](const std::string& text) { Report(text); };
}

int CatalogPublicationCommand::Run(const std::filesystem::path& folder)
{
    try {
        RequireCatalogRoot(folder);
        const std::optional<NativeServiceConfig> settings = NativeServiceConfig::Load();
        if (!settings) throw IoError("No hay configuración nativa.");
        auto store = std::make_shared<SecretServiceSessionStore>(SecretServiceSessionStore::ForEditor(settings->SessionAccount()));
        NativeServiceClient client(*settings, nullptr, std::move(store));
        // There is no sign-in here: without a session that can be restored the command stops.
        if (!client.RestoreSession()) throw IoError("Iniciá sesión en Kitmoor antes de publicar.");

        const NativePublication publication = NativeCatalogSync::Prepare(client, folder);
        std::cout << "CATALOG_PREPARED: " << publication.Items() << " items; " << publication.LocalAssets.size()
                  << " assets; base=" << publication.Expected << std::endl;
        // Any open issue stops the command before Publish; all of them are joined, one per line,
        // so they can be dealt with in one go.
        if (!publication.Issues.empty()) {
            std::string joined;
            for (const std::string& issue : publication.Issues) joined += (joined.empty() ? "" : "\n") + issue;
            throw IoError(joined);
        }

        PublicationProgress progress;
        NativeCatalogSync::Publish(client, publication, progress.Sink());

        // The return of Publish is not taken as proof. The latest release must carry a revision
        // above the one the publication was based on: with base 7, an answer of 7 fails and 8
        // passes. An absent or non-integer revision leaves the value empty and fails too.
        const JsonPtr latest = client.Latest();
        const JsonNode* revision = latest && latest->IsObject() ? latest->Get("revision") : nullptr;
        const std::optional<std::int64_t> value = revision && revision->IsNumber() ? revision->TryGetInt64() : std::nullopt;
        if (!value || *value <= publication.Expected) throw IoError("No se confirmó una nueva revisión.");
        std::cout << "CATALOG_PUBLISHED: revision=" << *value << "; publication=" << publication.Id.ToString("D")
                  << std::endl;
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "CATALOG_PUBLISH_ERROR: " << failure.what() << std::endl;
        return 1;
    }
}

} // namespace kitmoor

/*
 * Publishes a prepared release in a fixed order: reject an unfit publication, verify the
 * connection, upload the assets, recheck the shared drafts, then send the manifest. The manifest
 * goes last, so a failure in an earlier step leaves the release unpublished. A step name and a
 * flag follow the progress, and the catch block uses them to turn a lost connection into a message
 * that says where it happened. Other errors, and a cancellation by the caller, pass through
 * unchanged.
 */
#include "shared/cloud/NativeCatalogSync.h"

#include "services/NativeServiceClient.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/ParallelFor.h"

#include <atomic>
#include <exception>
#include <map>
#include <typeinfo>

namespace kitmoor {

namespace {

constexpr const char* ConnectionStep = "Verificación de conexión";
constexpr const char* TransferStep = "Transferencia de archivos";
constexpr const char* DraftStep = "Verificación de borradores";

// A dropped connection or a deadline nobody asked for, also as the cause of a failed transfer.
bool Interrupted(const std::exception_ptr& error)
{
    // An exception_ptr cannot be inspected directly, so it is rethrown and sorted by the handlers.
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError& failure) {
        // Only the exact type without a status counts: a status means the server answered, and a
        // derived type is a more specific failure.
        return typeid(failure) == typeid(HttpRequestError) && !failure.Status();
    } catch (const OperationCanceled&) {
        // Publish tests the caller's own token before asking, so a cancellation judged here did
        // not come from the caller.
        return true;
    } catch (const IoError& failure) {
        // throw_with_nested builds an object that also derives from std::nested_exception, hence
        // the cross-cast. An IoError without a cause gives false, and one with a cause is judged
        // by that cause, however deep.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&failure);
        return nested && nested->nested_ptr() && Interrupted(nested->nested_ptr());
    } catch (...) {
        return false;
    }
}

void Report(const NativeCatalogSync::Progress& progress, const std::string& text)
{
    if (progress) progress(text);
}

std::int64_t Revision(const JsonNode& row)
{
    const JsonNode* revision = row.IsObject() ? row.Get("revision") : nullptr;
    const std::optional<std::int64_t> value = revision && revision->IsNumber() ? revision->TryGetInt64() : std::nullopt;
    if (!value) throw InvalidOperationError("The \"revision\" is not a 64-bit integer.");
    return *value;
}

// Every listed draft must still be there, at the revision the publication was prepared from.
void CheckDrafts(NativeServiceClient& client, const std::map<std::string, std::int64_t>& expected,
                 const CancellationToken& cancel)
{
    // A reply that is null or not an array leaves this map empty, so any expected draft then
    // counts as changed.
    std::map<std::string, std::int64_t> current;
    const JsonPtr rows = client.Drafts(std::nullopt, cancel);
    if (rows && rows->IsArray()) {
        for (const JsonPtr& row : rows->Items()) {
            const JsonNode* id = row && row->IsObject() ? row->Get("id") : nullptr;
            if (id && id->IsString()) current[id->GetString()] = Revision(*row);
        }
    }
    // Drafts that exist only on the server are ignored. An expected revision 4 found as 5 fails
    // just like a missing draft.
    for (const auto& [id, revision] : expected) {
        const auto found = current.find(id);
        if (found == current.end() || found->second != revision)
            throw IoError("Cambió un borrador compartido durante la revisión. Prepará la publicación nuevamente.");
    }
}

} // namespace

void NativeCatalogSync::Publish(NativeServiceClient& client, const NativePublication& publication,
                                const Progress& progress, const CancellationToken& cancel)
{
    if (!publication.Issues.empty())
        throw InvalidDataError("Resolvé la revisión del catálogo antes de publicar: " + publication.Issues.front());
    if (!publication.Manifest) throw InvalidOperationError("The publication has no manifest.");
    Validate(*publication.Manifest, client.Settings(), true);

    const char* step = ConnectionStep;
    bool called = false;
    try {
        client.Verify(cancel);

        step = TransferStep;
        const auto& assets = publication.LocalAssets;
        const std::string total = std::to_string(assets.size());
        Report(progress, "Verificando " + total + " recursos en Supabase y R2\u2026");
        // The loop body may run on several threads; each increment yields its own count, though
        // the messages can arrive out of order.
        std::atomic<std::size_t> transferred{0};
        ParallelFor(0, assets.size(), PublishTransfers, [&](std::size_t index, const CancellationToken& token) {
            const auto& [name, path] = assets[index];
            token.ThrowIfCancellationRequested();
            const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
            client.Upload(name, bytes, token, false, progress);
            Report(progress, "Recursos verificados en origen y distribución: " + std::to_string(++transferred) + "/" + total);
        }, cancel);

        step = DraftStep;
        Report(progress, "Verificando que los borradores compartidos no hayan cambiado\u2026");
        if (publication.DraftRevisions) CheckDrafts(client, *publication.DraftRevisions, cancel);

        Report(progress, "Confirmando la publicación en Supabase\u2026");
        // Set before the call: once the request may have left, an interruption no longer tells
        // whether the release was stored.
        called = true;
        client.Publish(publication.Id, publication.Expected, *publication.Manifest, cancel);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (cancel.IsCancellationRequested() || !Interrupted(failure)) throw;
        if (called)
            std::throw_with_nested(
                IoError("Se perdió la respuesta de publicación. Volvé a comprobar para consultar si se completó."));
        std::throw_with_nested(IoError(std::string(step) + ": conexión interrumpida. Volvé a comprobar para reintentar."));
    }
}

} // namespace kitmoor

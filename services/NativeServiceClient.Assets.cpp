/*
 * Moves files named by the SHA-256 of their bytes to and from Supabase storage and the R2
 * distribution worker. Upload checks name, size and hash, then runs UploadAttempt up to three
 * times, waiting between tries when TransientTransfer says the failure may pass. UploadAttempt
 * stores the object and, unless it is a draft, calls Mirror. Download takes files other than
 * drafts from the worker when one is configured, and checks the hash again. Session and instance
 * are checked first, and distributionVerified_ remembers that the worker passed its check.
 */
#include "services/NativeServiceClient.h"

#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/Sha256.h"
#include "support/Tasks.h"

#include <chrono>
#include <filesystem>
#include <typeinfo>

namespace kitmoor {

namespace {

// Sixty-four hex digits and a long extension such as ".mesh" make 69 characters, so the limit only
// cuts off names that would fail anyway.
constexpr std::size_t MaxNameLength = 70;
constexpr std::size_t StemLength = 64;
constexpr int MaxAttempts = 3;
constexpr std::chrono::milliseconds RetryStep{500};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view Stem(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string StoragePath(std::string_view name, bool drafts)
{
    return std::string(drafts ? NativeRoutes::DraftObjects : NativeRoutes::AssetObjects) + std::string(name);
}

std::string AsBody(std::span<const std::uint8_t> bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool HasText(const JsonNode& object, std::string_view key, std::string_view expected)
{
    const JsonNode* node = object.Get(key);
    return node && node->IsString() && node->GetString() == expected;
}

bool HasNumber(const JsonNode& object, std::string_view key, double expected)
{
    const JsonNode* node = object.Get(key);
    return node && node->IsNumber() && node->GetDouble() == expected;
}

} // namespace

// Accepts only a bare file name: 64 hex digits of either case, then a listed extension.
// StoragePath and the worker address take the name unescaped, so this must run before either is
// built.
void NativeServiceClient::AssetName(std::string_view name, bool drafts)
{
    const auto accepted = [&] {
        if (name.size() > MaxNameLength) return false;
        // Where the platform treats a backslash as an ordinary character, filename() would keep
        // it, so it is refused on its own.
        if (name.find('\\') != std::string_view::npos) return false;
        if (std::filesystem::path(name).filename().string() != name) return false;
        const std::string_view stem = Stem(name);
        if (stem.size() != StemLength) return false;
        for (const char c : stem)
            if (!IsHexDigit(c)) return false;
        const std::string_view extension = name.substr(stem.size());
        if (extension == ".mesh" || extension == ".png" || extension == ".jpg" || extension == ".wav") return true;
        return drafts && (extension == ".glb" || extension == ".mp3" || extension == ".webp");
    };
    if (!accepted()) throw InvalidDataError("Referencia nativa inválida");
}

std::string NativeServiceClient::Hash(std::span<const std::uint8_t> bytes)
{
    return Sha256::Hash(bytes);
}

void NativeServiceClient::ThrowTransientTransferStatus(const HttpResponse& response)
{
    if (TransientStatus(response.Status)) throw HttpRequestError("Servicio temporalmente no disponible", response.Status);
}

// Decides from the exception's type whether another try makes sense; an unknown type or a null
// pointer means no.
bool NativeServiceClient::TransientTransfer(const std::exception_ptr& error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError& failure) {
        // Only the exact class can count as transient, so a derived error ends the transfer
        // whatever its status.
        if (typeid(failure) != typeid(HttpRequestError)) return false;
        return !failure.Status() || TransientStatus(*failure.Status());
    } catch (const OperationCanceled&) {
        // Upload looks at the caller's token before asking here, so a cancellation that gets this
        // far did not come from that token.
        return true;
    } catch (const IoError& failure) {
        // A plain IoError is final; one thrown with std::throw_with_nested is judged by the
        // failure inside it, through as many layers as there are.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&failure);
        return nested && nested->nested_ptr() && TransientTransfer(nested->nested_ptr());
    } catch (...) {
        return false;
    }
}

void NativeServiceClient::Upload(std::string_view name, std::span<const std::uint8_t> bytes,
                                 const CancellationToken& cancel, bool drafts,
                                 const std::function<void(const std::string&)>& progress)
{
    EnsureSession(cancel);
    if (!instanceVerified_) Verify(cancel);
    AssetName(name, drafts);
    // The comparison is exact: a stem in a letter case other than the one Hash produces is refused
    // here, though AssetName lets both through.
    if (bytes.size() > AssetLimit || Hash(bytes) != Stem(name)) throw InvalidDataError("Recurso inválido");

    const std::string body = AsBody(bytes);
    for (int attempt = 1;; ++attempt) {
        // Declared outside the try so that the handler can still read which service UploadAttempt
        // had reached.
        std::string stage = "Supabase";
        try {
            UploadAttempt(name, bytes, body, drafts, stage, cancel);
            return;
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // The bare throw keeps the original exception, and a cancelled caller does not wait
            // for another try.
            if (cancel.IsCancellationRequested() || !TransientTransfer(failure)) throw;
            if (attempt >= MaxAttempts) {
                // Must run inside the handler, where the current failure becomes the nested one.
                std::throw_with_nested(IoError("Falló la transferencia a " + stage + " tras 3 intentos. Volvé a "
                                               "comprobar para reintentar."));
            }
            if (progress)
                progress("Conexión interrumpida en " + stage + ". Reintentando archivo (" +
                         std::to_string(attempt + 1) + "/3)\u2026");
        }
        // Outside the handler, so no failure is held while waiting.
        const auto wait = std::chrono::duration_cast<std::chrono::steady_clock::duration>(RetryStep * attempt);
        // Waits 500 ms after the first failure and 1000 ms after the second; the third throws
        // above. transferDelay_, when set, replaces the real wait.
        if (transferDelay_) transferDelay_(wait, cancel);
        else Tasks::Delay(wait, cancel);
    }
}

// One full try, storing and then mirroring. When only the mirror step fails, the next try stores
// again, and a refusal for an object already there is settled by comparing hashes.
void NativeServiceClient::UploadAttempt(std::string_view name, std::span<const std::uint8_t> bytes,
                                        const std::string& body, bool drafts, std::string& stage,
                                        const CancellationToken& cancel)
{
    cancel.ThrowIfCancellationRequested();
    stage = "Supabase";
    const std::string path = StoragePath(name, drafts);
    HttpResponse stored = SendAuthenticated(
        [&](std::optional<std::string>* speaker) {
            HttpRequest request = Request("POST", path, true, std::nullopt, speaker);
            request.Content = body;
            request.Headers.Set("Content-Type", "application/octet-stream");
            return request;
        },
        cancel);
    ThrowTransientTransferStatus(stored);

    if (!stored.IsSuccessStatusCode()) {
        // The object may exist already: it counts when it holds the same bytes.
        HttpResponse existing = SendAuthenticated(
            [&](std::optional<std::string>* speaker) { return Request("GET", path, true, std::nullopt, speaker); },
            cancel);
        ThrowTransientTransferStatus(existing);
        // The message gives the status of the refused POST, not of this GET.
        if (!existing.IsSuccessStatusCode())
            throw IoError("Supabase: no se pudo subir/verificar el archivo (HTTP " + std::to_string(stored.Status) +
                          ").");
        const std::vector<std::uint8_t> held = ReadLimited(existing, AssetLimit, cancel);
        if (Hash(held) != Hash(bytes))
            throw InvalidDataError("El archivo existente en Supabase no coincide. La publicación se detuvo.");
    }

    // Drafts stay in storage only. The stage changes before the call, so a failure in Mirror is
    // reported under the right service.
    if (!drafts) {
        stage = "R2";
        Mirror(name, cancel);
    }
}

std::vector<std::uint8_t> NativeServiceClient::Download(std::string_view name, const CancellationToken& cancel,
                                                        bool drafts, const std::function<void(std::size_t)>& progress)
{
    EnsureSession(cancel);
    if (!instanceVerified_) Verify(cancel);
    AssetName(name, drafts);
    if (!drafts) VerifyDistribution(cancel);

    // A draft, or any file when no worker is configured, has a path relative to the project;
    // otherwise the worker's absolute address is used.
    const std::string path =
        drafts || !settings_.DistributionUrl
            ? StoragePath(name, drafts)
            : Url::Resolve(*settings_.DistributionUrl, std::string(NativeRoutes::MirrorAssets) + std::string(name))
                  .AbsoluteUri();
    HttpResponse response = SendAuthenticated(
        [&](std::optional<std::string>* speaker) { return Request("GET", path, true, std::nullopt, speaker); }, cancel);
    if (!response.IsSuccessStatusCode()) throw IoError("No se pudo descargar un recurso nativo");
    std::vector<std::uint8_t> bytes = ReadLimited(response, AssetLimit, cancel, progress);
    if (Hash(bytes) != Stem(name)) throw InvalidDataError("Hash de recurso incorrecto");
    return bytes;
}

// Sends only the asset's address, with no Content set. Without a worker it returns quietly, and
// the upload counts as complete.
void NativeServiceClient::Mirror(std::string_view name, const CancellationToken& cancel)
{
    if (!settings_.DistributionUrl) return;
    VerifyDistribution(cancel);
    const Url target =
        Url::Resolve(*settings_.DistributionUrl, std::string(NativeRoutes::MirrorAssets) + std::string(name));
    HttpResponse response = SendAuthenticated(
        [&](std::optional<std::string>* speaker) {
            return Request("PUT", target.AbsoluteUri(), true, std::nullopt, speaker);
        },
        cancel);
    ThrowTransientTransferStatus(response);
    if (!response.IsSuccessStatusCode())
        throw IoError("Distribución R2: HTTP " + std::to_string(response.Status) + ". La publicación no se confirmó.");
}

// Repeats its check until it succeeds once; a failure leaves distributionVerified_ unset, so the
// next call asks again.
void NativeServiceClient::VerifyDistribution(const CancellationToken& cancel)
{
    if (distributionVerified_ || !settings_.DistributionUrl) return;
    // A plain request: the worker is not the backend and gets no bearer, not even a legacy key.
    HttpResponse response = Send(HttpRequest("GET", Url::Resolve(*settings_.DistributionUrl, NativeRoutes::Health)), cancel);
    if (!response.IsSuccessStatusCode())
        throw HttpRequestError("Distribución: HTTP " + std::to_string(response.Status), response.Status);

    const std::vector<std::uint8_t> bytes = ReadLimited(response, HealthReplyLimit, cancel);
    const JsonPtr health =
        JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // All four fields must match in type and value: a protocol of "1" as a string fails, as does
    // another instance's worker.
    const bool same = health && health->IsObject() && HasText(*health, "product", NativeServiceConfig::Product) &&
                      HasText(*health, "instance", settings_.Instance.ToString("D")) &&
                      HasText(*health, "provider", "cloudflare-r2") && HasNumber(*health, "protocol", 1);
    if (!same) throw InvalidDataError("Distribución de otro producto/instancia");
    distributionVerified_ = true;
}

} // namespace kitmoor

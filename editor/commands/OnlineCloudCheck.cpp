/*
 * Checks an account against the live backend from the command line: who is signed in, which cars
 * its items allow, and whether an online match can be played to its stored result. Account,
 * Inventory and Run each start a task that opens a CheckSession and turns a standard exception
 * into one tagged error line and a failure code. Run gathers the token, the owned items, the
 * release and a playable car, then hands over to the direct match or to matchmaking. BackendReader
 * makes the checks' own HTTP reads, and the row helpers turn its replies into printed text.
 */
#include "editor/commands/OnlineCloudCheck.h"

#include "editor/commands/OnlineCloudCheck.Shared.h"
#include "platform/SecretServiceSessionStore.h"
#include "services/BoundedBodyReader.h"
#include "services/CurlHttpTransport.h"
#include "services/NativeFailures.h"
#include "services/NativeServiceClient.h"
#include "services/NativeServiceConfig.h"
#include "services/Url.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/GaragePreferences.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <cmath>
#include <exception>
#include <iostream>

namespace kitmoor {

namespace online_check {

CheckSession::CheckSession()
{
    std::optional<NativeServiceConfig> settings = NativeServiceConfig::Load();
    if (!settings) throw IoError("Falta configuración nativa.");
    // The store needs the account name from the settings, so it is built before the next statement
    // moves them into the client.
    auto store = std::make_shared<SecretServiceSessionStore>(SecretServiceSessionStore::ForEditor(settings->SessionAccount()));
    Client = std::make_unique<NativeServiceClient>(std::move(*settings), nullptr, std::move(store));
    // The check has no sign-in of its own: without a stored session that can be restored it stops
    // here.
    if (!Client->RestoreSession()) throw IoError("Iniciá sesión en Kitmoor.");
}

CheckSession::~CheckSession()
{
    if (Client) Client->Dispose();
}

GarageCatalog RuntimeCatalog(const NativeServiceConfig& settings, const std::optional<std::filesystem::path>& release)
{
    return GarageCatalog(std::nullopt, std::nullopt, release ? release : NativeCatalogSync::ActiveDirectory(settings));
}

// The settings are kept by reference and must outlive the reader. The token is a copy taken once
// and is not renewed, so it has to last for all reads of the check.
BackendReader::BackendReader(const NativeServiceConfig& settings, std::string accessToken)
    : settings_(settings), token_(std::move(accessToken))
{
    http_ = std::make_unique<HttpClient>(CurlHttpTransport::Trusted(), OnlineCloudCheck::ReadTimeout);
}

BackendReader::~BackendReader() { http_->Dispose(); }

JsonPtr BackendReader::Read(const std::string& path, std::string_view method) const
{
    // The time-out covers the whole exchange, the body included.
    CancellationSource exchange;
    exchange.CancelAfter(OnlineCloudCheck::ReadTimeout);
    HttpRequest request{std::string(method), Url::Resolve(settings_.Url, path)};
    request.Headers.Add("apikey", settings_.PublishableKey);
    request.Headers.Add("Authorization", "Bearer " + token_);
    HttpResponse response = http_->Send(std::move(request), exchange.Token());
    // The status is tested before the body is read, so a refusal carries the status and path but
    // none of the reply's text.
    if (!response.IsSuccessStatusCode()) throw NativeRefusalException(response.Status, path);
    const std::optional<std::vector<std::uint8_t>> bytes = ReadBoundedBody(
        response, {.Cap = NativeServiceClient::JsonReplyLimit, .Chunk = NativeServiceClient::ReadChunkSize, .Stall = std::nullopt},
        exchange.Token());
    // No bytes means that the body went over the cap; it is refused as a whole, not parsed in
    // part.
    if (!bytes) throw IoError("Respuesta demasiado grande");
    JsonPtr reply = JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // A null from the parser becomes an empty object, so callers can test the reply's type without
    // a null check.
    return reply ? std::move(reply) : JsonNode::Object();
}

// The function captures this reader by pointer, so it must not be called after the reader is gone.
OnlineCloudCheck::BackendRead BackendReader::Get() const
{
    return [this](const std::string& path) { return Read(path, "GET"); };
}

std::string ResultsPath(std::string_view matchId)
{
    // The id is escaped because it comes from a server message and is placed in a URL; a reserved
    // character would otherwise change the query.
    return std::string(OnlineCloudCheck::ResultsPath) + Url::EscapeDataString(matchId);
}

const JsonNode* SingleRow(const JsonNode* reply)
{
    // Two rows count as no answer, just like none, so the polling callers go on reading instead of
    // picking one.
    if (!reply || !reply->IsArray() || reply->Count() != 1) return nullptr;
    const JsonNode* row = reply->At(0);
    return row && row->IsObject() ? row : nullptr;
}

std::string Pass(const JsonNode& row)
{
    // A row with reward 50 and participation 10 gives "50; participation=10"; a member that is
    // absent leaves its place blank.
    return OnlineCloudCheck::RowText(row, "reward") + "; participation=" + OnlineCloudCheck::RowText(row, "participation");
}

} // namespace online_check

using namespace online_check;

namespace {

// The owned items of the online-access procedure; "items" must be there.
std::set<std::string> OwnedItems(const BackendReader& reader)
{
    const JsonPtr reply = reader.Read("rest/v1/rpc/vs_native_online_access", "POST");
    const JsonNode* items = reply->IsObject() ? reply->Get("items") : nullptr;
    // A missing list is an error, while an empty one gives an empty set and leads later to the
    // message that no car is complete.
    if (!items || !items->IsArray()) throw InvalidDataError("No se pudo validar la colección de esta cuenta.");
    std::set<std::string> owned;
    // Entries that are not strings are skipped, and an id listed twice counts once.
    for (const JsonPtr& item : items->Items())
        if (item && item->IsString()) owned.insert(item->GetString());
    return owned;
}

void CheckEndpoint(const std::string& text, bool matchmaking)
{
    const std::optional<Url> url = Url::TryParse(text);
    // Matchmaking takes an https address with the root path, a direct match a wss address with the
    // path "/play". Mixing the two is refused, as are user info and a query.
    const bool sound = url && url->Scheme() == (matchmaking ? "https" : "wss") && url->UserInfo().empty() &&
                       url->Query().empty() && url->AbsolutePath() == (matchmaking ? "/" : "/play");
    if (!sound) throw InvalidArgumentError("Indicá un endpoint seguro sin credenciales.");
}

int Report(std::string_view tag, const std::exception& failure)
{
    std::cerr << tag << failure.what() << std::endl;
    return OnlineCloudCheck::Failed;
}

int RunNow(const std::string& url, bool matchmaking, const OnlineCloudCheck::Options& given)
{
    try {
        // The endpoint is checked first, so a mistyped one fails before the session is restored or
        // anything is downloaded.
        CheckEndpoint(url, matchmaking);
        OnlineCloudCheck::Options options = given;
        // The gaps in the timing are filled here because PlayMatch calls its functions directly,
        // without testing whether they are set.
        options.Time = OnlineCloudCheck::RealTime(options.Time);
        // The client below is a reference into this session, so the session has to stay declared
        // ahead of everything that uses it.
        const CheckSession session;
        NativeServiceClient& client = *session.Client;
        const std::optional<std::string> token = client.OnlineAccessToken();
        if (!token) throw IoError("Sesión no disponible.");
        const BackendReader reader(client.Settings(), *token);
        const std::set<std::string> owned = OwnedItems(reader);

        const NativeCatalogSync::Root release = NativeCatalogSync::Download(client);
        if (!release) throw IoError("Falta catálogo publicado.");
        const GarageCatalog catalog = RuntimeCatalog(client.Settings(), release);
        // Only cars whose complete factory equipment is owned are considered, and the first in
        // catalog order is driven. The player's saved selection plays no part in this check.
        const std::vector<GarageSelection> playable = OnlineCloudCheck::PlayableCars(catalog, owned);
        if (playable.empty())
            throw IoError("La cuenta no tiene un auto publicado con su equipo de fábrica completo.");
        const GarageSelection& selection = playable.front();
        std::cout << "CLOUD_LOADOUT: " << catalog.Name(0, selection).value_or("") << std::endl;
        const CatalogData car = catalog.Compose(selection);

        // The matchmaking run gets a function that refers to the reader above, which stays alive
        // until the call returns.
        if (matchmaking) return OnlineCloudCheck::RunMatchmaking(url, client, catalog, car, reader.Get(), options);
        return PlayMatch(url, *token, catalog, car, reader, options.Time);
    } catch (const std::exception& failure) {
        return Report("CLOUD_CHECK_ERROR: ", failure);
    }
}

} // namespace

// Only unset members are filled, so a caller can replace the clock, the pause or the limit
// separately. A second pass changes nothing, which matters because RunNow and RunMatchmaking both
// apply it.
OnlineCloudCheck::Timing OnlineCloudCheck::RealTime(Timing timing)
{
    if (!timing.Now) timing.Now = [] { return std::chrono::steady_clock::now(); };
    if (!timing.Wait)
        timing.Wait = [](std::chrono::steady_clock::duration pause, const CancellationToken& cancel) {
            Tasks::Delay(pause, cancel);
        };
    if (!timing.Limit)
        timing.Limit = [](std::chrono::steady_clock::duration length) {
            // The token keeps its pending deadline after the source goes.
            CancellationSource source;
            source.CancelAfter(length);
            return source.Token();
        };
    return timing;
}

std::string OnlineCloudCheck::RowText(const JsonNode& row, std::string_view member)
{
    // An absent member gives empty text. One that is present but not a string goes through the
    // JSON writer, so numbers and objects keep their JSON form while strings lose their quotes.
    if (!row.Contains(member)) return {};
    const JsonNode* value = row.Get(member);
    if (value && value->IsString()) return value->GetString();
    return JsonWriter::Compact(value);
}

std::string OnlineCloudCheck::Remaining(const JsonNode* matchState)
{
    const JsonNode* value = matchState && matchState->IsObject() ? matchState->Get("remaining") : nullptr;
    // A missing or non-numeric value counts as 0.
    const double remaining = value && value->IsNumber() ? value->GetDouble() : 0.0;
    // nearbyint rounds half to even in the default rounding mode; digits never depend on a locale.
    const double whole = std::nearbyint(remaining);
    // NaN and infinity have to be caught before the cast, since converting them to an integer is
    // undefined. For finite values, 2.5 gives "2" and 3.5 gives "4".
    if (!std::isfinite(whole)) return "0";
    return std::to_string(static_cast<long long>(whole));
}

// Tests each car of category 0 with its own reference equipment, not with the player's choice. A
// single slot whose item is not owned rules the car out, and the result keeps the catalog's order.
std::vector<GarageSelection> OnlineCloudCheck::PlayableCars(const GarageCatalog& catalog,
                                                            const std::set<std::string>& owned)
{
    std::vector<GarageSelection> playable;
    const GarageSelection defaults = catalog.Default();
    for (std::size_t index = 0; index < catalog.Count(0); ++index) {
        const std::optional<std::string> id = catalog.Id(0, index);
        if (!id) continue;
        GarageSelection factory = catalog.Reference(*id, defaults);
        bool complete = true;
        for (int slot = 0; slot < static_cast<int>(GarageCatalog::Categories.size()); ++slot)
            complete = complete && owned.contains(factory.At(slot));
        if (complete) playable.push_back(std::move(factory));
    }
    return playable;
}

Task<int> OnlineCloudCheck::Account()
{
    return Tasks::Run([](std::stop_token) {
        try {
            const CheckSession session;
            std::cout << "MATCHMAKING_ACCOUNT: " << session.Client->UserId().value_or("") << std::endl;
            // The lambda's return type is deduced, so this return and the one through Report must
            // both be exactly int.
            return int{Passed};
        } catch (const std::exception& failure) {
            return Report("MATCHMAKING_ACCOUNT_ERROR: ", failure);
        }
    });
}

Task<int> OnlineCloudCheck::Inventory(Options options)
{
    return Tasks::Run([options = std::move(options)](std::stop_token) {
        try {
            const CheckSession session;
            const std::set<std::string> owned = session.Client->OnlineInventory();
            // No release is given, so the catalog is built on the active directory and nothing is
            // downloaded for this check.
            const GarageCatalog catalog = RuntimeCatalog(session.Client->Settings(), std::nullopt);
            const GarageSelection selection = GaragePreferences::Load(catalog, options.Preferences);
            // The saved selection is only reported, slot by slot: an item that is not owned prints
            // "False" and does not fail the check. Only the lack of any complete car does.
            for (int slot = 0; slot < static_cast<int>(GarageCatalog::Categories.size()); ++slot) {
                const std::string& id = selection.At(slot);
                std::cout << "INVENTORY_SELECTION: " << slot << "; " << catalog.ItemName(slot, id).value_or("")
                          << "; owned=" << (owned.contains(id) ? "True" : "False") << std::endl;
            }
            const std::vector<GarageSelection> playable = PlayableCars(catalog, owned);
            for (const GarageSelection& car : playable)
                std::cout << "INVENTORY_AVAILABLE: " << catalog.ItemName(0, car.At(0)).value_or("") << std::endl;
            if (playable.empty()) throw IoError("No hay autos con equipo completo en la colección.");
            std::cout << "INVENTORY_CHECK_PASS: " << owned.size() << " entitled items; " << playable.size()
                      << " playable cars; no allocations or inventory changes." << std::endl;
            return int{Passed};
        } catch (const std::exception& failure) {
            return Report("INVENTORY_CHECK_ERROR: ", failure);
        }
    });
}

Task<int> OnlineCloudCheck::Run(std::string url, bool matchmaking, Options options)
{
    // The address and options are moved into the task, which may run after the caller's own copies
    // are gone.
    return Tasks::Run([url = std::move(url), matchmaking, options = std::move(options)](std::stop_token) {
        return RunNow(url, matchmaking, options);
    });
}

} // namespace kitmoor

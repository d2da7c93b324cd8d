#pragma once

#include "editor/commands/OnlineCloudCheck.h"
#include "services/HttpClient.h"
#include "services/NativeServiceConfig.h"
#include "support/JsonNode.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

class CatalogData;
class GarageCatalog;
class NativeServiceClient;

// What the online checks share between their sources.
namespace online_check {

// The backend client over the installed (or built-in) settings and the editor's key ring, signed
// in with the stored session; disposed with this object, however the check ends.
struct CheckSession {
    CheckSession();
    ~CheckSession();
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    std::unique_ptr<NativeServiceClient> Client;
};

// The shipped catalog with the release folder, or with the active one when none is given.
GarageCatalog RuntimeCatalog(const NativeServiceConfig& settings, const std::optional<std::filesystem::path>& release);

// The checks' own reads of the backend with the account's access token: no redirects, one
// time-out over the whole exchange, the reply read within the backend client's JSON cap.
class BackendReader {
public:
    BackendReader(const NativeServiceConfig& settings, std::string accessToken);
    ~BackendReader();
    BackendReader(const BackendReader&) = delete;
    BackendReader& operator=(const BackendReader&) = delete;

    // A refusal is the backend client's failure carrying the status.
    JsonPtr Read(const std::string& path, std::string_view method) const;
    // Read with GET; refers to this object.
    OnlineCloudCheck::BackendRead Get() const;

private:
    const NativeServiceConfig& settings_;
    std::string token_;
    std::unique_ptr<HttpClient> http_;
};

// The results table filtered on the match id.
std::string ResultsPath(std::string_view matchId);
// The one row of a reply array, or null for any other reply.
const JsonNode* SingleRow(const JsonNode* reply);
// "<reward>; participation=<participation>".
std::string Pass(const JsonNode& row);

// The match on a match server, after the set-up: throws the failure that ends it.
int PlayMatch(const std::string& endpoint, const std::string& accessToken, const GarageCatalog& catalog,
              const CatalogData& car, const BackendReader& reader, const OnlineCloudCheck::Timing& timing);

} // namespace online_check

} // namespace kitmoor

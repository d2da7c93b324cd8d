#include "tests/devbackend/server/DevBackend.h"

#include "editor/promotions/PromotionFixture.h"
#include "services/InProcessHttpTransport.h"
#include "services/NativeRoutes.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "services/fake/PromotionHttpFixture.h"
#include "services/promotions/DateTimeText.h"
#include "services/promotions/HomePromotionDocument.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/devbackend/server/DevCredentials.h"
#include "tests/fixtures/HttplibExchange.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <set>
#include <span>
#include <chrono>
#include <iostream>

namespace kitmoor {

namespace {

namespace fs = std::filesystem;

HttpResponse JsonReply(int status, const JsonNode& node)
{
    HttpHeaders headers;
    headers.Add("Content-Type", "application/json; charset=utf-8");
    return InProcessHttpTransport::Reply(status, JsonWriter::Compact(&node), std::move(headers));
}

// A refusal in the hosted backend's shape: the auth service reads "error_code", the others "code".
HttpResponse Refusal(int status, std::string_view code, std::string_view message)
{
    JsonPtr body = JsonNode::Object();
    body->Set("code", code);
    body->Set("error_code", code);
    body->Set("message", message);
    return JsonReply(status, *body);
}

// Never returns null, so handlers dereference the result at once. The InvalidDataError for a body
// that is not an object becomes a 400 in Answer.
JsonPtr RequestBody(const HttpRequest& request)
{
    JsonPtr body = JsonReader::Parse(request.Content.value_or(std::string()));
    if (!body || !body->IsObject()) throw InvalidDataError("The request body is not a JSON object.");
    return body;
}

// A member of another type counts as absent. Callers compare the result straight with a string,
// and an empty optional equals no string, so a malformed record just fails to match.
std::optional<std::string> TextMember(const JsonNode& object, std::string_view key)
{
    const JsonNode* node = object.Get(key);
    if (!node || !node->IsString()) return std::nullopt;
    return node->GetString();
}

std::string NormalEmail(std::string email)
{
    // Takes unsigned char because isspace is undefined for negative values, which the bytes of
    // non-ASCII text can be as plain char.
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!email.empty() && space(static_cast<unsigned char>(email.back()))) email.pop_back();
    email.erase(email.begin(), std::find_if_not(email.begin(), email.end(), space));
    for (char& c : email)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return email;
}

// A shape check only: "a@b" passes, while "@b", "a@", "a@b@c" and "a b@c" fail. The cast to
// unsigned keeps UTF-8 bytes above the space, so they are accepted.
bool PlausibleEmail(std::string_view email)
{
    const std::size_t at = email.find('@');
    return email.size() <= 254 && at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
           email.find('@', at + 1) == std::string_view::npos &&
           std::none_of(email.begin(), email.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Characters, not bytes: a UTF-8 continuation byte does not start one.
std::size_t CharacterCount(std::string_view text)
{
    // For example, "ñandú" is 7 bytes but counts as 5.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Moves a request onto another root, keeping method, path, query, headers and body. The doubles
// are addressed by their own base URLs, not by the address the client dialled.
HttpRequest Rebased(const HttpRequest& request, std::string_view root)
{
    // The path's leading slash is cut because the root supplies it: "/x?y=1" is appended as
    // "x?y=1".
    HttpRequest moved(request.Method, Url::Parse(std::string(root) + request.Target.PathAndQuery().substr(1)));
    moved.Headers = request.Headers;
    moved.Content = request.Content;
    return moved;
}

bool Mutating(const HttpRequest& request)
{
    return request.Method != "GET" && request.Method != "HEAD";
}

// Returns the token, or an empty string when the header is missing, has another scheme or carries
// nothing after it. The scheme matches in any letter case, so "bearer abc" gives "abc".
std::string Bearer(const HttpRequest& request)
{
    const std::string authorization = request.Headers.Get("Authorization").value_or("");
    constexpr std::string_view prefix = "Bearer ";
    // The size test must come first: std::equal reads as many characters from the header as the
    // prefix has.
    if (authorization.size() <= prefix.size() || !std::equal(prefix.begin(), prefix.end(), authorization.begin(),
                                                              [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return {};
    return authorization.substr(prefix.size());
}

// Hands back a copy the caller owns, and an empty array when the holder is null or the member is
// missing or not an array. Load relies on this to start from a state folder that has no such
// document yet.
JsonPtr List(const JsonPtr& holder, std::string_view key)
{
    const JsonNode* items = holder ? holder->Get(key) : nullptr;
    return items && items->IsArray() ? items->Clone() : JsonNode::Array();
}

std::string Slash(std::string_view route)
{
    return "/" + std::string(route);
}

// Whether the query's "user_id" filter names exactly this account (its ids need no escaping).
bool ProfileFilter(std::string_view query, const std::string& account)
{
    const std::string wanted = "user_id=eq." + account;
    // The query still has its leading "?", so the scan starts after it. For "?a=1&b=2" the parts
    // are 1 to 4 and 5 to 8.
    for (std::size_t start = query.empty() ? 0 : 1; start < query.size();) {
        // The last part has no "&" after it; min turns the npos that find returns into the end of
        // the query.
        const std::size_t end = std::min(query.find('&', start), query.size());
        if (query.substr(start, end - start) == wanted) return true;
        start = end + 1;
    }
    return false;
}

// Read by the live online checks only; match servers write it.
constexpr std::string_view MatchResultsTable = "rest/v1/vs_native_match_results";

// The value of the first "name=..." part of the query.
std::optional<std::string> QueryValue(std::string_view query, std::string_view name)
{
    // The "=" is part of what is matched, so asking for "match_id" does not pick up "match_id2=x".
    // The value comes back as it stands in the query, with its escapes.
    const std::string wanted = std::string(name) + "=";
    for (std::size_t start = query.empty() ? 0 : 1; start < query.size();) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view part = query.substr(start, end - start);
        if (part.starts_with(wanted)) return std::string(part.substr(wanted.size()));
        start = end + 1;
    }
    return std::nullopt;
}

// The errno of a bind to the address and port as the servers bind, or 0 when it succeeds now.
int BindError(const std::string& address, int port)
{
    // Both pointers view this one buffer, which is large enough for either family. The family of
    // whichever parse succeeds then drives the socket and bind calls below.
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof *v6;
    } else {
        // Text that is neither a numeric IPv4 nor IPv6 address; host names are not resolved.
        return EINVAL;
    }
    const int socket = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return errno;
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // errno is taken before close, which may overwrite it. Closing the socket afterwards leaves
    // the port free again, so the probe does not hold what it tests.
    const int error = ::bind(socket, reinterpret_cast<sockaddr*>(&storage), length) == 0 ? 0 : errno;
    ::close(socket);
    return error;
}

} // namespace

bool DevBackend::IsLoopback(std::string_view address)
{
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string text(address);
    in_addr v4{};
    // The address is stored in network order; ntohl puts its first byte on top, where the shift
    // can isolate it.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// The order matters: the address is checked before the state is opened, and Load fills service_
// and promotions_, so both doubles must exist by then. The connection settings are saved last,
// from the port and key that the state holds.
DevBackend::DevBackend(Options options) : options_(std::move(options))
{
    if (!IsLoopback(options_.Bind))
        throw InvalidArgumentError("Solo se escucha en loopback (127.0.0.0/8 o ::1): " + options_.Bind);
    state_ = std::make_unique<DevState>(options_.State, options_.Port);
    promotions_ = std::make_shared<PromotionFixture>();
    // The clock is copied into the closure, so it does not depend on this object. Publication
    // times and session expiry therefore follow the same source of time.
    promotions_->PublicationTime = [clock = options_.Now] {
        return DateTimeText::FormatUtc(std::chrono::floor<std::chrono::seconds>(clock()));
    };
    simulated_ = std::make_shared<PromotionHttpFixture>(state_->Instance(), promotions_);
    // The same backend that simulated_ forwards to, kept at hand so its drafts, profiles and
    // current user can be set directly.
    service_ = simulated_->Backend;
    Load();
    Settings().Save(state_->Folder() / "connection.json");
}

DevBackend::~DevBackend()
{
    // The server threads and handlers capture this, so they must be joined before any member is
    // destroyed.
    Stop();
}

// Whole seconds since the clock's epoch, the unit of every stored expiry.
std::int64_t DevBackend::Now() const
{
    return std::chrono::duration_cast<std::chrono::seconds>(options_.Now().time_since_epoch()).count();
}

// Used both for the saved connection file and for binding in Listen, so clients are told the same
// roots that are served.
NativeServiceConfig DevBackend::Settings() const
{
    const std::string host = options_.Bind.find(':') == std::string::npos ? options_.Bind : "[" + options_.Bind + "]";
    const auto root = [&](int port) { return Url::Parse("https://" + host + ":" + std::to_string(port) + "/"); };
    return NativeServiceConfig(root(state_->Port()), state_->PublishableKey(), state_->Instance(), std::nullopt,
                               root(state_->Port() + 1));
}

// Returns only when both roots accept connections; otherwise it throws with no server thread left
// running. Both ports are bound before the normal accept loops start, so a taken port is reported
// from here and not from a thread.
void DevBackend::Listen()
{
    const NativeServiceConfig settings = Settings();
    const auto bind = [&](Listener& listener, bool distribution, const Url& root, int port) {
        auto& server = listener.Server;
        server = std::make_unique<httplib::SSLServer>(state_->ServerCertificate().c_str(), state_->ServerKey().c_str());
        if (!server->is_valid()) throw IoError("No se pudo cargar el certificado de " + state_->ServerCertificate().string());
        // Leaves one MiB above the largest asset, so the body limit does not cut in exactly at the
        // asset limit.
        server->set_payload_max_length(NativeServiceClient::AssetLimit + 1024 * 1024);
        // The root is captured as its own string because the handler outlives the settings local
        // to Listen.
        testing::HttplibExchange::RouteAll(
            *server, [this, distribution, root = root.AbsoluteUri()](const httplib::Request& in, httplib::Response& out) {
                HttpResponse response;
                // Answer already turns routing errors into refusals; this catch covers what is
                // thrown outside that, such as while the httplib request is being converted.
                try {
                    response = Answer(distribution, testing::HttplibExchange::Request(root, in));
                } catch (const std::exception&) {
                    response = Refusal(400, "bad_request", "Solicitud inválida");
                }
                testing::HttplibExchange::Reply(response, out);
            });
        // The port is this server's alone: SO_REUSEPORT, cpp-httplib's default, would let a second
        // server listen beside a running one and the kernel share connections between the two.
        server->set_socket_options([](int socket) {
            const int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (!server->bind_to_port(options_.Bind, port)) throw IoError(PortRefusal(port));
    };
    bind(backend_, false, settings.Url, state_->Port());
    try {
        bind(distribution_, true, *settings.DistributionUrl, state_->Port() + 1);
    } catch (const IoError&) {
        // The bound root already listens, and only the end of its accept loop closes its socket.
        backend_.Thread = std::thread([this] {
            backend_.Server->listen_after_bind();
            backend_.Ended = true;
        });
        // Waits until the loop started above is running, stops it and joins the thread, which
        // releases the first port before the error goes on to the caller.
        Halt(backend_);
        throw;
    }
    // The closure owns the root text, so the reference Serve receives stays valid for as long as
    // the thread runs.
    backend_.Thread = std::thread([this, root = settings.Url.AbsoluteUri()] { Serve(backend_, root); });
    distribution_.Thread =
        std::thread([this, root = settings.DistributionUrl->AbsoluteUri()] { Serve(distribution_, root); });
    // Stop() can end an accept loop only once it has begun; one that ends first never will begin.
    while (!backend_.Server->is_running() || !distribution_.Server->is_running()) {
        // A loop that has already ended will not report running again, so waiting on would never
        // finish.
        if (backend_.Ended || distribution_.Ended) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(failureMutex_);
        // Decided under the lock Serve uses to record a failure. A failure is therefore either
        // seen here and thrown, or comes later and is told through options_.Ended, but not both.
        serving_ = !failure_;
    }
    if (serving_) return;
    Stop();
    // Failure() has a value here: serving_ is false only when failure_ was set, and nothing clears
    // it.
    throw IoError(*Failure());
}

// Builds the text for a failed bind by trying the address once more with a plain socket, whose
// errno tells a busy port from other causes such as a missing permission.
std::string DevBackend::PortRefusal(int port) const
{
    const std::string where = options_.Bind + ":" + std::to_string(port);
    const int error = BindError(options_.Bind, port);
    // One free again by now was taken a moment ago.
    if (error != 0 && error != EADDRINUSE)
        return "No se pudo escuchar en " + where + ": " + std::strerror(error);
    // The port tells the two roots apart: with 8443 in the state, a refusal for 8443 names the
    // backend root and one for 8444 the distribution root.
    const std::string root = port == state_->Port() ? std::string("la raíz del backend")
                                                    : "la raíz de distribución, el puerto siguiente al " +
                                                          std::to_string(state_->Port());
    return "No se puede escuchar en " + where + " (" + root +
           "): puerto en uso por otro programa, quizá un kitmoor-devbackend de otra carpeta de estado. Arránquelo "
           "una vez a mano con otro puerto: kitmoor-devbackend --state " +
           state_->Folder().string() +
           " --port <n> (usa n y n+1); la carpeta lo guarda para los próximos arranques, también los de "
           "scripts/run.sh.";
}

// The body of each server thread. It blocks in the accept loop until Stop or a failure ends it,
// and lets no std::exception escape, since one leaving a thread function would terminate the
// process.
void DevBackend::Serve(Listener& listener, const std::string& root)
{
    std::optional<std::string> failure;
    try {
        // False only when accept failed, the listening socket then closed.
        if (!listener.Server->listen_after_bind())
            failure = root + " dejó de aceptar conexiones: " + std::strerror(errno);
    } catch (const std::exception& error) {
        failure = root + " dejó de servir: " + error.what();
    }
    bool tell = false;
    if (failure) {
        std::lock_guard lock(failureMutex_);
        // The first failure is kept, so a second root going down does not replace the original
        // cause.
        if (!failure_) failure_ = failure;
        // Told only after Listen has succeeded and before Stop has begun: earlier failures are
        // thrown by Listen, and an end that was asked for is not news.
        tell = serving_ && !stopping_;
    }
    // Set before the callback, so a Halt waiting on another thread sees that the loop is over.
    listener.Ended = true;
    // Runs on the server's own thread and outside the lock, so the callback may call Failure(). It
    // must not call Stop(), which would make this thread join itself.
    if (tell && options_.Ended) options_.Ended();
}

// Does nothing for a listener that was never started or is already joined, so Stop may run more
// than once, as it does when the destructor follows an explicit call.
void DevBackend::Halt(Listener& listener)
{
    if (!listener.Thread.joinable()) return;
    // Polls until the loop is either running, and can be stopped, or over, because a stop sent
    // before the loop begins would be lost and the join would hang.
    while (!listener.Ended) {
        if (listener.Server->is_running()) {
            listener.Server->stop();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    listener.Thread.join();
}

void DevBackend::Stop()
{
    {
        std::lock_guard lock(failureMutex_);
        // Must be set before the servers are halted, so that Serve does not report the ending
        // loops as a failure.
        stopping_ = true;
    }
    Halt(backend_);
    Halt(distribution_);
}

std::optional<std::string> DevBackend::Failure() const
{
    std::lock_guard lock(failureMutex_);
    return failure_;
}

// Every outcome becomes a response: the three named error types blame the request and give 400,
// any other std::exception gives 500. The named handlers must stay ahead of the general one.
HttpResponse DevBackend::Answer(bool distribution, const HttpRequest& request)
{
    HttpResponse response;
    {
        // Held for the whole request, since the handlers change shared state in several steps:
        // Simulated, for one, sets the current user on service_ and then sends. The two servers
        // thus answer one request at a time between them.
        std::lock_guard lock(mutex_);
        try {
            response = Route(distribution, request);
        } catch (const InvalidDataError& failure) {
            response = Refusal(400, "bad_request", failure.what());
        } catch (const InvalidOperationError& failure) {
            response = Refusal(400, "bad_request", failure.what());
        } catch (const InvalidArgumentError& failure) {
            response = Refusal(400, "bad_request", failure.what());
        } catch (const std::exception& failure) {
            response = Refusal(500, "internal", failure.what());
        }
        // The simulation keeps every request it saw; a long-running server must not.
        service_->Requests.Clear();
        simulated_->Paths.clear();
        promotions_->Requests.clear();
    }
    // Logged after the state lock is released, so a slow console does not hold up other requests;
    // logMutex_ keeps the lines whole.
    Log(request, response.Status);
    return response;
}

void DevBackend::Log(const HttpRequest& request, int status)
{
    // The path only: a query may carry filters, and no header or body is ever written.
    std::lock_guard lock(logMutex_);
    std::cout << request.Method << " " << request.Target.AbsolutePath() << " " << status << std::endl;
}

HttpResponse DevBackend::Route(bool distribution, const HttpRequest& request)
{
    if (distribution) return Distribution(request);
    // A missing header gives an empty optional, which differs from any key, so it is refused like
    // a wrong one. The distribution root is dispatched before this test and asks for no key.
    if (request.Headers.Get("apikey") != state_->PublishableKey())
        return Refusal(401, "invalid_api_key", "Invalid API key");
    return Backend(request);
}

// A PUT marks an asset as mirrored and a GET serves it without a session. No bytes travel in the
// PUT: the file must already be in the assets bucket, and only its name is recorded.
HttpResponse DevBackend::Distribution(const HttpRequest& request)
{
    const std::string& path = request.Target.AbsolutePath();
    if (path == Slash(NativeRoutes::Health) && request.Method == "GET")
        return service_->SendAsync(Rebased(request, FakeService::DistributionUrl), {});
    const std::string prefix = Slash(NativeRoutes::MirrorAssets);
    if (!path.starts_with(prefix)) return Refusal(404, "not_found", "No route");
    const std::string name = path.substr(prefix.size());
    // The result is not used; the call is there for what it throws on a name it rejects, and it
    // must come before the name is made into a file path.
    NativeServiceClient::AssetName(name, false);
    const fs::path object = state_->Object(NativeRoutes::AssetsBucket, name);
    if (request.Method == "PUT") {
        if (!Account(request)) return Refusal(401, "unauthorized", "Sesión inválida o vencida");
        if (!fs::exists(object)) return Refusal(404, "not_found", "The asset is not in the assets bucket");
        mirrored_.insert(name);
        Persist();
        return JsonReply(200, *JsonNode::Object());
    }
    if (request.Method != "GET") return Refusal(405, "method_not_allowed", "Method not allowed");
    bool published = false;
    const JsonNode* assets = service_->PublishedManifest ? service_->PublishedManifest->Get("assets") : nullptr;
    if (assets && assets->IsArray())
        for (const JsonPtr& asset : assets->Items())
            if (asset && asset->IsString() && asset->GetString() == name) published = true;
    // An asset is served only when the current manifest lists it, it was mirrored and its file
    // exists. All three failures give the same 404, so an asset uploaded but not yet published
    // looks absent.
    if (!published || !mirrored_.contains(name) || !fs::exists(object)) return Refusal(404, "not_found", "Not found");
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(object);
    return InProcessHttpTransport::Reply(200, std::string(bytes.begin(), bytes.end()));
}

// Routes are tried in order: the info and sign-in routes need no session, unknown routes get 404,
// and only then is the session checked. An unknown path therefore answers 404 even without a
// token.
HttpResponse DevBackend::Backend(const HttpRequest& request)
{
    const std::string& path = request.Target.AbsolutePath();
    const std::string& query = request.Target.Query();
    const bool post = request.Method == "POST";
    if (post && path == Slash(NativeRoutes::Info))
        return service_->SendAsync(Rebased(request, FakeService::BackendUrl), {});
    if (post && path == "/auth/v1/token" && query == "?grant_type=password") return PasswordGrant(request);
    if (post && path == "/auth/v1/token" && query == "?grant_type=refresh_token") return RefreshGrant(request);
    if (post && path == "/auth/v1/signup") return SignUp(request);
    if (post && path == "/auth/v1/logout") return Logout(request);

    const std::string storage = Slash(NativeRoutes::StoragePrefix);
    // Method and path are matched as a pair, so a known path with the wrong method is a 404 as
    // well. A route the simulation should answer has to be added here.
    static const std::set<std::pair<std::string, std::string>> SimulatedRoutes = {
        {"GET", Slash(NativeRoutes::Drafts)},           {"POST", Slash(NativeRoutes::SaveDraft)},
        {"GET", Slash(NativeRoutes::Releases)},         {"POST", Slash(NativeRoutes::Publish)},
        {"GET", Slash(NativeRoutes::Profiles)},         {"POST", Slash(NativeRoutes::SaveProfile)},
        {"POST", Slash(NativeRoutes::OnlineAccess)},    {"GET", Slash(NativeRoutes::PromotionDraft)},
        {"GET", Slash(NativeRoutes::PromotionReleases)}, {"POST", Slash(NativeRoutes::SavePromotions)},
        {"POST", Slash(NativeRoutes::PublishPromotions)},
    };
    const bool object = path.starts_with(storage) && (post || request.Method == "GET");
    const bool results = request.Method == "GET" && path == Slash(MatchResultsTable);
    if (!object && !results && !SimulatedRoutes.contains({request.Method, path}))
        return Refusal(404, "not_found", "No route");

    const std::optional<std::string> account = Account(request);
    // As the hosted backend does, the newest release is read without a session (the game fetches
    // the catalog so); a dead token is still refused, and so is every other read of the table.
    const bool newestRelease = request.Method == "GET" && path == Slash(NativeRoutes::Releases) &&
                               query == "?" + std::string(NativeRoutes::LatestReleaseQuery);
    if (!account && newestRelease && Bearer(request).empty())
        return service_->SendAsync(Rebased(request, FakeService::BackendUrl), {});
    if (!account) return Refusal(401, "unauthorized", "Sesión inválida o vencida");
    if (path == Slash(MatchResultsTable)) return MatchResults(request);
    if (object) {
        const std::string rest = path.substr(storage.size());
        // Only the first slash divides: "b/x/y" is bucket "b" and name "x/y". Without a slash
        // there is no object to address.
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) return Refusal(404, "not_found", "No route");
        return StorageObject(request, rest.substr(0, slash), rest.substr(slash + 1));
    }
    return Simulated(request, *account);
}

// Sets the caller's identity and items on the shared double just before forwarding, because the
// double knows one current user at a time. The lock taken in Answer keeps another request from
// changing them in between.
HttpResponse DevBackend::Simulated(const HttpRequest& request, const std::string& account)
{
    service_->UserId = account;
    const JsonNode* record = AccountById(account);
    // Copied afresh from the account record on each request; an unknown account or one without
    // items gets an empty list.
    service_->OwnedItems = List(record ? record->Clone() : nullptr, "items");

    const std::string& path = request.Target.AbsolutePath();
    // One row per account, and only its own account reads it.
    if (path == Slash(NativeRoutes::Profiles) && !ProfileFilter(request.Target.Query(), account))
        return JsonReply(200, *JsonNode::Array());

    HttpResponse response = simulated_->SendAsync(Rebased(request, FakeService::BackendUrl), {});
    const bool revisioned = path == Slash(NativeRoutes::SaveDraft) || path == Slash(NativeRoutes::Publish);
    // The simulation answers a moved revision with the status alone; the hosted backend adds its code.
    if (response.Status == 409 && revisioned) return Refusal(409, "40001", "The revision moved");
    // Saved only after a successful change, so refused requests and plain reads leave the files
    // untouched.
    if (response.IsSuccessStatusCode() && Mutating(request)) Persist();
    return response;
}

// Called from outside the request path, so it takes the request lock itself. Rows have a document
// of their own, which Persist does not write.
void DevBackend::AddMatchResult(const JsonNode& row)
{
    std::lock_guard lock(mutex_);
    matchResults_->Get("rows")->Push(row.Clone());
    state_->Write("match_results", *matchResults_);
}

HttpResponse DevBackend::MatchResults(const HttpRequest& request) const
{
    // Only the equality filter on the match id is served, as the checks ask for it.
    const std::optional<std::string> filter = QueryValue(request.Target.Query(), "match_id");
    JsonPtr rows = JsonNode::Array();
    for (const JsonPtr& row : matchResults_->Get("rows")->Items()) {
        const std::optional<std::string> id = row && row->IsObject() ? TextMember(*row, "match_id") : std::nullopt;
        // The stored id is escaped instead of the filter being unescaped, so the request must use
        // the same escaping. Without a filter the comparison is false for each row and the answer
        // is an empty array.
        if (id && filter == "eq." + Url::EscapeDataString(*id)) rows->Push(row->Clone());
    }
    return JsonReply(200, *rows);
}

// Objects can be created and read but not replaced. The bucket decides how the name is checked,
// and that happens before any path is built from it.
HttpResponse DevBackend::StorageObject(const HttpRequest& request, std::string_view bucket, std::string_view name)
{
    const bool promotions = bucket == NativeRoutes::PromotionsBucket;
    if (promotions) {
        if (!HomePromotionDocument::IsImageName(name)) return Refusal(400, "invalid_name", "Invalid object name");
    } else if (bucket == NativeRoutes::DraftsBucket || bucket == NativeRoutes::AssetsBucket) {
        NativeServiceClient::AssetName(name, bucket == NativeRoutes::DraftsBucket);
    } else {
        return Refusal(404, "not_found", "Bucket not found");
    }
    const fs::path file = state_->Object(bucket, name);
    if (request.Method == "GET") {
        if (!fs::exists(file)) return Refusal(404, "not_found", "Object not found");
        const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(file);
        return InProcessHttpTransport::Reply(200, std::string(bytes.begin(), bytes.end()));
    }
    // An upload to an existing name is refused and leaves the stored bytes alone. The check and
    // the save below are under one lock, so two uploads of the same name cannot both pass.
    if (fs::exists(file)) return Refusal(409, "Duplicate", "The resource already exists");
    const std::string& content = request.Content.value_or(std::string());
    const std::vector<std::uint8_t> bytes(content.begin(), content.end());
    if (promotions) {
        // The promotions double checks the picture; the file is what keeps it.
        promotions_->Upload(std::string(name), bytes);
        promotions_->Images.clear();
    }
    fs::create_directories(file.parent_path());
    Files::AtomicSave(file, std::span<const std::uint8_t>(bytes), Files::TemporarySweep::WholeFolder);
    JsonPtr answer = JsonNode::Object();
    answer->Set("Key", std::string(bucket) + "/" + std::string(name));
    return JsonReply(200, *answer);
}

// Finds the account id behind the bearer token, or nothing. Sessions hold only token hashes, so
// the presented token is hashed and compared.
std::optional<std::string> DevBackend::Account(const HttpRequest& request)
{
    const std::string token = Bearer(request);
    if (token.empty()) return std::nullopt;
    const std::string hash = DevCredentials::TokenHash(token);
    const std::int64_t now = Now();
    // The expiry is exclusive: with accessExpiry 5000 a token works at 4999 and is refused at
    // 5000. An unreadable expiry counts as 0, long past.
    for (const JsonPtr& session : sessions_->Get("sessions")->Items())
        if (TextMember(*session, "access") == hash && session->Get("accessExpiry")->TryGetInt64().value_or(0) > now)
            return TextMember(*session, "user");
    return std::nullopt;
}

// The pointer is borrowed from accounts_, or null when no id matches; callers must not free it.
const JsonNode* DevBackend::AccountById(const std::string& id) const
{
    for (const JsonPtr& account : accounts_->Get("accounts")->Items())
        if (TextMember(*account, "id") == id) return account.get();
    return nullptr;
}

HttpResponse DevBackend::PasswordGrant(const HttpRequest& request)
{
    const JsonPtr body = RequestBody(request);
    const std::optional<std::string> email = TextMember(*body, "email");
    const std::optional<std::string> password = TextMember(*body, "password");
    if (!email || !password) return Refusal(400, "validation_failed", "Missing email or password");
    const std::string wanted = NormalEmail(*email);
    for (const JsonPtr& account : accounts_->Get("accounts")->Items()) {
        if (TextMember(*account, "email") != wanted) continue;
        // Sign-up keeps emails unique, so no later account can match and the search ends. A wrong
        // password then gives the same reply as an unknown email.
        if (!DevCredentials::VerifyPassword(*password, TextMember(*account, "password").value_or(""))) break;
        // An empty object tells NewSession to start a new session, leaving the account's other
        // sessions in place.
        return NewSession(*TextMember(*account, "id"), JsonNode::Object());
    }
    return Refusal(400, "invalid_credentials", "Invalid login credentials");
}

// Trades a refresh token for a new pair, after which the old token is spent. Spent hashes stay
// with the session, so a second use is told apart from an unknown token; that reply leaves the
// session itself unchanged.
HttpResponse DevBackend::RefreshGrant(const HttpRequest& request)
{
    const JsonPtr body = RequestBody(request);
    const std::optional<std::string> token = TextMember(*body, "refresh_token");
    if (!token || token->empty()) return Refusal(400, "validation_failed", "Missing refresh token");
    const std::string hash = DevCredentials::TokenHash(*token);
    JsonNode& sessions = *sessions_->Get("sessions");
    for (std::size_t i = 0; i < sessions.Count(); ++i) {
        JsonNode& session = *sessions.At(i);
        for (const JsonPtr& used : session.Get("used")->Items())
            if (used && used->IsString() && used->GetString() == hash)
                return Refusal(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        if (TextMember(session, "refresh") != hash) continue;
        // An expired session answers as if the token were unknown. Its record is dropped the next
        // time NewSession rebuilds the list.
        if (session.Get("refreshExpiry")->TryGetInt64().value_or(0) <= Now()) break;
        // The newest spent tokens are kept to tell a reuse; older ones are simply unknown.
        JsonPtr used = JsonNode::Array();
        const std::vector<JsonPtr>& spent = session.Get("used")->Items();
        // Leaves room for the token spent now. If the limit were 5 and 7 were stored, k would
        // start at 7 - 4 = 3, copying four hashes before the new one makes five. Sizes are
        // unsigned, so the comparison also prevents the subtraction from wrapping.
        for (std::size_t k = spent.size() > SpentTokensKept - 1 ? spent.size() - (SpentTokensKept - 1) : 0;
             k < spent.size(); ++k)
            used->Push(JsonNode::Clone(spent[k].get()));
        used->Push(hash);
        JsonPtr renewed = session.Clone();
        renewed->Set("used", std::move(used));
        // Copied out because NewSession replaces the sessions array, which destroys the record
        // that session refers to.
        const std::string user = *TextMember(session, "user");
        return NewSession(user, std::move(renewed));
    }
    return Refusal(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
}

// Issues a token pair for a new session, or for a renewed one when the object passed in already
// has an id. A renewal keeps its id, user and spent tokens, and gets fresh hashes and expiries.
HttpResponse DevBackend::NewSession(const std::string& account, JsonPtr session)
{
    const JsonNode* record = AccountById(account);
    if (!record) return Refusal(400, "user_not_found", "User not found");
    // The plain tokens exist only here and in the reply; the session stores their hashes, so a
    // token cannot be read back from the state files.
    const std::string access = DevCredentials::NewToken();
    const std::string refresh = DevCredentials::NewToken();
    const std::int64_t now = Now();
    if (!session->Contains("id")) {
        session->Set("id", Guid::NewGuid().ToString("D"));
        session->Set("user", account);
        session->Set("used", JsonNode::Array());
    }
    session->Set("access", DevCredentials::TokenHash(access));
    session->Set("accessExpiry", now + AccessLifetime.count());
    session->Set("refresh", DevCredentials::TokenHash(refresh));
    session->Set("refreshExpiry", now + std::chrono::duration_cast<std::chrono::seconds>(RefreshLifetime).count());

    // The renewed session replaces its earlier record; sessions past their refresh time go.
    JsonPtr kept = JsonNode::Array();
    for (const JsonPtr& other : sessions_->Get("sessions")->Items())
        if (TextMember(*other, "id") != TextMember(*session, "id") &&
            other->Get("refreshExpiry")->TryGetInt64().value_or(0) > now)
            kept->Push(other->Clone());
    kept->Push(std::move(session));
    sessions_->Set("sessions", std::move(kept));
    // Written before the reply is built, so a token handed out is already on disk and still works
    // after a restart.
    PersistSessions();

    JsonPtr user = JsonNode::Object();
    user->Set("id", account);
    user->Set("email", TextMember(*record, "email").value_or(""));
    user->Set("aud", "authenticated");
    JsonPtr answer = JsonNode::Object();
    answer->Set("access_token", access);
    answer->Set("token_type", "bearer");
    answer->Set("expires_in", static_cast<std::int64_t>(AccessLifetime.count()));
    answer->Set("expires_at", now + AccessLifetime.count());
    answer->Set("refresh_token", refresh);
    answer->Set("user", std::move(user));
    return JsonReply(200, *answer);
}

// Creates the account but no session: the reply has no tokens, and the client signs in afterwards
// through the password grant.
HttpResponse DevBackend::SignUp(const HttpRequest& request)
{
    const JsonPtr body = RequestBody(request);
    const std::optional<std::string> email = TextMember(*body, "email");
    const std::optional<std::string> password = TextMember(*body, "password");
    if (!email || !password || !PlausibleEmail(NormalEmail(*email)))
        return Refusal(400, "validation_failed", "Unable to validate email address: invalid format");
    const std::string normal = NormalEmail(*email);
    if (CharacterCount(*password) < MinPasswordLength)
        return Refusal(422, "weak_password", "Password should be at least 8 characters.");
    // Stored emails are already in normal form, so an address differing only in ASCII case or
    // outer spaces counts as the same account.
    for (const JsonPtr& account : accounts_->Get("accounts")->Items())
        if (TextMember(*account, "email") == normal)
            return Refusal(422, "user_already_exists", "User already registered");

    // There is no mail here: an account is confirmed as it is made.
    JsonPtr account = JsonNode::Object();
    const std::string id = Guid::NewGuid().ToString("D");
    account->Set("id", id);
    account->Set("email", normal);
    account->Set("password", DevCredentials::HashPassword(*password));
    account->Set("created_at", Now());
    account->Set("items", JsonNode::Array());
    // The record is moved away here, so the reply below is built from the local id and email.
    accounts_->Get("accounts")->Push(std::move(account));
    Persist();

    JsonPtr answer = JsonNode::Object();
    answer->Set("id", id);
    answer->Set("email", normal);
    answer->Set("aud", "authenticated");
    answer->Set("confirmed", true);
    return JsonReply(200, *answer);
}

// Needs a token that is still valid; an expired one gets 401. The whole session record goes, so
// its refresh token stops working too, while the account's other sessions remain.
HttpResponse DevBackend::Logout(const HttpRequest& request)
{
    const std::string token = Bearer(request);
    if (token.empty() || !Account(request)) return Refusal(401, "unauthorized", "Sesión inválida o vencida");
    const std::string hash = DevCredentials::TokenHash(token);
    JsonPtr kept = JsonNode::Array();
    for (const JsonPtr& session : sessions_->Get("sessions")->Items())
        if (TextMember(*session, "access") != hash) kept->Push(session->Clone());
    sessions_->Set("sessions", std::move(kept));
    PersistSessions();
    return InProcessHttpTransport::Reply(204);
}

// Runs in the constructor before any server thread exists, so it takes no lock. The document and
// member names must match those written by Persist, PersistSessions and AddMatchResult.
void DevBackend::Load()
{
    accounts_ = JsonNode::Object();
    accounts_->Set("accounts", List(state_->Read("accounts"), "accounts"));
    sessions_ = JsonNode::Object();
    sessions_->Set("sessions", List(state_->Read("sessions"), "sessions"));
    matchResults_ = JsonNode::Object();
    matchResults_->Set("rows", List(state_->Read("match_results"), "rows"));

    const JsonPtr drafts = List(state_->Read("drafts"), "drafts");
    // Rows without a text id cannot be keyed and are skipped; if an id occurs twice, the later row
    // wins.
    for (const JsonPtr& row : drafts->Items())
        if (row && row->IsObject() && TextMember(*row, "id")) service_->Drafts[*TextMember(*row, "id")] = row->Clone();
    const JsonPtr profiles = List(state_->Read("profiles"), "profiles");
    for (const JsonPtr& row : profiles->Items())
        if (row && row->IsObject() && TextMember(*row, "user_id"))
            service_->Profiles[*TextMember(*row, "user_id")] = row->Clone();
    // With no saved releases the double keeps its own initial head and manifest.
    if (const JsonPtr releases = state_->Read("releases")) {
        service_->Head = releases->Get("head") ? releases->Get("head")->TryGetInt32().value_or(0) : 0;
        service_->PublishedManifest = JsonNode::Clone(releases->Get("manifest"));
    }
    const JsonPtr mirrored = List(state_->Read("mirror"), "assets");
    for (const JsonPtr& name : mirrored->Items())
        if (name && name->IsString()) mirrored_.insert(name->GetString());
    if (const JsonPtr promotions = state_->Read("promotions")) {
        promotions_->DraftRevision = promotions->Get("revision")->TryGetInt64().value_or(0);
        promotions_->PublishedRevision = promotions->Get("published_revision")->TryGetInt64().value_or(0);
        if (const JsonNode* document = promotions->Get("document")) promotions_->CurrentDocument = document->Clone();
        const JsonPtr releases = List(promotions, "releases");
        for (const JsonPtr& release : releases->Items()) promotions_->Releases.push_back(release->Clone());
    }
}

// Rewrites each of these documents in full from memory, whichever of them changed. Its callers run
// inside Answer and so hold the request lock. Anything new that must survive a restart needs a
// write here and a matching read in Load.
void DevBackend::Persist()
{
    state_->Write("accounts", *accounts_);

    JsonPtr drafts = JsonNode::Array();
    for (const auto& [id, row] : service_->Drafts) drafts->Push(JsonNode::Clone(row.get()));
    JsonPtr holder = JsonNode::Object();
    holder->Set("drafts", std::move(drafts));
    state_->Write("drafts", *holder);

    JsonPtr profiles = JsonNode::Array();
    for (const auto& [id, row] : service_->Profiles) profiles->Push(JsonNode::Clone(row.get()));
    holder = JsonNode::Object();
    holder->Set("profiles", std::move(profiles));
    state_->Write("profiles", *holder);

    holder = JsonNode::Object();
    holder->Set("head", service_->Head.load());
    holder->Set("manifest", JsonNode::Clone(service_->PublishedManifest.get()));
    state_->Write("releases", *holder);

    JsonPtr assets = JsonNode::Array();
    for (const std::string& name : mirrored_) assets->Push(name);
    holder = JsonNode::Object();
    holder->Set("assets", std::move(assets));
    state_->Write("mirror", *holder);

    holder = JsonNode::Object();
    holder->Set("revision", promotions_->DraftRevision);
    holder->Set("published_revision", promotions_->PublishedRevision);
    holder->Set("document", JsonNode::Clone(promotions_->CurrentDocument.get()));
    JsonPtr releases = JsonNode::Array();
    for (const JsonPtr& release : promotions_->Releases) releases->Push(JsonNode::Clone(release.get()));
    holder->Set("releases", std::move(releases));
    state_->Write("promotions", *holder);
}

// Kept apart from Persist because sessions change at sign-in, renewal and logout, when nothing
// else does.
void DevBackend::PersistSessions()
{
    state_->Write("sessions", *sessions_);
}

} // namespace kitmoor

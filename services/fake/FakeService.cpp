/*
 * Plays the backend and its distribution host in memory, so that client code runs with no network.
 * Transport wraps the object as an HTTP transport; each request enters SendAsync, which logs it,
 * offers it to the Intercept hook and then picks a handler by host and path. The handlers share
 * objects, drafts, profiles and the published manifest; mutex_ guards the JSON state and is not
 * held while a delay or a hook runs. Saves and publishes carry an expected revision and get a 409
 * when it differs from the stored one. Broken expectations are thrown as IoError.
 */
#include "services/fake/FakeService.h"

#include "services/InProcessHttpTransport.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Tasks.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace kitmoor {

namespace {

// Every JSON answer: status 200, compact UTF-8 text, plain-text media type.
HttpResponse JsonAnswer(const JsonNode& node)
{
    HttpHeaders headers;
    headers.Add("Content-Type", "text/plain; charset=utf-8");
    return InProcessHttpTransport::Reply(200, JsonWriter::Compact(&node), std::move(headers));
}

HttpResponse Bare(int status)
{
    return InProcessHttpTransport::Reply(status);
}

JsonPtr BodyObject(const HttpRequest& request)
{
    JsonPtr body = JsonReader::Parse(request.Content.value_or(std::string()));
    if (!body) throw InvalidDataError("The request body is null.");
    body->RequireKind(JsonKind::Object);
    return body;
}

// A missing member and a number that does not fit 64 bits both throw, so a request without its
// expected revision cannot pass as revision 0.
std::int64_t Int64Member(const JsonNode& object, std::string_view key)
{
    const JsonNode* node = object.Get(key);
    if (!node) throw InvalidOperationError("The request has no \"" + std::string(key) + "\".");
    node->RequireKind(JsonKind::Number);
    const std::optional<std::int64_t> value = node->TryGetInt64();
    if (!value) throw InvalidOperationError("\"" + std::string(key) + "\" is not a 64-bit integer.");
    return *value;
}

HttpResponse BytesAnswer(const std::vector<std::uint8_t>& bytes)
{
    return InProcessHttpTransport::Reply(200, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Sent in place of the stored content while CorruptDownloads is set; the stored object is
// untouched, so clearing the flag brings its real bytes back.
const std::vector<std::uint8_t> CorruptBytes = {9, 8, 7};

std::string LastSegment(std::string_view path)
{
    return std::string(path.substr(path.rfind('/') + 1));
}

std::string NewId()
{
    return Guid::NewGuid().ToString("D");
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Escapes that do not decode stay as they are.
std::string PercentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%2F" gives 2 * 16 + 15 = 47, a slash. The loop's own step adds the third
                // character to the two skipped here, and a cut-off "%2" at the end is copied as
                // text.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Splits at "&" and then at the first "="; values are decoded, keys stay as written. A repeated
// key throws, and so does an item without "=", which includes the empty one after a trailing "&".
// An empty query gives an empty map.
std::map<std::string, std::string> ParseQuery(std::string_view query)
{
    if (query.starts_with('?')) query.remove_prefix(1);
    std::map<std::string, std::string> items;
    if (query.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            throw InvalidDataError("Query item without a value: " + std::string(item));
        std::string key(item.substr(0, equals));
        if (!items.emplace(key, PercentDecode(item.substr(equals + 1))).second)
            throw InvalidDataError("Repeated query key: " + key);
        if (end == query.size()) return items;
        start = end + 1;
    }
}

std::int64_t ParseInteger(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes neither leading spaces nor a "+" and stops at the first character that does
    // not fit, so the end check refuses "12x"; a value past 64 bits comes back as an error.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw InvalidDataError("The input string '" + text + "' was not in a correct format.");
    return value;
}

// The row's own string id wins over the map key, which serves when the row is null or has none.
// The reference points into one of the two, so it holds only while that entry of Drafts is
// unchanged.
const std::string& RowId(const std::string& key, const JsonNode* row)
{
    const JsonNode* id = row && row->IsObject() ? row->Get("id") : nullptr;
    return id && id->IsString() ? id->GetString() : key;
}

} // namespace

NativeServiceConfig FakeService::Settings(const Guid& instance, std::optional<std::filesystem::path> localRoot,
                                          bool withDistribution)
{
    return NativeServiceConfig(Url::Parse(BackendUrl), std::string(PublishableKey), instance, std::move(localRoot),
                               withDistribution ? std::optional<Url>(Url::Parse(DistributionUrl)) : std::nullopt);
}

FakeService::FakeService(Guid instance) : Instance(instance), UserId(NewId()), OwnedItems(JsonNode::Array())
{
    OwnedItems->Push("owned-car");
    OwnedItems->Push("factory-wheel");
}

// The handler owns a shared reference, so the fake lives on while the handler exists. The object
// must already be held by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
std::shared_ptr<HttpTransport> FakeService::Transport()
{
    return std::make_shared<InProcessHttpTransport>(
        [self = shared_from_this()](const HttpRequest& request, const CancellationToken& cancel) {
            return self->SendAsync(request, cancel);
        });
}

void FakeService::Check(bool condition, std::string_view label)
{
    if (!condition) throw IoError("NATIVE_TEST: " + std::string(label));
}

HttpResponse FakeService::SendAsync(const HttpRequest& request, const CancellationToken& cancel)
{
    // The query is included: the ends_with tests below match just calls without a query, and the
    // prefixes that end in "?" need one.
    const std::string path = request.Target.PathAndQuery();
    // Logged first, so intercepted, failing and unknown requests are counted as well.
    Requests.Add(path);
    if (const InterceptHook intercept = Intercept) {
        if (std::optional<HttpResponse> answer = intercept(request, cancel)) return std::move(*answer);
    }

    // The host is settled before the path, so nothing sent to the distribution host reaches a
    // backend route; there, apart from "/health", a method other than PUT counts as a download.
    if (request.Target.Host() == Url::Parse(DistributionUrl).Host()) {
        if (path == "/health") return Health();
        if (request.Method == "PUT") return MirrorUpload(request);
        return MirrorDownload(request, cancel);
    }
    if (path.ends_with("/vs_native_info")) return Info();
    if (path == "/auth/v1/logout?scope=local") return Bare(204);
    if (path.starts_with("/auth/v1/signup?")) {
        JsonPtr answer = JsonNode::Object();
        answer->Set("id", NewId());
        return JsonAnswer(*answer);
    }
    if (path.starts_with("/auth/v1/token")) return Token(request);
    if (path.ends_with("/vs_native_online_access")) return OnlineAccess();
    if (path.starts_with("/rest/v1/vs_native_releases")) return Releases();
    if (path.starts_with("/storage/v1/object/vs-native-assets/") || path.starts_with("/storage/v1/object/vs-native-drafts/"))
        return StorageObject(request, cancel);
    if (path.ends_with("/vs_native_publish")) return PublishRelease(request);
    if (path.starts_with("/rest/v1/vs_native_drafts?")) return DraftList(path, cancel);
    if (path.ends_with("/vs_native_save_draft")) return DraftSave(request);
    if (path.starts_with("/rest/v1/vs_native_profiles?")) return ProfileRows(path);
    if (path.ends_with("/vs_native_save_profile")) return ProfileSave(request);
    // An unknown route throws instead of answering 404, so a wrong address in the client is not
    // taken for a missing object.
    throw IoError("Unexpected route: " + path);
}

HttpResponse FakeService::Health()
{
    JsonPtr answer = JsonNode::Object();
    answer->Set("product", NativeServiceConfig::Product);
    answer->Set("instance", (WrongDistribution ? Guid() : Instance).ToString("D"));
    answer->Set("provider", "cloudflare-r2");
    answer->Set("protocol", std::int32_t{1});
    return JsonAnswer(*answer);
}

HttpResponse FakeService::MirrorUpload(const HttpRequest& request)
{
    const std::string name = LastSegment(request.Target.AbsolutePath());
    // The object must be in the asset bucket first: the upload's body is not read, its name alone
    // is marked, and MirrorDownload later serves the bytes from Objects.
    Check(Objects.Contains("vs-native-assets/" + name), "mirror before upload");
    const std::optional<std::string> authorization = request.Headers.Get("Authorization");
    const std::size_t space = authorization ? authorization->find(' ') : std::string::npos;
    Check(space != std::string::npos && authorization->substr(space + 1) == AccessToken, "mirror without session");
    Mirrored.Set(name, true);
    return JsonAnswer(*JsonNode::Object());
}

// A name is served once it is both mirrored and listed in the published manifest's assets; a
// mirrored file therefore answers 404 until a release lists it, and again after a release that
// drops it.
HttpResponse FakeService::MirrorDownload(const HttpRequest& request, const CancellationToken& cancel)
{
    const std::string name = LastSegment(request.Target.AbsolutePath());
    bool published = false;
    {
        // Held for the manifest scan alone: ProbeDownload sleeps, and sleeping under the lock
        // would keep parallel downloads from overlapping.
        std::lock_guard lock(mutex_);
        const JsonNode* assets = PublishedManifest ? PublishedManifest->Get("assets") : nullptr;
        if (assets && assets->IsArray()) {
            for (const JsonPtr& asset : assets->Items())
                if (asset && asset->IsString() && asset->GetString() == name) published = true;
        }
    }
    if (!Mirrored.Contains(name) || !published) return Bare(404);
    ProbeDownload(cancel);
    const std::optional<Bytes> stored = Objects.Find("vs-native-assets/" + name);
    if (!stored) return Bare(404);
    return BytesAnswer(CorruptDownloads ? CorruptBytes : *stored);
}

HttpResponse FakeService::StorageObject(const HttpRequest& request, const CancellationToken& cancel)
{
    const std::string path = request.Target.PathAndQuery();
    const std::string key = path.substr(path.find("/object/") + std::string_view("/object/").size());
    if (request.Method == "POST") {
        const std::string& body = request.Content.value_or(std::string());
        // An object is written once: a second upload of the same key gets 409, keeps the first
        // content and does not run AfterUpload.
        if (!Objects.TryAdd(key, Bytes(body.begin(), body.end()))) return Bare(409);
        if (const std::function<void()> afterUpload = AfterUpload) afterUpload();
        return JsonAnswer(*JsonNode::Object());
    }
    ProbeDownload(cancel);
    const std::optional<Bytes> stored = Objects.Find(key);
    if (!stored) return Bare(404);
    if (const decltype(DownloadBody)::Function downloadBody = DownloadBody) {
        if (std::unique_ptr<HttpBodyStream> body = downloadBody(key, *stored)) {
            HttpResponse response;
            response.Status = 200;
            response.Body = std::move(body);
            return response;
        }
    }
    return BytesAnswer(CorruptDownloads ? CorruptBytes : *stored);
}

void FakeService::ProbeDownload(const CancellationToken& cancel)
{
    if (!ProbeConcurrency) return;
    const std::int32_t active = ++ActiveDownloads;
    std::int32_t peak = PeakDownloads.load();
    // Raises the peak without a lock. A failed exchange reloads peak: with active 3 and peak 2,
    // another thread may store 4 first, and the loop then ends because 3 is not above it.
    while (active > peak && !PeakDownloads.compare_exchange_weak(peak, active)) {
    }
    try {
        Tasks::Delay(std::chrono::milliseconds(20), cancel);
    } catch (...) {
        // A cancelled wait must give its count back too, or later peaks would read too high.
        --ActiveDownloads;
        throw;
    }
    --ActiveDownloads;
}

HttpResponse FakeService::Info()
{
    JsonPtr answer = JsonNode::Object();
    answer->Set("product", NativeServiceConfig::Product);
    answer->Set("protocol", std::int32_t{1});
    answer->Set("instance", (WrongInstance ? Guid() : Instance).ToString("D"));
    {
        std::lock_guard lock(mutex_);
        answer->Set("head", Head.load());
    }
    answer->Set("bucket", "vs-native-assets");
    return JsonAnswer(*answer);
}

HttpResponse FakeService::Token(const HttpRequest& request)
{
    JsonPtr body = BodyObject(request);
    JsonPtr user = JsonNode::Object();
    {
        std::lock_guard lock(mutex_);
        TokenRequest = std::move(body);
        user->Set("id", UserId);
    }
    JsonPtr answer = JsonNode::Object();
    answer->Set("access_token", AccessToken);
    answer->Set("user", std::move(user));
    return JsonAnswer(*answer);
}

HttpResponse FakeService::OnlineAccess()
{
    JsonPtr answer = JsonNode::Object();
    std::lock_guard lock(mutex_);
    answer->Set("userId", ForeignInventory ? NewId() : UserId);
    answer->Set("items", JsonNode::Clone(OwnedItems.get()));
    return JsonAnswer(*answer);
}

HttpResponse FakeService::Releases()
{
    JsonPtr rows = JsonNode::Array();
    std::lock_guard lock(mutex_);
    // One row at most, and an empty array while no manifest is published. Head and manifest are
    // read under one lock, so no publish can fall between them.
    if (PublishedManifest) {
        JsonPtr row = JsonNode::Object();
        row->Set("revision", Head.load());
        // A fresh id on every read: nothing may key on it.
        row->Set("id", NewId());
        row->Set("manifest", PublishedManifest->Clone());
        rows->Push(std::move(row));
    }
    return JsonAnswer(*rows);
}

HttpResponse FakeService::PublishRelease(const HttpRequest& request)
{
    const JsonPtr body = BodyObject(request);
    const std::int64_t expected = Int64Member(*body, "p_expected");
    const JsonNode* manifest = body->Get("p_manifest");
    std::int32_t revision = 0;
    {
        std::lock_guard lock(mutex_);
        // With Head at 3, a publish expecting 3 makes it 4; a second one still expecting 3 gets
        // 409. The manifest's kind is checked before anything is changed.
        if (expected != Head) return Bare(409);
        if (manifest) manifest->RequireKind(JsonKind::Object);
        PublishedManifest = JsonNode::Clone(manifest);
        revision = ++Head;
    }
    // Runs after the lock is released, so the hook can send requests to the fake without blocking
    // on mutex_.
    if (const std::function<void()> afterPublish = AfterPublish) afterPublish();
    JsonPtr answer = JsonNode::Object();
    answer->Set("revision", revision);
    return JsonAnswer(*answer);
}

HttpResponse FakeService::DraftList(std::string_view path, const CancellationToken& cancel)
{
    // The gate comes before the lock, so a hook that waits here holds up this list alone and not
    // other requests.
    if (const std::function<void(const CancellationToken&)> draftGate = DraftGate) draftGate(cancel);
    const std::size_t question = path.find('?');
    const std::map<std::string, std::string> query = ParseQuery(path.substr(question));
    const auto lookup = [&](const char* key) -> std::optional<std::string> {
        const auto found = query.find(key);
        return found == query.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const std::optional<std::string> filter = lookup("id");
    if (ItemScopeOnly) Check(filter.has_value(), "per-item operation requested entire catalog");
    const std::int64_t offset = ParseInteger(lookup("offset").value_or("0"));
    const std::int64_t limit = ParseInteger(lookup("limit").value_or("500"));

    JsonPtr rows = JsonNode::Array();
    std::lock_guard lock(mutex_);
    // Holds pointers into Drafts and its rows, so the lock must last until the rows are cloned
    // below.
    std::vector<std::pair<const std::string*, const JsonNode*>> selected;
    for (const auto& [key, row] : Drafts) {
        const std::string& id = RowId(key, row.get());
        if (!filter || *filter == "eq." + id) selected.emplace_back(&id, row.get());
    }
    // Pages are cut from this order, so it must be the same on each call; the row ids sorted here
    // can differ from the map keys.
    std::ranges::stable_sort(selected,
                             [](const auto& a, const auto& b) { return Text::LessOrdinal(*a.first, *b.first); });
    const auto count = static_cast<std::int64_t>(selected.size());
    // Clamped so that out-of-range paging gives fewer or no rows: of 5 rows, offset 4 with limit
    // 500 gives 1, offset 9 gives none, and a negative offset counts as 0.
    const auto skip = static_cast<std::size_t>(std::clamp<std::int64_t>(offset, 0, count));
    const auto left = count - static_cast<std::int64_t>(skip);
    const auto take = static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, left));
    for (std::size_t i = skip; i < skip + take; ++i) rows->Push(JsonNode::Clone(selected[i].second));
    return JsonAnswer(*rows);
}

HttpResponse FakeService::DraftSave(const HttpRequest& request)
{
    // Runs before the stored revision is read, so a hook that raises the draft's revision makes
    // this save meet the 409 below.
    if (const std::function<void()> beforeSave = BeforeSave.Take()) beforeSave();

    const JsonPtr body = BodyObject(request);
    const JsonNode* idNode = body->Get("p_id");
    if (!idNode) throw InvalidOperationError("The request has no \"p_id\".");
    const std::string& id = idNode->GetString();
    const std::int64_t expected = Int64Member(*body, "p_expected");

    std::int64_t revision = 0;
    {
        std::lock_guard lock(mutex_);
        const auto stored = Drafts.find(id);
        // A draft not stored yet counts as revision 0: its first save must expect 0 and gets 1. At
        // revision 2, a save expecting 1 gets 409 and changes nothing.
        std::int64_t current = 0;
        if (stored != Drafts.end() && stored->second) current = Int64Member(*stored->second, "revision");
        if (expected != current) return Bare(409);
        revision = current + 1;
        JsonPtr row = JsonNode::Object();
        row->Set("id", id);
        row->Set("revision", revision);
        row->Set("document", JsonNode::Clone(body->Get("p_document")));
        row->Set("assets", JsonNode::Clone(body->Get("p_assets")));
        Drafts[id] = std::move(row);
    }
    JsonPtr answer = JsonNode::Object();
    answer->Set("revision", revision);
    return JsonAnswer(*answer);
}

HttpResponse FakeService::ProfileRows(std::string_view path)
{
    const std::map<std::string, std::string> query = ParseQuery(path.substr(path.find('?')));
    const auto filter = query.find("user_id");
    Check(filter != query.end() && filter->second.starts_with("eq.") && query.count("select") == 1,
          "profile read without its account");
    JsonPtr rows = JsonNode::Array();
    std::lock_guard lock(mutex_);
    const auto found = Profiles.find(filter->second.substr(3));
    if (found != Profiles.end()) rows->Push(JsonNode::Clone(found->second.get()));
    return JsonAnswer(*rows);
}

HttpResponse FakeService::ProfileSave(const HttpRequest& request)
{
    const JsonPtr body = BodyObject(request);
    const std::int64_t expected = Int64Member(*body, "p_expected");
    const JsonNode* loadout = body->Get("p_loadout");
    Check(loadout && loadout->IsObject(), "profile saved without a loadout");
    const JsonNode* name = body->Get("p_name");
    std::lock_guard lock(mutex_);
    // operator[] adds an empty entry for a new account, so the conflict path must erase it, or
    // ProfileRows would list a null row.
    JsonPtr& row = Profiles[UserId];
    const std::int64_t current = row ? Int64Member(*row, "revision") : 0;
    if (expected != current) {
        if (!row) Profiles.erase(UserId);
        JsonPtr conflict = JsonNode::Object();
        conflict->Set("code", "40001");
        HttpResponse answer = JsonAnswer(*conflict);
        answer.Status = 409;
        return answer;
    }
    JsonPtr stored = JsonNode::Object();
    stored->Set("user_id", UserId);
    stored->Set("loadout", loadout->Clone());
    // A request without a name stores an empty value here, so a former name is not carried over.
    stored->Set("display_name", name ? name->Clone() : JsonPtr());
    stored->Set("revision", current + 1);
    row = std::move(stored);
    return JsonAnswer(*row);
}

// Hands out at most 3 bytes a call: 7 bytes with a large buffer come as 3, 3, 1 and then 0 for the
// end. The first call does not wait; each later one waits 30 ms, or until cancelled when Stall is
// set.
std::size_t SlowBody::Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel)
{
    if (position_ > 0) {
        if (Stall) {
            // Wakes only for the cancellation.
            for (;;) Tasks::Delay(std::chrono::hours(1), cancel);
        }
        Tasks::Delay(std::chrono::milliseconds(30), cancel);
    }
    const std::size_t count = std::min({buffer.size(), std::size_t{3}, bytes_.size() - position_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return count;
}

void FakeService::RequestLog::Add(std::string path)
{
    std::lock_guard lock(mutex_);
    paths_.push_back(std::move(path));
}

std::vector<std::string> FakeService::RequestLog::Snapshot() const
{
    std::lock_guard lock(mutex_);
    return paths_;
}

// match runs with the log locked, so other requests wait in Add until the count is done.
std::size_t FakeService::RequestLog::Count(const std::function<bool(std::string_view)>& match) const
{
    std::lock_guard lock(mutex_);
    const auto matches = [&](const std::string& path) { return match(path); };
    return static_cast<std::size_t>(std::ranges::count_if(paths_, matches));
}

void FakeService::RequestLog::Clear()
{
    std::lock_guard lock(mutex_);
    paths_.clear();
}

} // namespace kitmoor

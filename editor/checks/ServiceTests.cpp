/*
 * Runs the real service client, draft sync, catalog publication and cloud panel against a
 * simulated service, and stages panels for other editor checks. Each transfer case arms a hook on
 * the service, such as Intercept, AfterUpload, DownloadBody or DraftGate, calls the client or
 * panel, then compares request counts, stored state and error texts. Cases within one function
 * share a service and client and build on what earlier ones left behind, so their order matters
 * and a hook has to be replaced or cleared before the next case. The panel builders instead
 * prepare a folder and its shared drafts first, and return a panel whose work has just been
 * started.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/checks/ServiceTests.Shared.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "services/InProcessHttpTransport.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "shared/cloud/NativeDraftSync.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

using namespace std::chrono_literals;

using service_checks::Backend;
using service_checks::Contains;
using service_checks::Email;
using service_checks::FixturePassword;
using service_checks::ListingGate;
using service_checks::TransferPassword;
using service_checks::Wait;

constexpr std::string_view CatalogTransferPass =
    "CATALOG_TRANSFER_PASS: bounded parallel initial download, shared-resource deduplication, cache reuse, byte "
    "progress, stalled-body timeout, active slow body, cancellation, preservation and retry; simulated network only.";
// Fixed ASCII, 28 characters, before each shared resource's index.
constexpr std::string_view ResourcePrefix = "kitmoor shared resource no. ";

constexpr std::string_view TransferPass =
    "PUBLICATION_TRANSFER_PASS: transient origin/R2 failures, lost upload response, duplicate hash verification, "
    "bounded retries, permission rejection, timeout, cancellation and ambiguous commit without automatic replay. "
    "Simulated transport only.";

// Puts the backend's cache inside the folder that the panel works on, so a caller that passes a
// fresh folder also gets a fresh cache.
Backend FixtureBackend(const std::filesystem::path& folder)
{
    return Backend(folder / "cache", false, FixturePassword);
}

// The panel gets the same client that the builders used to share their articles, so it sees the
// drafts that were stored through that client moments before.
std::unique_ptr<NativeCloudPanel> EditorPanel(const std::filesystem::path& folder, const Backend& backend)
{
    return std::make_unique<NativeCloudPanel>(true, folder, nullptr, backend.Client, false);
}

// A new article of the kind, named and marked ready, saved locally and then as a shared draft.
std::string SharedArticle(ArticleWorkspace& workspace, const Backend& backend, const std::filesystem::path& folder,
                          std::string_view kind, const std::string& name, const std::string& description = {})
{
    // The order is fixed: SaveOne receives only the folder and the id, so the article must have
    // been compiled and saved to disk by the workspace before it can be shared.
    workspace.Create(kind);
    workspace.Edit(
        [&](NativeArticle& article) {
            article.Name = name;
            // An empty description means "not given" and leaves whatever Create put there, rather
            // than blanking it.
            if (!description.empty()) article.Description = description;
            article.Status = "ready";
        },
        true);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    const std::string id = workspace.Current()->Id.value_or("");
    NativeDraftSync::SaveOne(*backend.Client, folder, id);
    return id;
}

// The operation must fail; its failure's message.
template <class Operation>
std::string Failure(Operation&& operation, std::string_view accepted)
{
    // Only exceptions derived from std::exception count as the expected failure. The throw for an
    // operation that succeeded stands after the try block; inside it, the catch would swallow it
    // and hand its text back as if the operation had failed properly.
    try {
        operation();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    throw IoError(std::string(accepted));
}

// The comparison is exact, so the two spellings are listed; a mixed-case method name would not
// match and the hook would let the request through.
bool Posting(const HttpRequest& request)
{
    return request.Method == "POST" || request.Method == "post";
}

bool Putting(const HttpRequest& request)
{
    return request.Method == "PUT" || request.Method == "put";
}

// Returns an optional so that a hook can choose between this reply and std::nullopt in one
// conditional expression, as the mirror cases do.
std::optional<HttpResponse> Status(int status)
{
    return InProcessHttpTransport::Reply(status);
}

// One client and one service serve every case. The hooks capture the counter by reference, and
// each case that reads it sets it back to zero first, because the checks compare exact numbers of
// attempts.
void TransferCases(const std::filesystem::path& root)
{
    const Backend backend(root / "cache", true, TransferPassword);
    FakeService& service = *backend.Service;
    NativeServiceClient& client = *backend.Client;
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
    // The name is the hash of the content, so uploading the same bytes again always addresses the
    // same object. The lost-answer and corrupt-copy cases depend on this: a repeat must find the
    // object already there and compare it with its name.
    const std::string name = NativeServiceClient::Hash(bytes) + ".png";
    int counter = 0;
    std::vector<std::string> messages;
    const auto upload = [&](const CancellationToken& cancel = {}) { client.Upload(name, bytes, cancel, false); };

    // 1: two connection resets before the storage takes the object.
    service.Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        // A hook has three outcomes: std::nullopt lets the service answer as usual, a response
        // replaces its answer, and an exception acts as a broken connection. Here storage POSTs 1
        // and 2 throw and the third goes through, which gives a counter of 3 and one message for
        // each of the two retries.
        if (!Posting(request) || !request.Target.AbsolutePath().starts_with("/storage/")) return std::nullopt;
        if (++counter < 3) throw HttpRequestError("Connection reset by peer");
        return std::nullopt;
    };
    client.Upload(name, bytes, {}, false, [&](const std::string& message) { messages.push_back(message); });
    ServiceTests::Check(counter == 3 && service.Mirrored.Contains(name) && messages.size() == 2,
                        "origin retry did not recover after two cuts");

    // 2: the answer is lost after the object was stored.
    service.Intercept = nullptr;
    // Without emptying both stores, the object from case 1 would still be there and the upload
    // would count as a duplicate, so AfterUpload would have nothing new to follow.
    service.Objects.Clear();
    service.Mirrored.Clear();
    counter = 0;
    // Runs once the object is stored, so the first attempt fails for the client although it worked
    // for the service. A final counter of 1 shows that the retry recognised the stored object
    // instead of storing it a second time.
    service.AfterUpload = [&] {
        if (++counter == 1) throw HttpRequestError("Lost response after storing immutable object");
    };
    upload();
    ServiceTests::Check(counter == 1 && service.Objects.Count() == 1 && service.Mirrored.Contains(name),
                        "lost upload response duplicated/replaced object");
    service.AfterUpload = nullptr;

    // 3 to 5: the mirror fails once, always, or refuses.
    counter = 0;
    // PUT requests are the ones that go to the mirror. The mirror already holds the name since
    // case 2, so the check relies on the count alone: the first PUT gets 503, the second passes,
    // and the counter ends at 2.
    service.Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!Putting(request)) return std::nullopt;
        return ++counter == 1 ? Status(503) : std::nullopt;
    };
    upload();
    ServiceTests::Check(counter == 2, "R2 temporary failure not retried");

    counter = 0;
    service.Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!Putting(request)) return std::nullopt;
        ++counter;
        // Each PUT fails, so the counter shows the client's own limit: three attempts in all, not
        // three retries after the first. The message has to name the mirror and that number for
        // the author to act on it.
        return Status(502);
    };
    std::string message = Failure(upload, "permanent outage accepted");
    ServiceTests::Check(counter == 3 && Contains(message, "R2") && Contains(message, "3 intentos"),
                        "outage not bounded/actionable");

    counter = 0;
    service.Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!Putting(request)) return std::nullopt;
        ++counter;
        // A refusal will not change by repeating it, so exactly one PUT is allowed here, unlike
        // the 502 and 503 replies above.
        return Status(403);
    };
    message = Failure(upload, "forbidden mirror accepted");
    ServiceTests::Check(counter == 1 && Contains(message, "403"), "permission error retried");

    // 6: one request times out.
    counter = 0;
    service.Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        if (!Posting(request)) return std::nullopt;
        // The caller's token is not cancelled here, so the client has to treat this exception as
        // one failed attempt and send the request again. The next case raises the same exception
        // type from a cancelled token and expects the opposite.
        if (++counter == 1) throw OperationCanceled(true);
        return std::nullopt;
    };
    upload();
    ServiceTests::Check(counter == 2, "request timeout not recovered");

    // 7: the caller cancels while a request is out.
    {
        CancellationSource source;
        counter = 0;
        service.Intercept = [&](const HttpRequest& request,
                                const CancellationToken& cancel) -> std::optional<HttpResponse> {
            if (!Posting(request)) return std::nullopt;
            ++counter;
            // Cancelling from inside the hook guarantees that the request is already under way.
            // The token passed to the hook must then report the cancellation, which shows that the
            // caller's token reaches the transport.
            source.Cancel();
            cancel.ThrowIfCancellationRequested();
            return std::nullopt;
        };
        bool cancelled = false;
        // Catches the cancellation type alone; another exception passes through and ends the suite
        // with its own text, so a cancelled upload cannot be reported as an ordinary transfer
        // error unnoticed.
        try {
            upload(source.Token());
        } catch (const OperationCanceled&) {
            cancelled = true;
        }
        if (!cancelled) throw IoError("cancel ignored");
        ServiceTests::Check(counter == 1, "canceled transfer retried");
    }

    // 8: the stored copy no longer matches its name.
    service.Intercept = nullptr;
    // The object exists already, so the upload has to read it back and compare it with the hash in
    // its name. The flag spoils that reading, and the upload must fail rather than accept the
    // duplicate. It is switched off again before the publication cases use the same service.
    service.CorruptDownloads = true;
    Failure(upload, "duplicate corrupt object accepted");
    service.CorruptDownloads = false;

    // 9: one ready article to publish.
    const std::filesystem::path source = root / "source";
    ArticleWorkspace workspace(source);
    workspace.Create("explosion");
    workspace.Edit([](NativeArticle& article) { article.Status = "ready"; }, true);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    // Prepared once and used by the next three cases. That works because the first two leave the
    // service's head at 0, so the publication still fits when the third one finally commits it.
    const NativePublication publication = NativeCatalogSync::Prepare(client, source);
    const auto publish = [&] { NativeCatalogSync::Publish(client, publication); };
    const auto published = [&] {
        // Counts recorded requests by the end of their path. A count of zero in the next case
        // proves that the commit was not even requested, which an unchanged head alone would not
        // show.
        return service.Requests.Count([](std::string_view path) { return path.ends_with("vs_native_publish"); });
    };

    // 10: the mirror is down: nothing is committed.
    service.Intercept = [](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        return Putting(request) ? Status(503) : std::nullopt;
    };
    message = Failure(publish, "publication continued with unavailable R2");
    ServiceTests::Check(Contains(message, "R2") && service.Head == 0 && published() == 0,
                        "failed parallel upload reached commit or lost service context");

    // 11: the publish request is lost before the commit.
    counter = 0;
    service.Intercept = [&](const HttpRequest& request, const CancellationToken&) -> std::optional<HttpResponse> {
        // Everything except the commit passes, so the uploads finish and only the last request is
        // lost. The counter must stay at 1: the client cannot tell a lost request from a lost
        // answer and therefore must not send a commit twice.
        if (!request.Target.AbsolutePath().ends_with("vs_native_publish")) return std::nullopt;
        ++counter;
        throw HttpRequestError("Lost request before commit");
    };
    message = Failure(publish, "commit failure hidden");
    ServiceTests::Check(Contains(message, "Volvé a comprobar") && counter == 1 && service.Head == 0,
                        "commit was retried or error lost context");

    // 12: the answer is lost after the commit.
    service.Intercept = nullptr;
    // The head has already moved when this hook throws. Publish must still report a failure,
    // worded as uncertain, and a head of exactly 1 shows that the commit took place once.
    service.AfterPublish = [] { throw HttpRequestError("Lost response after commit"); };
    message = Failure(publish, "ambiguous commit reported success");
    ServiceTests::Check(Contains(message, "si se completó") && service.Head == 1,
                        "ambiguous commit reported unpublished or retried");
    service.AfterPublish = nullptr;

    // 13 and 14: a new preparation sees the commit; no older service was asked.
    const NativePublication again = NativeCatalogSync::Prepare(client, source);
    // After an uncertain commit, preparing again is the way to learn the outcome: the new
    // publication expects head 1 and carries the previous manifest, so the committed release was
    // found.
    ServiceTests::Check(again.Expected == 1 && again.PreviousManifest != nullptr,
                        "recheck failed to recover committed publication");
    for (const std::string& path : service.Requests.Snapshot())
        ServiceTests::Check(!Contains(path, "catalog-public") && !Contains(path, "catalog_items"), "used legacy service");
    client.Dispose();
}

// Every file below the folder with its text.
std::map<std::filesystem::path, std::string> Snapshot(const std::filesystem::path& folder)
{
    // A missing folder gives an empty map, which Unchanged then accepts, as there is nothing to
    // compare.
    std::map<std::filesystem::path, std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = Files::ReadAllText(entry.path());
    return files;
}

// Looks only at the files in the snapshot: one that is gone, is no longer a regular file or has
// other text counts as a change, while a file added since then does not.
bool Unchanged(const std::map<std::filesystem::path, std::string>& files)
{
    for (const auto& [path, text] : files)
        if (!std::filesystem::is_regular_file(path) || Files::ReadAllText(path) != text) return false;
    return true;
}

void CatalogTransfers(const std::filesystem::path& root, std::span<const std::uint8_t> thumbnail)
{
    const Guid instance = Guid::NewGuid();
    const auto service = std::make_shared<FakeService>(instance);
    // The short time-out of 300 ms lets the stalled bodies fail quickly, and gives the slow but
    // active body something to outlast.
    const auto client = std::make_shared<NativeServiceClient>(FakeService::Settings(instance), service->Transport(),
                                                              nullptr, nullptr, std::chrono::milliseconds(300));
    std::unique_ptr<NativeCloudPanel> panel;
    // Cleans up on every way out, including a failed check. It refers to the pointer and not to a
    // panel because the panel is created only for the later cases, and it disposes of the panel
    // before the client that the panel uses.
    struct Ending {
        std::unique_ptr<NativeCloudPanel>& Panel;
        NativeServiceClient& Client;
        ~Ending()
        {
            if (Panel) Panel->Dispose();
            Client.Dispose();
        }
    } ending{panel, *client};

    client->SignIn(Email, TransferPassword, false);
    const std::filesystem::path source = root / "transfer-source";
    const std::filesystem::path copy = root / "transfer-copy";
    {
        ArticleWorkspace workspace(source);
        for (int i = 0; i < 3; ++i) {
            workspace.Create("explosion");
            workspace.Edit([i](NativeArticle& article) { article.Name = "Transfer " + std::to_string(i); }, true);
            workspace.Save(workspace.Compile(true), thumbnail);
            NativeDraftSync::SaveOne(*client, source, workspace.Current()->Id.value_or(""));
        }
    }
    for (int i = 0; i < 6; ++i) {
        // The texts differ in their last digit, so the six hashes and names differ too. Each name
        // is added to each of the three drafts, making 18 references to 6 objects; a refresh
        // without deduplication would fetch every one of them three times.
        const std::string text = std::string(ResourcePrefix) + std::to_string(i);
        const FakeService::Bytes bytes(text.begin(), text.end());
        const std::string name = NativeServiceClient::Hash(bytes) + ".glb";
        // Written straight into the service's store, so no upload is recorded and the client has
        // not seen these files before the refresh.
        service->Objects.Set("vs-native-drafts/" + name, bytes);
        for (auto& [id, row] : service->Drafts) row->Get("assets")->Push(name);
    }

    // 1 to 3: the first refresh of the copy downloads each resource once, a few at a time.
    std::mutex messagesMutex;
    // The progress callback takes the lock because downloads run in parallel and may report from
    // different threads. The later reads need no lock, since Refresh has returned by then.
    std::vector<std::string> messages;
    service->Requests.Clear();
    service->ProbeConcurrency = true;
    const NativeDraftSync::RefreshResult first =
        NativeDraftSync::Refresh(*client, copy, std::nullopt, false, {}, [&](const std::string& message) {
            std::lock_guard lock(messagesMutex);
            messages.push_back(message);
        });
    std::vector<std::string> resources;
    // The expected names come from the drafts themselves and not from the recorded requests, so a
    // resource that was skipped shows up as a difference in size.
    for (const auto& [id, row] : service->Drafts)
        for (const std::string& name : NativeDraftSync::AssetsOf(*row))
            if (std::find(resources.begin(), resources.end(), name) == resources.end()) resources.push_back(name);
    const auto storage = [&] {
        std::vector<std::string> paths;
        for (const std::string& path : service->Requests.Snapshot())
            if (path.starts_with("/storage/v1/object/")) paths.push_back(path);
        return paths;
    };
    std::vector<std::string> fetched = storage();
    // Sorting puts equal paths side by side for adjacent_find. The size check alone is not enough:
    // one resource fetched twice and another one missed would still give the right total.
    std::sort(fetched.begin(), fetched.end());
    ServiceTests::Check(first.Updated.size() == 3 && fetched.size() == resources.size() &&
                            std::adjacent_find(fetched.begin(), fetched.end()) == fetched.end(),
                        "initial refresh duplicated or omitted resources");
    const int peak = service->PeakDownloads;
    // A peak of 1 would mean one download after another, and 5 or more would break the limit of
    // four at a time.
    ServiceTests::Check(peak >= 2 && peak <= 4, "authoring download concurrency is unbounded or serial");
    const std::string count = std::to_string(resources.size());
    const bool counted = std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
        // Looks for the closing message, where the number done equals the total; with 8 resources
        // it would contain "8/8".
        return Contains(message, count + "/" + count);
    });
    const bool sized = std::any_of(messages.begin(), messages.end(),
                                   [](const std::string& message) { return Contains(message, "MB"); });
    ServiceTests::Check(counted && sized, "refresh did not expose transfer progress");

    // 4: verified files stay.
    service->Requests.Clear();
    NativeDraftSync::Refresh(*client, copy, std::nullopt, false);
    ServiceTests::Check(storage().empty(), "retry re-downloaded verified resources");

    // 5 to 7: a body that stops arriving times out and is released.
    service->ProbeConcurrency = false;
    // The result is used without testing for the end, which holds because the six added resources
    // all have this ending.
    const std::string glb = *std::find_if(resources.begin(), resources.end(),
                                          [](const std::string& name) { return name.ends_with(".glb"); });
    std::atomic<std::int64_t> received{0};
    std::shared_ptr<std::atomic<bool>> released;
    service->DownloadBody = [&](const std::string&, const FakeService::Bytes& bytes) -> std::unique_ptr<HttpBodyStream> {
        auto body = std::make_unique<SlowBody>(bytes, true);
        // Keeps the body's shared flag, not the body: the client owns the stream and may have
        // destroyed it by the time the flag is read.
        released = body->Disposed;
        return body;
    };
    bool stalled = false;
    std::string message;
    try {
        client->Download(glb, {}, true, [&](std::size_t bytes) { received += static_cast<std::int64_t>(bytes); });
    } catch (const std::exception& failure) {
        stalled = true;
        message = failure.what();
    }
    if (!stalled) throw IoError("stalled response never timed out");
    ServiceTests::Check(Contains(message, "dejó de responder"), "stalled response lost actionable error");
    // Some bytes must have been reported before the stall, which proves that the time-out struck
    // in the middle of a body and not while waiting for its start.
    ServiceTests::Check(received > 0 && released && *released,
                        "timeout failed to read partial data or dispose stalled stream");

    // 8: a body that keeps arriving is read whole, past the request's time-out.
    service->DownloadBody = [](const std::string&, const FakeService::Bytes& bytes) -> std::unique_ptr<HttpBodyStream> {
        return std::make_unique<SlowBody>(bytes, false);
    };
    // The bytes run from 0 to 89 without a repeat, so a lost, doubled or swapped piece makes the
    // comparison fail.
    FakeService::Bytes payload(90);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    const std::string slow = NativeServiceClient::Hash(payload) + ".glb";
    service->Objects.Set("vs-native-drafts/" + slow, payload);
    ServiceTests::Check(client->Download(slow, {}, true) == payload, "active transfer hit an overall body deadline");

    // 9 to 11: an in-place refresh waiting for the listing is cancelled.
    service->DownloadBody = nullptr;
    panel = std::make_unique<NativeCloudPanel>(true, copy, nullptr, client, false);
    ListingGate gate;
    // Holding the listing keeps the refresh unfinished until it is cancelled, so the case does not
    // depend on how fast the machine is.
    service->DraftGate = [&gate](const CancellationToken& cancel) { gate.Hold(cancel); };
    int succeeded = 0;
    int failed = 0;
    const auto success = [&] { ++succeeded; };
    const auto failure = [&](const std::string&) { ++failed; };
    const std::map<std::filesystem::path, std::string> documents = Snapshot(copy / "articles");
    panel->RefreshEditor(std::nullopt, false, success, true, failure);
    ServiceTests::Check(panel->CanCancelEditorRefresh(), "initial refresh cannot be cancelled");
    panel->CancelEditorRefresh();
    Wait(*panel, 200);
    // The counters run on through the remaining cases: a cancelled refresh reports one failure and
    // no success, the stalled one raises failures to 2, and the retry brings the first success.
    ServiceTests::Check(!panel->Busy() && !panel->Visible() && succeeded == 0 && failed == 1 &&
                            Contains(panel->Status(), "cancelada"),
                        "cancel left UI blocked or called success");
    ServiceTests::Check(Unchanged(documents), "cancel modified authoring documents");

    // 12 and 13: a discarding refresh whose download stalls keeps the local work.
    if (!gate.Open()) throw InvalidOperationError("The gate was opened already.");
    service->DraftGate = nullptr;
    ArticleWorkspace local(copy);
    local.Open(first.Updated.front());
    // The edit is written to the article's file under article-drafts, whose text is kept here as
    // the reference for both remaining cases.
    local.Edit([](NativeArticle& article) { article.Description = "Keep my local draft"; }, true);
    const std::filesystem::path draft = copy / "article-drafts" / (first.Updated.front() + ".json");
    const std::string draftText = Files::ReadAllText(draft);
    // Case 4 showed that files already verified are not fetched again. Removing this one forces
    // the refresh to download it and so to run into the stalling body.
    std::filesystem::remove(LocalCatalogStore(copy).Asset(glb));
    service->DownloadBody = [](const std::string&, const FakeService::Bytes& bytes) -> std::unique_ptr<HttpBodyStream> {
        return std::make_unique<SlowBody>(bytes, true);
    };
    panel->RefreshEditor(std::nullopt, true, success, true, failure);
    Wait(*panel, 300);
    ServiceTests::Check(!panel->Busy() && failed == 2 && succeeded == 0 && Contains(panel->Status(), "dejó de responder"),
                        "body timeout did not unblock editor");
    // The refresh was told to discard local work, yet it may do so only after its downloads
    // succeed. Both the draft and the saved articles must therefore read as before.
    ServiceTests::Check(Files::ReadAllText(draft) == draftText && Unchanged(documents),
                        "failed transfer discarded local work");

    // 14: the retry succeeds and keeps the draft.
    service->DownloadBody = nullptr;
    // The removed resource is still missing, so this refresh has to download it for real. It does
    // not ask for discarding, hence the draft must survive success as well.
    panel->RefreshEditor(std::nullopt, false, success, true, failure);
    Wait(*panel, 300);
    ServiceTests::Check(!panel->Busy() && succeeded == 1 && failed == 2 && Files::ReadAllText(draft) == draftText,
                        "retry failed or discarded draft");
    SuiteRun::Pass(CatalogTransferPass);
}

} // namespace

void ServiceTests::TransferTests(const std::filesystem::path& root, std::span<const std::uint8_t> thumbnail)
{
    CatalogTransfers(root, thumbnail);
}

void ServiceTests::Check(bool condition, std::string_view label)
{
    static constexpr SuiteCheck<IoError> check{"NATIVE_TEST: "};
    check(condition, label);
}

std::unique_ptr<NativeCloudPanel> ServiceTests::AuthoringPanel(const std::filesystem::path& folder, bool slow,
                                                               DraftGate gate)
{
    const Backend backend = FixtureBackend(folder);
    // A gate given by the caller wins over the slow option. Either one has to be in place before
    // Open, or the panel's first listing could pass without waiting.
    if (gate) {
        backend.Service->DraftGate = std::move(gate);
    } else if (slow) {
        backend.Service->DraftGate = [](const CancellationToken& cancel) {
            // Nothing notifies this condition and its predicate stays false, so the wait ends
            // after one second or as soon as the token is stopped. The check that follows turns
            // the second case into a cancellation; otherwise the listing continues normally.
            std::mutex mutex;
            std::condition_variable_any wake;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, cancel.StopToken(), 1000ms, [] { return false; });
            cancel.ThrowIfCancellationRequested();
        };
    }
    std::unique_ptr<NativeCloudPanel> panel = EditorPanel(folder, backend);
    panel->Open();
    return panel;
}

std::unique_ptr<NativeCloudPanel> ServiceTests::PublicationPreview(const std::filesystem::path& folder, bool problem)
{
    const Backend backend = FixtureBackend(folder);
    ArticleWorkspace workspace(folder);
    std::string last;
    for (const std::string name : {"Nitro eléctrico", "Explosión solar", "Estela azul"}) {
        const std::string_view kind = name.starts_with("Explosión") ? "explosion" : "nitro";
        last = SharedArticle(workspace, backend, folder, kind, name);
        // Only the first article goes on from here. It is published, then edited, saved and shared
        // again, which leaves a release older than its shared draft; the other two have never been
        // released.
        if (name != "Nitro eléctrico") continue;
        NativeCatalogSync::Publish(*backend.Client, NativeDraftSync::PrepareShared(*backend.Client, folder, last));
        workspace.Edit([](NativeArticle& article) { article.Description = "Nuevo acabado azul"; }, true);
        workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
        NativeDraftSync::SaveOne(*backend.Client, folder, last);
    }
    // Changes the service's row alone, so the local article keeps its thumbnail. After the loop,
    // the id held in last belongs to the third article.
    if (problem) backend.Service->Drafts.at(last)->Get("document")->Set("thumbnail", nullptr);
    std::unique_ptr<NativeCloudPanel> panel = EditorPanel(folder, backend);
    panel->PrepareEditorPublication();
    return panel;
}

std::unique_ptr<NativeCloudPanel> ServiceTests::ConflictPreview(const std::filesystem::path& folder)
{
    const Backend backend = FixtureBackend(folder);
    ArticleWorkspace workspace(folder);
    const std::string id =
        SharedArticle(workspace, backend, folder, "nitro", "Nitro eléctrico", "Estela azul con partículas suaves");
    // Plays the other author by editing the service's row directly. The higher revision is what
    // makes the panel's save meet a newer version; the changed description clashes with the local
    // one below, while the price differs only on the shared side.
    JsonNode& row = *backend.Service->Drafts.at(id);
    row.Get("document")->Set("description",
                             "Estela violeta. Partículas más largas y un sonido suave al acelerar.");
    row.Get("document")->Set("price", std::int32_t{450});
    row.Set("revision", std::int64_t{2});
    workspace.Edit(
        [](NativeArticle& article) {
            article.Description =
                "Mi propuesta: estela azul intensa, con partículas cortas para que el auto siga siendo visible.";
        },
        true);
    std::unique_ptr<NativeCloudPanel> panel = EditorPanel(folder, backend);
    // The callback is for a successful save, which must not happen here, so reaching it raises an
    // error instead of letting the preview go on in the wrong state.
    panel->SaveEditorItem(id, [] { throw IoError("Conflicting save unexpectedly succeeded"); });
    return panel;
}

int ServiceTests::PublicationTransfer()
{
    return SuiteRun::Catching([] {
        const SuiteFolder root("vs-publication-transfer-", SuiteFolder::Creation::PathOnly);
        TransferCases(root.Path());
        // Reached only when all cases have returned; a failed check leaves as an exception through
        // Catching, so the pass line cannot follow a failure.
        SuiteRun::Pass(TransferPass);
        return 0;
    });
}

} // namespace kitmoor

/*
 * Runs the particle-model suite: first checks that need just a folder, then sharing a meshed
 * effect between two catalogs, then publishing such effects. Sharing and publication each build
 * their own fake backend and signed-in client, so drafts and revisions start fresh. A draft
 * travels from a workspace through upload to the backend and from there into a second catalog or a
 * release. The final step removes a model and expects publication to be refused with the released
 * revision unchanged. Exceptions travel up to the catching wrapper in the entry point.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/ServiceTests.Shared.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "shared/catalog/ParticleModel.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using namespace service_checks;

// Gives the free functions here the short name. Member functions of ServiceTests find their own
// Check first.
void Check(bool condition, std::string_view label) { ServiceTests::Check(condition, label); }

constexpr std::string_view PassLine =
    "PARTICLE_MODEL_PASS: PBR exclusion/count, shared color and baked emissive fallback, static/textured GLB, 10 MiB "
    "source, 32 MiB cap, geometry/texture limits, animation rejection, normalized geometry, undo/redo, draft "
    "recovery, persistence, duplication, direction/rotation, interpolation/expiry, legacy compatibility, fair "
    "budgets, shared upload/download/conflict, private/public assets, enabled publication and incomplete-model "
    "rejection. No real service contacted.";

// The fixture backend's root without its closing "/", which the client must accept as well.
NativeServiceConfig Settings(const Guid& instance, const std::filesystem::path& cache)
{
    std::string root(FakeService::BackendUrl);
    // Removes exactly one character, so the constant has to end in the slash.
    root.pop_back();
    return NativeServiceConfig(Url::Parse(root), std::string(FakeService::PublishableKey), instance, cache,
                               std::nullopt);
}

// A client over its own simulated backend, signed in; disposed first when it goes.
struct Service {
    explicit Service(const std::filesystem::path& cache)
        : Instance(Guid::NewGuid()), Fake(std::make_shared<FakeService>(Instance)),
          Client(Settings(Instance, cache), Fake->Transport())
    {
        Client.SignIn(Email, FixturePassword, false);
    }
    ~Service() { Client.Dispose(); }
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The order of these three fields matters. Instance feeds both the fake backend and the
    // client's settings, and the client takes its transport from Fake, so moving a field would use
    // another before it is built.
    Guid Instance;
    std::shared_ptr<FakeService> Fake;
    NativeServiceClient Client;
};

// Compact text lets the emitter trees of two workspaces be compared by content; comparing the
// pointers would always differ. An article must be open.
std::string Emitters(const ArticleWorkspace& workspace) { return JsonWriter::Compact(workspace.Current()->Emitters.get()); }

// The flag goes straight to Compile. The publication test turns it off for the article whose model
// it has removed.
void Save(ArticleWorkspace& workspace, bool assets = true)
{
    workspace.Save(workspace.Compile(assets), ParticleModelTests::Png());
}

// Imports at index 0, which is why later steps look for the model on the first emitter.
void ImportFixture(ArticleWorkspace& workspace, const std::filesystem::path& folder)
{
    workspace.ImportParticleModel(ParticleModelTests::Fixture(folder, 1, false, std::nullopt, "image/png"), 0);
}

void Shared(const std::filesystem::path& root)
{
    ArticleWorkspace source(root / "source");
    source.Create("explosion");
    ImportFixture(source, root);
    ParticleModelTests::Configure(source, 10);
    Save(source);
    const std::string id = *source.Current()->Id;

    Service service(root / "cache");
    NativeDraftSync::Upload(service.Client, root / "source");
    // Reads the asset names from the draft as the backend stored it, not from the local article,
    // so a reference lost during upload would show.
    const std::vector<std::string> assets = NativeDraftSync::AssetsOf(*service.Fake->Drafts.at(id));
    const std::optional<ParticleModel> model =
        ParticleModel::Parse(source.Current()->Emitters->Items().front()->Get("model"));
    const auto listed = [&](const std::string& name) {
        return std::find(assets.begin(), assets.end(), name) != assets.end();
    };
    // An empty texture or original list would pass all_of, so the mesh is the part that must be
    // present. The private originals belong in a shared draft; the publication test below demands
    // the opposite of a release.
    Check(model && model->Mesh && listed(*model->Mesh) && std::all_of(model->Textures.begin(), model->Textures.end(), listed) &&
              std::all_of(source.Current()->Originals.begin(), source.Current()->Originals.end(), listed),
          "shared draft did not upload mesh/textures/private source");

    const NativeDraftSync::DownloadResult downloaded = NativeDraftSync::Download(service.Client, root / "other");
    // The target folder starts empty, so the single draft must arrive and nothing can be skipped.
    Check(downloaded.Downloaded.size() == 1 && downloaded.Skipped == 0, "shared draft download");
    ArticleWorkspace other(root / "other");
    other.Open(id);
    Check(Emitters(other) == Emitters(source), "sync changed layer");
    Save(other);
    CatalogEffects effects = ParticleModelTests::Runtime(other);
    // Fires the explosion from the downloaded copy. A particle without a model would mean that the
    // layer arrived but its files could not be resolved.
    effects.Elimination(Vector3());
    Check(effects.Particles()[0].Model != nullptr, "synced resources unresolved");

    // Changes both sides: a local name that was never uploaded, then a server revision set to 2 by
    // hand. The download must skip this draft and not replace the pending edit.
    other.Edit([](NativeArticle& article) { article.Name = "Local pending"; }, true);
    service.Fake->Drafts.at(id)->Set("revision", std::int64_t{2});
    const NativeDraftSync::DownloadResult again = NativeDraftSync::Download(service.Client, root / "other");
    Check(again.Skipped == 1 && other.Current()->Name == "Local pending", "conflict overwrote edit");

    const JsonPtr published = NativeCatalogSync::PublicDocument(*source.Current()->Json());
    JsonPtr manifest = JsonNode::Object();
    manifest->Set("schema", "vokra-spyre-native-release@1");
    manifest->Set("instance", service.Instance.ToString("D"));
    manifest->Set("vehicles", JsonNode::Array());
    JsonPtr articles = JsonNode::Array();
    // The array takes ownership of what it is given, and the document is needed again below to
    // collect its asset names, so a clone goes in.
    articles->Push(published->Clone());
    manifest->Set("articles", std::move(articles));
    JsonPtr names = JsonNode::Array();
    // Keeps the asset list free of repeats in order of first use: references a, b, a become a, b.
    std::vector<std::string> seen;
    for (const std::string& name :
         NativeCatalogSync::References(NativeArticle::Parse(JsonWriter::Compact(published.get())))) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        names->Push(JsonNode::String(name));
    }
    manifest->Set("assets", std::move(names));
    // There is no separate check afterwards; an exception from this call is what fails the suite.
    // The manifest carries the same instance id as the client settings it is validated against.
    NativeCatalogSync::Validate(*manifest, service.Client.Settings(), true);
}

} // namespace

void ServiceTests::ParticlePublication(const std::filesystem::path& folder)
{
    Service service(folder / "cache");
    const std::filesystem::path catalog = folder / "catalog";
    ArticleWorkspace workspace(catalog);
    // Both effects are made in one workspace, so the explosion is still the current article after
    // the loop. The later removal of a model relies on that.
    for (std::string_view kind : {"nitro", "explosion"}) {
        workspace.Create(kind);
        ImportFixture(workspace, folder);
        workspace.Edit([](NativeArticle& article) { article.Status = "ready"; }, true);
        Save(workspace);
    }

    // The local catalog and the uploaded drafts are prepared separately, and each must give two
    // items without issues. The upload has to come between them, because the second preparation
    // works from the backend's drafts.
    const NativePublication local = NativeCatalogSync::Prepare(service.Client, catalog);
    Check(local.Items() == 2 && local.Issues.empty(), "local publication still blocks valid mesh effects");
    NativeDraftSync::Upload(service.Client, catalog);
    const NativePublication shared = NativeDraftSync::PrepareShared(service.Client, catalog);
    Check(shared.Items() == 2 && shared.Issues.empty(), "shared publication still blocks valid mesh effects");
    NativeCatalogSync::Publish(service.Client, shared);
    Check(service.Fake->Head == 1, "valid mesh publication did not complete");

    const JsonNode& release = *service.Fake->PublishedManifest;
    // Once false, this stays false through both loops, so one bad article or asset is enough to
    // fail. Each released article must still use a model but carry no originals, and no asset name
    // may end in .glb.
    bool clean = true;
    for (const JsonPtr& element : release.Get("articles")->Items()) {
        const NativeArticle article = NativeArticle::Parse(JsonWriter::Compact(element.get()));
        clean = clean && ParticleModel::Uses(article) && article.Originals.empty();
    }
    for (const JsonPtr& name : release.Get("assets")->Items()) clean = clean && !name->GetString().ends_with(".glb");
    Check(clean, "publication lost mesh or exposed private source");

    // Strips the model from the explosion while the nitro effect stays complete, so a single
    // incomplete article has to hold back the release.
    workspace.Edit([](NativeArticle& article) { article.Emitters->Items().front()->Remove("model"); }, true);
    Save(workspace, false);
    NativeDraftSync::Upload(service.Client, catalog);
    const NativePublication incomplete = NativeDraftSync::PrepareShared(service.Client, catalog);
    Check(std::any_of(incomplete.ReviewIssues.begin(), incomplete.ReviewIssues.end(),
                      [](const CatalogReadiness::Issue& issue) { return issue.Code == "particle-model"; }),
          "missing model no longer blocks publication");
    // The flag is tested after the handler. An error thrown inside the try could be caught there
    // together with the expected refusal and go unnoticed.
    bool published = false;
    try {
        NativeCatalogSync::Publish(service.Client, incomplete);
        published = true;
    } catch (const std::exception&) {
    }
    if (published) throw IoError("incomplete effect published");
    // Still 1 from the first publish: the refused attempt must leave the earlier release in place.
    Check(service.Fake->Head == 1, "incomplete model changed published revision");
}

int ServiceTests::ParticleModels()
{
    // The suite folder lives inside the lambda, so it goes out of scope on success and on an
    // exception alike. Publication gets a subfolder because both service tests create a folder
    // named cache.
    return SuiteRun::Catching([] {
        const SuiteFolder root("vokra-particle-model-");
        ParticleModelTests::Cpu(root.Path());
        Shared(root.Path());
        ParticlePublication(root.Path() / "publication");
        SuiteRun::Pass(PassLine);
        return 0;
    });
}

} // namespace kitmoor

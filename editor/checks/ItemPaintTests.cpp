/*
 * Follows an item's paint through every stage that could lose it: editing, saving, reopening, the
 * composed game catalog, resolution against a body and a prepared publication. One workspace and
 * one folder serve the whole run, so the later steps lean on the earlier ones: the publication
 * holds the four items the kinds saved, and the closing edits work on the last item still open.
 * The network side is a transport that answers from memory. A failed check throws, which ends the
 * run before the pass line is printed.
 */
#include "editor/checks/ItemPaintTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "services/InProcessHttpTransport.h"
#include "services/NativeServiceClient.h"
#include "services/fake/FakeService.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/BodyCalibration.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativePaint.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/render/GarageThumbnails.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Checked{"ITEM_PAINT: "};

constexpr std::string_view PassLine =
    "ITEM_PAINT_PASS: four mesh categories, common/custom profiles, independent gloss, optional body tint, "
    "protected materials, source preservation, undo/save/reload and publication metadata. No live service writes.";

constexpr int MetalnessField = 6;

// Members not set here keep the defaults of BodyCalibration. The flag lands in GameFinish, which
// the document writes as "gameFinish".
BodyCalibration Body(float finish, float metalness, float roughness, Vector3 color, bool common)
{
    BodyCalibration body;
    body.Finish = finish;
    body.Metalness = metalness;
    body.Roughness = roughness;
    body.Red = color.X;
    body.Green = color.Y;
    body.Blue = color.Z;
    body.GameFinish = common;
    return body;
}

// BodyA and BodyB sit at opposite ends in metalness (0 and 1) and roughness (1 and 0) and differ
// in colour, so anything an item takes from its body shows as a difference between the two
// results.
const BodyCalibration BodyA = Body(1, 0, 1, {1, 0.2f, 0.1f}, false);
const BodyCalibration BodyB = Body(1, 1, 0, {0.1f, 0.2f, 1}, false);
// Its red is 0 while the edited item's red is 0.4, so an item that still inherited the body colour
// could not match its own tint by chance.
const BodyCalibration BodyC = Body(1, 0.15f, 0.45f, {0, 1, 1}, false);
const BodyCalibration BodyD = Body(0, 0.15f, 0.45f, {1, 1, 1}, false);
const BodyCalibration BodyE = Body(1, 0.15f, 0.45f, {1, 1, 1}, true);

// Compact JSON makes two paints comparable as text. Absent paint gives an empty string, so two
// absent paints compare equal.
std::string Text(const std::optional<NativePaint>& paint)
{
    return paint ? JsonWriter::Compact(NativePaint::Json(*paint).get()) : std::string();
}

std::optional<NativePaint> PaintOf(const NativeArticle& article) { return NativePaint::FromModel(article.Model.get()); }
// Needs an open article, because the current one is dereferenced without a test.
std::optional<NativePaint> PaintOf(const ArticleWorkspace& workspace) { return PaintOf(*workspace.Current()); }

// One undo step writing model members.
template <class Change>
void EditModel(ArticleWorkspace& workspace, Change change)
{
    workspace.Edit([&](NativeArticle& article) { change(article, *article.Model); }, true);
}

// Leaves "paintMode" alone on purpose: the caller expects the edit itself to move the item from
// mode 1 to mode 2. The values 0.81 and 0.22 are well away from the 0.15 and 0.45 written later
// with the common profile.
void GlossEdit(ArticleWorkspace& workspace)
{
    EditModel(workspace, [](NativeArticle& article, JsonNode& model) {
        model.Set("metalness", 0.81f);
        model.Set("roughness", 0.22f);
        model.Set("red", 0.4f);
        model.Set("inheritColor", std::int32_t{1});
        JsonPtr protectedParts = JsonNode::Array();
        protectedParts->Push(JsonNode::Number(std::int32_t{0}));
        // The single index 0 is what Kind later expects back in ProtectedParts from the game's
        // catalog.
        model.Set("paintProtected", std::move(protectedParts));
        article.Status = "ready";
    });
}

bool Mode(const std::optional<NativePaint>& paint, int mode) { return paint && paint->Mode == mode; }

// Takes one kind through the full route and leaves its article open in mode 2, with the last edit
// undone. Steps continues from that state after the last kind.
void Kind(const std::filesystem::path& folder, ArticleWorkspace& workspace, std::string_view kind)
{
    workspace.Create(kind);
    ItemPaintTests::Check(Mode(PaintOf(workspace), 1), "new item must use game profile");
    GlossEdit(workspace);
    const std::optional<NativePaint> reference = PaintOf(workspace);
    ItemPaintTests::Check(Mode(reference, 2), "editing gloss must select custom");

    const NativeArticle& article = *workspace.Current();
    // Read straight from the catalog's asset, these parts are the reference for the prepared mesh.
    // Paint has to stay beside the mesh as data, so the material values of both must match.
    const std::vector<CatalogMeshPart> source =
        CatalogMeshReader::Read(workspace.Store().Catalog().Asset(article.Mesh.value_or("")));
    const std::vector<CatalogMeshPart> painted = workspace.PreparedMesh(article);
    // Comparing the sizes first keeps the index valid in both lists; the loop stops at the first
    // part that differs.
    bool kept = source.size() == painted.size();
    for (std::size_t i = 0; kept && i < source.size(); ++i)
        kept = source[i].Diffuse == painted[i].Diffuse && source[i].Metalness == painted[i].Metalness &&
               source[i].Roughness == painted[i].Roughness;
    ItemPaintTests::Check(kept, "paint baked into source mesh");

    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    const std::string id = *workspace.Current()->Id;
    {
        // A second workspace on the same folder has to load the article from disk, so the
        // comparison cannot pass on what the first one holds in memory.
        ArticleWorkspace reopened(folder);
        reopened.Open(id);
        const std::optional<NativePaint> back = PaintOf(reopened);
        ItemPaintTests::Check(back == reference || Text(back) == Text(reference), "paint roundtrip");
    }

    const GarageCatalog catalog(std::nullopt, folder);
    const int slot = ArticleKinds::Row(kind);
    const CatalogData data = catalog.Compose(catalog.Default().With(slot, id));
    // Paints are keyed by mesh, so the lookup asks for the mesh that the slot received once the
    // saved item was equipped.
    const auto found = data.Paints.find(GarageThumbnails::Mesh(data, slot));
    ItemPaintTests::Check(found != data.Paints.end() && found->second.Mode == 2 &&
                              found->second.ProtectedParts == std::vector<std::int32_t>{0},
                          "equipment lost independent paint");
    const NativePaint& equipped = found->second;
    // With "inheritColor" set to 1 the colour must follow the body, while metalness and roughness
    // must stay the item's own on both bodies.
    const NativePaint::Material a = NativePaint::Resolve(equipped, BodyA);
    const NativePaint::Material b = NativePaint::Resolve(equipped, BodyB);
    ItemPaintTests::Check(a.Color != b.Color && a.Metalness == b.Metalness && a.Roughness == b.Roughness,
                          "body paint overwrote item finish");
    NativePaint own = equipped;
    own.InheritColor = false;
    ItemPaintTests::Check(NativePaint::Resolve(own, BodyC).Color == own.Tint, "inherit opt out");

    // Gloss values alone would select custom paint, as GlossEdit showed. Here the mode is written
    // in the same edit, and the explicit choice must win.
    EditModel(workspace, [](NativeArticle&, JsonNode& model) {
        model.Set("paintMode", std::int32_t{1});
        model.Set("metalness", 0.15f);
        model.Set("roughness", 0.45f);
    });
    ItemPaintTests::Check(Mode(PaintOf(workspace), 1), "explicit common profile overridden by editor");
    workspace.Undo();
    ItemPaintTests::Check(Mode(PaintOf(workspace), 2), "paint undo failed");
}

void Steps(const std::filesystem::path& folder)
{
    ArticleWorkspace workspace(folder);
    for (std::string_view kind : {"wheel", "cannon", "tombstone", "projectile"}) Kind(folder, workspace, kind);

    const Guid instance = Guid::NewGuid();
    // The same Guid goes to the client's settings and to the service, so the info answer names the
    // instance the client was configured with.
    NativeServiceClient client(FakeService::Settings(instance), std::make_shared<ItemPaintTests::ReadOnlyService>(instance));
    const NativePublication publication = NativeCatalogSync::Prepare(client, folder);
    const JsonNode* articles = publication.Manifest ? publication.Manifest->Get("articles") : nullptr;
    // This check also guards the loop below, which dereferences the list: a missing manifest or a
    // list of another length throws here.
    ItemPaintTests::Check(articles && articles->IsArray() && articles->Items().size() == 4, "publication item count");
    for (const JsonPtr& element : articles->Items()) {
        const NativeArticle published = NativeArticle::Parse(JsonWriter::Compact(element.get()));
        // A published article carries its paint twice, in the model and in the entry's
        // "nativePaint". Both copies must still agree after a trip through text.
        const JsonNode* entryPaint = published.Entry ? published.Entry->Get("nativePaint") : nullptr;
        ItemPaintTests::Check(Text(PaintOf(published)) == Text(NativePaint::Parse(entryPaint)),
                              "public model reset lost paint");
    }

    // Two separate edits are needed: the first sets mode 0, the second touches only the tint and
    // has to raise the mode to 2 by itself.
    EditModel(workspace, [](NativeArticle&, JsonNode& model) { model.Set("paintMode", std::int32_t{0}); });
    EditModel(workspace, [](NativeArticle&, JsonNode& model) { model.Set("blue", 0.33f); });
    ItemPaintTests::Check(Mode(PaintOf(workspace), 2), "editing tint in original mode did not activate custom paint");

    // Working on a clone keeps the open article intact. The gloss members stay in the model, so
    // the check shows that they alone, without a mode, do not count as paint.
    NativeArticle legacy = workspace.Current()->Clone();
    legacy.Model->Remove("paintMode");
    if (legacy.Entry) legacy.Entry->Remove("nativePaint");
    legacy.Validate();
    ItemPaintTests::Check(!PaintOf(legacy), "legacy item appearance changed");

    // The member must be absent rather than false, since an extra member would change the text of
    // documents that never had it.
    ItemPaintTests::Check(BodyD.Json()->Get("gameFinish") == nullptr, "default profile changed legacy document hash");
    const JsonPtr common = BodyE.Json();
    ItemPaintTests::Check(BodyCalibration::Parse(common.get()).GameFinish, "body common profile persistence");
    // Changing one finish value by hand must drop the common profile, just as an item's gloss edit
    // leaves mode 1.
    ItemPaintTests::Check(!BodyE.With(MetalnessField, 0.9f).GameFinish, "body custom edit kept common profile");
}

} // namespace

void ItemPaintTests::Check(bool condition, std::string_view label) { Checked(condition, label); }

HttpResponse ItemPaintTests::ReadOnlyService::Send(HttpRequest request, const CancellationToken&)
{
    const std::string& path = request.Target.AbsolutePath();
    const bool info = path.ends_with("vs_native_info");
    // The release listing is answered with an empty array, so the preparation finds no earlier
    // releases.
    std::string body = "[]";
    if (info) {
        JsonPtr answer = JsonNode::Object();
        answer->Set("product", "vokra-spyre-native");
        answer->Set("protocol", std::int32_t{1});
        answer->Set("head", std::int32_t{0});
        answer->Set("instance", Instance.ToString("D"));
        answer->Set("bucket", "vs-native-assets");
        body = JsonWriter::Compact(answer.get());
    }
    // Throwing here, instead of replying with an error status, makes an unplanned request end the
    // suite.
    Check(info || path.find("vs_native_releases") != std::string::npos, "unexpected network operation");
    HttpHeaders headers;
    headers.Add("Content-Type", "text/plain; charset=utf-8");
    return InProcessHttpTransport::Reply(200, std::move(body), std::move(headers));
}

int ItemPaintTests::Run()
{
    return SuiteRun::Catching([] {
        const SuiteFolder folder("vokra-item-paint-", SuiteFolder::Creation::PathOnly);
        Steps(folder.Path());
        SuiteRun::Pass(PassLine);
        return 0;
    });
}

} // namespace kitmoor

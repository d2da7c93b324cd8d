/*
 * Follows a GLB model used as a particle from import to the running effect: what the importer
 * keeps or drops, how the draft, undo, save and publication carry it, and how many such particles
 * may live at once. Cpu runs the groups in order; the PBR checks use separate catalogs, while the
 * rest share one workspace. Runtime reads the catalog folder rather than the draft, so an article
 * is saved before a particle system is built from it. Drafts are compared as compact JSON text
 * taken before and after an operation.
 */
#include "editor/checks/ParticleModelTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/GlbImporter.h"
#include "editor/checks/ExpandingEffectTests.h"
#include "editor/checks/SuiteCheck.h"
#include "framework/math/Quaternion.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/ParticleModel.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Checked{"PARTICLE_MODEL: "};
constexpr std::uintmax_t GrownSource = 10'485'760;
// One byte more than 32 MiB.
constexpr std::uintmax_t OverCap = 33'554'433;
constexpr std::size_t PbrMapBytes = 3'145'728;
constexpr int CubeShape = 3;
constexpr float Frame = 1.0f / 60.0f;

using Bytes = std::vector<std::uint8_t>;

std::string Text(const JsonNode* node) { return JsonWriter::Compact(node); }
std::string ArticleText(const ArticleWorkspace& workspace) { return Text(workspace.Current()->Json().get()); }

// The pointer is borrowed from the article and must not be kept across an edit, undo or open.
// Tests that compare over such a step keep the JSON text instead.
const JsonNode* FirstLayer(const NativeArticle& article)
{
    const JsonNode* layers = article.Emitters.get();
    if (!layers || !layers->IsArray() || layers->Items().empty()) throw InvalidDataError("El artículo no tiene capas");
    return layers->Items().front().get();
}

// Returns a copy, so the descriptor stays usable after the workspace moves on to another article.
ParticleModel LayerModel(const NativeArticle& article)
{
    std::optional<ParticleModel> model = ParticleModel::Parse(FirstLayer(article)->Get("model"));
    if (!model) throw InvalidDataError("La capa no tiene modelo");
    return *model;
}

// Resolves the descriptor's asset names in the workspace's own local store, so it works on an
// imported draft that has not been saved.
LoadedParticleModel Loaded(const ArticleWorkspace& workspace, const ParticleModel& model)
{
    const LocalCatalogStore& store = workspace.Store().Catalog();
    return ParticleModel::Load(model, [&](const std::string& name) { return store.Asset(name); });
}

// Stored assets are named by the hash of their content, so the expected name can be computed
// without asking the importer.
std::string TextureName() { return LocalCatalogStore::Hash(ParticleModelTests::Png()) + ".png"; }

bool HasCode(const NativeArticle& article, std::string_view code)
{
    const std::array<NativeArticle, 1> articles{article.Clone()};
    const std::vector<CatalogReadiness::Issue> issues = CatalogReadiness::Details({}, articles);
    return std::any_of(issues.begin(), issues.end(), [&](const CatalogReadiness::Issue& i) { return i.Code == code; });
}

int ModelParticles(const CatalogEffects& effects, bool withModel)
{
    const auto& particles = effects.Particles();
    // Only the first Count() entries are live; the rest of the array must stay out of the tally.
    return static_cast<int>(std::count_if(particles.begin(), particles.begin() + effects.Count(),
                                           [&](const EffectParticle& p) { return (p.Model != nullptr) == withModel; }));
}

void Spawn(CatalogEffects& effects, std::string_view kind)
{
    if (kind == "nitro") effects.Boost(Vector3(), Quaternion::Identity, 1.0f, Frame);
    else effects.Elimination(Vector3());
}

// Writes little-endian, the byte order of GLB fields: 10,485,760 becomes 00 00 A0 00. The caller
// must make sure four bytes exist at the offset, since there is no bounds check.
void Put32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

// Grows a small valid GLB to exactly 10 MiB by appending one padding chunk, so the file is large
// while its geometry stays at 8 triangles. The fixture must be shorter than the target by at least
// the 8-byte chunk header.
std::filesystem::path ParticleModelTests::LargeSource(const std::filesystem::path& folder)
{
    Bytes bytes = Files::ReadAllBytes(ParticleModelTests::Fixture(folder, 1, false));
    const std::size_t length = bytes.size();
    bytes.resize(GrownSource, 0);
    // A chunk's length excludes its own 8-byte header: after a 1,000-byte fixture it would be
    // 10,485,760 - 8 - 1,000 = 10,484,752.
    Put32(bytes, length, static_cast<std::uint32_t>(GrownSource - 8 - length));
    // The type is neither JSON nor BIN, and glTF readers have to skip chunks of other types.
    const std::array<std::uint8_t, 4> type = {0x20, 0x44, 0x41, 0x50};
    std::copy(type.begin(), type.end(), bytes.begin() + static_cast<std::ptrdiff_t>(length + 4));
    // The GLB header holds the total file length at offset 8; left alone it would still give the
    // size before padding.
    Put32(bytes, 8, static_cast<std::uint32_t>(GrownSource));
    const std::filesystem::path path = folder / "large-source.glb";
    Files::WriteAllBytes(path, bytes);
    return path;
}

namespace {

// Runs one material variant through import, save and publication. "separate" sets neither flag.
// The three extra maps must be counted and dropped in each variant, while the color texture and
// the untouched source file survive.
void PbrMode(const std::filesystem::path& root, std::string_view mode)
{
    const bool shared = mode == "shared-color";
    const bool emissive = mode == "emissive";
    const std::filesystem::path folder = root / std::string(mode);
    const std::filesystem::path path =
        ParticleModelTests::Fixture(folder, 1, false, std::nullopt, "image/png", true, shared, emissive);
    const std::string texture = TextureName();

    const ImportedBody body = GlbImporter::Read(path);
    ParticleModelTests::Check(body.OmittedPbrMaps == 3 && body.Textures.size() == 1 &&
                                  body.Textures[0].Name == texture && body.Textures[0].Bytes == ParticleModelTests::Png(),
                              "PBR exclusion/count or shared color lost: " + std::string(mode));
    const Bytes file = Files::ReadAllBytes(path);
    ParticleModelTests::Check(std::all_of(body.Parts.begin(), body.Parts.end(),
                                          [&](const CatalogMeshPart& part) { return part.Texture == texture; }) &&
                                  body.Source == file,
                              "PBR altered color bindings or private source");
    if (emissive)
        ParticleModelTests::Check(std::all_of(body.Parts.begin(), body.Parts.end(),
                                              [](const CatalogMeshPart& part) {
                                                  // With the emissive fallback the texture must appear
                                                  // as it is: no lighting, and a white diffuse that
                                                  // leaves its colors unchanged.
                                                  return !part.Lit && part.Diffuse == Vector3(1, 1, 1);
                                              }),
                                  "baked emissive fallback changed");

    ArticleWorkspace workspace(folder / "catalog");
    workspace.Create("explosion");
    workspace.ImportParticleModel(path, 0);
    ParticleModelTests::Check(workspace.Notice().find("3 MAPAS PBR OMITIDOS") != std::string::npos,
                              "import did not report omitted maps");
    const ParticleModel model = LayerModel(*workspace.Current());
    const LoadedParticleModel loaded = Loaded(workspace, model);
    ParticleModelTests::Check(model.Textures == std::vector<std::string>{texture} &&
                                  std::all_of(loaded.Parts->begin(), loaded.Parts->end(),
                                              [&](const CatalogMeshPart& part) { return part.Texture == texture; }),
                              "PBR leaked into runtime model");
    // The dropped maps remain available only in the original file, which must be stored byte for
    // byte.
    const std::vector<std::string>& originals = workspace.Current()->Originals;
    ParticleModelTests::Check(originals.size() == 1 &&
                                  Files::ReadAllBytes(workspace.Store().Catalog().Asset(originals[0])) == file,
                              "PBR original lost");

    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    // The name the dropped map would have in the store, computed from its content; finding it
    // among the published references would mean the map had leaked.
    const std::string map = LocalCatalogStore::Hash(Bytes(PbrMapBytes, 0)) + ".png";
    const std::vector<std::string> references =
        NativeCatalogSync::References(NativeCatalogSync::PublicArticle(workspace.Current()->Clone()));
    ParticleModelTests::Check(std::find(references.begin(), references.end(), map) == references.end(),
                              "PBR leaked into public assets");
}

// Checks the size limit on both sides: a 10 MiB source must import, and one a byte over 32 MiB
// must be refused without touching the draft.
void Sources(const std::filesystem::path& folder, ArticleWorkspace& workspace)
{
    const std::filesystem::path grown = ParticleModelTests::LargeSource(folder);
    workspace.Create("explosion");
    workspace.ImportParticleModel(grown, 0);
    ParticleModelTests::Check(LayerModel(*workspace.Current()).Triangles == 8, "10 MiB static source rejected");

    const std::filesystem::path huge = folder / "oversize.glb";
    // Creates an empty file and extends it with zeros. It has no GLB header, so a message naming
    // the 32 MiB limit shows that the size was tested before the content.
    std::ofstream(huge, std::ios::binary).close();
    std::filesystem::resize_file(huge, OverCap);
    const std::string before = ArticleText(workspace);
    try {
        workspace.ImportParticleModel(huge, 0);
    } catch (const InvalidDataError& refusal) {
        ParticleModelTests::Check(std::string_view(refusal.what()).find("32 MiB") != std::string_view::npos,
                                  "oversize source was decoded before size check");
        ParticleModelTests::Check(ArticleText(workspace) == before, "oversize import altered draft");
        Bytes wide = ParticleModelTests::Png();
        // In a PNG the width follows the 8-byte signature and the chunk's length and type, at
        // offset 16. Clearing it and setting its third byte gives 00 00 08 00.
        Put32(wide, 16, 0);
        wide[18] = 0x08; // 2048, big-endian in the IHDR chunk
        ParticleModelTests::Reject([&] { ParticleModel::ValidateTexture(wide, "sample.png"); },
                                   "2048 px texture after source limit increase");
        // The refusal is the expected path, so the function returns from the handler; getting past
        // the try block means the file was accepted.
        return;
    }
    throw IoError("PARTICLE_MODEL: oversize source accepted");
}

// Takes one layer through its whole life for the given kind: missing model, import, refused
// imports, undo, draft recovery, save, publication, simulation and duplication. The steps share
// one article, so each starts from what the previous one left.
void Layered(const std::filesystem::path& folder, ArticleWorkspace& workspace, std::string_view kind)
{
    workspace.Create(kind);
    workspace.SetParticleShape(0, EffectParticle::ModelShape);
    // The model shape is chosen before a model exists, and the readiness check has to report that.
    ParticleModelTests::Check(HasCode(*workspace.Current(), "particle-model"), "missing-model readiness");

    workspace.ImportParticleModel(ParticleModelTests::Fixture(folder, 1, false), 0);
    ParticleModelTests::Configure(workspace, 10);
    const ParticleModel model = LayerModel(*workspace.Current());
    ParticleModelTests::Check(model.Triangles == 8 && model.Parts == 1 && model.Textures.size() == 1,
                              "import geometry/textures");
    float radius = 0;
    const LoadedParticleModel loaded = Loaded(workspace, model);
    // Import scales the mesh so that its farthest vertex lies at distance 1 from the origin; a
    // layer's size then means the same for each model.
    for (const CatalogMeshPart& part : *loaded.Parts)
        for (const CatalogVertex& vertex : *part.Vertices) radius = std::max(radius, vertex.Position.Length());
    ParticleModelTests::Check(std::abs(radius - 1.0f) < 0.0001f, "normalized radius");

    const std::string before = ArticleText(workspace);
    // The fixture has 8 triangles per unit, so 251 gives 2,008, which must be refused, while
    // Budgets imports 250 units, or 2,000 triangles.
    ParticleModelTests::Reject(
        [&] { workspace.ImportParticleModel(ParticleModelTests::Fixture(folder, 251, false), 0); }, "2008 triangles");
    ParticleModelTests::Reject([&] { workspace.ImportParticleModel(ParticleModelTests::Fixture(folder, 1, true), 0); },
                               "animation");
    ParticleModelTests::Check(ArticleText(workspace) == before, "failed import altered draft");

    const std::string layerModel = Text(FirstLayer(*workspace.Current())->Get("model"));
    // Choosing another shape must remove the model descriptor, and undo must bring back the very
    // same one.
    workspace.SetParticleShape(0, CubeShape);
    ParticleModelTests::Check(FirstLayer(*workspace.Current())->Get("model") == nullptr, "shape change left model");
    workspace.Undo();
    ParticleModelTests::Check(Text(FirstLayer(*workspace.Current())->Get("model")) == layerModel, "undo lost model");
    // Steps through the history and back again. The model has to be in place afterwards, because
    // the save and the checks below use it.
    workspace.Undo(true);
    workspace.Undo();

    // Copied, since opening the article again below replaces the current one.
    const std::string id = *workspace.Current()->Id;
    {
        // A second workspace on the same folder opens the article before Save is called, so it can
        // match only if the draft itself was written to disk.
        ArticleWorkspace recovered(workspace.Store().Catalog().DirectoryPath());
        recovered.Open(id);
        ParticleModelTests::Check(ArticleText(recovered) == ArticleText(workspace), "draft recovery");
    }
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    workspace.Open(id);
    const NativeArticle& saved = *workspace.Current();
    ParticleModelTests::Check(!HasCode(saved, "particle-model"), "valid model still missing");

    // Goes through text and back, so the checks see what a reader of the published document would
    // get.
    const NativeArticle published =
        NativeArticle::Parse(Text(NativeCatalogSync::PublicDocument(*saved.Json()).get()));
    // The published article must name the runtime mesh but carry neither the list of originals nor
    // a .glb file.
    const std::vector<std::string> meshes = ParticleModel::References(published);
    const std::vector<std::string> assets = NativeCatalogSync::References(published);
    ParticleModelTests::Check(published.Originals.empty() &&
                                  std::find(meshes.begin(), meshes.end(), model.Mesh.value_or("")) != meshes.end() &&
                                  std::none_of(assets.begin(), assets.end(),
                                               [](const std::string& name) { return name.ends_with(".glb"); }),
                              "public/private resources");

    CatalogEffects effects = ParticleModelTests::Runtime(workspace);
    Spawn(effects, kind);
    const EffectParticle& first = effects.Particles()[0];
    ParticleModelTests::Check(effects.Count() > 0 && first.Shape == EffectParticle::ModelShape && first.Model,
                              "runtime model lookup");
    // Configure sets speed 2, yaw 90 and no spread, so the whole velocity lies along +X: X = 2 and
    // Z = 0.
    ParticleModelTests::Check(std::abs(first.Velocity.X - 2.0f) < 0.001f && std::abs(first.Velocity.Z) < 0.001f &&
                                  first.Rotation == Vector3(),
                              "direction or fixed rotation");
    effects.Step(1.0f);
    // One second is half of the two-second life: size is midway between 0.2 and 0.6, so 0.4, and
    // alpha midway between 0.8 and 0.2, so 0.5.
    ParticleModelTests::Check(std::abs(first.Size - 0.4f) < 0.001f && std::abs(first.Alpha - 0.5f) < 0.001f,
                              "size/alpha interpolation");
    // Three seconds in total, past the life of two.
    effects.Step(2.0f);
    ParticleModelTests::Check(effects.Count() == 0, "expiry");

    workspace.Duplicate();
    ParticleModelTests::Check(Text(FirstLayer(*workspace.Current())->Get("model")) == layerModel, "duplicate lost model");
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
}

// Tests the two limits on model particles separately, first triangles and then count, and
// afterwards the count under continuous emission.
void Budgets(const std::filesystem::path& folder, ArticleWorkspace& workspace)
{
    workspace.Create("explosion");
    workspace.ImportParticleModel(ParticleModelTests::Fixture(folder, 250, false), 0);
    ParticleModelTests::Configure(workspace, 200);
    workspace.Edit(
        [](NativeArticle& article) {
            // The result is two heavy model layers and one primitive layer, so the primitive has
            // to get a share although the models use up their budget.
            JsonPtr copy = FirstLayer(article)->Clone();
            article.Emitters->Push(std::move(copy));
            article.Emitters->Push(ArticleWorkspace::Preset(2));
        },
        true);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    CatalogEffects heavy = ParticleModelTests::Runtime(workspace);
    heavy.Elimination(Vector3());
    // Twelve models of 2,000 triangles make 24,000; a thirteenth would bring the total to 26,000.
    ParticleModelTests::Check(ModelParticles(heavy, true) == 12 && ModelParticles(heavy, false) >= 1 &&
                                  heavy.BudgetLimited(),
                              "triangle budget or mixed primitive starvation");

    const std::filesystem::path small = ParticleModelTests::Fixture(folder, 1, false);
    // With both model layers at 8 triangles, 64 particles need only 512, so the count limit is the
    // one reached.
    workspace.ImportParticleModel(small, 0);
    workspace.ImportParticleModel(small, 1);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    CatalogEffects many = ParticleModelTests::Runtime(workspace);
    many.Elimination(Vector3());
    ParticleModelTests::Check(ModelParticles(many, true) == 64, "model count budget");

    workspace.Create("nitro");
    workspace.ImportParticleModel(small, 0);
    ParticleModelTests::Configure(workspace, 10);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    CatalogEffects stream = ParticleModelTests::Runtime(workspace);
    // Ten seconds at 180 particles a second with a life of two seconds would keep about 360 alive
    // without the limit of 64.
    for (int i = 0; i < 600; ++i) {
        stream.Step(Frame);
        stream.Boost(Vector3(), Quaternion::Identity, 1.0f, Frame);
        ParticleModelTests::Check(stream.Count() <= 64, "streaming unbounded");
    }
    ParticleModelTests::Check(stream.Count() > 0, "streaming stopped");
}

// Reads the model from the article that is current, so it has to run after Budgets, which leaves
// one with an imported model. The changes go into clones and the article stays as it was.
void Descriptors(const ArticleWorkspace& workspace)
{
    const JsonNode* model = FirstLayer(*workspace.Current())->Get("model");
    if (!model) throw InvalidDataError("La capa no tiene modelo");
    const JsonPtr future = model->Clone();
    future->Set("future", true);
    ParticleModelTests::Reject([&] { ParticleModel::Parse(future.get()); }, "unknown descriptor field");
    const JsonPtr traversal = model->Clone();
    traversal->Set("mesh", "../bad.mesh");
    ParticleModelTests::Reject([&] { ParticleModel::Parse(traversal.get()); }, "path traversal");

    JsonPtr legacy = ArticleWorkspace::Preset(2);
    // A layer without these four fields must still validate, and must build an effect that asks
    // for no model.
    for (std::string_view key : {"modelTint", "randomRotation", "directionPitch", "directionYaw"}) legacy->Remove(key);
    ArticleKinds::ValidateFields(legacy.get(), ArticleKinds::EmitterFields());
    const std::array<const JsonNode*, 1> layers{legacy.get()};
    ParticleModelTests::Check(ExpandingEffectTests::Effect(layers).Design().Models().empty(), "legacy requires mesh");
}

} // namespace

void ParticleModelTests::Check(bool condition, std::string_view label) { Checked(condition, label); }

void ParticleModelTests::Reject(const std::function<void()>& action, std::string_view label)
{
    static constexpr SuiteReject<IoError, InvalidDataError> refused{"PARTICLE_MODEL accepted "};
    refused(action, label);
}

// Gives the first layer fixed values, so that the simulation can be compared with exact numbers;
// other layers are left alone. Variation, spread, gravity and drag are 0 because each would move
// the results away from the expected velocity.
void ParticleModelTests::Configure(ArticleWorkspace& workspace, std::int32_t count)
{
    workspace.Edit(
        [count](NativeArticle& article) {
            if (!article.Emitters || !article.Emitters->IsArray() || article.Emitters->Items().empty())
                throw InvalidDataError("El artículo no tiene capas");
            JsonNode& layer = *article.Emitters->Items().front();
            layer.Set("count", count);
            for (const auto& [key, value] :
                 std::array<std::pair<std::string_view, std::int32_t>, 10>{{{"rate", 180}, {"variation", 0}, {"life", 2},
                                                                           {"speed", 2}, {"spread", 0}, {"gravity", 0},
                                                                           {"drag", 0}, {"spin", 0}, {"randomRotation", 0},
                                                                           {"directionYaw", 90}}})
                layer.Set(key, value);
            for (const auto& [key, value] : std::array<std::pair<std::string_view, float>, 4>{
                     {{"size", 0.2f}, {"endSize", 0.6f}, {"opacity", 0.8f}, {"endOpacity", 0.2f}}})
                layer.Set(key, value);
        },
        true);
}

// Composes the default selection with the current article in the place for its kind. The article
// must have an Id and must have been saved, because the catalog is read again from the folder. The
// fixed seed makes runs repeatable.
CatalogEffects ParticleModelTests::Runtime(const ArticleWorkspace& workspace)
{
    const NativeArticle& article = *workspace.Current();
    const GarageCatalog catalog(std::nullopt, workspace.Store().Catalog().DirectoryPath());
    const CatalogData data = catalog.Compose(catalog.Default().With(ArticleKinds::Row(article.Kind), *article.Id));
    return CatalogEffects(EffectDesign(data), 17);
}

void ParticleModelTests::PbrChecks(const std::filesystem::path& folder)
{
    for (std::string_view mode : {"separate", "shared-color", "emissive"}) PbrMode(folder, mode);
}

// The order matters from Sources on: the groups pass one workspace along, and Descriptors uses the
// article that Budgets created last.
void ParticleModelTests::Cpu(const std::filesystem::path& folder)
{
    PbrChecks(folder);
    ArticleWorkspace workspace(folder / "local");
    Sources(folder, workspace);
    for (std::string_view kind : {"nitro", "explosion"}) Layered(folder, workspace, kind);
    Budgets(folder, workspace);
    Descriptors(workspace);
}

} // namespace kitmoor

/*
 * Checks the article editor end to end in one scratch folder, from draft to game catalog. Body
 * takes each kind through Kind, which creates, edits, recovers, compiles and saves an article and
 * passes those with an equipment slot to Discover; the ids map carries the results forward so that
 * the pack can link them. CarSide then tests the references between cars and articles in a
 * workspace of its own below that folder, and Presentation works on the nitro that Kind saved.
 * Later steps rely on what earlier ones left on disk, so the order matters.
 */
#include "editor/checks/ArticleTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/NativeSound.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "framework/math/Quaternion.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/GarageMenu.h"
#include "shared/catalog/GaragePreferences.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/GarageThumbnails.h"
#include "shared/render/MenuInput.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Checked{"ARTICLE_TEST: "};
// An expected refusal: an IoError is the outcome; a normal return fails with the bare label.
constexpr SuiteReject<InvalidOperationError, IoError> Refused{""};

constexpr std::string_view PassLine =
    "ARTICLE_TEST_PASS: nine categories, source preparation, native emitter layers, audio PCM, atomic save/recovery, "
    "undo/redo, duplicate/archive and dependencies, all seven equipment slots + pack, game mesh/effect/audio "
    "consumption and preferences.";

// Slot 0 is the vehicle itself, so equipment slots start at 1.
constexpr int WheelSlot = 1;
constexpr int CannonSlot = 2;

const std::vector<std::uint8_t>& Thumbnail() { return ParticleModelTests::Png(); }

// Compact JSON stands in for equality: comparing two texts covers every field that the article
// serializes.
std::string Text(const NativeArticle& article) { return JsonWriter::Compact(article.Json().get()); }

// A folder that cannot be opened counts as 0, so the before and after comparison in Kind also
// works while no assets folder exists.
std::size_t AssetCount(const std::filesystem::path& folder)
{
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder / "assets", error);
         !error && it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count;
}

bool Holds(const std::vector<NativeArticle>& articles, const std::string& id)
{
    return std::any_of(articles.begin(), articles.end(), [&](const NativeArticle& a) { return a.Id == id; });
}

// Throws instead of returning null, so callers can use the result directly. The reference points
// into the manifest that data holds, so data must outlive it.
const JsonNode& Sounds(const CatalogData& data)
{
    const JsonNode* sounds = data.AudioManifest ? data.AudioManifest->Get("sounds") : nullptr;
    if (!sounds || !sounds->IsObject()) throw InvalidDataError("Manifiesto de audio sin sonidos");
    return *sounds;
}

// Accepts null and non-objects, so a lookup can be passed straight in and a missing sound ends as
// InvalidDataError.
std::string FileOf(const JsonNode* sound)
{
    const JsonNode* file = sound && sound->IsObject() ? sound->Get("file") : nullptr;
    if (!file || !file->IsString()) throw InvalidDataError("Sonido sin archivo");
    return file->GetString();
}

bool AnyParticle(const CatalogEffects& effects, const auto& predicate)
{
    for (int i = 0; i < effects.Count(); ++i)
        if (predicate(effects.Particles()[static_cast<std::size_t>(i)])) return true;
    return false;
}

// The game catalog over the saved articles: the slot lists them, and the composed loadout plays
// their meshes, effects and sounds.
void Discover(const std::filesystem::path& root, const std::string& kind, const std::string& id,
              const NativeArticle& compiled)
{
    // Kind calls this only when the row is not negative, so the row can serve as a slot index.
    const int slot = ArticleKinds::Row(kind);
    // A catalog built here from the folder has to find the article on disk; it shares no object
    // with the workspace that saved it.
    const GarageCatalog catalog(std::nullopt, root);
    ArticleTests::Check(catalog.Contains(slot, id), "game discovery " + kind);
    const CatalogData data = catalog.Compose(catalog.Default().With(slot, id));
    CatalogEffects effects(EffectDesign(data), 17);

    // The manifest names a sound by its use, not by its kind: a wheel's is "skid" and a cannon's
    // is "fire". Kinds outside this map skip the comparison.
    const std::map<std::string, std::string> partSounds = {
        {"wheel", "skid"}, {"cannon", "fire"}, {"tombstone", "tombstone"}};
    if (const auto part = partSounds.find(kind); part != partSounds.end())
        ArticleTests::Check(FileOf(Sounds(data).Get(part->second)) == FileOf(compiled.Entry->Get("sound")),
                            "part sound not consumed");
    if (ArticleKinds::Model(kind)) {
        const std::vector<CatalogMeshPart> parts =
            CatalogMeshReader::Read(data.AssetPath(GarageThumbnails::Mesh(data, slot) + ".mesh"));
        ArticleTests::Check(!parts.empty(), "prepared mesh");
    }
    if (kind == "nitro") {
        // 180 steps of 1/180 s make one second of steady boost.
        constexpr float Frame = 1.0f / 180.0f;
        for (int i = 0; i < 180; ++i) {
            effects.Boost(Vector3(), Quaternion::Identity, 1.0f, Frame);
            effects.Step(Frame);
        }
        ArticleTests::Check(effects.Count() > 0 && effects.Particles()[0].Layered, "native boost");
        // Kind set shape 3 and shading 0.8 on the first emitter, so one matching cube shows that
        // both values survived the save, the compile and the reload. The tolerance absorbs float
        // rounding.
        ArticleTests::Check(AnyParticle(effects,
                                        [](const EffectParticle& p) {
                                            return p.Shape == EffectParticle::Cube &&
                                                   std::abs(p.Shading - 0.8f) < 0.0001f;
                                        }),
                            "cube shading lost on save/compile/reload");
    }
    if (kind == "explosion") {
        effects.Elimination(Vector3());
        ArticleTests::Check(effects.Count() > 0 && effects.Count() <= CatalogEffects::Capacity, "burst");
        // A short step gives the colour time to leave its starting value while particles are still
        // alive.
        effects.Step(0.05f);
        const EffectParticle& first = effects.Particles()[0];
        ArticleTests::Check(effects.Count() > 0 && first.CurrentColor != first.StartColor, "color over life");
        // 600 steps of 1/60 s are ten seconds, after which the whole burst must be gone.
        for (int i = 0; i < 600; ++i) effects.Step(1.0f / 60.0f);
        ArticleTests::Check(effects.Count() == 0, "particles expire");
    }
    // Goes through the whole composed manifest, not just this kind's sound, so a broken path
    // inherited from elsewhere fails too.
    for (const JsonMember& sound : Sounds(data).Members()) {
        std::error_code error;
        ArticleTests::Check(std::filesystem::is_regular_file(data.AudioAssetPath(FileOf(sound.Value.get())), error),
                            "sound path " + kind + " " + sound.Name);
    }
}

// Steps 2.1 to 2.15 for one kind.
void Kind(const std::filesystem::path& root, ArticleWorkspace& workspace, const std::string& kind,
          std::map<std::string, std::string>& ids)
{
    workspace.Create(kind);
    const std::string id = *workspace.Current()->Id;
    ids[kind] = id;
    // Taken before the first edit, as the state that Undo must bring back.
    const std::string created = Text(*workspace.Current());

    workspace.Edit(
        [&](NativeArticle& article) {
            article.Name = "Prueba " + kind;
            article.Description = "Artículo nativo";
            article.Price = 120;
            article.Status = "ready";
        },
        true);
    // A single Undo has to revert all four fields together, hence the full text comparison;
    // Undo(true) then steps forward again.
    workspace.Undo();
    ArticleTests::Check(Text(*workspace.Current()) == created, "undo");
    workspace.Undo(true);
    ArticleTests::Check(workspace.Current()->Name == "Prueba " + kind, "redo");

    if (ArticleKinds::Effect(kind)) {
        workspace.Edit(
            [](NativeArticle& article) {
                article.Emitters->Push(ArticleWorkspace::Preset(1));
                // One channel is stored as a float and the other as an integer, so both number
                // forms go through the save and the reload.
                article.Emitters->At(0)->Set("red", 0.2f);
                article.Emitters->At(0)->Set("blue", std::int32_t{1});
            },
            true);
    }
    if (kind == "nitro") {
        workspace.Edit(
            [](NativeArticle& article) {
                // Discover looks for exactly this pair of values after the reload; change them
                // together.
                article.Emitters->At(0)->Set("shape", std::int32_t{3});
                article.Emitters->At(0)->Set("shading", 0.8f);
            },
            true);
    }
    if (kind == "pack") {
        workspace.Edit(
            [&](NativeArticle& article) {
                // ids holds the kinds handled so far, so the pack must come after the equipment
                // kinds in ArticleKinds::Kinds, or the slot check in Body finds slots it did not
                // fill. Kinds without a slot are left out.
                for (const auto& [linked, linkedId] : ids)
                    if (ArticleKinds::Row(linked) >= 0) article.Links->Set(linked, linkedId);
            },
            true);
    }

    // A second workspace on the same folder has to pick up the unsaved draft, while the store's
    // Load(false) must not list it. It stays open on that draft for the stale write at the end.
    ArticleWorkspace second(root);
    second.Open(id);
    ArticleTests::Check(second.Dirty() && second.Current()->Name == workspace.Current()->Name, "recovery");
    ArticleTests::Check(!Holds(workspace.Store().Load(false), id), "draft exposed");

    // Compile(false) is the preview and must leave the assets folder as it was. Compile(true) has
    // to produce the sound file, which is read back and validated before the article itself is
    // saved.
    const std::size_t before = AssetCount(root);
    workspace.Compile(false);
    ArticleTests::Check(AssetCount(root) == before, "preview wrote assets");

    const NativeArticle compiled = workspace.Compile(true);
    const std::string file = LocalCatalogStore::AssetName(FileOf(compiled.Entry->Get("sound")));
    NativeSound::Validate(Files::ReadAllBytes(root / "assets" / file));
    workspace.Save(compiled, Thumbnail());
    ArticleTests::Check(!workspace.Dirty() && workspace.Current()->Version == 1, "save");

    if (ArticleKinds::Row(kind) >= 0) Discover(root, kind, id, compiled);

    // second still holds the draft from before the save above, so letting it save would overwrite
    // version 1 with older work.
    Refused([&] { second.Save(second.Compile(true), Thumbnail()); }, "stale write accepted");
}

// Steps 9 to 25: the car side of the dependency rules.
void CarSide(const std::filesystem::path& root)
{
    EditorWorkspace cars(root / "vehicle-workspace", true);
    // Opened on the cars' own store folder, so that cars and articles can refer to each other.
    ArticleWorkspace articles(cars.LocalStore().DirectoryPath());
    articles.Create("wheel");
    articles.Save(articles.Compile(true), Thumbnail());
    const std::string wheel = *articles.Current()->Id;

    // cars was built before the wheel was saved, so its catalog has to be refreshed before the
    // wheel can be picked.
    cars.RefreshCatalog();
    const std::string car = cars.DuplicateVehicle();
    const LocalVehicle* local = cars.Catalog().LocalVehicleOf(car);
    if (!local) throw InvalidOperationError("ARTICLE_TEST: duplicated car not in the catalog");
    // Acquisition, commerce and body offer are passed back unchanged, so only the other fields are
    // edited.
    cars.Metadata("Auto propio", "Datos comerciales", std::string("epico"), std::string("ready"), 1800,
                  local->Acquisition, local->Commerce, local->DefaultBodyOffer);

    // One round through the wheel category at most.
    const std::size_t wheels = cars.Catalog().Count(WheelSlot);
    for (std::size_t i = 0; i <= wheels && cars.Selection().At(WheelSlot) != wheel; ++i) cars.CycleEquipment(WheelSlot);
    ArticleTests::Check(cars.Selection().At(WheelSlot) == wheel, "new wheel not in wheel category");

    ArticleTests::Check(cars.Save(std::span<const std::uint8_t>(Thumbnail())), "vehicle save");
    const GarageSelection saved = cars.Selection();

    // Switching to the default car and back must bring back the equipment saved with this one, not
    // the default car's.
    const GarageSelection defaults = cars.Catalog().Default();
    cars.Select(defaults.At(0));
    cars.Select(car);
    ArticleTests::Check(cars.Selection() == saved, "reselect vehicle equipment");

    const std::vector<LocalVehicle> stored = cars.LocalStore().Load(false);
    ArticleTests::Check(stored.size() == 1 && stored[0].Rarity == "epico" && stored[0].Status == "ready" &&
                            stored[0].Price == 1800,
                        "vehicle metadata roundtrip");

    // a to d are copies in memory and are not stored. a carries an imported profile without a
    // review, so its equipment must be pending; b adds the review, c then changes the wheel, and d
    // puts an article in the wrong slot.
    LocalVehicle a = stored[0];
    a.Migration = std::shared_ptr<const JsonNode>(JsonReader::Parse(R"({"sourceProfile":{"game":{}}})"));
    a.Acquisition = "spyres";
    ArticleTests::Check(CatalogReadiness::InferredSlots(a).size() == 7 && CatalogReadiness::EquipmentPending(a),
                        "inferred equipment silently approved");
    LocalVehicle b = a;
    // The stamp is computed from a, whose equipment b shares, so it has to match. c keeps this
    // stamp but wears another wheel, which must make the review stale.
    b.EquipmentReview = CatalogReadiness::EquipmentStamp(a);
    ArticleTests::Check(!CatalogReadiness::EquipmentPending(b), "equipment review not accepted");
    LocalVehicle c = b;
    c.Calibration.Reference = saved.With(WheelSlot, defaults.At(WheelSlot));
    ArticleTests::Check(CatalogReadiness::EquipmentPending(c), "changed equipment kept old review");
    ArticleTests::Check(LocalVehicle::Parse(JsonWriter::Compact(c.Json().get())).Acquisition == "spyres",
                        "acquisition roundtrip");
    LocalVehicle d = stored[0];
    // Puts the wheel's id in the cannon slot. The check searches the issue text for the Spanish
    // slot name, so rewording that message breaks it.
    d.Calibration.Reference = saved.With(CannonSlot, wheel);
    const std::vector<NativeArticle> saveds = articles.Store().Load(false);
    const std::vector<std::string> issues = CatalogReadiness::Issues(std::span<const LocalVehicle>(&d, 1), saveds);
    ArticleTests::Check(std::any_of(issues.begin(), issues.end(),
                                    [](const std::string& issue) { return issue.find("CAÑÓN") != std::string::npos; }),
                        "wrong category accepted");

    GarageMenu menu(cars.Catalog(), true);
    menu.Open(saved);
    menu.ChooseVehicle(defaults.At(0));
    menu.ChooseVehicle(car);
    ArticleTests::Check(menu.Current == saved, "personalization lost when switching cars");

    // The same car with the default wheel, so it differs from the factory loadout in one slot.
    // Restoring must change only Current and leave Opening at the personal loadout.
    const GarageSelection personal = saved.With(WheelSlot, defaults.At(WheelSlot));
    menu.Open(personal);
    menu.RestoreFactoryEquipment();
    ArticleTests::Check(menu.Current == saved && menu.Opening() == personal,
                        "factory restore changed equipped state before Apply");
    // Cancelling drops the restored loadout, so opening the menu on personal again must show
    // personal, not the factory set.
    MenuInput cancel;
    cancel.CancelPressed = true;
    menu.Update(cancel);
    menu.Open(personal);
    ArticleTests::Check(menu.Current == personal, "cancel persisted factory reset");

    const std::filesystem::path preferences = root / "personalizations.json";
    GaragePreferences::Save(personal, preferences);
    // The second save goes to the same file for a different car and must not displace the first.
    // The default car is matched by its vehicle slot alone.
    GaragePreferences::Save(defaults, preferences);
    const std::vector<GarageSelection> remembered = GaragePreferences::Personalizations(cars.Catalog(), preferences);
    const bool personalKept = std::find(remembered.begin(), remembered.end(), personal) != remembered.end();
    const bool defaultKept = std::any_of(remembered.begin(), remembered.end(),
                                         [&](const GarageSelection& s) { return s.At(0) == defaults.At(0); });
    ArticleTests::Check(personalKept && defaultKept, "per-car preferences did not survive save/reload");

    // The saved car still wears this wheel, so the store must refuse to delete it.
    Refused([&] { articles.Store().Delete(wheel); }, "vehicle reference delete accepted");

    articles.Create("pack");
    articles.Edit([&](NativeArticle& pack) { pack.Links->Set("vehicle", car); }, true);
    articles.Save(articles.Compile(true), Thumbnail());
    Refused([&] { cars.ArchiveVehicle(); }, "pack vehicle delete accepted");

    // The references are released from the outside in: the pack that links the car goes first,
    // then the car that wears the wheel, and the wheel last.
    articles.Delete();
    cars.ArchiveVehicle();
    std::error_code error;
    ArticleTests::Check(
        !cars.Catalog().Contains(0, car) &&
            std::filesystem::is_regular_file(cars.LocalStore().DirectoryPath() / "trash" / (car + ".json"), error),
        "vehicle archive");
    // The same call was refused above; with the car archived it has to go through.
    articles.Store().Delete(wheel);
}

void Presentation(const std::filesystem::path& root)
{
    std::vector<NativeArticle> saved = ArticleStore(LocalCatalogStore(root)).Load(false);
    const auto nitro =
        std::find_if(saved.begin(), saved.end(), [](const NativeArticle& a) { return a.Kind == "nitro"; });
    if (nitro == saved.end()) throw InvalidOperationError("ARTICLE_TEST: no saved nitro");
    NativeArticle& article = *nitro;
    // The flag alone must make the effect pending. A stamp of the present content clears it, and
    // changing an emitter's size afterwards must make that stamp stale. The article is a loaded
    // copy and none of this is saved.
    article.Migration = JsonReader::Parse(R"({"effectsNeedVisualReview":true})");
    ArticleTests::Check(CatalogReadiness::PresentationPending(article), "effect implicitly approved");
    article.PresentationReview = CatalogReadiness::Stamp(CatalogReadiness::PresentationContent(article).get());
    ArticleTests::Check(!CatalogReadiness::PresentationPending(article), "effect approval failed");
    article.Emitters->At(0)->Set("size", 0.09f);
    ArticleTests::Check(CatalogReadiness::PresentationPending(article), "effect edit did not invalidate approval");

    const JsonPtr legacy = JsonReader::Parse(R"({"economy":{"purchasable":false}})");
    ArticleTests::Check(CatalogReadiness::Mode("auto", 250, legacy.get()) == "reward",
                        "non-purchasable legacy item offered for sale");
}

int Body()
{
    const SuiteFolder folder("vokra-articles-test-", SuiteFolder::Creation::PathOnly);
    const std::filesystem::path root = folder.Path();
    ArticleWorkspace workspace(root);
    std::map<std::string, std::string> ids;
    // Runs in the order of ArticleKinds::Kinds, on one workspace and one folder, so each kind
    // meets the articles saved before it.
    for (std::string_view kind : ArticleKinds::Kinds) Kind(root, workspace, std::string(kind), ids);

    const GarageCatalog catalog(std::nullopt, root);
    const std::vector<const NativeArticle*> packs = catalog.Packs();
    // Kind ran once per kind, so there must be exactly one pack; the check also guards the
    // packs[0] below.
    if (packs.size() != 1)
        throw InvalidOperationError("ARTICLE_TEST: expected one pack, found " + std::to_string(packs.size()));
    const GarageSelection loadout = catalog.ApplyPack(catalog.Default(), *packs[0]);
    bool allArticles = true;
    // Each of the seven equipment slots must hold a locally made article; a default item left in
    // one of them fails the check.
    for (int slot = 1; slot <= 7; ++slot) allArticles = allArticles && loadout.At(slot).starts_with("article-");
    ArticleTests::Check(allArticles, "pack loadout");
    ArticleTests::Check(EffectDesign(catalog.Compose(loadout)).Nitro()->Get("nativeLayers") != nullptr,
                        "combined effects");

    const std::filesystem::path preferences = root / "prefs.json";
    GaragePreferences::Save(loadout, preferences);
    ArticleTests::Check(GaragePreferences::Load(catalog, preferences) == loadout, "extended equipment persistence");

    workspace.Open(ids.at("sound"));
    // A copy needs an id of its own and starts at version 0, because it has not been saved yet.
    workspace.Duplicate();
    const std::string duplicate = *workspace.Current()->Id;
    ArticleTests::Check(duplicate != ids.at("sound") && workspace.Current()->Version == 0, "duplicate identity");
    workspace.Delete();
    // Asks with true because Load(false) leaves out unsaved drafts, as Kind checks, and would
    // prove nothing here.
    ArticleTests::Check(!Holds(workspace.Store().Load(true), duplicate), "archive draft");
    // The saved pack still links this wheel, so the store must refuse.
    Refused([&] { workspace.Store().Delete(ids.at("wheel")); }, "dependency delete accepted");

    CarSide(root);
    Presentation(root);

    // 44 zero bytes are as long as a WAV header but lack the RIFF tag, so the refusal must come
    // from the content. This one expects InvalidDataError, hence its own reject helper instead of
    // Refused.
    const std::vector<std::uint8_t> silence(44, 0);
    SuiteReject<InvalidOperationError, InvalidDataError>{""}([&] { NativeSound::Validate(silence); },
                                                             "bad WAV accepted");

    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace

void ArticleTests::Check(bool condition, std::string_view label) { Checked(condition, label); }

int ArticleTests::Run() { return SuiteRun::Catching(Body); }

} // namespace kitmoor

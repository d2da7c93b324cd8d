/*
 * Converts a prepared legacy release into a new local catalog workspace, all or nothing. Import
 * checks the prepared files against their recorded hash, converts the items into a staging folder
 * beside the destination, verifies the result there and only then renames it into place. A
 * destination that already holds the same release is verified again and left as it is; any other
 * existing destination is refused. Verify reads everything back from disk, so it serves both
 * paths.
 */
#include "editor/commands/LegacyCatalogMigration.h"

#include "editor/article/NativeSound.h"
#include "editor/checks/SuiteRun.h"
#include "editor/commands/LegacyItemConversion.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Guid.h"
#include "support/Json.h"

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>

namespace kitmoor {

namespace {

constexpr std::string_view DestinationExists = "El destino ya existe. Usá una carpeta nueva para conservar las ediciones.";
constexpr int EffectSeed = 17;
constexpr int BoostSteps = 60;
constexpr float BoostStep = 1.0f / 60.0f;

// Guards beforeMove, which one thread may set while another is importing.
std::mutex hookMutex;
LegacyCatalogMigration::BeforeMoveHook beforeMove;

void BeforeMove(const std::filesystem::path& destination)
{
    // The hook is copied under the lock and called after its release, so a hook that sets or
    // clears the hook itself does not deadlock.
    LegacyCatalogMigration::BeforeMoveHook hook;
    {
        const std::lock_guard lock(hookMutex);
        hook = beforeMove;
    }
    if (hook) hook(destination);
}

// Absolute and without a trailing separator, so "<folder>.staging-…" lands beside the folder, not in it.
std::filesystem::path Absolute(const std::filesystem::path& path)
{
    std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
    while (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
    return full;
}

// Looks at the path itself without following links, so a dangling symbolic link counts as existing
// and the destination is not treated as free.
bool Exists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

JsonPtr ReadJson(const std::filesystem::path& path) { return JsonReader::Parse(Files::ReadAllText(path)); }

// "ab12.png" gives "ab12". Without a dot rfind returns npos, which min cuts down to the length, so
// the whole name comes back.
std::string_view Stem(std::string_view name) { return name.substr(0, std::min(name.rfind('.'), name.size())); }

// Removes the staging folder with everything in it however the migration ends.
class StagingFolder {
public:
    explicit StagingFolder(std::filesystem::path path) : path_(std::move(path))
    {
        std::filesystem::create_directories(path_.parent_path());
        // create_directory returns false for a folder that is already there. Throwing from the
        // constructor means the destructor never runs, so a folder this object did not make is not
        // deleted.
        if (!std::filesystem::create_directory(path_)) throw IoError("La carpeta temporal ya existe: " + path_.string());
    }
    // After a successful move nothing is left at the path and this removes nothing. The error code
    // overload keeps a failed removal from throwing out of a destructor.
    ~StagingFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A plain rename would replace an empty folder made at the destination since it was checked.
void MoveIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& destination)
{
    // RENAME_NOREPLACE makes the check and the move one atomic step in the kernel, so nothing can
    // appear at the destination between the two.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) return;
    // Saved at once, because building the exceptions below may change errno.
    const int error = errno;
    if (error == EEXIST || error == ENOTEMPTY) throw IoError(std::string(DestinationExists));
    throw std::filesystem::filesystem_error("rename", staging, destination, std::error_code(error, std::generic_category()));
}

std::size_t FilesIn(const std::filesystem::path& folder)
{
    if (!std::filesystem::is_directory(folder)) return 0;
    return Files::ListDirectory(folder, ListKind::FilesOnly).size();
}

// The returned reference points into the entry's own JSON, so the entry must outlive its use.
const std::string& EntryFile(const JsonNode* entry, std::string_view member)
{
    const JsonNode* node = entry && entry->IsObject() ? entry->Get(member) : nullptr;
    return DocumentFields::RequiredString(DocumentFields::RequireObject(node, member), "file");
}

// Proves that a car can be put together from the migrated catalog: its reference must name a known
// vehicle in slot 0 and known equipment in slots 1 to 7, and the meshes, textures and sounds of
// the composed result must be readable.
void VerifyCar(const LocalVehicle& car, const GarageCatalog& catalog)
{
    const auto notMigrated = [] { return InvalidDataError("Equipamiento no migrado"); };
    const std::optional<GarageSelection>& reference = car.Calibration.Reference;
    if (!reference || !catalog.Contains(0, reference->Vehicle)) throw notMigrated();
    for (int slot = 1; slot < 8; ++slot)
        if (!catalog.Contains(slot, reference->At(slot))) throw notMigrated();

    const CatalogData data = catalog.Compose(*reference);
    const EffectDesign design(data);
    for (std::string_view mesh : {"body.mesh", "wheel.mesh", "cannon.mesh", "tombstone.mesh", "projectile.mesh"}) {
        for (const CatalogMeshPart& part : CatalogMeshReader::Read(data.AssetPath(mesh))) {
            // A part without a texture name has no file to look for.
            if (part.Texture.empty()) continue;
            std::error_code error;
            if (!std::filesystem::is_regular_file(data.AssetPath(part.Texture), error))
                throw InvalidDataError("Textura ausente");
        }
    }
    // Sounds are optional here: a missing manifest or an entry without a file name is passed over,
    // but a file that is named has to be a valid sound.
    const JsonNode* sounds = data.AudioManifest ? data.AudioManifest->Get("sounds") : nullptr;
    if (sounds && sounds->IsObject())
        for (const JsonMember& sound : sounds->Members()) {
            const JsonNode* file = sound.Value && sound.Value->IsObject() ? sound.Value->Get("file") : nullptr;
            if (!file || !file->IsString()) continue;
            NativeSound::Validate(Files::ReadAllBytes(data.AudioAssetPath(file->GetString())));
        }
}

void VerifyArticle(const NativeArticle& article, const LocalCatalogStore& store, const GarageCatalog& catalog,
                   const GarageSelection& reference)
{
    const std::string name = article.Name.value_or("");
    // Covers the originals kept with the article as well as the assets it refers to.
    std::vector<std::string> names = NativeCatalogSync::References(article);
    names.insert(names.end(), article.Originals.begin(), article.Originals.end());
    for (const std::string& asset : names) {
        bool present = false;
        try {
            std::error_code error;
            // A name the store rejects with InvalidDataError counts as absent, so the message
            // names the article concerned.
            present = std::filesystem::is_regular_file(store.Asset(asset), error);
        } catch (const InvalidDataError&) {
        }
        if (!present) throw InvalidDataError("Recurso ausente: " + name);
    }

    const JsonNode* entry = article.Entry.get();
    if (article.Mesh) {
        const std::string& mesh = DocumentFields::RequiredString(DocumentFields::RequireObject(entry, "entry"), "mesh");
        // It is not enough that a texture exists in the store: the article must list it among its
        // own textures, or the mesh would depend on a file the article does not declare.
        for (const CatalogMeshPart& part : CatalogMeshReader::Read(store.Asset(mesh)))
            if (!part.Texture.empty() &&
                std::find(article.Textures.begin(), article.Textures.end(), part.Texture) == article.Textures.end())
                throw InvalidDataError("Textura de artículo no incluida");
    }
    NativeSound::Validate(Files::ReadAllBytes(store.Asset(EntryFile(entry, "sound"))));

    const int slot = ArticleKinds::Row(article.Kind);
    // Puts the article in the slot of its kind and keeps the reference car's choices in the
    // others, so it is tried out within a complete selection.
    const CatalogData data = catalog.Compose(reference.With(slot, article.Id.value_or("")));
    // The fixed seed makes the effect the same on each run, so the emptiness check below cannot
    // pass one time and fail the next.
    CatalogEffects effects(EffectDesign(data), EffectSeed);
    if (article.Kind == "explosion") {
        effects.Elimination(Vector3());
    } else if (article.Kind == "nitro") {
        // A boost is fed step by step: 60 steps of 1/60 make up one simulated second. An explosion
        // needs just the one call above.
        for (int step = 0; step < BoostSteps; ++step) effects.Boost(Vector3(), Quaternion::Identity, 1.0f, BoostStep);
    } else {
        return;
    }
    if (effects.Count() == 0) throw InvalidDataError("Efecto vacío: " + name);
}

} // namespace

// An empty hook turns the call off again.
void LegacyCatalogMigration::SetBeforeMoveHookForTesting(BeforeMoveHook hook)
{
    const std::lock_guard lock(hookMutex);
    beforeMove = std::move(hook);
}

// The message is joined into one string before it is written, and even a thrown value that is no
// std::exception ends in status 1 and not in termination.
int LegacyCatalogMigration::Run(const std::filesystem::path& prepared, const std::filesystem::path& workspace)
{
    try {
        Import(prepared, workspace);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "MIGRATION_ERROR: " + SuiteRun::ErrorText(error) + "\n" << std::flush;
    } catch (...) {
        std::cerr << "MIGRATION_ERROR: Exception: unknown failure\n" << std::flush;
    }
    return 1;
}

void LegacyCatalogMigration::Import(const std::filesystem::path& preparedFolder, const std::filesystem::path& workspace)
{
    const std::filesystem::path prepared = Absolute(preparedFolder);
    const std::filesystem::path destination = Absolute(workspace);

    const JsonPtr document = ReadJson(prepared / "prepared.json");
    const JsonNode& root = DocumentFields::RequireObject(document.get(), "prepared.json");
    const std::string& sourceHash = DocumentFields::RequiredString(root, "sourceHash");
    // The hash recorded at preparation must still match the snapshot; otherwise the prepared files
    // may belong to different source data.
    if (LocalCatalogStore::Hash(Files::ReadAllBytes(prepared / "source-release.json")) != sourceHash)
        throw InvalidDataError("El snapshot cambió después de preparar los archivos");
    const std::int32_t release = DocumentFields::RequiredInt32(root, "release");
    const JsonNode* list = root.Get("items");
    if (!list || !list->IsArray()) DocumentFields::Refuse("items");
    // items, like root and sourceHash, refers into document, which therefore has to live until the
    // import ends.
    const JsonNode& items = *list;
    const LegacyItems legacy(items);

    // Running the import again is harmless: a report with the same source hash leads to a
    // verification and a normal return. A folder without a report, even an empty one, or with
    // another hash is refused so that its content survives.
    if (Exists(destination)) {
        const std::filesystem::path reportPath = destination / ReportFile;
        if (Exists(reportPath)) {
            const JsonPtr report = ReadJson(reportPath);
            const JsonNode* recorded = report && report->IsObject() ? report->Get("sourceHash") : nullptr;
            if (recorded && recorded->IsString() && recorded->GetString() == sourceHash) {
                Verify(destination);
                std::cout << UnchangedLine << std::endl;
                return;
            }
        }
        throw IoError(std::string(DestinationExists));
    }

    // Being a sibling of the destination also matters for the final rename, which cannot cross
    // file systems. The random part keeps two imports from sharing a folder.
    const StagingFolder staging(destination.string() + ".staging-" + Guid::NewGuid().ToString("N"));
    const LocalCatalogStore catalog(staging.Path() / "catalog");

    const GarageCatalog shipped;
    const JsonPtr garage = ReadJson(shipped.GarageFolder() / "garage.json");
    const JsonNode* shippedRelease = garage && garage->IsObject() ? garage->Get("release") : nullptr;
    const std::optional<std::int64_t> shippedNumber =
        shippedRelease && shippedRelease->IsNumber() ? shippedRelease->TryGetInt64() : std::nullopt;
    // An absent or non-integer release leaves the optional empty, which differs from any number,
    // so it is refused like a wrong one.
    if (shippedNumber != release) throw InvalidDataError("La geometría incluida corresponde a otra publicación");

    LegacyItemConversion conversion(legacy, prepared, shipped, catalog, release);
    JsonPtr reported = JsonNode::Array();
    for (const JsonPtr& item : items.Items()) reported->Push(conversion.Convert(*item));
    // Read before the array is moved into the report; afterwards reported no longer holds it.
    const std::size_t count = reported->Count();

    JsonPtr report = JsonNode::Object();
    report->Set("sourceHash", sourceHash);
    report->Set("release", release);
    report->Set("items", std::move(reported));
    report->Set("effectsNeedingVisualReview", std::int32_t{EffectsNeedingVisualReview});
    report->Set("originalFiles", static_cast<std::int64_t>(FilesIn(prepared / "originals")));
    // Written into staging before the move, so a workspace in place already has the hash that a
    // later run looks for.
    Files::WriteAllText(staging.Path() / ReportFile, JsonWriter::Indented(report.get()));

    // Verification comes before the move, so a catalog that fails it never reaches the
    // destination; the staging folder is removed as the exception leaves.
    Verify(staging.Path());
    // The last moment before the move, where a test can create the destination after it was found
    // free.
    BeforeMove(destination);
    MoveIntoPlace(staging.Path(), destination);
    std::cout << "MIGRATION_IMPORTED: " << count << " items; destination=" << destination.string() << std::endl;
}

void LegacyCatalogMigration::Verify(const std::filesystem::path& workspace)
{
    const LocalCatalogStore store(workspace / "catalog");
    const std::vector<LocalVehicle> cars = store.Load(false);
    const std::vector<NativeArticle> articles = ArticleStore(store).Load(false);
    // The counts must match exactly, so a lost item and an extra one are both refused.
    if (cars.size() != ExpectedVehicles || articles.size() != ExpectedArticles)
        throw InvalidDataError("El catálogo migrado está incompleto");

    // Goes through the files in the folder, not the references, so an asset that no item mentions
    // is hashed too.
    for (const std::filesystem::path& file : Files::ListDirectory(workspace / "catalog" / "assets", ListKind::FilesOnly)) {
        const std::string name = file.filename().string();
        if (LocalCatalogStore::Hash(Files::ReadAllBytes(file)) != Stem(name)) throw InvalidDataError("Recurso corrupto");
    }

    const GarageCatalog catalog(std::nullopt, store.DirectoryPath());
    // Counts what the garage offers in each slot once the store is joined in. An item that shows
    // up twice raises its slot's total and is caught here, even when the store's own counts are
    // right.
    for (int slot = 0; slot < 8; ++slot)
        if (catalog.Count(slot) != ExpectedItems[slot]) throw InvalidDataError("Duplicados en el Garage migrado");

    for (const LocalVehicle& car : cars) VerifyCar(car, catalog);
    // All articles are tried on the equipment of the first car, so a result does not depend on
    // which car an article might go with.
    const GarageSelection reference = cars.front().Calibration.Reference.value_or(GarageSelection{});
    for (const NativeArticle& article : articles) VerifyArticle(article, store, catalog, reference);

    // Printed during an import too, before the move, so it says that the content passed and not
    // that it is in place.
    std::cout << ValidatedLine << std::endl;
}

} // namespace kitmoor

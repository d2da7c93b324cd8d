/*
 * Opens a drive in the salon with the article being edited, taken from its unsaved draft.
 * TryArticleDrive checks that an article exists and the cloud is idle, and for a sound first asks
 * in which role to hear it. BeginArticleDrive then commits an open field, compiles the draft,
 * feeds it into a separate catalog, the selection or an audio hook, and builds the loadout and
 * scene from them. That work runs inside Refusal, so an error becomes a message and the earlier
 * loadout returns.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/Refusal.h"
#include "editor/vehicle/DriveState.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

// The sounds that play as loops in the game; every other role plays once.
bool Looped(std::string_view role) { return role == "engine" || role == "skid" || role == "nitro"; }

} // namespace

void CatalogEditorGame::TryArticleDrive()
{
    const ArticleWorkspace* articles = OpenArticleModel();
    if (articles == nullptr || !articles->Current()) return;
    if (const EditorCloud* cloud = Cloud(); cloud != nullptr && cloud->Busy()) return;
    if (articles->Current()->Kind != "sound") return BeginArticleDrive(0);
    std::vector<UiChoice> rows;
    // The rows follow the order of SoundRoles, so the chosen row number serves directly as the
    // role index in BeginArticleDrive.
    for (const DriveState::SoundRole& role : DriveState::SoundRoles) rows.push_back({std::string(role.Label), ""});
    context_.choiceDialog.Open("PROBAR SONIDO EN EL SALÓN",
                               "Elegí dónde escucharlo junto a los demás sonidos del auto. No cambia sus vínculos.",
                               rows, -1, [this](int row) { BeginArticleDrive(row); });
}

void CatalogEditorGame::BeginArticleDrive(int role)
{
    EditorContext& c = context_;
    DriveState& d = *drive_;
    // An open field is committed first, so that the drive compiles the value just typed and not
    // the one before it.
    if (modes_.articleField >= 0) {
        CommitArticleInput();
        // A refused value keeps the field open with its reason.
        if (modes_.articleField >= 0) return;
    }
    // Copied here because the emplace below replaces the old loadout while later steps, such as
    // RebuildDrive, can still throw.
    std::optional<DriveLoadout> previous = d.Loadout;
    const std::optional<std::string> refusal = Refusal([&] {
        EndArticleDrags();
        ArticleWorkspace& articles = ArticleModel();
        const NativeArticle compiled = articles.Compile(true);
        const EditorWorkspace& cars = *c.carModel;
        const LocalCatalogStore& store = cars.LocalStore();

        // The drive's own catalog: the workspace's stays as it is.
        auto catalog = std::make_shared<GarageCatalog>(cars.Catalog().GarageFolder());
        for (const LocalVehicle& vehicle : store.Load(true)) catalog->Register(vehicle, store);
        GarageSelection selection = cars.Selection();
        DriveLoadout::ComposeHook hook;
        const std::string kind = compiled.Kind.value_or("");
        std::string roleLabel;
        // Row is negative for a kind without a catalog row. Packs and sounds are then handled by
        // name, and another kind drives with the selection unchanged.
        if (const int row = ArticleKinds::Row(kind); row >= 0) {
            catalog->RegisterArticle(compiled, store);
            selection = selection.With(row, compiled.Id.value_or(""));
        } else if (kind == "pack") {
            selection = catalog->ApplyPack(selection, compiled);
        } else if (kind == "sound") {
            const DriveState::SoundRole& heard = DriveState::SoundRoles.at(static_cast<std::size_t>(role));
            const std::string roleKey(heard.Key);
            roleLabel = " · " + std::string(heard.Label);
            const JsonNode* entry = compiled.Entry ? compiled.Entry->Get("sound") : nullptr;
            const JsonNode* file = entry ? entry->Get("file") : nullptr;
            if (file == nullptr || !file->IsString())
                throw InvalidDataError("El sonido no tiene un archivo preparado.");
            const std::filesystem::path asset = store.Asset(file->GetString());
            // Working on a clone leaves the compiled entry as it is. The role decides the loop
            // value, whatever the entry held: tried as "skid" the sound loops.
            std::shared_ptr<const JsonNode> sound = [&] {
                JsonPtr copy = entry->Clone();
                copy->Set("file", asset.string());
                copy->Set("loop", Looped(roleKey));
                return std::shared_ptr<const JsonNode>(std::move(copy));
            }();
            // Captures by value because the hook is moved into the loadout and outlives this
            // scope. The manifest is cloned, changed and swapped in, so other roles keep their
            // sounds; a missing manifest or "sounds" object starts empty.
            hook = [sound, roleKey, asset](CatalogData& data) {
                JsonPtr manifest = data.AudioManifest ? data.AudioManifest->Clone() : JsonNode::Object();
                if (manifest->Get("sounds") == nullptr) manifest->Set("sounds", JsonNode::Object());
                manifest->Get("sounds")->Set(roleKey, sound->Clone());
                data.AudioManifest = std::move(manifest);
                // The audio resolves only bare names of its own folder, or paths the data names.
                data.AssetPaths.insert_or_assign(asset.string(), asset);
            };
        }
        d.Loadout.emplace(cars, std::move(hook), catalog, selection, cars.Document().Current());
        RebuildDrive(selection);

        if (d.Thumbnails) d.Thumbnails->Dispose();
        d.Thumbnails = std::make_unique<GarageThumbnails>(GraphicsDevice(), *catalog, *c.primitives, true);
        d.PickerSlot = -1;
        d.PickerNotice.clear();
        d.Engaged = false;
        d.Caption = "Sesión desde el borrador: " + compiled.Name.value_or("") + roleLabel + " · sin guardar ni publicar";
        StopArticleAudio();
        d.FromArticle = true;
        SuspendArticleStudio();
        // Set after the drive is built, so an error in those steps leaves the mode as it was.
        modes_.driveActive = true;
        IsMouseVisible(true);
    });
    if (!refusal) return;
    d.Loadout = std::move(previous);
    ShowArticleError("No se pudo abrir el salón: " + *refusal);
}

} // namespace kitmoor

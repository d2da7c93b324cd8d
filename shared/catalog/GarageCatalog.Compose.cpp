/*
 * Builds the complete data of one garage selection from the catalog's entries. Compose copies the
 * car's manifest and effects and the shared audio, writes the chosen parts into the copies, and
 * collects asset names and file paths in two maps. ComposeArticles then adds the files of custom
 * articles, the effect items and the engine. Only after that are the documents and maps moved into
 * a CatalogData, on which the local calibration and the paints are applied. A required member that
 * is missing or of the wrong kind stops the whole composition with an InvalidDataError.
 */
#include "shared/catalog/GarageCatalog.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativePaint.h"
#include "shared/catalog/ParticleModel.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"

#include <algorithm>

namespace kitmoor {

namespace {

[[noreturn]] void Missing(std::string_view member)
{
    // Also raised for a member of the wrong kind or a number that does not fit, so the message
    // names the member but not the cause.
    throw InvalidDataError("Garage composition needs \"" + std::string(member) + "\"");
}

const JsonNode& Required(const JsonNode& object, std::string_view name, JsonKind kind)
{
    const JsonNode* node = object.IsObject() ? object.Get(name) : nullptr;
    if (!node || node->Kind() != kind) Missing(name);
    return *node;
}

JsonNode& Required(JsonNode& object, std::string_view name, JsonKind kind)
{
    // The caller's object is not const, so the cast only removes the const added to share the
    // lookup above.
    return const_cast<JsonNode&>(Required(static_cast<const JsonNode&>(object), name, kind));
}

std::int64_t RequiredInteger(const JsonNode* object, std::string_view name)
{
    const JsonNode* node = object && object->IsObject() ? object->Get(name) : nullptr;
    const std::optional<std::int64_t> value = node && node->IsNumber() ? node->TryGetInt64() : std::nullopt;
    if (!value) Missing(name);
    return *value;
}

std::int32_t Version(const JsonNode& entry)
{
    const JsonNode* node = entry.Get("version");
    const std::optional<std::int32_t> value = node && node->IsNumber() ? node->TryGetInt32() : std::nullopt;
    if (!value) Missing("version");
    return *value;
}

const std::string& RequiredString(const JsonNode& object, std::string_view name)
{
    return Required(object, name, JsonKind::String).GetString();
}

// The string member, none when absent or of another kind.
std::optional<std::string> OptionalString(const JsonNode* object, std::string_view name)
{
    const JsonNode* node = object && object->IsObject() ? object->Get(name) : nullptr;
    if (!node || !node->IsString()) return std::nullopt;
    return node->GetString();
}

std::filesystem::path StoreAsset(const LocalCatalogStore& store, std::string_view name)
{
    return store.DirectoryPath() / "assets" / LocalCatalogStore::AssetName(name);
}

void CopyStrings(const JsonNode& object, CatalogData::AssetMap& assets)
{
    for (const JsonMember& member : object.Members()) {
        if (!member.Value || !member.Value->IsString()) Missing(member.Name);
        // A later call replaces keys of an earlier one. Compose relies on this to lay a wheel's
        // fitted assets over the car's own.
        assets.insert_or_assign(member.Name, member.Value->GetString());
    }
}

// Replaces scale[0] of a wheel mount, keeping the other elements.
void SetScaleX(JsonNode& wheel, float x)
{
    // The mount must already have a "scale" array, since it is dereferenced unchecked. Compose
    // passes only mounts it has collected in scaledWheels.
    const JsonNode& scale = *wheel.Get("scale");
    JsonPtr changed = JsonNode::Array();
    changed->Push(x);
    for (std::size_t i = 1; i < scale.Count(); ++i) changed->Push(JsonNode::Clone(scale.At(i)));
    wheel.Set("scale", std::move(changed));
}

float ScaleX(const JsonNode& wheel)
{
    const JsonNode& scale = *wheel.Get("scale");
    const JsonNode* x = scale.Count() > 0 ? scale.At(0) : nullptr;
    if (!x || !x->IsNumber()) Missing("scale");
    return x->GetFloat();
}

} // namespace

CatalogData GarageCatalog::Compose(const GarageSelection& selection) const
{
    const GarageSelection chosen = Normalize(selection);
    const JsonNode& vehicle = Item(0, chosen.Vehicle);
    const JsonNode& wheel = Item(1, chosen.Wheel);
    const JsonNode& cannon = Item(2, chosen.Cannon);
    const JsonNode& tombstone = Item(3, chosen.Tombstone);

    // Everything below edits these clones, so the catalog's own entries stay as they are and the
    // next selection starts from them again.
    JsonPtr manifest = Required(vehicle, "manifest", JsonKind::Object).Clone();
    JsonPtr effects = Required(vehicle, "effects", JsonKind::Object).Clone();
    if (!audio_ || !audio_->IsObject()) Missing("audio");
    JsonPtr audio = audio_->Clone();
    audio->Set("vehicleId", chosen.Vehicle);

    // Set even when the cannon has no effect, so the car's own cannon effect cannot remain. The
    // same goes for the fire and tombstone sounds below.
    effects->Set("cannon", JsonNode::Clone(cannon.Get("effect")));
    JsonNode& sounds = Required(*audio, "sounds", JsonKind::Object);
    sounds.Set("fire", JsonNode::Clone(cannon.Get("sound")));
    sounds.Set("tombstone", JsonNode::Clone(tombstone.Get("sound")));

    JsonNode& items = Required(*manifest, "items", JsonKind::Object);
    // The order must follow the slot numbers, because the index also picks the id from the
    // selection. Slots 4 to 7 are recorded in ComposeArticles instead.
    const std::pair<std::string_view, const JsonNode*> equipped[] = {
        {"vehicle", &vehicle}, {"wheel", &wheel}, {"cannon", &cannon}, {"tombstone", &tombstone}};
    for (int slot = 0; slot < 4; ++slot) {
        const auto& [key, entry] = equipped[slot];
        JsonPtr item = JsonNode::Object();
        item->Set("id", chosen.At(slot));
        const JsonNode* name = entry->Get("name");
        // A missing name is written as null, while a missing version stops the composition.
        item->Set("name", name && name->IsString() ? JsonNode::String(name->GetString()) : nullptr);
        item->Set("version", Version(*entry));
        items.Set(key, std::move(item));
    }

    const JsonNode* normalizedWidth = manifest->Get("wheelNormalizedWidth");
    if (normalizedWidth && !normalizedWidth->IsNumber()) Missing("wheelNormalizedWidth");
    std::vector<JsonNode*> scaledWheels;
    if (JsonNode* wheels = manifest->Get("wheels"); wheels && wheels->IsArray()) {
        for (std::size_t i = 0; i < wheels->Count(); ++i) {
            JsonNode* mount = wheels->At(i);
            const JsonNode* scale = mount && mount->IsObject() ? mount->Get("scale") : nullptr;
            // Mounts without a scale array are left out, so they get neither a width nor a new
            // scale.
            if (scale && scale->IsArray()) scaledWheels.push_back(mount);
        }
    }
    if (normalizedWidth) {
        const float w = normalizedWidth->GetFloat();
        // The width comes from the car's original scale and must be set before SetScaleX changes
        // it. With a normalized width of 0.5 and a scale[0] of 2, it is 1.
        for (JsonNode* mount : scaledWheels) mount->Set("width", w * ScaleX(*mount));
    }

    CatalogData::AssetMap assets;
    CopyStrings(Required(vehicle, "assets", JsonKind::Object), assets);
    const JsonNode* fittings = vehicle.Get("fittings");
    if (!fittings) {
        assets.insert_or_assign("wheel.mesh", RequiredString(wheel, "mesh"));
        if (!normalizedWidth) Missing("wheelNormalizedWidth");
        // Stretches the chosen wheel to the width set above. A wheel 0.4 wide under a normalized
        // width of 0.5 gives a ratio of 1.25, so a scale[0] of 2 becomes 2.5, and 2.5 * 0.4 is
        // again 1.
        const float ratio = normalizedWidth->GetFloat() / Required(wheel, "width", JsonKind::Number).GetFloat();
        for (JsonNode* mount : scaledWheels) SetScaleX(*mount, ScaleX(*mount) * ratio);
    } else {
        if (!fittings->IsObject()) Missing("fittings");
        // A car with fittings lists assets for each wheel id, so the mounts keep their scale. A
        // wheel without an entry here cannot be composed with this car.
        CopyStrings(Required(*fittings, chosen.Wheel, JsonKind::Object), assets);
    }
    assets.insert_or_assign("cannon.mesh", RequiredString(cannon, "mesh"));
    assets.insert_or_assign("tombstone.mesh", RequiredString(tombstone, "mesh"));

    const std::int64_t releaseNumber = RequiredInteger(manifest.get(), "releaseNumber");
    const std::optional<std::int64_t> release =
        release_ && release_->IsNumber() ? release_->TryGetInt64() : std::nullopt;
    if (!release) Missing("release");
    // The car's manifest must carry the same release as the catalog, or parts of two releases
    // would be mixed.
    if (releaseNumber != *release) throw InvalidDataError("Garage release mismatch");

    CatalogData::PathMap paths;
    const LocalVehicle* local = LocalVehicleOf(chosen.Vehicle);
    if (local) {
        const LocalCatalogStore& store = ItemStore(chosen.Vehicle);
        if (local->Mesh) paths.insert_or_assign("body.mesh", store.Asset(*local->Mesh));
        for (const std::string& texture : local->Textures) paths.insert_or_assign(texture, StoreAsset(store, texture));
        effects->Set("vehicleId", chosen.Vehicle);
    }

    // Has to run before the constructor below, which moves the audio, effects and both maps away.
    // It follows the car's paths, so an article file with the same name as a car texture takes its
    // place.
    ComposeArticles(chosen, *effects, *audio, assets, paths);

    CatalogData data(folder_, manifest.get(), std::move(assets), std::shared_ptr<const JsonNode>(std::move(audio)),
                     std::shared_ptr<const JsonNode>(std::move(effects)), std::move(paths));
    if (local) {
        // Works on the finished data, so it cannot move above the constructor.
        local->Calibration.Apply(data);
        data.BakedInteriorVertices = local->BakedInteriorVertices();
    }

    const std::pair<int, std::string_view> painted[] = {{1, ""}, {2, "cannon"}, {3, "tombstone"}, {4, "projectile"}};
    for (const auto& [slot, key] : painted) {
        const std::optional<NativePaint> paint = NativePaint::Parse(Item(slot, chosen.At(slot)).Get("nativePaint"));
        if (!paint) continue;
        if (slot == 1) {
            // Wheel paint is keyed by mesh, not by slot, so each mesh used by a mount gets it.
            // Mounts that share a mesh just write the same paint again.
            for (const WheelMount& mount : data.Wheels) data.Paints.insert_or_assign(mount.Mesh, *paint);
        } else {
            data.Paints.insert_or_assign(std::string(key), *paint);
        }
    }
    return data;
}

void GarageCatalog::ComposeArticles(const GarageSelection& selection, JsonNode& effects, JsonNode& audio,
                                    CatalogData::AssetMap& assets, CatalogData::PathMap& paths) const
{
    JsonNode& sounds = Required(audio, "sounds", JsonKind::Object);
    // Both arrays are indexed by slot. Position 0 is an unused filler, as the loop starts at 1.
    constexpr std::string_view ModelSounds[] = {"", "skid", "fire", "tombstone"};
    constexpr std::string_view ModelPaths[] = {"", "wheel.mesh", "cannon.mesh", "tombstone.mesh"};
    for (int slot = 1; slot < 8; ++slot) {
        const NativeArticle* article = ArticleOf(selection.At(slot));
        // Items that are not articles add no files here; the loops below still handle their
        // effects and sounds.
        if (!article) continue;
        const LocalCatalogStore& store = ItemStore(selection.At(slot));
        const JsonNode* entry = article->Entry.get();

        // Gathers each file the article names, whether in its particle model, its own fields or
        // its entry, so that each can be found in the store that holds the article.
        std::vector<std::string> names = ParticleModel::References(*article);
        names.insert(names.end(), article->Textures.begin(), article->Textures.end());
        for (const std::optional<std::string>& name : {article->Mesh, article->Source, article->Sound, article->Thumbnail})
            if (name) names.push_back(*name);
        if (std::optional<std::string> mesh = OptionalString(entry, "mesh")) names.push_back(std::move(*mesh));
        for (std::string_view member : {"sound", "impactSound"}) {
            const JsonNode* sound = entry && entry->IsObject() ? entry->Get(member) : nullptr;
            if (std::optional<std::string> file = OptionalString(sound, "file")) names.push_back(std::move(*file));
        }
        std::vector<std::string> seen;
        for (const std::string& name : names) {
            // One file may be named several times, for example as the mesh of both article and
            // entry; its path is built once.
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            paths.insert_or_assign(name, StoreAsset(store, name));
        }

        if (slot <= 3) {
            if (const JsonNode* sound = entry && entry->IsObject() ? entry->Get("sound") : nullptr)
                sounds.Set(ModelSounds[slot], sound->Clone());
            if (std::optional<std::string> mesh = OptionalString(entry, "mesh"))
                paths.insert_or_assign(std::string(ModelPaths[slot]), StoreAsset(store, *mesh));
        }
    }

    JsonNode& effectItems = Required(effects, "items", JsonKind::Object);
    JsonNode& loadout = Required(audio, "loadout", JsonKind::Object);
    struct EffectRow {
        std::string_view Kind;
        std::string_view Sound;
        int Slot;
    };
    constexpr EffectRow Rows[] = {{"projectile", "travel", 4}, {"nitro", "nitro", 5}, {"explosion", "explosion", 6}};
    // Runs for shipped items and articles alike, because the entry comes from Item. Each row
    // writes the id twice, into the effects and, as "projectileId" for instance, into the audio
    // loadout.
    for (const EffectRow& row : Rows) {
        const std::string& id = selection.At(row.Slot);
        const JsonNode& entry = Item(row.Slot, id);
        JsonPtr item = JsonNode::Object();
        item->Set("id", id);
        item->Set("design", JsonNode::Clone(entry.Get("design")));
        effectItems.Set(row.Kind, std::move(item));
        loadout.Set(std::string(row.Kind) + "Id", id);
        // Set only when the entry has a sound; otherwise the one from the shared audio stays.
        if (const JsonNode* sound = entry.Get("sound")) sounds.Set(row.Sound, sound->Clone());
        if (row.Slot == 4) {
            if (std::optional<std::string> mesh = OptionalString(&entry, "mesh")) {
                assets.insert_or_assign("projectile.mesh", *mesh);
                // Only an article's mesh gets a path into a store; for other items the asset name
                // alone is recorded.
                if (ArticleOf(id)) paths.insert_or_assign("projectile.mesh", StoreAsset(ItemStore(id), *mesh));
            }
            if (const JsonNode* impact = entry.Get("impactSound")) sounds.Set("impact", impact->Clone());
        }
    }

    const std::string& engineId = selection.Engine;
    const JsonNode& engine = Item(7, engineId);
    loadout.Set("engineSoundId", engineId);
    // The engine has no item in the effects; its design goes into the audio document.
    audio.Set("engine", JsonNode::Clone(engine.Get("design")));
    if (const JsonNode* sound = engine.Get("sound")) sounds.Set("engine", sound->Clone());
}

} // namespace kitmoor

/*
 * Turns one item of a prepared legacy release into a car or article saved in the staging store.
 * LegacyItems is built first from the whole item list, because a car's factory selection needs the
 * new ids of other items, whether or not those have been converted yet. Convert checks what both
 * outcomes share, gathers it in Common and passes it to Vehicle or Article, which stage their
 * files before saving the record that names them. Problems are thrown and nothing is undone here,
 * so discarding a half-filled staging folder is left to the migration around it.
 */
#include "editor/commands/LegacyItemConversion.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/NativeSound.h"
#include "editor/commands/LegacyCatalogMigration.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/BodyCalibration.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/DocumentFields.h"
#include "shared/catalog/InteriorCalibration.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/catalog/VehicleCalibration.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace kitmoor {

namespace {

// Only membership is tested, so the order means nothing here, unlike the slot table in Vehicle.
constexpr std::array<std::string_view, 8> LegacyTypes = {"vehicle", "wheel",  "cannon",    "tombstone",
                                                         "projectile", "nitro", "explosion", "engine_sound"};

// Gives null for a null object, a non-object or an absent member, so calls can be nested along a
// path and tested once at the end.
const JsonNode* Member(const JsonNode* object, std::string_view name)
{
    return object && object->IsObject() ? object->Get(name) : nullptr;
}

// A value of the wrong type counts as missing, which lets optional names fall back to a default.
// Fields that must be there go through DocumentFields instead.
std::optional<std::string> StringMember(const JsonNode* object, std::string_view name)
{
    const JsonNode* node = Member(object, name);
    if (!node || !node->IsString()) return std::nullopt;
    return node->GetString();
}

bool IsOneOf(std::string_view kind, std::initializer_list<std::string_view> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The type is hashed into the new id as written; only the kind renames the engine sound.
std::string KindOf(std::string_view legacyType)
{
    if (std::find(LegacyTypes.begin(), LegacyTypes.end(), legacyType) == LegacyTypes.end())
        throw InvalidDataError("Tipo de artículo desconocido: " + std::string(legacyType));
    // From here on the code compares against "engine", while LegacyItems and Id keep the legacy
    // spelling "engine_sound".
    return legacyType == "engine_sound" ? "engine" : std::string(legacyType);
}

float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

// The name without its extension, as content-addressed names carry the hash.
std::string_view Stem(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// Keeps the dot, the form Put is given for generated sounds (".wav"); a name without a dot gives
// an empty extension.
std::string_view Extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// Refuses an empty name, either kind of separator and the two dot names, because the callers join
// the name to a folder and read the result.
bool BareName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name != "." && name != "..";
}

struct SynthKeys {
    std::string_view Volume, Rate, Tone, Noise, Duration, Wave;
};

// A projectile has two sounds, so its travel sound has keys of its own and Article reads the
// impact keys separately. An engine differs from the remaining kinds only in its volume key,
// "sampleVolume" instead of "soundSampleVolume".
SynthKeys SynthKeysOf(std::string_view kind)
{
    if (kind == "projectile")
        return {"travelSampleVolume", "travelSampleRate", "travelTone", "travelNoiseGain", "travelDuration", "travelWave"};
    if (kind == "engine") return {"sampleVolume", "soundSampleRate", "soundTone", "soundNoiseGain", "soundDuration", "soundWave"};
    return {"soundSampleVolume", "soundSampleRate", "soundTone", "soundNoiseGain", "soundDuration", "soundWave"};
}

// The result serves twice in Article: it is stored as the article's audio settings, and it drives
// the sound generator when the item names no recording. Fallbacks are applied before the limits,
// so a rate of 3 is stored as 2.
JsonPtr SynthParameters(std::string_view kind, const JsonNode& design)
{
    const SynthKeys keys = SynthKeysOf(kind);
    using M = LegacyCatalogMigration;
    JsonPtr audio = JsonNode::Object();
    audio->Set("volume", Clamp(M::F(&design, keys.Volume, 0.5f), 0.0f, 1.0f));
    audio->Set("rate", Clamp(M::F(&design, keys.Rate, 1.0f), 0.5f, 2.0f));
    audio->Set("tone", Clamp(M::F(&design, keys.Tone, 120.0f), 20.0f, 2000.0f));
    audio->Set("noise", Clamp(M::F(&design, keys.Noise, 0.1f), 0.0f, 1.0f));
    audio->Set("duration", Clamp(M::F(&design, keys.Duration, 1.0f), 0.05f, 8.0f));
    const std::optional<std::string> wave = StringMember(&design, keys.Wave);
    // An absent wave is an empty optional, equal to neither word, so it becomes 0 just as an
    // unknown name does.
    audio->Set("wave", std::int32_t{wave == "sawtooth" ? 1 : wave == "square" ? 2 : 0});
    // Only engines carry these three rates, and they are stored as read, without the limits
    // applied above.
    if (kind == "engine") {
        audio->Set("idle", M::F(&design, "sampleIdleRate", 1.0f));
        audio->Set("speed", M::F(&design, "sampleSpeedRate", 0.04f));
        audio->Set("boost", M::F(&design, "sampleBoostRate", 0.3f));
    }
    return audio;
}

JsonPtr SoundEntry(const std::string& file, float volume, float rate, bool loop)
{
    JsonPtr sound = JsonNode::Object();
    sound->Set("file", file);
    sound->Set("volume", volume);
    sound->Set("rate", rate);
    sound->Set("baseRate", std::int32_t{1});
    sound->Set("loop", loop);
    return sound;
}

// Divides each channel by 255, so 51 becomes 0.2. With end set, the same three values go to the
// layer's second set of colour fields.
void SetColor(JsonNode& layer, const JsonNode& design, std::string_view key, bool end)
{
    const Color color = EffectDesign::ColorOf(&design, key);
    layer.Set(end ? "endRed" : "red", color.R / 255.0f);
    layer.Set(end ? "endGreen" : "green", color.G / 255.0f);
    layer.Set(end ? "endBlue" : "blue", color.B / 255.0f);
}

} // namespace

// Depends on nothing but the legacy type and id, so LegacyItems and Convert reach the same new id
// independently. Changing the hashed text or its length would change the ids of all migrated
// items.
std::string LegacyCatalogMigration::Id(const JsonNode& source)
{
    const std::string& type = DocumentFields::RequiredString(source, "type");
    const std::string& id = DocumentFields::RequiredString(source, "id");
    const std::string prefix = type == "vehicle" ? "local-" : "article-";
    return prefix + "migrated-" + LocalCatalogStore::Hash(type + ":" + id).substr(0, 24);
}

std::string LegacyCatalogMigration::Rarity(const JsonNode* rarity)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> Table = {
        {{"common", "comun"}, {"rare", "raro"}, {"epic", "epico"}, {"legendary", "legendario"}}};
    // A missing or non-string rarity skips the loop and meets the same refusal as an unknown word.
    // The match is case-sensitive, so "Rare" is refused too.
    if (rarity && rarity->IsString())
        for (const auto& [legacy, rarityName] : Table)
            if (rarity->GetString() == legacy) return std::string(rarityName);
    throw InvalidDataError("Rareza desconocida");
}

float LegacyCatalogMigration::F(const JsonNode* design, std::string_view key, float fallback)
{
    return ArticleKinds::F(design, key, fallback);
}

// Builds one layer per nozzle for a nitro and a single layer for other kinds; an explosion then
// gets a shockwave as its last layer.
JsonPtr LegacyCatalogMigration::Layers(std::string_view kind, const JsonNode& design)
{
    const JsonNode* d = &design;
    const bool explosion = kind == "explosion";
    const bool projectile = kind == "projectile";
    const std::string style = StringMember(d, "style").value_or("flame");
    const bool confetti = style == "confetti";

    int n = 1;
    if (kind == "nitro") {
        // Truncated and limited while still a float, since converting a float beyond the range of
        // int is undefined. A count of 2.9 gives 2 layers, 0.5 gives 1 and 9 gives 4.
        const float nozzles = std::trunc(F(d, "nozzleCount", 1.0f));
        n = nozzles <= 0.0f ? 1 : nozzles >= 4.0f ? 4 : static_cast<int>(nozzles);
    }

    JsonPtr layers = JsonNode::Array();
    for (int i = 0; i < n; ++i) {
        // Starting from the emitter defaults keeps fields that are not set below present in the
        // layer.
        JsonPtr layer = ArticleKinds::Defaults(ArticleKinds::EmitterFields());
        layer->Set("shape", std::int32_t{explosion || projectile || confetti ? 1 : 0});
        // An explosion lives for its duration; other kinds derive their life from the trail, so
        // the fallback length 0.6 gives 0.18.
        layer->Set("life", explosion ? Clamp(F(d, "duration", 1.0f), 0.03f, 5.0f)
                                     : Clamp(F(d, "trailLength", 0.6f) * 0.3f, 0.03f, 5.0f));
        // The factor 0.46 is applied to particle size, nozzle gap and shockwave size alike;
        // changing it in one place alone would put them out of proportion.
        layer->Set("size", Clamp(F(d, "particleSize", projectile ? 0.08f : 0.05f) * 0.46f, 0.005f, 2.0f));
        layer->Set("endSize", explosion ? 0.01f : projectile ? 0.07f : 0.005f);
        layer->Set("count", Clamp(F(d, "particleCount", 40.0f), 1.0f, 200.0f));
        // particleCount feeds both count and rate, with different fallbacks: absent, it gives a
        // count of 40 and a rate of 80. A value of 30 gives a count of 30 and a rate of 300 cut to
        // 180. A projectile's rate ignores it.
        layer->Set("rate", projectile ? 20.0f : Clamp(F(d, "particleCount", 8.0f) * 10.0f, 10.0f, 180.0f));
        layer->Set("speed", explosion ? Clamp(F(d, "power", 1.0f) * 2.0f, 0.0f, 15.0f)
                                      : Clamp(F(d, "speed", 1.0f), 0.0f, 15.0f));
        layer->Set("spread", explosion ? 1.0f : F(d, "spread", 0.1f));
        layer->Set("gravity", explosion ? Clamp(F(d, "gravity", 2.0f), -10.0f, 20.0f) : 0.0f);
        layer->Set("spin", std::int32_t{confetti ? 8 : 0});
        layer->Set("additive", std::int32_t{confetti ? 0 : 1});
        // Centres the nozzles around zero. Three nozzles at the fallback gap of 0.3 land at
        // -0.138, 0 and 0.138, and a single layer stays at 0.
        layer->Set("x", (static_cast<float>(i) - static_cast<float>(n - 1) * 0.5f) * F(d, "nozzleGap", 0.3f) * 0.46f);
        SetColor(*layer, design, "color", false);
        SetColor(*layer, design, "accent", true);
        layers->Push(std::move(layer));
    }
    if (explosion) {
        // Only the end size and start colour are replaced; the rest stays as the preset has it.
        // The accent is the start colour here, whereas in the layers above it is the end colour.
        JsonPtr shockwave = ArticleWorkspace::Preset(3);
        shockwave->Set("endSize", Clamp(F(d, "shockwaveSize", 1.0f) * 0.46f, 0.005f, 4.0f));
        SetColor(*shockwave, design, "accent", false);
        layers->Push(std::move(shockwave));
    }
    return layers;
}

// Legacy ids must be unique across all types, because the map is keyed by the id alone: a wheel
// and a cannon both called "a1" are refused although their new ids would differ.
LegacyItems::LegacyItems(const JsonNode& items)
{
    items.RequireKind(JsonKind::Array);
    for (const JsonPtr& item : items.Items()) {
        const JsonNode& source = DocumentFields::RequireObject(Member(item.get(), "source"), "source");
        std::string id = DocumentFields::RequiredString(source, "id");
        if (ids_.contains(id)) throw InvalidDataError("ID heredado repetido: " + id);
        ids_.emplace(id, LegacyCatalogMigration::Id(source));
        // Moving the id is fine only as the last use, after the map has taken its own copy. The
        // list keeps document order, which FirstOfType depends on.
        typed_.emplace_back(std::move(id), DocumentFields::RequiredString(source, "type"));
    }
}

// The pointer leads into the map, so it must not outlive this object. Null means that the release
// has no such item.
const std::string* LegacyItems::NewId(std::string_view legacyId) const
{
    const auto found = ids_.find(legacyId);
    return found == ids_.end() ? nullptr : &found->second;
}

// Expects the legacy spelling, such as "engine_sound", and picks the earliest match in the item
// list.
const std::string* LegacyItems::FirstOfType(std::string_view legacyType) const
{
    for (const auto& [id, type] : typed_)
        if (type == legacyType) return &id;
    return nullptr;
}

// What both outcomes of an item share.
struct LegacyItemConversion::Common {
    std::string NewId;
    std::string LegacyId;
    std::string Kind;
    std::string Name;
    std::string Description;
    std::string Rarity;
    std::int32_t Price = 0;
    // Common is passed on as const, so each outcome stores a clone of this record.
    JsonPtr Migration;
    // Names as returned by the staging store, not those in the item.
    std::vector<std::string> Originals;
};

LegacyItemConversion::LegacyItemConversion(const LegacyItems& legacy, std::filesystem::path prepared,
                                           const GarageCatalog& shipped, const LocalCatalogStore& staging,
                                           std::int32_t release)
    : legacy_(legacy), prepared_(std::move(prepared)), shipped_(shipped), staging_(staging), articles_(staging),
      release_(release)
{}

// For files named by their content: the stem must equal the hash of the bytes read. Callers must
// keep the returned name, since that is the one the staging store knows.
std::string LegacyItemConversion::Copy(const std::filesystem::path& folder, std::string_view name) const
{
    // Called as a check, with its result dropped; it has to come before the name is joined to the
    // folder.
    LocalCatalogStore::AssetName(name);
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(folder / std::string(name));
    if (LocalCatalogStore::Hash(bytes) != Stem(name)) throw InvalidDataError("Hash incorrecto: " + std::string(name));
    return staging_.Put(bytes, Extension(name));
}

// Shipped names carry no hash to compare with, so only the form of the name is checked. The staged
// name returned here replaces the shipped one.
std::string LegacyItemConversion::CopyShipped(std::string_view name) const
{
    if (!BareName(name)) throw InvalidDataError("Referencia de archivo inválida.");
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(shipped_.GarageFolder() / std::string(name));
    return staging_.Put(bytes, Extension(name));
}

// Prefers the item named under profile.game. If the name is missing, is not a string or is not in
// this release, the first item of the wanted type stands in, so a car gets a reference in each
// slot.
std::string LegacyItemConversion::Ref(const JsonNode& source, std::string_view legacyType, std::string_view key) const
{
    const std::optional<std::string> named = StringMember(Member(Member(&source, "profile"), "game"), key);
    if (named)
        if (const std::string* id = legacy_.NewId(*named)) return *id;
    const std::string* first = legacy_.FirstOfType(legacyType);
    if (!first) throw InvalidDataError("No hay artículos heredados de tipo " + std::string(legacyType));
    // This lookup cannot miss, because the LegacyItems constructor enters each id in both the map
    // and the list.
    return *legacy_.NewId(*first);
}

// Reads the staged mesh, so the mesh must be copied first. Each texture is copied once, in order
// of first use: parts using "a", "b", "a" and none give two staged names. The copier is a
// parameter because shipped and prepared files come from different folders under different checks.
template <typename CopyFile>
std::vector<std::string> LegacyItemConversion::MeshTextures(std::string_view mesh, CopyFile&& copy) const
{
    std::vector<std::string> seen;
    std::vector<std::string> copied;
    for (const CatalogMeshPart& part : CatalogMeshReader::Read(staging_.Asset(mesh))) {
        if (part.Texture.empty() || std::find(seen.begin(), seen.end(), part.Texture) != seen.end()) continue;
        seen.push_back(part.Texture);
        copied.push_back(copy(part.Texture));
    }
    return copied;
}

JsonPtr LegacyItemConversion::Convert(const JsonNode& item)
{
    const JsonNode& source = DocumentFields::RequireObject(Member(&item, "source"), "source");
    Common common;
    common.NewId = LegacyCatalogMigration::Id(source);
    common.LegacyId = DocumentFields::RequiredString(source, "id");
    const std::string& legacyType = DocumentFields::RequiredString(source, "type");
    // LegacyItems accepts any type string, so an unknown type is refused here, before any of the
    // item's files are read.
    common.Kind = KindOf(legacyType);

    // The list may be absent, but an article with a mesh later needs a .glb among these files.
    if (const JsonNode* originals = Member(&item, "originals")) {
        originals->RequireKind(JsonKind::Array);
        for (const JsonPtr& name : originals->Items()) {
            if (!name || !name->IsString()) DocumentFields::Refuse("originals");
            common.Originals.push_back(Copy(prepared_ / "originals", name->GetString()));
        }
    }

    // The thumbnail is not put into staging here; its checked bytes are held and handed to Save
    // with the record.
    const std::string& thumbnailName = DocumentFields::RequiredString(item, "thumbnail");
    if (!BareName(thumbnailName)) throw InvalidDataError("Miniatura dañada");
    const std::vector<std::uint8_t> thumbnail = Files::ReadAllBytes(prepared_ / "prepared" / thumbnailName);
    if (LocalCatalogStore::Hash(thumbnail) != Stem(thumbnailName)) throw InvalidDataError("Miniatura dañada");

    const JsonNode& profile = DocumentFields::RequireObject(source.Get("profile"), "profile");
    const JsonNode* economy = Member(&source, "economy");
    JsonPtr migration = JsonNode::Object();
    migration->Set("sourceId", common.LegacyId);
    migration->Set("sourceRelease", release_);
    migration->Set("sourceVersion", DocumentFields::RequiredInt32(source, "version"));
    // The whole legacy profile is kept, so settings that the conversion limits or leaves out can
    // still be read from this record.
    migration->Set("sourceProfile", profile.Clone());
    migration->Set("starter", DocumentFields::OptionalBoolean(source, "starter", false));
    // The economy may be absent, so the static Clone is used: it can be handed a null pointer,
    // which a member call could not.
    migration->Set("economy", JsonNode::Clone(economy));
    // These two kinds make up the migration's count of effects to review: 12 nitros and 12
    // explosions give 24.
    migration->Set("effectsNeedVisualReview", common.Kind == "nitro" || common.Kind == "explosion");
    common.Migration = std::move(migration);

    common.Name = DocumentFields::RequiredString(source, "name");
    common.Description = DocumentFields::OptionalString(source, "description").value_or("");
    common.Rarity = LegacyCatalogMigration::Rarity(source.Get("rarity"));
    // A missing price stays 0, but one that is present must read as a 32-bit integer. The
    // dereference below relies on Refuse not returning.
    if (const JsonNode* price = Member(economy, "price")) {
        const std::optional<std::int32_t> value = price->IsNumber() ? price->TryGetInt32() : std::nullopt;
        if (!value) DocumentFields::Refuse("price");
        common.Price = *value;
    }
    // Required for cars too, although only Article uses it; Article can then fetch the member
    // without checking it again.
    DocumentFields::RequireObject(item.Get("sounds"), "sounds");

    if (common.Kind == "vehicle")
        Vehicle(source, common, thumbnail);
    else
        Article(item, source, common, thumbnail);

    JsonPtr report = JsonNode::Object();
    report->Set("sourceId", common.LegacyId);
    report->Set("id", common.NewId);
    report->Set("kind", common.Kind);
    return report;
}

void LegacyItemConversion::Vehicle(const JsonNode& source, const Common& common,
                                   const std::vector<std::uint8_t>& thumbnail) const
{
    // The car is built from the shipped garage files, not from prepared ones, so the legacy body
    // must have the same source hash as the shipped entry. Without this check, a changed body
    // would silently be replaced by the shipped one.
    const JsonPtr entry = shipped_.ExportEntry(0, common.LegacyId);
    const std::optional<std::string> shippedHash = StringMember(entry.get(), "sourceSha256");
    const std::optional<std::string> bodyHash = StringMember(Member(Member(&source, "assets"), "body"), "sha256");
    if (!shippedHash || !bodyHash || *shippedHash != *bodyHash)
        throw InvalidDataError("La malla del auto no coincide con el original");

    // The shipped catalog knows the car by its legacy id. The new id is put into the calibration
    // further down.
    const CatalogData composed = shipped_.Compose(shipped_.Default().With(0, common.LegacyId));
    const JsonNode& assets = DocumentFields::RequireObject(entry->Get("assets"), "assets");
    const std::string mesh = CopyShipped(DocumentFields::RequiredString(assets, "body.mesh"));
    std::vector<std::string> textures = MeshTextures(mesh, [&](const std::string& name) { return CopyShipped(name); });

    GarageSelection factory;
    factory.Vehicle = common.NewId;
    // Slot 0 is the car itself, set above, so the loop starts at 1 and the first table entry stays
    // empty. The table must follow the order of SourceProfileKeys: slot 5 looks up its nitro with
    // the key at index 5.
    for (int slot = 1; slot < 8; ++slot) {
        static constexpr std::array<std::string_view, 8> Types = {"",           "wheel", "cannon",    "tombstone",
                                                                  "projectile", "nitro", "explosion", "engine_sound"};
        factory = factory.With(slot, Ref(source, Types[slot], CatalogReadiness::SourceProfileKeys[slot]));
    }

    VehicleCalibration calibration = VehicleCalibration::From(composed, *bodyHash);
    calibration.VehicleId = common.NewId;
    calibration.Reference = factory;
    // Only the interiors come from the legacy profile. A body calibration that is already present
    // keeps its other values, and an empty one is created just when there is none.
    if (std::optional<InteriorCalibration> interiors = InteriorCalibration::FromLegacy(source.Get("profile"))) {
        BodyCalibration body = calibration.Body.value_or(BodyCalibration{});
        body.Interiors = std::move(*interiors);
        calibration.Body = std::move(body);
    }

    LocalVehicle car;
    car.Id = common.NewId;
    car.Name = common.Name;
    car.Description = common.Description;
    car.SourceHash = calibration.SourceHash;
    car.Mesh = mesh;
    car.Textures = std::move(textures);
    // Baseline and working calibration start out equal, so a migrated car shows no adjustments of
    // its own.
    car.Baseline = calibration;
    car.Calibration = calibration;
    car.Version = 0;
    car.Rarity = common.Rarity;
    car.Status = "ready";
    car.Price = common.Price;
    car.Migration = common.Migration->Clone();
    car.Originals = common.Originals;
    car.Acquisition = "auto";
    car.DefaultBodyOffer = false;
    staging_.Save(car, thumbnail);
}

// Wheels, cannons and tombstones take their mesh from the shipped garage, a projectile takes it
// from the prepared folder, and the other kinds have none.
void LegacyItemConversion::Article(const JsonNode& item, const JsonNode& source, const Common& common,
                                   const std::vector<std::uint8_t>& thumbnail) const
{
    const std::string& kind = common.Kind;
    NativeArticle article;
    article.Id = common.NewId;
    article.Kind = kind;
    article.Name = common.Name;
    article.Description = common.Description;
    article.Rarity = common.Rarity;
    article.Price = common.Price;
    article.Status = "ready";
    article.Migration = common.Migration->Clone();
    article.Originals = common.Originals;

    const JsonNode* legacyDesign = Member(Member(&source, "profile"), "design");
    // A clone, because layers are added to it below while the source must stay as it was. Without
    // a legacy design, the empty object leaves the settings to their fallbacks.
    JsonPtr design = legacyDesign && legacyDesign->IsObject() ? legacyDesign->Clone() : JsonNode::Object();

    JsonPtr entry = JsonNode::Object();
    const bool shippedModel = IsOneOf(kind, {"wheel", "cannon", "tombstone"});
    const std::filesystem::path preparedFolder = prepared_ / "prepared";
    if (shippedModel) {
        // The shipped entry is the starting point, so fields not overwritten below are carried
        // over. Other kinds start from an empty entry.
        entry = shipped_.ExportEntry(ArticleKinds::Row(kind), common.LegacyId);
        const std::optional<std::string> shippedHash = StringMember(entry.get(), "sourceSha256");
        const std::optional<std::string> assetHash = StringMember(Member(Member(&source, "assets"), "asset"), "sha256");
        if (!shippedHash || !assetHash || *shippedHash != *assetHash)
            throw InvalidDataError("Malla incompatible: " + common.LegacyId);
        // The shipped files are named by item, not by content: the entry names the staged copy.
        article.Mesh = CopyShipped(DocumentFields::RequiredString(*entry, "mesh"));
        entry->Set("mesh", *article.Mesh);
    } else if (kind == "projectile") {
        article.Mesh = Copy(preparedFolder, DocumentFields::RequiredString(item, "mesh"));
        entry->Set("mesh", *article.Mesh);
    }

    if (article.Mesh) {
        const auto glb = std::find_if(article.Originals.begin(), article.Originals.end(),
                                      [](const std::string& name) { return name.ends_with(".glb"); });
        if (glb == article.Originals.end()) throw InvalidDataError("Falta el GLB original de " + common.Name);
        article.Source = *glb;
        article.Textures = MeshTextures(*article.Mesh, [&](const std::string& name) {
            return shippedModel ? CopyShipped(name) : Copy(preparedFolder, name);
        });
        article.Model->Set("preserveMaterials", std::int32_t{1});
        // Only a shipped entry can have a muzzle, since a projectile's entry holds nothing but its
        // mesh at this point.
        if (const JsonNode* muzzle = Member(Member(entry.get(), "effect"), "muzzle"); muzzle && muzzle->IsArray()) {
            article.Model->Set("muzzleX", JsonNode::Clone(muzzle->At(0)));
            article.Model->Set("muzzleY", JsonNode::Clone(muzzle->At(1)));
            article.Model->Set("muzzleZ", JsonNode::Clone(muzzle->At(2)));
        }
    }

    if (ArticleKinds::Effect(kind)) {
        JsonPtr layers = LegacyCatalogMigration::Layers(kind, *design);
        // The design and the article each own their layers, so the clone must be made before the
        // move below.
        design->Set("nativeLayers", layers->Clone());
        article.Emitters = std::move(layers);
    }

    const SynthKeys keys = SynthKeysOf(kind);
    // These values are read before the design is moved into the entry, and they have no limits
    // applied. A legacy rate of 3 therefore stays 3 in the sound entry, while the audio settings
    // hold 2.
    const float designVolume = LegacyCatalogMigration::F(design.get(), keys.Volume, 0.5f);
    const float designRate = LegacyCatalogMigration::F(design.get(), keys.Rate, 1.0f);
    const float impactVolume = LegacyCatalogMigration::F(design.get(), "impactSampleVolume", 0.5f);
    const float impactRate = LegacyCatalogMigration::F(design.get(), "impactSampleRate", 1.0f);
    JsonPtr audio = SynthParameters(kind, *design);

    entry->Set("design", std::move(design));
    // Replaces the legacy id and name that a shipped entry may bring along.
    entry->Set("id", common.NewId);
    entry->Set("name", common.Name);

    const JsonNode* sounds = item.Get("sounds");
    const std::string_view slot = kind == "engine" ? "asset" : kind == "projectile" ? "audio-travel" : "audio";
    const bool loop = IsOneOf(kind, {"engine", "nitro", "wheel"});
    std::string sound;
    // Generation is only for items that name no recording. If one is named but cannot be read or
    // fails its hash, the item is refused instead of getting a generated sound.
    if (const std::optional<std::string> named = StringMember(sounds, slot))
        sound = Copy(preparedFolder, *named);
    else
        sound = staging_.Put(NativeSound::Generate(audio.get(), loop), ".wav");
    article.Audio = std::move(audio);
    article.Sound = sound;
    entry->Set("sound", SoundEntry(sound, designVolume, designRate, loop));

    if (kind == "projectile") {
        const std::optional<std::string> impact = StringMember(sounds, "audio-impact");
        // Without an impact recording the travel sound is reused, at the impact volume and rate
        // and without looping.
        entry->Set("impactSound", SoundEntry(impact ? Copy(preparedFolder, *impact) : sound, impactVolume, impactRate, false));
    }

    article.Entry = std::move(entry);
    articles_.Save(article, thumbnail);
}

} // namespace kitmoor

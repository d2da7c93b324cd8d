/*
 * Builds a legacy release folder for tests, keeping the item list in memory until Write puts it on
 * disk. Files go out earlier: Store writes each one as soon as it is made, under its content hash,
 * and hands back the name that callers place in the items' JSON. Source makes an entry, Add wraps
 * it in an item and returns that item for the caller to fill in, and AddShippedGarage repeats this
 * for a whole garage. Tree and StagingFolders look at folders afterwards, so a test can compare
 * what is there.
 */
#include "tests/editor_commands/PreparedRelease.h"

#include "editor/checks/ParticleModelTests.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Files.h"
#include "support/Json.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/GlbWriter.h"
#include "tests/fixtures/WavFixture.h"

#include <algorithm>

namespace kitmoor::testing {

namespace {

// The name is the hash of the bytes followed by the extension as given, dot included. Equal bytes
// with the same extension therefore land on one file, however often they are stored.
std::string Store(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes, std::string_view extension)
{
    const std::string name = LocalCatalogStore::Hash(bytes) + std::string(extension);
    std::filesystem::create_directories(folder);
    Files::WriteAllBytes(folder / name, bytes);
    return name;
}

// A missing member and one that is not a string both give an empty string, so an incomplete
// shipped entry still makes an item.
std::string EntryText(const JsonNode& entry, std::string_view member)
{
    const JsonNode* node = entry.Get(member);
    return node && node->IsString() ? node->GetString() : std::string();
}

JsonPtr Asset(std::string_view sha256)
{
    JsonPtr asset = JsonNode::Object();
    asset->Set("sha256", sha256);
    return asset;
}

// The index varies the look and the sound. A nitro with index 4 gets "#ff8a2a", 1 + 1 = 2 nozzles
// and a soundTone of 200 + 40 = 240. Any kind other than "nitro" and "explosion" takes the last
// branch, which is how projectiles get their members.
JsonPtr EffectDesignOf(std::string_view kind, int index)
{
    JsonPtr design = JsonNode::Object();
    design->Set("style", kind == "explosion" ? "plasma" : "flame");
    design->Set("color", index % 2 == 0 ? "#ff8a2a" : "#4fc3ff");
    design->Set("accent", "#ffd36b");
    if (kind == "nitro") {
        design->Set("particleCount", 24);
        design->Set("nozzleCount", 1 + index % 3);
        design->Set("trailLength", 1.5);
    } else if (kind == "explosion") {
        design->Set("particleCount", 30);
        design->Set("duration", 0.95);
        design->Set("power", 5.5);
    } else {
        design->Set("particleSize", 0.05);
        design->Set("travelTone", 300 + 10 * (index % 4));
    }
    // Every third item sounds alike, so their synthesized sounds are one file.
    design->Set("soundTone", 200 + 40 * (index % 3));
    return design;
}

} // namespace

// The body uses folder_ because the parameter has been moved from. Both subfolders exist from here
// on, even if no file is ever stored.
PreparedRelease::PreparedRelease(std::filesystem::path folder) : folder_(std::move(folder)), items_(JsonNode::Array())
{
    std::filesystem::create_directories(folder_ / "originals");
    std::filesystem::create_directories(folder_ / "prepared");
}

std::string PreparedRelease::Original(std::span<const std::uint8_t> bytes, std::string_view extension) const
{
    return Store(folder_ / "originals", bytes, extension);
}

std::string PreparedRelease::Prepared(std::span<const std::uint8_t> bytes, std::string_view extension) const
{
    return Store(folder_ / "prepared", bytes, extension);
}

std::string PreparedRelease::Thumbnail() const { return Prepared(ParticleModelTests::Png(), ".png"); }

std::string PreparedRelease::Wave(double seconds) const
{
    return Prepared(Bytes(ToneWav(seconds)), ".wav");
}

std::string PreparedRelease::Glb(std::string_view text) const
{
    JsonPtr document = JsonNode::Object();
    JsonPtr asset = JsonNode::Object();
    asset->Set("version", "2.0");
    // The text is part of the file's bytes, so it changes the hash and with it the name. The same
    // text gives the same file again.
    asset->Set("generator", text);
    document->Set("asset", std::move(asset));
    return Original(GlbWriter::File(*document, {}), ".glb");
}

std::string PreparedRelease::Mesh(const std::vector<std::string>& partTextures) const
{
    std::vector<CatalogMeshWriter::Part> parts;
    // One part is made for each name, in order, and equal names are not merged: two equal textures
    // give a mesh of two parts.
    for (const std::string& texture : partTextures) parts.push_back(CatalogMeshWriter::Triangles(2, texture));
    return Prepared(CatalogMeshWriter::File(parts), ".mesh");
}

// The empty "design" and "game" objects are there so that a caller can reach "profile" and replace
// them, as AddShippedGarage does with the design.
JsonPtr PreparedRelease::Source(std::string_view id, std::string_view type, std::string_view name)
{
    JsonPtr source = JsonNode::Object();
    source->Set("id", id);
    source->Set("type", type);
    source->Set("version", 1);
    source->Set("name", name);
    source->Set("rarity", "common");
    JsonPtr profile = JsonNode::Object();
    profile->Set("design", JsonNode::Object());
    profile->Set("game", JsonNode::Object());
    source->Set("profile", std::move(profile));
    return source;
}

// The returned reference points into items_. Do not hold it across Remove, which swaps items_ for
// an array of clones.
JsonNode& PreparedRelease::Add(JsonPtr source)
{
    JsonPtr item = JsonNode::Object();
    item->Set("source", std::move(source));
    item->Set("originals", JsonNode::Array());
    item->Set("thumbnail", Thumbnail());
    item->Set("sounds", JsonNode::Object());
    items_->Push(std::move(item));
    return *items_->At(items_->Count() - 1);
}

// An index past the end removes nothing but still replaces the array. Files already stored for the
// removed item stay on disk.
void PreparedRelease::Remove(std::size_t index)
{
    JsonPtr items = JsonNode::Array();
    for (std::size_t i = 0; i < items_->Count(); ++i)
        if (i != index) items->Push(JsonNode::Clone(items_->At(i)));
    items_ = std::move(items);
}

// Slots 0 to 3 are copied item by item from the shipped catalog, then 4 types of 12 items each are
// made up. The catalog needs an item in each of slots 4 to 7, because the id of its first one is
// dereferenced.
void PreparedRelease::AddShippedGarage(const GarageCatalog& shipped)
{
    // The position in this array is the slot number, so the order must follow the catalog's slots.
    constexpr std::string_view ShippedTypes[] = {"vehicle", "wheel", "cannon", "tombstone"};
    for (int slot = 0; slot < 4; ++slot) {
        for (std::size_t i = 0; i < shipped.Count(slot); ++i) {
            const std::string id = *shipped.Id(slot, i);
            const JsonNode& entry = shipped.Item(slot, id);
            JsonPtr source = Source(id, ShippedTypes[slot], EntryText(entry, "name"));
            JsonPtr assets = JsonNode::Object();
            // A vehicle names its model "body"; the other three types name theirs "asset".
            assets->Set(slot == 0 ? "body" : "asset", Asset(EntryText(entry, "sourceSha256")));
            source->Set("assets", std::move(assets));
            JsonPtr economy = JsonNode::Object();
            // Prices start again at 0 in each slot, so the third item of a slot costs 200.
            economy->Set("price", static_cast<std::int32_t>(100 * i));
            source->Set("economy", std::move(economy));
            JsonNode& item = Add(std::move(source));
            item.Get("originals")->Push(Glb(std::string(ShippedTypes[slot]) + ":" + id));
            // Vehicles get no sound here. In the other slots the items 0, 2, 4 and so on have one,
            // and the odd ones go without.
            if (slot > 0 && i % 2 == 0) item.Get("sounds")->Set("audio", Wave());
        }
    }

    struct Derived {
        std::string_view Type;
        int Slot;
        std::string_view Prefix;
    };
    // The prefix names the items from index 1 on, such as "nitro-legado-3".
    constexpr Derived DerivedTypes[] = {
        {"projectile", 4, "proyectil-legado-"}, {"nitro", 5, "nitro-legado-"},
        {"explosion", 6, "explosion-legada-"}, {"engine_sound", 7, "motor-legado-"}};
    const std::string texture = Thumbnail();
    for (const Derived& derived : DerivedTypes) {
        for (int i = 0; i < 12; ++i) {
            // The first takes the shipped item's place.
            const std::string id = i == 0 ? *shipped.Id(derived.Slot, 0) : std::string(derived.Prefix) + std::to_string(i);
            JsonPtr source = Source(id, derived.Type, "Legado " + std::string(derived.Type) + " " + std::to_string(i));
            JsonPtr design = derived.Type == "engine_sound" ? JsonNode::Object() : EffectDesignOf(derived.Type, i);
            if (derived.Type == "engine_sound") {
                design->Set("sampleVolume", 0.7);
                // The tones run 55, 60, 65, 70 and then repeat, so item 5 has 60 again.
                design->Set("soundTone", 55 + 5 * (i % 4));
            }
            source->Get("profile")->Set("design", std::move(design));
            JsonNode& item = Add(std::move(source));
            JsonNode& sounds = *item.Get("sounds");
            if (derived.Type == "projectile") {
                item.Set("mesh", Mesh({texture, texture}));
                item.Get("originals")->Push(Glb("projectile:" + id));
                // Items 0, 4 and 8 have both sounds, 2, 6 and 10 have the travel sound alone, and
                // the odd ones have neither.
                if (i % 2 == 0) sounds.Set("audio-travel", Wave(0.2));
                if (i % 4 == 0) sounds.Set("audio-impact", Wave(0.1));
            } else if (i % 3 == 0) {
                // Items 0, 3, 6 and 9 of the other types have a sound.
                sounds.Set(derived.Type == "engine_sound" ? "asset" : "audio", Wave(0.3));
            }
        }
    }
}

// The items are cloned into the document, so items_ stays whole and Write can be called again
// after further changes. The hash is taken from the same Snapshot that is written below; a test
// that changes Snapshot has to write again for the two to agree.
void PreparedRelease::Write() const
{
    JsonPtr document = JsonNode::Object();
    document->Set("sourceHash", LocalCatalogStore::Hash(Snapshot));
    document->Set("release", Release);
    document->Set("items", items_->Clone());
    Files::WriteAllText(folder_ / "prepared.json", JsonWriter::Indented(document.get()));
    Files::WriteAllText(folder_ / "source-release.json", Snapshot);
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Tree(const std::filesystem::path& folder)
{
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(entry.path().lexically_relative(folder).generic_string(), Files::ReadAllBytes(entry.path()));
    // The directory iterator promises no order. Sorting by path lets two trees be compared with a
    // plain equality.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::filesystem::path> StagingFolders(const std::filesystem::path& destination)
{
    std::vector<std::filesystem::path> found;
    const std::string prefix = destination.filename().string() + ".staging-";
    std::error_code error;
    // With the error code, a parent folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(destination.parent_path(), error))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    return found;
}

} // namespace kitmoor::testing

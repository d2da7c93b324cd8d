/*
 * Builds the runtime garage files, default catalog, effects, audio and thumbnails from five JSON
 * sources. Generate runs one Generator, whose Run turns each source item into mesh or sound bytes
 * in a shared in-memory map and gathers the JSON entries that name them. Order matters: wheels,
 * cannons and tombstones are built before the cars, whose manifests use the first of each, and the
 * finished garage document comes before the default catalog and the thumbnails derived from it.
 * The output folders are cleared and written after Run returns.
 */
#include "content/tools/runtime/Models.h"
#include "content/tools/runtime/RuntimeContent.h"

#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"

#include <map>

namespace kitmoor::content {

namespace {

// One number stamped on every vehicle, wheel, cannon and tombstone entry, and again on the four
// items of the default catalog.
constexpr std::int32_t Version = 1;

using FileMap = std::map<std::filesystem::path, std::vector<std::uint8_t>>;

JsonPtr Read(const std::filesystem::path& path) { return JsonReader::Parse(Files::ReadAllText(path)); }

// These bytes are both written and, for garage.json, hashed to name the thumbnail folder, so even
// a change of indentation or of the closing newline moves the thumbnails.
std::vector<std::uint8_t> Text(const JsonNode& node)
{
    const std::string text = JsonWriter::Indented(&node) + "\n";
    return {text.begin(), text.end()};
}

JsonPtr Vec(Vector3 v)
{
    JsonPtr array = JsonNode::Array();
    array->Push(v.X).Push(v.Y).Push(v.Z);
    return array;
}

// Copies just the id and name, so source-only fields such as tones and palettes stay out of the
// entry. Callers add their own fields to the result.
JsonPtr Item(const JsonNode& entry)
{
    JsonPtr item = JsonNode::Object();
    item->Set("id", Need(entry, "id").GetString());
    item->Set("name", Need(entry, "name").GetString());
    return item;
}

// FNV-1a over the bytes of the name, wrapping at 32 bits; "a" gives 0xE40C292C. The seed depends
// on the name alone, so adding or reordering items leaves the other sounds' seeds as they were,
// while renaming one changes its seed.
std::uint32_t Seed(std::string_view name)
{
    std::uint32_t hash = 2166136261u;
    // The cast keeps a negative char from sign-extending, which would flip the upper bits of the
    // hash and make the result depend on the platform's char type.
    for (char c : name) hash = (hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash;
}

// Holds the parsed sources and the output of a single run. The helpers read Settings, Cars,
// Release and SampleRate directly, so they work only once Run has loaded them.
struct Generator {
    std::filesystem::path Sources;
    FileMap Output; // relative path to bytes
    JsonPtr Settings;
    JsonPtr Palettes;
    JsonPtr Cars;
    JsonPtr Wheels;
    JsonPtr Equipment;
    std::int32_t Release = 0;
    int SampleRate = 22050;

    // Stores the WAV under "garage/" but returns the bare file name, which is what the JSON
    // entries hold. Code that looks the bytes up again has to put the "garage/" prefix back. A
    // repeated file name replaces the earlier bytes.
    std::string Sound(const std::string& file, const SoundRecipe& recipe)
    {
        Output["garage/" + file] = WavFile(Synthesize(recipe, SampleRate), SampleRate);
        return file;
    }

    // The loop member is written only when true; a reader has to take its absence as false.
    JsonPtr SoundEntry(const std::string& file, float volume, bool loop)
    {
        JsonPtr entry = JsonNode::Object();
        entry->Set("file", file);
        entry->Set("volume", volume);
        if (loop) entry->Set("loop", true);
        return entry;
    }

    // Same contract as Sound: bytes go in under "garage/" and the bare name comes back. The
    // callers' prefixes, such as "wheel-" and "cannon-", keep equal ids of different categories
    // apart in the one folder, but ids within a category must be unique.
    std::string Mesh(const std::string& file, const std::vector<MeshPart>& parts)
    {
        Output["garage/" + file] = MeshFile(parts);
        return file;
    }

    // One audio document serves the whole garage. It names the first car as its vehicle, and
    // WriteDefaultCatalog later copies it for the runtime folder's own manifest.
    JsonPtr Audio(const JsonNode& firstCannon, const JsonNode& firstTombstone)
    {
        const JsonNode& engine = Need(*Settings, "engine");
        JsonPtr audio = JsonNode::Object();
        audio->Set("schema", "vokra-spyre-audio@1");
        audio->Set("vehicleId", Need(*Cars->At(0), "id").GetString());
        audio->Set("release", Release);
        JsonPtr loadout = JsonNode::Object();
        loadout->Set("engineSoundId", Need(engine, "id").GetString());
        loadout->Set("projectileId", Need(Need(*Settings, "projectile"), "id").GetString());
        loadout->Set("nitroId", Need(Need(*Settings, "effectIds"), "nitro").GetString());
        loadout->Set("explosionId", Need(Need(*Settings, "effectIds"), "explosion").GetString());
        audio->Set("loadout", std::move(loadout));
        JsonPtr rates = JsonNode::Object();
        for (const char* name : {"sampleIdleRate", "sampleSpeedRate", "sampleBoostRate"})
            rates->Set(name, Need(engine, name).GetFloat());
        audio->Set("engine", std::move(rates));
        JsonPtr sounds = JsonNode::Object();
        for (const JsonPtr& s : Need(*Settings, "sounds").Items()) {
            const std::string& name = Need(*s, "name").GetString();
            // The loop flag is optional in the sources, so its presence is tested before it is
            // read.
            const bool loop = s->Contains("loop") && Need(*s, "loop").GetBoolean();
            const std::string file = Sound(name + ".wav", {Need(*s, "kind").GetString(), Need(*s, "duration").GetDouble(),
                                                           Need(*s, "tone").GetDouble(), loop, Seed(name)});
            sounds->Set(name, SoundEntry(file, Need(*s, "volume").GetFloat(), loop));
        }
        // The composition puts in the equipped cannon's and tombstone's; these are the defaults'.
        sounds->Set("fire", Need(firstCannon, "sound").Clone());
        // Cloned because the tombstone entry keeps its own sound node in the garage document.
        sounds->Set("tombstone", Need(firstTombstone, "sound").Clone());
        audio->Set("sounds", std::move(sounds));
        return audio;
    }

    // A shipped effect carries its display name, as every other shipped item does.
    JsonPtr EffectItem(std::string_view kind, std::string_view id, const JsonNode& design)
    {
        // Item cannot be used here: effect names are kept in a separate table keyed by kind, not
        // beside the id.
        JsonPtr item = JsonNode::Object();
        item->Set("id", std::string(id));
        item->Set("name", Need(Need(*Settings, "effectNames"), std::string(kind)).GetString());
        item->Set("design", design.Clone());
        return item;
    }

    // Differs between cars only in vehicleId and visualScale; the three items come from the
    // settings and the cannon effect from the caller.
    JsonPtr Effects(const JsonNode& car, const JsonNode& cannonEffect)
    {
        const JsonNode& designs = Need(*Settings, "designs");
        JsonPtr effects = JsonNode::Object();
        effects->Set("schema", "vokra-spyre-effects@1");
        effects->Set("release", Release);
        effects->Set("vehicleId", Need(car, "id").GetString());
        effects->Set("visualScale", Need(car, "visualScale").GetFloat());
        JsonPtr items = JsonNode::Object();
        items->Set("projectile",
                   EffectItem("projectile", Need(Need(*Settings, "projectile"), "id").GetString(), Need(designs, "projectile")));
        items->Set("nitro", EffectItem("nitro", Need(Need(*Settings, "effectIds"), "nitro").GetString(), Need(designs, "nitro")));
        items->Set("explosion", EffectItem("explosion", Need(Need(*Settings, "effectIds"), "explosion").GetString(),
                                           Need(designs, "explosion")));
        effects->Set("items", std::move(items));
        effects->Set("cannon", cannonEffect.Clone());
        return effects;
    }

    // Describes one car fitted with the given wheel, cannon and tombstone. Axes are x for width, y
    // for height and z for length, with the front towards negative z.
    JsonPtr Manifest(const JsonNode& car, const CarModel& model, const JsonNode& wheel, const JsonNode& cannon,
                     const JsonNode& tombstone, const JsonNode& vehicleItem)
    {
        const float length = Need(car, "length").GetFloat();
        const float width = Need(car, "width").GetFloat();
        const float normalized = Need(*Settings, "wheelNormalizedWidth").GetFloat();
        const JsonNode& radius = Need(car, "radius");
        const JsonNode& tires = Need(car, "tires");
        // The source gives the wheelbase as a share of the car's length: 0.6 of a length of 4 is
        // 2.4, which puts the axles at z -1.2 and +1.2.
        const float wheelbase = Need(car, "wheelbase").GetFloat() * length;

        JsonPtr manifest = JsonNode::Object();
        manifest->Set("schema", "vokra-spyre-native-catalog@1");
        manifest->Set("releaseNumber", Release);
        JsonPtr items = JsonNode::Object();
        items->Set("vehicle", vehicleItem.Clone());
        items->Set("wheel", Item(wheel));
        items->Set("cannon", Item(cannon));
        items->Set("tombstone", Item(tombstone));
        manifest->Set("items", std::move(items));
        JsonPtr collider = JsonNode::Object();
        collider->Set("size", Vec({width, model.Height, length}));
        // The box is centred on its offset, so raising it by half its height rests its underside
        // on y = 0, the level the wheels also stand on.
        collider->Set("offset", Vec({0.0f, model.Height / 2.0f, 0.0f}));
        collider->Set("radius", 0.32f * length);
        manifest->Set("collider", std::move(collider));
        // The axles may have different radii; this single value takes the larger, while each mount
        // below keeps its own.
        manifest->Set("wheelRadius", std::max(radius.At(0)->GetFloat(), radius.At(1)->GetFloat()));
        manifest->Set("weapon", Vec(model.Weapon));
        manifest->Set("nitro", Vec(model.Nitro));
        manifest->Set("wheelNormalizedWidth", normalized);
        JsonPtr wheels = JsonNode::Array();
        // Index 0 of radius and tires is the front axle and 1 the rear. Mounts come out as front
        // left, front right, rear left, rear right.
        for (int axle = 0; axle < 2; ++axle) {
            const float r = radius.At(static_cast<std::size_t>(axle))->GetFloat();
            const float tire = tires.At(static_cast<std::size_t>(axle))->GetFloat();
            for (float side : {-1.0f, 1.0f}) {
                JsonPtr mount = JsonNode::Object();
                mount->Set("mesh", "wheel");
                // The centre sits 0.3 of the tread inside the car's side, so 0.2 of the tread
                // stands out beyond it. A width of 2 and a tread of 0.4 give x = 0.88, with the
                // tread reaching from 0.68 to 1.08. A height of r puts the bottom of the tire at y
                // = 0.
                mount->Set("position", Vec({side * (width / 2.0f - tire * 0.3f), r, (axle == 0 ? -0.5f : 0.5f) * wheelbase}));
                mount->Set("front", axle == 0);
                // The unit wheel's x scale is the tread over the normalised width; y and z its diameter.
                mount->Set("scale", Vec({tire / normalized, 2.0f * r, 2.0f * r}));
                // Left wheels turn their hub face outwards.
                mount->Set("yaw", side < 0.0f ? 3.14159274f : 0.0f);
                mount->Set("radius", r);
                wheels->Push(std::move(mount));
            }
        }
        manifest->Set("wheels", std::move(wheels));
        return manifest;
    }

    void Run()
    {
        Settings = Read(Sources / "garage.json");
        Palettes = Read(Sources / "palettes.json");
        Cars = Read(Sources / "cars.json");
        Wheels = Read(Sources / "wheels.json");
        Equipment = Read(Sources / "equipment.json");
        // A release or sample rate that is not an int32 stops the run here instead of leaving the
        // fields at their starting values.
        Release = Need(*Settings, "release").TryGetInt32().value();
        SampleRate = Need(*Settings, "sampleRate").TryGetInt32().value();

        JsonPtr wheels = JsonNode::Array();
        for (const JsonPtr& source : Wheels->Items()) {
            const std::vector<MeshPart> parts = WheelModel(*source);
            const std::string file = Mesh("wheel-" + Need(*source, "id").GetString() + ".mesh", parts);
            JsonPtr entry = Item(*source);
            entry->Set("version", Version);
            entry->Set("mesh", file);
            // The mesh's own x extent; WriteDefaultCatalog divides by it to fit the wheel to a
            // car's tread, so it must not be zero.
            entry->Set("width", ExtentX(parts));
            // Despite its key, this hashes the generated mesh bytes, not the JSON source. A change
            // in the model code therefore changes it too, while a change of name or sound does
            // not.
            entry->Set("sourceSha256", Sha256::Hash(Output["garage/" + file]));
            wheels->Push(std::move(entry));
        }

        // Each cannon entry carries its own effect and sound, because Effects and Audio later copy
        // them from the first one.
        JsonPtr cannons = JsonNode::Array();
        for (const JsonPtr& source : Need(*Equipment, "cannons").Items()) {
            const std::string& id = Need(*source, "id").GetString();
            const CannonModel model = MakeCannon(*source);
            const std::string file = Mesh("cannon-" + id + ".mesh", model.Parts);
            JsonPtr entry = Item(*source);
            entry->Set("version", Version);
            JsonPtr effect = JsonNode::Object();
            effect->Set("muzzle", Vec(model.Muzzle));
            effect->Set("accent", Need(*source, "accent").GetString());
            entry->Set("effect", std::move(effect));
            const std::string sound = Sound("fire-" + id + ".wav", {"zap", Need(*source, "duration").GetDouble(),
                                                                    Need(*source, "tone").GetDouble(), false, Seed(id)});
            entry->Set("sound", SoundEntry(sound, 0.8f, false));
            entry->Set("mesh", file);
            entry->Set("sourceSha256", Sha256::Hash(Output["garage/" + file]));
            cannons->Push(std::move(entry));
        }

        JsonPtr tombstones = JsonNode::Array();
        for (const JsonPtr& source : Need(*Equipment, "tombstones").Items()) {
            const std::string& id = Need(*source, "id").GetString();
            const std::string file = Mesh("tombstone-" + id + ".mesh", TombstoneModel(*source));
            JsonPtr entry = Item(*source);
            entry->Set("version", Version);
            // Kind and duration are fixed for all tombstones; the source varies the tone and the
            // id varies the seed.
            const std::string sound =
                Sound("tombstone-" + id + ".wav", {"bell", 0.9, Need(*source, "tone").GetDouble(), false, Seed(id)});
            entry->Set("sound", SoundEntry(sound, 0.8f, false));
            entry->Set("mesh", file);
            entry->Set("sourceSha256", Sha256::Hash(Output["garage/" + file]));
            tombstones->Push(std::move(entry));
        }

        const JsonNode& projectile = Need(*Settings, "projectile");
        const std::string projectileFile =
            Mesh("projectile-" + Need(projectile, "id").GetString() + ".mesh", ProjectileModel(projectile));
        // The first entry of each list is the default fitted to every car, so each list needs at
        // least one item and reordering a source changes the defaults. The references are used
        // until the end of Run, after the lists have moved into garage, so the nodes must keep
        // their addresses.
        const JsonNode& wheel = *wheels->At(0);
        const JsonNode& cannon = *cannons->At(0);
        const JsonNode& tombstone = *tombstones->At(0);

        JsonPtr vehicles = JsonNode::Array();
        JsonPtr defaultManifest;
        for (const JsonPtr& source : Cars->Items()) {
            const std::string& id = Need(*source, "id").GetString();
            // A car names its palette by key; an unknown key ends the run with the car's id in the
            // message, before any output is written.
            const JsonNode* palette = Palettes->Get(Need(*source, "palette").GetString());
            if (!palette) throw InvalidDataError("Unknown palette of " + id);
            const CarModel model = MakeCar(*source, *palette, Need(*Settings, "lights"));
            const std::string body = Mesh("body-" + id + ".mesh", model.Parts);
            JsonPtr vehicleItem = Item(*source);
            // Cloned before further fields are added, so the manifest below embeds the plain id
            // and name and not the growing entry.
            JsonPtr entry = vehicleItem->Clone();
            entry->Set("version", Version);
            entry->Set("manifest", Manifest(*source, model, wheel, cannon, tombstone, *vehicleItem));
            entry->Set("effects", Effects(*source, Need(cannon, "effect")));
            JsonPtr assets = JsonNode::Object();
            assets->Set("body.mesh", body);
            // All cars share the one projectile mesh. The hash below covers the body mesh alone.
            assets->Set("projectile.mesh", projectileFile);
            entry->Set("assets", std::move(assets));
            entry->Set("sourceSha256", Sha256::Hash(Output["garage/" + body]));
            entry->Set("visualScale", Need(*source, "visualScale").GetFloat());
            vehicles->Push(std::move(entry));
        }

        JsonPtr garage = JsonNode::Object();
        garage->Set("schema", "vokra-spyre-garage@2");
        garage->Set("release", Release);
        garage->Set("vehicles", std::move(vehicles));
        garage->Set("wheels", std::move(wheels));
        garage->Set("cannons", std::move(cannons));
        garage->Set("tombstones", std::move(tombstones));
        garage->Set("audio", Audio(cannon, tombstone));
        // Must come before WriteEffectPictures, which hashes these exact bytes. Any later change
        // to garage has to be made above this line, or the folder name no longer matches the
        // document.
        Output["garage/garage.json"] = Text(*garage);
        WriteDefaultCatalog(*garage);
        WriteEffectPictures();
    }

    // The shipped thumbnails of the nitro and the explosion, where the thumbnail cache looks for
    // them: under the garage's hash, named by slot and id.
    void WriteEffectPictures()
    {
        const std::string garageHash = Sha256::Hash(Output.at("garage/garage.json")).substr(0, 16);
        const JsonNode& designs = Need(*Settings, "designs");
        // The number is the slot that opens the file name, so the nitro picture is "5-", sixteen
        // characters of its id's hash, then ".png".
        const std::pair<const char*, int> kinds[] = {{"nitro", 5}, {"explosion", 6}};
        for (const auto& [kind, slot] : kinds) {
            const std::string& id = Need(Need(*Settings, "effectIds"), kind).GetString();
            const std::string file = std::to_string(slot) + "-" + Sha256::Hash(std::string_view(id)).substr(0, 16) + ".png";
            Output["garage-thumbnails/" + garageHash + "/" + file] = EffectPicture(kind, Need(designs, kind));
        }
    }

    // The runtime folder's own catalog: the first car with the first item of every category,
    // composed the way the garage composes it.
    void WriteDefaultCatalog(const JsonNode& garage)
    {
        const JsonNode& car = *Need(garage, "vehicles").At(0);
        const JsonNode& wheel = *Need(garage, "wheels").At(0);
        const JsonNode& cannon = *Need(garage, "cannons").At(0);
        const JsonNode& tombstone = *Need(garage, "tombstones").At(0);

        // Works on copies, so the composed values stay out of the garage document.
        JsonPtr manifest = Need(car, "manifest").Clone();
        const float normalized = Need(*manifest, "wheelNormalizedWidth").GetFloat();
        // Manifest scales a wheel for the normalised width; this factor refits it to the real
        // mesh. With a tread of 0.3, a normalised width of 0.5 and a mesh 0.25 wide, x is 0.6 and
        // the ratio 2, giving a scale of 1.2, and 1.2 * 0.25 is the 0.3 tread again.
        const float ratio = normalized / Need(wheel, "width").GetFloat();
        for (const JsonPtr& mount : Need(*manifest, "wheels").Items()) {
            JsonNode& scale = Need(*mount, "scale");
            const float x = scale.At(0)->GetFloat();
            // Multiplying the normalised width back in recovers the tread in car units: 0.5 * 0.6
            // = 0.3. It uses the scale from before the refit.
            mount->Set("width", normalized * x);
            // All three numbers are read out before the Set below replaces the array that scale
            // refers to.
            JsonPtr composed = Vec({x * ratio, scale.At(1)->GetFloat(), scale.At(2)->GetFloat()});
            mount->Set("scale", std::move(composed));
        }
        JsonNode& items = Need(*manifest, "items");
        // The two arrays run in parallel: entries[i] supplies the item stored under keys[i]. The
        // items are rebuilt because those in the garage manifest have no version.
        const char* keys[] = {"vehicle", "wheel", "cannon", "tombstone"};
        const JsonNode* entries[] = {&car, &wheel, &cannon, &tombstone};
        for (int i = 0; i < 4; ++i) {
            JsonPtr item = Item(*entries[i]);
            item->Set("version", Version);
            items.Set(keys[i], std::move(item));
        }
        Output["catalog.json"] = Text(*manifest);

        JsonPtr effects = Need(car, "effects").Clone();
        // Run built these effects with the same first cannon, so the value is unchanged here; a
        // different default cannon would have to be put in at this point.
        effects->Set("cannon", Need(cannon, "effect").Clone());
        Output["effects.json"] = Text(*effects);

        JsonPtr audio = Need(garage, "audio").Clone();
        audio->Set("vehicleId", Need(car, "id").GetString());
        // Copies each sound the manifest names, fire and tombstone included, so the audio folder
        // needs nothing from the garage folder. The at() lookup throws for a file that was never
        // generated, where [] would add an empty one.
        for (const JsonMember& sound : Need(*audio, "sounds").Members()) {
            const std::string& file = sound.Value->Get("file")->GetString();
            Output["audio/" + file] = Output.at("garage/" + file);
        }
        Output["audio/manifest.json"] = Text(*audio);

        const std::pair<const char*, std::string> meshes[] = {
            {"body.mesh", Need(Need(car, "assets"), "body.mesh").GetString()},
            {"wheel.mesh", Need(wheel, "mesh").GetString()},
            {"cannon.mesh", Need(cannon, "mesh").GetString()},
            {"tombstone.mesh", Need(tombstone, "mesh").GetString()},
            {"projectile.mesh", Need(Need(car, "assets"), "projectile.mesh").GetString()}};
        // The default set goes to the root under fixed names, so its readers need not know which
        // ids are the defaults.
        for (const auto& [key, file] : meshes) Output[key] = Output.at("garage/" + file);
    }
};

} // namespace

// Replaces the generated content of the output folder. Files at its root are overwritten by name
// but not cleared, so other content there stays.
void Generate(const std::filesystem::path& sources, const std::filesystem::path& output)
{
    Generator generator;
    generator.Sources = sources;
    // Runs before anything is deleted: bad sources throw here and leave the previous output as it
    // was.
    generator.Run();
    // The garage and audio folders are this generator's alone: stale files from older sources go.
    std::filesystem::remove_all(output / "garage");
    // Its subfolder is named after the garage hash, so without this every changed garage would
    // leave another old folder behind.
    std::filesystem::remove_all(output / "garage-thumbnails");
    std::filesystem::remove_all(output / "audio");
    for (const auto& [relative, bytes] : generator.Output) {
        const std::filesystem::path path = output / relative;
        // Needed because the folders were just removed and the thumbnails lie two levels deep; a
        // folder that already exists is no error.
        std::filesystem::create_directories(path.parent_path());
        Files::WriteAllBytes(path, bytes);
    }
}

} // namespace kitmoor::content

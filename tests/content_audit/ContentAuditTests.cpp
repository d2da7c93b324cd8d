/*
 * Audits the shipped runtime folder itself: the garage document, meshes, pictures, sounds and
 * effects. The suite points the default data path at that folder and builds one GarageCatalog that
 * the tests share. Most of them compose a selection into CatalogData and pass it to the mesh
 * reader, EffectDesign or GameAudio, while others read the raw document or files. Expected counts
 * are literals, so adding or removing shipped content means updating them here. The content
 * identity test may move the shared default path and has to put it back for the tests after it.
 */
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/catalog/NativeMatchContent.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/GameAudio.h"
#include "shared/render/GarageThumbnails.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/audio/SoundEffect.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Sha256.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>

namespace kitmoor {
namespace {

// Set during static initialisation, before a test can open an audio device, so OpenAL Soft picks
// its null output and needs no sound hardware. The last argument of 0 keeps a value already
// present in the environment, and setenv still returns 0 then.
const bool NullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

const std::filesystem::path Runtime = KITMOOR_AUDIT_RUNTIME_DIR;
// Built from Runtime, so it must stay below it: constants in one source file are initialised in
// order of definition.
const std::filesystem::path Garage = Runtime / "garage";
// The map documents that the content identity test needs under the default data path.
constexpr const char* MapFiles[] = {"living.json",        "bedroom.json",       "garden.json",
                                    "rupture-void.json",  "rupture-storm.json", "rupture-void-arena.json",
                                    "rupture-storm-arena.json", "offline-maps.json"};

// Starts inverted, so the first value sets both ends: after a single 2.0, Low and High are both
// 2.0 and the size is 0. With no values at all the size is negative infinity, which fails the
// wheel comparisons instead of passing as zero.
struct Extent {
    float Low = std::numeric_limits<float>::infinity();
    float High = -std::numeric_limits<float>::infinity();
    float Size() const { return High - Low; }
};

// The x, y and z extents of every vertex of a mesh file.
std::array<Extent, 3> Extents(const std::filesystem::path& path)
{
    std::array<Extent, 3> extents;
    // The parts are folded into one set of extents, so a wheel built from several parts is
    // measured as a whole.
    for (const CatalogMeshPart& part : CatalogMeshReader::Read(path)) {
        for (const CatalogVertex& vertex : *part.Vertices) {
            const float values[3] = {vertex.Position.X, vertex.Position.Y, vertex.Position.Z};
            for (int i = 0; i < 3; ++i) {
                extents[i].Low = std::min(extents[i].Low, values[i]);
                extents[i].High = std::max(extents[i].High, values[i]);
            }
        }
    }
    return extents;
}

class ContentAudit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(NullDriver);
        // Tests that build CatalogData or GameAudio without naming a folder depend on this path.
        CatalogData::SetDefaultPathForTesting(Runtime);
        catalog_ = new GarageCatalog(Garage);
    }
    static void TearDownTestSuite()
    {
        delete catalog_;
        catalog_ = nullptr;
        // Removes the override, so suites run later in the same process don't inherit this folder.
        CatalogData::SetDefaultPathForTesting(std::nullopt);
    }

    // Parsed straight from disk, so a test can check fields of the document without going through
    // GarageCatalog.
    static JsonPtr GarageDocument() { return JsonReader::Parse(Files::ReadAllText(Garage / "garage.json")); }

    // Each mount's scale times the wheel mesh's extent is the axle's width across and twice its
    // radius up and along.
    static void ExpectWheelsFitAxles(const CatalogData& data)
    {
        // Measured once per call, because the mounts all use the same wheel mesh.
        const std::array<Extent, 3> wheel = Extents(data.AssetPath("wheel.mesh"));
        for (const WheelMount& mount : data.Wheels) {
            // A failed assertion here leaves only this helper; the calling test goes on.
            ASSERT_EQ(mount.Mesh, "wheel");
            const AxleCalibration& axle = mount.Front ? data.Front : data.Rear;
            // The scale turns mesh units into the axle's size. With a mesh 2.0 high and a radius
            // of 0.35, Scale.Y has to be 0.35, since 0.35 × 2.0 = 0.7 = 2 × 0.35.
            EXPECT_NEAR(mount.Scale.X * wheel[0].Size(), axle.Width, 0.002f) << data.VehicleId << " " << data.WheelId;
            EXPECT_NEAR(mount.Scale.Y * wheel[1].Size(), 2.0f * axle.Radius, 0.002f) << data.VehicleId << " " << data.WheelId;
            EXPECT_NEAR(mount.Scale.Z * wheel[2].Size(), 2.0f * axle.Radius, 0.002f) << data.VehicleId << " " << data.WheelId;
            // Resting on the ground of the collider's box.
            EXPECT_NEAR(mount.Position.Y - axle.Radius, data.ColliderOffset.Y - data.ColliderSize.Y / 2.0f, 0.002f);
        }
    }

    // Shipped parts must not name a texture, so a mesh that refers to one fails here even when it
    // reads well.
    static void ExpectMeshesRead(const CatalogData& data)
    {
        for (const char* key : {"body.mesh", "wheel.mesh", "cannon.mesh", "tombstone.mesh", "projectile.mesh"}) {
            const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(data.AssetPath(key));
            EXPECT_FALSE(parts.empty()) << key;
            for (const CatalogMeshPart& part : parts) EXPECT_TRUE(part.Texture.empty()) << key;
        }
    }

    // Owned by the suite hooks: created in SetUpTestSuite, deleted in TearDownTestSuite and only
    // borrowed by the tests.
    static GarageCatalog* catalog_;
};

GarageCatalog* ContentAudit::catalog_ = nullptr;

TEST_F(ContentAudit, GarageHoldsTheGamesInventory)
{
    // Indexed by slot, where 0 is cars, 1 wheels, 2 cannons and 7 engine sounds. Slot 0 must
    // therefore hold 23 items and slot 1 must hold 35.
    const int counts[8] = {23, 35, 10, 12, 1, 1, 1, 1};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(catalog_->Count(slot), static_cast<std::size_t>(counts[slot])) << slot;
    const GarageSelection selection = catalog_->Default();
    EXPECT_EQ(selection.At(0), "super-muscle");
    EXPECT_EQ(catalog_->ItemName(0, "super-muscle"), "Super Muscle");
    EXPECT_EQ(catalog_->ItemName(7, selection.At(7)), "Motor clásico");
    // The garage hash is the first 16 hex digits of the document's SHA-256. An edit to garage.json
    // changes it, and with it the folder in which the shipped pictures are looked up.
    EXPECT_EQ(catalog_->GarageHash(), Sha256::Hash(Files::ReadAllText(Garage / "garage.json")).substr(0, 16));

    const JsonPtr garage = GarageDocument();
    EXPECT_EQ(garage->Get("schema")->GetString(), "vokra-spyre-garage@2");
    const std::int32_t release = *garage->Get("release")->TryGetInt32();
    for (const JsonPtr& car : garage->Get("vehicles")->Items()) {
        const JsonNode& manifest = *car->Get("manifest");
        SCOPED_TRACE(car->Get("id")->GetString());
        EXPECT_EQ(manifest.Get("schema")->GetString(), CatalogData::Schema);
        // Each car's manifest carries the release number of the whole garage, so a release can't
        // mix cars of different numbers.
        EXPECT_EQ(manifest.Get("releaseNumber")->TryGetInt32(), release);
        EXPECT_EQ(manifest.Get("wheels")->Count(), 4u);
        EXPECT_TRUE(manifest.Get("wheelNormalizedWidth")->IsNumber());
        EXPECT_TRUE(car->Get("effects")->Get("items")->IsObject());
        EXPECT_TRUE(car->Get("visualScale")->IsNumber());
        EXPECT_TRUE(car->Get("version")->TryGetInt32());
        EXPECT_TRUE(car->Get("assets")->Get("projectile.mesh")->IsString());
        // The source hash is that of the shipped body.
        const std::string body = car->Get("assets")->Get("body.mesh")->GetString();
        EXPECT_EQ(car->Get("sourceSha256")->GetString(), Sha256::Hash(Files::ReadAllBytes(Garage / body)));
    }
    // Wheels, cannons and tombstones keep their mesh name and hash on the entry itself, whereas a
    // car lists its body among its assets.
    for (const char* category : {"wheels", "cannons", "tombstones"}) {
        for (const JsonPtr& entry : garage->Get(category)->Items()) {
            const std::string mesh = entry->Get("mesh")->GetString();
            EXPECT_EQ(entry->Get("sourceSha256")->GetString(), Sha256::Hash(Files::ReadAllBytes(Garage / mesh))) << mesh;
        }
    }
    const JsonNode& audio = *garage->Get("audio");
    EXPECT_TRUE(audio.Get("loadout")->Get("engineSoundId")->IsString());
    EXPECT_TRUE(audio.Get("engine")->IsObject());
    // LoopsJoinWithoutAClick finds its clips by this flag and expects exactly these three.
    for (const char* name : {"engine", "nitro", "skid"}) EXPECT_TRUE(audio.Get("sounds")->Get(name)->Get("loop")->GetBoolean()) << name;
    for (const char* name : {"fire", "travel", "impact", "explosion", "tombstone", "pickup", "activate"})
        EXPECT_TRUE(audio.Get("sounds")->Get(name)->Get("file")->IsString()) << name;
}

TEST_F(ContentAudit, ShippedEffectsHaveSpanishNamesAndPicturesOfTheirOwn)
{
    struct Case {
        int Slot;
        const char* Id;
        const char* Name;
        bool Picture;
    };
    // The last column says whether a picture must exist. It is compared both ways, so an
    // unexpected picture for the projectile fails just like a missing one for the nitro.
    const Case cases[] = {{4, "proyectil-clasico", "Proyectil Clásico", false},
                          {5, "nitro-llama", "Nitro Llama", true},
                          {6, "explosion-plasma", "Explosión de Plasma", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_TRUE(catalog_->Contains(c.Slot, c.Id));
        EXPECT_EQ(catalog_->ItemName(c.Slot, c.Id), c.Name);
        // A render of these shows the default car; the shipped picture stands in, where the
        // thumbnail cache looks first.
        const std::filesystem::path picture = Runtime / "garage-thumbnails" / catalog_->GarageHash() /
                                              GarageThumbnails::FileName(c.Slot, c.Id);
        const bool shipped = std::filesystem::exists(picture);
        EXPECT_EQ(shipped, c.Picture) << picture;
        // Leaves before decoding, so a missing picture is reported once by the check above and not
        // again as a read error.
        if (!shipped) continue;
        const ImageCodec::Image image = ImageCodec::Decode(Files::ReadAllBytes(picture), 1024);
        EXPECT_EQ(image.Width, 200);
        EXPECT_EQ(image.Height, 136);
    }
}

TEST_F(ContentAudit, EveryCarComposesWithItsDefaultEquipment)
{
    // Collects content hashes rather than file names. Two cars that ship the same body under
    // different names collapse into one entry, and the final count falls short.
    std::set<std::string> bodies;
    for (std::size_t i = 0; i < catalog_->Count(0); ++i) {
        const std::string id = *catalog_->Id(0, i);
        SCOPED_TRACE(id);
        const CatalogData data = catalog_->Compose(catalog_->Reference(id, catalog_->Default()));
        EXPECT_EQ(data.VehicleId, id);
        EXPECT_EQ(data.Loadout.at("engineSoundId"), catalog_->Default().At(7));
        ExpectMeshesRead(data);
        ExpectWheelsFitAxles(data);
        bodies.insert(Sha256::Hash(Files::ReadAllBytes(data.AssetPath("body.mesh"))));

        const EffectDesign design(data);
        EXPECT_GT(design.VisualScale(), 0.0f);
        // The expected muzzle and accent come from the cannon's raw catalog entry, so this checks
        // that composing carries them through to the design.
        const JsonNode* effect = catalog_->Item(2, data.CannonId).Get("effect");
        const JsonNode& muzzle = *effect->Get("muzzle");
        EXPECT_EQ(design.Muzzle(), (Vector3{muzzle.At(0)->GetFloat(), muzzle.At(1)->GetFloat(), muzzle.At(2)->GetFloat()}));
        EXPECT_EQ(design.Accent(), EffectDesign::ColorOf(effect, "accent"));
        EXPECT_TRUE(design.Nitro()->Get("style"));
        EXPECT_TRUE(design.Projectile()->Get("nativeLayers")->IsArray());

        // The audio is given a pointer to this pass's data and is disposed before that data goes
        // out of scope.
        GameAudio audio(AudioPreferences{}, &data, false);
        ASSERT_TRUE(audio.Enabled());
        EXPECT_EQ(audio.Loops().size(), 3u);
        // Twelve clips in all. The last two, jump and body-impact, are not among the names that
        // the inventory test looks up in the garage document.
        for (const char* name : {"engine", "nitro", "skid", "fire", "travel", "impact", "explosion", "tombstone", "pickup",
                                 "activate", "jump", "body-impact"})
            EXPECT_TRUE(audio.Clips().contains(name)) << name;
        audio.Dispose();
    }
    EXPECT_EQ(bodies.size(), catalog_->Count(0)) << "every car has a shape of its own";
}

TEST_F(ContentAudit, EveryCarTakesEveryWheel)
{
    // Covers the full grid, 23 cars × 35 wheels = 805 compositions, because the mount scale
    // depends on both the car's axles and the wheel's mesh.
    for (std::size_t car = 0; car < catalog_->Count(0); ++car) {
        for (std::size_t wheel = 0; wheel < catalog_->Count(1); ++wheel) {
            const GarageSelection selection = catalog_->Default().With(0, *catalog_->Id(0, car)).With(1, *catalog_->Id(1, wheel));
            const CatalogData data = catalog_->Compose(selection);
            // Stops the whole test at the first wrong wheel; the fit of the remaining pairs would
            // say little after that.
            ASSERT_EQ(data.WheelId, selection.At(1));
            ExpectWheelsFitAxles(data);
        }
    }
}

TEST_F(ContentAudit, EveryEquipmentItemComposes)
{
    // Varies one slot at a time and leaves the rest at their defaults. Cars and wheels have their
    // own tests above.
    for (int slot : {2, 3}) {
        for (std::size_t i = 0; i < catalog_->Count(slot); ++i) {
            const std::string id = *catalog_->Id(slot, i);
            const CatalogData data = catalog_->Compose(catalog_->Default().With(slot, id));
            ExpectMeshesRead(data);
            const EffectDesign design(data);
            // Looked up through the composed cannon and not through id, because in the pass over
            // slot 3 the id names no cannon and the default one stays mounted.
            const JsonNode& effect = *catalog_->Item(2, data.CannonId).Get("effect");
            EXPECT_EQ(design.Muzzle().Z, effect.Get("muzzle")->At(2)->GetFloat()) << id;
            GameAudio audio(AudioPreferences{}, &data, true);
            EXPECT_TRUE(audio.Enabled()) << id;
            audio.Dispose();
        }
    }
}

TEST_F(ContentAudit, ShippedEffectsEmitParticles)
{
    const CatalogData data = catalog_->Compose(catalog_->Default());
    const EffectDesign design(data);
    CatalogEffects boost(design, 17);
    // Sixty steps of 1/60 s simulate one second of boost. Particles must still be present after
    // the last step, not merely have been emitted at some point.
    for (int i = 0; i < 60; ++i) {
        boost.Boost({}, Quaternion::Identity, design.VisualScale(), 1.0f / 60.0f);
        boost.Step(1.0f / 60.0f);
    }
    EXPECT_GT(boost.Count(), 0);
    CatalogEffects explosion(design, 17);
    // A single burst, in contrast to the boost and the smoke, which are fed on each step. One step
    // afterwards is enough to look for its particles.
    explosion.Elimination({});
    explosion.Step(1.0f / 60.0f);
    EXPECT_GT(explosion.Count(), 0);
    CatalogEffects smoke(design, 17);
    // Half a second of smoke, 30 steps of 1/60 s.
    for (int i = 0; i < 30; ++i) {
        smoke.Smoke({}, false, 1.0f / 60.0f);
        smoke.Step(1.0f / 60.0f);
    }
    EXPECT_GT(smoke.Count(), 0);
}

// The 16-bit samples of a mono PCM WAV's "data" chunk.
std::vector<std::int16_t> Samples(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
    // Reads a little-endian 32-bit number, the byte order of RIFF files.
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // Skips the 12-byte RIFF header and then hops from chunk to chunk, each with an 8-byte header
    // of name and size. A 16-byte "fmt " chunk at 12 puts the next one at 12 + 8 + 16 = 36, and if
    // that is "data" its samples start at 44. The loop condition keeps the chunk header inside the
    // file.
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::string_view(reinterpret_cast<const char*>(&bytes[at]), 4) != "data") continue;
        std::vector<std::int16_t> samples(u32(at + 4) / 2);
        // Joins two bytes, low one first: 0x34 0x12 becomes 0x1234, or 4660. The cast restores the
        // sign, so 0xFF 0xFF becomes -1.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(bytes[at + 8 + 2 * i] | bytes[at + 9 + 2 * i] << 8);
        return samples;
    }
    // Without a "data" chunk the result is empty, which the caller's minimum length turns into a
    // failure.
    return {};
}

TEST_F(ContentAudit, LoopsJoinWithoutAClick)
{
    const JsonPtr garage = GarageDocument();
    int loops = 0;
    for (const JsonMember& sound : garage->Get("audio")->Get("sounds")->Members()) {
        // A sound with no loop flag, or with a false one, plays once and has no seam to check.
        if (!sound.Value->Get("loop") || !sound.Value->Get("loop")->GetBoolean()) continue;
        const std::vector<std::int16_t> samples = Samples(Garage / sound.Value->Get("file")->GetString());
        // Also ensures that front() and back() below have samples to return.
        ASSERT_GT(samples.size(), 1000u) << sound.Name;
        int steepest = 0;
        // The largest jump between neighbours sets the limit for the seam. For 0, 300, 500, 200 it
        // is 300, and wrapping from 200 back to 0 is a step of 200, so the clip passes. Samples
        // widen to int before the subtraction, so opposite extremes don't overflow.
        for (std::size_t i = 1; i < samples.size(); ++i) steepest = std::max(steepest, std::abs(samples[i] - samples[i - 1]));
        // Wrapping round is no bigger a step than any inside the clip.
        EXPECT_LE(std::abs(samples.front() - samples.back()), steepest) << sound.Name;
        ++loops;
    }
    // Guards against a pass in which nothing was flagged as a loop and nothing was checked.
    EXPECT_EQ(loops, 3);
}

TEST_F(ContentAudit, DefaultCarReadsApart)
{
    const CatalogData data = catalog_->Compose(catalog_->Default());
    const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(data.AssetPath("body.mesh"));
    ASSERT_GE(parts.size(), 2u);
    // The default body needs at least one part that ignores lighting.
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const CatalogMeshPart& part) { return !part.Lit; }));
    EXPECT_TRUE(parts.back().Texture.empty());
    // Depends on part order: the last part of the file has to be the one with 36 vertices, as many
    // as a box of twelve separate triangles takes.
    EXPECT_EQ(parts.back().Vertices->size(), 36u);
    // Colours are compared as exact floats, so parts share an entry only when all three channels
    // are equal.
    std::set<std::tuple<float, float, float>> colours;
    for (const CatalogMeshPart& part : parts) colours.insert({part.Diffuse.X, part.Diffuse.Y, part.Diffuse.Z});
    EXPECT_GE(colours.size(), 4u);
}

TEST_F(ContentAudit, ShippedCatalogIsTheDefaultComposition)
{
    // Built with no arguments, this reads the default path set for the suite. The other is
    // composed from the garage folder, and the test requires both routes to give the same car.
    const CatalogData shipped;
    const CatalogData composed = catalog_->Compose(catalog_->Default());
    EXPECT_EQ(shipped.Root, Runtime);
    EXPECT_EQ(shipped.VehicleId, composed.VehicleId);
    EXPECT_EQ(shipped.WheelId, composed.WheelId);
    EXPECT_EQ(shipped.CannonId, composed.CannonId);
    EXPECT_EQ(shipped.TombstoneId, composed.TombstoneId);
    EXPECT_EQ(shipped.ReleaseNumber, composed.ReleaseNumber);
    EXPECT_EQ(shipped.Loadout, composed.Loadout);
    ASSERT_EQ(shipped.Wheels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(shipped.Wheels[i], composed.Wheels[i]) << i;
    EXPECT_EQ(shipped.Front, composed.Front);
    EXPECT_EQ(shipped.Rear, composed.Rear);
    // Compares bytes and not paths, since the two compositions may keep the same mesh in different
    // places.
    for (const char* key : {"body.mesh", "wheel.mesh", "cannon.mesh", "tombstone.mesh", "projectile.mesh"})
        EXPECT_EQ(Files::ReadAllBytes(shipped.AssetPath(key)), Files::ReadAllBytes(composed.AssetPath(key))) << key;
    ExpectWheelsFitAxles(shipped);

    const EffectDesign design(shipped);
    EXPECT_EQ(design.Muzzle(), EffectDesign(composed).Muzzle());
    ASSERT_TRUE(shipped.AudioManifest);
    EXPECT_EQ(shipped.AudioManifest->Get("vehicleId")->GetString(), shipped.VehicleId);
    EXPECT_EQ(shipped.AudioManifest->Get("release")->TryGetInt32(), shipped.ReleaseNumber);
    // No composition is passed here, so the audio has to find its clips by itself. Twelve is also
    // the number of names checked for each car above.
    GameAudio audio(AudioPreferences{}, nullptr, false);
    EXPECT_TRUE(audio.Enabled());
    EXPECT_EQ(audio.Clips().size(), 12u);
    audio.Dispose();
}

TEST_F(ContentAudit, EveryShippedFileReads)
{
    std::set<std::string> hashes;
    int meshes = 0;
    int sounds = 0;
    // The folders are listed one by one, and the exact mesh total below would be off if a file
    // were counted twice or missed.
    for (const std::filesystem::path& folder : {Runtime, Runtime / "audio", Garage}) {
        for (const std::filesystem::path& path : Files::ListDirectory(folder, ListKind::FilesOnly)) {
            const std::string extension = path.extension().string();
            if (extension == ".mesh") {
                EXPECT_NO_THROW(CatalogMeshReader::Read(path)) << path;
                // Only garage meshes are hashed. The runtime root repeats the default
                // composition's shapes, which would look like duplicates.
                if (folder == Garage) hashes.insert(Sha256::Hash(Files::ReadAllBytes(path)));
                ++meshes;
            } else if (extension == ".wav") {
                std::ifstream stream(path, std::ios::binary);
                const std::unique_ptr<SoundEffect> sound = SoundEffect::FromStream(stream);
                EXPECT_EQ(sound->Channels(), AudioChannels::Mono) << path;
                const double seconds = sound->Duration().TotalSeconds();
                // The length limits catch clips that are cut short or run far too long, even
                // though they decode.
                EXPECT_GE(seconds, 0.2) << path;
                EXPECT_LE(seconds, 2.0) << path;
                ++sounds;
            }
        }
    }
    // Five meshes of the default composition in the runtime root plus 81 in the garage make 86.
    EXPECT_EQ(meshes, 5 + 23 + 35 + 10 + 12 + 1);
    // The set drops equal hashes, so 81 entries means that each garage mesh has its own content.
    EXPECT_EQ(hashes.size(), 23u + 35u + 10u + 12u + 1u) << "no two shipped shapes alike";
    EXPECT_GT(sounds, 10 + 10 + 12);
}

// A pack whose links name the last item of every category, or a wheel no one ships.
NativeArticle Pack(const GarageCatalog& catalog, std::string id, std::optional<std::string> wheel = std::nullopt)
{
    NativeArticle pack;
    pack.Id = id;
    pack.Kind = "pack";
    pack.Name = id;
    pack.Links = JsonNode::Object();
    // Takes the last item of each slot, at index Count - 1, so every slot must hold at least one
    // item; a count of zero would wrap round to a huge index.
    for (int slot = 0; slot < 8; ++slot)
        pack.Links->Set(CatalogReadiness::SlotKinds[static_cast<std::size_t>(slot)],
                        *catalog.Id(slot, catalog.Count(slot) - 1));
    // Written after the loop so that it takes the place of the shipped wheel chosen there.
    if (wheel) pack.Links->Set("wheel", *wheel);
    return pack;
}

TEST_F(ContentAudit, ReadinessFindsEveryShippedItem)
{
    std::vector<NativeArticle> packs;
    packs.push_back(Pack(*catalog_, "pack-completo"));
    packs.push_back(Pack(*catalog_, "pack-roto", "rueda-inexistente"));
    std::vector<CatalogReadiness::Issue> links;
    // Other issue codes are left out because these bare packs may lack things that have nothing to
    // do with links.
    for (CatalogReadiness::Issue& issue : CatalogReadiness::Details({}, packs))
        if (issue.Code == "link") links.push_back(std::move(issue));
    // Exactly one issue means that all eight links of the complete pack were found and that the
    // broken pack fails on its wheel alone.
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].Id, "pack-roto");
    EXPECT_EQ(catalog_->GuestItems().size(), 8u);
}

TEST_F(ContentAudit, ContentIdentityCoversTheShippedGarage)
{
    // Until the map documents are generated, empty stand-ins let the fingerprint walk the garage.
    std::optional<testing::TempFolder> standIn;
    // A single missing document is enough to switch to the temporary folder.
    for (const char* map : MapFiles)
        if (!std::filesystem::exists(Runtime / map)) standIn.emplace();
    if (standIn) {
        for (const char* map : MapFiles) {
            // Documents that do exist are copied, so the fingerprint still covers their real
            // content and only the missing ones are empty.
            if (std::filesystem::exists(Runtime / map)) std::filesystem::copy_file(Runtime / map, *standIn / map);
            else Files::WriteAllText(*standIn / map, "");
        }
        // Only the default path moves. The catalog keeps reading from the real garage folder it
        // was built with.
        CatalogData::SetDefaultPathForTesting(standIn->Path());
    }
    const std::string identity = NativeMatchContent::Identity(*catalog_);
    // Uses a second catalog built afresh from the same folder, so the identity has to follow from
    // the content and not from one object's state.
    const std::string again = NativeMatchContent::Identity(GarageCatalog(Garage));
    // Put back before the checks, so later tests see the runtime folder again whatever the
    // comparisons say.
    CatalogData::SetDefaultPathForTesting(Runtime);
    EXPECT_EQ(identity.size(), 64u);
    EXPECT_EQ(identity, again);
}

} // namespace
} // namespace kitmoor

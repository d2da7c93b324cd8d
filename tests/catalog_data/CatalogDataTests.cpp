/*
 * Builds catalog data from a sample JSON document and checks what is read, derived, refused and
 * changed afterwards. Most tests take a fresh sample, alter a few members and construct the data
 * against a temporary folder, which stands for the content root and holds mesh or audio files only
 * where a test writes them. Later tests apply wheel rigs and whole calibrations to that data and
 * compare it with untouched base values. Float results are compared exactly, so the order and
 * precision of the arithmetic are part of what is fixed here.
 */
#include "core/Vehicle.h"
#include "shared/catalog/VehicleCalibration.h"
#include "shared/catalog/CatalogData.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonWriter.h"
#include "tests/catalog_data/CatalogDataPrinters.h"
#include "tests/catalog_data/CatalogSamples.h"
#include "tests/fixtures/AssetNames.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kitmoor {
namespace {

using testing::CatalogMeshWriter;
using testing::SampleCatalog;
using testing::TempFolder;
using testing::Wheel;

// Turns the outcome of a call into text, so one comparison covers both the error type and its
// message. Other standard exceptions come back with the prefix "other error: ", which the refusal
// test looks for, and a call that returns normally gives "no failure".
template <typename Call> std::string InvalidDataOf(Call call)
{
    try {
        call();
    } catch (const InvalidDataError& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("other error: ") + error.what();
    }
    return "no failure";
}

class CatalogDataTest : public ::testing::Test {
protected:
    // Tests often pass a temporary document that dies at the end of the calling statement and go
    // on reading the result, so the data must hold its own copies of what it read.
    CatalogData Read(const JsonNode& document) const { return CatalogData(folder_.Path(), &document); }

    TempFolder folder_;
};

TEST_F(CatalogDataTest, ReadsTheItemsColliderPointsAndWheels)
{
    const CatalogData data = Read(*SampleCatalog());
    EXPECT_EQ(data.Root, folder_.Path());
    EXPECT_EQ(data.ReleaseNumber, 7);
    EXPECT_EQ(data.VehicleId, "vokra-test_01");
    EXPECT_EQ(data.VehicleName, "Vokra de prueba");
    EXPECT_EQ(data.WheelId, "wheel-street");
    EXPECT_EQ(data.WheelName, "wheel") << "a null name reads as the slot's word";
    EXPECT_EQ(data.CannonName, "Cañón");
    EXPECT_EQ(data.TombstoneId, "tomb-stone");
    EXPECT_EQ(data.ColliderSize, Vector3(1.8f, 1.2f, 4.2f));
    EXPECT_EQ(data.ColliderOffset, Vector3(0.0f, 0.6f, 0.0f));
    EXPECT_EQ(data.Radius, 0.9f);
    EXPECT_EQ(data.WheelRadius, 0.35f);
    EXPECT_EQ(data.WeaponPoint, Vector3(0.0f, 1.1f, -0.4f));
    EXPECT_EQ(data.NitroPoint, Vector3(0.0f, 0.5f, 2.1f));
    // The sample gives no body, paints or audio manifest here, so these read as defaults and empty
    // collections instead of failing.
    EXPECT_EQ(data.Body, BodyCalibration{});
    EXPECT_TRUE(data.Paints.empty());
    EXPECT_TRUE(data.Loadout.empty());
    EXPECT_EQ(data.BakedInteriorVertices, 0);

    ASSERT_EQ(data.Wheels.size(), 4u);
    EXPECT_EQ(data.Wheels[0], (WheelMount{"wheel", {-0.8f, 0.35f, -1.3f}, true, {1.0f, 1.0f, 1.0f}, 0.0f}))
        << "no scale or yaw reads (1, 1, 1) and 0";
    EXPECT_EQ(data.Wheels[1].Yaw, 3.14159274f);
    EXPECT_EQ(data.Wheels[3], (WheelMount{"wheel-rear", {0.81f, 0.4f, 1.25f}, false, {2.0f, 1.0f, 1.0f}, 3.14159274f}));
    // The base wheels equal the current ones until a rig is applied; ApplyRig changes only the
    // current set.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(data.BaseWheels()[i], data.Wheels[i]);
}

TEST_F(CatalogDataTest, DerivesTheAxlesFromTheWheels)
{
    const CatalogData data = Read(*SampleCatalog());
    // The values are the axle's position along the car, height, track, radius and width. The front
    // track is the distance between the wheels, 0.8 - (-0.8) = 1.6. At the rear it is 0.81 + 0.81
    // = 1.62, and the width 0.5 comes from a normalised width of 0.25 times the x scale 2.
    EXPECT_EQ(data.Front, (AxleCalibration{-1.3f, 0.35f, 1.6f, 0.38f, 0.3f}));
    EXPECT_EQ(data.Rear, (AxleCalibration{1.25f, 0.4f, 1.62f, 0.35f, 0.5f}))
        << "no radius reads the wheel radius; the width is the normalised width times the scale";
    EXPECT_EQ(data.BaseFront(), data.Front);
    EXPECT_EQ(data.BaseRear(), data.Rear);
}

TEST_F(CatalogDataTest, AveragesAxlePositionsInDoublePrecision)
{
    JsonPtr document = SampleCatalog();
    Wheel(*document, 0).Set("position", JsonReader::Parse("[-0.8, 0.1, -1.1]"));
    Wheel(*document, 1).Set("position", JsonReader::Parse("[0.7, 0.2, -1.2]"));
    const CatalogData data = Read(*document);
    // Each coordinate is first a float, then the two are widened, averaged in double and narrowed
    // once. Adding them as floats would round the sum as well and could change the last bit, which
    // this exact comparison would catch. The track below is a plain float subtraction.
    EXPECT_EQ(data.Front.Z, static_cast<float>((static_cast<double>(-1.1f) + static_cast<double>(-1.2f)) / 2.0));
    EXPECT_EQ(data.Front.Height, static_cast<float>((static_cast<double>(0.1f) + static_cast<double>(0.2f)) / 2.0));
    EXPECT_EQ(data.Front.Track, 0.7f - -0.8f);
}

// One way of giving, or leaving out, the front wheel's width. Change edits a fresh sample before
// it is read, and Width is the exact front axle width expected afterwards.
struct WidthCase {
    const char* Name;
    std::function<void(JsonNode& document)> Change;
    float Width;
};

// The rule runs in three steps: an explicit width wins; without one, the normalised width times
// the x scale is used if both are present; otherwise the mesh is measured. With the sample's
// numbers these give 0.3, then 0.25 * 2 = 0.5, then 0.15 - (-0.12) = 0.27. A normalised width
// without a scale is not enough, so the third case measures.
const WidthCase WidthCases[] = {
    {"from width", [](JsonNode&) {}, 0.3f},
    {"from normalised width times scale",
     [](JsonNode& d) {
         Wheel(d, 0).Remove("width");
         Wheel(d, 0).Set("scale", JsonReader::Parse("[2, 1, 1]"));
     },
     0.5f},
    {"measured without either",
     [](JsonNode& d) { Wheel(d, 0).Remove("width"); },
     0.27f},
    {"measured with a scale but no normalised width",
     [](JsonNode& d) {
         Wheel(d, 0).Remove("width");
         Wheel(d, 0).Set("scale", JsonReader::Parse("[2, 1, 1]"));
         // The measured width is not multiplied by the scale: the result stays 0.27 although the x
         // scale is 2.
         d.Remove("wheelNormalizedWidth");
     },
     0.27f},
    {"width wins over the normalised width",
     [](JsonNode& d) { Wheel(d, 0).Set("scale", JsonReader::Parse("[2, 1, 1]")); },
     0.3f},
};

// Inherits the fixture for its folder and Read, and adds only the parameter. Both bases are needed
// because the fixture itself serves plain TEST_F tests too.
class AxleWidthTest : public CatalogDataTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(AxleWidthTest, FollowsTheWidthRule)
{
    // The front wheel mesh spans x from -0.12 to 0.15 over two parts.
    CatalogMeshWriter::Write(folder_ / "wheel.mesh", {CatalogMeshWriter::Slab(-0.12f, 0.1f), CatalogMeshWriter::Slab(0.0f, 0.15f)});
    // The rear wheel has a scale but no width of its own, so the case that removes the normalised
    // width measures this mesh as well. Its span of 0.4 differs from the front's 0.27, so using
    // the wrong mesh for the front axle would show.
    CatalogMeshWriter::Write(folder_ / "wheel-rear.mesh", {CatalogMeshWriter::Slab(-0.2f, 0.2f)});
    JsonPtr document = SampleCatalog();
    GetParam().Change(*document);
    const CatalogData data = Read(*document);
    EXPECT_EQ(data.Front.Width, GetParam().Width);
}

INSTANTIATE_TEST_SUITE_P(Rules, AxleWidthTest, ::testing::ValuesIn(WidthCases),
                         [](const ::testing::TestParamInfo<WidthCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so spaces and the like become underscores. The
                             // results must stay distinct, so two cases may not differ by
                             // punctuation alone.
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(CatalogDataTest, MeasuresTheWheelThroughTheAssetMaps)
{
    JsonPtr document = SampleCatalog();
    Wheel(*document, 0).Remove("width");
    const std::string hashed = testing::SampleHash + ".mesh";
    CatalogMeshWriter::Write(folder_ / hashed, {CatalogMeshWriter::Slab(-0.2f, 0.2f)});
    // The wheel's mesh name "wheel" is looked up as wheel.mesh, which the map turns into the
    // hashed file in the root. No wheel.mesh exists there, so the width 0.2 - (-0.2) = 0.4 can
    // come only through the map.
    const CatalogData mapped(folder_.Path(), document.get(), CatalogData::AssetMap{{"wheel.mesh", hashed}});
    EXPECT_EQ(mapped.Front.Width, 0.4f);

    TempFolder elsewhere;
    CatalogMeshWriter::Write(elsewhere / "draft.mesh", {CatalogMeshWriter::Slab(-0.05f, 0.05f)});
    // A path map gives a complete path, so the file may lie outside the root. Its span of 0.1
    // differs from the hashed file's 0.4, which shows which file was measured.
    const CatalogData drafted(folder_.Path(), document.get(), std::nullopt, nullptr, nullptr,
                              CatalogData::PathMap{{"wheel.mesh", elsewhere / "draft.mesh"}});
    EXPECT_EQ(drafted.Front.Width, 0.1f);
}

TEST_F(CatalogDataTest, MeshFailuresPassThroughWhenTheWidthIsMeasured)
{
    JsonPtr document = SampleCatalog();
    Wheel(*document, 0).Remove("width");
    // A missing mesh and an unreadable one stay different errors: the first surfaces as an
    // IoError, the second as invalid data with the mesh reader's own message. Neither is turned
    // into a default width.
    EXPECT_THROW(Read(*document), IoError) << "no wheel mesh";
    Files::WriteAllText(folder_ / "wheel.mesh", "VSM0");
    EXPECT_EQ(InvalidDataOf([&] { Read(*document); }), "Unsupported mesh format");
}

// A change that makes the sample document unacceptable. Message fixes the exact text where the
// text matters.
struct Refusal {
    const char* Name;
    std::function<void(JsonNode& document)> Change;
    const char* Message; // null: any invalid-data error
};

// Every case starts from the sample, so the change alone accounts for the refusal. Literals such
// as 1e400 exceed the range of a double and reach the finite check as infinity. The cases with a
// message separate three checks, on schema, on finite vectors and on the calibration as a whole;
// the later ones cover missing members and wrong types, where only the error type is fixed.
const Refusal Refusals[] = {
    {"other schema", [](JsonNode& d) { d.Set("schema", "vokra-spyre-native-catalog@2"); }, "Unsupported native catalog schema"},
    {"infinite vector element",
     [](JsonNode& d) { d.Set("weapon", JsonReader::Parse("[0, 1e400, 0]")); },
     "Non-finite catalog vector"},
    {"infinite wheel position", [](JsonNode& d) { Wheel(d, 2).Set("position", JsonReader::Parse("[-1e999, 0, 1]")); },
     "Non-finite catalog vector"},
    {"three wheels", [](JsonNode& d) { d.Set("wheels", JsonReader::Parse(R"([
        {"mesh": "w", "position": [-1, 0, -1], "front": true, "width": 0.2},
        {"mesh": "w", "position": [1, 0, -1], "front": true},
        {"mesh": "w", "position": [1, 0, 1], "front": false, "width": 0.2}])")); },
     "Invalid vehicle calibration"},
    {"five wheels", [](JsonNode& d) { d.Get("wheels")->Push(JsonNode::Clone(&Wheel(d, 3))); }, "Invalid vehicle calibration"},
    {"collider radius 0", [](JsonNode& d) { d.Get("collider")->Set("radius", 0); }, "Invalid vehicle calibration"},
    {"collider height 0", [](JsonNode& d) { d.Get("collider")->Set("size", JsonReader::Parse("[1, 0, 1]")); },
     "Invalid vehicle calibration"},
    {"negative wheel radius", [](JsonNode& d) { d.Set("wheelRadius", -0.3); }, "Invalid vehicle calibration"},
    {"no rear wheel",
     [](JsonNode& d) {
         // All four wheels stay in place, so the count is still right and the refusal comes from
         // having no wheel left for the rear axle.
         Wheel(d, 2).Set("front", true);
         Wheel(d, 3).Set("front", true);
     },
     nullptr},
    {"missing nitro", [](JsonNode& d) { d.Remove("nitro"); }, nullptr},
    {"missing schema", [](JsonNode& d) { d.Remove("schema"); }, nullptr},
    {"missing tombstone", [](JsonNode& d) { d.Get("items")->Remove("tombstone"); }, nullptr},
    {"missing item name", [](JsonNode& d) { d.Get("items")->Get("cannon")->Remove("name"); }, nullptr},
    {"release as text", [](JsonNode& d) { d.Set("releaseNumber", "7"); }, nullptr},
    {"fractional release", [](JsonNode& d) { d.Set("releaseNumber", 7.5); }, nullptr},
    {"vector with a string", [](JsonNode& d) { d.Set("nitro", JsonReader::Parse(R"([0, "1", 2])")); }, nullptr},
    {"vector of two", [](JsonNode& d) { d.Set("nitro", JsonReader::Parse("[0, 1]")); }, nullptr},
    {"front as a number", [](JsonNode& d) { Wheel(d, 1).Set("front", 1); }, nullptr},
    {"wheel without mesh", [](JsonNode& d) { Wheel(d, 1).Remove("mesh"); }, nullptr},
    {"scale of the wrong type", [](JsonNode& d) { Wheel(d, 1).Set("scale", 2); }, nullptr},
    {"wheels as an object", [](JsonNode& d) { d.Set("wheels", JsonNode::Object()); }, nullptr},
    {"a wheel that is not an object", [](JsonNode& d) { d.Set("wheels", JsonReader::Parse("[1, 2, 3, 4]")); }, nullptr},
};

class CatalogRefusalTest : public CatalogDataTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CatalogRefusalTest, RefusesTheDocument)
{
    JsonPtr document = SampleCatalog();
    GetParam().Change(*document);
    const std::string failure = InvalidDataOf([&] { Read(*document); });
    // With no message given, the text may be anything that lacks the "other error" prefix. "no
    // failure" lacks it too, so the last check is what makes an accepted document fail the test.
    if (GetParam().Message)
        EXPECT_EQ(failure, GetParam().Message);
    else
        EXPECT_EQ(failure.rfind("other error", 0), std::string::npos) << failure;
    EXPECT_NE(failure, "no failure");
}

INSTANTIATE_TEST_SUITE_P(Documents, CatalogRefusalTest, ::testing::ValuesIn(Refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST_F(CatalogDataTest, AVectorReadsItsFirstThreeNumbers)
{
    JsonPtr document = SampleCatalog();
    // Elements after the third are not looked at, so the string in fourth place does no harm,
    // while a string among the first three is refused in the table above.
    document->Set("weapon", JsonReader::Parse(R"([0.1, 0.2, 0.3, "extra", 9])"));
    EXPECT_EQ(Read(*document).WeaponPoint, Vector3(0.1f, 0.2f, 0.3f));
}

TEST_F(CatalogDataTest, ReadsCatalogAndAudioManifestFromTheRoot)
{
    Files::WriteAllText(folder_ / "catalog.json", JsonWriter::Indented(SampleCatalog().get()));
    std::filesystem::create_directories(folder_ / "audio");
    // Vehicle and release match the sample, so the loadout is taken. Its keys are copied as they
    // stand, including horn and engine2, with no filter on known slots.
    Files::WriteAllText(folder_ / "audio" / "manifest.json",
                        R"({"vehicleId":"vokra-test_01","release":7,"loadout":{"engine":"motor.wav","horn":"a.wav","engine2":"b.wav"}})");

    // With only a root given, the constructor reads catalog.json and audio/manifest.json itself,
    // so both files must be written before this line.
    const CatalogData data(folder_.Path());
    EXPECT_EQ(data.VehicleId, "vokra-test_01");
    EXPECT_EQ(data.AudioRoot, folder_ / "audio");
    ASSERT_TRUE(data.AudioManifest);
    EXPECT_TRUE(data.AudioManifest->IsObject());
    EXPECT_EQ(data.Loadout, (std::map<std::string, std::string, std::less<>>{
                                {"engine", "motor.wav"}, {"horn", "a.wav"}, {"engine2", "b.wav"}}));
    EXPECT_EQ(data.AudioAssetPath("motor.wav"), folder_ / "audio" / "motor.wav");
}

TEST_F(CatalogDataTest, WithoutAManifestFileThereIsNone)
{
    const CatalogData data = Read(*SampleCatalog());
    EXPECT_EQ(data.AudioManifest, nullptr);
    // A missing manifest is not an error, and the audio root still points to the audio folder,
    // though that folder does not exist here.
    EXPECT_EQ(data.AudioRoot, folder_ / "audio");
}

TEST_F(CatalogDataTest, TakesTheLoadoutOnlyFromAManifestOfThisCarAndRelease)
{
    const auto manifest = [](const char* text) { return std::shared_ptr<const JsonNode>(JsonReader::Parse(text)); };
    const JsonPtr document = SampleCatalog();
    // Passes the manifest directly, which replaces the search for a file and also makes the
    // content root the audio root.
    const auto with = [&](const char* text) { return CatalogData(folder_.Path(), document.get(), std::nullopt, manifest(text)); };

    const CatalogData own = with(R"({"vehicleId":"vokra-test_01","release":7,"loadout":{"engine":"e.wav"}})");
    EXPECT_EQ(own.AudioRoot, folder_.Path()) << "a given manifest's files lie in the root";
    EXPECT_EQ(own.Loadout.at("engine"), "e.wav");
    // The order of the checks shows in what may be absent: another vehicle ends the reading before
    // release and loadout are needed, and another release ends it before the loadout is needed.
    // Only a manifest that matches on both must have a loadout, and its values must be strings.
    EXPECT_TRUE(with(R"({"vehicleId":"other-car"})").Loadout.empty()) << "release and loadout are not needed then";
    EXPECT_TRUE(with(R"({"vehicleId":"vokra-test_01","release":8})").Loadout.empty());

    EXPECT_THROW(with(R"({"release":7,"loadout":{}})"), InvalidDataError);
    EXPECT_THROW(with(R"({"vehicleId":"vokra-test_01","loadout":{}})"), InvalidDataError);
    EXPECT_THROW(with(R"({"vehicleId":"vokra-test_01","release":7})"), InvalidDataError);
    EXPECT_THROW(with(R"({"vehicleId":"vokra-test_01","release":7,"loadout":{"engine":3}})"), InvalidDataError);
}

TEST_F(CatalogDataTest, DefaultPathIsTheRuntimeFolderBesideTheExecutable)
{
    // On Linux this link names the running test program, which gives the expected folder without
    // relying on the working directory.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(CatalogData::DefaultPath(), executable.parent_path() / "content" / "runtime");

    // The override is shared by the whole process, not tied to one object. It is cleared with
    // nullopt at the end, so later tests see the folder beside the executable again.
    CatalogData::SetDefaultPathForTesting(folder_.Path());
    EXPECT_EQ(CatalogData::DefaultPath(), folder_.Path());
    Files::WriteAllText(folder_ / "catalog.json", JsonWriter::Compact(SampleCatalog().get()));
    const CatalogData shipped;
    EXPECT_EQ(shipped.Root, folder_.Path());
    EXPECT_EQ(shipped.ReleaseNumber, 7);
    CatalogData::SetDefaultPathForTesting(std::nullopt);
    EXPECT_EQ(CatalogData::DefaultPath(), executable.parent_path() / "content" / "runtime");
}

TEST_F(CatalogDataTest, ResolvesAssetPaths)
{
    const JsonPtr document = SampleCatalog();
    TempFolder elsewhere;
    // Three ways of finding a file meet here. A name in the path map yields that full path, a name
    // in the asset map yields another file name inside the root, and a name in neither is joined
    // to the root as it is.
    const CatalogData data(folder_.Path(), document.get(),
                           CatalogData::AssetMap{{"wheel.mesh", "abc.mesh"}, {"cannon.mesh", "sub/abc.mesh"},
                                                 {"tomb.mesh", "a\\b.mesh"}, {"hidden.mesh", ".."}},
                           nullptr, nullptr,
                           CatalogData::PathMap{{"body.mesh", elsewhere / "body.mesh"}, {"hit.wav", elsewhere / "hit.wav"}});

    EXPECT_EQ(data.AssetPath("body.mesh"), elsewhere / "body.mesh");
    EXPECT_EQ(data.AssetPath("wheel.mesh"), folder_ / "abc.mesh");
    EXPECT_EQ(data.AssetPath("other.png"), folder_ / "other.png");
    // Requested names must be plain file names. An empty name, either kind of slash and ".." are
    // refused, so a lookup without a path mapping cannot leave the root.
    for (const char* name : {"", "../catalog.json", "a/b.mesh", "/etc/passwd", "a\\b.mesh", ".."})
        EXPECT_EQ(InvalidDataOf([&] { data.AssetPath(name); }), "Invalid asset path") << name;
    // These requests are fine in themselves, but their mapped targets contain a separator or are
    // "..". The target is checked as well, with its own message.
    for (const char* name : {"cannon.mesh", "tomb.mesh", "hidden.mesh"})
        EXPECT_EQ(InvalidDataOf([&] { data.AssetPath(name); }), "Invalid mapped asset path") << name;

    // Audio lookups share the path map with the other assets, but an unmapped name goes to the
    // audio folder instead of the root.
    EXPECT_EQ(data.AudioAssetPath("hit.wav"), elsewhere / "hit.wav");
    EXPECT_EQ(data.AudioAssetPath("boom.wav"), folder_ / "audio" / "boom.wav");
    EXPECT_EQ(InvalidDataOf([&] { data.AudioAssetPath("../secret.wav"); }), "Invalid asset path");
}

TEST_F(CatalogDataTest, AppliesColliderAndWheelRadiusToAVehicle)
{
    const CatalogData data = Read(*SampleCatalog());
    Vehicle vehicle;
    // A position away from the origin shows that Apply writes collider and wheel sizes only and
    // does not move the vehicle.
    vehicle.Position = {3.0f, 1.0f, 2.0f};
    data.Apply(vehicle);
    EXPECT_EQ(vehicle.ColliderWidth, 1.8f);
    EXPECT_EQ(vehicle.ColliderHeight, 1.2f);
    EXPECT_EQ(vehicle.ColliderLength, 4.2f);
    EXPECT_EQ(vehicle.ColliderOffset, Vector3(0.0f, 0.6f, 0.0f));
    EXPECT_EQ(vehicle.ColliderRadius, 0.9f);
    EXPECT_EQ(vehicle.WheelRadius, 0.35f);
    EXPECT_EQ(vehicle.Position, Vector3(3.0f, 1.0f, 2.0f));
}

// Makes a rig that changes the front track, width, height and position, and only the radius at the
// rear. It starts from the base axles, so it is the same whether or not a rig has been applied
// already. The front width goes from 0.3 to 0.6 and the rear radius from 0.35 to 0.7, so the
// matching scales double.
VehicleRigCalibration WiderRig(const CatalogData& data)
{
    VehicleRigCalibration rig{data.BaseFront(), data.BaseRear(), {0.0f, 1.3f, -0.2f}, {0.1f, 0.4f, 2.0f}};
    rig.Front.Track = 1.7f;
    rig.Front.Width = data.BaseFront().Width * 2.0f;
    rig.Front.Height = 0.3f;
    rig.Front.Z = -1.4f;
    rig.Rear.Radius = 0.7f;
    return rig;
}

TEST_F(CatalogDataTest, ApplyRigMovesAndScalesTheWheels)
{
    CatalogData data = Read(*SampleCatalog());
    const VehicleRigCalibration rig = WiderRig(data);
    data.ApplyRig(rig);

    ASSERT_EQ(data.Wheels.size(), 4u);
    // Each front wheel sits at half the track, 1.7 / 2 = 0.85, on its own side. The x scale
    // follows the width, 1 * 0.6 / 0.3 = 2, while y and z follow the radius, which is unchanged.
    // Mesh and yaw are kept.
    EXPECT_EQ(data.Wheels[0], (WheelMount{"wheel", {-0.85f, 0.3f, -1.4f}, true, {2.0f, 1.0f, 1.0f}, 0.0f}));
    EXPECT_EQ(data.Wheels[1], (WheelMount{"wheel", {0.85f, 0.3f, -1.4f}, true, {2.0f, 1.0f, 1.0f}, 3.14159274f}));
    EXPECT_EQ(data.Wheels[2].Position, Vector3(-0.81f, 0.4f, 1.25f));
    // The rear width is unchanged, so x keeps the sample's 2. The radius ratio 0.7 / 0.35 doubles
    // y and z.
    EXPECT_EQ(data.Wheels[2].Scale, Vector3(2.0f, 1.0f * 0.7f / 0.35f, 1.0f * 0.7f / 0.35f));
    EXPECT_EQ(data.Front, rig.Front);
    EXPECT_EQ(data.Rear, rig.Rear);
    EXPECT_EQ(data.WheelRadius, 0.7f) << "the larger axle radius";
    EXPECT_EQ(data.WeaponPoint, rig.Weapon);
    EXPECT_EQ(data.NitroPoint, rig.Nitro);
    EXPECT_EQ(data.BaseFront(), Read(*SampleCatalog()).Front) << "the base axles never change";
}

// Scales must be worked out from the base wheels, not from the current ones. Otherwise the second
// call would multiply the front x scale of 2 by the width ratio again and give 4.
TEST_F(CatalogDataTest, ApplyingARigTwiceEqualsApplyingItOnce)
{
    CatalogData once = Read(*SampleCatalog());
    CatalogData twice = Read(*SampleCatalog());
    const VehicleRigCalibration rig = WiderRig(once);
    once.ApplyRig(rig);
    twice.ApplyRig(rig);
    twice.ApplyRig(rig);
    EXPECT_EQ(twice.Wheels, once.Wheels);
    EXPECT_EQ(twice.Front, once.Front);
    EXPECT_EQ(twice.WheelRadius, once.WheelRadius);
}

TEST(WheelMountTest, TransformsInFrameworkOrder)
{
    const WheelMount front{"wheel", {0.8f, 0.35f, -1.3f}, true, {1.5f, 1.0f, 1.0f}, 0.3f};
    // Matrix products do not commute, so the order is part of the result: scale, mounting yaw,
    // rolling about x, steering about y, then translation. Moving the wheel last makes it turn
    // about its own centre. The roll of 2 enters with its sign reversed, and the steering input of
    // 0.5 becomes 0.5 * -0.42 = -0.21 radians.
    const Matrix expected = Matrix::CreateScale(Vector3(1.5f, 1.0f, 1.0f)) * Matrix::CreateRotationY(0.3f) *
                            Matrix::CreateRotationX(-2.0f) * Matrix::CreateRotationY(0.5f * -0.42f) *
                            Matrix::CreateTranslation(Vector3(0.8f, 0.35f, -1.3f));
    EXPECT_EQ(front.Transform(2.0f, 0.5f), expected);
    EXPECT_NE(front.Transform(2.0f, 0.5f), front.Transform(2.0f, 0.0f));

    WheelMount rear = front;
    rear.Front = false;
    EXPECT_EQ(rear.Transform(2.0f, 0.5f), rear.Transform(2.0f, 0.0f)) << "rear wheels do not steer";
}

TEST(WheelMountTest, HasValueEqualityAndText)
{
    const WheelMount a{"wheel", {1.0f, 2.0f, 3.0f}, true, {1.0f, 1.0f, 1.0f}, 0.5f};
    WheelMount b = a;
    EXPECT_EQ(a, b);
    b.Mesh = "wheel-b";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.ToString(), "WheelMount { Mesh = wheel, Position = {X:1 Y:2 Z:3}, Front = True, Scale = {X:1 Y:1 Z:1}, Yaw = 0.5 }");
}

TEST_F(CatalogDataTest, CalibrationFromTheDataThenAppliedRoundTrips)
{
    const CatalogData original = Read(*SampleCatalog());
    // The source hash comes from the caller, while the other values are taken from the data. No
    // reference is filled in.
    const VehicleCalibration calibration = VehicleCalibration::From(original, testing::SampleHash);
    EXPECT_EQ(calibration.VehicleId, "vokra-test_01");
    EXPECT_EQ(calibration.SourceRelease, 7);
    EXPECT_EQ(calibration.SourceHash, testing::SampleHash);
    EXPECT_EQ(calibration.Size, original.ColliderSize);
    EXPECT_EQ(calibration.Center, original.ColliderOffset);
    EXPECT_EQ(calibration.Radius, original.Radius);
    EXPECT_EQ(calibration.Rig, (VehicleRigCalibration{original.Front, original.Rear, original.WeaponPoint, original.NitroPoint}));
    EXPECT_EQ(calibration.Body, BodyCalibration{});
    EXPECT_EQ(calibration.Reference, std::nullopt);

    CatalogData applied = Read(*SampleCatalog());
    calibration.Apply(applied);
    EXPECT_EQ(applied.Wheels, original.Wheels);
    // Applying writes the rig even when its values are unchanged, so the wheel radius moves from
    // the catalog's 0.35 to the larger axle radius, 0.38. The calibration taken afterwards still
    // equals the first, because its rig holds the axle radii and those did not change.
    EXPECT_EQ(applied.WheelRadius, 0.38f) << "the larger of the two axle radii";
    EXPECT_EQ(VehicleCalibration::From(applied, testing::SampleHash), calibration);
}

TEST_F(CatalogDataTest, ApplyingACalibrationWritesColliderRigAndBody)
{
    CatalogData data = Read(*SampleCatalog());
    VehicleCalibration calibration = VehicleCalibration::From(data, testing::SampleHash);
    calibration.Size = {2.0f, 1.0f, 4.0f};
    calibration.Center = {0.0f, 0.5f, 0.1f};
    calibration.Radius = 1.1f;
    calibration.Rig = WiderRig(data);
    calibration.Body = BodyCalibration{};
    // Body is optional, so it has to be given a value before its members can be set.
    calibration.Body->Scale = 1.2f;

    calibration.Apply(data);
    EXPECT_EQ(data.ColliderSize, calibration.Size);
    EXPECT_EQ(data.ColliderOffset, calibration.Center);
    EXPECT_EQ(data.Radius, 1.1f);
    EXPECT_EQ(data.Front, calibration.Rig->Front);
    EXPECT_EQ(data.Wheels[1].Position, Vector3(0.85f, 0.3f, -1.4f));
    EXPECT_EQ(data.Body.Scale, 1.2f);

    // The data still holds the scale of 1.2 from the first call. Applying without a body must
    // reset it, not leave the old value in place.
    calibration.Body.reset();
    calibration.Apply(data);
    EXPECT_EQ(data.Body, BodyCalibration{}) << "no body means the default body";
}

TEST_F(CatalogDataTest, ApplyingACalibrationOfAnotherSourceHashSucceeds)
{
    CatalogData data = Read(*SampleCatalog());
    VehicleCalibration calibration = VehicleCalibration::From(data, testing::SampleHash);
    // The hash differs from the one the calibration was made with, yet Apply goes through. A
    // different vehicle or release is refused, as the next test shows.
    calibration.SourceHash = std::string(64, 'f');
    calibration.Radius = 1.0f;
    calibration.Apply(data);
    EXPECT_EQ(data.Radius, 1.0f);
}

TEST_F(CatalogDataTest, RefusedCalibrationsChangeNothing)
{
    const CatalogData original = Read(*SampleCatalog());
    const VehicleCalibration base = VehicleCalibration::From(original, testing::SampleHash);

    VehicleCalibration otherRelease = base;
    otherRelease.SourceRelease = 8;
    VehicleCalibration otherCar = base;
    otherCar.VehicleId = "vokra-test_02";
    VehicleCalibration invalid = base;
    // This one has two faults, a radius out of range and the wrong release. The expected message
    // is the range error, which fixes that values are checked before the vehicle and release are
    // compared.
    invalid.Radius = 9.0f;
    invalid.SourceRelease = 8;

    for (const auto& [calibration, message] :
         {std::pair{otherRelease, "La calibracion corresponde a otro auto/release"},
          std::pair{otherCar, "La calibracion corresponde a otro auto/release"},
          std::pair{invalid, "Valor fuera de rango: RADIO CONTACTOS"}}) {
        // Size and rig are changed in every case so that a write made before the refusal would be
        // visible. The new values must themselves be in range, or the first two cases would report
        // a range error instead.
        VehicleCalibration changed = calibration;
        changed.Size = {3.0f, 3.0f, 3.0f};
        changed.Rig = WiderRig(original);
        // Fresh data for each case keeps one refusal from affecting the next. The comparisons
        // below show that all checks finish before the first write.
        CatalogData data = Read(*SampleCatalog());
        EXPECT_EQ(InvalidDataOf([&] { changed.Apply(data); }), message);
        EXPECT_EQ(data.ColliderSize, original.ColliderSize);
        EXPECT_EQ(data.Wheels, original.Wheels);
        EXPECT_EQ(data.Front, original.Front);
    }
}

} // namespace
} // namespace kitmoor

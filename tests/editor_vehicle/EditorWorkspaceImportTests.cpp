/*
 * Runs the workspace's import and duplication of cars against a catalogue on disk. Import takes
 * its body from a reader passed in, so most tests feed it a hand-made box instead of a parsed GLB,
 * then check the draft entry, the stored assets, the fitted calibration and the message. The
 * duplication tests write a saved car into the store before opening the workspace that selects it.
 * Either way the result must be a new local draft with its own id, and a failed import must leave
 * no trace.
 */
#include "editor/article/GlbImporter.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "editor/vehicle/VehicleColliderFit.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// A box body as GlbImporter::Read gives it, with its source bytes and the triangle count to report.
ImportedBody BoxBody(Vector3 low, Vector3 high, int triangles = 12, std::vector<ImportedTexture> textures = {})
{
    std::vector<CatalogVertex> vertices;
    for (const CatalogMeshWriter::Vertex& v : BoxMesh(low, high).Vertices) {
        CatalogVertex vertex;
        vertex.Position = v.Position;
        vertex.Normal = v.Normal;
        vertices.push_back(vertex);
    }
    ImportedBody body;
    // The source bytes depend only on the top of the box, so bodies of equal height share a hash;
    // the standard one reads "glTF body 0.600000".
    const std::string source = "glTF body " + std::to_string(high.Y);
    body.Source.assign(source.begin(), source.end());
    // Hashed from the very bytes kept in Source, because the stored file is later looked up as
    // this hash plus ".glb".
    body.SourceHash = LocalCatalogStore::Hash(std::span<const std::uint8_t>(body.Source));
    body.Parts.emplace_back(textures.empty() ? std::string() : textures.front().Name, Vector3{1.0f, 1.0f, 1.0f}, 1.0f,
                            0.45f, 0.15f, true, std::move(vertices));
    // Moved only now, since the part above still had to read the first texture's name.
    body.Textures = std::move(textures);
    body.Bounds = BoundingBox(low, high);
    // Reported as given and not counted from the box, which lets a test claim 12345 triangles for
    // a mesh of 12.
    body.Triangles = triangles;
    return body;
}

EditorWorkspace::BodyReader Gives(ImportedBody body)
{
    // Ignores the path and returns a copy on each call, so one reader can be used repeatedly and
    // the named file need not exist.
    return [body = std::move(body)](const std::filesystem::path&) { return body; };
}

ImportedBody Standard() { return BoxBody({-0.5f, 0.1f, -1.0f}, {0.5f, 0.6f, 1.0f}); }

// The tests only hash and compare these bytes, so they need not form a complete image.
const std::vector<std::uint8_t> Paint = {0x89, 'P', 'N', 'G', 7, 8, 9};

// The base class is constructed first, so the garage folder is available when this constructor
// writes the texture into it.
class EditorWorkspaceImportTest : public WorkspaceTest {
protected:
    // The texture the standing bodies name, so a copy finds it.
    EditorWorkspaceImportTest() { Files::WriteAllBytes(garage.Garage() / "paint.png", Paint); }

    std::vector<std::filesystem::path> Drafts() const
    {
        std::vector<std::filesystem::path> files;
        const std::filesystem::path drafts = Workspace() / "catalog" / "drafts";
        // The drafts folder may not exist yet, and directory_iterator throws on a missing one; no
        // folder simply means no drafts.
        if (std::filesystem::exists(drafts))
            for (const auto& entry : std::filesystem::directory_iterator(drafts)) files.push_back(entry.path());
        return files;
    }

    // A saved local car whose body carries a 36-vertex untextured part of baked interiors.
    LocalVehicle WriteBaked(const std::string& id, const std::string& name) const
    {
        const LocalCatalogStore store = Store();
        LocalVehicle vehicle = Local(id);
        vehicle.Name = name;
        Parts body = StandingBody();
        body.push_back(BoxMesh({-0.2f, 0.2f, -0.2f}, {0.2f, 0.5f, 0.2f}));
        // The mesh is stored first because the entry refers to it by the name that Put returns.
        vehicle.Mesh = store.Put(CatalogMeshWriter::File(body), ".mesh");
        vehicle.Migration = JsonReader::Parse(
            R"({"sourceProfile": {"body": {"interiors": {"boxes": [{"id": "a", "name": "a", "enabled": true}]}}}})");
        // Version 1 under "items" marks a saved car, in contrast with the version 0 under "drafts"
        // that an import or a duplicate produces.
        vehicle.Version = 1;
        store.Write(store.ItemPath(id, "items"), vehicle);
        return vehicle;
    }
};

TEST_F(EditorWorkspaceImportTest, SlugAndNameComeFromTheFileName)
{
    struct Case {
        std::string File;
        std::string Slug;
        std::string Name;
    };
    const std::string fifty(50, 'x');
    // 63 letters then a character outside the basic plane: a 64-unit cut would split its pair.
    const std::string astral = std::string(63, 'a') + "\xF0\x9F\x9A\x97" + "b";
    // The slug keeps lowercase ASCII, turns each other character into one dash, trims the ends and
    // stops at 36. In "Camión Ñandú" the ó, the space and the Ñ each give a dash, and the final ú
    // is trimmed away. "$%&" leaves nothing, so "auto" stands in. The name turns underscores into
    // spaces and has its own limit of 64.
    const Case cases[] = {
        {"Mi_Auto Rojo.glb", "mi-auto-rojo", "Mi Auto Rojo"},
        {"$%&.glb", "auto", "$%&"},
        {fifty + ".glb", std::string(36, 'x'), fifty},
        {"Camión Ñandú.glb", "cami-n--and", "Camión Ñandú"},
        {astral + ".glb", std::string(36, 'a'), std::string(63, 'a')},
    };
    for (const Case& c : cases) {
        EditorWorkspace workspace = Open();
        const std::string id = workspace.Import(folder / c.File, Gives(Standard()));
        // The eight hex digits differ between imports, so only their shape is checked.
        EXPECT_TRUE(std::regex_match(id, std::regex("local-" + c.Slug + "-[0-9a-f]{8}"))) << id;
        EXPECT_EQ(workspace.Selection().Vehicle, id);
        const LocalVehicle* entry = workspace.Catalog().LocalVehicleOf(id);
        ASSERT_NE(entry, nullptr) << c.File;
        EXPECT_EQ(entry->Name, c.Name);
        EXPECT_EQ(entry->Version, 0);
        EXPECT_EQ(entry->Status, "draft");
        EXPECT_EQ(entry->Acquisition, "auto");
        EXPECT_TRUE(entry->DefaultBodyOffer);
        EXPECT_FALSE(entry->Thumbnail);
        // With the baseline equal to the calibration, a new import starts with no changes against
        // it.
        EXPECT_EQ(entry->Baseline, entry->Calibration);
        EXPECT_TRUE(std::filesystem::exists(Store().ItemPath(id, "drafts")));
        EXPECT_FALSE(std::filesystem::exists(Store().ItemPath(id, "items")));
    }
}

TEST_F(EditorWorkspaceImportTest, RigAndContactRadiusFollowTheBounds)
{
    struct Case {
        ImportedBody Body;
        float Radius;
        float Z;
        float Track;
        float Contact;
    };
    // The boxes differ only in height, 0.5 against 0.02, so only the wheel radius changes. Scaling
    // 0.11 by height would give 0.0044 for the flat one; the expected 0.07 shows a lower limit.
    // Length and width are the same, so axle position, track and contact radius stay.
    const Case cases[] = {
        {Standard(), 0.11f, 0.64f, 0.9f, 0.53f},
        {BoxBody({-0.5f, 0.1f, -1.0f}, {0.5f, 0.12f, 1.0f}), 0.07f, 0.64f, 0.9f, 0.53f},
    };
    for (const Case& c : cases) {
        EditorWorkspace workspace = Open();
        workspace.Import(folder / "body.glb", Gives(c.Body));
        const VehicleCalibration& calibration = workspace.Document().Current();
        ASSERT_TRUE(calibration.Rig);
        for (const AxleCalibration& axle : {calibration.Rig->Front, calibration.Rig->Rear}) {
            EXPECT_FLOAT_EQ(axle.Radius, c.Radius);
            EXPECT_GE(axle.Height, c.Radius) << "the floor rules only raise the axles";
            EXPECT_FLOAT_EQ(axle.Track, c.Track);
            EXPECT_FLOAT_EQ(axle.Width, 0.1f);
        }
        // The front axle lies on the negative Z side, mirrored by the rear one.
        EXPECT_FLOAT_EQ(calibration.Rig->Front.Z, -c.Z);
        EXPECT_FLOAT_EQ(calibration.Rig->Rear.Z, c.Z);
        EXPECT_FLOAT_EQ(calibration.Radius, c.Contact);
        // Slot 0 of the selection is the vehicle, so the reference points at the imported car
        // itself.
        EXPECT_EQ(calibration.Reference, workspace.Selection().With(0, calibration.VehicleId));
        ASSERT_TRUE(calibration.Body);
        EXPECT_TRUE(calibration.Body->GameFinish);
        EXPECT_EQ(calibration.Body->Finish, 1.0f);

        // The stored collider is the box of body and wheels, which reach below the body's bounds.
        EXPECT_EQ(calibration, VehicleColliderFit::Fit(calibration, workspace.Compose()));
    }
}

TEST_F(EditorWorkspaceImportTest, NoticeCountsTrianglesInTheCurrentCulture)
{
    // The count follows the culture's digit grouping, a point in es_AR and a comma in en_US, so
    // the locale is set before importing.
    for (const auto& [locale, count] : {std::pair{"es_AR.UTF-8", "12.345"}, std::pair{"en_US.UTF-8", "12,345"}}) {
        const CultureScope culture(locale);
        EditorWorkspace workspace = Open();
        workspace.Import(folder / "body.glb", Gives(BoxBody({-0.5f, 0.1f, -1.0f}, {0.5f, 0.6f, 1.0f}, 12345)));
        EXPECT_EQ(workspace.Message(), std::string("GLB IMPORTADO · ") + count + " TRIÁNGULOS · BORRADOR LOCAL");
    }
}

TEST_F(EditorWorkspaceImportTest, StoresMeshSourceAndTexturesByContent)
{
    const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    // Assets are named by the hash of their bytes plus the extension, so the test can work out the
    // file name in advance.
    const std::string texture = LocalCatalogStore::Hash(std::span<const std::uint8_t>(png)) + ".png";
    // BoxBody also gives this texture name to its only part, so the mesh and the texture list
    // agree.
    const ImportedBody body = BoxBody({-0.5f, 0.1f, -1.0f}, {0.5f, 0.6f, 1.0f}, 12, {{texture, png}});
    EditorWorkspace workspace = Open();
    const std::string id = workspace.Import(folder / "body.glb", Gives(body));

    const LocalVehicle& entry = *workspace.Catalog().LocalVehicleOf(id);
    const LocalCatalogStore store = Store();
    EXPECT_EQ(entry.Textures, std::vector<std::string>{texture});
    EXPECT_EQ(Files::ReadAllBytes(store.Asset(texture)), png);
    EXPECT_EQ(Files::ReadAllBytes(store.Asset(body.SourceHash + ".glb")), body.Source);
    EXPECT_EQ(entry.SourceHash, body.SourceHash);
    EXPECT_EQ(CatalogMeshReader::Read(store.Asset(*entry.Mesh)).size(), 1u);
}

TEST_F(EditorWorkspaceImportTest, AFailedImportLeavesEverythingAsItWas)
{
    const std::filesystem::path junk = folder / "junk.glb";
    Files::WriteAllText(junk, std::string(64, 'j'));
    // Fails at a later point than the junk file: the body has been read correctly and the check
    // then rejects it.
    const auto refuse = [](const ImportedBody&) { throw InvalidDataError("Textura ilegible"); };
    struct Case {
        EditorWorkspace::BodyReader Read;
        EditorWorkspace::BodyCheck Check;
    };
    const Case cases[] = {
        {[](const std::filesystem::path& path) { return GlbImporter::Read(path); }, {}},
        {Gives(Standard()), refuse},
    };
    for (const Case& c : cases) {
        EditorWorkspace workspace = Open();
        // An unsaved edit made first, so that the test can see whether a failed import throws it
        // away.
        ASSERT_TRUE(workspace.Change(24, 0.25f, true));
        // These are copies, not references; otherwise the comparisons after the import would hold
        // whatever it had changed.
        const VehicleCalibration edited = workspace.Document().Current();
        const GarageSelection selection = workspace.Selection();
        const std::vector<std::string> cars = workspace.Vehicles();
        EXPECT_THROW(workspace.Import(junk, c.Read, c.Check), InvalidDataError);
        EXPECT_EQ(workspace.Selection(), selection);
        EXPECT_EQ(workspace.Vehicles(), cars);
        // Even the body rejected by the check must not get as far as writing a draft file.
        EXPECT_TRUE(Drafts().empty());
        EXPECT_EQ(workspace.Document().Current(), edited);
    }
}

TEST_F(EditorWorkspaceImportTest, DuplicateCutsTheNameAndDropsTheBakedPart)
{
    // The name has 50 + 10 = 60 characters. The copy keeps 55 and adds an 8-character suffix,
    // which makes 63.
    const std::string sixty = std::string(50, 'n') + "ombre12345";
    WriteBaked("local-baked", sixty);
    EditorWorkspace workspace = Open();
    workspace.Select("local-baked");
    const std::string id = workspace.DuplicateVehicle();

    // A duplicate's id is 32 hex digits with no slug, unlike the id of an import.
    EXPECT_TRUE(std::regex_match(id, std::regex("local-[0-9a-f]{32}"))) << id;
    EXPECT_EQ(workspace.Selection().Vehicle, id);
    EXPECT_EQ(workspace.Message(), "BORRADOR LOCAL RECUPERADO / GUARDÁ ANTES DE PUBLICAR");
    const LocalVehicle& copy = *workspace.Catalog().LocalVehicleOf(id);
    EXPECT_EQ(copy.Name, sixty.substr(0, 55) + " · copia");
    // The source was saved as version 1, but the copy starts again at 0 as an unsaved draft.
    EXPECT_EQ(copy.Version, 0);
    EXPECT_EQ(copy.Calibration.VehicleId, id);
    EXPECT_EQ(copy.Baseline, copy.Calibration);
    EXPECT_EQ(CatalogMeshReader::Read(Store().Asset(*copy.Mesh)).size(), 1u) << "the baked part is rebuilt, not copied";
    EXPECT_EQ(copy.BakedInteriorVertices(), 0);
    ASSERT_EQ(copy.Textures.size(), 1u);
    // The source body names its texture "paint.png" in the garage; the copy gets the same bytes
    // under their hash, so it no longer depends on that file.
    EXPECT_EQ(copy.Textures[0], LocalCatalogStore::Hash(std::span<const std::uint8_t>(Paint)) + ".png");
    EXPECT_EQ(Files::ReadAllBytes(Store().Asset(copy.Textures[0])), Paint);
}

TEST_F(EditorWorkspaceImportTest, DuplicateTakesTheSaleOfALocalCarSoldForACurrency)
{
    // A complete saved car with a spyres price and a purchase model, the sale terms the duplicate
    // should carry over.
    LocalVehicle sold = Local("local-sold");
    sold.Acquisition = "spyres";
    sold.Price = 900;
    sold.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    const LocalCatalogStore store = Store();
    sold.Mesh = store.Put(CatalogMeshWriter::File(StandingBody()), ".mesh");
    sold.Version = 1;
    store.Write(store.ItemPath(sold.Id, "items"), sold);

    EditorWorkspace workspace = Open();
    workspace.Select("local-sold");
    // Held by value, because the second duplication below changes the catalogue this pointer leads
    // into.
    const LocalVehicle copy = *workspace.Catalog().LocalVehicleOf(workspace.DuplicateVehicle());
    EXPECT_EQ(copy.Acquisition, "spyres");
    EXPECT_EQ(copy.Price, 900);
    EXPECT_EQ(copy.PurchaseModel, LocalVehicle::BodyOptionsModel);
    // The reference must name the copy, or it would go on pointing at the source car.
    EXPECT_EQ(copy.Calibration.Reference->Vehicle, copy.Id);

    // This car is not a local one, so its duplicate starts with "auto", price 0 and no purchase
    // model or commerce.
    workspace.Select("car-b");
    const LocalVehicle shipped = *workspace.Catalog().LocalVehicleOf(workspace.DuplicateVehicle());
    EXPECT_EQ(shipped.Acquisition, "auto");
    EXPECT_EQ(shipped.Price, 0);
    EXPECT_FALSE(shipped.PurchaseModel);
    EXPECT_FALSE(shipped.Commerce);
    EXPECT_EQ(shipped.Calibration.Reference->Vehicle, shipped.Id);
}

} // namespace
} // namespace kitmoor::testing

/*
 * Drives a workspace through edits, grounding, equipment changes, undo and reopening, and checks
 * the values, the notice and the file that protects unsaved work. An edit enters the selected
 * car's document, passes the floor rules, which may move a height or refuse it, and is then
 * written to recovery for a shipped car or to drafts for a local one. Opening another workspace
 * over the same folder plays the part of restarting the editor. That folder keeps its state
 * between openings within a case, so meshes and store files are prepared first, and the order of
 * steps and of table rows can matter.
 */
#include "editor/vehicle/EditorWorkspace.h"

#include "editor/vehicle/VehicleColliderFit.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CalibrationStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace kitmoor::testing {
namespace {

// Calibration parameters the cases edit.
enum Parameter : int { SizeX = 0, FrontHeight = 8, FrontRadius = 10, RearHeight = 13, BodyHeight = 24 };

// The three notices an ordinary edit can end with: the floor rules moved something, the edit was
// written to its recovery or draft file, or that write failed. The failure wins over the
// adjustment.
const std::string Adjusted = "ALTURA AJUSTADA PARA NO ATRAVESAR EL PISO · PODÉS DESHACER";
const std::string Protected = "BORRADOR PROTEGIDO / GUARDAR PARA APLICAR";
const std::string Unprotected = "NO SE PUDO PROTEGER EL BORRADOR / CONSERVÁ ESTA VENTANA";

using EditorWorkspaceTest = WorkspaceTest;

TEST_F(EditorWorkspaceTest, OpensTheDefaultCarAndListsCarsByName)
{
    const EditorWorkspace workspace = Open();
    EXPECT_EQ(workspace.Selection(), workspace.Catalog().Default());
    EXPECT_EQ(workspace.Message(), "AUTO DEL CATÁLOGO BASE");
    EXPECT_FALSE(workspace.CurrentDirty());
    EXPECT_EQ(workspace.Vehicles(), (std::vector<std::string>{"car-a", "car-b", "car-fit"}));
    EXPECT_EQ(workspace.Document().Current(), workspace.Document().Base());
}

TEST_F(EditorWorkspaceTest, SelectingAnOpenCarKeepsItsHistory)
{
    EditorWorkspace workspace = Open();
    // An unknown id throws and leaves the selection where it was.
    EXPECT_EQ(MessageOf<InvalidArgumentError>([&] { workspace.Select("nobody"); }), "Auto desconocido");
    EXPECT_EQ(workspace.Selection().Vehicle, "car-a");

    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    workspace.Select("car-b");
    // The message depends on the document's state: a car opened for the first time reports where
    // it came from, one with pending edits reports a draft in memory, and one opened earlier but
    // clean reports that it is open.
    EXPECT_EQ(workspace.Message(), "AUTO DEL CATÁLOGO BASE");
    workspace.Select("car-a");
    EXPECT_EQ(workspace.Message(), "BORRADOR EN MEMORIA / SIN APLICAR");
    EXPECT_EQ(Value(workspace, BodyHeight), 0.25f);
    EXPECT_EQ(workspace.DirtyCount(), 1u);

    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
    EXPECT_EQ(workspace.Message(), "SIN CAMBIOS PENDIENTES");
    workspace.Select("car-b");
    workspace.Select("car-a");
    EXPECT_EQ(workspace.Message(), "AUTO ABIERTO");
    // The redo still works after two switches of car, so undo history belongs to the car's
    // document and not to the selection.
    workspace.Undo(true);
    EXPECT_EQ(Value(workspace, BodyHeight), 0.25f);
}

TEST_F(EditorWorkspaceTest, RecoveryFileFollowsTheDocumentAndReopensOneStepAbove)
{
    const std::filesystem::path recovery = Workspace() / "recovery" / "car-a.json";
    {
        EditorWorkspace workspace = Open();
        ASSERT_TRUE(workspace.Change(BodyHeight, 0.5f, true));
        EXPECT_EQ(workspace.Message(), Protected);
        EXPECT_TRUE(std::filesystem::exists(recovery));
    }
    {
        EditorWorkspace workspace = Open();
        EXPECT_EQ(workspace.Message(), "RECUPERADO / CAMBIOS AÚN SIN APLICAR AL JUEGO");
        EXPECT_EQ(Value(workspace, BodyHeight), 0.5f);
        // The recovered edit was loaded as one step above the base, so a single undo reaches the
        // base value although this workspace never made the edit.
        workspace.Undo();
        EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
        EXPECT_FALSE(std::filesystem::exists(recovery)) << "a clean document removes its file";
    }

    // A file of another source is not applied.
    EditorWorkspace first = Open();
    VehicleCalibration other = first.Document().Base().Change(BodyHeight, 0.5f);
    // Replaces the hash that ties the calibration to its source. The file is otherwise well
    // formed, being written by the store itself, so the mismatch is the reason it is refused.
    other.SourceHash = std::string(64, 'e');
    std::string status;
    ASSERT_TRUE(CalibrationStore(Workspace() / "recovery").Save(other, status));
    const EditorWorkspace reopened = Open();
    EXPECT_EQ(reopened.Message(), "NO SE PUDO RECUPERAR / SE CONSERVA LO GUARDADO");
    EXPECT_EQ(reopened.Document().Current(), reopened.Document().Base());
}

TEST_F(EditorWorkspaceTest, SetValueReadsInvariantNumbersAndReportsRangesInTheCurrentCulture)
{
    // Accepted is what SetValue returns and Dirty is the document's state afterwards; the two can
    // differ. A null Notice means the Protected message is expected.
    struct Case {
        const char* Locale;
        const char* Text;
        bool Accepted;
        bool Dirty;
        float Value;
        const char* Notice;
    };
    // A comma or a point works as the decimal mark in any locale, while the range in the message
    // follows the current one. The row "-1e-1" is accepted as -0.1, but the floor rules lift the
    // body back to 0, so the document ends clean. Row order matters: the folder is kept between
    // rows, so " 2 " leaves a recovery file that the next row clears by ending clean. The refused
    // rows after it rely on opening at 0.
    const Case cases[] = {
        {"C", "1,25", true, true, 1.25f, nullptr},
        {"es_AR.UTF-8", "1,25", true, true, 1.25f, nullptr},
        {"C", " 2 ", true, true, 2.0f, nullptr},
        {"C", "-1e-1", true, false, 0.0f, "ALTURA AJUSTADA PARA NO ATRAVESAR EL PISO · PODÉS DESHACER"},
        {"C", "abc", false, false, 0.0f, "VALOR INVÁLIDO: -2.00 A 2.00"},
        {"C", "NaN", false, false, 0.0f, "VALOR INVÁLIDO: -2.00 A 2.00"},
        {"C", "Infinity", false, false, 0.0f, "VALOR INVÁLIDO: -2.00 A 2.00"},
        {"C", "2.001", false, false, 0.0f, "VALOR INVÁLIDO: -2.00 A 2.00"},
        {"es_AR.UTF-8", "abc", false, false, 0.0f, "VALOR INVÁLIDO: -2,00 A 2,00"},
        {"en_US.UTF-8", "1.000,5", false, false, 0.0f, "VALOR INVÁLIDO: -2.00 A 2.00"},
    };
    for (const Case& c : cases) {
        const CultureScope culture(c.Locale);
        EditorWorkspace workspace = Open();
        EXPECT_EQ(workspace.SetValue(BodyHeight, c.Text), c.Accepted) << c.Text;
        EXPECT_EQ(Value(workspace, BodyHeight), c.Value) << c.Text;
        EXPECT_EQ(workspace.Message(), c.Notice ? std::string(c.Notice) : Protected) << c.Text << " in " << c.Locale;
        EXPECT_EQ(workspace.Document().Dirty(), c.Dirty) << c.Text;
        // A marker text: an index outside the parameters is refused without any notice, so the
        // marker must still be there after both calls.
        workspace.Notice("ANTES");
        EXPECT_FALSE(workspace.SetValue(34, "1"));
        EXPECT_FALSE(workspace.SetValue(-1, "1"));
        EXPECT_EQ(workspace.Message(), "ANTES");
    }
}

TEST_F(EditorWorkspaceTest, GestureIsOneUndoStepAndHistoryKeeps64)
{
    EditorWorkspace workspace = Open();
    // Edits between BeginGesture and EndGesture share one undo step, as when a handle is dragged.
    // Thirty frames of 0.01 add up to 0.3, and one undo takes all of it back.
    workspace.Document().BeginGesture();
    for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(workspace.Change(BodyHeight, 0.01f, false));
    workspace.Document().EndGesture();
    ASSERT_TRUE(workspace.Recover(false));
    // Compared with tolerance because thirty float additions do not land exactly on 0.3.
    EXPECT_FLOAT_EQ(Value(workspace, BodyHeight), 0.3f);
    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
    workspace.Undo(true);
    EXPECT_FLOAT_EQ(Value(workspace, BodyHeight), 0.3f);

    EditorWorkspace fresh = Open();
    // The first car would open with the 0.3 recovered from the part above, so the history limit is
    // counted on a car with no edits.
    fresh.Select("car-b");
    // Outside a gesture each call is its own step. Of 65 steps the history keeps the last 64, so
    // the undos walk from 0.65 down to 0.01 and the rest of the 70 do nothing.
    for (int edit = 1; edit <= 65; ++edit) ASSERT_TRUE(fresh.Change(BodyHeight, 0.01f, false));
    for (int undo = 0; undo < 70; ++undo) fresh.Undo();
    EXPECT_FLOAT_EQ(Value(fresh, BodyHeight), 0.01f) << "the oldest step was dropped";
}

TEST_F(EditorWorkspaceTest, WheelsAndAxlesStayOnTheFloor)
{
    EditorWorkspace workspace = Open();
    const float front = Value(workspace, FrontHeight);
    const float rear = Value(workspace, RearHeight);

    // A larger radius would push the front tyres through the floor, so the axle is raised in the
    // same step, and one undo reverts both.
    ASSERT_TRUE(workspace.Change(FrontRadius, 0.3f, true));
    EXPECT_EQ(workspace.Message(), Adjusted);
    const float raised = Value(workspace, FrontHeight);
    EXPECT_GT(raised, front);
    VehicleFloor floor;
    // Exact equality: the axle goes to precisely the height the floor gives for the composed car,
    // with no margin.
    EXPECT_EQ(raised, floor.AxleHeight(workspace.Compose(), true));
    workspace.Undo();

    // A smaller wheel leaves a gap under the tyre. The rules lift what sinks but do not lower what
    // floats, so the height stays and the plain notice is shown.
    ASSERT_TRUE(workspace.Change(FrontRadius, -0.1f, true));
    EXPECT_EQ(workspace.Message(), Protected);
    EXPECT_EQ(Value(workspace, FrontHeight), front);
    workspace.Undo();

    // Grounding the front axle lowers it onto the tyres' reach: the rear one stays.
    workspace.Document().BeginGesture();
    // The gesture is left open on purpose of the check below. GroundAxle has to close it first,
    // otherwise the body's 0.1 and the axle's move would be undone together.
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.1f, false));
    workspace.GroundAxle(true);
    EXPECT_EQ(workspace.Message(), "EJE DELANTERO APOYADO EN EL PISO · PODÉS DESHACER");
    EXPECT_FLOAT_EQ(Value(workspace, FrontHeight), 0.3f);
    EXPECT_EQ(Value(workspace, RearHeight), rear);
    workspace.Undo();
    EXPECT_EQ(Value(workspace, FrontHeight), front);
    EXPECT_FLOAT_EQ(Value(workspace, BodyHeight), 0.1f) << "the open gesture was closed first";
    workspace.Undo(true);
    EXPECT_FLOAT_EQ(Value(workspace, FrontHeight), 0.3f);
}

TEST_F(EditorWorkspaceTest, GroundBodyBringsAFloatingBodyDown)
{
    // The body hangs 0.2 above the floor. An ordinary edit would leave it there; GroundBody brings
    // it down, giving a height of -0.2.
    Body("car-b", StandingBody(0.2f));
    EditorWorkspace workspace = Open();
    workspace.Select("car-b");
    workspace.GroundBody();
    EXPECT_EQ(workspace.Message(), "CARROCERÍA APOYADA EN EL PISO · PODÉS DESHACER");
    EXPECT_FLOAT_EQ(Value(workspace, BodyHeight), -0.2f);
    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
}

TEST_F(EditorWorkspaceTest, AnEditTheFloorCannotSatisfyChangesNothing)
{
    // The body lies 2.5 below the floor and the height parameter stops at 2.00, so even the
    // highest setting leaves it 0.5 too low.
    Body("car-fit", StandingBody(-2.5f));
    EditorWorkspace workspace = Open();
    workspace.Select("car-fit");
    const VehicleCalibration before = workspace.Document().Current();
    // The edit concerns the collider size, not the height: the floor rules run on the whole car,
    // so they can refuse it for a cause that was there before.
    EXPECT_FALSE(workspace.Change(SizeX, 0.1f, true));
    EXPECT_EQ(workspace.Message(),
              "NO SE PUDO AJUSTAR / No hay espacio sobre el piso dentro de los límites. Reducí el tamaño o ajustá la "
              "rotación de la pieza.");
    EXPECT_EQ(workspace.Document().Current(), before);
    EXPECT_FALSE(workspace.Document().Dirty());
    // A refused edit must not leave an empty step in the history, so this undo has nothing to take
    // back.
    workspace.Undo();
    EXPECT_EQ(workspace.Document().Current(), before);

    // Reset skips the floor rules.
    workspace.Reset();
    EXPECT_EQ(workspace.Document().Current(), workspace.Document().Base());
}

TEST_F(EditorWorkspaceTest, LocalCarBodiesPassTheFloorRulesOnEveryEdit)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* Id;
        Parts Body;
        bool Accepted;
        float Height;
        std::string Notice;
    };
    // The edit is to the collider size, so any change of height comes from the floor rules. A body
    // 0.1 under the floor is raised by 0.1, one floating at 0.3 is left at height 0, and a mesh
    // with a NaN coordinate makes the edit fail with the mesh error inside the notice.
    const Case cases[] = {
        {"local-sunk", StandingBody(-0.1f), true, 0.1f, Adjusted},
        {"local-floating", StandingBody(0.3f), true, 0.0f, Protected},
        {"local-nan", {PointsMesh({{0.0f, 0.0f, 0.0f}, {NaN, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}})}, false, 0.0f,
         "NO SE PUDO AJUSTAR / Non-finite mesh value"},
    };
    // Every car is written before Open, so that the workspace finds them all when it reads the
    // catalog.
    for (const Case& c : cases) WriteLocal(c.Id, c.Body);
    EditorWorkspace workspace = Open();
    for (const Case& c : cases) {
        workspace.Select(c.Id);
        EXPECT_EQ(workspace.Change(SizeX, 0.1f, true), c.Accepted) << c.Id;
        EXPECT_EQ(workspace.Message(), c.Notice) << c.Id;
        EXPECT_EQ(Value(workspace, BodyHeight), c.Height) << c.Id;
        EXPECT_EQ(workspace.Document().Dirty(), c.Accepted) << c.Id;
    }
}

TEST_F(EditorWorkspaceTest, RecalculateColliderIsOneStepOverTheManualCollider)
{
    EditorWorkspace workspace = Open();
    ASSERT_TRUE(workspace.SetValue(SizeX, "3.5"));
    const VehicleCalibration manual = workspace.Document().Current();
    // Opened so that the recalculation runs in the middle of a gesture. It must still be a step of
    // its own: the undo below has to stop at the manual collider, not at the base.
    workspace.Document().BeginGesture();
    workspace.RecalculateCollider();
    EXPECT_EQ(workspace.Message(), "COLLIDER RECALCULADO · CARROCERÍA Y RUEDAS · PODÉS EDITARLO O DESHACER");
    // Bounds are taken from the composed car, body and wheels together, and the collider's X size
    // is their extent, maximum minus minimum.
    const BoundingBox bounds = VehicleColliderFit::Bounds(workspace.Compose());
    EXPECT_FLOAT_EQ(Value(workspace, SizeX), bounds.Max.X - bounds.Min.X);
    // The collider alone is recalculated; the rig keeps its values.
    EXPECT_EQ(workspace.Document().Current().Rig, manual.Rig);
    workspace.Undo();
    EXPECT_EQ(workspace.Document().Current(), manual);
}

TEST_F(EditorWorkspaceTest, RecoveryFailureKeepsTheEditAndSaysTheWorkIsUnprotected)
{
    std::filesystem::create_directories(Workspace());
    // A plain file takes the folder's name, so no recovery file can be written. The workspace
    // folder must exist first, or this write would have nowhere to go.
    Files::WriteAllText(Workspace() / "recovery", "a file where the folder should be");
    EditorWorkspace workspace = Open();
    // True means the value was applied. Failing to protect it is told through the message and does
    // not undo the edit.
    EXPECT_TRUE(workspace.SetValue(BodyHeight, "0.4"));
    EXPECT_EQ(Value(workspace, BodyHeight), 0.4f);
    EXPECT_EQ(workspace.Message(), Unprotected);

    // Also when the floor rules moved something: that notice would hide the failure.
    const float front = Value(workspace, FrontHeight);
    EXPECT_TRUE(workspace.Change(FrontRadius, 0.3f, true));
    EXPECT_GT(Value(workspace, FrontHeight), front);
    EXPECT_EQ(workspace.Message(), Unprotected);
    workspace.GroundBody();
    EXPECT_EQ(workspace.Message(), Unprotected);
}

TEST_F(EditorWorkspaceTest, LocalCarEditsWriteItsDraft)
{
    const LocalVehicle car = WriteLocal("local-car", StandingBody());
    EditorWorkspace workspace = Open();
    workspace.Select("local-car");
    EXPECT_EQ(workspace.Message(), "AUTO LOCAL GUARDADO");
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.3f, true));
    EXPECT_EQ(workspace.Message(), Protected);
    const std::filesystem::path draft = Store().ItemPath("local-car", "drafts");
    ASSERT_TRUE(std::filesystem::exists(draft));
    // The draft holds the same calibration as the document, so nothing of the edit depends on
    // memory.
    EXPECT_EQ(LocalVehicle::Parse(Files::ReadAllText(draft)).Calibration, workspace.Document().Current());
    // Local cars are protected by their draft and get no recovery file beside it.
    EXPECT_FALSE(std::filesystem::exists(Workspace() / "recovery" / "local-car.json"));

    // Undo keeps the draft, so the car still counts as changed.
    workspace.Undo();
    EXPECT_TRUE(workspace.CurrentDirty());
    // The undo rewrote the draft with the original calibration instead of deleting it.
    EXPECT_EQ(LocalVehicle::Parse(Files::ReadAllText(draft)).Calibration, car.Calibration);

    const EditorWorkspace reopened = Open();
    EXPECT_EQ(reopened.DirtyCount(), 0u) << "only the opened car is counted";
}

TEST_F(EditorWorkspaceTest, UndoOfALocalCarsMetadataRewritesItsDraft)
{
    WriteLocal("local-car", StandingBody());
    EditorWorkspace workspace = Open();
    workspace.Select("local-car");
    // Makes two undo entries: one that stores the current selection as the calibration's reference
    // and, on top of it, one for the review in the metadata.
    workspace.ReviewEquipment();
    EXPECT_EQ(workspace.Message(), "EQUIPO DE FÁBRICA REVISADO / GUARDÁ EL AUTO");
    const std::filesystem::path draft = Store().ItemPath("local-car", "drafts");
    const LocalVehicle reviewed = LocalVehicle::Parse(Files::ReadAllText(draft));
    ASSERT_TRUE(reviewed.EquipmentReview);
    EXPECT_EQ(reviewed.Calibration.Reference, workspace.Selection());
    // The document keeps the metadata as a string, and it has to match the one built from the
    // draft, or undo would restore something other than what was written.
    EXPECT_EQ(*workspace.Document().MetadataState(), EditorWorkspace::MetadataState(reviewed));

    // Takes back the upper entry alone. The review has to disappear from the draft and the catalog
    // entry alike, while the reference below it stays.
    workspace.Undo();
    const LocalVehicle restored = LocalVehicle::Parse(Files::ReadAllText(draft));
    EXPECT_EQ(restored.EquipmentReview, std::nullopt);
    EXPECT_EQ(restored.Name, "Auto local-car");
    EXPECT_EQ(workspace.Catalog().LocalVehicleOf("local-car")->EquipmentReview, std::nullopt);
    EXPECT_TRUE(restored.Calibration.Reference) << "the reference step is its own undo entry";
}

TEST_F(EditorWorkspaceTest, MetadataStateIsCompactJsonInItsOrder)
{
    // Price and Commerce are both set, which a money sale made through Metadata would not leave,
    // so that both fields show up in the string.
    LocalVehicle car = Local("local-car");
    car.Price = 250;
    car.Commerce = CatalogCommerce("local-car", 499, "USD");
    car.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    // Compared character by character, so field order, the absence of spaces and an explicit null
    // for a missing review are all part of the format.
    EXPECT_EQ(EditorWorkspace::MetadataState(car),
              R"({"name":"Auto local-car","description":"","rarity":"comun","status":"draft","price":250,)"
              R"("acquisition":"auto","commerce":{"schema":"vokra-spyre-commerce@1","productId":"local-car",)"
              R"("basePrice":{"currency":"USD","amount":499}},"equipmentReview":null,"purchaseModel":"body-options-v1",)"
              R"("defaultBodyOffer":false})");
}

TEST_F(EditorWorkspaceTest, SetEquipmentStoresTheFactoryEquipment)
{
    EditorWorkspace workspace = Open();
    // The piece must belong to the slot: slot 1 takes wheels, so a cannon is refused. Slot 0 is
    // the car itself and refuses even a valid car id, and 8 is no equipment slot, so a real wheel
    // does not help.
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.SetEquipment(1, "cannon-a"); }), "Pieza de categoría incorrecta");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.SetEquipment(0, "car-b"); }), "Pieza de categoría incorrecta");
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.SetEquipment(8, "wheel-a"); }), "Pieza de categoría incorrecta");

    workspace.SetEquipment(1, "wheel-b");
    EXPECT_EQ(workspace.Selection().Wheel, "wheel-b");
    // For this car the whole selection is stored as its factory equipment, not just the slot that
    // changed.
    EXPECT_EQ(workspace.Document().Current().Reference, workspace.Selection());
}

TEST_F(EditorWorkspaceTest, ARefusedEquipmentChangeKeepsTheOldPieceEverywhere)
{
    // Wheel spoils the mesh at the path it is given, so each row makes wheel-b fail in its own
    // way. Notice is the start of the expected message.
    struct Case {
        const char* Name;
        std::function<void(const std::filesystem::path&)> Wheel;
        std::string Notice;
    };
    // The first mesh cannot be read at all. The second can, but it reaches 40 below its centre, so
    // the axle would have to sit far higher than its limits allow.
    const Case cases[] = {
        {"unreadable mesh", [](const std::filesystem::path& mesh) { Files::WriteAllText(mesh, "not a mesh"); },
         "NO SE PUDO AJUSTAR / "},
        {"no room above the floor",
         [](const std::filesystem::path& mesh) { CatalogMeshWriter::Write(mesh, {BoxMesh({-0.1f, -40.0f, -0.3f}, {0.1f, 40.0f, 0.3f})}); },
         "NO SE PUDO AJUSTAR / No hay espacio sobre el piso dentro de los límites. Reducí el tamaño o ajustá la "
         "rotación de la pieza."},
    };
    for (const Case& c : cases) {
        // Drops the recovery file of the previous round, which would otherwise reopen with its
        // equipment already stored.
        std::filesystem::remove_all(Workspace());
        c.Wheel(garage.Garage() / "wheel-b.mesh");
        EditorWorkspace workspace = Open();
        // The factory equipment names the old wheel before the change is tried.
        workspace.SetEquipment(1, "wheel-a");
        ASSERT_EQ(workspace.Document().Current().Reference->Wheel, "wheel-a") << c.Name;
        const VehicleCalibration before = workspace.Document().Current();
        const std::string car = workspace.Selection().Vehicle;
        const std::filesystem::path recovery = Workspace() / "recovery" / (car + ".json");
        // Kept as text to show that the refused change leaves the file's contents alone, and not
        // merely that the file still exists.
        const std::string recovered = Files::ReadAllText(recovery);

        workspace.SetEquipment(1, "wheel-b");
        EXPECT_TRUE(workspace.Message().starts_with(c.Notice)) << c.Name << ": " << workspace.Message();
        EXPECT_EQ(workspace.Selection().Wheel, "wheel-a") << c.Name;
        EXPECT_EQ(workspace.Document().Current(), before) << c.Name;
        EXPECT_EQ(workspace.Document().Current().Reference->Wheel, "wheel-a") << c.Name;
        EXPECT_EQ(Files::ReadAllText(recovery), recovered) << c.Name;
        // Coming back to the car brings the old wheel back too.
        workspace.Select(car == "car-b" ? "car-a" : "car-b");
        workspace.Select(car);
        EXPECT_EQ(workspace.Selection().Wheel, "wheel-a") << c.Name;
    }
}

TEST_F(EditorWorkspaceTest, BodyOptionsCarStoresOnlyTheSlotsTheAuthorSet)
{
    // Filled in until the piece can be published: ready, priced, with a thumbnail and one emitter.
    // The car below accepts only publishable pieces in its slots.
    NativeArticle nitro;
    nitro.Id = "article-nitro";
    nitro.Kind = "nitro";
    nitro.Name = "Nitro local";
    nitro.Status = "ready";
    nitro.Acquisition = "spyres";
    nitro.Price = 300;
    nitro.Thumbnail = BodyMesh;
    nitro.Emitters = JsonNode::Array();
    nitro.Emitters->Push(JsonNode::Object());
    const ArticleStore articles(Store());
    articles.Write(articles.PathFor("article-nitro", "articles"), nitro);

    LocalVehicle car = Local("local-car");
    car.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    car.Acquisition = "spyres";
    car.Price = 900;
    car.Mesh = Store().Put(CatalogMeshWriter::File(StandingBody()), ".mesh");
    Store().Write(Store().ItemPath("local-car", "items"), car);

    EditorWorkspace workspace = Open();
    workspace.Select("local-car");
    // The wheel fits its slot, yet it is refused for not being publishable. The refusal is a
    // message and not an exception, and the previous wheel stays selected.
    workspace.SetEquipment(1, "wheel-b");
    EXPECT_EQ(workspace.Message(), "falta una pieza publicable del catálogo");
    EXPECT_EQ(workspace.Selection().Wheel, "wheel-a");
    EXPECT_FALSE(workspace.Document().Dirty());

    workspace.SetEquipment(5, "article-nitro");
    // Just the car and the nitro. The live selection still shows wheel-a, but it was not set by
    // the author, so the stored reference leaves that slot empty.
    GarageSelection expected;
    expected.Vehicle = "local-car";
    expected.Nitro = "article-nitro";
    EXPECT_EQ(workspace.Document().Current().Reference, expected);
    EXPECT_EQ(workspace.Selection().Nitro, "article-nitro");
}

TEST_F(EditorWorkspaceTest, ReopenAuthoringOfARemovedCarSelectsTheDefault)
{
    WriteLocal("local-car", StandingBody());
    EditorWorkspace workspace = Open();
    workspace.Select("local-car");
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.2f, true));
    std::filesystem::remove(Store().ItemPath("local-car", "items"));
    // Both files have to go: a draft alone is enough to keep a local car in the catalog.
    std::filesystem::remove(Store().ItemPath("local-car", "drafts"));

    workspace.ReopenAuthoring({"local-car"});
    EXPECT_EQ(workspace.Selection().Vehicle, workspace.Catalog().Default().Vehicle);
    EXPECT_FALSE(workspace.Catalog().Contains(0, "local-car"));
    // The removed car had a pending edit, so its open document must be dropped along with it or it
    // would still be counted.
    EXPECT_EQ(workspace.DirtyCount(), 0u);

    // A car still in the catalog gets a fresh document.
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.2f, false));
    workspace.ReopenAuthoring({workspace.Selection().Vehicle});
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
    // The fresh document has no history, so the discarded 0.2 cannot come back through undo.
    workspace.Undo();
    EXPECT_EQ(Value(workspace, BodyHeight), 0.0f);
}

} // namespace
} // namespace kitmoor::testing

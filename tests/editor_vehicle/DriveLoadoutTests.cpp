/*
 * Checks how the workspace's current state becomes the catalog data of a test drive, and the rules
 * that shape input, effects and sound during one. A DriveLoadout is made from a workspace;
 * Candidate turns a slot and an id into a selection, and Compose turns a selection into data. The
 * edited car takes its calibration from the open document, unsaved edits included, while another
 * shipped car takes its stored file. The DriveRules tests call functions of their arguments alone
 * and need no workspace.
 */
#include "editor/vehicle/DriveLoadout.h"

#include "editor/vehicle/DriveRules.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CalibrationStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/editor_vehicle/WorkspaceTest.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

// Index of the parameter, the same one for editing it through Change and for reading it back
// through Value.
constexpr int BodyHeight = 24;

class DriveLoadoutTest : public WorkspaceTest {
protected:
    static float Composed(const CatalogData& data, int parameter)
    {
        // Reads the value back out of the composed data, so the tests see what a drive would get
        // and not what the loadout holds.
        return VehicleCalibration::From(data, "").Value(parameter);
    }
};

TEST_F(DriveLoadoutTest, TheEditedCarDrivesWithItsUnsavedEditsAndItsSavedFileIsUntouched)
{
    EditorWorkspace workspace = Open();
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    ASSERT_TRUE(workspace.Save(std::nullopt));
    const std::filesystem::path saved = CalibrationStore(Workspace()).FilePath(workspace.Document().Current());
    // Read after the save and before the second edit, so that any write made by composing would
    // show up as a difference.
    const std::vector<std::uint8_t> before = Files::ReadAllBytes(saved);
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.125f, true));

    const DriveLoadout loadout = DriveLoadout::Of(workspace);
    // The saved 0.25 plus the unsaved 0.125. Both have exact binary forms, so equality is a fair
    // test.
    EXPECT_EQ(Composed(loadout.Compose(loadout.Selection()), BodyHeight), 0.375f);
    EXPECT_EQ(Files::ReadAllBytes(saved), before);
    EXPECT_EQ(loadout.Selection(), workspace.Selection());
}

TEST_F(DriveLoadoutTest, AnotherShippedCarTakesItsStoredCalibrationAndALocalCarComposesAsIs)
{
    // Written before the workspaces open, as a candidate has to be in the catalog they load.
    LocalVehicle local = WriteLocal("local-x", StandingBody());
    {
        // This workspace is gone before the next one opens, so the 0.5 found below can only have
        // come from the stored file.
        EditorWorkspace other = Open();
        other.Select("car-b");
        ASSERT_TRUE(other.Change(BodyHeight, 0.5f, true));
        ASSERT_TRUE(other.Save(std::nullopt));
    }
    EditorWorkspace workspace = Open();
    // The rest relies on car-a being the edited car, with car-b known just from its file.
    ASSERT_EQ(workspace.Selection().Vehicle, "car-a");
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    const DriveLoadout loadout = DriveLoadout::Of(workspace);

    const GarageSelection carB = loadout.Candidate(0, "car-b");
    // The open edit of 0.25 belongs to car-a and must not leak into another car.
    EXPECT_EQ(Composed(loadout.Compose(carB), BodyHeight), 0.5f);
    // Without a stored file a shipped car keeps its catalog values.
    const GarageSelection carFit = loadout.Candidate(0, "car-fit");
    // Compared with the catalog's own composition, which knows nothing of the draft.
    EXPECT_EQ(Composed(loadout.Compose(carFit), BodyHeight), Composed(workspace.Catalog().Compose(carFit), BodyHeight));
    const GarageSelection localCar = loadout.Candidate(0, "local-x");
    EXPECT_EQ(Composed(loadout.Compose(localCar), BodyHeight),
              Composed(workspace.Catalog().Compose(localCar), BodyHeight));
}

TEST_F(DriveLoadoutTest, TheHookChangesEveryComposedCar)
{
    const EditorWorkspace workspace = Open();
    int calls = 0;
    std::shared_ptr<const GarageCatalog> catalog = std::make_shared<GarageCatalog>(garage.Garage());
    // The hook runs once per composition, for the edited car and for the other one alike, which
    // makes two calls.
    const DriveLoadout loadout(workspace, [&](CatalogData&) { ++calls; }, catalog, workspace.Selection(),
                               workspace.Document().Current());
    loadout.Compose(loadout.Selection());
    loadout.Compose(loadout.Candidate(0, "car-b"));
    EXPECT_EQ(calls, 2);
    // Compares addresses: the loadout must serve the very catalog it was given and not a copy.
    EXPECT_EQ(&loadout.Catalog(), catalog.get());
}

TEST_F(DriveLoadoutTest, CandidateReplacesOneSlotOrBringsTheCarsFactoryEquipment)
{
    const EditorWorkspace workspace = Open();
    DriveLoadout loadout = DriveLoadout::Of(workspace);
    // Moves the wheel away from the starting one, so that keeping the equipment and replacing it
    // give different results.
    loadout.Select(loadout.Selection().With(1, "wheel-b"));
    const GarageCatalog& catalog = workspace.Catalog();

    EXPECT_EQ(loadout.Candidate(0, "car-b"), catalog.Reference("car-b", catalog.Default()));
    // Choosing a car resets its equipment even if it is the car already selected: wheel-b gives
    // way to the factory wheel.
    EXPECT_EQ(loadout.Candidate(0, "car-a").Wheel, catalog.Reference("car-a", catalog.Default()).Wheel);
    // Any slot but the car's changes alone and leaves the rest of the selection as it was.
    EXPECT_EQ(loadout.Candidate(1, "wheel-a"), loadout.Selection().With(1, "wheel-a"));
    EXPECT_EQ(loadout.Candidate(2, "cannon-a"), loadout.Selection().With(2, "cannon-a"));

    struct Refused {
        int Slot;
        std::string Id;
    };
    // An id of another category, an unknown id and a slot outside 0 to 7 are all refused with the
    // same message.
    for (const Refused& refused : std::vector<Refused>{{1, "car-b"}, {0, "wheel-a"}, {1, "nope"}, {-1, "car-a"},
                                                       {8, "car-a"}, {1, ""}}) {
        SCOPED_TRACE(std::to_string(refused.Slot) + " " + refused.Id);
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { loadout.Candidate(refused.Slot, refused.Id); }),
                  "El artículo ya no está disponible en esta categoría.");
    }
}

TEST_F(DriveLoadoutTest, ItemsMatchNameOrIdIgnoringCaseOrderedByNameThenId)
{
    // The wheels are added to the fixture's document and saved before the workspace opens, since
    // the catalog is read from there.
    JsonNode* wheels = garage.Document->Get("wheels");
    wheels->Push(JsonReader::Parse(R"({"id": "wheel-c", "name": "rueda a", "version": 1, "mesh": "wheel-a.mesh"})"));
    wheels->Push(JsonReader::Parse(R"({"id": "Wheel-d", "name": "RUEDA A", "version": 1, "mesh": "wheel-a.mesh"})"));
    wheels->Push(JsonReader::Parse(R"({"id": "zeta", "name": "Aro", "version": 1, "mesh": "wheel-a.mesh"})"));
    garage.Save();
    const EditorWorkspace workspace = Open();
    const DriveLoadout loadout = DriveLoadout::Of(workspace);

    struct Case {
        int Slot;
        std::string Search;
        std::vector<std::string> Ids;
    };
    // Names are compared without case but ids with it: for the three wheels named alike, "Wheel-d"
    // precedes "wheel-a" because capitals sort before small letters. "zet" matches an id whose
    // name, Aro, does not contain it, and "auto" matches the cars by name alone.
    const std::vector<Case> cases{
        {1, "", {"zeta", "Wheel-d", "wheel-a", "wheel-c", "wheel-b"}},
        {1, "rUeDa a", {"Wheel-d", "wheel-a", "wheel-c"}},
        {1, "WHEEL-B", {"wheel-b"}},
        {1, "zet", {"zeta"}},
        {1, "nothing here", {}},
        {0, "auto", {"car-a", "car-b", "car-fit"}},
        {0, "FIT", {"car-fit"}},
        {2, "", {"cannon-a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Slot) + " '" + c.Search + "'");
        EXPECT_EQ(loadout.Items(c.Slot, c.Search), c.Ids);
    }
}

TEST_F(DriveLoadoutTest, AFilmTakeNeedsEveryItemInTheCatalogAndComposesLikeADrive)
{
    EditorWorkspace workspace = Open();
    ASSERT_TRUE(workspace.Change(BodyHeight, 0.25f, true));
    const GarageSelection take = workspace.Selection();
    // The unsaved 0.25 is in the take too, though nothing was saved.
    EXPECT_EQ(Composed(DriveLoadout::ComposeTake(workspace, take), BodyHeight), 0.25f);
    EXPECT_EQ(MessageOf<IoError>([&] { DriveLoadout::ComposeTake(workspace, take.With(1, "rueda-borrada")); }),
              "Falta en este catálogo el artículo rueda-borrada. Actualizá el catálogo antes de abrir esta toma.");
    // The first missing row is named.
    EXPECT_EQ(MessageOf<IoError>([&] {
                  // Slot 7 is replaced first, yet slot 3 is the one named: the rows are checked in
                  // slot order and the first missing one ends the check.
                  DriveLoadout::ComposeTake(workspace, take.With(7, "motor-x").With(3, "lapida-x"));
              }),
              "Falta en este catálogo el artículo lapida-x. Actualizá el catálogo antes de abrir esta toma.");
}

TEST(DriveRulesTest, SceneControlsKeepTheMouseOutOfTheLeftColumnUnlessThePadDrives)
{
    Controls mouse;
    mouse.Throttle = 1.0f;
    mouse.Fire = true;
    mouse.LookX = 0.5f;
    mouse.LookY = -0.25f;
    mouse.CameraReverse = true;
    mouse.CameraDistance = true;
    // What masking takes away is firing, looking and the camera buttons. The throttle stays, so
    // the car can still be driven with the pointer over the left column.
    Controls masked = mouse;
    masked.Fire = false;
    masked.LookX = masked.LookY = 0.0f;
    masked.CameraReverse = masked.CameraDistance = false;
    Controls pad = mouse;
    pad.Gamepad = true;
    Controls padMasked = masked;
    padMasked.Gamepad = true;

    struct Case {
        Controls In;
        std::optional<Vector2> Pointer;
        bool Engaged;
        Controls Out;
    };
    // With the mouse, the pointer has to be present and inside the scene: (344, 104) passes, while
    // (330, 95) and column 1256 are masked. The pad ignores the pointer, but without engagement it
    // is masked as well.
    const std::vector<Case> cases{
        {mouse, Vector2(800.0f, 400.0f), true, mouse},
        {mouse, Vector2(344.0f, 104.0f), true, mouse},
        {mouse, Vector2(1256.0f, 400.0f), true, masked},
        {mouse, Vector2(330.0f, 95.0f), true, masked},
        {mouse, std::nullopt, true, masked},
        {mouse, Vector2(800.0f, 400.0f), false, masked},
        {pad, Vector2(100.0f, 400.0f), true, pad},
        {pad, std::nullopt, true, pad},
        {pad, Vector2(800.0f, 400.0f), false, padMasked},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(DriveRules::Scene(cases[i].In, cases[i].Pointer, cases[i].Engaged), cases[i].Out);
    }
}

TEST(DriveRulesTest, NitroIntervalPacesTheTrailWithinItsBounds)
{
    struct Case {
        std::string Design;
        float Seconds;
    };
    // The interval is length / speed / count, kept between 0.008 and 0.08: the first case gives
    // 0.048, and the fourth, 0.0001, is raised to 0.008. Small divisors are raised first, which
    // also avoids dividing by zero: the last case would give 0.16 as written, but 0.004 / 0.1 / 1
    // = 0.04 with the speed taken as 0.1 and the count as 1.
    const std::vector<Case> cases{
        {R"({"trailLength": 1.2, "speed": 2.5, "particleCount": 10})", 1.2f / 2.5f / 10.0f},
        {R"({"trailLength": 0.6, "speed": 3, "particleCount": 4})", 0.05f},
        {R"({})", 0.08f},
        {R"({"trailLength": 0.01, "speed": 5, "particleCount": 20})", 0.008f},
        {R"({"trailLength": 0.04, "speed": 0, "particleCount": 0})", 0.08f},
        {R"({"trailLength": 0.004, "speed": 0.05, "particleCount": 0.5})", 0.04f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Design);
        const JsonPtr design = JsonReader::Parse(c.Design);
        EXPECT_FLOAT_EQ(DriveRules::NitroInterval(design.get()), c.Seconds);
    }
    // No design at all gives the same interval as an empty one.
    EXPECT_FLOAT_EQ(DriveRules::NitroInterval(nullptr), 0.08f);
}

TEST(DriveRulesTest, TheScriptDrivesJumpsOnceAndFiresLate)
{
    const Controls start = DriveRules::Scripted(0.1f, false);
    EXPECT_EQ(start.Throttle, 0.65f);
    EXPECT_TRUE(start.Boost);
    EXPECT_FALSE(start.Jump);
    EXPECT_FALSE(start.Fire);
    // The jump is a short pulse, on at 0.51 and off again by 0.53, whereas firing starts between
    // 1.65 and 1.66.
    EXPECT_TRUE(DriveRules::Scripted(0.51f, false).Jump);
    EXPECT_FALSE(DriveRules::Scripted(0.53f, false).Jump);
    EXPECT_FALSE(DriveRules::Scripted(1.65f, false).Fire);
    EXPECT_TRUE(DriveRules::Scripted(1.66f, false).Fire);
    // The flag silences the script: 2.0 is past the start of firing, yet the controls are at rest.
    EXPECT_EQ(DriveRules::Scripted(2.0f, true), Controls());
}

TEST(DriveRulesTest, TheListenerHearsToTheRightOfTheCamerasHorizontalDirection)
{
    EXPECT_EQ(DriveRules::ListenerRight({0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, -4.0f}), Vector3(1.0f, 0.0f, 0.0f));
    // The horizontal distance of 0.01 is too short to give a direction, so the fixed X axis is
    // used. Taken as a direction, it would have given +Z, as the next case shows.
    EXPECT_EQ(DriveRules::ListenerRight({0.0f, 5.0f, 0.0f}, {0.01f, 0.0f, 0.0f}), Vector3::UnitX);
    const Vector3 right = DriveRules::ListenerRight({0.0f, 0.0f, 0.0f}, {3.0f, 1.0f, 0.0f});
    // The height difference of 1 is dropped and the rest normalised, so looking along +X gives a
    // right of length 1 along +Z.
    EXPECT_NEAR(right.Z, 1.0f, 1e-6f);
}

} // namespace
} // namespace kitmoor::testing

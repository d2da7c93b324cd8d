/*
 * Plants a fault in a running article drive or showroom scenario and compares the failure text
 * that follows. A case names a step, a function that does the damage and the expected message. The
 * test waits for that step with no image capture pending, plants, and then runs on until the
 * failure is raised. A new game is made for every case, so one fault cannot reach the next. The
 * last test prepares a one-car garage instead, before the game starts.
 */
#include "editor/article/LoopAudio.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/vehicle/DriveState.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_scripted/ScenarioTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// The article drive and showroom scenarios run to a step, one fault planted in what the next
// call checks, and the frame that checks it raises the failure.
class DriveScenario : public ScenarioTest {
protected:
    enum class Kind { ArticleDrive, Showroom };

    // Switches on exactly one of the two scenarios. With ownGarage set, the game is meant to start
    // on the fixture's garage, which a test may have edited and saved first.
    std::unique_ptr<CatalogEditorGame> Game(Kind kind, bool ownGarage = false)
    {
        ScriptedCheckProperties properties;
        properties.NavigationSmoke = true;
        properties.ArticleDriveSmoke = kind == Kind::ArticleDrive;
        properties.ShowroomSmoke = kind == Kind::Showroom;
        return Scenario(properties, ownGarage);
    }

    // Builds the expected text with its suffix: the studio's error, or the model's notice when
    // that error is empty. It reads the game's present state, so call it after the failure has
    // happened.
    static std::string ArticleFailure(CatalogEditorGame& game, const std::string& message)
    {
        const std::string& error = game.ArticleStudio().studioError;
        return "ARTICLE_DRIVE_GPU: " + message + " / " + (error.empty() ? game.ArticleModel().Notice() : error);
    }
};

TEST_F(DriveScenario, TheArticleDriveFailsOnEachPlantedFaultWithItsText)
{
    struct Case {
        const char* Name;
        // The sub-step counter of the wheel at which the fault is planted.
        int Step;
        // Runs between two frames. An ASSERT inside it ends the function but not the test.
        std::function<void(CatalogEditorGame&)> Plant;
        std::string Message;
        // The frames of the WAV the drive plays, when the case is about them.
        int Frames = 0;
    };
    // Makes a Plant function that drops the given keys from the article's audio settings. The keys
    // are captured by value because the returned function outlives this call's parameter.
    const auto removeAudio = [](std::vector<std::string> keys) {
        return [keys](CatalogEditorGame& game) {
            game.ArticleModel().Edit(
                [&](NativeArticle& article) {
                    for (const std::string& key : keys) article.Audio->Remove(key);
                },
                true);
        };
    };
    const Case cases[] = {
        {"a saved file rewritten", 4,
         [](CatalogEditorGame& game) {
             // Maps a saved file's path to the text the scenario remembers for it. One added space
             // is enough to make file and memory differ.
             const auto& files = game.Scripted().articleDrive.files;
             ASSERT_FALSE(files.empty());
             Files::WriteAllText(files.begin()->first, files.begin()->second + " ");
         },
         "test saved metadata"},
        // The loop then spans the whole WAV, still crossfaded.
        {"the wheel's loop points removed", 1, removeAudio({"loopStart", "loopEnd"}),
         "trim/fade not prepared for runtime", 7920},
        // Settings made for no WAV are ignored: the whole WAV plays.
        {"the wheel's loop settings ignored", 1, removeAudio({"loopSource"}), "trim/fade not prepared for runtime",
         8000},
        {"the drive's sound of the wheel removed", 2,
         [](CatalogEditorGame& game) {
             CatalogData& data = *game.Drive().Data;
             // The change is made on a clone that then replaces the manifest, so the tree now in
             // use is not edited in place.
             JsonPtr manifest = data.AudioManifest->Clone();
             // Also proves that the sound was there; removing nothing would plant no fault.
             ASSERT_TRUE(manifest->Get("sounds")->Remove("skid"));
             data.AudioManifest = std::move(manifest);
         },
         "no sound for skid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto game = Game(Kind::ArticleDrive);
        if (!game) GTEST_SKIP() << "No display to open a window on";
        // Starts before the first frame, so a pass line printed at any later point would be seen.
        CapturedOutput output;
        game->RunOneFrame();
        const ArticleDriveSmokeState& s = game->Scripted().articleDrive;
        // The kind must be 0, the wheel, since the step counter alone does not tell which kind is
        // being driven. Waiting out the pending capture keeps the fault from landing in the middle
        // of an image.
        ASSERT_TRUE(Until(*game, [&] { return s.kind == 0 && s.step == c.Step && !game->Context().pendingCapture; }));
        c.Plant(*game);
        // A run without a failure gives an empty string, which then fails the comparison with the
        // expected text.
        const std::string failure = Failure(*game, 60).value_or("");
        const std::string out = output.Take();
        EXPECT_EQ(failure, ArticleFailure(*game, c.Message));
        EXPECT_EQ(out.find("ARTICLE_DRIVE_GPU_PASS"), std::string::npos);
        if (c.Frames != 0) {
            // Follows the manifest's entry to the WAV on disk and counts its frames, which shows
            // what the drive was really given.
            const JsonNode* skid = game->Drive().Data->AudioManifest->Get("sounds")->Get("skid");
            const auto bytes = Files::ReadAllBytes(game->Drive().Data->AudioAssetPath(skid->Get("file")->GetString()));
            EXPECT_EQ(LoopAudio::Read(bytes).Frames, c.Frames);
        }
    }
}

TEST_F(DriveScenario, TheShowroomFailsOnEachPlantedFaultWithItsText)
{
    struct Case {
        const char* Name;
        // The step counter at which the fault is planted: after that step ran.
        int Step;
        std::function<void(CatalogEditorGame&)> Plant;
        std::string Message;
    };
    const Case cases[] = {
        {"a file written below the car workspace", 11,
         [](CatalogEditorGame& game) {
             // The content is harmless JSON; the mere presence of a new file in the folder is the
             // fault.
             Files::WriteAllText(game.Context().carModel->Calibrations().Folder() / "catalog" / "stray.json", "{}");
         },
         "SHOWROOM_GPU: test room wrote authoring files"},
        {"the unsaved calibration replaced by the saved one", 13,
         [](CatalogEditorGame& game) {
             EditorWorkspace& cars = *game.Context().carModel;
             std::string status;
             // Loads the saved calibration and puts it in place of the draft. The metadata state
             // is handed back unchanged, so the calibration alone differs.
             const VehicleCalibration saved = cars.Calibrations().Load(cars.Document().Base(), status);
             cars.Document().ReplaceState(saved, cars.Document().MetadataState());
         },
         "SHOWROOM_GPU: return modified draft or location"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto game = Game(Kind::Showroom);
        if (!game) GTEST_SKIP() << "No display to open a window on";
        CapturedOutput output;
        game->RunOneFrame();
        const ShowroomSmokeState& s = game->Scripted().showroom;
        ASSERT_TRUE(Until(*game, [&] { return s.step == c.Step && !game->Context().pendingCapture; }));
        c.Plant(*game);
        EXPECT_EQ(Failure(*game, 60).value_or(""), c.Message);
        EXPECT_EQ(output.Take().find("SHOWROOM_GPU_PASS"), std::string::npos);
    }
}

TEST_F(DriveScenario, AShowroomOverACatalogOfOneCarFailsBeforeAnyDrive)
{
    JsonPtr first = JsonNode::Array();
    // Cloned before Set replaces the old array, which holds the original node.
    first->Push(garage.Document->Get("vehicles")->At(0)->Clone());
    garage.Document->Set("vehicles", std::move(first));
    // Saved before the game is made, because the game loads its catalog at the start.
    garage.Save();
    auto game = Game(Kind::Showroom, true);
    if (!game) GTEST_SKIP() << "No display to open a window on";
    game->RunOneFrame();
    // Confirms that the edited garage was the one loaded, without which the failure below would
    // prove nothing.
    ASSERT_EQ(game->Context().carModel->Vehicles().size(), 1u);
    EXPECT_EQ(Failure(*game, 60).value_or(""), "SHOWROOM_GPU: no other car in the catalog");
    EXPECT_FALSE(game->Modes().driveActive);
    EXPECT_FALSE(game->Drive().Loadout);
}

} // namespace
} // namespace kitmoor::testing

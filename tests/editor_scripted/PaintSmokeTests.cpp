/*
 * Checks the paint controls of cars and articles through calibration values, rendered pixels and
 * the full paint scenario. The first tests drive a shipped game directly: they set fields through
 * PaintRenders or click a control, then compare the document, the renders or the article's model
 * with a state saved beforehand. The scenario tests let the scripted driver run by itself and
 * judge its printed lines, files and final state, once with the capture folder in place and once
 * without it.
 */
#include "editor/scripted/PaintRenders.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedState.h"
#include "shared/catalog/NativePaint.h"
#include "support/JsonWriter.h"
#include "tests/editor_scripted/ScenarioTest.h"
#include "tests/fixtures/CapturedOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// These four numbers select calibration fields in both PaintRenders::Set and
// VehicleCalibration::Value, so they must stay in step with the field order used there.
constexpr int Finish = 28;
constexpr int Metal = 29;
constexpr int Rough = 30;
constexpr int Red = 31;

using PaintSmoke = ScenarioTest;

TEST_F(PaintSmoke, SetIsOneUndoStepOfTheCarAndItsValuesSurviveTheCalibrationText)
{
    SHIPPED_OR_SKIP(game);
    OpenMuscleCar(*game);
    CalibrationDocument& document = game->Context().carModel->Document();
    const VehicleCalibration before = document.Current();
    ASSERT_FALSE(document.CanUndo());

    // Each call has to leave exactly one undo entry. The first Undo below takes back only the red
    // value and leaves roughness at 1, two more restore the starting calibration, and then nothing
    // is left to undo.
    PaintRenders::Set(*game, Metal, 1.0f);
    PaintRenders::Set(*game, Rough, 1.0f);
    PaintRenders::Set(*game, Red, 0.3f);
    EXPECT_FLOAT_EQ(game->Context().previewData->Body.Red, 0.3f) << "the preview follows";
    const VehicleCalibration edited = document.Current();
    // Goes through the written text and back, so a field missing from the writer or the parser
    // would show. A missing body becomes a default one, which avoids reading an empty optional.
    const BodyCalibration saved =
        VehicleCalibration::Parse(JsonWriter::Indented(edited.Json().get())).Body.value_or(BodyCalibration{});
    EXPECT_EQ(saved.Metalness, 1.0f);
    EXPECT_EQ(saved.Roughness, 1.0f);
    // 0.3 has no exact binary form and may be rounded in the text, so it gets a tolerance, while
    // the value 1 must come back exactly.
    EXPECT_NEAR(saved.Red, 0.3f, 0.001f);

    document.Undo();
    EXPECT_EQ(document.Current().Value(Red), before.Value(Red));
    EXPECT_EQ(document.Current().Value(Rough), 1.0f);
    document.Undo();
    document.Undo();
    EXPECT_EQ(document.Current(), before);
    EXPECT_FALSE(document.CanUndo());
}

TEST_F(PaintSmoke, WithTheFinishOffMetalAndRoughnessChangeNoPixelOfTheBody)
{
    SHIPPED_OR_SKIP(game);
    OpenMuscleCar(*game);
    RenderCheck check(game->GraphicsDevice(), PaintRenders::Side, PaintRenders::Side);
    // The reference picture is taken with all three fields at 0, so the later difference can come
    // only from metal and roughness. Setting them before the first render matters, since the car's
    // own values could already affect it.
    for (const int field : {Finish, Metal, Rough}) PaintRenders::Set(*game, field, 0.0f);
    const std::vector<Color> original = PaintRenders::Body(*game, check);
    ASSERT_EQ(original.size(), 320u * 320u);
    PaintRenders::Set(*game, Metal, 1.0f);
    PaintRenders::Set(*game, Rough, 1.0f);
    EXPECT_EQ(Changed(original, PaintRenders::Body(*game, check)), 0);

    // The same values with the finish on do show.
    PaintRenders::Set(*game, Finish, 1.0f);
    // Guards the zero above: if the renders ignored these fields altogether, that check would pass
    // without proving anything.
    EXPECT_GT(Changed(original, PaintRenders::Body(*game, check)), 150);
}

TEST_F(PaintSmoke, ProtectingTheSelectedMaterialTwiceLeavesTheProtectedListAsItWas)
{
    SHIPPED_OR_SKIP(game);
    game->EnterArticleStudio();
    game->SelectArticleKind(1);
    game->ArticleModel().Create("cannon");
    game->RebuildArticle();
    game->SetArticleTab(4);
    // Reads the list afresh from the current model at each call, and treats a model without paint
    // data as having no protected parts.
    const auto protectedParts = [&] {
        const std::optional<NativePaint> paint = NativePaint::FromModel(game->ArticleModel().Current()->Model.get());
        return paint ? paint->ProtectedParts : std::vector<std::int32_t>{};
    };
    const std::vector<std::int32_t> before = protectedParts();
    const int part = game->ArticleStudio().selectedPaintPart;

    // The click works as a toggle: the first adds the selected part and the second takes it out
    // again. The test relies on that part being unprotected at the start, as the first click would
    // otherwise remove it.
    ASSERT_TRUE(game->PaintControlClick("paintProtected"));
    std::vector<std::int32_t> once = protectedParts();
    EXPECT_NE(std::find(once.begin(), once.end(), part), once.end());
    ASSERT_TRUE(game->PaintControlClick("paintProtected"));
    EXPECT_EQ(protectedParts(), before);
}

class PaintScenario : public PaintSmoke {
protected:
    std::unique_ptr<CatalogEditorGame> Scenario()
    {
        return Shipped([](ScriptedCheckProperties& p) { p.PaintSmoke = true; });
    }
};

TEST_F(PaintScenario, WritesTwelveRendersBesideItsTwoCapturesThenEnds)
{
    // The scenario needs this folder to exist before its first render; the last test shows the run
    // failing without it.
    fs::create_directories(Captures());
    auto game = Scenario();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    ::testing::internal::CaptureStdout();
    Frames(*game, 10);
    EXPECT_FALSE(game->Scripted().paintDone) << "warm-up";

    const bool exited = FramesUntilEnded(*game, 200);
    // Collected before the assertion, which may leave the test, so that the capture is ended
    // either way and the output can be shown in the message.
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(exited) << out;
    EXPECT_TRUE(game->Scripted().itemPaintDone);

    std::vector<std::string> lines;
    for (const char* name : {"original", "disabled", "metal-0", "metal-1", "rough-1", "tinted"})
        lines.push_back("PAINT_CAPTURE: " + Capture(name).string() + "\n");
    // The pass line is matched in pieces because the pixel counts between them vary from one
    // machine to another.
    lines.push_back("PAINT_GPU_PASS: original preserved with finish off; metal changed ");
    lines.push_back(" pixels; roughness changed ");
    lines.push_back("; tint and serialized calibration verified. Isolated workspace.\n");
    lines.push_back("EDITOR_CAPTURE: " + Capture("paint").string() + "\n");
    lines.push_back("ITEM_PAINT_GPU_PASS: paint tab, live slider, isolated item finish, optional body color, "
                    "protected material pixel equality. Temporary workspace.\n");
    lines.push_back("EDITOR_CAPTURE: " + Capture("item-paint").string() + "\n");
    ExpectInOrder(out, lines);
    // These six item renders and the six car renders above make the twelve. The item ones are
    // written without a PAINT_CAPTURE line, so their files must exist while the output doesn't
    // mention them.
    for (const char* name : {"independent", "independent-blue-car", "inherit-blue", "inherit-red", "original",
                             "protected"}) {
        EXPECT_TRUE(fs::exists(Capture(std::string("item-") + name))) << name;
        EXPECT_EQ(out.find("PAINT_CAPTURE: " + Capture(std::string("item-") + name).string()), std::string::npos);
    }

    // The car keeps the finish the capture showed; the article studio is on the cannon's paint tab.
    const VehicleCalibration& car = game->Context().carModel->Document().Current();
    EXPECT_EQ(car.Value(Finish), 1.0f);
    EXPECT_FLOAT_EQ(car.Value(Metal), 0.8f);
    EXPECT_FLOAT_EQ(car.Value(Rough), 0.25f);
    EXPECT_EQ(car.Value(Red), 1.0f);
    EXPECT_TRUE(game->Modes().articleStudioOpen);
    EXPECT_EQ(game->ArticleStudio().articleTab, 4);
    EXPECT_FALSE(game->ArticleStudio().isolatePaintPart);
    ASSERT_NE(game->OpenArticle(), nullptr);
    EXPECT_EQ(game->OpenArticle()->Kind.value_or(""), "cannon");
}

TEST_F(PaintScenario, WithoutTheCaptureFolderTheFirstRenderFailsAndNothingPasses)
{
    auto game = Scenario();
    if (!game) GTEST_SKIP() << "No display to open a window on";
    std::string out;
    ::testing::internal::CaptureStdout();
    // Both ways out collect the output exactly once. FAIL returns from the test, so the captured
    // text has to be fetched before it.
    try {
        Frames(*game, 20);
        out = ::testing::internal::GetCapturedStdout();
        FAIL() << "no failure:\n" << out;
    } catch (const IoError& error) {
        out = ::testing::internal::GetCapturedStdout();
        // The message must name the file of the first render, which shows that the run stopped
        // there and not at a later one.
        EXPECT_NE(std::string(error.what()).find(Capture("original").string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(out.find("PAINT_CAPTURE"), std::string::npos) << out;
    EXPECT_EQ(out.find("PAINT_GPU_PASS"), std::string::npos) << out;
    EXPECT_FALSE(game->Scripted().paintDone);
    EXPECT_FALSE(fs::exists(Captures()));
}

} // namespace
} // namespace kitmoor::testing

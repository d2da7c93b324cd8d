/*
 * Checks how an article's paint settings are changed and shown, working on the model's JSON alone.
 * Most tests parse a small literal and read the node back after PaintControls has written to it,
 * so that node carries all the state between steps. The row tests take the opposite direction and
 * compare the Spanish text built from stored values, the part number and the part count. Parts are
 * counted from 0 in the JSON and from 1 in the text.
 */
#include "editor/article/PaintControls.h"
#include "editor/vehicle/BodyFinish.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

JsonPtr Model(const char* json) { return JsonReader::Parse(json); }

// None of the values expected in these tests is -1, so a -1 coming back cannot pass for a stored
// mode or material value.
float F(const JsonNode& model, const char* key) { return ArticleKinds::F(&model, key, -1.0f); }

TEST(PaintControlsTest, TheGameFinishBringsItsMaterialValuesAndCustomKeepsThem)
{
    // The starting metalness and roughness differ from the game's 0.15 and 0.45, so both must
    // really be overwritten for the test to pass.
    JsonPtr model = Model(R"({"paintMode": 2, "metalness": 0.8, "roughness": 0.1})");
    PaintControls::ChooseMode(*model, BodyFinish::Game);
    EXPECT_EQ(F(*model, "paintMode"), 1.0f);
    EXPECT_EQ(F(*model, "metalness"), 0.15f);
    EXPECT_EQ(F(*model, "roughness"), 0.45f);

    // Starts from the game mode with values that are not the game's own; Custom must change the
    // mode and leave both numbers as they were.
    model = Model(R"({"paintMode": 1, "metalness": 0.8, "roughness": 0.1})");
    PaintControls::ChooseMode(*model, BodyFinish::Custom);
    EXPECT_EQ(F(*model, "paintMode"), 2.0f);
    EXPECT_EQ(F(*model, "metalness"), 0.8f);
    EXPECT_EQ(F(*model, "roughness"), 0.1f);
    EXPECT_TRUE(model->Get("paintMode")->TryGetInt32()) << "the mode is stored as an integer";
}

TEST(PaintControlsTest, TheTintNeedsAFinish)
{
    struct Case {
        const char* Before;
        float Inherit;
        float Mode;
        float Metalness;
    };
    // Switching the tint on without a finish, whether paintMode is absent or 0, also selects mode
    // 1 and its metalness of 0.15. With mode 2 already chosen, only inheritColor changes.
    // Switching off leaves the finish alone, and a stored 0.7 counts as on, because the toggle
    // takes it to 0.
    const Case cases[] = {
        {R"({"metalness": 0.8})", 1, 1, 0.15f},
        {R"({"paintMode": 0, "metalness": 0.8})", 1, 1, 0.15f},
        {R"({"paintMode": 2, "metalness": 0.8})", 1, 2, 0.8f},
        {R"({"paintMode": 1, "inheritColor": 1, "metalness": 0.8})", 0, 1, 0.8f},
        {R"({"paintMode": 2, "inheritColor": 0.7, "metalness": 0.8})", 0, 2, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Before);
        JsonPtr model = Model(c.Before);
        PaintControls::ToggleInherit(*model);
        EXPECT_EQ(F(*model, "inheritColor"), c.Inherit);
        EXPECT_EQ(F(*model, "paintMode"), c.Mode);
        EXPECT_EQ(F(*model, "metalness"), c.Metalness);
    }
}

TEST(PaintControlsTest, ProtectedPartsStayAnAscendingSet)
{
    // Part 2 is added before part 0, yet the stored array reads [0,2]. A second toggle of 2 takes
    // it out again.
    JsonPtr model = Model("{}");
    PaintControls::ToggleProtected(*model, 2);
    PaintControls::ToggleProtected(*model, 0);
    EXPECT_EQ(JsonWriter::Compact(model->Get("paintProtected")), "[0,2]");
    PaintControls::ToggleProtected(*model, 2);
    EXPECT_EQ(JsonWriter::Compact(model->Get("paintProtected")), "[0]");
    EXPECT_TRUE(PaintControls::Protected(model.get(), 0));
    EXPECT_FALSE(PaintControls::Protected(model.get(), 2));
    // A null model is valid input and gives an empty list.
    EXPECT_EQ(PaintControls::ProtectedParts(nullptr), std::vector<std::int32_t>{});
}

TEST(PaintControlsTest, RowsShowTheStoredPaint)
{
    // The cases below hold raw pointers into these two models, so both must outlive the table.
    const JsonPtr painted = Model(R"({"paintMode": 2, "inheritColor": 1, "paintProtected": [1]})");
    const JsonPtr plain = Model("{}");
    struct Case {
        const char* Key;
        const JsonNode* Values;
        int Part;
        int Count;
        bool Isolate;
        std::optional<std::string> Text;
    };
    // The part is clamped to the count before it is shown: index 5 of 3 reads 3 / 3, and no parts
    // at all reads 0 / 0. A key without a text of its own, such as metalness, gives nullopt.
    const Case cases[] = {
        {"paintMode", painted.get(), 0, 3, false, "ACABADO PERSONALIZADO"},
        {"paintMode", plain.get(), 0, 3, false, "ACTUAL (SIN CAMBIOS)"},
        {"inheritColor", painted.get(), 0, 3, false, "HEREDAR COLOR: SÍ"},
        {"inheritColor", plain.get(), 0, 3, false, "HEREDAR COLOR: NO"},
        {"paintPart", plain.get(), 1, 3, false, "MATERIAL 2 / 3"},
        {"paintPart", plain.get(), 5, 3, false, "MATERIAL 3 / 3"},
        {"paintPart", plain.get(), 0, 0, false, "MATERIAL 0 / 0"},
        {"paintIsolate", plain.get(), 0, 3, true, "VER SOLO ESTE MATERIAL"},
        {"paintIsolate", plain.get(), 0, 3, false, "VER TODOS LOS MATERIALES"},
        {"paintProtected", painted.get(), 1, 3, false, "CONSERVAR ORIGINAL: SÍ"},
        {"paintProtected", painted.get(), 0, 3, false, "CONSERVAR ORIGINAL: NO"},
        {"metalness", painted.get(), 0, 3, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        EXPECT_EQ(PaintControls::ValueText(c.Key, c.Values, c.Part, c.Count, c.Isolate), c.Text);
    }
}

TEST(PaintControlsTest, OneMaterialRowPerPart)
{
    // The protected index 1 is the second row, the one labelled Material 2.
    const JsonPtr model = Model(R"({"paintProtected": [1]})");
    const std::vector<UiChoice> rows = PaintControls::PartChoices(2, model.get());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Label, "Material 1");
    EXPECT_EQ(rows[0].Description, "Recibe el acabado del artículo.");
    EXPECT_EQ(rows[1].Label, "Material 2");
    EXPECT_EQ(rows[1].Description, "Conserva su apariencia original.");
    EXPECT_TRUE(PaintControls::PartChoices(0, model.get()).empty());
}

} // namespace
} // namespace kitmoor::testing

/*
 * Checks the lists offered by the article studio's choice dialogs as plain data, without a window.
 * A dialog works with row numbers, so the tests fix the order of the rows and the conversions
 * between a row and the value stored in the article. Where a stored value has no row the answer is
 * usually -1, but some conversions fall back to a fixed row or name instead, and the tables show
 * which. The template rows need a catalog and therefore have a fixture.
 */
#include "editor/article/ArticleChoices.h"

#include "editor/article/ArticleStudioRules.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"
#include "support/JsonNode.h"
#include "tests/fixtures/CultureScope.h"
#include "tests/fixtures/GarageTest.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Options = std::optional<std::vector<std::string>>;

// Keeps the order of the rows, so comparing the result checks positions as well as texts.
std::vector<std::string> Labels(const std::vector<UiChoice>& rows)
{
    std::vector<std::string> labels;
    for (const UiChoice& row : rows) labels.push_back(row.Label);
    return labels;
}

std::vector<std::string> Descriptions(const std::vector<UiChoice>& rows)
{
    std::vector<std::string> descriptions;
    for (const UiChoice& row : rows) descriptions.push_back(row.Description);
    return descriptions;
}

TEST(ArticleChoicesTest, RarityRowsAndTheirValues)
{
    EXPECT_EQ(Labels(ArticleChoices::RarityRows()),
              (std::vector<std::string>{"Común", "Raro", "Épico", "Legendario"}));
    // Four empty strings: there are four rows and none has a description.
    EXPECT_EQ(Descriptions(ArticleChoices::RarityRows()), std::vector<std::string>(4));
    // The stored value is matched exactly, so the capitalised "Raro" is as unknown as "mitico".
    // Known values must also survive the way back from row to value.
    const std::vector<std::pair<std::string, int>> cases{
        {"comun", 0}, {"raro", 1}, {"epico", 2}, {"legendario", 3}, {"mitico", -1}, {"", -1}, {"Raro", -1}};
    for (const auto& [rarity, row] : cases) {
        EXPECT_EQ(ArticleChoices::RarityRow(rarity), row) << rarity;
        if (row >= 0) {
            EXPECT_EQ(ArticleChoices::RarityValue(row), rarity);
        }
    }
    // The two directions differ on bad input: an unknown rarity quietly gives row -1, but handing
    // that -1 back throws. A caller has to test the row before converting it.
    EXPECT_THROW(ArticleChoices::RarityValue(4), InvalidArgumentError);
    EXPECT_THROW(ArticleChoices::RarityValue(-1), InvalidArgumentError);
}

// Only "draft" has a row of its own. Anything else, such as "otro", shows as row 1, and choosing
// that row stores "ready".
TEST(ArticleChoicesTest, StatusRowsMarkDraftOrElseReady)
{
    const std::vector<UiChoice> expected{
        {"Borrador", "Todavía estás trabajando en este artículo."},
        {"Incluir en publicación", "Se revisará antes de publicar; esta marca no garantiza que esté validado."}};
    EXPECT_EQ(ArticleChoices::StatusRows(), expected);
    EXPECT_EQ(ArticleChoices::StatusRow("draft"), 0);
    EXPECT_EQ(ArticleChoices::StatusRow("ready"), 1);
    EXPECT_EQ(ArticleChoices::StatusRow("otro"), 1);
    EXPECT_EQ(ArticleChoices::StatusValue(0), "draft");
    EXPECT_EQ(ArticleChoices::StatusValue(1), "ready");
}

// Money is the last row, so leaving it out for sounds and packs does not shift the numbers of the
// others.
TEST(ArticleChoicesTest, AcquisitionSellsForMoneyOnlyEquipment)
{
    const std::vector<std::string> all{"INICIAL",    "GRATUITO",
                                       "ESPYRAS",    "RECOMPENSA",
                                       "INCLUIDO EN PACK/AUTO", "DINERO"};
    // Runs over the whole list of kinds, so a newly added kind is expected to be sellable for
    // money until it is excluded here.
    for (std::string_view kind : ArticleKinds::Kinds) {
        std::vector<std::string> expected = all;
        if (kind == "sound" || kind == "pack") expected.pop_back();
        EXPECT_EQ(Labels(ArticleChoices::AcquisitionRows(kind)), expected) << kind;
    }
}

// The row comes from kind, mode and price together, not from the stored mode alone.
TEST(ArticleChoicesTest, AcquisitionRowIsTheEffectiveMode)
{
    struct Case {
        std::string Kind;
        std::string Acquisition;
        std::int32_t Price;
        int Row;
    };
    // "auto" is settled by the price: 250 leads to ESPYRAS in row 2, 0 leads to GRATUITO in row 1.
    // A sound set to "money" gets -1 because its list has no such row.
    const std::vector<Case> cases{
        {"wheel", "free", 0, 1},    {"wheel", "money", 0, 5},    {"wheel", "auto", 250, 2},
        {"wheel", "auto", 0, 1},    {"sound", "money", 0, -1},   {"pack", "reward", 0, 3},
    };
    for (const Case& c : cases) {
        NativeArticle article;
        article.Kind = c.Kind;
        article.Acquisition = c.Acquisition;
        article.Price = c.Price;
        EXPECT_EQ(ArticleChoices::AcquisitionRow(article), c.Row) << c.Kind << " " << c.Acquisition << " " << c.Price;
    }
}

TEST(ArticleChoicesTest, LayerAndPresetRows)
{
    // No layers give no rows. The labels count from 1 while the rows count from 0, so "Capa 1" is
    // row 0.
    EXPECT_TRUE(ArticleChoices::LayerRows(0).empty());
    EXPECT_EQ(Labels(ArticleChoices::LayerRows(3)), (std::vector<std::string>{"Capa 1", "Capa 2", "Capa 3"}));
    const std::vector<UiChoice> presets{
        {"Estela luminosa", ""},
        {"Humo", ""},
        {"Explosión", ""},
        {"Onda expansiva", ""},
        {"Aro tubular expansivo", "Un tubo cerrado que crece; grosor fijo o variable."},
        {"Burbuja expansiva", "Esfera translúcida que crece desde el emisor."}};
    EXPECT_EQ(ArticleChoices::PresetRows(), presets);
}

// The decimal sign follows the locale, so a label is for display only and must not be read back as
// a number; SpeedRow works from the float.
TEST(ArticleChoicesTest, SpeedLabelsFollowTheCurrentCulture)
{
    struct Case {
        const char* Locale;
        std::vector<std::string> Labels;
    };
    const std::vector<Case> cases{{"es_AR.UTF-8", {"0,25x", "0,5x", "1x"}}, {"en_US.UTF-8", {"0.25x", "0.5x", "1x"}},
                                  {"C", {"0.25x", "0.5x", "1x"}}};
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the labels have to be produced inside it to see this
        // locale.
        const CultureScope culture(c.Locale);
        EXPECT_EQ(Labels(ArticleChoices::SpeedRows()), c.Labels) << c.Locale;
    }
    EXPECT_EQ(Descriptions(ArticleChoices::SpeedRows()),
              (std::vector<std::string>{"Cámara lenta", "Cámara lenta", "Velocidad normal"}));
    // 0.25, 0.5 and 1 are exact in binary, so they can be matched without a tolerance. A speed
    // that is not offered gives -1.
    EXPECT_EQ(ArticleChoices::SpeedRow(0.25f), 0);
    EXPECT_EQ(ArticleChoices::SpeedRow(0.5f), 1);
    EXPECT_EQ(ArticleChoices::SpeedRow(1.0f), 2);
    EXPECT_EQ(ArticleChoices::SpeedRow(2.0f), -1);
}

// An empty optional means that the parameter is not chosen from a list on that tab, which is
// different from a list without rows.
TEST(ArticleChoicesTest, ParameterOptionsOnlyOnTheirTab)
{
    constexpr int Effects = ArticleTab::Effects;
    constexpr int Audio = ArticleTab::Audio;
    constexpr int Model = ArticleTab::Model;
    // The position in this list is the number stored in the layer. The model shape is added at the
    // end, where it becomes row 6 and leaves the numbers 0 to 5 as they are.
    const std::vector<std::string> shapes{"Llama", "Esfera", "Anillo", "Cubo", "Aro tubular", "Burbuja"};
    std::vector<std::string> modelShapes = shapes;
    modelShapes.emplace_back("Modelo GLB");
    struct Case {
        std::string Key;
        int Tab;
        bool ParticleModels;
        Options Expected;
    };
    // Key and tab must fit together: "shape" has options on the effects tab but not on the audio
    // or model tab, and "wave" the other way round. "size" and "volume" have none even on their
    // own tabs.
    const std::vector<Case> cases{
        {"shape", Effects, false, shapes},
        {"shape", Effects, true, modelShapes},
        {"modelTint", Effects, true, std::vector<std::string>{"Colores del GLB", "GLB con tinte de la capa"}},
        {"randomRotation", Effects, false,
         std::vector<std::string>{"Orientación configurada", "Orientación aleatoria"}},
        {"thicknessMode", Effects, false,
         std::vector<std::string>{"Diámetro del tubo fijo", "Diámetro inicial a final", "Proporcional al radio"}},
        {"additive", Effects, false, std::vector<std::string>{"Transparente", "Luminosa (aditiva)"}},
        {"wave", Audio, false, std::vector<std::string>{"Seno", "Sierra", "Cuadrada"}},
        {"shape", Audio, true, std::nullopt},
        {"shape", Model, true, std::nullopt},
        {"wave", Effects, false, std::nullopt},
        {"additive", Audio, false, std::nullopt},
        {"size", Effects, false, std::nullopt},
        {"volume", Audio, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArticleChoices::ParameterOptions(c.Key, c.Tab, c.ParticleModels), c.Expected)
            << c.Key << " on tab " << c.Tab << (c.ParticleModels ? " with models" : "");
}

// The wave label is also the fallback, returned for "volume" and for an empty key, so getting a
// label does not prove that the parameter has options.
TEST(ArticleChoicesTest, ParameterLabels)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"shape", "FORMA DE PARTÍCULA"},    {"modelTint", "COLORES DEL MODELO"},
        {"randomRotation", "ORIENTACIÓN INICIAL"}, {"thicknessMode", "GROSOR DEL TUBO"},
        {"additive", "MEZCLA DE PARTÍCULAS"}, {"wave", "FORMA DE ONDA"},
        {"volume", "FORMA DE ONDA"},         {"", "FORMA DE ONDA"}};
    for (const auto& [key, label] : cases) EXPECT_EQ(ArticleChoices::ParameterLabel(key), label) << key;
}

// The fraction is dropped, not rounded: 2.99 gives 2 and -1.5 gives -1. As a result -0.5 lands on
// row 0, a real row.
TEST(ArticleChoicesTest, ParameterRowTruncatesTowardZero)
{
    const std::vector<std::pair<float, int>> cases{{0.0f, 0},  {1.0f, 1},  {2.99f, 2},
                                                   {6.9f, 6},  {-0.5f, 0}, {-1.5f, -1}};
    for (const auto& [value, row] : cases) EXPECT_EQ(ArticleChoices::ParameterRow(value), row) << value;
    // Converting NaN or infinity to an integer is undefined in C++, so these have to be caught
    // before the conversion.
    EXPECT_EQ(ArticleChoices::ParameterRow(std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_EQ(ArticleChoices::ParameterRow(std::numeric_limits<float>::infinity()), -1);
}

// Slots that are not recognised, the empty one included, are named like a sound.
TEST(ArticleChoicesTest, LinkNames)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"vehicle", "Auto"},     {"wheel", "Ruedas"},       {"cannon", "Cañón"},
        {"projectile", "Proyectil"}, {"tombstone", "Lápida"}, {"nitro", "Nitro"},
        {"explosion", "Explosión"}, {"engine", "Motor"},     {"impactSound", "Sonido de impacto"},
        {"sound", "Sonido"},     {"otro", "Sonido"},        {"", "Sonido"}};
    for (const auto& [slot, name] : cases) EXPECT_EQ(ArticleChoices::LinkName(slot), name) << slot;
}

// The index wraps around the number of rows: 5 of 3 gives 2. A plain remainder of -1 by 3 is -1 in
// C++, so negative values need a correction to reach 2. With no rows the answer is 0, since a
// remainder by zero is undefined.
TEST(ArticleChoicesTest, TemplateRowWrapsTheRememberedIndex)
{
    const std::vector<std::tuple<int, std::size_t, int>> cases{
        {0, 2, 0}, {1, 2, 1}, {2, 2, 0}, {5, 3, 2}, {-1, 3, 2}, {3, 0, 0}};
    for (const auto& [index, count, row] : cases)
        EXPECT_EQ(ArticleChoices::TemplateRow(index, count), row) << index << " of " << count;
}

// A suite of its own, because GoogleTest does not allow TEST and TEST_F under the same suite name.
class ArticleTemplateRowsTest : public GarageTest {};

TEST_F(ArticleTemplateRowsTest, RowsAreTheCategoryItemsByName)
{
    // The catalog is kept in a variable and shared by all the calls below.
    const GarageCatalog catalog = Catalog();
    EXPECT_EQ(ArticleChoices::TemplateRows(catalog, "wheel"),
              (std::vector<UiChoice>{{"Rueda A", ""}, {"Rueda B", ""}}));
    EXPECT_EQ(Labels(ArticleChoices::TemplateRows(catalog, "tombstone")), std::vector<std::string>{"Lápida A"});
    // Kinds without a selection row have no templates.
    EXPECT_TRUE(ArticleChoices::TemplateRows(catalog, "sound").empty());
    EXPECT_TRUE(ArticleChoices::TemplateRows(catalog, "pack").empty());
}

} // namespace
} // namespace kitmoor::testing

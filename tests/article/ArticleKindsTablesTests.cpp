/*
 * Pins the editable fields of articles: their limits and defaults, the messages for bad values,
 * the traits of each article kind, and the matrix built from a model's settings. The expected rows
 * are held as text and compared one by one with the tables ArticleKinds returns. Tables pairs both
 * sides so that the same checks run over models, audio and emitters. Outcome reduces the
 * validation of a single value to its message, which lets the limit tests compare plain strings.
 */
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"
#include "support/Json.h"
#include "support/Numbers.h"
#include "framework/math/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kitmoor {
namespace {

// Numbers are kept as text so that one row can serve twice: parsed to floats for the table
// comparison, and fed unchanged into a JSON number as a document would hold it.
struct Row {
    const char* Key;
    const char* Label;
    const char* Min;
    const char* Max;
    const char* Default;
    const char* Step;
};

// Rows are compared by index, and Defaults writes its members in this same order, so moving a row
// changes the JSON output too.
const std::vector<Row> ModelRows = {
    {"scale", "ESCALA", "0.01", "5", "1", "0.01"},
    {"x", "CENTRO X", "-3", "3", "0", "0.01"},
    {"y", "CENTRO Y", "-3", "3", "0", "0.01"},
    {"z", "CENTRO Z", "-3", "3", "0", "0.01"},
    {"yaw", "GIRO Y", "-180", "180", "0", "1"},
    {"pitch", "GIRO X", "-180", "180", "0", "1"},
    {"roll", "GIRO Z", "-180", "180", "0", "1"},
    {"red", "PINTURA R", "0", "1", "1", "0.01"},
    {"green", "PINTURA G", "0", "1", "1", "0.01"},
    {"blue", "PINTURA B", "0", "1", "1", "0.01"},
    {"roughness", "RUGOSIDAD", "0", "1", "0.45", "0.01"},
    {"metalness", "METALIZADO", "0", "1", "0.15", "0.01"},
};

// The order also decides which error is reported: with both tone and boost out of range, tone is
// named because it stands earlier.
const std::vector<Row> AudioRows = {
    {"volume", "VOLUMEN", "0", "1", "0.5", "0.01"},
    {"rate", "VELOCIDAD", "0.5", "2", "1", "0.01"},
    {"tone", "TONO Hz", "20", "2000", "120", "1"},
    {"noise", "RUIDO", "0", "1", "0.2", "0.01"},
    {"duration", "DURACIÓN s", "0.05", "8", "1", "0.01"},
    {"attack", "ATAQUE s", "0.001", "1", "0.01", "0.01"},
    {"decay", "CAÍDA", "0", "8", "2", "0.01"},
    {"wave", "ONDA 0 SENO / 1 SIERRA / 2 CUADRADA", "0", "2", "0", "1"},
    {"idle", "MOTOR EN REPOSO", "0.5", "2", "1", "0.01"},
    {"speed", "TONO POR VELOCIDAD", "0", "0.1", "0.04", "0.001"},
    {"boost", "TONO CON NITRO", "0", "1", "0.3", "0.01"},
};

// A step of 1 on a range from 0 to 1, as in additive, leaves just the two ends to choose from.
// Start and end values may have different limits: size stops at 2, endSize at 4.
const std::vector<Row> EmitterRows = {
    {"shape", "FORMA DE PARTÍCULA", "0", "6", "0", "1"},
    {"modelTint", "COLOR DEL MODELO", "0", "1", "0", "1"},
    {"randomRotation", "ROTACIÓN INICIAL", "0", "1", "1", "1"},
    {"directionPitch", "DIRECCIÓN VERTICAL", "-180", "180", "0", "1"},
    {"directionYaw", "DIRECCIÓN HORIZONTAL", "-180", "180", "0", "1"},
    {"shading", "VOLUMEN · SOMBREADO", "0", "1", "0", "0.01"},
    {"rate", "EMISIÓN POR SEGUNDO", "0", "180", "60", "1"},
    {"count", "PARTÍCULAS POR EXPLOSIÓN", "1", "200", "35", "1"},
    {"life", "VIDA s", "0.03", "5", "0.55", "0.01"},
    {"variation", "VARIACIÓN", "0", "1", "0.25", "0.01"},
    {"size", "TAMAÑO INICIAL", "0.005", "2", "0.06", "0.01"},
    {"endSize", "TAMAÑO FINAL", "0.005", "4", "0.01", "0.01"},
    {"thicknessMode", "GROSOR DEL TUBO", "0", "2", "0", "1"},
    {"thickness", "DIÁMETRO DEL TUBO", "0.005", "2", "0.12", "0.01"},
    {"endThickness", "DIÁMETRO FINAL DEL TUBO", "0.005", "4", "0.12", "0.01"},
    {"bubbleRim", "BORDE DE LA BURBUJA", "0", "1", "0.75", "0.01"},
    {"pitch", "INCLINACIÓN X", "-180", "180", "0", "1"},
    {"yaw", "ORIENTACIÓN Y", "-180", "180", "0", "1"},
    {"roll", "INCLINACIÓN Z", "-180", "180", "0", "1"},
    {"speed", "VELOCIDAD", "0", "15", "2", "0.01"},
    {"spread", "DISPERSIÓN", "0", "1", "0.25", "0.01"},
    {"gravity", "GRAVEDAD", "-10", "20", "0", "0.01"},
    {"drag", "RESISTENCIA", "0", "10", "0.5", "0.01"},
    {"opacity", "OPACIDAD", "0", "1", "0.9", "0.01"},
    {"endOpacity", "OPACIDAD FINAL", "0", "1", "0", "0.01"},
    {"spin", "ROTACIÓN", "-20", "20", "0", "0.01"},
    {"x", "EMISOR X", "-3", "3", "0", "0.01"},
    {"y", "EMISOR Y", "-3", "3", "0", "0.01"},
    {"z", "EMISOR Z", "-3", "3", "0", "0.01"},
    {"red", "COLOR INICIAL R", "0", "1", "1", "0.01"},
    {"green", "COLOR INICIAL G", "0", "1", "0.3", "0.01"},
    {"blue", "COLOR INICIAL B", "0", "1", "0.03", "0.01"},
    {"endRed", "COLOR FINAL R", "0", "1", "0.4", "0.01"},
    {"endGreen", "COLOR FINAL G", "0", "1", "0.02", "0.01"},
    {"endBlue", "COLOR FINAL B", "0", "1", "0", "0.01"},
    {"additive", "MEZCLA 0 ALFA / 1 ADITIVA", "0", "1", "1", "1"},
};

// Dereferences the parse result without a check, so every row must hold text that is a valid
// float.
float Parsed(const char* text) { return *Numbers::TryParseFloat(text); }

// Holds references and copies nothing, so both lists must outlive it. Name serves the failure
// messages.
struct Table {
    const char* Name;
    const std::vector<ArticleField>& Fields;
    const std::vector<Row>& Expected;
};

std::vector<Table> Tables()
{
    return {{"ModelFields", ArticleKinds::ModelFields(), ModelRows},
            {"AudioFields", ArticleKinds::AudioFields(), AudioRows},
            {"EmitterFields", ArticleKinds::EmitterFields(), EmitterRows}};
}

std::string RangeMessage(const InvalidDataError& error) { return error.what(); }

// The validation outcome of one member value: empty when it passes, else the message.
std::string Outcome(const std::vector<ArticleField>& fields, const std::string& key, JsonPtr value)
{
    JsonPtr object = JsonNode::Object();
    object->Set(key, std::move(value));
    try {
        ArticleKinds::ValidateFields(object.get(), fields);
        return "";
    } catch (const InvalidDataError& error) {
        return RangeMessage(error);
    }
}

TEST(ArticleKindsTables, FieldTablesMatchTheirRows)
{
    for (const Table& table : Tables()) {
        // Stops the test on a size mismatch, because the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(table.Fields.size(), table.Expected.size()) << table.Name;
        for (std::size_t i = 0; i < table.Expected.size(); ++i) {
            const Row& row = table.Expected[i];
            // Builds a whole record from the row, so one comparison covers key, label and all four
            // numbers, exactly and without tolerance.
            const ArticleField expected(row.Key, row.Label, Parsed(row.Min), Parsed(row.Max), Parsed(row.Default), Parsed(row.Step));
            EXPECT_EQ(table.Fields[i], expected) << table.Name << " row " << i << ": " << table.Fields[i].ToString();
        }
    }
}

TEST(ArticleKindsTables, EveryLimitIsInclusiveAndTheNextFloatOutsideFails)
{
    const float infinity = std::numeric_limits<float>::infinity();
    for (const Table& table : Tables())
        for (const ArticleField& field : table.Fields) {
            // Range errors name the field by its label, while errors about the kind of value name
            // it by its key.
            const std::string refused = "Fuera de rango: " + field.Label;
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::Number(field.Min)), "") << field.Key;
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::Number(field.Max)), "") << field.Key;
            // nextafter gives the closest float beyond the limit. For a maximum of 1 that is about
            // 1.00000012, so a check with any slack would be caught here.
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::Number(std::nextafter(field.Min, -infinity))), refused) << field.Key;
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::Number(std::nextafter(field.Max, infinity))), refused) << field.Key;
            // NaN compares false with everything, so a test written as "below Min or above Max"
            // would let it through; it has to be refused explicitly or by a negated in-range test.
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::Number(std::nanf(""))), refused) << field.Key;
            // 1e39 lies beyond the largest float, about 3.4e38. It must be reported as out of
            // range and not as an invalid number.
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::NumberFromText("1e39")), refused) << field.Key;
            // Text that looks like a number is not converted, even when its value would be in
            // range.
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::String("1")), "Número inválido: " + field.Key) << field.Key;
            // A null member counts as not given, and an array passes as well, unlike the string
            // above.
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonPtr()), "") << field.Key;
            EXPECT_EQ(Outcome(table.Fields, field.Key, JsonNode::Array()), "") << field.Key;
        }
}

TEST(ArticleKindsTables, LimitsWrittenAsDocumentTextPass)
{
    for (const Table& table : Tables())
        for (const Row& row : table.Expected) {
            // The value has to be compared as a float. The duration minimum 0.05 is stored as
            // about 0.0500000007, so the same text read as a double would fall just below it and
            // be refused.
            EXPECT_EQ(Outcome(table.Fields, row.Key, JsonNode::NumberFromText(row.Min)), "") << row.Key;
            EXPECT_EQ(Outcome(table.Fields, row.Key, JsonNode::NumberFromText(row.Max)), "") << row.Key;
        }
}

TEST(ArticleKindsTables, ValidateFieldsStopsAtTheFirstBadFieldInTableOrder)
{
    // The document lists boost first, but both boost (5, above 1) and tone (10, below 20) are bad
    // and tone comes first in the table, so the message names tone.
    const JsonPtr audio = JsonReader::Parse(R"({"boost":5,"tone":10,"volume":0.5})");
    try {
        ArticleKinds::ValidateFields(audio.get(), ArticleKinds::AudioFields());
        FAIL();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Fuera de rango: TONO Hz");
    }
    EXPECT_NO_THROW(ArticleKinds::ValidateFields(JsonReader::Parse(R"({"tone":2000})").get(), ArticleKinds::AudioFields()));
    try {
        ArticleKinds::ValidateFields(JsonReader::Parse(R"({"tone":"120"})").get(), ArticleKinds::AudioFields());
        FAIL();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Número inválido: tone");
    }
    for (const Table& table : Tables()) {
        // No field is required: an empty object and a null one both pass. The defaults must pass
        // too, which keeps every default inside its own limits.
        EXPECT_NO_THROW(ArticleKinds::ValidateFields(JsonNode::Object().get(), table.Fields)) << table.Name;
        EXPECT_NO_THROW(ArticleKinds::ValidateFields(nullptr, table.Fields)) << table.Name;
        EXPECT_NO_THROW(ArticleKinds::ValidateFields(ArticleKinds::Defaults(table.Fields).get(), table.Fields)) << table.Name;
    }
}

TEST(ArticleKindsTables, KindsWithSlotsModelsAndEffects)
{
    struct Kind {
        const char* Key;
        const char* Name;
        int Row;
        bool Model;
        bool Effect;
    };
    // The Row numbers equal the positions in CatalogReadiness::SlotKinds, where vehicle takes 0.
    // That order differs from the one here: projectile is listed before tombstone but has row 4
    // against 3. Sound and pack have no slot and give -1. Projectile is the one kind with both a
    // model and an effect.
    const Kind kinds[] = {
        {"wheel", "RUEDAS", 1, true, false},           {"cannon", "CAÑONES", 2, true, false},
        {"projectile", "PROYECTILES", 4, true, true},  {"tombstone", "LÁPIDAS", 3, true, false},
        {"nitro", "NITROS", 5, false, true},           {"explosion", "EXPLOSIONES", 6, false, true},
        {"engine", "MOTORES", 7, false, false},        {"sound", "SONIDOS", -1, false, false},
        {"pack", "PACKS", -1, false, false},
    };
    // std::size counts the local array, so a kind added to ArticleKinds fails here until a row is
    // added for it.
    ASSERT_EQ(ArticleKinds::Kinds.size(), std::size(kinds));
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const Kind& kind = kinds[i];
        EXPECT_EQ(ArticleKinds::Kinds[i], kind.Key);
        EXPECT_EQ(ArticleKinds::Names[i], kind.Name);
        EXPECT_EQ(ArticleKinds::Name(kind.Key), kind.Name);
        EXPECT_EQ(ArticleKinds::Row(kind.Key), kind.Row) << kind.Key;
        EXPECT_EQ(ArticleKinds::Model(kind.Key), kind.Model) << kind.Key;
        EXPECT_EQ(ArticleKinds::Effect(kind.Key), kind.Effect) << kind.Key;
    }
    // The lookups take an optional and answer quietly for a missing, empty or wrongly cased kind.
    // Name throws instead.
    for (const std::optional<std::string_view> other : {std::optional<std::string_view>(), std::optional<std::string_view>("Wheel"),
                                                        std::optional<std::string_view>("")}) {
        EXPECT_EQ(ArticleKinds::Row(other), -1);
        EXPECT_FALSE(ArticleKinds::Model(other));
        EXPECT_FALSE(ArticleKinds::Effect(other));
    }
    EXPECT_THROW(ArticleKinds::Name("Wheel"), InvalidArgumentError);
    // A vehicle has a slot but is not an article kind, so it has no name here.
    EXPECT_THROW(ArticleKinds::Name("vehicle"), InvalidArgumentError);
}

TEST(ArticleKindsTables, DefaultsWriteFloatsInFieldOrder)
{
    // The text shows 0.45 and not 0.449999988, which holds as long as the values are stored and
    // written as floats. Widening them to double first would change the output.
    EXPECT_EQ(JsonWriter::Compact(ArticleKinds::Defaults(ArticleKinds::ModelFields()).get()),
              R"({"scale":1,"x":0,"y":0,"z":0,"yaw":0,"pitch":0,"roll":0,"red":1,"green":1,"blue":1,"roughness":0.45,"metalness":0.15})");
    const JsonPtr audio = ArticleKinds::Defaults(ArticleKinds::AudioFields());
    // Confirms the same on the node itself: it remembers that it holds a 32-bit value.
    EXPECT_EQ(audio->Get("speed")->NumberWidth(), JsonNumberWidth::Float32);
    EXPECT_EQ(audio->Get("speed")->GetFloat(), 0.04f);
    // A repeated key keeps its first place and takes the later value.
    const std::vector<ArticleField> repeated = {{"a", "A", 0, 1, 0.5f, 1}, {"b", "B", 0, 1, 0, 1}, {"a", "A", 0, 1, 0.25f, 1}};
    EXPECT_EQ(JsonWriter::Compact(ArticleKinds::Defaults(repeated).get()), R"({"a":0.25,"b":0})");
}

TEST(ArticleKindsTables, FieldRecordTextAndEquality)
{
    const ArticleField field = ArticleKinds::ModelFields()[0];
    EXPECT_EQ(field.ToString(), "ArticleField { Key = scale, Label = ESCALA, Min = 0.01, Max = 5, Default = 1, Step = 0.01 }");
    ArticleField other = field;
    EXPECT_EQ(other, field);
    // Step is the last field of the record, and changing it alone must already break equality.
    other.Step = 0.02f;
    EXPECT_NE(other, field);
}

// Sine and cosine of 90 degrees are not exact in floats, so mapped points are compared with a
// small tolerance.
void ExpectMaps(const Matrix& m, Vector3 point, Vector3 expected)
{
    const Vector3 mapped = Vector3::Transform(point, m);
    EXPECT_NEAR(mapped.X, expected.X, 1e-5f);
    EXPECT_NEAR(mapped.Y, expected.Y, 1e-5f);
    EXPECT_NEAR(mapped.Z, expected.Z, 1e-5f);
}

TEST(ArticleKindsTables, TransformScalesRotatesThenTranslates)
{
    // Compared exactly: missing settings must act as scale 1, no rotation and no offset, for an
    // empty object as well as for null.
    EXPECT_EQ(ArticleKinds::Transform(JsonNode::Object().get()), Matrix::Identity);
    EXPECT_EQ(ArticleKinds::Transform(nullptr), Matrix::Identity);
    const Matrix moved = ArticleKinds::Transform(JsonReader::Parse(R"({"scale":2,"x":1})").get());
    ExpectMaps(moved, {0, 0, 0}, {1, 0, 0});
    // 1 * 2 + 1 gives 3. Translating before scaling would give (1 + 1) * 2 = 4, so this point
    // fixes the order.
    ExpectMaps(moved, {1, 0, 0}, {3, 0, 0});
    // Yaw 90 turns +x to -z about Y before the translation applies.
    const Matrix turned = ArticleKinds::Transform(JsonReader::Parse(R"({"yaw":90,"y":0.5})").get());
    ExpectMaps(turned, {1, 0, 0}, {0, 0.5f, -1});
    // Pitch and roll are checked one at a time to fix their axes and signs: 90 degrees of pitch
    // takes +y to +z, and 90 of roll takes +x to +y.
    const Matrix pitched = ArticleKinds::Transform(JsonReader::Parse(R"({"pitch":90})").get());
    ExpectMaps(pitched, {0, 1, 0}, {0, 0, 1});
    const Matrix rolled = ArticleKinds::Transform(JsonReader::Parse(R"({"roll":90})").get());
    ExpectMaps(rolled, {1, 0, 0}, {0, 1, 0});
    // Converted in double and narrowed once, about 0.5236. The matrices below are compared
    // exactly, so a conversion done in float could differ in the last bit and fail.
    const float radians = static_cast<float>(30.0 * (3.141592653589793 / 180.0));
    // With all three angles set the order of the rotations matters, which the single-angle cases
    // above cannot show.
    EXPECT_EQ(ArticleKinds::Transform(JsonReader::Parse(R"({"yaw":30,"pitch":30,"roll":30})").get()),
              Matrix::CreateFromQuaternion(Quaternion::CreateFromYawPitchRoll(radians, radians, radians)));
}

} // namespace
} // namespace kitmoor

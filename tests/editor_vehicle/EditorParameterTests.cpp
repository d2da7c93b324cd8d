/*
 * Checks the helpers that describe and move a parameter in the editor: its unit, label, help text
 * and step. Vehicle parameters are looked up by index, article fields by key together with the
 * open tab, so one key can mean different things on different tabs. A field whose key gives no
 * unit can still get one from its range, and unknown keys fall back to a general help text.
 */
#include "editor/vehicle/EditorParameter.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor {
namespace {

// Used where neither the audio nor the effects meaning of a key should apply: "rate" has no unit
// of its own here, but is × or /s on those tabs.
constexpr int ModelTab = 0;

ArticleField Field(std::string key, std::string label, float min = 0.0f, float max = 10.0f, float step = 0.1f)
{
    return ArticleField(std::move(key), std::move(label), min, max, min, step);
}

TEST(EditorParameter, VehicleUnitsAndSteps)
{
    struct Case {
        int Parameter;
        std::string_view Unit;
        float Step;
    };
    // The indices sit where the unit changes: 23 is a factor between two lengths, 25 begins the
    // degrees and 28 the fractions.
    const Case cases[] = {{0, "u", 0.01f},  {22, "u", 0.01f},  {23, "×", 0.01f},    {24, "u", 0.01f},
                          {25, "°", 1.0f},  {27, "°", 1.0f},   {28, "0 a 1", 0.01f}, {33, "0 a 1", 0.01f}};
    for (const Case& c : cases) {
        EXPECT_EQ(EditorParameter::VehicleUnit(c.Parameter), c.Unit) << c.Parameter;
        EXPECT_EQ(EditorParameter::VehicleStep(c.Parameter, false), c.Step) << c.Parameter;
        // The fine step is the same 0.001 for degrees too, not a tenth of their normal step of 1.
        EXPECT_EQ(EditorParameter::VehicleStep(c.Parameter, true), 0.001f) << c.Parameter;
    }
}

TEST(EditorParameter, UnitsDependOnKeyTabAndRange)
{
    struct Case {
        ArticleField Field;
        int Tab;
        std::string_view Unit;
        std::string_view RangeUnit;
    };
    // A unit tied to key and tab wins; otherwise a range of exactly 0 to 1 gives "0 a 1", and 0 to
    // 2 gives nothing. RangeUnit is empty for "0 a 1", since that unit only restates the range.
    const Case cases[] = {
        {Field("rate", "VELOCIDAD"), EditorParameter::AudioTab, "×", "×"},
        {Field("rate", "TASA"), EditorParameter::EffectsTab, "/s", "/s"},
        {Field("rate", "TASA", 0.0f, 1.0f), ModelTab, "0 a 1", ""},
        {Field("rate", "TASA", 0.0f, 2.0f), ModelTab, "", ""},
        {Field("idle", "RALENTÍ"), EditorParameter::AudioTab, "×", "×"},
        {Field("spin", "GIRO"), EditorParameter::EffectsTab, "rad/s", "rad/s"},
        {Field("spin", "GIRO"), EditorParameter::AudioTab, "", ""},
        {Field("gravity", "GRAVEDAD"), EditorParameter::EffectsTab, "u/s²", "u/s²"},
        {Field("yaw", "GIRO"), ModelTab, "°", "°"},
        {Field("count", "CANTIDAD"), ModelTab, "part.", "part."},
        {Field("opacity", "OPACIDAD", 0.0f, 1.0f), EditorParameter::EffectsTab, "0 a 1", ""},
        {Field("", "SIN CLAVE", 0.0f, 1.0f), ModelTab, "0 a 1", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorParameter::Unit(c.Field, c.Tab), c.Unit) << c.Field.ToString() << " tab " << c.Tab;
        EXPECT_EQ(EditorParameter::RangeUnit(c.Field, c.Tab), c.RangeUnit) << c.Field.ToString();
    }
}

TEST(EditorParameter, LabelAddsTheUnitUnlessItIsThere)
{
    // These labels already end in their unit, so a second one must not be added. A field without a
    // unit also keeps its bare label, with no trailing separator.
    EXPECT_EQ(EditorParameter::Label(Field("duration", "DURACIÓN s"), ModelTab), "DURACIÓN s");
    EXPECT_EQ(EditorParameter::Label(Field("tone", "TONO hz"), ModelTab), "TONO hz");
    EXPECT_EQ(EditorParameter::Label(Field("speed", "VELOCIDAD"), EditorParameter::EffectsTab), "VELOCIDAD · u/s");
    EXPECT_EQ(EditorParameter::Label(Field("opacity", "OPACIDAD", 0.0f, 1.0f), ModelTab), "OPACIDAD · 0 a 1");
    EXPECT_EQ(EditorParameter::Label(Field("speed", "VELOCIDAD"), ModelTab), "VELOCIDAD");
}

TEST(EditorParameter, StepKeepsFourDecimalsAndTheRange)
{
    const ArticleField field = Field("size", "TAMAÑO", 0.0f, 1.0f, 0.01f);
    // Exact comparison of floats works because the result is rounded to four decimals: 0.1234 +
    // 0.01 gives 0.1334.
    EXPECT_EQ(EditorParameter::Step(field, 1, false, 0.1234f), 0.1334f);
    // Only the sign of the direction counts: -5 moves one step down to 0.1134, not five steps to
    // 0.0734.
    EXPECT_EQ(EditorParameter::Step(field, -5, false, 0.1234f), 0.1134f);
    // Fine mode moves a tenth of the field's step, here 0.001; the angle below goes from 1 to 0.1
    // likewise.
    EXPECT_EQ(EditorParameter::Step(field, 1, true, 0.1234f), 0.1244f);
    EXPECT_EQ(EditorParameter::Step(field, 0, false, 0.1234f), 0.1234f);
    EXPECT_EQ(EditorParameter::Step(field, 1, false, 1.0f), 1.0f);
    EXPECT_EQ(EditorParameter::Step(field, -1, false, 0.0f), 0.0f);
    EXPECT_EQ(EditorParameter::Step(Field("angle", "GIRO", -180.0f, 180.0f, 1.0f), -1, true, 0.0f), -0.1f);
    // A range whose minimum lies above its maximum has no valid value, so it is refused instead of
    // clamped.
    EXPECT_THROW(EditorParameter::Step(Field("v", "V", 2.0f, 1.0f), 1, false, 1.5f), InvalidArgumentError);
}

TEST(EditorParameter, HelpByKeyAndTab)
{
    const std::string general = "Escribí un valor exacto o usá el deslizador. u = unidades del juego.";
    // "size" has its own help only on the effects tab; elsewhere it falls back to the general
    // text, as do an empty and an unknown key.
    EXPECT_EQ(EditorParameter::Help(Field("size", "TAMAÑO"), ModelTab), general);
    EXPECT_EQ(EditorParameter::Help(Field("size", "TAMAÑO"), EditorParameter::EffectsTab),
              "Radio al nacer. En el aro tubular, mide el hueco interior; el grosor se suma por fuera.");
    EXPECT_EQ(EditorParameter::Help(Field("rate", "TASA"), EditorParameter::AudioTab),
              "Velocidad de reproducción; también cambia el tono.");
    EXPECT_EQ(EditorParameter::Help(Field("rate", "TASA"), EditorParameter::EffectsTab),
              "Cantidad de partículas emitidas por segundo.");
    EXPECT_EQ(EditorParameter::Help(Field("z", "Z"), ModelTab), "Posición respecto del origen. u = unidades del juego.");
    EXPECT_EQ(EditorParameter::Help(Field("", "SIN CLAVE"), ModelTab), general);
    EXPECT_EQ(EditorParameter::Help(Field("unknown", "X"), EditorParameter::AudioTab), general);
}

} // namespace
} // namespace kitmoor

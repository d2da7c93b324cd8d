/*
 * Gives numeric fields their unit, step, label and help line from constant tables and index
 * ranges. For article fields Unit tries the key alone, then key and tab together, and at last the
 * field's own range. Label and RangeUnit are built on Unit, so a new table row reaches both. Help
 * searches a separate table and has a general sentence to fall back on.
 */
#include "editor/vehicle/EditorParameter.h"

#include "support/Errors.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>

namespace kitmoor {

namespace {

// Both a shown text and a marker: RangeUnit recognizes 0-to-1 fields by comparing with it, so
// every place that means this range must use the constant.
constexpr std::string_view ZeroToOne = "0 a 1";
constexpr std::string_view GeneralHelp = "Escribí un valor exacto o usá el deslizador. u = unidades del juego.";

// These indexes must follow the field order of VehicleCalibration; a field inserted before them
// would shift units and steps onto the wrong parameters.
constexpr int BodyScale = 23;
constexpr int BodyHeight = 24;
constexpr int FirstAngle = 25;
constexpr int LastAngle = 27;
constexpr int FirstFinish = 28;

// Keys whose unit never depends on the tab.
struct UnitRow {
    std::string_view Key;
    std::string_view Unit;
};
// Searched before the tab table and the range rule, so a "scale" field running from 0 to 1 still
// shows "×".
constexpr UnitRow FixedUnits[] = {
    {"x", "u"},          {"y", "u"},          {"z", "u"},          {"size", "u"},    {"endSize", "u"},
    {"thickness", "u"},  {"endThickness", "u"}, {"muzzleX", "u"},  {"muzzleY", "u"}, {"muzzleZ", "u"},
    {"yaw", "°"},        {"pitch", "°"},      {"roll", "°"},       {"scale", "×"},   {"drag", "/s"},
    {"decay", "/s"},     {"life", "s"},       {"attack", "s"},     {"duration", "s"}, {"tone", "Hz"},
    {"count", "part."},
};

// Keys whose unit or help line holds only in one tab; elsewhere the general rule applies.
struct TabRow {
    std::string_view Key;
    int Tab;
    std::string_view Text;
};
// Unit compares the tab exactly here and does not go through HoldsIn, so a row marked AnyTab would
// match tab 0 and not the studio tabs.
constexpr TabRow TabUnits[] = {
    {"rate", EditorParameter::EffectsTab, "/s"},    {"rate", EditorParameter::AudioTab, "×"},
    {"idle", EditorParameter::AudioTab, "×"},       {"spin", EditorParameter::EffectsTab, "rad/s"},
    {"speed", EditorParameter::EffectsTab, "u/s"},  {"gravity", EditorParameter::EffectsTab, "u/s²"},
};

constexpr int AnyTab = 0;
// The first row that holds wins, so a row for one tab must stand before an AnyTab row with the
// same key.
constexpr TabRow HelpLines[] = {
    {"x", AnyTab, "Posición respecto del origen. u = unidades del juego."},
    {"y", AnyTab, "Posición respecto del origen. u = unidades del juego."},
    {"z", AnyTab, "Posición respecto del origen. u = unidades del juego."},
    {"life", AnyTab,
     "Duración de la partícula y del cambio de tamaño inicial a final. Menor vida: expansión más rápida."},
    {"rate", EditorParameter::EffectsTab, "Cantidad de partículas emitidas por segundo."},
    {"rate", EditorParameter::AudioTab, "Velocidad de reproducción; también cambia el tono."},
    {"size", EditorParameter::EffectsTab,
     "Radio al nacer. En el aro tubular, mide el hueco interior; el grosor se suma por fuera."},
    {"tone", AnyTab, "Frecuencia base del sonido sintetizado."},
    {"scale", AnyTab, "Multiplica el tamaño original del modelo."},
    {"decay", AnyTab, "Velocidad de caída del sonido: valores mayores lo apagan antes."},
    {"count", AnyTab, "Cantidad de partículas de cada explosión."},
    {"speed", EditorParameter::EffectsTab,
     "Velocidad de desplazamiento. Usá 0 para expandir el aro o la burbuja desde el mismo lugar."},
    {"spread", AnyTab, "Abre la dirección de salida de las partículas."},
    {"volume", AnyTab, "Volumen de este artículo; se combina con el volumen del juego."},
    {"endSize", EditorParameter::EffectsTab,
     "Radio al terminar la vida. Un valor mayor expande la capa; uno menor la contrae."},
    {"opacity", AnyTab, "0: invisible. 1: completamente visible."},
    {"bubbleRim", AnyTab, "Realza el borde y vuelve más transparente el centro. 0 da transparencia uniforme."},
    {"metalness", AnyTab, "0: material no metálico. 1: comportamiento metálico."},
    {"roughness", AnyTab, "Menor valor: reflejos más definidos. Mayor valor: superficie más mate."},
    {"thickness", AnyTab, "Diámetro de la sección del tubo. El modo Fijo lo conserva mientras crece el aro."},
    {"endOpacity", AnyTab, "Opacidad al final de la vida. Usá 0 para que la capa desaparezca suavemente."},
    {"endThickness", AnyTab, "Diámetro que alcanza el tubo al final de su vida en el modo Inicial a final."},
};

bool HoldsIn(const TabRow& row, std::string_view key, int tab)
{
    return row.Key == key && (row.Tab == AnyTab || row.Tab == tab);
}

} // namespace

std::string_view EditorParameter::VehicleUnit(int parameter)
{
    if (parameter == BodyScale) return "×";
    if (parameter >= FirstAngle && parameter <= LastAngle) return "°";
    if (parameter >= FirstFinish) return ZeroToOne;
    // What remains is 0 to 22 and 24. Indexes are not checked, so a negative one ends up here too.
    return "u";
}

float EditorParameter::VehicleStep(int parameter, bool fine)
{
    // The fine step is the same for all parameters: a tenth of the normal step for most, but a
    // thousandth of it for angles.
    if (fine) return 0.001f;
    return parameter >= FirstAngle && parameter <= LastAngle ? 1.0f : 0.01f;
}

std::string_view EditorParameter::Unit(const ArticleField& field, int tab)
{
    for (const UnitRow& row : FixedUnits)
        if (row.Key == field.Key) return row.Unit;
    for (const TabRow& row : TabUnits)
        if (row.Key == field.Key && row.Tab == tab) return row.Text;
    // Comparing floats exactly is fine because 0 and 1 have exact values. "opacity" from 0 to 1
    // gets "0 a 1"; with any other range it has no unit.
    return field.Min == 0.0f && field.Max == 1.0f ? ZeroToOne : std::string_view();
}

std::string_view EditorParameter::RangeUnit(const ArticleField& field, int tab)
{
    const std::string_view unit = Unit(field, tab);
    return unit == ZeroToOne ? std::string_view() : unit;
}

std::string EditorParameter::Label(const ArticleField& field, int tab)
{
    const std::string_view unit = Unit(field, tab);
    if (unit.empty()) return field.Label;
    // The leading space makes the unit count as a word of its own: "Vida s" already carries its
    // unit, while "Gas" does not. The size test below keeps the subtraction from wrapping around
    // on short labels.
    const std::string suffix = " " + std::string(unit);
    if (field.Label.size() >= suffix.size() &&
        Text::EqualsOrdinalIgnoreCase(std::string_view(field.Label).substr(field.Label.size() - suffix.size()), suffix))
        return field.Label;
    return field.Label + " · " + std::string(unit);
}

float EditorParameter::Step(const ArticleField& field, int direction, bool fine, float current)
{
    // std::clamp has undefined behavior when the minimum exceeds the maximum, so this must come
    // before it.
    if (field.Min > field.Max) throw InvalidArgumentError("El mínimo del campo supera su máximo.");
    // Only the sign of direction counts. Zero moves nothing but still rounds the value and brings
    // it into range.
    const float sign = direction > 0 ? 1.0f : direction < 0 ? -1.0f : 0.0f;
    float delta = sign * field.Step;
    if (fine) delta *= 0.1f;
    // Rounding removes the float residue that repeated steps would pile up: 0.25 with a fine step
    // of 0.005 goes through 2550 to 0.255. Clamping comes afterwards so that rounding cannot push
    // the result past a limit.
    const float value = Numbers::Round((current + delta) * 10000.0f) / 10000.0f;
    return std::clamp(value, field.Min, field.Max);
}

std::string_view EditorParameter::Help(const ArticleField& field, int tab)
{
    for (const TabRow& row : HelpLines)
        if (HoldsIn(row, field.Key, tab)) return row.Text;
    // Reached also by keys listed for another tab, such as "size" on the audio tab.
    return GeneralHelp;
}

} // namespace kitmoor

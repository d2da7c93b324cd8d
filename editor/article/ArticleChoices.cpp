/*
 * Builds the rows of the studio's choice lists and maps between a row number and the stored value
 * behind it. Rows and values are tied by position alone, so labels and values kept in separate
 * lists must stay in the same order. Rarity, acquisition and speed lookups return NoRow for a
 * value they do not list, while status and link names fall back to a default. Nothing is kept
 * between calls except constant tables.
 */
#include "editor/article/ArticleChoices.h"

#include "editor/vehicle/EditorCommerce.h"
#include "editor/article/ArticleStudioRules.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/ItemMembers.h"
#include "support/Culture.h"
#include "support/Errors.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

constexpr std::string_view Draft = "draft";
constexpr std::string_view Ready = "ready";
constexpr std::string_view Shape = "shape";
constexpr std::string_view ModelShape = "Modelo GLB";
constexpr std::string_view WaveLabel = "FORMA DE ONDA";

// Options are listed by row number, which is also the truncated number stored for the parameter,
// so reordering them changes the meaning of stored values.
struct Parameter {
    std::string_view Key;
    int Tab;
    std::string_view Label;
    std::vector<std::string_view> Options;
};

// The GLB model option of "shape" follows the six listed here.
const std::vector<Parameter>& Parameters()
{
    static const std::vector<Parameter> parameters{
        {Shape, ArticleTab::Effects, "FORMA DE PARTÍCULA",
         {"Llama", "Esfera", "Anillo", "Cubo", "Aro tubular", "Burbuja"}},
        {"modelTint", ArticleTab::Effects, "COLORES DEL MODELO", {"Colores del GLB", "GLB con tinte de la capa"}},
        {"randomRotation", ArticleTab::Effects, "ORIENTACIÓN INICIAL",
         {"Orientación configurada", "Orientación aleatoria"}},
        {"thicknessMode", ArticleTab::Effects, "GROSOR DEL TUBO",
         {"Diámetro del tubo fijo", "Diámetro inicial a final", "Proporcional al radio"}},
        {"additive", ArticleTab::Effects, "MEZCLA DE PARTÍCULAS", {"Transparente", "Luminosa (aditiva)"}},
        {"wave", ArticleTab::Audio, WaveLabel, {"Seno", "Sierra", "Cuadrada"}},
    };
    return parameters;
}

// The pointer leads into the static table, so it stays valid after the call; null means the key
// has no entry.
const Parameter* FindParameter(std::string_view key)
{
    const std::vector<Parameter>& parameters = Parameters();
    const auto found = std::find_if(parameters.begin(), parameters.end(),
                                    [key](const Parameter& parameter) { return parameter.Key == key; });
    return found == parameters.end() ? nullptr : &*found;
}

template <class Values>
int Position(const Values& values, std::string_view value)
{
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? ArticleChoices::NoRow : static_cast<int>(found - values.begin());
}

} // namespace

std::vector<UiChoice> ArticleChoices::Rows(const std::vector<std::string>& labels)
{
    std::vector<UiChoice> rows;
    rows.reserve(labels.size());
    for (const std::string& label : labels) rows.push_back({label, ""});
    return rows;
}

std::vector<UiChoice> ArticleChoices::RarityRows()
{
    // Labels are paired with ItemMembers::Rarities by index, so a change in one order must be made
    // in the other.
    return Rows(std::vector<std::string>(RarityLabels.begin(), RarityLabels.end()));
}

int ArticleChoices::RarityRow(std::string_view rarity) { return Position(ItemMembers::Rarities, rarity); }

std::string_view ArticleChoices::RarityValue(int row)
{
    // The NoRow that RarityRow can return is rejected here too, before the cast to an unsigned
    // index would turn -1 into a huge one.
    if (row < 0 || row >= static_cast<int>(ItemMembers::Rarities.size()))
        throw InvalidArgumentError("Rareza fuera de la lista: " + std::to_string(row));
    return ItemMembers::Rarities[static_cast<std::size_t>(row)];
}

std::vector<UiChoice> ArticleChoices::StatusRows()
{
    return {{"Borrador", "Todavía estás trabajando en este artículo."},
            {"Incluir en publicación", "Se revisará antes de publicar; esta marca no garantiza que esté validado."}};
}

// The mapping loses information: an unknown status gives row 1, and StatusValue turns that row
// into "ready".
int ArticleChoices::StatusRow(std::string_view status) { return status == Draft ? 0 : 1; }

std::string_view ArticleChoices::StatusValue(int row) { return row == 0 ? Draft : Ready; }

std::vector<UiChoice> ArticleChoices::TemplateRows(const GarageCatalog& catalog, std::optional<std::string_view> kind)
{
    const int row = ArticleKinds::Row(kind);
    if (row < 0) return {};
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < catalog.Count(row); ++i) {
        // An item without an id or a name keeps a blank row, since skipping it would shift the
        // later rows off their catalog index.
        const std::optional<std::string> id = catalog.Id(row, i);
        labels.push_back(id ? catalog.ItemName(row, *id).value_or("") : "");
    }
    return Rows(labels);
}

int ArticleChoices::TemplateRow(int templateIndex, std::size_t count)
{
    if (count == 0) return 0;
    const int n = static_cast<int>(count);
    // In C++ the remainder keeps the sign of the dividend, so n is added before the second one.
    // With 5 items, -1 stays -1 and then becomes 4, and 7 gives 2.
    return ((templateIndex % n) + n) % n;
}

std::vector<std::string_view> ArticleChoices::AcquisitionModes(std::string_view kind)
{
    return EditorCommerce::Modes(kind);
}

std::vector<UiChoice> ArticleChoices::AcquisitionRows(std::string_view kind)
{
    std::vector<std::string> labels;
    // Labels keep the order of AcquisitionModes, the list in which AcquisitionRow finds its index.
    for (std::string_view mode : AcquisitionModes(kind)) labels.emplace_back(CatalogReadiness::Label(mode));
    return Rows(labels);
}

int ArticleChoices::AcquisitionRow(const NativeArticle& article)
{
    const std::string mode = CatalogReadiness::Mode(article.Acquisition, article.Price, article.Migration.get());
    return Position(AcquisitionModes(article.Kind.value_or("")), mode);
}

std::vector<UiChoice> ArticleChoices::LayerRows(std::size_t count)
{
    std::vector<std::string> labels;
    // Captions count from 1 while rows count from 0, so row 2 reads "Capa 3".
    for (std::size_t i = 0; i < count; ++i) labels.push_back("Capa " + std::to_string(i + 1));
    return Rows(labels);
}

std::vector<UiChoice> ArticleChoices::PresetRows()
{
    return {{"Estela luminosa", ""},
            {"Humo", ""},
            {"Explosión", ""},
            {"Onda expansiva", ""},
            {"Aro tubular expansivo", "Un tubo cerrado que crece; grosor fijo o variable."},
            {"Burbuja expansiva", "Esfera translúcida que crece desde el emisor."}};
}

std::string ArticleChoices::SpeedLabel(float speed) { return Numbers::Format(speed, "0.##", Culture::Current()) + "x"; }

std::vector<UiChoice> ArticleChoices::SpeedRows()
{
    std::vector<UiChoice> rows;
    for (float speed : PreviewSpeeds)
        rows.push_back({SpeedLabel(speed), speed == 1.0f ? "Velocidad normal" : "Cámara lenta"});
    return rows;
}

int ArticleChoices::SpeedRow(float previewSpeed)
{
    // Exact comparison works because 0.25, 0.5 and 1 have exact float values; 0.3 is not moved to
    // a neighbour and gives NoRow.
    const auto found = std::find(PreviewSpeeds.begin(), PreviewSpeeds.end(), previewSpeed);
    return found == PreviewSpeeds.end() ? NoRow : static_cast<int>(found - PreviewSpeeds.begin());
}

std::optional<std::vector<std::string>> ArticleChoices::ParameterOptions(std::string_view key, int tab,
                                                                         bool particleModels)
{
    const Parameter* parameter = FindParameter(key);
    // A known key on the wrong tab is treated like an unknown one, so "wave" gets no list on the
    // Effects tab.
    if (!parameter || parameter->Tab != tab) return std::nullopt;
    std::vector<std::string> options(parameter->Options.begin(), parameter->Options.end());
    // Appended last, the model becomes row 6 and leaves rows 0 to 5 with the same meaning as for
    // kinds that cannot use it.
    if (key == Shape && particleModels) options.emplace_back(ModelShape);
    return options;
}

std::string_view ArticleChoices::ParameterLabel(std::string_view key)
{
    const Parameter* parameter = FindParameter(key);
    return parameter ? parameter->Label : WaveLabel;
}

int ArticleChoices::ParameterRow(float value)
{
    // Stored values are validated into their ranges; anything else marks no option.
    constexpr float Far = 1.0e6f;
    // Converting a float outside the int range is undefined, so the clamp comes before the cast.
    // 2.7 gives 2, 3.0e9 gives 1000000, which lies past the end of the options, and NaN gives
    // NoRow.
    return std::isfinite(value) ? static_cast<int>(std::trunc(std::clamp(value, -Far, Far))) : NoRow;
}

std::string_view ArticleChoices::LinkName(std::string_view slot)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> names{{
        {"vehicle", "Auto"},
        {"wheel", "Ruedas"},
        {"cannon", "Cañón"},
        {"projectile", "Proyectil"},
        {"tombstone", "Lápida"},
        {"nitro", "Nitro"},
        {"explosion", "Explosión"},
        {"engine", "Motor"},
        {"impactSound", "Sonido de impacto"},
    }};
    const auto found =
        std::find_if(names.begin(), names.end(), [slot](const auto& name) { return name.first == slot; });
    return found == names.end() ? "Sonido" : found->second;
}

} // namespace kitmoor

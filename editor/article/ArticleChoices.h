#pragma once

#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/ui/UiChoice.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The article studio's short lists: the rows, the row marked when a list opens and the value a row
// stands for, of every value the author picks instead of typing, and the link slot names of the
// Data tab. Decided without a window; the studio opens them through the choice dialog.
struct ArticleChoices {
    struct Heading {
        std::string_view Title;
        std::string_view Subtitle;
    };
    static constexpr Heading Template{"BASE PARA UN NUEVO ARTÍCULO",
                                      "Elegir una base no modifica el artículo que estás editando."};
    static constexpr Heading Rarity{"RAREZA", "Cómo se identifica este artículo en la colección."};
    static constexpr Heading Status{"ESTADO DEL ARTÍCULO", "Guardar el estado no publica el artículo online."};
    static constexpr Heading Acquisition{"FORMA DE OBTENERLO", "Definí cómo recibe este artículo el jugador."};
    static constexpr Heading EffectLayer{"CAPA DEL EFECTO", "Elegí la capa cuyos parámetros querés editar."};
    static constexpr Heading EffectPreset{"DISEÑO DE LA CAPA",
                                          "Reemplaza los parámetros de esta capa. Podés deshacer el cambio."};
    static constexpr Heading PreviewSpeed{"VELOCIDAD DE VISTA PREVIA", "Solo cambia la reproducción en el editor."};
    // A parameter's title is its ArticleParameterLabel.
    static constexpr std::string_view ParameterSubtitle = "La vista previa se actualiza al elegir.";

    static constexpr std::array<std::string_view, 4> RarityLabels{"Común", "Raro", "Épico", "Legendario"};
    static constexpr std::array<float, 3> PreviewSpeeds{0.25f, 0.5f, 1.0f};
    // Marks no row of a list.
    static constexpr int NoRow = -1;

    // One row per label, without descriptions.
    static std::vector<UiChoice> Rows(const std::vector<std::string>& labels);

    static std::vector<UiChoice> RarityRows();
    // NoRow for a value that is none of the four rarities.
    static int RarityRow(std::string_view rarity);
    // Outside the rows is an InvalidArgumentError.
    static std::string_view RarityValue(int row);

    static std::vector<UiChoice> StatusRows();
    // 0 for "draft", 1 for anything else.
    static int StatusRow(std::string_view status);
    static std::string_view StatusValue(int row);

    // The items of the kind's selection row, in catalog order, by name; none for a kind without a
    // row.
    static std::vector<UiChoice> TemplateRows(const GarageCatalog& catalog, std::optional<std::string_view> kind);
    // The remembered template's row among count items, whatever its sign; 0 without items.
    static int TemplateRow(int templateIndex, std::size_t count);

    static std::vector<std::string_view> AcquisitionModes(std::string_view kind);
    static std::vector<UiChoice> AcquisitionRows(std::string_view kind);
    // The article's effective mode among its kind's modes; NoRow when the kind does not offer it.
    static int AcquisitionRow(const NativeArticle& article);

    // "Capa 1" to "Capa <count>".
    static std::vector<UiChoice> LayerRows(std::size_t count);
    static std::vector<UiChoice> PresetRows();

    // The speed in the current culture with at most two decimals, then "x".
    static std::string SpeedLabel(float speed);
    static std::vector<UiChoice> SpeedRows();
    // NoRow for a speed that is not offered.
    static int SpeedRow(float previewSpeed);

    // The option labels of a choice-valued parameter while its tab is open; "shape" offers the GLB
    // model only to kinds whose layers may use one. None for any other key or tab.
    static std::optional<std::vector<std::string>> ParameterOptions(std::string_view key, int tab,
                                                                    bool particleModels);
    // The dialog title of a parameter; any key without its own is titled as the wave.
    static std::string_view ParameterLabel(std::string_view key);
    // The row of a stored value: the value truncated toward zero.
    static int ParameterRow(float value);

    // The Data tab's name of a link slot; "Sonido" for "sound" and any slot it does not know.
    static std::string_view LinkName(std::string_view slot);
};

} // namespace kitmoor

#pragma once

#include "editor/vehicle/KeyHints.h"
#include "shared/catalog/ArticleField.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Culture.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The labels and lines the article studio draws, decided from plain values so they are read and
// checked without a window. The drawing calls these and nothing else for its words.
struct ArticleStudioTexts {
    static constexpr int ParticleBudget = 240;
    static constexpr int ModelBudget = 64;
    static constexpr int TriangleBudget = 24000;
    static constexpr int MaxLayers = 8;

    // ---- Header and tools ------------------------------------------------------------------------
    // "KITMOOR / " and the kind's plural name.
    static std::string KindLine(std::string_view kind);
    static std::string HeaderName(const NativeArticle* article);
    // A tool button's label; the template tool is a select field (TemplateLabel).
    static std::string ToolLabel(std::string_view tool, bool particleModels, int selectedLayer);
    // "Base: " and the name of the base item of the kind's catalog row; "Ninguna" when it is empty.
    static std::string TemplateLabel(const GarageCatalog& catalog, int row, int templateIndex);

    // ---- Property column -------------------------------------------------------------------------
    // "CAPA " and the layer counted from 1.
    static std::string LayerLabel(int selectedLayer);
    // Where a slider's knob sits for a value of a field with that range.
    static int KnobX(float value, float min, float max);
    // The option a stored value shows: its whole part, kept inside the list.
    static std::string OptionShown(std::span<const std::string> options, float value);
    // A field's value on its value button.
    static std::string ValueText(float value, const Culture& culture = Culture::Current());
    // Under the column: the loop button's label, the advanced switch's, or none (the hint instead).
    static std::string LoopLabel(bool repeats);
    static std::string AdvancedLabel(bool shown);
    static constexpr std::string_view SaveHint = KeyHints::Save;

    // ---- Effect and engine preview controls ------------------------------------------------------
    static std::string SpeedLabel(float previewSpeed);
    static std::string SoloLabel(bool soloLayer, int selectedLayer);
    static std::string ParticleCount(int live);
    static std::string ViewLine(bool soloLayer, int selectedLayer, int emitterCount);
    static std::string BudgetLine(const Culture& culture = Culture::Current());
    static std::string EngineSpeedLabel(float engineSpeedStep);
    static std::string EngineBoostLabel(bool engineBoost);
    // The review button: reviewed, else by whether the kind has sound.
    static std::string ReviewLabel(bool reviewed, bool pack);

    // ---- Preview bar, hint and notice ------------------------------------------------------------
    struct BarButton {
        std::string Name;
        std::string Label;
        bool operator==(const BarButton&) const = default;
    };
    struct BarState {
        std::string_view Kind{};
        bool Animated = false;
        // The studio's preview plays, or for a sound article its voice does.
        bool Playing = false;
        bool Context = false;
        bool VoicePlaying = false;
        // The kind's audio label ("Derrape", "Sonido" ...); empty for a kind without audio.
        std::string_view AudioLabel{};
    };
    // The buttons of the preview bar in drawing order; the rectangles are the controls' own.
    static std::vector<BarButton> PreviewBar(const BarState& state);
    static std::string Hint(std::string_view kind);

    // ---- Data tab form ---------------------------------------------------------------------------
    static std::string DescriptionLabel(const NativeArticle& article);
    static std::string RarityLabel(const NativeArticle& article);
    static std::string StatusLabel(const NativeArticle& article);
    static std::string PriceLabel(const NativeArticle& article);
    static std::string AcquisitionLabel(const NativeArticle& article);
    // What a link slot of the article names: "PROPIO / NINGUNO" when empty, the catalog item's
    // name, a local article's name (looked up only when the catalog lacks it), else
    // "NO DISPONIBLE".
    using LocalName = std::function<std::optional<std::string>(std::string_view id)>;
    static std::string LinkedItemName(const NativeArticle& article, std::string_view slot,
                                      const GarageCatalog& catalog, const LocalName& localName);

    // ---- Text entry overlay ----------------------------------------------------------------------
    // The entry's title, before it is upper-cased; label is the active field's, if any.
    static std::string EntryTitle(std::string_view textField, std::string_view acquisition,
                                  std::optional<std::string_view> label);
    static constexpr std::string_view MoneyExample =
        "Ejemplo: 4,99 o 4.99 · Hasta dos decimales · Sin separadores de miles";
    static constexpr std::string_view MoneyLater =
        "Dejalo vacío para completar el precio después; quedará como borrador.";
    static constexpr std::string_view EntryKeys = "Enter: aplicar · Esc: cancelar";
    static std::string RangeLine(const ArticleField& field, std::string_view unit,
                                 const Culture& culture = Culture::Current());
};

} // namespace kitmoor

/*
 * Builds the Spanish wording of the article studio from the article, the catalog and plain preview
 * values passed in. Nothing is stored between calls, so a label follows a change only when it is
 * asked for again. Layer numbers arrive counted from 0 and are shown from 1. Tool names, link
 * slots and the audio label are the strings ArticleStudioRules hands out, so renaming one there
 * means changing the comparisons here. Missing data generally turns into a fallback text or an
 * empty string instead of an error.
 */
#include "editor/article/ArticleStudioTexts.h"

#include "editor/article/ArticleChoices.h"
#include "editor/vehicle/EditorCommerce.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "support/Numbers.h"
#include "support/Text.h"

#include <algorithm>
#include <cmath>

namespace kitmoor {

namespace {

// Knob position at a field's minimum; at the maximum it is 935 + 169 = 1104.
constexpr int KnobLeft = 935;
constexpr float TrackWidth = 169.0f;

// The one number pattern behind ValueText and RangeLine, so a value and its range are written
// alike.
std::string Number(float value, const Culture& culture) { return Numbers::Format(value, "0.###", culture); }

} // namespace

std::string ArticleStudioTexts::KindLine(std::string_view kind)
{
    return "KITMOOR / " + std::string(ArticleKinds::Name(kind));
}

// No article and an article without a name read differently: the first gets the placeholder, the
// second an empty header.
std::string ArticleStudioTexts::HeaderName(const NativeArticle* article)
{
    if (!article) return "Nuevo artículo";
    return article->Name.value_or("");
}

// The last return catches every name not tested above, "template" included, so that tool has to be
// sent to TemplateLabel instead.
std::string ArticleStudioTexts::ToolLabel(std::string_view tool, bool particleModels, int selectedLayer)
{
    if (tool == "model") return particleModels ? "GLB DE CAPA " + std::to_string(selectedLayer + 1) : "IMPORTAR GLB";
    if (tool == "sound") return "IMPORTAR WAV";
    if (tool == "duplicate") return "DUPLICAR";
    return "+ NUEVO ARTÍCULO";
}

std::string ArticleStudioTexts::TemplateLabel(const GarageCatalog& catalog, int row, int templateIndex)
{
    // Rows outside 0 to 7 count as empty without asking the catalog, which covers the negative row
    // of a kind that has none.
    const std::size_t count = row >= 0 && row < 8 ? catalog.Count(row) : 0;
    // Leaving here on an empty row also keeps the modulo below from dividing by zero.
    if (count == 0) return "Base: Ninguna";
    // A negative index counts from the end, as the choice's modulo keeps it in the list.
    const auto n = static_cast<long long>(count);
    // With five items, -1 becomes (-1 + 5) % 5 = 4 and 7 becomes 2. The count is held as a signed
    // number because an unsigned one would convert -1 to a huge value before the modulo.
    const auto index = static_cast<std::size_t>(((templateIndex % n) + n) % n);
    const std::optional<std::string> id = catalog.Id(row, index);
    return "Base: " + (id ? catalog.ItemName(row, *id).value_or("") : std::string());
}

std::string ArticleStudioTexts::LayerLabel(int selectedLayer) { return "CAPA " + std::to_string(selectedLayer + 1); }

// Maps the value linearly onto the track and drops the fraction: 0.45 in a range of 0 to 1 gives
// 76.05, so the knob is at 935 + 76 = 1011. When min equals max, the float division yields
// infinity or NaN, which the finite check sends to the left end.
int ArticleStudioTexts::KnobX(float value, float min, float max)
{
    const float offset = std::trunc((value - min) * TrackWidth / (max - min));
    // A field without a range has nowhere to slide to.
    return KnobLeft + (std::isfinite(offset) ? static_cast<int>(offset) : 0);
}

// With three options, 2.9 and 7 both show the last one and -1 shows the first. The limits are
// applied while the number is still a double, so the final cast always receives a valid index,
// even from an infinite value.
std::string ArticleStudioTexts::OptionShown(std::span<const std::string> options, float value)
{
    if (options.empty()) return {};
    const double whole = std::trunc(static_cast<double>(value));
    const double last = static_cast<double>(options.size() - 1);
    // NaN falls to the first option.
    const double index = whole > 0.0 ? std::min(whole, last) : 0.0;
    return options[static_cast<std::size_t>(index)];
}

std::string ArticleStudioTexts::ValueText(float value, const Culture& culture) { return Number(value, culture); }

std::string ArticleStudioTexts::LoopLabel(bool repeats) { return repeats ? "RECORTAR LOOP DEL WAV" : "RECORTAR WAV"; }

std::string ArticleStudioTexts::AdvancedLabel(bool shown) { return shown ? "- OCULTAR AVANZADO" : "+ MOSTRAR AVANZADO"; }

std::string ArticleStudioTexts::SpeedLabel(float previewSpeed)
{
    return "VELOCIDAD " + ArticleChoices::SpeedLabel(previewSpeed);
}

std::string ArticleStudioTexts::SoloLabel(bool soloLayer, int selectedLayer)
{
    return soloLayer ? "SOLO CAPA " + std::to_string(selectedLayer + 1) : "TODAS LAS CAPAS";
}

std::string ArticleStudioTexts::ParticleCount(int live)
{
    return std::to_string(live) + " / " + std::to_string(ParticleBudget) + " partículas";
}

// The layer count is ignored while one layer is shown alone; otherwise it is set against the
// limit, as in "3 / 8 CAPAS".
std::string ArticleStudioTexts::ViewLine(bool soloLayer, int selectedLayer, int emitterCount)
{
    if (soloLayer) return "VISTA: SOLO CAPA " + std::to_string(selectedLayer + 1);
    return std::to_string(emitterCount) + " / " + std::to_string(MaxLayers) + " CAPAS";
}

// Takes its figures from the header's constants, so the message follows a change of limits. Only
// the triangle count is formatted by the culture.
std::string ArticleStudioTexts::BudgetLine(const Culture& culture)
{
    return "Presupuesto del efecto: " + std::to_string(ParticleBudget) + " partículas, hasta " +
           std::to_string(ModelBudget) + " modelos / " + Numbers::Format(std::int64_t{TriangleBudget}, "N0", culture) +
           " triángulos. Reducí cantidad o vida.";
}

std::string ArticleStudioTexts::EngineSpeedLabel(float engineSpeedStep)
{
    return "VELOCIDAD: " + Numbers::Format(engineSpeedStep, "0");
}

std::string ArticleStudioTexts::EngineBoostLabel(bool engineBoost) { return engineBoost ? "NITRO ACTIVO" : "PROBAR NITRO"; }

// An existing review wins over the kind, so the pack wording appears only before the first
// confirmation.
std::string ArticleStudioTexts::ReviewLabel(bool reviewed, bool pack)
{
    if (reviewed) return "REVISIÓN REGISTRADA · VOLVER A CONFIRMAR";
    return pack ? "CONFIRMAR REVISIÓN DEL CONTENIDO" : "CONFIRMAR REVISIÓN VISUAL Y DE AUDIO";
}

// Names stay fixed while labels follow the state, so a button is identified by its name. A wheel
// with the label "Derrape" gets play, restart, context, "ESCUCHAR DERRAPE" and frame; an animated
// engine gets the same set without context. A pack that is not animated and has no audio label is
// left with frame alone.
std::vector<ArticleStudioTexts::BarButton> ArticleStudioTexts::PreviewBar(const BarState& state)
{
    const std::string_view kind = state.Kind;
    const bool sound = kind == "sound";
    std::vector<BarButton> buttons;
    if (state.Animated || sound) {
        buttons.push_back({"play", state.Playing ? "PAUSAR" : "REPRODUCIR"});
        buttons.push_back({"restart", "REINICIAR"});
    }
    if (!sound && kind != "engine" && kind != "pack")
        buttons.push_back({"context", state.Context ? "VER ARTÍCULO" : "VER EN AUTO"});
    // A sound article has no separate audio button because its play button already stands for the
    // voice.
    if (!state.AudioLabel.empty() && !sound)
        buttons.push_back(
            {"audio", state.VoicePlaying ? "DETENER AUDIO" : "ESCUCHAR " + Text::ToUpperInvariant(state.AudioLabel)});
    if (!sound) buttons.push_back({"frame", "ENCUADRAR"});
    return buttons;
}

std::string ArticleStudioTexts::Hint(std::string_view kind)
{
    if (kind == "sound") return "Vista de la forma de onda del audio";
    return "Arrastrá: girar · Botón derecho: desplazar · Rueda: zoom";
}

std::string ArticleStudioTexts::DescriptionLabel(const NativeArticle& article)
{
    return article.Description.empty() ? "EDITAR DESCRIPCIÓN" : article.Description;
}

std::string ArticleStudioTexts::RarityLabel(const NativeArticle& article) { return Text::ToUpperInvariant(article.Rarity); }

// Any status other than "ready" reads as a draft, an empty or unknown one included.
std::string ArticleStudioTexts::StatusLabel(const NativeArticle& article)
{
    return article.Status == "ready" ? "Incluir al publicar" : "Borrador";
}

// The two currencies come from different places: a money article shows its Commerce price and
// ignores the whole-number Price, which serves the other acquisitions. Money without Commerce
// reads as pending.
std::string ArticleStudioTexts::PriceLabel(const NativeArticle& article)
{
    if (article.Acquisition == "money")
        return "PRECIO BASE EN USD: " + (article.Commerce ? EditorCommerce::Price(article.Commerce) : "PENDIENTE");
    return "PRECIO: " + std::to_string(article.Price) + " ESPYRAS";
}

// The label is chosen from the acquisition, price and migration together, so a change to any of
// them may alter it.
std::string ArticleStudioTexts::AcquisitionLabel(const NativeArticle& article)
{
    return std::string(
        CatalogReadiness::Label(CatalogReadiness::Mode(article.Acquisition, article.Price, article.Migration.get())));
}

std::string ArticleStudioTexts::LinkedItemName(const NativeArticle& article, std::string_view slot,
                                               const GarageCatalog& catalog, const LocalName& localName)
{
    const JsonNode* links = article.Links.get();
    // A missing links object, one of another type, an absent slot, a value that is not text and an
    // empty text all end up as an empty id, shown as no link.
    const JsonNode* value = links && links->IsObject() ? links->Get(slot) : nullptr;
    const std::string id = value && value->IsString() ? value->GetString() : std::string();
    if (id.empty()) return "PROPIO / NINGUNO";
    // "vehicle" is not a studio kind, so its row 0 is given directly; the other slots get theirs
    // from ArticleKinds.
    const int row = slot == "vehicle" ? 0 : ArticleKinds::Row(slot);
    // The catalog wins over local articles. An item found there without a name gives an empty text
    // and does not go on to the local lookup.
    if (catalog.Contains(row, id)) return catalog.ItemName(row, id).value_or("");
    // The lookup function is optional: calling an empty std::function would throw, so it is tested
    // first. A lookup that finds nothing falls through to the unavailable text.
    if (localName)
        if (std::optional<std::string> name = localName(id)) return *name;
    return "NO DISPONIBLE";
}

// The three fixed entries are tested before the label, so a label passed with them is ignored.
// Acquisition matters only for the price, and a field without a label is titled "Valor".
std::string ArticleStudioTexts::EntryTitle(std::string_view textField, std::string_view acquisition,
                                           std::optional<std::string_view> label)
{
    if (textField == "name") return "Nombre del artículo";
    if (textField == "description") return "Descripción";
    if (textField == "price") return acquisition == "money" ? "Precio base en USD" : "Precio en espyras";
    return std::string(label.value_or("Valor"));
}

// Limits and step come straight from the field: for "muzzleX" the line gives -3 to 3 and a step of
// 0.01, written in the culture's number style. The unit follows the upper limit.
std::string ArticleStudioTexts::RangeLine(const ArticleField& field, std::string_view unit, const Culture& culture)
{
    return "Rango " + Number(field.Min, culture) + " a " + Number(field.Max, culture) + " " + std::string(unit) +
           " · Paso +/-: " + Number(field.Step, culture);
}

} // namespace kitmoor

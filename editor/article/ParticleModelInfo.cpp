/*
 * Builds the Spanish texts and the colour that describe a layer's imported model, as plain
 * computations that keep no state. LoadLine takes as a parameter the quantity that Estimate works
 * out from the layer's JSON.
 */
#include "editor/article/ParticleModelInfo.h"

#include "editor/vehicle/ImportedBody.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/ui/NativeUi.h"
#include "support/Numbers.h"

#include <cmath>

namespace kitmoor {

namespace {

std::int64_t Kibibytes(std::span<const ImportedTexture> textures)
{
    // Bytes are summed before the division, so small files are not each rounded down: two of 600
    // bytes give 1 KiB, not 0.
    std::int64_t bytes = 0;
    for (const ImportedTexture& texture : textures) bytes += static_cast<std::int64_t>(texture.Bytes.size());
    return bytes / 1024;
}

std::string Grouped(std::int64_t value, const Culture& culture) { return Numbers::Format(value, "N0", culture); }

} // namespace

std::string ParticleModelInfo::ImportSummary(std::span<const ImportedTexture> before,
                                             std::span<const ImportedTexture> after, int omittedMaps,
                                             const Culture& culture)
{
    return "COLOR: " + Grouped(Kibibytes(before), culture) + " → " + Grouped(Kibibytes(after), culture) + " KiB · " +
           std::to_string(omittedMaps) + " MAPAS PBR OMITIDOS · ORIGINAL CONSERVADO";
}

float ParticleModelInfo::Estimate(std::string_view kind, const JsonNode* layer)
{
    if (kind == "explosion") return ArticleKinds::F(layer, "count", 35.0f);
    // A rate of 60, a life of 0.55 and a variation of 0.25 give 41.25.
    return ArticleKinds::F(layer, "rate", 60.0f) * ArticleKinds::F(layer, "life", 0.55f) *
           (1.0f + ArticleKinds::F(layer, "variation", 0.25f));
}

std::string ParticleModelInfo::MissingLine(int layer)
{
    return "CAPA " + std::to_string(layer + 1) + ": falta importar un GLB estático. Usá GLB DE CAPA arriba.";
}

std::string ParticleModelInfo::ModelLine(int layer, const ParticleModel& model, const Culture& culture)
{
    return "CAPA " + std::to_string(layer + 1) + " · " + Grouped(model.Triangles, culture) + " tris · " +
           std::to_string(model.Parts) + " partes · " + std::to_string(model.Textures.size()) +
           " texturas · modelo estático";
}

Color ParticleModelInfo::ModelLineColor(const ParticleModel& model)
{
    // Either condition is enough: 800 triangles in one part stay cyan, 100 triangles in two parts
    // turn yellow.
    return model.Triangles > LightTriangles || model.Parts > 1 ? NativeUi::PrimaryYellow : NativeUi::AccentCyan;
}

std::string ParticleModelInfo::LoadLine(const ParticleModel& model, float estimate, const Culture& culture)
{
    const auto models = static_cast<std::int64_t>(std::ceil(estimate));
    // Uses the unrounded estimate, so this can be below the shown models times triangles: 800
    // triangles at 41.25 give 33000 beside 42 models.
    const auto triangles = static_cast<std::int64_t>(std::ceil(static_cast<float>(model.Triangles) * estimate));
    return "Carga estimada de esta capa: " + std::to_string(models) + " modelos / " + Grouped(triangles, culture) +
           " tris. Recomendado: hasta 800 tris y un material por GLB.";
}

} // namespace kitmoor

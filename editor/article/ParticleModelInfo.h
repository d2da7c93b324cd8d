#pragma once

#include "framework/math/Color.h"
#include "shared/catalog/ParticleModel.h"
#include "support/Culture.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

struct ImportedTexture;

// The texts of a particle layer's GLB model, before its import and once it is on the layer.
struct ParticleModelInfo {
    static constexpr int TextureLimit = 1024;
    static constexpr std::string_view TextureRefusal = "Texturas de hasta 1024 × 1024.";
    static constexpr std::string_view ReselectMessage = "Volvé a seleccionar la capa que querés importar.";
    // The layer's model is light enough for many particles at once.
    static constexpr std::int32_t LightTriangles = 800;

    // What the import did to the colour textures: both sizes in KiB, digits grouped by the culture.
    static std::string ImportSummary(std::span<const ImportedTexture> before, std::span<const ImportedTexture> after,
                                     int omittedMaps, const Culture& culture);
    // The particles the layer keeps alive: an explosion's burst count, otherwise rate × life
    // stretched by the variation.
    static float Estimate(std::string_view kind, const JsonNode* layer);
    // layer is the layer's index.
    static std::string MissingLine(int layer);
    static std::string ModelLine(int layer, const ParticleModel& model, const Culture& culture);
    // Cyan for a light model, yellow for one that costs more than recommended.
    static Color ModelLineColor(const ParticleModel& model);
    static std::string LoadLine(const ParticleModel& model, float estimate, const Culture& culture);
};

} // namespace kitmoor

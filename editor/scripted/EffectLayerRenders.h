#pragma once

#include "editor/article/ArticleWorkspace.h"
#include "support/JsonNode.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kitmoor {

class GraphicsDevice;

// The fields a check writes over a particle layer, in order.
using LayerFields = std::vector<std::pair<std::string_view, double>>;

// Integral values go in as JSON integers, as the studio's presets write them.
inline void WriteLayerFields(JsonNode& layer, const LayerFields& fields)
{
    for (const auto& [key, value] : fields) {
        if (value == std::trunc(value)) layer.Set(key, static_cast<std::int32_t>(value));
        else layer.Set(key, static_cast<float>(value));
    }
}

// A layer of the studio's preset with some fields overwritten.
struct PresetLayer {
    int Preset = 0;
    LayerFields Fields;

    JsonPtr Build() const
    {
        JsonPtr layer = ArticleWorkspace::Preset(Preset);
        WriteLayerFields(*layer, Fields);
        return layer;
    }
};

// The expanding shapes' render check: a ring of fixed tube width growing, a translucent bubble, the
// bubble at zero opacity, and effects of two copies that together fill the particle budget.
struct ExpandingLayers {
    PresetLayer Ring;
    PresetLayer Bubble;
    PresetLayer Faded;
    std::vector<std::vector<PresetLayer>> Budgets;

    static ExpandingLayers Standard();
};

// Raises "EXPANDING_RENDER: <text>" on the first failed test. With a capture path the images of
// the ring and the bubble are written beside it, unannounced.
void ExpandingRenders(GraphicsDevice& device, const std::optional<std::string>& capturePath,
                      const ExpandingLayers& layers);

// Eight layers side by side, one a cell: what the check writes over each layer of the effect.
struct EightLayers {
    std::vector<LayerFields> Layers;

    static EightLayers Standard();
};

// Raises "PARTICLE_LAYER_GPU: layer N missing (M pixels)" for the first layer that leaves too few
// warm pixels in its cell; only when all pass is the image written beside the capture path and its
// line printed.
void ParticleLayerRenders(GraphicsDevice& device, const std::optional<std::string>& capturePath,
                          const EightLayers& layers);

} // namespace kitmoor

/*
 * Builds an emitter layer from a preset number. Preset starts from the default emitter fields and
 * lays groups of overrides on top, so a key that no group mentions keeps its default and a later
 * group wins over an earlier one.
 */
#include "editor/article/ArticleWorkspace.h"

#include "shared/catalog/ArticleKinds.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>

namespace kitmoor {

namespace {

using Override = std::pair<std::string_view, double>;

// Integral values as JSON integers, so the saved layer reads as the designer
// wrote it.
void Apply(JsonNode& layer, std::span<const Override> overrides)
{
    // 1.0 is stored as the integer 1, and 0.45 as a float. Whole values must fit in 32 bits.
    for (const auto& [key, value] : overrides) {
        if (value == std::trunc(value))
            layer.Set(key, static_cast<std::int32_t>(value));
        else
            layer.Set(key, static_cast<float>(value));
    }
}

// Lets the presets pass a braced list; the span borrows it only for the length of the call.
void Apply(JsonNode& layer, std::initializer_list<Override> overrides)
{
    Apply(layer, std::span<const Override>(overrides.begin(), overrides.size()));
}

// Shared by presets 4 and 5, which differ only in shape.
constexpr std::array<Override, 18> Expanding = {{
    {"count", 1},
    {"rate", 2},
    {"speed", 0},
    {"spread", 0},
    {"variation", 0},
    {"gravity", 0},
    {"size", 0.15},
    {"endSize", 2},
    {"life", 1.2},
    {"opacity", 0.45},
    {"endOpacity", 0},
    {"additive", 0},
    {"red", 0.15},
    {"green", 0.7},
    {"blue", 1},
    {"endRed", 0.3},
    {"endGreen", 0.45},
    {"endBlue", 1},
}};

} // namespace

JsonPtr ArticleWorkspace::Preset(int preset)
{
    JsonPtr layer = ArticleKinds::Defaults(ArticleKinds::EmitterFields());
    // Preset 3 gets shading 0, stored as an integer; other numbers, unknown ones included, get
    // 0.7.
    Apply(*layer, {{"shading", preset == 3 ? 0.0 : 0.7}});
    switch (preset) {
    case 1:
        Apply(*layer, {{"shape", 1},
                       {"red", 0.25},
                       {"green", 0.25},
                       {"blue", 0.3},
                       {"endRed", 0.1},
                       {"endGreen", 0.1},
                       {"endBlue", 0.1},
                       {"size", 0.04},
                       {"endSize", 0.3},
                       {"additive", 0},
                       {"gravity", -0.2},
                       {"opacity", 0.4},
                       {"life", 1.2}});
        break;
    case 2:
        Apply(*layer,
              {{"shape", 1}, {"count", 60}, {"speed", 3}, {"spread", 1}, {"gravity", 2}, {"size", 0.08}, {"life", 1}});
        break;
    case 3:
        Apply(*layer,
              {{"shape", 2}, {"count", 1}, {"rate", 2}, {"speed", 0}, {"size", 0.1}, {"endSize", 0.8}, {"life", 0.6}});
        break;
    case 4:
    case 5:
        // The preset number doubles as the shape number here.
        Apply(*layer, {{"shape", static_cast<double>(preset)}});
        Apply(*layer, Expanding);
        break;
    // Other numbers, such as the 0 that Create passes for effects other than explosions, keep the
    // defaults with the shading set above.
    default:
        break;
    }
    return layer;
}

} // namespace kitmoor

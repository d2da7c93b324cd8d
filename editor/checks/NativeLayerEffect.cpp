/*
 * Builds a particle system from the runtime effect data after replacing the custom layers of one
 * slot's design.
 */
#include "editor/checks/NativeLayerEffect.h"

#include "shared/catalog/CatalogData.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"

#include <memory>
#include <string>

namespace kitmoor {

CatalogEffects NativeLayerEffect(JsonPtr layers, std::string_view slot)
{
    CatalogData data;
    // The data's own tree is const and shared, so the edit goes into a clone, or into a fresh
    // parse of the asset when no tree is loaded.
    JsonPtr tree =
        data.Effects ? data.Effects->Clone() : JsonReader::Parse(Files::ReadAllText(data.AssetPath("effects.json")));
    JsonNode* items = tree ? tree->Get("items") : nullptr;
    JsonNode* item = items && items->IsObject() ? items->Get(slot) : nullptr;
    JsonNode* design = item && item->IsObject() ? item->Get("design") : nullptr;
    if (!design || !design->IsObject()) throw InvalidDataError("Sin diseño de efecto: " + std::string(slot));
    design->Set("nativeLayers", std::move(layers));
    // The tree becomes const here, so the layers have to be set before this line.
    data.Effects = std::shared_ptr<const JsonNode>(std::move(tree));
    return CatalogEffects(EffectDesign(data), 17);
}

} // namespace kitmoor

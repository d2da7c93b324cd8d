#pragma once

#include "framework/math/Color.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/ParticleModel.h"
#include "support/JsonNode.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kitmoor {

class CatalogData;

// How the effects of one composed loadout look: the nitro, explosion and projectile designs as
// stored, their particle models loaded once, the cannon's muzzle point and accent, and the visual
// scale. Copies share the document tree and the loaded geometry until one of them edits its layers.
class EffectDesign {
public:
    static constexpr std::string_view Schema = "vokra-spyre-effects@1";
    using ModelMap = std::map<std::string, LoadedParticleModel, std::less<>>;

    // Reads the catalog's effects tree, or its "effects.json" when it has none. Every refusal is an
    // InvalidDataError; particle model and file failures pass through.
    explicit EffectDesign(const CatalogData& data);

    // Colour text (hexadecimal digits, optionally led by "#") of a string member, opaque. A missing
    // member or bad text is an InvalidDataError.
    static Color ColorOf(const JsonNode* node, std::string_view name);

    static constexpr int NitroDesign = 0;
    static constexpr int ExplosionDesign = 1;
    static constexpr int ProjectileDesign = 2;

    // Changes the layer array ("nativeLayers", null when absent) of one design in place, for a
    // preview that shows an edit at once. The tree is copied before the first change, so the
    // catalog data it was read from never changes.
    void EditLayers(int design, const std::function<void(JsonNode* layers)>& edit);

    const JsonNode* Nitro() const { return nitro_; }
    const JsonNode* Explosion() const { return explosion_; }
    const JsonNode* Projectile() const { return projectile_; }
    const ModelMap& Models() const { return models_; }
    float VisualScale() const { return visualScale_; }
    Vector3 Muzzle() const { return muzzle_; }
    Color Accent() const { return accent_; }

private:
    std::shared_ptr<const JsonNode> tree_;
    // The copy an edit made, the same tree as tree_; null while the tree is shared.
    std::shared_ptr<JsonNode> edited_;
    const JsonNode* nitro_ = nullptr;
    const JsonNode* explosion_ = nullptr;
    const JsonNode* projectile_ = nullptr;
    ModelMap models_;
    float visualScale_ = 0.0f;
    Vector3 muzzle_;
    Color accent_;
};

} // namespace kitmoor

#pragma once

#include "framework/math/Color.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/ParticleModel.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kitmoor {

class CatalogData;

// How the effects of one composed loadout look: the nitro, explosion and projectile designs as
// stored, their particle models loaded once, the cannon's muzzle point and accent, and the visual
// scale. Immutable; copies share the document tree and the loaded geometry.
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

    // A copy whose layer at index of the profile ("nitro", "explosion" or "projectile") is a copy of
    // layer, with the models already loaded, so an edited layer shows without composing again. A
    // profile without that layer is an InvalidOperationError.
    EffectDesign WithLayer(std::string_view profile, std::size_t index, const JsonNode& layer) const;
    // A copy whose layer array of the profile went through edit, changed in place; the tree is
    // copied once however many layers the edit touches. A profile without layers is an
    // InvalidOperationError.
    EffectDesign WithLayers(std::string_view profile, const std::function<void(JsonNode& layers)>& edit) const;

    const JsonNode* Nitro() const { return nitro_; }
    const JsonNode* Explosion() const { return explosion_; }
    const JsonNode* Projectile() const { return projectile_; }
    const ModelMap& Models() const { return models_; }
    float VisualScale() const { return visualScale_; }
    Vector3 Muzzle() const { return muzzle_; }
    Color Accent() const { return accent_; }

private:
    // The three designs of the tree, in the order of the profiles.
    void PointAtDesigns();
    // A copy over a copied tree whose design of the profile went through edit.
    EffectDesign Edited(std::string_view profile, const std::function<void(JsonNode& design)>& edit) const;

    std::shared_ptr<const JsonNode> tree_;
    const JsonNode* nitro_ = nullptr;
    const JsonNode* explosion_ = nullptr;
    const JsonNode* projectile_ = nullptr;
    ModelMap models_;
    float visualScale_ = 0.0f;
    Vector3 muzzle_;
    Color accent_;
};

} // namespace kitmoor

/*
 * Turns a catalog's effects document into checked design data. The constructor matches the
 * document against the catalog's release, vehicle and loadout, keeps pointers to the three design
 * nodes, loads the particle meshes they name and reads the muzzle and accent. The design pointers
 * look into the tree that tree_ shares, so the two have to change together. Edits never touch that
 * shared tree: they clone it, change the clone and return a new object that points into it.
 */
#include "shared/render/EffectDesign.h"

#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/DocumentFields.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace kitmoor {
namespace {

// The order is fixed: the constructor and PointAtDesigns pick designs by index, 0 for nitro, 1 for
// explosion and 2 for projectile. The names also form the loadout keys, such as "nitroId".
constexpr std::array<std::string_view, 3> Slots = {"nitro", "explosion", "projectile"};

std::shared_ptr<const JsonNode> ReadTree(const CatalogData& data)
{
    // A tree the catalog already holds is shared, not cloned, which works because it is reached
    // through a pointer to const.
    if (data.Effects) return data.Effects;
    return std::shared_ptr<const JsonNode>(JsonReader::Parse(Files::ReadAllText(data.AssetPath("effects.json"))));
}

// A classic design (no layer array) must use the one built-in profile of its slot.
void CheckStyle(const JsonNode& design, std::string_view style)
{
    if (design.Get("nativeLayers")) return;
    if (WireProtocol::S(&design, "style", "") != style)
        throw InvalidDataError("This effects renderer supports the selected flame/plasma profiles");
}

} // namespace

EffectDesign::EffectDesign(const CatalogData& data) : tree_(ReadTree(data))
{
    const JsonNode* tree = tree_.get();
    if (WireProtocol::S(tree, "schema", "") != Schema || WireProtocol::N(tree, "release", 0.0) != data.ReleaseNumber ||
        WireProtocol::S(tree, "vehicleId", "") != data.VehicleId)
        throw InvalidDataError("Effects selection mismatch");

    const JsonNode& items = DocumentFields::RequireObject(tree->Get("items"), "items");
    // The three ids are matched before a design is opened, so a document for another loadout is
    // refused as a mismatch rather than for the shape of a design.
    std::array<const JsonNode*, 3> designs{};
    for (std::size_t i = 0; i < Slots.size(); ++i) {
        const JsonNode& slot = DocumentFields::RequireObject(items.Get(Slots[i]), Slots[i]);
        const auto entry = data.Loadout.find(std::string(Slots[i]) + "Id");
        if (entry == data.Loadout.end() || WireProtocol::S(&slot, "id", "") != entry->second)
            throw InvalidDataError("Effects loadout mismatch");
        designs[i] = &slot;
    }
    for (std::size_t i = 0; i < Slots.size(); ++i)
        designs[i] = &DocumentFields::RequireObject(designs[i]->Get("design"), "design");
    nitro_ = designs[0];
    explosion_ = designs[1];
    projectile_ = designs[2];

    CheckStyle(*nitro_, "flame");
    CheckStyle(*explosion_, "plasma");

    const auto resolve = [&data](const std::string& name) { return data.AssetPath(name); };
    for (const JsonNode* design : designs) {
        // Layers that name the same mesh share one load, across designs too. A later layer still
        // has its own model data checked against the parts already loaded.
        for (const ParticleModel& model : ParticleModel::In(design->Get("nativeLayers"))) {
            if (!model.Mesh) continue;
            const auto loaded = models_.find(*model.Mesh);
            if (loaded != models_.end())
                ParticleModel::ValidateParts(model, *loaded->second.Parts);
            else
                models_.emplace(*model.Mesh, ParticleModel::Load(model, resolve));
        }
    }

    visualScale_ = static_cast<float>(WireProtocol::N(tree, "visualScale", 0.0));

    const JsonNode& cannon = DocumentFields::RequireObject(tree->Get("cannon"), "cannon");
    const JsonNode* muzzle = cannon.Get("muzzle");
    // Entries past the third are ignored. Refuse must not return, because the loop below
    // dereferences muzzle.
    if (!muzzle || !muzzle->IsArray() || muzzle->Count() < 3) DocumentFields::Refuse("muzzle");
    std::array<float, 3> point{};
    for (std::size_t i = 0; i < point.size(); ++i) {
        const JsonNode* value = muzzle->At(i);
        if (!value || !value->IsNumber()) DocumentFields::Refuse("muzzle");
        point[i] = value->GetFloat();
    }
    muzzle_ = {point[0], point[1], point[2]};
    accent_ = ColorOf(&cannon, "accent");
}

EffectDesign EffectDesign::Edited(std::string_view profile, const std::function<void(JsonNode& design)>& edit) const
{
    if (std::find(Slots.begin(), Slots.end(), profile) == Slots.end())
        throw InvalidOperationError("Unknown effect profile " + std::string(profile));
    JsonPtr tree = tree_->Clone();
    // The chain goes without null checks because the constructor has required items, each slot and
    // each design to be objects.
    edit(*tree->Get("items")->Get(profile)->Get("design"));
    EffectDesign copy = *this;
    copy.tree_ = std::shared_ptr<const JsonNode>(std::move(tree));
    // Until this runs, the copy's design pointers still lead into the old tree, which the copy no
    // longer keeps alive.
    copy.PointAtDesigns();
    return copy;
}

EffectDesign EffectDesign::WithLayer(std::string_view profile, std::size_t index, const JsonNode& layer) const
{
    return Edited(profile, [&](JsonNode& design) {
        const JsonNode* layers = design.Get("nativeLayers");
        if (layers == nullptr || !layers->IsArray() || index >= layers->Count())
            throw InvalidOperationError("The " + std::string(profile) + " design has no layer " + std::to_string(index));
        // The new array is complete before Set, since layers points at the array that Set
        // replaces.
        JsonPtr replaced = JsonNode::Array();
        for (std::size_t i = 0; i < layers->Count(); ++i)
            replaced->Push(i == index ? layer.Clone() : layers->At(i)->Clone());
        design.Set("nativeLayers", std::move(replaced));
    });
}

EffectDesign EffectDesign::WithLayers(std::string_view profile, const std::function<void(JsonNode& layers)>& edit) const
{
    return Edited(profile, [&](JsonNode& design) {
        JsonNode* layers = design.Get("nativeLayers");
        if (layers == nullptr || !layers->IsArray())
            throw InvalidOperationError("The " + std::string(profile) + " design has no layers");
        edit(*layers);
    });
}

void EffectDesign::PointAtDesigns()
{
    const JsonNode* items = tree_->Get("items");
    nitro_ = items->Get(Slots[0])->Get("design");
    explosion_ = items->Get(Slots[1])->Get("design");
    projectile_ = items->Get(Slots[2])->Get("design");
}

Color EffectDesign::ColorOf(const JsonNode* node, std::string_view name)
{
    // Valid colour texts are short enough to stay in the string's own buffer, so emitters that
    // read a colour per particle do not allocate.
    const std::string text = WireProtocol::S(node, name, "");
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // The end check refuses trailing text: in "12G4" parsing stops at the G.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw InvalidDataError("Invalid colour " + std::string(name) + ": \"" + text + "\"");
    // "#FF8000" is parsed as 0xFF8000 and gives 255, 128, 0. Digits above the low six are masked
    // off, so "80FF0000" gives 255, 0, 0; a value beyond 32 bits has already failed in from_chars.
    return {static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF), static_cast<int>(value & 0xFF)};
}

} // namespace kitmoor

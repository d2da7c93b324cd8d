#pragma once

#include "framework/math/Color.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/EffectParticle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kitmoor {

class CatalogData;
class JsonNode;
class Vehicle;

// What a layer array has accumulated between frames and what its last emission was granted.
struct NativeEmissionState {
    explicit NativeEmissionState(std::size_t layers)
        : Accumulators(layers), Counts(layers), Remainders(layers), ModelCounts(layers), ModelTriangles(layers)
    {
    }

    std::vector<float> Accumulators;
    std::vector<int> Counts;
    std::vector<std::int64_t> Remainders;
    std::vector<int> ModelCounts;
    std::vector<int> ModelTriangles;
    int Offset = 0;
};

// The CPU particle system behind the item effects: one fixed pool emitted into from effect layers
// or the classic profiles of an effect design, within fixed budgets, with its own seeded random
// stream so a seed reproduces an effect exactly.
class CatalogEffects {
public:
    static constexpr int Capacity = 240;
    static constexpr int DustLimit = 176;
    static constexpr int MaxModelParticles = 64;
    static constexpr int MaxModelTriangles = 24000;

    CatalogEffects(EffectDesign design, int seed);
    // Particles point at the design's loaded models: a copy would point at another design's.
    CatalogEffects(const CatalogEffects&) = delete;
    CatalogEffects& operator=(const CatalogEffects&) = delete;
    CatalogEffects(CatalogEffects&&) = default;
    CatalogEffects& operator=(CatalogEffects&&) = default;

    const EffectDesign& Design() const { return design_; }
    // Slots 0 to Count() - 1 are live, in emission order.
    const std::array<EffectParticle, Capacity>& Particles() const { return particles_; }
    int Count() const { return count_; }
    int Peak() const { return peak_; }
    int Requested() const { return requested_; }
    int Granted() const { return granted_; }
    bool BudgetLimited() const { return budgetLimited_; }
    int Boosts() const { return boosts_; }
    int Eliminations() const { return eliminations_; }

    void Clear();
    // Ignores a dt that is not finite and positive.
    void Step(float dt);

    void Boost(Vector3 position, Quaternion rotation, float scale, float dt);
    // World position of the next nitro nozzle; successive calls cycle through the nozzles.
    Vector3 NitroSocket(const Vehicle& vehicle, const CatalogData& data);
    void Elimination(Vector3 position);
    void Burst(Vector3 position, Color color, int count, float power);
    // False when too many particles live for dust.
    bool Dust(Vector3 position, Vector3 velocity, float scale, Color color);
    void Smoke(Vector3 position, bool homing, float dt);

private:
    float R();
    // A cleared slot at the end of the pool; only called while the pool has room.
    EffectParticle& Add();
    bool Full() const { return count_ >= Capacity; }

    void EmitLayers(const JsonNode& layers, Vector3 origin, bool burst, Quaternion orientation, float dt);
    NativeEmissionState& StateOf(const JsonNode& layers);
    void FitPool(NativeEmissionState& state, int free) const;
    void FitModels(const JsonNode& layers, NativeEmissionState& state) const;
    void EmitLayer(const JsonNode& layer, int count, Vector3 origin, bool burst, Quaternion orientation);

    void ClassicFlame(Vector3 position, Quaternion rotation, float scale);
    void ClassicPlasma(Vector3 position);
    void ClassicSmoke(Vector3 position, bool homing);

    EffectDesign design_;
    std::array<EffectParticle, Capacity> particles_{};
    int count_ = 0;
    int peak_ = 0;
    int requested_ = 0;
    int granted_ = 0;
    bool budgetLimited_ = false;
    int boosts_ = 0;
    int eliminations_ = 0;
    std::int64_t nozzleCounter_ = 0;
    std::uint32_t random_;
    std::map<const JsonNode*, NativeEmissionState> emissionStates_;
};

} // namespace kitmoor

#pragma once

#include "framework/math/Color.h"
#include "framework/math/Quaternion.h"
#include "framework/math/Vector3.h"
#include "shared/render/EffectDesign.h"
#include "shared/render/EffectParticle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <vector>

namespace kitmoor {

class CatalogData;
class JsonNode;
class Vehicle;

// A design value read once, with the failure of its read: that failure is raised again wherever the
// value is used, so an emission fails at the same point as if it read the document itself.
template <typename T> class DesignValue {
public:
    DesignValue() = default;
    template <typename Read> explicit DesignValue(Read read)
    {
        try {
            value_ = read();
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    const T& Get() const
    {
        if (error_) std::rethrow_exception(error_);
        return value_;
    }

private:
    T value_{};
    std::exception_ptr error_;
};

// Everything a layer's particles share.
struct LayerValues {
    LayerValues() = default;
    explicit LayerValues(const JsonNode* layer);

    float Spread = 0.0f, DirectionYaw = 0.0f, DirectionPitch = 0.0f, Variation = 0.0f, Life = 0.0f;
    Color StartColor, EndColor;
    float Size = 0.0f;
    Vector3 Offset;
    float Speed = 0.0f, Pitch = 0.0f, Yaw = 0.0f, Roll = 0.0f;
    bool RandomRotation = false;
    float Gravity = 0.0f, Drag = 0.0f, Opacity = 0.0f, EndOpacity = 0.0f;
    bool Additive = false;
    float Thickness = 0.0f, EndThickness = 0.0f;
    int ThicknessMode = 0;
    float BubbleRim = 0.0f;
    bool ModelTint = false;
    float Shading = 0.0f, Spin = 0.0f, EndSize = 0.0f;
};

// One element of a layer array, read when the effects are built rather than on every emission.
struct NativeLayer {
    bool Present = false;
    DesignValue<int> Shape;
    bool HasModel = false;
    DesignValue<float> Count;
    DesignValue<float> Rate;
    DesignValue<int> ModelTriangles;
    DesignValue<LayerValues> Values;
    const LoadedParticleModel* Model = nullptr;
};

// The layer array of one design, if it has one.
struct NativeLayers {
    const JsonNode* Node = nullptr;
    DesignValue<bool> IsArray;
    std::vector<NativeLayer> Layers;
    // Without model layers the model budget has nothing to share.
    bool AnyModel = false;
};

// The classic flame's and the nozzles' design values.
struct ClassicNitroValues {
    DesignValue<int> NozzleCount;
    DesignValue<float> NozzleGap;
    std::array<DesignValue<Color>, 3> Colors;
    DesignValue<float> Spread, Speed, TrailLength, ParticleSize;
};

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

    // Everything the effects change as they run, without the design: a later Restore into effects
    // over the same design goes on exactly as these would have. Particles name their model by its
    // place among the design's models, since each copy of a design holds models of its own.
    struct Snapshot {
        std::vector<EffectParticle> Particles;
        std::vector<int> Models;
        int Peak = 0, Requested = 0, Granted = 0, Boosts = 0, Eliminations = 0;
        bool BudgetLimited = false;
        std::int64_t NozzleCounter = 0;
        std::uint32_t Random = 0;
        std::map<const JsonNode*, NativeEmissionState> EmissionStates;

        std::size_t Bytes() const;
    };
    Snapshot Save() const;
    // Only from effects over this design or a copy of it.
    void Restore(const Snapshot& snapshot);

    const EffectDesign& Design() const { return design_; }
    // Slots 0 to Count() - 1 are live, in emission order.
    const std::array<EffectParticle, Capacity>& Particles() const { return particles_; }
    // Previews carry live particles along as if the car moved, and checks plant particles of their own.
    std::array<EffectParticle, Capacity>& Particles() { return particles_; }
    int Count() const { return count_; }
    int Peak() const { return peak_; }
    int Requested() const { return requested_; }
    int Granted() const { return granted_; }
    bool BudgetLimited() const { return budgetLimited_; }
    int Boosts() const { return boosts_; }
    int Eliminations() const { return eliminations_; }

    void Clear();
    // Emits from now on after the given design, which must carry the same models: live particles
    // stay, and so does what each layer array had accumulated.
    void Redesign(EffectDesign design);
    // Ignores a dt that is not finite and positive.
    void Step(float dt);
    // Step without refreshing how layer particles look (colour, size, opacity, thickness): those
    // follow from a particle's age alone, so the next Step makes them exactly what steps all along
    // would have. For replays that draw only their last tick. `unseen` is how many more steps of
    // this dt follow before anything looks at the particles (draws, saves or reads them): one sure
    // to be gone by then is only aged, and one emitted before the next step and sure to be gone by
    // then only gets its life and model, since nothing else of it shows.
    void Advance(float dt, std::int64_t unseen = 0);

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
    // Particles whose life after this step is at most `doomed` are only aged.
    void Simulate(float dt, bool shade, float doomed);
    // A cleared slot at the end of the pool; only called while the pool has room.
    EffectParticle& Add();
    bool Full() const { return count_ >= Capacity; }

    NativeLayers ReadLayers(const JsonNode* design) const;
    static ClassicNitroValues ReadClassicNitro(const JsonNode* nitro);
    void EmitLayers(const NativeLayers& layers, Vector3 origin, bool burst, Quaternion orientation, float dt);
    NativeEmissionState& StateOf(const JsonNode& layers);
    void FitPool(NativeEmissionState& state, int free) const;
    void FitModels(const NativeLayers& layers, NativeEmissionState& state) const;
    void EmitLayer(const NativeLayer& layer, int count, Vector3 origin, bool burst, Quaternion orientation);

    void ClassicFlame(Vector3 position, Quaternion rotation, float scale);
    void ClassicPlasma(Vector3 position);
    void ClassicSmoke(Vector3 position, bool homing);

    EffectDesign design_;
    NativeLayers nitroLayers_;
    NativeLayers explosionLayers_;
    NativeLayers projectileLayers_;
    ClassicNitroValues classicNitro_;
    std::array<EffectParticle, Capacity> particles_{};
    int count_ = 0;
    int peak_ = 0;
    int requested_ = 0;
    int granted_ = 0;
    bool budgetLimited_ = false;
    int boosts_ = 0;
    int eliminations_ = 0;
    std::int64_t nozzleCounter_ = 0;
    // The last step's `doomed`: a particle emitted after it with no more life than this is gone unseen.
    float doomed_ = 0.0f;
    std::uint32_t random_;
    std::map<const JsonNode*, NativeEmissionState> emissionStates_;
};

} // namespace kitmoor

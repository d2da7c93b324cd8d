/*
 * Checks how a fixed pool of particles is divided among an effect's layers, for one-off bursts and
 * for a continuous stream. Effect builds layers whose particles stay where they were emitted, each
 * layer at its own x, and Counts uses that position to tell which layer a particle belongs to. Run
 * keeps two of the systems, third and even, beyond their first checks, and the later expiry,
 * replay, telemetry and clear checks depend on the state left in them.
 */
#include "editor/checks/ParticleLayerTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/NativeLayerEffect.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteRun.h"
#include "framework/math/Quaternion.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <set>
#include <string>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Checked{"PARTICLE_LAYERS: "};
constexpr float LayerGap = 0.25f;
constexpr float Frame = 1.0f / 60.0f;

constexpr std::string_view PassLine =
    "PARTICLE_LAYERS_PASS: third/fourth layers, all eight layers, density proportions, bounded streaming, expiry and "
    "replay.";

// Strictly above the floor, so a floor of 0 asks for at least one particle in each layer; an empty
// list passes.
bool AllAbove(const std::vector<int>& counts, int floor)
{
    return std::all_of(counts.begin(), counts.end(), [&](int count) { return count > floor; });
}

void BoostFrame(CatalogEffects& effects) { effects.Boost(Vector3(), Quaternion::Identity, 1.0f, Frame); }

std::vector<int> Repeat(int count, int times) { return std::vector<int>(static_cast<std::size_t>(times), count); }

} // namespace

void ParticleLayerTests::Check(bool condition, std::string_view label) { Checked(condition, label); }

CatalogEffects ParticleLayerTests::Effect(std::span<const int> counts, bool explosion)
{
    JsonPtr layers = JsonNode::Array();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        JsonPtr layer = ArticleWorkspace::Preset(i == 2 ? 3 : 2);
        // The first two layers share shape 3; from the third on the index modulo 4 is used, so
        // layers 2 to 7 get 2, 3, 0, 1, 2, 3.
        layer->Set("shape", std::int32_t{i < 2 ? 3 : static_cast<std::int32_t>(i % 4)});
        layer->Set("count", std::int32_t{counts[i]});
        layer->Set("rate", std::int32_t{180});
        layer->Set("x", LayerGap * static_cast<float>(i));
        // Zero speed, gravity and variation keep each particle at its layer's x offset. Counts
        // would lose track of particles that drift.
        layer->Set("speed", std::int32_t{0});
        layer->Set("gravity", std::int32_t{0});
        layer->Set("life", std::int32_t{1});
        layer->Set("variation", std::int32_t{0});
        layers->Push(std::move(layer));
    }
    return NativeLayerEffect(std::move(layers), explosion ? "explosion" : "nitro");
}

std::vector<int> ParticleLayerTests::Counts(const CatalogEffects& effects, int layers)
{
    // A negative layer count is treated as 0 and gives an empty result.
    std::vector<int> counts(static_cast<std::size_t>(std::max(layers, 0)), 0);
    for (int p = 0; p < effects.Count(); ++p) {
        const EffectParticle& particle = effects.Particles()[static_cast<std::size_t>(p)];
        if (!particle.Layered) continue;
        // Matches only effects emitted at x = 0 without rotation. The tolerance is far below the
        // 0.25 gap, so a particle cannot match two layers.
        for (int i = 0; i < layers; ++i)
            if (std::abs(particle.Position.X - LayerGap * static_cast<float>(i)) < 0.0001f)
                ++counts[static_cast<std::size_t>(i)];
    }
    return counts;
}

int ParticleLayerTests::Run()
{
    {
        // 190 particles in total, which fits the pool, so each layer must receive exactly what it
        // asked for.
        const std::array counts{60, 60, 35, 35};
        CatalogEffects effects = Effect(counts, true);
        effects.Elimination(Vector3());
        Check(Counts(effects, 4) == std::vector<int>(counts.begin(), counts.end()), "four layers below budget changed");
    }

    // The total of 241 is one more than the pool holds. Serving layers in order would spend the
    // whole pool on the first two and leave nothing for the third.
    const std::array starved{120, 120, 1};
    CatalogEffects third = Effect(starved, true);
    third.Elimination(Vector3());
    const std::vector<int> emitted = Counts(third, 3);
    std::cout << "PARTICLE_LAYER_REPRO: requested=120,120,1; emitted=" << emitted[0] << ',' << emitted[1] << ','
              << emitted[2] << std::endl;
    Check(AllAbove(emitted, 0) && third.Count() == CatalogEffects::Capacity,
          "third layer starved after two cube layers");

    {
        // Again 241 in total, with the single particle now in the fourth layer.
        const std::array counts{80, 80, 80, 1};
        CatalogEffects effects = Effect(counts, true);
        effects.Elimination(Vector3());
        Check(AllAbove(Counts(effects, 4), 0), "fourth layer starved");
    }

    const std::vector<int> eight = Repeat(200, 8);
    CatalogEffects even = Effect(eight, true);
    even.Elimination(Vector3());
    // Eight equal requests of 200 must each be cut to 30, which together fill the pool of 240.
    Check(Counts(even, 8) == Repeat(30, 8) && even.Count() == CatalogEffects::Capacity,
          "eight-layer budget not evenly shared");

    {
        const std::array counts{200, 100, 100};
        CatalogEffects effects = Effect(counts, true);
        effects.Elimination(Vector3());
        const std::vector<int> got = Counts(effects, 3);
        // 400 requested for 240 places gives shares of 120, 60 and 60; each bound allows one
        // particle less for rounding.
        Check(got[0] >= 119 && got[1] >= 59 && got[2] >= 59, "density proportions lost");
    }

    {
        CatalogEffects stream = Effect(eight, false);
        // Six seconds of emission against a particle life of one second, so the pool has to be
        // refilled from expired places many times over.
        for (int frame = 0; frame < 360; ++frame) {
            stream.Step(Frame);
            BoostFrame(stream);
            Check(stream.Count() <= CatalogEffects::Capacity, "stream budget exceeded");
        }
        Check(AllAbove(Counts(stream, 8), 0), "later continuous layers starved");
    }

    // Two seconds is past the one-second life, so the pool must be empty before the same system
    // bursts again.
    even.Step(2.0f);
    Check(even.Count() == 0, "limited burst did not expire");
    even.Elimination(Vector3());
    Check(AllAbove(Counts(even, 8), 0), "repeated burst lost layers");

    {
        CatalogEffects slot = Effect(eight, false);
        // Fills the pool up to one free place with particles that are not layered, so the layers
        // have to compete for that single place.
        slot.Burst(Vector3(20.0f, 0.0f, 0.0f), Color(255, 255, 255, 255), CatalogEffects::Capacity - 1, 0.0f);
        std::set<int> served;
        // Sixteen frames give each of the eight layers two turns at the free place.
        for (int frame = 0; frame < 16; ++frame) {
            BoostFrame(slot);
            // The pool is the system's own; ageing a particle by hand frees its slot for the next frame.
            auto& pool = const_cast<std::array<EffectParticle, CatalogEffects::Capacity>&>(slot.Particles());
            for (int p = 0; p < slot.Count(); ++p) {
                EffectParticle& particle = pool[static_cast<std::size_t>(p)];
                if (!particle.Layered) continue;
                // Four times the x offset is the layer index: 0.75 becomes 3.
                served.insert(static_cast<int>(std::lround(particle.Position.X * 4.0f)));
                particle.Life = 0.0001f;
            }
            // The step is longer than the life just set, so the layered particle expires, while
            // the filler ages only 0.016 s over the whole loop.
            slot.Step(0.001f);
        }
        Check(served.size() == 8, "one available slot always favors the first layer");
    }

    // The figures must still describe the burst made earlier: 120 + 120 + 1 = 241 requested.
    Check(third.BudgetLimited() && third.Requested() == 241 && third.Granted() == CatalogEffects::Capacity,
          "budget telemetry incorrect");

    even.Clear();
    Check(even.Count() == 0 && !even.BudgetLimited() && even.Requested() == 0,
          "clear retained particles or budget warning");

    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace kitmoor

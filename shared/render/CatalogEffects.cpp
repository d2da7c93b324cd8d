/*
 * Runs the particle pool: effects are added by calls such as Boost, Elimination, Burst, Dust and
 * Smoke, and aged by Step or Advance. Live particles fill the front of particles_ up to count_, in
 * the order they were emitted. Boost, Elimination and Smoke use the design's layers where it has
 * them and the classic emitters otherwise. One random stream feeds all emitters, so equal seeds
 * and equal calls give equal effects. Save and Restore carry the state across, with model pointers
 * turned into positions in the model table.
 */
#include "shared/render/CatalogEffects.h"

#include "framework/math/MathHelper.h"
#include "network/WireProtocol.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

namespace kitmoor {
// The layers hold pointers into design_, so design_ has to be initialised before they are read.
CatalogEffects::CatalogEffects(EffectDesign design, int seed)
    : design_(std::move(design)), nitroLayers_(ReadLayers(design_.Nitro())),
      explosionLayers_(ReadLayers(design_.Explosion())), projectileLayers_(ReadLayers(design_.Projectile())),
      classicNitro_(ReadClassicNitro(design_.Nitro())), random_(static_cast<std::uint32_t>(seed))
{
}

void CatalogEffects::Redesign(EffectDesign design)
{
    // Moving the design keeps its loaded models where they are, so they can be pointed at first.
    for (int i = 0; i < count_; ++i) {
        EffectParticle& p = particles_[static_cast<std::size_t>(i)];
        if (p.Model == nullptr) continue;
        // Models are matched by mesh name; a live particle whose mesh is absent from the new
        // design goes on without a model.
        const LoadedParticleModel* moved = nullptr;
        for (const auto& [mesh, model] : design_.Models()) {
            if (&model != p.Model) continue;
            if (const auto found = design.Models().find(mesh); found != design.Models().end()) moved = &found->second;
        }
        p.Model = moved;
    }
    // These old addresses serve only as lookup keys once the design is replaced; nothing reads
    // through them afterwards.
    const std::array<const JsonNode*, 3> before = {nitroLayers_.Node, explosionLayers_.Node, projectileLayers_.Node};
    design_ = std::move(design);
    nitroLayers_ = ReadLayers(design_.Nitro());
    explosionLayers_ = ReadLayers(design_.Explosion());
    projectileLayers_ = ReadLayers(design_.Projectile());
    classicNitro_ = ReadClassicNitro(design_.Nitro());
    const std::array<const JsonNode*, 3> after = {nitroLayers_.Node, explosionLayers_.Node, projectileLayers_.Node};
    std::map<const JsonNode*, NativeEmissionState> states;
    for (std::size_t k = 0; k < before.size(); ++k) {
        const auto found = before[k] ? emissionStates_.find(before[k]) : emissionStates_.end();
        // Hands each effect's state to its new node, so carried fractions and the turn order
        // survive. If the number of layers changed, StateOf starts afresh at the next emission.
        if (found != emissionStates_.end() && after[k]) states.emplace(after[k], std::move(found->second));
    }
    emissionStates_ = std::move(states);
}

CatalogEffects::Snapshot CatalogEffects::Save() const
{
    Snapshot snapshot;
    const auto live = static_cast<std::size_t>(count_);
    // Only the live front part is copied; slots beyond count_ hold leftovers.
    snapshot.Particles.assign(particles_.begin(), particles_.begin() + static_cast<std::ptrdiff_t>(live));
    snapshot.Models.assign(live, -1);
    for (std::size_t i = 0; i < live; ++i) {
        EffectParticle& p = snapshot.Particles[i];
        if (p.Model == nullptr) continue;
        // The position in the map's sorted order stands in for the pointer, and -1 means no model.
        // Restore lists the models in the same order.
        int index = 0;
        for (const auto& [mesh, model] : design_.Models()) {
            if (&model == p.Model) {
                snapshot.Models[i] = index;
                break;
            }
            ++index;
        }
        p.Model = nullptr;
    }
    snapshot.Peak = peak_;
    snapshot.Requested = requested_;
    snapshot.Granted = granted_;
    snapshot.Boosts = boosts_;
    snapshot.Eliminations = eliminations_;
    snapshot.BudgetLimited = budgetLimited_;
    snapshot.NozzleCounter = nozzleCounter_;
    snapshot.Random = random_;
    snapshot.EmissionStates = emissionStates_;
    return snapshot;
}

void CatalogEffects::Restore(const Snapshot& snapshot)
{
    std::vector<const LoadedParticleModel*> models;
    for (const auto& [mesh, model] : design_.Models()) models.push_back(&model);
    count_ = static_cast<int>(snapshot.Particles.size());
    for (std::size_t i = 0; i < snapshot.Particles.size(); ++i) {
        EffectParticle& p = particles_[i];
        p = snapshot.Particles[i];
        const int model = snapshot.Models[i];
        // A position that the present design does not have leaves the particle without a model
        // instead of reading past the list.
        const bool known = model >= 0 && static_cast<std::size_t>(model) < models.size();
        p.Model = known ? models[static_cast<std::size_t>(model)] : nullptr;
    }
    peak_ = snapshot.Peak;
    requested_ = snapshot.Requested;
    granted_ = snapshot.Granted;
    boosts_ = snapshot.Boosts;
    eliminations_ = snapshot.Eliminations;
    budgetLimited_ = snapshot.BudgetLimited;
    nozzleCounter_ = snapshot.NozzleCounter;
    random_ = snapshot.Random;
    emissionStates_ = snapshot.EmissionStates;
    // Not part of the snapshot: it belongs to the last step taken, and zero makes new emissions
    // fill in their particles completely.
    doomed_ = 0.0f;
}

std::size_t CatalogEffects::Snapshot::Bytes() const
{
    // Counts reserved capacity rather than used size, since that is the memory actually held.
    std::size_t bytes =
        sizeof(Snapshot) + Particles.capacity() * sizeof(EffectParticle) + Models.capacity() * sizeof(int);
    for (const auto& [node, state] : EmissionStates)
        bytes += sizeof(node) + sizeof(state) + 4 * sizeof(void*) +
                 state.Accumulators.capacity() * sizeof(float) + state.Counts.capacity() * sizeof(int) +
                 state.Remainders.capacity() * sizeof(std::int64_t) + state.ModelCounts.capacity() * sizeof(int) +
                 state.ModelTriangles.capacity() * sizeof(int);
    return bytes;
}

float CatalogEffects::R()
{
    // Unsigned arithmetic wraps at 2^32, which is the modulus of this generator. Adding, dropping
    // or reordering a draw anywhere changes every effect that follows.
    random_ = random_ * 1664525u + 1013904223u;
    return static_cast<float>(random_ / 4294967296.0);
}

EffectParticle& CatalogEffects::Add()
{
    // There is no bounds check, so callers test Full or a limit of their own first. The slot is
    // reset because it may still hold an expired particle.
    EffectParticle& particle = particles_[static_cast<std::size_t>(count_++)];
    particle = EffectParticle{};
    return particle;
}

void CatalogEffects::Clear()
{
    // The random stream, the peak and the boost and elimination totals are left as they are.
    count_ = 0;
    nozzleCounter_ = 0;
    requested_ = 0;
    granted_ = 0;
    budgetLimited_ = false;
    doomed_ = 0.0f;
    emissionStates_.clear();
}

namespace {

// Particles of one layer share a drag, so a step meets few distinct decay factors; each is worked out once.
class DragDecay {
public:
    explicit DragDecay(float dt) : dt_(dt) {}

    float Of(float drag)
    {
        const float exponent = -drag * dt_;
        // Comparing bits rather than floats lets even a NaN exponent find its own entry again.
        const auto key = std::bit_cast<std::uint32_t>(exponent);
        // Only filled slots are searched, so the zeros the array starts with cannot pass for a
        // stored key.
        for (int i = 0; i < used_; ++i)
            if (keys_[static_cast<std::size_t>(i)] == key) return factors_[static_cast<std::size_t>(i)];
        const float factor = std::exp(exponent);
        // Once all eight slots are taken, the oldest entry is overwritten in turn.
        const auto slot = static_cast<std::size_t>(used_ < Slots ? used_++ : (next_++ % Slots));
        keys_[slot] = key;
        factors_[slot] = factor;
        return factor;
    }

private:
    static constexpr int Slots = 8;
    float dt_;
    std::array<std::uint32_t, Slots> keys_{};
    std::array<float, Slots> factors_{};
    int used_ = 0;
    int next_ = 0;
};

bool Expired(const EffectParticle& particle) { return particle.Life <= 0.0f; }

} // namespace

// The full step for a frame that will be shown: layer looks are brought up to date and no particle
// is cut short.
void CatalogEffects::Step(float dt) { Simulate(dt, true, 0.0f); }

// For a step nobody sees, with unseen telling how many go by before the next look. Looks are not
// updated, which a later Step makes good. With unseen 5 and dt 1/60, particles with no more than
// 4/60 of a second left are only aged.
void CatalogEffects::Advance(float dt, std::int64_t unseen)
{
    // A life of at most unseen - 1 steps is gone within unseen steps: taken away step by step in
    // floats it drifts by far less than a step over so few of them, hence the cap.
    const std::int64_t steps = std::min<std::int64_t>(unseen, 1024) - 1;
    Simulate(dt, false, steps > 0 ? static_cast<float>(steps) * dt : 0.0f);
}

namespace {

void Move(EffectParticle& p, float dt, DragDecay& decay)
{
    // Speed changes before position, so gravity already acts on the movement of the same step.
    p.Velocity.Y -= p.Gravity * dt;
    // The exponential makes two half steps slow a particle as much as one whole step; drag 0.5
    // over 0.1 seconds keeps about 95 percent of the speed.
    if (p.Layered) p.Velocity *= decay.Of(p.Drag);
    p.Position += p.Velocity * dt;
    const float t = p.Life / p.MaxLife;
    const float age = 1.0f - t;
    // With a fade rate, alpha falls in a straight line and reaches zero at age 1 / FadeRate.
    // Without one, it is only capped by the share of life left, so 0.34 holds until 34 percent
    // remains.
    if (p.FadeRate > 0.0f)
        p.Alpha = p.Opacity * std::max(0.0f, 1.0f - age * p.FadeRate);
    else
        p.Alpha = std::min(p.Alpha, t);
    p.Rotation += p.Spin * dt;
    if (p.EndScale > 0.0f) p.Scale = p.StartScale + (p.EndScale - p.StartScale) * (p.EaseOut ? 1.0f - t * t : age);
    // Growth compounds from step to step, by 3 percent each at 60 steps per second.
    if (p.Grows) p.Scale *= 1.0f + 1.8f * dt;
}

// How a layer particle looks follows from its age alone.
void Shade(EffectParticle& p)
{
    const float t = p.Life / p.MaxLife;
    const float age = 1.0f - t;
    // Runs after Move and overrides the alpha and size that Move left, so a particle that skipped
    // this for several steps is right again after one call.
    p.CurrentColor = Color::Lerp(p.StartColor, p.EndColor, age);
    if (p.Shape == EffectParticle::Ring) {
        p.Scale = 2.0f * MathHelper::Lerp(p.StartSize, p.EndSize, age);
        p.Size = 0.035f;
    } else {
        p.Size = MathHelper::Lerp(p.StartSize, p.EndSize, age);
    }
    // These three shapes blend towards their own end opacity; the others always fade to nothing.
    if (p.Shape == EffectParticle::TubeRing || p.Shape == EffectParticle::Bubble ||
        p.Shape == EffectParticle::ModelShape)
        p.Alpha = MathHelper::Lerp(p.Opacity, p.EndOpacity, age);
    else
        p.Alpha = p.Opacity * t;
    // Mode 1 blends to the end thickness, mode 2 keeps the tube in proportion, so 0.12 becomes
    // 0.06 when the size halves, and other modes leave it constant.
    if (p.Shape == EffectParticle::TubeRing) {
        if (p.ThicknessMode == 1)
            p.Thickness = MathHelper::Lerp(p.StartThickness, p.EndThickness, age);
        else if (p.ThicknessMode == 2)
            p.Thickness = p.StartThickness * p.Size / std::max(p.StartSize, 0.0001f);
        else
            p.Thickness = p.StartThickness;
    }
}

} // namespace

void CatalogEffects::Simulate(float dt, bool shade, float doomed)
{
    // Cleared before the early return, so a rejected dt does not leave the previous step's limit
    // in force for new emissions.
    doomed_ = 0.0f;
    if (!std::isfinite(dt) || dt <= 0.0f) return;
    doomed_ = doomed;
    DragDecay decay(dt);
    // One pass: survivors move down over the expired, so the pool stays in emission order, which
    // keeps draw order stable. Of one only aged, all that is read before it goes is its life and model.
    EffectParticle* const begin = particles_.data();
    EffectParticle* const end = begin + count_;
    EffectParticle* kept = begin;
    for (EffectParticle* at = begin; at != end; ++at) {
        EffectParticle& p = *at;
        p.Life -= dt;
        if (Expired(p)) continue;
        // The write position never overtakes the read position, so no particle is overwritten
        // before it has been handled.
        EffectParticle& slot = *kept++;
        if (p.Life <= doomed) {
            // The particle keeps its slot so that the pool and model budgets still count it until
            // it really expires.
            slot.Model = p.Model;
            slot.Life = p.Life;
            continue;
        }
        Move(p, dt, decay);
        if (p.Layered && shade) Shade(p);
        if (&slot != &p) slot = p;
    }
    count_ = static_cast<int>(kept - begin);
}

void CatalogEffects::Boost(Vector3 position, Quaternion rotation, float scale, float dt)
{
    // dt matters only to layers, which emit by rate. The classic flame adds one particle per call,
    // and a call that finds the pool full is not counted as a boost.
    if (nitroLayers_.Node) {
        EmitLayers(nitroLayers_, position, false, rotation, dt);
        ++boosts_;
        return;
    }
    if (Full()) return;
    ClassicFlame(position, rotation, scale);
    ++boosts_;
}

void CatalogEffects::Elimination(Vector3 position)
{
    // A burst takes its numbers from the layer counts, so the time step passed here has no effect
    // on it.
    if (explosionLayers_.Node)
        EmitLayers(explosionLayers_, position, true, Quaternion::Identity, 1.0f / 60.0f);
    else
        ClassicPlasma(position);
    ++eliminations_;
}

void CatalogEffects::Burst(Vector3 position, Color color, int count, float power)
{
    for (int i = 0; i < count && !Full(); ++i) {
        EffectParticle& p = Add();
        p.Size = 0.06f + 0.12f * R();
        const float x = (R() - 0.5f) * power;
        const float y = R() * power * 0.65f;
        const float z = (R() - 0.5f) * power;
        p.Velocity = {x, y, z};
        p.Position = position + Vector3(0.0f, 0.3f, 0.0f);
        // A shorter life than MaxLife: burst sparks start partly faded.
        p.Life = 0.35f + 0.35f * R();
        p.MaxLife = 0.7f;
        p.Gravity = 8.0f;
        p.Scale = 1.0f;
        p.Alpha = 1.0f;
        p.Shape = EffectParticle::Sphere;
        p.CurrentColor = color;
        peak_ = std::max(peak_, count_);
    }
}

bool CatalogEffects::Dust(Vector3 position, Vector3 velocity, float scale, Color color)
{
    // Dust has its own limit and takes no random draws when refused. The limit must not exceed the
    // pool's capacity, as this is the only check before Add.
    if (count_ >= DustLimit) return false;
    EffectParticle& p = Add();
    p.Position = position + Vector3(0.0f, 0.13f, 0.0f);
    const float x = (R() - 0.5f) * 0.8f;
    const float y = 0.5f + 0.6f * R();
    const float z = (R() - 0.5f) * 0.8f;
    // Dust drifts backwards at a twentieth of the given velocity, plus a random push that always
    // points somewhat upwards.
    p.Velocity = velocity * -0.05f + Vector3(x, y, z);
    p.Size = (0.1f + 0.16f * R()) * scale;
    p.Life = p.MaxLife = 0.5f;
    p.Gravity = -0.2f;
    p.Scale = 1.0f;
    p.Alpha = p.Opacity = 0.44f;
    p.FadeRate = 1.0f;
    p.Shape = EffectParticle::Sphere;
    p.Grows = true;
    p.CurrentColor = color;
    peak_ = std::max(peak_, count_);
    return true;
}

void CatalogEffects::Smoke(Vector3 position, bool homing, float dt)
{
    if (projectileLayers_.Node) {
        EmitLayers(projectileLayers_, position, false, Quaternion::Identity, dt);
        return;
    }
    // ClassicSmoke adds without checking, so the test has to come first. Layered smoke is fitted
    // to the pool by EmitLayers.
    if (Full()) return;
    ClassicSmoke(position, homing);
}

} // namespace kitmoor

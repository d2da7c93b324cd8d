/*
 * Turns a design's list of particle layers into live particles within fixed budgets. ReadLayers
 * decodes the JSON ahead of time and keeps any failure for the emission that needs the value.
 * EmitLayers works out how many particles each layer wants, has FitPool cut the counts to the free
 * slots and FitModels cut them to the model budgets, and only then calls EmitLayer. What must last
 * between frames, such as fractions of particles and the layer whose turn comes first, lives in a
 * NativeEmissionState found by the address of the layer node.
 */
#include "shared/render/CatalogEffects.h"

#include "framework/math/MathHelper.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/JsonNode.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace kitmoor {
namespace {

float F(const JsonNode* layer, std::string_view name, float fallback)
{
    return ArticleKinds::F(layer, name, fallback);
}

int WholePart(float value)
{
    return Color::Truncate(value);
}

Color ColorOfChannels(float red, float green, float blue)
{
    // Channels arrive as fractions, so 1.0 becomes 255; the colour is always opaque.
    return {Color::Truncate(red * 255.0f), Color::Truncate(green * 255.0f), Color::Truncate(blue * 255.0f), 255};
}

std::int64_t WideSum(const std::vector<int>& counts)
{
    // The 64-bit start value makes the whole sum run in 64 bits; a plain 0 would add in int and
    // could overflow.
    return std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
}

// Counts come from documents and may each be near the int limit; their sum must not overflow.
int Sum(const std::vector<int>& counts)
{
    return static_cast<int>(std::min<std::int64_t>(WideSum(counts), std::numeric_limits<int>::max()));
}

} // namespace

// A field that is absent takes the default given here. Switches are stored as numbers and count as
// on from 0.5 upwards.
LayerValues::LayerValues(const JsonNode* layer)
    : Spread(F(layer, "spread", 0.25f)), DirectionYaw(F(layer, "directionYaw", 0.0f)),
      DirectionPitch(F(layer, "directionPitch", 0.0f)), Variation(F(layer, "variation", 0.25f)),
      Life(F(layer, "life", 0.55f)),
      StartColor(ColorOfChannels(F(layer, "red", 1.0f), F(layer, "green", 0.3f), F(layer, "blue", 0.03f))),
      EndColor(ColorOfChannels(F(layer, "endRed", 0.4f), F(layer, "endGreen", 0.02f), F(layer, "endBlue", 0.0f))),
      Size(F(layer, "size", 0.06f)), Offset(F(layer, "x", 0.0f), F(layer, "y", 0.0f), F(layer, "z", 0.0f)),
      Speed(F(layer, "speed", 2.0f)), Pitch(F(layer, "pitch", 0.0f)), Yaw(F(layer, "yaw", 0.0f)),
      Roll(F(layer, "roll", 0.0f)), RandomRotation(F(layer, "randomRotation", 1.0f) >= 0.5f),
      Gravity(F(layer, "gravity", 0.0f)), Drag(F(layer, "drag", 0.5f)), Opacity(F(layer, "opacity", 0.9f)),
      EndOpacity(F(layer, "endOpacity", 0.0f)), Additive(F(layer, "additive", 1.0f) >= 0.5f),
      Thickness(F(layer, "thickness", 0.12f)), EndThickness(F(layer, "endThickness", 0.12f)),
      ThicknessMode(WholePart(F(layer, "thicknessMode", 0.0f))), BubbleRim(F(layer, "bubbleRim", 0.75f)),
      ModelTint(F(layer, "modelTint", 0.0f) >= 0.5f),
      Shading(MathHelper::Clamp(F(layer, "shading", 0.0f), 0.0f, 1.0f)), Spin(F(layer, "spin", 0.0f)),
      EndSize(F(layer, "endSize", 0.01f))
{
}

// Each read is the one an emission would make, kept with its failure for the emission that reaches it.
NativeLayers CatalogEffects::ReadLayers(const JsonNode* design) const
{
    NativeLayers layers;
    layers.Node = design->Get("nativeLayers");
    // A null Node is what tells Boost, Elimination and Smoke to use the classic emitters instead.
    if (!layers.Node) return layers;
    const JsonNode& array = *layers.Node;
    // A node of the wrong kind does not fail here; EmitLayers meets the kept failure when it asks
    // for IsArray.
    layers.IsArray = DesignValue<bool>([&array] {
        array.RequireKind(JsonKind::Array);
        return true;
    });
    if (!array.IsArray()) return layers;
    layers.Layers.resize(array.Count());
    for (std::size_t j = 0; j < layers.Layers.size(); ++j) {
        const JsonNode* node = array.At(j);
        NativeLayer& layer = layers.Layers[j];
        // An empty entry keeps its place and stays not Present, so index j means the same layer
        // here and in the emission state.
        if (!node) continue;
        layer.Present = true;
        layer.Shape = DesignValue<int>([node] { return WholePart(F(node, "shape", 0.0f)); });
        // Every later read follows a successful read of the shape, which proves the layer an object.
        if (!node->IsObject()) continue;
        const JsonNode* model = node->Get("model");
        layer.HasModel = model != nullptr;
        layers.AnyModel = layers.AnyModel || layer.HasModel;
        layer.Count = DesignValue<float>([node] { return F(node, "count", 35.0f); });
        layer.Rate = DesignValue<float>([node] { return F(node, "rate", 60.0f); });
        // All the remaining fields are read as one value, so a single bad one fails the whole
        // layer when EmitLayer asks for it.
        layer.Values = DesignValue<LayerValues>([node] { return LayerValues(node); });
        if (!model) continue;
        layer.ModelTriangles = DesignValue<int>([model] { return WholePart(F(model, "triangles", 0.0f)); });
        if (!model->IsObject()) continue;
        if (const JsonNode* mesh = model->Get("mesh"); mesh && mesh->IsString()) {
            const auto found = design_.Models().find(mesh->GetString());
            // Points into the model table of design_, so the layers have to be read again whenever
            // design_ is replaced.
            if (found != design_.Models().end()) layer.Model = &found->second;
        }
    }
    return layers;
}

NativeEmissionState& CatalogEffects::StateOf(const JsonNode& layers)
{
    const std::size_t n = layers.Count();
    auto found = emissionStates_.find(&layers);
    if (found == emissionStates_.end()) return emissionStates_.emplace(&layers, NativeEmissionState(n)).first->second;
    // The per-layer arrays must match the number of layers, so a different count starts from fresh
    // state.
    if (found->second.Counts.size() != n) found->second = NativeEmissionState(n);
    return found->second;
}

void CatalogEffects::EmitLayers(const NativeLayers& layers, Vector3 origin, bool burst, Quaternion orientation,
                                float dt)
{
    // Lets a kept failure come out before any state or particle is touched.
    layers.IsArray.Get();
    NativeEmissionState& state = StateOf(*layers.Node);
    const std::size_t n = layers.Layers.size();
    // A long pause counts as at most a tenth of a second, so it cannot release a flood of
    // particles at once.
    const float step = MathHelper::Clamp(dt, 0.0f, 0.1f);
    for (std::size_t j = 0; j < n; ++j) {
        const NativeLayer& layer = layers.Layers[j];
        int& count = state.Counts[j];
        count = 0;
        if (!layer.Present) continue;
        // A layer that asks for the model shape but carries no model emits nothing and gathers no
        // fraction either.
        if (layer.Shape.Get() == EffectParticle::ModelShape && !layer.HasModel) continue;
        if (burst) {
            count = std::max(WholePart(layer.Count.Get()), 0);
        } else {
            float& accumulated = state.Accumulators[j];
            // The fraction left over is carried to the next call: a rate of 60 with steps of 0.025
            // seconds gives 1.5, so one particle now with 0.5 kept, then two.
            accumulated += layer.Rate.Get() * step;
            const int whole = WholePart(accumulated);
            count = std::max(whole, 0);
            accumulated -= static_cast<float>(whole);
        }
    }
    requested_ = Sum(state.Counts);
    const int free = Capacity - count_;
    // The pool is fitted before the models, so FitModels can only lower the counts further and
    // never overfills the pool.
    if (requested_ > free) FitPool(state, free);
    FitModels(layers, state);
    granted_ = Sum(state.Counts);
    if (granted_ < requested_) {
        budgetLimited_ = true;
        // After a shortfall the next emission starts its sharing one layer later, so the same
        // layer does not always lose. There is at least one layer here, because a shortfall needs
        // a positive request.
        state.Offset = (state.Offset + 1) % static_cast<int>(n);
    }
    for (std::size_t j = 0; j < n && !Full(); ++j)
        if (state.Counts[j] > 0) EmitLayer(layers.Layers[j], state.Counts[j], origin, burst, orientation);
}

void CatalogEffects::FitPool(NativeEmissionState& state, int free) const
{
    std::vector<int>& counts = state.Counts;
    const int n = static_cast<int>(counts.size());
    // Walks the layers in a circle that begins at the current offset.
    const auto at = [&](int k) { return static_cast<std::size_t>((state.Offset + k) % n); };
    const int positive = static_cast<int>(std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; }));
    // With fewer slots than hopeful layers, the first ones from the offset get one particle each:
    // counts 5, 0, 3, 4 with 2 free and offset 0 become 1, 0, 1, 0.
    if (free < positive) {
        int left = free;
        for (int k = 0; k < n; ++k) {
            int& count = counts[at(k)];
            count = count > 0 && left > 0 ? 1 : 0;
            left -= count;
        }
        return;
    }
    // Every positive layer keeps one; the rest goes by largest remainder.
    const std::int64_t share = free - positive;
    // Cannot be zero here: the caller comes only when the counts add up to more than free, and
    // free is at least positive.
    const std::int64_t total = WideSum(counts) - positive;
    int assigned = 0;
    for (std::size_t j = 0; j < counts.size(); ++j) {
        state.Remainders[j] = -1;
        if (counts[j] <= 0) {
            counts[j] = 0;
            continue;
        }
        // Counts 10 and 5 with 9 free leave a share of 7 out of 13: 63 / 13 gives 4 and 28 / 13
        // gives 2, so the layers get 5 and 3. The last slot goes to the first layer, whose
        // remainder of 11 beats 2. The product needs 64 bits.
        const std::int64_t wanted = static_cast<std::int64_t>(counts[j] - 1) * share;
        counts[j] = static_cast<int>(wanted / total) + 1;
        state.Remainders[j] = wanted % total;
        assigned += counts[j];
    }
    while (assigned < free) {
        // A remainder of -1 marks a layer that is empty or has had its extra particle. The strict
        // comparison settles ties in favour of the layer nearest to the offset.
        std::size_t best = counts.size();
        for (int k = 0; k < n; ++k)
            if (state.Remainders[at(k)] >= 0 &&
                (best == counts.size() || state.Remainders[at(k)] > state.Remainders[best]))
                best = at(k);
        if (best == counts.size()) break;
        ++counts[best];
        state.Remainders[best] = -1;
        ++assigned;
    }
}

void CatalogEffects::FitModels(const NativeLayers& layers, NativeEmissionState& state) const
{
    if (!layers.AnyModel) return;
    int slots = MaxModelParticles;
    int triangles = MaxModelTriangles;
    // Live model particles are charged first, so the limits hold for the whole pool and not just
    // for this emission.
    for (int i = 0; i < count_; ++i) {
        if (const LoadedParticleModel* model = particles_[static_cast<std::size_t>(i)].Model) {
            --slots;
            triangles -= model->Spec.Triangles;
        }
    }
    const int n = static_cast<int>(state.Counts.size());
    for (int j = 0; j < n; ++j) {
        const NativeLayer& layer = layers.Layers[static_cast<std::size_t>(j)];
        state.ModelCounts[static_cast<std::size_t>(j)] = 0;
        if (!layer.HasModel) continue;
        // Model layers are set to zero and then earn their particles back one by one; the counts
        // of other layers stay as they are.
        state.ModelCounts[static_cast<std::size_t>(j)] = state.Counts[static_cast<std::size_t>(j)];
        state.Counts[static_cast<std::size_t>(j)] = 0;
        state.ModelTriangles[static_cast<std::size_t>(j)] = layer.ModelTriangles.Get();
    }
    // Granting one particle per layer and round shares the budget: with 500 triangles left, enough
    // slots, and two layers wanting 3 each at 300 and 100 triangles, the first gets 1 and the
    // second gets 2.
    while (slots > 0 && triangles > 0) {
        bool granted = false;
        for (int k = 0; k < n && slots > 0; ++k) {
            const auto j = static_cast<std::size_t>((state.Offset + k) % n);
            // A model too heavy for what is left is passed over, so lighter ones may still fit.
            if (state.ModelCounts[j] <= 0 || state.ModelTriangles[j] > triangles) continue;
            --state.ModelCounts[j];
            ++state.Counts[j];
            --slots;
            triangles -= state.ModelTriangles[j];
            granted = true;
        }
        if (!granted) break;
    }
    // What the budget could not grant now is dropped, not carried to the next frame.
    std::fill(state.ModelCounts.begin(), state.ModelCounts.end(), 0);
}

void CatalogEffects::EmitLayer(const NativeLayer& layer, int count, Vector3 origin, bool burst, Quaternion orientation)
{
    const int shape = layer.Shape.Get();
    const bool modelNode = layer.HasModel;
    // A value that could not be read fails here, before any particle of this layer is added.
    const LayerValues& values = layer.Values.Get();
    const LoadedParticleModel* model = layer.Model;
    Quaternion direction = Quaternion::Identity;
    if (modelNode) {
        direction = Quaternion::CreateFromYawPitchRoll(MathHelper::ToRadians(values.DirectionYaw),
                                                       MathHelper::ToRadians(values.DirectionPitch), 0.0f);
    }
    // Has to agree with the rotation branches further down, because the shortcut for short-lived
    // particles uses it to take the same number of draws.
    const bool randomRotation = shape == EffectParticle::ModelShape
                                    ? values.RandomRotation
                                    : shape != EffectParticle::TubeRing && shape != EffectParticle::Bubble;
    for (int i = 0; i < count && !Full(); ++i) {
        // The small nudge keeps three draws of exactly 0.5 from giving a zero vector, which has no
        // direction to normalize.
        const float dx = R() - 0.5f + 0.0001f;
        const float dy = R() - 0.5f + 0.0001f;
        const float dz = R() - 0.5f + 0.0001f;
        // One factor scales life, size and speed together; a variation of 0.25 keeps it between
        // 0.75 and 1.25.
        const float v = 1.0f + (2.0f * R() - 1.0f) * values.Variation;
        // The minimum also keeps MaxLife above zero, as Move and Shade divide by it.
        const float life = std::max(values.Life * v, 0.01f);
        if (life <= doomed_) {
            // Gone before anything looks: it takes its draws from the stream and its place in the budgets.
            if (randomRotation) {
                R();
                R();
                R();
            }
            EffectParticle& p = Add();
            p.Model = model;
            p.Life = p.MaxLife = life;
            peak_ = std::max(peak_, count_);
            continue;
        }
        Vector3 d = Vector3::Normalize({dx, dy, dz});
        if (!burst || modelNode) {
            const float s = values.Spread;
            // Blends between straight ahead along +Z and the random direction: spread 0 gives +Z,
            // spread 1 practically the random direction itself. Bursts without a model skip this
            // and scatter all round.
            d = Vector3::Normalize({d.X * s, d.Y * s, (d.Z - 1.0f) * s + 1.0f + 0.0001f});
        }
        if (modelNode) d = Vector3::Transform(d, direction);
        const float size = values.Size * v;

        Vector3 rotation;
        if (shape == EffectParticle::ModelShape) {
            rotation = {MathHelper::ToRadians(values.Pitch), MathHelper::ToRadians(values.Yaw),
                        MathHelper::ToRadians(values.Roll)};
            if (values.RandomRotation) {
                // The random turn is added to the layer's own angles rather than replacing them.
                rotation.X += R() * MathHelper::TwoPi;
                rotation.Y += R() * MathHelper::TwoPi;
                rotation.Z += R() * MathHelper::TwoPi;
            }
        } else if (shape == EffectParticle::TubeRing || shape == EffectParticle::Bubble) {
            rotation = {MathHelper::ToRadians(values.Pitch), MathHelper::ToRadians(values.Yaw),
                        MathHelper::ToRadians(values.Roll)};
        } else {
            rotation.X = R() * MathHelper::TwoPi;
            rotation.Y = R() * MathHelper::TwoPi;
            rotation.Z = R() * MathHelper::TwoPi;
        }

        EffectParticle& p = Add();
        p.Position = origin + Vector3::Transform(values.Offset, orientation);
        p.Velocity = Vector3::Transform(d * values.Speed * v, orientation);
        p.Rotation = rotation;
        p.Model = model;
        p.Life = p.MaxLife = life;
        p.Gravity = values.Gravity;
        p.Drag = values.Drag;
        p.Alpha = p.Opacity = values.Opacity;
        p.EndOpacity = values.EndOpacity;
        p.Additive = values.Additive;
        p.Thickness = p.StartThickness = values.Thickness;
        p.EndThickness = values.EndThickness;
        p.ThicknessMode = values.ThicknessMode;
        p.BubbleRim = values.BubbleRim;
        p.ModelTint = values.ModelTint;
        p.Shading = values.Shading;
        p.Spin = {values.Spin, values.Spin, values.Spin};
        p.StartSize = size;
        p.EndSize = values.EndSize;
        p.Shape = shape;
        p.Layered = true;
        p.CurrentColor = p.StartColor = values.StartColor;
        p.EndColor = values.EndColor;
        // A ring carries its size in Scale and keeps Size fixed. These are the values Shade works
        // out at age zero, so a new ring looks right before its first step.
        if (shape == EffectParticle::Ring) {
            p.Size = 0.035f;
            p.Scale = 2.0f * size;
        } else {
            p.Size = size;
            p.Scale = 1.0f;
        }
        peak_ = std::max(peak_, count_);
    }
}

} // namespace kitmoor

/*
 * Fires explosion layers of the tube and bubble shapes and compares the resulting particles with
 * values worked out by hand. Layers start as workspace presets with selected fields overwritten,
 * are cloned into an effect, triggered by an elimination and advanced in large single steps. The
 * later groups widen the scope: a crowded burst, a round trip through a saved article into the
 * game's catalog, and a layer without the newer fields. Each group builds its own effects, so they
 * share no particle state, but the first failed check throws and ends the run.
 */
#include "editor/checks/ExpandingEffectTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/NativeLayerEffect.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "framework/math/MathHelper.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <array>
#include <cmath>
#include <vector>

namespace kitmoor {

namespace {

constexpr SuiteCheck<IoError> Checked{"EXPANDING_EFFECT: "};
constexpr float Tolerance = 0.0001f;
constexpr int ExplosionSlot = 6;

constexpr std::string_view PassLine =
    "EXPANDING_EFFECT_PASS: torus thickness modes, start/end radius and alpha, bubble motion/gravity/spin, "
    "origin/orientation, mixed layers at capacity, save/reopen and game consumption.";

// Absolute, not relative, tolerance. It is still fine enough to tell the tube's size just before
// expiry, 1.99925, from its final 2.
bool Near(float a, float b) { return std::abs(a - b) <= Tolerance; }

// Start and end values are chosen so that the middle of the two-second life gives round numbers:
// size 1.25, opacity 0.5 and, where thickness changes, 0.5. Pitch and the X offset are there to
// show that orientation and origin survive.
JsonPtr Tube(int mode)
{
    JsonPtr layer = ArticleWorkspace::Preset(4);
    layer->Set("size", 0.5f);
    layer->Set("endSize", std::int32_t{2});
    layer->Set("life", std::int32_t{2});
    layer->Set("thicknessMode", std::int32_t{mode});
    layer->Set("thickness", 0.2f);
    layer->Set("endThickness", 0.8f);
    layer->Set("opacity", 0.8f);
    layer->Set("endOpacity", 0.2f);
    layer->Set("pitch", std::int32_t{90});
    layer->Set("x", 0.3f);
    return layer;
}

// Gravity and spin act while drag is zero, so the position and angle after one step follow from
// plain arithmetic.
JsonPtr Bubble()
{
    JsonPtr layer = ArticleWorkspace::Preset(5);
    layer->Set("life", std::int32_t{2});
    layer->Set("size", 0.2f);
    layer->Set("endSize", std::int32_t{3});
    layer->Set("gravity", std::int32_t{2});
    layer->Set("drag", std::int32_t{0});
    layer->Set("spin", std::int32_t{1});
    return layer;
}

// Gravity is switched off so that launch speed alone decides how far the bubble travels.
JsonPtr MovingBubble()
{
    JsonPtr layer = Bubble();
    layer->Set("gravity", std::int32_t{0});
    layer->Set("speed", std::int32_t{3});
    return layer;
}

CatalogEffects One(const JsonPtr& layer)
{
    // The array borrows the node; Effect clones it before returning, so the caller's layer is
    // neither changed nor needed afterwards.
    const std::array<const JsonNode*, 1> layers{layer.get()};
    return ExpandingEffectTests::Effect(layers);
}

// Returns a reference into the effect's own storage, so the effect must outlive it, and values
// read through it follow later steps.
const EffectParticle& First(const CatalogEffects& effects) { return effects.Particles()[0]; }

void Tubes()
{
    for (int mode = 0; mode <= 2; ++mode) {
        CatalogEffects effects = One(Tube(mode));
        effects.Elimination(Vector3(4.0f, 2.0f, 3.0f));
        // Held by reference across the steps below, which is why the same p shows birth, growth
        // and the moment before expiry.
        const EffectParticle& p = First(effects);
        ExpandingEffectTests::Check(effects.Count() == 1 && p.Shape == EffectParticle::TubeRing && Near(p.Size, 0.5f) &&
                                        Near(p.Thickness, 0.2f),
                                    "tube birth");
        // Copied, unlike p, so that the later comparison is against the position at birth.
        const Vector3 birth = p.Position;
        ExpandingEffectTests::Check(Near(p.Rotation.X, MathHelper::PiOver2) && Near(p.Position.X, 4.3f) &&
                                        Near(p.Position.Y, 2.0f),
                                    "orientation or origin lost");

        effects.Step(1.0f);
        // Mode 0 keeps the starting 0.2. Modes 1 and 2 must both be halfway from 0.2 to 0.8 after
        // one of two seconds, which is 0.5.
        const float thickness = mode == 0 ? 0.2f : 0.5f;
        ExpandingEffectTests::Check(Near(p.Size, 1.25f) && Near(p.Thickness, thickness),
                                    "tube expansion mode " + std::to_string(mode));
        ExpandingEffectTests::Check(Near(p.Alpha, 0.5f) && Near(p.Size + p.Thickness, 1.25f + thickness),
                                    "opacity or outer tube bounds");
        ExpandingEffectTests::Check(p.Position == birth, "stationary expansion moved origin");

        // Brings the age to 1.999 s, just inside the life of 2: 0.5 + 1.5 * 0.9995 = 1.99925. The
        // next 0.01 s passes the end, and the particle has to be gone.
        effects.Step(0.999f);
        ExpandingEffectTests::Check(Near(p.Size, 1.99925f), "destination size");
        effects.Step(0.01f);
        ExpandingEffectTests::Check(effects.Count() == 0, "tube expiry");
    }
}

void Bubbles()
{
    CatalogEffects effects = One(Bubble());
    effects.Elimination(Vector3(1.0f, 3.0f, 2.0f));
    // One step of 0.5 s, a quarter of the life: the radius is 0.2 + 2.8 * 0.25 = 0.9. Gravity
    // changes the velocity first, to -1, and then moves the bubble by -0.5, from 3 to 2.5. Two
    // steps of 0.25 s would end at 2.625, so splitting this step breaks the expected height.
    effects.Step(0.5f);
    const EffectParticle& p = First(effects);
    ExpandingEffectTests::Check(
        effects.Count() >= 1 && p.Shape == EffectParticle::Bubble && Near(p.Size * p.Scale, 0.9f), "bubble radius");
    ExpandingEffectTests::Check(Near(p.Position.Y, 2.5f) && Near(p.Rotation.Y, 0.5f) && Near(p.BubbleRim, 0.75f),
                                "gravity/spin/rim");

    CatalogEffects moving = One(MovingBubble());
    moving.Elimination(Vector3());
    moving.Step(0.1f);
    // Length is compared instead of a coordinate, so the launch direction does not matter: 3 units
    // per second for 0.1 s is 0.3.
    ExpandingEffectTests::Check(moving.Count() >= 1 && Near(First(moving).Position.Length(), 0.3f), "velocity lost");
}

bool AnyShape(const CatalogEffects& effects, std::int32_t shape)
{
    for (int i = 0; i < effects.Count(); ++i)
        if (effects.Particles()[static_cast<std::size_t>(i)].Shape == shape) return true;
    return false;
}

// A burst larger than the particle store must fill it completely and still leave room for layers
// that come late in the list. The two dense entries alone ask for 240 particles, ahead of the tube
// and the bubble.
void Capacity()
{
    // The dense layer twice, as one object listed two times.
    JsonPtr dense = ArticleWorkspace::Preset(2);
    dense->Set("count", std::int32_t{120});
    const JsonPtr tube = ArticleWorkspace::Preset(4);
    const JsonPtr bubble = ArticleWorkspace::Preset(5);
    const std::array<const JsonNode*, 4> layers{dense.get(), dense.get(), tube.get(), bubble.get()};
    CatalogEffects effects = ExpandingEffectTests::Effect(layers);
    effects.Elimination(Vector3());
    ExpandingEffectTests::Check(effects.Count() == CatalogEffects::Capacity &&
                                    AnyShape(effects, EffectParticle::TubeRing) &&
                                    AnyShape(effects, EffectParticle::Bubble),
                                "new layers starved");
}

void SavedAndPlayed()
{
    const SuiteFolder folder("vokra-expanding-test-", SuiteFolder::Creation::PathOnly);
    ArticleWorkspace workspace(folder.Path());
    workspace.Create("explosion");
    // The article's emitters are replaced, not extended, so exactly these two layers can account
    // for the two particles counted at the end.
    workspace.Edit(
        [](NativeArticle& article) {
            article.Emitters = JsonNode::Array();
            article.Emitters->Push(ArticleWorkspace::Preset(4));
            article.Emitters->Push(MovingBubble());
        },
        true);
    // Taken as text before saving, so the comparison after reopening covers every field of both
    // layers as well as their order.
    const std::string layers = JsonWriter::Compact(workspace.Current()->Emitters.get());
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    const std::string id = *workspace.Current()->Id;

    ArticleWorkspace reopened(folder.Path());
    reopened.Open(id);
    ExpandingEffectTests::Check(JsonWriter::Compact(reopened.Current()->Emitters.get()) == layers,
                                "save/reopen changed parameters");

    const GarageCatalog catalog(std::nullopt, folder.Path());
    const CatalogData data = catalog.Compose(catalog.Default().With(ExplosionSlot, id));
    // Uses the game's route from composed catalog data to effect instead of the clone helper, with
    // the same seed, 17.
    CatalogEffects effects(EffectDesign(data), 17);
    effects.Elimination(Vector3());
    const auto& particles = effects.Particles();
    // Particle order follows layer order, tube before bubble. No step has run yet, so the bubble
    // still has its full launch speed of 3.
    ExpandingEffectTests::Check(effects.Count() == 2 && particles[0].Shape == EffectParticle::TubeRing &&
                                    particles[1].Shape == EffectParticle::Bubble &&
                                    Near(particles[1].Velocity.Length(), 3.0f),
                                "game consumption differs from editor");
}

void Legacy()
{
    // Imitates a layer written without the newer fields. Validation has to accept it without
    // throwing, and it must still burst; the 60 particles come from the preset's own count, which
    // Capacity replaces with 120.
    JsonPtr layer = ArticleWorkspace::Preset(2);
    for (std::string_view key :
         {"thicknessMode", "thickness", "endThickness", "endOpacity", "bubbleRim", "pitch", "yaw", "roll"})
        layer->Remove(key);
    ArticleKinds::ValidateFields(layer.get(), ArticleKinds::EmitterFields());
    CatalogEffects effects = One(layer);
    effects.Elimination(Vector3());
    ExpandingEffectTests::Check(effects.Count() == 60, "legacy fields became mandatory");
}

} // namespace

void ExpandingEffectTests::Check(bool condition, std::string_view label) { Checked(condition, label); }

CatalogEffects ExpandingEffectTests::Effect(std::span<const JsonNode* const> layers)
{
    JsonPtr copies = JsonNode::Array();
    // Cloning lets the same node appear more than once in the list, as Capacity does, and keeps
    // the caller's layers independent of the effect.
    for (const JsonNode* layer : layers) copies->Push(JsonNode::Clone(layer));
    return NativeLayerEffect(std::move(copies), "explosion");
}

int ExpandingEffectTests::Run()
{
    Tubes();
    Bubbles();
    Capacity();
    SavedAndPlayed();
    Legacy();
    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace kitmoor

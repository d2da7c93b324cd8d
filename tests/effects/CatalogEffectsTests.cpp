/*
 * Tests the particle effects of a catalog design: how emitters share a pool of 240 particles, how
 * layers and models are limited, and how particles age and vanish. A design text builds an
 * EffectCatalog, which makes CatalogEffects with a seed; emitters add particles, Step or Advance
 * ages them, and the tests read the particles and counters. All emitters of one instance draw on
 * one random stream, so the order of calls is part of the result. Several tests rely on this by
 * comparing runs or recorded digests bit for bit.
 */
#include "shared/render/CatalogEffects.h"

#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"
#include "tests/fixtures_alloc/AllocationCounter.h"
#include "tests/effects/EffectFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace kitmoor::testing {
namespace {

// The start colour that marks layer k's particles.
float RedOf(int k)
{
    // Layers 0, 1 and 2 get 0.2, 0.4 and 0.6, which become red values of 51, 102 and 153. Up to
    // five layers stay within the colour range.
    return 0.2f * static_cast<float>(k + 1);
}
int MarkOf(int k)
{
    // Converts with the same truncation that colours use, so the mark matches a particle's red
    // channel exactly.
    return Color::Truncate(RedOf(k) * 255.0f);
}

// Variation 0 keeps the lives equal, and the default life of 5 seconds outlasts the tests that do
// not step.
std::string BurstLayer(int k, int count, float life = 5.0f)
{
    return R"({"shape":1,"count":)" + std::to_string(count) + R"(,"red":)" + std::to_string(RedOf(k)) + R"(,"life":)" +
           std::to_string(life) + R"(,"variation":0})";
}

std::vector<int> LayerCounts(const CatalogEffects& effects, int layers)
{
    std::vector<int> counts(static_cast<std::size_t>(layers));
    for (int i = 0; i < effects.Count(); ++i) {
        const EffectParticle& p = effects.Particles()[static_cast<std::size_t>(i)];
        // Sparks from Fill or other classic emitters are not layered and must not be counted,
        // whatever their colour.
        if (!p.Layered) continue;
        for (int k = 0; k < layers; ++k)
            if (p.StartColor.R == MarkOf(k)) ++counts[static_cast<std::size_t>(k)];
    }
    return counts;
}

// Plain long-lived sparks that take up pool slots.
void Fill(CatalogEffects& effects, int count)
{
    // The count must fit in the free slots. A failed ASSERT in a helper returns from the helper
    // alone; the calling test goes on.
    effects.Burst(Vector3::Zero, Color::White, count, 1.0f);
    ASSERT_EQ(effects.Count(), count);
}

// Live is the number of slots taken before the explosion. Expected must add up to the smaller of
// the total request and 240 - Live, since the test derives the other counters from it.
struct PoolCase {
    const char* Name;
    std::vector<int> Requested;
    int Live;
    std::vector<int> Expected;
};

class PoolBudgetTest : public ::testing::TestWithParam<PoolCase> {};

TEST_P(PoolBudgetTest, SharesTheFreeSlotsAcrossTheLayers)
{
    const PoolCase& c = GetParam();
    std::vector<std::string> layers;
    for (std::size_t k = 0; k < c.Requested.size(); ++k)
        layers.push_back(BurstLayer(static_cast<int>(k), c.Requested[k]));
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered(layers)));
    CatalogEffects effects = catalog.Effects();
    // The sparks go in first, so that the explosion finds just 240 - Live free slots.
    Fill(effects, c.Live);
    effects.Elimination(Vector3::Zero);

    EXPECT_EQ(LayerCounts(effects, static_cast<int>(layers.size())), c.Expected);
    int requested = 0, granted = 0;
    for (int n : c.Requested) requested += n;
    for (int n : c.Expected) granted += n;
    EXPECT_EQ(effects.Requested(), requested);
    EXPECT_EQ(effects.Granted(), granted);
    // Being limited means getting less than was asked for; a pool that ends up exactly full does
    // not count as limited.
    EXPECT_EQ(effects.BudgetLimited(), granted < requested);
    EXPECT_EQ(effects.Count(), c.Live + granted);
    EXPECT_EQ(effects.Eliminations(), 1);
}

// The figures fit a rule of one slot for each layer that asks for something, then the rest in
// proportion to what is still wanted. With 30 free for 100 and 50, two slots go first; the other
// 28 are split over 99 and 49 as 18 and 9, and the last one goes to the larger remainder, giving
// 20 and 10.
INSTANTIATE_TEST_SUITE_P(Shares, PoolBudgetTest,
                         ::testing::Values(
                             // Shares 118, 118, 0 with remainders 119, 119: the tie goes to the first layer.
                             PoolCase{"LargestRemainderTie", {120, 120, 1}, 0, {120, 119, 1}},
                             PoolCase{"Proportional", {100, 50}, 210, {20, 10}},
                             PoolCase{"ZeroLayerGetsNothing", {10, 0, 10}, 229, {6, 0, 5}},
                             PoolCase{"FewerSlotsThanLayers", {5, 5, 5}, 238, {1, 1, 0}},
                             PoolCase{"FullPool", {5, 5}, 240, {0, 0}}, PoolCase{"Fits", {30, 40}, 170, {30, 40}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PoolBudgetTest, CountsNearTheIntLimitDoNotOverflowTheRequest)
{
    // Adding the two requests as int would overflow, so the total stops at the largest int. The
    // sharing still comes out even, at 120 each.
    const int huge = std::numeric_limits<int>::max();
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered({BurstLayer(0, huge), BurstLayer(1, huge)})));
    CatalogEffects effects = catalog.Effects();
    effects.Elimination(Vector3::Zero);
    EXPECT_EQ(effects.Requested(), huge);
    EXPECT_EQ(effects.Granted(), 240);
    EXPECT_TRUE(effects.BudgetLimited());
    EXPECT_EQ(LayerCounts(effects, 2), (std::vector<int>{120, 120}));
}

TEST(PoolBudgetRotationTest, ASingleFreeSlotGoesToSuccessiveLayers)
{
    // The nitro fills 239 slots with long-lived particles; each explosion gets the last slot and
    // its particle dies before the next.
    const std::string nitro = Layered({R"({"rate":2390,"life":100,"variation":0})"});
    EffectCatalog catalog(
        EffectsText(nitro, Layered({BurstLayer(0, 5, 0.01f), BurstLayer(1, 5, 0.01f), BurstLayer(2, 5, 0.01f)})));
    CatalogEffects effects = catalog.Effects();
    // A rate of 2390 over 0.1 seconds emits 239 particles, leaving exactly one slot free.
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.1f);
    ASSERT_EQ(effects.Count(), 239);
    std::vector<int> winners;
    for (int round = 0; round < 4; ++round) {
        effects.Elimination(Vector3::Zero);
        ASSERT_EQ(effects.Count(), 240);
        const std::vector<int> counts = LayerCounts(effects, 3);
        // The nitro's particles are layered too. If their red matched a mark, that layer would
        // count hundreds and never exactly 1.
        for (int k = 0; k < 3; ++k)
            if (counts[static_cast<std::size_t>(k)] == 1) winners.push_back(k);
        EXPECT_TRUE(effects.BudgetLimited());
        EXPECT_EQ(effects.Granted(), 1);
        // 0.05 seconds outlasts the explosion's life of 0.01 but hardly touches the nitro's 100,
        // so the same single slot is free again in the next round.
        effects.Step(0.05f);
    }
    // The layer that is served first moves on with each explosion. With a fixed order, layer 0
    // would win all four rounds.
    EXPECT_EQ(winners, (std::vector<int>{0, 1, 2, 0}));
}

TEST(ContinuousEmissionTest, AccumulatesFractionsAndLimitsTheFrame)
{
    EffectCatalog catalog(EffectsText(Layered({R"({"rate":60})"})));
    CatalogEffects effects = catalog.Effects();
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.5f);
    EXPECT_EQ(effects.Count(), 6) << "a frame counts as at most 0.1 s";
    // Drops the particles and any fraction carried over, so the next check starts from nothing.
    effects.Clear();
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.01f);
    EXPECT_EQ(effects.Count(), 0);
    // Each call adds 60 x 0.01 = 0.6 of a particle. The first leaves 0.6 and emits none; the
    // second reaches 1.2, emits one and carries 0.2 on.
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.01f);
    EXPECT_EQ(effects.Count(), 1);
    EXPECT_EQ(effects.Requested(), 1);
    // Counts the calls, including the one that emitted nothing and the one before Clear.
    EXPECT_EQ(effects.Boosts(), 3);
}

TEST(ContinuousEmissionTest, AModelShapeWithoutAModelEmitsNothing)
{
    EffectCatalog catalog(EffectsText(Layered({R"({"shape":6,"rate":60})", R"({"rate":60})"})));
    CatalogEffects effects = catalog.Effects();
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.1f);
    // The layer without a model is left out of the request as well, so it does not make the
    // emission look limited.
    EXPECT_EQ(effects.Requested(), 6);
    EXPECT_EQ(effects.Count(), 6);
}

// Two limits apply at once: 64 model particles and 24000 triangles. The cases are chosen so that
// sometimes one and sometimes the other is reached first.
struct ModelCase {
    int Triangles;
    int Requested;
    int Granted;
};

class ModelBudgetTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelBudgetTest, LimitsModelParticlesAndTheirTriangles)
{
    const ModelCase& c = GetParam();
    const std::string mesh = AssetOf('d', ".mesh");
    const std::string layer = R"({"shape":6,"count":)" + std::to_string(c.Requested) + R"(,"life":5,"model":)" +
                              ModelRecord(mesh, c.Triangles, 1) + "}";
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered({layer})));
    // The catalog must exist first, because the mesh goes into its folder, and the file must be
    // there before the effects use it.
    WriteParticleMesh(catalog.Folder() / mesh, c.Triangles, 1);
    CatalogEffects effects = catalog.Effects();
    effects.Elimination(Vector3::Zero);
    EXPECT_EQ(effects.Count(), c.Granted);
    EXPECT_EQ(effects.Granted(), c.Granted);
    EXPECT_TRUE(effects.BudgetLimited());
    ASSERT_GT(effects.Count(), 0);
    // Particles point at the design's own model rather than holding a copy, so the effects must
    // outlive any use of that pointer.
    EXPECT_EQ(effects.Particles()[0].Model, &effects.Design().Models().at(mesh));
    // The live particles still hold the budget: a second burst gets nothing, and nothing is carried over.
    effects.Elimination(Vector3::Zero);
    EXPECT_EQ(effects.Count(), c.Granted);
    EXPECT_EQ(effects.Granted(), 0);
}

// 24000 / 2000 = 12 and 24000 / 400 = 60 are set by the triangles. With 100 triangles 240 would
// fit, so the limit of 64 particles decides.
INSTANTIATE_TEST_SUITE_P(Budgets, ModelBudgetTest,
                         ::testing::Values(ModelCase{2000, 50, 12}, ModelCase{400, 100, 60}, ModelCase{100, 100, 64},
                                           ModelCase{2000, 200, 12}));

TEST(ModelBudgetTest, ModelLayersShareTheSlotsInTurn)
{
    const std::string small = AssetOf('e', ".mesh");
    const std::string large = AssetOf('f', ".mesh");
    const auto layer = [](const std::string& mesh, int triangles, int k) {
        return R"({"shape":6,"count":50,"life":5,"red":)" + std::to_string(RedOf(k)) + R"(,"model":)" +
               ModelRecord(mesh, triangles, 1) + "}";
    };
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered({layer(small, 10, 0), layer(large, 1000, 1)})));
    WriteParticleMesh(catalog.Folder() / small, 10, 1);
    WriteParticleMesh(catalog.Folder() / large, 1000, 1);
    CatalogEffects effects = catalog.Effects();
    effects.Elimination(Vector3::Zero);
    // Turns of one each until the large model's 1000 triangles stop fitting: 23 of it use 23000,
    // leaving 770 for 41 more of the small one; 64 slots in all.
    EXPECT_EQ(LayerCounts(effects, 2), (std::vector<int>{41, 23}));
}

TEST(DustTest, IsRefusedAtItsThresholdWhileBurstsFillThePool)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects();
    Fill(effects, 175);
    // Dust stops at 176 particles, which keeps 64 slots for other emitters. The first puff is the
    // 176th and the second is refused without touching the pool.
    EXPECT_TRUE(effects.Dust(Vector3::Zero, Vector3::Zero, 1.0f, Color::White));
    EXPECT_EQ(effects.Count(), 176);
    EXPECT_FALSE(effects.Dust(Vector3::Zero, Vector3::Zero, 1.0f, Color::White));
    EXPECT_EQ(effects.Count(), 176);
    // Takes the 64 remaining slots and drops the other 36 without failing.
    effects.Burst(Vector3::Zero, Color::White, 100, 5.0f);
    EXPECT_EQ(effects.Count(), 240);
    EXPECT_EQ(effects.Peak(), 240);
}

// Every emitter once, with layers and with the classic profiles.
void EveryEmitter(CatalogEffects& effects, int frame)
{
    // A heading that changes with the frame makes the emission direction vary too, so a run does
    // not repeat one frame's arithmetic.
    const Quaternion turn = Quaternion::CreateFromYawPitchRoll(0.01f * static_cast<float>(frame), 0.0f, 0.0f);
    effects.Boost(Vector3(0.0f, 0.5f, 1.0f), turn, 1.0f, 1.0f / 60.0f);
    effects.Smoke(Vector3(1.0f, 1.0f, 0.0f), frame % 2 == 0, 1.0f / 60.0f);
    // Frame 0 meets all the conditions, so each emitter runs at least once however short the run.
    // The order of these calls decides which random numbers each one gets, and the recorded
    // digests depend on it.
    if (frame % 30 == 0) effects.Elimination(Vector3(0.0f, 0.0f, -2.0f));
    if (frame % 20 == 0) effects.Burst(Vector3::Zero, Color(255, 200, 100), 8, 5.0f);
    effects.Dust(Vector3(0.5f, 0.0f, 0.5f), Vector3(1.0f, 0.0f, 0.0f), 1.0f, Color(201, 153, 109));
    effects.Step(1.0f / 60.0f);
}

const std::string LayeredNitro = Layered({R"({"rate":90,"shape":0})", R"({"rate":40,"shape":4,"thicknessMode":2})"});
const std::string LayeredExplosion = Layered({R"({"count":40,"shape":2})", R"({"count":20,"shape":5})"});

class DeterminismTest : public ::testing::TestWithParam<bool> {};

TEST_P(DeterminismTest, IdenticalSeedsGiveIdenticalParticles)
{
    EffectCatalog catalog(GetParam() ? EffectsText(LayeredNitro, LayeredExplosion) : EffectsText());
    CatalogEffects first = catalog.Effects(77);
    CatalogEffects second = catalog.Effects(77);
    // A third run with another seed shows that the seed really matters; without it, effects that
    // ignored the seed would pass.
    CatalogEffects other = catalog.Effects(78);
    for (int frame = 0; frame < 90; ++frame) {
        EveryEmitter(first, frame);
        EveryEmitter(second, frame);
        EveryEmitter(other, frame);
    }
    // Guards against comparing two empty pools, which would pass without showing anything.
    ASSERT_GT(first.Count(), 10);
    ASSERT_EQ(first.Count(), second.Count());
    for (int i = 0; i < first.Count(); ++i)
        EXPECT_EQ(first.Particles()[static_cast<std::size_t>(i)], second.Particles()[static_cast<std::size_t>(i)]) << i;
    EXPECT_NE(first.Particles()[0].Position, other.Particles()[0].Position);
}

INSTANTIATE_TEST_SUITE_P(Designs, DeterminismTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Layered" : "Classic"); });

// FNV-1a over every field of the live particles and the budget counters, frame by frame.
class ParticleDigest {
public:
    void Add(const CatalogEffects& effects)
    {
        // The count goes in first, so frames with different numbers of particles cannot run
        // together into the same words.
        Word(effects.Count());
        Word(effects.Requested());
        Word(effects.Granted());
        Word(effects.BudgetLimited());
        for (int i = 0; i < effects.Count(); ++i) {
            const EffectParticle& p = effects.Particles()[static_cast<std::size_t>(i)];
            // The pointer's value changes from run to run, so just its presence is hashed.
            Word(p.Model != nullptr);
            // Hashes the bits instead of the values, so even a change in the last place, or 0
            // becoming -0, shows up. The order of the fields is part of the recorded digests.
            for (float f : {p.Life, p.MaxLife, p.Gravity, p.Size, p.Scale, p.Alpha, p.StartScale, p.EndScale,
                            p.FadeRate, p.Opacity, p.Drag, p.StartSize, p.EndSize, p.Shading, p.Thickness,
                            p.StartThickness, p.EndThickness, p.EndOpacity, p.BubbleRim})
                Word(static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f)));
            for (Vector3 v : {p.Position, p.Velocity, p.Rotation, p.Spin})
                for (float f : {v.X, v.Y, v.Z}) Word(static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f)));
            for (Color c : {p.CurrentColor, p.StartColor, p.EndColor})
                for (int channel : {c.R, c.G, c.B, c.A}) Word(channel);
            for (std::int64_t w : {std::int64_t{p.ThicknessMode}, std::int64_t{p.Shape}, std::int64_t{p.Additive},
                                   std::int64_t{p.Grows}, std::int64_t{p.EaseOut}, std::int64_t{p.Layered},
                                   std::int64_t{p.ModelTint}})
                Word(w);
        }
    }
    std::uint64_t Value() const { return hash_; }

private:
    // Widens each value to 64 bits and feeds it in low byte first, so the digest does not depend
    // on the byte order of the machine. FNV-1a needs the xor before the multiplication.
    void Word(std::int64_t word)
    {
        for (int b = 0; b < 8; ++b) {
            hash_ ^= static_cast<std::uint64_t>(word >> (8 * b)) & 0xFFu;
            hash_ *= 1099511628211u;
        }
    }
    std::uint64_t hash_ = 14695981039346656037u;
};

// The digest is a recorded result, not a calculated one: it holds for exactly these texts, the
// seed and the sequence of calls in the test.
struct DigestCase {
    const char* Name;
    std::string Nitro;
    std::string Explosion;
    std::string Projectile;
    std::uint64_t Digest;
};

// Layers with every shape and the fields their particles take, against the classic profiles.
const std::string DigestNitro = Layered(
    {R"({"rate":75,"shape":0,"spread":0.4,"variation":0.3,"life":0.5,"red":1,"green":0.5,"blue":0.1,"endRed":0.2,)"
     R"("endGreen":0.1,"endBlue":0.05,"size":0.07,"endSize":0.02,"x":0.1,"y":0.2,"z":-0.3,"speed":3,"gravity":1,)"
     R"("drag":0.8,"opacity":0.7,"additive":1,"spin":2})",
     R"({"rate":33.3,"shape":4,"thicknessMode":1,"thickness":0.2,"endThickness":0.05,"pitch":30,"yaw":-15,)"
     R"("roll":5,"endOpacity":0.3,"life":0.9})",
     R"({"rate":20,"shape":4,"thicknessMode":2,"size":0.3,"endSize":0.6})", R"({"rate":17,"shape":2,"life":0.7})",
     R"({"rate":12,"shape":5,"bubbleRim":0.4,"shading":0.6,"additive":0})", R"({"rate":9,"shape":3,"life":2})"});
const std::string DigestExplosion =
    Layered({R"({"count":40,"shape":2,"speed":4})", R"({"count":25,"shape":5,"life":1.2,"endOpacity":0.5})",
             R"({"count":70,"shape":1,"gravity":3,"drag":0})"});
const std::string DigestProjectile = Layered({R"({"rate":70,"shape":1,"life":0.42,"endSize":0.14,"additive":0})",
                                              R"({"rate":40,"shape":0,"life":0.16,"speed":1.2})"});

class EmissionDigestTest : public ::testing::TestWithParam<DigestCase> {};

// Pins the seeded particles bit for bit, so a faster emitter or step cannot change what is drawn.
TEST_P(EmissionDigestTest, SeededEmittersKeepTheirRecordedParticles)
{
    const DigestCase& c = GetParam();
    EffectCatalog catalog(EffectsText(c.Nitro, c.Explosion, c.Projectile));
    CatalogEffects effects = catalog.Effects(17);
    Vehicle vehicle;
    ParticleDigest digest;
    for (int frame = 0; frame < 300; ++frame) {
        vehicle.Position = {0.1f * static_cast<float>(frame), 0.0f, 0.0f};
        // Comes on top of the boost inside EveryEmitter, so each frame has two. The socket moves
        // to the next nozzle per call, which brings the nozzle cycle into the digest.
        effects.Boost(effects.NitroSocket(vehicle, catalog.Data()), Quaternion::Identity, 1.0f, 1.0f / 60.0f);
        EveryEmitter(effects, frame);
        // Clears halfway, before the digest is taken, so that the recorded value also covers an
        // empty pool and the restart of emission.
        if (frame == 150) effects.Clear();
        digest.Add(effects);
    }
    EXPECT_EQ(digest.Value(), c.Digest);
}

// A mismatch means that some particle, counter or random draw has changed. These numbers need
// recording again after an intended change to the emitters, the design texts, EveryEmitter or the
// digest's field order.
INSTANTIATE_TEST_SUITE_P(
    Designs, EmissionDigestTest,
    ::testing::Values(
        DigestCase{"Classic",
                   R"({"style":"flame","color":"#ff8a2a","accent":"#ffd04a","spark":"#ffffff","spread":0.5,)"
                   R"("speed":2.5,"trailLength":1.2,"particleSize":0.05,"nozzleCount":3,"nozzleGap":0.2})",
                   ClassicExplosion, ClassicProjectile, 16616637182702863246u},
        DigestCase{"Layered", DigestNitro, DigestExplosion, DigestProjectile, 3249013716559105032u}),
    [](const auto& info) { return std::string(info.param.Name); });

// Effects restored from a snapshot, over their own copy of the design, go on exactly as the ones it
// was taken from: random stream, nozzles, what each layer had accumulated, and models of their own.
TEST(SnapshotTest, RestoredEffectsGoOnAsTheOnesTheSnapshotCameFrom)
{
    const std::string mesh = AssetOf('d', ".mesh");
    const std::string model = R"({"shape":6,"count":6,"life":3,"model":)" + ModelRecord(mesh, 40, 1) + "}";
    EffectCatalog catalog(EffectsText(DigestNitro, Layered({model, R"({"count":25,"shape":5,"life":1.2})"}),
                                      DigestProjectile));
    WriteParticleMesh(catalog.Folder() / mesh, 40, 1);
    // The frame number sets the vehicle's position and decides when explosions and bursts happen,
    // so a continued run must start at the frame where the other left off.
    const auto run = [&](CatalogEffects& effects, int from, int frames, ParticleDigest* digest) {
        Vehicle vehicle;
        for (int frame = from; frame < from + frames; ++frame) {
            vehicle.Position = {0.1f * static_cast<float>(frame), 0.0f, 0.0f};
            effects.Boost(effects.NitroSocket(vehicle, catalog.Data()), Quaternion::Identity, 1.0f, 1.0f / 60.0f);
            EveryEmitter(effects, frame);
            if (digest) digest->Add(effects);
        }
    };
    CatalogEffects original = catalog.Effects(17);
    // The explosion at frame 60 leaves model particles that live for 3 seconds, so some are still
    // alive when the snapshot is taken a quarter of a second later.
    run(original, 0, 75, nullptr);
    const CatalogEffects::Snapshot snapshot = original.Save();
    // A negative entry stands for a particle without a model. At least one real index is needed,
    // or the restoring of models would go untested.
    ASSERT_TRUE(std::any_of(snapshot.Models.begin(), snapshot.Models.end(), [](int m) { return m >= 0; }));
    ParticleDigest expected;
    // Runs on after saving. The snapshot must not follow these changes, or the restored effects
    // would start from frame 150.
    run(original, 75, 75, &expected);

    // Another seed and 20 frames of its own give these effects a state that differs throughout, so
    // anything Restore failed to replace would show in the digest.
    CatalogEffects restored = catalog.Effects(5);
    run(restored, 0, 20, nullptr);
    restored.Restore(snapshot);
    ParticleDigest digest;
    run(restored, 75, 75, &digest);
    EXPECT_EQ(digest.Value(), expected.Value());
    ASSERT_EQ(restored.Count(), original.Count());
    int models = 0;
    for (int i = 0; i < restored.Count(); ++i) {
        const EffectParticle& p = restored.Particles()[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.Position, original.Particles()[static_cast<std::size_t>(i)].Position) << i;
        if (p.Model == nullptr) continue;
        // The pointer must lead into the restored effects' own design. One into the original's
        // would compare unequal here and would dangle once the original was gone.
        EXPECT_EQ(p.Model, &restored.Design().Models().at(mesh)) << i;
        ++models;
    }
    EXPECT_GT(models, 0);
    EXPECT_EQ(restored.Peak(), original.Peak());
    EXPECT_EQ(restored.Eliminations(), original.Eliminations());
    EXPECT_EQ(restored.Boosts(), original.Boosts());
}

// Advancing moves and ages exactly as stepping does; the next step brings every look up to date.
TEST(AdvanceTest, AStepAfterAdvancesLeavesTheParticlesOfSteppingEveryFrame)
{
    EffectCatalog catalog(EffectsText(DigestNitro, DigestExplosion, DigestProjectile));
    CatalogEffects stepped = catalog.Effects(23);
    CatalogEffects advanced = catalog.Effects(23);
    constexpr float Dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 120; ++frame) {
        for (CatalogEffects* effects : {&stepped, &advanced}) {
            effects->Boost(Vector3(0.0f, 0.5f, 1.0f), Quaternion::Identity, 1.0f, Dt);
            effects->Smoke(Vector3(1.0f, 1.0f, 0.0f), false, Dt);
            if (frame % 30 == 0) effects->Elimination(Vector3(0.0f, 0.0f, -2.0f));
        }
        // True for frames 39, 79 and 119. Between them the advanced effects may hold outdated
        // sizes and colours, so whole particles are compared on these frames alone.
        const bool drawn = frame % 40 == 39;
        stepped.Step(Dt);
        if (drawn)
            advanced.Step(Dt);
        else
            advanced.Advance(Dt);
        ASSERT_EQ(advanced.Count(), stepped.Count()) << frame;
        for (int i = 0; i < stepped.Count(); ++i) {
            const EffectParticle& p = advanced.Particles()[static_cast<std::size_t>(i)];
            const EffectParticle& expected = stepped.Particles()[static_cast<std::size_t>(i)];
            ASSERT_EQ(p.Position, expected.Position) << frame << " " << i;
            ASSERT_EQ(p.Life, expected.Life) << frame << " " << i;
            if (drawn) {
                ASSERT_EQ(p, expected) << frame << " " << i;
            }
        }
    }
    // Ensures that the comparisons above covered a well-filled pool.
    EXPECT_GT(stepped.Count(), 50);
}

// Told how many steps pass unseen, advancing may leave a particle that is gone by then where it
// was, and one emitted to be gone by then is only given its life: whenever the particles are looked
// at, every live one is exactly what stepping gives. Layered and classic emitters alike.
TEST(AdvanceTest, ParticlesGoneBeforeTheyAreSeenAreOnlyAged)
{
    constexpr float Dt = 1.0f / 60.0f;
    for (const std::string& text : {EffectsText(DigestNitro, DigestExplosion, DigestProjectile), EffectsText()}) {
        EffectCatalog catalog(text);
        // The number of frames from one look to the next. The long gaps let many particles be born
        // and die without being seen.
        for (const int gap : {2, 40, 300, 1500}) {
            CatalogEffects stepped = catalog.Effects(29);
            CatalogEffects advanced = catalog.Effects(29);
            int stale = 0;
            // Long enough for at least two looks in each case: a gap of 1500 gives 3090 frames,
            // with looks at 1499 and 2999.
            for (int frame = 0; frame < 2 * gap + 90; ++frame) {
                for (CatalogEffects* effects : {&stepped, &advanced}) {
                    effects->Boost(Vector3(0.0f, 0.5f, 1.0f), Quaternion::Identity, 1.0f, Dt);
                    effects->Smoke(Vector3(1.0f, 1.0f, 0.0f), false, Dt);
                    if (frame % 30 == 0) effects->Elimination(Vector3(0.0f, 0.0f, -2.0f));
                }
                // The advances left before the next look, this one included. For a gap of 40 it
                // runs from 39 at frame 0 down to 0 at frame 39, where a full step is made. Too
                // large a number would leave visible particles behind.
                const int unseen = gap - 1 - frame % gap;
                stepped.Step(Dt);
                if (unseen == 0)
                    advanced.Step(Dt);
                else
                    advanced.Advance(Dt, unseen);
                // Particles left in place still age and are removed on the same frame; otherwise
                // free slots, and with them later emissions, would differ.
                ASSERT_EQ(advanced.Count(), stepped.Count()) << gap << " " << frame;
                for (int i = 0; i < stepped.Count(); ++i) {
                    const EffectParticle& p = advanced.Particles()[static_cast<std::size_t>(i)];
                    const EffectParticle& expected = stepped.Particles()[static_cast<std::size_t>(i)];
                    ASSERT_EQ(p.Life, expected.Life) << gap << " " << frame << " " << i;
                    ASSERT_EQ(p.Model, expected.Model) << gap << " " << frame << " " << i;
                    if (unseen == 0) {
                        ASSERT_EQ(p, expected) << gap << " " << frame << " " << i;
                    }
                    // Counts the particles whose movement was skipped, which is allowed on unseen
                    // frames.
                    stale += p.Position != expected.Position ? 1 : 0;
                }
            }
            // A particle that is only given its life must still use up the random numbers of a
            // complete one, or all later particles would change.
            ASSERT_EQ(advanced.Save().Random, stepped.Save().Random) << gap;
            // Some were left behind, or the test shows nothing.
            if (gap > 2) {
                EXPECT_GT(stale, 0) << gap;
            }
        }
    }
}

TEST(AllocationCounterTest, CountsEveryGlobalNew)
{
    // The pointer itself is volatile, so the stores have to happen and the compiler cannot drop a
    // new and its matching delete as a pair.
    static void* volatile sink;
    const AllocationCounter counter;
    sink = ::operator new(16);
    ::operator delete(sink);
    // The aligned array form is a separate operator and must be counted as well. The deletes leave
    // the count at 2.
    sink = ::operator new[](32, std::align_val_t(64));
    ::operator delete[](sink, std::align_val_t(64));
    EXPECT_EQ(counter.Count(), 2u);
}

class NoAllocationTest : public ::testing::TestWithParam<bool> {};

TEST_P(NoAllocationTest, SixHundredFramesAllocateNothingOnceWarm)
{
    EffectCatalog catalog(GetParam() ? EffectsText(LayeredNitro, LayeredExplosion) : EffectsText());
    CatalogEffects effects = catalog.Effects(5);
    // The warm-up covers two explosions and three bursts, so storage that grows on first use has
    // been allocated before counting starts.
    for (int frame = 0; frame < 60; ++frame) EveryEmitter(effects, frame);
    const AllocationCounter counter;
    for (int frame = 60; frame < 660; ++frame) EveryEmitter(effects, frame);
    EXPECT_EQ(counter.Count(), 0u);
    // Shows that the frames carried a real load; idle effects would allocate nothing either.
    EXPECT_GT(effects.Peak(), 100);
}

INSTANTIATE_TEST_SUITE_P(Designs, NoAllocationTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Layered" : "Classic"); });

TEST(StepTest, IgnoresFramesThatAreNotFiniteAndPositive)
{
    EffectCatalog catalog(EffectsText(LayeredNitro));
    CatalogEffects effects = catalog.Effects();
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.1f);
    effects.Elimination(Vector3::Zero);
    const auto before = effects.Particles();
    const int count = effects.Count();
    // NaN fails any test for being positive, but infinity passes it, so finiteness has to be
    // checked separately.
    for (float dt : {0.0f, -0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        effects.Step(dt);
        EXPECT_EQ(effects.Count(), count);
        EXPECT_EQ(effects.Particles(), before) << dt;
    }
}

TEST(StepTest, RemovesExpiredParticlesAndKeepsEmissionOrder)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects(3);
    effects.Dust(Vector3::Zero, Vector3::Zero, 1.0f, Color::White);
    effects.Burst(Vector3::Zero, Color::Red, 20, 5.0f);
    effects.Dust(Vector3::Zero, Vector3::Zero, 1.0f, Color::White);
    // Works out the expected lives in pool order before stepping, because the step overwrites
    // them.
    std::vector<float> survivors;
    for (int i = 0; i < effects.Count(); ++i)
        if (effects.Particles()[static_cast<std::size_t>(i)].Life > 0.5f)
            survivors.push_back(effects.Particles()[static_cast<std::size_t>(i)].Life - 0.5f);
    ASSERT_FALSE(survivors.empty());
    effects.Step(0.5f);
    ASSERT_EQ(effects.Count(), static_cast<int>(survivors.size()));
    for (int i = 0; i < effects.Count(); ++i) {
        // Red survivors alone mean that the dust at both ends of the pool is gone, so removal
        // worked at the front and at the back.
        EXPECT_EQ(effects.Particles()[static_cast<std::size_t>(i)].CurrentColor, Color::Red);
        // Matching lives index by index shows that the gaps were closed by moving particles up,
        // not by filling them from the end.
        EXPECT_FLOAT_EQ(effects.Particles()[static_cast<std::size_t>(i)].Life, survivors[static_cast<std::size_t>(i)]);
    }
}

TEST(ClassicExplosionTest, ShockWaveAndFlashFollowTheirCurves)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects();
    effects.Elimination(Vector3(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(effects.Count(), 32) << "30 sparks, a flash and a shock wave";
    // These references name slots 30 and 31, so they are good only while no earlier particle
    // expires and shifts the rest. The last step stops 0.001 seconds short of the full duration
    // for that reason.
    const EffectParticle& flash = effects.Particles()[30];
    const EffectParticle& wave = effects.Particles()[31];
    EXPECT_EQ(flash.CurrentColor, Color(255, 224, 128));
    EXPECT_EQ(wave.CurrentColor, Color(255, 64, 32));
    EXPECT_EQ(wave.Shape, EffectParticle::Ring);
    EXPECT_EQ(wave.Position, Vector3(1.0f, 0.32f, 0.0f));
    EXPECT_FLOAT_EQ(wave.EndScale, 2.8f);
    EXPECT_EQ(effects.Particles()[0].CurrentColor, flash.CurrentColor) << "even sparks take the accent";
    EXPECT_EQ(effects.Particles()[1].CurrentColor, wave.CurrentColor);

    const float duration = 0.95f;
    effects.Step(duration / 3.0f);
    EXPECT_NEAR(flash.Alpha, 0.0f, 1e-5f);
    // The ring grows from 0.08 to 2.8 along 1 - (1 - t)^2. A third of the way it has covered 5/9
    // of the growth, about 1.59, and at two thirds 8/9, about 2.50.
    EXPECT_NEAR(wave.Scale, 0.08f + 2.72f * (1.0f - (2.0f / 3.0f) * (2.0f / 3.0f)), 1e-4f);
    effects.Step(duration / 3.0f);
    EXPECT_NEAR(wave.Scale, 0.08f + 2.72f * (1.0f - (1.0f / 3.0f) * (1.0f / 3.0f)), 1e-4f);
    // The opacity falls in a straight line from 0.72, so a third of it, 0.24, is left at two
    // thirds of the duration.
    EXPECT_NEAR(wave.Alpha, 0.72f / 3.0f, 1e-4f);
    effects.Step(duration / 3.0f - 0.001f);
    EXPECT_NEAR(wave.Alpha, 0.0f, 1e-3f);
    EXPECT_NEAR(wave.Scale, 2.8f, 1e-3f);
}

// Count is text because it goes straight into the design's JSON, which allows a fraction such as
// 2.5.
struct SocketCase {
    const char* Count;
    std::vector<float> Offsets;
};

TEST(NitroSocketTest, CyclesThroughTheNozzlesAlongLocalX)
{
    // The nozzles are centred and 0.3 apart: two stand at -0.15 and 0.15, three at -0.3, 0 and
    // 0.3. A count of 2.5 acts as 2, and 0 acts as a single nozzle in the middle. The extra entry
    // in each list checks the return to the first.
    const SocketCase cases[] = {{"2", {-0.15f, 0.15f, -0.15f}},
                                {"2.5", {-0.15f, 0.15f, -0.15f}},
                                {"3", {-0.3f, 0.0f, 0.3f, -0.3f}},
                                {"0", {0.0f, 0.0f}}};
    for (const SocketCase& c : cases) {
        EffectCatalog catalog(
            EffectsText(R"({"style":"flame","nozzleCount":)" + std::string(c.Count) + R"(,"nozzleGap":0.3})"));
        CatalogEffects effects = catalog.Effects();
        Vehicle vehicle;
        vehicle.Position = {1.0f, 0.0f, 2.0f};
        for (float offset : c.Offsets) {
            // Each call moves on to the next nozzle, so the socket is read once per offset and
            // kept. The car stands at (1, 0, 2), which puts the socket 0.5 up and 2.1 along local
            // Z.
            const Vector3 socket = effects.NitroSocket(vehicle, catalog.Data());
            EXPECT_NEAR(socket.X, 1.0f + offset, 1e-6f) << c.Count;
            EXPECT_FLOAT_EQ(socket.Y, 0.5f);
            EXPECT_FLOAT_EQ(socket.Z, 4.1f);
        }
    }
    EffectCatalog catalog(EffectsText(R"({"style":"flame","nozzleCount":2,"nozzleGap":0.3})"));
    CatalogEffects effects = catalog.Effects();
    Vehicle vehicle;
    vehicle.Orientation = Quaternion::CreateFromYawPitchRoll(MathHelper::PiOver2, 0.0f, 0.0f);
    const Vector3 socket = effects.NitroSocket(vehicle, catalog.Data());
    // A quarter turn left puts local X on world -Z and local +Z on world +X.
    EXPECT_NEAR(socket.X, 2.1f, 1e-5f);
    EXPECT_NEAR(socket.Z, 0.15f, 1e-5f);
}

TEST(ClearTest, KeepsThePeakAndCountersAndStartsEmissionsAfresh)
{
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered({BurstLayer(0, 200), BurstLayer(1, 200)})));
    CatalogEffects effects = catalog.Effects();
    // The two layers ask for 400 and fill all 240 slots, which leaves none for the boost that
    // follows.
    effects.Elimination(Vector3::Zero);
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 0.1f);
    EXPECT_TRUE(effects.BudgetLimited());
    EXPECT_EQ(effects.Boosts(), 0) << "a classic boost that finds the pool full does not count";
    effects.Clear();
    EXPECT_EQ(effects.Count(), 0);
    EXPECT_EQ(effects.Peak(), 240);
    EXPECT_EQ(effects.Requested(), 0);
    EXPECT_FALSE(effects.BudgetLimited());
    // Leaves 40 free slots, shared as 20 and 20. The burst's own 200 do not enter Requested, which
    // reports the explosion's 400.
    effects.Burst(Vector3::Zero, Color::White, 200, 1.0f);
    effects.Elimination(Vector3::Zero);
    EXPECT_EQ(effects.Requested(), 400);
    EXPECT_EQ(effects.Granted(), 40);
    EXPECT_EQ(LayerCounts(effects, 2), (std::vector<int>{20, 20}));
    // One explosion before Clear and one after it: the total is kept, while the request figures
    // start again.
    EXPECT_EQ(effects.Eliminations(), 2);
}

TEST(ClassicEmittersTest, SetTheirFixedFields)
{
    EffectCatalog catalog;
    CatalogEffects effects = catalog.Effects(9);
    effects.Boost(Vector3(0.0f, 1.0f, 0.0f), Quaternion::Identity, 2.0f, 0.016f);
    effects.Smoke(Vector3::Zero, true, 0.016f);
    effects.Dust(Vector3::Zero, Vector3(10.0f, 0.0f, 0.0f), 1.0f, Color(1, 2, 3));
    // Each call adds one particle, so indices 0, 1 and 2 below are the flame, the smoke and the
    // dust.
    ASSERT_EQ(effects.Count(), 3);
    const EffectParticle& flame = effects.Particles()[0];
    EXPECT_EQ(flame.Shape, EffectParticle::Flame);
    EXPECT_TRUE(flame.Additive);
    EXPECT_FLOAT_EQ(flame.Size, 0.12f);
    EXPECT_GT(flame.Velocity.Z, 0.0f) << "out of the back of the car";
    // The flame's colour is picked at random from the design's three, so the test accepts any of
    // them instead of depending on the seed.
    const Color flames[] = {Color(255, 138, 42), Color(255, 208, 74), Color(255, 255, 255)};
    EXPECT_NE(std::find(std::begin(flames), std::end(flames), flame.CurrentColor), std::end(flames));
    EXPECT_EQ(effects.Particles()[1].CurrentColor, Color(255, 101, 124)) << "homing smoke";
    const EffectParticle& dust = effects.Particles()[2];
    EXPECT_FLOAT_EQ(dust.Position.Y, 0.13f);
    EXPECT_LT(dust.Velocity.X, 0.0f) << "dust trails against the car's motion";
    EXPECT_FLOAT_EQ(dust.Alpha, 0.44f);
    EXPECT_EQ(effects.Boosts(), 1);
}

TEST(ClassicEmittersTest, ABadClassicColourFailsTheEmissionAndKeepsThePool)
{
    // The design has a main colour but no accent. Even sparks take the accent, so spark 0 throws
    // before anything is added.
    EffectCatalog catalog(EffectsText(ClassicNitro, R"({"style":"plasma","color":"#ff0000"})"));
    CatalogEffects effects = catalog.Effects();
    effects.Burst(Vector3::Zero, Color::White, 3, 1.0f);
    EXPECT_THROW(effects.Elimination(Vector3::Zero), InvalidDataError);
    EXPECT_EQ(effects.Count(), 3) << "the first spark reads the missing accent";
}

TEST(LayerEmissionTest, AppliesTheLayerFieldsAndCurves)
{
    const std::string layer =
        R"({"shape":2,"count":1,"variation":0,"size":0.5,"endSize":0.1,"life":1,"opacity":0.8,"additive":0,)"
        R"("red":1,"green":0,"blue":0,"endRed":0,"endGreen":0,"endBlue":1,"drag":0,"speed":0,"x":1})";
    EffectCatalog catalog(EffectsText(ClassicNitro, Layered({layer})));
    CatalogEffects effects = catalog.Effects();
    effects.Elimination(Vector3(0.0f, 2.0f, 0.0f));
    ASSERT_EQ(effects.Count(), 1);
    const EffectParticle& p = effects.Particles()[0];
    // The layer's x of 1 is added to the explosion's origin, and speed 0 keeps the particle there.
    EXPECT_EQ(p.Position, Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_FLOAT_EQ(p.Size, 0.035f);
    EXPECT_FLOAT_EQ(p.Scale, 1.0f);
    EXPECT_FALSE(p.Additive);
    EXPECT_EQ(p.StartColor, Color(255, 0, 0));
    effects.Step(0.5f);
    // Halfway through its life the size is the mean of 0.5 and 0.1, which is 0.3, and the scale is
    // twice the size, as with the 1.0 at the start.
    EXPECT_FLOAT_EQ(p.Scale, 2.0f * 0.3f);
    EXPECT_FLOAT_EQ(p.Alpha, 0.4f);
    // Halfway between 255 and 0 is 127.5, which is truncated to 127 in both channels.
    EXPECT_EQ(p.CurrentColor, Color(127, 0, 127));
}

} // namespace
} // namespace kitmoor::testing

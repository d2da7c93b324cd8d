/*
 * Checks the equipment preview as a small simulation: Toggle starts or pauses it, Step moves its
 * clock, and speed, wheel angle, body motion and particles are read back afterwards. No test waits
 * for real time; they feed Step with chosen frame times. Nitro and explosion play from
 * construction, while wheel, projectile and engine need a Toggle first, and cannon and tombstone
 * stay still even then. Some tests replace an effect's design before building the preview, to get
 * particle lives and rates with known results.
 */
#include "editor/checks/EquipmentTests.h"
#include "tests/editor_audition/AuditionFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace kitmoor::testing {
namespace {

using Audition = EquipmentAudition;

// About 0.0167 s, under the 0.05 s cap on a single step, so n steps of it really cover n / 60
// seconds.
constexpr float Frame = 1.0f / 60.0f;

// Adds no tolerance: a resting body has to be the identity itself, not something close to it.
bool IsIdentity(const Matrix& m) { return m == Matrix::Identity; }

// Takes many short steps because one long step would be cut to 0.05 s: 600 steps of Frame cover 10
// s, while a single Step(10) would cover 0.05 s.
void Advance(EquipmentAudition& audition, int steps, float dt = Frame)
{
    for (int i = 0; i < steps; ++i) audition.Step(dt);
}

TEST_F(AuditionTest, PropertiesFollowTheKindOfPiece)
{
    // The playing column is the state straight after construction, before any Toggle. A null sound
    // means that SoundKey is empty.
    struct Row {
        int slot;
        bool animated, showCar, playing;
        const char* sound;
    };
    const std::vector<Row> rows = {
        {Audition::Wheel, true, true, false, nullptr},       {Audition::Cannon, false, true, false, nullptr},
        {Audition::Tombstone, false, false, false, nullptr}, {Audition::Projectile, true, false, false, "travel"},
        {Audition::Nitro, true, true, true, "nitro"},        {Audition::Explosion, true, false, true, "explosion"},
        {Audition::Engine, true, true, false, "engine"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slot);
        // Here Audition(...) is the fixture's method, found first as a class member, while
        // Audition::Wheel names the alias, because lookup before :: ignores functions.
        const EquipmentAudition audition = Audition(row.slot);
        EXPECT_EQ(audition.Animated(), row.animated);
        EXPECT_EQ(audition.ShowCar(), row.showCar);
        EXPECT_EQ(audition.Playing(), row.playing);
        EXPECT_EQ(audition.SoundKey().has_value(), row.sound != nullptr);
        if (row.sound) {
            EXPECT_EQ(*audition.SoundKey(), row.sound);
        }
    }
}

TEST_F(AuditionTest, FrameTimesAreCappedAndBadOnesIgnored)
{
    struct Row {
        float dt;
        float advance;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Row> rows = {{0.5f, 0.05f}, {0.02f, 0.02f}, {0.0f, 0.0f}, {-1.0f, 0.0f},
                                   {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {inf, 0.0f}, {-inf, 0.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dt);
        // Nitro is used because it already plays: a time that stays at 0 then comes from the
        // rejected frame time and not from a pause.
        EquipmentAudition audition = Audition(Audition::Nitro);
        audition.Step(row.dt);
        EXPECT_FLOAT_EQ(audition.Time(), row.advance);
        if (row.advance == 0.0f) {
            EXPECT_EQ(audition.Speed(), 0.0f);
            EXPECT_EQ(audition.WheelAngle(), 0.0f);
        }
    }
}

TEST_F(AuditionTest, NitroSpeedEasesTowardEighteenAndPauseStopsIt)
{
    EquipmentAudition audition = Audition(Audition::Nitro);
    // 1 / 1.8 s: one time constant of the easing.
    Advance(audition, 100, 1.0f / 180.0f);
    EXPECT_NEAR(audition.Time(), 0.5556f, 1e-3f);
    // One time constant leaves 1 / e of the gap, so the speed is about 11.378. The tolerance also
    // fixes the kind of easing: adding 1 % of the remaining gap on each of the 100 steps would end
    // about 0.03 higher and fail.
    EXPECT_NEAR(audition.Speed(), 18.0f * (1.0f - std::exp(-1.0f)), 1e-3f);
    EXPECT_GT(audition.WheelAngle(), 0.0f);
    EXPECT_LT(audition.WheelAngle(), 6.2832f);

    // Pausing drops the speed to 0 at once instead of easing it out, but keeps the clock where it
    // was. Later steps must not move that clock, and the body returns to rest.
    audition.Toggle();
    EXPECT_FALSE(audition.Playing());
    EXPECT_EQ(audition.Speed(), 0.0f);
    const float time = audition.Time();
    Advance(audition, 10);
    EXPECT_EQ(audition.Time(), time);
    EXPECT_TRUE(IsIdentity(audition.BodyMotion()));
}

TEST_F(AuditionTest, WheelAndEngineDriveAtTwelve)
{
    for (const int slot : {Audition::Wheel, Audition::Engine}) {
        EquipmentAudition audition = Audition(slot);
        audition.Toggle();
        // 10 s of driving, long enough for the easing to come within 0.01 of its target.
        Advance(audition, 600);
        EXPECT_NEAR(audition.Speed(), 12.0f, 0.01f);
    }
}

TEST_F(AuditionTest, OnlyDrivingPiecesMoveTheBody)
{
    // Walks the slots by number, so it relies on Wheel being the lowest and Engine the highest.
    // Cannon and tombstone pass through the same steps and have to stay at rest after the Toggle.
    for (int slot = Audition::Wheel; slot <= Audition::Engine; ++slot) {
        SCOPED_TRACE(slot);
        EquipmentAudition audition = Audition(slot);
        // A paused piece rests, whatever its kind.
        if (!audition.Playing()) {
            EXPECT_TRUE(IsIdentity(audition.BodyMotion()));
            audition.Toggle();
        }
        Advance(audition, 90);
        const bool drives = slot == Audition::Wheel || slot == Audition::Nitro || slot == Audition::Engine;
        EXPECT_EQ(!IsIdentity(audition.BodyMotion()), drives);
        EXPECT_EQ(audition.WheelAngle() != 0.0f, drives);
    }
}

TEST_F(AuditionTest, BodyShakesAroundTheColliderCentre)
{
    EquipmentAudition audition = Audition(Audition::Engine);
    audition.Toggle();
    Advance(audition, 120);
    const Matrix motion = audition.BodyMotion();
    // The centre only lifts: the tilts turn about it.
    const Vector3 centre = Vector3::Transform(data.ColliderOffset, motion);
    EXPECT_NEAR(centre.X, data.ColliderOffset.X, 1e-5f);
    EXPECT_NEAR(centre.Z, data.ColliderOffset.Z, 1e-5f);
    EXPECT_LE(std::abs(centre.Y - data.ColliderOffset.Y), data.WheelRadius * 0.015f * 1.35f + 1e-6f);
}

TEST_F(AuditionTest, CannonAndTombstoneNeverPlay)
{
    for (const int slot : {Audition::Cannon, Audition::Tombstone}) {
        // Toggle has to be harmless on a piece with nothing to animate: it doesn't start, and 30
        // further steps add neither time nor particles.
        EquipmentAudition audition = Audition(slot);
        audition.Toggle();
        EXPECT_FALSE(audition.Playing());
        Advance(audition, 30);
        EXPECT_EQ(audition.Time(), 0.0f);
        EXPECT_EQ(audition.Effects().Count(), 0);
    }
}

TEST_F(AuditionTest, ExplosionRefiresWhenItsParticlesAreGone)
{
    EquipmentAudition audition = Audition(Audition::Explosion);
    // The first explosion is fired by the constructor, so the count is 1 before any step.
    EXPECT_EQ(audition.Effects().Eliminations(), 1);
    float fired = 0.0f;
    int steps = 0;
    while (audition.Effects().Eliminations() == 1 && steps++ < 600) {
        // Read before the step, because after a refire Count already includes the new explosion's
        // particles. The loop gives up after 600 steps, or 10 s, and the assertion below then
        // reports the missing refire.
        const bool alive = audition.Effects().Count() > 0;
        audition.Step(Frame);
        if (audition.Effects().Eliminations() == 2) {
            fired = audition.Time();
            // Fired on the step its last particle died.
            EXPECT_TRUE(alive);
        }
    }
    ASSERT_EQ(audition.Effects().Eliminations(), 2);
    EXPECT_GT(fired, 0.6f);
}

TEST_F(AuditionTest, ShortExplosionWaitsSixTenthsOfASecond)
{
    // Particles that live 0.1 s are gone after about 6 frames, so what holds back the next
    // explosion is the minimum wait. 0.6 s is 36 frames, and the accepted 36 to 38 leaves room for
    // rounding in the summed time.
    Design("explosion", R"({"style":"layers","nativeLayers":[{"shape":1,"count":4,"life":0.1,"size":0.1,"opacity":1}]})");
    EquipmentAudition audition = Audition(Audition::Explosion);
    int steps = 0;
    while (audition.Effects().Eliminations() == 1 && steps < 600) {
        audition.Step(Frame);
        ++steps;
    }
    // 0.6 s after the explosion, not after its last particle.
    EXPECT_NEAR(steps, 37, 1);
    EXPECT_EQ(audition.Effects().Eliminations(), 2);
}

TEST_F(AuditionTest, RestartedExplosionFiresAnew)
{
    EquipmentAudition audition = Audition(Audition::Explosion);
    // Five frames are about 0.08 s, well before the 0.6 s wait is over, so the second explosion
    // can only come from the restart.
    Advance(audition, 5);
    audition.Toggle();
    EXPECT_FALSE(audition.Playing());
    audition.Toggle();
    EXPECT_TRUE(audition.Playing());
    EXPECT_EQ(audition.Effects().Eliminations(), 2);
}

// How many of ten steps of 0.01 s added particles to a projectile's trail.
int GrowingSteps(EquipmentAudition& audition)
{
    audition.Toggle();
    int growing = 0;
    for (int i = 0; i < 10; ++i) {
        const int before = audition.Effects().Count();
        audition.Step(0.01f);
        // Compares net counts: a step in which as many particles die as are born is not counted,
        // so the trail's particles should outlive the 0.1 s measured.
        if (audition.Effects().Count() > before) ++growing;
    }
    return growing;
}

TEST_F(AuditionTest, ClassicSmokePuffsEveryFiftiethOfASecond)
{
    Design("projectile", R"({"accent":"#9ad8ff"})");
    EquipmentAudition audition = Audition(Audition::Projectile);
    EXPECT_EQ(GrowingSteps(audition), 2);
}

TEST_F(AuditionTest, LayeredSmokeEmitsEveryStep)
{
    // 600 particles a second make 6 in each 0.01 s step, and with a life of 2 s none should die
    // during the test, so the count grows on all ten steps.
    Design("projectile", R"({"accent":"#9ad8ff","nativeLayers":[{"shape":1,"rate":600,"life":2,"size":0.05,"opacity":1}]})");
    EquipmentAudition audition = Audition(Audition::Projectile);
    EXPECT_EQ(GrowingSteps(audition), 10);
}

TEST_F(AuditionTest, ProjectileTrailDriftsBackward)
{
    EquipmentAudition audition = Audition(Audition::Projectile);
    audition.Toggle();
    Advance(audition, 60);
    // Backward is positive Z. Starting at -1 makes an empty trail fail the check below.
    float far = -1.0f;
    for (int i = 0; i < audition.Effects().Count(); ++i)
        far = std::max(far, audition.Effects().Particles()[static_cast<std::size_t>(i)].Position.Z);
    EXPECT_GT(far, 0.1f);
    // Spin is tied to the preview clock at 8 per second, so these 60 steps bring it to about 8.
    EXPECT_FLOAT_EQ(audition.Spin(), audition.Time() * 8.0f);
}

TEST_F(AuditionTest, NitroTrailFollowsTheDrivingSpeed)
{
    EquipmentAudition audition = Audition(Audition::Nitro);
    Advance(audition, 30);
    // Runs the editor's own nitro check on a preview 0.5 s old. The callback uses EXPECT, so a
    // failed condition is reported with its label and the later ones still run.
    EquipmentTests::CheckNitro(audition, data,
                               [](bool condition, std::string_view label) { EXPECT_TRUE(condition) << label; });
}

TEST_F(AuditionTest, OnlyProjectilesAndExplosionsGrowTheFraming)
{
    const BoundingBox car(Vector3::Zero, data.ColliderSize);
    // These pieces must return the box unchanged, although nitro has particles too.
    for (const int slot : {Audition::Wheel, Audition::Cannon, Audition::Tombstone, Audition::Nitro, Audition::Engine})
        EXPECT_EQ(Audition(slot).FitEffects(car), car) << slot;

    // A cube of side 0.1, small enough that the sizes checked below must come from the effects.
    // The projectile is not toggled, so fitting has to work on a paused preview as well.
    const BoundingBox small(Vector3(-0.05f), Vector3(0.05f));
    const BoundingBox trail = Audition(Audition::Projectile).FitEffects(small);
    EXPECT_GT(trail.Max.Z, 1.0f);
    EXPECT_LE(trail.Min.X, small.Min.X);
    const BoundingBox blast = Audition(Audition::Explosion).FitEffects(small);
    EXPECT_GT(blast.Max.Y - blast.Min.Y, 0.5f);
}

// FitEffects has to find the extent of a trail without touching the live preview: no start, no
// clock time and no particles left behind.
TEST_F(AuditionTest, FittingLeavesThePreviewUntouched)
{
    EquipmentAudition audition = Audition(Audition::Projectile);
    audition.FitEffects(BoundingBox());
    EXPECT_FALSE(audition.Playing());
    EXPECT_EQ(audition.Time(), 0.0f);
    EXPECT_EQ(audition.Effects().Count(), 0);
}

} // namespace
} // namespace kitmoor::testing

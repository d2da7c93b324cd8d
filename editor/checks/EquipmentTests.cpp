/*
 * Drives the animated equipment previews without a window and throws at the first expectation that
 * does not hold. The shipped car is tried first, once per slot, with a fresh audition that is
 * started, stepped at 60 frames per second, checked and then paused. After that, particle articles
 * are created and saved in a suite folder, and previewed through a catalog opened on that same
 * folder. Both passes hand nitro to the same wake check, which overwrites a live particle, so it
 * runs after the checks that count particles.
 */
#include "editor/checks/EquipmentTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EquipmentAudition.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kitmoor {

namespace {

constexpr SuiteCheck<InvalidDataError> Checked{""};
constexpr float Frame = 1.0f / 60.0f;
constexpr int Budget = CatalogEffects::Capacity;

constexpr std::string_view PassLine =
    "EQUIPMENT_TEST_PASS: seven subjects, bounded body vibration, native/legacy moving nitro wake, fixed car "
    "framing, manual/automatic playback and stop.";

// A plain function rather than the constant itself, so it can also be handed to CheckNitro as its
// check callback.
void Local(bool condition, std::string_view label) { Checked(condition, label); }

void Steps(EquipmentAudition& audition, int count)
{
    for (int i = 0; i < count; ++i) audition.Step(Frame);
}

bool AnyLive(const CatalogEffects& effects, bool (*test)(const EffectParticle&))
{
    // The search ends at Count(): entries of the particle storage beyond it are not live and must
    // not influence the answer.
    const auto begin = effects.Particles().begin();
    return std::any_of(begin, begin + effects.Count(), test);
}

// Positive Z is behind the car, the direction in which CheckNitro expects driving speed to carry a
// particle.
bool Trailing(const EffectParticle& particle) { return particle.Position.Z > 0.1f; }

bool PlaysAtOnce(int slot) { return slot == EquipmentAudition::Nitro || slot == EquipmentAudition::Explosion; }

// The slots whose preview must turn the wheels and shake the body. The cannon shows the car too
// but has to stay still, so Subject adds it separately for the visibility check.
bool Drives(int slot)
{
    return slot == EquipmentAudition::Wheel || slot == EquipmentAudition::Nitro || slot == EquipmentAudition::Engine;
}

void Subject(int slot, const CatalogData& data)
{
    EquipmentAudition audition(slot, data, Vector3::Zero);
    Local(audition.Playing() == PlaysAtOnce(slot), "Wrong initial playback");
    Local(audition.ShowCar() == (Drives(slot) || slot == EquipmentAudition::Cannon), "Wrong preview subject");
    // Playback is switched on just where it is off; nitro and explosion already play at this point
    // and are left running.
    if (audition.Animated() && !audition.Playing()) audition.Toggle();
    // 180 frames are three seconds, the time in which wheels, body and emitters must show their
    // effect.
    Steps(audition, 180);

    Local((audition.WheelAngle() != 0.0f) == Drives(slot), "Wheel playback isolation");
    const Matrix motion = audition.BodyMotion();
    Local((motion != Matrix::Identity) == Drives(slot), "Suspension playback isolation");
    // The allowed shake grows with the car: a collider diagonal of 2 units lets each sampled point
    // move less than 0.024.
    const float limit = 0.012f * data.ColliderSize.Length();
    for (const Vector3 point : {Vector3::Zero, data.ColliderOffset, data.ColliderSize})
        Local(Vector3::Distance(Vector3::Transform(point, motion), point) < limit, "Excessive body vibration");

    const CatalogEffects& effects = audition.Effects();
    if (slot == EquipmentAudition::Projectile || slot == EquipmentAudition::Nitro)
        Local(effects.Count() > 0, "Missing equipped effect");
    if (slot == EquipmentAudition::Projectile)
        Local(AnyLive(effects, Trailing), "Projectile wake does not trail behind");
    if (slot == EquipmentAudition::Explosion) Local(effects.Eliminations() > 1, "Explosion does not loop");
    if (slot == EquipmentAudition::Nitro) EquipmentTests::CheckNitro(audition, data, Local);

    audition.Pause();
    // These are copies taken after the pause, while effects still refers to the running system.
    // The comparison below is therefore between the frozen values and the state after 20 more
    // steps, and it can be exact because nothing may change.
    const float time = audition.Time();
    const float angle = audition.WheelAngle();
    const int live = effects.Count();
    Steps(audition, 20);
    Local(audition.Time() == time && audition.WheelAngle() == angle && effects.Count() == live &&
              audition.Speed() == 0.0f,
          "Stopped preview advances");
    Local(audition.BodyMotion() == Matrix::Identity, "Stopped body keeps vibrating");
}

void NativeSubject(const SuiteFolder& folder, ArticleWorkspace& workspace, std::string_view kind, int slot)
{
    workspace.Create(kind);
    workspace.Save(workspace.Compile(true), ParticleModelTests::Png());
    // Read after Save, because the id is dereferenced without a test and the catalog below has to
    // find the article under it.
    const std::string id = *workspace.Current()->Id;
    const GarageCatalog catalog(std::nullopt, folder.Path());
    const CatalogData data = catalog.Compose(catalog.Default().With(slot, id));

    EquipmentAudition audition(slot, data, Vector3::Zero);
    if (!audition.Playing()) audition.Toggle();
    int peak = 0;
    // 600 frames are ten seconds. The highest count over the whole run is kept, so a burst that
    // overfills and dies away again is still noticed.
    for (int i = 0; i < 600; ++i) {
        audition.Step(Frame);
        peak = std::max(peak, audition.Effects().Count());
    }
    Local(peak > 0 && peak <= Budget, "Native emitters missing or exceeding particle budget");
    if (slot == EquipmentAudition::Nitro) EquipmentTests::CheckNitro(audition, data, Local);
    if (slot == EquipmentAudition::Explosion)
        Local(audition.Effects().Eliminations() > 2, "Native explosion stopped looping");
}

} // namespace

void EquipmentTests::CheckNitro(EquipmentAudition& audition, const CatalogData& data, const Check& check)
{
    // A particle with known values replaces the first one, so its movement can be predicted. Its
    // ten seconds of life easily outlast the single 0.02 s step.
    EffectParticle& still = audition.Effects().Particles()[0];
    still = EffectParticle{};
    still.Life = still.MaxLife = 10.0f;
    still.Size = 0.1f;
    still.Scale = 1.0f;
    still.Alpha = 1.0f;
    still.Position = {1.0f, 2.0f, 3.0f};
    audition.Step(0.02f);
    const float z = audition.Effects().Particles()[0].Position.Z;
    // The expected drift is speed times time: at a speed of 10, Z goes from 3 to 3.2.
    check(std::abs(z - (3.0f + audition.Speed() * 0.02f)) <= 0.00001f, "Nitro wake does not follow driving speed");
    const BoundingBox car(Vector3::Zero, data.ColliderSize);
    check(audition.FitEffects(car) == car, "Nitro particles change car framing");
}

int EquipmentTests::Run()
{
    const CatalogData shipped;
    // Walks the slots by number, so a slot numbered outside Wheel to Engine gets no run.
    for (int slot = EquipmentAudition::Wheel; slot <= EquipmentAudition::Engine; ++slot) Subject(slot, shipped);

    const SuiteFolder folder("vokra-equipment-effects-");
    ArticleWorkspace workspace(folder.Path());
    NativeSubject(folder, workspace, "projectile", EquipmentAudition::Projectile);
    NativeSubject(folder, workspace, "nitro", EquipmentAudition::Nitro);
    NativeSubject(folder, workspace, "explosion", EquipmentAudition::Explosion);

    SuiteRun::Pass(PassLine);
    return 0;
}

} // namespace kitmoor

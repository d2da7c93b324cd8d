/*
 * Runs the looping preview of one equipment piece: a clock, an eased driving speed, a wheel angle
 * and a set of particles, which Step advances together while playing_ is set. BodyMotion and Spin
 * are computed from that state, so they match the last step taken. Explosions and nitro play from
 * construction, and the other animated pieces wait for Toggle or Resume. FitEffects plays a
 * second, private run to measure how far the particles spread, leaving the live one untouched.
 */
#include "editor/vehicle/EquipmentAudition.h"

#include "framework/math/MathHelper.h"
#include "framework/math/Quaternion.h"
#include "network/WireProtocol.h"
#include "shared/render/EffectDesign.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kitmoor {

namespace {

// FitSteps of these make FitEffects cover 480 / 60 = 8 seconds; the step is below MaxStep, so Step
// takes it whole.
constexpr float FitStep = 1.0f / 60.0f;
constexpr float VisibleOpacity = 0.06f;
constexpr float MinReach = 0.02f;
constexpr float MinWheelRadius = 0.02f;

void MoveLive(CatalogEffects& effects, float dz)
{
    auto& particles = effects.Particles();
    for (int i = 0; i < effects.Count(); ++i) particles[static_cast<std::size_t>(i)].Position.Z += dz;
}

} // namespace

EquipmentAudition::EquipmentAudition(int slot, const CatalogData& data, Vector3 origin)
    : EquipmentAudition(slot, std::make_shared<const CatalogData>(data), EffectDesign(data), origin)
{
}

EquipmentAudition::EquipmentAudition(int slot, std::shared_ptr<const CatalogData> data, const EffectDesign& design,
                                     Vector3 origin)
    : data_(std::move(data)), effects_(design, Seed), slot_(slot), playing_(slot == Nitro || slot == Explosion),
      origin_(origin), layeredSmoke_(design.Projectile() && design.Projectile()->Get("nativeLayers") != nullptr)
{
    data_->Apply(vehicle_);
    if (slot_ == Explosion) effects_.Elimination(Vector3::Zero);
}

float EquipmentAudition::Reach(const EffectParticle& p, float floor)
{
    float reach = p.Size * p.Scale;
    // A ring's scale is its diameter; a tube ring reaches out by its tube as well.
    if (p.Shape == EffectParticle::Ring) reach = p.Scale * 0.5f;
    else if (p.Shape == EffectParticle::TubeRing) reach = p.Size + p.Thickness;
    return std::max(reach, floor);
}

bool EquipmentAudition::Animated() const { return slot_ != Cannon && slot_ != Tombstone; }

bool EquipmentAudition::ShowCar() const { return slot_ == Wheel || slot_ == Cannon || slot_ == Nitro || slot_ == Engine; }

std::optional<std::string_view> EquipmentAudition::SoundKey() const
{
    switch (slot_) {
    case Projectile: return "travel";
    case Nitro: return "nitro";
    case Explosion: return "explosion";
    case Engine: return "engine";
    default: return std::nullopt;
    }
}

// The shaking grows with the speed: ramp reaches 1 at 12, so nitro's 18 shakes no harder. The body
// turns about ColliderOffset, which is why that is subtracted first and added back last, together
// with the lift. At full ramp the lift stays within 1.35 * 0.015, about 2 %, of the wheel radius.
Matrix EquipmentAudition::BodyMotion() const
{
    if (!playing_ || !Drives()) return Matrix::Identity;
    const float ramp = MathHelper::Clamp(speed_ / DriveSpeed, 0.0f, 1.0f);
    const float t = time_;
    const float r = data_->WheelRadius;
    const Vector3 c = data_->ColliderOffset;
    const float lift = (std::sin(39.0f * t) + 0.35f * std::sin(57.0f * t)) * r * 0.015f * ramp;
    const float pitch = std::sin(31.0f * t) * 0.002f * ramp;
    const float roll = std::sin(43.0f * t + 0.7f) * 0.003f * ramp;
    return Matrix::CreateTranslation(-c) * Matrix::CreateRotationX(pitch) * Matrix::CreateRotationZ(roll) *
           Matrix::CreateTranslation(c + Vector3(0.0f, lift, 0.0f));
}

float EquipmentAudition::Spin() const
{
    return time_ * static_cast<float>(WireProtocol::N(effects_.Design().Projectile(), "spin", 8.0));
}

void EquipmentAudition::Toggle()
{
    if (!Animated()) return;
    if (playing_) return Pause();
    playing_ = true;
    if (slot_ == Explosion) {
        effects_.Clear();
        FireExplosion();
    }
}

// Time and wheel angle are kept but the speed drops to zero at once, so a resumed drive
// accelerates from rest.
void EquipmentAudition::Pause()
{
    playing_ = false;
    speed_ = 0.0f;
}

void EquipmentAudition::FireExplosion()
{
    effects_.Elimination(Vector3::Zero);
    explosionTimer_ = 0.0f;
}

void EquipmentAudition::Step(float dt)
{
    if (!playing_ || !std::isfinite(dt) || dt <= 0.0f) return;
    dt = std::min(dt, MaxStep);
    time_ += dt;

    if (Drives()) {
        const float target = slot_ == Nitro ? NitroSpeed : DriveSpeed;
        // The exponential makes the easing independent of the frame rate: from rest, one second
        // reaches 1 - exp(-1.8), about 83 % of the target, or 10 of 12.
        speed_ += (target - speed_) * (1.0f - std::exp(-SpeedEasing * dt));
        wheelAngle_ = std::fmod(wheelAngle_ + speed_ * dt / std::max(data_->WheelRadius, MinWheelRadius),
                                MathHelper::TwoPi);
    }

    // Existing particles are stepped before new ones are emitted below, so a new particle is first
    // seen where it was emitted.
    effects_.Step(dt);

    switch (slot_) {
    case Nitro: {
        // The trail streams back as if the car drove on.
        MoveLive(effects_, speed_ * dt);
        const Matrix motion = BodyMotion();
        const Vector3 nozzle = Vector3::Transform(effects_.NitroSocket(vehicle_, *data_), motion);
        effects_.Boost(nozzle, Quaternion::CreateFromRotationMatrix(motion), effects_.Design().VisualScale(), dt);
        break;
    }
    case Projectile:
        MoveLive(effects_, ProjectileDrift * dt);
        smokeTimer_ -= dt;
        if (layeredSmoke_) {
            effects_.Smoke(origin_, false, dt);
        } else if (smokeTimer_ <= 0.0f) {
            // With steps of 0.02 s the timer runs 0.05, 0.03, 0.01, -0.01, so a puff leaves on
            // every third step.
            effects_.Smoke(origin_, false, SmokeInterval);
            smokeTimer_ = SmokeInterval;
        }
        break;
    case Explosion:
        explosionTimer_ += dt;
        // The timer counts from the firing, not from the last particle, so 0.6 s is the least time
        // between bursts and a longer burst refires once it is empty.
        if (effects_.Count() == 0 && explosionTimer_ > ExplosionPause) FireExplosion();
        break;
    default: break;
    }
}

BoundingBox EquipmentAudition::FitEffects(const BoundingBox& box) const
{
    if (slot_ != Projectile && slot_ != Explosion) return box;
    EquipmentAudition run(slot_, data_, effects_.Design(), origin_);
    // An explosion already plays from construction, and toggling it here would pause it; only a
    // projectile needs starting.
    if (!run.Playing()) run.Toggle();
    BoundingBox grown = box;
    for (int step = 0; step < FitSteps; ++step) {
        run.Step(FitStep);
        const auto& particles = run.effects_.Particles();
        for (int i = 0; i < run.effects_.Count(); ++i) {
            const EffectParticle& p = particles[static_cast<std::size_t>(i)];
            if (p.Alpha < VisibleOpacity) continue;
            const Vector3 half(Reach(p, MinReach));
            grown = BoundingBox::CreateMerged(grown, BoundingBox(p.Position - half, p.Position + half));
        }
    }
    return grown;
}

} // namespace kitmoor

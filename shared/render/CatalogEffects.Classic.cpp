/*
 * Emits the built-in looks that apply when a design brings no layer list of its own: the nitro
 * flame, the explosion and the projectile smoke. Nitro settings are read once into classicNitro_,
 * while the explosion and smoke settings are read from the design at each emission. Random draws
 * go into named locals first, because the order of draws decides the stream and C++ leaves the
 * order of constructor arguments open. Each emitter then takes pool slots through Add, which does
 * no bounds check, and raises peak_.
 */
#include "shared/render/CatalogEffects.h"

#include "core/Vehicle.h"
#include "framework/math/MathHelper.h"
#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/online/OnlinePowerups.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kitmoor {
namespace {

float Number(const JsonNode* design, std::string_view name, double fallback)
{
    return static_cast<float>(WireProtocol::N(design, name, fallback));
}

// The nearest whole number, halves to even, at least 1.
int Whole(double value)
{
    const double rounded = std::nearbyint(value);
    // The negated test also sends NaN to 1, which a plain "less than" would let through to the
    // cast.
    if (!(rounded >= 1.0)) return 1;
    return rounded >= 2147483647.0 ? 2147483647 : static_cast<int>(rounded);
}

constexpr std::array<std::string_view, 3> FlameColors = {"color", "accent", "spark"};

} // namespace

ClassicNitroValues CatalogEffects::ReadClassicNitro(const JsonNode* nitro)
{
    // Every field is wrapped separately, so one that cannot be read does no harm here and fails
    // only when an emission asks for that field.
    ClassicNitroValues values;
    // Whole keeps the count at 1 or more, which NitroSocket relies on when it takes a remainder by
    // it.
    values.NozzleCount = DesignValue<int>([nitro] { return Whole(WireProtocol::N(nitro, "nozzleCount", 1.0)); });
    values.NozzleGap =
        DesignValue<float>([nitro] { return static_cast<float>(WireProtocol::N(nitro, "nozzleGap", 0.0)); });
    for (std::size_t i = 0; i < FlameColors.size(); ++i)
        values.Colors[i] = DesignValue<Color>([nitro, i] { return EffectDesign::ColorOf(nitro, FlameColors[i]); });
    values.Spread = DesignValue<float>([nitro] { return Number(nitro, "spread", 0.34); });
    values.Speed = DesignValue<float>([nitro] { return Number(nitro, "speed", 3.0); });
    values.TrailLength = DesignValue<float>([nitro] { return Number(nitro, "trailLength", 1.55); });
    values.ParticleSize = DesignValue<float>([nitro] { return Number(nitro, "particleSize", 0.06); });
    return values;
}

Vector3 CatalogEffects::NitroSocket(const Vehicle& vehicle, const CatalogData& data)
{
    const int n = classicNitro_.NozzleCount.Get();
    // Successive calls walk through the nozzles in turn. The counter is saved in snapshots and
    // reset by Clear, so a restored run goes on with the same nozzle.
    const std::int64_t k = nozzleCounter_++;
    const float gap = classicNitro_.NozzleGap.Get();
    // Centres the row on the nitro point: three nozzles give slots -1, 0 and 1, two give -0.5 and
    // 0.5.
    const float slot = static_cast<float>(k % n) - static_cast<float>(n - 1) / 2.0f;
    const Vector3 local = data.NitroPoint + Vector3::UnitX * slot * gap * design_.VisualScale();
    return vehicle.Position + Vector3::Transform(local, vehicle.Orientation);
}

void CatalogEffects::ClassicFlame(Vector3 position, Quaternion rotation, float scale)
{
    // The caller has to make sure the pool has room, as Boost does with Full.
    const ClassicNitroValues& nitro = classicNitro_;
    // R() can round up to exactly 1, which would pick past the last colour.
    const int pick = std::min(Color::Truncate(3.0f * R()), 2);
    const Color color = nitro.Colors[static_cast<std::size_t>(pick)].Get();
    const float s = nitro.Spread.Get() * scale;
    const float ox = (R() - 0.5f) * s * 0.18f;
    const float oy = (R() - 0.5f) * s * 0.18f;
    const float oz = (R() - 0.5f) * s * 0.06f;
    const float rx = R();
    const float ry = R();
    const float rz = R();
    // The random factor runs from 0.78 to 1.22 around the design's speed.
    const float speed = nitro.Speed.Get() * scale * (0.78f + 0.44f * R());
    // Life is the time needed to cover the trail: 1.55 at speed 3 and scale 1 gives about 0.52
    // seconds. The inner limit keeps a zero or negative speed from spoiling the division, and 0.08
    // is the shortest life.
    const float life = std::max(nitro.TrailLength.Get() * scale / std::max(0.1f * scale, speed), 0.08f);
    const float lx = (R() - 0.5f) * s * 0.75f;
    const float ly = (R() - 0.5f) * s * 0.6f;

    EffectParticle& p = Add();
    // All draws are already taken at this point, so the random stream ends up in the same place
    // whichever way this goes. The slot is still used up, which keeps the pool as full as it would
    // otherwise be.
    if (life <= doomed_) {
        // Gone before anything looks; a size that cannot be read still fails here.
        static_cast<void>(nitro.ParticleSize.Get());
        p.Life = p.MaxLife = life;
        peak_ = std::max(peak_, count_);
        return;
    }
    p.CurrentColor = color;
    p.Rotation = Vector3(rx, ry, rz) * MathHelper::Pi;
    p.Position = position + Vector3::Transform(Vector3(ox, oy, oz), rotation);
    // Along the car's local +Z: out of the back.
    p.Velocity = Vector3::Transform(Vector3(lx, ly, speed), rotation);
    p.Size = nitro.ParticleSize.Get() * scale;
    p.Scale = 1.0f;
    p.Alpha = 0.9f;
    p.Shape = EffectParticle::Flame;
    p.Additive = true;
    p.Life = p.MaxLife = life;
    peak_ = std::max(peak_, count_);
}

void CatalogEffects::ClassicPlasma(Vector3 position)
{
    // One explosion is a spray of sparks, then a flash, then a ring, all with the same centre and
    // duration. Each part checks the pool again, so a nearly full pool loses the ring and flash
    // first.
    const JsonNode* explosion = design_.Explosion();
    const float duration = Number(explosion, "duration", 0.95);
    const Vector3 centre = position + Vector3(0.0f, 0.32f, 0.0f);
    const bool plasma = WireProtocol::S(explosion, "style", "") == "plasma";
    const int sparks = Whole(WireProtocol::N(explosion, "particleCount", 30.0));
    for (int i = 0; i < sparks && !Full(); ++i) {
        const float scale = 0.55f + 0.7f * R();
        const float rx = R();
        const float ry = R();
        const float rz = R();
        const float a = MathHelper::TwoPi * R();
        // The elevation runs from -0.12 to 0.70 radians, so most sparks fly upwards and a few dip
        // slightly.
        const float e = 0.82f * R() - 0.12f;
        const float speed = Number(explosion, "power", 5.5) * (0.48f + 0.58f * R());
        const float sx = R() - 0.5f;
        const float sy = R() - 0.5f;
        const float sz = R() - 0.5f;
        const Color color = EffectDesign::ColorOf(explosion, i % 2 == 1 ? "color" : "accent");

        EffectParticle& p = Add();
        p.Position = centre;
        p.Rotation = Vector3(rx, ry, rz) * MathHelper::Pi;
        p.Spin = Vector3(sx, sy, sz) * 12.0f;
        // The direction has length 1 for any pair of angles, so speed is the real starting speed.
        p.Velocity = Vector3(std::cos(a) * std::cos(e), std::sin(e), std::sin(a) * std::cos(e)) * speed;
        p.CurrentColor = color;
        p.Life = p.MaxLife = duration;
        p.Gravity = Number(explosion, "gravity", 3.0);
        p.Size = Number(explosion, "particleSize", 0.11);
        p.Scale = scale;
        p.Alpha = 1.0f;
        p.Shape = EffectParticle::Sphere;
        p.Additive = true;
        // Only the "plasma" style lets its sparks swell as they age.
        p.Grows = plasma;
        peak_ = std::max(peak_, count_);
    }
    if (!Full()) {
        const float size = Number(explosion, "flashSize", 0.5);
        const Color color = EffectDesign::ColorOf(explosion, "accent");
        EffectParticle& p = Add();
        p.CurrentColor = color;
        p.Life = p.MaxLife = duration;
        p.Size = 1.0f;
        // The flash swells from size to 3.2 times size, but a fade rate of 3 makes it invisible
        // after a third of its life.
        p.Scale = p.StartScale = size;
        p.EndScale = 3.2f * size;
        p.Alpha = p.Opacity = 0.76f;
        p.FadeRate = 3.0f;
        p.Shape = EffectParticle::Sphere;
        p.Additive = true;
        p.Position = centre;
        peak_ = std::max(peak_, count_);
    }
    if (!Full()) {
        const Color color = EffectDesign::ColorOf(explosion, "color");
        EffectParticle& p = Add();
        p.CurrentColor = color;
        p.Life = p.MaxLife = duration;
        p.Size = Number(explosion, "shockwaveThickness", 0.05);
        p.Scale = p.StartScale = 0.08f;
        p.EndScale = 2.0f * Number(explosion, "shockwaveSize", 1.4);
        p.Alpha = p.Opacity = 0.72f;
        p.FadeRate = 1.0f;
        p.Shape = EffectParticle::Ring;
        p.Additive = true;
        // Easing makes the ring spread fast and then slow down: at half its life it has covered 75
        // percent of the way, so with the default size its scale is 0.08 + 0.75 * 2.72 = 2.12.
        p.EaseOut = true;
        p.Rotation = {MathHelper::PiOver2, 0.0f, 0.0f};
        p.Position = centre;
        peak_ = std::max(peak_, count_);
    }
}

void CatalogEffects::ClassicSmoke(Vector3 position, bool homing)
{
    const JsonNode* projectile = design_.Projectile();
    // Drawn even for homing smoke, which ignores the result, so both kinds use up the same number
    // of draws.
    const bool tinted = R() < 0.22f;
    const Color color = homing   ? OnlinePowerups::Color(4)
                        : tinted ? EffectDesign::ColorOf(projectile, "accent")
                                 : Color(119, 117, 130);
    const float size = 0.045f + 0.065f * R();
    const float ox = R() - 0.5f;
    const float oy = R() - 0.5f;
    const float oz = R() - 0.5f;
    const float life = 0.32f + 0.18f * R();
    const float vx = (R() - 0.5f) * 0.15f;
    const float vy = 0.08f + 0.12f * R();
    const float vz = (R() - 0.5f) * 0.15f;

    EffectParticle& p = Add();
    p.CurrentColor = color;
    p.Size = size;
    p.Life = p.MaxLife = life;
    p.Velocity = {vx, vy, vz};
    p.Position = position + Vector3(ox, oy, oz) * 0.07f;
    // Move subtracts gravity from the upward speed, so a negative value lets the smoke rise.
    p.Gravity = -0.05f;
    p.Scale = 1.0f;
    p.Alpha = 0.34f;
    p.Shape = EffectParticle::Sphere;
    p.Grows = true;
    peak_ = std::max(peak_, count_);
}

} // namespace kitmoor

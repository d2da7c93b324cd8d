#pragma once

#include "core/Vehicle.h"
#include "framework/math/BoundingBox.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/CatalogEffects.h"

#include <memory>
#include <optional>
#include <string_view>

namespace kitmoor {

// The animated preview subject of one equipment piece on a composed car: the time, speed and wheel
// angle of a short loop, the piece's particles, and how the car body shakes while it runs.
class EquipmentAudition {
public:
    // The equipment slots, which are also the kinds of piece.
    enum Slot : int { Wheel = 1, Cannon = 2, Tombstone = 3, Projectile = 4, Nitro = 5, Explosion = 6, Engine = 7 };

    static constexpr int Seed = 17;
    static constexpr float MaxStep = 0.05f;
    static constexpr float NitroSpeed = 18.0f;
    static constexpr float DriveSpeed = 12.0f;
    static constexpr float SpeedEasing = 1.8f;
    static constexpr float ProjectileDrift = 2.5f;
    static constexpr float SmokeInterval = 0.05f;
    static constexpr float ExplosionPause = 0.6f;
    static constexpr int FitSteps = 480;

    // The data is copied; an explosion fires its first explosion at once.
    EquipmentAudition(int slot, const CatalogData& data, Vector3 origin);

    int SlotKind() const { return slot_; }
    bool Animated() const;
    bool ShowCar() const;
    // "travel", "nitro", "explosion" or "engine"; none for wheels, cannons and tombstones.
    std::optional<std::string_view> SoundKey() const;
    Matrix BodyMotion() const;
    float Spin() const;

    bool Playing() const { return playing_; }
    float Time() const { return time_; }
    float Speed() const { return speed_; }
    float WheelAngle() const { return wheelAngle_; }
    const CatalogData& Data() const { return *data_; }
    const CatalogEffects& Effects() const { return effects_; }
    // The suites plant particles of their own.
    CatalogEffects& Effects() { return effects_; }

    // Starts or pauses an animated piece; a restarted explosion fires anew.
    void Toggle();
    // Stops the loop and lets the driving speed fall to rest.
    void Pause();
    // Runs on from where it paused, so a stepped explosion keeps its burst instead of firing anew.
    void Resume()
    {
        if (Animated()) playing_ = true;
    }
    void Step(float dt);
    // Half the extent of a live particle around its position, at least floor.
    static float Reach(const EffectParticle& particle, float floor);
    // The box grown by the reach of the particles of a fresh playing run; only projectiles and
    // explosions reach beyond the car.
    BoundingBox FitEffects(const BoundingBox& box) const;

private:
    EquipmentAudition(int slot, std::shared_ptr<const CatalogData> data, const EffectDesign& design, Vector3 origin);

    bool Drives() const { return slot_ == Wheel || slot_ == Nitro || slot_ == Engine; }
    void FireExplosion();

    std::shared_ptr<const CatalogData> data_;
    CatalogEffects effects_;
    Vehicle vehicle_;
    int slot_;
    float time_ = 0.0f;
    float speed_ = 0.0f;
    float wheelAngle_ = 0.0f;
    float explosionTimer_ = 0.0f;
    float smokeTimer_ = 0.0f;
    bool playing_;
    Vector3 origin_;
    bool layeredSmoke_;
};

} // namespace kitmoor

#pragma once

#include "framework/math/Color.h"
#include "framework/math/Matrix.h"
#include "framework/math/Vector3.h"

#include <string_view>

namespace kitmoor {

class CatalogEffects;
class Vehicle;

// The purely visual motion of one car: a bob and lean of the body, dust behind the wheels while it
// drives or slides, and a landing burst after a real fall. Emits into the scene's CatalogEffects.
class VehicleMotion {
public:
    static constexpr float MaxStep = 0.05f;
    static constexpr float DustInterval = 0.045f;

    // Body sway for the car renderer; zero until the first Reset or Step.
    Matrix BodyTransform;
    float Bob = 0.0f;
    float Lean = 0.0f;
    float FallTime = 0.0f;
    float DustTimer = 0.0f;
    // Only puffs the pool accepted.
    int DustPuffs = 0;
    int Landings = 0;

    // Keeps the counters and the last position and vertical speed.
    void Reset();
    // After the physics step and after CatalogEffects::Step; ignores a dt that is not finite and positive.
    // Unposed, BodyTransform is left for the next posed step: it follows from the bob and lean alone.
    void Step(float dt, const Vehicle& vehicle, CatalogEffects& effects, std::string_view mapId, bool posed = true);

    static Color DustColor(std::string_view mapId);

private:
    Vector3 previousPosition_;
    float previousVerticalVelocity_ = 0.0f;
    bool hasPrevious_ = false;
    bool wasOnWheels_ = false;
};

} // namespace kitmoor

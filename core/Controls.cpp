/*
 * Gives one tick of input its value behaviour: construction, equality, hashing and text. Equality
 * and hashing share one idea of sameness, in which NaN matches NaN and the two zeros match, so
 * equal values hash alike. The comparison, the hash and the text each list the fields by hand, so
 * a new field has to be added to all three as well as to the constructor.
 */
#include "core/Controls.h"

#include "support/Culture.h"
#include "support/Numbers.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kitmoor {

namespace {

// Plain == already holds for 0 and −0 but fails for NaN against NaN. Without the second test, a
// value holding a NaN would not equal its own copy.
bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Equal floats must hash alike: one bit pattern for ±0 and one for every NaN.
std::uint32_t FloatBits(float value)
{
    // Both zeros leave here, though −0 has the sign bit set in its own pattern.
    if (value == 0.0f) return 0;
    // NaNs can differ in sign and payload bits, so their raw patterns cannot be hashed directly.
    if (std::isnan(value)) return 0x7FC00000u;
    return std::bit_cast<std::uint32_t>(value);
}

void Mix(std::size_t& seed, std::uint32_t value)
{
    // The shifted seed makes the result depend on order, so the same values in other fields
    // generally give another hash. The constant lets a zero value change a zero seed, and unsigned
    // overflow simply wraps.
    seed ^= static_cast<std::size_t>(value) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

// Only this overload can leave out the leading comma, so the first field written has to be a
// float.
void Field(std::string& text, const char* name, float value, bool first = false)
{
    if (!first) text += ", ";
    text += name;
    text += " = ";
    text += Numbers::RoundTrip(value, Culture::Current());
}

void Field(std::string& text, const char* name, bool value)
{
    text += ", ";
    text += name;
    text += value ? " = True" : " = False";
}

} // namespace

// Neighbouring parameters of one type, such as boost, brake, jump and fire, can be swapped without
// a compile error, so callers must keep to this order.
Controls::Controls(float throttle, float steer, bool boost, bool brake, bool jump, bool fire, float airPitch,
                   float airYaw, float airRoll, bool stabilize, float lookX, float lookY, bool cameraReverse,
                   bool cameraDistance, bool powerup, bool testKo, bool gamepad, bool nitroDisabled,
                   float accelerationScale, float speedScale)
    : Throttle(throttle), Steer(steer), Boost(boost), Brake(brake), Jump(jump), Fire(fire), AirPitch(airPitch),
      AirYaw(airYaw), AirRoll(airRoll), Stabilize(stabilize), LookX(lookX), LookY(lookY),
      CameraReverse(cameraReverse), CameraDistance(cameraDistance), Powerup(powerup), TestKo(testKo),
      Gamepad(gamepad), NitroDisabled(nitroDisabled), AccelerationScale(accelerationScale), SpeedScale(speedScale)
{
}

bool Controls::operator==(const Controls& o) const
{
    return SameFloat(Throttle, o.Throttle) && SameFloat(Steer, o.Steer) && Boost == o.Boost && Brake == o.Brake &&
           Jump == o.Jump && Fire == o.Fire && SameFloat(AirPitch, o.AirPitch) && SameFloat(AirYaw, o.AirYaw) &&
           SameFloat(AirRoll, o.AirRoll) && Stabilize == o.Stabilize && SameFloat(LookX, o.LookX) &&
           SameFloat(LookY, o.LookY) && CameraReverse == o.CameraReverse && CameraDistance == o.CameraDistance &&
           Powerup == o.Powerup && TestKo == o.TestKo && Gamepad == o.Gamepad && NitroDisabled == o.NitroDisabled &&
           SameFloat(AccelerationScale, o.AccelerationScale) && SameFloat(SpeedScale, o.SpeedScale);
}

std::size_t Controls::Hash() const
{
    std::size_t seed = 0;
    Mix(seed, FloatBits(Throttle));
    Mix(seed, FloatBits(Steer));
    // A bool needs no FloatBits: it converts to exactly 0 or 1.
    Mix(seed, Boost);
    Mix(seed, Brake);
    Mix(seed, Jump);
    Mix(seed, Fire);
    Mix(seed, FloatBits(AirPitch));
    Mix(seed, FloatBits(AirYaw));
    Mix(seed, FloatBits(AirRoll));
    Mix(seed, Stabilize);
    Mix(seed, FloatBits(LookX));
    Mix(seed, FloatBits(LookY));
    Mix(seed, CameraReverse);
    Mix(seed, CameraDistance);
    Mix(seed, Powerup);
    Mix(seed, TestKo);
    Mix(seed, Gamepad);
    Mix(seed, NitroDisabled);
    Mix(seed, FloatBits(AccelerationScale));
    Mix(seed, FloatBits(SpeedScale));
    return seed;
}

std::string Controls::ToString() const
{
    std::string text = "Controls { ";
    Field(text, "Throttle", Throttle, true);
    Field(text, "Steer", Steer);
    Field(text, "Boost", Boost);
    Field(text, "Brake", Brake);
    Field(text, "Jump", Jump);
    Field(text, "Fire", Fire);
    Field(text, "AirPitch", AirPitch);
    Field(text, "AirYaw", AirYaw);
    Field(text, "AirRoll", AirRoll);
    Field(text, "Stabilize", Stabilize);
    Field(text, "LookX", LookX);
    Field(text, "LookY", LookY);
    Field(text, "CameraReverse", CameraReverse);
    Field(text, "CameraDistance", CameraDistance);
    Field(text, "Powerup", Powerup);
    Field(text, "TestKo", TestKo);
    Field(text, "Gamepad", Gamepad);
    Field(text, "NitroDisabled", NitroDisabled);
    Field(text, "AccelerationScale", AccelerationScale);
    Field(text, "SpeedScale", SpeedScale);
    text += " }";
    return text;
}

} // namespace kitmoor
